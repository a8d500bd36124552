// The simulator's steps: the step table, and steps read from scripts and the command line.
#include "steps.h"

#include <iterator>
#include <optional>
#include <utility>

#include "cli/cli.h"
#include "image_steps.h"
#include "shared/files.h"
#include "text/escapes.h"

namespace sim {
namespace {

// A carriage return is no blank here, so parseScript has to take off the one of a CR LF line end
// before a line is parsed.
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The leading blank belongs to the returned text, so stepsHelp can append it to the name and a
// step without argument gets no trailing blank. The return after the switch serves only a value
// outside the enumeration.
const char* argumentName(Argument argument) {
    switch (argument) {
        case Argument::None:
            return "";
        case Argument::Text:
            return " TEXT";
        case Argument::File:
        case Argument::Image:
            return " PATH";
        case Argument::Count:
            return " N";
    }
    return "";
}

// The name must match a row exactly, case included. The pointer leads into the constant table, so
// it stays valid; null means there is no such step.
const StepKind* findKind(const std::string& name) {
    for (const StepKind& kind : StepKinds) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

// The step names in the order of StepKinds: "scan, scan-file, ..., restart, config and power-cut".
std::string kindList() {
    std::string list;
    const std::size_t count = std::size(StepKinds);
    for (std::size_t i = 0; i < count; ++i) {
        // The separator goes before each name: nothing before the first, " and " before the last,
        // a comma before the others.
        list += (i == 0 ? "" : i + 1 == count ? " and " : ", ") + std::string(StepKinds[i].name);
    }
    return list;
}

}  // namespace

const char* opName(Op op) {
    if (op == Op::Start) {
        return "start";
    }
    // The first matching row wins, so the row order of StepKinds decides the reported name:
    // Op::Menu gives "menu" because that row stands before "menu-image".
    for (const StepKind& kind : StepKinds) {
        if (kind.op == op) {
            return kind.name;
        }
    }
    return "?";
}

std::string opNames() {
    std::string names = opName(Op::Start);
    for (const StepKind& kind : StepKinds) {
        // Keeps a row only when it is the one that names its operation, so no name comes twice:
        // for "scan-file" opName gives "scan", which differs, and the row is skipped. The
        // std::string makes this a comparison of text, not of pointers.
        if (opName(kind.op) == std::string(kind.name)) {
            names += std::string("|") + kind.name;
        }
    }
    return names;
}

std::string stepsHelp() {
    std::vector<cli::Entry> entries;
    for (const StepKind& kind : StepKinds) {
        entries.push_back({kind.name + std::string(argumentName(kind.argument)), kind.help});
    }
    return cli::table(entries);
}

bool parseStepLine(const std::string& line, const std::string& where,
                   const std::filesystem::path& base, std::vector<Step>& steps,
                   std::string& error) {
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start])) {
        ++start;
    }
    // An empty line and a comment succeed without adding a step; a ";" counts as a comment only as
    // the first character after the blanks.
    if (start == line.size() || line[start] == ';') {
        return true;
    }
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end])) {
        ++end;
    }
    const std::string name = line.substr(start, end - start);
    // The argument is everything after the one blank that ends the name, byte for byte.
    const std::string argument = end < line.size() ? line.substr(end + 1) : std::string();
    // A file or picture path of blanks alone counts as missing, and a step without argument may
    // have trailing blanks. A Text argument is not tested, since blanks can be the barcode's own
    // bytes.
    const bool blankArgument = argument.find_first_not_of(" \t") == std::string::npos;

    const StepKind* kind = findKind(name);
    if (kind == nullptr) {
        error = where + ": unknown step \"" + name + "\" (the steps are " + kindList() + ")";
        return false;
    }
    // `shown` starts as the bare name. File and Count add their argument below; Text does not, as
    // its bytes are reported as the step's input.
    Step step{kind->op, {}, name, where, {}};
    switch (kind->argument) {
        case Argument::Text: {
            std::string why;
            std::optional<std::string> bytes = tools::unescape(argument, "", &why);
            if (!bytes) {
                error = where + ": " + why;
                return false;
            }
            step.text = std::move(*bytes);
            break;
        }
        case Argument::File: {
            if (blankArgument) {
                error = where + ": " + name + " needs the path of a file holding the barcode";
                return false;
            }
            std::filesystem::path path = argument;
            if (path.is_relative()) {
                path = base / path;
            }
            // The file is read while the line is parsed, so a missing file fails the script here
            // and not when the step's turn comes. The step keeps the bytes as they were at this
            // moment.
            std::optional<std::string> bytes = vell::readFile(path);
            if (!bytes) {
                error = where + ": cannot read the barcode file " + path.string();
                return false;
            }
            step.text = std::move(*bytes);
            step.shown = name + " " + argument;
            break;
        }
        case Argument::Image:
            // addImageSteps appends its own steps, one for each barcode or unread place, so the
            // step prepared above is dropped and the push after the switch is not reached.
            return addImageSteps(*kind, argument, where, base, steps, error);
        case Argument::Count: {
            // Decimal digits alone, at most nine of them: no sign, no blanks, no overflow.
            if (argument.empty() || argument.size() > 9 ||
                argument.find_first_not_of("0123456789") != std::string::npos) {
                error = where + ": " + name + " needs a number of bytes (0 to 999999999)";
                return false;
            }
            step.text = argument;
            // Nine digits at most give 999999999, which fits a long of 32 bits, so stol cannot
            // throw for size; the digit test before it rules out text that is no number.
            step.count = std::stol(argument);
            step.shown = name + " " + argument;
            break;
        }
        case Argument::None:
            if (!blankArgument) {
                error = where + ": " + name + " takes no argument";
                return false;
            }
            break;
    }
    steps.push_back(std::move(step));
    return true;
}

// Stops at the first bad line. The steps of the lines before it stay in `steps`, so a caller that
// gets false must not take them for the whole script.
bool parseScript(const std::string& content, const std::string& name,
                 const std::filesystem::path& base, std::vector<Step>& steps, std::string& error) {
    std::size_t number = 0;
    std::size_t at = 0;
    while (at < content.size()) {
        std::size_t end = content.find('\n', at);
        if (end == std::string::npos) {
            end = content.size();
        }
        std::string line = content.substr(at, end - at);
        // A script saved with CR LF line ends reads the same; a carriage return in a barcode is
        // written \r.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Blank and comment lines are counted too, so the number in a message is the line's number
        // in an editor.
        ++number;
        if (!parseStepLine(line, name + ":" + std::to_string(number), base, steps, error)) {
            return false;
        }
        // Steps over the line feed. When the last line has none, `end` is the size and `at` goes
        // one past it, which ends the loop; a final line feed does not start another line.
        at = end + 1;
    }
    return true;
}

}  // namespace sim
