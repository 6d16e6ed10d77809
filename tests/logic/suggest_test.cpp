#include "suggest/suggest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printers/cpp_printer.h"
#include "files/table_file.h"
#include "findings/findings.h"
#include "printers/text_format.h"
#include "printers/cause_text.h"
#include "printers/printer.h"
#include "search/exact_index.h"
#include "suggest/suggest_runs.h"
#include "tests/logic/addrscan_harness.h"
#include "tests/logic/cause_facts.h"
#include "fixtures/signature_fixture.h"
#include "fixtures/version_pair.h"

namespace {

// Rows that work kept as they are, as before rows were remade short; and
// every row remade short.
const SuggestOptions KEEP = {true};
const SuggestOptions SHORTEN = {false};

// The pair of versions of the tests, from real code.
void makePair(GameVersion *oldVersion, GameVersion *newVersion) {
    suggestTestPair(oldVersion, newVersion);
}

std::vector<NamedImage> named(const std::vector<const GameVersion *> &versions) {
    std::vector<NamedImage> images;
    for (const GameVersion *version : versions) {
        images.push_back(NamedImage{images.empty() ? "old" : "new",
                                    GameImage{version->bytes.data(), static_cast<int32_t>(version->bytes.size())}});
    }
    return images;
}

// The sentence of a row's failure, the images named old and new.
std::string reasonOf(const Suggestion &suggestion, int32_t row) {
    return failureText(suggestion.rows[row].failure, {"old", "new"});
}

// The check's failures as sentences.
std::vector<std::string> failuresOf(const Suggestion &suggestion) {
    std::vector<std::string> texts;
    for (const CheckFailure &failure : suggestion.failures) {
        texts.push_back(checkFailureText(failure, suggestion.table, {"old", "new"}));
    }
    return texts;
}

// The suggestion as the text printer writes it.
std::string suggestionText(const Suggestion &suggestion, const std::vector<NamedImage> &images) {
    Findings run = {};
    run.analysis = ANALYSIS_SUGGEST;
    run.table = ADDRESS_TABLE;
    run.images = images;
    run.suggestion = suggestion;
    run.exitCode = suggestExitCode(suggestion);
    for (size_t i = 0; i < images.size(); ++i) {
        run.sections.push_back(readSections(images[i].image));
        run.exitCodes.push_back(scanExitCode(suggestion.check[i]));
    }
    return TEXT_PRINTER.print(run);
}

int32_t operandWidth(int32_t row) { return valueLayout(ADDRESS_TABLE.rows[row].kind).width; }

// The values that a version's rows resolve to, as patches write them.
uint32_t valueOf(const GameVersion &version, int32_t row) {
    uint32_t value = version.operands[row];
    return row == 12 || row == 13 ? value + version.operands[11] : value;
}

// Copies `length` bytes of `from` at `at` into `to` at `where`.
void copyBytes(const GameVersion &from, size_t at, size_t length, GameVersion &to, size_t where) {
    std::copy(from.bytes.begin() + static_cast<long>(at), from.bytes.begin() + static_cast<long>(at + length),
              to.bytes.begin() + static_cast<long>(where));
}

// Writes a near copy of the `length` bytes at `start` at 0x2400 of the
// same version: the same but for its first byte (its last where `last`),
// and the byte just outside it differs too, so that no longer run has one.
void plantNearCopy(GameVersion &version, size_t start, size_t length, bool last = false) {
    constexpr size_t AT = 0x2400;
    copyBytes(version, start, length, version, AT);
    version.bytes[last ? AT + length - 1 : AT] ^= 0x01;
    const size_t outside = last ? start + length : start - 1;
    version.bytes[last ? AT + length : AT - 1] = static_cast<uint8_t>(version.bytes[outside] ^ 0x01);
}

// Writes a 32-bit value at `at`, least significant byte first.
void put32(GameVersion &version, size_t at, uint32_t value) {
    for (size_t b = 0; b < 4; ++b) {
        version.bytes[at + b] = static_cast<uint8_t>(value >> (8 * b));
    }
}

// How many times `length` bytes at `at` occur in the image, counted at
// every offset.
int countEverywhere(const std::vector<uint8_t> &image, size_t at, size_t length) {
    int count = 0;
    for (size_t offset = 0; offset + length <= image.size(); ++offset) {
        count += std::memcmp(&image[offset], &image[at], length) == 0;
    }
    return count;
}

// Whether the bytes from `j` on of a run (at starts[v] in each version) can
// be covered, as the workbench's guide's rules allow, with at most `patchesLeft`
// patches: a byte that is the same in every version; four bytes that hold,
// in each version, its value of an earlier row with a 4-byte operand, or
// that differ between the versions and hold in each that value plus one
// addend of at most 4096 either way; or a byte that differs between the
// versions and holds in each the low byte of an earlier 1-byte row's value.
// Every way is tried.
bool coverable(const std::vector<const GameVersion *> &versions, const std::vector<size_t> &starts, int32_t row,
               int32_t length, int32_t j, int32_t patchesLeft) {
    if (j == length) {
        return true;
    }
    const auto byte = [&](size_t v, int32_t k) { return versions[v]->bytes[starts[v] + static_cast<size_t>(k)]; };
    bool same = true;
    bool differs = false;
    for (size_t v = 0; v < versions.size(); ++v) {
        same = same && byte(v, j) == byte(0, j);
        differs = differs || byte(v, j) != byte(0, j);
    }
    if (same && coverable(versions, starts, row, length, j + 1, patchesLeft)) {
        return true;
    }
    if (patchesLeft == 0) {
        return false;
    }
    for (int32_t q = 0; q < row; ++q) {
        const int32_t width = operandWidth(q);
        if ((width != 4 && width != 1) || (width == 1 && !differs) || j + width > length) {
            continue;
        }
        bool holds = true;
        for (size_t v = 0; v < versions.size(); ++v) {
            for (int32_t b = 0; b < width; ++b) {
                holds = holds && byte(v, j + b) == static_cast<uint8_t>(valueOf(*versions[v], q) >> (8 * b));
            }
        }
        bool changes = false;
        bool withAddend = width == 4;
        for (int32_t addend = -4096; addend <= 4096 && width == 4 && !holds; ++addend) {
            withAddend = addend != 0;
            for (size_t v = 0; v < versions.size(); ++v) {
                const uint32_t sum = valueOf(*versions[v], q) + static_cast<uint32_t>(addend);
                for (int32_t b = 0; b < 4; ++b) {
                    withAddend = withAddend && byte(v, j + b) == static_cast<uint8_t>(sum >> (8 * b));
                    changes = changes || byte(v, j + b) != byte(0, j + b);
                }
            }
            if (withAddend && changes) {
                break;
            }
        }
        if ((holds || (withAddend && changes)) &&
            coverable(versions, starts, row, length, j + width, patchesLeft - 1)) {
            return true;
        }
    }
    return false;
}

// Whether the `length` bytes at `at` have a near copy in the image: a
// place elsewhere that differs from them in one byte only.
bool hasNearCopy(const std::vector<uint8_t> &image, size_t at, size_t length) {
    for (size_t offset = 0; offset + length <= image.size(); ++offset) {
        size_t differing = 0;
        for (size_t k = 0; k < length && differing < 2; ++k) {
            differing += image[offset + k] != image[at + k];
        }
        if (differing == 1) {
            return true;
        }
    }
    return false;
}

// A row's margin: MARGIN_LENGTH where its value is an address in every
// version, else OFFSET_MARGIN_LENGTH (longer than any run).
int32_t marginIn(const std::vector<const GameVersion *> &versions, int32_t row) {
    bool address = operandWidth(row) == 4;
    for (const GameVersion *version : versions) {
        address = address && version->operands[row] >= LOWEST_ADDRESS;
    }
    return address ? MARGIN_LENGTH : OFFSET_MARGIN_LENGTH;
}

// The shortest run beside a row's operand by the workbench's guide's rules, from
// every run on each side and every way to place at most two patches: the
// run must be coverable and occur once in each version, and with a margin,
// below its margin have no near copy in any: MARGIN_LENGTH bytes for an
// address, at every length for an offset or a byte. Every earlier row is kept or new
// in these versions. Returns the length, or 0; sets the kind, before the
// operand winning a tie.
int32_t shortestRunEverywhere(const std::vector<const GameVersion *> &versions, int32_t row, int32_t *kind,
                              bool margin = false) {
    const int32_t width = operandWidth(row);
    for (int32_t length = 5; length <= 30; ++length) {
        for (const bool before : {true, false}) {
            std::vector<size_t> starts;
            for (const GameVersion *version : versions) {
                const size_t operand = operandOf(row, version->rows[row]);
                const int64_t start = before ? static_cast<int64_t>(operand) - length
                                             : static_cast<int64_t>(operand + static_cast<size_t>(width));
                if (start < 0 || static_cast<size_t>(start) + static_cast<size_t>(length) > version->bytes.size()) {
                    break;
                }
                starts.push_back(static_cast<size_t>(start));
            }
            if (starts.size() != versions.size() || !coverable(versions, starts, row, length, 0, 2)) {
                continue;
            }
            bool once = true;
            for (size_t v = 0; v < versions.size() && once; ++v) {
                once = countEverywhere(versions[v]->bytes, starts[v], static_cast<size_t>(length)) == 1 &&
                       (!margin || length >= marginIn(versions, row) ||
                        !hasNearCopy(versions[v]->bytes, starts[v], static_cast<size_t>(length)));
            }
            if (once) {
                *kind = before ? (width == 4 ? 0 : 4) : (width == 4 ? 5 : 9);
                return length;
            }
        }
    }
    return 0;
}

// A made row's bytes are the old version's beside the operand: before it
// for kinds 0 and 4, after it for the others.
void expectOldBytesBesideTheOperand(const GameVersion &oldVersion, int32_t row, const AddressSignature &made,
                                    int32_t kind) {
    const size_t operand = operandOf(row, oldVersion.rows[row]);
    const size_t start = kind == 0 || kind == 4 ? operand - static_cast<size_t>(made.length)
                                                : operand + static_cast<size_t>(operandWidth(row));
    EXPECT_EQ(std::memcmp(made.signature, &oldVersion.bytes[start], static_cast<size_t>(made.length)), 0)
        << made.keyName;
}

// The check: every row of the table made is ok on every version, as the
// report finds it.
void expectEveryRowOkInTheCheck(const Suggestion &suggestion) {
    for (const ScanReport &report : suggestion.check) {
        for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
            EXPECT_EQ(report.lines[NAME_PROBE_COUNT + row].status, SCAN_OK) << ADDRESS_TABLE.rows[row].keyName;
        }
    }
}

TEST(Suggest, APatchedVersionAndTheOldOne) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
    EXPECT_EQ(suggestExitCode(suggestion), 0);
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        const AddressSignature &made = suggestion.table.rows[row];
        // Rows 0 and 1 moved, and the rows patched with them, are kept; the
        // three changed ones and row 3, which now matches twice first
        // elsewhere, are remade.
        const bool remade = row == 3 || row == BROKEN_ROWS[0] || row == BROKEN_ROWS[1] || row == BROKEN_ROWS[2];
        ASSERT_EQ(suggested.outcome, remade ? SUGGEST_NEW : SUGGEST_KEPT) << made.keyName << ": " << reasonOf(suggestion, row);
        ASSERT_EQ(suggested.places.size(), 2u);
        for (size_t v = 0; v < versions.size(); ++v) {
            EXPECT_TRUE(suggested.places[v].found) << made.keyName;
            EXPECT_EQ(suggested.places[v].offset, static_cast<int32_t>(operandOf(row, versions[v]->rows[row])))
                << made.keyName << " in version " << v;
            const uint32_t operand = versions[v]->operands[row];
            EXPECT_EQ(suggested.places[v].value,
                      operandWidth(row) == 1 ? static_cast<uint32_t>(static_cast<int8_t>(operand)) : operand)
                << made.keyName;
        }
        if (!remade) {
            EXPECT_EQ(std::memcmp(&made, &ADDRESS_TABLE.rows[row], sizeof made), 0) << made.keyName;
            continue;
        }
        int32_t kind = -1;
        EXPECT_EQ(made.length, shortestRunEverywhere(versions, row, &kind)) << made.keyName;
        EXPECT_EQ(made.kind, kind) << made.keyName;
        expectOldBytesBesideTheOperand(oldVersion, row, made, kind);
    }
    expectEveryRowOkInTheCheck(suggestion);
}

// By default every row that works is remade as the shortest run that holds
// at its place in both versions and, below its margin, has no near copy: a
// row kept with --keep is shortened where that run is shorter than its
// own, or else kept as it is; the broken ones are new. The table made is
// ok on both.
TEST(Suggest, EveryRowIsRemadeShortWithAMargin) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    const Suggestion kept = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), SHORTEN);
    EXPECT_EQ(suggestExitCode(suggestion), 0);
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    int32_t held = 0;  // rows that the margin made longer
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        const AddressSignature &made = suggestion.table.rows[row];
        int32_t kind = -1;
        const int32_t shortest = shortestRunEverywhere(versions, row, &kind, true);
        int32_t plainKind = -1;
        held += shortestRunEverywhere(versions, row, &plainKind) < shortest;
        ASSERT_GT(shortest, 0) << made.keyName;
        SuggestOutcome expected = SUGGEST_NEW;
        if (kept.rows[row].outcome == SUGGEST_KEPT) {
            expected = shortest < ADDRESS_TABLE.rows[row].length ? SUGGEST_SHORTENED : SUGGEST_KEPT;
        }
        ASSERT_EQ(suggested.outcome, expected) << made.keyName << ": " << reasonOf(suggestion, row);
        if (expected == SUGGEST_KEPT) {
            EXPECT_EQ(std::memcmp(&made, &ADDRESS_TABLE.rows[row], sizeof made), 0) << made.keyName;
            continue;
        }
        EXPECT_EQ(made.length, shortest) << made.keyName;
        EXPECT_EQ(made.kind, kind) << made.keyName;
        if (expected == SUGGEST_SHORTENED) {
            EXPECT_EQ(suggested.oldLength, ADDRESS_TABLE.rows[row].length) << made.keyName;
        }
        expectOldBytesBesideTheOperand(oldVersion, row, made, kind);
    }
    EXPECT_GT(held, 0) << "no row of the pair is held to the margin";
    expectEveryRowOkInTheCheck(suggestion);
}

// With --keep the rows are those made before rows were remade short, byte
// for byte, as the text says them; only the check's lines are of today.
TEST(Suggest, KeepGivesTheRowsOfBefore) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    std::vector<NamedImage> images = named({&oldVersion, &newVersion});
    images[0].name = "old.bin";
    images[1].name = "new.bin";
    const std::string text = suggestionText(suggestTable(ADDRESS_TABLE, images, KEEP), images);
    EXPECT_EQ(text, readFile(TEST_DATA_DIR "/suggest-keep.txt"));
}

TEST(Suggest, NewRowsTakeTheEarlierRowsValuesAsPatches) {
    // Row 6's displacement changes too (rows 6 and 7 are written anew with
    // it), and before row 9's operand and the two bytes of its instruction
    // each version holds that displacement and row 0's address, those six
    // bytes once more elsewhere: the run there is 7 bytes, two patches and
    // the instruction's. The byte right after the operand changed.
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    newVersion.operands[6] = 0x14;
    ResolvedValue sources[ADDRESS_ROW_COUNT];
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        sources[row] = static_cast<ResolvedValue>(newVersion.operands[row]);
    }
    writeOccurrence(newVersion.bytes, newVersion.rows[6], 6, 0x14, sources);
    writeOccurrence(newVersion.bytes, newVersion.rows[7], 7, newVersion.operands[7], sources);
    for (GameVersion *version : {&oldVersion, &newVersion}) {
        const size_t operand = operandOf(9, version->rows[9]);
        version->bytes[operand - 7] = static_cast<uint8_t>(version->operands[6]);
        put32(*version, operand - 6, version->operands[0]);
        copyBytes(*version, operand - 6, 6, *version, 0x2000);
        version->bytes[0x2000 - 1] = 0x90;
    }
    newVersion.bytes[operandOf(9, newVersion.rows[9]) + 1] ^= 0x01;
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
    EXPECT_EQ(suggestion.rows[6].outcome, SUGGEST_KEPT);
    EXPECT_EQ(suggestion.rows[7].outcome, SUGGEST_KEPT);
    ASSERT_EQ(suggestion.rows[9].outcome, SUGGEST_NEW) << reasonOf(suggestion, 9);
    const AddressSignature &made = suggestion.table.rows[9];
    int32_t kind = -1;
    EXPECT_EQ(made.length, shortestRunEverywhere(versions, 9, &kind));
    EXPECT_EQ(made.kind, kind);
    EXPECT_EQ(rowInitializer(made),
              "    {\"SWRS_ADDR_LPROFOFS\",\n"
              "     {0x0c, 0xc4, 0x55, 0x88, 0x00, 0x8b, 0x43},\n"
              "     7, 4, 2, {{0, 6, 1}, {1, 0, 4}}, false},\n");
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
}

// A variable that rows 0 and 1 find moves, and the code before row 9's
// instruction reads a member of it: the four bytes there are a patch with
// the member's offset as its addend. Where a row's value fits as it is,
// that patch wins over one that fits with an addend. The byte right after
// the operand changed, so that the run is made before it. An offset takes
// no addend: row 8's, moved by 4 in the new version, and the bytes that
// hold it plus 0x60 (differing in their lowest, the 6th from the operand)
// are no patch, and row 9 has no run; nor does an address farther from
// row 0's than a member lies (SUGGESTED_ADDEND) take one.
TEST(Suggest, APatchTakesAnAddendWhereTheCodeReadsAMember) {
    const struct {
        const char *name;
        int32_t variableRow;  // whose value the bytes hold
        uint32_t member;
        const char *made;  // row 9's C++, or null for none
        const char *line;  // and its line in the text
        int32_t differs;   // for none: the byte before the operand that differs nearest it
    } cases[] = {
        {"call [row 8 + 0x60], an offset", 8, 0x60, nullptr, nullptr, 6},
        // Farther than a member: another variable's, which only moved with
        // row 0's in these two versions.
        {"call [row 0 + 0x400]", 0, 0x400, nullptr, nullptr, 4},
        {"call [row 0 + 0x60]", 0, 0x60,
         "    {\"SWRS_ADDR_LPROFOFS\",\n"
         "     {0x24, 0x56, 0x88, 0x00, 0x8b, 0x43},\n"
         "     6, 4, 1, {{0, 0, 4, 96}}, false},\n",
         "  9  SWRS_ADDR_LPROFOFS     new           6     4  {24 56 88 00}+96 8b 43\n", 0},
        // Row 1's value is row 0's + 0xbc in both versions: row 1's plain.
        {"call [row 1]", 1, 0,
         "    {\"SWRS_ADDR_LPROFOFS\",\n"
         "     {0x80, 0x56, 0x88, 0x00, 0x8b, 0x43},\n"
         "     6, 4, 1, {{0, 1, 4}}, false},\n",
         "  9  SWRS_ADDR_LPROFOFS     new           6     4  {80 56 88 00} 8b 43\n", 0},
    };
    for (const auto &c : cases) {
        GameVersion oldVersion;
        GameVersion newVersion;
        makePair(&oldVersion, &newVersion);
        newVersion.operands[8] += 4;
        put32(newVersion, operandOf(8, newVersion.rows[8]), newVersion.operands[8]);
        for (GameVersion *version : {&oldVersion, &newVersion}) {
            const size_t operand = operandOf(9, version->rows[9]);
            version->bytes[operand - 8] = 0xff;  // call dword ptr [address]
            version->bytes[operand - 7] = 0x15;
            put32(*version, operand - 6, version->operands[c.variableRow] + c.member);
        }
        newVersion.bytes[operandOf(9, newVersion.rows[9]) + 1] ^= 0x01;
        const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
        if (c.made == nullptr) {
            EXPECT_EQ(suggestion.rows[9].outcome, SUGGEST_NONE) << c.name;
            // The shorter runs before it, short of the changed byte, occur
            // twice in the old version; where they would be shorter than
            // any run is made, none was tried.
            const size_t operand = operandOf(9, oldVersion.rows[9]);
            const int32_t shorter = c.differs - 1;
            const GameImage old = {oldVersion.bytes.data(), static_cast<int32_t>(oldVersion.bytes.size())};
            int64_t also = -1;
            for (const uint8_t *at = findPattern(old, old.bytes + operand - shorter, shorter); at != nullptr && also < 0;
                 at = findPattern(GameImage{at + 1, static_cast<int32_t>(old.bytes + old.size - at - 1)},
                                  old.bytes + operand - shorter, shorter)) {
                also = at - old.bytes != static_cast<int64_t>(operand) - shorter ? at - old.bytes : -1;
            }
            EXPECT_EQ(suggestion.rows[9].failure.causes,
                      (std::vector<Cause>{causeWith(CAUSE_SIDE_DIFFERS, 1, 0,
                                                    [&](Cause &f) {
                                                        f.run.byte = c.differs;
                                                        if (shorter >= SHORTEST_RUN) {
                                                            f.run.shorterLength = shorter;
                                                            f.run.shorterPlace = also;
                                                            f.run.shorterImage = 0;
                                                        }
                                                    }),
                                          causeWith(CAUSE_SIDE_DIFFERS, 1, 0, [](Cause &f) { f.run.byte = 1; })}))
                << c.name;
            // In JSON, each cause with its side, and the shorter runs.
            const nlohmann::json json =
                nlohmann::json::parse(JSON_PRINTER.print(analyse(ANALYSIS_SUGGEST, named(versions), ADDRESS_TABLE)));
            const nlohmann::json &causes = json["rows"][9]["causes"];
            EXPECT_EQ(causes[0]["side"], "before") << c.name;
            EXPECT_EQ(causes[1]["side"], "after") << c.name;
            EXPECT_EQ(causes[0].contains("shorter"), shorter >= SHORTEST_RUN) << c.name;
            if (shorter >= SHORTEST_RUN) {
                EXPECT_EQ(causes[0]["shorter"],
                          nlohmann::json({{"length", shorter}, {"image", "old"}, {"place", also}}))
                    << c.name;
            }
            continue;
        }
        ASSERT_EQ(suggestion.rows[9].outcome, SUGGEST_NEW) << c.name << ": " << reasonOf(suggestion, 9);
        const AddressSignature &made = suggestion.table.rows[9];
        EXPECT_EQ(rowInitializer(made), c.made) << c.name;
        const std::string text = suggestionText(suggestion, named(versions));
        EXPECT_NE(text.find(c.line), std::string::npos) << c.name << "\n" << text;
        int32_t kind = -1;
        EXPECT_EQ(made.length, shortestRunEverywhere(versions, 9, &kind)) << c.name;
        EXPECT_EQ(made.kind, kind) << c.name;
        EXPECT_TRUE(suggestion.failures.empty()) << c.name << ": " << failuresOf(suggestion)[0];
        // The table made, as the updater resolves it, on both versions.
        for (const GameVersion *version : versions) {
            const AddressResolution r =
                resolveAddresses(GameImage{version->bytes.data(), static_cast<int32_t>(version->bytes.size())},
                                 suggestion.table, PLAIN_SEARCH, nullptr, nullptr);
            EXPECT_EQ(r.values.values[9], static_cast<int8_t>(version->operands[9])) << c.name;
            EXPECT_EQ(r.values.values[0], static_cast<ResolvedValue>(version->operands[0])) << c.name;
        }
    }
}

// A patch is no part of the margin against near copies: it holds a value
// that changes with every release. After row 1's operand (an address,
// whose margin is MARGIN_LENGTH) each version holds `8b 43 ff 15` and row
// 0's address plus 0x60, and the MARGIN_LENGTH bytes that start there
// stand elsewhere too but for their last: every shorter run occurs twice,
// and those, 4 of them the patch, have a near copy; the row takes one byte
// more, whose run has none. (The new version breaks the bytes before the
// operand, but for the 2 that the guard holds.)
TEST(Suggest, APatchIsNoPartOfTheMargin) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    for (GameVersion *version : {&oldVersion, &newVersion}) {
        const size_t after = operandOf(1, version->rows[1]) + 4;
        version->bytes[after] = 0x8b;
        version->bytes[after + 1] = 0x43;
        version->bytes[after + 2] = 0xff;  // call dword ptr [address]
        version->bytes[after + 3] = 0x15;
        put32(*version, after + 4, version->operands[0] + 0x60);
        plantNearCopy(*version, after, MARGIN_LENGTH, true);
    }
    newVersion.bytes[operandOf(1, newVersion.rows[1]) - 3] ^= 0x01;
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), SHORTEN);
    ASSERT_EQ(suggestion.rows[1].outcome, SUGGEST_NEW) << reasonOf(suggestion, 1);
    const AddressSignature &made = suggestion.table.rows[1];
    EXPECT_EQ(made.length, MARGIN_LENGTH + 1);
    EXPECT_EQ(made.kind, 5);
    ASSERT_EQ(made.patchCount, 1);
    EXPECT_EQ(made.patches[0].position, 4);
    EXPECT_EQ(made.patches[0].addend, 0x60);
    expectOldBytesBesideTheOperand(oldVersion, 1, made, 5);
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
}

// A row whose value nothing checks has no near copy at any length. Before
// row 9's operand (a byte) each version's last `copied` bytes stand
// elsewhere too but for their first: every shorter run occurs twice, and
// the run of `copied` bytes once, differing from its copy in one byte.
// Below the longest run, the row takes one byte more; at it, none.
TEST(Suggest, AnUncheckedRowHasNoNearCopyAtAnyLength) {
    const struct {
        size_t copied;
        SuggestOutcome outcome;
        int32_t length;
        const char *reason;
    } cases[] = {
        {20, SUGGEST_NEW, 21, ""},
        {LONGEST_RUN, SUGGEST_NONE, 0,
         "no run of 5 to 30 bytes: before the operand, its 30 bytes have a near copy in old at 0x00002400: a place "
         "that differs "
         "in one byte only, which a row whose value nothing checks may have at no length; after it, the 1st byte "
         "from it differs between old and new"},
    };
    for (const auto &c : cases) {
        GameVersion oldVersion;
        GameVersion newVersion;
        makePair(&oldVersion, &newVersion);
        for (GameVersion *version : {&oldVersion, &newVersion}) {
            plantNearCopy(*version, operandOf(9, version->rows[9]) - c.copied, c.copied);
        }
        newVersion.bytes[operandOf(9, newVersion.rows[9]) + 1] ^= 0x01;
        const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), SHORTEN);
        ASSERT_EQ(suggestion.rows[9].outcome, c.outcome) << c.copied << ": " << reasonOf(suggestion, 9);
        if (c.outcome == SUGGEST_NONE) {
            EXPECT_EQ(reasonOf(suggestion, 9), c.reason);
            continue;
        }
        const AddressSignature &made = suggestion.table.rows[9];
        EXPECT_EQ(made.length, c.length) << c.copied;
        EXPECT_EQ(made.kind, 4) << c.copied;
        expectOldBytesBesideTheOperand(oldVersion, 9, made, 4);
        EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    }
}

// A row ok in both versions whose own bytes have a near copy is remade
// longer, as the shortest run that has none: row 6's 11 bytes (an offset)
// stand elsewhere too but for their first, and the byte after its operand
// differs in the new version, so no run can be made after it. With --keep
// it stays as it is.
TEST(Suggest, ARowWhoseBytesHaveANearCopyIsLengthened) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const int32_t length = ADDRESS_TABLE.rows[6].length;
    for (GameVersion *version : {&oldVersion, &newVersion}) {
        const size_t bytes = static_cast<size_t>(length);
        plantNearCopy(*version, operandOf(6, version->rows[6]) - bytes, bytes);
    }
    newVersion.bytes[operandOf(6, newVersion.rows[6]) + 1] ^= 0x01;
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    const Suggestion kept = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
    EXPECT_EQ(kept.rows[6].outcome, SUGGEST_KEPT);
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), SHORTEN);
    ASSERT_EQ(suggestion.rows[6].outcome, SUGGEST_LENGTHENED) << reasonOf(suggestion, 6);
    const AddressSignature &made = suggestion.table.rows[6];
    int32_t kind = -1;
    // 13 bytes: at 12, row 7's occurrence, which holds row 6's bytes, is a
    // near copy too.
    EXPECT_EQ(made.length, 13);
    EXPECT_EQ(made.length, shortestRunEverywhere(versions, 6, &kind, true));
    EXPECT_EQ(made.kind, 4);
    EXPECT_EQ(suggestion.rows[6].oldLength, length);
    expectOldBytesBesideTheOperand(oldVersion, 6, made, 4);
    const std::string text = suggestionText(suggestion, named(versions));
    EXPECT_NE(text.find("  6  SWRS_ADDR_LCHAROFS     lengthened      13     4  44 33 83 ec 08 a1 {c4 55 88 00} 53 8b "
                        "58\n     lengthened from 11 bytes, which have a near copy in old at 0x00002400: a place that "
                        "differs in one byte only\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    // lengthened from 11 to 13 bytes\n"), std::string::npos) << text;
    const nlohmann::json json =
        nlohmann::json::parse(JSON_PRINTER.print(analyse(ANALYSIS_SUGGEST, named(versions), ADDRESS_TABLE)));
    // Its 11 bytes but the 4 of its patch, and where their copy stands.
    EXPECT_EQ(json["rows"][6]["nearCopy"],
              nlohmann::json({{"code", "near_copy"}, {"image", "old"}, {"against", nullptr}, {"length", 7},
                              {"below", 31}, {"place", 0x2400}}));
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    for (const GameVersion *version : versions) {
        const AddressResolution r =
            resolveAddresses(GameImage{version->bytes.data(), static_cast<int32_t>(version->bytes.size())},
                             suggestion.table, PLAIN_SEARCH, nullptr, nullptr);
        EXPECT_EQ(r.values.values[6], static_cast<ResolvedValue>(valueOf(*version, 6)));
    }
}

// A row that reads -1 is none: the updater takes it for a row not found,
// and the check would fail on it. Row 9's operand (a byte) is 0xff in
// both versions, so it is ok in neither, and its closest places read -1.
TEST(Suggest, ARowThatReadsMinusOneIsNone) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    for (GameVersion *version : {&oldVersion, &newVersion}) {
        version->bytes[operandOf(9, version->rows[9])] = 0xff;
    }
    const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    for (const SuggestOptions options : {KEEP, SHORTEN}) {
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), options);
        ASSERT_EQ(suggestion.rows[9].outcome, SUGGEST_NONE) << reasonOf(suggestion, 9);
        char place[16];
        std::snprintf(place, sizeof place, "0x%08zx", operandOf(9, oldVersion.rows[9]));
        EXPECT_EQ(reasonOf(suggestion, 9), std::string("no place in old: its operand there, at ") + place +
                                               ", reads -1, which the updater takes for a row not found");
        EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    }
}

TEST(Suggest, JsonOutputReadsBackAsATable) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const auto [oldPath, newPath] = writePair(oldVersion.bytes, newVersion.bytes);
    const Outcome text = addrscan({"--suggest", oldPath.c_str(), newPath.c_str()});
    const Outcome json = addrscan({"--json", "--suggest", oldPath.c_str(), newPath.c_str()});
    EXPECT_EQ(text.exitCode, 0) << text.out;
    EXPECT_EQ(json.exitCode, 0);
    // Rows that work are remade short; one for which no run is shorter
    // stays.
    EXPECT_NE(text.out.find("  4  SWRS_ADDR_RCHARID      shortened       5     0  6c 88 00 c7 05\n"
                            "     shortened from 8 bytes\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  6  SWRS_ADDR_LCHAROFS     kept           11     4  83 ec 08 a1 {c4 55 88 00} 53 8b 58\n"),
              std::string::npos)
        << text.out;
    // Above each row to paste, what it is and the instructions of its run
    // and operand in the first image, the operand's bytes in brackets and
    // the run's in angle brackets.
    EXPECT_NE(text.out.find("    // shortened from 8 to 5 bytes\n"
                            "    // 0x00019103  <6c>                               insb byte ptr es:[edi], dx\n"
                            "    // 0x00019104  <88 00>                            mov byte ptr [eax], al\n"
                            "    // 0x00019106  <c7 05> [00 6d 88 00] cc cc cc cc  mov dword ptr [0x886d00], "
                            "0xcccccccc\n"
                            "    {\"SWRS_ADDR_RCHARID\",\n"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\n15 rows: 10 shortened, 4 new, 1 kept; each reads where its code went in both images\n"
                            "Values: not checked, for " + oldPath + " and " + newPath +
                            " are no PE files, with no sections to find a variable in\n"),
              std::string::npos)
        << text.out;
    const nlohmann::json document = nlohmann::json::parse(json.out, nullptr, false);
    ASSERT_FALSE(document.is_discarded());
    ASSERT_EQ(document["images"].size(), 2u);
    EXPECT_EQ(document["images"][1]["file"], newPath);
    EXPECT_EQ(document["images"][1]["lines"].size(), 17u);
    EXPECT_EQ(document["check"], true);
    const nlohmann::json &row3 = document["rows"][3];
    EXPECT_EQ(row3["row"], 3);
    EXPECT_EQ(row3["outcome"], "new");
    EXPECT_EQ(row3["places"][1], nlohmann::json({{"offset", operandOf(3, newVersion.rows[3])},
                                                 {"operandOffset", operandOf(3, newVersion.rows[3])},
                                                 {"value", "0x00886cf0"},
                                                 {"number", 0x00886cf0}}));
    EXPECT_EQ(row3["guessed"], false);
    // Why it is new: the row as it was, in each image.
    EXPECT_EQ(row3["was"], nlohmann::json({"ok", "ambiguous"}));
    EXPECT_NE(text.out.find("  3  SWRS_ADDR_LCHARID      new             5     5  4f 78 ff 50 3c\n"
                            "     as it was: ambiguous in " + newPath + "\n"),
              std::string::npos)
        << text.out;
    EXPECT_EQ(document["rows"][4]["outcome"], "shortened");
    EXPECT_EQ(document["rows"][4]["oldLength"], 8);
    // The same instructions as the text's.
    EXPECT_EQ(document["rows"][4]["instructions"][2],
              nlohmann::json({{"offset", 0x19106},
                              {"bytes", "c7 05 00 6d 88 00 cc cc cc cc"},
                              {"text", "mov dword ptr [0x886d00], 0xcccccccc"}}));
    EXPECT_EQ(document["rows"][4]["instructions"].size(), 3u);
    EXPECT_EQ(document["rows"][4]["instructionsSure"], true);
    EXPECT_FALSE(document["rows"][6].contains("instructions"));  // kept
    EXPECT_EQ(document["checked"], nlohmann::json({{"rows", 15}, {"laterPlaces", 15}, {"mapped", 15},
                                                  {"valuesChecked", 0}}));
    EXPECT_EQ(document["images"][1]["exitCode"], 0);
    EXPECT_EQ(document["exitCode"], 0);
    // The output as a table: every row ok on both versions.
    const std::string table = testFile(".json");
    writeBytes(table, std::vector<uint8_t>(json.out.begin(), json.out.end()));
    for (const std::string &path : {oldPath, newPath}) {
        const Outcome report = addrscan({"--table", table.c_str(), path.c_str()});
        EXPECT_EQ(report.exitCode, 0) << path << "\n" << report.out << report.err;
    }
}

// Every reason for none, each from one edit of the pair (or of a table),
// with its facts.
TEST(Suggest, EveryReasonForNone) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const size_t operand14 = operandOf(14, newVersion.rows[14]);
    struct Case {
        const char *name;
        int32_t row;
        std::vector<GameVersion> versions;  // named old, new
        AddressTable table;
        RowFailure failure;
    };
    std::vector<Case> cases;
    // The causes, each in the new version against the old unless said.
    const int64_t place14 = static_cast<int64_t>(operand14);
    const auto inNew = [](FailureCause code, auto set) { return causeWith(code, 1, 0, set); };
    const auto guard = [&](PlaceRuleName rule, int64_t place, int32_t placesNear) {
        return inNew(CAUSE_GUARD, [=](Cause &f) {
            f.guard = GuardFacts{rule, place, 2, {0x38, 0x91, 0, 0}, placesNear, 16, 2, 0, {}};
        });
    };
    const Cause aroundNowhere = inNew(CAUSE_AROUND_NOWHERE, [](Cause &f) { f.around.compared = 64; });
    const Cause aroundTwice = inNew(CAUSE_AROUND_TWICE, [](Cause &f) { f.around = AroundFacts{64, 57, 0, 0}; });
    const Cause noAnchor = inNew(CAUSE_NO_ANCHOR, [](Cause &f) { f.anchors.tried = 118; });
    const Cause mapSilent = causeOf(CAUSE_MAP_SILENT, 1, 0);
    const Cause fewVotes = inNew(CAUSE_ANCHORS_FEW_VOTES, [](Cause &f) { f.anchors.votesNeeded = 2; });
    const auto noPlace = [](std::vector<Cause> causes) { return RowFailure{FAILURE_NO_PLACE, 1, causes}; };
    // A byte that differs between the old version and the new.
    const auto differs = [](int32_t byte) {
        return causeWith(CAUSE_SIDE_DIFFERS, 1, 0, [=](Cause &f) { f.run.byte = byte; });
    };
    const auto noRun = [](Cause before, Cause after) { return RowFailure{FAILURE_NO_RUN, -1, {before, after}}; };
    {
        // Row 14 read as 16 bits: no run can be made for it.
        Case c = {"a kind of another width",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  RowFailure{FAILURE_KIND, -1, {causeWith(CAUSE_KIND_WIDTH, -1, -1, [](Cause &f) { f.kind = 3; })}}};
        c.table.rows[14].kind = 3;
        cases.push_back(c);
    }
    {
        // Every other byte around row 14's operand changed in the new version.
        // Every other byte around row 14's operand changed in the new
        // version, as far as its anchors reach.
        // The map, from farther out, finds where its code went, but the
        // guard's bytes there changed.
        Case c = {"a neighbourhood that agrees nowhere",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({guard(RULE_MAP, place14, 0), aroundNowhere, noAnchor})};
        for (size_t i = operand14 - 64; i < operand14 + 68; i += 2) {
            c.versions[1].bytes[i] ^= 0x5a;
        }
        cases.push_back(c);
    }
    {
        // As far as 32 bytes: the anchors farther out find the place, but
        // the byte 2 before the operand, which the guard holds, changed.
        Case c = {"the guard's bytes changed",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({guard(RULE_MAP, place14, 0), aroundNowhere, guard(RULE_ANCHORS, place14, 0)})};
        for (size_t i = operand14 - 32; i < operand14 + 36; i += 2) {
            c.versions[1].bytes[i] ^= 0x5a;
        }
        cases.push_back(c);
    }
    {
        // The guard's bytes changed at the place, and written twice near it.
        Case c = {
            "the guard's bytes twice near the place",
            14,
            {oldVersion, newVersion},
            ADDRESS_TABLE,
            noPlace({guard(RULE_MAP, place14, 2), guard(RULE_AROUND, place14, 2), guard(RULE_ANCHORS, place14, 2)})};
        GameVersion &changed = c.versions[1];
        changed.bytes[operand14 - 1] ^= 0x01;
        for (const size_t at : {operand14 + 8, operand14 - 12}) {
            changed.bytes[at] = 0x38;
            changed.bytes[at + 1] = 0x91;
        }
        cases.push_back(c);
    }
    {
        // A 3-byte instruction inserted 8 bytes before row 14's operand, the
        // map silent: the anchors before it and those after it vote for
        // places 3 apart.
        Case c = {"an instruction inserted on one side",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({mapSilent, aroundNowhere, inNew(CAUSE_ANCHORS_SPLIT, [&](Cause &f) {
                               f.anchors.place = place14 + 3;
                               f.anchors.votes = 21;
                               f.anchors.nextPlace = place14;
                               f.anchors.nextVotes = 15;
                           })})};
        std::vector<uint8_t> &bytes = c.versions[1].bytes;
        bytes.insert(bytes.begin() + static_cast<long>(operand14 - 8), {0x8b, 0x45, 0xf8});
        silenceMap(c.versions[1], operand14 + 3);
        cases.push_back(c);
    }
    {
        // Every anchor twice in the new version, but those that hold one
        // byte of the copy changed, 44 bytes before the operand: 5 anchors
        // over 10 bytes; the map silent at both places.
        Case c = {"anchors over too few bytes",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({mapSilent, aroundTwice, inNew(CAUSE_ANCHORS_FEW_BYTES, [&](Cause &f) {
                               f.anchors.place = place14;
                               f.anchors.votes = 5;
                               f.anchors.covered = 10;
                           })})};
        copyBytes(newVersion, operand14 - 96, 192, c.versions[1], 0x2000);
        c.versions[1].bytes[0x2000 + 96 - 44] ^= 0x01;
        silenceMap(c.versions[1], operand14);
        silenceMap(c.versions[1], 0x2000 + 96);
        cases.push_back(c);
    }
    {
        // As before, and the bytes on both sides of those 11 changed at both
        // places: one anchor is left.
        Case c = {
            "one anchor", 14, {oldVersion, newVersion}, ADDRESS_TABLE, noPlace({mapSilent, aroundTwice, fewVotes})};
        copyBytes(newVersion, operand14 - 96, 192, c.versions[1], 0x2000);
        c.versions[1].bytes[0x2000 + 96 - 44] ^= 0x01;
        for (const size_t at : {size_t{0x2000 + 96}, operand14}) {
            c.versions[1].bytes[at - 45] ^= 0x01;
            c.versions[1].bytes[at - 38] ^= 0x01;
            silenceMap(c.versions[1], at);
        }
        cases.push_back(c);
    }
    {
        // The 64 bytes around the operand copied whole elsewhere, and two of
        // them changed at the real place: the bytes around it agree best
        // with the copy, the map and the anchors farther out put it at the
        // real place.
        Case c = {"the rules disagree",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({inNew(CAUSE_RULES_DISAGREE, [&](Cause &f) {
                      f.rules = RulePlaces{place14, 0x2000 + 32, place14};
                  })})};
        copyBytes(newVersion, operand14 - 32, 68, c.versions[1], 0x2000);
        c.versions[1].bytes[operand14 - 20] ^= 0x01;
        c.versions[1].bytes[operand14 + 20] ^= 0x01;
        cases.push_back(c);
    }
    {
        // As before, with the map silent: the two other rules.
        Case c = {"the two rules disagree, the map silent",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({inNew(CAUSE_RULES_DISAGREE, [&](Cause &f) {
                      f.rules = RulePlaces{-1, 0x2000 + 32, place14};
                  })})};
        silenceMap(c.versions[1], operand14);
        copyBytes(c.versions[1], operand14 - 32, 68, c.versions[1], 0x2000);
        c.versions[1].bytes[operand14 - 20] ^= 0x01;
        c.versions[1].bytes[operand14 + 20] ^= 0x01;
        cases.push_back(c);
    }
    {
        // The map silent, and the bytes around the operand, as far as its
        // anchors reach, copied elsewhere with one of them changed: the
        // real place leads the copy by one byte only, which is not enough,
        // and the anchors split.
        Case c = {"a lead of one byte",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({mapSilent,
                           inNew(CAUSE_AROUND_CLOSE,
                                 [](Cause &f) {
                                     f.around = AroundFacts{64, 57, 56, 2};
                                 }),
                           fewVotes})};
        silenceMap(c.versions[1], operand14);
        copyBytes(c.versions[1], operand14 - 96, 192, c.versions[1], 0x2000);
        c.versions[1].bytes[0x2000 + 96 - 20] ^= 0x01;
        cases.push_back(c);
    }
    {
        // Its 64 bytes around the operand, and every anchor, twice, and the
        // map silent at both.
        Case c = {"a neighbourhood twice",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noPlace({mapSilent, aroundTwice, noAnchor})};
        copyBytes(newVersion, newVersion.rows[14] - 64, 160, c.versions[1], 0x2000);
        silenceMap(c.versions[1], operand14);
        silenceMap(c.versions[1], 0x2000 + 64 + (operand14 - newVersion.rows[14]));
        cases.push_back(c);
    }
    {
        // One image, its row 14 changed in 5 of its 18 bytes.
        Case c = {
            "ok nowhere, and no place",
            14,
            {oldVersion},
            ADDRESS_TABLE,
            RowFailure{
                FAILURE_NO_PLACE, 0, {causeWith(CAUSE_NEAR_NOWHERE, 0, 0, [](Cause &f) { f.around.compared = 18; })}}};
        for (size_t i = 0; i < 10; i += 2) {
            c.versions[0].bytes[oldVersion.rows[14] + i] ^= 0x40;
        }
        cases.push_back(c);
    }
    {
        // One image, its row 14 changed in one byte and copied elsewhere.
        Case c = {"ok nowhere, and two places",
                  14,
                  {oldVersion},
                  ADDRESS_TABLE,
                  RowFailure{FAILURE_NO_PLACE, 0, {causeWith(CAUSE_NEAR_TWICE, 0, 0, [](Cause &f) {
                                 f.around.agree = 17;
                                 f.around.compared = 18;
                             })}}};
        c.versions[0].bytes[oldVersion.rows[14] + 1] ^= 0x20;
        copyBytes(c.versions[0], oldVersion.rows[14], 18, c.versions[0], 0x3000);
        cases.push_back(c);
    }
    {
        // Row 14 ok in neither version (the old one's changed as the new
        // one's), its closest places found in both, and the map silent
        // at the new one's: a guess too must be where the code went.
        Case c = {"ok nowhere, and the map silent", 14, {oldVersion, newVersion}, ADDRESS_TABLE, noPlace({mapSilent})};
        c.versions[0].bytes[oldVersion.rows[14] + 1] ^= 0x20;
        silenceMap(c.versions[1], operand14);
        cases.push_back(c);
    }
    {
        // One image that ends with row 14, one byte changed, its operand
        // cut off; the row's own place changed more.
        Case c = {"ok nowhere, the operand outside",
                  14,
                  {oldVersion},
                  ADDRESS_TABLE,
                  RowFailure{FAILURE_NO_PLACE, 0, {causeOf(CAUSE_NEAR_OUTSIDE, 0, 0)}}};
        GameVersion &cut = c.versions[0];
        const size_t row14 = oldVersion.rows[14];
        for (const size_t i : {size_t{0}, size_t{4}, size_t{8}}) {
            cut.bytes[row14 + i] ^= 0x40;
        }
        cut.bytes.resize(0x8000 + 18 + 2);
        copyBytes(oldVersion, row14, 18, cut, 0x8000);
        cut.bytes[0x8000 + 1] ^= 0x20;
        cases.push_back(c);
    }
    {
        // Both versions turned round to start at row 2's operand, so that
        // the map still tells: no room before it; after it, the new
        // version's changed byte, and up to there a copy elsewhere in the
        // old one (in its code before the names).
        Case c = {"no room on one side",
                  2,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noRun(causeWith(CAUSE_SIDE_NO_ROOM, 0, -1, [](Cause &f) { f.run.room = 0; }), differs(16))};
        for (GameVersion &version : c.versions) {
            std::rotate(version.bytes.begin(), version.bytes.begin() + static_cast<long>(operandOf(2, version.rows[2])),
                        version.bytes.end());
        }
        const size_t before = operandOf(2, oldVersion.rows[2]);
        const size_t copy = c.versions[0].bytes.size() - before + 0x2000;
        copyBytes(c.versions[0], 4, 15, c.versions[0], copy);
        // The shorter runs after it occur twice: its 15 bytes also at the copy.
        Cause &after = c.failure.causes[1];
        after.run.shorterLength = 15;
        after.run.shorterPlace = static_cast<int64_t>(copy);
        after.run.shorterImage = 0;
        cases.push_back(c);
    }
    {
        // Zeros after row 14's operand in both versions, more of them than
        // a run's places are kept; right before it a byte changed.
        Case c = {"a run that occurs too often",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noRun(differs(3), causeWith(CAUSE_SIDE_CROWDED, 0, -1, [](Cause &f) {
                            f.run.length = 30;
                            f.run.most = 65536;
                        }))};
        c.versions[1].bytes[operand14 - 3] ^= 0x01;
        for (GameVersion &version : c.versions) {
            const size_t operand = operandOf(14, version.rows[14]);
            std::fill(version.bytes.begin() + static_cast<long>(operand + 4),
                      version.bytes.begin() + static_cast<long>(operand + 4 + 96), 0);
            version.bytes.insert(version.bytes.end(), 70000, 0);
        }
        cases.push_back(c);
    }
    {
        // The byte before row 14's instruction, and the one right after its
        // operand, changed.
        Case c = {"no common run", 14, {oldVersion, newVersion}, ADDRESS_TABLE, noRun(differs(3), differs(1))};
        c.versions[1].bytes[operand14 - 3] ^= 0x01;
        c.versions[1].bytes[operand14 + 4] ^= 0x01;
        cases.push_back(c);
    }
    {
        // Before row 5's operand and the two bytes of its instruction, in
        // each version: row 0's, row 1's and row 0's values, all 30 bytes
        // there once more elsewhere; row 5's own first byte changed in the
        // new version.
        Case c = {"three patches",
                  5,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noRun(causeWith(CAUSE_SIDE_PATCHES, -1, -1,
                                  [](Cause &f) {
                                      f.run.patches = 3;
                                      f.run.most = 2;
                                  }),
                        differs(1))};
        for (GameVersion &version : c.versions) {
            const size_t operand = operandOf(5, version.rows[5]);
            put32(version, operand - 14, version.operands[0]);
            put32(version, operand - 10, version.operands[1]);
            put32(version, operand - 6, version.operands[0]);
            copyBytes(version, operand - 30, 30, version, 0x4000);
        }
        c.versions[1].bytes[newVersion.rows[5]] ^= 0x01;
        cases.push_back(c);
    }
    {
        // Row 14's 30 bytes on each side, apart, once more in each version
        // (before it as in the new version, so that no copy matches).
        Case c = {"runs that occur twice",
                  14,
                  {oldVersion, newVersion},
                  ADDRESS_TABLE,
                  noRun(causeWith(CAUSE_SIDE_DIFFERS, 1, 0,
                                  [](Cause &f) {
                                      // Its 16 bytes also in the copy of those before it.
                                      f.run.byte = 17;
                                      f.run.shorterLength = 16;
                                      f.run.shorterPlace = 0x5000 + 14;
                                      f.run.shorterImage = 0;
                                  }),
                        causeWith(CAUSE_SIDE_TWICE, 0, -1, [](Cause &f) {
                            f.run.length = 30;
                            f.run.place = 0x6000;  // and the copy of those after it
                        }))};
        for (GameVersion &version : c.versions) {
            const size_t operand = operandOf(14, version.rows[14]);
            copyBytes(newVersion, operand14 - 30, 30, version, 0x5000);
            copyBytes(version, operand + 4, 30, version, 0x6000);
        }
        cases.push_back(c);
    }
    for (const Case &c : cases) {
        std::vector<const GameVersion *> versions;
        for (const GameVersion &version : c.versions) {
            versions.push_back(&version);
        }
        const Suggestion suggestion = suggestTable(c.table, named(versions), KEEP);
        EXPECT_EQ(suggestion.rows[c.row].outcome, SUGGEST_NONE) << c.name;
        const RowFailure &failure = suggestion.rows[c.row].failure;
        EXPECT_EQ(failure.kind, c.failure.kind) << c.name;
        EXPECT_EQ(failure.image, c.failure.image) << c.name;
        EXPECT_EQ(failure.causes, c.failure.causes) << c.name;
        // The row stays as it was, so that the table is whole; the rest as
        // without the edit.
        EXPECT_EQ(std::memcmp(&suggestion.table.rows[c.row], &c.table.rows[c.row], sizeof(AddressSignature)), 0)
            << c.name;
        if (c.versions.size() == 2 && c.row != 2) {
            EXPECT_EQ(suggestion.rows[2].outcome, SUGGEST_NEW) << c.name;
        }
        EXPECT_TRUE(suggestion.failures.empty()) << c.name;
        EXPECT_EQ(suggestExitCode(suggestion), 1) << c.name;
    }
}

// Zeros right after row 14's operand, 12 of them and then its own byte,
// with 70000 zeros more at the end of each version: runs of 5 to 12 bytes
// there occur too often to list, the run of 13 once. Its place is found
// from the first length that lists (by halving, from the longest), and the
// row is made of it; with the margin one byte longer, for the zeros at the
// end differ from the run of 13 in its last byte only.
TEST(Suggest, ARunTooCommonAtFirstIsMadeWhereItIsUnique) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
    newVersion.bytes[operandOf(14, newVersion.rows[14]) - 3] ^= 0x01;  // the row broken, and no run before it
    for (GameVersion *version : {&oldVersion, &newVersion}) {
        const size_t operand = operandOf(14, version->rows[14]);
        std::fill(version->bytes.begin() + static_cast<long>(operand + 4),
                  version->bytes.begin() + static_cast<long>(operand + 16), 0);
        version->bytes[operand + 16] = 0xa7;
        version->bytes.insert(version->bytes.end(), 70000, 0);
    }
    for (const SuggestOptions options : {KEEP, SHORTEN}) {
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), options);
        ASSERT_EQ(suggestion.rows[14].outcome, SUGGEST_NEW) << reasonOf(suggestion, 14);
        const AddressSignature &made = suggestion.table.rows[14];
        int32_t kind = -1;
        EXPECT_EQ(made.length, options.keep ? 13 : 14);
        EXPECT_EQ(made.length, shortestRunEverywhere(versions, 14, &kind, !options.keep));
        EXPECT_EQ(made.kind, 5);
        EXPECT_EQ(made.signature[12], 0xa7);
        EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    }
}

// Code moved around row 14's operand in the new version: a 3-byte
// instruction inserted 8 bytes before it and another removed 10 bytes
// after it, so that the bytes farther out sit 3 bytes closer to it; then,
// besides, a byte changed on each side of it. The bytes around it agree
// nowhere well enough, but its anchors farther out, and the map, put it 3
// bytes early, and its instruction's bytes 3 bytes on. With the one
// instruction inserted and none removed, the anchors split, and the map
// alone tells: for an offset, which no value check confirms, that is no
// place.
TEST(Suggest, APlaceFoundWhereTheCodeAroundTheOperandMoved) {
    const struct {
        const char *name;
        bool bothSides;  // the bytes next to the operand changed too
        bool removed;    // the instruction after it removed
        const char *made;
    } cases[] = {
        {"moved", false, true,
         "    {\"SWRS_ADDR_WINCNTOFS\",\n"
         "     {0x10, 0x33, 0xd2, 0x38, 0x91},\n"
         "     5, 0, 0, {}, false},\n"},
        {"moved, and both sides changed", true, true,
         "    {\"SWRS_ADDR_WINCNTOFS\",\n"
         "     {0x10, 0x33, 0xd2, 0x38, 0x91},\n"
         "     5, 0, 0, {}, false},\n"},
        {"an instruction inserted on one side only", false, false, nullptr},
    };
    for (const auto &c : cases) {
        GameVersion oldVersion;
        GameVersion newVersion;
        makePair(&oldVersion, &newVersion);
        std::vector<uint8_t> &bytes = newVersion.bytes;
        const size_t operand = operandOf(14, newVersion.rows[14]);
        bytes.insert(bytes.begin() + static_cast<long>(operand - 8), {0x8b, 0x45, 0xf8});
        if (c.removed) {
            bytes.erase(bytes.begin() + static_cast<long>(operand + 3 + 4 + 10),
                        bytes.begin() + static_cast<long>(operand + 3 + 4 + 13));
        }
        if (c.bothSides) {
            bytes[operand + 3 - 7] ^= 0x01;
            bytes[operand + 3 + 4] ^= 0x01;
        }
        const std::vector<const GameVersion *> versions = {&oldVersion, &newVersion};
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named(versions), KEEP);
        const SuggestedRow &row = suggestion.rows[14];
        if (c.made == nullptr) {
            ASSERT_EQ(row.outcome, SUGGEST_NONE) << c.name;
            const RulePlaces onlyTheMap = {static_cast<int64_t>(operand + 3), -1, -1};
            const Cause unconfirmed = causeWith(CAUSE_UNCONFIRMED, 1, 0, [&](Cause &f) { f.rules = onlyTheMap; });
            EXPECT_EQ(row.failure.causes, std::vector<Cause>{unconfirmed}) << c.name;
            continue;
        }
        ASSERT_EQ(row.outcome, SUGGEST_NEW) << c.name << ": " << reasonOf(suggestion, 14);
        EXPECT_EQ(row.places[1].offset, static_cast<int32_t>(operand + 3)) << c.name;
        EXPECT_EQ(row.places[1].value, newVersion.operands[14]) << c.name;
        EXPECT_EQ(rowInitializer(suggestion.table.rows[14]), c.made) << c.name;
        EXPECT_TRUE(suggestion.failures.empty()) << c.name;
        EXPECT_EQ(suggestExitCode(suggestion), 0) << c.name;
        for (const GameVersion *version : versions) {
            const AddressResolution r =
                resolveAddresses(GameImage{version->bytes.data(), static_cast<int32_t>(version->bytes.size())},
                                 suggestion.table, PLAIN_SEARCH, nullptr, nullptr);
            EXPECT_EQ(r.values.values[14], static_cast<ResolvedValue>(version->operands[14])) << c.name;
        }
    }
}

// Beside a version, code of the same size that is no version of it: no
// place for any row that is not ok there, so that no row is made.
TEST(Suggest, UnrelatedCodeGivesNoPlace) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    GameVersion unrelated = oldVersion;
    unrelated.bytes = generatedCode(oldVersion.bytes.size(), 77);
    const std::vector<NamedImage> images = named({&oldVersion, &unrelated});
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, images, KEEP);
    int32_t placed = 0;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const SuggestedRow &suggested = suggestion.rows[row];
        EXPECT_NE(suggested.outcome, SUGGEST_NEW) << row;
        placed += suggested.places[1].found;
        if (suggested.outcome == SUGGEST_NONE) {
            EXPECT_EQ(suggested.failure.kind, FAILURE_NO_PLACE) << row << ": " << reasonOf(suggestion, row);
            EXPECT_EQ(suggested.failure.image, 1) << row << ": " << reasonOf(suggestion, row);
        }
    }
    EXPECT_EQ(placed, 0);
    EXPECT_EQ(suggestExitCode(suggestion), 1);
}

// The check finds a row that is not ok, and one that reads another place.
// A row that the margin against near copies makes none is no row's patch
// source: row 3, new (its bytes match twice in the new version), has runs
// of 5 and 6 bytes only on either side, each with a near copy, so it ends
// none and keeps its bytes, which read the decoy's value in the new
// version; row 4, whose runs shorter than 6 bytes occur twice, would hold
// row 3's value as a patch. It is remade without it, and the check holds.
TEST(Suggest, NoRowKeepsAPatchFromARowThatEndsNone) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const size_t operand3 = operandOf(3, newVersion.rows[3]);
    const size_t oldOperand3 = operandOf(3, oldVersion.rows[3]);
    newVersion.bytes[operand3 - 7] ^= 0x01;
    newVersion.bytes[operand3 + 4 + 6] ^= 0x01;
    // Near copies of row 3's 6 bytes on each side, each one byte off at the
    // end nearest the operand.
    copyBytes(oldVersion, oldOperand3 - 6, 6, oldVersion, 0x4000);
    oldVersion.bytes[0x4000 + 5] ^= 0x01;
    copyBytes(oldVersion, oldOperand3 + 4, 6, oldVersion, 0x4100);
    oldVersion.bytes[0x4100] ^= 0x01;
    // Row 4's 5 bytes before its operand once more, after another byte than
    // row 3's value ends with; after its operand, a byte changed.
    const size_t oldOperand4 = operandOf(4, oldVersion.rows[4]);
    copyBytes(oldVersion, oldOperand4 - 5, 5, oldVersion, 0x4201);
    oldVersion.bytes[0x4200] = static_cast<uint8_t>(oldVersion.bytes[oldOperand4 - 6] ^ 0x01);
    newVersion.bytes[operandOf(4, newVersion.rows[4]) + 4] ^= 0x01;
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named({&oldVersion, &newVersion}), SHORTEN);
    ASSERT_EQ(suggestion.rows[3].outcome, SUGGEST_NONE);
    const RowFailure &failure = suggestion.rows[3].failure;
    EXPECT_EQ(failure.kind, FAILURE_NO_RUN);
    ASSERT_EQ(failure.causes.size(), 2u);
    for (const Cause &cause : failure.causes) {
        EXPECT_EQ(cause.code, CAUSE_SIDE_NEAR_COPY);
        EXPECT_EQ(cause.run.length, 6);
    }
    EXPECT_NE(suggestion.rows[4].outcome, SUGGEST_NONE) << reasonOf(suggestion, 4);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        const AddressSignature &made = suggestion.table.rows[row];
        for (int32_t p = 0; p < made.patchCount; ++p) {
            EXPECT_NE(suggestion.rows[made.patches[p].sourceRow].outcome, SUGGEST_NONE)
                << made.keyName << " takes a patch from row " << made.patches[p].sourceRow;
        }
    }
    EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
}

// A later image's match is held to where its code went wherever the row
// is ok there, not only where it is ok in every image. Three versions:
// the old one; a new one where row 14's bytes as the old version has
// them, its operand and 8 bytes after it stand once more far from the
// real place, with another operand, and the real place's 3rd byte before
// the operand changed too, so that the row is ok there at the copy only;
// and the pair's new version, where the row is found nowhere. The copy
// is refused, and the row is made at the real places, where it reads its
// operand in every version.
TEST(Suggest, EveryLaterMatchIsHeldToWhereItsCodeWent) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const GameVersion third = newVersion;
    const size_t operand = operandOf(14, newVersion.rows[14]);
    constexpr size_t COPY = 0x2000;
    copyBytes(oldVersion, operandOf(14, oldVersion.rows[14]) - 18, 18 + 4 + 8, newVersion, COPY);
    put32(newVersion, COPY + 18, newVersion.operands[14] + 4);
    newVersion.bytes[operand - 3] ^= 0x01;
    const std::vector<NamedImage> images = named({&oldVersion, &newVersion, &third});
    ASSERT_EQ(scanImage(images[1].image, ADDRESS_TABLE).lines[NAME_PROBE_COUNT + 14].firstOffset,
              static_cast<int32_t>(COPY));
    for (const SuggestOptions options : {SHORTEN, KEEP}) {
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, images, options);
        const SuggestedRow &row = suggestion.rows[14];
        ASSERT_EQ(row.outcome, SUGGEST_NEW) << reasonOf(suggestion, 14);
        EXPECT_EQ(row.places[1].offset, static_cast<int32_t>(operand));
        for (size_t v = 0; v < images.size(); ++v) {
            const AddressValues values =
                resolveAddresses(images[v].image, suggestion.table, PLAIN_SEARCH, nullptr, nullptr).values;
            EXPECT_EQ(static_cast<uint32_t>(values.values[14]),
                      v == 0 ? oldVersion.operands[14] : newVersion.operands[14])
                << v;
        }
        EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    }
}

// Where the map cannot tell, a match is no proof, and neither are the
// other rules: row 7, ok in both versions, whose code the map cannot
// follow into the new one (its signature there changed too), matches there
// only at a copy of its bytes with another operand, far from where the
// bytes around the operand and its anchors put it. The copy is refused,
// and the row is none, each time because the map is silent.
TEST(Suggest, AMatchWhereTheMapCannotTellIsNoProof) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const size_t operand = operandOf(7, newVersion.rows[7]);
    const size_t oldOperand = operandOf(7, oldVersion.rows[7]);
    constexpr size_t COPY = 0x2000;
    const int32_t length = ADDRESS_TABLE.rows[7].length;
    copyBytes(newVersion, newVersion.rows[7], static_cast<size_t>(length), newVersion, COPY);
    silenceMap(newVersion, operand);
    newVersion.bytes[newVersion.rows[7]] ^= 0x01;
    newVersion.bytes[COPY + static_cast<size_t>(length)] = static_cast<uint8_t>(newVersion.operands[7] + 4);
    const std::vector<NamedImage> images = named({&oldVersion, &newVersion});
    const ScanLine &line = scanImage(images[1].image, ADDRESS_TABLE).lines[NAME_PROBE_COUNT + 7];
    ASSERT_EQ(line.status, SCAN_OK);
    ASSERT_EQ(line.firstOffset, static_cast<int32_t>(COPY));
    for (const SuggestOptions options : {SHORTEN, KEEP}) {
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, images, options);
        const SuggestedRow &row = suggestion.rows[7];
        EXPECT_EQ(row.notKept, std::vector<Cause>{causeOf(CAUSE_MAP_SILENT, 1, 0)});
        EXPECT_EQ(row.places[0].offset, static_cast<int32_t>(oldOperand));
        EXPECT_FALSE(row.places[1].found);
        EXPECT_EQ(row.outcome, SUGGEST_NONE);
        EXPECT_EQ(row.failure.kind, FAILURE_NO_PLACE);
        EXPECT_EQ(row.failure.causes, std::vector<Cause>{causeOf(CAUSE_MAP_SILENT, 1, 0)});
        EXPECT_TRUE(suggestion.failures.empty()) << failuresOf(suggestion)[0];
    }
}

TEST(Suggest, TheCheckTellsWhatDoesNotHold) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const std::vector<NamedImage> images = named({&oldVersion, &newVersion});
    Suggestion suggestion = suggestTable(ADDRESS_TABLE, images, KEEP);
    ASSERT_TRUE(suggestion.failures.empty());
    // Row 2's new bytes changed, and row 14's place in the new version moved.
    suggestion.table.rows[2].signature[0] ^= 0xff;
    suggestion.rows[14].places[1].offset += 1;
    std::vector<SuggestImage> versions = prepareImages(images, suggestion.table);
    checkSuggestion(suggestion, versions);
    const int64_t operand = static_cast<int64_t>(operandOf(14, newVersion.rows[14]));
    ASSERT_EQ(suggestion.failures.size(), 3u) << failuresOf(suggestion)[0];
    const struct {
        int32_t row;
        int32_t image;
        CheckProblem problem;
        ScanStatus status;
    } expected[] = {
        {2, 0, CHECK_NOT_OK, SCAN_NOT_FOUND}, {2, 1, CHECK_NOT_OK, SCAN_NOT_FOUND}, {14, 1, CHECK_ELSEWHERE, SCAN_OK}};
    for (size_t f = 0; f < 3; ++f) {
        const CheckFailure &failure = suggestion.failures[f];
        EXPECT_EQ(failure.row, expected[f].row) << f;
        EXPECT_EQ(failure.image, expected[f].image) << f;
        EXPECT_EQ(failure.problem, expected[f].problem) << f;
        EXPECT_EQ(failure.status, expected[f].status) << f;
    }
    // Row 14 reads its operand where it is, not at the place moved by one.
    EXPECT_EQ(suggestion.failures[2].reads, operand);
    EXPECT_EQ(suggestion.failures[2].place, operand + 1);
    EXPECT_EQ(suggestExitCode(suggestion), 1);
    const std::string text = suggestionText(suggestion, images);
    EXPECT_NE(text.find("\n15 rows: 4 new, 11 kept; the check fails:\n  SWRS_ADDR_COMMMODE on old: not found\n"),
              std::string::npos)
        << text;
}

// What suggestTable makes always passes its check: on versions changed at
// random, row by row, every kept and new row is ok and reads its place.
TEST(Suggest, WhatIsMadePassesTheCheck) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    uint32_t state = 99;
    for (int round = 0; round < 6; ++round) {
        GameVersion changed = newVersion;
        // A few bytes changed near each of three rows, and a stretch of
        // another row's neighbourhood copied elsewhere.
        for (int edit = 0; edit < 3; ++edit) {
            state = state * 1103515245u + 12345u;
            const int32_t row = static_cast<int32_t>((state >> 8) % ADDRESS_ROW_COUNT);
            const size_t at = changed.rows[row] + (state >> 16) % 40 - 20;
            changed.bytes[at] ^= static_cast<uint8_t>(1 + (state >> 24) % 255);
        }
        const int32_t copied = static_cast<int32_t>((state >> 4) % ADDRESS_ROW_COUNT);
        copyBytes(newVersion, newVersion.rows[copied] - 24, 40, changed, 0x1000 + 64 * static_cast<size_t>(round));
        const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named({&oldVersion, &changed}), KEEP);
        EXPECT_TRUE(suggestion.failures.empty()) << "round " << round << ": " << failuresOf(suggestion)[0];
        int32_t made = 0;
        for (const SuggestedRow &row : suggestion.rows) {
            made += row.outcome != SUGGEST_NONE;
        }
        EXPECT_GT(made, 0) << "round " << round;
    }
}

TEST(Suggest, OneImageWithABrokenRowGetsANewRowFromItsNearPlace) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    oldVersion.bytes[oldVersion.rows[14] + 1] ^= 0x20;
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named({&oldVersion}), KEEP);
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        EXPECT_EQ(suggestion.rows[row].outcome, row == 14 ? SUGGEST_NEW : SUGGEST_KEPT) << row;
    }
    EXPECT_EQ(suggestion.rows[14].places[0].offset, static_cast<int32_t>(operandOf(14, oldVersion.rows[14])));
    int32_t kind = -1;
    EXPECT_EQ(suggestion.table.rows[14].length, shortestRunEverywhere({&oldVersion}, 14, &kind));
    EXPECT_EQ(suggestion.table.rows[14].kind, kind);
    EXPECT_TRUE(suggestion.failures.empty());
    EXPECT_EQ(suggestExitCode(suggestion), 0);
}

// The new version given first: its broken rows are ok only in the image
// after it, and the map of the first onto that one, read back, puts them
// where their code came from, each row made there.
TEST(Suggest, ARowOkOnlyInALaterImageIsPlacedByTheMapReadBack) {
    GameVersion oldVersion;
    GameVersion newVersion;
    makePair(&oldVersion, &newVersion);
    const Suggestion suggestion = suggestTable(ADDRESS_TABLE, named({&newVersion, &oldVersion}), KEEP);
    for (const int32_t row : BROKEN_ROWS) {
        ASSERT_EQ(suggestion.rows[row].outcome, SUGGEST_NEW) << row << ": " << reasonOf(suggestion, row);
        EXPECT_EQ(suggestion.rows[row].places[0].offset, static_cast<int32_t>(operandOf(row, newVersion.rows[row])))
            << row;
    }
    EXPECT_TRUE(suggestion.failures.empty());
}

TEST(Suggest, TakesOneToEightImages) {
    writeGame({1, 2, 3});
    const std::string game = gamePath();
    std::vector<const char *> nine(9, game.c_str());
    nine.insert(nine.begin(), "--suggest");
    for (const std::vector<const char *> &arguments : {std::vector<const char *>{"--suggest"}, nine}) {
        const Outcome result = addrscan(arguments);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "addrscan: --suggest takes 1 to 8 images, not " + std::to_string(arguments.size() - 1) +
                                  "; see addrscan --help\n");
    }
    const Outcome missing = addrscan({"--suggest", game.c_str(), "no-such-image.exe"});
    EXPECT_EQ(missing.exitCode, 66);
    EXPECT_EQ(missing.err, "addrscan: no-such-image.exe: No such file or directory\n");
}

}  // namespace
