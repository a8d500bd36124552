// A picture file's kind, its header checked against the pixel budget before anything is
// decoded, and the picture decoded to one grey byte a pixel (stb_image). The reader process
// (tarvel-read) runs these on untrusted pictures; every refusal says why in words for people.
#pragma once

#include <string>
#include <string_view>

#include "raster.h"

namespace tools {
namespace scan {

enum class PictureKind { Png, Jpeg, Other };

PictureKind kindOf(std::string_view head);

// What the header of a picture file says, read without decoding the picture.
struct Header {
    int width = 0;
    int height = 0;
    bool sixteenBit = false;  // a PNG of 16 bits a channel: it costs twice as much to decode
};

// The header of `bytes`; false, with `why`, when it cannot be read as a PNG or JPEG header.
bool readHeader(const std::string& bytes, Header* header, std::string* why);

// The pixels a picture counts for against the budget: 16-bit PNGs count twice.
long long budgetPixels(const Header& header);

// The picture as one byte a pixel. False, with `why`, when it cannot be decoded; `outOfMemory`
// tells a picture that needs more memory than the process may take.
bool decodeGrey(const std::string& bytes, Raster* grey, std::string* why, bool* outOfMemory);

// Why the image library refused a picture, in words for people: "the file is cut short", ...
// (its short reason, such as "outofdata", is not shown).
std::string refusalReason(const char* libraryReason);

}  // namespace scan
}  // namespace tools
