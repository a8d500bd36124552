// The plug-in's sources linked into a test, a fuzz target or a benchmark, started as the host's
// loader starts a freshly loaded module. Linked code keeps its module-wide state from one start
// to the next; only a module starts afresh, so the state is put back first.
#pragma once

#include <cstdint>

#include "host.h"
#include "plugin/plugin.h"

namespace support {

// The state put back (resetModuleState), then init_plugin as the loader calls it; its result.
inline std::int32_t startLinkedPlugin(tarvel::Host& host) {
    resetModuleState();
    return host.startLinked(init_plugin);
}

}  // namespace support
