/*
 * Answers the logic's platform calls from memory. fakePlatform puts a FakeSystem pointer and the
 * functions below into a Platform, and the functions get that pointer back as their context. File
 * names are resolved against the fake's current directory and looked up in a map, while lists and
 * flags choose which calls fail. A test fills this state before the run and afterwards reads the
 * events, messages and counters left in it.
 */
#include "tests/logic/fake_platform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

FakeSystem &sys(void *context) { return *static_cast<FakeSystem *>(context); }

bool contains(const std::vector<std::u16string> &list, const std::u16string &path) {
    return std::find(list.begin(), list.end(), path) != list.end();
}

std::u16string moduleFileName(void *context) { return sys(context).modulePath; }

// Stores the path as given, neither resolved nor checked. On failure the old directory stays, so
// relative names keep resolving against it.
bool setCurrentDirectory(void *context, const char16_t *path) {
    if (sys(context).setDirectoryFails) {
        return false;
    }
    sys(context).currentDirectory = path;
    return true;
}

bool canOpenForReading(void *context, const char16_t *path) {
    FakeSystem &s = sys(context);
    const std::u16string full = fakeFullPath(s, path);
    s.events.push_back("test:" + narrow(full));
    // Once cleared, the flag is not set again here, so one file test made with a key open shows up
    // at the end of the run.
    if (s.keysOpenNow != 0) {
        s.closedBeforeFileTest = false;
    }
    const bool present = s.files.count(full) != 0 && !contains(s.lockedFiles, full);
    // The answer was taken before the erase: this call still says the file is there, and a later
    // load of it fails to open.
    if (present && contains(s.vanishingFiles, full)) {
        s.files.erase(full);
    }
    return present;
}

int64_t fileSize(void *context, const char16_t *path) {
    FakeSystem &s = sys(context);
    const std::u16string full = fakeFullPath(s, path);
    s.events.push_back("size:" + narrow(full));
    auto found = s.files.find(full);
    return found == s.files.end() ? -1 : static_cast<int64_t>(found->second.size());
}

int openRegistryKey(void *context, const char16_t *subKey, RegistryKey *key) {
    FakeSystem &s = sys(context);
    s.events.push_back("open-key");
    auto found = s.registry.find(subKey);
    if (found == s.registry.end()) {
        return 1;
    }
    // Counted only after the key is found, so a failed open needs no close. The handle is the
    // address of the key's value map inside the registry, which stays valid until that entry is
    // erased.
    ++s.keysOpened;
    ++s.keysOpenNow;
    *key = &found->second;
    return 0;
}

int queryRegistryValue(void *context, RegistryKey key, const char16_t *valueName, RegistryValue *value) {
    (void)context;
    const auto &values = *static_cast<std::map<std::u16string, RegistryValue> *>(key);
    auto found = values.find(valueName);
    if (found == values.end()) {
        return 1;
    }
    *value = found->second;
    return 0;
}

void closeRegistryKey(void *context, RegistryKey) {
    FakeSystem &s = sys(context);
    s.events.push_back("close-key");
    ++s.keysClosed;
    --s.keysOpenNow;
}

int loadFile(void *context, const char16_t *path, uint8_t **bytes, int32_t *size) {
    FakeSystem &s = sys(context);
    const std::u16string full = fakeFullPath(s, path);
    s.events.push_back("load:" + narrow(full));
    auto found = s.files.find(full);
    if (found == s.files.end() || contains(s.lockedFiles, full)) {
        return LOAD_OPEN_FAILED;
    }
    // Comes after the test for locked files, so a file in both lists fails to open.
    if (contains(s.unreadableFiles, full)) {
        return LOAD_READ_FAILED;
    }
    *bytes = static_cast<uint8_t *>(std::malloc(found->second.size() + 1));
    // The buffer has one byte more than the file, so an empty file still asks for a nonzero size.
    // The extra byte is neither set nor counted in the size. Nothing here frees the buffer.
    std::memcpy(*bytes, found->second.data(), found->second.size());
    *size = static_cast<int32_t>(found->second.size());
    return LOAD_OK;
}

int replaceFile(void *context, const char16_t *path, const char *bytes, size_t size) {
    FakeSystem &s = sys(context);
    const std::u16string full = fakeFullPath(s, path);
    s.events.push_back("write:" + narrow(full));
    // The event is already recorded, so a refused write still shows in the list while the old
    // content stays.
    if (s.replaceFails || contains(s.readOnlyFiles, full)) {
        return 1;
    }
    s.files[full] = std::string(bytes, size);
    return 0;
}

void removeLeftovers(void *context, const char16_t *path) {
    FakeSystem &s = sys(context);
    s.events.push_back("tidy:" + narrow(fakeFullPath(s, path)));
}

void showMessage(void *context, const char *caption, const char *text) {
    sys(context).events.push_back("message");
    sys(context).messages.push_back(FakeMessage{caption, text});
}

bool isThisProgram(void *context, const char16_t *path) {
    FakeSystem &s = sys(context);
    const std::u16string full = fakeFullPath(s, path);
    // Compares exactly, so a path that differs only in case counts as another file.
    return full == s.modulePath || contains(s.copiesOfTheProgram, full);
}

bool startedAsCompanion(void *context) { return sys(context).startedAsCompanion; }

int startProcess(void *context, const char16_t *program, const char *commandLine) {
    FakeSystem &s = sys(context);
    // Recorded before the failure test: a failed start appears here and in the events, but not
    // among the started command lines and directories.
    s.startedPrograms.push_back(fakeFullPath(s, program));
    s.events.push_back(std::string("start:") + commandLine + "@" + narrow(s.currentDirectory));
    if (s.processFails) {
        return 1;
    }
    s.startedCommandLines.push_back(commandLine);
    s.startedDirectories.push_back(s.currentDirectory);
    return 0;
}

void writeStandardOutput(void *context, const char *text) {
    sys(context).events.push_back("stdout");
    sys(context).standardOutput += text;
}

}  // namespace

std::u16string fakeFullPath(const FakeSystem &system, const std::u16string &name) {
    // A colon in second place or a leading backslash makes a name count as full. Other names are
    // joined to the current directory without resolving dots or slashes.
    if ((name.size() >= 2 && name[1] == u':') || (!name.empty() && name[0] == u'\\')) {
        return name;
    }
    std::u16string base = system.currentDirectory;
    if (!base.empty() && base.back() != u'\\') {
        base += u'\\';
    }
    return base + name;
}

// Writes each unit low byte first, then two zero bytes: the 8 units of D:\th123 become 18 bytes.
RegistryValue registryStringValue(const std::u16string &text) {
    RegistryValue value = {REGISTRY_STRING, {}};
    for (char16_t unit : text) {
        value.data.push_back(static_cast<uint8_t>(unit & 0xff));
        value.data.push_back(static_cast<uint8_t>(unit >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

std::string narrow(const std::u16string &text) {
    std::string out;
    for (char16_t unit : text) {
        // Different names outside ASCII can become the same text, as every such unit turns into a
        // question mark.
        out += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return out;
}

// The order must be that of Platform's fields. canOpenForReading and isThisProgram have the same
// signature, so swapping them would still compile. The system must outlive the Platform, which
// holds its address.
Platform fakePlatform(FakeSystem *system) {
    return Platform{
        system,           moduleFileName, setCurrentDirectory, canOpenForReading, fileSize,
        openRegistryKey,  queryRegistryValue, closeRegistryKey, loadFile,          replaceFile,
        removeLeftovers,  showMessage,      isThisProgram,    startedAsCompanion,
        startProcess,     writeStandardOutput,
    };
}
