// Start-up, shutdown and the version entry point.
#include "aamva/header.h"
#include "config/store.h"
#include "plugin/console_texts.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"

namespace {

constexpr char BannerRule[] = "/******************************/\r";
constexpr char BannerName[] = "     Morvantic for QVD Plug-in\r";
constexpr char RegistrationFailed[] = "Morvantic_QVD - Plug-in APIs Registration Failed.\r";
constexpr char VersionLine[] = "\r\nTarvelPluginGetVersion\r";

}  // namespace

void resetModuleState() {
    resetConfiguration();
    resetHeaderValues();
    resetHostErrors();
    resetHeap();
}

std::int32_t init_plugin(std::uint32_t value) {
    consoleLine<BannerRule>();
    consoleLine<BannerName>();
    consoleLine<BannerRule>();
    if (registerApis(value, &apis) != 0) {
        consoleLine<RegistrationFailed>();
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
    consoleLine<VersionLine>();
    return 0;
}
