// The studio's JSON API and its page (docs/studio.md describes both), as the HTTP server's
// service: which requests are taken and how large their bodies may be, and each one's answer.
#pragma once

#include <string>
#include <vector>

#include "base64.h"
#include "preview.h"
#include "request.h"

namespace tools {
struct PictureReading;
}

namespace studio {

// The largest barcode a preview takes: far more than one PDF417 symbol holds (about 1.1 KB),
// room for the longest record a scanner that joins linked symbols hands over.
constexpr std::size_t MaxBarcodeBytes = 64 * 1024;
// A preview's barcodes: at most so many, of at most so many bytes together.
constexpr std::size_t MaxPreviewBarcodes = 64;
constexpr std::size_t MaxPreviewBytes = 256 * 1024;
// Body limits: a JSON request (room for a preview's barcodes in base64, and their names), and
// a picture sent to be decoded. They hold however the body is sent (with a length or chunked).
constexpr std::size_t MaxJsonBody = base64Length(MaxPreviewBytes) + 64 * 1024;
constexpr std::size_t MaxPictureBody = 10 * 1024 * 1024;
// The largest answer the API sends; a request whose answer would be larger is refused (422).
constexpr std::size_t MaxAnswer = 16 * 1024 * 1024;

struct StudioSetup {
    // The sample barcodes, read once at start: requests name them by their place in this list,
    // never by a file.
    std::vector<Barcode> samples;
    // The names under which the page is reached (host:port), checked against each request's
    // Host header so that a web page elsewhere cannot reach the server through a name of its
    // own (DNS rebinding), whatever address the server listens on.
    std::vector<std::string> hostNames;
};

// The page and the API over `setup`.
Service studioService(const StudioSetup& setup);

// The answer to a picture's reading: its barcodes, or the status its outcome gives (busy
// readers 503 with Retry-After, a reader past its time 504 ...).
Reply pictureReply(const tools::PictureReading& reading);

// Gives back what the libraries behind the API keep for the whole process (the PDF sheets'
// fonts), once the server has stopped and no request runs.
void releaseStudio();

}  // namespace studio
