// The simulated host that every fuzz target runs the linked plug-in in, and the checks the
// targets share. A broken rule prints what was seen and aborts, which libFuzzer reports as a
// crash together with the input that caused it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host.h"

namespace fuzz {

[[noreturn]] void fail(const std::string& what);

#define FUZZ_CHECK(condition, what)                                  \
    do {                                                             \
        if (!(condition)) {                                          \
            ::fuzz::fail(std::string(#condition) + " -- " + (what)); \
        }                                                            \
    } while (0)

// One host for the whole process, its files in memory: a host per input would cost its set-up
// on every input.
tarvel::Host& host();

// The configuration file as the host holds it, or nothing.
std::optional<std::string> configFile();

// Puts the plug-in's module-wide state back to what loading the module gives, hands the host
// `file` as the configuration file (no file when empty), clears faults and everything recorded,
// and starts the plug-in. Checks that start-up returned 0 and left no heap, no open file and no
// broken rule behind.
void startPlugin(const std::optional<std::string>& file);
// A scanner restart: the plug-in starts again from what the file system holds.
void restartPlugin();

// A data-edit call with the invariants every call keeps, whatever the barcode and the format:
// the result is 0 or -1; -1 leaves the record as it came; nothing past (length + 500) bytes of
// the data area is written; every heap block is given back; the new length and its terminating
// zero fit in (length + 500) bytes; at most one beep, and only the error beep with -1. The same
// call is then repeated with other bytes past the barcode's data: a plug-in that reads only its
// barcode gives the same answer, and a rewrite clears the rest of the area it may use.
// `failAllocation` fails that allocation request of the call (0: none). The call's console and
// beeps are handed out through the last two arguments when they are given.
tarvel::EditResult checkedEdit(const std::vector<std::uint16_t>& units, int failAllocation = 0,
                               std::string* console = nullptr,
                               std::vector<std::string>* beeps = nullptr);
// The same call and the checks of its own answer, without the repeat on other bytes past the
// data: for the programming sessions, whose formats the data-edit target reaches too (from its
// configuration file), so that a session's edits cost one call each.
tarvel::EditResult checkedEditOnce(const std::vector<std::uint16_t>& units, int failAllocation = 0,
                                   std::string* console = nullptr,
                                   std::vector<std::string>* beeps = nullptr);

// A programming barcode, checked for the rules every call keeps (exactly one beep, the menu
// beep with 0 and the error beep with -1, no heap, no open file, no broken rule). Returns the
// result and leaves the console for the caller.
std::int32_t checkedProgramming(const std::string& text);

// The barcodes that programming sequences and start-up cases edit.
const std::vector<std::vector<std::uint16_t>>& sampleBarcodes();

// Text of code units, for messages.
std::string show(const std::vector<std::uint16_t>& units);
std::string show(const std::string& bytes);

}  // namespace fuzz
