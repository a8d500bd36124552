// A request as the studio's API sees it, the answer it gives, and the two calls the HTTP server
// makes of the API: one on a request's headers (before any of its body is read), one on the
// whole request (on a worker). No HTTP library appears here.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace studio {

struct Request {
    std::string method;  // as sent: GET, HEAD, POST ...
    std::string path;    // the target up to any '?'
    std::string host;    // the Host header (one at most: two are refused before)
    std::optional<std::string> origin;
    std::string body;  // empty until the body is read
};

// An answer. Its members are named as the routes have always set them.
struct Reply {
    int status = 200;
    std::string body;
    std::string type;
    std::vector<std::pair<std::string, std::string>> headers;
    // The connection ends after the answer (its request's body was left unread, or cannot be
    // told from the next request).
    bool close = false;

    void set_content(std::string content, const char* mediaType) {
        body = std::move(content);
        type = mediaType;
    }
    void set_header(const std::string& name, const std::string& value) {
        headers.emplace_back(name, value);
    }
};

// The body a route takes: at most `bytes`, and what such a body is ("a JSON request"), for the
// refusal of a larger one.
struct BodyLimit {
    std::size_t bytes = 0;
    std::string what;
};

// What the server asks of the API.
struct Service {
    // On a request's headers: a refusal to send at once, or nothing and the body it may have.
    std::function<std::optional<Reply>(const Request& head, BodyLimit* body)> admit;
    // On the whole request, on a worker.
    std::function<Reply(const Request& request)> answer;
};

}  // namespace studio
