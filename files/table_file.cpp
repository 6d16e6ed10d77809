// The table file: read from JSON with every rule checked, and written
// back as the same JSON.
#include "files/table_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "files/game_file.h"

namespace {

const char HEX[] = "0123456789abcdef";

// An iterator over the text for the parser that leaves, in *read, the
// last byte the parser has read, so that the checker can tell the line.
struct TrackedText {
    typedef std::forward_iterator_tag iterator_category;
    typedef char value_type;
    typedef std::ptrdiff_t difference_type;
    typedef const char *pointer;
    typedef const char &reference;
    const char *at;
    // Points at the checker's own `read`, so however often the parser copies the iterator, each
    // copy reports to the same place.
    const char **read;
    reference operator*() const {
        *read = at;
        return *at;
    }
    TrackedText &operator++() {
        ++at;
        return *this;
    }
    TrackedText operator++(int) {
        TrackedText before = *this;
        ++at;
        return before;
    }
    bool operator==(const TrackedText &other) const { return at == other.at; }
    bool operator!=(const TrackedText &other) const { return at != other.at; }
};

// The line, counted from 1, of the byte at `at` in `text`.
std::string lineAt(const char *text, const char *at) {
    return std::to_string(1 + std::count(text, at, '\n'));
}

// Checks the document while nlohmann's SAX parser reads it, before a value
// is built: its syntax (through the parser, with no exception), its depth
// and members given twice. Keeps the first problem.
struct DocumentCheck {
    // The parser calls the methods below as it meets each piece of the document; returning false
    // stops it. Each method that returns false has set `problem` first, so an empty `problem` at
    // the end means the document passed. `members` holds one set for each true in `inObject`,
    // which open() and close() keep in step.
    const char *text;
    const char *read;
    std::vector<std::set<std::string>> members;  // of each open object; none for a list
    std::vector<bool> inObject;                  // of each open object or list: its depth
    std::string problem;

    std::string line() const { return lineAt(text, read); }
    bool open(bool object) {
        // The depth counts the object or list about to be opened: with 32 open, the next gives 33
        // and is refused before anything is pushed for it.
        const size_t depth = inObject.size() + 1;
        if (depth > MAX_TABLE_DEPTH) {
            problem = "nested " + std::to_string(depth) + " levels deep at line " + line() +
                      "; a table nests at most " + std::to_string(MAX_TABLE_DEPTH);
            return false;
        }
        inObject.push_back(object);
        if (object) {
            members.emplace_back();
        }
        return true;
    }
    bool close() {
        // A list added no set of names, so closing one must leave the enclosing object's set in
        // place.
        if (inObject.back()) {
            members.pop_back();
        }
        inObject.pop_back();
        return true;
    }
    // Plain values pass unexamined: their types and ranges depend on which member holds them,
    // which parseRow knows.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(TableJson::number_integer_t) { return true; }
    bool number_unsigned(TableJson::number_unsigned_t) { return true; }
    bool number_float(TableJson::number_float_t, const TableJson::string_t &) { return true; }
    bool string(TableJson::string_t &) { return true; }
    bool binary(TableJson::binary_t &) { return true; }
    bool start_object(std::size_t) { return open(true); }
    bool key(TableJson::string_t &name) {
        // A name can only come directly inside the innermost open object, whose set is the last
        // one. Two rows may therefore each have a "kind", but one row may not have two. Without
        // this test the built document would keep just one of the two values and the other would
        // vanish unnoticed.
        if (!members.back().insert(name).second) {
            problem = "member \"" + name + "\" given twice, at line " + line();
            return false;
        }
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const TableJson::exception &error) {
        problem = error.what();
        // "[json.exception.parse_error.101] parse error at line 1, ..."
        const size_t tag = problem.find("] ");
        if (problem.compare(0, 1, "[") == 0 && tag != std::string::npos) {
            problem.erase(0, tag + 2);
        }
        problem = "not JSON: " + problem;
        return false;
    }
};

// What is wrong with the text as a JSON document of a table, or "": the
// checks that come before anything is built from it.
std::string checkDocument(const std::string &text) {
    // The parser takes a NUL byte for the end of its input.
    const size_t nul = text.find('\0');
    // Without this test, anything behind a NUL would go unread and the part before it could pass
    // as the whole document.
    if (nul != std::string::npos) {
        return "a NUL byte at line " + lineAt(text.data(), text.data() + nul) +
               ", where only JSON text and, after it, white space may stand";
    }
    // `read` starts at the first byte, so line() has a valid place to count to even before the
    // parser reads anything.
    DocumentCheck check = {text.data(), text.data(), {}, {}, ""};
    const char *end = text.data() + text.size();
    // Strict: nothing but white space may follow the document.
    TableJson::sax_parse(TrackedText{text.data(), &check.read}, TrackedText{end, &check.read}, &check);
    return check.problem;
}

TableFile failure(const std::string &problem) { return TableFile{EXIT_BAD_DATA, {}, problem, {}}; }

// A whole number from `least` to `most`, or false.
bool wholeNumber(const TableJson &value, int64_t least, int64_t most, int32_t *number) {
    // nlohmann counts signed and unsigned values as integers but stores 2.0 as a float, so a
    // number written with a fraction is refused even when it is whole.
    if (!value.is_number_integer()) {
        return false;
    }
    if (value.is_number_unsigned() ? value.get<uint64_t>() > static_cast<uint64_t>(most)
                                   : (value.get<int64_t>() < least || value.get<int64_t>() > most)) {
        return false;
    }
    *number = static_cast<int32_t>(value.get<int64_t>());
    return true;
}

// A hex digit, in either case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Any other character gives -1, which parseSignature recognises by its sign.
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// What is wrong with a member that is not there, or holds a wrong value:
// "\"kind\" is missing; it must be ...", or "\"kind\" must be ...".
std::string wrongMember(bool missing, const char *name, const std::string &rule) {
    return std::string("\"") + name + (missing ? "\" is missing; it must be " : "\" must be ") + rule;
}

// "eb 02 33": 1 to SIGNATURE_SLOT_SIZE bytes; false for any other text.
bool parseSignature(const std::string &text, AddressSignature *row) {
    // N bytes take 3N - 1 characters, two digits each and a space between neighbours. "eb 02 33"
    // has 8: 8 % 3 is 2, and (8 + 1) / 3 gives 3 bytes. Empty text leaves 0 and is refused. The
    // upper limit keeps the loop's writes inside the row's signature slot.
    if (text.size() % 3 != 2 || text.size() > 3 * SIGNATURE_SLOT_SIZE - 1) {
        return false;
    }
    row->length = static_cast<int32_t>(text.size() + 1) / 3;
    for (int32_t i = 0; i < row->length; ++i) {
        const int high = hexDigit(text[3 * i]);
        const int low = hexDigit(text[3 * i + 1]);
        // The space is looked for only between bytes, since after the last pair the text has
        // ended. A refusal may leave the row partly written; parseTableText then discards the
        // table.
        if (high < 0 || low < 0 || (i + 1 < row->length && text[3 * i + 2] != ' ')) {
            return false;
        }
        row->signature[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

// The row's members into *row; returns what is wrong, or "".
std::string parseRow(const TableJson &item, int32_t r, AddressSignature *row) {
    // Expects a row whose `keyName` is already set and whose `patchCount` is 0. The members are
    // checked in a fixed order and the first problem is returned. The signature has to come before
    // the patches, because their checks and messages use the length it sets.
    if (!item.is_object()) {
        return "is not an object";
    }
    const auto key = item.find("key");
    if (key == item.end()) {
        return std::string("\"key\" is missing; it must be \"") + row->keyName + "\"";
    }
    // Comparing with the built-in name at this position means that two swapped rows are refused,
    // not quietly matched up by name.
    if (!key->is_string() || key->get<std::string>() != row->keyName) {
        return std::string("\"key\" must be \"") + row->keyName + "\", the rows in row order";
    }
    const auto signature = item.find("signature");
    // The test for a missing member comes first, so the end iterator is never dereferenced; the
    // same test then picks the wording of the message.
    if (signature == item.end() || !signature->is_string() || !parseSignature(signature->get<std::string>(), row)) {
        return wrongMember(signature == item.end(), "signature", "1 to 30 bytes of hex, one space apart");
    }
    const auto kind = item.find("kind");
    if (kind == item.end() || !wholeNumber(*kind, 0, 9, &row->kind)) {
        return wrongMember(kind == item.end(), "kind", "a whole number from 0 to 9");
    }
    const auto patches = item.find("patches");
    // The count is checked before the loop, which keeps the index into `row->patches` within the
    // array.
    if (patches == item.end() || !patches->is_array() || patches->size() > MAX_PATCHES) {
        return wrongMember(patches == item.end(), "patches", "a list of at most 2 patches");
    }
    for (const TableJson &patchItem : *patches) {
        SignaturePatch &patch = row->patches[row->patchCount];
        const std::string which = "patch " + std::to_string(row->patchCount + 1);
        if (!patchItem.is_object()) {
            return which + " is not an object";
        }
        const auto width = patchItem.find("width");
        // The range alone would let 2 and 3 through; the second test leaves 1 and 4.
        if (width == patchItem.end() || !wholeNumber(*width, 1, 4, &patch.width) ||
            (patch.width != 1 && patch.width != 4)) {
            return which + ": " + wrongMember(width == patchItem.end(), "width", "1 or 4");
        }
        const auto position = patchItem.find("position");
        if (position == patchItem.end() || !wholeNumber(*position, 0, row->length - patch.width, &patch.position)) {
            return which + ": " +
                   wrongMember(position == patchItem.end(), "position",
                               "a place for its " + std::to_string(patch.width) +
                                   (patch.width == 1 ? " byte" : " bytes") + " within the signature's " +
                                   std::to_string(row->length) + ", counted from 0");
        }
        const auto source = patchItem.find("sourceRow");
        // Row 0 is turned away before the range test, whose upper end would be -1 there. For row 5
        // the range is 0 to 4; since a source is a strictly lower row, patches cannot form a
        // cycle.
        if (r == 0) {
            return which + ": row 0 has no lower row to take a value from";
        }
        if (source == patchItem.end() || !wholeNumber(*source, 0, r - 1, &patch.sourceRow)) {
            return which + ": " +
                   wrongMember(source == patchItem.end(), "sourceRow", "a lower row, from 0 to " + std::to_string(r - 1));
        }
        // A file written before addends existed has none: 0.
        const auto addend = patchItem.find("addend");
        patch.addend = 0;
        // Leaving the addend out is allowed, so the message is never the "is missing" one.
        if (addend != patchItem.end() && !wholeNumber(*addend, -MAX_PATCH_ADDEND, MAX_PATCH_ADDEND, &patch.addend)) {
            return which + ": " + wrongMember(false, "addend", "a whole number from -65536 to 65536");
        }
        // Counted only once the whole patch has passed. The count is also the index of the next
        // patch, while messages number from 1: index 0 is "patch 1".
        ++row->patchCount;
    }
    const auto adjusted = item.find("addRow11");
    if (adjusted == item.end() || !adjusted->is_boolean()) {
        return wrongMember(adjusted == item.end(), "addRow11", "true or false");
    }
    row->addRow11 = adjusted->get<bool>();
    // Row 11 itself is refused along with the rows before it, as the adjustment takes its value
    // from there. False is accepted on any row.
    if (row->addRow11 && r <= ADJUSTMENT_SOURCE_ROW) {
        return "\"addRow11\" may be true only on rows after 11";
    }
    return "";
}

}  // namespace

TableFile parseTableText(const std::string &text) {
    const std::string wrong = checkDocument(text);
    if (!wrong.empty()) {
        return failure(wrong);
    }
    const TableJson document = TableJson::parse(text, nullptr, false);
    if (document.is_discarded()) {
        return failure("not JSON");
    }
    const auto rows = document.is_object() ? document.find("rows") : document.end();
    if (!document.is_object() || rows == document.end() || !rows->is_array()) {
        return failure("no \"rows\": the table must be an object with a list of 15 rows");
    }
    if (rows->size() != ADDRESS_ROW_COUNT) {
        return failure("\"rows\" has " + std::to_string(rows->size()) + " rows, not 15");
    }
    TableFile file = {EXIT_ALL_FOUND, {}, "", {}};
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        AddressSignature &row = file.table.rows[r];
        row.keyName = ADDRESS_TABLE.rows[r].keyName;
        const TableJson &item = (*rows)[static_cast<size_t>(r)];
        std::string problem = parseRow(item, r, &row);
        const auto comment = item.is_object() ? item.find("comment") : item.end();
        if (problem.empty() && comment != item.end()) {
            if (comment->is_string()) {
                file.comments.text[r] = comment->get<std::string>();
            } else {
                problem = wrongMember(false, "comment", "text");
            }
        }
        if (!problem.empty()) {
            return failure("row " + std::to_string(r) + " (" + row.keyName + "): " + problem);
        }
    }
    return file;
}

TableFile readTableFile(const char *path) {
    GameFile bytes;
    const FileRead read = readWholeFile(path, MAX_TABLE_FILE, &bytes);
    const std::string name = path;
    if (read.status != READ_OK) {
        const ReadFailure failure = readFailure(name, read, "larger than 16 MiB, which no table is", EXIT_BAD_DATA);
        return TableFile{failure.code, {}, failure.message, {}};
    }
    TableFile file = parseTableText(
        std::string(reinterpret_cast<const char *>(bytes.bytes.get()), static_cast<size_t>(bytes.size)));
    if (file.status != EXIT_ALL_FOUND) {
        file.problem = name + ": " + file.problem;
    }
    return file;
}

// Writes both digits even for small values, so 0x0a gives "0a", the form parseSignature reads
// back. A length of 0 gives an empty string.
std::string hexBytes(const uint8_t *bytes, int32_t length) {
    std::string hex;
    for (int32_t i = 0; i < length; ++i) {
        if (i > 0) {
            hex += ' ';
        }
        hex += HEX[bytes[i] >> 4];
        hex += HEX[bytes[i] & 0xf];
    }
    return hex;
}

TableJson tableRowJson(const AddressSignature &row, const std::string &comment) {
    TableJson item;
    item["key"] = row.keyName;
    item["signature"] = hexBytes(row.signature, row.length);
    item["kind"] = row.kind;
    item["patches"] = TableJson::array();
    for (int32_t p = 0; p < row.patchCount; ++p) {
        item["patches"].push_back({{"position", row.patches[p].position},
                                   {"sourceRow", row.patches[p].sourceRow},
                                   {"width", row.patches[p].width},
                                   {"addend", row.patches[p].addend}});
    }
    item["addRow11"] = row.addRow11;
    if (!comment.empty()) {
        item["comment"] = comment;
    }
    return item;
}

std::string formatTableJson(const AddressTable &table, const RowComments &comments) {
    TableJson document;
    document["rows"] = TableJson::array();
    for (int32_t r = 0; r < ADDRESS_ROW_COUNT; ++r) {
        document["rows"].push_back(tableRowJson(table.rows[r], comments.text[r]));
    }
    return document.dump(2, ' ', false, TableJson::error_handler_t::replace) + "\n";
}
