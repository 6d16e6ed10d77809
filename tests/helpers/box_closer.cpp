// Test helper: closes the message boxes of one process and records them.
//   boxcloser PID RECORD
// Watches for dialog windows (#32770) of process PID, writes each one's
// caption and text to RECORD in the order they appear, presses OK, and
// waits for the box to go before looking for the next. Ends when the
// process has ended. RECORD is UTF-16: caption U+001F text U+001E per box.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

struct Search {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK findBox(HWND window, LPARAM parameter) {
    Search *search = reinterpret_cast<Search *>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (owner == search->processId && std::wcscmp(className, L"#32770") == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::wstring textOf(HWND window, bool caption) {
    wchar_t buffer[4096] = {};
    if (caption) {
        GetWindowTextW(window, buffer, 4096);
    } else {
        GetDlgItemTextW(window, 0xFFFF, buffer, 4096);
    }
    return buffer;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc != 3) {
        return 2;
    }
    const DWORD processId = static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    HANDLE record = CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (process == nullptr || record == INVALID_HANDLE_VALUE) {
        return 3;
    }
    for (;;) {
        Search search = {processId, nullptr};
        EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr) {
            const std::wstring entry =
                textOf(search.found, true) + L'\x1f' + textOf(search.found, false) + L'\x1e';
            DWORD written = 0;
            WriteFile(record, entry.data(), static_cast<DWORD>(entry.size() * sizeof(wchar_t)), &written, nullptr);
            FlushFileBuffers(record);
            PostMessageW(search.found, WM_COMMAND, IDOK, 0);
            for (int i = 0; i < 1000 && IsWindow(search.found); ++i) {
                Sleep(10);
            }
            continue;
        }
        if (WaitForSingleObject(process, 20) == WAIT_OBJECT_0) {
            break;
        }
    }
    CloseHandle(record);
    return 0;
}
