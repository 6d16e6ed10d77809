// The five message boxes of the updater, as code page 932 bytes.
#pragma once

struct Message {
    const char *caption;
    const char *text;
};

constexpr int MESSAGE_COMPANION_MISSING = 0;  // ovk.exe is not beside the updater
constexpr int MESSAGE_GAME_NOT_FOUND = 1;     // no installation, or th123.exe moved
constexpr int MESSAGE_ITEM_FAILED = 2;        // template: %s is the row's key name
constexpr int MESSAGE_WRITE_FAILED = 3;       // SWRSAddr.ini cannot be written
constexpr int MESSAGE_LAUNCH_FAILED = 4;      // ovk.exe did not start
constexpr int MESSAGE_COUNT = 5;

extern const Message MESSAGES[MESSAGE_COUNT];
