// The tools' command lines read from one option table: parsing, usage errors and --help.
#include "cli/cli.h"

#include <algorithm>
#include <iostream>

#include "vell_version.h"

namespace cli {
namespace {

// The whole line counts towards this width, the label column included, since wrap adds its indent
// to what it measures.
constexpr std::size_t HelpWidth = 96;

enum class Builtin { None, Help, Version };

// `option` points into the program's own `options`, so rows hold good only while that vector lives
// and stays unchanged.
struct Row {
    const Option* option;  // null for a built-in
    Builtin builtin;
    std::vector<std::string> names;
    std::string value;
    std::string help;
};

// The program's options followed by the built-in ones, as the help lists them.
std::vector<Row> rows(const Program& program) {
    std::vector<Row> all;
    for (const Option& o : program.options) {
        all.push_back({&o, Builtin::None, o.names, o.value, o.help});
    }
    all.push_back({nullptr, Builtin::Help, {"-h", "--help"}, "", "this text"});
    all.push_back(
        {nullptr, Builtin::Version, {"--version"}, "", "the version of the tools and the plug-in"});
    return all;
}

// The first match wins, so a program's own option shadows a built-in of the same name. Names must
// match whole, and the pointer returned is into `all`, which has to outlive it.
const Row* find(const std::vector<Row>& all, const std::string& name) {
    for (const Row& row : all) {
        if (std::find(row.names.begin(), row.names.end(), name) != row.names.end()) {
            return &row;
        }
    }
    return nullptr;
}

// A lone "-" is an operand, while "-5" counts as an option.
bool isOption(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-';
}

// An argument split into the option's name and, for "--NAME=VALUE", its value.
struct Split {
    std::string name;
    std::optional<std::string> value;
};

// Only the first "=" splits: "--fs=a=b" gives "--fs" and "a=b". "--fs=" gives an empty value,
// which is not the same as none, and "-o=x" stays whole as a name.
Split split(const std::string& arg) {
    const std::size_t equals = arg.find('=');
    if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
        return {arg.substr(0, equals), arg.substr(equals + 1)};
    }
    return {arg, std::nullopt};
}

std::string label(const Row& row) {
    std::string text;
    for (const std::string& name : row.names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return row.value.empty() ? text : text + " " + row.value;
}

}  // namespace

// The handler keeps a reference, so `flag` must outlive the Program that holds it.
Handler setFlag(bool& flag) {
    return [&flag](const std::string&) {
        flag = true;
        return std::string();
    };
}

Handler joinWords(std::string& words) {
    return [&words](const std::string& word) {
        words += (words.empty() ? "" : " ") + word;
        return std::string();
    };
}

std::string wrap(const std::string& text, std::size_t indent, std::size_t width) {
    std::string out;
    std::size_t column = 0;  // of the line being written, the caller's start counting as 0
    std::size_t at = 0;
    // Running up to and including the size gives an empty text, or one ending in a line break, a
    // last empty word. `at` then passes the size and ends the loop.
    while (at <= text.size()) {
        std::size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(at, end - at);
        // With indent 4, width 10 and column 2, a three-letter word makes 4 + 2 + 1 + 3 = 10 and
        // stays; one letter more starts a new line. At column 0 nothing is checked, so a word too
        // long for the width stands uncut on its own line.
        if (column > 0 && indent + column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        if (end < text.size() && text[end] == '\n') {
            out += "\n" + std::string(indent, ' ');
            column = 0;
        }
        at = end + 1;
    }
    return out;
}

std::string table(const std::vector<Entry>& entries) {
    std::size_t column = 0;
    for (const Entry& entry : entries) {
        column = std::max(column, entry.label.size());
    }
    // If "-h, --help" (10 characters) is the longest label, the help starts after 14 columns, and
    // "--version" gets three blanks behind it.
    column += 4;  // two blanks before the label, at least two after it
    std::string text;
    for (const Entry& entry : entries) {
        std::string line = "  " + entry.label;
        line.resize(column, ' ');
        text += line + wrap(entry.help, column, HelpWidth) + "\n";
    }
    return text;
}

std::string help(const Program& program) {
    std::string text;
    for (std::size_t i = 0; i < program.synopsis.size(); ++i) {
        text += (i == 0 ? "Usage: " : "  or:  ") + program.name + " " + program.synopsis[i] + "\n";
    }
    if (!program.about.empty()) {
        text += "\n" + program.about;
    }
    std::vector<Entry> entries;
    for (const Row& row : rows(program)) {
        entries.push_back({label(row), row.help});
    }
    text += "\nOptions:\n" + table(entries);
    if (!program.details.empty()) {
        text += "\n" + program.details;
    }
    return text;
}

std::string versionLine(const Program& program) {
    return program.name + " " + VELL_VERSION_TEXT;
}

int usageError(const Program& program, const std::string& message) {
    std::cerr << program.name << ": " << message << "\n"
              << "Try '" << program.name << " --help'.\n";
    return ExitUsage;
}

// Two passes over the arguments: the first only looks for the built-ins and calls no handler, the
// second does the work. Handlers called before a usage error have already had their effect.
std::optional<int> parse(const Program& program, int argc, char** argv) {
    const std::vector<Row> all = rows(program);
    // The help and the version win over everything else on the line, whatever its faults.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            break;
        }
        if (!isOption(arg)) {
            continue;
        }
        const Split s = split(arg);
        const Row* row = find(all, s.name);
        if (row == nullptr) {
            // Left for the second pass to report, so that a later --help still wins.
            continue;
        }
        if (row->builtin == Builtin::Help) {
            std::cout << help(program);
            return 0;
        }
        if (row->builtin == Builtin::Version) {
            std::cout << versionLine(program) << "\n";
            return 0;
        }
        // Must skip just what the second pass takes as a value: in "--fs --help" the "--help" is
        // the value of --fs and prints nothing.
        if (!row->value.empty() && !s.value) {
            ++i;  // the option's value, whatever it looks like
        }
    }

    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first "--" is dropped; a second one is an operand.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !isOption(arg)) {
            // An empty `operand` means the program takes none.
            if (!program.operand) {
                return usageError(program, "unexpected argument " + arg);
            }
            if (const std::string error = program.operand(arg); !error.empty()) {
                return usageError(program, error);
            }
            continue;
        }
        const Split s = split(arg);
        const Row* row = find(all, s.name);
        // Built-in rows have a null `option`, so this test must come before the dereference below.
        if (row == nullptr || row->option == nullptr) {
            return usageError(program, "unknown option " + s.name);
        }
        const Option& option = *row->option;
        std::string value;
        if (option.value.empty()) {
            // Even "--flag=" is refused, as its value is present though empty.
            if (s.value) {
                return usageError(program, s.name + " takes no value");
            }
        } else {
            if (s.value) {
                value = *s.value;
            } else if (i + 1 < argc) {
                // The next argument is taken even if it starts with "-" or is "--" itself.
                value = argv[++i];
            } else {
                return usageError(program, s.name + " needs " + option.needs);
            }
            if (value.empty() && !option.emptyAllowed) {
                return usageError(program, s.name + " needs " + option.needs);
            }
        }
        if (const std::string error = option.handle(value); !error.empty()) {
            return usageError(program, error);
        }
    }
    return std::nullopt;
}

}  // namespace cli
