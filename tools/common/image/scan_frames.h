// What the reader program (tarvel-read) answers on its standard output, frame by frame: each
// frame is its length (4 bytes, little-endian, counting what follows), a letter and the frame's
// fields; numbers are 4 bytes little-endian, texts a number of bytes and the bytes.
//
//   'L' regions            the places located, read from `--from` on
//   'S' region box         the reader starts on that place (box: left top right bottom); the
//                          place numbered `regions`, the last, is the rest of the picture
//   'B' region symbology box bytes    a barcode read there
//   'F' region message     that place could not be read (the reader ran out of memory there)
//   'E' outcome message    the picture is refused (ReadingOutcome's number) and the reader stops
//   'D'                    every place read
//
// Each frame is written whole as soon as it is known, so a reader that stops on a place leaves
// behind the frames of the places before it and the 'S' of the one it stopped on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {
namespace frames {

struct Frame {
    char kind = 0;
    std::vector<std::int64_t> numbers;  // in the order the kind lists them
    std::vector<std::string> texts;
};

// The reader's exit status when it ends without its 'E' or 'D' frame, beside a signal.
enum class ReaderExit {
    Usage = 2,              // started with arguments it does not take
    ParentGone = 3,         // the program that started it had ended
    NobodyListens = 4,      // its answer could not be written
    MemoryLimitFailed = 5,  // (tests only) memory its limit should have refused was given
    LimitNotSet = 6,        // a limit could not be set (with an 'E' frame saying which)
};

// What an exit status of the reader means, for people: "it was started with arguments it does
// not take", ...; empty for a status the reader does not give.
std::string exitMeaning(int status);

// A frame of `kind` with the numbers and texts in the order its kind gives them (numbers first
// for 'S', 'F', 'E'; for 'B' the region, the symbology, the box, the bytes).
std::string frameOf(char kind, const std::vector<std::int64_t>& numbers,
                    const std::vector<std::string>& texts);

// The whole frames at the start of `answer`, in order; a frame cut short (a reader stopped while
// writing it) ends the list. False when a frame is malformed.
bool parseFrames(const std::string& answer, std::vector<Frame>* out);

}  // namespace frames
}  // namespace tools
