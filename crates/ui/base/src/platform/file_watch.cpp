/*
 * Notices when watched files change on disk and hands over the new bytes of finished PDFs. The
 * owner sends lists of files through a channel; WatchThread gives the newest to its Watcher, which
 * compares file stamps on each pass and reads a version once its stamp has held for two passes.
 * Changes go into a shared list, followed by a repaint request. FileWatch keeps the owner's record
 * of which stamp and generation belong to each document, and can check directly whether the disk
 * differs from the bytes held.
 */
#include "quorvant_ui/platform/file_watch.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/platform/open_worker.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::platform::file_watch {
namespace {

constexpr const char* kFileWatchLog = "quorvant_ui::platform::file_watch";
constexpr std::size_t kTailBytes = 1024;
// A full read goes in pieces of this size, so that quitting cuts it short quickly.
constexpr std::size_t kReadPiece = std::size_t{4} << 20;

std::optional<Stamp> from_statx(const struct statx& sx) {
    // Directories, pipes and devices get no stamp, so the rest of the code treats them like a
    // missing file.
    if ((sx.stx_mask & STATX_TYPE) == 0 || !S_ISREG(sx.stx_mode)) return std::nullopt;
    Stamp s;
    s.device = static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
    s.inode = sx.stx_ino;
    // A file system may not supply every time. The fields are filled only when the mask says the
    // kernel did so.
    if (sx.stx_mask & STATX_CTIME) {
        s.changed_s = sx.stx_ctime.tv_sec;
        s.changed_ns = sx.stx_ctime.tv_nsec;
    }
    s.size = sx.stx_size;
    if (sx.stx_mask & STATX_MTIME) {
        s.modified_s = sx.stx_mtime.tv_sec;
        s.modified_ns = sx.stx_mtime.tv_nsec;
    }
    return s;
}

// Reads exactly `n` bytes at `offset`; false on a short read or an error.
bool read_at(int fd, std::uint8_t* out, std::size_t n, std::uint64_t offset) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(offset));
        // A signal interrupted the call before anything was read, so the same piece is asked for
        // again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const auto g = static_cast<std::size_t>(got);
        out += g;
        n -= g;
        offset += g;
    }
    return true;
}

// Closes the descriptor on every return path of read_version. Copying is disabled because two
// owners would close the same number twice, perhaps after it had been reused.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// What reading a settled version gave.
struct Read {
    enum class Kind : std::uint8_t {
        Complete,    // the bytes of the version
        Incomplete,  // not a whole PDF, or too large to hold: accepted, not reported
        Retry,       // raced with a writer or failed: tried again on a later pass
    };
    Kind kind = Kind::Retry;
    Bytes bytes;
};

// Reads the version that expected describes, and no other. The stamp is compared on the open
// descriptor before reading and on the path afterwards, so bytes mixed from two versions are not
// returned as Complete. An early return of {} means Retry, also when stop cuts the read short.
Read read_version(const std::string& path, const Stamp& expected, const std::atomic<bool>* stop) {
    // Non-blocking, so that a named pipe put in the file's place cannot hold the thread; the
    // stamp check below refuses it anyway.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return {};
    if (Stamp::of(fd.get()) != expected) return {};
    const std::uint64_t size = expected.size;
    // Looks at the end before reading the whole file: 1500 bytes give a read of 1024 at offset
    // 476, and 300 bytes give all 300 at offset 0.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, kTailBytes));
    std::array<std::uint8_t, kTailBytes> tail{};
    if (!read_at(fd.get(), tail.data(), n, size - n)) return {};
    if (!ends_like_pdf(std::span<const std::uint8_t>(tail.data(), n))) {
        return {Read::Kind::Incomplete, nullptr};
    }
    // A file larger than any document the window opens is never held in memory.
    if (size > app::files::kMaxReadBytes) return {Read::Kind::Incomplete, nullptr};
    std::vector<std::uint8_t> data;
    try {
        data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        // Counts as settled, like a file that is too large; trying the same version again on each
        // pass would keep failing.
        return {Read::Kind::Incomplete, nullptr};
    }
    for (std::uint64_t at = 0; at < size;) {
        if (stop && stop->load(std::memory_order_relaxed)) return {};
        // A file of 10 MiB is read as 4, 4 and 2 MiB, with a look at stop before each piece.
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, kReadPiece));
        if (!read_at(fd.get(), data.data() + at, piece, at)) return {};
        at += piece;
    }
    // Exactly `size` bytes: one more means the file grew while it was read.
    std::uint8_t extra = 0;
    if (::pread(fd.get(), &extra, 1, static_cast<off_t>(size)) != 0) return {};
    // Asks the path, not the descriptor: a file renamed over this one leaves the open descriptor
    // on the old inode with its stamp unchanged.
    if (Stamp::at(path) != expected) return {};
    return {Read::Kind::Complete,
            std::make_shared<const std::vector<std::uint8_t>>(std::move(data))};
}

}  // namespace

std::optional<Stamp> Stamp::at(const std::string& path) {
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME, &sx) != 0) {
        return std::nullopt;
    }
    return from_statx(sx);
}

std::optional<Stamp> Stamp::of(int fd) {
    struct statx sx {};
    // AT_EMPTY_PATH with an empty name makes statx describe the descriptor itself, whatever its
    // path now leads to.
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME, &sx) != 0) {
        return std::nullopt;
    }
    return from_statx(sx);
}

bool ends_like_pdf(std::span<const std::uint8_t> tail) {
    const std::string_view text(reinterpret_cast<const char*>(tail.data()), tail.size());
    // Searches the whole tail, because line ends or other bytes may follow the marker.
    return text.find("%%EOF") != std::string_view::npos;
}

Watcher::Watcher(StampAt stamp_at) : stamp_at_(std::move(stamp_at)) {
    if (!stamp_at_) stamp_at_ = [](const std::string& path) { return Stamp::at(path); };
}

// Replaces the list but carries over the progress of entries with the same document and path.
// Without that, each new list would restart the wait for a stable stamp.
void Watcher::set(std::vector<Watched> list) {
    std::vector<Entry> next;
    next.reserve(list.size());
    for (auto& item : list) {
        Entry e;
        auto old = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& o) {
            return o.item.doc == item.doc && o.item.path == item.path;
        });
        if (old != entries_.end()) {
            e.pending = old->pending;
            // A stamp supplied by the caller wins over the one seen here, so a version the caller
            // already knows isn't reported back to it.
            e.seen = item.known ? item.known : old->seen;
        } else {
            e.seen = item.known;
        }
        e.item = std::move(item);
        next.push_back(std::move(e));
    }
    entries_ = std::move(next);
}

// One pass over the entries. With A seen, a first B becomes pending; a second B on the next pass
// is read and, when complete, reported and taken as seen. A C on that second pass replaces B as
// pending, so a file still being written keeps waiting.
Watcher::Tick Watcher::tick(const std::atomic<bool>* stop) {
    Tick out;
    for (auto& e : entries_) {
        const std::optional<Stamp> now = stamp_at_(e.item.path);
        if (!now) {
            // The seen stamp stays while the file is missing, so a different file that later
            // appears at the path counts as a change.
            e.pending.reset();
            continue;
        }
        if (!e.seen) {
            // With nothing to compare against, the first stamp found becomes the baseline and is
            // not reported.
            e.seen = now;
            continue;
        }
        if (*now == *e.seen) {
            e.pending.reset();
            continue;
        }
        if (e.pending && *now == *e.pending) {
            e.pending.reset();
            Read r = read_version(e.item.path, *now, stop);
            switch (r.kind) {
                case Read::Kind::Complete:
                    out.changes.push_back(
                        Changed{e.item.path, *now, std::move(r.bytes), e.item.doc,
                                e.item.generation});
                    e.seen = now;
                    break;
                case Read::Kind::Incomplete: e.seen = now; break;
                // The seen stamp stays old and pending is already cleared, so the version must
                // again hold for two passes before the next read.
                case Read::Kind::Retry: out.busy = true; break;
            }
            continue;
        }
        e.pending = now;
        out.busy = true;
    }
    return out;
}

// Owned by WatchThread and used by its thread through a raw pointer. It stays at the same address
// when its unique_ptr is moved, and the destructor joins before it is freed.
struct WatchThread::State {
    std::shared_ptr<ListChannel> lists;
    std::shared_ptr<ChangeList> changes;
    std::shared_ptr<open_worker::RepaintLink> repaint;
    StampAt stamp_at;
    std::atomic<bool> stop{false};
    std::thread handle;
};

quorvant_core::Result<std::unique_ptr<WatchThread>, std::string> WatchThread::start(
    std::shared_ptr<ListChannel> lists, std::shared_ptr<ChangeList> changes,
    std::shared_ptr<open_worker::RepaintLink> repaint, StampAt stamp_at) {
    auto state = std::make_unique<State>();
    state->lists = std::move(lists);
    state->changes = std::move(changes);
    state->repaint = std::move(repaint);
    state->stamp_at = std::move(stamp_at);
    try {
        state->handle = std::thread(&WatchThread::run, state.get());
    } catch (const std::system_error& e) {
        // The thread never ran, so the state is simply freed and the caller gets the reason.
        return std::unexpected(e.code().message());
    }
    return std::unique_ptr<WatchThread>(new WatchThread(std::move(state)));
}

WatchThread::WatchThread(std::unique_ptr<State> state) : state_(std::move(state)) {}

WatchThread::~WatchThread() {
    // The stop flag cuts short a read in progress, and closing the channel ends the wait for a
    // list. Both must come before the join, which otherwise could wait forever.
    state_->stop.store(true);
    state_->lists->close();
    if (state_->handle.joinable()) state_->handle.join();
}

void WatchThread::run(State* s) {
    quorvant_core::log::set_thread_name("quorvant-watch");
    ::pthread_setname_np(::pthread_self(), "quorvant-watch");
    try {
        Watcher watcher(s->stamp_at);
        std::optional<std::chrono::milliseconds> wait;  // none: until a list comes
        while (true) {
            // 1.
            auto list = wait ? s->lists->recv_for(*wait) : s->lists->recv();
            if (list) {
                // No list can mean that the wait timed out, which leads on to a normal pass, or
                // that the channel was closed, which ends the thread.
                watcher.set(std::move(*list));
            } else if (s->lists->closed()) {
                return;
            }
            // 2. Only the newest list counts.
            while (auto more = s->lists->try_recv()) watcher.set(std::move(*more));
            // 3.
            if (watcher.empty()) {
                // Nothing to watch, so the thread sleeps until a list comes instead of polling.
                wait.reset();
                continue;
            }
            // 4.
            Watcher::Tick t = watcher.tick(&s->stop);
            if (!t.changes.empty()) {
                // The changes are in the shared list before the repaint is requested, so the frame
                // it causes can find them.
                s->changes->with_lock([&](std::vector<Changed>& all) {
                    for (auto& c : t.changes) all.push_back(std::move(c));
                });
                if (s->repaint) s->repaint->request_repaint();
            }
            // 5.
            wait = t.busy ? kBusyPoll : kIdlePoll;
        }
    } catch (const std::exception& e) {
        QV_LOG_ERROR(kFileWatchLog, "the file watch stopped: {}", e.what());
    } catch (...) {
        QV_LOG_ERROR(kFileWatchLog, "the file watch stopped");
    }
}

void FileWatch::known_as(DocId doc, const std::optional<Stamp>& stamp) {
    if (stamp) {
        watching[doc] = *stamp;
        known[doc] = *stamp;
    }
    // Counted up even without a stamp. The earlier stamps then stay as they were, but the document
    // still moves to a new generation.
    generations[doc] += 1;
}

// Compares piece by piece, without holding a second copy of the file. The stamp is checked before
// and after, so a match is not claimed for a file that changed meanwhile.
bool holds_exactly(const std::string& path, const Stamp& now, std::span<const std::uint8_t> bytes) {
    if (now.size != bytes.size()) return false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The lambda gathers the early returns, so that the close below is reached on each of them.
    auto same = [&] {
        if (Stamp::of(fd) != now) return false;
        std::array<std::uint8_t, 8192> piece{};
        std::size_t at = 0;
        while (true) {
            const ssize_t got = ::read(fd, piece.data(), piece.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return false;
            if (got == 0) break;
            const auto g = static_cast<std::size_t>(got);
            if (at + g > bytes.size()) return false;
            if (!std::equal(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(g),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at)))
                return false;
            at += g;
        }
        // The file ends where the bytes end, and nothing changed it while it was read.
        return at == bytes.size() && Stamp::of(fd) == now && Stamp::at(path) == now;
    }();
    ::close(fd);
    return same;
}

// Reports false when there is no known stamp or the file can't be stamped. When only the status
// change time moved, as after a chmod, the contents decide; without bytes to compare, the answer
// is that it differs.
bool FileWatch::disk_differs(DocId doc, const std::string& path, const Bytes& bytes) const {
    auto k = known.find(doc);
    if (k == known.end()) return false;
    const auto now = Stamp::at(path);
    if (!now) return false;
    const Stamp& was = k->second;
    if (*now == was) return false;
    const bool status_only = now->device == was.device && now->inode == was.inode &&
                             now->size == was.size && now->modified_s == was.modified_s &&
                             now->modified_ns == was.modified_ns;
    if (!status_only) return true;
    if (!bytes) return true;
    return !holds_exactly(path, *now, *bytes);
}

// Drops closed documents from all three maps together, so no stamp or generation outlives its
// document.
void FileWatch::keep_only(const std::vector<DocId>& open) {
    auto gone = [&](DocId id) { return std::find(open.begin(), open.end(), id) == open.end(); };
    std::erase_if(watching, [&](const auto& e) { return gone(e.first); });
    std::erase_if(known, [&](const auto& e) { return gone(e.first); });
    std::erase_if(generations, [&](const auto& e) { return gone(e.first); });
}

}  // namespace quorvant_ui::platform::file_watch
