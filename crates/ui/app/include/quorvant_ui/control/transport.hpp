#pragma once
// The control channel's listener on 127.0.0.1: one accept thread, one thread per connection,
// JSON-RPC 2.0 requests one per line, authentication with the run's token, and the limits that
// keep clients that never authenticate from holding more than a few threads.
//
// Nothing here touches the user interface: authenticated requests go to the main thread
// through ControlClient::send.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/control/control.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvant_ui::control::transport {

using namespace std::chrono_literals;

struct Limits {
    // Connections waiting to authenticate at once, per user: other users' connections are closed
    // on accept, and those whose user the system does not say share a count of their own.
    unsigned max_unauthenticated = 8;
    unsigned max_draining = 8;         // connections draining after a closing reply at once
    std::chrono::milliseconds auth_timeout = 10s;  // from a connection's start to its auth
    std::chrono::milliseconds write_timeout = 30s; // send time-out of every socket
    std::chrono::milliseconds drain_timeout = 1s;  // reading and discarding after a closing reply
    std::chrono::milliseconds answer_timeout = 30s;  // waiting for the main thread's answer
    // A line after authentication; far above any request, so an endless line cannot grow the
    // program until it dies.
    std::size_t max_line = std::size_t{64} << 20;
};

inline constexpr std::size_t kLineLimitBeforeAuth = 4096;
// Deeper values are refused: copying or writing a value recurses once per level.
inline constexpr int kMaxDepth = 64;

inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;
inline constexpr int kAppError = -32000;
inline constexpr int kNotAuthenticated = -32001;
inline constexpr int kNoAnswer = -32002;
inline constexpr int kTooMany = -32003;
inline constexpr int kAuthTimeout = -32004;

inline constexpr std::string_view kThreadName = "quorvant-control";
inline constexpr std::string_view kConnThreadName = "quorvant-control-conn";

using Counter = std::atomic<unsigned>;

// A held place in one of the two counters, given back exactly once.
class Slot {
public:
    // A place when the counter is below `max`.
    static std::optional<Slot> take(std::shared_ptr<Counter> counter, unsigned max);
    Slot(Slot&& other) noexcept : counter_(std::move(other.counter_)) {}
    Slot& operator=(Slot&& other) noexcept;
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
    ~Slot() { release(); }
    void release() noexcept;

private:
    explicit Slot(std::shared_ptr<Counter> counter) : counter_(std::move(counter)) {}
    std::shared_ptr<Counter> counter_;
};

// The reading half of a connection: its own descriptor of the socket, and while set, an
// absolute deadline that every receive applies.
class Reading {
public:
    explicit Reading(int fd) : fd_(fd) {}
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

    int fd() const { return fd_; }
    void set_deadline(std::optional<std::chrono::steady_clock::time_point> deadline);
    // recv() of up to `size` bytes: the count, 0 when the peer closed, -1 with errno set
    // (ETIMEDOUT once the deadline has passed). Interrupted receives are repeated.
    long receive(char* data, std::size_t size);

private:
    int fd_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// The user who owns the other end of a connected socket on 127.0.0.1, read from the kernel's
// table of sockets (sock_diag); nothing when the system does not say (the peer already gone,
// the table not readable). Blocks for at most a second.
std::optional<unsigned> loopback_peer_uid(int fd);

// A listening socket on 127.0.0.1 with the port the system chose.
struct Listener {
    int fd = -1;
    std::uint16_t port = 0;
};
quorvant_core::Result<Listener, std::string> listen_loopback();

struct Served {
    std::string token;
    std::uint16_t port = 0;
};
// Binds the listener, draws the run's token and starts the accept thread.
quorvant_core::Result<Served, std::string> serve(ControlClient client);
// Starts the accept thread over `listener` (which it then owns) with the given limits.
quorvant_core::Result<void, std::string> serve_with(Listener listener, ControlClient client,
                                                    std::string token, Limits limits);

// {"error":{"code":…,"message":…},"id":…,"jsonrpc":"2.0"}.
nlohmann::json rpc_error(const nlohmann::json& id, int code, std::string_view message);
// The polite close after a final error response: the sending side is shut, and with a
// draining place the input is read and thrown away until the peer closes or `drain` passes.
void close_after_reply(Reading& reading, std::optional<Slot> draining,
                       std::chrono::milliseconds drain);

// The compact text of a response, members in byte order, with its line feed.
std::string response_line(const nlohmann::json& response);

// Shuts every listener and connection of the process down, so their threads end; later
// connections are not accepted. The program calls it as it exits.
void shut_down();

}  // namespace quorvant_ui::control::transport
