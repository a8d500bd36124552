// Start-up, shutdown and the version entry point.
#include "aamva/header.h"
#include "config/store.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"

void resetModuleState() {
    resetConfiguration();
    resetHeaderValues();
    resetHostErrors();
    resetHeap();
}

std::int32_t init_plugin(std::uint32_t value) {
    consoleLine("/******************************/\r");
    consoleLine("     Morvantic for QVD Plug-in\r");
    consoleLine("/******************************/\r");
    if (registerApis(value, &apis) != 0) {
        consoleLine("Morvantic_QVD - Plug-in APIs Registration Failed.\r");
        return -1;
    }
    loadConfiguration();
    return 0;
}

// Nothing is saved at shutdown: the file is written whenever the configuration changes.
std::uint32_t cleanup_plugin(std::uint32_t value) {
    return value;
}

std::int32_t TarvelPluginGetVersion(std::int32_t) {
    consoleLine("\r\nTarvelPluginGetVersion\r");
    return 0;
}
