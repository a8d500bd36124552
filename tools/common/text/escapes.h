// The escapes of texts that integrators type: \n, \r, \t, \\ and \xHH, every other byte standing
// for itself; and the reverse, bytes shown with their control characters made visible.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

// Resolves the escapes of `text`. `extra` lists further characters that a backslash may escape
// (each then stands for itself). Nothing, with `error` saying why, for a malformed escape.
std::optional<std::string> unescape(std::string_view text, std::string_view extra,
                                    std::string* error);

// The bytes with every control character, backslash and byte above 7E written as an escape, so
// that the text can be read on a terminal and typed back.
std::string visible(std::string_view bytes);

}  // namespace tools
