// Fuzz target: a picture file's checks before and while it is decoded, as the reader process
// runs them (tools/common/image/picture_decode.h). Whatever the bytes, a PNG or JPEG either has
// a header of dimensions that are not negative, whose pixel count against the budget is exact
// (16-bit PNGs twice), or is refused with one printable line that starts "the picture cannot
// be decoded: " and gives the reason in words, never the image library's short code; a picture
// of a header within a small budget decodes to exactly the header's dimensions, one byte a
// pixel, or is refused the same way, and never for want of memory.
#include <stb_image.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "broken_rule.h"
#include "image/picture_decode.h"

namespace {

namespace scan = tools::scan;

// Pictures of at most this many budget pixels are decoded too: enough for every path of the
// decoder, and a bounded time and memory for each input.
constexpr long long DecodeBudget = 1LL << 20;

using fuzz::broken;
using fuzz::check;

void checkRefusal(const std::string& why) {
    const std::string prefix = "the picture cannot be decoded: ";
    check(why.compare(0, prefix.size(), prefix) == 0 && why.size() > prefix.size(),
          "a refusal without its reason", why);
    for (const char c : why) {
        check(c >= 0x20 && c < 0x7F, "a refusal that is not one printable line", why);
    }
    const char* code = stbi_failure_reason();
    if (code != nullptr && code[0] != '\0') {
        check(why.find(code) == std::string::npos, "the image library's code shown", why);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (scan::kindOf(bytes) == scan::PictureKind::Other) {
        return 0;  // refused before its header is looked at
    }
    scan::Header header;
    std::string why;
    if (!scan::readHeader(bytes, &header, &why)) {
        checkRefusal(why);
        return 0;
    }
    const std::string dims = std::to_string(header.width) + " x " + std::to_string(header.height);
    check(header.width >= 0 && header.height >= 0, "negative dimensions", dims);
    check(scan::budgetPixels(header) ==
              static_cast<long long>(header.width) * header.height * (header.sixteenBit ? 2 : 1),
          "the budget's count is not the header's", dims);
    if (scan::budgetPixels(header) > DecodeBudget) {
        return 0;
    }
    tools::Raster grey;
    bool outOfMemory = false;
    if (!scan::decodeGrey(bytes, &grey, &why, &outOfMemory)) {
        checkRefusal(why);
        check(!outOfMemory, "a small picture out of memory", dims);
        return 0;
    }
    check(grey.width == header.width && grey.height == header.height,
          "decoded to other dimensions than its header's",
          dims + " against " + std::to_string(grey.width) + " x " + std::to_string(grey.height));
    check(grey.pixels.size() ==
              static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height),
          "not one byte a pixel", dims);
    return 0;
}
