// The studio's JSON API and its page, on an HTTP server (docs/studio.md describes both).
#pragma once

#include <string>
#include <vector>

#include "scanner.h"

namespace httplib {
class Server;
}

namespace studio {

// Body limits: a JSON request, and a picture sent to be decoded.
constexpr std::size_t MaxJsonBody = 64 * 1024;
constexpr std::size_t MaxPictureBody = 10 * 1024 * 1024;

struct StudioSetup {
    // The sample barcodes, read once at start: requests name them by their place in this list,
    // never by a file.
    std::vector<Barcode> samples;
    // The names under which the page is reached (host:port), checked against each request's
    // Host header so that a web page elsewhere cannot reach the server through a name of its
    // own; empty: any name (the server listens on every address).
    std::vector<std::string> hostNames;
};

// Installs the page, the API, the body limit and the error answers on `server`.
void installStudio(httplib::Server& server, const StudioSetup& setup);

// The samples of a directory: every NAME.barcode file in it, by name. Unreadable files are
// left out.
std::vector<Barcode> readSamples(const std::string& directory);

}  // namespace studio
