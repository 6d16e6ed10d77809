// The real ovkUpdater.exe, run under Wine against a real registry, real
// files, real message boxes and a real companion process.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "platform/win32_text.h"
#include "tests/logic/signature_fixture.h"
#include "tests/wine/win32_test_support.h"

namespace {

struct Box {
    std::wstring caption;
    std::wstring text;
    bool operator==(const Box &other) const { return caption == other.caption && text == other.text; }
};

std::ostream &operator<<(std::ostream &out, const Box &box) {
    return out << "[" << utf8(box.caption) << "] " << utf8(box.text);
}

// What the stand-in companion recorded when it started.
struct Companion {
    bool started = false;
    std::string commandLine;
    std::wstring directory;
    long long addressFileSize = -1;
    unsigned codePage = 0;
};

struct UpdaterRun {
    DWORD exitCode = 0xffffffff;
    std::vector<Box> boxes;
    std::string standardOutput;
    Companion companion;
};

const Box MESSAGE_1 = {L"配置位置不正", L"ovkUpdaterはovk.exeと同じフォルダに配置して使用してください"};
const Box MESSAGE_2 = {L"インストール情報不正",
                       L"非想天則が見つかりませんでした\nインストール情報が存在しないか、インストール後に移動されてい"
                       L"る可能性があります。\n\nパッチを当てなおすなどしてインストール情報を修正してください"};
const Box MESSAGE_4 = {L"更新結果出力失敗",
                       L"SWRSAddr.iniが開けません\n読み取り専用属性が設定されているか、別のアプリが編集禁止属性を設定"
                       L"している可能性があります"};
const Box MESSAGE_5 = {L"不明なエラー",
                       L"オヴク起動に失敗しました\novk.exeが破損しているか、本アプリがなんらかの制限を受けている可能"
                       L"性があります"};

Box itemBox(const char *key) {
    return Box{L"解析失敗", L"項目：" + std::wstring(key, key + std::char_traits<char>::length(key)) +
                                L"の更新に失敗しました\n正常に動作しない可能性があります"};
}

std::vector<Box> parseBoxes(const std::string &raw) {
    std::wstring all(reinterpret_cast<const wchar_t *>(raw.data()), raw.size() / sizeof(wchar_t));
    std::vector<Box> boxes;
    size_t start = 0;
    for (size_t end; (end = all.find(L'\x1e', start)) != std::wstring::npos; start = end + 1) {
        const std::wstring entry = all.substr(start, end - start);
        const size_t split = entry.find(L'\x1f');
        boxes.push_back(Box{entry.substr(0, split), entry.substr(split + 1)});
    }
    return boxes;
}

Companion readCompanion(const std::wstring &path) {
    Companion companion;
    const std::string raw = readFileBytes(path);
    if (raw == "<missing>") {
        return companion;
    }
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = raw.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(raw.substr(start, end - start));
    }
    if (lines.size() == 4) {
        companion.started = true;
        companion.commandLine = lines[0];
        companion.directory = utf8ToWide(lines[1].data(), lines[1].size());
        companion.addressFileSize = std::stoll(lines[2]);
        companion.codePage = static_cast<unsigned>(std::stoul(lines[3]));
    }
    return companion;
}

// Starts `updater` from `startIn`, has the box closer press OK on every
// box, and collects what happened. Wine takes a process's code page from
// the Unix locale it starts under, which the updater inherits from this
// test's run. The updater
// runs in a job, so the job's process count tells whether it started a
// companion.
UpdaterRun runUpdater(const std::wstring &updater, const std::wstring &startIn) {
    UpdaterRun run;
    const std::wstring scratch = freshFolder(L"e2e-run");
    const std::wstring outputPath = scratch + L"\\stdout.txt";
    const std::wstring boxesPath = scratch + L"\\boxes.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileW(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0,
                                nullptr);
    PROCESS_INFORMATION process;
    if (!startWithOutput(updater, L"\"" + updater + L"\"", output, CREATE_SUSPENDED, startIn.c_str(), &process)) {
        ADD_FAILURE() << "cannot start the updater: " << GetLastError();
        CloseHandle(output);
        return run;
    }
    CloseHandle(output);
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    AssignProcessToJobObject(job, process.hProcess);

    std::wstring closerLine = L"\"" + environmentPath("OVK_BOX_CLOSER") + L"\" " +
                              std::to_wstring(process.dwProcessId) + L" \"" + boxesPath + L"\"";
    STARTUPINFOW closerStartup = {};
    closerStartup.cb = sizeof closerStartup;
    PROCESS_INFORMATION closer = {};
    if (!CreateProcessW(nullptr, &closerLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &closerStartup,
                        &closer)) {
        ADD_FAILURE() << "cannot start the box closer: " << GetLastError();
    }
    ResumeThread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0) << "the updater did not end";
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    EXPECT_EQ(WaitForSingleObject(closer.hProcess, 30000), WAIT_OBJECT_0) << "the box closer did not end";

    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting, nullptr);
    if (accounting.TotalProcesses > 1) {
        // The companion was created; wait for it to finish its record.
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION now = accounting;
        for (int i = 0; i < 3000 && now.ActiveProcesses > 0; ++i) {
            Sleep(10);
            QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &now, sizeof now, nullptr);
        }
    }
    run.companion.started = accounting.TotalProcesses > 1;
    CloseHandle(job);
    CloseHandle(closer.hProcess);
    CloseHandle(closer.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    run.boxes = parseBoxes(readFileBytes(boxesPath));
    run.standardOutput = readFileBytes(outputPath);
    return run;
}

// One installation: the updater and the companion side by side in `app`,
// the game in `game`, its uninstall entry in the 32-bit registry view.
struct Installation {
    std::wstring app;
    std::wstring game;
    std::wstring elsewhere;  // a current directory to start the updater from
    std::string expectedFile;

    std::wstring updater() const { return app + L"\\ovkUpdater.exe"; }
    std::wstring addressFile() const { return app + L"\\SWRSAddr.ini"; }
    std::wstring companionRecord() const { return app + L"\\companion.txt"; }
};

Installation install(const std::wstring &base, const std::wstring &appFolder) {
    Installation setup;
    setup.app = appFolder;
    setup.game = base + L"\\game";
    setup.elsewhere = base + L"\\elsewhere";
    CreateDirectoryW(setup.app.c_str(), nullptr);
    CreateDirectoryW(setup.game.c_str(), nullptr);
    CreateDirectoryW(setup.elsewhere.c_str(), nullptr);
    EXPECT_TRUE(CopyFileW(environmentPath("OVK_UPDATER").c_str(), setup.updater().c_str(), FALSE));
    EXPECT_TRUE(CopyFileW(environmentPath("OVK_COMPANION").c_str(), (setup.app + L"\\ovk.exe").c_str(), FALSE));
    const std::vector<uint8_t> image = sampleImage(65536, 30000);
    writeFileBytes(setup.game + L"\\th123.exe", std::string(image.begin(), image.end()));
    setup.expectedFile = formatAddressFile(
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}), sampleValues());
    removeInstallKey(KEY_WOW64_64KEY);
    setInstallFolder(KEY_WOW64_32KEY, setup.game);
    return setup;
}

Installation installFresh(const wchar_t *name) {
    const std::wstring base = freshFolder(name);
    return install(base, base + L"\\app");
}

void expectCompleteRun(const Installation &setup, const UpdaterRun &run, unsigned codePage) {
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty()) << (run.boxes.empty() ? Box{} : run.boxes[0]);
    EXPECT_EQ(readFileBytes(setup.addressFile()), setup.expectedFile);
    EXPECT_TRUE(run.companion.started);
    const Companion companion = readCompanion(setup.companionRecord());
    EXPECT_TRUE(companion.started);
    EXPECT_EQ(companion.commandLine, "./ovk.exe");
    EXPECT_EQ(companion.directory, setup.app);
    // The companion starts only once the file is complete.
    EXPECT_EQ(companion.addressFileSize, static_cast<long long>(setup.expectedFile.size()));
    EXPECT_EQ(companion.codePage, codePage);
}

// Message 4: the old file kept as it was, no temporary left, no companion.
void expectRefusedAndKept(const Installation &setup, const UpdaterRun &run, const std::string &old) {
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_EQ(run.boxes, std::vector<Box>{MESSAGE_4});
    EXPECT_EQ(readFileBytes(setup.addressFile()), old);
    EXPECT_FALSE(fileExists(setup.addressFile() + L".tmp"));
    EXPECT_FALSE(run.companion.started);
}

TEST(Updater, HappyPathFromAnotherDirectory) {
    const Installation setup = installFresh(L"happy");
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    expectCompleteRun(setup, run, 1252);
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_FALSE(fileExists(setup.elsewhere + L"\\SWRSAddr.ini"));
}

TEST(Updater, NoCompanionShowsMessageOneOnly) {
    for (const bool gameInstalled : {true, false}) {
        const Installation setup = installFresh(L"no-companion");
        DeleteFileW((setup.app + L"\\ovk.exe").c_str());
        if (!gameInstalled) {
            removeInstallKey(KEY_WOW64_32KEY);
        }
        const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_EQ(run.boxes, std::vector<Box>{MESSAGE_1}) << gameInstalled;
        EXPECT_FALSE(fileExists(setup.addressFile()));
        EXPECT_FALSE(run.companion.started);
    }
}

TEST(Updater, GameNotFoundShowsMessageTwo) {
    const struct {
        const char *name;
        void (*arrange)(const Installation &);
    } cases[] = {
        {"no registry entry", [](const Installation &) { removeInstallKey(KEY_WOW64_32KEY); }},
        {"entry in the 64-bit view only",
         [](const Installation &s) {
             removeInstallKey(KEY_WOW64_32KEY);
             setInstallFolder(KEY_WOW64_64KEY, s.game);
         }},
        {"game moved", [](const Installation &s) { DeleteFileW((s.game + L"\\th123.exe").c_str()); }},
    };
    for (const auto &c : cases) {
        const Installation setup = installFresh(L"no-game");
        writeFileBytes(setup.addressFile(), "previous\r\n");
        c.arrange(setup);
        const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
        EXPECT_EQ(run.exitCode, 1u) << c.name;
        EXPECT_EQ(run.boxes, std::vector<Box>{MESSAGE_2}) << c.name;
        EXPECT_EQ(readFileBytes(setup.addressFile()), "previous\r\n") << c.name;
        EXPECT_FALSE(run.companion.started) << c.name;
    }
    removeInstallKey(KEY_WOW64_64KEY);
}

TEST(Updater, EmptyGameGivesThirteenItemBoxesAndStillLaunches) {
    const Installation setup = installFresh(L"empty-game");
    writeFileBytes(setup.game + L"\\th123.exe", "");
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<Box> expected;
    for (int row : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}) {
        expected.push_back(itemBox(ADDRESS_SIGNATURES[row].keyName));
    }
    EXPECT_EQ(run.boxes, expected);
    EXPECT_EQ(readFileBytes(setup.addressFile()), formatAddressFile(WindowNames{}, [] {
                  AddressValues v;
                  for (ResolvedValue &x : v.values) x = NOT_FOUND;
                  v.values[12] = v.values[13] = -2;
                  return v;
              }()));
    EXPECT_EQ(readFileBytes(setup.addressFile()).size(), 582u);
    EXPECT_TRUE(run.companion.started);
    EXPECT_EQ(readCompanion(setup.companionRecord()).addressFileSize, 582);
}

TEST(Updater, ReadOnlyAddressFileShowsMessageFourAndStopsBeforeTheCompanion) {
    const Installation setup = installFresh(L"read-only");
    writeFileBytes(setup.addressFile(), "kept\r\n");
    SetFileAttributesW(setup.addressFile().c_str(), FILE_ATTRIBUTE_READONLY);
    expectRefusedAndKept(setup, runUpdater(setup.updater(), setup.elsewhere), "kept\r\n");
}

TEST(Updater, AddressFileHeldBrieflyByAnotherProgramIsWaitedFor) {
    // A virus scanner holds SWRSAddr.ini with share mode 0 from just before
    // the start, and lets go while the run waits for it.
    const Installation setup = installFresh(L"held-briefly");
    writeFileBytes(setup.addressFile(), "old\r\n");
    const HANDLE held = holdWithoutSharing(setup.addressFile());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const HANDLE closer = closeAfter(held, 800);
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(closer);
    expectCompleteRun(setup, run, 1252);
    EXPECT_FALSE(fileExists(setup.addressFile() + L".tmp"));
}

TEST(Updater, AddressFileHeldThroughoutShowsMessageFourAndKeepsIt) {
    const Installation setup = installFresh(L"held-throughout");
    writeFileBytes(setup.addressFile(), "old\r\n");
    const HANDLE held = holdWithoutSharing(setup.addressFile());
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ULONGLONG start = GetTickCount64();
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    const ULONGLONG elapsed = GetTickCount64() - start;
    CloseHandle(held);
    expectRefusedAndKept(setup, run, "old\r\n");
    // It gives up after a moment, not never.
    EXPECT_LT(elapsed, 10000u);
}

TEST(Updater, CompanionThatIsNoProgramShowsMessageFiveAndExitsZero) {
    const Installation setup = installFresh(L"bad-companion");
    writeFileBytes(setup.app + L"\\ovk.exe", "");
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, std::vector<Box>{MESSAGE_5});
    EXPECT_EQ(readFileBytes(setup.addressFile()), setup.expectedFile);
}

TEST(Updater, GameThatCannotBeReadWholeWritesFreadError) {
    // A sparse 3 GiB th123.exe: too large to read into a 32-bit size.
    const Installation setup = installFresh(L"fread");
    HANDLE file = CreateFileW((setup.game + L"\\th123.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                              nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 3LL << 30;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    DeleteFileW((setup.game + L"\\th123.exe").c_str());
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(run.standardOutput, "fread error\r\n");
    EXPECT_FALSE(fileExists(setup.addressFile()));
    EXPECT_FALSE(run.companion.started);
}

// The updater in a folder named 表示ソフト能力: 表, ソ and 能 end in the byte
// 0x5C in code page 932. Checks a complete run under the code page that
// this test's run has.
Installation runInTrailByteFolder(const wchar_t *name, unsigned codePage) {
    EXPECT_EQ(GetACP(), codePage);
    const std::wstring base = freshFolder(name);
    const Installation setup = install(base, base + L"\\表示ソフト能力");
    expectCompleteRun(setup, runUpdater(setup.updater(), setup.elsewhere), codePage);
    return setup;
}

// Run on its own under LANG=ja_JP.UTF-8; the other cases under en_US.UTF-8.
TEST(UpdaterJapanese, FolderWithBackslashTrailBytesUnderCodePage932) { runInTrailByteFolder(L"cp932", 932); }

TEST(Updater, FolderWithBackslashTrailBytesUnderCodePage1252) {
    const Installation setup = runInTrailByteFolder(L"cp1252", 1252);

    // Message 1 reads as Japanese on a Western system too.
    DeleteFileW((setup.app + L"\\ovk.exe").c_str());
    const UpdaterRun missing = runUpdater(setup.updater(), setup.elsewhere);
    EXPECT_EQ(missing.exitCode, 1u);
    EXPECT_EQ(missing.boxes, std::vector<Box>{MESSAGE_1});
}

TEST(Updater, InADriveRoot) {
    // R: is a drive whose root is a folder of the build tree.
    for (const wchar_t *name : {L"ovkUpdater.exe", L"ovk.exe", L"SWRSAddr.ini", L"companion.txt"}) {
        std::wstring path = std::wstring(L"R:\\") + name;
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
    }
    const std::wstring base = freshFolder(L"drive-root");
    // The app folder "R:" puts the updater and ovk.exe at R:\.
    const Installation setup = install(base, L"R:");
    const UpdaterRun run = runUpdater(L"R:\\ovkUpdater.exe", setup.elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(readFileBytes(L"R:\\SWRSAddr.ini"), setup.expectedFile);
    const Companion companion = readCompanion(L"R:\\companion.txt");
    EXPECT_TRUE(companion.started);
    EXPECT_EQ(companion.directory, L"R:\\");
}

}  // namespace
