// Picture files checked and decoded with stb_image, whose refusals are put in words for people.
#include "picture_decode.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tools {
namespace scan {
namespace {

// The image library's reasons for refusing a picture, and what they mean to the person who sent
// it. A reason not listed (the library's many ways of saying "corrupt") is a damaged file.
struct Reason {
    const char* library;
    const char* words;
};
constexpr Reason Reasons[] = {
    {"outofdata", "the file is cut short"},
    {"read past buffer", "the file is cut short"},
    {"not enough pixels", "the file is cut short: it holds fewer pixels than its header says"},
    {"no IDAT", "the file holds no pixels"},
    {"outofmem", "it needs more memory than a reader may take"},
    {"too large", "it is larger than the decoder can take"},
    {"0-pixel image", "its header gives it no pixels"},
    {"0 width", "its header gives it no pixels"},
    {"invalid width", "its header gives it no pixels"},
    {"1/2/4/8/16-bit only", "its bit depth is not one a PNG may have"},
    {"only 8-bit", "only JPEG pictures of 8 bits a sample are read"},
    {"no header height", "a JPEG picture whose height comes after its pixels is not read"},
    {"bad png sig", "it is not a PNG file"},
    {"no SOI", "it is not a JPEG file"},
};

std::string cannotDecode(const char* reason) {
    return "the picture cannot be decoded: " + refusalReason(reason);
}

std::uint32_t bigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        n = n << 8 | static_cast<unsigned char>(bytes[at + k]);
    }
    return n;
}

// Whether every part (chunk) of a PNG file lies within the file, up to its last part. The image
// library takes room for a part's claimed length before it reads the part: a file of a hundred
// bytes claiming a gigabyte would be refused for want of memory, not as the short file it is.
bool pngPartsWithin(const std::string& bytes) {
    std::size_t at = 8;  // past the signature
    while (bytes.size() - at >= 8) {
        const std::uint32_t length = bigEndian(bytes, at);
        if (length > bytes.size() - at - 8 || bytes.size() - at - 8 - length < 4) {
            return false;  // its data or its checksum past the end
        }
        if (bytes.compare(at + 4, 4, "IEND") == 0) {
            return true;
        }
        at += 12 + std::size_t{length};
    }
    return false;  // the file ends before its last part
}

}  // namespace

std::string refusalReason(const char* libraryReason) {
    const char* reason = libraryReason != nullptr ? libraryReason : "";
    for (const Reason& r : Reasons) {
        if (std::strcmp(r.library, reason) == 0) {
            return r.words;
        }
    }
    // Among them an unknown part of a PNG file, which the library names by the part's four bytes:
    // nothing at all when the file ends where the next part should start.
    return "the file is damaged or cut short";
}

PictureKind kindOf(std::string_view head) {
    if (head.size() >= 8 && head.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        return PictureKind::Png;
    }
    if (head.size() >= 3 && head.compare(0, 3, "\xFF\xD8\xFF") == 0) {
        return PictureKind::Jpeg;
    }
    return PictureKind::Other;
}

bool readHeader(const std::string& bytes, Header* header, std::string* why) {
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int length = static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    int channels = 0;
    if (stbi_info_from_memory(data, length, &header->width, &header->height, &channels) != 1) {
        // The library refuses a PNG header of more pixels than it can count: its dimensions
        // are read here then, from where a PNG file keeps them.
        if (kindOf(bytes) == PictureKind::Png && bytes.size() >= 25 &&
            bytes.compare(12, 4, "IHDR") == 0) {
            header->width =
                static_cast<int>(std::min<std::uint32_t>(bigEndian(bytes, 16), INT32_MAX));
            header->height =
                static_cast<int>(std::min<std::uint32_t>(bigEndian(bytes, 20), INT32_MAX));
            header->sixteenBit = bytes[24] == 16;
            return true;
        }
        *why = cannotDecode(stbi_failure_reason());
        return false;
    }
    header->sixteenBit = stbi_is_16_bit_from_memory(data, length) == 1;
    return true;
}

long long budgetPixels(const Header& header) {
    return static_cast<long long>(header.width) * header.height * (header.sixteenBit ? 2 : 1);
}

bool decodeGrey(const std::string& bytes, Raster* grey, std::string* why, bool* outOfMemory) {
    *outOfMemory = false;
    if (kindOf(bytes) == PictureKind::Png && !pngPartsWithin(bytes)) {
        *why = cannotDecode("outofdata");
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)),
                              &width, &height, &channels, 1),
        stbi_image_free);
    if (!pixels) {
        const char* reason = stbi_failure_reason();
        *outOfMemory = reason != nullptr && std::strcmp(reason, "outofmem") == 0;
        // The library does not always say it ran out of memory: a picture whose header it reads
        // fails for want of memory when the memory its pixels take cannot be had now.
        Header header;
        std::string ignored;
        if (!*outOfMemory && readHeader(bytes, &header, &ignored)) {
            void* room = std::malloc(static_cast<std::size_t>(budgetPixels(header)) * 8);
            *outOfMemory = room == nullptr;
            std::free(room);
        }
        *why = cannotDecode(reason);
        return false;
    }
    grey->width = width;
    grey->height = height;
    grey->pixels.assign(pixels.get(), pixels.get() + static_cast<std::size_t>(width) *
                                                         static_cast<std::size_t>(height));
    return true;
}

}  // namespace scan
}  // namespace tools
