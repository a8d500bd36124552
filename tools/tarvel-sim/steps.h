// The steps of a simulator run and how they are read from scripts and the command line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

enum class Op { Scan, Menu, Version, Restart, Config };

struct Step {
    Op op;
    std::string text;   // the barcode or the file bytes, escapes decoded
    std::string shown;  // how the step names itself: "scan", "scan-file samples/title.barcode"
    std::string where;  // its origin, for messages: "demo.tsim:12", "-e 'scan x'", "<stdin>:3"
    std::string error;  // set when the step has nothing to hand over (a picture without barcodes)
};

// Reads one script line. Blank lines and lines starting with ";" give no step. `base` is the
// directory that a relative scan-file path starts from. False, with `error` set, for a line that
// is no step.
bool parseStepLine(const std::string& line, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps, std::string& error);

// Reads every line of a script; the message of a bad line names the line.
bool parseScript(const std::string& content, const std::string& name,
                 const std::filesystem::path& base, std::vector<Step>& steps, std::string& error);

// The name of a step's operation in the simulator's reports.
const char* opName(Op op);

}  // namespace sim
