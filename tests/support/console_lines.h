// Console lines the plug-in writes, as the tests expect them: written out here rather than taken
// from the plug-in, so that a changed text shows.
#pragma once

#include <string>

namespace support {

inline const std::string Banner =
    "/******************************/\r\n     Morvantic for QVD Plug-in\r\n"
    "/******************************/\r\n";
inline std::string enabledLine(int flag) {
    return "\r\nMorvantic_QVD - init_plugin Is_Plugin_Enabled = " + std::to_string(flag) + " \r\n";
}

// ---- Data edit ----
inline const std::string EditLine = "Morvantic_QVD - TarvelPluginDataEdit\r\n";
inline const std::string EditNotEnabled = "\r\n Morvantic_QVD plugin is NOT Enabled.\n";
inline const std::string InsufficientMemory = "\nMorvantic_QVD - Insufficient memory.\n";
inline const std::string ImproperOption = "\r\n Morvantic_QVD - Improper Format field code\r\n";

// ---- Saving the configuration ----
inline const std::string SaveFailed = "Failed to write data \r\n";
inline const std::string EnableNotSaved =
    "\r\nMorvantic_QVD - Failed to write Plug-in Enable information.\r\n";
inline const std::string DisableNotSaved =
    "\r\nMorvantic_QVD - Failed to write Plug-in Disable information.\r\n";

}  // namespace support
