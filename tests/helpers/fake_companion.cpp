// Test helper standing in for ovk.exe: records how it was started.
// Writes companion.txt (UTF-8) in its current directory: its command line,
// its current directory, the size of SWRSAddr.ini there (or -1), and the
// ANSI code page it runs under, one per line.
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
    const std::string record = utf8(GetCommandLineW()) + "\n" + utf8(directory) + "\n" + std::to_string(size) +
                               "\n" + std::to_string(GetACP()) + "\n";
    // Written under another name and renamed, so a reader never sees half.
    HANDLE file = CreateFileW(L"companion.part", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(L"companion.part", L"companion.txt", MOVEFILE_REPLACE_EXISTING);
    return 0;
}
