// Formats tried on simulated scanners: the plug-in module itself, loaded into a fresh simulated
// host for every request, so that what the studio shows is what a scanner does.
//
// The simulated host serves one scanner at a time (one Host is current, and the module keeps
// module-wide state), so requests take turns: each one holds the scanner lock from the start of
// its host to the end of it, and no state passes from one request to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace studio {

struct CallOutcome {
    std::int32_t result = 0;
    std::string console;
    std::vector<std::string> beeps;  // "error", "menu", or six words
};

struct ScanOutcome {
    std::string name;
    CallOutcome call;
    std::vector<std::uint16_t> output;  // the record after the call
    std::int32_t length = 0;
    bool untouched = false;  // the record is exactly as it was handed over
    // For an edited barcode: the output length after each token of the format (the part a
    // token produced runs from the end of the token before it to its own). Empty when the
    // output cannot be split so (a refusal, or a token that rewrote what came before it).
    std::vector<std::int32_t> tokenEnds;
};

struct Preview {
    CallOutcome start;        // the plug-in's start-up
    CallOutcome programming;  // the single-code programming barcode
    std::vector<ScanOutcome> results;
    std::vector<std::string> violations;  // host rules the plug-in broke; empty when clean
};

struct Barcode {
    std::string name;
    std::string bytes;
};

// Starts a fresh scanner, programs `tokens` as the single-code programming barcode
// "[" tokens "]" and scans each barcode in turn. False, with `error` saying why, when the
// plug-in cannot be started.
bool runPreview(const std::vector<std::string>& tokens, const std::vector<Barcode>& barcodes,
                Preview* preview, std::string* error);

// The configuration file a fresh scanner writes once `tokens` are programmed as a single-code
// programming barcode; with the programming call's outcome. Nothing in `file` when programming
// refused the format or the scanner could not be started (`error` says which).
bool configurationFile(const std::vector<std::string>& tokens, CallOutcome* programming,
                       std::string* file, std::string* error);

}  // namespace studio
