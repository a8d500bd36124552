// The plug-in's configuration file as the tests see it: its name, and putting it in place (or
// taking it away) before a start-up.
#pragma once

#include <optional>
#include <string>

#include "host.h"

namespace support {

// Written out here rather than taken from the plug-in, so that a renamed file shows.
constexpr char ConfigFile[] = "VellAAMVACodes";

// `file` as the configuration file on the host's file system; no file when there is none.
inline void placeConfigFile(tarvel::Host& host, const std::optional<std::string>& file) {
    if (file) {
        host.writeFile(ConfigFile, *file);
    } else {
        host.removeFile(ConfigFile);
    }
}

}  // namespace support
