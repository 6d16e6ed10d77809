// The few operating-system calls the program makes, as one record of
// function pointers. The product uses WIN32_PLATFORM; tests pass fakes.
// This header names no Windows type, so the logic that calls it builds and
// is tested on any system.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// An open registry key; opaque to everything outside the platform.
typedef void *RegistryKey;

// Registry value types that a string may be stored as.
constexpr uint32_t REGISTRY_STRING = 1;           // REG_SZ
constexpr uint32_t REGISTRY_EXPANDABLE_STRING = 2;  // REG_EXPAND_SZ

// A registry value's type and its data, exactly as many bytes as stored.
struct RegistryValue {
    uint32_t type;
    std::vector<uint8_t> data;
};

// Results of loadFile.
constexpr int LOAD_OK = 0;
constexpr int LOAD_OPEN_FAILED = 1;
constexpr int LOAD_READ_FAILED = 2;

struct Platform {
    void *context;

    // Returns the full path of the running program's executable, or an empty
    // string when the platform gives none.
    std::u16string (*moduleFileName)(void *context);
    // Makes `path` the current directory; returns false when it could not.
    bool (*setCurrentDirectory)(void *context, const char16_t *path);
    // Returns true when the file opens for binary reading; closes it at once.
    // Here and in fileSize, loadFile and replaceFile, a path of any length
    // opens.
    bool (*canOpenForReading)(void *context, const char16_t *path);
    // Returns the size of a file in bytes without opening it, or -1 when
    // there is no such file (or it is a folder).
    int64_t (*fileSize)(void *context, const char16_t *path);

    // Opens a key below HKEY_LOCAL_MACHINE for reading, in the 32-bit view.
    // Returns 0 and sets *key, or 1 with nothing to close.
    int (*openRegistryKey)(void *context, const char16_t *subKey, RegistryKey *key);
    // Reads one value of an open key with its exact size. Returns 0 or 1.
    int (*queryRegistryValue)(void *context, RegistryKey key, const char16_t *valueName, RegistryValue *value);
    // Closes a key that openRegistryKey opened.
    void (*closeRegistryKey)(void *context, RegistryKey key);

    // Reads a whole file into a buffer from malloc, which the caller frees.
    // Returns LOAD_OK, LOAD_OPEN_FAILED, or LOAD_READ_FAILED when its size
    // cannot be taken as a signed 32-bit count, its buffer cannot be had, or
    // it cannot be read whole.
    int (*loadFile)(void *context, const char16_t *path, uint8_t **bytes, int32_t *size);
    // Replaces the file with exactly these bytes, or leaves it as it was:
    // at no moment is there no file or a part of one, also when the process
    // is killed. Runs that replace in one folder at once take turns. A lock
    // that another program holds for a moment is waited out, for about two
    // seconds; a read-only file is refused at once. Nothing that stands
    // under the temporary's names is written through or followed. Returns 0
    // on success, 1 on failure.
    int (*replaceFile)(void *context, const char16_t *path, const char *bytes, size_t size);
    // Removes what a replace of the file that was killed midway left beside
    // it, taking its turn with the runs that replace in the folder; does
    // nothing when nothing was left, and needs no right to write otherwise.
    void (*removeLeftovers)(void *context, const char16_t *path);

    // Shows a message box with an OK button; caption and text are code page
    // 932 bytes. Returns when the user has closed it.
    void (*showMessage)(void *context, const char *caption, const char *text);
    // Returns true when the file is this program: its own file, or a copy
    // (under any name) whose version resource names this program's product.
    bool (*isThisProgram)(void *context, const char16_t *path);
    // Returns true when this run was started by a run of this program as
    // its companion: startProcess told it so, naming this program's file.
    bool (*startedAsCompanion)(void *context);
    // Starts the program `program` (a file name in the current directory)
    // from its command line, which names it, in the current directory,
    // without waiting for it; the new process is told that it was started
    // as a companion, and which file that was. Returns 0 when the process
    // was created, else 1.
    int (*startProcess)(void *context, const char16_t *program, const char *commandLine);
    // Writes text to standard output in text mode.
    void (*writeStandardOutput)(void *context, const char *text);
};

#ifdef _WIN32
// The real Windows calls.
extern const Platform WIN32_PLATFORM;
#endif
