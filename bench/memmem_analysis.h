// The updater's analysis with glibc's memmem in place of findPattern: the
// yardstick for the search's speed, in the benchmark and as a program.
#pragma once
#include "analysis/address_table.h"

// findWindowNames, searching with memmem.
WindowNames memmemWindowNames(GameImage image);

// resolveAddresses (reporting nothing), searching with memmem.
AddressValues memmemResolveAddresses(GameImage image);
