/*
 * Decides, without calling the system, how a long path is spelled, whether and how long a failed
 * file call is waited out, and what the folder locks and temporaries are called. The functions
 * keep no state: the caller counts its tries and the time waited and passes both in.
 */
#include "platform/file_rules.h"

namespace {

bool isSeparator(char16_t c) { return c == u'\\'; }

bool startsWith(const std::u16string &text, const char16_t *prefix) {
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

// `value` in decimal digits.
std::u16string decimal(uint32_t value) {
    std::u16string digits;
    // The lowest digit comes off first and later ones go in front: 120 builds "0", "20", "120".
    // The body runs before the test, so that 0 gives "0" and not an empty string.
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
        value /= 10;
    } while (value > 0);
    return digits;
}

bool isDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

// True when no part between backslashes, from `from` on, is empty, "." or
// "..", and no "/" appears: the form GetFullPathNameW gives. A trailing
// backslash is allowed.
bool normalisedFrom(const std::u16string &path, size_t from) {
    if (path.find(u'/') != std::u16string::npos) {
        return false;
    }
    size_t start = from;
    while (start < path.size()) {
        size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) {
            end = path.size();
        }
        const std::u16string part = path.substr(start, end - start);
        if (part == u"." || part == u"..") {
            return false;
        }
        if (part.empty() && end != path.size()) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

std::u16string extendedLengthPath(const std::u16string &fullPath) {
    if (fullPath.size() < WINDOWS_MAX_PATH || startsWith(fullPath, u"\\\\?\\") || startsWith(fullPath, u"\\\\.\\")) {
        return fullPath;
    }
    // A drive path: "C:\" and what follows.
    if (fullPath.size() >= 3 && isDriveLetter(fullPath[0]) && fullPath[1] == u':' && isSeparator(fullPath[2])) {
        return normalisedFrom(fullPath, 3) ? u"\\\\?\\" + fullPath : fullPath;
    }
    // A UNC path: "\\server\share\" and what follows.
    if (startsWith(fullPath, u"\\\\")) {
        const size_t serverEnd = fullPath.find(u'\\', 2);
        if (serverEnd == std::u16string::npos || serverEnd == 2) {
            return fullPath;
        }
        // A share name that ends the path gives npos here and passes; an empty one is turned away.
        const size_t shareEnd = fullPath.find(u'\\', serverEnd + 1);
        if (shareEnd == serverEnd + 1) {
            return fullPath;
        }
        // The prefix replaces the two leading backslashes: "\\server\share\a" becomes
        // "\\?\UNC\server\share\a".
        return normalisedFrom(fullPath, 2) ? u"\\\\?\\UNC\\" + fullPath.substr(2) : fullPath;
    }
    return fullPath;
}

bool isTransientFileError(uint32_t error, bool targetReadOnly) {
    switch (error) {
    case FILE_ERROR_SHARING_VIOLATION:
    case FILE_ERROR_LOCK_VIOLATION:
        return true;
    case FILE_ERROR_ACCESS_DENIED:
        return !targetReadOnly;
    default:
        return false;
    }
}

uint32_t transientRetryDelayMs(uint32_t attempts, uint32_t waitedMs) {
    if (attempts == 0 || waitedMs >= TRANSIENT_RETRY_BUDGET_MS) {
        return 0;
    }
    // The waits run 10, 20, 40 and so on to 640 ms, 1270 in all after seven tries; the eighth
    // would be 1280, but 730 are left, so 730 is returned and the next call gives 0. The cap above
    // 16 tries keeps the shift below the 32 bits of the type.
    const uint32_t doubling = attempts > 16 ? TRANSIENT_RETRY_BUDGET_MS : 10u << (attempts - 1);
    const uint32_t left = TRANSIENT_RETRY_BUDGET_MS - waitedMs;
    return doubling < left ? doubling : left;
}

std::u16string folderLockName(const std::u16string &upperCasedFullFolder, uint32_t which) {
    uint64_t hash = 14695981039346656037ull;
    for (const char16_t unit : upperCasedFullFolder) {
        // The product wraps modulo 2^64, as FNV-1a needs. Each 16-bit unit is mixed in whole, not
        // as two bytes.
        hash = (hash ^ static_cast<uint64_t>(unit)) * 1099511628211ull;
    }
    std::u16string name = u"Local\\ovkUpdater-";
    // Takes the top four bits first and keeps leading zeros, so the digits always number 16.
    for (int shift = 60; shift >= 0; shift -= 4) {
        name += u"0123456789abcdef"[(hash >> shift) & 0xf];
    }
    if (which > 0) {
        name += u"-" + decimal(which);
    }
    return name;
}

std::u16string temporaryName(const std::u16string &path, uint32_t which) {
    return which == 0 ? path + u".tmp" : path + u"." + decimal(which) + u".tmp";
}
