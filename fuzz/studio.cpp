// The studio's request handling, in process: the input is the bytes a client sends on one
// connection (one request or several pipelined), read through the same steps as the server's
// connections (http_messages.h: the parser's limits, the refusals, the admission) and answered
// by the API itself, JSON and all. Every answer is checked:
//   - a status from 200 to 599, and every error a JSON object with an "error" text;
//   - every JSON answer parses strictly (no byte that is not UTF-8), and no answer is larger than
//     the API's bound;
//   - a refusal of headers that cannot be read, and a 413, end the connection: nothing after
//     them is read as a request;
//   - at most MaxRequests requests are read from one input.
// Pictures are not read here (/api/decode starts a reader process): such a request is admitted
// and its body read, and the answer left out.
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/write.hpp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "api.h"
#include "http_messages.h"
#include "support/barcode.h"
#include "support/sample_barcodes.h"

namespace {

namespace http = boost::beast::http;

constexpr int MaxRequests = 8;

[[noreturn]] void broken(const char* rule, const studio::Reply& reply) {
    std::fprintf(stderr, "==== broken rule: %s\nstatus %d, body: %.300s\n", rule, reply.status,
                 reply.body.c_str());
    std::abort();
}

const studio::Service& service() {
    static const studio::Service s = [] {
        studio::StudioSetup setup;
        for (const auto& units : support::sampleBarcodes()) {
            setup.samples.push_back({"sample", vell::text(units)});
        }
        setup.hostNames = {"127.0.0.1:8470", "localhost:8470"};
        return studio::studioService(setup);
    }();
    return s;
}

void check(const studio::Reply& reply) {
    if (reply.status < 200 || reply.status > 599) {
        broken("a status from 200 to 599", reply);
    }
    if (reply.body.size() > studio::MaxAnswer) {
        broken("no answer past the API's bound", reply);
    }
    if (reply.type.rfind("application/json", 0) == 0) {
        const nlohmann::json body = nlohmann::json::parse(reply.body, nullptr, false);
        if (body.is_discarded()) {
            broken("a JSON answer parses strictly", reply);
        }
        if (reply.status >= 400 &&
            !(body.is_object() && body.contains("error") && body["error"].is_string() &&
              !body["error"].get<std::string>().empty())) {
            broken("an error answer has its words", reply);
        }
    } else if (reply.status >= 400) {
        broken("an error answer is JSON", reply);
    }
    // The answer as sent, headers and all.
    std::ostringstream sent;
    sent << studio::responseOf(reply, "GET", !reply.close);
}

// Feeds what `buffer` holds to `parser` until its headers (or, with `whole`, its body too) are
// read; the end of the input is the client's end of the connection.
boost::beast::error_code feed(studio::RequestParser& parser, boost::beast::flat_buffer& buffer,
                              bool whole, std::size_t* used) {
    for (;;) {
        if (whole ? parser.is_done() : parser.is_header_done()) {
            return {};
        }
        boost::beast::error_code ec;
        const std::size_t n = buffer.size() != 0 ? parser.put(buffer.data(), ec) : 0;
        buffer.consume(n);
        *used += n;
        if (ec && ec != http::error::need_more) {
            return ec;
        }
        if (n == 0) {
            parser.put_eof(ec);
            return ec ? ec : boost::beast::error_code(http::error::partial_message);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::beast::flat_buffer buffer;
    buffer.commit(boost::asio::buffer_copy(buffer.prepare(size), boost::asio::buffer(data, size)));
    for (int n = 0; n < MaxRequests; ++n) {
        studio::RequestParser parser;
        studio::prepareParser(parser);
        std::size_t headerBytes = 0;
        boost::beast::error_code ec = feed(parser, buffer, false, &headerBytes);
        if (!ec && headerBytes > studio::MaxHeaderBytes) {
            ec = http::error::header_limit;
        }
        if (ec) {
            if (const std::optional<studio::Reply> refusal = studio::headerRefusal(ec)) {
                if (!refusal->close) {
                    broken("headers that cannot be read end the connection", *refusal);
                }
                check(*refusal);
            }
            return 0;
        }
        studio::Request request;
        if (const std::optional<studio::Reply> refusal = studio::readHead(parser, &request)) {
            check(*refusal);
            return 0;
        }
        studio::BodyLimit limit;
        if (const std::optional<studio::Reply> refusal = service().admit(request, &limit)) {
            check(*refusal);
            if (refusal->close || !parser.is_done()) {
                return 0;
            }
            continue;
        }
        if (const std::optional<studio::Reply> refusal = studio::limitBody(parser, limit)) {
            if (refusal->status != 413 || !refusal->close) {
                broken("a length past the body's limit is 413 and ends the connection", *refusal);
            }
            check(*refusal);
            return 0;
        }
        std::size_t bodyBytes = 0;
        ec = feed(parser, buffer, true, &bodyBytes);
        if (ec) {
            if (const std::optional<studio::Reply> refusal = studio::bodyRefusal(ec, limit)) {
                if (!refusal->close) {
                    broken("a body that cannot be read ends the connection", *refusal);
                }
                check(*refusal);
            }
            return 0;
        }
        request.body = std::move(parser.get().body());
        if (request.body.size() > limit.bytes) {
            studio::Reply shown;
            shown.status = 500;
            broken("no body past its limit reaches the API", shown);
        }
        if (request.path == "/api/decode") {
            continue;
        }
        const studio::Reply reply = service().answer(request);
        check(reply);
        if (!parser.get().keep_alive()) {
            return 0;
        }
    }
    return 0;
}
