// A typed format made into the programming barcode that is judged, and judged by the plug-in.
#include "format_check.h"

#include "config/refusal_lines.h"
#include "config/validation.h"
#include "fresh_scanner.h"

namespace tools {
namespace {

// Translates the plug-in's token result into the tools' own verdict. Incomplete never comes from
// here: checkInOrder gives it to short tokens without asking the plug-in. The switch has no
// default, so the return after it catches a value outside the listed ones.
Verdict verdictOf(TokenCheck check) {
    switch (check) {
        case TokenAccepted:
            return Verdict::Accepted;
        case TokenBadLetter:
            return Verdict::BadLetter;
        case TokenImproperField:
            return Verdict::ImproperField;
        case TokenImproperSeparator:
            return Verdict::ImproperSeparator;
        case TokenImproperHeader:
            return Verdict::ImproperHeader;
        case TokenNoFieldBefore:
            return Verdict::NoFieldBefore;
        case TokenOptionNotAllowed:
            return Verdict::OptionNotAllowed;
        case TokenZeroByte:
            return Verdict::ZeroByte;
    }
    return Verdict::BadLetter;
}

// A comma is deliberately not a blank here: programmingBarcodeOf drops commas too, but reports
// them as a change of their own.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The lines refusalLineIn can recognise, tried from the top. A refusal whose line is not in this
// table leaves checkFormat with only "refused with the error beep" and no token to point at.
constexpr std::string_view RefusalLines[] = {
    UnknownFirstCharacter,
    UnknownCommand,
    EnableNotSaved,
    DisableNotSaved,
    NotInProgrammingMode,
    InProgrammingMode,
    NotEnabled,
    ImproperFieldCode,
    ImproperSeparator,
    ImproperHeader,
    NoFieldBeforeTokenBarcode,
    NoFieldBeforeSingleCode,
    OptionNotAllowed,
    NotAProgrammingBarcode,
    BadBrackets,
    TooManyTokens,
};

// The size test comes first because the subtraction is unsigned and would wrap when `end` is the
// longer one.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Checks `tokens` in order, each against the one before it; the first refused, or null.
CheckedToken* checkInOrder(std::vector<CheckedToken>& tokens) {
    // Points into `tokens`, so the result holds only until the vector grows; explainBarcode has
    // added its last token before it turns the pointer into an index.
    CheckedToken* firstRefused = nullptr;
    const CheckedToken* previous = nullptr;
    for (CheckedToken& t : tokens) {
        // Only whole tokens go to the plug-in's rule. Since callers cut by threes, a shorter one
        // can only be the last.
        t.verdict =
            t.text.size() < 3
                ? Verdict::Incomplete
                : verdictOf(checkToken(t.text.c_str(),
                                       previous != nullptr ? previous->text.c_str() : nullptr));
        // An incomplete token is not counted as refused here; explainBarcode answers for it as a
        // bracket error once the whole tokens have passed.
        if (firstRefused == nullptr && t.verdict != Verdict::Accepted &&
            t.verdict != Verdict::Incomplete) {
            firstRefused = &t;
        }
        // Moves on after a refused token as well, so each token is judged against the one written
        // before it, not against the last accepted one.
        previous = &t;
    }
    return firstRefused;
}

}  // namespace

// Trims first, then chooses between taking the text as a barcode and cutting it into tokens. Typed
// "F7A, S20" becomes "[F7AS20]" with three changes noted: brackets, blanks and commas. Empty or
// all-blank input becomes "[]".
ProgrammingBarcode programmingBarcodeOf(std::string_view typed) {
    std::size_t first = 0;
    std::size_t last = typed.size();
    while (first < last && isBlank(typed[first])) {
        ++first;
    }
    while (last > first && isBlank(typed[last - 1])) {
        --last;
    }
    const std::string_view core = typed.substr(first, last - first);
    const bool trimmed = core.size() != typed.size();
    ProgrammingBarcode out;
    // Tested on the trimmed text, so blanks before "[" do not turn a ready barcode into a token
    // list. A missing closing bracket is not added here; explainBarcode reports it.
    if (!core.empty() && core.front() == '[') {
        out.text = std::string(core);
        if (trimmed) {
            out.changes.push_back("blanks around it removed");
        }
        return out;
    }
    // Starts from `trimmed`, so blanks around a token list are reported with the same words as
    // blanks between its tokens.
    bool blanks = trimmed;
    bool commas = false;
    out.text = "[";
    for (std::size_t i = 0; i < core.size();) {
        // Looked at only where a token would begin. Inside a token a blank counts as a character:
        // "F7 AS20" is cut into "F7 ", "AS2" and "0".
        if (isBlank(core[i]) || core[i] == ',') {
            (core[i] == ',' ? commas : blanks) = true;
            ++i;
            continue;
        }
        out.text += core.substr(i, 3);
        // May step past the end after a short last token; substr has already stopped at the end
        // and the loop condition then ends the loop.
        i += 3;
    }
    out.text += "]";
    out.changes.push_back("brackets added");
    if (blanks) {
        out.changes.push_back("blanks between tokens removed");
    }
    if (commas) {
        out.changes.push_back("commas between tokens removed");
    }
    return out;
}

// Two verdicts may share a line: a bad letter and a zero byte read the same on the console, so the
// line alone does not give the verdict back.
std::string_view refusalLineOf(Verdict verdict) {
    switch (verdict) {
        case Verdict::Accepted:
            return "";
        case Verdict::BadLetter:
        case Verdict::ZeroByte:
            return NotAProgrammingBarcode;
        case Verdict::ImproperField:
            return ImproperFieldCode;
        case Verdict::ImproperSeparator:
            return ImproperSeparator;
        case Verdict::ImproperHeader:
            return ImproperHeader;
        case Verdict::NoFieldBefore:
            return NoFieldBeforeSingleCode;
        case Verdict::OptionNotAllowed:
            return OptionNotAllowed;
        case Verdict::Incomplete:
            return BadBrackets;
    }
    return "";
}

std::string reasonOf(std::string_view line) {
    std::size_t first = 0;
    std::size_t last = line.size();
    auto edge = [](char c) { return c == '\r' || c == '\n' || c == ' '; };
    while (first < last && edge(line[first])) {
        ++first;
    }
    while (last > first && edge(line[last - 1])) {
        --last;
    }
    return std::string(line.substr(first, last - first));
}

// Only the end of the output is compared, with the newline that closes it, so earlier output does
// not matter. The view returned is of the table's text, not of `console`, and stays valid after
// the console string is gone.
std::string_view refusalLineIn(std::string_view console) {
    for (const std::string_view line : RefusalLines) {
        if (endsWith(console, std::string(line) + "\n")) {
            return line;
        }
    }
    return "";
}

// Follows programming's order: brackets, tokens, closing, count; the first that fails gives the
// line. "[F7AS20]" has length 8: F7A is cut at 1, S20 at 4, and one character is left at 7, the
// "]" that closes it.
FormatCheck explainBarcode(const std::string& barcode) {
    FormatCheck check;
    check.barcode = barcode;
    const std::size_t length = barcode.size();
    const bool bracketed =
        length >= 2 && barcode.front() == '[' &&
        (barcode.back() == ']' || (barcode.back() == '.' && barcode[length - 2] == ']'));
    if (!bracketed) {
        // Refused before any token is looked at; the tokens are shown as they were meant.
        const std::string body = barcode.empty() ? "" : barcode.substr(1);
        for (std::size_t i = 0; i < body.size(); i += 3) {
            check.tokens.push_back({body.substr(i, 3), Verdict::Accepted});
        }
        // Called only to fill in the verdicts. The result is dropped because the brackets already
        // decide, so explainedAt stays -1.
        checkInOrder(check.tokens);
        // Only a text that begins with "[" is a single-code programming barcode.
        if (!barcode.empty() && barcode.front() == '[') {
            check.explainedLine = BadBrackets;
        }
        return check;
    }
    // Three characters at a time from the first after "[", while more than three remain.
    std::size_t position = 1;
    // The subtraction cannot wrap: length is at least 2, and position moves by three only while
    // more than three remain. One to three characters are therefore left for `rest`.
    while (length - position > 3) {
        check.tokens.push_back({barcode.substr(position, 3), Verdict::Accepted});
        position += 3;
    }
    const std::string_view rest = std::string_view(barcode).substr(position);
    const bool closes = rest == "]" || rest == "].";
    // What is left before the closing "]" or "]." is an incomplete token.
    std::string_view tail = rest;
    // "]." has to be tried before ".", or a "]" would stay behind as a token. A lone "." is left
    // when a token has swallowed the bracket: "[F7AF0]." is cut into F7A and "F0]".
    for (const std::string_view end : {"].", "]", "."}) {
        if (endsWith(tail, end)) {
            tail.remove_suffix(end.size());
            break;
        }
    }
    if (!tail.empty()) {
        check.tokens.push_back({std::string(tail), Verdict::Incomplete});
    }
    const CheckedToken* firstRefused = checkInOrder(check.tokens);
    // A refused token outranks both a bad closing and too many tokens, even when it stands beyond
    // the permitted count.
    if (firstRefused != nullptr) {
        check.explainedLine = std::string(refusalLineOf(firstRefused->verdict));
        check.explainedAt = static_cast<int>(firstRefused - check.tokens.data());
    } else if (!closes) {
        check.explainedLine = BadBrackets;
        // Points at the leftover characters, which were added as the last token; with none left
        // over, the barcode as a whole is at fault.
        check.explainedAt = tail.empty() ? -1 : static_cast<int>(check.tokens.size() - 1);
    } else if (check.tokens.size() > MaxFormatTokens) {
        check.explainedLine = TooManyTokens;
    }
    return check;
}

// Runs the token rules and the plug-in separately on the same barcode, then compares their refusal
// lines. The plug-in's result alone decides `refused`; the token rules only supply the place.
FormatCheck checkFormat(std::string_view typed) {
    ProgrammingBarcode barcode = programmingBarcodeOf(typed);
    FormatCheck check = explainBarcode(barcode.text);
    check.changes = std::move(barcode.changes);
    const ProgrammingRun run = programOnFreshScanner(check.barcode);
    check.started = run.started;
    check.error = run.error;
    check.console = run.console;
    check.beeps = run.beeps;
    // A scanner that did not start also counts as refused, so a caller that must tell the two
    // apart has to look at `started`.
    check.refused = !run.started || run.result != 0;
    if (!run.started) {
        check.reason = run.error;
        return check;
    }
    if (check.refused) {
        check.refusalLine = std::string(refusalLineIn(run.console));
        check.reason =
            check.refusalLine.empty() ? "refused with the error beep" : reasonOf(check.refusalLine);
        // The token words name the token only when they lead to the plug-in's own refusal.
        if (check.refusalLine == check.explainedLine) {
            check.refusedAt = check.explainedAt;
        }
    } else {
        // Compares optional contents, so a file that appears where there was none counts as a
        // change too.
        check.formatChanged = run.fileAfter != run.fileBefore;
    }
    return check;
}

// Leaves out the brackets but keeps refused and incomplete tokens: "[F7AS20]" gives "F7AS20".
std::string formatText(const FormatCheck& check) {
    std::string text;
    for (const CheckedToken& t : check.tokens) {
        text += t.text;
    }
    return text;
}

}  // namespace tools
