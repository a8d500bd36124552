// tarvel-studio's JSON API, over HTTP as the page uses it: one server for the suite, started on
// a free port with the bundled samples. What it answers must be what the plug-in does; bad
// requests get a 4xx status with a JSON message and the server goes on serving.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "api.h"
#include "config/store.h"
#include "host.h"
#include "http_messages.h"
#include "image/picture_scan.h"
#include "image/raster.h"
#include "server.h"
#include "support/barcode.h"
#include "support/run_program.h"
#include "tooltest/http_client.h"
#include "tooltest/picture.h"
#include "tooltest/plugin_run.h"
#include "tooltest/tool_run.h"

namespace {

using nlohmann::json;
using Result = std::optional<tooltest::HttpAnswer>;

// The server, run as a user runs it; its address from the line it prints.
class Studio {
  public:
    // Starts the program and reads its output line by line until one carries the address. Port 0
    // in the default arguments asks the system for a free port, which is then known from that line
    // alone. Error output is merged into the same stream, so a refusal to start ends up in
    // output() as well.
    explicit Studio(const std::vector<std::string>& args = {"--port", "0", "--samples",
                                                            VELL_SAMPLES_DIR})
        : program_(VELL_TARVEL_STUDIO, args, support::StartedProgram::Errors::InOutput) {
        // What it says, up to the line with its address (or all of it, when it stops at once).
        while (port_ == 0) {
            // No line means that the program has nothing more to say, as when it stops at once, or
            // that the wait ran out. The loop then ends with port_ still 0, and callers check that
            // before they connect.
            const std::optional<std::string> line = program_.readLine(30);
            if (!line) {
                break;
            }
            output_ += *line + "\n";
            std::smatch m;
            if (std::regex_search(*line, m, std::regex("open http://[^ ]*:([0-9]+)/"))) {
                port_ = std::stoi(m[1]);
            }
        }
    }
    // Tests that read the exit status have called stop() before this runs, so a second stop has to
    // be harmless.
    ~Studio() { stop(); }

    // Stops it as Ctrl-C does; its exit status.
    int stop() { return program_.stop(SIGINT); }
    // 0 when the program printed no address, which is how the command line tests recognise a
    // refused start.
    int port() const { return port_; }
    // What it printed up to its address.
    const std::string& output() const { return output_; }

  private:
    support::StartedProgram program_;
    int port_ = 0;
    std::string output_;
};

// One server shared by the StudioApi tests, alive from the suite's set-up to its tear-down and
// null outside it. The tests of the other suites here start servers of their own.
Studio* studio = nullptr;

class StudioApi : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { studio = new Studio(); }
    static void TearDownTestSuite() {
        delete studio;
        studio = nullptr;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test goes on to connect to
    // port 0.
    void SetUp() override { ASSERT_NE(studio->port(), 0) << "no address in: " << studio->output(); }

    // A new client for every call, so no connection is carried from one request to the next, and
    // the threads of the concurrency test can call post() without sharing one.
    static tooltest::HttpClient client() {
        tooltest::HttpClient c("127.0.0.1", studio->port());
        c.set_read_timeout(30);
        return c;
    }
    static Result post(const std::string& path, const std::string& body,
                       const char* type = "application/json") {
        return client().Post(path.c_str(), body, type);
    }
    // The same body sent in chunks, with no length given beforehand.
    static Result postChunked(const std::string& path, const std::string& body,
                              const char* type = "application/json") {
        // With no length in the headers the server learns the size only while reading, so its
        // limit has to be counted as the chunks arrive.
        return client().PostChunked(path, body, type);
    }
    // Joins a host name and the running server's port as a Host header carries them, such as
    // localhost:8080.
    static std::string own(const std::string& what) {
        return what + ":" + std::to_string(studio->port());
    }
    // Posts a JSON body, checks the status and gives back the parsed answer. Failures are recorded
    // without stopping the test, since the fatal assertions cannot be used in a function that
    // returns a value. With no answer at all the result is JSON null.
    static json postJson(const std::string& path, const json& body, int expectedStatus = 200) {
        const Result r = post(path, body.dump());
        if (!r) {
            ADD_FAILURE() << path << ": no answer";
            return json();
        }
        EXPECT_EQ(r->status, expectedStatus) << path << " " << body.dump() << "\n" << r->body;
        // Parsed without exceptions: a body that is not JSON gives a discarded value, for which
        // is_object() is false, and errorOf() turns that into an empty message.
        return json::parse(r->body, nullptr, false);
    }
};

// The message of an error answer; empty for anything else.
std::string errorOf(const json& answer) {
    return answer.is_object() && answer.contains("error") && answer["error"].is_string()
               ? answer["error"].get<std::string>()
               : std::string();
}

std::string sampleBytes(const std::string& name) {
    return tooltest::readFile(std::filesystem::path(VELL_SAMPLES_DIR) / (name + ".barcode"));
}

// The text of a JSON string that holds one character per code unit, back to bytes.
std::string unitsText(const json& text) {
    // Undoes the API's way of sending bytes, where each byte becomes the character of the same
    // number. Bytes below 80 pass through; 80 to FF arrive as two UTF-8 bytes and are joined
    // again.
    std::string bytes;
    const std::string utf8 = text.get<std::string>();
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // C2 and C3 are the lead bytes of the characters 80 to FF. For C3 A9 the low two bits of
        // C3 give C0 and the low six of A9 give 29, together E9. The increment inside the
        // expression consumes the second byte, and the length test keeps it within the string.
        if (c >= 0xC2 && c <= 0xC3 && i + 1 < utf8.size()) {
            bytes += static_cast<char>(((c & 3) << 6) | (utf8[++i] & 0x3F));
        } else {
            bytes += static_cast<char>(c);
        }
    }
    return bytes;
}

// What the plug-in itself makes of a barcode after the single-code programming of a format.
std::string pluginOutput(const std::string& format, const std::string& barcode) {
    // A host in this process gives the expected text, so the server is measured against the
    // plug-in and not against stored output. The format goes in without its brackets, which are
    // added here, and has to be one that programming accepts.
    tarvel::Host host;
    tooltest::startFresh(host);
    EXPECT_EQ(host.programmingBarcode("[" + format + "]"), 0);
    return tooltest::edited(host, barcode);
}

// The tests' own encoder, kept apart from studio::base64Encode so that the server's encoding is
// compared with a second implementation.
std::string base64(const std::string& bytes) {
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Three bytes make a 24-bit number that is cut into four groups of six. For "a" it is
        // 610000 in hex: the groups 24 and 16 give Y and Q, and the two missing bytes give ==. The
        // casts to unsigned keep a byte above 7F from spreading its sign into the upper bits.
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) {
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        if (i + 2 < bytes.size()) {
            n |= static_cast<unsigned char>(bytes[i + 2]);
        }
        out += a[(n >> 18) & 63];
        out += a[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? a[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? a[n & 63] : '=';
    }
    return out;
}

TEST_F(StudioApi, ServesThePageAndItsFiles) {
    for (const char* path : {"/", "/studio.js", "/studio.css"}) {
        const Result r = client().Get(path);
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 200) << path;
        EXPECT_FALSE(r->body.empty()) << path;
    }
    const Result page = client().Get("/");
    EXPECT_NE(page->body.find("<script src=\"/studio.js\""), std::string::npos);
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(StudioApi, CatalogueListsEveryFieldWithTheOptionsItTakes) {
    const Result r = client().Get("/api/catalogue");
    ASSERT_TRUE(r);
    const json c = json::parse(r->body);
    // The fields are indexed by their code below, so the count comes first and is fatal. 140 is 8C
    // in hex: the codes run from 00 to 8B, which is why F8C is the format refused elsewhere in
    // this suite.
    ASSERT_EQ(c["fields"].size(), 140u);
    const json& rag = c["fields"][0x1C];
    EXPECT_EQ(rag["code"], "1C");
    EXPECT_EQ(rag["subfile"], "RG");
    EXPECT_EQ(rag["element"], "RAG");
    EXPECT_FALSE(rag["meaning"].get<std::string>().empty());
    const std::vector<std::string> options = rag["options"];
    EXPECT_NE(std::find(options.begin(), options.end(), "03"), options.end());
    EXPECT_EQ(rag["optionMeanings"].size(), options.size());
    EXPECT_TRUE(c["fields"][0x01]["options"].empty()) << "the title number takes no option";
    EXPECT_EQ(c["options"].size(), 0x2Du);
    EXPECT_EQ(c["header"].size(), 4u);
    EXPECT_EQ(c["separators"].size(), 128u);
    // The same 166 at which an overlong configuration file is cut in a later test.
    EXPECT_EQ(c["maxTokens"], 166);
    // The request limit the page sizes its requests by is the one the server holds to.
    const std::size_t limit = c["limits"]["request"];
    EXPECT_GT(c["limits"]["picture"].get<std::size_t>(), limit);
    // An object left open, to be padded with blanks and then closed. Blanks between JSON tokens
    // mean nothing, so the body stays valid at whatever size it is given, and the size alone
    // decides the status.
    const std::string head = "{\"format\":\"F01\"";
    for (const std::size_t size : {limit, limit + 1}) {
        const std::string body = head + std::string(size - head.size() - 1, ' ') + "}";
        const Result check = client().Post("/api/check", body, "application/json");
        ASSERT_TRUE(check);
        EXPECT_EQ(check->status, size > limit ? 413 : 200) << size << " bytes";
    }
}

TEST_F(StudioApi, CheckMarksTheTokenProgrammingRefusesWithItsLine) {
    // refusedAt counts tokens from 0, not characters. In F1CS09X03 the tokens are F1C, S09 and
    // X03, and the option at 2 is refused because a separator stands between it and its field.
    struct Case {
        const char* name;
        const char* format;
        int refusedAt;  // -1: accepted
        const char* reason;
    };
    const Case cases[] = {
        {"accepted", "F01S09F1CX03", -1, ""},
        {"single-code text", "[F01S09F04]", -1, ""},
        {"field above 8B", "F01F8C", 1, "Morvantic_QVD - Improper field code"},
        {"option the field does not take", "F01X03", 1, "Incorrect format option."},
        {"option after a separator", "F1CS09X03", 2, "Incorrect format option."},
        {"bad letter", "F01Q01", 1, "Morvantic_QVD - Not a valid Programming barcode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json r = postJson("/api/check", {{"format", c.format}});
        EXPECT_EQ(r["accepted"], c.refusedAt < 0);
        if (c.refusedAt >= 0) {
            EXPECT_EQ(r["refusedAt"], c.refusedAt);
            EXPECT_EQ(r["tokens"][c.refusedAt]["accepted"], false);
            EXPECT_EQ(r["reason"], c.reason);
            // Besides the reason, which is the plug-in's own wording, the refused token carries an
            // explanation of its own.
            EXPECT_FALSE(r["tokens"][c.refusedAt]["why"].get<std::string>().empty());
        }
    }
    const json whole = postJson("/api/check", {{"format", "F01"}});
    EXPECT_EQ(whole["tokens"][0]["token"], "F01");
    EXPECT_NE(whole["tokens"][0]["meaning"].get<std::string>().find("TAA"), std::string::npos);
}

TEST_F(StudioApi, PreviewIsWhatThePluginMakesOfEachBarcodeSplitByToken) {
    // Six tokens: F25, S09, F1C, X05, S2D and H01. They cover a field, a separator, a field with
    // an option, another separator and a header field, so every kind of part appears in the split
    // below.
    const std::string format = "F25S09F1CX05S2DH01";
    // Both ways to name a barcode are used: bytes with a name, and the number of a bundled sample.
    // In these initialiser lists, a list made up of pairs that start with a string becomes a JSON
    // object, and other lists become arrays.
    const json r = postJson(
        "/api/preview",
        {{"format", format},
         {"barcodes",
          {{{"name", "card"}, {"base64", base64(sampleBytes("registration"))}}, {{"sample", 0}}}}});
    EXPECT_EQ(r["programming"]["result"], 0);
    EXPECT_EQ(r["programming"]["beeps"], json({"menu"}));
    ASSERT_EQ(r["results"].size(), 2u);
    const json& card = r["results"][0];
    EXPECT_EQ(card["name"], "card");
    EXPECT_EQ(card["result"], 0);
    const std::string expected = pluginOutput(format, sampleBytes("registration"));
    EXPECT_EQ(unitsText(card["output"]), expected);
    EXPECT_EQ(card["length"], expected.size());
    // A list with one entry for each unit of the output; size() of a JSON string would be 1.
    EXPECT_EQ(card["readable"].size(), expected.size());
    // One end per token, the last the whole length; the separator parts are one unit each.
    const std::vector<int> ends = card["tokenEnds"];
    // Part i runs from ends[i - 1] to ends[i], and part 0 from the start. TOYT ends at 4, the tab
    // at 5, the date at 15, its option again at 15 and the hyphen at 16; the header field takes
    // the rest.
    ASSERT_EQ(ends.size(), 6u);
    EXPECT_EQ(ends.back(), static_cast<int>(expected.size()));
    EXPECT_EQ(expected.substr(ends[0], ends[1] - ends[0]), "\t");
    EXPECT_EQ(expected.substr(ends[3], ends[4] - ends[3]), "-");
    EXPECT_EQ(expected.substr(ends[1], ends[2] - ends[1]), "09/18/2024")
        << "a field's part is what its option made of it";
    EXPECT_EQ(ends[2], ends[3]) << "an option adds no part of its own: it rewrites its field";
    EXPECT_EQ(r["results"][1]["name"], "all-subfiles") << "samples are named by their file";
    EXPECT_EQ(r["violations"], json::array());
}

TEST_F(StudioApi, PreviewShowsRefusalsAsTheScannerGivesThem) {
    // Programming refuses the format: the scanner keeps its default format.
    const json refused =
        postJson("/api/preview", {{"format", "F01X03"}, {"barcodes", {{{"sample", 1}}}}});
    // A refused format is still a successful request: postJson expects status 200, and the
    // plug-in's -1 is part of the answer.
    EXPECT_EQ(refused["programming"]["result"], -1);
    EXPECT_EQ(refused["programming"]["beeps"], json({"error"}));
    EXPECT_NE(refused["programming"]["console"].get<std::string>().find("Incorrect format option."),
              std::string::npos);
    EXPECT_NE(refused["programming"]["readableConsole"].get<std::string>().find(
                  "Incorrect format option.<CR><LF>"),
              std::string::npos)
        << "the console as the simulator shows it";
    // The expected text comes from programming the default format explicitly, which has to give
    // the same output as a scanner whose programming was refused.
    EXPECT_EQ(unitsText(refused["results"][0]["output"]),
              pluginOutput(DefaultFormatString, sampleBytes("registration")));
    // A barcode that is no vehicle barcode is refused and left as it came.
    const json plain =
        postJson("/api/preview",
                 {{"format", "F01"}, {"barcodes", {{{"name", "x"}, {"base64", base64("hello")}}}}});
    // An untouched barcode has no token ends, since no token produced any part of it. The field is
    // null rather than an empty list.
    const json& x = plain["results"][0];
    EXPECT_EQ(x["result"], -1);
    EXPECT_EQ(x["untouched"], true);
    EXPECT_EQ(x["tokenEnds"], nullptr);
    EXPECT_NE(x["console"].get<std::string>().find("Non AAMVA compliant barcode."),
              std::string::npos);
}

TEST_F(StudioApi, BadRequestsGetA4xxWithAMessageAndTheServerGoesOn) {
    // The body is a std::string because the picture headers hold zero bytes, at which a C string
    // would end; for the same reason those literals are given with their lengths.
    struct Case {
        const char* name;
        const char* path;
        std::string body;
        int status;
    };
    // A few bytes that declare a picture of 400 million pixels.
    const std::string hugePicture = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                                    std::string("\0\0\x4e\x20\0\0\x4e\x20\x08\0\0\0\0", 13) +
                                    std::string(4, '\0');
    // The statuses follow the kind of fault: 400 when the request cannot be understood, 413 when
    // it is too big, 415 when the bytes are no usable picture, 422 when the request is well formed
    // but its content is refused, and 404 for an unknown path.
    const Case cases[] = {
        {"malformed JSON", "/api/check", "{\"format\":", 400},
        {"not an object", "/api/check", "[1,2]", 400},
        {"deeply nested", "/api/check", std::string(30000, '[') + std::string(30000, ']'), 400},
        {"no format", "/api/check", "{}", 400},
        {"format not a string", "/api/check", "{\"format\":12}", 400},
        {"character above FF", "/api/check", "{\"format\":\"F0\\u0101\"}", 400},
        {"barcodes not a list", "/api/preview", "{\"format\":\"F01\",\"barcodes\":{}}", 400},
        {"barcode not base64", "/api/preview",
         "{\"format\":\"F01\",\"barcodes\":[{\"name\":\"a\",\"base64\":\"*\"}]}", 400},
        {"no such sample", "/api/preview", "{\"format\":\"F01\",\"barcodes\":[{\"sample\":99}]}",
         400},
        {"sample not a number", "/api/preview",
         "{\"format\":\"F01\",\"barcodes\":[{\"sample\":\"../../etc/passwd\"}]}", 400},
        {"picture over 10 MiB", "/api/decode", std::string(11 * 1024 * 1024, '\xFF'), 413},
        {"no picture", "/api/decode", "", 400},
        {"picture too large to decode", "/api/decode", hugePicture, 422},
        {"not a picture", "/api/decode", "GIF89a....", 415},
        {"broken PNG", "/api/decode", std::string("\x89PNG\r\n\x1a\n", 8) + "garbage", 415},
        {"sheet of a refused format", "/api/sheet", "{\"format\":\"F8C\"}", 422},
        {"sheet of no format", "/api/sheet", "{\"format\":\"\"}", 422},
        {"configuration of a refused format", "/api/config", "{\"format\":\"S09X03\"}", 422},
        {"bad description", "/api/build", "{\"description\":\"header 1\"}", 422},
        {"unknown path", "/api/nothing", "{}", 404},
        {"a file path", "/../../etc/passwd", "{}", 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Pictures go out here with the JSON content type too, so their outcomes rest on the bytes
        // and not on the type declared.
        const Result r = post(c.path, c.body);
        ASSERT_TRUE(r) << "no answer";
        EXPECT_EQ(r->status, c.status) << r->body;
        const json message = json::parse(r->body, nullptr, false);
        ASSERT_TRUE(message.is_object()) << r->body;
        EXPECT_TRUE(message["error"].is_string()) << r->body;
    }
    const Result get = client().Get("/etc/passwd");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->status, 404);
    // An ordinary request after the bad ones shows that none of them took the server down.
    const Result after = client().Get("/api/catalogue");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(StudioApi, RequestsFromOtherSitesAreRefused) {
    // Only the studio's own names, and POSTs only from its own page, exactly: an origin that
    // merely starts with its own, or another scheme, is another site.
    struct Case {
        const char* name;
        const char* method;
        std::string host;
        std::string origin;  // none when empty
        int status;
    };
    const std::string self = own("127.0.0.1");
    const Case cases[] = {
        {"another name", "GET", "studio.example:80", "", 421},
        {"another name on the same port", "GET", own("studio.example"), "", 421},
        {"the address without its port", "GET", "127.0.0.1", "", 421},
        {"its own address", "GET", self, "", 200},
        {"localhost", "GET", own("localhost"), "", 200},
        {"another origin", "POST", self, "http://studio.example", 403},
        {"its own origin as a prefix", "POST", self, "http://" + self + ".example", 403},
        {"another scheme", "POST", self, "https://" + self, 403},
        {"DELETE from another origin", "DELETE", self, "http://studio.example", 403},
        {"PUT from another origin", "PUT", self, "http://studio.example", 403},
        {"its own origin", "POST", self, "http://" + self, 200},
        {"localhost's own origin", "POST", own("localhost"), "http://" + own("localhost"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, std::string>> headers = {{"Host", c.host}};
        // An empty origin means that the header is left out altogether, not sent empty, as when an
        // address is typed into a browser.
        if (!c.origin.empty()) {
            headers.emplace_back("Origin", c.origin);
        }
        // GET reads the catalogue; the other methods go to the check, which takes POST. DELETE and
        // PUT from another origin are expected to give 403 and not 405, so the origin has to be
        // judged before the method.
        const bool get = std::string(c.method) == "GET";
        if (!get) {
            headers.emplace_back("Content-Type", "application/json");
        }
        const Result r = client().send(c.method, get ? "/api/catalogue" : "/api/check", headers,
                                       get ? "" : "{\"format\":\"F01\"}");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
    }
}

TEST_F(StudioApi, OtherMethodsOnKnownPathsGet405WithTheMethodsAllowed) {
    struct Case {
        const char* method;
        const char* path;
        const char* allow;
    };
    // The Allow header has to name exactly what the path takes: POST for the calls with a body,
    // GET and HEAD for the catalogue and the page's files.
    const Case cases[] = {
        {"OPTIONS", "/api/check", "POST"},       {"DELETE", "/api/preview", "POST"},
        {"PUT", "/api/config", "POST"},          {"GET", "/api/check", "POST"},
        {"POST", "/api/catalogue", "GET, HEAD"}, {"DELETE", "/", "GET, HEAD"},
        {"PATCH", "/studio.js", "GET, HEAD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const Result r = client().send(c.method, c.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 405);
        EXPECT_EQ(r->get_header_value("Allow"), c.allow);
        EXPECT_TRUE(json::parse(r->body, nullptr, false)["error"].is_string()) << r->body;
    }
    // HEAD is listed in Allow, so it has to work as well.
    const Result head = client().Head("/api/catalogue");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
}

TEST_F(StudioApi, BodiesUpToTheirLimitAreTakenOneByteMoreIsRefusedHoweverSent) {
    const std::string check = "{\"format\":\"F01\"}";
    for (const bool chunked : {false, true}) {
        for (const std::size_t extra : {0, 1}) {
            SCOPED_TRACE(std::string(chunked ? "chunked, " : "with a length, ") +
                         (extra ? "one byte over" : "exactly the limit"));
            // The object takes 16 characters, and blanks fill the body up to the limit plus 0 or
            // 1. The JSON stays valid in both cases, so a 413 can come only from the size.
            const std::string body =
                check + std::string(studio::MaxJsonBody - check.size() + extra, ' ');
            // Both ways of sending share one expectation: the length is known before the body in
            // one, and counted while reading in the other.
            const Result r = chunked ? postChunked("/api/check", body) : post("/api/check", body);
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, extra ? 413 : 200) << r->body.substr(0, 200);
            if (extra) {
                EXPECT_NE(r->body.find(std::to_string(studio::MaxJsonBody) + " bytes"),
                          std::string::npos)
                    << "the refusal names the limit: " << r->body;
            }
        }
    }
    // A picture sent in chunks, far over its limit, is refused as one sent with its length.
    const Result picture =
        postChunked("/api/decode", std::string(40 * 1024 * 1024, '\xFF'), "image/png");
    // 40 MiB is past the 10 MiB a picture may be, yet below the 64 MiB that the server reads and
    // drops after a refusal, so the client can finish sending and still receive its 413.
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 413) << picture->body;
    const Result after = client().Get("/api/catalogue");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

TEST_F(StudioApi, BarcodeItemsAreReadStrictlyEachWithItsOwnMessage) {
    const Result listed = client().Get("/api/samples");
    ASSERT_TRUE(listed);
    const json listing = json::parse(listed->body)["samples"];
    // Samples are numbered from 0, so their count is the first number that names none. It serves
    // as the bad index in the cases below.
    const std::size_t samples = listing.size();
    // The samples go out in base64 whole (their sizes: 3n bytes and 3n+2).
    for (const json& sample : listing) {
        EXPECT_EQ(sample["base64"], base64(sampleBytes(sample["name"]))) << sample["name"];
    }
    struct Case {
        const char* name;
        json item;
        int status;
        std::string message;  // part of the error
    };
    // The faulty item is sent second, after a valid sample, so a message that says "barcode 2"
    // shows both that the count starts at 1 and that the right item is blamed. Of the base64
    // cases, QQ== would be valid; QR== has the same length but sets bits that belong to no byte,
    // and a lenient decoder would take it.
    const Case cases[] = {
        {"not an object", json(5), 400, "barcode 2 must be an object"},
        {"a list", json::array({1}), 400, "barcode 2 must be an object"},
        {"a sample past the last", {{"sample", samples}}, 400, "barcode 2: \"sample\""},
        {"no name", {{"base64", "YWJj"}}, 400, "barcode 2: \"name\" is missing"},
        {"padding past its group",
         {{"name", "f"}, {"base64", "QQ==="}},
         400,
         "barcode 2 (f): \"base64\" is not base64"},
        {"4n+1 characters", {{"name", "f"}, {"base64", "YWJjA"}}, 400, "is not base64"},
        {"padding short of its group", {{"name", "f"}, {"base64", "QQ="}}, 400, "is not base64"},
        {"bits past the last byte", {{"name", "f"}, {"base64", "QR=="}}, 400, "is not base64"},
        {"larger than a barcode may be",
         {{"name", "big.barcode"},
          {"base64", base64(std::string(studio::MaxBarcodeBytes + 1, 'x'))}},
         413,
         "barcode 2 (big.barcode): larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json r = postJson(
            "/api/preview", {{"format", "F01"}, {"barcodes", {{{"sample", 0}}, c.item}}}, c.status);
        EXPECT_NE(errorOf(r).find(c.message), std::string::npos) << r.dump();
    }
    // Bytes come back as they went, whatever their number is modulo three.
    for (const std::string bytes : {"abc", "ab", "a", ""}) {
        // The lengths 3, 2, 1 and 0 give no padding, one sign, two signs and an empty text. None
        // of these is a vehicle barcode, so the plug-in leaves them as they are and the output
        // must equal the input.
        SCOPED_TRACE(bytes);
        const json r = postJson(
            "/api/preview",
            {{"format", "F01"}, {"barcodes", {{{"name", "b"}, {"base64", base64(bytes)}}}}});
        ASSERT_TRUE(r.contains("results")) << r.dump();
        EXPECT_EQ(unitsText(r["results"][0]["output"]), bytes);
    }
}

TEST_F(StudioApi, PreviewTakesBarcodesUpToItsLimits) {
    // A large barcode file is previewed whole, up to the largest a preview takes.
    const std::string registration = sampleBytes("registration");
    for (const std::size_t size : {std::size_t(48 * 1000), studio::MaxBarcodeBytes}) {
        SCOPED_TRACE(size);
        // Filler after a real barcode: the vehicle data stays readable at the front while the
        // total reaches the size wanted exactly.
        const std::string large = registration + std::string(size - registration.size(), 'x');
        const json r =
            postJson("/api/preview",
                     {{"format", "F25"},
                      {"barcodes", {{{"name", "large.barcode"}, {"base64", base64(large)}}}}});
        EXPECT_EQ(r["results"][0]["name"], "large.barcode");
        EXPECT_EQ(unitsText(r["results"][0]["output"]), pluginOutput("F25", large));
    }
    // Too many barcodes, or too many bytes together: refused, saying which.
    json tooMany = json::array();
    // The loop runs up to and including the limit, which gives one barcode more than a preview
    // takes. Removing one afterwards lands exactly on the limit.
    for (std::size_t i = 0; i <= studio::MaxPreviewBarcodes; ++i) {
        tooMany.push_back({{"sample", 0}});
    }
    const json count = postJson("/api/preview", {{"format", "F01"}, {"barcodes", tooMany}}, 413);
    EXPECT_NE(
        errorOf(count).find("at most " + std::to_string(studio::MaxPreviewBarcodes) + " barcodes"),
        std::string::npos)
        << count.dump();
    tooMany.erase(tooMany.end() - 1);
    EXPECT_EQ(
        postJson("/api/preview", {{"format", "F01"}, {"barcodes", tooMany}})["results"].size(),
        studio::MaxPreviewBarcodes)
        << "exactly as many barcodes as a preview takes";
    json heavy = json::array();
    const std::string full(studio::MaxBarcodeBytes, 'x');
    // Barcodes of the largest size are added until their sum reaches the total allowed. For the
    // last check to sit exactly on that limit, MaxPreviewBytes has to be a multiple of
    // MaxBarcodeBytes.
    for (std::size_t total = 0; total < studio::MaxPreviewBytes; total += full.size()) {
        heavy.push_back({{"name", "full"}, {"base64", base64(full)}});
    }
    // One small sample tips the sum over the limit. The refusal has to speak of the bytes
    // "together", since no single barcode here is too large.
    heavy.push_back({{"sample", 0}});
    const json together = postJson("/api/preview", {{"format", "F01"}, {"barcodes", heavy}}, 413);
    EXPECT_NE(errorOf(together).find("together"), std::string::npos) << together.dump();
    heavy.erase(heavy.end() - 1);
    EXPECT_EQ(postJson("/api/preview", {{"format", "F01"}, {"barcodes", heavy}})["results"].size(),
              heavy.size())
        << "exactly as many bytes together as a preview takes";
}

TEST_F(StudioApi, ConcurrentPreviewsNeverShareAScanner) {
    // Each thread programs a format of its own and must always see that format's output: a
    // scanner shared between requests would show another thread's format or a changed flag.
    const std::vector<std::string> formats = {"F25",    "F26", "F24", "F25S2DF26",
                                              "F1CX03", "H01", "F32", "F25S09F24"};
    const std::string barcode = sampleBytes("registration");
    // Worked out before any thread starts, so the expected texts come from scanners used one at a
    // time, and the threads just read them.
    std::vector<std::string> expected;
    for (const std::string& f : formats) {
        expected.push_back(pluginOutput(f, barcode));
    }
    // One counter for each thread, at an index no other thread touches, so no lock is needed. The
    // assertions wait until after the join.
    std::vector<int> wrong(formats.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < formats.size(); ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            const std::string body =
                json{{"format", formats[t]},
                     {"barcodes", {{{"name", "b"}, {"base64", base64(barcode)}}}}}
                    .dump();
            // Eight threads with 15 requests each make 120 previews, enough to overlap and show a
            // shared scanner.
            for (int i = 0; i < 15; ++i) {
                const Result r = post("/api/preview", body);
                const json j = r ? json::parse(r->body, nullptr, false) : json();
                // The missing answer is tested first, so the conditions after it do not touch an
                // empty result.
                if (!r || r->status != 200 || unitsText(j["results"][0]["output"]) != expected[t] ||
                    j["programming"]["result"] != 0) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t t = 0; t < formats.size(); ++t) {
        EXPECT_EQ(wrong[t], 0) << formats[t];
    }
}

TEST_F(StudioApi, DecodeReadsEveryBarcodeOfAPicture) {
    const std::string png =
        tooltest::readFile(std::filesystem::path(VELL_SAMPLES_DIR) / "title.png");
    const Result r = post("/api/decode", png, "image/png");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const json j = json::parse(r->body);
    ASSERT_EQ(j["barcodes"].size(), 1u);
    EXPECT_EQ(j["barcodes"][0]["symbology"], "PDF417");
    // Comparing the base64 texts compares the bytes, those that are not printable included.
    EXPECT_EQ(j["barcodes"][0]["base64"], base64(sampleBytes("title")));
}

TEST_F(StudioApi, DecodeReadsAPictureOfSeveralHundredKiB) {
    // A photograph-like page: the barcode on grey, and a band of grain that does not compress.
    tools::Raster sheet = tooltest::page(1000, 900);
    // A fixed seed, so the grain and with it the size of the picture are the same on every run.
    std::uint32_t grain = 12345;
    // The band starts at row 500 of a page 1000 wide and covers the last 400 rows, 400,000 pixels.
    // With 7 random bits in each, about 350,000 bytes cannot be compressed away, which is more
    // than the 307,200 asked for below.
    for (std::size_t i = 500 * 1000; i < sheet.pixels.size(); ++i) {
        grain = grain * 1103515245u + 12345u;
        sheet.pixels[i] = static_cast<std::uint8_t>(96 + ((grain >> 16) & 127));
    }
    // Placed after the grain and high on the page, well above the band, so the barcode itself
    // stays clear.
    tooltest::place(sheet, tooltest::programmingPicture("[F01S09F04]"), 40, 40);
    const std::string png = tooltest::bytesOf(tools::encodePng(sheet));
    // The test means nothing with a small file, so this guards its own premise before the server
    // is asked.
    ASSERT_GT(png.size(), 300u * 1024u);
    const Result r = post("/api/decode", png, "image/png");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    const json j = json::parse(r->body);
    ASSERT_EQ(j["barcodes"].size(), 1u);
    EXPECT_EQ(j["barcodes"][0]["base64"], base64("[F01S09F04]"));
}

TEST_F(StudioApi, BuildMakesTheBarcodeOfADescription) {
    const std::string description =
        tooltest::readFile(std::filesystem::path(VELL_SOURCE_DIR) / "samples" / "title.txt");
    // The samples are built from these same descriptions, so the API must give the very bytes of
    // the bundled file.
    const json j = postJson("/api/build", {{"description", description}});
    EXPECT_EQ(j["base64"], base64(sampleBytes("title")));
    // The header line is accepted and the second line is not. Lines are counted from 1, as an
    // editor shows them.
    const json bad = postJson("/api/build", {{"description", "header 636035 01\nZZ A=1\n"}}, 422);
    EXPECT_EQ(bad["line"], 2);
}

// The print view's sheet ends with the bundled sample and what the scanner types from it; the
// sheet and the programming guide come as PDF files too.
TEST_F(StudioApi, SheetEndsWithTheTestBarcodeAndComesAsPdf) {
    // No test barcode is named, so the bundled sample is used. Four tokens give three spans,
    // because X05 rewrites the date before it and adds nothing of its own.
    const Result sheet = post("/api/sheet", "{\"format\":\"F1D S09 F1C X05\"}");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->status, 200);
    EXPECT_NE(sheet->body.find("The scanner types:<samp><span>DK48219</span><wbr><span>&lt;HT&gt;"
                               "</span><wbr><span>09/18/2024</span><wbr></samp>"),
              std::string::npos);
    const Result pdf = post("/api/sheet.pdf", "{\"format\":\"F1D S09 F1C X05\"}");
    ASSERT_TRUE(pdf);
    ASSERT_EQ(pdf->status, 200);
    EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(pdf->body.rfind("%PDF-", 0), 0u);
    // A refused format is refused for the PDF just as for the HTML sheet, not turned into an empty
    // document.
    EXPECT_EQ(post("/api/sheet.pdf", "{\"format\":\"F8C\"}")->status, 422);
    const Result guide = client().Get("/api/guide.pdf");
    ASSERT_TRUE(guide);
    ASSERT_EQ(guide->status, 200);
    EXPECT_EQ(guide->get_header_value("Content-Type"), "application/pdf");
    EXPECT_EQ(guide->body.rfind("%PDF-", 0), 0u);
    // Asked for twice, the guide has to be the same byte for byte.
    EXPECT_EQ(client().Get("/api/guide.pdf")->body, guide->body);
}

// A sheet's test barcode is the body's "test", a sample or the integrator's own, both ways the
// sheet comes; one larger than a sheet prints is refused with the limit named, never a 500.
TEST_F(StudioApi, SheetTakesTheTestBarcodeAsked) {
    struct Case {
        const char* what;
        json test;
        int status;
        const char* said;  // in the HTML sheet, or in the error
    };
    const json plain = {{"name", "plain.barcode"}, {"base64", base64("ABC\tDEF")}};
    // One character more than the 1800 a sheet prints, so the case sits right at the limit.
    const json large = {{"name", "large.barcode"}, {"base64", base64(std::string(1801, 'A'))}};
    // The texts are looked for in the raw body, not in parsed JSON. That is why the last one
    // carries backslashes before its quotes: inside a JSON string the quotes arrive escaped.
    const Case cases[] = {
        {"the integrator's own", plain, 200, "holds none of the format's fields"},
        {"the title sample", json{{"sample", 0}}, 200, "The scanner types:"},
        {"one too large", large, 422, "a sheet prints at most 1800"},
        {"no such sample", json{{"sample", 99}}, 400,
         "test\\\": \\\"sample\\\" must be the number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* path : {"/api/sheet", "/api/sheet.pdf"}) {
            const Result r = post(path, json{{"format", "F01 S09 F1C"}, {"test", c.test}}.dump());
            ASSERT_TRUE(r);
            EXPECT_EQ(r->status, c.status) << path << " " << r->body;
            // A PDF that was made is not searched, as its text need not stand in it as plain
            // bytes. Errors are JSON from either path and are searched for both.
            if (c.status != 200 || std::string(path) == "/api/sheet") {
                EXPECT_NE(r->body.find(c.said), std::string::npos) << path << " " << r->body;
            }
        }
    }
}

TEST_F(StudioApi, SheetAndConfigurationAreThoseOfTheFormat) {
    const Result sheet = post("/api/sheet", "{\"format\":\"F01 S09 F04\"}");
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->status, 200);
    EXPECT_EQ(sheet->get_header_value("Content-Type"), "text/html; charset=utf-8");
    for (const char* text : {"[F01S09F04]", "#START#", "#END#", "#ACTIVATE#", "<svg"}) {
        EXPECT_NE(sheet->body.find(text), std::string::npos) << text;
    }
    const json barcodes = postJson("/api/barcodes", {{"format", "F01S09F04"}});
    // Seven for three tokens: #ACTIVATE#, the single-code barcode, #START#, the three tokens one
    // by one, and #END#.
    ASSERT_EQ(barcodes["barcodes"].size(), 7u);
    EXPECT_EQ(barcodes["barcodes"][0]["text"], "#ACTIVATE#");
    EXPECT_EQ(barcodes["barcodes"][1]["text"], "[F01S09F04]");
    EXPECT_EQ(barcodes["barcodes"][1]["png"].get<std::string>().rfind("iVBORw0KGgo", 0), 0u);

    // The format may come in brackets here. The file holds neither bracket, just the flag 1 and
    // the tokens.
    const Result config = post("/api/config", "{\"format\":\"[F01S09F04]\"}");
    ASSERT_TRUE(config);
    ASSERT_EQ(config->status, 200);
    EXPECT_EQ(config->body, "1F01S09F04");
    EXPECT_NE(config->get_header_value("Content-Disposition").find("VellAAMVACodes"),
              std::string::npos);
}

// The check, the preview and the simulator's menu step judge one and the same barcode: the text
// as programmed, shown with every change made to what was typed.
TEST_F(StudioApi, CheckPreviewAndSimulatorJudgeTheBarcodeShown) {
    struct Case {
        const char* typed;
        const char* barcode;
        std::vector<std::string> changes;
        const char* reason;  // empty: accepted
    };
    // Text without brackets is taken as typed by hand: blanks go and brackets are added. Text that
    // already has a bracket is taken as the barcode itself and left alone, so the same tokens with
    // blanks inside brackets are refused.
    const Case cases[] = {
        {"[F01S09F04",
         "[F01S09F04",
         {},
         "Morvantic_QVD - Not a valid single code programming barcode."},
        {"[F01H9].", "[F01H9].", {}, "Morvantic_QVD - Improper Header field code"},
        {"[F01 S09 F04]", "[F01 S09 F04]", {}, "Morvantic_QVD - Not a valid Programming barcode."},
        {"F01 S09 F04", "[F01S09F04]", {"brackets added", "blanks between tokens removed"}, ""},
        {"[[]]", "[[]]", {}, "Morvantic_QVD - Not a valid single code programming barcode."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const json check = postJson("/api/check", {{"format", c.typed}});
        EXPECT_EQ(check["barcode"], c.barcode);
        // An empty list of changes becomes the JSON value [], so the field has to be there even
        // when nothing was changed.
        EXPECT_EQ(check["changes"], json(c.changes));
        EXPECT_EQ(check["accepted"], *c.reason == '\0');
        if (*c.reason != '\0') {
            EXPECT_EQ(check["reason"], c.reason);
        }
        const json preview =
            postJson("/api/preview", {{"format", c.typed}, {"barcodes", {{{"sample", 1}}}}});
        EXPECT_EQ(preview["barcode"], c.barcode);
        EXPECT_EQ(preview["changes"], json(c.changes));
        EXPECT_EQ(preview["programming"]["result"], *c.reason == '\0' ? 0 : -1);
        EXPECT_EQ(preview["programming"]["beeps"], check["programming"]["beeps"]);
        // For an accepted format the reason is empty, and an empty text is found in whatever is
        // searched, so this line says something only about the refusals.
        EXPECT_NE(preview["programming"]["console"].get<std::string>().find(c.reason),
                  std::string::npos);
        // A barcode with a blank in it is compared between check and preview alone. The others
        // also go through the simulator's menu step, which has to give the same reason.
        if (std::string(c.barcode).find(' ') == std::string::npos) {
            const tooltest::ToolRun sim =
                tooltest::runTool(VELL_TARVEL_SIM, {"-e", std::string("menu ") + c.barcode});
            EXPECT_NE(sim.out.find(c.reason), std::string::npos) << sim.out;
            EXPECT_NE(sim.out.find(*c.reason == '\0' ? "menu" : "error"), std::string::npos);
        }
    }
}

// The empty format is the barcode [], which the plug-in accepts and which changes nothing: the
// preview shows the scanner's default format at work.
TEST_F(StudioApi, TheEmptyFormatIsWhatThePluginDoesWithBrackets) {
    const json check = postJson("/api/check", {{"format", ""}});
    EXPECT_EQ(check["barcode"], "[]");
    EXPECT_EQ(check["accepted"], true);
    // Accepted and changed are two separate answers: the brackets with nothing between them are
    // taken, yet leave the format as it was. The next check shows the flag set for a real format.
    EXPECT_EQ(check["formatChanged"], false);
    EXPECT_EQ(check["programming"]["beeps"], json({"menu"}));
    EXPECT_EQ(postJson("/api/check", {{"format", "F01"}})["formatChanged"], true);
    const json preview =
        postJson("/api/preview", {{"format", ""}, {"barcodes", {{{"sample", 1}}}}});
    EXPECT_EQ(preview["barcode"], "[]");
    EXPECT_EQ(preview["programming"]["result"], 0);
    EXPECT_EQ(unitsText(preview["results"][0]["output"]),
              pluginOutput(DefaultFormatString, sampleBytes("registration")));
}

// A configuration file is read by the plug-in's own start-up: the flag, a T or V marker after
// it, a zero byte that ends the format. The preview of a file is a scanner started from it.
TEST_F(StudioApi, AConfigurationFileIsWhatTheScannerStartsWith) {
    // The file is a std::string since one case has a zero byte inside. A null output marks a
    // scanner that is disabled and hands the barcode back as it came.
    struct Case {
        std::string file;
        bool enabled;
        std::string format;
        const char* says;
        const char* output;  // of the registration sample; null: left as it came
    };
    // A file longer than a format holds: cut to 166 tokens.
    std::string long170;
    for (int i = 0; i < 170; ++i) {
        long170 += "S2D";
    }
    // 170 tokens of three characters are 510; 166 of them are 498, and the cut falls between two
    // tokens. The output is then 166 hyphens, one for each separator kept.
    const std::string kept166 = long170.substr(0, 3 * 166);
    const std::string dashes(166, '-');
    // The length 11 counts the zero byte: four characters, the zero and the six after it, which
    // must not show up in the format. Flags other than 1 disable the scanner, but the format in
    // the file is still reported.
    const Case cases[] = {
        {"1TF25", true, "F25", "enabled with the format F25", "TOYT"},
        {"1VF25", true, "F25", "enabled", "TOYT"},
        {"1F25", true, "F25", "enabled", "TOYT"},
        {std::string("1F25\0S09F26", 11), true, "F25", "enabled", "TOYT"},
        {"0F01S09F04", false, "F01S09F04", "disabled (flag 0)", nullptr},
        {"7F25", false, "F25", "disabled (flag 7)", nullptr},
        {"", false, "", "disabled", nullptr},
        {"1" + long170, true, kept166, "enabled", dashes.c_str()},
    };
    for (const Case& c : cases) {
        // Prints the file with its zero byte escaped, so the failure message stays readable.
        SCOPED_TRACE(testing::PrintToString(c.file));
        const json read = postJson("/api/config", {{"file", base64(c.file)}});
        EXPECT_EQ(read["enabled"], c.enabled);
        EXPECT_EQ(read["format"], c.format);
        EXPECT_NE(read["says"].get<std::string>().find(c.says), std::string::npos) << read["says"];
        const json preview = postJson(
            "/api/preview", {{"configuration", base64(c.file)}, {"barcodes", {{{"sample", 1}}}}});
        // No barcode was programmed, so there is no programming result to show: null, with the
        // configuration's details in its place.
        EXPECT_EQ(preview["programming"], nullptr);
        EXPECT_EQ(preview["configuration"]["format"], c.format);
        const json& r = preview["results"][0];
        if (c.output != nullptr) {
            EXPECT_EQ(r["result"], 0);
            EXPECT_EQ(unitsText(r["output"]), c.output);
        } else {
            EXPECT_EQ(r["result"], -1);
            EXPECT_EQ(r["untouched"], true);
        }
    }
    // Text that is not base64 is a bad request, unlike an odd file, which is read for what it
    // holds.
    postJson("/api/config", {{"file", "not base64!"}}, 400);
}

// What the studio answers to the bytes of one connection, and whether it then ended it.
struct Exchange {
    // The answers tell what was said, and ended whether the server closed the connection
    // afterwards. Refusals are judged on both.
    std::vector<tooltest::HttpAnswer> answers;
    bool ended = false;
};

// Sends the bytes over a raw connection, as no HTTP client would agree to send most of these, and
// splits whatever comes back into answers. What send() returns is not looked at: a server may
// refuse and close before it has taken the last byte.
Exchange exchange(int port, const std::string& bytes, double seconds = 10) {
    tooltest::Connection c(port);
    c.send(bytes);
    Exchange e;
    e.answers = tooltest::answersIn(c.receive(seconds, &e.ended));
    return e;
}

std::string hostLine(int port) {
    return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
}

// Requests no careful server takes: each refused with the fault or the limit named, and the
// connection ended, so that nothing after them is read as a request.
TEST_F(StudioApi, HttpEdgesAreRefusedNamingTheFaultOrTheLimit) {
    const std::string host = hostLine(studio->port());
    // A request up to its Host line, for the cases to complete. In this test the name hides the
    // fixture's post().
    const std::string post = "POST /api/check HTTP/1.1\r\n" + host;
    const std::string body = "{\"format\":\"F01\"}";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    std::string manyHeaders;
    // Many short lines, so no single one passes the 8 KiB a line may have and the sum alone breaks
    // the limit.
    for (int i = 0; manyHeaders.size() <= studio::MaxHeaderBytes; ++i) {
        manyHeaders += "X-Line-" + std::to_string(i) + ": " + std::string(40, 'a') + "\r\n";
    }
    std::string overChunked = post + "Transfer-Encoding: chunked\r\n\r\n";
    // Chunks of 10000 in hex, 64 KiB each, until their sum is past what a JSON request may be.
    // Each chunk is correct in itself; the total is not.
    for (std::size_t sent = 0; sent <= studio::MaxJsonBody; sent += 0x10000) {
        overChunked += "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    }
    // The chunked body is ended properly and a valid request follows. If the server read on after
    // its refusal, that request would be answered as well and the count of answers would be two.
    overChunked += "0\r\n\r\nGET /api/samples HTTP/1.1\r\n" + host + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        int status;
        std::string message;  // part of the error
    };
    // Most of the faults are ones where two readers could disagree on where the body ends: lengths
    // that differ, a length beside chunks, a coding without chunks. Refusing and closing is the
    // one outcome that leaves nothing to interpret.
    const Case cases[] = {
        {"two different lengths", post + length + "Content-Length: 17\r\n\r\n" + body, 400,
         "Content-Length"},
        {"a negative length", post + "Content-Length: -1\r\n\r\n" + body, 400, "Content-Length"},
        {"a length that is no number", post + "Content-Length: 1x\r\n\r\n" + body, 400,
         "Content-Length"},
        {"two Host headers", "GET /api/samples HTTP/1.1\r\n" + host + host + "\r\n", 400,
         "more than one Host"},
        {"a header line over 8 KiB",
         "GET /api/samples HTTP/1.1\r\n" + host + "X-Long: " + std::string(8 * 1024, 'a') +
             "\r\n\r\n",
         400, "a header line is longer than 8 KiB"},
        {"a request line over 8 KiB",
         "GET /" + std::string(8 * 1024, 'a') + " HTTP/1.1\r\n" + host + "\r\n", 400,
         "the request line is longer than 8 KiB"},
        {"headers over 64 KiB together", "GET / HTTP/1.1\r\n" + host + manyHeaders + "\r\n", 400,
         "more than 64 KiB"},
        {"a body framed twice", post + length + "Transfer-Encoding: chunked\r\n\r\n" + body, 400,
         "framed twice"},
        {"a body neither chunked nor with a length",
         post + "Transfer-Encoding: gzip\r\n\r\n" + body, 400, "Content-Length or chunked"},
        {"no HTTP at all", "hello\r\n\r\n", 400, "not HTTP"},
        {"a chunked body over its limit, a request after it", overChunked, 413,
         std::to_string(studio::MaxJsonBody) + " bytes, the most a JSON request may be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Exchange e = exchange(studio->port(), c.bytes);
        // One answer proves that neither the body nor the bytes after it were taken for another
        // request.
        ASSERT_EQ(e.answers.size(), 1u) << "one answer, nothing after it read as a request";
        EXPECT_EQ(e.answers[0].status, c.status) << e.answers[0].body;
        EXPECT_NE(errorOf(json::parse(e.answers[0].body, nullptr, false)).find(c.message),
                  std::string::npos)
            << e.answers[0].body;
        // The server announces the close in the answer, and then has to carry it out.
        EXPECT_EQ(e.answers[0].get_header_value("Connection"), "close");
        EXPECT_TRUE(e.ended) << "the connection ends after the refusal";
    }
}

// Requests one after another on one connection, sent at once, are answered in the order sent.
TEST_F(StudioApi, PipelinedRequestsAreAnsweredInOrder) {
    const std::string host = hostLine(studio->port());
    const std::string check = "{\"format\":\"F01X03\"}";
    // The mixture is deliberate: a refused format and an unknown path stand between good requests.
    // Both are ordinary answers that leave the connection open, and just the last request asks for
    // it to close.
    const std::string bytes =
        "GET /api/samples HTTP/1.1\r\n" + host + "\r\n" +  //
        "POST /api/check HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(check.size()) +
        "\r\n\r\n" + check +                               //
        "GET /studio.css HTTP/1.1\r\n" + host + "\r\n" +   //
        "GET /api/nothing HTTP/1.1\r\n" + host + "\r\n" +  //
        "GET /api/catalogue HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
    // The close requested at the end also lets exchange() return as soon as the fifth answer is
    // in, without waiting out its time.
    const Exchange e = exchange(studio->port(), bytes);
    ASSERT_EQ(e.answers.size(), 5u);
    EXPECT_NE(e.answers[0].body.find("\"samples\""), std::string::npos);
    EXPECT_NE(e.answers[1].body.find("Incorrect format option."), std::string::npos);
    EXPECT_EQ(e.answers[2].get_header_value("Content-Type").rfind("text/css", 0), 0u);
    EXPECT_EQ(e.answers[3].status, 404);
    EXPECT_NE(e.answers[4].body.find("\"maxTokens\""), std::string::npos);
    EXPECT_TRUE(e.ended) << "the last asked for the connection to close";
}

// A connection stays open after an answer whose request's body was read whole, and the header
// limit holds for each request on it, not for all of them together.
TEST_F(StudioApi, KeepAliveAfterABodyReadAndTheHeaderLimitPerRequest) {
    const std::string host = hostLine(studio->port());
    const std::string check = "{\"format\":\"F01\"}";
    // 1024 bytes are held back for the request line, the Host and length lines and the names of
    // the padding lines. 64,512 bytes in pieces of 4,000 make 17 lines, whose names and line ends
    // take at most 15 bytes each, 255 in all.
    const std::string nearlyFull(studio::MaxHeaderBytes - 1024, 'a');
    std::string bytes;
    for (int i = 0; i < 3; ++i) {
        // Lines of 4,000 bytes, under 64 KiB in each request, past it in the three together.
        bytes += "POST /api/check HTTP/1.1\r\n" + host +
                 "Content-Length: " + std::to_string(check.size()) + "\r\n";
        for (std::size_t at = 0; at < nearlyFull.size(); at += 4000) {
            bytes += "X-Pad-" + std::to_string(at) + ": " + nearlyFull.substr(at, 4000) + "\r\n";
        }
        bytes += "\r\n" + check;
    }
    tooltest::Connection c(studio->port());
    ASSERT_TRUE(c.send(bytes));
    bool ended = false;
    // Waits for three answers rather than for the end of the connection, since the connection is
    // expected to stay open.
    const std::vector<tooltest::HttpAnswer> answers = c.answers(3, 10, &ended);
    ASSERT_EQ(answers.size(), 3u);
    for (const tooltest::HttpAnswer& a : answers) {
        EXPECT_EQ(a.status, 200) << a.body;
    }
    EXPECT_FALSE(ended) << "kept open after a POST whose body was read";
    // A fourth request on the same connection shows that it is still usable, not merely unclosed.
    ASSERT_TRUE(c.send("GET /api/samples HTTP/1.1\r\n" + host + "\r\n"));
    const std::vector<tooltest::HttpAnswer> more = c.answers(1, 10);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].status, 200);
}

// A body over its limit is refused at once; what the client still sends is read and dropped
// only up to a bound, then the connection is cut.
TEST_F(StudioApi, AnOversizedBodyIsReadNoFurtherThanItsBound) {
    tooltest::Connection c(studio->port());
    // The length claims 1 GiB, so the server knows from the headers alone that the body is too
    // large.
    const std::size_t claimed = std::size_t(1) << 30;
    ASSERT_TRUE(c.send("POST /api/decode HTTP/1.1\r\n" + hostLine(studio->port()) +
                       "Content-Length: " + std::to_string(claimed) + "\r\n\r\n"));
    const std::string piece(1 << 20, '\xFF');
    std::size_t sent = 0;
    // send() fails once the server has cut the connection, and that ends the loop; a server that
    // read everything would take the full 1 GiB.
    while (sent < claimed && c.send(piece)) {
        sent += piece.size();
    }
    // The bound (64 MiB) and what the two sockets' buffers hold.
    EXPECT_LT(sent, std::size_t(96) << 20) << "the server kept reading";
    // The refusal has to reach the client even though the connection was cut while it was still
    // sending.
    const std::vector<tooltest::HttpAnswer> answers = tooltest::answersIn(c.receive(5));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 413);
    EXPECT_NE(answers[0].body.find("10 MiB, the most a picture may be"), std::string::npos)
        << answers[0].body;
}

// The header limit's boundary: line and headers of exactly 64 KiB are read, one byte more is not.
TEST_F(StudioApi, HeadersOfExactlyTheirLimitAreReadOneByteMoreIsNot) {
    const std::string start = "GET /api/samples HTTP/1.1\r\n" + hostLine(studio->port());
    for (const std::size_t extra : {0, 1}) {
        SCOPED_TRACE(extra ? "one byte more" : "exactly the limit");
        std::string head = start;
        // A line takes 3,991 or 3,992 bytes. Stopping while 4,002 are still free leaves at least 9
        // for the closing line, just what it needs with an empty value, so the subtraction below
        // cannot go under zero.
        for (int i = 0; head.size() + 4000 + 2 < studio::MaxHeaderBytes; ++i) {
            head += "X-Pad-" + std::to_string(i) + ": " + std::string(3980, 'a') + "\r\n";
        }
        // The last line fills the rest, the blank line that ends the headers included.
        const std::size_t rest = studio::MaxHeaderBytes + extra - head.size() - 2;
        // Of the rest, 7 bytes are the name with its colon and blank and 2 the line end, so the
        // value gets what remains after 9. The final line end is the blank line already set aside
        // in the count.
        head += "X-End: " + std::string(rest - 9, 'b') + "\r\n\r\n";
        ASSERT_EQ(head.size(), studio::MaxHeaderBytes + extra);
        // A second request that asks for the connection to close follows, so the accepted case
        // ends at once instead of waiting for more.
        const Exchange e =
            exchange(studio->port(), head + "GET /api/samples HTTP/1.1\r\n" +
                                         hostLine(studio->port()) + "Connection: close\r\n\r\n");
        ASSERT_FALSE(e.answers.empty());
        EXPECT_EQ(e.answers[0].status, extra ? 400 : 200) << e.answers[0].body;
    }
}

TEST_F(StudioApi, Base64GoesOutAndComesBackWholeForEveryLength) {
    // The text grows by one byte at the end of each pass, so pass n checks exactly n bytes,
    // starting from none. Up to 64 every remainder modulo three comes round many times.
    std::string bytes;
    for (std::size_t n = 0; n <= 64; ++n) {
        SCOPED_TRACE(n);
        // The server's encoder is held against the tests' own one, and its decoder is fed by the
        // tests' one, so a mistake shared by the server's pair would still show.
        EXPECT_EQ(studio::base64Encode(bytes), base64(bytes));
        EXPECT_EQ(studio::base64Encode(bytes).size(), studio::base64Length(n));
        EXPECT_EQ(studio::base64Decode(base64(bytes)), bytes);
        // Steps of 7 down from F1 pass through values above and below 80 and wrap around zero, so
        // the sign of a char matters in the encoding.
        bytes += static_cast<char>(0xF1 - 7 * n);
    }
}

// The samples' listing as the API writes it, for a sample of `name` whose base64 is `base64`.
std::size_t listingSize(const std::string& name, const std::string& base64) {
    // Measured with an empty base64 text, this gives the size of everything around the data. It
    // holds as long as the API writes the same three keys without blanks, which the test below
    // confirms by comparing the body's size with the limit.
    const json listing = {
        {"samples", json::array({{{"sample", 0}, {"name", name}, {"base64", base64}}})}};
    return listing.dump().size();
}

TEST(StudioLimits, AnAnswerOfExactlyItsLimitIsSentOneByteMoreIsRefused) {
    // A sample whose listing is exactly the largest answer: its name's length makes up what
    // whole groups of base64 cannot.
    std::string name = "s";
    // Each added letter makes the listing one byte longer and the room left one byte smaller.
    // Base64 grows by four characters at a time, so the room has to be a multiple of four; at most
    // three letters are added.
    while ((studio::MaxAnswer - listingSize(name, "")) % 4 != 0) {
        name += "s";
    }
    // Four characters stand for three bytes, so this many bytes fill the room exactly and need no
    // padding.
    const std::size_t bytes = (studio::MaxAnswer - listingSize(name, "")) / 4 * 3;
    for (const std::size_t extra : {0, 1}) {
        SCOPED_TRACE(extra ? "one byte more" : "exactly the limit");
        const tooltest::TempDir dir;
        // The extra byte comes from the file's name, not from its content, as one more byte of
        // content would lengthen the base64 by four.
        tooltest::writeFile(dir / (name + std::string(extra, 's') + ".barcode"),
                            std::string(bytes, 'x'));
        Studio server({"--port", "0", "--samples", dir.path().string()});
        ASSERT_NE(server.port(), 0) << server.output();
        const Result listed = tooltest::HttpClient("127.0.0.1", server.port()).Get("/api/samples");
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->status, extra ? 422 : 200) << listed->body.substr(0, 200);
        if (!extra) {
            // Confirms that the accepted answer was really at the limit and not somewhere below
            // it.
            EXPECT_EQ(listed->body.size(), studio::MaxAnswer);
        }
    }
}

TEST(StudioLimits, AnAnswerPastItsLimitAndASamplePastABarcodesAreRefusedSayingSo) {
    // A samples directory of the user's own, with one sample far larger than any barcode.
    const tooltest::TempDir dir;
    tooltest::writeFile(dir / "small.barcode", "abc");
    // As many bytes as the largest answer, and a third more once in base64, so the listing cannot
    // fit.
    tooltest::writeFile(dir / "huge.barcode", std::string(studio::MaxAnswer, 'x'));
    Studio server({"--port", "0", "--samples", dir.path().string()});
    ASSERT_NE(server.port(), 0) << server.output();
    tooltest::HttpClient c("127.0.0.1", server.port());
    c.set_read_timeout(30);
    const Result listed = c.Get("/api/samples");
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->status, 422);
    // The message gives the limit in MiB, worked out here from the constant so that the two cannot
    // drift apart.
    EXPECT_NE(
        errorOf(json::parse(listed->body, nullptr, false))
            .find("larger than " + std::to_string(studio::MaxAnswer / (1024 * 1024)) + " MiB"),
        std::string::npos)
        << listed->body.substr(0, 200);
    // Samples are listed by name: huge is 0, small 1.
    const Result preview =
        c.Post("/api/preview", json{{"format", "F01"}, {"barcodes", {{{"sample", 0}}}}}.dump(),
               "application/json");
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->status, 413);
    EXPECT_NE(preview->body.find("barcode 1 (huge): larger than 64 KiB"), std::string::npos)
        << preview->body;
    // The oversized sample spoils the listing and the previews that name it; a preview of the
    // other sample works as before.
    const Result small =
        c.Post("/api/preview", json{{"format", "F01"}, {"barcodes", {{{"sample", 1}}}}}.dump(),
               "application/json");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->status, 200) << small->body;
}

TEST(StudioCommandLine, RefusesAPortInUseAMissingSamplesDirectoryAndPortsPast65535) {
    // A second studio on a port in use says so and stops (1), rather than share the port.
    Studio first;
    ASSERT_NE(first.port(), 0) << first.output();
    // The same port is asked for by number. No address line comes, so port() stays 0 and output()
    // holds the complaint.
    Studio second({"--port", std::to_string(first.port()), "--samples", VELL_SAMPLES_DIR});
    EXPECT_EQ(second.port(), 0) << "listening on the first one's port: " << second.output();
    // The program has ended by itself, and stop() gives the status it ended with. 1 stands for a
    // port that cannot be had, 2 for arguments that are wrong, as in the two cases below.
    EXPECT_EQ(second.stop(), 1);
    EXPECT_NE(second.output().find("cannot listen on 127.0.0.1:" + std::to_string(first.port())),
              std::string::npos)
        << second.output();

    Studio missing({"--port", "0", "--samples", "/nonexistent/samples"});
    EXPECT_EQ(missing.stop(), 2);
    EXPECT_NE(missing.output().find("/nonexistent/samples"), std::string::npos) << missing.output();

    // One past the largest number that 16 bits hold; cut to 16 bits it would become 0 and quietly
    // mean any free port.
    Studio pastTheLast({"--port", "65536"});
    EXPECT_EQ(pastTheLast.stop(), 2);
    EXPECT_NE(pastTheLast.output().find("--port"), std::string::npos) << pastTheLast.output();
    // The last port is one: the studio listens there, or finds it in use.
    Studio last({"--port", "65535", "--samples", VELL_SAMPLES_DIR});
    // Another program may hold the port on the machine that runs the tests, so both outcomes
    // count. What must not happen is status 2, a refusal of the number itself.
    if (last.port() == 0) {
        EXPECT_EQ(last.stop(), 1) << last.output();
    } else {
        EXPECT_EQ(last.port(), 65535);
    }
}

// The answer of a picture's reading: its barcodes, or its outcome's status and words.
TEST(StudioPictures, EachReadingOutcomeHasItsStatus) {
    using tools::ReadingOutcome;
    struct Case {
        ReadingOutcome outcome;
        int status;
        bool retryAfter;
    };
    // A picture without a barcode was still read, so it gets 200 with an empty list. Of the
    // failures, just the busy one asks the client to try again, because there the same request may
    // succeed later.
    const Case cases[] = {
        {ReadingOutcome::Ok, 200, false},         {ReadingOutcome::NoBarcode, 200, false},
        {ReadingOutcome::Busy, 503, true},        {ReadingOutcome::NotAPicture, 415, false},
        {ReadingOutcome::Unreadable, 415, false}, {ReadingOutcome::TooLarge, 422, false},
        {ReadingOutcome::TimedOut, 504, false},   {ReadingOutcome::ReaderFailed, 422, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        tools::PictureReading reading;
        reading.outcome = c.outcome;
        reading.message = "what the reader said";
        // Barcodes are filled in for the successful outcome alone; the message is set for each
        // one, and the 200 answers are not expected to show it.
        if (c.outcome == ReadingOutcome::Ok) {
            reading.barcodes.push_back({"abcd", "PDF417"});
        }
        const studio::Reply reply = studio::pictureReply(reading);
        EXPECT_EQ(reply.status, c.status);
        const json body = json::parse(reply.body);
        if (c.status == 200) {
            EXPECT_EQ(body["barcodes"].size(), c.outcome == ReadingOutcome::Ok ? 1u : 0u);
        } else {
            EXPECT_EQ(errorOf(body), "what the reader said");
        }
        // Looks at the first header only, after checking that there is one.
        const bool retry = !reply.headers.empty() && reply.headers[0].first == "Retry-After";
        EXPECT_EQ(retry, c.retryAfter);
    }
}

// A server of the studio's kind in this process, with a service and limits of the test's own.
class LocalServer {
  public:
    // Listening comes before the thread starts, so the port is known and connections are accepted
    // by the system as soon as the constructor returns. Port 0 again takes a free one.
    LocalServer(studio::Service service, const studio::ServerLimits& limits)
        : server_(std::move(service), limits) {
        std::string why;
        listening_ = server_.listen("127.0.0.1", 0, &why);
        runner_ = std::thread([this] { server_.run(); });
    }
    // The order matters: stop() makes run() return, the join waits for that, and finish() then
    // gives the work still going on up to ten seconds. Destroying a thread that was not joined
    // would end the process.
    ~LocalServer() {
        server_.stop(std::chrono::milliseconds(0));
        runner_.join();
        server_.finish(std::chrono::seconds(10));
    }
    // 0 when listening failed, so a test can check it in the same way as with Studio.
    int port() const { return listening_ ? server_.port() : 0; }

  private:
    studio::Server server_;
    bool listening_ = false;
    std::thread runner_;
};

// Every request taken, answered by `answer`.
studio::Service serviceOf(std::function<studio::Reply(const studio::Request&)> answer) {
    // A service is two functions. The first is asked before the body is read: it sets how large
    // the body may be and what the limit is called, and its empty result lets the request through.
    // The second gives the answer.
    return {[](const studio::Request&, studio::BodyLimit* body) {
                *body = {1024, "a test request"};
                return std::optional<studio::Reply>();
            },
            std::move(answer)};
}

TEST(StudioServer, EveryWorkerBusyIsAnswered503WithRetryAfter) {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    studio::ServerLimits limits;
    // One worker and no waiting places, so a single request in progress fills the server.
    limits.workers = 1;
    limits.waiting = 0;
    // The handler holds the only worker until the test lets go. It uses the mutex, the condition
    // and the flag by reference, which works because the server is declared after them and so is
    // destroyed first.
    LocalServer server(serviceOf([&](const studio::Request&) {
                           std::unique_lock<std::mutex> hold(lock);
                           // The wait has an upper bound, so a test that goes wrong does not hang
                           // for good.
                           released.wait_for(hold, std::chrono::seconds(20),
                                             [&] { return release; });
                           studio::Reply r;
                           r.set_content("done", "text/plain");
                           return r;
                       }),
                       limits);
    ASSERT_NE(server.port(), 0);
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
    tooltest::Connection first(server.port());
    ASSERT_TRUE(first.send(get));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the one worker has it
    tooltest::Connection second(server.port());
    ASSERT_TRUE(second.send(get));
    // Read while the first request still holds the worker; after the release the second could no
    // longer be expected to be refused.
    const std::vector<tooltest::HttpAnswer> busy = second.answers(1, 10);
    {
        const std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    released.notify_all();
    ASSERT_EQ(busy.size(), 1u);
    EXPECT_EQ(busy[0].status, 503);
    EXPECT_EQ(busy[0].get_header_value("Retry-After"), "1");
    EXPECT_NE(busy[0].body.find("busy"), std::string::npos);
    // The refusal of the second client must not have harmed the first, which gets its answer once
    // released.
    const std::vector<tooltest::HttpAnswer> done = first.answers(1, 10);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].body, "done");
}

// A client that takes its answer slower than the answer's deadline allows is cut then, and
// one that trickles its headers past theirs.
TEST(StudioServer, SlowClientsAreCutAtTheirDeadlines) {
    studio::ServerLimits limits;
    // Half a second for each of the two deadlines, far less than either client below will take.
    limits.answerTime = std::chrono::milliseconds(500);
    limits.headerTime = std::chrono::milliseconds(500);
    const std::string large(32 << 20, 'x');
    LocalServer server(serviceOf([&](const studio::Request&) {
                           studio::Reply r;
                           r.set_content(large, "text/plain");
                           return r;
                       }),
                       limits);
    ASSERT_NE(server.port(), 0);
    tooltest::Connection reader(server.port(), 16 * 1024);
    ASSERT_TRUE(reader.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto began = std::chrono::steady_clock::now();
    std::size_t got = 0;
    bool ended = false;
    // A few KiB every 50 ms: the answer would take minutes at this pace.
    while (!ended && std::chrono::steady_clock::now() - began < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // At most 4,096 bytes every 50 ms is some 80 KiB a second, at which 32 MiB would take
        // nearly seven minutes. The client is slow but never idle, so a limit on silence alone
        // would not catch it.
        got += reader.receive(0.01, &ended, 4096).size();
    }
    EXPECT_TRUE(ended) << "still connected after " << got << " bytes";
    // Less than 8 MiB may have arrived, which tells a cut connection from an answer that was
    // simply finished.
    EXPECT_LT(got, large.size() / 4);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5));

    tooltest::Connection trickler(server.port());
    bool cut = false;
    // There is no blank line at the end, so the headers are never complete, however long the
    // server waits.
    const std::string head = "GET / HTTP/1.1\r\nX-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    // One byte about every 50 ms keeps the connection active, while the whole text would take
    // around three seconds. The deadline has to run from the start of the headers and not begin
    // again with each byte.
    for (std::size_t i = 0; i < head.size() && !cut; ++i) {
        trickler.send(head.substr(i, 1));
        trickler.receive(0.05, &cut);
    }
    EXPECT_TRUE(cut) << "headers trickled for " << head.size() * 50 << " ms";
}

// On every address (0.0.0.0) the loopback's names and the machine's own name are the studio's
// own too; another is not.
TEST(StudioCommandLine, OnEveryAddressTheLoopbackNamesAreTaken) {
    Studio wildcard({"--host", "0.0.0.0", "--port", "0", "--samples", VELL_SAMPLES_DIR});
    ASSERT_NE(wildcard.port(), 0) << wildcard.output();
    const std::string port = std::to_string(wildcard.port());
    // Filled with zeros and one byte larger than the length passed on, so the name is terminated
    // even when it is cut.
    char machine[256] = {};
    ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
    struct Case {
        std::string host;
        int status;
    };
    const Case cases[] = {{"127.0.0.1:" + port, 200},
                          {"localhost:" + port, 200},
                          {std::string(machine) + ":" + port, 200},
                          {"studio.example:" + port, 421},
                          {"[::1]:" + port, 421}};  // 0.0.0.0 takes no IPv6 client
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const Result r = tooltest::HttpClient("127.0.0.1", wildcard.port())
                             .send("GET", "/api/samples", {{"Host", c.host}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << r->body;
    }
}

// Connections past the caps are closed as soon as taken, and a connection carries a bounded
// number of requests, the last answered with Connection: close.
TEST(StudioServer, ConnectionsAndRequestsPastTheirCapsAreRefused) {
    studio::ServerLimits limits;
    limits.connectionsPerAddress = 3;
    limits.requestsPerConnection = 3;
    LocalServer server(serviceOf([](const studio::Request& r) {
                           studio::Reply reply;
                           reply.set_content(r.path, "text/plain");
                           return reply;
                       }),
                       limits);
    ASSERT_NE(server.port(), 0);
    // Held open without sending anything: open connections count towards the cap, not requests.
    std::vector<std::unique_ptr<tooltest::Connection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<tooltest::Connection>(server.port()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all three taken
    tooltest::Connection fourth(server.port());
    bool ended = false;
    // The result is not checked, as the server may have closed the connection before the request
    // goes out. What counts is that nothing comes back and that the connection has ended.
    fourth.send("GET /a HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_TRUE(fourth.receive(5, &ended).empty());
    EXPECT_TRUE(ended) << "a fourth connection from one address is closed at once";

    // Four requests sent at once on a connection that may carry three, so the fourth is already
    // under way when the third is answered.
    std::string four;
    for (const char* path : {"/1", "/2", "/3", "/4"}) {
        four += std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    ASSERT_TRUE(held[0]->send(four));
    // Four answers are asked for, so the call returns with three only because the connection
    // ended.
    const std::vector<tooltest::HttpAnswer> answers = held[0]->answers(4, 5, &ended);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2].body, "/3");
    EXPECT_EQ(answers[2].get_header_value("Connection"), "close");
    EXPECT_TRUE(ended);

    // One of the three gone, a new one is taken.
    held.clear();
    // Gives the server time to notice that the connections are gone; until then they would still
    // count against the address.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    tooltest::Connection again(server.port());
    ASSERT_TRUE(again.send("GET /again HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::vector<tooltest::HttpAnswer> taken = again.answers(1, 5);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].body, "/again");
}

// Whether a connection to `address`:`port` is taken.
bool reachable(const char* address, int port) {
    // A colon occurs in IPv6 addresses and not in IPv4 ones, which is enough to choose the family.
    const bool v6 = std::string(address).find(':') != std::string::npos;
    const int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Large enough for an address of either family and filled with zeros, so the fields not set
    // below are zero.
    sockaddr_storage to{};
    socklen_t size = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&to);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET6, address, &a->sin6_addr);
        size = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&to);
        a->sin_family = AF_INET;
        a->sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, address, &a->sin_addr);
        size = sizeof *a;
    }
    // A machine without IPv6 may give no socket at all. That counts as not reachable, and the test
    // before connect() keeps a bad descriptor from being used.
    const bool taken = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return taken;
}

// A name for --host is the address it names, never every address.
TEST(StudioCommandLine, AHostNameListensOnTheAddressItNames) {
    Studio named({"--host", "localhost", "--port", "0", "--samples", VELL_SAMPLES_DIR});
    ASSERT_NE(named.port(), 0) << named.output();
    // The name may stand for the IPv4 or the IPv6 loopback, depending on the machine, so either
    // will do.
    EXPECT_TRUE(reachable("127.0.0.1", named.port()) || reachable("::1", named.port()));
    EXPECT_FALSE(reachable("127.0.0.2", named.port())) << "listening on every address";
}

// Last: the server stops on Ctrl-C with status 0.
TEST_F(StudioApi, StopsCleanlyOnInterrupt) {
    // Tests of a suite run in the order they are written, and this one takes away the server the
    // others share, so new StudioApi tests belong above it. The tear-down still deletes the object
    // afterwards.
    EXPECT_EQ(studio->stop(), 0);
}

}  // namespace
