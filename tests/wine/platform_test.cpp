// The Windows platform against Wine's real registry and files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "addressfile/address_file.h"
#include "gamelocate/game_locate.h"
#include "platform/file_rules.h"
#include "platform/platform.h"
#include "fixtures/signature_fixture.h"
#include "tests/wine/win32_test_support.h"

namespace {

std::optional<std::u16string> lookup() { return locateGameExecutable(WIN32_PLATFORM, TH123_DESCRIPTOR); }

std::wstring asWide(const std::u16string &text) { return std::wstring(text.begin(), text.end()); }

// An installation folder holding th123.exe.
std::wstring installIn(const std::wstring &folder) {
    CreateDirectoryW(folder.c_str(), nullptr);
    writeFileBytes(folder + L"\\th123.exe", "MZ");
    return folder;
}

class Lookup : public ::testing::Test {
protected:
    void SetUp() override {
        removeInstallKey(KEY_WOW64_32KEY);
        removeInstallKey(KEY_WOW64_64KEY);
        root = freshFolder(L"lookup");
    }
    void TearDown() override {
        removeInstallKey(KEY_WOW64_32KEY);
        removeInstallKey(KEY_WOW64_64KEY);
    }
    std::wstring root;
};

TEST_F(Lookup, EntryInThe32BitViewGivesTheComposedPath) {
    const std::wstring folder = installIn(root + L"\\th123");
    setInstallFolder(KEY_WOW64_32KEY, folder);
    const auto path = lookup();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(asWide(*path), folder + L"\\th123.exe");
}

TEST_F(Lookup, EntryInThe64BitViewOnlyIsNotSeen) {
    setInstallFolder(KEY_WOW64_64KEY, installIn(root + L"\\th123"));
    EXPECT_FALSE(lookup().has_value());
}

TEST_F(Lookup, NoKeyAndKeyWithoutValue) {
    installIn(root + L"\\th123");
    EXPECT_FALSE(lookup().has_value());
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<const wchar_t *>(TH123_DESCRIPTOR.uninstallKeyPath),
                              0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"Inno Setup: App Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(L"1.10a"), 12);
    RegCloseKey(key);
    EXPECT_FALSE(lookup().has_value());
}

TEST_F(Lookup, FolderValues) {
    const struct {
        const wchar_t *name;
        std::wstring folder;  // the registry value
        bool install;         // put th123.exe into that folder
        std::wstring expected;
    } cases[] = {
        {L"trailing backslash", root + L"\\th123\\", true, root + L"\\th123\\\\th123.exe"},
        {L"Japanese", root + L"\\東方非想天則 表ソ能", true, root + L"\\東方非想天則 表ソ能\\th123.exe"},
        {L"folder without th123.exe", root + L"\\empty", false, L""},
        {L"folder that does not exist", root + L"\\nowhere", false, L""},
    };
    for (const auto &c : cases) {
        if (c.install) {
            installIn(c.folder);
        } else {
            CreateDirectoryW(c.folder.c_str(), nullptr);
        }
        setInstallFolder(KEY_WOW64_32KEY, c.folder);
        const auto path = lookup();
        EXPECT_EQ(asWide(path.value_or(u"")), c.expected) << utf8(c.name);
    }
}

TEST_F(Lookup, LongFoldersAreFoundThroughTheExtendedForm) {
    for (const size_t length : {255u, 300u, 400u}) {
        const std::wstring folder = makeLongFolder(root, length, L'a');
        ASSERT_EQ(folder.size(), length);
        writeFileBytes(L"\\\\?\\" + folder + L"\\th123.exe", "MZ");
        setInstallFolder(KEY_WOW64_32KEY, folder);
        const auto path = lookup();
        ASSERT_TRUE(path.has_value()) << length;
        EXPECT_EQ(asWide(*path), folder + L"\\th123.exe") << length;
        uint8_t *bytes = nullptr;
        int32_t size = 0;
        EXPECT_EQ(WIN32_PLATFORM.loadFile(nullptr, path->c_str(), &bytes, &size), LOAD_OK) << length;
        EXPECT_EQ(size, 2) << length;
        std::free(bytes);

        // The same folder written with slashes and a detour through "..":
        // made full before it is extended, so it still leads there.
        std::wstring detour = folder.substr(0, root.size()) + L"\\x\\..";
        for (size_t i = root.size(); i < folder.size(); ++i) {
            detour += folder[i] == L'\\' ? L'/' : folder[i];
        }
        setInstallFolder(KEY_WOW64_32KEY, detour);
        EXPECT_TRUE(lookup().has_value()) << length;
    }
}

TEST_F(Lookup, ExecutableHeldOpenWithoutSharingGivesNone) {
    const std::wstring folder = installIn(root + L"\\th123");
    setInstallFolder(KEY_WOW64_32KEY, folder);
    HANDLE held = CreateFileW((folder + L"\\th123.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(lookup().has_value());
    CloseHandle(held);
    EXPECT_TRUE(lookup().has_value());
}

TEST_F(Lookup, NonStringAndUnterminatedValues) {
    const std::wstring folder = installIn(root + L"\\th123");
    const DWORD bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
    // The folder's characters as binary data, with their NUL.
    setInstallValueRaw(KEY_WOW64_32KEY, REG_BINARY, folder.c_str(), bytes + 2);
    EXPECT_FALSE(lookup().has_value());
    // A string stored without its NUL (the registry adds one when the
    // character after the given size is NUL, so one that is not follows):
    // rejected, never read past its data.
    const std::wstring unterminated = folder + L"X";
    setInstallValueRaw(KEY_WOW64_32KEY, REG_SZ, unterminated.c_str(), bytes);
    EXPECT_FALSE(lookup().has_value());
}

TEST_F(Lookup, RawRegistryReadKeepsTheExactSize) {
    // The platform hands the data over with its stored size, so the
    // unterminated string is seen as such and refused.
    const std::wstring folder = installIn(root + L"\\th123");
    const std::wstring unterminated = folder + L"X";
    setInstallValueRaw(KEY_WOW64_32KEY, REG_SZ, unterminated.c_str(), static_cast<DWORD>(folder.size() * 2));
    RegistryKey key = nullptr;
    ASSERT_EQ(WIN32_PLATFORM.openRegistryKey(nullptr, TH123_DESCRIPTOR.uninstallKeyPath, &key), 0);
    RegistryValue value = {};
    EXPECT_EQ(WIN32_PLATFORM.queryRegistryValue(nullptr, key, INSTALL_FOLDER_VALUE_NAME, &value), 0);
    WIN32_PLATFORM.closeRegistryKey(nullptr, key);
    EXPECT_EQ(value.type, REGISTRY_STRING);
    EXPECT_EQ(value.data.size(), folder.size() * 2);
    EXPECT_FALSE(registryString(value).has_value());
}

// Writing SWRSAddr.ini in a folder made the current directory.
class AddressFileWriting : public ::testing::Test {
protected:
    void SetUp() override {
        GetCurrentDirectoryW(MAX_PATH, previous);
        // A folder of each test's own, so that the tests can run side by
        // side in processes of their own.
        const char *test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = freshFolder(L"write-" + std::wstring(test, test + std::char_traits<char>::length(test)));
        SetCurrentDirectoryW(folder.c_str());
        image = sampleImage(4096, 0);
        names = findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH);
        expected = formatAddressFile(names, sampleValues());
    }
    void TearDown() override { SetCurrentDirectoryW(previous); }
    int write() { return writeAddressFile(WIN32_PLATFORM, names, sampleValues()); }
    std::wstring target() const { return folder + L"\\SWRSAddr.ini"; }
    std::wstring temporary() const { return folder + L"\\SWRSAddr.ini.tmp"; }

    wchar_t previous[MAX_PATH];
    std::wstring folder;
    std::vector<uint8_t> image;
    WindowNames names;
    std::string expected;
};

TEST_F(AddressFileWriting, NewFile) {
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(readFileBytes(target()), expected);
    EXPECT_FALSE(fileExists(temporary()));
}

TEST_F(AddressFileWriting, LongerOldFileHoldsOnlyTheNewContent) {
    writeFileBytes(target(), std::string(4000, 'x'));
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(readFileBytes(target()), expected);
}

TEST_F(AddressFileWriting, StaleTemporaryIsOverwritten) {
    for (const DWORD attributes : {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN}) {
        writeFileBytes(target(), "old");
        writeFileBytes(temporary(), std::string(9000, 's'));
        SetFileAttributesW(temporary().c_str(), attributes);
        EXPECT_EQ(write(), 0) << attributes;
        EXPECT_EQ(readFileBytes(target()), expected);
        EXPECT_FALSE(fileExists(temporary()));
    }
}

// What may stand under the temporary's name, put there by another program
// or a player: it is never written through, and never in the way. Each
// case runs both where the file needs new bytes and where it holds them
// already (then only leftovers are cleared).
TEST_F(AddressFileWriting, PlantedTemporaryIsNeverWrittenThroughNorInTheWay) {
    const std::wstring outside = freshFolder(L"write-outside") + L"\\kept.txt";
    const std::wstring second = folder + L"\\SWRSAddr.ini.1.tmp";
    const struct {
        const char *name;
        void (*plant)(const std::wstring &temporary, const std::wstring &outside);
        bool stays;  // it cannot be removed, and stays as it was
    } cases[] = {
        {"an empty folder", [](const std::wstring &t, const std::wstring &) { CreateDirectoryW(t.c_str(), nullptr); },
         false},
        {"a folder that holds a file",
         [](const std::wstring &t, const std::wstring &) {
             CreateDirectoryW(t.c_str(), nullptr);
             writeFileBytes(t + L"\\inside.txt", "inside");
         },
         true},
        // Written through, the file outside would take the new bytes.
        {"a hard link to a file outside the folder",
         [](const std::wstring &t, const std::wstring &o) { CreateHardLinkW(t.c_str(), o.c_str(), nullptr); }, false},
        {"a read-only hard link to a file outside the folder",
         [](const std::wstring &t, const std::wstring &o) {
             CreateHardLinkW(t.c_str(), o.c_str(), nullptr);
             SetFileAttributesW(t.c_str(), FILE_ATTRIBUTE_READONLY);
         },
         false},
    };
    for (const auto &c : cases) {
        for (const bool holdsTheBytes : {false, true}) {
            const std::string what = std::string(c.name) + (holdsTheBytes ? ", file already right" : "");
            writeFileBytes(target(), holdsTheBytes ? expected : "old");
            SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
            writeFileBytes(outside, "outside");
            c.plant(temporary(), outside);
            EXPECT_EQ(write(), 0) << what;
            EXPECT_EQ(readFileBytes(target()), expected) << what;
            EXPECT_EQ(readFileBytes(outside), "outside") << what;
            EXPECT_EQ(fileExists(temporary()), c.stays) << what;
            EXPECT_EQ(readFileBytes(temporary() + L"\\inside.txt"), c.stays ? "inside" : "<missing>") << what;
            EXPECT_FALSE(fileExists(second)) << what;
            SetFileAttributesW(temporary().c_str(), FILE_ATTRIBUTE_NORMAL);
            removeTree(temporary());
            DeleteFileW(temporary().c_str());
        }
    }
    SetFileAttributesW(outside.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(AddressFileWriting, EveryTemporaryNameTakenForGoodIsRefusedAndKept) {
    writeFileBytes(target(), "old");
    for (uint32_t which = 0; which < TEMPORARY_NAMES; ++which) {
        const std::u16string name = temporaryName(u"SWRSAddr.ini", which);
        const std::wstring taken = folder + L"\\" + std::wstring(name.begin(), name.end());
        CreateDirectoryW(taken.c_str(), nullptr);
        writeFileBytes(taken + L"\\inside.txt", "inside");
    }
    EXPECT_EQ(write(), 1);
    EXPECT_EQ(readFileBytes(target()), "old");
    EXPECT_EQ(folderEntries(folder), (std::vector<std::wstring>{L"SWRSAddr.ini", L"SWRSAddr.ini.1.tmp",
                                                                L"SWRSAddr.ini.2.tmp", L"SWRSAddr.ini.3.tmp",
                                                                L"SWRSAddr.ini.tmp"}));
}

// Unix symbolic links, made beside the build by the tests' setup: Wine
// follows one whatever a call asks (a removal or a rename through it would
// remove or move the file it leads to), so the updater leaves it where it
// stands, and the file it leads to as it was, and writes beside it.
TEST(AddressFilePlantedLinks, LinksOutOfTheFolderAreLeftAndNeverFollowed) {
    const std::wstring planted = environmentPath("OVK_PLANTED_DIR");
    ASSERT_FALSE(planted.empty());
    const std::wstring app = planted + L"\\app";
    const std::wstring outside = planted + L"\\outside.txt";
    ASSERT_EQ(readFileBytes(outside), "outside\r\n");
    const DWORD outsideAttributes = GetFileAttributesW(outside.c_str());
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(app.c_str()));
    const WindowNames names = {};
    // Once to replace the old file, once more where it holds the bytes.
    for (int run = 0; run < 2; ++run) {
        EXPECT_EQ(writeAddressFile(WIN32_PLATFORM, names, sampleValues()), 0) << run;
        EXPECT_EQ(readFileBytes(app + L"\\SWRSAddr.ini"), formatAddressFile(names, sampleValues())) << run;
        EXPECT_EQ(readFileBytes(outside), "outside\r\n") << run;
        EXPECT_EQ(GetFileAttributesW(outside.c_str()), outsideAttributes) << run;
        // The link to the file stays (and the dangling one, which Wine
        // does not list); the temporary written beside them is gone.
        EXPECT_EQ(folderEntries(app), (std::vector<std::wstring>{L"SWRSAddr.ini", L"SWRSAddr.ini.tmp"})) << run;
    }
    SetCurrentDirectoryW(previous);
}

TEST_F(AddressFileWriting, FileThatHoldsTheBytesIsNotWritten) {
    // Read-only, in a folder that may not be written: nothing is written,
    // and the file's time stays. A temporary that a killed run left goes.
    for (const bool staleTemporary : {false, true}) {
        SetFileAttributesW(target().c_str(), FILE_ATTRIBUTE_NORMAL);
        writeFileBytes(target(), expected);
        SetFileAttributesW(target().c_str(), FILE_ATTRIBUTE_READONLY);
        if (staleTemporary) {
            writeFileBytes(temporary(), "stale");
        }
        const FILETIME before = lastWriteTime(target());
        Sleep(20);
        EXPECT_EQ(write(), 0) << staleTemporary;
        EXPECT_TRUE(sameTime(lastWriteTime(target()), before)) << staleTemporary;
        EXPECT_EQ(readFileBytes(target()), expected) << staleTemporary;
        EXPECT_FALSE(fileExists(temporary())) << staleTemporary;
    }
    SetFileAttributesW(target().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(AddressFileWriting, HiddenFileStaysHidden) {
    writeFileBytes(target(), "old");
    SetFileAttributesW(target().c_str(), FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(readFileBytes(target()), expected);
    EXPECT_NE(GetFileAttributesW(target().c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// How long a call takes, in milliseconds.
template <typename Call>
ULONGLONG millisecondsOf(Call call) {
    const ULONGLONG start = GetTickCount64();
    call();
    return GetTickCount64() - start;
}

TEST_F(AddressFileWriting, ReadOnlyFileIsRefusedAtOnceAndKept) {
    writeFileBytes(target(), "old");
    SetFileAttributesW(target().c_str(), FILE_ATTRIBUTE_READONLY);
    int result = -1;
    // Well below the two seconds that brief locks are waited out for.
    EXPECT_LT(millisecondsOf([&] { result = write(); }), 1000u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readFileBytes(target()), "old");
    EXPECT_NE(GetFileAttributesW(target().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_FALSE(fileExists(temporary()));
}

TEST_F(AddressFileWriting, FileHeldBrieflyWithoutSharingIsReplacedOnceFree) {
    // A scanner that holds the address file, or a stale temporary, for a
    // moment; the write waits it out.
    for (const bool holdTemporary : {false, true}) {
        const std::wstring held = holdTemporary ? temporary() : target();
        writeFileBytes(target(), "old");
        writeFileBytes(temporary(), "stale");
        const HANDLE handle = holdWithoutSharing(held);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        const HANDLE closer = closeAfter(handle, 400);
        EXPECT_EQ(write(), 0) << holdTemporary;
        WaitForSingleObject(closer, INFINITE);
        CloseHandle(closer);
        EXPECT_EQ(readFileBytes(target()), expected) << holdTemporary;
        EXPECT_FALSE(fileExists(temporary())) << holdTemporary;
    }
}

TEST_F(AddressFileWriting, FileHeldOpenWithoutSharingThroughoutIsRefusedAndKept) {
    writeFileBytes(target(), "old");
    HANDLE held = holdWithoutSharing(target());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    int result = -1;
    const ULONGLONG elapsed = millisecondsOf([&] { result = write(); });
    CloseHandle(held);
    EXPECT_EQ(result, 1);
    // It waited for the lock to go, and then gave up.
    EXPECT_GE(elapsed, 1500u);
    EXPECT_LT(elapsed, 10000u);
    EXPECT_EQ(readFileBytes(target()), "old");
    EXPECT_FALSE(fileExists(temporary()));
}

// Another run's hold on the folder lock, from a thread of its own.
struct LockHold {
    std::wstring name;
    DWORD milliseconds;  // how long it is held at most
    bool release;        // false: the thread ends holding it, as a killed run
    HANDLE taken;        // set once it is held
    HANDLE done;         // set by the test when the hold may end early
};

DWORD WINAPI holdLock(void *parameter) {
    LockHold *hold = static_cast<LockHold *>(parameter);
    const HANDLE lock = CreateMutexW(nullptr, FALSE, hold->name.c_str());
    WaitForSingleObject(lock, INFINITE);
    SetEvent(hold->taken);
    WaitForSingleObject(hold->done, hold->milliseconds);
    if (hold->release) {
        ReleaseMutex(lock);
    }
    CloseHandle(lock);
    return 0;
}

TEST_F(AddressFileWriting, RunsInOneFolderTakeTurns) {
    // The current directory spelled in lower case: still the same lock.
    std::wstring lower = folder;
    for (wchar_t &c : lower) {
        c = static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
    }
    ASSERT_TRUE(SetCurrentDirectoryW(lower.c_str()));
    const struct {
        const char *name;
        DWORD milliseconds;
        bool release;
        int result;
        ULONGLONG atLeast;
        ULONGLONG below;
    } cases[] = {
        {"held for a moment", 500, true, 0, 400, 5000},
        {"left by a run that was killed", 0, false, 0, 0, 2000},
        {"held throughout", 15000, true, 1, FOLDER_LOCK_WAIT_MS - 100, FOLDER_LOCK_WAIT_MS + 4000},
    };
    for (const auto &c : cases) {
        writeFileBytes(target(), "old");
        // Kept open here, so that an abandoned lock outlives its thread.
        const std::wstring lock = lockNameOf(finalPathOf(folder));
        const HANDLE keep = CreateMutexW(nullptr, FALSE, lock.c_str());
        LockHold hold = {lock, c.milliseconds, c.release, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                         CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const HANDLE thread = CreateThread(nullptr, 0, holdLock, &hold, 0, nullptr);
        WaitForSingleObject(hold.taken, INFINITE);
        if (!c.release) {
            WaitForSingleObject(thread, INFINITE);
        }
        int result = -1;
        const ULONGLONG elapsed = millisecondsOf([&] { result = write(); });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_GE(elapsed, c.atLeast) << c.name;
        EXPECT_LT(elapsed, c.below) << c.name;
        EXPECT_EQ(readFileBytes(target()), c.result == 0 ? expected : "old") << c.name;
        EXPECT_FALSE(fileExists(temporary())) << c.name;
        // The write is over: the hold need not be waited out.
        SetEvent(hold.done);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(hold.taken);
        CloseHandle(hold.done);
        CloseHandle(keep);
    }
}

// Another object under a name of the folder's lock (an event, which any
// program can make) disables nothing: runs meet at the next name, and
// where every name is taken the write waits as long as for a lock held
// throughout and is refused; it is never made without the lock.
TEST_F(AddressFileWriting, ObjectsUnderTheLocksNamesNeverLetARunWriteUnlocked) {
    const std::wstring final = finalPathOf(folder);
    ASSERT_FALSE(final.empty());
    std::vector<HANDLE> squatters = {CreateEventW(nullptr, TRUE, FALSE, lockNameOf(final, 0).c_str())};
    // Another run holds the next name for a moment: it is waited for.
    writeFileBytes(target(), "old");
    LockHold hold = {lockNameOf(final, 1), 500, true, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                     CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    const HANDLE thread = CreateThread(nullptr, 0, holdLock, &hold, 0, nullptr);
    WaitForSingleObject(hold.taken, INFINITE);
    int result = -1;
    ULONGLONG elapsed = millisecondsOf([&] { result = write(); });
    EXPECT_EQ(result, 0);
    EXPECT_GE(elapsed, 400u);
    EXPECT_EQ(readFileBytes(target()), expected);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    CloseHandle(hold.taken);
    CloseHandle(hold.done);

    for (uint32_t which = 1; which < FOLDER_LOCK_NAMES; ++which) {
        squatters.push_back(CreateEventW(nullptr, TRUE, FALSE, lockNameOf(final, which).c_str()));
    }
    writeFileBytes(target(), "old");
    elapsed = millisecondsOf([&] { result = write(); });
    EXPECT_EQ(result, 1);
    EXPECT_GE(elapsed, FOLDER_LOCK_WAIT_MS - 100);
    EXPECT_LT(elapsed, FOLDER_LOCK_WAIT_MS + 4000);
    EXPECT_EQ(readFileBytes(target()), "old");
    EXPECT_FALSE(fileExists(temporary()));
    for (const HANDLE squatter : squatters) {
        CloseHandle(squatter);
    }
}

// A run in the folder's 8.3 short name, or through a link to it, takes its
// turn with a run in the folder itself: the lock is named after the path
// that all of them resolve to.
TEST_F(AddressFileWriting, EverySpellingOfTheFolderSharesItsLock) {
    std::vector<std::pair<const char *, std::wstring>> spellings;
    wchar_t shortName[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameW(folder.c_str(), shortName, MAX_PATH), 0u);
    spellings.emplace_back("8.3 short name", shortName);
    // A link that Windows makes, where the system can go through it; and
    // one that cmake/wine-run made on the Unix side, C:\ovk-tests-link.
    const std::wstring link = folder + L"-link";
    if (CreateSymbolicLinkW(link.c_str(), folder.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) &&
        GetFileAttributesW((link + L"\\.").c_str()) != INVALID_FILE_ATTRIBUTES) {
        spellings.emplace_back("symbolic link", link);
    } else {
        std::printf("a symbolic link to a folder cannot be gone through here: not tried\n");
    }
    const std::wstring unixLink = L"C:\\ovk-tests-link" + folder.substr(folder.find(L'\\', 3));
    if (GetFileAttributesW(unixLink.c_str()) != INVALID_FILE_ATTRIBUTES) {
        spellings.emplace_back("Unix symbolic link", unixLink);
    }
    const std::wstring lock = lockNameOf(finalPathOf(folder));
    for (const auto &spelling : spellings) {
        // The spelling as written names another lock: only its final path
        // meets the folder's.
        EXPECT_NE(lockNameOf(spelling.second), lockNameOf(folder)) << spelling.first;
        EXPECT_EQ(lockNameOf(finalPathOf(spelling.second)), lock) << spelling.first;
        ASSERT_TRUE(SetCurrentDirectoryW(spelling.second.c_str())) << spelling.first;
        writeFileBytes(target(), "old");
        LockHold hold = {lock, 500, true, CreateEventW(nullptr, TRUE, FALSE, nullptr),
                         CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        const HANDLE thread = CreateThread(nullptr, 0, holdLock, &hold, 0, nullptr);
        WaitForSingleObject(hold.taken, INFINITE);
        int result = -1;
        const ULONGLONG elapsed = millisecondsOf([&] { result = write(); });
        EXPECT_EQ(result, 0) << spelling.first;
        EXPECT_GE(elapsed, 400u) << spelling.first;
        EXPECT_EQ(readFileBytes(target()), expected) << spelling.first;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        CloseHandle(hold.taken);
        CloseHandle(hold.done);
    }
    SetCurrentDirectoryW(folder.c_str());
    RemoveDirectoryW(link.c_str());
}

TEST(FileSize, WithoutOpeningTheFile) {
    const std::wstring folder = freshFolder(L"size");
    writeFileBytes(folder + L"\\a.ini", std::string(570, 'a'));
    writeFileBytes(folder + L"\\empty.ini", "");
    const std::wstring longFolder = makeLongFolder(folder, 300, L's');
    writeFileBytes(L"\\\\?\\" + longFolder + L"\\long.ini", "12345");
    const HANDLE held = holdWithoutSharing(folder + L"\\a.ini");
    const struct {
        std::wstring path;
        int64_t size;
    } cases[] = {
        {folder + L"\\a.ini", 570},  // held with share mode 0 meanwhile
        {folder + L"\\empty.ini", 0},
        {longFolder + L"\\long.ini", 5},
        {folder + L"\\missing.ini", -1},
        {folder, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WIN32_PLATFORM.fileSize(nullptr, reinterpret_cast<const char16_t *>(c.path.c_str())), c.size)
            << utf8(c.path);
    }
    CloseHandle(held);
}

TEST(AddressFileLongFolder, WrittenInAFolderOfOver260Characters) {
    // Made full and put in extended form before every file call; here the
    // relative name is taken in a current directory that long.
    const std::wstring folder = makeLongFolder(freshFolder(L"long-write"), 300, L'w');
    ASSERT_EQ(folder.size(), 300u);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const WindowNames names = {};
    EXPECT_EQ(writeAddressFile(WIN32_PLATFORM, names, sampleValues()), 0);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(readFileBytes(L"\\\\?\\" + folder + L"\\SWRSAddr.ini"), formatAddressFile(names, sampleValues()));
    EXPECT_FALSE(fileExists(L"\\\\?\\" + folder + L"\\SWRSAddr.ini.tmp"));
}

TEST(AddressFileFullDisk, FailsKeepsTheOldContentAndLeavesNoTemporary) {
    // Prepared outside: a full file system holding SWRSAddr.ini with old
    // content, where one can be mounted.
    const std::wstring folder = environmentPath("OVK_FULL_DISK_DIR");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(readFileBytes(folder + L"\\SWRSAddr.ini"), "old content\r\n");
    if (fileExists(folder + L"\\not-full")) {
        GTEST_SKIP() << "no file system can be mounted here to fill";
    }
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder.c_str());
    const WindowNames names = {};
    EXPECT_EQ(writeAddressFile(WIN32_PLATFORM, names, AddressValues{}), 1);
    SetCurrentDirectoryW(previous);
    EXPECT_EQ(readFileBytes(folder + L"\\SWRSAddr.ini"), "old content\r\n");
    EXPECT_FALSE(fileExists(folder + L"\\SWRSAddr.ini.tmp"));
}

TEST(LoadFile, WholeFilesEmptyFilesAndFailures) {
    const std::wstring folder = freshFolder(L"load");
    std::string content;
    for (int i = 0; i < 70000; ++i) {
        content += static_cast<char>(i * 7);
    }
    content[100] = '\x1a';  // a text-mode end of file must not stop a binary read
    content[200] = '\r';
    content[201] = '\n';
    writeFileBytes(folder + L"\\game.exe", content);
    writeFileBytes(folder + L"\\empty.exe", "");
    const struct {
        const wchar_t *name;
        int result;
        std::string bytes;
    } cases[] = {
        {L"game.exe", LOAD_OK, content},
        {L"empty.exe", LOAD_OK, ""},
        {L"missing.exe", LOAD_OPEN_FAILED, ""},
    };
    for (const auto &c : cases) {
        const std::wstring path = folder + L"\\" + c.name;
        uint8_t *bytes = nullptr;
        int32_t size = -1;
        EXPECT_EQ(WIN32_PLATFORM.loadFile(nullptr, reinterpret_cast<const char16_t *>(path.c_str()), &bytes, &size),
                  c.result)
            << utf8(c.name);
        if (c.result == LOAD_OK) {
            ASSERT_NE(bytes, nullptr);
            EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), static_cast<size_t>(size)), c.bytes);
        }
        std::free(bytes);
    }
}

TEST(LoadFile, FileLargerThanA32BitSizeCannotBeReadWhole) {
    // A sparse file of 3 GiB: its size is no signed 32-bit count.
    const std::wstring path = freshFolder(L"huge") + L"\\th123.exe";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER end;
    end.QuadPart = 3LL << 30;
    ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    EXPECT_EQ(WIN32_PLATFORM.loadFile(nullptr, reinterpret_cast<const char16_t *>(path.c_str()), &bytes, &size),
              LOAD_READ_FAILED);
    EXPECT_EQ(bytes, nullptr);
    DeleteFileW(path.c_str());
}

}  // namespace
