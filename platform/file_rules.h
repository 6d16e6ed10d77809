// The pure rules behind the Windows file calls: the form of a path that
// Windows opens at any length, which failures of a file replace are brief
// locks worth waiting out, and the lock that keeps two runs in one folder
// apart. No Windows header is needed, so they are tested on every system.
#pragma once
#include <cstdint>
#include <string>

// The length at which Windows refuses a path that is not in extended form:
// MAX_PATH counts the terminating NUL, so 259 characters still open.
constexpr size_t WINDOWS_MAX_PATH = 260;

// Returns the form of `fullPath` that the file calls open at any length:
// "\\?\" + a drive path, or "\\?\UNC\" + server and share for "\\server\share\...",
// when it is WINDOWS_MAX_PATH characters or more. A shorter path, one already
// in extended or device form, and one that is not a normalised full path
// (relative, or holding "/", "." or ".." parts, which the extended form would
// not resolve) are returned as they are.
std::u16string extendedLengthPath(const std::u16string &fullPath);

// Windows error codes that the replace tells apart.
constexpr uint32_t FILE_ERROR_ACCESS_DENIED = 5;           // ERROR_ACCESS_DENIED
constexpr uint32_t FILE_ERROR_SHARING_VIOLATION = 32;      // ERROR_SHARING_VIOLATION
constexpr uint32_t FILE_ERROR_LOCK_VIOLATION = 33;         // ERROR_LOCK_VIOLATION

// True when `error` is what a scanner, indexer or sync tool that holds the
// file for a moment causes, so that the same call may succeed shortly: a
// sharing or lock violation, or access denied while the target is not
// read-only.
bool isTransientFileError(uint32_t error, bool targetReadOnly);

// The total time, in milliseconds, that a replace waits out brief locks.
constexpr uint32_t TRANSIENT_RETRY_BUDGET_MS = 2000;

// Returns how long to wait before the next try, after `attempts` failed tries
// (1 or more) that have waited `waitedMs` in all: 10 ms, doubling, with the
// last wait cut so that the waits add up to TRANSIENT_RETRY_BUDGET_MS; 0 when
// the time is up and the failure is final.
uint32_t transientRetryDelayMs(uint32_t attempts, uint32_t waitedMs);

// How many names a folder's lock has. Another object (an event, say) may
// hold a name, and no mutex can then be made under it: a run holds every
// name that is a mutex, so that two runs always share one of them whatever
// holds the others.
constexpr uint32_t FOLDER_LOCK_NAMES = 4;

// Returns name `which` (0 to FOLDER_LOCK_NAMES - 1) of the mutexes that runs
// hold while they write a file's temporary in a folder and put it in place:
// Local\ (the session's namespace), "ovkUpdater-" and 16 hexadecimal digits
// of a 64-bit FNV-1a hash of the folder's UTF-16 units, and for `which` 1
// and up "-" and that number. The caller passes the folder's final path
// (or, where it has none, its full path) upper-cased, so that every
// spelling of one folder meets.
std::u16string folderLockName(const std::u16string &upperCasedFullFolder, uint32_t which = 0);

// How many names a file's temporary may have: where something that cannot
// be removed stands under one (a folder that holds files, or a link that
// leads out of the folder), the next is taken.
constexpr uint32_t TEMPORARY_NAMES = 4;

// Returns name `which` (0 to TEMPORARY_NAMES - 1) of the temporary that a
// replace of `path` writes beside it: "PATH.tmp", then "PATH.1.tmp",
// "PATH.2.tmp" and "PATH.3.tmp".
std::u16string temporaryName(const std::u16string &path, uint32_t which);

// How long, in milliseconds, a run waits for another run in its folder to
// finish its replace: long enough for one replace that waits out brief
// locks and removes its temporary with time of its own.
constexpr uint32_t FOLDER_LOCK_WAIT_MS = 10000;
