// A small HTTP/1.1 client for the studio's tests, on a socket of its own: one request a
// connection (or the bytes of several, sent as they are), every wait bounded. Raw exchanges let a
// test send what no well-behaved client would: lying headers, pipelined requests, a body that
// never ends.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tooltest {

struct HttpAnswer;
std::vector<HttpAnswer> answersIn(const std::string& bytes, bool head = false,
                                  std::size_t* used = nullptr);

// An open connection to 127.0.0.1:port; closed when it goes.
class Connection {
  public:
    // `receiveBuffer` bytes (0: the system's choice) hold what the server sends before it is
    // read: a small one makes a slow reader slow for the server too.
    explicit Connection(int port, int receiveBuffer = 0)
        : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (fd_ >= 0 && receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ >= 0 &&
            ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Connection() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Sends all of `bytes`; false when the server no longer takes them.
    bool send(const std::string& bytes) {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return fd_ >= 0;
    }
    void endSending() { ::shutdown(fd_, SHUT_WR); }

    // What comes until the server ends the connection, `seconds` pass, or `atMost` bytes came.
    // `ended` tells whether the server ended it.
    std::string receive(double seconds, bool* ended = nullptr,
                        std::size_t atMost = std::size_t(1) << 30) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() +
                           std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                               std::chrono::duration<double>(seconds));
        bool closed = false;
        char piece[65536];
        while (got.size() < atMost) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            const ssize_t n = ::recv(fd_, piece, std::min(sizeof piece, atMost - got.size()), 0);
            if (n <= 0) {
                closed = true;
                break;
            }
            got.append(piece, static_cast<std::size_t>(n));
        }
        if (ended != nullptr) {
            *ended = closed;
        }
        return got;
    }

    // The next `count` whole answers (fewer when the server ends the connection or `seconds`
    // pass first).
    std::vector<HttpAnswer> answers(std::size_t count, double seconds, bool* ended = nullptr);

  private:
    int fd_;
    std::string pending_;  // received, not yet a whole answer
};

struct HttpAnswer {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string get_header_value(std::string name) const {
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The answers in `bytes`, in order, as far as they are whole (a HEAD's has no body).
inline std::vector<HttpAnswer> answersIn(const std::string& bytes, bool head, std::size_t* used) {
    std::vector<HttpAnswer> answers;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n\r\n", at);
        if (end == std::string::npos || bytes.compare(at, 9, "HTTP/1.1 ") != 0) {
            break;
        }
        HttpAnswer a;
        a.status = std::atoi(bytes.c_str() + at + 9);
        std::size_t line = bytes.find("\r\n", at) + 2;
        while (line < end) {
            const std::size_t next = bytes.find("\r\n", line);
            const std::size_t colon = bytes.find(':', line);
            if (colon < next) {
                std::string name = bytes.substr(line, colon - line);
                std::transform(name.begin(), name.end(), name.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                std::size_t v = colon + 1;
                while (v < next && bytes[v] == ' ') {
                    ++v;
                }
                a.headers.emplace(name, bytes.substr(v, next - v));
            }
            line = next + 2;
        }
        const std::size_t length = head ? 0
                                        : static_cast<std::size_t>(std::atoll(
                                              a.get_header_value("content-length").c_str()));
        if (end + 4 + length > bytes.size()) {
            break;
        }
        a.body = bytes.substr(end + 4, length);
        answers.push_back(std::move(a));
        at = end + 4 + length;
    }
    if (used != nullptr) {
        *used = at;
    }
    return answers;
}

inline std::vector<HttpAnswer> Connection::answers(std::size_t count, double seconds, bool* ended) {
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    std::vector<HttpAnswer> got;
    bool closed = false;
    while (!closed && got.size() < count && std::chrono::steady_clock::now() < until) {
        pending_ += receive(0.05, &closed);
        std::size_t used = 0;
        for (HttpAnswer& a : answersIn(pending_, false, &used)) {
            got.push_back(std::move(a));
        }
        pending_.erase(0, used);
    }
    if (ended != nullptr) {
        *ended = closed;
    }
    return got;
}

// Requests to the studio at 127.0.0.1:port, each on a connection of its own.
class HttpClient {
  public:
    HttpClient(const std::string&, int port) : port_(port) {}
    void set_read_timeout(int seconds) { seconds_ = seconds; }

    // `method` `path` with `headers` (a Host of the studio's own unless given) and `body`.
    std::optional<HttpAnswer> send(const std::string& method, const std::string& path,
                                   std::vector<std::pair<std::string, std::string>> headers = {},
                                   const std::string& body = std::string(),
                                   bool chunked = false) const {
        std::string text = method + " " + path + " HTTP/1.1\r\n";
        bool host = false;
        for (const auto& [name, value] : headers) {
            host = host || name == "Host";
            text += name + ": " + value + "\r\n";
        }
        if (!host) {
            text += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
        }
        text += "Connection: close\r\n";
        if (chunked) {
            text += "Transfer-Encoding: chunked\r\n\r\n";
            for (std::size_t at = 0; at < body.size(); at += 64 * 1024) {
                const std::string piece = body.substr(at, 64 * 1024);
                char size[16];
                std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
                text += size + piece + "\r\n";
            }
            text += "0\r\n\r\n";
        } else {
            if (!body.empty() || method == "POST") {
                text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
            }
            text += "\r\n" + body;
        }
        Connection c(port_);
        if (!c.open()) {
            return std::nullopt;
        }
        c.send(text);  // a refusal may come before the whole body has gone
        std::vector<HttpAnswer> answers = answersIn(c.receive(seconds_), method == "HEAD");
        if (answers.empty()) {
            return std::nullopt;
        }
        return std::move(answers.front());
    }

    std::optional<HttpAnswer> Get(const std::string& path) const { return send("GET", path); }
    std::optional<HttpAnswer> Head(const std::string& path) const { return send("HEAD", path); }
    std::optional<HttpAnswer> Post(const std::string& path, const std::string& body,
                                   const char* type) const {
        return send("POST", path, {{"Content-Type", type}}, body);
    }
    std::optional<HttpAnswer> PostChunked(const std::string& path, const std::string& body,
                                          const char* type) const {
        return send("POST", path, {{"Content-Type", type}}, body, true);
    }

  private:
    int port_;
    int seconds_ = 30;
};

}  // namespace tooltest
