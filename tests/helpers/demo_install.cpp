// Lays out a demo installation for trying the updater under Wine:
//   demo_install FOLDER UPDATER COMPANION
// FOLDER\game\th123.exe  a synthetic game file holding every signature
// FOLDER\app\            the updater beside a stand-in ovk.exe
// and the game's uninstall entry in the 32-bit registry view.
#include <windows.h>

#include <cstdio>
#include <string>

#include "fixtures/signature_fixture.h"
#include "tests/wine/win32_test_support.h"

int main() {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 4) {
        std::fprintf(stderr, "usage: demo_install FOLDER UPDATER COMPANION\n");
        return 64;
    }
    const std::wstring folder = argv[1];
    const std::wstring app = folder + L"\\app";
    const std::wstring game = folder + L"\\game";
    CreateDirectoryW(folder.c_str(), nullptr);
    CreateDirectoryW(app.c_str(), nullptr);
    CreateDirectoryW(game.c_str(), nullptr);
    const std::vector<uint8_t> image = sampleImage(1 << 20, 700000);
    const bool ok = writeFileBytes(game + L"\\th123.exe", std::string(image.begin(), image.end())) &&
                    CopyFileW(argv[2], (app + L"\\ovkUpdater.exe").c_str(), FALSE) &&
                    CopyFileW(argv[3], (app + L"\\ovk.exe").c_str(), FALSE);
    DeleteFileW((app + L"\\SWRSAddr.ini").c_str());
    DeleteFileW((app + L"\\companion.txt").c_str());
    setInstallFolder(KEY_WOW64_32KEY, game);
    if (!ok) {
        std::fprintf(stderr, "demo_install: cannot write the demo files\n");
        return 1;
    }
    return 0;
}
