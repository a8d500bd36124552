// What the plug-in tells the host besides files and memory: console output (service 4 on the
// console descriptor), beep sequences (service 17) and the registration of its API table
// (service 16).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "faults.h"
#include "request.h"

namespace tarvel {

class Devices {
  public:
    // `initValue` is the value init_plugin is given, which registration must pass on.
    Devices(std::uint32_t initValue, Faults& faults) : initValue_(initValue), faults_(faults) {}

    std::int32_t console(Request& request);
    std::int32_t beep(Request& request);
    std::int32_t registerApis(Request& request);

    std::string takeConsole();
    // "error", "menu", or the six words "a,b,c,d,e,f".
    std::vector<std::string> takeBeeps();
    // The address of the API table registered last, 0 when none is.
    std::uint64_t apis() const { return apis_; }
    void forgetApis() { apis_ = 0; }

  private:
    std::uint32_t initValue_;
    Faults& faults_;
    std::string console_;
    std::vector<std::string> beeps_;
    std::uint64_t apis_ = 0;
};

}  // namespace tarvel
