// One JSON object on one line, its members in the order they are added. Strings carry one
// character per code unit (or byte); control characters and everything outside printable
// ASCII are written as \u escapes, so the line itself is plain ASCII.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class JsonObject {
  public:
    JsonObject& number(const char* key, long long value);
    JsonObject& text(const char* key, const std::string& bytes);
    JsonObject& text(const char* key, const std::vector<std::uint16_t>& units);
    JsonObject& texts(const char* key, const std::vector<std::string>& items);
    std::string line() const { return body_ + "}"; }

  private:
    void key(const char* name);
    std::string body_ = "{";
};

// A JSON string literal holding the code units.
std::string jsonString(const std::vector<std::uint16_t>& units);

}  // namespace sim
