#pragma once
// Watching the files of open documents for changes made by other programs. One long-lived
// thread, "quorvant-watch", polls the metadata of every watched file, waits until a changed
// file has settled and reads complete, and hands the new bytes to the main thread. The main
// thread sends it whole lists of watched files and takes the changes it found.

#include "quorvant_core/channel.hpp"
#include "quorvant_core/guarded.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::platform::open_worker {
class RepaintLink;
}  // namespace quorvant_ui::platform::open_worker

namespace quorvant_ui::platform::file_watch {

using DocId = quorvant_engine::doc_state::DocId;
using Bytes = quorvant_engine::doc_state::Bytes;

// A regular file's identity and version as its metadata gives them (symbolic links followed).
// Equal stamps: the same file, unchanged as far as the system tells.
struct Stamp {
    // In `modified_ns`: the file system gave no modification time. No real time has it, so a
    // stamp without one equals only another without one.
    static constexpr std::uint32_t kNoTime = 0xFFFF'FFFF;

    std::uint64_t device = 0, inode = 0;
    std::int64_t changed_s = 0;  // status change
    std::uint32_t changed_ns = 0;
    std::uint64_t size = 0;
    std::int64_t modified_s = 0;
    std::uint32_t modified_ns = kNoTime;

    // The stamp of the file at `path`; none when it cannot be looked at or is no regular file.
    static std::optional<Stamp> at(const std::string& path);
    // The same for an open file.
    static std::optional<Stamp> of(int fd);
    friend bool operator==(const Stamp&, const Stamp&) = default;
};

// One watched document's file.
struct Watched {
    std::string path;
    std::optional<Stamp> known;  // how the window last read or wrote the file
    DocId doc;
    std::uint64_t generation = 0;  // how many times the window recorded a known state
    friend bool operator==(const Watched&, const Watched&) = default;
};

// A new, complete version of a watched file.
struct Changed {
    std::string path;
    Stamp stamp;
    Bytes bytes;
    DocId doc;
    std::uint64_t generation = 0;
};

// Whether the last min(size, 1024) bytes of a file hold "%%EOF": a write that stopped before
// the end of a PDF has none. Shorter than five bytes never passes.
bool ends_like_pdf(std::span<const std::uint8_t> tail);

// How a path's stamp is looked up; tests count the calls.
using StampAt = std::function<std::optional<Stamp>(const std::string&)>;

// The polling state of the watch thread; used by that thread alone.
class Watcher {
public:
    explicit Watcher(StampAt stamp_at = {});

    // Replaces the entries by `list`, in its order. An entry for the same document and path
    // keeps its version not yet settled, and keeps its accepted version unless the new item
    // brings a known stamp, which is then taken as accepted.
    void set(std::vector<Watched> list);
    bool empty() const { return entries_.empty(); }

    struct Tick {
        std::vector<Changed> changes;
        bool busy = false;  // a file is changing or a read must be tried again
    };
    // One pass over the entries. A file is read only once the same new version was seen on
    // two passes in a row; `stop` (may be null) cuts a long read short, to be tried again.
    Tick tick(const std::atomic<bool>* stop = nullptr);

private:
    struct Entry {
        Watched item;
        std::optional<Stamp> seen;     // the last version accepted
        std::optional<Stamp> pending;  // a new version seen once
    };
    std::vector<Entry> entries_;
    StampAt stamp_at_;
};

// What the thread and the main thread share besides the list channel.
using ListChannel = quorvant_core::Channel<std::vector<Watched>>;
using ChangeList = quorvant_core::Guarded<std::vector<Changed>>;

inline constexpr std::chrono::milliseconds kIdlePoll{250};
inline constexpr std::chrono::milliseconds kBusyPoll{40};

// The running watch thread. It blocks while nothing is watched, polls every 250 ms, every
// 40 ms while a file changes, appends what it finds to the change list and asks the window
// for a frame. Ending it closes the list channel and waits for the thread, which stops a read
// in progress at its next piece.
class WatchThread {
public:
    static quorvant_core::Result<std::unique_ptr<WatchThread>, std::string> start(
        std::shared_ptr<ListChannel> lists, std::shared_ptr<ChangeList> changes,
        std::shared_ptr<open_worker::RepaintLink> repaint, StampAt stamp_at = {});
    ~WatchThread();
    WatchThread(const WatchThread&) = delete;
    WatchThread& operator=(const WatchThread&) = delete;

private:
    struct State;
    explicit WatchThread(std::unique_ptr<State> state);
    static void run(State* s);
    std::unique_ptr<State> state_;
};

// The application's side of the watch: the sending end of the list channel, the change list,
// the thread once started, and what the window knows of each document's file.
struct FileWatch {
    std::shared_ptr<ListChannel> lists = std::make_shared<ListChannel>();
    std::shared_ptr<ChangeList> changes = std::make_shared<ChangeList>();
    std::unique_ptr<WatchThread> thread;
    // A document whose file the user asked to read again (the changed-on-disk notice).
    std::optional<DocId> reload;
    // The last list sent to the thread; whether one was sent at all.
    std::vector<Watched> sent;
    bool sent_any = false;
    // The stamp the thread compares against: moves on with every change the window has
    // seen, also one it only announced.
    std::unordered_map<DocId, Stamp> watching;
    // The stamp each document's file had when the window last read or wrote it.
    std::unordered_map<DocId, Stamp> known;
    std::unordered_map<DocId, std::uint64_t> generations;

    // Records how the document's file looks after the window read or wrote it (a stamp that
    // could not be taken records nothing) and starts a new generation, so that reports read
    // before it are dropped.
    void known_as(DocId doc, const std::optional<Stamp>& stamp);
    // Whether the file at `path` is no longer the version the document last read or wrote.
    // A change of the status time alone (permissions, a touch) is a change only when the
    // contents differ from `bytes` (none: taken as changed).
    bool disk_differs(DocId doc, const std::string& path, const Bytes& bytes) const;
    // Forgets every document not in `open`.
    void keep_only(const std::vector<DocId>& open);
};

// Whether the file at `path`, whose current stamp is `now`, holds exactly `bytes`, read in
// 8,192-byte pieces; false when it can't be read whole or changes while it is read.
bool holds_exactly(const std::string& path, const Stamp& now, std::span<const std::uint8_t> bytes);

}  // namespace quorvant_ui::platform::file_watch
