// The studio's HTTP server: every connection waits on one event loop (Boost.Beast on Asio), and
// the requests are answered by a bounded pool of workers apart from it, so that an idle or slow
// client costs a socket and a few KiB, never a worker. Its limits and deadlines are held by the
// library's own parser and timers (docs/studio.md gives every figure and why).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "request.h"

namespace studio {

struct ServerLimits {
    // Requests answered at once, and those that may wait for a worker; more are answered 503.
    std::size_t workers = 16;
    std::size_t waiting = 64;
    // Connections open at once, all told and from one address (the loopback's clients are all
    // one address). The total is lowered to what the descriptor limit leaves room for.
    std::size_t connections = 4096;
    std::size_t connectionsPerAddress = 2048;
    // A request's line and headers must have come this soon after the connection opened (or
    // after its previous answer), its body this soon after its headers, and its answer must
    // have been taken this soon after it was ready, however slowly the client trickles them.
    std::chrono::milliseconds headerTime{10'000};
    std::chrono::milliseconds bodyTime{30'000};
    std::chrono::milliseconds answerTime{30'000};
    // A body refused for its size ends the connection; what the client still sends is read and
    // dropped (at most this much, for at most this long) so that it gets the refusal.
    std::size_t dropAfterRefusal = 64 * 1024 * 1024;
    std::chrono::milliseconds dropTime{2'000};
    // Requests one connection carries.
    std::size_t requestsPerConnection = 1000;
};

class Server {
  public:
    Server(Service service, const ServerLimits& limits);
    // Takes the workers back (waiting for those under way) and closes every connection.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the listening socket: reused after a stop, never shared with another listener.
    // False with the cause when the address cannot be used.
    [[nodiscard]] bool listen(const std::string& address, int port, std::string* error);
    // The port listened on (the one taken, for port 0).
    int port() const;
    // Connections taken at most, once listening (the limit, lowered to the descriptors left).
    std::size_t connectionLimit() const;

    // Serves on the calling thread until stop() has ended every connection.
    void run();
    // From any thread, also before run(): stops listening at once; requests under way get
    // `grace`, then every connection is cut and run() returns.
    void stop(std::chrono::milliseconds grace);
    // After run(): true once the workers are back, false when one is still busy after `within`.
    bool finish(std::chrono::milliseconds within);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace studio
