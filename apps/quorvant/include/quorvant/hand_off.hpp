#pragma once
// One running copy per user and settings folder. A launch first asks the copy that already runs
// on the same settings folder to open its files (and apply its view options); when none answers,
// it becomes that copy and listens for later launches itself.
//
// The meeting point is a Unix-domain socket in a folder only this user can enter: the session's
// runtime folder, or a private folder of our own in the temporary folder. Its name carries a
// digest of the settings folder, so launches with another home or portable folder never meet.
// Both ends check the other's user id through the socket's peer credentials.

#include "quorvant_core/result.hpp"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace quorvant::hand_off {

// What a launch hands to the running copy: absolute file paths (bytes as the system gave
// them) and the view options in command-line order.
struct Request {
    std::vector<std::string> files;
    std::vector<std::pair<std::string, std::string>> options;
    bool operator==(const Request&) const = default;
};

// The wire form: a header line, then length-prefixed fields, then an end mark.
std::string encode(const Request& request);
// None for anything that is not exactly one whole request within the limits below.
std::optional<Request> decode(std::string_view bytes);

// A request larger than this is refused by both ends.
inline constexpr std::size_t kMaxRequestBytes = 16u << 20;
inline constexpr std::size_t kMaxFields = 8192;

// The folder that holds the socket: $XDG_RUNTIME_DIR when it is an absolute folder of this user
// that nobody else can write, else "quorvant-<uid>" in $TMPDIR (else the system's temporary
// folder), made with mode 0700 and used only while it is a real folder (not a link) of this
// user with exactly that mode. The error says why no folder is safe.
quorvant_core::Result<std::filesystem::path, std::string> runtime_dir();

// "<folder>/quorvant-<16 hex digits>.sock" for the settings folder; none when the path would
// not fit a Unix socket's address.
std::optional<std::filesystem::path> socket_path(const std::filesystem::path& runtime,
                                                 const std::filesystem::path& settings);

// Takes requests from later launches on a thread of its own ("quorvant-handoff"). `deliver`
// runs on that thread and answers whether the request was taken; only a taken request is
// acknowledged, so a launch meeting a copy on its way out becomes the running copy itself.
class Listener {
public:
    using Deliver = std::function<bool(Request)>;
    // Binds and listens at `path`, replacing a socket file nobody listens on. Call it only
    // under the election's lock (elect does).
    static quorvant_core::Result<std::unique_ptr<Listener>, std::string> listen(
        const std::filesystem::path& path, Deliver deliver);
    ~Listener();  // stops listening and waits for the thread
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    // Stops taking connections and removes the socket file while it is still ours. Any thread;
    // later calls do nothing.
    void stop();
    const std::filesystem::path& path() const { return path_; }

private:
    Listener(std::filesystem::path path, int fd, Deliver deliver);
    void run();

    std::filesystem::path path_;
    int fd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    Deliver deliver_;
    std::atomic<bool> stopped_{false};
    std::thread thread_;
};

// Sends the request to the copy listening at `path`; true once that copy acknowledged it
// within `wait`. False when nobody listens, the peer is another user, or no acknowledgement
// came in time.
bool send(const std::filesystem::path& path, const Request& request,
          std::chrono::milliseconds wait = std::chrono::seconds(1));

// What a launch is to do after the election.
struct Election {
    bool handed_off = false;             // exit: the running copy has the files
    std::unique_ptr<Listener> listener;  // set when this launch is now the running copy
    std::optional<std::string> problem;  // why it neither handed off nor listens
};

// Under an advisory lock beside the socket: hands the request to the running copy, or, when
// none takes it, becomes the running copy. Two launches at once cannot both listen.
Election elect(const std::filesystem::path& path, const Request& request,
               Listener::Deliver deliver,
               std::chrono::milliseconds wait = std::chrono::seconds(1));

}  // namespace quorvant::hand_off
