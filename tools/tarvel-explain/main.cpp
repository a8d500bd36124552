// tarvel-explain: what a format does, token by token in plain words, and what programming would
// refuse in it and why.
#include <iostream>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "format_tools/explanation.h"
#include "format_tools/format_check.h"

namespace {

constexpr char About[] =
    "Explains a format token by token: the field (subfile, element identifier and what the\n"
    "element is), the separator character, the header item, the option and what it does; and\n"
    "flags the token at which the plug-in, programmed with the format on a fresh simulated\n"
    "scanner, refuses it, with its refusal line and why.\n"
    "FORMAT is the text of a single-code programming barcode (\"[F01S09F04]\"), taken exactly\n"
    "as written, or its tokens (\"F01S09F04\", \"F01 S09 F04\"), to which the brackets are\n"
    "added once blanks and commas between tokens are dropped; several arguments are read as\n"
    "one format. The barcode programmed is shown first, with what was changed to make it.\n";

constexpr char Details[] =
    "Exit status: 0 programming accepts the format, 1 it would refuse it, 2 bad usage.\n";

// Counted in bytes, indent included. Only a single word too long for the line can go past it.
constexpr std::size_t LineWidth = 100;
// Also sets the width of the token column: main pads tokens to this length so that explanations
// and continuation lines start in the same column.
constexpr char Indent[] = "     ";

// Writes `text` after `first` (the token column or the indent), wrapped at word boundaries, the
// continuation lines indented.
void printWrapped(const std::string& first, const std::string& text) {
    std::string line = first;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = text.find(' ', i);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string word = text.substr(i, end - i);
        // The first test is true once a word has been added after `first`, so the first word is
        // never pushed to a new line, however long. With 90 characters on the line, a word of 9
        // still fits (90 + 1 + 9 = 100) and one of 10 wraps.
        if (line.size() > first.size() && line.size() + 1 + word.size() > LineWidth) {
            std::cout << line << "\n";
            line = std::string(Indent) + word;
        } else {
            line += (line.size() > first.size() ? " " : "") + word;
        }
        // Steps over the blank. After the last word this is one past the end of the text, which
        // ends the loop.
        i = end + 1;
    }
    // Writes the line still being filled; for an empty `text` that is `first` alone.
    std::cout << line << "\n";
}

}  // namespace

// The whole format is checked first and the explanation is printed from that result, so a refused
// format still gets its full list of tokens before the closing verdict and exit status 1.
int main(int argc, char** argv) {
    std::string format;
    const cli::Program program{"tarvel-explain",       {"FORMAT ..."}, About, {},
                               cli::joinWords(format), Details};
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    if (format.empty()) {
        return cli::usageError(program, "no format given");
    }
    const tools::FormatCheck check = tools::checkFormat(format);
    // If the check did not start there is no verdict to explain, only the reason in `error`.
    if (!check.started) {
        std::cerr << "tarvel-explain: " << check.error << "\n";
        return 1;
    }

    const std::size_t count = check.tokens.size();
    std::string changes;
    for (const std::string& c : check.changes) {
        // The first change opens the parenthesis and later ones follow a semicolon, giving " (a;
        // b". The closing one is added when the line is printed, and only if there was a change.
        changes += (changes.empty() ? " (" : "; ") + c;
    }
    std::cout << "programmed as " << check.barcode << (changes.empty() ? "" : changes + ")") << ": "
              << count << (count == 1 ? " token" : " tokens") << "\n\n";
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        std::string token = w.token;
        // `sizeof` counts the terminating null, hence the - 1: the column is 5 wide and "F01"
        // becomes "F01" with two blanks.
        token.resize(sizeof Indent - 1, ' ');
        printWrapped(token, w.meaning);
        // Only an accepted three-character F token without a note gets the list of options. The
        // lookup takes what follows the F, so "F01" asks for "01".
        if (w.token.size() == 3 && w.token[0] == 'F' && w.verdict == tools::Verdict::Accepted &&
            w.note.empty()) {
            const std::string options = tools::optionsTakenBy(w.token.substr(1));
            printWrapped(Indent, "takes " + (options.empty() ? "no option" : "options " + options));
        }
        if (!w.note.empty()) {
            printWrapped(Indent, "note: " + w.note);
        }
        // Independent of the note above, so a refused token can show both.
        if (w.verdict != tools::Verdict::Accepted) {
            printWrapped(Indent, "REFUSED: \"" + w.refusal + "\" (" + w.why + ")");
        }
    }
    std::cout << "\n";
    if (check.refused) {
        std::string where;
        // A negative index means the refusal belongs to no single token, and the place is left
        // out. Otherwise the index counts from 0 and people count from 1: index 2 reads "at token
        // 3".
        if (check.refusedAt >= 0) {
            where = " at token " + std::to_string(check.refusedAt + 1) + " (" +
                    check.tokens[static_cast<std::size_t>(check.refusedAt)].text + ")";
        }
        std::cout << "Programming refuses this format" << where << ": \"" << check.reason << "\"\n";
        return 1;
    }
    // A barcode can be accepted without altering the format. That is still success, but is worded
    // differently.
    std::cout << (check.formatChanged
                      ? "Programming accepts this format.\n"
                      : "Programming accepts this barcode and leaves the format as it was.\n");
    return 0;
}
