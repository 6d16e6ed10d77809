// Arbitrary bytes as a game image: find the window names, resolve the
// addresses and format the address file, checking what must always hold.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "addressfile/address_file.h"
#include "analysis/address_table.h"

namespace {

void recordReport(void *context, const char *keyName) {
    static_cast<std::vector<std::string> *>(context)->push_back(keyName);
}

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > INT32_MAX) {
        return 0;
    }
    // An exactly sized copy, so that AddressSanitizer sees any read past it.
    std::vector<uint8_t> copy(data, data + size);
    const GameImage image = {copy.empty() ? nullptr : copy.data(), static_cast<int32_t>(size)};

    const WindowNames names = findWindowNames(image);
    size_t nameBytes = 0;
    size_t lineFeeds = 0;
    for (const WindowName &name : names.names) {
        if (name.bytes == nullptr) {
            nameBytes += 6;  // "(null)"
            continue;
        }
        check(name.bytes >= image.bytes && name.length >= 0 && name.bytes + name.length <= image.bytes + image.size);
        check(std::memchr(name.bytes, 0, static_cast<size_t>(name.length)) == nullptr);
        nameBytes += static_cast<size_t>(name.length);
        for (int32_t i = 0; i < name.length; ++i) {
            lineFeeds += name.bytes[i] == '\n';
        }
    }

    std::vector<std::string> reports;
    const AddressValues values = resolveAddresses(image, recordReport, &reports);
    // Reported exactly the rows left NOT_FOUND, in row order.
    std::vector<std::string> notFound;
    for (int32_t row = 0; row < ADDRESS_ROW_COUNT; ++row) {
        if (values.values[row] == NOT_FOUND) {
            notFound.push_back(ADDRESS_SIGNATURES[row].keyName);
        }
    }
    check(reports == notFound);

    const std::string file = formatAddressFile(names, values);
    // The fixed part is 570 bytes with two empty names; "(null)" counted above.
    check(file.size() == 570 + nameBytes + lineFeeds);
    return 0;
}
