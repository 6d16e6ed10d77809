#include "platform/version_info.h"

namespace {

// One block of a version resource: a length, a value's length and type, a
// key, the value, and the blocks it holds, each starting on four bytes.
struct Block {
    size_t end;          // one past its last byte
    std::u16string key;
    size_t value;        // where its value starts
    size_t children;     // where the blocks it holds start
};

uint16_t wordAt(const uint8_t *bytes, size_t at) {
    return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

size_t aligned(size_t at) { return (at + 3) & ~size_t{3}; }

// The block at `start`, which must end by `limit`; false when the bytes
// there are no block.
bool readBlock(const uint8_t *bytes, size_t start, size_t limit, Block *block) {
    if (start + 6 > limit) {
        return false;
    }
    const size_t length = wordAt(bytes, start);
    if (length < 6 || length > limit - start) {
        return false;
    }
    block->end = start + length;
    const size_t valueLength = wordAt(bytes, start + 2);
    const bool text = wordAt(bytes, start + 4) == 1;
    block->key.clear();
    size_t at = start + 6;
    for (; at + 2 <= block->end && wordAt(bytes, at) != 0; at += 2) {
        block->key += static_cast<char16_t>(wordAt(bytes, at));
    }
    block->value = aligned(at + 2);
    block->children = aligned(block->value + (text ? 2 * valueLength : valueLength));
    return block->value <= block->end;
}

// The text at `at`, up to its NUL or the block's end.
std::u16string textAt(const uint8_t *bytes, size_t at, size_t end) {
    std::u16string text;
    for (; at + 2 <= end && wordAt(bytes, at) != 0; at += 2) {
        text += static_cast<char16_t>(wordAt(bytes, at));
    }
    return text;
}

// Calls `visit` with each block that `parent` holds, until it returns true;
// returns whether one did.
template <typename Visit>
bool anyChild(const uint8_t *bytes, const Block &parent, Visit visit) {
    Block child;
    for (size_t at = parent.children; readBlock(bytes, at, parent.end, &child); at = aligned(child.end)) {
        if (visit(child)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::u16string versionResourceString(const uint8_t *bytes, size_t size, const std::u16string &key) {
    Block root;
    if (bytes == nullptr || !readBlock(bytes, 0, size, &root) || root.key != u"VS_VERSION_INFO") {
        return std::u16string();
    }
    std::u16string found;
    anyChild(bytes, root, [&](const Block &info) {
        return info.key == u"StringFileInfo" && anyChild(bytes, info, [&](const Block &table) {
                   return anyChild(bytes, table, [&](const Block &string) {
                       if (string.key != key) {
                           return false;
                       }
                       found = textAt(bytes, string.value, string.end);
                       return true;
                   });
               });
    });
    return found;
}
