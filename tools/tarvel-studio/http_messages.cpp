// The studio's HTTP requests read and answers written apart from any socket, each limit named.
#include "http_messages.h"

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>

namespace studio {
namespace {

namespace http = boost::beast::http;

// Headers every answer carries: the page and the API are the studio's own, never framed or
// guessed at, never kept.
constexpr const char* OwnHeaders[][2] = {
    {"X-Content-Type-Options", "nosniff"},
    {"Cache-Control", "no-store"},
    {"Content-Security-Policy",
     "default-src 'self'; img-src 'self' data: blob:; style-src 'self'; frame-ancestors 'none'"},
};

// Errors of the parser that mean the peer has gone or stopped in time, not that it sent
// something wrong.
bool peerGone(const boost::beast::error_code& error) {
    return error == http::error::end_of_stream || error == http::error::partial_message ||
           &error.category() != &http::make_error_code(http::error::end_of_stream).category();
}

}  // namespace

std::string sizeText(std::size_t bytes) {
    return bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0
               ? std::to_string(bytes / (1024 * 1024)) + " MiB"
           : bytes % 1024 == 0 ? std::to_string(bytes / 1024) + " KiB"
                               : std::to_string(bytes) + " bytes";
}

Reply errorReply(int status, const std::string& message) {
    Reply reply;
    reply.status = status;
    reply.set_content(nlohmann::json{{"error", message}}.dump(
                          -1, ' ', false, nlohmann::json::error_handler_t::replace),
                      "application/json; charset=utf-8");
    return reply;
}

void prepareParser(RequestParser& parser) {
    parser.header_limit(static_cast<std::uint32_t>(MaxHeaderBytes));
    // No limit until the route's is known (an unset limit would refuse every body: the library
    // compares a length with it as with a number).
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
}

std::optional<Reply> headerRefusal(const boost::beast::error_code& error) {
    if (peerGone(error)) {
        return std::nullopt;
    }
    Reply refusal;
    if (error == http::error::header_limit || error == http::error::buffer_overflow) {
        refusal = errorReply(400, "the request's line and headers come to more than " +
                                      sizeText(MaxHeaderBytes) + ", the most the studio reads");
    } else if (error == http::error::bad_content_length) {
        refusal = errorReply(400,
                             "the request's Content-Length is not one length in digits (two "
                             "different ones, or one negative or malformed)");
    } else if (error == http::error::bad_transfer_encoding) {
        refusal = errorReply(400,
                             "the request's body is framed twice (Transfer-Encoding with "
                             "Content-Length, or two Transfer-Encodings)");
    } else {
        refusal =
            errorReply(400, "the request is not HTTP the studio reads (" + error.message() + ")");
    }
    refusal.close = true;
    return refusal;
}

std::optional<Reply> readHead(const RequestParser& parser, Request* request) {
    const RequestParser::value_type& head = parser.get();
    auto refuse = [](const std::string& message) {
        Reply refusal = errorReply(400, message);
        refusal.close = true;
        return refusal;
    };
    // The request line is the method, the target and "HTTP/1.1" with two blanks and its end.
    if (head.method_string().size() + head.target().size() + 12 > MaxLineBytes) {
        return refuse("the request line is longer than " + sizeText(MaxLineBytes) +
                      ", the most the studio reads");
    }
    for (const auto& field : head) {
        if (field.name_string().size() + field.value().size() + 4 > MaxLineBytes) {
            return refuse("a header line is longer than " + sizeText(MaxLineBytes) +
                          ", the most the studio reads");
        }
    }
    const auto hosts = head.equal_range(http::field::host);
    if (std::distance(hosts.first, hosts.second) > 1) {
        return refuse("the request has more than one Host header");
    }
    if (head.count(http::field::transfer_encoding) != 0 && !parser.chunked()) {
        return refuse(
            "the studio reads a body sent with a Content-Length or chunked, nothing else");
    }
    request->method = std::string(head.method_string());
    const std::string target(head.target());
    request->path = target.substr(0, target.find('?'));
    request->host = hosts.first != hosts.second ? std::string(hosts.first->value()) : std::string();
    const auto origin = head.find(http::field::origin);
    request->origin = origin != head.end()
                          ? std::optional<std::string>(std::string(origin->value()))
                          : std::nullopt;
    request->body.clear();
    return std::nullopt;
}

std::optional<Reply> limitBody(RequestParser& parser, const BodyLimit& limit) {
    parser.body_limit(limit.bytes);
    const boost::optional<std::uint64_t> length = parser.content_length();
    if (length && *length > limit.bytes) {
        return bodyRefusal(http::error::body_limit, limit);
    }
    return std::nullopt;
}

std::optional<Reply> bodyRefusal(const boost::beast::error_code& error, const BodyLimit& limit) {
    if (error == http::error::body_limit) {
        // Whatever follows is the rest of this body, never a request: the connection ends.
        Reply refusal = errorReply(
            413, limit.bytes == 0 ? limit.what + " takes no body"
                                  : "the request is larger than " + sizeText(limit.bytes) +
                                        ", the most " + limit.what + " may be");
        refusal.close = true;
        return refusal;
    }
    if (peerGone(error)) {
        return std::nullopt;
    }
    Reply refusal = errorReply(400, "the request's body cannot be read (" + error.message() + ")");
    refusal.close = true;
    return refusal;
}

Response responseOf(Reply reply, const std::string& method, bool keepAlive) {
    Response response{static_cast<http::status>(reply.status), 11};
    for (const auto& header : OwnHeaders) {
        response.set(header[0], header[1]);
    }
    if (!reply.type.empty()) {
        response.set(http::field::content_type, reply.type);
    }
    for (const auto& [name, value] : reply.headers) {
        response.insert(name, value);
    }
    response.body() = std::move(reply.body);
    response.prepare_payload();
    response.keep_alive(keepAlive && !reply.close);
    if (method == "HEAD") {
        response.body().clear();  // the length stays that of the GET's body
    }
    return response;
}

}  // namespace studio
