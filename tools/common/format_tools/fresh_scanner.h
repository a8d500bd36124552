// A fresh simulated scanner for one question: the plug-in module started on a new host with its
// files in memory, asked one thing, and gone. What the tools say about a programming barcode or a
// configuration file is what such a scanner did with it.
//
// The plug-in's module-wide state is one per process, so one scanner runs it at a time: a
// FreshScanner holds the turn for as long as its host lives, and no host is made outside one.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace tools {

// A new simulated scanner and the turn it runs in: the turn is taken before the host is made and
// given back after the host is gone (another thread's scanner waits for it). Its files are in
// memory (saving a configuration on a disk would cost more than the question). Nothing is
// loaded: the caller loads the module or starts the linked plug-in.
class FreshScanner {
  public:
    FreshScanner();
    FreshScanner(const FreshScanner&) = delete;
    FreshScanner& operator=(const FreshScanner&) = delete;

    tarvel::Host& host() { return host_; }

  private:
    std::unique_lock<std::mutex> turn_;  // first: taken before the host, given back after it
    tarvel::Host host_;
};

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
