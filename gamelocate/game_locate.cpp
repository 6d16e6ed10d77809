/*
 * Looks up the game's installation folder in the registry and turns it into the path of an
 * executable that opens. locateGameExecutable reaches the system only through the Platform record,
 * has registryString decode the raw value, and gives none at the first step that fails.
 */
#include "gamelocate/game_locate.h"

const GameDescriptor TH123_DESCRIPTOR = {
    u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{8E5CFA2B-8CC5-4C8D-88CB-C4A1D4AD9790}_is1",
    u"th123.exe",
};

const char16_t INSTALL_FOLDER_VALUE_NAME[] = u"Inno Setup: App Path";

std::optional<std::u16string> registryString(const RegistryValue &value) {
    if (value.type != REGISTRY_STRING && value.type != REGISTRY_EXPANDABLE_STRING) {
        return std::nullopt;
    }
    // UTF-16 code units, little-endian; an odd last byte is no whole unit.
    const size_t units = value.data.size() / 2;
    std::u16string text;
    for (size_t i = 0; i < units; ++i) {
        // The low byte comes first: 43 00 3A 00 00 00 decodes to "C:", while 43 00 3A 00 runs out
        // without a NUL and gives none.
        const char16_t unit = static_cast<char16_t>(value.data[2 * i] | (value.data[2 * i + 1] << 8));
        if (unit == 0) {
            return text;
        }
        text += unit;
    }
    return std::nullopt;
}

std::optional<std::u16string> locateGameExecutable(const Platform &platform, const GameDescriptor &game) {
    RegistryKey key = nullptr;
    if (platform.openRegistryKey(platform.context, game.uninstallKeyPath, &key) != 0) {
        return std::nullopt;
    }
    RegistryValue value = {};
    const int queried = platform.queryRegistryValue(platform.context, key, INSTALL_FOLDER_VALUE_NAME, &value);
    // Closing before `queried` is tested releases the key on both outcomes.
    platform.closeRegistryKey(platform.context, key);
    if (queried != 0) {
        return std::nullopt;
    }
    std::optional<std::u16string> folder = registryString(value);
    if (!folder) {
        return std::nullopt;
    }
    std::u16string path = *folder + u"\\" + game.executableName;
    if (!platform.canOpenForReading(platform.context, path.c_str())) {
        return std::nullopt;
    }
    return path;
}
