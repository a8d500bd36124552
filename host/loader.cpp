// The descriptor check, shared by every loader.
#include "loader.h"

#include <cstring>

namespace tarvel {

std::string descriptorFault(const DescriptorImage& descriptor) {
    if (::strnlen(descriptor.name, 64) != sizeof PluginName - 1 ||
        std::memcmp(descriptor.name, PluginName, sizeof PluginName - 1) != 0) {
        return "its name is not \"" + std::string(PluginName) + "\"";
    }
    if (descriptor.one != 1) {
        return "the word after its name is not 1";
    }
    if (descriptor.init == 0 || descriptor.cleanup == 0) {
        return "it lacks its start or stop function";
    }
    return "";
}

}  // namespace tarvel
