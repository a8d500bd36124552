// Fuzz target: the picture reader's answer as the tools parse it (tools/common/image/
// scan_frames.h). Whatever the bytes, the parse ends; every frame it gives is of a known kind
// with the numbers and texts that kind lists; written again, the frames are the answer's first
// bytes exactly, nothing invented or dropped, and parse back to the same frames; what follows
// them in an answer taken whole is a frame cut short; and the texts take no more than the
// answer's bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "broken_rule.h"
#include "image/scan_frames.h"

namespace {

namespace frames = tools::frames;

using fuzz::broken;
using fuzz::check;

// The numbers and texts of each kind, as the reader writes them.
struct Shape {
    char kind;
    std::size_t numbers;
    std::size_t texts;
};
constexpr Shape Shapes[] = {{'L', 1, 0}, {'S', 5, 0}, {'B', 5, 2},
                            {'F', 1, 1}, {'E', 1, 1}, {'D', 0, 0}};

void checkShape(const frames::Frame& f) {
    for (const Shape& s : Shapes) {
        if (s.kind == f.kind) {
            check(f.numbers.size() == s.numbers && f.texts.size() == s.texts,
                  "a frame without the fields of its kind", std::string(1, f.kind));
            return;
        }
    }
    broken("a frame of an unknown kind", std::to_string(static_cast<int>(f.kind)));
}

std::uint32_t lengthAt(const std::string& bytes, std::size_t at) {
    std::uint32_t n = 0;
    for (int k = 0; k < 4; ++k) {
        n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string answer(reinterpret_cast<const char*>(data), size);
    std::vector<frames::Frame> parsed;
    const bool whole = frames::parseFrames(answer, &parsed);

    std::string again;
    std::size_t textBytes = 0;
    for (const frames::Frame& f : parsed) {
        checkShape(f);
        for (const std::string& t : f.texts) {
            textBytes += t.size();
        }
        std::vector<std::int64_t> numbers(f.numbers.begin(), f.numbers.end());
        again += frames::frameOf(f.kind, numbers, f.texts);
    }
    check(textBytes <= size, "texts longer than the answer");
    check(again.size() <= size && answer.compare(0, again.size(), again) == 0,
          "the frames written again are not the answer's first bytes",
          std::to_string(again.size()) + " of " + std::to_string(size));
    if (whole) {
        // The rest is a frame cut short: its length, or the bytes its length counts, not all there.
        const std::size_t rest = size - again.size();
        check(rest < 4 || lengthAt(answer, again.size()) > rest - 4, "a whole frame left unparsed",
              std::to_string(rest) + " bytes");
    }
    std::vector<frames::Frame> reparsed;
    check(frames::parseFrames(again, &reparsed), "frames written again do not parse");
    check(reparsed.size() == parsed.size(), "frames written again parse to another count");
    for (std::size_t i = 0; i < parsed.size(); ++i) {
        check(reparsed[i].kind == parsed[i].kind && reparsed[i].numbers == parsed[i].numbers &&
                  reparsed[i].texts == parsed[i].texts,
              "a frame written again parses to another", std::to_string(i));
    }
    return 0;
}
