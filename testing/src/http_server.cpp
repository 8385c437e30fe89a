/*
 * Runs loopback HTTP or HTTPS servers with scripted replies, and a CONNECT proxy, inside a test
 * program. In both, a Listener accepts connections into a queue, and a worker thread hands each
 * one to State::serve, which wraps it in a Conn, reads one request, logs it under the State's
 * mutex and then answers or tunnels. Blocking waits on sockets go through short polls that watch
 * the Listener's stop flag. The State must outlive its Listener's threads, so it destroys the
 * Listener first. make_tls_files runs a shell script for the certificate files.
 */
#include "quorvant_testkit/http_server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvant_testkit {

namespace {

// Checked before each read of up to 4096 bytes, so the buffer can reach 65536 + 4096 = 69632 bytes
// before a head without an end is refused.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kBuffer = 256 * 1024;
// Upper bound for one poll, and so for how long a polling loop takes to look at the stop flag
// again.
constexpr int kPollMs = 20;

// Changes ASCII letters only and ignores the locale, which suits header names.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A listening socket with an acceptor thread and a fixed set of workers that each handle one
// connection at a time.
class Listener {
  public:
    using Handler = std::function<void(int fd, const std::atomic<bool>& stopping)>;

    Listener(const std::string& address, int threads, Handler handler)
        : handler_(std::move(handler)) {
        // A client that goes away mid-answer must not end the test program.
        ::signal(SIGPIPE, SIG_IGN);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) throw std::runtime_error("socket failed");
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        // Port 0 lets the kernel pick a free port, so servers in parallel tests don't collide;
        // getsockname below reads the choice back.
        sa.sin_port = 0;
        if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
            (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
            ::close(fd_);
            throw std::runtime_error("a test server listens on a loopback address only");
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
            ::listen(fd_, 64) != 0) {
            ::close(fd_);
            throw std::runtime_error("bind or listen failed: " + std::string(std::strerror(errno)));
        }
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        // Threads start last because they use fd_ and the handler at once. A thread count of zero
        // or less still gives one worker, as otherwise nothing would empty the queue.
        acceptor_ = std::thread([this] { accept_loop(); });
        for (int i = 0; i < std::max(1, threads); ++i)
            workers_.emplace_back([this] { work(); });
    }

    ~Listener() {
        stopping_ = true;
        cv_.notify_all();
        acceptor_.join();
        for (auto& t : workers_)
            t.join();
        // After the joins no other thread touches queue_, so it is read without the mutex.
        // Connections that no worker took are closed unanswered.
        for (int fd : queue_)
            ::close(fd);
        ::close(fd_);
    }

    std::uint16_t port() const { return port_; }

  private:
    void accept_loop() {
        while (!stopping_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, kPollMs) <= 0) continue;
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // The head and the body go out in separate writes; without this option the kernel
            // could hold back a small one until the client acknowledges the one before.
            const int one = 1;
            ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Five seconds for a blocking receive or send. This also bounds calls that wait inside
            // OpenSSL, such as the handshake with a client that connects and says nothing.
            timeval tv{5, 0};
            ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            ::setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(c);
            }
            cv_.notify_one();
        }
    }

    void work() {
        for (;;) {
            int c = -1;
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                // The stop is tested before the queue, so a stopping worker takes no further
                // connection and leaves the rest to the destructor.
                if (stopping_) return;
                c = queue_.front();
                queue_.pop_front();
            }
            // Runs without the lock, so workers serve in parallel. The descriptor belongs to this
            // loop: a handler uses it but must not close it, or the close below could hit a
            // descriptor reused by another thread.
            handler_(c, stopping_);
            ::close(c);
        }
    }

    Handler handler_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    // Guards queue_, which the acceptor fills and the workers empty.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<int> queue_;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
};

// Waits until `fd` can be read, the peer is gone, or the server stops; false for the last.
bool wait_readable(int fd, const std::atomic<bool>& stopping) {
    while (!stopping) {
        pollfd p{fd, POLLIN, 0};
        // poll reports a hang-up or an error even though only POLLIN was asked for; the caller's
        // next read then sees the end. There is no deadline here: a silent client keeps its worker
        // until it leaves or the server stops.
        if (::poll(&p, 1, kPollMs) > 0) return true;
    }
    return false;
}

// One connection, plain or TLS.
class Conn {
  public:
    // A null ctx means a plain connection. With one, the TLS handshake runs right here, and
    // callers must ask ok() before they read or write. The descriptor stays the Listener's to
    // close.
    Conn(int fd, SSL_CTX* ctx, const std::atomic<bool>& stopping) : fd_(fd), stopping_(stopping) {
        if (ctx == nullptr) return;
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, fd);
        if (SSL_accept(ssl_) != 1) {
            // OpenSSL keeps its error queue per thread, and a worker serves many connections in
            // turn; a leftover entry could be taken for an error of the next one.
            ERR_clear_error();
            failed_ = true;
        }
    }
    ~Conn() {
        if (ssl_ != nullptr) {
            // SSL_shutdown sends the close_notify that marks an orderly end. It must not follow a
            // fatal TLS error, and after cut() it is left out so that the client sees a truncated
            // stream.
            if (!failed_ && !cut_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool ok() const { return !failed_; }
    // Affects TLS only. On a plain connection a cut shows just as a close before the promised
    // length.
    void cut() { cut_ = true; }

    // Some bytes, or 0 at the end, a failure or a stop.
    std::size_t read(char* out, std::size_t size) {
        // OpenSSL may have decrypted more than the last call took. Those bytes are no longer in
        // the socket, so polling for them could wait forever.
        if (ssl_ == nullptr || SSL_pending(ssl_) == 0) {
            if (!wait_readable(fd_, stopping_)) return 0;
        }
        if (ssl_ != nullptr) {
            // SSL_read takes an int, hence the cap of 1 << 30 before the cast; write() does the
            // same.
            const int n =
                SSL_read(ssl_, out, static_cast<int>(std::min<std::size_t>(size, 1 << 30)));
            if (n <= 0) {
                ERR_clear_error();
                return 0;
            }
            return static_cast<std::size_t>(n);
        }
        const ssize_t n = ::recv(fd_, out, size, 0);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    bool write(std::string_view bytes) {
        while (!bytes.empty()) {
            // Looked at before each piece, so a long body doesn't hold up the shutdown.
            if (stopping_) return false;
            if (ssl_ != nullptr) {
                const int n =
                    SSL_write(ssl_, bytes.data(),
                              static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30)));
                if (n <= 0) {
                    ERR_clear_error();
                    failed_ = true;
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(n));
            } else {
                // The flag covers this call only. TLS writes happen inside OpenSSL and depend on
                // the SIGPIPE setting made by Listener.
                const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    // Only an interrupted call is repeated; a send that ran into the five-second
                    // timeout counts as a failure.
                    if (n < 0 && errno == EINTR) continue;
                    failed_ = true;
                    return false;
                }
                bytes.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        return true;
    }

    // Waits, sending nothing, until the client goes away or the server stops.
    void hold() {
        while (!stopping_) {
            // POLLIN is left out on purpose of the wait: data from the client would otherwise wake
            // the loop at once, again and again. A client that closes just its sending side counts
            // as gone.
            pollfd p{fd_, POLLRDHUP, 0};
            if (::poll(&p, 1, kPollMs) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
        }
    }

  private:
    int fd_;
    const std::atomic<bool>& stopping_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
    bool cut_ = false;
};

// The request head; what came after it stays in `rest`.
std::optional<HttpRequest> read_request(Conn& conn, std::string& rest) {
    std::string buf;
    char chunk[4096];
    std::size_t end = std::string::npos;
    // Searches the whole buffer each time, so a blank line split over two reads is still found.
    while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        if (buf.size() > kMaxHead) return std::nullopt;
        const std::size_t n = conn.read(chunk, sizeof chunk);
        if (n == 0) return std::nullopt;
        buf.append(chunk, n);
    }
    // The last read may have gone past the blank line. The proxy needs those bytes, since they
    // already belong to the tunnel.
    rest = buf.substr(end + 4);
    std::string_view head(buf.data(), end);
    HttpRequest req;
    const auto eol = head.find("\r\n");
    const std::string_view line = head.substr(0, eol);
    const auto a = line.find(' ');
    // If there is no first space the search starts at npos and finds nothing, so one check covers
    // both. For "GET /a HTTP/1.1", a is 3 and b is 6, and the target is the 6 - 3 - 1 = 2
    // characters from 4 on.
    const auto b = line.find(' ', a == std::string_view::npos ? a : a + 1);
    if (a == std::string_view::npos || b == std::string_view::npos) return std::nullopt;
    req.method = line.substr(0, a);
    req.target = line.substr(a + 1, b - a - 1);
    std::string_view rest_head = eol == std::string_view::npos ? "" : head.substr(eol + 2);
    while (!rest_head.empty()) {
        const auto e = rest_head.find("\r\n");
        const std::string_view h = rest_head.substr(0, e);
        rest_head = e == std::string_view::npos ? "" : rest_head.substr(e + 2);
        const auto colon = h.find(':');
        if (colon == std::string_view::npos) continue;
        // Names are stored in lower case, which header() relies on. Repeated headers stay separate
        // entries in the order received, and lines without a colon are skipped.
        req.headers.emplace_back(lower(trim(h.substr(0, colon))),
                                 std::string(trim(h.substr(colon + 1))));
    }
    return req;
}

// The text is for people; clients go by the number, so other codes share one word.
std::string reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 416:
        return "Range Not Satisfiable";
    default:
        return "Status";
    }
}

std::string gzip(std::string_view in) {
    z_stream z{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound is the worst-case size for these settings, so the single Z_FINISH call has room
    // to complete. It must come after deflateInit2, and the unused tail is cut off by the resize.
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// "bytes=N-" or "bytes=N-M": the first offset.
std::optional<std::uint64_t> range_start(const std::string& v) {
    if (!v.starts_with("bytes=")) return std::nullopt;
    const std::string_view s = std::string_view(v).substr(6);
    std::uint64_t n = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), n);
    // "bytes=100-199" gives 100. "bytes=-500" fails because an unsigned parse accepts no minus
    // sign, and "bytes=100" fails for want of a dash; the caller then answers as if no range was
    // asked for.
    if (r.ec != std::errc() || r.ptr == s.data() || r.ptr == s.data() + s.size() || *r.ptr != '-')
        return std::nullopt;
    return n;
}

std::vector<HttpRequest> copy_log(std::mutex& m, const std::vector<HttpRequest>& log) {
    // The returned copy is made before the lock is released, so workers can go on logging while
    // the test looks at its own vector.
    std::lock_guard lock(m);
    return log;
}

} // namespace

HttpReply HttpReply::text(std::string body, int status) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

HttpReply HttpReply::redirect(std::string location, int status) {
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

std::optional<std::string> HttpRequest::header(std::string_view name) const {
    // Compares exactly, so the name must be given in lower case: "range", not "Range". The first
    // of several equal names wins.
    for (const auto& [n, v] : headers) {
        if (n == name) return v;
    }
    return std::nullopt;
}

struct HttpServer::State {
    Options options;
    SSL_CTX* ctx = nullptr;
    // Guards log and routes, which workers and the test's own thread both use. It is not
    // recursive, so it must be free when next() is called.
    mutable std::mutex mutex;
    std::vector<HttpRequest> log;
    // Path without its query, mapped to the replies and the number of requests they have answered
    // so far.
    std::map<std::string, std::pair<std::vector<HttpReply>, std::size_t>> routes;
    std::unique_ptr<Listener> listener;

    ~State() {
        // Joins all worker threads, which may still be using ctx, so it has to come before
        // SSL_CTX_free.
        listener.reset();
        if (ctx != nullptr) SSL_CTX_free(ctx);
    }

    std::optional<HttpReply> next(const std::string& target) {
        const std::string path = target.substr(0, target.find('?'));
        std::lock_guard lock(mutex);
        auto it = routes.find(path);
        if (it == routes.end() || it->second.first.empty()) return std::nullopt;
        auto& [replies, used] = it->second;
        // The last reply repeats: with two replies, requests 1, 2 and 3 pick index 0, 1 and 1.
        const HttpReply& r = replies[std::min(used, replies.size() - 1)];
        ++used;
        // Returns a copy, because route() may replace the list while this reply is still being
        // sent, and answer() may overwrite its reply.
        return r;
    }

    void serve(int fd, const std::atomic<bool>& stopping) {
        Conn conn(fd, ctx, stopping);
        if (!conn.ok()) return;
        std::string rest;
        auto req = read_request(conn, rest);
        if (!req) return;
        {
            std::lock_guard lock(mutex);
            // Logged before the answer goes out, so a test that has received its reply finds the
            // request in requests().
            log.push_back(*req);
        }
        HttpReply reply = next(req->target).value_or(HttpReply::text("not found", 404));
        answer(conn, *req, reply);
    }

    void answer(Conn& conn, const HttpRequest& req, HttpReply& reply) {
        // Runs with no lock held, so the callback may call route() or requests(). It also comes
        // before the file is opened and can still create or change it.
        if (reply.before) reply.before();
        int fd = -1;
        std::uint64_t size = 0;
        std::string body;
        if (!reply.file.empty()) {
            fd = ::open(reply.file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            if (fd < 0 || ::fstat(fd, &st) != 0) {
                if (fd >= 0) ::close(fd);
                reply = HttpReply::text("no such file", 500);
                // Already closed above; -1 keeps Closer from closing it again and sends the code
                // down the in-memory path.
                fd = -1;
            } else {
                size = static_cast<std::uint64_t>(st.st_size);
            }
        }
        // Closes the file on each of the early returns below.
        struct Closer {
            int& fd;
            ~Closer() {
                if (fd >= 0) ::close(fd);
            }
        } closer{fd};
        if (fd < 0) {
            // size is the compressed length here, so ranges and Content-Length count compressed
            // bytes.
            body = reply.gzip ? gzip(reply.body) : reply.body;
            size = body.size();
        }
        int status = reply.status;
        std::uint64_t offset = 0;
        std::string head_extra;
        // A preset Content-Range is sent as given: the request's Range header is not looked at and
        // the content goes out from offset 0.
        if (reply.content_range) {
            head_extra += "Content-Range: " + *reply.content_range + "\r\n";
        } else if (reply.ranges && status == 200) {
            if (auto range = req.header("range")) {
                if (auto start = range_start(*range)) {
                    // Empty content takes this branch for any start, so size - 1 below can't wrap.
                    // Setting offset to size gives a length of 0 and skips the send loop.
                    if (*start >= size) {
                        status = 416;
                        head_extra += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
                        offset = size;
                    } else {
                        status = 206;
                        // With 1000 bytes and "bytes=200-", offset is 200, the header says
                        // 200-999/1000 and Content-Length becomes 800. The answer runs to the end
                        // of the content.
                        offset = *start;
                        head_extra += "Content-Range: bytes " + std::to_string(*start) + "-" +
                                      std::to_string(size - 1) + "/" + std::to_string(size) +
                                      "\r\n";
                    }
                }
            }
        }
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
        bool own_length = false;
        for (const auto& [n, v] : reply.headers) {
            head += n + ": " + v + "\r\n";
            if (lower(n) == "content-length") own_length = true;
        }
        head += head_extra;
        if (reply.gzip) head += "Content-Encoding: gzip\r\n";
        // A Content-Length among the reply's own headers replaces the computed one. If length is
        // off and there is no such header, the closing connection marks the end of the body.
        if (reply.length && !own_length)
            head += "Content-Length: " + std::to_string(size - offset) + "\r\n";
        head += "Connection: close\r\n\r\n";
        if (!conn.write(head)) return;

        // Counts body bytes sent in this answer, not the head and not a skipped range start; both
        // limits below are measured against it.
        std::uint64_t sent = 0;
        std::string buf(fd >= 0 ? kBuffer : 0, '\0');
        while (offset < size) {
            std::uint64_t n = std::min<std::uint64_t>(size - offset, kBuffer);
            // Cuts the piece to what the limit still allows. With drop_after at 300000 the pieces
            // are 262144, then 37856, then 0, which leaves the loop. The inner min keeps the
            // unsigned subtraction from wrapping.
            if (reply.drop_after)
                n = std::min(n, *reply.drop_after - std::min(sent, *reply.drop_after));
            if (reply.stall_after)
                n = std::min(n, *reply.stall_after - std::min(sent, *reply.stall_after));
            if (n == 0) break;
            std::string_view piece;
            if (fd >= 0) {
                const ssize_t r = ::pread(fd, buf.data(), n, static_cast<off_t>(offset));
                // The file may have become shorter since fstat; the answer then ends before its
                // announced length.
                if (r <= 0) return;
                piece = std::string_view(buf.data(), static_cast<std::size_t>(r));
            } else {
                piece = std::string_view(body).substr(offset, n);
            }
            if (!conn.write(piece)) return;
            // pread may return less than asked for, so both counters move by what was really sent.
            offset += piece.size();
            sent += piece.size();
        }
        // A limit at or beyond the end of the content has no effect, because offset has then
        // reached size. A limit of 0 sends the head and stalls before the first body byte.
        if (reply.stall_after && sent >= *reply.stall_after && offset < size) {
            conn.hold();
            conn.cut();
            return;
        }
        if (reply.drop_after && sent >= *reply.drop_after && offset < size) conn.cut();
    }
};

HttpServer::HttpServer(Options options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    if (!s.options.cert.empty()) {
        s.ctx = SSL_CTX_new(TLS_server_method());
        if (s.ctx == nullptr ||
            SSL_CTX_use_certificate_chain_file(s.ctx, s.options.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(s.ctx, s.options.key.c_str(), SSL_FILETYPE_PEM) != 1) {
            // state_ is already constructed at this point, so its destructor still runs and frees
            // ctx.
            throw std::runtime_error("the test server can't use " + s.options.cert);
        }
    }
    // Must come last: a client can be served as soon as the Listener exists, and that reads
    // options and ctx. The lambda's reference holds because State lives on the heap and joins the
    // threads before it goes.
    s.listener = std::make_unique<Listener>(
        s.options.address, s.options.threads,
        [&s](int fd, const std::atomic<bool>& stopping) { s.serve(fd, stopping); });
}

// Defined here because unique_ptr needs the complete State to delete it; the same goes for
// ConnectProxy.
HttpServer::~HttpServer() = default;

std::uint16_t HttpServer::port() const {
    return state_->listener->port();
}

std::string HttpServer::authority() const {
    return state_->options.address + ":" + std::to_string(port());
}

std::string HttpServer::url(std::string_view path) const {
    // The path is appended unchanged, so it needs its own leading slash.
    return std::string(state_->ctx != nullptr ? "https://" : "http://") + authority() +
           std::string(path);
}

void HttpServer::route(std::string path, std::vector<HttpReply> replies) {
    std::lock_guard lock(state_->mutex);
    // Replaces earlier replies for the path and starts again at the first. Give the path without a
    // query, since next() cuts that off before the lookup; an empty list answers 404.
    state_->routes[std::move(path)] = {std::move(replies), 0};
}

std::vector<HttpRequest> HttpServer::requests() const {
    return copy_log(state_->mutex, state_->log);
}

struct ConnectProxy::State {
    std::string address;
    mutable std::mutex mutex;
    std::vector<HttpRequest> log;
    std::unique_ptr<Listener> listener;

    ~State() { listener.reset(); }

    void serve(int fd, const std::atomic<bool>& stopping) {
        // No TLS context: the proxy speaks plain HTTP to its client, and TLS inside the tunnel
        // passes through as opaque bytes.
        Conn conn(fd, nullptr, stopping);
        std::string rest;
        auto req = read_request(conn, rest);
        if (!req) return;
        {
            std::lock_guard lock(mutex);
            log.push_back(*req);
        }
        if (req->method != "CONNECT") {
            (void)conn.write("HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        const auto colon = req->target.rfind(':');
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        unsigned port = 0;
        const std::string host = req->target.substr(0, colon);
        const std::string port_text =
            colon == std::string::npos ? "" : req->target.substr(colon + 1);
        const auto pr =
            std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
        // Only this machine is ever reached through it.
        if (colon == std::string::npos || pr.ec != std::errc() || port == 0 || port > 65535 ||
            ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr) != 1 ||
            (ntohl(sa.sin_addr.s_addr) >> 24) != 127) {
            (void)conn.write("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // The range check above has to come before this cast: 65616 would otherwise turn into port
        // 80.
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (up < 0 || ::connect(up, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            if (up >= 0) ::close(up);
            (void)conn.write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            return;
        }
        // A client may send its first tunnel bytes along with the request. They were read into
        // rest and must go to the target before relay() starts, or they would be missing from the
        // stream.
        if (!conn.write("HTTP/1.1 200 Connection established\r\n\r\n") ||
            (!rest.empty() && ::send(up, rest.data(), rest.size(), MSG_NOSIGNAL) < 0)) {
            ::close(up);
            return;
        }
        // relay() reads the raw descriptor behind conn's back. That works because a plain Conn
        // buffers nothing and read_request put all surplus bytes into rest.
        relay(fd, up, stopping);
        ::close(up);
    }

    static void relay(int a, int b, const std::atomic<bool>& stopping) {
        std::string buf(kBuffer, '\0');
        while (!stopping) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, kPollMs) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                // Any event counts, not just POLLIN: after a hang-up or an error, recv returns the
                // remaining data or the end.
                if (p[i].revents == 0) continue;
                const int from = i == 0 ? a : b;
                const int to = i == 0 ? b : a;
                const ssize_t n = ::recv(from, buf.data(), buf.size(), 0);
                // The end of either side ends the whole tunnel; no half-open state is kept.
                if (n <= 0) return;
                // send may take only part of the data, and the shared buffer must be emptied
                // before the next recv overwrites it.
                for (ssize_t off = 0; off < n;) {
                    const ssize_t w = ::send(to, buf.data() + off,
                                             static_cast<std::size_t>(n - off), MSG_NOSIGNAL);
                    if (w <= 0) return;
                    off += w;
                }
            }
        }
    }
};

ConnectProxy::ConnectProxy(std::string address, int threads) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.address = std::move(address);
    // As in HttpServer, this starts the threads, so address is set first.
    s.listener = std::make_unique<Listener>(
        s.address, threads,
        [&s](int fd, const std::atomic<bool>& stopping) { s.serve(fd, stopping); });
}

ConnectProxy::~ConnectProxy() = default;

std::uint16_t ConnectProxy::port() const {
    return state_->listener->port();
}

std::string ConnectProxy::url() const {
    return "http://" + state_->address + ":" + std::to_string(port());
}

std::vector<HttpRequest> ConnectProxy::requests() const {
    return copy_log(state_->mutex, state_->log);
}

TlsFiles make_tls_files(const std::string& dir) {
    // The directory is passed as an argument of its own, not inside a command string, so spaces in
    // it need no quoting.
    const char* argv[] = {"sh", QV_PKI_SCRIPT, dir.c_str(), "tls", nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        throw std::runtime_error("couldn't start make_pki.sh");
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would be read before the script
    // has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A script killed by a signal has no exit code, so WIFEXITED is tested first.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("make_pki.sh " + dir + " tls failed");
    // Matched to the members of TlsFiles by position, so a change of order there must be repeated
    // here.
    return {dir + "/root.pem", dir + "/tls-server.pem", dir + "/tls-server.key",
            dir + "/tls-other.pem", dir + "/tls-other.key"};
}

} // namespace quorvant_testkit
