// A format as integrators write it, cut into tokens and checked with the plug-in's own token
// rules, in the order and with the refusal lines of a single-code programming barcode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// What programming makes of one token.
enum class Verdict {
    Accepted,
    BadLetter,          // not F, S, H or X
    ImproperField,      // F above 8B
    ImproperSeparator,  // S of 80 or more
    ImproperHeader,     // H above 03
    NoFieldBefore,      // X first
    OptionNotAllowed,   // X after H, S or X, or one the field before it does not take
    ZeroByte,           // a zero byte among the value characters
    Incomplete,         // fewer than three characters: the brackets do not close on a token
};

struct CheckedToken {
    std::string text;  // as written, one to three characters
    Verdict verdict = Verdict::Accepted;
};

struct FormatCheck {
    std::vector<CheckedToken> tokens;
    // The refusal a single-code programming barcode of this format gets, as programming checks
    // it: the first refused token, then an incomplete last token, then too many tokens.
    bool refused = false;
    int refusedAt = -1;       // the token that decides it, or -1 when the format as a whole is
    std::string refusalLine;  // the plug-in's console line, exactly
    std::string reason;       // that line as words: control characters and edge blanks gone
};

// The most tokens a programmed format holds.
constexpr std::size_t MaxFormatTokens = 166;

// Cuts a format into tokens and checks each against the token before it. The format is the
// text of a single-code programming barcode ("[F01S09F04]", a trailing full stop allowed) or its
// tokens written one after another, with blanks and commas between them if wished ("F01S09F04",
// "F01 S09 F04"); outside brackets, blanks and commas are dropped before the text is cut into
// threes.
FormatCheck checkFormat(std::string_view format);

// The format's tokens back to back, as a single-code programming barcode carries them.
std::string formatText(const FormatCheck& check);

// The refusal line programming writes for a verdict (single-code programming), and the words
// of that line.
std::string_view refusalLineOf(Verdict verdict);
std::string reasonOf(std::string_view line);

}  // namespace tools
