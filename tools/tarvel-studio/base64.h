// Base64, as barcode bytes, pictures and files travel in the studio's JSON: the standard
// alphabet, read strictly.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace studio {

// The characters of the base64 form of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

std::string base64Encode(const std::string& bytes);
// Nothing for a text that is not base64: the standard alphabet, padding optional but, where
// present, filling the last group of four; the bits past the last byte zero.
std::optional<std::string> base64Decode(const std::string& text);

}  // namespace studio
