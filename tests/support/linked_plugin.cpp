/*
 * Overwrites the plug-in's module-wide variables by direct assignment, the whole format buffer
 * included; a variable not named here is left as it was.
 */
#include "support/linked_plugin.h"

#include <cstring>

#include "aamva/header.h"
#include "config/store.h"
#include "plugin/host_services.h"

namespace support {

void resetToLoadTimeState() {
    Is_Plugin_Enabled = 1;
    Is_In_Config_Mode = 0;
    std::memset(Format_String, 0, sizeof Format_String);
    Format_Index = 0;
    g_old_firmware = 0;
    Host_Error = 0;
    NumberOfSubfiles = 0;
    DataElementSeparator = 10;
    SegmentTerminator = 30;
}

}  // namespace support
