// The Windows build of addrscan, run as a real process under Wine: wide
// arguments on a Western locale, and the report on a real console.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "fixtures/signature_fixture.h"
#include "fixtures/version_pair.h"
#include "platform/tool_io.h"
#include "tests/wine/win32_test_support.h"

namespace {

// A folder of this run's own: the two locales' runs go on side by side.
std::wstring ownFolder(const wchar_t *name) {
    return freshFolder(name + std::to_wstring(GetACP()));
}

// Runs addrscan.exe with the given arguments, its standard output and error
// going to `output`; returns its exit code.
DWORD runAddrscan(const std::wstring &arguments, HANDLE output) {
    const std::wstring program = environmentPath("OVK_ADDRSCAN");
    PROCESS_INFORMATION process;
    if (!startWithOutput(program, L"\"" + program + L"\" " + arguments, output, 0, nullptr, &process)) {
        ADD_FAILURE() << "cannot start addrscan: " << GetLastError();
        return 0xffffffff;
    }
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0xffffffff;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return exitCode;
}

// Runs addrscan.exe with its output going to a file; returns the bytes.
std::string outputToFile(const std::wstring &arguments, DWORD *exitCode) {
    const std::wstring path = ownFolder(L"addrscan-output-") + L"\\out.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    *exitCode = runAddrscan(arguments, file);
    CloseHandle(file);
    return readFileBytes(path);
}

struct Game {
    std::wstring path;
    std::string expectedIni;
};

// A game file in a folder whose name no ANSI code page holds whole: neither
// 1252 nor 932 has both the Japanese and the Korean characters.
Game gameInAJapaneseFolder() {
    const std::wstring folder = ownFolder(L"addrscan-unicode-") + L"\\ゲーム 東方非想天則 한글";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::vector<uint8_t> image = sampleImage(8192, 1000);
    Game game{folder + L"\\th123.exe", ""};
    writeFileBytes(game.path, std::string(image.begin(), image.end()));
    game.expectedIni = formatAddressFile(
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH), sampleValues());
    return game;
}

// Run once under a Western and once under a Japanese Unix locale, which
// give the ANSI code pages 1252 and 932.
TEST(AddrscanOnWindows, OpensAJapanesePathWhateverTheCodePage) {
    ASSERT_EQ(std::to_string(GetACP()), std::getenv("OVK_CODE_PAGE"));
    const Game game = gameInAJapaneseFolder();
    DWORD exitCode = 0;
    EXPECT_EQ(outputToFile(L"--ini \"" + game.path + L"\"", &exitCode), game.expectedIni);
    EXPECT_EQ(exitCode, 0u);

    // To a file, the report is UTF-8; and a missing file is named whole.
    const std::string report = outputToFile(L"\"" + game.path + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_NE(report.find(utf8(L"東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a")), std::string::npos) << report;
    // As JSON too: UTF-8, whatever the code page.
    const std::string json = outputToFile(L"--near --json \"" + game.path + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 0u);
    const nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << json;
    EXPECT_EQ(parsed["lines"][1]["value"], utf8(L"東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a"));
    EXPECT_TRUE(parsed["near"].empty());
    const std::string missing = outputToFile(L"\"" + game.path + L".missing\"", &exitCode);
    EXPECT_EQ(exitCode, 66u);
    EXPECT_NE(missing.find(utf8(L"ゲーム 東方非想天則 한글\\th123.exe.missing: ")), std::string::npos) << missing;
}

// Capstone cross-built for Windows decodes as the native one: --near on the
// suggest tests' new version gives, byte for byte, the text that the native
// tool's test holds it to, the instructions of every operand and place
// included.
TEST(AddrscanOnWindows, NearShowsTheNativeToolsInstructions) {
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const std::wstring path = ownFolder(L"addrscan-near-") + L"\\new.bin";
    writeFileBytes(path, std::string(newVersion.bytes.begin(), newVersion.bytes.end()));
    DWORD exitCode = 0;
    const std::string text = outputToFile(L"--near \"" + path + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 1u);
    // What the image is, named as it was given, then the rest as the file.
    const std::string first = utf8(path) + ": not a Windows image, searched as bytes; its offsets are the file's\n\n";
    ASSERT_EQ(text.rfind(first, 0), 0u) << text;
    EXPECT_EQ(text.substr(first.size()), readFileBytes(environmentPath("OVK_TEST_DATA") + L"\\near-instructions.txt"));
}

TEST(AddrscanOnWindows, SuggestsRowsForTwoImagesOnAJapanesePath) {
    const std::wstring folder = ownFolder(L"addrscan-suggest-") + L"\\東方非想天則 한글";
    CreateDirectoryW(folder.c_str(), nullptr);
    GameVersion oldVersion;
    GameVersion newVersion;
    suggestTestPair(&oldVersion, &newVersion);
    const std::wstring oldPath = folder + L"\\旧版.exe";
    const std::wstring newPath = folder + L"\\新版.exe";
    writeFileBytes(oldPath, std::string(oldVersion.bytes.begin(), oldVersion.bytes.end()));
    writeFileBytes(newPath, std::string(newVersion.bytes.begin(), newVersion.bytes.end()));
    DWORD exitCode = 0;
    // With the picture, drawn into the same folder.
    const std::wstring picture = folder + L"\\絵.svg";
    const std::string json = outputToFile(
        L"--suggest --json --svg \"" + picture + L"\" \"" + oldPath + L"\" \"" + newPath + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 0u) << json;
    const std::string svg = readFileBytes(picture);
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u) << svg.substr(0, 200);
    EXPECT_NE(svg.find("<title>SWRS_ADDR_WINCNTOFS: new (row 14); in " + utf8(oldPath) + " at "), std::string::npos);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    const nlohmann::json document = nlohmann::json::parse(json, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << json;
    EXPECT_EQ(document["images"][0]["file"], utf8(oldPath));
    EXPECT_EQ(document["images"][1]["file"], utf8(newPath));
    EXPECT_EQ(document["check"], true);
    std::vector<int> remade;
    for (const nlohmann::json &row : document["rows"]) {
        if (row["outcome"] == "new") {
            remade.push_back(row["row"]);
        }
    }
    EXPECT_EQ(remade, (std::vector<int>{2, 3, 9, 14}));

    // The two side by side: what each is, a column and an exit line for
    // each, named in UTF-8, and the worst exit code.
    const std::string text = outputToFile(L"\"" + oldPath + L"\" \"" + newPath + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 1u) << text;
    const std::string raw = ": not a Windows image, searched as bytes; its offsets are the file's\n";
    EXPECT_EQ(text.rfind(utf8(oldPath) + raw + utf8(newPath) + raw + "\nKEY                     " + utf8(oldPath), 0),
              0u)
        << text;
    EXPECT_NE(text.find("\n" + utf8(oldPath) + ": exit code 0, every row found, with one value; 15 rows: 15 ok\n" +
                        utf8(newPath) +
                        ": exit code 1, some row not found, or found with an operand of -1; 15 rows: 10 ok, 1 "
                        "ambiguous, 4 not found\n"),
              std::string::npos)
        << text;
    const std::string reports = outputToFile(L"--json \"" + oldPath + L"\" \"" + newPath + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 1u);
    const nlohmann::json both = nlohmann::json::parse(reports, nullptr, false);
    ASSERT_FALSE(both.is_discarded()) << reports;
    EXPECT_EQ(both["images"][1]["file"], utf8(newPath));
    EXPECT_EQ(both["images"][1]["lines"][NAME_PROBE_COUNT + 2]["status"], "not found");
}

// Runs addrscan.exe with standard output to `output` and standard error
// to a file; returns the exit code and sets *errors to what it wrote there.
DWORD runWithErrors(const std::wstring &arguments, HANDLE output, std::string *errors) {
    const std::wstring path = ownFolder(L"addrscan-errors-") + L"\\err.txt";
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE error = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    const std::wstring program = environmentPath("OVK_ADDRSCAN");
    std::wstring commandLine = L"\"" + program + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process = {};
    DWORD exitCode = 0xffffffff;
    if (CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        ADD_FAILURE() << "cannot start addrscan: " << GetLastError();
    }
    CloseHandle(error);
    *errors = readFileBytes(path);
    return exitCode;
}

// "-" reads the image from standard input, in binary mode: a CR LF and a
// Ctrl-Z in it are bytes like any other, and the address file comes out as
// from the file itself.
TEST(AddrscanOnWindows, DashReadsTheImageFromStandardInput) {
    std::vector<uint8_t> image = sampleImage(8192, 1000);
    image[10] = 0x0d;
    image[11] = 0x0a;
    image[12] = 0x1a;
    const std::wstring game = ownFolder(L"addrscan-stdin-game-") + L"\\th123.exe";
    writeFileBytes(game, std::string(image.begin(), image.end()));
    const std::string expected = formatAddressFile(
        findWindowNames(GameImage{image.data(), static_cast<int32_t>(image.size())}, PLAIN_SEARCH), sampleValues());
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE input = CreateFileW(game.c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(input, INVALID_HANDLE_VALUE);
    const std::wstring path = ownFolder(L"addrscan-stdin-") + L"\\out.txt";
    HANDLE output = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS, 0, nullptr);
    const std::wstring program = environmentPath("OVK_ADDRSCAN");
    std::wstring commandLine = L"\"" + program + L"\" --ini -";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = output;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                               &process));
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    DWORD exitCode = 0xffffffff;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(input);
    CloseHandle(output);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(readFileBytes(path), expected);
}

// A full disk and a pipe whose reader is gone: exit 74 and one line.
TEST(AddrscanOnWindows, OutputThatCannotBeWrittenIsExit74) {
    const Game game = gameInAJapaneseFolder();
    const std::wstring modes[] = {L"\"" + game.path + L"\"", L"--near \"" + game.path + L"\"",
                                  L"--ini \"" + game.path + L"\"", L"--json \"" + game.path + L"\"",
                                  L"--suggest \"" + game.path + L"\"", L"--dump-table"};
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    for (const std::wstring &mode : modes) {
        HANDLE full = CreateFileW(L"Z:\\dev\\full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                  OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(full, INVALID_HANDLE_VALUE);
        std::string errors;
        EXPECT_EQ(runWithErrors(mode, full, &errors), 74u) << utf8(mode);
        CloseHandle(full);
        // Standard error is in text mode.
        EXPECT_EQ(errors, "addrscan: cannot write the output: No space left on device\r\n") << utf8(mode);

        HANDLE reader = nullptr;
        HANDLE writer = nullptr;
        ASSERT_TRUE(CreatePipe(&reader, &writer, &inheritable, 0));
        CloseHandle(reader);
        EXPECT_EQ(runWithErrors(mode, writer, &errors), 74u) << utf8(mode);
        CloseHandle(writer);
        EXPECT_EQ(errors.rfind("addrscan: cannot write the output: ", 0), 0u) << utf8(mode) << ": " << errors;
    }
}

// A game file too large for the 32-bit build's memory, and a folder.
TEST(AddrscanOnWindows, FilesThatCannotBeHeldOrReadAreNamed) {
    const std::wstring folder = ownFolder(L"addrscan-large-");
    const std::wstring large = folder + L"\\large.exe";
    HANDLE file = CreateFileW(large.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    LARGE_INTEGER size;
    size.QuadPart = 1536ll << 20;  // 1.5 GiB, sparse on the Unix side
    ASSERT_TRUE(SetFilePointerEx(file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file));
    CloseHandle(file);
    DWORD exitCode = 0;
    const std::string message = outputToFile(L"\"" + large + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 71u) << message;
    EXPECT_EQ(message, "addrscan: not enough memory to read " + utf8(large) + " (1610612736 bytes)\r\n");
    DeleteFileW(large.c_str());
    const std::string directory = outputToFile(L"\"" + folder + L"\"", &exitCode);
    EXPECT_EQ(exitCode, 66u);
    EXPECT_EQ(directory, "addrscan: " + utf8(folder) + ": is a directory\r\n");
    // A table nested 100,000 levels deep: refused before it is built, in
    // the 32-bit build too, whose stack is smaller.
    const std::wstring deep = folder + L"\\deep.json";
    writeFileBytes(deep, "{\"x\": " + std::string(100000, '[') + std::string(100000, ']') + ", \"rows\": []}");
    const std::string nested = outputToFile(L"--table \"" + deep + L"\" --dump-table", &exitCode);
    EXPECT_EQ(exitCode, 65u);
    EXPECT_EQ(nested, "addrscan: " + utf8(deep) + ": nested 33 levels deep at line 1; a table nests at most 32\r\n");
}

TEST(AddrscanOnWindows, AMappedFileCannotBeCutShorter) {
    // What addrscan reads a game file through: while its view is open, no
    // handle can cut the file, so the view never loses a page. Once it is
    // released, the file can be cut.
    const std::wstring path = ownFolder(L"addrscan-mapped-") + L"\\game.exe";
    writeFileBytes(path, std::string(1 << 16, 'x'));
    FILE *stream = openForReading(utf8(path).c_str());
    ASSERT_NE(stream, nullptr);
    const uint8_t *view = mapForReading(stream, 1 << 16);
    std::fclose(stream);
    ASSERT_NE(view, nullptr);
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    ASSERT_NE(SetFilePointer(writer, 4096, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_FALSE(SetEndOfFile(writer));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_USER_MAPPED_FILE));
    EXPECT_EQ(view[(1 << 16) - 1], 'x');
    unmapView(view, 1 << 16);
    EXPECT_TRUE(SetEndOfFile(writer));
    CloseHandle(writer);
    EXPECT_EQ(readFileBytes(path).size(), 4096u);
}

// The characters of the console's screen buffer, row after row.
std::wstring screenText(HANDLE console) {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    if (!GetConsoleScreenBufferInfo(console, &info)) {
        return L"";
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    std::wstring text(cells, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, &text[0], cells, COORD{0, 0}, &read);
    text.resize(read);
    return text;
}

TEST(AddrscanOnWindows, WritesTheReportToAConsoleAsUnicode) {
    // A console of our own, on a Western code page that cannot show the
    // title's characters as bytes.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleOutputCP(1252);
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 &inheritable, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console, INVALID_HANDLE_VALUE);
    const Game game = gameInAJapaneseFolder();
    EXPECT_EQ(runAddrscan(L"\"" + game.path + L"\"", console), 0u);
    const std::wstring screen = screenText(console);
    CloseHandle(console);
    FreeConsole();
    EXPECT_NE(screen.find(L"SWRS_WINDOW_CLASS"), std::wstring::npos);
    EXPECT_NE(screen.find(L"東方非想天則"), std::wstring::npos) << utf8(screen.substr(0, 2000));
}

}  // namespace
