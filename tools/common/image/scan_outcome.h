// What reading a picture for barcodes yields, shared by the tools and the reader process
// (tarvel-read) that reads for them: each barcode found with its place, and the outcome of the
// picture as a whole. The outcome's number travels in the reader's answer (scan_frames.h).
#pragma once

#include <string>

namespace tools {

struct FoundBarcode {
    std::string bytes;
    std::string symbology;  // "PDF417", "Code128", ...
    int left = 0;           // bounding box in pixels
    int top = 0;
    int right = 0;
    int bottom = 0;
};

enum class ReadingOutcome {
    Ok,            // at least one barcode read (some places may be lost)
    NoBarcode,     // the picture holds no barcode that could be read
    NotAPicture,   // neither PNG nor JPEG
    Unreadable,    // a PNG or JPEG that cannot be decoded (cut short, damaged)
    TooLarge,      // above the pixel or file budget, or needs more memory than a reader may take
    TimedOut,      // the reader took longer than its time limit and was stopped
    Busy,          // MaxReaders were reading other pictures for longer than `queueWait`
    ReaderFailed,  // the reader could not be started, or stopped on the picture as a whole
};

}  // namespace tools
