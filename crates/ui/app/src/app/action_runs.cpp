// The window's side of running an action: the list of actions, the two pickers, reading the
// chosen files off the frame, starting the run's thread and showing its progress and final
// message as the toast.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"
#include "quorvant_ui/workflows/action_wizard.hpp"
#include "texts.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace pk = platform::pickers;
namespace au = workflows::actions_ui;
using quorvant_engine::actions::Action;

constexpr std::string_view kFilesFor = "Files for {name}";
constexpr std::string_view kChooseFolder = "Choose a folder for the results";
constexpr std::string_view kActionAlreadyRunning = "An action is already running";
constexpr std::string_view kRunning = "Running action… file {d} of {t}";
constexpr std::string_view kCouldNotStart = "{action}: the action could not start: {e}";

// The last component of a chosen path as UTF-8 (invalid sequences replaced); empty when the
// path has none, which the run then refuses as a name.
std::string picked_file_name(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last == "." || last == "..") return {};
    return quorvant_core::utf8::lossy(last);
}

// Reads every chosen file, in order, off the frame; the frame then starts the run or shows the
// first failure. Files of any size must not stall the window.
void read_then_run(QuorvantApp& app, Action action, std::vector<std::string> paths) {
    if (paths.empty()) return;
    app.start_file_job(
        std::string(i18n::t(texts::kReadingFiles)),
        [action = std::move(action), paths = std::move(paths)](
            quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
            auto files = std::make_shared<au::InputFiles>();
            for (const auto& path : paths) {
                if (job.cancelled()) return {};
                std::string name = picked_file_name(path);
                auto bytes = files::read_regular_file(path);
                if (!bytes) {
                    return [name = std::move(name), e = bytes.error()](QuorvantApp& a) {
                        a.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                    };
                }
                files->emplace_back(std::move(name), std::make_shared<const std::vector<std::uint8_t>>(
                                                         std::move(*bytes)));
            }
            return [action, files](QuorvantApp& a) { a.run_action_on(action, std::move(*files)); };
        });
}

}  // namespace

std::vector<Action> QuorvantApp::all_actions() const {
    return workflows::actions_ui::all_actions(saved_actions);
}

void QuorvantApp::start_selected_action(Action action) {
    pk::Ask request;
    request.kind = pk::AskKind::PickFiles;
    request.title = i18n::fmt(i18n::t(kFilesFor), {{"name", action.name}});
    request.filters = {{"PDF", {"pdf"}}};
    ask(std::move(request), std::nullopt,
        [action = std::move(action)](QuorvantApp& app, const std::vector<std::string>& paths) {
            read_then_run(app, action, paths);
        });
}

void QuorvantApp::run_action_on(Action action, std::vector<std::pair<std::string, Bytes>> files) {
    if (files.empty()) return;
    if (action_run) {
        notify_tr(kActionAlreadyRunning);
        return;
    }
    pk::Ask request;
    request.kind = pk::AskKind::PickFolder;
    request.title = std::string(i18n::t(kChooseFolder));
    ask_one(std::move(request), std::nullopt,
            [action = std::move(action), files = std::move(files)](QuorvantApp& app,
                                                                   const std::string& folder) {
                app.run_action_into(action, files, folder);
            });
}

void QuorvantApp::run_action_into(Action action, std::vector<std::pair<std::string, Bytes>> files,
                                  std::string folder) {
    if (files.empty()) return;
    // A run may have started while the folder dialog was open.
    if (action_run) {
        notify_tr(kActionAlreadyRunning);
        return;
    }
    auto shared = std::make_shared<au::RunProgress>();
    shared->total = files.size();
    auto input = std::make_shared<au::RunInput>();
    input->action = std::move(action);
    input->files = std::move(files);
    input->folder = std::move(folder);
    input->javascript_off = session.javascript_off;
    input->lang = i18n::CURRENT;
    try {
        std::thread([input, shared] {
            quorvant_core::log::set_thread_name("quorvant-action");
            ::pthread_setname_np(::pthread_self(), "quorvant-action");
            au::run(*input, *shared);
        }).detach();
    } catch (const std::system_error& e) {
        // No handle is kept: the window would otherwise wait for a run that never comes.
        show_toast(i18n::fmt(i18n::t(kCouldNotStart), {{"action", input->action.name}, {"e", e.what()}}));
        return;
    }
    action_run = std::move(shared);
    poll_action(nullptr);
}

void QuorvantApp::poll_action(quorvant_toolkit::Context* frame) {
    if (!action_run) return;
    std::optional<std::string> outcome;
    std::uint64_t done = 0, total = 0;
    {
        const std::lock_guard lock(action_run->mutex);
        outcome = std::exchange(action_run->outcome, std::nullopt);
        done = action_run->done;
        total = action_run->total;
    }
    if (outcome) {
        action_run.reset();
        show_toast(std::move(*outcome));
        return;
    }
    const std::uint64_t t = std::max<std::uint64_t>(total, 1);
    const std::uint64_t d = std::min(done + 1, t);
    std::string text = i18n::fmt(i18n::t(kRunning), {{"d", std::to_string(d)}, {"t", std::to_string(t)}});
    // An unchanged text keeps its timer running.
    if (toast != text) show_toast(std::move(text));
    if (frame) frame->request_repaint_after(std::chrono::milliseconds(200));
}

}  // namespace quorvant_ui::app
