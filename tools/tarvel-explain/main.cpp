// tarvel-explain: what a format does, token by token in plain words, and what programming would
// refuse in it and why.
#include <iostream>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "format/explanation.h"
#include "format/format_check.h"

namespace {

constexpr char About[] =
    "Explains a format token by token: the field (subfile, element identifier and what the\n"
    "element is), the separator character, the header item, the option and what it does; and\n"
    "flags every token that programming would refuse, with the plug-in's refusal and why.\n"
    "FORMAT is the text of a single-code programming barcode (\"[F01S09F04]\") or its tokens\n"
    "(\"F01S09F04\", \"F01 S09 F04\"); several arguments are read as one format.\n";

constexpr char Details[] =
    "Exit status: 0 programming accepts the format, 1 it would refuse it, 2 bad usage.\n";

constexpr std::size_t LineWidth = 100;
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
        if (line.size() > first.size() && line.size() + 1 + word.size() > LineWidth) {
            std::cout << line << "\n";
            line = std::string(Indent) + word;
        } else {
            line += (line.size() > first.size() ? " " : "") + word;
        }
        i = end + 1;
    }
    std::cout << line << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::string format;
    const cli::Program program{"tarvel-explain",       {"FORMAT ..."}, About, {},
                               cli::joinWords(format), Details};
    if (const std::optional<int> status = cli::parse(program, argc, argv)) {
        return *status;
    }
    const tools::FormatCheck check = tools::checkFormat(format);
    if (check.tokens.empty() && !check.refused) {
        return cli::usageError(program, "no format given");
    }

    const std::size_t count = check.tokens.size();
    // A single-code barcode's text is shown as given, brackets and all.
    const bool bracketed = !format.empty() && format[0] == '[';
    std::cout << (bracketed ? format : tools::formatText(check)) << ": " << count
              << (count == 1 ? " token" : " tokens") << "\n\n";
    for (const tools::TokenWords& w : tools::explainFormat(check)) {
        std::string token = w.token;
        token.resize(sizeof Indent - 1, ' ');
        printWrapped(token, w.meaning);
        if (w.token.size() == 3 && w.token[0] == 'F' && w.verdict == tools::Verdict::Accepted &&
            w.note.empty()) {
            const std::string options = tools::optionsTakenBy(w.token.substr(1));
            printWrapped(Indent, "takes " + (options.empty() ? "no option" : "options " + options));
        }
        if (!w.note.empty()) {
            printWrapped(Indent, "note: " + w.note);
        }
        if (w.verdict != tools::Verdict::Accepted) {
            printWrapped(Indent, "REFUSED: \"" + w.refusal + "\" (" + w.why + ")");
        }
    }
    std::cout << "\n";
    if (check.refused) {
        std::string where;
        if (check.refusedAt >= 0) {
            where = " at token " + std::to_string(check.refusedAt + 1) + " (" +
                    check.tokens[static_cast<std::size_t>(check.refusedAt)].text + ")";
        }
        std::cout << "Programming refuses this format" << where << ": \"" << check.reason << "\"\n";
        return 1;
    }
    std::cout << "Programming accepts this format.\n";
    return 0;
}
