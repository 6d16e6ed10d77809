/*
 * Gives tests real files, registry keys and processes to work on and reads back what they left
 * behind. The file helpers build and clear trees under one fixed folder, where freshFolder relies
 * on removeTree to start from nothing. The registry helpers write through setInstallValueRaw and
 * share one key path, taken from the game's descriptor. Most helpers report failure through their
 * result, but the ones that prepare or remove folders and keys ignore it. Handles returned to the
 * caller are the caller's to close, except one given to closeAfter.
 */
#include "tests/wine/win32_test_support.h"

#include <algorithm>
#include <cstdlib>

#include "gamelocate/game_locate.h"
#include "platform/file_rules.h"
#include "platform/win32_text.h"

namespace {

// The cast relies on wchar_t being a 16-bit unit on Windows. The path is used relative to
// HKEY_LOCAL_MACHINE.
const wchar_t *uninstallKey() { return reinterpret_cast<const wchar_t *>(TH123_DESCRIPTOR.uninstallKeyPath); }

}  // namespace

void removeTree(const std::wstring &path) {
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                // In a do-while loop this still runs FindNextFileW. Without the skip, the
                // recursion would enter the folder itself again and climb into its parent.
                continue;
            }
            const std::wstring child = path + L"\\" + name;
            // DeleteFileW refuses read-only files, so the attributes are cleared first. The
            // directory test below uses the attributes the search had already copied.
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(child);
            } else {
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(find, &entry));
        // An open search holds the folder and can keep it from being removed, so it ends first.
        FindClose(find);
    }
    // Succeeds only once the folder is empty. For a path that does not exist, both the search and
    // this call simply fail.
    RemoveDirectoryW(path.c_str());
}

std::wstring freshFolder(const std::wstring &name) {
    CreateDirectoryW(L"C:\\ovk-tests", nullptr);
    const std::wstring path = L"C:\\ovk-tests\\" + name;
    removeTree(path);
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
}

std::wstring makeLongFolder(const std::wstring &root, size_t length, wchar_t letter) {
    std::wstring folder = root;
    // From a root of 10 characters to length 112, 101 are left: a part of 99 gives 110, then a
    // part of 1 gives 112. A part of 100 would have stopped at 111. A root already within one
    // character of the length comes back unchanged.
    while (folder.size() + 1 < length) {
        const size_t left = length - folder.size() - 1;
        // Never leave a single character over: no name fits into it.
        const size_t part = left <= 100 ? left : (left == 101 ? 99 : 100);
        folder += L"\\" + std::wstring(part, letter);
        // The prefix lifts the MAX_PATH limit but also turns off path normalisation, so the root
        // must be absolute and use backslashes.
        CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    return folder;
}

bool writeFileBytes(const std::wstring &path, const std::string &bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    // A short write counts as failure too.
    return ok && written == bytes.size();
}

std::string readFileBytes(const std::wstring &path) {
    // Sharing everything lets a file be read while another process still has it open for writing.
    // One held with share mode 0 still reads as missing.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes;
    char buffer[65536];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count has to be tested as
    // well.
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) {
        bytes.append(buffer, read);
    }
    CloseHandle(file);
    return bytes;
}

bool fileExists(const std::wstring &path) {
    // A directory entry, whatever it names: Wine reports no attributes for a
    // link to a device.
    WIN32_FIND_DATAW entry;
    // The last part of the path is taken as a pattern, so it must hold no wildcards.
    HANDLE find = FindFirstFileW(path.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        return false;
    }
    FindClose(find);
    return true;
}

FILETIME lastWriteTime(const std::wstring &path) {
    // Zeroed so that a file that cannot be queried yields a zero time.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool sameTime(const FILETIME &a, const FILETIME &b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

std::vector<std::wstring> folderEntries(const std::wstring &folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name != L"." && name != L"..") {
                names.push_back(name);
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    // The order of a search depends on the file system; sorting lets tests compare whole lists. A
    // missing folder gives an empty list, just as an empty one does.
    std::sort(names.begin(), names.end());
    return names;
}

// Stores type and bytes unchecked, so a test can also write a value of the wrong type or without a
// terminator. The size is in bytes.
void setInstallValueRaw(REGSAM view, DWORD type, const void *data, DWORD size) {
    HKEY key = nullptr;
    // Opens the key or creates it with any missing parents. The view flag joins the access rights
    // and picks the 32-bit or 64-bit registry.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, uninstallKey(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"Inno Setup: App Path", 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
    }
}

void setInstallFolder(REGSAM view, const std::wstring &folder) {
    // The size includes the terminating zero: a folder of 5 characters is stored as 12 bytes.
    setInstallValueRaw(view, REG_SZ, folder.c_str(), static_cast<DWORD>((folder.size() + 1) * sizeof(wchar_t)));
}

void removeInstallKey(REGSAM view) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, uninstallKey(), view, 0); }

std::wstring fromUnixPath(const std::string &unixPath) {
    std::wstring path = L"Z:";
    for (char c : unixPath) {
        // Each byte becomes one character, so only ASCII paths convert faithfully: "/tmp/a"
        // becomes "Z:\tmp\a". Going through unsigned char keeps bytes above 127 from being
        // sign-extended.
        path += c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return path;
}

std::wstring environmentPath(const char *name) {
    const char *value = std::getenv(name);
    return value == nullptr ? std::wstring() : fromUnixPath(value);
}

std::string utf8(const std::wstring &text) { return wideToUtf8(text.data(), text.size()); }

bool startWithOutput(const std::wstring &program, std::wstring commandLine, HANDLE output, DWORD flags,
                     const wchar_t *directory, PROCESS_INFORMATION *process) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = output;
    startup.hStdError = output;
    *process = PROCESS_INFORMATION{};
    // CreateProcessW may write into the command line, hence the copy taken by value. Inheritance
    // must be on for the child to receive the output handle. On success the caller closes both
    // handles in the process information.
    return CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, flags, nullptr, directory,
                          &startup, process) != 0;
}

HANDLE holdWithoutSharing(const std::wstring &path) {
    return CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

namespace {

// Lives on the heap because closeAfter returns before the thread is done; closeLater deletes it.
struct DelayedClose {
    HANDLE handle;
    DWORD milliseconds;
};

DWORD WINAPI closeLater(void *parameter) {
    const DelayedClose *job = static_cast<const DelayedClose *>(parameter);
    Sleep(job->milliseconds);
    CloseHandle(job->handle);
    delete job;
    return 0;
}

}  // namespace

HANDLE closeAfter(HANDLE handle, DWORD milliseconds) {
    return CreateThread(nullptr, 0, closeLater, new DelayedClose{handle, milliseconds}, 0, nullptr);
}

std::wstring finalPathOf(const std::wstring &path) {
    // Backup semantics are needed to open a folder; reading attributes is all the access the query
    // takes.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    wchar_t final[1024] = {};
    const DWORD length = GetFinalPathNameByHandleW(handle, final, 1024, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(handle);
    // The call returns 0 on failure and the needed size when the buffer is too small, so both
    // cases give an empty string. A resolved path keeps its "\\?\" prefix.
    return std::wstring(final, length < 1024 ? length : 0);
}

std::wstring lockNameOf(const std::wstring &folder, uint32_t which) {
    std::u16string upper;
    for (const wchar_t c : folder) {
        // Raises only a to z; letters outside ASCII stay as they are, whatever the locale.
        upper += static_cast<char16_t>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
    }
    const std::u16string name = folderLockName(upper, which);
    return std::wstring(name.begin(), name.end());
}
