/*
 * Checks how the game's executable is found through the folder its uninstall entry in the registry
 * names. Each row of a table brings its own fake system, the path expected from it and the number
 * of key closes. The test runs the lookup on that system, then compares the path and reads the
 * counters the fake kept.
 */
#include "gamelocate/game_locate.h"

#include <gtest/gtest.h>

#include "tests/logic/fake_platform.h"

namespace {

const std::u16string KEY = TH123_DESCRIPTOR.uninstallKeyPath;

// The file's folder is given apart from the registry value, so a row with a malformed value still
// has the executable in place and can fail only through the value. The fake matches paths exactly,
// so a folder ending in a backslash puts the file behind two.
FakeSystem installedAt(const std::u16string &folder, const RegistryValue &value) {
    FakeSystem system;
    system.registry[KEY][INSTALL_FOLDER_VALUE_NAME] = value;
    system.files[folder + u"\\th123.exe"] = "MZ";
    return system;
}

// The other tests take the key and value name from these same constants, so a wrong one would pass
// there unnoticed.
TEST(LocateGameExecutable, DescriptorIsTheGamesUninstallEntry) {
    EXPECT_EQ(KEY, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                   u"{8E5CFA2B-8CC5-4C8D-88CB-C4A1D4AD9790}_is1");
    EXPECT_EQ(std::u16string(TH123_DESCRIPTOR.executableName), u"th123.exe");
    EXPECT_EQ(std::u16string(INSTALL_FOLDER_VALUE_NAME), u"Inno Setup: App Path");
}

struct LookupCase {
    const char *name;
    FakeSystem system;
    std::u16string expected;  // empty: none
    // 0 only where the key does not exist and so was never opened.
    int closes;
};

RegistryValue typed(uint32_t type, std::vector<uint8_t> data) { return RegistryValue{type, std::move(data)}; }

std::vector<LookupCase> lookupCases() {
    // Longer than the 260 characters of MAX_PATH, so a buffer of that size would not hold it.
    const std::u16string longFolder = u"C:\\" + std::u16string(296, u'g');
    std::vector<LookupCase> cases;
    cases.push_back({"installed", installedAt(u"D:\\Games\\th123", registryStringValue(u"D:\\Games\\th123")),
                     u"D:\\Games\\th123\\th123.exe", 1});
    cases.push_back({"trailing backslash gives two", installedAt(u"D:\\th123\\", registryStringValue(u"D:\\th123\\")),
                     u"D:\\th123\\\\th123.exe", 1});
    cases.push_back({"Japanese folder", installedAt(u"D:\\ゲーム\\東方非想天則", registryStringValue(u"D:\\ゲーム\\東方非想天則")),
                     u"D:\\ゲーム\\東方非想天則\\th123.exe", 1});
    cases.push_back({"300-character folder", installedAt(longFolder, registryStringValue(longFolder)),
                     longFolder + u"\\th123.exe", 1});
    cases.push_back({"REG_EXPAND_SZ used unchanged",
                     installedAt(u"C:\\%GAMES%", typed(REGISTRY_EXPANDABLE_STRING, registryStringValue(u"C:\\%GAMES%").data)),
                     u"C:\\%GAMES%\\th123.exe", 1});
    FakeSystem noKey;
    // The executable exists, so the missing key alone accounts for the empty result.
    noKey.files[u"D:\\th123\\th123.exe"] = "MZ";
    cases.push_back({"no key", noKey, u"", 0});
    FakeSystem noValue = installedAt(u"D:\\th123", registryStringValue(u"D:\\th123"));
    noValue.registry[KEY].clear();
    // Another value holds a good folder, so a lookup that ignored the value's name would wrongly
    // succeed.
    noValue.registry[KEY][u"DisplayName"] = registryStringValue(u"D:\\th123");
    cases.push_back({"key without the value", noValue, u"", 1});
    FakeSystem noFile = installedAt(u"D:\\th123", registryStringValue(u"D:\\th123"));
    noFile.files.clear();
    cases.push_back({"folder without th123.exe", noFile, u"", 1});
    FakeSystem locked = installedAt(u"D:\\th123", registryStringValue(u"D:\\th123"));
    locked.lockedFiles.push_back(u"D:\\th123\\th123.exe");
    cases.push_back({"th123.exe locked", locked, u"", 1});
    // The bytes are a valid string and the file exists, so only the type can refuse it.
    cases.push_back({"REG_BINARY", installedAt(u"D:\\th123", typed(3, registryStringValue(u"D:\\th123").data)), u"", 1});
    cases.push_back({"REG_DWORD", installedAt(u"D:\\th123", typed(4, {1, 0, 0, 0})), u"", 1});
    std::vector<uint8_t> unterminated = registryStringValue(u"D:\\th123").data;
    // Drops the two zero bytes, 18 down to 16. The registry does not ensure that a string is
    // stored with its NUL.
    unterminated.resize(unterminated.size() - 2);
    cases.push_back({"no terminating NUL", installedAt(u"D:\\th123", typed(REGISTRY_STRING, unterminated)), u"", 1});
    std::vector<uint8_t> odd = unterminated;
    // 17 bytes: a single zero byte is half a unit and must not pass for the terminator.
    odd.push_back(0);
    cases.push_back({"odd size, half a NUL", installedAt(u"D:\\th123", typed(REGISTRY_STRING, odd)), u"", 1});
    std::vector<uint8_t> early = registryStringValue(u"D:\\th123").data;
    // Adds an x and a second NUL, so the data also ends in one, and the reader has to stop at the
    // first.
    early.insert(early.end(), {u'x', 0, 0, 0});
    cases.push_back({"data after the NUL ignored", installedAt(u"D:\\th123", typed(REGISTRY_STRING, early)),
                     u"D:\\th123\\th123.exe", 1});
    // No bytes at all means no terminator, hence no path. The next row holds just the NUL, which
    // is a valid empty folder.
    cases.push_back({"empty value", installedAt(u"", typed(REGISTRY_STRING, {})), u"", 1});
    cases.push_back({"empty string: path starts with the backslash",
                     installedAt(u"", registryStringValue(u"")), u"\\th123.exe", 1});
    return cases;
}

TEST(LocateGameExecutable, Table) {
    // The reference is not const because the fake writes its counters into the row's system, which
    // the Platform points to.
    for (LookupCase &c : lookupCases()) {
        const Platform platform = fakePlatform(&c.system);
        const std::optional<std::u16string> path = locateGameExecutable(platform, TH123_DESCRIPTOR);
        EXPECT_EQ(path.value_or(u""), c.expected) << c.name;
        // Tells a missing path from an empty one, which the line above would take for the same.
        EXPECT_EQ(path.has_value(), !c.expected.empty()) << c.name;
        EXPECT_EQ(c.system.keysClosed, c.closes) << c.name;
        // Catches a key left open on any way out, the failing rows included.
        EXPECT_EQ(c.system.keysClosed, c.system.keysOpened) << c.name;
        EXPECT_TRUE(c.system.closedBeforeFileTest) << c.name;
    }
}

}  // namespace
