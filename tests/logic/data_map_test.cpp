// The map of data: where the code that refers to an address goes, the
// address goes; data that moved as a block carries an address that no
// code of its own vouches for; imports go by their names.
#include "search/data_map.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixtures/version_pair.h"

namespace {

GameImage imageOf(const std::vector<uint8_t> &bytes) { return {bytes.data(), static_cast<int32_t>(bytes.size())}; }

// The first 64 KiB of code, and the same with 100 bytes inserted at 30000,
// mapped; and where an offset of the first went.
struct Moved {
    std::vector<uint8_t> code;
    std::vector<uint8_t> later;
    ImageMap map;
};
Moved moved() {
    Moved m = {generatedCode(64 << 10, 5), {}, {}};
    m.later = m.code;
    const std::vector<uint8_t> filler = generatedCode(4096, 9);
    m.later.insert(m.later.begin() + 30000, filler.begin(), filler.begin() + 100);
    m.map = buildImageMap(imageOf(m.code), imageOf(m.later));
    return m;
}
int64_t after(int64_t x) { return x < 30000 ? x : x + 100; }

CodeReference at(int64_t offset, uint32_t address) { return CodeReference{offset, address, 0, 0}; }

// A reference votes where the map tells its place and the other image
// holds a reference there; an address whose votes agree is paired, one
// whose votes disagree is not, and a reference is no evidence for itself.
TEST(DataMap, ReferencesCarryTheAddressesTheyAgreeOn) {
    const Moved m = moved();
    const std::vector<CodeReference> from = {
        at(1000, 0x500000), at(40000, 0x500000),  // both go to 0x500040
        at(2000, 0x500100),                       // alone
        at(3000, 0x500200), at(41000, 0x500200),  // to 0x500240 and 0x500250
        at(4000, 0x500300), at(42000, 0x500300),  // the second finds no reference
        at(5000, 0x500400), at(70000, 0x500400),  // the map tells nothing of the second
    };
    const std::vector<CodeReference> to = {
        at(after(1000), 0x500040),  at(after(2000), 0x500140),  at(after(3000), 0x500240),
        at(after(4000), 0x500340),  at(after(5000), 0x500440),  at(after(40000), 0x500040),
        at(after(41000), 0x500250), at(after(70000), 0x500440),
    };
    const DataMap data = mapData(m.map, imageOf(m.code), imageOf(m.later), from, to);
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const DataPair &pair : data.pairs) {
        pairs.emplace_back(pair.from, pair.to);
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{
                         {0x500000, 0x500040}, {0x500100, 0x500140}, {0x500300, 0x500340}, {0x500400, 0x500440}}));
    uint32_t carried = 0;
    // Two votes: one's own instruction leaves the other.
    EXPECT_TRUE(carryData(data, 0x500000, 1000, &carried));
    EXPECT_EQ(carried, 0x500040u);
    // One vote, from the reference asked about: its neighbours carry it,
    // which moved alike.
    carried = 0;
    EXPECT_TRUE(carryData(data, 0x500100, 2000, &carried));
    EXPECT_EQ(carried, 0x500140u);
    // Votes that disagree carry nothing of their own, but the neighbours do.
    EXPECT_TRUE(carryData(data, 0x500200, -1, &carried));
    EXPECT_EQ(carried, 0x500240u);
}

// Without a pair of its own, an address goes as its nearest pairs on both
// sides went, where both moved alike and lie within DATA_REACH.
TEST(DataMap, NeighboursCarryAnAddressWhereTheyMovedAlike) {
    const auto pair = [](uint32_t from, uint32_t to) { return DataPair{from, to, 2, 0}; };
    const DataMap data = {{pair(0x500000, 0x500100), pair(0x500800, 0x500900), pair(0x501000, 0x501200),
                           pair(0x504000, 0x504200)}};
    const struct {
        uint32_t address;
        bool carried;
        uint32_t to;
    } cases[] = {
        {0x500400, true, 0x500500},   // between two that moved by 0x100
        {0x500c00, false, 0},         // between 0x100 and 0x200: something moved between them
        {0x502000, false, 0},         // 0x3000 from the next: too far
        {0x4ff000, false, 0},         // nothing before it
        {0x500800, true, 0x500900},   // its own pair
    };
    for (const auto &c : cases) {
        uint32_t carried = 0;
        EXPECT_EQ(carryData(data, c.address, -1, &carried), c.carried) << std::hex << c.address;
        if (c.carried) {
            EXPECT_EQ(carried, c.to) << std::hex << c.address;
        }
    }
    // One object: nothing between them moved otherwise than the lower.
    EXPECT_TRUE(oneObject(data, 0x500000, 0x500010));
    EXPECT_TRUE(oneObject(data, 0x500000, 0x500800));
    EXPECT_FALSE(oneObject(data, 0x500800, 0x501000));
    EXPECT_FALSE(oneObject(data, 0x501010, 0x500810));
}

// An import slot goes to the slot of the same import, and a thunk to the
// thunk through it, wherever the linker put them; an import the other
// image lacks, or names twice, goes nowhere.
TEST(DataMap, ImportsAndThunksGoByTheirNames) {
    ImageSections sections = {true, 0x400000, 0x400, {}, FORMAT_PE32_X86, 0x14c, 0};
    sections.sections.push_back(ImageSection{".text", 0x401000, 0x1000, 0x400, 0x1000, true});
    const std::vector<ImportSlot> first = {{0x402000, "KERNEL32.dll", "Sleep"},
                                           {0x402004, "msvcrt.dll", "memcmp"},
                                           {0x402008, "msvcrt.dll", "memcpy"},
                                           {0x40200c, "msvcrt.dll", "gone"}};
    const std::vector<ImportSlot> later = {{0x402100, "KERNEL32.dll", "Sleep"},
                                           {0x402104, "msvcrt.dll", "malloc"},
                                           {0x402108, "msvcrt.dll", "memcmp"},
                                           {0x40210c, "msvcrt.dll", "memcpy"}};
    // Thunks: where each starts in the file, and its slot.
    const std::vector<CodeReference> firstThunks = {at(0x400, 0x402004), at(0x408, 0x402008)};
    const std::vector<CodeReference> laterThunks = {at(0x400, 0x402104), at(0x408, 0x402108), at(0x410, 0x40210c)};
    const std::unordered_map<uint32_t, uint32_t> named =
        namedAlike(first, firstThunks, sections, later, laterThunks, sections);
    EXPECT_EQ(named, (std::unordered_map<uint32_t, uint32_t>{{0x402000, 0x402100},
                                                             {0x402004, 0x402108},
                                                             {0x402008, 0x40210c},
                                                             {0x40200c, 0},
                                                             {0x401000, 0x401008},
                                                             {0x401008, 0x401010}}));
    const ImageMap none;
    const DataMap data;
    const Carriers carriers = {&none, &sections, &sections, &data, &named, GameImage{nullptr, 0}, GameImage{nullptr, 0}};
    uint32_t carried = 0;
    EXPECT_TRUE(carryReference(carriers, 0x401000, -1, &carried));  // memcmp's thunk
    EXPECT_EQ(carried, 0x401008u);
    EXPECT_FALSE(carryReference(carriers, 0x40200c, -1, &carried));
}

}  // namespace
