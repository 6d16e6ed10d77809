// The neighbours of an operand, a rule that every place --suggest finds is
// held to beside the others (suggest_places): what the code around the
// operand refers to, carried by the map, must be what the code around its
// place refers to. The bytes, the map's anchors among them, can hold what
// changed between two versions (a member's offset), and follow it to a
// sibling that reads another member; the calls, the addresses and the
// switch around it tell the sibling apart.
#pragma once
#include <cstdint>
#include <vector>

#include "suggest/failures.h"
#include "suggest/suggest_places.h"

// The neighbours of an operand: the nearest address that the code holds
// and the nearest call, on each side of it, within NEIGHBOUR_REACH bytes
// and in the code that runs on to it and from it (its function, no jump
// that always jumps nor return between), and the start of the switch's
// case it lies in, as far before it.
constexpr int32_t NEIGHBOUR_REACH = 64;

// Whether the operand `from` has the same neighbours at `place` in image
// `target`: each of its neighbours (the nearest address its code holds and
// the nearest call on each side) whose address the map carries into the
// target stands as far from `place` there, holding the address carried;
// and where it lies in a case of a switch whose instruction the map
// carries, the same case of the switch there starts as far before
// `place`. Code that reads another member or variable alike (a sibling,
// another case of a switch) calls other functions, refers to other data
// around it, or is another case. True where they agree or none can be
// carried; else false with *why.
bool neighboursAgree(const std::vector<SuggestImage> &versions, OperandIn from, size_t target, int64_t place,
                     Cause *why);
