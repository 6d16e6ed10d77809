// The updater's whole run, from its own folder to the exit code.
#pragma once
#include <string>

#include "platform/platform.h"

// The companion tool, as tested for and as started.
extern const char16_t COMPANION_FILE_NAME[];
extern const char COMPANION_COMMAND_LINE[];

// Returns the folder of an executable's path: everything before its last
// "\" or "/", keeping that separator when the folder is a root ("C:\", "\").
// Returns an empty string for a path without a separator.
std::u16string moduleFolderOf(const std::u16string &modulePath);

// Makes the program's own folder the current directory; on failure the
// inherited one stays.
void enterModuleFolder(const Platform &platform);

// Returns true when ovk.exe opens for reading in the current directory.
bool checkCompanionPresent(const Platform &platform);

// Starts "./ovk.exe" without waiting. Returns 0 when it started, 1 if not:
// also, without starting anything, when ovk.exe is this program or this run
// was started as a companion by one.
int launchCompanion(const Platform &platform);

// Shows the item message for a row that was not resolved. `context` is the
// Platform; the signature fits resolveAddresses' report operation.
void reportFailedItem(void *context, const char *keyName);

// Runs the update once and returns the process exit code: 0 when the run
// reached its end (also when the launch failed), 1 when it stopped early.
int runUpdate(const Platform &platform);
