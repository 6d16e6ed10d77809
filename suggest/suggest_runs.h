// The runs of --suggest: the shortest run of bytes right before or right
// after a row's operand that is the same in every image, but for patches
// that hold earlier rows' values, and occurs once in each.
#pragma once
#include <cstdint>
#include <vector>

#include "suggest/failures.h"
#include "suggest/suggest_places.h"

// The shortest and longest run a new row may have.
constexpr int32_t SHORTEST_RUN = 5;
constexpr int32_t LONGEST_RUN = SIGNATURE_SLOT_SIZE;
// The largest addend a new row's patch may take: a member of a variable
// lies within this of its address. Farther off, the bytes name another
// variable (an import's slot 2 KiB past a zeroed variable, as a linker
// lays out the sections), which only happened to move with it in the
// images given.
constexpr int32_t SUGGESTED_ADDEND = 256;
// The lowest value that may be a variable's address, and take an addend:
// Windows maps nothing in a process's first 64 KiB. A smaller value is an
// offset (a structure's member, a count), and two offsets that moved by
// one distance in the images given are tied by nothing in the next.
constexpr uint32_t LOWEST_ADDRESS = 0x10000;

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
// sibling stands, which the next release may make exact. Its patches do
// not count: they hold values that change with every release. Where the
// run, with the bytes that move with other code left out, stands once in
// every image, every near copy differs from it in a byte that does not
// move: code that differs, which the next release does not make the same
// by moving code, and no margin (suggest.cpp, for the runs of address
// rows without patches).
constexpr int32_t MARGIN_LENGTH = 8;
// A row whose value nothing checks (an offset, a byte) is held to it at
// every length: a run that stands once only by one byte stands in code
// written several times (inlined, unrolled, alike siblings), where the
// next release's choice of registers makes a copy exact at any length,
// and a wrong match of such a row reads another member, and nothing says
// so. Longer than any run.
constexpr int32_t OFFSET_MARGIN_LENGTH = LONGEST_RUN + 1;

// The bytes of a run but its patches': what the margin is held to.
int32_t fixedBytes(const Run &run);

// The runs that can be made on one side of the operand, shortest first, or
// why none can be.
struct SideRun {
    bool made;
    // Without the margin, the shortest; with it, every one from the
    // shortest on up to the first as long as the row's margin, whose
    // near copies are to be counted (countNearCopies).
    std::vector<Run> candidates;
    Cause why;  // of the CAUSE_SIDE_ kinds
};

// What one pass over the images finds of the shortest runs on one side of
// an operand, per image: the occurrences of the run of SHORTEST_RUN bytes
// (by the run's end before the operand, by its start after it), or that
// they are too many to list.
struct SideLists {
    std::vector<std::vector<int32_t>> occurrences;
    std::vector<bool> crowded;
};

// A row's operand: its place in each image, and its width.
struct RowPlaces {
    std::vector<OperandPlace> places;
    int32_t width;
};

// The margin of a row's runs: MARGIN_LENGTH where its value is an address
// (4 bytes, LOWEST_ADDRESS or more in every image), else
// OFFSET_MARGIN_LENGTH.
int32_t marginOf(const RowPlaces &row);

// The lists of both sides of one row's operand, before it and after it.
struct RunLists {
    RowPlaces row;
    SideLists sides[2];
};

// The lists of every row in `rows`, in one pass over each image for them
// all.
std::vector<RunLists> listRuns(const std::vector<GameImage> &images, const std::vector<RowPlaces> &rows);

// The terms a row's runs are made on: the earlier rows whose values its
// patches may hold, and whether the margin against near copies holds.
struct RunTerms {
    std::vector<Source> sources;
    bool margin;
    // The maps of data of the first image onto each other (null for the
    // first, or where there is none): an addend joins one object only
    // (oneObject), in every one of them.
    std::vector<const DataMap *> data;
};

// The runs made on both sides of an operand.
struct BothSides {
    SideRun before;
    SideRun after;
};

// The shortest run on each side of the operand of `row`, before it and
// after it, from SHORTEST_RUN to LONGEST_RUN bytes, whose bytes are the same
// in every image but for at most MAX_PATCHES patches from `terms.sources`
// (four bytes that hold a 4-byte source's value, or that value plus one
// addend of at most SUGGESTED_ADDEND where the bytes change between the
// images, within one object by every map of data; one byte that changes
// and holds a 1-byte source's low byte), and
// that occurs once in each image; from the `lists` listRuns made at these
// places. With `terms.margin`, the longer ones up to its margin too. For
// the longest run that cannot be made, what is wrong with it.
BothSides shortestRuns(const std::vector<GameImage> &images, const RowPlaces &row, const RunTerms &terms,
                       const RunLists &lists);

// A run at a row's places.
struct RunAt {
    RowPlaces row;
    Run run;
};

// The runs on the side of `run` (one without patches) beside the row's
// operand, from its length on, as long as there is room and the bytes are
// the same in every image, up to LONGEST_RUN: those a longer row of that
// side could be. None where `run` has patches.
std::vector<Run> sameRunsFrom(const std::vector<GameImage> &images, const RowPlaces &row, const Run &run);

// Whether each run at its row's places (a run without patches) stands more
// than once in an image once the bytes that move with other code are left
// out (`masked`: the images as the map reads them, empty for an image with
// nothing decoded): it stands once only by them, and where the next
// release moves them, as a callee or a variable moves, it may stand at a
// sibling.
std::vector<bool> standsOnlyByMovingBytes(const std::vector<GameImage> &masked, const std::vector<RunAt> &runs);

// For each run, in each image, how many places agree with it (as it stands
// there) in all its bytes but one at most: 1 where it has no near copy. One
// pass over each image for them all.
std::vector<std::vector<int32_t>> countNearCopies(const std::vector<GameImage> &images,
                                                  const std::vector<RunAt> &runs);

// Where each run's near copy stands, in the image its cause names: the
// first place, but the run's own, whose bytes differ from the run's there
// in one byte only; set into causes[k]->run.place. One pass over each
// image for them all.
void locateNearCopies(const std::vector<GameImage> &images, const std::vector<RunAt> &runs,
                      const std::vector<Cause *> &causes);
