#include "server.h"

#include <dirent.h>
#include <httplib.h>
#include <malloc.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "received.h"

namespace studio {
namespace {

using Clock = std::chrono::steady_clock;

// How often the watcher looks: a client sending headers without end at full speed gets a few
// MiB past their limit in this time.
constexpr std::chrono::milliseconds WatchInterval{25};

enum class Phase {
    Queued,   // waiting for a worker: the client is not the one keeping it waiting
    Headers,  // waiting for a request's headers
    Body,     // reading its body
    Working,  // answering it: bounded by the work of a request, not by the client
    Answer,   // sending the answer
};

// A connection's key: the client's address and port, as the server reports them in a request.
std::string peerKey(const std::string& address, int port) {
    return address + " " + std::to_string(port);
}

bool expectsBody(const httplib::Request& req) {
    return req.has_header("Transfer-Encoding") ||
           (req.has_header("Content-Length") && req.get_header_value("Content-Length") != "0");
}

thread_local bool largeRequest = false;

void giveMemoryBack() {
    if (largeRequest) {
        largeRequest = false;
        ::malloc_trim(0);
    }
}

}  // namespace

struct Connections::State {
    struct Connection {
        int fd = -1;
        ino_t inode = 0;
        Phase phase = Phase::Headers;
        Clock::time_point since;
        bool bodyRead = false;
        bool bodyExpected = false;
        bool cut = false;
        bool seen = false;
        bool claimed = false;          // by the worker's task made for it
        std::uint64_t readBefore = 0;  // bytes read before the present request
    };

    std::mutex lock;
    std::condition_variable wake;
    bool stopping = false;
    int port = -1;
    std::map<std::string, Connection> byPeer;
    std::thread watcher;

    // Brings the list up to date with the process's open sockets: the connections to the
    // studio's port are those with a client at the other end (the listening socket has none).
    void scan() {
        if (port < 0) {
            return;
        }
        for (auto& entry : byPeer) {
            entry.second.seen = false;
        }
        const Clock::time_point now = Clock::now();
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* e = ::readdir(dir)) {
                const int fd = std::atoi(e->d_name);
                struct stat st;
                if (e->d_name[0] < '0' || e->d_name[0] > '9' || ::fstat(fd, &st) != 0 ||
                    !S_ISSOCK(st.st_mode)) {
                    continue;
                }
                sockaddr_storage local{};
                sockaddr_storage peer{};
                socklen_t localSize = sizeof local;
                socklen_t peerSize = sizeof peer;
                if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
                    (local.ss_family != AF_INET && local.ss_family != AF_INET6)) {
                    continue;
                }
                const int localPort =
                    local.ss_family == AF_INET
                        ? ntohs(reinterpret_cast<const sockaddr_in&>(local).sin_port)
                        : ntohs(reinterpret_cast<const sockaddr_in6&>(local).sin6_port);
                if (localPort != port ||
                    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
                    continue;
                }
                char host[NI_MAXHOST];
                char service[NI_MAXSERV];
                if (::getnameinfo(reinterpret_cast<sockaddr*>(&peer), peerSize, host, sizeof host,
                                  service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
                    continue;
                }
                Connection& c = byPeer[peerKey(host, std::atoi(service))];
                if (c.inode != st.st_ino || c.fd != fd) {
                    c = Connection{};
                    c.fd = fd;
                    c.inode = st.st_ino;
                    c.phase = Phase::Queued;
                    c.since = now;
                }
                c.seen = true;
            }
            ::closedir(dir);
        }
        for (auto it = byPeer.begin(); it != byPeer.end();) {
            it = it->second.seen ? std::next(it) : byPeer.erase(it);
        }
    }

    // Ends one side of a connection, if its socket is still the one listed.
    static void end(Connection& c, int how) {
        struct stat st;
        if (::fstat(c.fd, &st) == 0 && st.st_ino == c.inode) {
            ::shutdown(c.fd, how);
        }
    }

    void cutStalled() {
        const Clock::time_point now = Clock::now();
        for (auto& entry : byPeer) {
            Connection& c = entry.second;
            Clock::duration limit = Clock::duration::max();
            switch (c.phase) {
                case Phase::Headers:
                    limit = HeaderDeadline;
                    break;
                case Phase::Body:
                    limit = BodyDeadline;
                    break;
                case Phase::Answer:
                    limit = AnswerDeadline;
                    break;
                case Phase::Queued:
                case Phase::Working:
                    break;
            }
            const bool overfull =
                c.phase == Phase::Headers && bytesRead(c.fd) > c.readBefore + MaxHeaderBytes;
            if (!c.cut &&
                ((limit != Clock::duration::max() && now - c.since > limit) || overfull)) {
                end(c, SHUT_RDWR);
                c.cut = true;
            }
        }
    }

    Connection* of(const httplib::Request& req) {
        const auto it = byPeer.find(peerKey(req.remote_addr, req.remote_port));
        return it == byPeer.end() ? nullptr : &it->second;
    }

    void enter(const httplib::Request& req, Phase phase) {
        const std::lock_guard<std::mutex> hold(lock);
        if (Connection* c = of(req)) {
            c->phase = phase;
            c->since = Clock::now();
        }
    }
};

Connections::Connections() : state_(std::make_unique<State>()) {}

Connections::~Connections() {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    if (state_->watcher.joinable()) {
        state_->watcher.join();
    }
}

void Connections::watch(int port) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        state_->port = port;
    }
    state_->watcher = std::thread([s = state_.get()] {
        std::unique_lock<std::mutex> hold(s->lock);
        while (!s->wake.wait_for(hold, WatchInterval, [s] { return s->stopping; })) {
            s->scan();
            s->cutStalled();
        }
    });
}

std::vector<std::string> Connections::accepted() {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->scan();
    std::vector<std::string> fresh;
    for (auto& entry : state_->byPeer) {
        if (!entry.second.claimed) {
            entry.second.claimed = true;
            fresh.push_back(entry.first);
        }
    }
    return fresh;
}

void Connections::taken(const std::vector<std::string>& peers) {
    const std::lock_guard<std::mutex> hold(state_->lock);
    for (const std::string& peer : peers) {
        const auto it = state_->byPeer.find(peer);
        if (it != state_->byPeer.end() && it->second.phase == Phase::Queued) {
            it->second.phase = Phase::Headers;
            it->second.since = Clock::now();
        }
    }
}

void Connections::headersRead(const httplib::Request& req) {
    const std::lock_guard<std::mutex> hold(state_->lock);
    if (State::Connection* c = state_->of(req)) {
        c->phase = Phase::Body;
        c->since = Clock::now();
        c->bodyExpected = expectsBody(req);
        c->bodyRead = false;
    }
}

void Connections::bodyRead(const httplib::Request& req) {
    const std::lock_guard<std::mutex> hold(state_->lock);
    if (State::Connection* c = state_->of(req)) {
        c->phase = Phase::Working;
        c->bodyRead = true;
    }
}

void Connections::answerReady(const httplib::Request& req) {
    state_->enter(req, Phase::Answer);
}

void Connections::answered(const httplib::Request& req) {
    {
        const std::lock_guard<std::mutex> hold(state_->lock);
        if (State::Connection* c = state_->of(req)) {
            if (c->bodyExpected && !c->bodyRead) {
                // What is left of a refused body would be read as the next request.
                State::end(*c, SHUT_RD);
            }
            c->phase = Phase::Headers;
            c->since = Clock::now();
            c->bodyExpected = false;
            c->bodyRead = false;
            c->readBefore = bytesRead(c->fd);
        }
    }
    giveMemoryBack();
}

void Connections::cutAll() {
    const std::lock_guard<std::mutex> hold(state_->lock);
    state_->scan();
    for (auto& entry : state_->byPeer) {
        State::end(entry.second, SHUT_RDWR);
    }
}

namespace {

// The workers: each new connection is noted before a worker takes it, and a worker gives
// memory back after a large request.
class WorkerPool final : public httplib::ThreadPool {
  public:
    WorkerPool(std::size_t count, Connections& connections)
        : httplib::ThreadPool(count), connections_(connections) {}
    void enqueue(std::function<void()> fn) override {
        httplib::ThreadPool::enqueue([this, fn = std::move(fn), peers = connections_.accepted()] {
            connections_.taken(peers);
            fn();
            giveMemoryBack();
        });
    }

  private:
    Connections& connections_;
};

}  // namespace

void configureServer(httplib::Server& server, Connections& connections) {
    // Few malloc arenas: a burst of large requests on many workers would otherwise keep one
    // arena's worth of freed memory per worker.
    ::mallopt(M_ARENA_MAX, 2);
    server.new_task_queue = [&connections] { return new WorkerPool(Workers, connections); };
    server.set_read_timeout(ReadTimeoutSeconds);
    server.set_write_timeout(WriteTimeoutSeconds);
    server.set_keep_alive_max_count(KeepAliveRequests);
    server.set_keep_alive_timeout(KeepAliveSeconds);
    // The port is reused after a stop (SO_REUSEADDR), never shared with a second listener.
    server.set_socket_options([](int sock) {
        const int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_post_routing_handler(
        [&connections](const httplib::Request& req, httplib::Response&) {
            connections.answerReady(req);
        });
    server.set_logger([&connections](const httplib::Request& req, const httplib::Response&) {
        connections.answered(req);
    });
}

void noteLargeRequest() {
    largeRequest = true;
}

}  // namespace studio
