#pragma once
// The HTTP client under morvo_update::http: four prepared libcurl setups and one request at a
// time through them, with the answer's head and body handed to a sink as they arrive.

#include "morvo_update/proxy.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvo_update::http::detail {

// The four setups, each with its own proxy and time limits.
enum class Setup : unsigned char {
    Api,        // the chosen proxy; 20 s for the whole request; text answers decoded
    Files,      // the chosen proxy; 20 s to connect, 60 s for the head, a 300-s stall limit
    Local,      // no proxy; 20 s for the whole request, 5 s to connect; text answers decoded
    LocalFiles, // no proxy; as Files
};

// The head of the final answer (after any redirects).
struct Head {
    long status = 0;
    // Header names in lower case, values without the white space around them, in order.
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of that name (lower case), when its value is only visible ASCII
    // characters, spaces and tabs; any other value counts as absent.
    std::optional<std::string_view> header(std::string_view name) const;
    // Whether any header of that name was sent, readable or not.
    bool has(std::string_view name) const;
};

// Receives one answer. Each call returning false stops the transfer.
class Sink {
  public:
    virtual ~Sink() = default;
    // Once, when the final head is complete (or at the end, for an answer with no body).
    virtual bool head(const Head& head) = 0;
    // Body bytes in the order they arrive, in pieces of at most the setup's buffer.
    virtual bool body(std::span<const char> bytes) = 0;
    // Asked at least every 50 ms while the transfer runs.
    virtual bool keep_going() { return true; }
};

struct Outcome {
    // The final head arrived (and went to the sink).
    bool answered = false;
    // A sink's call returned false.
    bool stopped = false;
    // What ended the transfer early, as the client describes it: no answer, or a failure while
    // the body was read. None when it completed or a sink stopped it.
    std::optional<std::string> failure;
    // The failure is one that no later attempt can mend: the address, or one it was redirected
    // to, isn't of a protocol the setup fetches, or the redirects went past their limit.
    bool refused = false;
};

class Client {
  public:
    // The time the files setups allow for the head of an answer.
    static constexpr std::chrono::milliseconds kHeadLimit{60'000};

    // `trust_file`, when not empty, replaces the system's trusted certificates, and `head_limit`
    // the files setups' time for the head (tests only).
    Client(std::string_view user_agent, const std::optional<proxy::Proxy>& proxy,
           const std::string& trust_file, std::chrono::milliseconds head_limit = kHeadLimit);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // One GET of `url` through `setup` with the extra header lines given ("Name: value").
    // Blocks until the answer is complete, failed or stopped.
    Outcome get(Setup setup, const std::string& url, std::span<const std::string> headers,
                Sink& sink);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace morvo_update::http::detail
