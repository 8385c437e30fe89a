#include "quorvant_ui/app/early_open.hpp"

#include "quorvant_ui/app/first_page.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_ui/platform/files.hpp"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvant_ui::app::early_open {

namespace oq = quorvant_engine::open;
using platform::file_watch::Stamp;

struct EarlyOpen::State {
    std::string path;
    oq::OpenContext context;

    std::mutex m;
    std::condition_variable cv;
    bool read_done = false;
    bool done = false;
    // Taken, refused or released: nothing more is handed out, and a late answer is dropped.
    bool closed = false;
    bool bytes_taken = false;
    std::optional<Stamp> stamp;
    Bytes bytes;  // null when the read failed
    std::unique_ptr<oq::OpenResult> result;
    // The window took a document that holds these very bytes and waits for its inspection.
    bool inspection_wanted = false;
    std::thread thread;

    // The whole inspection of the bytes read (with no password), made beside the open so that
    // the launch document's first inspection job finds it made. It outlives release() when the
    // window took a document that holds these very bytes and waits for their inspection.
    bool inspect_started = false;
    bool inspect_done = false;
    bool inspect_closed = false;
    Bytes inspect_bytes;
    std::unique_ptr<quorvant_engine::document::InspectionDone> inspection;
};

namespace {

constexpr const char* kEarlyOpenLog = "quorvant_ui::app::early_open";

std::atomic<std::uint64_t> answers_taken{0};

using quorvant_render::raster::RenderRequest;

// How long the open of the launch file waits for the window's size before it leaves the first
// page to the window: the window is usually sized within a few tens of milliseconds of the
// start, and a file whose page list takes longer waits for nothing.
constexpr auto kWindowWait = std::chrono::milliseconds(150);

// The window's size as told by window_chosen.
struct ChosenWindow {
    std::mutex m;
    std::condition_variable cv;
    bool told = false;
    std::optional<FirstWindow> window;
};

ChosenWindow& chosen_window() {
    static ChosenWindow w;
    return w;
}
std::atomic<std::uint64_t> inspections_handed{0};

std::mutex& registry_mutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<EarlyOpen::State>& registered() {
    static std::shared_ptr<EarlyOpen::State> current;
    return current;
}

std::shared_ptr<EarlyOpen::State> current() {
    std::lock_guard lock(registry_mutex());
    return registered();
}

void inspect(EarlyOpen::State& s, Bytes bytes) {
    std::unique_ptr<quorvant_engine::document::InspectionDone> done;
    try {
        quorvant_engine::document::InspectionJob job;
        job.bytes = std::move(bytes);
        done = std::make_unique<quorvant_engine::document::InspectionDone>(job.run());
    } catch (...) {
        done.reset();  // the window's job inspects the bytes itself
    }
    {
        std::lock_guard lock(s.m);
        if (!s.inspect_closed) s.inspection = std::move(done);
        s.inspect_done = true;
    }
    s.cv.notify_all();
    done.reset();  // an inspection nobody takes any more goes here, off the window's thread
}

// Drops the early inspection: what it holds is let go of outside the lock.
void close_inspection(EarlyOpen::State& s, std::unique_lock<std::mutex>& lock) {
    s.inspect_closed = true;
    auto inspection = std::move(s.inspection);
    s.inspection.reset();
    auto bytes = std::move(s.inspect_bytes);
    s.inspect_bytes.reset();
    lock.unlock();
}

// The inspection's thread keeps the state alive and is not waited for when the early open is
// dropped, like the window's own jobs: at exit the process waits for it a few seconds at most.
void start_inspection(const std::shared_ptr<EarlyOpen::State>& keep, const Bytes& bytes) {
    EarlyOpen::State& s = *keep;
    {
        std::unique_lock lock(s.m);
        if (s.closed) {
            // Refused or released since the read: nobody takes an inspection of these bytes.
            s.inspect_done = true;
            close_inspection(s, lock);
            s.cv.notify_all();
            return;
        }
    }
    auto finished = std::make_shared<std::atomic<bool>>(false);
    // It reads the file with the rasteriser, which must not be torn down under it.
    quorvant_render::raster::pool::wait_at_exit(finished);
    try {
        std::thread([keep = keep, bytes, finished]() mutable {
            // Nothing before the first page waits for it: the page's render goes first.
            quorvant_core::give_way();
            quorvant_core::reserve_thread_heap();
            inspect(*keep, std::move(bytes));
            keep.reset();
            finished->store(true);
        }).detach();
    } catch (const std::system_error&) {
        finished->store(true);
        std::unique_lock lock(s.m);
        s.inspect_done = true;
        close_inspection(s, lock);
        s.cv.notify_all();
    }
}

void work(const std::shared_ptr<EarlyOpen::State>& keep) {
    EarlyOpen::State& s = *keep;
    ::pthread_setname_np(::pthread_self(), "quorvant-early");
    std::optional<Stamp> stamp;
    Bytes bytes;
    try {
        stamp = Stamp::at(s.path);
        if (auto read = files::read_regular_file(s.path)) {
            bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*read));
        }
    } catch (...) {
        bytes.reset();  // the window reads the file itself and reports what goes wrong
    }
    {
        std::lock_guard lock(s.m);
        s.stamp = stamp;
        s.bytes = bytes;
        s.read_done = true;
        if (!bytes) s.closed = true;
        // An open that does not defer the inspection makes it whole itself. The inspection
        // beside the open is announced with the bytes, so that a job asking for it as soon as
        // the bytes are handed out waits for it.
        if (bytes && s.context.defer_inspection) {
            s.inspect_started = true;
            s.inspect_bytes = bytes;
        }
    }
    s.cv.notify_all();
    if (!bytes) return;
    bool closed = false;
    {
        std::lock_guard lock(s.m);
        closed = s.closed;
    }
    if (closed) {
        if (s.context.defer_inspection) start_inspection(keep, bytes);
        return;
    }
    std::unique_ptr<oq::OpenResult> result;
    try {
        result = std::make_unique<oq::OpenResult>(
            s.context.prepare_open(files::display_name(s.path), s.path, bytes, std::nullopt));
        // The window shows this document first: its render pool parses it while the window
        // takes it in and lays out its first frames.
        if (*result && (*result)->pool) (*result)->pool->parse_ahead();
    } catch (...) {
        result.reset();  // the window prepares the bytes itself
    }
    // Started before the answer is handed over: once the window has it, it lets go of the
    // early open, and an inspection not yet started by then would be dropped, leaving the
    // document's own job to read the whole file again.
    if (s.context.defer_inspection) start_inspection(keep, bytes);
    {
        std::lock_guard lock(s.m);
        if (!s.closed) s.result = std::move(result);
        s.done = true;
    }
    s.cv.notify_all();
    // An answer nobody takes any more goes here, off the window's thread.
    result.reset();
}

// Closes the early open: whatever it holds is let go of outside the lock.
void close(EarlyOpen::State& s, std::unique_lock<std::mutex>& lock) {
    s.closed = true;
    auto result = std::move(s.result);
    s.result.reset();
    s.bytes.reset();
    lock.unlock();
}

}  // namespace

EarlyOpen::EarlyOpen(std::string path, oq::OpenContext context)
    : state_(std::make_shared<State>()) {
    state_->path = std::move(path);
    state_->context = std::move(context);
    try {
        state_->thread = std::thread([s = state_] {
            quorvant_core::reserve_thread_heap();
            work(s);
        });
    } catch (const std::system_error&) {
        return;  // no thread: the window opens the file itself
    }
    std::lock_guard lock(registry_mutex());
    registered() = state_;
}

EarlyOpen::~EarlyOpen() {
    // An open still waiting for a window that will not come (the files were handed to another
    // copy, or the window failed) goes on at once.
    window_chosen(std::nullopt);
    {
        std::lock_guard lock(registry_mutex());
        if (registered() == state_) registered().reset();
    }
    {
        std::unique_lock lock(state_->m);
        close(*state_, lock);
    }
    {
        std::unique_lock lock(state_->m);
        close_inspection(*state_, lock);
    }
    if (state_->thread.joinable()) state_->thread.join();
}

bool pending() {
    auto s = current();
    if (!s) return false;
    std::lock_guard lock(s->m);
    return !s->done && !s->closed;
}

std::uint64_t taken() { return answers_taken.load(); }

std::uint64_t inspections_taken() { return inspections_handed.load(); }

void release() {
    auto s = current();
    if (!s) return;
    std::unique_lock lock(s->m);
    const bool keep_inspection = s->inspection_wanted;
    close(*s, lock);
    if (keep_inspection) return;
    lock.lock();
    close_inspection(*s, lock);
}

oq::OpenContext launch_context() {
    quorvant_engine::session::Session session;
    session.defer_inspection = true;
    return session.open_context();
}

oq::OpenContext launch_context_for_window() {
    {
        std::lock_guard lock(chosen_window().m);
        chosen_window().told = false;
        chosen_window().window.reset();
    }
    oq::OpenContext context = launch_context();
    context.first_render = [](const quorvant_render::inspect::DocInfo& pages,
                              const quorvant_cos::document::Document* store,
                              bool has_bookmarks,
                              const std::function<bool(std::chrono::milliseconds)>& has_comments)
        -> std::optional<RenderRequest> {
        auto& w = chosen_window();
        std::unique_lock lock(w.m);
        if (!w.cv.wait_for(lock, kWindowWait, [&] { return w.told; }) || !w.window)
            return std::nullopt;
        const FirstWindow window = *w.window;
        lock.unlock();
        // The survey is not waited for beyond the window's own start.
        const bool comments = has_comments(std::chrono::milliseconds(0));
        return guess_first_page(pages, store, {has_bookmarks, comments}, window);
    };
    return context;
}

void window_chosen(const std::optional<FirstWindow>& window) {
    auto& w = chosen_window();
    {
        std::lock_guard lock(w.m);
        if (w.told) return;
        w.told = true;
        w.window = window;
    }
    w.cv.notify_all();
}

bool same_settings(const oq::OpenContext& a, const oq::OpenContext& b) {
    if (a.javascript_off != b.javascript_off || a.xfa_time_factor != b.xfa_time_factor ||
        a.defer_inspection != b.defer_inspection) {
        return false;
    }
    if (!a.trust || !b.trust) return !a.trust && !b.trust;
    return a.trust == b.trust || *a.trust == *b.trust;
}

std::optional<Bytes> take_bytes(const std::string& path, const std::optional<Stamp>& stamp) {
    auto s = current();
    if (!s || s->path != path) return std::nullopt;
    std::unique_lock lock(s->m);
    s->cv.wait(lock, [&] { return s->read_done; });
    if (s->closed || s->bytes_taken) return std::nullopt;
    if (!s->bytes || !s->stamp || !stamp || *s->stamp != *stamp) {
        QV_LOG_DEBUG(kEarlyOpenLog, "the file changed since it was read at launch: it is read again");
        close(*s, lock);
        return std::nullopt;
    }
    s->bytes_taken = true;
    return s->bytes;
}

std::optional<oq::OpenResult> take_result(const Bytes& bytes, const oq::OpenContext& context) {
    auto s = current();
    if (!s || !bytes) return std::nullopt;
    std::unique_lock lock(s->m);
    if (s->closed || !s->bytes_taken || s->bytes != bytes) return std::nullopt;
    if (!same_settings(s->context, context)) {
        QV_LOG_DEBUG(kEarlyOpenLog, "the open settings changed since launch: the file is prepared again");
        close(*s, lock);
        return std::nullopt;
    }
    s->cv.wait(lock, [&] { return s->done; });
    std::unique_ptr<oq::OpenResult> result = std::move(s->result);
    s->inspection_wanted = result && *result && (*result)->info_pending &&
                      (*result)->bytes == s->inspect_bytes;
    close(*s, lock);
    if (!result) return std::nullopt;
    answers_taken.fetch_add(1);
    QV_LOG_DEBUG(kEarlyOpenLog, "the launch document was prepared while the window started");
    return std::optional<oq::OpenResult>(std::move(*result));
}

std::optional<quorvant_engine::document::InspectionDone> take_inspection(
    const quorvant_engine::document::InspectionJob& job) {
    auto s = current();
    if (!s || !job.bytes || job.password) return std::nullopt;
    std::unique_lock lock(s->m);
    if (!s->inspect_started || s->inspect_closed || s->inspect_bytes != job.bytes)
        return std::nullopt;
    s->cv.wait(lock, [&] { return s->inspect_done; });
    std::unique_ptr<quorvant_engine::document::InspectionDone> done = std::move(s->inspection);
    close_inspection(*s, lock);
    if (!done) return std::nullopt;
    // The same bytes with no password: the answer the job would make, tagged as the job's.
    done->id = job.id;
    done->changes = job.changes;
    inspections_handed.fetch_add(1);
    QV_LOG_DEBUG(kEarlyOpenLog, "the launch document was inspected while the window started");
    return std::optional<quorvant_engine::document::InspectionDone>(std::move(*done));
}

}  // namespace quorvant_ui::app::early_open
