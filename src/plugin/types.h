// Types shared by every subsystem of the plug-in.
#pragma once

#include <cstdint>

// One 8-bit character of barcode data or of edited output, held in 16 bits.
using CodeUnit = std::uint16_t;

// The record the host hands to the data-edit entry point. The host guarantees a data area of at
// least (length + 500) bytes; the plug-in rewrites data and length in place.
struct BarcodeRecord {
    std::uint32_t reserved;  // the host's word; never touched
    CodeUnit* data;
    std::int32_t length;  // in code units
};

// Symbols the host looks up by name stay visible when the rest of the module is hidden.
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
