// A fresh simulated scanner for one question: the plug-in module started on a new host with its
// files in memory, asked one thing, and gone. What the tools say about a programming barcode or a
// configuration file is what such a scanner did with it.
//
// One host serves the plug-in at a time in a process (the current one takes every call the
// plug-in makes), so everything that runs a host takes its turn with scannerTurn().
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace tools {

// Held while a host is alive.
[[nodiscard]] std::unique_lock<std::mutex> scannerTurn();

// A new host with its files in memory (saving a configuration on a disk would cost more than the
// question).
tarvel::HostOptions freshScannerOptions();

// One programming barcode on a scanner just started with no configuration file (enabled, the
// default format).
struct ProgrammingRun {
    bool started = false;  // false: the plug-in could not be started (`error` says why)
    std::string error;
    std::int32_t result = -1;
    std::string console;  // the programming call's console output
    std::vector<std::string> beeps;
    std::optional<std::string> fileBefore;  // the configuration file after start-up
    std::optional<std::string> fileAfter;   // and after the barcode
};
ProgrammingRun programOnFreshScanner(const std::string& barcode);

// What the plug-in's start-up makes of a configuration file.
struct StartUp {
    std::uint8_t enabled = 0;  // the flag as read: only 1 edits barcodes
    std::string format;        // the format it loaded
    std::string console;
};
StartUp startUpFrom(const std::string& file);

}  // namespace tools
