// What the host sees of the plug-in: the descriptor record, the API table and the entry points.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugin/types.h"
#include "vell_version.h"

// ---- Entry points ----
PLUGIN_EXPORT std::int32_t init_plugin(std::uint32_t value);
PLUGIN_EXPORT std::uint32_t cleanup_plugin(std::uint32_t value);
PLUGIN_EXPORT std::int32_t TarvelPluginDataEdit(BarcodeRecord* record);
PLUGIN_EXPORT std::int32_t TarvelPluginProcessingBarcode(const char* barcode, std::uint32_t length);
PLUGIN_EXPORT std::int32_t TarvelPluginGetVersion(std::int32_t value);

// The module-wide state put back as loading the module leaves it, for plug-in code linked into
// a program (tests, fuzz targets, benchmarks), which keeps its state from one start to the next.
// Every module with state of its own has its reset beside that state, called from here. The
// deployable file never calls it, and its link leaves it out.
void resetModuleState();

using InitFunction = std::int32_t (*)(std::uint32_t);
using CleanupFunction = std::uint32_t (*)(std::uint32_t);
using DataEditFunction = std::int32_t (*)(BarcodeRecord*);
using ProcessingBarcodeFunction = std::int32_t (*)(const char*, std::uint32_t);
using GetVersionFunction = std::int32_t (*)(std::int32_t);

// ---- Descriptor record ----
// 788 bytes in a section of its own, read by the host's loader. Texts are zero-filled; where
// pointers are wider than 32 bits (the native build) the same fields follow in the same order.
struct PluginDescriptor {
    char name[64];
    std::uint32_t one;
    InitFunction init;
    CleanupFunction cleanup;
    std::uint32_t zero;
    std::uint16_t word80;
    std::uint16_t word82;
    char maker[64];
    char version1[64];
    char version2[64];
    char version3[64];
    char maker2[64];
    char buildDate[64];
    char a0021[256];
    char fileName[64];
};

// The record as the scanner holds it (32-bit pointers): the byte offset of each field and the
// record's size. The host's loader reads the deployable file's record by these, and
// scripts/check-plugin-file reads them from this header.
namespace descriptor_layout {
constexpr std::size_t Name = 0;
constexpr std::size_t One = 64;
constexpr std::size_t Init = 68;
constexpr std::size_t Cleanup = 72;
constexpr std::size_t Zero = 76;
constexpr std::size_t Word80 = 80;
constexpr std::size_t Word82 = 82;
constexpr std::size_t Maker = 84;
constexpr std::size_t Version1 = 148;
constexpr std::size_t Version2 = 212;
constexpr std::size_t Version3 = 276;
constexpr std::size_t Maker2 = 340;
constexpr std::size_t BuildDate = 404;
constexpr std::size_t A0021 = 468;
constexpr std::size_t FileName = 724;
constexpr std::size_t Size = 788;
}  // namespace descriptor_layout

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(sizeof(PluginDescriptor) == descriptor_layout::Size);
static_assert(offsetof(PluginDescriptor, one) == descriptor_layout::One);
static_assert(offsetof(PluginDescriptor, init) == descriptor_layout::Init);
static_assert(offsetof(PluginDescriptor, cleanup) == descriptor_layout::Cleanup);
static_assert(offsetof(PluginDescriptor, zero) == descriptor_layout::Zero);
static_assert(offsetof(PluginDescriptor, word80) == descriptor_layout::Word80);
static_assert(offsetof(PluginDescriptor, word82) == descriptor_layout::Word82);
static_assert(offsetof(PluginDescriptor, maker) == descriptor_layout::Maker);
static_assert(offsetof(PluginDescriptor, version1) == descriptor_layout::Version1);
static_assert(offsetof(PluginDescriptor, version2) == descriptor_layout::Version2);
static_assert(offsetof(PluginDescriptor, version3) == descriptor_layout::Version3);
static_assert(offsetof(PluginDescriptor, maker2) == descriptor_layout::Maker2);
static_assert(offsetof(PluginDescriptor, buildDate) == descriptor_layout::BuildDate);
static_assert(offsetof(PluginDescriptor, a0021) == descriptor_layout::A0021);
static_assert(offsetof(PluginDescriptor, fileName) == descriptor_layout::FileName);
#endif

PLUGIN_EXPORT const PluginDescriptor _this_plugin;

constexpr char PluginName[] = "Morvantic for QVD";
constexpr char PluginFileName[] = "VellAAMVA.plugin";
// The version the descriptor and the version reply both show: the release's, from VERSION.
constexpr std::int32_t PluginVersion[3] = {VELL_VERSION_MAJOR, VELL_VERSION_MINOR,
                                           VELL_VERSION_PATCH};

// ---- API table ----
// Handed to the host by register_apis: a leading 1, the entry points in the host's slot order
// (1 data edit, 2 programming barcode, 3 version) and a closing zero. Each slot is one word.
struct PluginApis {
    std::uintptr_t first;
    DataEditFunction dataEdit;
    ProcessingBarcodeFunction processingBarcode;
    GetVersionFunction getVersion;
    std::uintptr_t last;
};
static_assert(sizeof(PluginApis) == 5 * sizeof(void*));

PLUGIN_EXPORT PluginApis apis;
