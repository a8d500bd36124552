/*
 * Cuts a format's text into three-character tokens, gives each a verdict and picks the one refusal
 * that programming would report. checkFormat strips the brackets, cuts the text, then has
 * checkToken judge each full token beside the one before it. verdictOf turns that answer into a
 * Verdict, refusalLineOf turns a Verdict into a console line, and reasonOf turns a line into bare
 * words. Every token keeps its own verdict, while the refusal fields describe just the deciding
 * one.
 */
#include "format_check.h"

#include "config/refusal_lines.h"
#include "config/validation.h"

namespace tools {
namespace {

// Incomplete has no case here because checkFormat sets it itself and does not pass short tokens to
// checkToken. A value outside the cases falls through to BadLetter, so it counts as refused.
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

bool isSpacing(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r';
}

}  // namespace

// Verdict is a scoped enum, so the unqualified names returned here are the console lines, not
// enumerators.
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

// Trims the two ends and keeps blanks inside, so "\r\nA B\r\n" becomes "A B"; a line of nothing
// but edge characters becomes empty.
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

FormatCheck checkFormat(std::string_view format) {
    FormatCheck check;
    std::string_view body = format;
    bool bracketsOk = true;
    if (!body.empty() && body.front() == '[') {
        body.remove_prefix(1);
        // The full stop has to go first because it stands after the bracket: "F01]." becomes
        // "F01]" and then "F01".
        if (!body.empty() && body.back() == '.') {
            body.remove_suffix(1);
        }
        if (!body.empty() && body.back() == ']') {
            body.remove_suffix(1);
        } else {
            bracketsOk = false;
        }
    }
    // Inside brackets the text is the barcode itself; otherwise blanks and commas only space
    // the tokens out.
    std::string compact;
    for (const char c : body) {
        if (!isSpacing(c) || format.front() == '[') {
            compact += c;
        }
    }
    // substr stops at the end of the text, so just the last token can be short: seven characters
    // give tokens of 3, 3 and 1.
    for (std::size_t i = 0; i < compact.size(); i += 3) {
        check.tokens.push_back({compact.substr(i, 3), Verdict::Accepted});
    }
    const CheckedToken* previous = nullptr;
    const CheckedToken* firstRefused = nullptr;
    for (CheckedToken& t : check.tokens) {
        if (t.text.size() < 3) {
            t.verdict = Verdict::Incomplete;
        } else {
            t.verdict =
                verdictOf(checkToken(t.text.c_str(), previous ? previous->text.c_str() : nullptr));
        }
        if (t.verdict != Verdict::Accepted && t.verdict != Verdict::Incomplete &&
            firstRefused == nullptr) {
            firstRefused = &t;
        }
        // A refused token still becomes the previous one, so the next token is judged against what
        // is written before it.
        previous = &t;
    }
    // Programming checks the closing bracket first, then the tokens in order, then whether the
    // characters after them are just the bracket, and last the number of tokens.
    std::string_view line;
    if (!bracketsOk) {
        line = BadBrackets;
    } else if (firstRefused != nullptr) {
        line = refusalLineOf(firstRefused->verdict);
        // firstRefused points into tokens, which does not grow after the cut, so subtracting
        // data() gives its index.
        check.refusedAt = static_cast<int>(firstRefused - check.tokens.data());
    } else if (!check.tokens.empty() && check.tokens.back().verdict == Verdict::Incomplete) {
        line = BadBrackets;
        check.refusedAt = static_cast<int>(check.tokens.size() - 1);
    } else if (check.tokens.size() > MaxFormatTokens) {
        // 166 tokens pass and 167 do not; refusedAt stays -1 because no single token decides this.
        line = TooManyTokens;
    }
    if (!line.empty()) {
        check.refused = true;
        check.refusalLine = std::string(line);
        check.reason = reasonOf(line);
    }
    return check;
}

std::string formatText(const FormatCheck& check) {
    std::string text;
    for (const CheckedToken& t : check.tokens) {
        text += t.text;
    }
    return text;
}

}  // namespace tools
