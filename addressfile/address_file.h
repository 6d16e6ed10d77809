// The SWRSAddr.ini that the companion tool reads, and its writer.
#pragma once
#include <string>

#include "analysis/address_table.h"

struct Platform;

// File name of the address file, in the current directory.
extern const char16_t ADDRESS_FILE_NAME[];

// Returns the exact bytes of the address file: the [SWRSName] section with
// both window names ("(null)" for one not found), an empty line, and the
// [SWRSAddress] section with the fifteen values as 0x%08x under the key
// names of `table` (the updater's own, unless a tool gives another). Every
// line ends in CR LF, and every LF byte inside a name is written as CR LF.
std::string formatAddressFile(const WindowNames &names, const AddressValues &values,
                              const AddressTable &table = ADDRESS_TABLE);

// Returns true when the file holds exactly `content`: it has that size and
// can be read whole. A file of another size is not read.
bool fileHolds(const Platform &platform, const char16_t *path, const std::string &content);

// Replaces SWRSAddr.ini in the current directory with the formatted content,
// whole or not at all; a file that already holds exactly that content is
// left untouched. Returns 0 when the file holds the content afterwards, 1
// when it could not be replaced and was left as it was.
int writeAddressFile(const Platform &platform, const WindowNames &names, const AddressValues &values);
