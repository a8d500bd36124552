// The simulator's JSON report lines: members in the order added, one line each.
#include "json.h"

#include "text/unit_text.h"

namespace sim {

JsonObject jsonText(const std::vector<std::uint16_t>& units) {
    return tools::utf8OfUnits(units);
}

JsonObject jsonText(const std::string& bytes) {
    return tools::utf8OfBytes(bytes);
}

std::string jsonLine(const JsonObject& object) {
    // nlohmann writes five control characters as short escapes (\n ...) and DEL as it is; the
    // report writes every one of them as \u00XX, as it writes the other control characters.
    const std::string dumped =
        object.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    std::string line;
    line.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const char c = dumped[i];
        if (c == 0x7F) {
            line += "\\u007f";
            continue;
        }
        if (c != '\\' || i + 1 == dumped.size()) {
            line += c;
            continue;
        }
        const char escaped = dumped[++i];
        switch (escaped) {
            case 'b':
                line += "\\u0008";
                break;
            case 't':
                line += "\\u0009";
                break;
            case 'n':
                line += "\\u000a";
                break;
            case 'f':
                line += "\\u000c";
                break;
            case 'r':
                line += "\\u000d";
                break;
            default:  // \" \\ and \uXXXX as they are
                line += c;
                line += escaped;
        }
    }
    return line;
}

}  // namespace sim
