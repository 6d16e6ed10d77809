#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void addWord(Bytes &out, size_t word) {
    out.push_back(static_cast<uint8_t>(word & 0xff));
    out.push_back(static_cast<uint8_t>(word >> 8));
}

// One block as the resource compiler lays it out: its length, its value's
// length (in characters for text), its type, its key with a NUL, padding
// to four bytes, its value, and the blocks it holds, each padded to four.
// Every block that holds others starts on four bytes, so padding from its
// start is padding in the resource.
Bytes block(const std::u16string &key, const Bytes &value, bool text, const std::vector<Bytes> &children) {
    Bytes out;
    addWord(out, 0);
    addWord(out, text ? value.size() / 2 : value.size());
    addWord(out, text ? 1 : 0);
    for (const char16_t unit : key) {
        addWord(out, unit);
    }
    addWord(out, 0);
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
    out.insert(out.end(), value.begin(), value.end());
    for (const Bytes &child : children) {
        while (out.size() % 4 != 0) {
            out.push_back(0);
        }
        out.insert(out.end(), child.begin(), child.end());
    }
    out[0] = static_cast<uint8_t>(out.size() & 0xff);
    out[1] = static_cast<uint8_t>(out.size() >> 8);
    return out;
}

Bytes text(const std::u16string &value) {
    Bytes out;
    for (const char16_t unit : value) {
        addWord(out, unit);
    }
    addWord(out, 0);
    return out;
}

// A resource with its fixed part, VarFileInfo and string tables of
// (key, value) pairs.
Bytes resource(const std::vector<std::vector<std::pair<std::u16string, std::u16string>>> &tables) {
    std::vector<Bytes> built;
    for (size_t t = 0; t < tables.size(); ++t) {
        std::vector<Bytes> strings;
        for (const auto &pair : tables[t]) {
            strings.push_back(block(pair.first, text(pair.second), true, {}));
        }
        built.push_back(block(t == 0 ? u"040904b0" : u"041104b0", {}, true, strings));
    }
    const Bytes stringInfo = block(u"StringFileInfo", {}, true, built);
    const Bytes varInfo = block(u"VarFileInfo", {}, true, {block(u"Translation", {9, 4, 0xb0, 4}, false, {})});
    return block(u"VS_VERSION_INFO", Bytes(52, 0xbd), false, {varInfo, stringInfo});
}

TEST(VersionResourceString, FindsTheKeyInAnyTable) {
    const Bytes updater = resource({{{u"FileDescription", u"Updates SWRSAddr.ini"}, {u"ProductName", u"ovkUpdater"}},
                                    {{u"ProductName", u"ovkUpdater (ja)"}}});
    const struct {
        const char *name;
        Bytes bytes;
        std::u16string key;
        std::u16string value;
    } cases[] = {
        {"in the first table", updater, u"ProductName", u"ovkUpdater"},
        {"the first of two keys", updater, u"FileDescription", u"Updates SWRSAddr.ini"},
        {"in the second table only", resource({{{u"FileVersion", u"1.0"}}, {{u"ProductName", u"ovk"}}}),
         u"ProductName", u"ovk"},
        {"a key no table holds", updater, u"InternalName", u""},
        {"a key that only begins one", updater, u"Product", u""},
        {"an empty value", resource({{{u"ProductName", u""}}}), u"ProductName", u""},
        {"no string tables", resource({}), u"ProductName", u""},
        {"no bytes", Bytes(), u"ProductName", u""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(versionResourceString(c.bytes.data(), c.bytes.size(), c.key), c.value) << c.name;
    }
}

TEST(VersionResourceString, ReadsNothingOutsideItsBytes) {
    const Bytes whole = resource({{{u"ProductName", u"ovkUpdater"}}});
    // Cut short anywhere: the length of the outermost block overruns, and
    // nothing is found.
    for (size_t size = 0; size < whole.size(); ++size) {
        const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_EQ(versionResourceString(cut.data(), cut.size(), u"ProductName"), u"") << size;
    }
    // Another resource's root key, and lengths that run past their parent.
    Bytes renamed = whole;
    renamed[6] = 'W';
    EXPECT_EQ(versionResourceString(renamed.data(), renamed.size(), u"ProductName"), u"");
    for (size_t at = 0; at + 1 < whole.size(); ++at) {
        // Any word made huge: no read past the end (the sanitizers watch),
        // and what is found lies within the bytes.
        Bytes bad = whole;
        bad[at] = 0xff;
        bad[at + 1] = 0xff;
        EXPECT_LE(versionResourceString(bad.data(), bad.size(), u"ProductName").size(), bad.size() / 2) << at;
    }
}

}  // namespace
