// The Windows calls behind Platform, for the updater. Of the program's code
// only the Windows files of platform/ see <windows.h>.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file_rules.h"
#include "platform/platform.h"
#include "platform/version_info.h"
#include "platform/win32_text.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide strings are UTF-16");

namespace {

const wchar_t *wide(const char16_t *text) { return reinterpret_cast<const wchar_t *>(text); }

std::u16string moduleFileName(void *) {
    // Grow the buffer until the whole path fits: a path that fills it
    // exactly may have been cut.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return std::u16string();
        }
        if (length < buffer.size()) {
            return std::u16string(reinterpret_cast<const char16_t *>(buffer.data()), length);
        }
        if (buffer.size() >= 65536) {
            return std::u16string();
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring fullPath(const wchar_t *path) {
    const DWORD size = GetFullPathNameW(path, 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path, size, &full[0], nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    return full;
}

// The extended form of a full path, when it needs one.
std::wstring extendedForm(const std::wstring &full) {
    const std::u16string extended = extendedLengthPath(std::u16string(full.begin(), full.end()));
    return std::wstring(extended.begin(), extended.end());
}

// The form of a path that the file calls open at any length. It is made
// full first (which also turns slashes into backslashes and resolves "."
// and ".."), because Windows takes an extended path as it stands.
std::wstring fileCallPath(const wchar_t *path) { return extendedForm(fullPath(path)); }

bool setCurrentDirectory(void *, const char16_t *path) { return SetCurrentDirectoryW(wide(path)) != 0; }

bool canOpenForReading(void *, const char16_t *path) {
    FILE *file = _wfopen(fileCallPath(wide(path)).c_str(), L"rb");
    if (file == nullptr) {
        return false;
    }
    std::fclose(file);
    return true;
}

int64_t fileSize(void *, const char16_t *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(fileCallPath(wide(path)).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return -1;
    }
    return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

int openRegistryKey(void *, const char16_t *subKey, RegistryKey *key) {
    HKEY opened = nullptr;
    // The 32-bit view, where the game's 32-bit installer writes its entry,
    // whatever the bitness of this build.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(subKey), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS) {
        return 1;
    }
    *key = opened;
    return 0;
}

int queryRegistryValue(void *, RegistryKey key, const char16_t *valueName, RegistryValue *value) {
    // Ask for the size, then read; the value may change in between, so a
    // read that finds more data asks again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0;
        DWORD size = 0;
        if (RegQueryValueExW(static_cast<HKEY>(key), wide(valueName), nullptr, &type, nullptr, &size) !=
            ERROR_SUCCESS) {
            return 1;
        }
        std::vector<uint8_t> data(size);
        DWORD read = size;
        const LONG status = RegQueryValueExW(static_cast<HKEY>(key), wide(valueName), nullptr, &type,
                                             data.empty() ? nullptr : data.data(), &read);
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS || read > size) {
            return 1;
        }
        data.resize(read);
        value->type = type;
        value->data = std::move(data);
        return 0;
    }
    return 1;
}

void closeRegistryKey(void *, RegistryKey key) { RegCloseKey(static_cast<HKEY>(key)); }

int loadFile(void *, const char16_t *path, uint8_t **bytes, int32_t *size) {
    FILE *file = _wfopen(fileCallPath(wide(path)).c_str(), L"rb");
    if (file == nullptr) {
        return LOAD_OPEN_FAILED;
    }
    int result = LOAD_READ_FAILED;
    if (_fseeki64(file, 0, SEEK_END) == 0) {
        const __int64 length = _ftelli64(file);
        if (length >= 0 && length <= INT32_MAX && _fseeki64(file, 0, SEEK_SET) == 0) {
            // One byte more than needed, so that an empty file still gets a buffer.
            uint8_t *buffer = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(length) + 1));
            if (buffer != nullptr) {
                if (std::fread(buffer, 1, static_cast<size_t>(length), file) == static_cast<size_t>(length)) {
                    *bytes = buffer;
                    *size = static_cast<int32_t>(length);
                    result = LOAD_OK;
                } else {
                    std::free(buffer);
                }
            }
        }
    }
    std::fclose(file);
    return result;
}

bool writeWhole(HANDLE file, const char *bytes, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file, bytes, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        bytes += written;
        size -= written;
    }
    return true;
}

// A failed call's error, never ERROR_SUCCESS: a failure that left no code is
// still a failure, and not a brief lock.
DWORD lastError() {
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
}

bool isReadOnly(const std::wstring &path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

// The path that an open handle's file has, as the file system resolves it
// (through any link on the way); empty when it cannot be had.
std::wstring finalPathOfHandle(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Too small a buffer gives the size needed, its NUL counted.
        length = GetFinalPathNameByHandleW(handle, &path[0], static_cast<DWORD>(path.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length < path.size()) {
            break;
        }
        path.resize(length);
    }
    if (length == 0 || length >= path.size()) {
        return std::wstring();
    }
    path.resize(length);
    return path;
}

// The final path of a folder, so that every spelling of the folder (its
// 8.3 short name, a junction or a symbolic link on the way) gives the same;
// empty when it cannot be had.
std::wstring finalPathOf(std::wstring folder) {
    if (!folder.empty() && folder.back() == L':') {
        folder += L'\\';  // "C:" alone names the drive's current directory
    }
    const HANDLE handle =
        CreateFileW(extendedForm(folder).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::wstring();
    }
    const std::wstring path = finalPathOfHandle(handle);
    CloseHandle(handle);
    return path;
}

// The folder of a full file path.
std::wstring folderOf(const std::wstring &full) { return full.substr(0, full.find_last_of(L'\\')); }

// True when a name in a folder whose final path is `folderFinal` has the
// final path `entryFinal`: it is the entry itself, not a link to another
// place. True as well where either path cannot be had: the entry was then
// opened as itself, which Windows does for a link when asked.
bool isEntryItself(const std::wstring &folderFinal, const std::wstring &name, const std::wstring &entryFinal) {
    if (folderFinal.empty() || entryFinal.empty()) {
        return true;
    }
    const std::wstring expected = folderFinal + (folderFinal.back() == L'\\' ? L"" : L"\\") + name;
    return CompareStringOrdinal(expected.c_str(), static_cast<int>(expected.size()), entryFinal.c_str(),
                                static_cast<int>(entryFinal.size()), TRUE) == CSTR_EQUAL;
}

// True for the errors of a name that something already stands under.
bool isNameTaken(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// Removes what stands under the temporary's name `path` in the folder whose
// final path is `folderFinal`, as what it is: a file, an empty folder, or a
// link itself, never what the link leads to. Where a link is followed
// whatever the call asks (Wine with a Unix symbolic link: a removal there
// would remove the file it leads to), it is left, as is a folder that holds
// something. Returns ERROR_SUCCESS when nothing stands there any more, the
// error of a brief lock, or ERROR_FILE_EXISTS when the entry stays.
DWORD removeEntry(const std::wstring &path, const std::wstring &folderFinal) {
    const HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (entry == INVALID_HANDLE_VALUE) {
        const DWORD error = lastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            return ERROR_SUCCESS;
        }
        return isTransientFileError(error, false) ? error : ERROR_FILE_EXISTS;
    }
    DWORD error = ERROR_FILE_EXISTS;
    if (isEntryItself(folderFinal, path.substr(path.find_last_of(L'\\') + 1), finalPathOfHandle(entry))) {
        // A read-only mark would refuse the removal: it goes first, from
        // the entry itself.
        BY_HANDLE_FILE_INFORMATION information;
        if (GetFileInformationByHandle(entry, &information) &&
            (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
            FILE_BASIC_INFO basic = {};
            basic.FileAttributes = information.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            if (basic.FileAttributes == 0) {
                basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
            }
            SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
        }
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (SetFileInformationByHandle(entry, FileDispositionInfo, &disposition, sizeof disposition)) {
            error = ERROR_SUCCESS;
        } else if (isTransientFileError(lastError(), false)) {
            error = lastError();
        }
    }
    CloseHandle(entry);
    return error;
}

// Writes the content to a new file `temporary`, with `attributes`,
// checking every write, the flush to disk and the close. The file is made
// with CREATE_NEW, so that nothing that already stands under the name, a
// link least of all, is ever opened for writing: what stands there is
// removed as itself, once, and the file made again. Returns ERROR_SUCCESS,
// the first error, or ERROR_FILE_EXISTS when the name stays taken.
DWORD writeTemporary(const std::wstring &temporary, const std::wstring &folderFinal, DWORD attributes,
                     const char *bytes, size_t size) {
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE && isNameTaken(GetLastError())) {
        const DWORD removed = removeEntry(temporary, folderFinal);
        if (removed != ERROR_SUCCESS) {
            return removed;
        }
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = lastError();
        return isNameTaken(error) ? ERROR_FILE_EXISTS : error;
    }
    DWORD error = ERROR_SUCCESS;
    if (!writeWhole(file, bytes, size) || !FlushFileBuffers(file)) {
        error = lastError();
    }
    if (!CloseHandle(file) && error == ERROR_SUCCESS) {
        error = lastError();
    }
    return error;
}

// Puts the written temporary in the target's place with one rename that
// replaces it: the target has its old bytes or its new ones at every moment,
// also when the run is killed or the power fails. (ReplaceFileW would move
// the target aside first, leaving a moment with no file at all.) Returns
// ERROR_SUCCESS or the error that stopped it.
DWORD putInPlace(const std::wstring &temporary, const std::wstring &target) {
    if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return ERROR_SUCCESS;
    }
    return lastError();
}

// The tries and the waits of one replace so far: its steps share the time
// for brief locks.
struct RetryClock {
    uint32_t attempts;
    uint32_t waited;
};

// Runs `step` until it succeeds, fails for good, or the waits for brief
// locks (a virus scanner or an indexer that opens the file just after it was
// written) have used up their time on `clock`. Returns the step's last result.
template <typename Step>
DWORD retryingBriefLocks(const std::wstring &target, RetryClock &clock, Step step) {
    for (;;) {
        const DWORD error = step();
        if (error == ERROR_SUCCESS || !isTransientFileError(error, isReadOnly(target))) {
            return error;
        }
        const uint32_t delay = transientRetryDelayMs(++clock.attempts, clock.waited);
        if (delay == 0) {
            return error;
        }
        Sleep(delay);
        clock.waited += delay;
    }
}

// Name `which` of the temporary that a replace of the file `full` (a full
// path) writes: fixed names beside it, which only the holder of the folder
// lock writes, so that one left behind by a killed run is simply taken over
// by the next.
std::wstring temporaryOf(const std::wstring &full, uint32_t which) {
    const std::u16string name = temporaryName(std::u16string(full.begin(), full.end()), which);
    return extendedForm(std::wstring(name.begin(), name.end()));
}

// Writes the temporary, under the first of its names that nothing stays
// under, and puts it in place; on failure removes it and leaves the target
// as it was. Returns 0 on success, 1 on failure.
int writeAndPutInPlace(const std::wstring &full, const std::wstring &target, const std::wstring &folderFinal,
                       DWORD attributes, const char *bytes, size_t size) {
    // Writing the temporary and putting it in place share about two seconds
    // of waiting for brief locks.
    RetryClock clock = {0, 0};
    std::wstring temporary;
    DWORD error = ERROR_FILE_EXISTS;
    for (uint32_t which = 0; which < TEMPORARY_NAMES && error == ERROR_FILE_EXISTS; ++which) {
        temporary = temporaryOf(full, which);
        error = retryingBriefLocks(target, clock,
                                   [&] { return writeTemporary(temporary, folderFinal, attributes, bytes, size); });
    }
    if (error == ERROR_SUCCESS) {
        error = retryingBriefLocks(target, clock, [&] { return putInPlace(temporary, target); });
    }
    if (error == ERROR_FILE_EXISTS) {
        return 1;  // every name stays taken: nothing was written
    }
    if (error != ERROR_SUCCESS) {
        // A scanner may be looking at the new temporary too: it is removed
        // once it is free, with time of its own.
        RetryClock cleanup = {0, 0};
        retryingBriefLocks(target, cleanup, [&] { return removeEntry(temporary, folderFinal); });
        return 1;
    }
    return 0;
}

// The folder's lock as held: a handle for each of its names that is a mutex.
struct FolderLock {
    HANDLE held[FOLDER_LOCK_NAMES];
    uint32_t count;
};

void unlockFolder(FolderLock &lock) {
    for (uint32_t i = 0; i < lock.count; ++i) {
        ReleaseMutex(lock.held[i]);
        CloseHandle(lock.held[i]);
    }
    lock.count = 0;
}

// Waits for the lock of the folder `folder`, whose final path is
// `folderFinal`, as long as a replace in progress may take, and holds it:
// every one of its names that is a mutex (another object may hold a name,
// and then no mutex can be had under it), so that two runs always meet at
// a name both hold, whatever holds the others. A mutex left by a run that
// was killed is abandoned, and counts as had. Where no name gives a mutex,
// they are tried again until the time is up. Returns false, holding
// nothing, when the time is up: a run never writes without the lock.
bool lockFolder(const std::wstring &folder, const std::wstring &folderFinal, FolderLock *lock) {
    std::wstring upper = folderFinal.empty() ? folder : folderFinal;
    if (!upper.empty()) {
        CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    }
    const std::u16string key(upper.begin(), upper.end());
    const ULONGLONG deadline = GetTickCount64() + FOLDER_LOCK_WAIT_MS;
    lock->count = 0;
    for (;;) {
        for (uint32_t which = 0; which < FOLDER_LOCK_NAMES; ++which) {
            const std::u16string name = folderLockName(key, which);
            const HANDLE mutex = CreateMutexW(nullptr, FALSE, wide(name.c_str()));
            if (mutex == nullptr) {
                continue;
            }
            const ULONGLONG now = GetTickCount64();
            const DWORD waited =
                WaitForSingleObject(mutex, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
            if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
                CloseHandle(mutex);
                unlockFolder(*lock);
                return false;
            }
            lock->held[lock->count++] = mutex;
        }
        if (lock->count > 0) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        Sleep(50);
    }
}

int replaceFile(void *, const char16_t *path, const char *bytes, size_t size) {
    // Full paths, in the form that opens at any length.
    const std::wstring full = fullPath(wide(path));
    const std::wstring target = extendedForm(full);
    const DWORD existing = GetFileAttributesW(target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        // Windows refuses to replace a read-only file; refuse it here too,
        // on every system, at once and before anything is written.
        return 1;
    }
    // The new file keeps the old one's hidden, system and archive marks.
    const DWORD kept = existing == INVALID_FILE_ATTRIBUTES
                           ? 0
                           : existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    // Runs started together in one folder take turns.
    const std::wstring folder = folderOf(full);
    const std::wstring folderFinal = finalPathOf(folder);
    FolderLock lock;
    if (!lockFolder(folder, folderFinal, &lock)) {
        return 1;
    }
    const int result =
        writeAndPutInPlace(full, target, folderFinal, kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept, bytes, size);
    unlockFolder(lock);
    return result;
}

void removeLeftovers(void *, const char16_t *path) {
    const std::wstring full = fullPath(wide(path));
    bool left = false;
    for (uint32_t which = 0; which < TEMPORARY_NAMES; ++which) {
        left = left || GetFileAttributesW(temporaryOf(full, which).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    if (!left) {
        return;
    }
    // Only once no other run is writing them.
    const std::wstring folder = folderOf(full);
    const std::wstring folderFinal = finalPathOf(folder);
    FolderLock lock;
    if (lockFolder(folder, folderFinal, &lock)) {
        for (uint32_t which = 0; which < TEMPORARY_NAMES; ++which) {
            removeEntry(temporaryOf(full, which), folderFinal);
        }
        unlockFolder(lock);
    }
}

void showMessage(void *, const char *caption, const char *text) {
    // Shown as UTF-16, so that the Japanese reads right whatever the
    // system's ANSI code page is.
    std::wstring wideCaption;
    std::wstring wideText;
    if (codePage932ToWide(caption, static_cast<int32_t>(std::strlen(caption)), &wideCaption) &&
        codePage932ToWide(text, static_cast<int32_t>(std::strlen(text)), &wideText)) {
        MessageBoxW(nullptr, wideText.c_str(), wideCaption.c_str(), MB_OK);
    } else {
        MessageBoxA(nullptr, text, caption, MB_OK);
    }
}

// The variable through which a run tells the companion it starts that it
// was started as one, and from which file.
const wchar_t COMPANION_MARK[] = L"OVKUPDATER_COMPANION";

// True when both paths name one file: the same volume and the same index
// there, whatever the names, links and spellings.
bool sameFile(const wchar_t *a, const wchar_t *b) {
    BY_HANDLE_FILE_INFORMATION identities[2];
    const wchar_t *paths[2] = {a, b};
    for (int i = 0; i < 2; ++i) {
        const HANDLE file = CreateFileW(fileCallPath(paths[i]).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        const BOOL known = GetFileInformationByHandle(file, &identities[i]);
        CloseHandle(file);
        if (!known) {
            return false;
        }
    }
    return identities[0].dwVolumeSerialNumber == identities[1].dwVolumeSerialNumber &&
           identities[0].nFileIndexHigh == identities[1].nFileIndexHigh &&
           identities[0].nFileIndexLow == identities[1].nFileIndexLow;
}

// The product that a module's version resource names (null: this program);
// empty when it has none.
std::u16string productNameOf(HMODULE module) {
    const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), MAKEINTRESOURCEW(16));
    const HGLOBAL loaded = found == nullptr ? nullptr : LoadResource(module, found);
    const void *bytes = loaded == nullptr ? nullptr : LockResource(loaded);
    return bytes == nullptr ? std::u16string()
                            : versionResourceString(static_cast<const uint8_t *>(bytes), SizeofResource(module, found),
                                                    u"ProductName");
}

bool isThisProgram(void *, const char16_t *path) {
    const std::u16string own = moduleFileName(nullptr);
    if (!own.empty() && sameFile(wide(own.c_str()), wide(path))) {
        return true;
    }
    const std::u16string product = productNameOf(nullptr);
    if (product.empty()) {
        return false;
    }
    // Its resources only, as data: nothing of it runs.
    const HMODULE other = LoadLibraryExW(fileCallPath(wide(path)).c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (other == nullptr) {
        return false;
    }
    const bool same = productNameOf(other) == product;
    FreeLibrary(other);
    return same;
}

bool startedAsCompanion(void *) {
    const DWORD size = GetEnvironmentVariableW(COMPANION_MARK, nullptr, 0);
    if (size == 0) {
        return false;
    }
    std::wstring marked(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(COMPANION_MARK, &marked[0], size);
    if (length == 0 || length >= size) {
        return false;
    }
    marked.resize(length);
    const std::u16string own = moduleFileName(nullptr);
    return !own.empty() && sameFile(wide(own.c_str()), marked.c_str());
}

int startProcess(void *, const char16_t *program, const char *commandLine) {
    // The new process inherits the mark, naming the file it starts from.
    SetEnvironmentVariableW(COMPANION_MARK, fullPath(wide(program)).c_str());
    // CreateProcessA may write into its command line, so it gets a copy.
    std::vector<char> buffer(commandLine, commandLine + std::strlen(commandLine) + 1);
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    std::memset(&process, 0, sizeof process);
    if (!CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &process)) {
        return 1;
    }
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return 0;
}

void writeStandardOutput(void *, const char *text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

const Platform WIN32_PLATFORM = {
    nullptr,
    moduleFileName,
    setCurrentDirectory,
    canOpenForReading,
    fileSize,
    openRegistryKey,
    queryRegistryValue,
    closeRegistryKey,
    loadFile,
    replaceFile,
    removeLeftovers,
    showMessage,
    isThisProgram,
    startedAsCompanion,
    startProcess,
    writeStandardOutput,
};
