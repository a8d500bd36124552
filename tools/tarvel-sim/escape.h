// The escapes of a step's TEXT: \n, \r, \t, \\ and \xHH; every other byte stands for itself.
#pragma once

#include <string>

namespace sim {

// Decodes `text` into `bytes`. False, with `error` saying what is wrong, for a backslash that
// starts none of the escapes.
bool decodeEscapes(const std::string& text, std::string& bytes, std::string& error);

}  // namespace sim
