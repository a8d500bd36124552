// A format as integrators write it, turned into the single-code programming barcode that the
// tools program, print and judge, and judged by the plug-in itself: the barcode is programmed on
// a fresh simulated scanner and its verdict and refusal line are the plug-in's. The tokens are
// cut as programming cuts them and checked with the plug-in's own token rules, so that each
// refusal can be pinned to the token that caused it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "config/store.h"
#include "config/token.h"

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
    std::string text;  // as in the barcode, one to three characters
    Verdict verdict = Verdict::Accepted;
};

// The single-code programming barcode of a typed format, and how it differs from what was typed.
// A text that begins with "[" is the barcode exactly as typed (blanks around it aside): the
// plug-in reads every character, a blank inside a token included. Any other text is a list of
// tokens: blanks and commas where a token would begin are dropped, each token is the next three
// characters whatever they are, and the brackets are added.
struct ProgrammingBarcode {
    std::string text;
    std::vector<std::string> changes;  // "brackets added", ...; empty when taken as typed
};
ProgrammingBarcode programmingBarcodeOf(std::string_view typed);

struct FormatCheck {
    std::string barcode;               // what is programmed, printed and judged
    std::vector<std::string> changes;  // from the typed text to `barcode`
    std::vector<CheckedToken> tokens;  // the barcode's tokens as programming cuts them

    // The plug-in's verdict on `barcode`, programmed on a scanner just started with no
    // configuration file.
    bool started = false;  // false: the plug-in could not be started (`error` says why)
    std::string error;
    bool refused = false;
    int refusedAt = -1;       // the token that decides it, or -1 when the barcode as a whole is
    std::string refusalLine;  // the plug-in's console line, exactly
    std::string reason;       // that line as words: control characters and edge blanks gone
    std::string console;      // everything the programming call wrote
    std::vector<std::string> beeps;
    bool formatChanged = false;  // accepted, and the configuration it saved differs from before

    // The refusal line and token that the token rules lead to, which the plug-in's must match.
    std::string explainedLine;
    int explainedAt = -1;
};

// The most tokens a programmed format holds.
static_assert(MaxFormatBytes % TokenLength == 0, "a format holds whole tokens");
constexpr std::size_t MaxFormatTokens = MaxFormatBytes / TokenLength;

// The barcode of `typed` (see programmingBarcodeOf), its tokens, and the plug-in's verdict.
FormatCheck checkFormat(std::string_view typed);

// The barcode cut into tokens as programming cuts it, with each token's verdict and the refusal
// those verdicts lead to in programming's order (brackets, tokens, what follows them, count).
// The plug-in's own programming decides; this says which token it stopped at.
FormatCheck explainBarcode(const std::string& barcode);

// The format's tokens back to back.
std::string formatText(const FormatCheck& check);

// The refusal line programming writes for a verdict (single-code programming), and the words
// of that line.
std::string_view refusalLineOf(Verdict verdict);
std::string reasonOf(std::string_view line);
// The refusal line that a programming call's console output ends with; empty when none.
std::string_view refusalLineIn(std::string_view console);

}  // namespace tools
