// The operating-system side of the command-line tools, whose texts are
// UTF-8 on every system. No Windows header is needed to call it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Returns the program's arguments as UTF-8, the program's name first. On
// Windows they come from the wide command line, so that a file name arrives
// whole whatever the ANSI code page is; elsewhere they are argv as given.
std::vector<std::string> toolArguments(int argc, char **argv);

// Opens a file named in UTF-8 for binary reading. Returns null, with errno
// set, when it cannot be opened.
FILE *openForReading(const char *utf8Path);

// Opens a file named in UTF-8 for binary writing, made anew or cut to
// nothing. Returns null, with errno set, when it cannot be opened.
FILE *openForWriting(const char *utf8Path);

// Removes the file named in UTF-8; true when it is gone.
bool removeFile(const char *utf8Path);

// Returns true when the path, in UTF-8, names a folder.
bool isDirectory(const char *utf8Path);

// Returns the size in bytes of an open regular file, or -1 for anything else
// (a pipe, a device) or when the size cannot be had.
int64_t regularFileSize(FILE *file);

// Maps the first `size` bytes (1 or more) of an open regular file into
// memory, read-only, so that the system's cache is read in place rather
// than copied. Returns null when it cannot. The view stays valid after the
// file is closed. On Linux a view whose file another process cuts shorter
// faults on the pages it lost: the first view sets a handler for that
// fault which ends the process with exit code 66 and "addrscan: a file
// became shorter while it was read" on standard error. On Windows no
// process can cut a file that has a view.
const uint8_t *mapForReading(FILE *file, int64_t size);

// Releases a view that mapForReading made of `size` bytes.
void unmapView(const uint8_t *bytes, int64_t size);

// Writes UTF-8 text to an output stream: to a Windows console as UTF-16
// through WriteConsoleW, so that it reads right whatever the console's code
// page is; to a file, a pipe or any other system's terminal as the bytes
// themselves, into the stream's buffer. Returns false, with errno set, when
// it could not; a stream's buffer may still fail when it is flushed.
bool writeText(FILE *stream, const std::string &utf8);

// Puts a stream into binary mode, so that the bytes written or read are the
// bytes that arrive (Windows adds or drops no CR before LF then).
void setBinaryMode(FILE *stream);
