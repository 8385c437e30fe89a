// Http::download: attempts that resume a partial file beside the destination, waits that grow
// between attempts without progress, and the SHA-256 check before the file is moved into place.

#include "morvo_update/http.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"

#include "http_client.hpp"
#include "http_impl.hpp"
#include "text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

namespace morvo_update::http {

namespace {

namespace fs = std::filesystem;
using detail::Head;
using text::trim;

constexpr const char* kLog = "morvo_update::http";
// What a download of unknown size may hold: 16 GiB.
constexpr std::uint64_t kUnknownSizeLimit = 17'179'869'184ULL;
// Upper bound of one pass in Sink::body, 256 KiB: after at most this many bytes the pause and
// cancel flag is looked at again and progress is reported.
constexpr std::size_t kChunk = 262'144;
// Waits are slept in slices of this length, so a pause or cancel during a wait is noticed after
// about a tenth of a second, not at its end.
constexpr auto kStep = std::chrono::milliseconds(100);
constexpr unsigned kMaxAttemptsWithoutProgress = 8;
constexpr unsigned kLongestWait = 30;

std::string os_text(int errnum) {
    return std::generic_category().message(errnum);
}

// Paths on Linux are plain bytes and need not be UTF-8, so they are converted lossily for
// messages. The result is for reading only, never for opening a file.
std::string shown(const fs::path& p) {
    return quorvant_core::utf8::lossy(p.native());
}

// Returns the value 0 to 15, or -1 for anything that isn't a hex digit. Both cases of a letter
// give the same value, which is what makes the digest comparison case-blind.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool is_digest(std::string_view h) {
    return h.size() == 64 &&
           std::all_of(h.begin(), h.end(), [](char c) { return hex_digit(c) >= 0; });
}

// Compares digit values, so "AB" equals "ab". Two characters that aren't hex would both read as -1
// and match, so a digest must have passed is_digest first; Http::download checks the published one
// before it compares anything.
bool same_digest(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (hex_digit(a[i]) != hex_digit(b[i])) return false;
    }
    return true;
}

// An unsigned 64-bit decimal; `plus` allows a leading "+".
std::optional<std::uint64_t> read_u64(std::string_view s, bool plus) {
    s = trim(s);
    if (plus && s.starts_with('+')) s.remove_prefix(1);
    // from_chars alone would stop at the first odd character, and an empty text has no value at
    // all, so only a plain run of digits goes on.
    if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
    // Twenty digits can exceed 64 bits: 18446744073709551616 comes back as result_out_of_range and
    // is treated as unreadable, not cut down to a wrong number.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// The two parts of a Content-Range that a resume needs. For "bytes 1000-4999/5000" start is 1000
// and total 5000; the end of the range is not looked at.
struct ContentRange {
    std::uint64_t start = 0;
    std::optional<std::uint64_t> total; // none for "*"
};

// "bytes START-anything/TOTAL" or ".../*".
std::optional<ContentRange> read_content_range(std::string_view v) {
    v = trim(v);
    constexpr std::string_view kUnit = "bytes ";
    if (!v.starts_with(kUnit)) return std::nullopt;
    v.remove_prefix(kUnit.size());
    const auto dash = v.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    ContentRange out;
    const auto start = read_u64(v.substr(0, dash), true);
    if (!start) return std::nullopt;
    out.start = *start;
    const std::string_view rest = v.substr(dash + 1);
    const auto slash = rest.rfind('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view total = trim(rest.substr(slash + 1));
    // "*" is the server saying it doesn't know the total, which leaves total empty. Any other text
    // that isn't a number makes the whole header unreadable.
    if (total != "*") {
        out.total = read_u64(total, true);
        if (!out.total) return std::nullopt;
    }
    return out;
}

// How an attempt ended.
struct End {
    enum class Kind : unsigned char {
        Retry,  // a retryable failure
        Verify, // the partial file is complete: check its digest
        Stop,   // paused or cancelled
        Fatal,  // a failure that ends the download
        Again,  // start the attempt over, the count of attempts unchanged
    };
    Kind kind;
    std::string message;
    // Set when the attempt added bytes before it failed. Only run() reads it, to decide whether
    // the count of fruitless attempts starts over.
    bool progressed = false;
};

End retry(std::string message) {
    return {End::Kind::Retry, std::move(message)};
}
End fatal(std::string message) {
    return {End::Kind::Fatal, std::move(message)};
}
End stop(std::string_view message) {
    return {End::Kind::Stop, std::string(message)};
}

// Closes the descriptor when it goes out of scope; -1 means none is open. As a member of Sink it
// lives for one attempt, so the partial file is closed before run() hashes or renames it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Drives one download from first request to final rename. It keeps references to the control flag,
// the progress callback and the client, so those must outlive it. The state carried between
// attempts is the partial file itself plus two members, without_progress_ and restarted_; how far
// the download got is read from the file's size each time.
class Download {
  public:
    Download(Http::Impl& http, std::string_view address, const fs::path& destination,
             std::uint64_t size, std::string_view digest, const Control& control,
             const std::function<void(const Transfer&)>& progress)
        : http_(http), url_(address), destination_(destination), size_(size), digest_(digest),
          control_(control), progress_(progress) {
        // Destination "app.msi" with size 5000 gives "app.msi.5000.part" in the same folder.
        // Sharing the folder lets the final rename replace the destination in one step, and having
        // the size in the name keeps a release of another size from resuming these bytes.
        part_ = destination.parent_path() /
                (destination.filename().native() + "." + std::to_string(size) + ".part");
    }

    quorvant_core::Result<void, Error> run();

  private:
    class Sink;

    End attempt();
    End wait_and_check(std::uint64_t held);
    std::optional<End> flag() const {
        // Relaxed order is enough because only the flag's own value matters; no other data is
        // handed over through it.
        const std::uint8_t c = control_.load(std::memory_order_relaxed);
        if (c == kCancel) return stop(kCancelled);
        if (c == kPause) return stop(kPaused);
        return std::nullopt;
    }
    void report(Transfer::Phase phase, std::uint64_t done, std::uint64_t total) const {
        if (progress_) progress_(Transfer{phase, done, total});
    }
    // A missing file, or one that can't be examined, counts as zero bytes held, which makes the
    // next request ask for the whole file.
    std::uint64_t held() const {
        struct stat st {};
        if (::stat(part_.c_str(), &st) != 0) return 0;
        return static_cast<std::uint64_t>(st.st_size);
    }

    Http::Impl& http_;
    std::string url_;
    fs::path destination_;
    fs::path part_;
    std::uint64_t size_;
    std::string digest_;
    const Control& control_;
    const std::function<void(const Transfer&)>& progress_;
    // Failed attempts in a row without new bytes. It sets the length of the next wait and, at
    // kMaxAttemptsWithoutProgress, pauses the download.
    unsigned without_progress_ = 0;
    // Whether a checksum mismatch has already cost one full restart. It is never reset, so a
    // second mismatch ends the download.
    bool restarted_ = false;
};

// One attempt's answer: the head decides where the bytes go, the body is written as it comes.
class Download::Sink final : public detail::Sink {
  public:
    Sink(Download& d, std::uint64_t held) : d_(d), held_(held) {}

    // Set when the sink itself ended the transfer. Each callback that returns false leaves its
    // reason here, and attempt() reads it before anything the client reports.
    std::optional<End> end;
    Fd file;
    // Total size expected, from the server's headers or else from the release; 0 means neither
    // gave one.
    std::uint64_t declared = 0;
    std::uint64_t done = 0;
    // File size at which this attempt began writing. Comparing it with done tells new bytes from
    // those held before.
    std::uint64_t start = 0;

    bool head(const Head& head) override {
        end = decide(head);
        return !end;
    }

    bool body(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            if ((end = d_.flag())) return false;
            const std::size_t n = std::min(bytes.size(), kChunk);
            // Checked before the write, so the file never grows past the limit. With 900 bytes
            // done and 1000 permitted, a piece of 200 is refused whole.
            if (done + n > permitted_) {
                end = fatal(fmt::format("the server sent more than the permitted size of {} bytes",
                                        permitted_));
                return false;
            }
            // write may take fewer bytes than asked, so the rest is offered again from off, and a
            // call interrupted by a signal is simply repeated.
            for (std::size_t off = 0; off < n;) {
                const ssize_t w = ::write(file.fd, bytes.data() + off, n - off);
                if (w < 0) {
                    if (errno == EINTR) continue;
                    end = fatal(fmt::format("couldn't save the download ({}). Is the disk full?",
                                            os_text(errno)));
                    return false;
                }
                off += static_cast<std::size_t>(w);
            }
            done += n;
            bytes = bytes.subspan(n);
            d_.report(Transfer::Phase::Receiving, done, declared);
        }
        return true;
    }

    bool keep_going() override {
        end = d_.flag();
        return !end;
    }

  private:
    std::optional<End> decide(const Head& head) {
        const long status = head.status;
        const std::uint64_t size = d_.size_;
        bool append = false;
        // A 200 carries the whole file even if a range was asked for, so append stays false and
        // the bytes already held are truncated away. A length that is absent, unreadable or zero
        // falls back to the size from the release.
        if (status == 200) {
            const auto length = head.header("content-length");
            const auto n = length ? read_u64(*length, false) : std::nullopt;
            declared = n && *n != 0 ? *n : size;
        } else if (status == 206) {
            const auto text = head.header("content-range");
            const auto range = text ? read_content_range(*text) : std::nullopt;
            if (!range) return retry("the server sent an unreadable partial response");
            declared = range->total.value_or(size);
            append = range->start == held_;
        } else if (status == 401 || status == 403) {
            return retry(fmt::format("the server refused the download (HTTP {})", status));
        } else if (status == 404 || status == 410) {
            // Waiting can't bring a removed file back, so this ends the download, unlike the other
            // refusals, which are tried again.
            return fatal("the file is no longer on the release page");
        } else if (status == 416 && held_ > 0) {
            // The server has nothing beyond the bytes held, so the file may already be complete.
            // The digest decides: if it doesn't match, run() deletes the file and starts over.
            return End{End::Kind::Verify, {}};
        } else {
            return retry(fmt::format("HTTP {}", status));
        }
        // A size of 0 means the release lists none, and then there is nothing to compare with.
        if (size > 0 && declared != size) {
            return fatal(fmt::format("the server offered {} bytes, but the release lists {}",
                                     declared, size));
        }
        // A release file is taken byte for byte: a coding the client would have to undo could
        // hide what the checksum covers.
        if (head.has("content-encoding")) {
            const std::string_view coding = head.header("content-encoding").value_or("");
            if (!text::iequals(coding, "identity")) {
                return fatal(fmt::format(
                    "unexpected Content-Encoding '{}' on binary artifact download", coding));
            }
        }
        // A known size is also the limit for the body; the 16 GiB cap applies only when neither
        // the server nor the release gave one.
        permitted_ = declared != 0 ? declared : kUnknownSizeLimit;
        if (append && held_ > permitted_) {
            return fatal(
                fmt::format("the download exceeds the permitted size of {} bytes", permitted_));
        }
        // Opened only after all checks on the headers, because O_TRUNC would otherwise destroy a
        // resumable file for an answer that is then rejected.
        file.fd = ::open(d_.part_.c_str(),
                         O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
        if (file.fd < 0)
            return fatal(fmt::format("couldn't save the download ({})", os_text(errno)));
        done = append ? held_ : 0;
        start = done;
        d_.report(Transfer::Phase::Receiving, done, declared);
        return std::nullopt;
    }

    Download& d_;
    std::uint64_t held_;
    std::uint64_t permitted_ = 0;
};

// Sleeps before a further attempt. Again means here that the wait ran its course and attempt() may
// go on; any other result is a pause or cancel to be passed up. Must be called with
// without_progress_ at 1 or more, since one is subtracted from it.
End Download::wait_and_check(std::uint64_t held) {
    report(Transfer::Phase::Waiting, held, size_);
    // Counts 1 to 7 give 1, 2, 4, 8, 16, 30 and 30 seconds. The shift stops at 5, where 32 is cut
    // to 30.
    const unsigned seconds = std::min(1u << std::min(without_progress_ - 1, 5u), kLongestWait);
    for (unsigned step = 0; step < seconds * 10; ++step) {
        http_.sleep(kStep);
        if (auto e = flag()) return std::move(*e);
    }
    return End{End::Kind::Again, {}};
}

End Download::attempt() {
    if (auto e = flag()) return std::move(*e);
    const std::uint64_t have = held();
    if (without_progress_ >= kMaxAttemptsWithoutProgress) {
        QV_LOG_WARN(kLog, "{}: no progress after {} attempts; pausing", url_, without_progress_);
        // Giving up is reported as a pause, not a failure, so the partial file stays and a later
        // call can resume it.
        return stop(kPaused);
    }
    if (without_progress_ >= 1) {
        End waited = wait_and_check(have);
        if (waited.kind != End::Kind::Again) return waited;
    }
    if (size_ > 0) {
        // All bytes are on disk, perhaps from an earlier call, so no request is needed and only
        // the digest is left to check.
        if (have == size_) return End{End::Kind::Verify, {}};
        // More bytes than the release lists can't be a prefix of it. The file is dropped and the
        // attempt begins again with nothing held.
        if (have > size_) {
            std::error_code ec;
            fs::remove(part_, ec);
            if (ec) return fatal(fmt::format("couldn't save the download ({})", ec.message()));
            return End{End::Kind::Again, {}};
        }
    }
    std::vector<std::string> headers{"Accept-Encoding: identity"};
    // With 1000 bytes held this asks for "bytes=1000-", everything from the first missing byte on.
    if (have > 0) headers.push_back(fmt::format("Range: bytes={}-", have));
    Sink sink(*this, have);
    const auto setup = is_loopback(url_) ? detail::Setup::LocalFiles : detail::Setup::Files;
    const detail::Outcome out = http_.client.get(setup, url_, headers, sink);
    // Must come before the checks on out: a transfer the sink cut short should end with the sink's
    // reason, not be taken for a dropped connection and retried.
    if (sink.end) return std::move(*sink.end);
    if (out.refused) return fatal(*out.failure);
    if (!out.answered) return retry("couldn't connect: " + out.failure.value_or("no answer"));
    if (out.failure) {
        (void)::fsync(sink.file.fd);
        End e = retry("the connection dropped: " + *out.failure);
        // Bytes that arrived before the drop stay in the partial file, and the next attempt
        // resumes after them.
        e.progressed = sink.done > sink.start;
        return e;
    }
    // The data must reach the disk before run() verifies and renames the file. After a dropped
    // connection a failed flush is ignored, as that file is not yet being installed.
    if (::fsync(sink.file.fd) != 0)
        return fatal(fmt::format("couldn't save the download ({})", os_text(errno)));
    // Without a declared size the end of the body is the only sign of completion, so the digest
    // has to tell whether the file is whole.
    if (sink.declared == 0 || sink.done >= sink.declared) return End{End::Kind::Verify, {}};
    End e = retry(
        fmt::format("the connection closed early ({} of {} bytes)", sink.done, sink.declared));
    e.progressed = sink.done > sink.start;
    return e;
}

quorvant_core::Result<void, Error> Download::run() {
    End end{End::Kind::Fatal, {}};
    // A break inside the switch leaves only the switch, so finished is what ends the loop. Again
    // and a first checksum mismatch leave it false and lead to another attempt.
    for (bool finished = false; !finished;) {
        end = attempt();
        switch (end.kind) {
        case End::Kind::Again:
            break;
        case End::Kind::Retry:
            QV_LOG_INFO(kLog, "{}: {}; retrying", url_, end.message);
            // Progress sets the count to 1, not 0, so even then the next attempt waits one second.
            // A large file over a poor line can go on as long as each attempt adds bytes.
            without_progress_ = end.progressed ? 1 : without_progress_ + 1;
            break;
        case End::Kind::Verify: {
            const auto got = sha256_file(part_);
            if (got && same_digest(*got, digest_)) {
                // Hashing a large file takes time, so the flag is read once more: a pause or
                // cancel given meanwhile still keeps the file from being moved into place.
                if (auto e = flag()) {
                    end = std::move(*e);
                    finished = true;
                    break;
                }
                std::error_code ec;
                fs::rename(part_, destination_, ec);
                if (ec) {
                    end = fatal(fmt::format("couldn't save the download ({})", ec.message()));
                    finished = true;
                    break;
                }
                return {};
            }
            std::error_code ignored;
            // A digest that can't be computed is handled like a wrong one. The file must go, or
            // the next attempt would resume or verify the same bad bytes.
            fs::remove(part_, ignored);
            if (restarted_) {
                end = fatal("the download doesn't match its published checksum, so it wasn't "
                            "installed");
                finished = true;
                break;
            }
            restarted_ = true;
            QV_LOG_WARN(kLog, "checksum mismatch for {}; downloading again from the start", url_);
            break;
        }
        case End::Kind::Stop:
        case End::Kind::Fatal:
            finished = true;
            break;
        }
    }
    // Pause and cancel share Kind::Stop and differ only in the message. Cancel deletes the partial
    // file; pause keeps it for resuming.
    if (end.kind == End::Kind::Stop && end.message == kCancelled) {
        std::error_code ignored;
        fs::remove(part_, ignored);
        return std::unexpected(std::string(kCancelled));
    }
    if (end.kind == End::Kind::Stop) return std::unexpected(std::string(kPaused));
    QV_LOG_WARN(kLog, "download of {} failed: {}", url_, end.message);
    return std::unexpected(std::move(end.message));
}

} // namespace

quorvant_core::Result<void, Error>
Http::download(std::string_view address, const fs::path& destination, std::uint64_t expected_size,
               std::string_view sha256, const Control& control,
               const std::function<void(const Transfer&)>& progress) {
    // Comes before any work on disk or network, since without a valid digest no download could
    // ever be accepted.
    if (!is_digest(sha256)) {
        return std::unexpected(std::string(
            "the release publishes no valid checksum for this file, so it wasn't downloaded"));
    }
    const fs::path folder = destination.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec)
            return std::unexpected(
                fmt::format("couldn't create {} ({})", shown(folder), ec.message()));
    }
    // A destination that already holds the release is kept, and dated as if just downloaded.
    struct stat st {};
    // If any step here fails, or the digest differs, control falls through to an ordinary
    // download, whose rename then replaces the old file.
    if (::stat(destination.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const int fd = ::open(destination.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            const bool touched = ::futimens(fd, nullptr) == 0;
            if (::close(fd) == 0 && touched) {
                const auto got = sha256_file(destination);
                if (got && same_digest(*got, sha256)) {
                    if (progress)
                        progress(
                            Transfer{Transfer::Phase::Receiving, expected_size, expected_size});
                    return {};
                }
            }
        }
    }
    Download run(*impl_, address, destination, expected_size, sha256, control, progress);
    return run.run();
}

} // namespace morvo_update::http
