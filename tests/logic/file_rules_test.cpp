/*
 * Checks the rules for long paths, retries after file errors, lock names and temporary names by
 * passing plain values to functions and comparing the results, without touching a file. Most tests
 * walk a table of inputs and expected answers. The first retry test instead plays the caller's
 * loop, feeding the total time waited back into the next call.
 */
#include "platform/file_rules.h"

#include <gtest/gtest.h>

namespace {

// Cuts each unit down to one char, which is exact for ASCII only. The paths compared through it
// are all ASCII, so no difference between them is lost.
std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

// A drive path of exactly `length` characters.
std::u16string drivePath(size_t length) {
    // The start is 9 characters long, so a smaller length would still give 9.
    std::u16string path = u"C:\\games\\";
    while (path.size() < length) {
        // Puts a backslash at index 50, 100, 150 and so on, so that no component grows long and no
        // two backslashes meet.
        path += path.size() % 50 == 0 ? u'\\' : u'a';
    }
    // Keeps the path from ending in a backslash, as a length of 251 would otherwise do with its
    // last character at index 250.
    path.back() = u'x';
    return path;
}

// The prefix is due from 260 characters on, and only for full paths in plain form. Windows does
// not normalize a path behind \\?\, so one with slashes, dot components or doubled backslashes
// would no longer name the same file and has to come back unchanged, as does a relative one.
TEST(ExtendedLengthPath, Table) {
    // Its 297 characters are over the limit by themselves, so the rows built on it are long
    // whatever stands in front.
    const std::u16string longTail = drivePath(300).substr(3);  // "games\aaa...x"
    const std::u16string unc = u"\\\\server\\share\\" + longTail;
    const struct {
        const char *name;
        std::u16string path;
        std::u16string expected;
    } cases[] = {
        {"short drive path", u"C:\\Games\\th123\\th123.exe", u"C:\\Games\\th123\\th123.exe"},
        {"one below the limit", drivePath(259), drivePath(259)},
        {"exactly at the limit", drivePath(260), u"\\\\?\\" + drivePath(260)},
        {"over the limit", drivePath(300), u"\\\\?\\" + drivePath(300)},
        {"lower-case drive", u"d:\\" + longTail, u"\\\\?\\d:\\" + longTail},
        {"short UNC path", u"\\\\server\\share\\ovk\\SWRSAddr.ini", u"\\\\server\\share\\ovk\\SWRSAddr.ini"},
        {"long UNC path", unc, u"\\\\?\\UNC\\server\\share\\" + longTail},
        {"already extended", u"\\\\?\\" + drivePath(300), u"\\\\?\\" + drivePath(300)},
        {"already extended UNC", u"\\\\?\\UNC\\server\\share\\" + longTail,
         u"\\\\?\\UNC\\server\\share\\" + longTail},
        {"device path", u"\\\\.\\" + drivePath(300), u"\\\\.\\" + drivePath(300)},
        {"long relative path", longTail, longTail},
        {"long path with slashes", u"C:/" + longTail, u"C:/" + longTail},
        {"long path with ..", u"C:\\games\\..\\" + longTail, u"C:\\games\\..\\" + longTail},
        {"long path with .", u"C:\\.\\" + longTail, u"C:\\.\\" + longTail},
        {"long path with a doubled backslash", u"C:\\games\\\\" + longTail, u"C:\\games\\\\" + longTail},
        {"long path with a trailing backslash", drivePath(300) + u"\\", u"\\\\?\\" + drivePath(300) + u"\\"},
        {"long UNC path without a share", u"\\\\server\\\\" + longTail, u"\\\\server\\\\" + longTail},
        {"long drive-relative path", u"C:" + longTail, u"C:" + longTail},
        {"empty", u"", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(narrow(extendedLengthPath(c.path)), narrow(c.expected)) << c.name;
    }
}

// The read-only flag changes the answer for access denied alone: a sharing violation stays
// transient with it set.
TEST(IsTransientFileError, Table) {
    const struct {
        uint32_t error;
        bool targetReadOnly;
        bool transient;
    } cases[] = {
        {FILE_ERROR_SHARING_VIOLATION, false, true},
        {FILE_ERROR_LOCK_VIOLATION, false, true},
        // A code that only ReplaceFileW, which is not used, gives.
        {1175, false, false},
        {FILE_ERROR_ACCESS_DENIED, false, true},
        // A read-only target stays read-only: waiting would not help.
        {FILE_ERROR_ACCESS_DENIED, true, false},
        {FILE_ERROR_SHARING_VIOLATION, true, true},
        {112, false, false},   // ERROR_DISK_FULL
        {39, false, false},    // ERROR_HANDLE_DISK_FULL
        {2, false, false},     // ERROR_FILE_NOT_FOUND
        {3, false, false},     // ERROR_PATH_NOT_FOUND
        {1176, false, false},  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
        {0, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isTransientFileError(c.error, c.targetReadOnly), c.transient) << c.error << " " << c.targetReadOnly;
    }
}

TEST(TransientRetryDelay, DoublesFromTenAndStopsAtTheBudget) {
    std::vector<uint32_t> delays;
    uint32_t waited = 0;
    // The bound ends the loop even if a delay of 0 never comes.
    for (uint32_t attempts = 1; attempts < 100; ++attempts) {
        const uint32_t delay = transientRetryDelayMs(attempts, waited);
        if (delay == 0) {
            break;
        }
        delays.push_back(delay);
        waited += delay;
    }
    // The first seven delays add up to 1270 ms. The eighth would be 1280, but only 730 of the 2000
    // ms are left, so it is cut to that and the ninth call gives 0.
    EXPECT_EQ(delays, (std::vector<uint32_t>{10, 20, 40, 80, 160, 320, 640, 730}));
    EXPECT_EQ(waited, TRANSIENT_RETRY_BUDGET_MS);
}

TEST(TransientRetryDelay, EdgeCases) {
    EXPECT_EQ(transientRetryDelayMs(0, 0), 0u);
    EXPECT_EQ(transientRetryDelayMs(1, TRANSIENT_RETRY_BUDGET_MS), 0u);
    // Time waited beyond the budget must give 0 too: an unsigned subtraction would wrap round to a
    // huge delay.
    EXPECT_EQ(transientRetryDelayMs(1, TRANSIENT_RETRY_BUDGET_MS + 500), 0u);
    EXPECT_EQ(transientRetryDelayMs(40, 0), TRANSIENT_RETRY_BUDGET_MS);  // no shift overflow
    // The third attempt would wait 40 ms, but 1995 of the 2000 are used up, which leaves 5.
    EXPECT_EQ(transientRetryDelayMs(3, 1995), 5u);
}

// In the name of a Windows mutex a backslash may only end the namespace prefix, so a folder's path
// cannot stand in it as it is. The last check searches from index 6, just past the prefix Local\.
TEST(FolderLockName, SessionMutexNamedByAHashOfTheFolder) {
    // Values of 64-bit FNV-1a over the UTF-16 units, worked out apart from
    // this code.
    const struct {
        std::u16string folder;
        std::u16string name;
    } cases[] = {
        {u"C:\\GAMES\\OVK", u"Local\\ovkUpdater-3a5ebc4db7347165"},
        {u"C:\\GAMES\\東方", u"Local\\ovkUpdater-415a173364e02b43"},
        {u"", u"Local\\ovkUpdater-cbf29ce484222325"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(folderLockName(c.folder), c.name) << narrow(c.name);
    }
    // No backslash after the namespace, whatever the folder holds.
    EXPECT_EQ(folderLockName(u"\\\\SERVER\\SHARE\\" + std::u16string(300, u'A')).find(u'\\', 6), std::u16string::npos);
}

// Number 0 gives the same name as the call without a number, and the others add their number at
// the end. The last row also fixes FOLDER_LOCK_NAMES at 4.
TEST(FolderLockName, EveryNameOfAFolderDiffersAndNamesItsFolder) {
    EXPECT_EQ(folderLockName(u"C:\\GAMES\\OVK", 0), u"Local\\ovkUpdater-3a5ebc4db7347165");
    EXPECT_EQ(folderLockName(u"C:\\GAMES\\OVK", 1), u"Local\\ovkUpdater-3a5ebc4db7347165-1");
    EXPECT_EQ(folderLockName(u"C:\\GAMES\\OVK", FOLDER_LOCK_NAMES - 1), u"Local\\ovkUpdater-3a5ebc4db7347165-3");
}

// The suffix follows the whole name, extension included, so the temporary file stands in its
// target's folder. Number 0 leaves no number in the name, and the last row fixes TEMPORARY_NAMES
// at 4.
TEST(TemporaryName, Table) {
    const struct {
        uint32_t which;
        std::u16string name;
    } cases[] = {
        {0, u"C:\\ovk\\SWRSAddr.ini.tmp"},
        {1, u"C:\\ovk\\SWRSAddr.ini.1.tmp"},
        {TEMPORARY_NAMES - 1, u"C:\\ovk\\SWRSAddr.ini.3.tmp"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(temporaryName(u"C:\\ovk\\SWRSAddr.ini", c.which), c.name) << c.which;
    }
}

}  // namespace
