#include "driver/update.h"

#include <cstdlib>

#include "addressfile/address_file.h"
#include "analysis/address_table.h"
#include "driver/messages.h"
#include "gamelocate/game_locate.h"

const char16_t COMPANION_FILE_NAME[] = u"ovk.exe";
const char COMPANION_COMMAND_LINE[] = "./ovk.exe";

namespace {

void showMessage(const Platform &platform, int message) {
    platform.showMessage(platform.context, MESSAGES[message].caption, MESSAGES[message].text);
}

}  // namespace

std::u16string moduleFolderOf(const std::u16string &modulePath) {
    const size_t separator = modulePath.find_last_of(u"\\/");
    if (separator == std::u16string::npos) {
        return std::u16string();
    }
    std::u16string folder = modulePath.substr(0, separator);
    // "C:" names the drive's current directory and "" names nothing, so a
    // root keeps its separator.
    if (folder.empty() || folder.back() == u':') {
        folder += modulePath[separator];
    }
    return folder;
}

void enterModuleFolder(const Platform &platform) {
    const std::u16string folder = moduleFolderOf(platform.moduleFileName(platform.context));
    if (!folder.empty()) {
        platform.setCurrentDirectory(platform.context, folder.c_str());
    }
}

bool checkCompanionPresent(const Platform &platform) {
    return platform.canOpenForReading(platform.context, COMPANION_FILE_NAME);
}

int launchCompanion(const Platform &platform) {
    // The updater never starts itself, which would start the next without
    // end: not as an ovk.exe that is a copy of it, and not from a run that
    // an updater started as its companion.
    if (platform.startedAsCompanion(platform.context) ||
        platform.isThisProgram(platform.context, COMPANION_FILE_NAME)) {
        return 1;
    }
    return platform.startProcess(platform.context, COMPANION_FILE_NAME, COMPANION_COMMAND_LINE) == 0 ? 0 : 1;
}

void reportFailedItem(void *context, const char *keyName) {
    const Platform &platform = *static_cast<const Platform *>(context);
    std::string text = MESSAGES[MESSAGE_ITEM_FAILED].text;
    const size_t placeholder = text.find("%s");
    text.replace(placeholder, 2, keyName);
    platform.showMessage(platform.context, MESSAGES[MESSAGE_ITEM_FAILED].caption, text.c_str());
}

int runUpdate(const Platform &platform) {
    enterModuleFolder(platform);
    if (!checkCompanionPresent(platform)) {
        showMessage(platform, MESSAGE_COMPANION_MISSING);
        return 1;
    }
    const std::optional<std::u16string> gamePath = locateGameExecutable(platform, TH123_DESCRIPTOR);
    if (!gamePath) {
        showMessage(platform, MESSAGE_GAME_NOT_FOUND);
        return 1;
    }
    uint8_t *bytes = nullptr;
    int32_t size = 0;
    const int loaded = platform.loadFile(platform.context, gamePath->c_str(), &bytes, &size);
    if (loaded == LOAD_OPEN_FAILED) {
        showMessage(platform, MESSAGE_GAME_NOT_FOUND);
        return 1;
    }
    if (loaded != LOAD_OK) {
        platform.writeStandardOutput(platform.context, "fread error\n");
        return 1;
    }
    const GameImage image = {bytes, size};
    const WindowNames names = findWindowNames(image, PLAIN_SEARCH);
    const AddressValues values = resolveAddresses(image, ADDRESS_TABLE, PLAIN_SEARCH, reportFailedItem,
                                                  const_cast<void *>(static_cast<const void *>(&platform)))
                                     .values;
    const int written = writeAddressFile(platform, names, values);
    // The names point into the image, so it is released only after the
    // file is written, and before the companion starts reading that file.
    std::free(bytes);
    if (written != 0) {
        showMessage(platform, MESSAGE_WRITE_FAILED);
        return 1;
    }
    if (launchCompanion(platform) != 0) {
        showMessage(platform, MESSAGE_LAUNCH_FAILED);
    }
    return 0;
}
