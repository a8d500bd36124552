// The fuzz targets' simulated host and the checks every data-edit and programming call passes.
#include "target_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "aamva/header.h"
#include "config/store.h"
#include "plugin/host_services.h"
#include "plugin/plugin.h"
#include "support/barcode.h"
#include "support/compiled_format.h"
#include "support/config_file.h"
#include "support/linked_plugin.h"
#include "support/sample_barcodes.h"

namespace fuzz {

namespace {

// One host serves every input of the process, so its files, console and beeps outlast a single
// input; startPlugin puts it back into a known state. Reach it through host(), since this pointer
// is null until the first call.
tarvel::Host* theHost = nullptr;

void dropHost() {
    delete theHost;
    theHost = nullptr;
}

// Each line is followed by "; ", the last one too; an empty list gives an empty string.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line + "; ";
    }
    return out;
}

// The host checks every entry-point call (heap given back, no file open, the data area's
// bounds); the repeated edit calls the entry point directly, so its heap is checked here.
// Also that the compiled format is the format's text as the token walk reads it: every path
// that changes the format rebuilds it.
void checkClean(const char* after) {
    // Takes the host's violations as well as testing them, so one left by an earlier call is
    // reported under the name given here unless it was taken before, as startPlugin does.
    tarvel::Host& h = host();
    const std::vector<std::string> violations = h.takeViolations();
    FUZZ_CHECK(violations.empty(), std::string("after ") + after + ": " + joined(violations));
    const std::string mismatch = support::compiledFormatMismatch();
    FUZZ_CHECK(mismatch.empty(), std::string("compiled format after ") + after + ": " + mismatch);
}

// Needs both the byte count and the number of live allocations at zero. The message shows only the
// bytes, so it can read "0 bytes" when the allocation count is what failed.
void checkHeapGivenBack(const char* after) {
    tarvel::Host& h = host();
    FUZZ_CHECK(
        h.heapInUse() == 0 && h.liveAllocations() == 0,
        std::string("heap held after ") + after + ": " + std::to_string(h.heapInUse()) + " bytes");
}

// What the direct call left behind: `area` is the data after the call and `before` the same area
// just ahead of it, so that checkedEdit can tell written bytes from filler.
struct DirectEdit {
    std::int32_t result;
    std::int32_t length;
    std::vector<std::uint16_t> area;
    std::vector<std::uint16_t> before;
};

// The edit again, on a data area whose bytes past the barcode differ from the host's.
DirectEdit editWithOtherSlack(const std::vector<std::uint16_t>& units) {
    const std::size_t n = units.size();
    DirectEdit edit;
    // One unit more than the plug-in may use, so that a write just past its room shows.
    edit.area.resize(n + DataAreaSlack + 1);
    std::copy(units.begin(), units.end(), edit.area.begin());
    for (std::size_t i = n; i < edit.area.size(); ++i) {
        // The filler changes with the position, so a read or a shifted copy of it shows: unit 100
        // gets 0x35A5 ^ 700 = 0x3719.
        edit.area[i] = static_cast<std::uint16_t>(0x35A5u ^ (i * 7u));
    }
    // Copied after the filler is in place and before the call; the record points into `area`,
    // which must not be resized from here on.
    edit.before = edit.area;
    BarcodeRecord record{0x0BADF00Du, edit.area.data(), static_cast<std::int32_t>(n)};
    edit.result = TarvelPluginDataEdit(&record);
    edit.length = record.length;
    return edit;
}

}  // namespace

void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== broken rule: %s\n", what.c_str());
    // abort() need not flush open streams, so the message is pushed out first. The abort is what
    // makes libFuzzer count the input as a crash.
    std::fflush(stderr);
    std::abort();
}

tarvel::Host& host() {
    if (theHost == nullptr) {
        // Files in memory: a directory would cost system calls on every input.
        tarvel::HostOptions options;
        options.fileSystem = tarvel::FileSystem::Memory;
        theHost = new tarvel::Host(options);
        // Registered only when the host is made, so that it is freed at exit.
        std::atexit(dropHost);
    }
    return *theHost;
}

std::optional<std::string> configFile() {
    return host().readFile(support::ConfigFile);
}

// Faults are cleared first, so that one armed for an earlier call cannot hit this start-up, and
// old console text, beeps and violations are thrown away before the plug-in starts. The console of
// the start-up itself is left in the host for the caller to take.
void startPlugin(const std::optional<std::string>& file) {
    tarvel::Host& h = host();
    h.faults = tarvel::Faults{};
    support::placeConfigFile(h, file);
    h.takeConsole();
    h.takeBeeps();
    h.takeViolations();
    const std::int32_t started = support::startLinkedPlugin(h);
    FUZZ_CHECK(started == 0, "init_plugin returned " + std::to_string(started));
    FUZZ_CHECK(h.takeBeeps().empty(), "start-up beeped");
    checkClean("start-up");
}

void restartPlugin() {
    // The file is read before startPlugin places it again, so the plug-in starts from whatever the
    // calls so far have saved.
    startPlugin(configFile());
}

tarvel::EditResult checkedEditOnce(const std::vector<std::uint16_t>& units, int failAllocation,
                                   std::string* consoleOut, std::vector<std::string>* beepsOut) {
    tarvel::Host& h = host();
    h.takeConsole();
    h.takeBeeps();
    // Armed for this one call and put back to 0 right after it, so that no later call meets the
    // fault.
    h.faults.failAllocation = failAllocation;
    const tarvel::EditResult r = h.dataEdit(units);
    h.faults.failAllocation = 0;
    checkClean("a data edit");
    std::string console = h.takeConsole();
    std::vector<std::string> beeps = h.takeBeeps();

    const auto what = [&] { return " for " + show(units); };
    FUZZ_CHECK(r.result == 0 || r.result == -1, "result " + std::to_string(r.result) + what());
    if (r.result == -1) {
        FUZZ_CHECK(r.untouched, "a refused record was changed" + what());
    } else if (!r.untouched) {
        // The output and its terminating zero within the (length + 500) bytes the host gives:
        // the length counts code units, the room bytes.
        const std::int64_t room = static_cast<std::int64_t>(units.size() + DataAreaSlack);
        // The added 1 is the terminating zero. For 100 units and a slack of 500 the room is 600
        // bytes, so the new length may be at most 299: (299 + 1) * 2 = 600.
        FUZZ_CHECK(r.length >= 0 && (r.length + 1) * 2 <= room,
                   "new length " + std::to_string(r.length) + what());
    }
    FUZZ_CHECK(beeps.size() <= 1, std::to_string(beeps.size()) + " beeps" + what());
    if (!beeps.empty()) {
        // A beep on an edit can only be the error beep of a refusal; a refusal without a beep
        // passes too.
        FUZZ_CHECK(beeps[0] == "error" && r.result == -1, "beep " + beeps[0] + what());
    }
    if (consoleOut != nullptr) {
        *consoleOut = std::move(console);
    }
    if (beepsOut != nullptr) {
        *beepsOut = std::move(beeps);
    }
    return r;
}

// Runs the same edit twice, through the host and then straight at the entry point with other bytes
// behind the barcode. Any difference in result, length, output, console or beeps means that the
// plug-in read past the given length or kept something from the first run.
tarvel::EditResult checkedEdit(const std::vector<std::uint16_t>& units, int failAllocation,
                               std::string* consoleOut, std::vector<std::string>* beepsOut) {
    std::string console;
    std::vector<std::string> beeps;
    const tarvel::EditResult r = checkedEditOnce(units, failAllocation, &console, &beeps);
    const auto what = [&] { return " for " + show(units); };

    tarvel::Host& h = host();
    // The same fault as in the first run, or the two could not be compared.
    h.faults.failAllocation = failAllocation;
    const DirectEdit again = editWithOtherSlack(units);
    h.faults.failAllocation = 0;
    checkClean("the repeated data edit");
    checkHeapGivenBack("the repeated data edit");
    FUZZ_CHECK(h.takeConsole() == console,
               "the console differs when the bytes past the data differ" + what());
    FUZZ_CHECK(h.takeBeeps() == beeps,
               "the beeps differ when the bytes past the data differ" + what());
    FUZZ_CHECK(again.result == r.result,
               "the result differs when the bytes past the data differ" + what());
    if (consoleOut != nullptr) {
        *consoleOut = console;
    }
    if (beepsOut != nullptr) {
        *beepsOut = beeps;
    }
    const std::size_t n = units.size();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(again.area.data());
    const auto* before = reinterpret_cast<const std::uint8_t*>(again.before.data());
    // For 100 units and a slack of 500 this is 600 bytes, while the area holds 601 units, or 1202
    // bytes; bytes 600 to 1201 must still hold the filler.
    const std::size_t room = n + DataAreaSlack;  // bytes
    // Nothing past the room the plug-in may use.
    for (std::size_t i = room; i < again.area.size() * 2; ++i) {
        FUZZ_CHECK(bytes[i] == before[i], "byte " + std::to_string(i) + " written" + what());
    }
    if (r.result == -1) {
        FUZZ_CHECK(again.length == static_cast<std::int32_t>(n) &&
                       std::equal(units.begin(), units.end(), again.area.begin()),
                   "a refused record was changed" + what());
        return r;
    }
    FUZZ_CHECK(again.length == r.length,
               "the new length differs when the bytes past the data differ" + what());
    FUZZ_CHECK(std::equal(r.data.begin(), r.data.end(), again.area.begin()),
               "the output differs when the bytes past the data differ" + what());
    // An accepted but untouched record keeps its filler, so clearing is asked only of a rewrite.
    // If 100 units become 40, bytes 80 to 599 must be zero.
    if (!r.untouched) {
        // A rewrite clears the room behind the output, its terminating zero included.
        for (std::size_t i = static_cast<std::size_t>(r.length) * 2; i < room; ++i) {
            FUZZ_CHECK(bytes[i] == 0, "byte " + std::to_string(i) + " not cleared" + what());
        }
    }
    return r;
}

// Unlike an edit, every programming barcode must beep exactly once: "menu" with result 0, "error"
// with -1. The count is checked before beeps[0] is read.
std::int32_t checkedProgramming(const std::string& text) {
    tarvel::Host& h = host();
    h.takeBeeps();
    const std::int32_t result = h.programmingBarcode(text);
    checkClean("a programming barcode");
    const std::vector<std::string> beeps = h.takeBeeps();
    const auto what = [&] { return " for " + show(text); };
    FUZZ_CHECK(result == 0 || result == -1, "result " + std::to_string(result) + what());
    FUZZ_CHECK(beeps.size() == 1, std::to_string(beeps.size()) + " beeps" + what());
    FUZZ_CHECK(beeps[0] == (result == 0 ? "menu" : "error"),
               "beep " + beeps[0] + " with result " + std::to_string(result) + what());
    return result;
}

const std::vector<std::vector<std::uint16_t>>& sampleBarcodes() {
    return support::sampleBarcodes();
}

// Shows at most 600 units, then "..." if more follow. Quotes, backslashes and units outside
// printable ASCII become hex; the semicolon ends the escape, so that a digit after it is not taken
// as part: 0x0D before "1" gives \xD;1.
std::string show(const std::vector<std::uint16_t>& units) {
    std::string out = "\"";
    for (std::size_t i = 0; i < units.size() && i < 600; ++i) {
        const std::uint16_t u = units[i];
        if (u >= 0x20 && u < 0x7F && u != '\\' && u != '"') {
            out += static_cast<char>(u);
        } else {
            char escape[12];
            std::snprintf(escape, sizeof escape, "\\x%X;", u);
            out += escape;
        }
    }
    return out + (units.size() > 600 ? "...\"" : "\"");
}

std::string show(const std::string& bytes) {
    return show(vell::unitsFromBytes(bytes));
}

}  // namespace fuzz
