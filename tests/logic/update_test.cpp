/*
 * Runs the whole update against FakeSystem, which stands in for files, registry, message boxes and
 * process start, and then inspects what was left in it. installed() builds a state in which the
 * update succeeds; a test changes something in it, calls runUpdate through fakePlatform, and
 * checks the exit code, messages, files and started programs. The list of events records calls in
 * order, which lets tests pin that the companion is looked for before the registry is read and
 * that the address file is written before the companion starts. The last two tests cover how the
 * program's own folder is found and entered.
 */
#include "driver/update.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "addressfile/address_file.h"
#include "driver/messages.h"
#include "gamelocate/game_locate.h"
#include "tests/logic/fake_platform.h"
#include "fixtures/signature_fixture.h"

namespace {

const std::u16string HOME = u"C:\\Games\\ovk";
const std::u16string GAME_FOLDER = u"D:\\th123";
// Built from GAME_FOLDER, so it must stay below it: globals in one source file are initialised in
// the order they are defined.
const std::u16string GAME = GAME_FOLDER + u"\\th123.exe";

// Built from iterators, so the zero bytes of an image are kept.
std::string bytesOf(const std::vector<uint8_t> &v) { return std::string(v.begin(), v.end()); }

// The updater beside ovk.exe, the game installed with a complete image.
FakeSystem installed() {
    FakeSystem system;
    system.modulePath = HOME + u"\\ovkUpdater.exe";
    // The content can be this short because the update tests for this file and starts it but never
    // loads it, as the events in HappyPath show.
    system.files[HOME + u"\\ovk.exe"] = "MZ";
    // The registry gives only the folder; the update adds the name of the game's program to it.
    system.registry[TH123_DESCRIPTOR.uninstallKeyPath][INSTALL_FOLDER_VALUE_NAME] = registryStringValue(GAME_FOLDER);
    system.files[GAME] = bytesOf(sampleImage(8192, 1000));
    return system;
}

// Uses the same image as installed(), so both must change together. The text comes from
// formatAddressFile, so a change of layout there moves this expectation with it.
std::string expectedFile() {
    const std::vector<uint8_t> image = sampleImage(8192, 1000);
    const WindowNames names =
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH);
    return formatAddressFile(names, sampleValues());
}

// Puts the key in place of the two characters of the first %s. A message text without %s would
// make replace throw std::out_of_range, since find would return npos.
std::string itemMessage(const char *key) {
    std::string text = MESSAGES[MESSAGE_ITEM_FAILED].text;
    return text.replace(text.find("%s"), 2, key);
}

TEST(RunUpdate, HappyPath) {
    FakeSystem system = installed();
    const Platform platform = fakePlatform(&system);
    EXPECT_EQ(runUpdate(platform), 0);
    EXPECT_TRUE(system.messages.empty());
    EXPECT_EQ(system.files[HOME + u"\\SWRSAddr.ini"], expectedFile());
    // The command line is relative while the program path is absolute, so the working folder
    // checked below has to be the updater's own.
    EXPECT_EQ(system.startedCommandLines, std::vector<std::string>{"./ovk.exe"});
    // The companion is told which file it was started from.
    EXPECT_EQ(system.startedPrograms, std::vector<std::u16string>{HOME + u"\\ovk.exe"});
    EXPECT_EQ(system.startedDirectories, std::vector<std::u16string>{HOME});
    // The full list also proves what is not done: with no address file yet, its size is asked for
    // but nothing is loaded for comparison. The registry key is closed before the game file is
    // touched.
    EXPECT_EQ(system.events, (std::vector<std::string>{"test:C:\\Games\\ovk\\ovk.exe", "open-key", "close-key",
                                                       "test:D:\\th123\\th123.exe", "load:D:\\th123\\th123.exe",
                                                       "size:C:\\Games\\ovk\\SWRSAddr.ini",
                                                       "write:C:\\Games\\ovk\\SWRSAddr.ini",
                                                       "start:./ovk.exe@C:\\Games\\ovk"}));
    EXPECT_TRUE(system.standardOutput.empty());
}

struct FailureCase {
    const char *name;
    void (*arrange)(FakeSystem &);
    int exitCode;
    // Indexes into MESSAGES, in the order in which the boxes must appear.
    std::vector<int> messages;
    bool fileWritten;
    bool started;
    // Compared exactly; it is empty except where the game cannot be read whole, which is reported
    // here and not in a box.
    const char *standardOutput;
};

// Failures before the address file is in place exit with 1 and start nothing. Once it is written,
// a companion that does not start gives a message but still exits with 0, because the update
// itself is done.
TEST(RunUpdate, FailuresTable) {
    const FailureCase cases[] = {
        {"no ovk.exe", [](FakeSystem &s) { s.files.erase(HOME + u"\\ovk.exe"); }, 1, {MESSAGE_COMPANION_MISSING},
         false, false, ""},
        {"no ovk.exe and no game",
         [](FakeSystem &s) {
             // With everything gone, only the missing companion is reported: that check comes
             // first and ends the run.
             s.files.clear();
             s.registry.clear();
         },
         1, {MESSAGE_COMPANION_MISSING}, false, false, ""},
        {"no registry entry", [](FakeSystem &s) { s.registry.clear(); }, 1, {MESSAGE_GAME_NOT_FOUND}, false, false,
         ""},
        {"game moved", [](FakeSystem &s) { s.files.erase(GAME); }, 1, {MESSAGE_GAME_NOT_FOUND}, false, false, ""},
        {"game gone between lookup and load", [](FakeSystem &s) { s.vanishingFiles.push_back(GAME); }, 1,
         {MESSAGE_GAME_NOT_FOUND}, false, false, ""},
        {"game cannot be read whole", [](FakeSystem &s) { s.unreadableFiles.push_back(GAME); }, 1, {}, false, false,
         "fread error\n"},
        {"address file cannot be written", [](FakeSystem &s) { s.replaceFails = true; }, 1, {MESSAGE_WRITE_FAILED},
         false, false, ""},
        {"companion does not start", [](FakeSystem &s) { s.processFails = true; }, 0, {MESSAGE_LAUNCH_FAILED}, true,
         false, ""},
        // The updater never starts itself: each would start the next.
        {"ovk.exe is a copy of the updater",
         [](FakeSystem &s) { s.copiesOfTheProgram.push_back(HOME + u"\\ovk.exe"); }, 0, {MESSAGE_LAUNCH_FAILED}, true,
         false, ""},
        {"ovk.exe is the updater's own file", [](FakeSystem &s) { s.modulePath = HOME + u"\\ovk.exe"; }, 0,
         {MESSAGE_LAUNCH_FAILED}, true, false, ""},
        {"the run was started by an updater as its companion", [](FakeSystem &s) { s.startedAsCompanion = true; }, 0,
         {MESSAGE_LAUNCH_FAILED}, true, false, ""},
        {"own folder cannot be entered: the inherited one is used",
         [](FakeSystem &s) {
             s.setDirectoryFails = true;
             // The fake cannot change folder here, but the folder it inherited is already the
             // right one, so the run succeeds without a message.
             s.currentDirectory = HOME;
         },
         0, {}, true, true, ""},
    };
    for (const FailureCase &c : cases) {
        // A new system for each case, so messages and events of one do not count in the next.
        FakeSystem system = installed();
        c.arrange(system);
        const Platform platform = fakePlatform(&system);
        EXPECT_EQ(runUpdate(platform), c.exitCode) << c.name;
        // Must be an ASSERT, since the loop below indexes system.messages by the expected count.
        // When it fails, the remaining cases are not run.
        ASSERT_EQ(system.messages.size(), c.messages.size()) << c.name;
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(system.messages[i].caption, MESSAGES[c.messages[i]].caption) << c.name;
            EXPECT_EQ(system.messages[i].text, MESSAGES[c.messages[i]].text) << c.name;
        }
        // Asks with count, because indexing the files would create an empty entry for a missing
        // one.
        EXPECT_EQ(system.files.count(HOME + u"\\SWRSAddr.ini") != 0, c.fileWritten) << c.name;
        EXPECT_EQ(!system.startedCommandLines.empty(), c.started) << c.name;
        EXPECT_EQ(system.standardOutput, c.standardOutput) << c.name;
        // Holds in each case, including those that end early: a key that was opened has to be
        // closed on the way out.
        EXPECT_EQ(system.keysOpened, system.keysClosed) << c.name;
    }
}

// An existing file is first compared by size, and its bytes are loaded only if the size matches.
// It is rewritten if they differ or cannot be read.
TEST(RunUpdate, AddressFileThatAlreadyHoldsTheBytesIsLeftUntouched) {
    const std::u16string FILE = HOME + u"\\SWRSAddr.ini";
    std::string oneByteOff = expectedFile();
    // Flips one bit and keeps the length, so the size check cannot tell the files apart and the
    // bytes must be compared.
    oneByteOff[oneByteOff.size() - 3] ^= 1;
    const struct {
        const char *name;
        std::string old;
        bool unreadable;  // exists but cannot be opened
        bool read;        // its bytes are read for the comparison
        bool written;
    } cases[] = {
        {"the same bytes", expectedFile(), false, true, false},
        {"one byte different", oneByteOff, false, true, true},
        {"a different size", expectedFile() + "\r\n", false, false, true},
        {"a file that cannot be read", expectedFile(), true, true, true},
    };
    for (const auto &c : cases) {
        // Read-only matters only where a write is needed: a file that already holds the right
        // bytes must succeed even when it is read-only.
        for (const bool readOnly : {false, true}) {
            FakeSystem system = installed();
            system.files[FILE] = c.old;
            if (c.unreadable) {
                system.lockedFiles.push_back(FILE);
            }
            if (readOnly) {
                system.readOnlyFiles.push_back(FILE);
            }
            const std::string what = std::string(c.name) + (readOnly ? ", read-only" : "");
            // A refused write is still recorded as a write event, so the count below follows
            // c.written and not this flag.
            const bool refused = c.written && readOnly;
            EXPECT_EQ(runUpdate(fakePlatform(&system)), refused ? 1 : 0) << what;
            EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "load:C:\\Games\\ovk\\SWRSAddr.ini"),
                      c.read ? 1 : 0)
                << what;
            EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "write:C:\\Games\\ovk\\SWRSAddr.ini"),
                      c.written ? 1 : 0)
                << what;
            // Left untouched, only what a killed run may have left is cleared.
            EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "tidy:C:\\Games\\ovk\\SWRSAddr.ini"),
                      c.written ? 0 : 1)
                << what;
            // After a refusal the old content must be intact, neither emptied nor half replaced.
            EXPECT_EQ(system.files[FILE], refused ? c.old : expectedFile()) << what;
            ASSERT_EQ(system.messages.size(), refused ? 1u : 0u) << what;
            if (refused) {
                EXPECT_EQ(system.messages[0].caption, MESSAGES[MESSAGE_WRITE_FAILED].caption) << what;
            }
            EXPECT_EQ(system.startedCommandLines.size(), refused ? 0u : 1u) << what;
        }
    }
}

// A run that cannot go on must stop before it looks for the game; the exit code and message are
// covered by the failures table.
TEST(RunUpdate, MissingCompanionReadsNoRegistry) {
    FakeSystem system = installed();
    system.files.erase(HOME + u"\\ovk.exe");
    runUpdate(fakePlatform(&system));
    EXPECT_EQ(std::count(system.events.begin(), system.events.end(), "open-key"), 0);
}

TEST(RunUpdate, EmptyGameGivesFifteenItemMessagesAndStillLaunches) {
    FakeSystem system = installed();
    // The file exists with no bytes, so the game counts as found and each of the 15 rows fails by
    // itself, instead of one message that the game is missing.
    system.files[GAME] = "";
    EXPECT_EQ(runUpdate(fakePlatform(&system)), 0);
    ASSERT_EQ(system.messages.size(), 15u);
    for (size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(system.messages[i].caption, MESSAGES[MESSAGE_ITEM_FAILED].caption);
        // Box i belongs to row i, so the messages come in table order.
        EXPECT_EQ(system.messages[i].text, itemMessage(ADDRESS_TABLE.rows[i].keyName));
    }
    // Every value is written as 0xffffffff, rows 12 and 13 too.
    const std::string file = system.files[HOME + u"\\SWRSAddr.ini"];
    EXPECT_EQ(file.size(), 582u);
    // Rows 12 and 13 normally have row 11's value added. If that were done with two failed values,
    // 0xffffffff + 0xffffffff would wrap to 0xfffffffe, so finding that text would mean the sum
    // was made from failures.
    EXPECT_EQ(file.find("0xfffffffe"), std::string::npos);
    EXPECT_NE(file.find("SWRS_ADDR_ADRBEGOFS = 0xffffffff\r\nSWRS_ADDR_TOADDROFS = 0xffffffff\r\n"), std::string::npos);
    EXPECT_EQ(system.startedCommandLines.size(), 1u);
    // Every box comes before the file is written and the companion starts.
    const auto write = std::find(system.events.begin(), system.events.end(), "write:C:\\Games\\ovk\\SWRSAddr.ini");
    // Counts only the messages recorded before the write event. Together with the total of 15
    // above, this leaves none for later.
    EXPECT_EQ(std::count(system.events.begin(), write, "message"), 15);
}

// The path is cut at its last separator, a backslash or a slash. At a root the separator stays,
// because on Windows "C:" without it means the current folder of that drive. A bare file name has
// no folder and gives an empty string.
TEST(ModuleFolderOf, Table) {
    const struct {
        std::u16string path;
        std::u16string folder;
    } cases[] = {
        {u"C:\\Games\\ovk\\ovkUpdater.exe", u"C:\\Games\\ovk"},
        {u"C:\\ovkUpdater.exe", u"C:\\"},
        {u"C:/tools/ovkUpdater.exe", u"C:/tools"},
        {u"C:\\a/b\\ovkUpdater.exe", u"C:\\a/b"},
        // 表 (95 5C in code page 932) is one UTF-16 unit, not a separator.
        {u"C:\\表示\\ソフト\\ovkUpdater.exe", u"C:\\表示\\ソフト"},
        {u"\\\\server\\share\\ovkUpdater.exe", u"\\\\server\\share"},
        {u"\\ovkUpdater.exe", u"\\"},
        {u"ovkUpdater.exe", u""},
        {u"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(moduleFolderOf(c.path), c.folder) << narrow(c.path);
    }
    // The path is 3 + 400 + 15 = 418 units long, past the classic Windows limit of 260, so it must
    // not be cut to a fixed buffer.
    const std::u16string deep = u"C:\\" + std::u16string(400, u'd') + u"\\ovkUpdater.exe";
    EXPECT_EQ(moduleFolderOf(deep), u"C:\\" + std::u16string(400, u'd'));
}

TEST(EnterModuleFolder, NoModulePathLeavesTheDirectory) {
    FakeSystem system;
    system.modulePath = u"";
    enterModuleFolder(fakePlatform(&system));
    // The fake starts in this folder. An empty module path must leave it there, not lead to an
    // attempt to enter an empty name.
    EXPECT_EQ(system.currentDirectory, u"C:\\Users\\player");
}

}  // namespace
