#include "json.h"

#include "shared/code_units.h"

namespace sim {

std::string jsonString(const std::vector<std::uint16_t>& units) {
    static const char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const std::uint16_t u : units) {
        if (u == '"' || u == '\\') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u >= 0x20 && u < 0x7F) {
            out += static_cast<char>(u);
        } else {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += hex[(u >> shift) & 0xF];
            }
        }
    }
    return out + "\"";
}

void JsonObject::key(const char* name) {
    if (body_.size() > 1) {
        body_ += ',';
    }
    body_ += '"';
    body_ += name;
    body_ += "\":";
}

JsonObject& JsonObject::number(const char* name, long long value) {
    key(name);
    body_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::text(const char* name, const std::string& bytes) {
    return text(name, vell::units(bytes));
}

JsonObject& JsonObject::text(const char* name, const std::vector<std::uint16_t>& units) {
    key(name);
    body_ += jsonString(units);
    return *this;
}

JsonObject& JsonObject::texts(const char* name, const std::vector<std::string>& items) {
    key(name);
    body_ += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) {
            body_ += ',';
        }
        body_ += jsonString(vell::units(items[i]));
    }
    body_ += ']';
    return *this;
}

}  // namespace sim
