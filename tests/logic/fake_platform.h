// An in-memory stand-in for the operating system, for the logic's tests.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

struct FakeMessage {
    std::string caption;
    std::string text;
};

struct FakeSystem {
    std::u16string modulePath;
    std::u16string currentDirectory = u"C:\\Users\\player";
    bool setDirectoryFails = false;

    // Files by full path, as Windows names them.
    std::map<std::u16string, std::string> files;
    // Full paths that exist but cannot be opened (locked, no permission).
    std::vector<std::u16string> lockedFiles;
    // Full paths whose whole-file read fails although they open.
    std::vector<std::u16string> unreadableFiles;
    // Full paths removed right after their first presence test.
    std::vector<std::u16string> vanishingFiles;
    // Full paths of read-only files: they are refused by replaceFile.
    std::vector<std::u16string> readOnlyFiles;
    bool replaceFails = false;

    // Registry keys below HKEY_LOCAL_MACHINE (32-bit view), with their values.
    std::map<std::u16string, std::map<std::u16string, RegistryValue>> registry;
    int keysOpened = 0;
    int keysClosed = 0;
    int keysOpenNow = 0;
    bool closedBeforeFileTest = true;

    bool processFails = false;
    // Full paths of copies of the program (files with its version resource),
    // beside its own modulePath.
    std::vector<std::u16string> copiesOfTheProgram;
    // The run was started by a run of the program as its companion.
    bool startedAsCompanion = false;

    // What the program did, in order: "open-key", "close-key", "test:PATH",
    // "size:PATH", "load:PATH", "write:PATH", "tidy:PATH", "message",
    // "start:CMD@DIR", "stdout".
    std::vector<std::string> events;
    std::vector<FakeMessage> messages;
    std::vector<std::string> startedCommandLines;
    std::vector<std::u16string> startedPrograms;  // full paths
    std::vector<std::u16string> startedDirectories;
    std::string standardOutput;
};

// A Platform whose calls act on `system`.
Platform fakePlatform(FakeSystem *system);

// Resolves a name against the fake's current directory.
std::u16string fakeFullPath(const FakeSystem &system, const std::u16string &name);

// A REG_SZ value holding `text` and its terminating NUL.
RegistryValue registryStringValue(const std::u16string &text);

std::string narrow(const std::u16string &text);
