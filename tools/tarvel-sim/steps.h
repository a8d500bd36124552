// The steps of a simulator run and how they are read from scripts and the command line.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sim {

// What a step asks of the plug-in or the scanner when it runs. Start is no step of a script: it
// is what the reports call the plug-in's loading, before the first step.
enum class Op { Start, Scan, Menu, Version, Restart, Config, PowerCut };

// What follows a step's name on its line.
enum class Argument {
    None,   // nothing
    Text,   // the barcode's or the file's bytes, with escapes
    File,   // the path of a file whose bytes are the barcode
    Image,  // the path of a picture: each barcode in it is one step
    Count,  // a number of bytes, decimal
};

struct StepKind {
    const char* name;
    Op op;
    Argument argument;
    const char* help;  // what the step does, for --help
};

// Every step a script may hold, in the order --help lists them. The parser, the help and the
// message for an unknown step read this table; the first row of each operation names it in the
// reports ("scan-file" reports as "scan").
inline constexpr StepKind StepKinds[] = {
    {"scan", Op::Scan, Argument::Text, "the scanner decoded a barcode holding TEXT"},
    {"scan-file", Op::Scan, Argument::File,
     "the scanner decoded a barcode holding the bytes of the file PATH (relative to the "
     "script's directory; to the current directory for -e and standard input)"},
    {"scan-image", Op::Scan, Argument::Image,
     "the scanner read every barcode in the picture PATH (PNG or JPEG, relative as for "
     "scan-file): each one, in reading order (top to bottom, left to right), is one scan step of "
     "its own; a picture without a barcode, or a file that is no picture, is an error of that "
     "step, reported as its only item"},
    {"menu", Op::Menu, Argument::Text, "the scanner read a programming barcode holding TEXT"},
    {"menu-image", Op::Menu, Argument::Image,
     "as scan-image, each barcode a programming barcode (a printed sheet)"},
    {"version", Op::Version, Argument::None, "the host asks the plug-in for its version"},
    {"restart", Op::Restart, Argument::None,
     "the scanner restarts: the plug-in is unloaded and loaded afresh; its files stay"},
    {"config", Op::Config, Argument::Text,
     "the configuration file \"VellAAMVACodes\" is replaced by TEXT from outside; the plug-in "
     "reads it at the next restart"},
    {"power-cut", Op::PowerCut, Argument::Count,
     "the power fails after the next N bytes written to the scanner's files (N = 0: before the "
     "next byte), counted from this step or, when the power is off already, from the next "
     "restart; once it has failed, every file operation fails as on a scanner without power "
     "until the next restart, which is the power coming back (the plug-in is loaded afresh; its "
     "files keep the bytes that reached them)"},
};

struct Step {
    Op op;
    std::string text;   // the barcode or the file bytes, escapes decoded; a count's digits
    std::string shown;  // how the step names itself: "scan", "scan-file samples/title.barcode"
    std::string where;  // its origin, for messages: "demo.tsim:12", "-e 'scan x'", "<stdin>:3"
    std::string error;  // set when the step has nothing to hand over (a picture without barcodes)
    long count = 0;     // the bytes of a power-cut
};

// Reads one script line. Blank lines and lines starting with ";" give no step. `base` is the
// directory that a relative scan-file path starts from. False, with `error` set, for a line that
// is no step.
bool parseStepLine(const std::string& line, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps, std::string& error);

// Reads every line of a script; the message of a bad line names the line.
bool parseScript(const std::string& content, const std::string& name,
                 const std::filesystem::path& base, std::vector<Step>& steps, std::string& error);

// The name of a step's operation in the simulator's reports ("start" for Op::Start).
const char* opName(Op op);

// The operations' names as the JSON report's "op" can hold them, joined by "|", after "start".
std::string opNames();

// The help's table of steps, one entry a step.
std::string stepsHelp();

}  // namespace sim
