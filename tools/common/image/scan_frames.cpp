// Frames of the reader's answer written and parsed, by the kinds' field lists.
#include "scan_frames.h"

#include <cstring>

namespace tools {
namespace frames {
namespace {

// The fields of each kind of frame: 'n' a number, 't' a text.
const char* fieldsOf(char kind) {
    switch (kind) {
        case 'L':
            return "n";
        case 'S':
            return "nnnnn";
        case 'B':
            return "ntnnnnt";
        case 'F':
        case 'E':
            return "nt";
        case 'D':
            return "";
        default:
            // Null marks an unknown letter, which parseFrames rejects; the empty list of 'D' is a
            // known kind without fields.
            return nullptr;
    }
}

void putNumber(std::string& out, std::uint32_t n) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((n >> shift) & 0xFFu);
    }
}

// Checks no bounds: the caller makes sure that four bytes remain from `at`. The cast to unsigned
// char keeps a byte such as 0xFF from being sign-extended over the higher bits.
std::uint32_t numberAt(const std::string& in, std::size_t at) {
    std::uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + k])) << (8 * k);
    }
    return n;
}

}  // namespace

std::string exitMeaning(int status) {
    switch (static_cast<ReaderExit>(status)) {
        case ReaderExit::Usage:
            return "it was started with arguments it does not take";
        case ReaderExit::ParentGone:
            return "the program that started it had ended";
        case ReaderExit::NobodyListens:
            return "its answer could not be written";
        case ReaderExit::MemoryLimitFailed:
            return "its memory limit did not hold";
        case ReaderExit::LimitNotSet:
            return "a limit could not be set";
    }
    return {};
}

// Walks the kind's field list with separate counters for numbers and texts, so the two may
// interleave as in 'B'. A missing value is written as 0 or an empty text, and surplus ones are
// ignored. For 'F' with 2 and "abc" the body is 1 + 4 + 4 + 3 = 12 bytes, and the frame 16 with
// its length.
std::string frameOf(char kind, const std::vector<std::int64_t>& numbers,
                    const std::vector<std::string>& texts) {
    std::string body(1, kind);
    std::size_t n = 0;
    std::size_t t = 0;
    for (const char* f = fieldsOf(kind); f != nullptr && *f != '\0'; ++f) {
        if (*f == 'n') {
            putNumber(body, static_cast<std::uint32_t>(n < numbers.size() ? numbers[n] : 0));
            ++n;
        } else {
            const std::string& text = t < texts.size() ? texts[t] : std::string();
            putNumber(body, static_cast<std::uint32_t>(text.size()));
            body += text;
            ++t;
        }
    }
    std::string frame;
    putNumber(frame, static_cast<std::uint32_t>(body.size()));
    return frame + body;
}

bool parseFrames(const std::string& answer, std::vector<Frame>* out) {
    std::size_t at = 0;
    // `at` never passes the end, so the unsigned subtraction cannot wrap; one to three leftover
    // bytes end the loop as a cut-short frame.
    while (answer.size() - at >= 4) {
        const std::size_t length = numberAt(answer, at);
        if (answer.size() - at - 4 < length) {
            return true;  // cut short
        }
        const std::string body = answer.substr(at + 4, length);
        at += 4 + length;
        // The empty check must come first, as a length of 0 leaves no letter to look up.
        if (body.empty() || fieldsOf(body[0]) == nullptr) {
            return false;
        }
        Frame frame;
        frame.kind = body[0];
        std::size_t p = 1;
        for (const char* f = fieldsOf(frame.kind); *f != '\0'; ++f) {
            if (body.size() - p < 4) {
                return false;
            }
            const std::uint32_t n = numberAt(body, p);
            p += 4;
            if (*f == 'n') {
                // Going through int32_t restores the sign: -1 travels as 0xFFFFFFFF and would
                // otherwise widen to 4294967295.
                frame.numbers.push_back(static_cast<std::int32_t>(n));
                continue;
            }
            if (body.size() - p < n) {
                return false;
            }
            frame.texts.push_back(body.substr(p, n));
            p += n;
        }
        // The fields must fill the body exactly; bytes left over make the frame malformed.
        if (p != body.size()) {
            return false;
        }
        // Frames appended here stay in `out` even when a later one makes the call return false.
        out->push_back(std::move(frame));
    }
    return true;
}

}  // namespace frames
}  // namespace tools
