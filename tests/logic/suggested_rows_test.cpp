// The rows that addrscan --suggest printed for the versions of the suggest
// tests, compiled as a maintainer pastes them into analysis/address_table.cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "analysis/address_table.h"
#include "fixtures/version_pair.h"

namespace {

const AddressSignature SUGGESTED_ROWS[] = {
#include "suggested_rows.inc"
};

void recordReport(void *context, const char *keyName) {
    static_cast<std::vector<std::string> *>(context)->push_back(keyName);
}

TEST(SuggestedRows, PastedIntoTheTableTheyResolveBothVersions) {
    AddressTable table = ADDRESS_TABLE;
    int replaced = 0;
    for (const AddressSignature &row : SUGGESTED_ROWS) {
        for (AddressSignature &entry : table.rows) {
            if (std::strcmp(entry.keyName, row.keyName) == 0) {
                entry = row;
                ++replaced;
            }
        }
    }
    // Rows 2, 3, 9 and 14 are remade for the pair, and the others that
    // can be made shorter are.
    EXPECT_EQ(replaced, static_cast<int>(sizeof SUGGESTED_ROWS / sizeof SUGGESTED_ROWS[0]));
    EXPECT_GE(replaced, 4);
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    for (const GameVersion *version : {&oldVersion, &newVersion}) {
        const GameImage image = {version->bytes.data(), static_cast<int32_t>(version->bytes.size())};
        std::vector<std::string> reports;
        const AddressValues values = resolveAddresses(image, table, PLAIN_SEARCH, recordReport, &reports).values;
        EXPECT_TRUE(reports.empty());
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            uint32_t expected = version->operands[row];
            if (valueLayout(ADDRESS_TABLE.rows[row].kind).width == 1) {
                expected = static_cast<uint32_t>(static_cast<int8_t>(expected));
            }
            if (row == 12 || row == 13) {
                expected += version->operands[11];
            }
            EXPECT_EQ(static_cast<uint32_t>(values.values[row]), expected) << ADDRESS_TABLE.rows[row].keyName;
        }
    }
    // Without them the new version loses rows 2, 9 and 14, and row 4 with
    // row 3, which reads the other occurrence first.
    std::vector<std::string> reports;
    resolveAddresses(GameImage{newVersion.bytes.data(), static_cast<int32_t>(newVersion.bytes.size())}, ADDRESS_TABLE,
                     PLAIN_SEARCH, recordReport, &reports);
    EXPECT_EQ(reports, (std::vector<std::string>{"SWRS_ADDR_COMMMODE", "SWRS_ADDR_RCHARID", "SWRS_ADDR_LPROFOFS",
                                                 "SWRS_ADDR_WINCNTOFS"}));
}

}  // namespace
