// The studio's HTTP server: its connections on one event loop, its limits and deadlines.
#include "server.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <cerrno>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "http_messages.h"
#include "workers.h"

namespace studio {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Pending connections the kernel holds for the studio before it takes them: a burst of new
// clients never waits for a SYN to be sent again.
constexpr int ListenBacklog = 1024;
// Descriptors left apart from the connections: the listening socket, the picture readers'
// pipes, the files a request reads.
constexpr std::size_t ReservedDescriptors = 128;
// Connections taken at each wake of the listening socket (the loop then serves the others), and
// how long to wait when the system has no descriptor left for one.
constexpr int AcceptsPerWake = 64;
constexpr std::chrono::milliseconds AcceptRetry{50};
// What a connection reads at most beyond its headers at a time.
constexpr std::size_t ReadRoom = 8 * 1024;
constexpr std::size_t DropPiece = 64 * 1024;

std::size_t descriptorRoom() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return SIZE_MAX;
    }
    return limit.rlim_cur > ReservedDescriptors ? limit.rlim_cur - ReservedDescriptors : 0;
}

class Session;

// What every connection shares: the loop, the workers, the API and the connections' count.
// Used on the loop's thread only, but for the workers and stop().
struct Hub {
    Hub(Service s, const ServerLimits& l)
        : service(std::move(s)), limits(l), workers(l.workers, l.waiting) {}

    Service service;
    ServerLimits limits;
    asio::io_context loop{1};
    asio::executor_work_guard<asio::io_context::executor_type> running =
        asio::make_work_guard(loop);
    tcp::acceptor acceptor{loop};
    tcp protocol = tcp::v4();
    asio::steady_timer retry{loop};
    asio::steady_timer grace{loop};
    std::size_t connectionLimit = 0;
    std::set<Session*> sessions;
    std::map<std::string, std::size_t> perAddress;
    bool stopping = false;
    // Last, so that it is taken back first: no worker posts to a loop that is gone.
    Workers workers;

    void accept();
    void take(int fd);
    void retryLater();
    void forget(Session* session, const std::string& address);
    void cutAll(bool idleOnly);
};

// One connection: its requests read in turn (a pipelined one waits in the buffer until the one
// before is answered), each answered by a worker, and its deadlines.
class Session : public std::enable_shared_from_this<Session> {
  public:
    Session(Hub& hub, tcp::socket socket, std::string address)
        : hub_(hub),
          stream_(std::move(socket)),
          answerTimer_(hub.loop),
          address_(std::move(address)) {}

    void start() {
        hub_.sessions.insert(this);
        readHeader();
    }

    // Cuts the connection; with `idleOnly`, only when it waits for a request of which nothing
    // has come.
    void cut(bool idleOnly) {
        if (!idleOnly ||
            (phase_ == Phase::Headers && buffer_.size() == 0 && parser_ && !parser_->got_some())) {
            close();
        }
    }

  private:
    enum class Phase { Headers, Body, Working, Answer, Dropping };

    void readHeader() {
        phase_ = Phase::Headers;
        parser_.emplace();
        prepareParser(*parser_);
        headerBytes_ = 0;
        stream_.expires_after(hub_.limits.headerTime);
        readMoreHeader();
    }

    // The headers are read piece by piece, each piece counted: the parser holds its limit to
    // what one read brings, not to the whole.
    void readMoreHeader() {
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                  self->headerBytes_ += n;
                                  if (!ec && self->headerBytes_ > MaxHeaderBytes) {
                                      ec = http::error::header_limit;
                                  }
                                  if (!ec && !self->parser_->is_header_done()) {
                                      self->readMoreHeader();
                                  } else {
                                      self->onHeader(ec);
                                  }
                              });
    }

    void onHeader(beast::error_code ec) {
        if (closed_) {
            return;
        }
        if (ec) {
            answerOrClose(headerRefusal(ec), ec);
            return;
        }
        method_ = std::string(parser_->get().method_string());
        keepAlive_ = parser_->get().keep_alive();
        if (std::optional<Reply> refusal = readHead(*parser_, &request_)) {
            send(std::move(*refusal));
            return;
        }
        limit_ = BodyLimit{};
        if (std::optional<Reply> refusal = hub_.service.admit(request_, &limit_)) {
            // A body left unread would be read as the next request.
            refusal->close = refusal->close || !parser_->is_done();
            send(std::move(*refusal));
            return;
        }
        if (std::optional<Reply> refusal = limitBody(*parser_, limit_)) {
            send(std::move(*refusal));
            return;
        }
        if (parser_->is_done()) {
            dispatch();
            return;
        }
        const auto expect = parser_->get().find(http::field::expect);
        if (expect != parser_->get().end() && beast::iequals(expect->value(), "100-continue")) {
            static constexpr char Continue[] = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(hub_.limits.bodyTime);
            asio::async_write(stream_, asio::buffer(Continue, sizeof Continue - 1),
                              [self = shared_from_this()](beast::error_code e, std::size_t) {
                                  e ? self->close() : self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        phase_ = Phase::Body;
        stream_.expires_after(hub_.limits.bodyTime);
        http::async_read(
            stream_, buffer_, *parser_,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onBody(ec); });
    }

    void onBody(beast::error_code ec) {
        if (closed_) {
            return;
        }
        if (ec) {
            answerOrClose(bodyRefusal(ec, limit_), ec);
            return;
        }
        request_.body = std::move(parser_->get().body());
        dispatch();
    }

    // The request goes to a worker; the connection reads nothing more until it is answered.
    void dispatch() {
        phase_ = Phase::Working;
        stream_.expires_never();
        const bool taken =
            hub_.workers.offer([self = shared_from_this(), request = std::move(request_)]() {
                Reply reply = answerOf(self->hub_.service, request);
                asio::post(self->hub_.loop, [self, reply = std::move(reply)]() mutable {
                    self->send(std::move(reply));
                });
            });
        if (!taken) {
            Reply busy = errorReply(503, "every worker of the studio is busy (" +
                                             std::to_string(hub_.limits.workers) +
                                             "): try again in a moment");
            busy.set_header("Retry-After", "1");
            send(std::move(busy));
        }
    }

    static Reply answerOf(const Service& service, const Request& request) {
        try {
            return service.answer(request);
        } catch (const std::exception& e) {
            return errorReply(500, std::string("the request could not be answered: ") + e.what());
        }
    }

    void answerOrClose(std::optional<Reply> reply, beast::error_code ec) {
        if (reply) {
            send(std::move(*reply));
        } else {
            close(ec);
        }
    }

    void send(Reply reply) {
        if (closed_) {
            return;
        }
        ++served_;
        const bool keep = keepAlive_ && !reply.close && !hub_.stopping &&
                          served_ < hub_.limits.requestsPerConnection;
        response_ = responseOf(std::move(reply), method_, keep);
        phase_ = Phase::Answer;
        // The answer's deadline is a timer of the connection's own: past it the connection is
        // reset, dropping what the kernel still holds for the client rather than sending it at
        // the client's pace.
        stream_.expires_never();
        answerTimer_.expires_after(hub_.limits.answerTime);
        answerTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec && self->phase_ == Phase::Answer) {
                self->close(beast::error::timeout);
            }
        });
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              self->answerTimer_.cancel();
                              if (self->closed_) {
                                  return;
                              }
                              if (ec) {
                                  self->close(ec);
                              } else if (self->response_.keep_alive()) {
                                  self->readHeader();
                              } else {
                                  self->drop();
                              }
                          });
    }

    // The connection ends after its answer: no more is sent, and what the client still sends
    // is read and dropped, for a moment, so that the answer reaches it rather than a reset.
    void drop() {
        phase_ = Phase::Dropping;
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(hub_.limits.dropTime);
        dropMore();
    }

    void dropMore() {
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(DropPiece),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->dropped_ += n;
                                    if (ec || self->dropped_ > self->hub_.limits.dropAfterRefusal) {
                                        self->close();
                                    } else {
                                        self->dropMore();
                                    }
                                });
    }

    // Ends the connection; one past its deadline (`why` a time-out) at once, with what the
    // kernel still holds for the client dropped rather than sent at the client's pace.
    void close(beast::error_code why = {}) {
        if (closed_) {
            return;
        }
        closed_ = true;
        answerTimer_.cancel();
        beast::error_code ec;
        if (why == beast::error::timeout) {
            stream_.socket().set_option(asio::socket_base::linger(true, 0), ec);
        } else {
            stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        }
        stream_.close();
        hub_.forget(this, address_);
    }

    Hub& hub_;
    beast::tcp_stream stream_;
    asio::steady_timer answerTimer_;
    // Holds a request's headers and what has come after them; never more.
    beast::flat_buffer buffer_{MaxHeaderBytes + ReadRoom};
    std::optional<RequestParser> parser_;
    std::string address_;
    Phase phase_ = Phase::Headers;
    Request request_;
    BodyLimit limit_;
    std::string method_;
    bool keepAlive_ = false;
    Response response_;
    std::size_t headerBytes_ = 0;
    std::size_t served_ = 0;
    std::size_t dropped_ = 0;
    bool closed_ = false;
};

void Hub::accept() {
    acceptor.async_wait(tcp::acceptor::wait_read, [this](beast::error_code ec) {
        if (stopping || ec == asio::error::operation_aborted) {
            return;
        }
        if (ec) {
            retryLater();
            return;
        }
        for (int i = 0; i < AcceptsPerWake; ++i) {
            // Not inherited by a picture reader started meanwhile.
            const int fd =
                ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                take(fd);
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else if (errno != EINTR && errno != ECONNABORTED) {
                retryLater();  // no descriptor left: the connection waits in the backlog
                return;
            }
        }
        accept();
    });
}

void Hub::retryLater() {
    retry.expires_after(AcceptRetry);
    retry.async_wait([this](beast::error_code ec) {
        if (!ec && !stopping) {
            accept();
        }
    });
}

void Hub::take(int fd) {
    tcp::socket socket(loop);
    beast::error_code ec;
    socket.assign(protocol, fd, ec);
    if (ec) {
        ::close(fd);
        return;
    }
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    if (ec) {
        return;
    }
    std::string address = peer.address().to_string();
    std::size_t& fromThere = perAddress[address];
    if (sessions.size() >= connectionLimit || fromThere >= limits.connectionsPerAddress) {
        if (fromThere == 0) {
            perAddress.erase(address);
        }
        return;  // refused: the socket closes
    }
    ++fromThere;
    // Each answer leaves at once, never held back for the client's acknowledgement.
    socket.set_option(tcp::no_delay(true), ec);
    std::make_shared<Session>(*this, std::move(socket), std::move(address))->start();
}

void Hub::forget(Session* session, const std::string& address) {
    sessions.erase(session);
    const auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) {
        perAddress.erase(it);
    }
    if (stopping && sessions.empty()) {
        grace.cancel();  // nothing left to wait for
    }
}

void Hub::cutAll(bool idleOnly) {
    const std::vector<Session*> open(sessions.begin(), sessions.end());
    for (Session* s : open) {
        s->cut(idleOnly);
    }
}

}  // namespace

struct Server::State {
    State(Service service, const ServerLimits& limits) : hub(std::move(service), limits) {}
    Hub hub;
};

Server::Server(Service service, const ServerLimits& limits)
    : state_(std::make_unique<State>(std::move(service), limits)) {}

Server::~Server() = default;

bool Server::listen(const std::string& address, int port, std::string* error) {
    Hub& hub = state_->hub;
    beast::error_code ec;
    tcp::endpoint endpoint;
    const asio::ip::address ip = asio::ip::make_address(address, ec);
    if (!ec) {
        endpoint = tcp::endpoint(ip, static_cast<unsigned short>(port));
    } else {
        tcp::resolver resolver(hub.loop);
        const auto found = resolver.resolve(address, std::to_string(port), ec);
        if (ec || found.empty()) {
            *error = "no such address";
            return false;
        }
        endpoint = *found.begin();
    }
    hub.acceptor.open(endpoint.protocol(), ec);
    if (!ec) {
        ::fcntl(hub.acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
        // Reused after a stop (SO_REUSEADDR), never shared with a second listener.
        hub.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    }
    if (!ec) {
        hub.acceptor.bind(endpoint, ec);
    }
    if (!ec) {
        hub.acceptor.listen(ListenBacklog, ec);
    }
    if (!ec) {
        hub.acceptor.native_non_blocking(true, ec);
    }
    if (ec) {
        *error = ec.message();
        beast::error_code ignored;
        hub.acceptor.close(ignored);
        return false;
    }
    hub.protocol = endpoint.protocol();
    hub.connectionLimit = std::min(hub.limits.connections, descriptorRoom());
    return true;
}

int Server::port() const {
    beast::error_code ec;
    const tcp::endpoint local = state_->hub.acceptor.local_endpoint(ec);
    return ec ? -1 : local.port();
}

std::size_t Server::connectionLimit() const {
    return state_->hub.connectionLimit;
}

void Server::run() {
    Hub& hub = state_->hub;
    if (hub.acceptor.is_open()) {
        hub.accept();
    }
    hub.loop.run();
}

void Server::stop(std::chrono::milliseconds grace) {
    Hub& hub = state_->hub;
    asio::post(hub.loop, [&hub, grace] {
        if (hub.stopping) {
            return;
        }
        hub.stopping = true;
        beast::error_code ec;
        hub.acceptor.close(ec);
        hub.retry.cancel();
        hub.grace.expires_after(grace);
        hub.grace.async_wait([&hub](beast::error_code) {
            hub.cutAll(false);
            hub.running.reset();
        });
        hub.cutAll(true);
        if (hub.sessions.empty()) {
            hub.grace.cancel();
        }
    });
}

bool Server::finish(std::chrono::milliseconds within) {
    return state_->hub.workers.finish(within);
}

}  // namespace studio
