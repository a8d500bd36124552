// The studio's JSON API and its page, on an HTTP server (docs/studio.md describes both).
#pragma once

#include <string>
#include <vector>

#include "preview.h"

namespace httplib {
class Server;
}

namespace studio {

class Connections;

// The characters of the base64 form of `bytes` bytes.
constexpr std::size_t base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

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
    // The server's connections, told each step of a request; none in a server without deadlines.
    Connections* connections = nullptr;
};

// Installs the page, the API, the body limit and the error answers on `server`.
void installStudio(httplib::Server& server, const StudioSetup& setup);

// Gives back what the libraries behind the API keep for the whole process (the PDF sheets'
// fonts), once the server has stopped and no request runs.
void releaseStudio();

}  // namespace studio
