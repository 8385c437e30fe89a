// The services a screen is handed, implemented over the application: each adaptor forwards to
// the application's own member, so a screen sees only the few steps its service names. Also the
// application's one-line members that tests and handlers call for the home screen's pinned
// folders.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/home/home.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/documents.hpp"
#include "quorvant_ui/services/file_dialogs.hpp"
#include "quorvant_ui/services/jobs.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "doc_jobs_adaptor.hpp"
#include "pane_adaptors.hpp"
#include "preferences_adaptor.hpp"

namespace quorvant_ui::app {

// Named, not anonymous: the application's member below holds them.
namespace adaptors {

class AppDocuments final : public services::Documents {
public:
    explicit AppDocuments(QuorvantApp& app) : app_(app) {}
    void open_recent(const std::string& path) override { app_.open_recent(path); }
    std::vector<state::RecentFile>& recent() override { return app_.recent; }

private:
    QuorvantApp& app_;
};

class AppNotices final : public services::Notices {
public:
    explicit AppNotices(QuorvantApp& app) : app_(app) {}
    void notify_tr(std::string_view message) override { app_.notify_tr(message); }
    void notify_fmt(std::string_view message,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> args)
        override {
        app_.notify_fmt(message, args);
    }
    const std::optional<std::string>& start_notice() const override { return app_.notice; }

private:
    QuorvantApp& app_;
};

class AppCommands final : public services::Commands {
public:
    explicit AppCommands(QuorvantApp& app) : app_(app) {}
    bool execute(std::string_view id) override { return app_.execute(id); }
    void select_tool(std::string_view id) override { app_.select_tool(id); }
    bool is_modal() const override { return app_.is_modal(); }

private:
    QuorvantApp& app_;
};

class AppJobs final : public services::Jobs {
public:
    explicit AppJobs(QuorvantApp& app) : app_(app) {}
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_link() override {
        return app_.repaint_link;
    }
    bool start_background(std::function<void()> job) override {
        if (app_.inline_jobs) {
            job();
            return true;
        }
        return app_.start_folder_scan(std::move(job));
    }

private:
    QuorvantApp& app_;
};

class AppFileDialogs final : public services::FileDialogs {
public:
    explicit AppFileDialogs(QuorvantApp& app) : app_(app) {}
    void ask_one(platform::pickers::Ask ask, platform::pickers::DocGuard guard,
                 OnePath then) override {
        app_.ask_one(std::move(ask), guard,
                     [then = std::move(then)](QuorvantApp& later, const std::string& path) {
                         then(later.workbench(), path);
                     });
    }
    void open_files() override { app_.open_dialog(); }

private:
    QuorvantApp& app_;
};

}  // namespace adaptors

struct QuorvantApp::Adaptors {
    explicit Adaptors(QuorvantApp& app)
        : documents(app), notices(app), commands(app), jobs(app), file_dialogs(app),
          tabs(app), tool_pane(app), inspector(app), doc_jobs(app),
          bench{documents, notices, commands, jobs, file_dialogs, tabs, tool_pane, inspector,
                doc_jobs},
          preferences(app) {}
    adaptors::AppDocuments documents;
    adaptors::AppNotices notices;
    adaptors::AppCommands commands;
    adaptors::AppJobs jobs;
    adaptors::AppFileDialogs file_dialogs;
    // The panels' (app/pane_adaptors.hpp).
    adaptors::AppTabs tabs;
    adaptors::AppToolPane tool_pane;
    adaptors::AppInspector inspector;
    // The document jobs' (app/doc_jobs_adaptor.hpp).
    adaptors::AppDocJobs doc_jobs;
    services::Workbench bench;
    // The Preferences page's (app/preferences_adaptor.hpp), beside the bundle.
    adaptors::AppPreferences preferences;
};

void QuorvantApp::AdaptorsDeleter::operator()(Adaptors* adaptors) const { delete adaptors; }

services::Workbench& QuorvantApp::workbench() {
    if (!adaptors_) adaptors_.reset(new Adaptors(*this));
    return adaptors_->bench;
}

services::Preferences& QuorvantApp::preferences() {
    workbench();
    return adaptors_->preferences;
}

void QuorvantApp::pin_folder_dialog() { home::pin_folder_dialog(*this, workbench()); }

void QuorvantApp::pin_folder(std::string_view path) {
    home::pin_folder(*this, workbench().notices, path);
}

void QuorvantApp::unpin_folder(std::string_view path) { home::unpin_folder(*this, path); }

void QuorvantApp::refresh_pinned(double now) { home::refresh_pinned(*this, workbench().jobs, now); }

void QuorvantApp::poll_pinned() { home::poll_pinned(*this); }

}  // namespace quorvant_ui::app
