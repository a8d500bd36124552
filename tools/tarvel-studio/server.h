// The studio's HTTP server around the API: its workers, time-outs and the deadlines that keep a
// slow or stalled client from holding a worker (docs/studio.md gives every figure).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace studio {

// Requests answered at once; more wait their turn.
constexpr std::size_t Workers = 16;
// A client that sends or takes nothing for this long is dropped (each read and write).
constexpr int ReadTimeoutSeconds = 5;
constexpr int WriteTimeoutSeconds = 5;
// A connection carries at most this many requests, and waits at most this long for the next.
constexpr std::size_t KeepAliveRequests = 20;
constexpr int KeepAliveSeconds = 3;
// Whatever its pace, a request's headers must have come this soon after the connection opened
// (or after its previous answer), its body this soon after its headers, and its answer must
// have been taken this soon after it was ready.
constexpr std::chrono::seconds HeaderDeadline{5};
constexpr std::chrono::seconds BodyDeadline{30};
constexpr std::chrono::seconds AnswerDeadline{30};
// A request's line and headers together: a client that sends more is cut (each line is also
// held to 8 KiB by the HTTP library, once it ends).
constexpr std::uint64_t MaxHeaderBytes = 64 * 1024;

// The connections of one server: what each is waiting for and since when. A watcher cuts those
// past their deadline, so a worker held by a client that trickles its bytes is given back.
class Connections {
  public:
    Connections();
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // Watches the connections to `port`, from now until destroyed.
    void watch(int port);
    // A connection has just been accepted: the connections new since the last call (its own),
    // for the worker's task made for it.
    std::vector<std::string> accepted();
    // A worker has begun on these connections: their clients' deadlines start.
    void taken(const std::vector<std::string>& peers);

    // Steps of a request on its connection (known by the client's address and port).
    void headersRead(const httplib::Request& req);
    void bodyRead(const httplib::Request& req);
    void answerReady(const httplib::Request& req);
    // The answer is sent; a body left unread ends the connection (its bytes are no request).
    void answered(const httplib::Request& req);

    // Cuts every connection at once (the server is stopping).
    void cutAll();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// Sets up `server` for the studio: its workers (which also note each new connection to
// `connections`), time-outs, a listening socket that no other program shares, and the steps
// of each request reported to `connections`.
void configureServer(httplib::Server& server, Connections& connections);

// Gives memory back to the system after a request that needed much of it.
void noteLargeRequest();

}  // namespace studio
