/*
 * Lets a new launch pass its files and view options to a window that is already running, over a
 * Unix socket, or become the listener itself. elect takes a lock, tries to send, and binds the
 * socket only if nobody acknowledges. The listener reads a request up to end of stream, decodes
 * it, delivers it and then answers. Both ends check that the peer has the same user id.
 */
#include "quorvant/hand_off.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_crypt/digest.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quorvant::hand_off {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kTarget = "quorvant::hand_off";
constexpr std::string_view kHeader = "quorvant-open 1\n";
constexpr std::string_view kAck = "ok\n";
// How long the listener gives one launch to send its request.
constexpr auto kReadLimit = 2s;

enum Tag : char { kFile = 'F', kName = 'N', kValue = 'V', kEnd = 'E' };

// Writes the tag, the length as four bytes with the lowest first, then the bytes. A length of 300
// is stored as 2c 01 00 00.
void put_field(std::string& out, char tag, std::string_view bytes) {
    out.push_back(tag);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out.append(bytes);
}

std::string display(const fs::path& p) { return quorvant_core::utf8::lossy(p.native()); }

// A folder this user owns, entered by nobody else and writable by nobody else.
std::optional<std::string> private_folder_problem(const fs::path& dir, bool exact_mode) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link under this name fails the folder test below
    // instead of leading elsewhere.
    if (::lstat(dir.c_str(), &st) != 0) {
        return fmt::format("{}: {}", display(dir), std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) return fmt::format("{} is not a folder", display(dir));
    if (st.st_uid != ::getuid()) return fmt::format("{} belongs to another user", display(dir));
    // The looser test looks only at group and other bits, so 01700 passes it; the exact one
    // demands 0700 and nothing else.
    if (exact_mode ? (st.st_mode & 07777) != 0700 : (st.st_mode & 0077) != 0) {
        return fmt::format("{} can be entered by other users", display(dir));
    }
    return std::nullopt;
}

void set_timeout(int fd, int option, std::chrono::milliseconds left) {
    // A zero timeout would mean waiting without limit, so the least value is one millisecond. 1500
    // ms becomes 1 second and 500000 microseconds.
    if (left < 1ms) left = 1ms;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(left.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((left.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

bool peer_is_us(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred &&
           cred.uid == ::getuid();
}

bool fill_address(const fs::path& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    const std::string& p = path.native();
    // An equal length is refused too, because the zeroed address must keep one byte as terminator.
    // On Linux that allows 107 bytes.
    if (p.empty() || p.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, p.data(), p.size());
    return true;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error return; without it SIGPIPE could end the
        // process.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads until the peer closes its sending side, the limit is passed or the deadline comes.
std::optional<std::string> read_request(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + kReadLimit;
    std::string in;
    char buf[16384];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is worked out anew for each read, so a sender that trickles bytes cannot
        // stretch the total limit.
        if (left <= 0ms) return std::nullopt;
        set_timeout(fd, SO_RCVTIMEO, left);
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return in;
        // The size is checked before appending, so the buffer does not grow past the limit. An
        // early end of stream still returns the bytes, and decode decides whether they form a
        // whole request.
        if (in.size() + static_cast<std::size_t>(n) > kMaxRequestBytes) return std::nullopt;
        in.append(buf, static_cast<std::size_t>(n));
    }
}

// Holds an advisory lock on a file beside the socket for as long as it lives.
class ElectionLock {
public:
    explicit ElectionLock(const fs::path& socket) {
        fs::path lock = socket;
        lock.replace_extension(".lock");
        // Close-on-exec matters here: a child process that inherited the descriptor would keep the
        // lock after this object is gone.
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) return;
        // A launch holds the lock only while it hands off or binds, well under this.
        for (int i = 0; i < 100; ++i) {
            // The non-blocking attempt is repeated 100 times with 30 ms pauses, so waiting ends
            // after about three seconds with held_ still false.
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                held_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            std::this_thread::sleep_for(30ms);
        }
    }
    ~ElectionLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    ElectionLock(const ElectionLock&) = delete;
    ElectionLock& operator=(const ElectionLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

}  // namespace

// Layout is the header, the fields and an end tag. A request with the single file "/a" takes 16 +
// 1 + 4 + 2 + 1 = 24 bytes.
std::string encode(const Request& request) {
    std::string out(kHeader);
    for (const auto& f : request.files) put_field(out, kFile, f);
    for (const auto& [name, value] : request.options) {
        put_field(out, kName, name);
        put_field(out, kValue, value);
    }
    out.push_back(kEnd);
    return out;
}

// Strict inverse of encode: a wrong header, unknown tag, cut-off field or missing end tag rejects
// the whole request, so no partial one is delivered.
std::optional<Request> decode(std::string_view bytes) {
    if (bytes.size() > kMaxRequestBytes || !bytes.starts_with(kHeader)) return std::nullopt;
    bytes.remove_prefix(kHeader.size());
    Request r;
    // Holds an option name until its value arrives. While it is set, only a value field is
    // accepted.
    std::optional<std::string> name;
    std::size_t fields = 0;
    while (true) {
        if (bytes.empty()) return std::nullopt;
        const char tag = bytes.front();
        bytes.remove_prefix(1);
        if (tag == kEnd) {
            // The end tag must be the last byte, and no name may still be waiting for its value.
            if (!bytes.empty() || name) return std::nullopt;
            return r;
        }
        // Each tagged field counts towards the limit, so one option uses up two.
        if (bytes.size() < 4 || ++fields > kMaxFields) return std::nullopt;
        std::uint32_t n = 0;
        for (int i = 0; i < 4; ++i) {
            // The cast to unsigned char prevents sign extension; a byte of 0x80 would otherwise
            // set all the higher bits of the length.
            n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        }
        bytes.remove_prefix(4);
        // The claimed length is compared with what is left before anything is copied.
        if (n > bytes.size()) return std::nullopt;
        std::string value(bytes.substr(0, n));
        bytes.remove_prefix(n);
        switch (tag) {
        case kFile:
            if (name) return std::nullopt;
            r.files.push_back(std::move(value));
            break;
        case kName:
            if (name) return std::nullopt;
            name = std::move(value);
            break;
        case kValue:
            if (!name) return std::nullopt;
            r.options.emplace_back(std::move(*name), std::move(value));
            name.reset();
            break;
        default:
            return std::nullopt;
        }
    }
}

// Prefers XDG_RUNTIME_DIR when it is absolute and private, and otherwise falls back to a folder
// named after the user id under TMPDIR or /tmp.
quorvant_core::Result<fs::path, std::string> runtime_dir() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        if (!private_folder_problem(xdg, false)) return fs::path(xdg);
    }
    fs::path tmp = "/tmp";
    if (const char* t = std::getenv("TMPDIR"); t && *t == '/') tmp = t;
    fs::path dir = tmp / fmt::format("quorvant-{}", ::getuid());
    // An existing folder is no error here, since the check that follows looks at owner, type and
    // mode whoever created it.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(fmt::format("{}: {}", display(dir), std::strerror(errno)));
    }
    if (auto problem = private_folder_problem(dir, true)) return std::unexpected(*problem);
    return dir;
}

// Names the socket after a hash of the settings path, so launches with different settings folders
// do not meet. The path is hashed as text, so two spellings of one folder give two sockets.
std::optional<fs::path> socket_path(const fs::path& runtime, const fs::path& settings) {
    const std::string& s = settings.native();
    auto sum = quorvant_crypt::sha256(
        {std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size())});
    std::string hex;
    // Eight bytes give 16 hex digits and a file name of 30 characters, which keeps the path short
    // enough for most runtime folders.
    for (std::size_t i = 0; i < 8; ++i) hex += fmt::format("{:02x}", sum.data()[i]);
    fs::path path = runtime / fmt::format("quorvant-{}.sock", hex);
    sockaddr_un addr{};
    if (!fill_address(path, addr)) return std::nullopt;
    return path;
}

Listener::Listener(fs::path path, int fd, Deliver deliver)
    : path_(std::move(path)), fd_(fd), deliver_(std::move(deliver)) {
    // Remembers which file on disk is ours, so that stop can tell it from a successor's socket at
    // the same path.
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
    }
    // The thread starts last because run uses the descriptor and the callback.
    thread_ = std::thread([this] { run(); });
}

// The caller must already know that nobody answers on this path, as elect finds out under its
// lock. An existing socket file is replaced here without asking whether it is still served.
quorvant_core::Result<std::unique_ptr<Listener>, std::string> Listener::listen(const fs::path& path,
                                                                              Deliver deliver) {
    sockaddr_un addr{};
    if (!fill_address(path, addr)) {
        return std::unexpected(fmt::format("{} is too long for a socket", display(path)));
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(fmt::format("socket: {}", std::strerror(errno)));
    // The socket file lives in a folder only we can write, so a file there that nobody listens
    // on is a copy's that ended without removing it.
    const mode_t old = ::umask(0177);
    int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    if (bound != 0 && errno == EADDRINUSE) {
        struct stat st {};
        // Only a socket is removed; any other file stays, and the second bind then reports the
        // conflict.
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(path.c_str());
        bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    const int bind_errno = errno;
    ::umask(old);
    if (bound != 0 || ::listen(fd, 16) != 0) {
        const int e = bound != 0 ? bind_errno : errno;
        ::close(fd);
        return std::unexpected(fmt::format("{}: {}", display(path), std::strerror(e)));
    }
    return std::unique_ptr<Listener>(new Listener(path, fd, std::move(deliver)));
}

Listener::~Listener() {
    stop();
    // The descriptor is closed after the join because the thread still uses it in accept. The
    // callback must not wait for the thread running this destructor, or the join would not return.
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
}

void Listener::stop() {
    // The exchange lets only the first call do the work, so the destructor may follow an explicit
    // stop.
    if (stopped_.exchange(true)) return;
    // Wakes the accept below; later launches find no listener and take over.
    ::shutdown(fd_, SHUT_RDWR);
    struct stat st {};
    // A new launch may have bound its own socket here in the meantime; the device and inode
    // comparison keeps us from deleting that one.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
        ::unlink(path_.c_str());
    }
}

void Listener::run() {
    quorvant_core::log::set_thread_name("quorvant-handoff");
    pthread_setname_np(pthread_self(), "quorvant-handoff");
    while (!stopped_.load()) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
            // These two errors concern a single call or connection, so accepting goes on at once.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (stopped_.load()) return;
            // Out of descriptors or memory: wait a little instead of spinning.
            std::this_thread::sleep_for(100ms);
            continue;
        }
        try {
            if (!peer_is_us(c)) {
                QV_LOG_WARN(kTarget, "refused a connection from another user");
            } else if (auto bytes = read_request(c)) {
                if (auto request = decode(*bytes)) {
                    QV_LOG_INFO(kTarget, "a new launch hands over files ({}) and view options ({})",
                                request->files.size(), request->options.size());
                    // The answer is sent only once the callback has taken the request. Without it
                    // the sender counts the hand-off as failed and goes its own way.
                    if (!stopped_.load() && deliver_(std::move(*request))) {
                        set_timeout(c, SO_SNDTIMEO, 1s);
                        write_all(c, kAck);
                    }
                } else {
                    QV_LOG_WARN(kTarget, "ignored a hand-off that is not a whole request");
                }
            }
        } catch (...) {
            // Out of memory while taking one request: that launch opens its own window.
        }
        ::close(c);
    }
}

// True means the listener acknowledged the request. No socket, a foreign peer, a refusal and a
// timeout all give false.
bool send(const fs::path& path, const Request& request, std::chrono::milliseconds wait) {
    sockaddr_un addr{};
    if (!fill_address(path, addr)) return false;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool ok = false;
    set_timeout(fd, SO_SNDTIMEO, wait);
    // The order matters: the peer is checked before any file name is sent, and closing the sending
    // side marks the end of the request. Without that, the listener would read until its limit and
    // drop it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
        peer_is_us(fd) && write_all(fd, encode(request)) && ::shutdown(fd, SHUT_WR) == 0) {
        std::string in;
        char buf[16];
        while (in.size() < kAck.size()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left <= 0ms) break;
            set_timeout(fd, SO_RCVTIMEO, left);
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0 && errno == EINTR) continue;
            // End of stream here means the listener closed the connection without acknowledging.
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
        }
        ok = in == kAck;
    }
    ::close(fd);
    return ok;
}

// Ends in one of three ways: the request was handed off, this process has a listener, or problem
// says why neither worked.
Election elect(const fs::path& path, const Request& request, Listener::Deliver deliver,
               std::chrono::milliseconds wait) {
    Election e;
    // Held until the function returns, across both the send and the bind. Otherwise two launches
    // could each find nobody listening, and the second would replace the socket of the first.
    ElectionLock lock(path);
    if (!lock.held()) {
        e.problem = fmt::format("another launch holds {}", display(path));
        return e;
    }
    if (send(path, request, wait)) {
        e.handed_off = true;
        return e;
    }
    auto listener = Listener::listen(path, std::move(deliver));
    if (!listener) {
        e.problem = listener.error();
        return e;
    }
    // The socket is already listening at this point, so the next launch to get the lock can
    // connect.
    e.listener = std::move(*listener);
    return e;
}

}  // namespace quorvant::hand_off
