// The studio's HTTP messages apart from any socket: the parser set up for one request, the
// refusal for headers or a body that cannot be read (each naming its limit or its fault), the
// request the API is given, and an answer as it is sent. The server's connections and the fuzz
// target both read requests through these steps.
#pragma once

#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cstddef>
#include <optional>
#include <string>

#include "request.h"

namespace studio {

using RequestParser = boost::beast::http::request_parser<boost::beast::http::string_body>;
using Response = boost::beast::http::response<boost::beast::http::string_body>;

// A request's line and headers together, and one line of them.
constexpr std::size_t MaxHeaderBytes = 64 * 1024;
constexpr std::size_t MaxLineBytes = 8 * 1024;

// "10 MiB" for whole MiB, "415064 bytes" otherwise.
std::string sizeText(std::size_t bytes);

// {"error": MESSAGE} with the status.
Reply errorReply(int status, const std::string& message);

// Sets up `parser` for the next request of a connection: the header limit, and no body limit
// until the route's is known.
void prepareParser(RequestParser& parser);

// The answer to headers that could not be read (`error` from reading them); nothing when the
// client has gone or was silent past its time, and there is no one to answer.
std::optional<Reply> headerRefusal(const boost::beast::error_code& error);

// The request the headers make, or the refusal of headers that parse but cannot be taken (two
// Host headers, a line over its limit, a body framed neither by length nor chunked).
std::optional<Reply> readHead(const RequestParser& parser, Request* request);

// Holds the body to `limit`: a refusal at once for a length already over it.
std::optional<Reply> limitBody(RequestParser& parser, const BodyLimit& limit);

// The answer to a body that could not be read; nothing when the client has gone or was silent.
std::optional<Reply> bodyRefusal(const boost::beast::error_code& error, const BodyLimit& limit);

// `reply` as sent to a request with `method`: the studio's own headers, its length (a HEAD's
// without its body), and the connection kept open only when `keepAlive` and the reply allow it.
Response responseOf(Reply reply, const std::string& method, bool keepAlive);

}  // namespace studio
