// The descriptor record and the API table.
#include "plugin/plugin.h"

namespace {
constexpr char digitText(std::int32_t n) {
    return static_cast<char>('0' + n);
}
// digitText gives one character per version part, so a part of 10 would show as ':' ('0' + 10);
// the build stops instead.
static_assert(PluginVersion[0] < 10 && PluginVersion[1] < 10 && PluginVersion[2] < 10);
}  // namespace

// `used` makes the compiler emit the record even where nothing in the program refers to it.
__attribute__((section(".this_plugin"), used)) const PluginDescriptor _this_plugin = {
    "Morvantic for QVD",
    1,
    init_plugin,
    cleanup_plugin,
    0,
    0x0021,
    0x000A,
    "Vell",
    {digitText(PluginVersion[0])},
    {digitText(PluginVersion[1])},
    {digitText(PluginVersion[2])},
    "Morvantic",
    "02/01/2012 10:00:00",
    "A0021",
    "VellAAMVA.plugin",
};

PluginApis apis = {
    1, TarvelPluginDataEdit, TarvelPluginProcessingBarcode, TarvelPluginGetVersion, 0,
};
