/*
 * Converts code page 932 to UTF-8 with iconv, writing to the caller's string only once the whole
 * input is converted.
 */
#include <iconv.h>

#include "platform/text.h"

bool codePage932ToUtf8(const uint8_t *bytes, int32_t length, std::string *utf8) {
    iconv_t converter = iconv_open("UTF-8", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string in(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length));
    // One byte can grow to three, as a half-width katakana does; the extra byte keeps `out` from
    // being empty.
    std::string out(in.size() * 3 + 1, '\0');
    char *inCursor = &in[0];
    char *outCursor = &out[0];
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    const size_t result = iconv(converter, &inCursor, &inLeft, &outCursor, &outLeft);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) {
        return false;
    }
    out.resize(out.size() - outLeft);
    *utf8 = out;
    return true;
}
