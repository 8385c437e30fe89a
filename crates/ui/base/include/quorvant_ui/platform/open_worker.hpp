#pragma once
// The background preparation of documents: long-lived "quorvant-open" threads that take open
// jobs from a queue in arrival order, read and prepare each, answer on the job's own channel and
// then wake the window. Jobs run one after another while each is quick; one that takes longer
// than kHandOff no longer holds the queue: the next job starts on another thread (at most
// kMaxThreads at once), so a small file never waits behind a slow one. The main thread only
// pushes jobs and polls the channels; the queue's lock is never held while a file is read or a
// document prepared.

#include "quorvant_core/channel.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/open.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::platform::open_worker {

using SharedBytes = quorvant_engine::doc_state::Bytes;

// At most this many jobs wait besides the first one being worked on: the worker holds at most
// kMaxWaiting + 1 jobs, waiting or in work (a cancelled one still in work included).
inline constexpr std::size_t kMaxWaiting = 16;
// Threads preparing documents at once.
inline constexpr std::size_t kMaxThreads = 4;
// How long the newest job in work holds the ones waiting behind it.
inline constexpr std::chrono::milliseconds kHandOff{200};

inline constexpr const char* kStopped = "the document-open worker has stopped";
inline constexpr const char* kTooMany = "too many documents are waiting to open";
inline constexpr const char* kCouldntStart = "couldn't start the document-open worker: {}";
inline constexpr const char* kPanicked = "opening failed unexpectedly in the background worker";

// Reads a crash-recovery snapshot by its key (the recovery store); the error is the system's
// text.
using SnapshotReader =
    std::function<quorvant_core::Result<std::vector<std::uint8_t>, std::string>(const std::string&)>;

// Makes a job's bytes on the worker; the error is the reason told to the user.
using ByteReader = std::function<quorvant_core::Result<std::vector<std::uint8_t>, std::string>()>;

// Where a job's bytes come from.
struct Input {
    struct FilePath {
        std::string path;
    };
    // A PDF named by a link in another document, read with the engine's rules for linked files.
    struct LinkedPath {
        std::string path;
    };
    struct Snapshot {
        SnapshotReader store;
        std::string key;
    };
    // Bytes already in memory: a password retry, or a file dropped as bytes.
    struct Bytes {
        SharedBytes bytes;
    };
    // Bytes made on the worker, such as an embedded file decoded out of the document that holds
    // it (a large one would stall the frame); a failed read is told under `name`.
    struct Read {
        ByteReader read;
        std::string name;
    };
    std::variant<FilePath, LinkedPath, Snapshot, Bytes, Read> value;
};

// One answer about one job.
struct ResultMessage {
    // An image or a text file, to be turned into a PDF on the main thread.
    struct NotPdf {
        SharedBytes bytes;
    };
    // The prepare step's answer, document or open error, with the bytes it read.
    struct Prepared {
        SharedBytes bytes;
        quorvant_engine::open::OpenResult result;
    };
    struct ReadFailed {
        std::string text;
        // The name the failure is told under, when it is not the job's.
        std::optional<std::string> name;
    };
    struct LinkRefused {
        std::string text;
    };
    struct SnapshotFailed {
        std::string text;
    };
    // An unexpected internal failure stopped the job (always kPanicked).
    struct Panicked {
        std::string text;
    };

    using Body = std::variant<NotPdf, Prepared, ReadFailed, LinkRefused, SnapshotFailed, Panicked>;
    std::uint64_t job = 0;
    Body body;
};

// One job's channel. Its sending side closes it once it has answered or was dropped, so a
// closed, empty channel means the worker went away without answering.
using ResultChannel = quorvant_core::Channel<ResultMessage>;

// The sending end of a job's channel; closes the channel when it goes away.
class Reply {
public:
    Reply() = default;
    explicit Reply(std::shared_ptr<ResultChannel> channel) : channel_(std::move(channel)) {}
    Reply(Reply&& other) noexcept = default;
    Reply& operator=(Reply&& other) noexcept {
        if (this != &other) {
            close();
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ~Reply() { close(); }
    // A receiver that is gone is not an error: the message is dropped.
    void send(ResultMessage message) {
        if (channel_) channel_->send(std::move(message));
    }

private:
    void close() {
        if (channel_) channel_->close();
        channel_.reset();
    }
    std::shared_ptr<ResultChannel> channel_;
};

// Prepares a document from bytes (the engine's open step; tests install others).
using Prepare = std::function<quorvant_engine::open::OpenResult(
    const quorvant_engine::open::OpenContext&, std::string name, std::optional<std::string> path,
    SharedBytes bytes, std::optional<std::string> password)>;

// What the window and the worker share about one job. Cancelling a waiting job drops it; one in
// work runs to its end (the prepare step stops early only in a dynamic XFA form's layout), and
// its answer is dropped on the worker instead of sent.
struct JobState {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> started{false};  // a thread took the job
    // The share done, 0…1, once the open reports one; negative while it has none.
    std::atomic<float> fraction{-1.0f};
};

struct Job {
    quorvant_engine::open::OpenContext context;
    std::shared_ptr<JobState> state = std::make_shared<JobState>();
    Reply reply;
    std::string name;
    std::optional<std::string> path;
    std::optional<std::string> password;  // absent on a first attempt
    Input input;
    std::uint64_t id = 0;
};

// Asks the window for a frame from any thread; the application clears it before its context
// goes away, so a late answer never reaches a dead window.
class RepaintLink {
public:
    void set(quorvant_toolkit::Context* ctx) {
        std::lock_guard lock(mutex_);
        ctx_ = ctx;
    }
    void request_repaint();

private:
    std::mutex mutex_;
    quorvant_toolkit::Context* ctx_ = nullptr;
};

// What the worker thread and the application share.
struct Queue {
    std::deque<Job> jobs;
    std::shared_ptr<RepaintLink> ctx;
    bool closed = false;
};

// The application's handle. Dropping it closes the queue: waiting jobs are discarded (their
// channels close unanswered), a job being worked on finishes, and the thread ends. An idle
// thread is joined, so that it has ended before the process does; one still working on a job
// (a slow read, a long repair) is let go of instead, so that quitting never waits for it.
class OpenWorker {
public:
    // Starts the thread; the error is the text for "Couldn't open {name}: {e}".
    static quorvant_core::Result<std::unique_ptr<OpenWorker>, std::string> start(
        Prepare prepare = {});
    ~OpenWorker();
    OpenWorker(const OpenWorker&) = delete;
    OpenWorker& operator=(const OpenWorker&) = delete;

    // Replaces the window link used to ask for a repaint after each answer.
    void set_context(std::shared_ptr<RepaintLink> ctx);
    // Queues a job; the refusal texts kStopped and kTooMany (closed is tested first).
    quorvant_core::Result<void, std::string> submit(Job job);
    // Cancels the job of this id: a waiting one is dropped at once (its channel closes
    // unanswered), one in work answers nothing when it ends. Unknown ids are ignored.
    void cancel(std::uint64_t id);

    struct Shared {
        std::mutex mutex;
        std::condition_variable cv;
        Queue queue;
        Prepare prepare;
        // Per thread: whether it holds a job that is still being read or prepared.
        std::vector<bool> busy;
        // When the newest job in work was taken.
        std::chrono::steady_clock::time_point newest_start;
        std::size_t working = 0;  // threads holding a job
        // Threads free to take one: waiting, still starting, or done with their last job.
        std::size_t idle = 0;
    };

private:
    struct Thread;
    OpenWorker(std::shared_ptr<Shared> shared, std::unique_ptr<Thread> thread);
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<Thread> thread_;
};

// One job's work on the calling thread, with the guard that turns an escaping failure into
// Panicked.
ResultMessage run_job(Job& job, const Prepare& prepare);

}  // namespace quorvant_ui::platform::open_worker
