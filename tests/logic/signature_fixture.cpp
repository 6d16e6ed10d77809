/*
 * Builds byte images in which the table's signatures and operands stand at known offsets, and the
 * values to expect from them. sampleImage places the two window names, then has writeOccurrence
 * put each row in its own slot. sampleValues starts from the same SAMPLE_OPERANDS, so an operand
 * changed there changes both image and expectation.
 */
#include "tests/logic/signature_fixture.h"

#include <cstring>

void writeOccurrence(std::vector<uint8_t> &image, size_t position, int32_t row, uint32_t operand,
                     const ResolvedValue *sources) {
    const AddressSignature &entry = ADDRESS_TABLE.rows[row];
    // Patched here independently of the analysis, so that the tests check
    // its patching rather than repeat it.
    uint8_t signature[SIGNATURE_SLOT_SIZE];
    std::memcpy(signature, entry.signature, sizeof signature);
    for (int32_t i = 0; i < entry.patchCount; ++i) {
        const SignaturePatch &patch = entry.patches[i];
        const uint32_t value = static_cast<uint32_t>(sources[patch.sourceRow]);
        for (int32_t b = 0; b < patch.width; ++b) {
            signature[patch.position + b] = static_cast<uint8_t>(value >> (8 * b));
        }
    }
    const int32_t width = (entry.kind == 4 || entry.kind == 9) ? 1 : 4;
    const bool before = entry.kind == 5 || entry.kind == 9;
    // With an operand before the signature, `position` must be at least `width`, or the unsigned
    // subtraction wraps. Kind 9 at position 200 puts its byte at 199; kind 0 with length 7 puts
    // its four at 207 to 210.
    const size_t operandAt = before ? position - static_cast<size_t>(width) : position + entry.length;
    const size_t end = position + static_cast<size_t>(entry.length) + (before ? 0 : static_cast<size_t>(width));
    // Growing comes before any pointer into the image is taken, since resize may move the bytes.
    if (image.size() < end) {
        image.resize(end);
    }
    std::memcpy(&image[position], signature, static_cast<size_t>(entry.length));
    for (int32_t b = 0; b < width; ++b) {
        image[operandAt + static_cast<size_t>(b)] = static_cast<uint8_t>(operand >> (8 * b));
    }
}

const uint32_t SAMPLE_OPERANDS[ADDRESS_ROW_COUNT] = {
    0x008855c4, 0x00885680, 0x00884f20, 0x00886cf0, 0x00886d00, 0x008a0044, 0x0c, 0x10,
    0x00000088, 0x04,       0x38,       0x00000300, 0x08,       0x10,       0x00000194,
};

const char SAMPLE_CLASS[] = "th123_110a";
// 東方非想天則 ～ 超弩級ギニョルの謎を追え Ver1.10a, in code page 932
const char SAMPLE_TITLE[] =
    "\x93\x8c\x95\xfb\x94\xf1\x91\x7a\x93\x56\x91\xa5\x20\x81\x60\x20\x92\xb4\x9c\x57\x8b\x89"
    "\x83\x4d\x83\x6a\x83\x87\x83\x8b\x82\xcc\x93\xe4\x82\xf0\x92\xc7\x82\xa6\x20\x56\x65\x72"
    "1.10a";

AddressValues sampleValues() {
    AddressValues values = {};
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        values.values[row] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[row]);
    }
    // Row 12 becomes 0x08 + 0x300 = 0x308 and row 13 becomes 0x10 + 0x300 = 0x310.
    values.values[12] += values.values[11];
    values.values[13] += values.values[11];
    return values;
}

std::vector<uint8_t> sampleImage(size_t size, size_t start) {
    std::vector<uint8_t> image(size, 0);
    // These copies do not grow the image, so `size` must already cover both names, each with its
    // final NUL.
    std::memcpy(&image[start], SAMPLE_CLASS, sizeof SAMPLE_CLASS);
    std::memcpy(&image[start + 32], SAMPLE_TITLE, sizeof SAMPLE_TITLE);
    // Patches read the values of earlier rows; rows 12 and 13 are adjusted
    // only after their search, so their raw operands are what is written.
    ResolvedValue sources[ADDRESS_ROW_COUNT];
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        sources[row] = static_cast<ResolvedValue>(SAMPLE_OPERANDS[row]);
    }
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        // Row 3 starts at start + 128 + 192 = start + 320. An operand that precedes its signature
        // takes the last bytes of the slot before.
        writeOccurrence(image, start + 128 + 64 * static_cast<size_t>(row), row, SAMPLE_OPERANDS[row], sources);
    }
    return image;
}
