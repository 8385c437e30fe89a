/*
 * Runs the release check and the installation on detached threads and feeds their results into the
 * notice and the prompt. begin and start_install each create a channel, give its Sender to the
 * thread and keep the receiving end as a job; tick polls the jobs, and finish_check turns a
 * check's outcome into a notice or a prompt. show_if draws the prompt and starts the installation
 * or tells the host to open a page or quit. The threads work on copies, apart from the identity;
 * the channels and the repaint state are what they share with the window's thread.
 */
#include "morvo_update/updater.hpp"

#include "morvo_update/check.hpp"
#include "morvo_update/http.hpp"
#include "morvo_update/paths.hpp"
#include "morvo_update/platform.hpp"
#include "quorvant_core/channel.hpp"
#include "quorvant_core/guarded.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"

#include <pthread.h>

#include <fmt/core.h>

#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace morvo_update::updater {
namespace {

constexpr const char* kTarget = "morvo_update::updater";
// A thread asks for a frame itself when it finishes; this slower polling also notices one that
// ended without an answer.
constexpr auto kPoll = std::chrono::milliseconds(100);

// The sending end of a one-message channel: dropping it unsent tells the receiver that the
// thread ended without an answer. A send after the receiver was dropped goes nowhere.
template <class T>
class Sender {
public:
    explicit Sender(std::shared_ptr<quorvant_core::Channel<T>> ch) : ch_(std::move(ch)) {}
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender&&) = delete;
    ~Sender() {
        // Moving a Sender leaves its pointer null, so the emptied ones passed over on the way into
        // the thread close nothing; the last holder does.
        if (ch_) ch_->close();
    }
    void send(T value) { (void)ch_->send(std::move(value)); }

private:
    std::shared_ptr<quorvant_core::Channel<T>> ch_;
};

template <class T>
struct Polled {
    enum class State : unsigned char { Empty, Value, Gone };
    State state = State::Empty;
    std::optional<T> value;
};

// A value, or whether the sender is gone without one. Closed is read first: a channel closed
// before the look holds any value that was sent.
template <class T>
Polled<T> poll(quorvant_core::Channel<T>& ch) {
    // Read after try_recv, this could lose a result: the queue is found empty, the thread sends
    // and closes, and the poll would then answer Gone although a value waits.
    const bool closed = ch.closed();
    if (auto v = ch.try_recv()) return {Polled<T>::State::Value, std::move(v)};
    return {closed ? Polled<T>::State::Gone : Polled<T>::State::Empty, std::nullopt};
}

// Starts `body` on a detached thread named `name` (at most 15 bytes). The system's description
// of the failure when no thread could start (`body` is then dropped unrun).
template <class F>
std::optional<std::string> start_detached(const char* name, F body) {
    // `name` is kept as a bare pointer and read on the new thread, so it must be a string literal
    // or live as long. `body` has to catch its own exceptions, since one that leaves a thread's
    // function ends the process.
    try {
        std::thread t([name, body = std::move(body)]() mutable {
            ::pthread_setname_np(::pthread_self(), name);
            quorvant_core::log::set_thread_name(name);
            body();
        });
        t.detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return e.code().message();
    }
}

http::Http make_client(const AppIdentity& app, const Network& network) {
    const std::string agent = fmt::format("{}/Update", app.name);
    if (network.trust_file.empty()) return http::Http(agent);
    return http::Http(agent, http::Http::Testing{network.trust_file, {}, {}});
}

CheckOutcome run_check(const AppIdentity& app, const std::string& version,
                       const std::optional<Checker>& checker, const Network& network) {
    // A given checker replaces the whole network check; no client is made then.
    if (checker) return (*checker)();
    http::Http client = make_client(app, network);
    auto checked = check_for_update(app, client, version, network.service);
    if (!checked) return std::unexpected(checked.error());
    return std::move(*checked);
}

}  // namespace

// Copies of a RepaintHandle share this one state through its shared_ptr, so a forget on the
// updater's handle also reaches the copies held by running threads.
struct RepaintHandle::State {
    quorvant_core::Guarded<quorvant_toolkit::Context*> ctx;
};

std::shared_ptr<RepaintHandle::State> RepaintHandle::make_state() {
    return std::make_shared<State>();
}

void RepaintHandle::set(quorvant_toolkit::Context* ctx) {
    state_->ctx.with_lock([&](quorvant_toolkit::Context*& c) { c = ctx; });
}

void RepaintHandle::request() {
    // The context's repaint requests may come from any thread and take a lock of their own.
    state_->ctx.with_lock([](quorvant_toolkit::Context* c) {
        if (c != nullptr) c->request_repaint();
    });
}

// The job's existence is the "running" flag: checking() tests the pointer, and tick resets it once
// a result or a closed channel is seen.
struct Updater::CheckJob {
    std::shared_ptr<quorvant_core::Channel<CheckOutcome>> rx;
};

// Carries its own copy of the release, so a failure can rebuild a prompt that was dismissed
// meanwhile.
struct Updater::InstallJob {
    std::shared_ptr<quorvant_core::Channel<InstallResult>> rx;
    release::Release release;
};

Updater::Updater(const AppIdentity& identity, std::string version, std::optional<Checker> check)
    : current_version(std::move(version)), checker(std::move(check)), app(&identity) {
    // `seams.install` is left empty, and start_install then falls back to the `install` function
    // below.
    seams.locate = [](const AppIdentity& a) { return self_update::current(a); };
}

// The threads are detached and not waited for; after this they can no longer reach the window's
// context.
Updater::~Updater() { repaint_.forget(); }

bool Updater::checking() const { return check_job_ != nullptr; }
bool Updater::installing() const { return install_job_ != nullptr; }

void Updater::begin(quorvant_toolkit::Context& ctx, bool is_interactive) {
    if (install_job_ || installed) return;
    repaint_.set(&ctx);
    // Done before the test for a running check, so a user who asks during a background check joins
    // it and gets its outcome as a notice. A background call leaves an earlier interactive request
    // standing.
    if (is_interactive) {
        interactive = true;
        notice = Notice{Notice::Kind::Checking, {}};
    }
    if (check_job_) return;
    auto ch = std::make_shared<quorvant_core::Channel<CheckOutcome>>();
    auto failure = start_detached(
        "update-check", [tx = Sender<CheckOutcome>(ch), app = app, version = current_version,
                         check = checker, network = network, repaint = repaint_]() mutable {
            try {
                tx.send(run_check(*app, version, check, network));
            } catch (...) {
                // The sender is dropped unsent: the frame reports the check as stopped.
                QV_LOG_ERROR(kTarget, "the update check ended abnormally");
            }
            // The result is in the channel by now, so the requested frame finds it. After an
            // exception the Sender still lives until the closure is destroyed, and a later poll
            // sees the channel closed.
            repaint.request();
        });
    if (failure) {
        // No job exists yet, so the failure goes straight through finish_check and is reported
        // like any other.
        finish_check(std::unexpected(fmt::format("couldn't start the update check ({})", *failure)));
        return;
    }
    check_job_ = std::make_shared<CheckJob>(CheckJob{std::move(ch)});
}

void Updater::tick(quorvant_toolkit::Context& ctx) {
    repaint_.set(&ctx);
    if (check_job_) {
        auto got = poll(*check_job_->rx);
        if (got.state == Polled<CheckOutcome>::State::Value) {
            // The value already sits in `got`, so the job can go first; checking() is false by the
            // time the outcome is handled.
            check_job_.reset();
            finish_check(std::move(*got.value));
        } else if (got.state == Polled<CheckOutcome>::State::Gone) {
            check_job_.reset();
            finish_check(std::unexpected(std::string("the update check stopped unexpectedly")));
        } else {
            ctx.request_repaint_after(kPoll);
        }
    }
    if (!install_job_) return;
    auto got = poll(*install_job_->rx);
    if (got.state == Polled<InstallResult>::State::Empty) {
        ctx.request_repaint_after(kPoll);
        return;
    }
    InstallResult result = got.state == Polled<InstallResult>::State::Value
                               ? std::move(*got.value)
                               : InstallResult(std::unexpected(
                                     std::string("the update stopped unexpectedly")));
    // Moved out before the reset destroys the job that owns it; the failure path below may need it
    // for a new prompt.
    release::Release release = std::move(install_job_->release);
    install_job_.reset();
    if (result) {
        // show_if uses up `restart_pending` when it tells the host to quit, while `installed`
        // stays set and blocks further checks and installations. With the prompt dismissed,
        // success shows no message.
        restart_pending = true;
        installed = true;
        if (prompt) {
            prompt->busy = false;
            prompt->message = dialog::installed_message(*app);
        }
        return;
    }
    QV_LOG_WARN(kTarget, "{} self-update failed: {}", app->name, result.error());
    // A failure after the prompt was dismissed brings it back, so the user sees it.
    if (!prompt) prompt.emplace(*app, std::move(release), current_version, seams.locate(*app));
    // Clearing `busy` brings the update button back, so the user can try again.
    prompt->busy = false;
    prompt->message = result.error();
}

void Updater::finish_check(CheckOutcome outcome) {
    // One outcome uses up the flag, so a later background check stays quiet: its failure goes to
    // the log and clears the notice.
    const bool was_interactive = std::exchange(interactive, false);
    if (!outcome) {
        QV_LOG_WARN(kTarget, "{} update check failed: {}", app->name, outcome.error());
        if (was_interactive) {
            notice = Notice{Notice::Kind::Failed, outcome.error()};
        } else {
            notice.reset();
        }
        return;
    }
    // Two layers: the outer result says whether the check worked, the inner optional whether it
    // found something newer.
    if (!*outcome) {
        if (was_interactive) {
            notice = Notice{Notice::Kind::UpToDate, {}};
        } else {
            notice.reset();
        }
        return;
    }
    notice.reset();
    // A prompt already shown keeps its release.
    if (!prompt && !install_job_ && !installed) {
        prompt.emplace(*app, std::move(**outcome), current_version, seams.locate(*app));
    }
}

void Updater::start_install(quorvant_toolkit::Context& ctx, self_update::Install where) {
    // No test for a running job: a busy prompt has no update button, and finish_check opens no
    // prompt while a job exists, so show_if cannot get here twice at once.
    if (!prompt) return;
    repaint_.set(&ctx);
    auto ch = std::make_shared<quorvant_core::Channel<InstallResult>>();
    auto body = seams.install;
    auto failure = start_detached(
        "self-update",
        [tx = Sender<InstallResult>(ch), where, app = app, version = current_version,
         release = prompt->release, network = network, body = std::move(body),
         repaint = repaint_]() mutable {
            try {
                tx.send(body ? body(where, release)
                             : install(*app, where, std::move(release), version, network));
            } catch (...) {
                QV_LOG_ERROR(kTarget, "the update ended abnormally");
            }
            repaint.request();
        });
    if (failure) {
        prompt->busy = false;
        prompt->message = fmt::format("couldn't start the update ({})", *failure);
        return;
    }
    // The release is copied, for the thread and again here, because the prompt goes on showing its
    // own.
    install_job_ = std::make_shared<InstallJob>(InstallJob{std::move(ch), prompt->release});
}

std::optional<HostOutcome> Updater::show_if(quorvant_toolkit::Context& ctx,
                                            bool no_unsaved_work) {
    // Comes before the prompt is looked at, so the restart also goes ahead after a dismissal. With
    // unsaved work the flag stays set and a later frame tries again; clearing it hands out
    // QuitToFinish once.
    if (no_unsaved_work && restart_pending) {
        restart_pending = false;
        return HostOutcome{HostOutcome::Kind::QuitToFinish, {}};
    }
    if (!prompt) return std::nullopt;
    switch (prompt->show(ctx)) {
    case dialog::PromptChoice::None:
        return std::nullopt;
    case dialog::PromptChoice::Download: {
        // Copied out first, since the reset destroys the prompt that owns the string.
        std::string page = prompt->release.html_url;
        prompt.reset();
        return HostOutcome{HostOutcome::Kind::OpenPage, std::move(page)};
    }
    case dialog::PromptChoice::Dismiss:
        prompt.reset();
        return std::nullopt;
    case dialog::PromptChoice::UpdateAndRestart:
        break;
    }
    if (!no_unsaved_work) {
        prompt->message = std::string(dialog::kSaveFirst);
        return std::nullopt;
    }
    // Reached when the host was already told to quit but is still running: a pending restart would
    // have returned at the top.
    if (installed) {
        prompt->message = dialog::installed_message(*app);
        return std::nullopt;
    }
    // Located again at the click instead of relying on what the prompt recorded when it was made.
    auto where = seams.locate(*app);
    if (!where) {
        prompt->message = std::string(dialog::kCannotUpdate);
        prompt->busy = false;
        return std::nullopt;
    }
    // Set before the call, because start_install clears it again when no thread could be started.
    prompt->busy = true;
    prompt->message.reset();
    start_install(ctx, std::move(*where));
    return std::nullopt;
}

InstallResult install(const AppIdentity& app, const self_update::Install& where,
                      release::Release release, const std::string& current_version,
                      const Network& network) {
    http::Http client = make_client(app, network);
    // A release without files is looked up again. A failed lookup ends the installation, as there
    // would be nothing to download.
    if (release.assets.empty()) {
        auto again = check_for_update(app, client, current_version, network.service);
        if (!again) {
            return std::unexpected(fmt::format("could not fetch release assets: {}", again.error()));
        }
        // A newer release may have come out meanwhile; none leaves the one given, which then
        // fails for want of a file.
        if (*again) release = std::move(**again);
    }
    auto folders = paths::Paths::for_app(app);
    if (!folders) return std::unexpected(fmt::format("could not find paths: {}", folders.error()));
    const http::Control control{http::kRun};
    // The phase callback discards its argument, which is why the prompt shows a spinner and no
    // steps; the second callback answers success without doing anything.
    const self_update::UpdateArgs args{
        app,
        where,
        release,
        platform::running(),
        client,
        *folders,
        control,
        [](const protocol::JobPhase&) {},
        []() -> quorvant_core::Result<void, self_update::Error> { return {}; },
        current_version};
    return self_update::update(args);
}

}  // namespace morvo_update::updater
