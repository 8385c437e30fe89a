#pragma once
// The updater as a desktop application drives it from its frame loop: at most one release check
// and one installation at a time, each on a detached thread of its own that hands back one
// result, polled without waiting once a frame; the update prompt; and the notice the
// application's update dialog shows. Only the user-interface thread calls these operations.

#include "morvo_update/dialog.hpp"
#include "morvo_update/identity.hpp"
#include "morvo_update/release.hpp"
#include "morvo_update/self_update.hpp"
#include "quorvant_core/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace morvo_update::updater {

using Error = std::string;
// A check's outcome: the newer release, none when there is nothing newer, or an error text.
using CheckOutcome = quorvant_core::Result<std::optional<release::Release>, Error>;
using InstallResult = quorvant_core::Result<void, Error>;
// Stands in for the release feed's check when given.
using Checker = std::function<CheckOutcome()>;

// What the application's update dialog shows; no notice is the idle state.
struct Notice {
    enum class Kind : unsigned char { Checking, UpToDate, Failed };
    Kind kind = Kind::Checking;
    std::string error;  // for Failed
    bool operator==(const Notice&) const = default;
};

// Where checks and downloads go: the release service, and for tests a PEM file of trusted
// certificates in place of the system's trust store (verification stays on).
struct Network {
    release::Service service = release::default_service();
    std::string trust_file;
};

// What the host does after `show_if`.
struct HostOutcome {
    enum class Kind : unsigned char { OpenPage, QuitToFinish };
    Kind kind = Kind::OpenPage;
    std::string address;  // OpenPage: the release's page, for the web browser
};

// The job threads' way to ask the window for a frame. It outlives the window's context:
// `forget` (at shutdown) makes later requests do nothing.
class RepaintHandle {
public:
    void set(quorvant_toolkit::Context* ctx);
    void forget() { set(nullptr); }
    // Any thread.
    void request();

private:
    struct State;
    std::shared_ptr<State> state_ = make_state();
    static std::shared_ptr<State> make_state();
};

// Test seams: where this copy is installed (default self_update::current) and the
// installation itself (default `install`).
struct Seams {
    std::function<std::optional<self_update::Install>(const AppIdentity&)> locate;
    std::function<InstallResult(const self_update::Install&, const release::Release&)> install;
};

class Updater {
public:
    // `app` must outlive the updater and every thread it starts (a static identity).
    Updater(const AppIdentity& app, std::string current_version,
            std::optional<Checker> checker = std::nullopt);
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    // May start a check; nothing while an installation runs or after one succeeded.
    void begin(quorvant_toolkit::Context& ctx, bool interactive);
    // Polls both jobs without waiting; asks for a frame 100 ms ahead while one is outstanding.
    void tick(quorvant_toolkit::Context& ctx);
    // Starts installing the prompt's release (the prompt is busy already). Called by show_if.
    void start_install(quorvant_toolkit::Context& ctx, self_update::Install install);
    // Draws the prompt and turns the user's choice into work. `no_unsaved_work`: no open
    // document has unsaved work (also when none is open).
    std::optional<HostOutcome> show_if(quorvant_toolkit::Context& ctx, bool no_unsaved_work);

    // Takes a check's outcome.
    void finish_check(CheckOutcome outcome);

    bool checking() const;
    bool installing() const;
    // Stops the job threads from waking the window; they still end on their own.
    void forget_window() { repaint_.forget(); }

    std::string current_version;
    std::optional<Checker> checker;
    std::optional<Notice> notice;
    std::optional<dialog::StartupPrompt> prompt;
    const AppIdentity* app;
    bool interactive = false;
    bool started = false;  // written by the application only
    bool restart_pending = false;
    bool installed = false;
    Network network;
    Seams seams;

private:
    struct CheckJob;
    struct InstallJob;
    std::shared_ptr<CheckJob> check_job_;
    std::shared_ptr<InstallJob> install_job_;
    RepaintHandle repaint_;
};

// The installation body run on the "self-update" thread: fetches the release again when it
// carries no files, finds the updater's folders and runs self_update::update for this platform
// with a control flag that is never set.
InstallResult install(const AppIdentity& app, const self_update::Install& install,
                      release::Release release, const std::string& current_version,
                      const Network& network);

}  // namespace morvo_update::updater
