// A map of one image onto the next version of it: where the bytes at an
// offset of the first went in the second, or that the map cannot tell. Its
// anchors are runs of MAP_RUN bytes that occur once in each image; sorted
// by their offset in the first, the longest chain of them whose offsets in
// the second rise is where the code went, refined where two of them
// disagree (as a diff refines its gaps). Code that moved past other code
// falls out of the chain; where its anchors, left out, moved together by
// one distance over a stretch that the chain leaves silent in both images,
// the map tells that stretch apart from the chain; where the bytes between
// two anchors of one distance are the same in both images, the map tells
// them all. The map reads the bytes it is given: --suggest gives it the
// images with the bytes that move with other code zeroed
// (report/instructions.h).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "analysis/image_search.h"
#include "search/image_sections.h"

// The length of an anchor.
constexpr int32_t MAP_RUN = 12;
// The farthest an offset may lie from the anchor on each side of it.
constexpr int32_t MAP_REACH = 512;
// The runs that may be anchors, chosen by their content, so that both
// images choose the same runs: every run of images up to MAP_EVERY_RUN
// bytes, one in 2, 4, ... up to MAP_SPARSEST of larger ones, about as many
// as such an image has runs. Where anchors are dense, near-identical code
// (sibling functions, whose runs may pair with the wrong sibling) keeps
// enough anchors of its own to stay where it went.
constexpr int64_t MAP_EVERY_RUN = 2 << 20;
constexpr uint32_t MAP_SPARSEST = 32;
// Where two neighbouring anchors of the chain moved by different distances
// or (in an image where every run may be an anchor) lie more than
// MAP_REACH apart, and no more than MAP_GAP bytes in each image, the runs
// that occur once in that gap of each image are anchors too (the longest
// chain of them), as a diff matches the lines that are unique within a
// gap; and so again in the gaps that this leaves, for MAP_REFINE rounds.
constexpr int32_t MAP_GAP = 16 << 10;
constexpr int32_t MAP_REFINE = 2;
// A gap's anchors count only in stretches of neighbours that moved by one
// distance and cover this many bytes.
constexpr int32_t MAP_GAP_STRETCH = 2 * MAP_RUN;

// The map refined by what the code refers to: between two anchors of the
// chain that moved by different distances or lie more than MAP_REACH
// apart, within a gap of at most KEY_GAP bytes on each side, the runs of
// KEY_RUN bytes that occur once in that gap of each image are anchors too
// (the longest chain of them, in stretches of KEY_STRETCH bytes), the
// images read as keys: with every address and every call's target that
// the code holds written in its 4 bytes, the first image's carried to
// where they went in the second (search/data_map.h), so that two pieces
// of code are alike only where they refer to the same data and call the
// same functions; and so again in the gaps that this leaves, for
// KEY_REFINE rounds. Raw addresses are no evidence: code whose variables
// moved by the length of one sibling reads alike with the sibling's.
constexpr int32_t KEY_RUN = 8;
constexpr int32_t KEY_STRETCH = KEY_RUN;
constexpr int32_t KEY_GAP = 64 << 10;
constexpr int32_t KEY_REFINE = 4;

// One anchor of the chain: where its run starts in each image, and its
// bytes (MAP_RUN, or KEY_RUN for one of a gap refined by what the code
// refers to; up to the next anchor where the gap after it went as it was:
// withEqualGaps).
struct MapAnchor {
    int32_t from;
    int32_t to;
    int32_t length;
};

// A stretch of the first image whose bytes the map tells went, all moved
// by one distance: `length` bytes at `from` went to `to`.
struct MapStretch {
    int32_t from;
    int32_t to;
    int32_t length;
};

// Code moved past other code: the anchors the chain left out, told as
// stretches where those of one distance, each within MAP_REACH of the
// next, cover MAP_MOVED bytes or more, taken in their order (a block that
// moved with changes inside it is pieces one after the other). A stretch
// counts where it lies, in both images, in one gap of what the chain
// tells, no other overlaps it, and it, or with it the other pieces in
// that pair of gaps that rise in both images one after the other (of such
// pieces, those that cover the most; a piece that crosses them is alone),
// fills at least a MAP_MOVED_SHARE of the gap on each side: a function
// that changed places with its neighbour, a block of functions that moved
// as one. A block that fills its share on one side alone may fill it on
// the other with the other such blocks in that gap: functions gathered
// from several places into one, or scattered from one place to several,
// as when their source is reordered. Where two pieces overlap, the bytes
// there are neither's. A short piece alike amid a long stretch that
// changed is too often one of near-identical functions (instances of one
// template) matched with another's; a stretch claimed twice is no one's.
constexpr int32_t MAP_MOVED = 2 * MAP_RUN;
constexpr int32_t MAP_MOVED_SHARE = 3;

struct ImageMap {
    std::vector<MapAnchor> chain;   // `from` and `to` both rising
    std::vector<MapStretch> moved;  // rising in `from`
};

// The map of `from` onto `to`: the chain of anchors, from one pass over
// each image (the images in parts, each on a thread of its own).
ImageMap buildImageMap(GameImage from, GameImage to);

// The map refined by the keys of the two images (KEY_RUN).
ImageMap refineByKeys(const ImageMap &map, GameImage fromKeys, GameImage toKeys);

// Code that went as it was between two anchors of the chain farther apart
// than MAP_REACH: where the two moved by one distance and the bytes from
// the end of the first to the start of the next are the same in both
// images, as the map reads them. Sibling functions, alike but for what
// they refer to, leave no anchor of their own, and a block of them that
// went as it was is such a gap; so are siblings of one length that
// changed places, which the bytes without what they refer to cannot tell
// apart (report/instructions.h holds each gap to its references first).
// Each gap: its bytes in the first image, and where they stand in the
// second, rising.
std::vector<MapStretch> equalGaps(const ImageMap &map, GameImage from, GameImage to);
// The map with `gaps` (of equalGaps) told too: the anchor before each
// lengthened up to the next. The moved stretches that lie in them fall
// away.
ImageMap withEqualGaps(ImageMap map, const std::vector<MapStretch> &gaps, int64_t fromSize, int64_t toSize);

// Where the byte at `offset` of the first image went in the second: where
// the nearest anchors of the chain on its two sides, the one at or before
// it and the one after it, each within MAP_REACH bytes, moved by the same
// distance, or where it lies inside the anchor before it and, in both
// images, before the next; or inside a stretch of code that moved past
// other code. True with *mapped, or false where the map cannot tell.
bool mapOffset(const ImageMap &map, int64_t offset, int64_t *mapped);
// The same the other way: where the byte at `offset` of the second image
// came from in the first.
bool mapOffsetBack(const ImageMap &map, int64_t offset, int64_t *mapped);

// Where mapOffset tells: its stretches, rising, each as long as it goes
// on with one distance. Offsets outside them the map cannot tell.
std::vector<MapStretch> toldStretches(const ImageMap &map);

// The guard of a place: the bytes of the operand's own instruction before
// its displacement or immediate (its prefixes, opcode, ModR/M and SIB, as
// decoded: report/instructions.h), as far before the operand, must stand
// as far before its place in the other image, and those after the operand
// to the instruction's end (an immediate after a displacement) right after
// it, or the place moves to the one place within GUARD_REACH bytes where
// they do (a guard of two bytes or more only): a store of another constant
// at the place is another statement, the same store beside it the
// operand's own. Where the instruction is not known, the GUARD_LENGTH
// bytes right before the operand.
constexpr int32_t GUARD_LENGTH = 2;
constexpr int32_t GUARD_REACH = 16;
constexpr int32_t GUARD_MOST = 8;

// A guard: its bytes, and how far before the operand the first stands;
// and the bytes that stand right after the operand.
struct Guard {
    int32_t back;
    int32_t length;
    uint8_t bytes[GUARD_MOST];
    int32_t afterLength;
    uint8_t after[GUARD_MOST];
};

// The guard of the operand at `operand` where its instruction is not
// known: the GUARD_LENGTH bytes right before it (fewer at the image's
// start).
Guard bytesBefore(GameImage image, int64_t operand);

// Holds `place`, in `to`, of an operand of `width` bytes to `guard`.
// Returns how many places stand there: 1 with *place set to it (the place
// itself where the guard's bytes stand there), else 0, or 2 and more
// within GUARD_REACH bytes, *place left as it was.
int32_t guardPlace(const Guard &guard, int32_t width, GameImage to, int64_t *place);

// Where the operand of `width` bytes at `operand` of the first image went
// in the second: where the map puts it, held to its guard. True with
// *place, or false where the map cannot tell or the guard finds no one
// place.
bool mapOperand(const ImageMap &map, const Guard &guard, GameImage to, int64_t operand, int32_t width,
                int64_t *place);

// Where the variable at `address` of the first image went in the second:
// where the address lies in a section's bytes from the file of the first
// (`fromSections`), the map carries its offset, and the second holds that
// offset in a section's bytes too (`toSections`). True with *mapped, the
// address there; false where the address is no such place of the first
// (an offset, or zeroed data with no bytes in the file), either image is
// no PE file, or the map cannot tell.
bool mapAddress(const ImageMap &map, const ImageSections &fromSections, const ImageSections &toSections,
                uint32_t address, uint32_t *mapped);

// An address inside the image that an instruction holds whole: where its
// 4 bytes stand, and the address; and the instruction, where it is known:
// how far before the 4 bytes it starts, and its length (0 where unknown).
struct CodeReference {
    int64_t offset;
    uint32_t address;
    int32_t before;
    int32_t length;
};

// The reference of `list` (in offset order) whose 4 bytes stand at `at`,
// or null.
const CodeReference *referenceAt(const std::vector<CodeReference> &list, int64_t at);
