/*
 * Speaks newline-ended JSON-RPC over one TCP socket to 127.0.0.1. Opening connects without
 * blocking and then signs in with the token, so a Connection handed to a caller has already had
 * its auth request accepted. Both call forms take the next id, build one line and pass it to
 * exchange, which sends it and waits for one line back. Bytes read past that line stay in
 * buffered_ for the next exchange.
 */
#include "quorvant_cli/connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace quorvant_cli {
namespace {

using Steady = std::chrono::steady_clock;

CallError system_error(int err) {
    // The last field marks a timeout, whether wait_for ran out of time or the kernel itself gave
    // ETIMEDOUT.
    return CallError{0, std::error_code(err, std::system_category()).message(), err == ETIMEDOUT};
}

// Waits until `fd` is ready for `events` or `deadline` passes; the errno-style failure.
int wait_for(int fd, short events, Steady::time_point deadline) {
    for (;;) {
        // Recomputed on each pass, so interrupted polls do not extend the wait. The cast drops
        // fractions: 0.9 ms left becomes 0 and counts as timed out.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        if (left.count() <= 0) return ETIMEDOUT;
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // Error and hang-up events also count as ready; the send, recv or SO_ERROR read that
        // follows reports them.
        if (n > 0) return 0;
    }
}

}  // namespace

quorvant_core::Result<Connection, CallError> Connection::open(
    std::uint16_t port, std::string_view token, std::chrono::milliseconds connect_timeout) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(system_error(errno));
    // Takes ownership at once, so the early returns below close the socket.
    Connection c(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(system_error(errno));
        // For a non-blocking connect, writable means finished, not successful; SO_ERROR holds the
        // outcome.
        if (int err = wait_for(fd, POLLOUT, Steady::now() + connect_timeout); err != 0) {
            return std::unexpected(system_error(err));
        }
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) return std::unexpected(system_error(err));
    }
    // The sign-in gets a fresh connect_timeout, so opening with 2 s can take about 4 s.
    auto ok = c.call("auth", {{"token", std::string(token)}}, connect_timeout);
    if (!ok) return std::unexpected(ok.error());
    return c;
}

// Leaves -1 in the source, so its destructor closes nothing.
Connection::Connection(Connection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      next_id_(other.next_id_),
      buffered_(std::move(other.buffered_)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        next_id_ = other.next_id_;
        buffered_ = std::move(other.buffered_);
    }
    return *this;
}

Connection::~Connection() {
    if (fd_ >= 0) ::close(fd_);
}

quorvant_core::Result<nlohmann::json, CallError> Connection::call(
    std::string_view method, const nlohmann::json& params, std::chrono::milliseconds timeout) {
    const std::uint64_t id = next_id_++;
    nlohmann::json request = {{"id", id}, {"jsonrpc", "2.0"}, {"method", std::string(method)}};
    if (!params.is_null()) request["params"] = params;
    return exchange(request.dump() + "\n", timeout);
}

quorvant_core::Result<nlohmann::json, CallError> Connection::call_text(
    std::string_view method, std::string_view params, std::chrono::milliseconds timeout) {
    const std::uint64_t id = next_id_++;
    std::string text(params);
    // A line feed would end the request early. Valid JSON has raw line breaks just between tokens,
    // so blanks keep its meaning.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    nlohmann::json head = {{"id", id}, {"jsonrpc", "2.0"}, {"method", std::string(method)}};
    std::string line = head.dump();
    // For the params text [1], the head {"id":3,"jsonrpc":"2.0","method":"m"} loses its brace and
    // gains ,"params":[1]} instead. The text is not parsed here, so it must already be one JSON
    // value.
    line.pop_back();  // the closing brace
    line += ",\"params\":";
    line += text;
    line += "}\n";
    return exchange(std::move(line), timeout);
}

quorvant_core::Result<nlohmann::json, CallError> Connection::exchange(
    std::string line, std::chrono::milliseconds timeout) {
    // One deadline covers sending and receiving together.
    const auto deadline = Steady::now() + timeout;
    std::string_view rest = line;
    while (!rest.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of a SIGPIPE that would
        // end the process. A send may take part of the line; rest keeps what is left.
        const ssize_t n = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int err = wait_for(fd_, POLLOUT, deadline); err != 0) {
                return std::unexpected(system_error(err));
            }
            continue;
        }
        if (n <= 0) return std::unexpected(system_error(n < 0 ? errno : EPIPE));
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    for (;;) {
        if (auto lf = buffered_.find('\n'); lf != std::string::npos) {
            std::string response = buffered_.substr(0, lf);
            buffered_.erase(0, lf + 1);
            nlohmann::json value = nlohmann::json::parse(response, nullptr, false);
            if (value.is_discarded() || !value.is_object()) {
                return std::unexpected(CallError{0, "the window's response is not JSON-RPC"});
            }
            // An error member that is not an object, such as null, is passed over, and a missing
            // result comes back as null.
            if (auto e = value.find("error"); e != value.end() && e->is_object()) {
                return std::unexpected(CallError{e->value("code", 0), e->value("message", "")});
            }
            return value.value("result", nlohmann::json());
        }
        if (int err = wait_for(fd_, POLLIN, deadline); err != 0) {
            return std::unexpected(system_error(err));
        }
        char chunk[8192];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n < 0) return std::unexpected(system_error(errno));
        if (n == 0) return std::unexpected(CallError{0, "the window closed the connection"});
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace quorvant_cli
