// The plug-in's sources linked into a test, a fuzz target or a benchmark, started as the host's
// loader starts a freshly loaded module. Linked code keeps its module-wide state from one start
// to the next; only a module starts afresh, so the state is put back first.
#pragma once

#include <cstdint>

#include "host.h"
#include "plugin/plugin.h"

namespace support {

// The module-wide state as loading the module leaves it: enabled, not programming, an empty
// format, new firmware, no host error, and the header values of no barcode yet.
void resetToLoadTimeState();

// The state put back, then init_plugin as the loader calls it; its result.
inline std::int32_t startLinkedPlugin(tarvel::Host& host) {
    resetToLoadTimeState();
    return host.start_linked(init_plugin);
}

}  // namespace support
