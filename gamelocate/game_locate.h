// Finding the installed th123.exe through its installer's uninstall entry.
#pragma once
#include <optional>
#include <string>

#include "platform/platform.h"

// The supported game: its uninstall key below HKEY_LOCAL_MACHINE and the
// executable's file name inside the installation folder.
struct GameDescriptor {
    const char16_t *uninstallKeyPath;
    const char16_t *executableName;
};

extern const GameDescriptor TH123_DESCRIPTOR;

// Registry value that holds the installation folder.
extern const char16_t INSTALL_FOLDER_VALUE_NAME[];

// Returns the installation folder stored in a registry value: string data
// up to its first NUL, or none when the value is not a string or holds no
// NUL within its data.
std::optional<std::u16string> registryString(const RegistryValue &value);

// Returns folder + "\" + executable name when that file opens for reading,
// or none when the key, the value or the file is missing. The key is closed
// exactly once whenever it was opened, before the file is tested.
std::optional<std::u16string> locateGameExecutable(const Platform &platform, const GameDescriptor &game);
