// Sessions that the robustness sweeps run against the loaded plug-in: named steps (start-ups,
// programming barcodes, data edits), what each step showed, and the samples and option-heavy
// formats the steps use. A sweep runs its session once cleanly, then once per cut point with
// one fault injected, and compares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/store.h"
#include "config/validation.h"
#include "host.h"
#include "support/barcode.h"
#include "support/config_file.h"
#include "support/console_lines.h"
#include "support/formats.h"

namespace robustness {

using support::ConfigFile;
using support::DisableNotSaved;
using support::EditLine;
using support::EnableNotSaved;
using support::InsufficientMemory;
using support::SaveFailed;
const std::string DefaultFormat = DefaultFormatString;

// The sample vehicle barcodes (samples/*.txt describe the same ones for the tools).
inline std::string sample(const std::string& name) {
    using support::composeBarcode;
    support::HeaderText header;
    header.iin = "636035";
    const std::vector<std::string> title = {"TACUSIL",
                                            "TAAT24075318862",
                                            "TAV20240315",
                                            "VAL2019",
                                            "VAKTOYT",
                                            "VAD4T1B11HK5KU852936",
                                            "TAF28093 MI",
                                            "TAU20190621",
                                            "NAARIVERA@ANA@M",
                                            "NAR1420 W ADDISON ST",
                                            "NATCHICAGO",
                                            "NAUUSIL",
                                            "NAV60613",
                                            "TPJUSWI",
                                            "TAWU",
                                            "VAO4D",
                                            "VAMCAMRY"};
    const std::vector<std::string> registration = {
        "RBB20250930",          "RAG20240918", "RAMDK48219", "RBDRIVERA@ANA@M",
        "RBI1420 W ADDISON ST", "RBKCHICAGO",  "RBLUSIL",    "RBM60613",
        "VAD4T1B11HK5KU852936", "VAKTOYT",     "VAL2019",    "VAO4D",
        "RBT20240918",          "RBUX4417206", "VAT3310 LB", "VAMCAMRY"};
    const std::vector<std::string> vehicle = {
        "VAD4T1B11HK5KU852936", "VAKTOYT", "VAL2019", "VAMCAMRY", "VAO4D",       "VAPSIL",
        "VAQ1485 KG",           "VACA",    "VAE2487", "VANG",     "VAG20181102", "VBBAU"};
    if (name == "title") {
        return composeBarcode({{"TD", title}}, header);
    }
    if (name == "registration") {
        return composeBarcode({{"RG", registration}, {"VH", vehicle}}, header);
    }
    EXPECT_EQ(name, "all-subfiles");
    return composeBarcode({{"TD", title},
                           {"RG", registration},
                           {"MC",
                            {"MANIL40071", "MAALAKESHORE FREIGHT LLC", "MAKSPRINGFIELD", "MAL62701",
                             "MAIUSIL", "MAO20250331"}},
                           {"IR",
                            {"RBCLAKESHORE FREIGHT LLC", "RBI2200 S HALSTED ST", "RBKCHICAGO",
                             "RBLUSIL", "RBM60608", "VAD1FUJGLDR7CLBP8834", "VAL2012", "VAKFRHT",
                             "VBC3", "RAP80000 LB", "RBT20240101", "RAMP887213", "VAT33000 LB"}},
                           {"VS",
                            {"ISNIS2024-00417", "VAKTOYT", "VAL2019", "VAO4D", "ORI45210 KM",
                             "IANQUICK LANE@3150 N CLARK ST@CHICAGO@USIL@60657", "IPD20240812",
                             "INCIL12345678", "INPPI99887766"}},
                           {"OW",
                            {"NAARIVERA@ANA@M", "NABRIVERA", "NACANA", "NADM", "NAEOKAFOR@DANIEL@C",
                             "NAR1420 W ADDISON ST", "NATCHICAGO", "NAUUSIL", "NAV60613"}},
                           {"VH", vehicle}},
                          header);
}

using support::hex2;
using support::optionFormats;

enum class StepKind {
    FirstStart,  // load with no configuration file
    Restart,     // unload and load again from the file system
    Program,     // a programming barcode
    Edit,        // a data barcode
};

struct Step {
    std::string name;
    StepKind kind;
    std::string text;  // the barcode of Program and Edit steps
};

inline Step firstStart() {
    return {"first start-up", StepKind::FirstStart, ""};
}
inline Step restart() {
    return {"restart", StepKind::Restart, ""};
}
inline Step program(const std::string& text) {
    return {"scan " + (text.size() > 24 ? text.substr(0, 24) + "..." : text), StepKind::Program,
            text};
}
inline Step edit(const std::string& name, const std::string& text) {
    return {"edit " + name, StepKind::Edit, text};
}

// What one step showed.
struct Seen {
    std::int32_t result = 0;
    std::string console;
    std::vector<std::string> beeps;
    std::string output;  // of an edit: the record afterwards
    bool untouched = false;

    bool operator==(const Seen& other) const {
        return result == other.result && console == other.console && beeps == other.beeps &&
               output == other.output && untouched == other.untouched;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Seen& seen) {
    out << "result " << seen.result << ", console \"";
    for (const char c : seen.console) {
        if (c == '\r') {
            out << "\\r";
        } else if (c == '\n') {
            out << "\\n";
        } else {
            out << c;
        }
    }
    out << "\", beeps";
    for (const std::string& beep : seen.beeps) {
        out << " " << beep;
    }
    return out << ", output of " << seen.output.size() << " units"
               << (seen.untouched ? " (untouched)" : "");
}

inline Seen run(tarvel::Host& host, const Step& step) {
    Seen seen;
    switch (step.kind) {
        case StepKind::FirstStart:
            support::placeConfigFile(host, std::nullopt);
            EXPECT_TRUE(host.load()) << host.lastError();
            seen.result = host.initResult();
            break;
        case StepKind::Restart:
            EXPECT_TRUE(host.restart()) << host.lastError();
            seen.result = host.initResult();
            break;
        case StepKind::Program:
            seen.result = host.programmingBarcode(step.text);
            break;
        case StepKind::Edit: {
            const tarvel::EditResult r = host.dataEdit(step.text);
            seen.result = r.result;
            seen.output = support::text(r.data);
            seen.untouched = r.untouched;
            break;
        }
    }
    seen.console = host.takeConsole();
    seen.beeps = host.takeBeeps();
    return seen;
}

// The session run without faults: what every step showed and the allocation requests it made
// (request numbers count from 1 over the whole session, as Faults::failAllocation does).
struct CleanRun {
    std::vector<Seen> seen;
    std::vector<std::size_t> firstRequest;  // number of each step's first request
    std::vector<std::size_t> requests;      // requests each step made
    std::size_t total = 0;

    // The step that makes request `number`.
    std::size_t stepOf(std::size_t number) const {
        std::size_t at = 0;
        while (number >= firstRequest[at] + requests[at]) {
            ++at;
        }
        return at;
    }
};

inline CleanRun runClean(const std::vector<Step>& steps) {
    CleanRun clean;
    tarvel::Host host;
    for (const Step& step : steps) {
        clean.firstRequest.push_back(host.allocationRequests() + 1);
        clean.seen.push_back(run(host, step));
        clean.requests.push_back(host.allocationRequests() + 1 - clean.firstRequest.back());
    }
    clean.total = host.allocationRequests();
    EXPECT_TRUE(host.takeViolations().empty());
    EXPECT_EQ(host.heapInUse(), 0u);
    return clean;
}

// Runs `steps` on `host` (set up with a fault), each step answering as in `clean` with no
// block left live and no broken rule; the host's heap is empty before step `keptFrom`, holds
// something after it when `keeps` (nothing otherwise), and the same after every later step.
inline void expectSessionAsCleanHoldingFrom(tarvel::Host& host, const std::vector<Step>& steps,
                                            const CleanRun& clean, std::size_t keptFrom,
                                            bool keeps) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(run(host, steps[i]), clean.seen[i])
            << "step " << i << " (" << steps[i].name << ")";
        EXPECT_EQ(host.liveAllocations(), 0u) << "after step " << i;
        if (i < keptFrom) {
            EXPECT_EQ(host.heapInUse(), 0u) << "after step " << i;
        } else if (i == keptFrom) {
            kept = host.heapInUse();
            EXPECT_EQ(kept > 0, keeps) << "after step " << i;
        } else {
            EXPECT_EQ(host.heapInUse(), kept) << "after step " << i;
        }
        const auto violations = host.takeViolations();
        EXPECT_TRUE(violations.empty()) << "step " << i << ": " << violations.front();
    }
}

// A session that reaches every part of the plug-in: start-up with the defaults, edits with the
// default format, every format option programmed by single-code barcodes and used, multi-code
// programming, the version barcode, refusals before and after the heap is used, and a restart.
inline std::vector<Step> representativeSession() {
    const std::string all = sample("all-subfiles");
    const std::string registration = sample("registration");
    const std::string title = sample("title");
    std::vector<Step> steps = {
        firstStart(),
        edit("registration, default format", registration),
        edit("all subfiles, default format", all),
        edit("version barcode", "@#$VellAAMVAVersion$#@."),
        edit("not AAMVA", "@\n\x1e\rAAMVX63603501"),
        edit("no known subfile", support::composeBarcode({{"XX", {"VAL1"}}})),
    };
    for (const std::string& format : optionFormats()) {
        steps.push_back(program("[" + format + "]"));
        steps.push_back(edit("all subfiles, options", all));
        steps.push_back(edit("title, options", title));
    }
    for (const char* token : {"#START#", "H03", "S2C", "F03", "X2B", "S2C", "F8B", "X2C", "S2C",
                              "F28", "X2C", "#END#"}) {
        steps.push_back(program(token));
    }
    steps.push_back(edit("registration, any-subfile options", registration));
    steps.push_back(edit("all subfiles, any-subfile options", all));
    steps.push_back(program("#DEACTIVATE#"));
    steps.push_back(edit("registration, disabled", registration));
    steps.push_back(program("#ACTIVATE#"));
    steps.push_back(restart());
    steps.push_back(edit("all subfiles after the restart", all));
    return steps;
}

}  // namespace robustness
