// Test helper standing in for ovk.exe: records how it was started.
// Writes companion.txt (UTF-8) in its current directory: its command line,
// its current directory, the size of SWRSAddr.ini there (or -1), the ANSI
// code page it runs under, and the file that the updater's mark in its
// environment names (or nothing), one per line.
#include <windows.h>

#include <string>

#include "tests/wine/win32_test_support.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wchar_t directory[4096] = {};
    GetCurrentDirectoryW(4096, directory);
    WIN32_FILE_ATTRIBUTE_DATA data;
    long long size = -1;
    if (GetFileAttributesExW(L"SWRSAddr.ini", GetFileExInfoStandard, &data)) {
        size = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    wchar_t mark[4096] = {};
    GetEnvironmentVariableW(L"OVKUPDATER_COMPANION", mark, 4096);
    const std::string record = utf8(GetCommandLineW()) + "\n" + utf8(directory) + "\n" + std::to_string(size) +
                               "\n" + std::to_string(GetACP()) + "\n" + utf8(mark) + "\n";
    // Written under a name of this process's own and renamed, so that a
    // reader never sees half, also when several start at once.
    const std::wstring part = L"companion-" + std::to_wstring(GetCurrentProcessId()) + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    // Companions that start together rename at once: Wine may refuse one
    // for a moment.
    for (int attempt = 0; attempt < 100 && !MoveFileExW(part.c_str(), L"companion.txt", MOVEFILE_REPLACE_EXISTING);
         ++attempt) {
        Sleep(10);
    }
    return 0;
}
