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

// Below this length, a run must have no near copy: no other place in any
// image that differs from it in one byte only, where the code of a
// sibling stands, which the next release may make exact.
constexpr int32_t MARGIN_LENGTH = 8;

// A run made on one side of the operand, or why none can be.
struct SideRun {
    bool made;
    Run run;
    Cause why;  // of the CAUSE_SIDE_ kinds
};

// The shortest run on each side of the operand of `width` bytes at `places`
// (one per image), before it and after it, from SHORTEST_RUN to LONGEST_RUN
// bytes, whose bytes are the same in every image but for at most
// MAX_PATCHES patches from `sources` (four bytes that hold a 4-byte
// source's value, or that value plus one addend of at most SUGGESTED_ADDEND
// where the bytes change between the images; one byte that changes and
// holds a 1-byte source's low byte), that occur once in each image and,
// with `margin`, below MARGIN_LENGTH bytes, have no near copy in any. For
// the longest run that cannot be made, what is wrong with it.
void shortestRuns(const std::vector<GameImage> &images, const std::vector<OperandPlace> &places, int32_t width,
                  const std::vector<Source> &sources, bool margin, SideRun *before, SideRun *after);
