// The tools' command lines from one table per program: the parser, the usage errors (exit status
// 2) and the --help text all read the same rows, and --version prints the release's version.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli {

constexpr int ExitUsage = 2;

// What an option or operand does with its value; a non-empty answer is a usage error's message.
using Handler = std::function<std::string(const std::string& value)>;

// Handlers for the usual rows: the value stored in `target` (a string, a path, an optional
// one), a flag set, words joined with blanks (a format given as several arguments).
template <typename T>
Handler storeIn(T& target) {
    return [&target](const std::string& value) {
        target = value;
        return std::string();
    };
}
Handler setFlag(bool& flag);
Handler joinWords(std::string& words);

struct Option {
    std::vector<std::string> names;  // "-o", "--module": the first is the one help shows first
    std::string value;               // the value's name in the help ("DIR"), empty for a flag
    std::string help;                // wrapped to the help's width
    Handler handle;                  // for a flag, called with an empty value
    // For an option with a value: what the usage error says is missing ("a directory" gives
    // "--fs needs a directory"). An empty value counts as missing unless `emptyAllowed`.
    std::string needs = "a value";
    bool emptyAllowed = false;
};

struct Program {
    std::string name;                   // "tarvel-build"
    std::vector<std::string> synopsis;  // after "Usage: NAME ", then "  or:  NAME "
    std::string about;                  // between the synopsis and the options, as written
    std::vector<Option> options;        // -h/--help and --version are added to these
    Handler operand;                    // every argument that is no option, in order
    std::string details;                // after the options, as written
};

// Reads argv in order, calling each option's and operand's handler as it comes; "--" ends the
// options, and "--NAME=VALUE" gives a value in the same argument. -h, --help or --version
// anywhere before "--" prints the help or the version and nothing else is read. Nothing (go on)
// or the exit status: 0 after the help or the version, 2 after a usage error (printed).
std::optional<int> parse(const Program& program, int argc, char** argv);

// A table of the help: each label on a line of its own, indented two blanks, its help beside it
// from a column two blanks past the longest label, wrapped to the help's width.
struct Entry {
    std::string label;  // "--fs DIR", "scan TEXT"
    std::string help;
};
std::string table(const std::vector<Entry>& entries);

// The --help text: synopsis, about, the options table, details.
std::string help(const Program& program);

// "NAME VERSION", the --version line.
std::string versionLine(const Program& program);

// Prints "NAME: MESSAGE" and where to find the help on standard error; returns 2.
int usageError(const Program& program, const std::string& message);

// Wraps `text` at blanks to `width` columns, each line after the first indented by `indent`
// blanks (the first line's start is the caller's). Line breaks in `text` are kept.
std::string wrap(const std::string& text, std::size_t indent, std::size_t width);

}  // namespace cli
