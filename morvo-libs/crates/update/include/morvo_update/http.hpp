#pragma once
// The updater's only way onto the network: calls of the release service's API, fetches of small
// text files, and downloads of release files with resume, size limits and SHA-256 verification.
// Every server certificate is verified (peer and host name); redirects are followed at most 10
// in a row and only to https; no request carries a credential of the updater's own.

#include "quorvant_core/result.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvo_update::http {

// Errors are ready-to-show English sentences.
using Error = std::string;

// The answer to an API call.
struct ApiAnswer {
    enum class Kind : unsigned char {
        Text,        // status 200; `text` holds the body
        NotModified, // status 304
        NotFound,    // status 404
        RateLimited, // the service's request limit was reached
    };
    Kind kind = Kind::Text;
    std::string text;
    bool operator==(const ApiAnswer&) const = default;
};

// One progress report of a download.
struct Transfer {
    enum class Phase : unsigned char {
        Receiving, // bytes are arriving, or the file is complete
        Waiting,   // the download waits before its next attempt
    };
    Phase phase = Phase::Receiving;
    std::uint64_t done = 0;  // bytes of the file held so far
    std::uint64_t total = 0; // the file's size as far as known; 0 when not known
    bool operator==(const Transfer&) const = default;
};

// The download control flag, shared with the thread that started the download, which may change
// it at any time; the download only reads it.
using Control = std::atomic<std::uint8_t>;
inline constexpr std::uint8_t kRun = 0;
inline constexpr std::uint8_t kPause = 1;
inline constexpr std::uint8_t kCancel = 2;

// What a download returns when the control flag (or eight attempts in a row without progress)
// stopped it.
inline constexpr std::string_view kPaused = "paused";
inline constexpr std::string_view kCancelled = "cancelled";

// Most bytes a text answer may hold.
inline constexpr std::size_t kTextLimit = 4'194'304;

class Http {
  public:
    // Stand-ins that only tests set: a PEM file of trusted certificates in place of the system's
    // trust store (verification stays on), the sleep of a download's waits between attempts,
    // called once for each 100-ms step, and a shorter time than 60 s for a download's answer
    // to arrive.
    struct Testing {
        std::string trust_file;
        std::function<void(std::chrono::milliseconds)> sleep;
        std::optional<std::chrono::milliseconds> head_limit;
    };

    // Chooses the proxy once (proxy::pick) and prepares the four connection setups; never fails.
    // The updater passes the application's name followed by "/Update".
    explicit Http(std::string_view user_agent);
    Http(std::string_view user_agent, Testing testing);
    ~Http();
    Http(Http&&) noexcept;
    Http& operator=(Http&&) noexcept;

    // A GET of the release service's API. Blocks the calling thread (at most 20 s).
    quorvant_core::Result<ApiAnswer, Error> get_api(std::string_view address);
    // A GET of a small text file; none when the server answers 404. Loopback addresses of the
    // form `is_loopback` accepts are fetched directly, whatever the proxy.
    quorvant_core::Result<std::optional<std::string>, Error> get_text(std::string_view address);
    // Downloads `address` to `destination`, resuming the partial file
    // "{destination}.{expected_size}.part" beside it, and moves it into place once its SHA-256
    // equals `sha256` (64 hexadecimal digits). `expected_size` 0 means not known. `progress`
    // runs on the calling thread. Fails with kPaused or kCancelled when `control` stopped it
    // (cancel deletes the partial file, pause keeps it), else with a sentence for the user.
    quorvant_core::Result<void, Error>
    download(std::string_view address, const std::filesystem::path& destination,
             std::uint64_t expected_size, std::string_view sha256, const Control& control,
             const std::function<void(const Transfer&)>& progress);

    // The library's own: the client and the waits' sleep.
    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// True exactly for "http://" addresses to localhost, 127.0.0.1 or [::1] with a decimal port
// (0 to 65535, a leading "+" allowed).
bool is_loopback(std::string_view address);

// The address's authority with its port: the text after the first "://" up to the next "/"; an
// address without "://" whole.
std::string host(std::string_view address);

// The file's SHA-256 as 64 lower-case hexadecimal digits; "couldn't read {path} ({e})".
quorvant_core::Result<std::string, Error> sha256_file(const std::filesystem::path& path);

// Lower-case hexadecimal, two digits a byte.
std::string hex(std::span<const std::uint8_t> bytes);

// A text answer's body as the client received it: at most kTextLimit + 1 bytes of it, after any
// content coding was undone, and the description of the read failure that ended it, if any.
struct Body {
    std::string bytes;
    std::optional<std::string> failure;
};

// The body as text: the read failure's description; "stream did not contain valid UTF-8"; "the
// answer is larger than 4194304 bytes"; else the text.
quorvant_core::Result<std::string, Error> read_text_capped(Body body);

} // namespace morvo_update::http
