#pragma once
// A connection to a running window's UI control channel on 127.0.0.1: connect, authenticate
// with the run's token, then one JSON-RPC call at a time.

#include "quorvant_core/result.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quorvant_cli {

using namespace std::chrono_literals;

// What a call gives instead of a result: the JSON-RPC error's code and message, or, for a
// failure of the connection itself, code 0 and the system's text.
struct CallError {
    int code = 0;
    std::string message;
    bool timed_out = false;  // code 0: no answer came in time
};

class Connection {
public:
    // Connects within `connect_timeout` and authenticates with `token`.
    static quorvant_core::Result<Connection, CallError> open(
        std::uint16_t port, std::string_view token,
        std::chrono::milliseconds connect_timeout = 5s);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Sends one request and waits up to `timeout` for its response line.
    quorvant_core::Result<nlohmann::json, CallError> call(std::string_view method,
                                                          const nlohmann::json& params,
                                                          std::chrono::milliseconds timeout = 40s);
    // The same with params given as JSON text, sent as written (line breaks, which JSON
    // allows only between tokens, become spaces). The caller has checked that it is JSON.
    quorvant_core::Result<nlohmann::json, CallError> call_text(
        std::string_view method, std::string_view params, std::chrono::milliseconds timeout = 40s);

private:
    explicit Connection(int fd) : fd_(fd) {}
    quorvant_core::Result<nlohmann::json, CallError> exchange(std::string line,
                                                              std::chrono::milliseconds timeout);
    int fd_ = -1;
    std::uint64_t next_id_ = 1;
    std::string buffered_;
};

}  // namespace quorvant_cli
