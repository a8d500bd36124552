// Formats tried on simulated scanners: the plug-in module itself, loaded into a fresh simulated
// host for every request, so that what the studio shows is what a scanner does.
//
// The simulated host serves one scanner at a time (one Host is current, and the module keeps
// module-wide state), so requests take turns (tools::FreshScanner, shared with the format check):
// each one holds it from the start of its host to the end of it, and no state passes from one
// request to the next.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/files.h"

namespace studio {

struct CallOutcome {
    std::int32_t result = 0;
    std::string console;
    std::vector<std::string> beeps;  // "error", "menu", or six words
};

struct BarcodeOutcome {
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
    bool programmed = false;  // a programming barcode was scanned after it
    CallOutcome programming;  // the single-code programming barcode
    std::vector<BarcodeOutcome> results;
    std::vector<std::string> violations;  // host rules the plug-in broke; empty when clean
};

using Barcode = vell::NamedBarcode;

// Starts a fresh scanner, programs the single-code programming barcode `barcode` exactly and
// scans each barcode in turn; `tokens` are the barcode's tokens, by which an edited output is
// split. False, with `error` saying why, when the plug-in cannot be started.
bool runPreview(const std::string& barcode, const std::vector<std::string>& tokens,
                const std::vector<Barcode>& barcodes, Preview* preview, std::string* error);

// Starts a fresh scanner from the configuration file `file` and scans each barcode in turn,
// with nothing programmed: what a scanner given that file does.
bool runPreviewFromFile(const std::string& file, const std::vector<Barcode>& barcodes,
                        Preview* preview, std::string* error);

// The configuration file a fresh scanner writes once `barcode` is programmed; with the
// programming call's outcome. Nothing in `file` when programming refused the barcode or the
// scanner could not be started (`error` says which).
bool configurationFile(const std::string& barcode, CallOutcome* programming, std::string* file,
                       std::string* error);

}  // namespace studio
