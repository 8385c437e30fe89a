/*
 * Serves the control channel over loopback TCP, one JSON request and one JSON response per line.
 * One detached thread accepts connections, and each accepted connection gets a thread that demands
 * the token first, then passes requests to the ControlClient one at a time and writes back each
 * answer. Open sockets are listed in a shared registry, through which shut_down wakes the threads
 * blocked on them. Slot counters limit how many connections may wait to authenticate or linger
 * while closing, and Reading holds reads to an absolute deadline.
 */
#include "quorvant_ui/control/transport.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_render/render_pool.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_set>

namespace quorvant_ui::control::transport {
namespace {

using Steady = std::chrono::steady_clock;
constexpr const char* kTarget = "quorvant_ui::control";
constexpr std::size_t kBuffer = 8192;
constexpr std::size_t kDrainChunk = 1024;

constexpr std::string_view kTooManyText =
    "too many connections waiting to authenticate; try again later";
// The braces are plain text in the reply, since this string is not used as a format pattern; the
// next one is.
constexpr std::string_view kAuthFirst = "authenticate first: auth {token}";
constexpr std::string_view kNoAnswerText = "the app did not answer within {} s";

// Every socket the channel has open, so that the program's exit can shut them all down.
struct Registry {
    // Guards both members. Holding it while walking the set means no listed descriptor can be
    // closed, and its number reused, during the walk.
    std::mutex mutex;
    std::unordered_set<int> fds;
    bool stopping = false;
};
Registry& registry() {
    static Registry* r = new Registry;  // outlives every thread that may still use it
    return *r;
}
bool enlist(int fd) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Tested under the same lock as the insert, so no socket can join the set after shut_down has
    // gone through it. On false the caller still owns the descriptor and has to close it.
    if (r.stopping) return false;
    r.fds.insert(fd);
    return true;
}
void close_enlisted(int fd) {
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        // The entry has to go before the descriptor is closed. Once closed, the number may be
        // given to a new socket, and shut_down or this erase would then hit the wrong one.
        r.fds.erase(fd);
    }
    ::close(fd);
}
bool stopping() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.stopping;
}

// Whole seconds for messages, rounded up so a short limit never reads as "0 s".
long long whole_seconds(std::chrono::milliseconds ms) {
    return std::chrono::ceil<std::chrono::seconds>(ms).count();
}

std::string system_text(int err) { return std::error_code(err, std::system_category()).message(); }

timeval to_timeval(std::chrono::microseconds us) {
    timeval tv{};
    // The microsecond field must stay below a million, so 1,500,000 µs becomes 1 s and 500,000 µs.
    tv.tv_sec = static_cast<time_t>(us.count() / 1'000'000);
    tv.tv_usec = static_cast<suseconds_t>(us.count() % 1'000'000);
    return tv;
}

void set_timeout(int fd, int option, std::chrono::microseconds us) {
    // For these socket options a zero time means no limit, which set_deadline uses to lift a
    // time-out.
    timeval tv = to_timeval(us);
    (void)::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// The whole text in as few sends as the socket takes; false on any failure (the send
// time-out included). Never raises SIGPIPE.
bool send_all(int fd, std::string_view text, int flags = 0) {
    while (!text.empty()) {
        ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | flags);
        if (n < 0 && errno == EINTR) continue;
        // Part of the text may already have gone out by now, so the stream can't be continued with
        // another response; callers end the connection. With MSG_DONTWAIT, a full buffer also ends
        // up here.
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void name_thread(std::string_view name) {
    quorvant_core::log::set_thread_name(std::string(name));
    // Linux takes at most 15 bytes for a thread name, so the kernel is given a separate form of
    // the name.
    const std::string kernel = quorvant_render::raster::pool::kernel_thread_name(name);
    pthread_setname_np(pthread_self(), kernel.c_str());
}

// Starts `work` on a detached thread that the process waits for, briefly, as it exits.
void start_detached(std::function<void()> work) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([work = std::move(work), done]() mutable {
        work();
        // Destroys what the work captured before the flag is set, so that once the exit stops
        // waiting, the captures are gone too.
        work = nullptr;
        done->store(true);
    });
    // Registered only after the thread has started. If std::thread throws, the exit is not left
    // waiting for a flag that nobody will set.
    quorvant_render::raster::pool::wait_at_exit(done);
    thread.detach();
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte gives the length and the first bits, and each following byte adds six: E2
        // 82 AC yields 0x2, then 0x82, then 0x20AC.
        std::size_t len;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms, values beyond Unicode and surrogates. C0 AF, for example,
        // decodes to 0x2F, which needs only one byte.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The deepest nesting of arrays and objects outside strings, stopping once past `limit`.
int nesting(std::string_view s, int limit) {
    // Counts brackets without checking that they pair up, which is left to the parser. The text
    // {"a":[1]} gives 2.
    int depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : s) {
        if (in_string) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets behind it stay uncounted.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > deepest) deepest = depth;
                if (deepest > limit) return deepest;
                break;
            case ']':
            case '}':
                // A surplus closing bracket does not push the depth below zero, where it would
                // hide later nesting.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return deepest;
}

// The reader's description without its "[json.exception.…] " prefix.
std::string parse_message(const char* what) {
    std::string_view text = what;
    if (text.starts_with("[json.exception.")) {
        if (auto end = text.find("] "); end != std::string_view::npos) text.remove_prefix(end + 2);
    }
    return std::string(text);
}

bool same_token(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < token.size(); ++i) {
        // Differences are gathered over the whole length instead of stopping at the first, so the
        // time taken does not show how many leading characters were right. Only a wrong length
        // returns early.
        diff |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return diff == 0;
}

// Closed means the stream ended between lines. If it ends within a line, the text so far is still
// returned as Line.
enum class Read { Line, Closed, TooLong, TimedOut, Failed };

// Lines over a Reading through an 8192-byte buffer.
class LineReader {
public:
    // Bytes received beyond the current line stay in the buffer for the next call, so one reader
    // has to serve a connection for its whole life.
    explicit LineReader(Reading& reading) : reading_(reading), buffer_(kBuffer) {}

    // Takes at most limit + 1 bytes up to and including the first line feed.
    Read next(std::size_t limit, std::string& line) {
        line.clear();
        for (;;) {
            while (start_ < end_) {
                const char* from = buffer_.data() + start_;
                // At least 1, because the line is never longer than the limit at this point. The
                // extra byte leaves room for the line feed: with limit 10, ten characters and a
                // line feed pass, while eleven characters without one are too long.
                const std::size_t room = limit + 1 - line.size();
                const std::size_t avail = std::min(end_ - start_, room);
                const void* lf = std::memchr(from, '\n', avail);
                const std::size_t take =
                    lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1 : avail;
                line.append(from, take);
                start_ += take;
                if (lf) return Read::Line;
                if (line.size() > limit) return Read::TooLong;
            }
            long n = reading_.receive(buffer_.data(), buffer_.size());
            if (n < 0) {
                // Reading reports a passed deadline as ETIMEDOUT, and the socket's own receive
                // time-out shows up as EAGAIN or EWOULDBLOCK; all of them mean that time ran out.
                return errno == ETIMEDOUT || errno == EAGAIN || errno == EWOULDBLOCK
                           ? Read::TimedOut
                           : Read::Failed;
            }
            // A last line without a line feed is still handed out. The next call then finds the
            // end with nothing collected and returns Closed.
            if (n == 0) return line.empty() ? Read::Closed : Read::Line;
            start_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
    }

private:
    Reading& reading_;
    std::vector<char> buffer_;
    std::size_t start_ = 0, end_ = 0;
};

// What one connection's thread owns. The descriptor is the enlisted one, and run_connection closes
// it on every path. The waiting place is held until the token is accepted or a closing reply
// begins.
struct Connection {
    int fd;
    std::optional<Slot> waiting;
    std::string token;
    ControlClient client;
    Limits limits;
    std::shared_ptr<Counter> draining;
};

// The final error response, then the polite close.
void closing_reply(Connection& c, Reading& reading, const nlohmann::json& response) {
    // The waiting place goes back first, so a peer that is slow to close does not keep a new one
    // from authenticating.
    if (c.waiting) c.waiting->release();
    // May come back empty when too many connections are draining; close_after_reply then skips the
    // drain.
    std::optional<Slot> drain = Slot::take(c.draining, c.limits.max_draining);
    if (!send_all(c.fd, response_line(response))) return;
    close_after_reply(reading, std::move(drain), c.limits.drain_timeout);
}

void run_connection(Connection c) {
    // Reading closes the descriptor it is given, so it gets a duplicate, and the enlisted number
    // stays valid until close_enlisted takes it off the list. Both refer to the same socket, so
    // time-outs and shutdowns act on both.
    const int dup = ::fcntl(c.fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) {
        close_enlisted(c.fd);
        return;
    }
    {
        Reading reading(dup);
        // One deadline covers the whole time before authentication. Sending blank lines or single
        // bytes does not extend it.
        reading.set_deadline(Steady::now() + c.limits.auth_timeout);
        LineReader reader(reading);
        std::string line;
        bool authenticated = false;
        for (;;) {
            // Before the token is accepted a peer can make the reader hold only a short line.
            const std::size_t limit = authenticated ? c.limits.max_line : kLineLimitBeforeAuth;
            const Read got = reader.next(limit, line);
            if (got == Read::Closed || got == Read::Failed) break;
            if (got == Read::TimedOut) {
                if (!authenticated) {
                    closing_reply(c, reading,
                                  rpc_error(nullptr, kAuthTimeout,
                                            fmt::format("not authenticated within {} s",
                                                        whole_seconds(c.limits.auth_timeout))));
                }
                break;
            }
            if (got == Read::TooLong) {
                // The connection has to end here: the rest of the long line is still unread, and
                // the next read would take it for a new request.
                closing_reply(c, reading,
                              rpc_error(nullptr, kInvalidRequest,
                                        authenticated
                                            ? fmt::format("request line longer than {} bytes",
                                                          limit)
                                            : fmt::format("request line longer than {} bytes "
                                                          "before auth",
                                                          limit)));
                break;
            }
            if (!line.empty() && line.back() == '\n') line.pop_back();
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Text that is not UTF-8 ends the connection without a reply.
            if (!valid_utf8(line)) break;
            if (blank(line)) continue;

            nlohmann::json request;
            std::optional<std::string> parse_error;
            // Depth is measured on the text first, so input nested too deeply never reaches the
            // parser.
            if (nesting(line, kMaxDepth) > kMaxDepth) {
                parse_error = fmt::format("nested deeper than {} levels", kMaxDepth);
            } else {
                try {
                    request = nlohmann::json::parse(line);
                } catch (const nlohmann::json::exception& e) {
                    parse_error = parse_message(e.what());
                }
            }
            if (parse_error) {
                auto response =
                    rpc_error(nullptr, kParseError, fmt::format("parse error: {}", *parse_error));
                // Before authentication the first unreadable line ends the connection. Afterwards
                // the error is only reported, with a null id because no id could be read, and the
                // next line is served.
                if (!authenticated) {
                    closing_reply(c, reading, response);
                    break;
                }
                if (!send_all(c.fd, response_line(response))) break;
                continue;
            }

            nlohmann::json id = nullptr;
            std::string method;
            nlohmann::json params = nullptr;
            // A request that is not an object, or has no string method, goes on with an empty
            // method name and is not taken for auth.
            if (request.is_object()) {
                // The id may be of any JSON type and is returned unchanged in the response.
                if (auto it = request.find("id"); it != request.end()) id = std::move(*it);
                if (auto it = request.find("method"); it != request.end() && it->is_string()) {
                    method = it->get<std::string>();
                }
                if (auto it = request.find("params"); it != request.end()) {
                    params = std::move(*it);
                }
            }

            if (!authenticated) {
                const nlohmann::json* given = nullptr;
                if (method == "auth" && params.is_object()) {
                    if (auto it = params.find("token"); it != params.end() && it->is_string()) {
                        given = &*it;
                    }
                }
                if (given && same_token(given->get_ref<const std::string&>(), c.token)) {
                    // Authenticated clients may stay idle as long as they like, so the read limit
                    // is lifted.
                    reading.set_deadline(std::nullopt);
                    // The connection no longer waits to authenticate, and its place is free for
                    // another.
                    c.waiting.reset();
                    authenticated = true;
                    nlohmann::json ok = {{"id", id}, {"jsonrpc", "2.0"}, {"result", {{"ok", true}}}};
                    if (!send_all(c.fd, response_line(ok))) break;
                    continue;
                }
                // There is one attempt per connection: a wrong token, or any other method sent
                // first, is answered and the connection closed.
                closing_reply(c, reading, rpc_error(id, kNotAuthenticated, kAuthFirst));
                break;
            }

            // The next line is read only after this request has been answered or has run out of
            // time, so responses leave in the order of the requests.
            AnswerReceiver answer = c.client.send(method, std::move(params));
            std::optional<Answer> got_answer =
                answer.wait_until(Steady::now() + c.limits.answer_timeout);
            nlohmann::json response;
            // The connection stays open after a missing answer. Each request has its own receiver,
            // so a late answer can't be taken for that of the next request.
            if (!got_answer) {
                response = rpc_error(
                    id, kNoAnswer,
                    fmt::format(fmt::runtime(kNoAnswerText),
                                whole_seconds(c.limits.answer_timeout)));
            } else if (*got_answer) {
                // The first star opens the optional and the second the result inside it, whose
                // error case is handled below.
                response = {{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(**got_answer)}};
            } else {
                response = rpc_error(id, kAppError, got_answer->error());
            }
            if (!send_all(c.fd, response_line(response))) break;
        }
    }
    // By now the block above has closed the duplicate, so this close drops the connection's last
    // descriptor here.
    close_enlisted(c.fd);
}

void accept_loop(Listener listener, ControlClient client, std::string token, Limits limits) {
    // Waiting places per user: the owner's, and those of connections whose user is unknown, so
    // that neither can use up the other's.
    auto waiting = std::make_shared<Counter>(0);
    // Each counter is held to max_unauthenticated separately, so together up to twice that many
    // connections can be waiting.
    auto waiting_unknown = std::make_shared<Counter>(0);
    auto draining = std::make_shared<Counter>(0);
    const unsigned owner = ::geteuid();
    for (;;) {
        const int fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // On Linux, shutting down a listening socket makes accept4 fail, which is how
            // shut_down ends this loop.
            if (stopping()) break;
            // Other failures, such as running out of descriptors, can last a while; the pause
            // keeps the loop from spinning until they pass.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        if (!enlist(fd)) {
            ::close(fd);
            break;
        }
        // Another user on this machine may connect but never gets a place: their connections
        // would otherwise fill the waiting places and lock the owner's client out.
        const std::optional<unsigned> peer = loopback_peer_uid(fd);
        // A peer whose user can't be determined is not refused here. It goes on under the second
        // counter and still has to send the token.
        if (peer && *peer != owner) {
            QV_LOG_DEBUG(kTarget, "closed a control connection of user {}", *peer);
            close_enlisted(fd);
            continue;
        }
        set_timeout(fd, SO_SNDTIMEO, limits.write_timeout);
        std::optional<Slot> slot =
            Slot::take(peer ? waiting : waiting_unknown, limits.max_unauthenticated);
        if (!slot) {
            // Written without waiting: a fresh socket's buffer takes this line whole.
            (void)send_all(fd, response_line(rpc_error(nullptr, kTooMany, kTooManyText)),
                           MSG_DONTWAIT);
            close_enlisted(fd);
            continue;
        }
        try {
            // std::function needs a callable that can be copied, so the connection sits behind a
            // shared pointer and its slot exists only once.
            auto c = std::make_shared<Connection>(
                Connection{fd, std::move(slot), token, client, limits, draining});
            start_detached([c = std::move(c)]() mutable {
                name_thread(kConnThreadName);
                run_connection(std::move(*c));
                c.reset();
            });
        } catch (const std::system_error& e) {
            // The lambda and its slot went with the failed start.
            QV_LOG_WARN(kTarget, "no thread for a control connection: {}", e.what());
            // run_connection never ran for this descriptor, so it has to be closed here.
            close_enlisted(fd);
        }
    }
    close_enlisted(listener.fd);
}

}  // namespace

// ---- Slot ----

std::optional<Slot> Slot::take(std::shared_ptr<Counter> counter, unsigned max) {
    // A failed exchange reloads the count, and the loop tests it against the limit again. With a
    // plain load and add, two threads could both see the last free place and take it.
    unsigned now = counter->load();
    do {
        if (now >= max) return std::nullopt;
    } while (!counter->compare_exchange_weak(now, now + 1));
    return Slot(std::move(counter));
}

Slot& Slot::operator=(Slot&& other) noexcept {
    if (this != &other) {
        // The place held so far is given back before the other one is taken over; otherwise its
        // count would never go down.
        release();
        counter_ = std::move(other.counter_);
    }
    return *this;
}

void Slot::release() noexcept {
    if (counter_) {
        counter_->fetch_sub(1);
        // Letting go of the counter makes a second release do nothing, so a place is not returned
        // twice.
        counter_.reset();
    }
}

// ---- Reading ----

Reading::~Reading() {
    if (fd_ >= 0) ::close(fd_);
}

// Setting a deadline only stores it; receive works out the socket time-out from it. Without one,
// any time-out left on the socket has to be cleared, or later reads would still end early.
void Reading::set_deadline(std::optional<Steady::time_point> deadline) {
    deadline_ = deadline;
    if (!deadline) set_timeout(fd_, SO_RCVTIMEO, std::chrono::microseconds(0));
}

long Reading::receive(char* data, std::size_t size) {
    for (;;) {
        if (deadline_) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(*deadline_ - Steady::now());
            // Returning here also keeps a zero from reaching the socket option, where it would
            // mean waiting without limit. Once the deadline has passed, even data already received
            // is not read.
            if (left.count() <= 0) {
                errno = ETIMEDOUT;
                return -1;
            }
            // The time-out is what remains of the deadline: with 10 s allowed and 7 s gone, this
            // read waits at most 3 s.
            set_timeout(fd_, SO_RCVTIMEO, std::max(left, std::chrono::microseconds(1)));
        }
        ssize_t n = ::recv(fd_, data, size, 0);
        // An interrupted read goes round again, so the remaining time is worked out afresh.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

// ---- the peer's user ----

std::optional<unsigned> loopback_peer_uid(int fd) {
    sockaddr_in local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    // Only IPv4 connections can be looked up with the request built below.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0 ||
        local.sin_family != AF_INET || peer.sin_family != AF_INET) {
        return std::nullopt;
    }
    const int nl = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0) return std::nullopt;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{nl};
    // The accept loop calls this for each connection, so a missing answer must not hold up new
    // ones for long.
    set_timeout(nl, SO_RCVTIMEO, std::chrono::seconds(1));

    // One socket looked up by its four addresses: the peer's end, whose local side is the
    // address that accept() saw as remote.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.header.nlmsg_seq = 1;
    message.request.sdiag_family = AF_INET;
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    // The ends are swapped on purpose. If the server listens on port 5000 and the client uses
    // 40000, the socket wanted has source 40000 and destination 5000. Ports and addresses are
    // copied in network byte order, as the request expects.
    message.request.id.idiag_sport = peer.sin_port;
    message.request.id.idiag_dport = local.sin_port;
    message.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    message.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    // The cookie of the peer's socket is not known, and this value tells the kernel to match
    // without it.
    message.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    message.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(nl, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
                 sizeof kernel) != static_cast<ssize_t>(sizeof message)) {
        return std::nullopt;
    }
    char answer[8192];
    ssize_t n;
    do {
        n = ::recv(nl, answer, sizeof answer, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    // The kernel's answer is one message, or an error message. (The header's macros cast in
    // the old style, so the walk is spelled out.)
    const auto size = static_cast<std::size_t>(n);
    // Netlink pads to four bytes, so a length of 17 takes up 20 and 16 stays 16.
    auto aligned = [](std::size_t v) { return (v + 3) & ~std::size_t{3}; };
    const std::size_t header = aligned(sizeof(nlmsghdr));
    for (std::size_t at = 0; at + sizeof(nlmsghdr) <= size;) {
        nlmsghdr h{};
        // Copied out because the character buffer need not be aligned for the structure.
        std::memcpy(&h, answer + at, sizeof h);
        // A length shorter than the header could keep the walk from advancing, and one beyond the
        // received bytes would read past them.
        if (h.nlmsg_len < sizeof h || h.nlmsg_len > size - at) break;
        if (h.nlmsg_type != SOCK_DIAG_BY_FAMILY) return std::nullopt;  // an error, or done
        if (h.nlmsg_len < header + sizeof(inet_diag_msg)) return std::nullopt;
        inet_diag_msg found{};
        std::memcpy(&found, answer + at + header, sizeof found);
        // The user is accepted only if the socket described has exactly the addresses asked for.
        if (found.id.idiag_sport == peer.sin_port && found.id.idiag_dport == local.sin_port &&
            found.id.idiag_src[0] == peer.sin_addr.s_addr &&
            found.id.idiag_dst[0] == local.sin_addr.s_addr) {
            return found.idiag_uid;
        }
        at += aligned(h.nlmsg_len);
    }
    return std::nullopt;
}

// ---- listener and serving ----

quorvant_core::Result<Listener, std::string> listen_loopback() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(system_text(errno));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, SOMAXCONN) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return std::unexpected(system_text(err));
    }
    socklen_t len = sizeof addr;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int err = errno;
        ::close(fd);
        return std::unexpected(system_text(err));
    }
    return Listener{fd, ntohs(addr.sin_port)};
}

quorvant_core::Result<void, std::string> serve_with(Listener listener, ControlClient client,
                                                    std::string token, Limits limits) {
    // From here on the listener's descriptor belongs to this function or the thread it starts. It
    // is closed on every failure, so the caller must not close it again.
    if (!enlist(listener.fd)) {
        ::close(listener.fd);
        return std::unexpected(std::string("the program is ending"));
    }
    try {
        start_detached([listener, client = std::move(client), token = std::move(token),
                        limits]() mutable {
            name_thread(kThreadName);
            accept_loop(listener, std::move(client), std::move(token), limits);
        });
    } catch (const std::system_error& e) {
        close_enlisted(listener.fd);
        return std::unexpected(std::string(e.what()));
    }
    return {};
}

quorvant_core::Result<Served, std::string> serve(ControlClient client) {
    auto listener = listen_loopback();
    if (!listener) return std::unexpected(listener.error());
    unsigned char bytes[16];
    if (::getentropy(bytes, sizeof bytes) != 0) {
        // serve_with has not taken over the listener yet, so it is closed here, unlike after the
        // failure further down.
        const int err = errno;
        ::close(listener->fd);
        return std::unexpected(system_text(err));
    }
    std::string token;
    token.reserve(32);
    // Two digits per byte keep leading zeros, as in 0a for 10, so the token always has 32
    // characters.
    for (unsigned char b : bytes) token += fmt::format("{:02x}", b);
    const std::uint16_t port = listener->port;
    // The token is copied here because the caller gets it back as well.
    if (auto started = serve_with(*listener, std::move(client), token, Limits{}); !started) {
        return std::unexpected(started.error());
    }
    return Served{std::move(token), port};
}

void shut_down() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.stopping = true;
    // Shut down rather than closed: this wakes threads blocked in accept or recv, and each then
    // closes its own descriptor. The call does not wait for them.
    for (int fd : r.fds) ::shutdown(fd, SHUT_RDWR);
}

// ---- responses ----

nlohmann::json rpc_error(const nlohmann::json& id, int code, std::string_view message) {
    return {{"error", {{"code", code}, {"message", std::string(message)}}},
            {"id", id},
            {"jsonrpc", "2.0"}};
}

std::string response_line(const nlohmann::json& response) {
    // Invalid UTF-8 in a string is replaced instead of making dump throw. The compact form escapes
    // line feeds inside strings, so the one added below marks the end of the response.
    std::string text = response.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    return text;
}

void close_after_reply(Reading& reading, std::optional<Slot> draining,
                       std::chrono::milliseconds drain) {
    ::shutdown(reading.fd(), SHUT_WR);
    // Without a place for draining the function returns at once, and the caller closes the socket.
    if (!draining) return;
    reading.set_deadline(Steady::now() + drain);
    char discard[kDrainChunk];
    // Closing a TCP socket with unread input can reset the connection and lose the reply before
    // the peer has read it, so input is read and dropped. The loop ends when the peer closes, on
    // an error, or at the deadline, however much is still being sent.
    while (reading.receive(discard, sizeof discard) > 0) {
    }
    reading.set_deadline(std::nullopt);
    draining->release();
}

}  // namespace quorvant_ui::control::transport
