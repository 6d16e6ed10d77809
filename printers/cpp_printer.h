// The C++ printer: a row as analysis/address_table.cpp writes it.
#pragma once
#include <string>

#include "analysis/address_table.h"

// A row as analysis/address_table.cpp writes it, ready to paste.
std::string rowInitializer(const AddressSignature &row);
