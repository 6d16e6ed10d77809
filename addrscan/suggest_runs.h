// The runs of --suggest: the shortest run of bytes right before or right
// after a row's operand that is the same in every image, but for patches
// that hold earlier rows' values, and occurs once in each.
#pragma once
#include <cstdint>
#include <vector>

#include "addrscan/failures.h"
#include "addrscan/suggest_places.h"

// The shortest and longest run a new row may have.
constexpr int32_t SHORTEST_RUN = 5;
constexpr int32_t LONGEST_RUN = SIGNATURE_SLOT_SIZE;
// The largest addend a new row's patch may take: a member of a variable
// lies within this of its address.
constexpr int32_t SUGGESTED_ADDEND = 4096;

// An earlier row whose value a new row's bytes may hold: its operand's
// width and its value in each image.
struct Source {
    int32_t row;
    int32_t width;
    std::vector<uint32_t> values;
};

// One side of the operand: a run of `length` bytes right before it or
// right after it, in every image, and its patches.
struct Run {
    bool before;
    int32_t length;
    int32_t patchCount;
    SignaturePatch patches[MAX_PATCHES];
};

// The kind of a row made of the run: it reads the operand after the run
// when the run comes before it.
ExtractKind runKind(const Run &run, int32_t width);

// Where the run starts at `place`: the match of a row made of it.
int32_t runStart(const Run &run, const OperandPlace &place, int32_t width);

// The shortest run on one side (`before` the operand or after it) of the
// operand of `width` bytes at `places` (one per image), from SHORTEST_RUN
// to LONGEST_RUN bytes, whose bytes are the same in every image but for at
// most MAX_PATCHES patches from `sources` (four bytes that hold a 4-byte
// source's value, or that value plus one addend of at most SUGGESTED_ADDEND
// where the bytes change between the images; one byte that changes and
// holds a 1-byte source's low byte), and occur once in each image. Returns
// true with *run, or false with what is wrong with the longest run: a
// cause of the CAUSE_SIDE_ kinds.
bool shortestRun(const std::vector<GameImage> &images, const std::vector<OperandPlace> &places, int32_t width,
                 const std::vector<Source> &sources, bool before, Run *run, Cause *why);
