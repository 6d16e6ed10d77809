// glibc's memmem as the updater's search: the yardstick for the search's
// speed, in the benchmark and as a program.
#pragma once
#include "analysis/image_search.h"

// memmem, as a PatternSearch for findWindowNames and resolveAddresses.
extern const PatternSearch MEMMEM_SEARCH;
