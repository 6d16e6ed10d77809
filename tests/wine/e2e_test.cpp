// The real ovkUpdater.exe, run under Wine against a real registry, real
// files, real message boxes and a real companion process.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "platform/win32_text.h"
#include "fixtures/signature_fixture.h"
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
    std::wstring mark;  // the file that the updater's mark names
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
    if (lines.size() == 5) {
        companion.started = true;
        companion.commandLine = lines[0];
        companion.directory = utf8ToWide(lines[1].data(), lines[1].size());
        companion.addressFileSize = std::stoll(lines[2]);
        companion.codePage = static_cast<unsigned>(std::stoul(lines[3]));
        companion.mark = utf8ToWide(lines[4].data(), lines[4].size());
    }
    return companion;
}

// A run of the updater that has been started suspended, with the box
// closer watching it and the job that counts what it starts.
struct StartedRun {
    PROCESS_INFORMATION process = {};
    PROCESS_INFORMATION closer = {};
    HANDLE job = nullptr;
    std::wstring outputPath;
    std::wstring boxesPath;
};

// Starts `updater` from `startIn`, suspended, with a box closer that will
// press OK on every box it shows; `scratch` names the folder of its records.
// Wine takes a process's code page from the Unix locale it starts under,
// which the updater inherits from this test's run.
StartedRun startUpdater(const std::wstring &updater, const std::wstring &startIn, const std::wstring &scratch) {
    StartedRun started;
    // Wine starts the session's desktop process with the first window; a
    // window made here starts it outside the job, and waits until it is up,
    // so that the job counts only what the updater starts.
    static const bool desktopUp = [] {
        DestroyWindow(CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr));
        return true;
    }();
    (void)desktopUp;
    const std::wstring records = freshFolder(scratch);
    started.outputPath = records + L"\\stdout.txt";
    started.boxesPath = records + L"\\boxes.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileW(started.outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                                CREATE_ALWAYS, 0, nullptr);
    if (!startWithOutput(updater, L"\"" + updater + L"\"", output, CREATE_SUSPENDED, startIn.c_str(),
                         &started.process)) {
        ADD_FAILURE() << "cannot start the updater: " << GetLastError();
    }
    CloseHandle(output);
    // The updater runs in a job, so the job's process count tells whether it
    // started a companion.
    started.job = CreateJobObjectW(nullptr, nullptr);
    AssignProcessToJobObject(started.job, started.process.hProcess);
    std::wstring closerLine = L"\"" + environmentPath("OVK_BOX_CLOSER") + L"\" " +
                              std::to_wstring(started.process.dwProcessId) + L" \"" + started.boxesPath + L"\"";
    STARTUPINFOW closerStartup = {};
    closerStartup.cb = sizeof closerStartup;
    if (!CreateProcessW(nullptr, &closerLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &closerStartup,
                        &started.closer)) {
        ADD_FAILURE() << "cannot start the box closer: " << GetLastError();
    }
    return started;
}

// Waits, up to half a minute, until no process of the job is left.
void waitForJob(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION now = {};
    for (int i = 0; i < 3000; ++i) {
        QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &now, sizeof now, nullptr);
        if (now.ActiveProcesses == 0) {
            return;
        }
        Sleep(10);
    }
}

// Waits for a started run, its box closer and any companion it started to
// end, and collects what happened.
UpdaterRun finishUpdater(StartedRun &started) {
    UpdaterRun run;
    EXPECT_EQ(WaitForSingleObject(started.process.hProcess, 120000), WAIT_OBJECT_0) << "the updater did not end";
    GetExitCodeProcess(started.process.hProcess, &run.exitCode);
    EXPECT_EQ(WaitForSingleObject(started.closer.hProcess, 30000), WAIT_OBJECT_0) << "the box closer did not end";
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
    QueryInformationJobObject(started.job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                              nullptr);
    if (accounting.TotalProcesses > 1) {
        // The companion was created; wait for it to finish its record.
        waitForJob(started.job);
    }
    run.companion.started = accounting.TotalProcesses > 1;
    CloseHandle(started.job);
    CloseHandle(started.closer.hProcess);
    CloseHandle(started.closer.hThread);
    CloseHandle(started.process.hProcess);
    CloseHandle(started.process.hThread);
    run.boxes = parseBoxes(readFileBytes(started.boxesPath));
    run.standardOutput = readFileBytes(started.outputPath);
    return run;
}

// Runs `updater` from `startIn` to its end, the box closer pressing OK on
// every box, and collects what happened.
UpdaterRun runUpdater(const std::wstring &updater, const std::wstring &startIn) {
    StartedRun started = startUpdater(updater, startIn, L"e2e-run");
    ResumeThread(started.process.hThread);
    return finishUpdater(started);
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
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH), sampleValues());
    removeInstallKey(KEY_WOW64_64KEY);
    setInstallFolder(KEY_WOW64_32KEY, setup.game);
    return setup;
}

Installation installFresh(const wchar_t *name) {
    const std::wstring base = freshFolder(name);
    return install(base, base + L"\\app");
}

// For the cases that run under both locales: an app folder whose name reads
// the same under code page 932 and 1252 only through the wide calls, and a
// folder of each locale's own (under Wine, a companion whose start a kill
// cut short may hang and hold its folder).
Installation installFreshInAJapaneseFolder(const wchar_t *name) {
    const std::wstring base = freshFolder(name + std::to_wstring(GetACP()));
    return install(base, base + L"\\オヴク 東方");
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
    // It is told that an updater started it, and from which file.
    EXPECT_EQ(companion.mark, setup.app + L"\\ovk.exe");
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

// The UpdaterAnyLocale cases run under both locales; the others under
// en_US.UTF-8.
TEST(UpdaterAnyLocale, EmptyGameGivesFifteenItemBoxesAndStillLaunches) {
    const Installation setup = installFreshInAJapaneseFolder(L"empty-game");
    writeFileBytes(setup.game + L"\\th123.exe", "");
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<Box> expected;
    for (const AddressSignature &row : ADDRESS_TABLE.rows) {
        expected.push_back(itemBox(row.keyName));
    }
    EXPECT_EQ(run.boxes, expected);
    AddressValues none;
    for (ResolvedValue &value : none.values) {
        value = NOT_FOUND;
    }
    EXPECT_EQ(readFileBytes(setup.addressFile()), formatAddressFile(WindowNames{}, none));
    EXPECT_EQ(readFileBytes(setup.addressFile()).size(), 582u);
    EXPECT_TRUE(run.companion.started);
    EXPECT_EQ(readCompanion(setup.companionRecord()).addressFileSize, 582);
}

// Row 12 missing while row 11 is found: its box, and 0xffffffff in the file.
TEST(UpdaterAnyLocale, MissingAdjustedRowShowsItsBoxAndWritesAllOnes) {
    const Installation setup = installFreshInAJapaneseFolder(L"missing-row-12");
    std::vector<uint8_t> image = sampleImage(65536, 30000);
    std::fill_n(image.begin() + 30000 + 128 + 64 * 12, 32, 0);
    writeFileBytes(setup.game + L"\\th123.exe", std::string(image.begin(), image.end()));
    const UpdaterRun run = runUpdater(setup.updater(), setup.elsewhere);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, std::vector<Box>{itemBox("SWRS_ADDR_ADRBEGOFS")});
    const std::string file = readFileBytes(setup.addressFile());
    EXPECT_NE(file.find("SWRS_ADDR_NETUDPOFS = 0x00000300\r\nSWRS_ADDR_ADRBEGOFS = 0xffffffff\r\n"), std::string::npos)
        << file;
    EXPECT_TRUE(run.companion.started);
}

TEST(UpdaterAnyLocale, ReadOnlyAddressFile) {
    // With other bytes: message 4, and no companion. With the bytes the run
    // would write: left untouched, and the run goes on.
    const Installation setup = installFreshInAJapaneseFolder(L"read-only");
    writeFileBytes(setup.addressFile(), "kept\r\n");
    SetFileAttributesW(setup.addressFile().c_str(), FILE_ATTRIBUTE_READONLY);
    expectRefusedAndKept(setup, runUpdater(setup.updater(), setup.elsewhere), "kept\r\n");

    SetFileAttributesW(setup.addressFile().c_str(), FILE_ATTRIBUTE_NORMAL);
    writeFileBytes(setup.addressFile(), setup.expectedFile);
    SetFileAttributesW(setup.addressFile().c_str(), FILE_ATTRIBUTE_READONLY);
    const FILETIME before = lastWriteTime(setup.addressFile());
    Sleep(20);
    expectCompleteRun(setup, runUpdater(setup.updater(), setup.elsewhere), GetACP());
    EXPECT_TRUE(sameTime(lastWriteTime(setup.addressFile()), before));
    EXPECT_NE(GetFileAttributesW(setup.addressFile().c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    SetFileAttributesW(setup.addressFile().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The app folder holds what was installed, the address file and the
// companion's records: no temporary of ours or of the system's.
void expectNothingLeftBehind(const Installation &setup, const std::string &when) {
    std::vector<std::wstring> entries;
    for (const std::wstring &name : folderEntries(setup.app)) {
        // A companion killed with its run may leave a part of its record.
        if (name.compare(0, 10, L"companion-") != 0) {
            entries.push_back(name);
        }
    }
    EXPECT_EQ(entries, (std::vector<std::wstring>{L"SWRSAddr.ini", L"companion.txt", L"ovk.exe", L"ovkUpdater.exe"}))
        << when;
}

// Locale-independent: run under one locale only, in a folder with a
// Japanese name all the same.
// From the sixth round on, an event stands under the first name of the
// folder's lock, where no mutex can be made: the runs still take turns.
TEST(Updater, EightRunsStartedTogetherAllSucceed) {
    const Installation setup = installFreshInAJapaneseFolder(L"eight-at-once");
    HANDLE squatter = nullptr;
    for (int round = 0; round < 10; ++round) {
        if (round == 5) {
            squatter = CreateEventW(nullptr, TRUE, FALSE, lockNameOf(finalPathOf(setup.app)).c_str());
            ASSERT_NE(squatter, nullptr);
        }
        const std::string when = "round " + std::to_string(round) + (squatter != nullptr ? ", an event in the way" : "");
        writeFileBytes(setup.addressFile(), "old\r\n");
        std::vector<StartedRun> runs;
        for (int i = 0; i < 8; ++i) {
            runs.push_back(startUpdater(setup.updater(), setup.elsewhere, L"e2e-run-" + std::to_wstring(i)));
        }
        for (StartedRun &started : runs) {
            ResumeThread(started.process.hThread);
        }
        for (StartedRun &started : runs) {
            const UpdaterRun run = finishUpdater(started);
            EXPECT_EQ(run.exitCode, 0u) << when;
            EXPECT_TRUE(run.boxes.empty()) << when << ": " << (run.boxes.empty() ? Box{} : run.boxes[0]);
            EXPECT_TRUE(run.companion.started) << when;
        }
        EXPECT_EQ(readFileBytes(setup.addressFile()), setup.expectedFile) << when;
        EXPECT_EQ(readCompanion(setup.companionRecord()).addressFileSize,
                  static_cast<long long>(setup.expectedFile.size()))
            << when;
        expectNothingLeftBehind(setup, when);
    }
    CloseHandle(squatter);
}

double millisecondsSince(LARGE_INTEGER start) {
    LARGE_INTEGER now;
    LARGE_INTEGER frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct TimedRun {
    double milliseconds;  // how long it ran
    double temporary;     // with fromTemporary, how long its temporary lived
    DWORD exitCode;
};

// Starts the updater without a box closer, and ends it with TerminateProcess
// `at` milliseconds after it began to run, or, with `fromTemporary`, after
// its temporary appeared; lets it run to its end when `at` is negative (it
// must show no box then), timing its temporary with `fromTemporary`. Waits
// for any companion it started.
TimedRun runKilledAt(const Installation &setup, double at, bool fromTemporary = false) {
    TimedRun run = {0, 0, 0xffffffff};
    std::wstring commandLine = L"\"" + setup.updater() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(setup.updater().c_str(), &commandLine[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                        setup.elsewhere.c_str(), &startup, &process)) {
        ADD_FAILURE() << "cannot start the updater: " << GetLastError();
        return run;
    }
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    AssignProcessToJobObject(job, process.hProcess);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    ResumeThread(process.hThread);
    if (fromTemporary) {
        const std::wstring temporary = setup.addressFile() + L".tmp";
        while (GetFileAttributesW(temporary.c_str()) == INVALID_FILE_ATTRIBUTES &&
               WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        }
        QueryPerformanceCounter(&start);
        while (at < 0 && GetFileAttributesW(temporary.c_str()) != INVALID_FILE_ATTRIBUTES &&
               WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        }
        run.temporary = millisecondsSince(start);
    }
    if (at >= 0) {
        while (millisecondsSince(start) < at) {
        }
        TerminateProcess(process.hProcess, 99);
    }
    if (WaitForSingleObject(process.hProcess, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the updater did not end: it shows a box";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    run.milliseconds = millisecondsSince(start);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    if (at >= 0) {
        // Under Wine, a companion whose start the kill cut short can hang
        // for good; it goes with the rest of the job.
        TerminateJobObject(job, 99);
    }
    waitForJob(job);
    CloseHandle(job);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return run;
}

// Locale-independent, as the runs at once. The moments are shared out
// between KILL_SHARES tests, each taking every third one, so that they can
// run side by side (each in a Wine prefix of its own).
constexpr int KILL_SHARES = 3;
class UpdaterKilled : public ::testing::TestWithParam<int> {};

TEST_P(UpdaterKilled, RunKilledAtAnyMomentLeavesTheOldOrTheNewBytes) {
    // Each time, the file holds the old bytes or the new ones, and the next
    // run succeeds and leaves nothing behind.
    const Installation setup = installFreshInAJapaneseFolder(L"killed");
    int moment = 0;
    const std::string old = "old\r\n";
    const auto killAt = [&](double at, bool fromTemporary) {
        if (moment++ % KILL_SHARES != GetParam()) {
            return;
        }
        const std::string when =
            "killed at " + std::to_string(at) + " ms" + (fromTemporary ? " after the temporary appeared" : "");
        writeFileBytes(setup.addressFile(), old);
        runKilledAt(setup, at, fromTemporary);
        const std::string left = readFileBytes(setup.addressFile());
        EXPECT_TRUE(left == old || left == setup.expectedFile) << when << ": " << left.size() << " bytes";
        EXPECT_EQ(runKilledAt(setup, -1).exitCode, 0u) << when;
        EXPECT_EQ(readFileBytes(setup.addressFile()), setup.expectedFile) << when;
        expectNothingLeftBehind(setup, when);
    };
    // How long a whole run takes, and how long from the moment its temporary
    // appears, once the system's caches are warm.
    writeFileBytes(setup.addressFile(), old);
    runKilledAt(setup, -1);
    writeFileBytes(setup.addressFile(), old);
    const double whole = runKilledAt(setup, -1).milliseconds;
    writeFileBytes(setup.addressFile(), old);
    const double temporary = runKilledAt(setup, -1, true).temporary;
    std::printf("a whole run takes %.1f ms here, its temporary lives %.1f ms\n", whole, temporary);
    // Where it matters: a tenth of a millisecond apart from the moment the
    // temporary appears, across its write and the replace; and a few
    // moments spread over the run before it, and just after its end.
    for (int point = 0; point <= 8; ++point) {
        killAt(whole * point / 8, false);
    }
    killAt(whole + 2, false);
    for (double at = 0; at < temporary + 1; at += 0.1) {
        killAt(at, true);
    }
}

INSTANTIATE_TEST_SUITE_P(Shares, UpdaterKilled, ::testing::Range(0, KILL_SHARES));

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

// The updater never starts itself, which would start the next without
// end: not an ovk.exe that is a copy of it, and not from a run that an
// updater started as its companion. Either shows message 5, once.
TEST(Updater, NeverStartsItself) {
    const Installation copied = installFresh(L"copied-over-companion");
    ASSERT_TRUE(CopyFileW(copied.updater().c_str(), (copied.app + L"\\ovk.exe").c_str(), FALSE));
    const UpdaterRun copy = runUpdater(copied.updater(), copied.elsewhere);
    EXPECT_EQ(copy.exitCode, 0u);
    EXPECT_EQ(copy.boxes, std::vector<Box>{MESSAGE_5});
    EXPECT_FALSE(copy.companion.started);
    EXPECT_EQ(readFileBytes(copied.addressFile()), copied.expectedFile);

    // As an updater that started this one as its companion would mark it.
    const Installation marked = installFresh(L"started-as-companion");
    SetEnvironmentVariableW(L"OVKUPDATER_COMPANION", marked.updater().c_str());
    const UpdaterRun run = runUpdater(marked.updater(), marked.elsewhere);
    SetEnvironmentVariableW(L"OVKUPDATER_COMPANION", nullptr);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.boxes, std::vector<Box>{MESSAGE_5});
    EXPECT_FALSE(run.companion.started);
    EXPECT_EQ(readFileBytes(marked.addressFile()), marked.expectedFile);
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
