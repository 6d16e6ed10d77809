// Builds synthetic game images that hold chosen signature occurrences.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "analysis/address_table.h"

// Writes one occurrence of `row`'s signature at `position`, its patched
// bytes filled from `sources` (the values earlier rows resolve to), and
// `operand` where the row's kind reads its value: after the signature for
// kinds 0 and 4, before it for kinds 5 and 9. Grows the image as needed.
void writeOccurrence(std::vector<uint8_t> &image, size_t position, int32_t row, uint32_t operand,
                     const ResolvedValue *sources);

// Operands that make every row resolve to a distinct, plausible value.
extern const uint32_t SAMPLE_OPERANDS[ADDRESS_ROW_COUNT];

// A zero-filled image of `size` bytes holding every row once, with
// SAMPLE_OPERANDS, spaced 64 bytes apart from offset `start`, the two
// window names before them.
std::vector<uint8_t> sampleImage(size_t size, size_t start);

// The values resolveAddresses must give for sampleImage.
AddressValues sampleValues();

// The sample window names that sampleImage holds, NUL-terminated.
extern const char SAMPLE_CLASS[];
extern const char SAMPLE_TITLE[];
