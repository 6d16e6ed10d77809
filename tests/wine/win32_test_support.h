// Helpers for the tests that run as Windows programs under Wine: real
// files, the real registry and real processes.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A folder for one test: `C:\ovk-tests\NAME`, emptied and created anew.
std::wstring freshFolder(const std::wstring &name);

// Makes folders below `root` until the path is `length` characters long,
// each name at most 100 characters of `letter`, through the extended form;
// returns the path in its plain form.
std::wstring makeLongFolder(const std::wstring &root, size_t length, wchar_t letter);

// Removes a folder and everything below it; read-only files included.
void removeTree(const std::wstring &path);

bool writeFileBytes(const std::wstring &path, const std::string &bytes);
// The file's bytes, or "<missing>" when it cannot be opened.
std::string readFileBytes(const std::wstring &path);
bool fileExists(const std::wstring &path);
// The time a file was last written, and whether two such times are one.
FILETIME lastWriteTime(const std::wstring &path);
bool sameTime(const FILETIME &a, const FILETIME &b);
// The names in a folder, sorted; "." and ".." left out.
std::vector<std::wstring> folderEntries(const std::wstring &folder);

// The th123.exe uninstall key in the given view (KEY_WOW64_32KEY or
// KEY_WOW64_64KEY): set its install folder, or remove the key.
void setInstallFolder(REGSAM view, const std::wstring &folder);
void setInstallValueRaw(REGSAM view, DWORD type, const void *data, DWORD size);
void removeInstallKey(REGSAM view);

// A Unix path as Wine names it on drive Z:.
std::wstring fromUnixPath(const std::string &unixPath);
// The value of an environment variable holding a Unix path, as a Windows
// path; empty when the variable is not set.
std::wstring environmentPath(const char *name);

std::string utf8(const std::wstring &text);

// Starts `program` with `commandLine` (its name included), standard output
// and error going to the inheritable handle `output`, in `directory` (null:
// this process's). Returns false when it could not be started.
bool startWithOutput(const std::wstring &program, std::wstring commandLine, HANDLE output, DWORD flags,
                     const wchar_t *directory, PROCESS_INFORMATION *process);

// Opens an existing file with share mode 0, as a virus scanner or an indexer
// holds a file it reads; INVALID_HANDLE_VALUE when it cannot.
HANDLE holdWithoutSharing(const std::wstring &path);
// Closes `handle` from a thread of its own after `milliseconds`; returns
// that thread, for the caller to wait on and close.
HANDLE closeAfter(HANDLE handle, DWORD milliseconds);

// The final path of a file or folder, as Windows resolves it; empty when it
// cannot be had.
std::wstring finalPathOf(const std::wstring &path);

// Name `which` of the folder lock that a folder's path names: the path in
// upper case. Pass the folder's final path for the lock that runs there take.
std::wstring lockNameOf(const std::wstring &folder, uint32_t which = 0);
