// The file-dialog runner on the application's side: asking, the document guard, and the
// delivery of answers with the start of the next waiting request, once per frame.

#include "quorvant_ui/app/picker_queue.hpp"

#include "app/save_texts.hpp"
#include "app/texts.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/platform/open_worker.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <cstdlib>
#include <exception>
#include <filesystem>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;
namespace pk = platform::pickers;

constexpr const char* kPickersLog = "quorvant_ui::platform::pickers";

// What `pick` offers: every kind of file the program opens or turns into a PDF.
pk::Filters open_filters() {
    return {
        {i18n::words(texts::kPdfFilter), {"pdf"}},
        {i18n::words(texts::kConvertFilter),
         {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt", "text"}},
    };
}

// Where a dialog that names no folder starts: in the folder of the document it is for (a save,
// an extract, a split or an export writes beside it), else in the folder last used, else in the
// home folder. A dialog given only a name would otherwise start in the program's working folder.
std::optional<std::string> start_folder(QuorvantApp& app, const pk::Waiting& request) {
    std::optional<DocId> doc;
    if (request.guard.kind != pk::DocGuard::Kind::None) doc = request.guard.doc;
    const bool writes = request.ask.kind == pk::AskKind::SaveFile || request.ask.kind == pk::AskKind::PickFolder;
    if (!doc && writes && app.active && *app.active < app.docs.size()) doc = app.docs[*app.active].doc;
    if (doc) {
        if (const auto* d = app.session.find(*doc).value_or(nullptr)) {
            if (auto folder = editing::save::document_folder(d->path)) return folder;
        }
    }
    if (app.last_picker_folder) return app.last_picker_folder;
    if (const char* home = std::getenv("HOME"); home && *home == '/') return std::string(home);
    return std::nullopt;
}

// The folder an answer was made in: a chosen folder itself, else the chosen file's folder.
std::optional<std::string> answer_folder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::is_directory(p, ec)) return p.string();
    const auto parent = p.parent_path();
    if (parent.empty()) return std::nullopt;
    return parent.string();
}

std::string failure_text(const std::exception& e) {
    std::string m = e.what();
    return m.empty() ? std::string(texts::kUnknownError) : m;
}

}  // namespace

pk::DocGuard QuorvantApp::guard_for(std::optional<DocId> target) const {
    if (!target) return {};
    if (auto changes = revision_of(*target)) return {pk::DocGuard::Kind::Held, *changes, *target};
    return {pk::DocGuard::Kind::Gone, 0, *target};
}

bool QuorvantApp::guard_passes(const pk::DocGuard& guard) const {
    if (guard.kind == pk::DocGuard::Kind::None) return true;
    if (!active || *active >= docs.size() || docs[*active].doc != guard.doc) return false;
    if (auto changes = revision_of(guard.doc)) {
        return guard.kind == pk::DocGuard::Kind::Held && *changes == guard.changes;
    }
    return guard.kind == pk::DocGuard::Kind::Gone;
}

void QuorvantApp::ask(pk::Ask ask, std::optional<DocId> target, pk::Continuation then) {
    this->ask(std::move(ask), guard_for(target), std::move(then));
}

void QuorvantApp::ask(pk::Ask ask, pk::DocGuard guard, pk::Continuation then) {
    pk::Waiting request{guard, std::move(ask), std::move(then)};
    // A dialog that closed since the last frame has its answer still in the inbox: that answer
    // runs first (an open it starts must not be held back behind this dialog), so this request
    // waits for the next frame, without a word since no dialog is up.
    const bool answer_pending = !pickers.picked->empty();
    if (!answer_pending && !pickers.showing->exchange(true)) {
        show_picker(std::move(request));
        return;
    }
    pickers.waiting.push_back(std::move(request));
    if (!answer_pending) notify_tr(texts::kPickerBusy);
    if (ctx) {
        ctx->request_repaint();
    } else {
        repaint_requested = true;
    }
}

void QuorvantApp::ask_one(pk::Ask ask, std::optional<DocId> target, OnePath then) {
    ask_one(std::move(ask), guard_for(target), std::move(then));
}

void QuorvantApp::ask_one(pk::Ask ask, pk::DocGuard guard, OnePath then) {
    this->ask(std::move(ask), guard,
              [then = std::move(then)](QuorvantApp& app, const std::vector<std::string>& paths) {
                  // The path goes on as the dialog gave it: replacing bytes that are not UTF-8
                  // would open or write another file than the one chosen.
                  if (!paths.empty() && then) then(app, paths.front());
              });
}

void QuorvantApp::pick(std::optional<DocId> target) {
    pk::Ask request;
    request.kind = pk::AskKind::PickFiles;
    request.filters = open_filters();
    ask(std::move(request), target, [](QuorvantApp& app, const std::vector<std::string>& paths) {
        app.open_paths(paths);
    });
}

void QuorvantApp::show_picker(pk::Waiting request) {
    if (!request.ask.folder) request.ask.folder = start_folder(*this, request);
    if (pickers.preset) {
        pickers.picked->push(pk::Picked{request.guard, *pickers.preset, std::move(request.then)});
        if (ctx) {
            ctx->request_repaint();
        } else {
            repaint_requested = true;
        }
        return;
    }
    try {
        services_.show_picker(*this, std::move(request));
    } catch (const std::exception& e) {
        // A request that never reached a dialog must not hold the slot for good.
        QV_LOG_WARN(kPickersLog, "the file picker didn't start: {}", e.what());
        pickers.showing->store(false);
        notify_tr(texts::kPickerFailed);
    }
}

std::function<void()> QuorvantApp::dialog_ender() {
    return [runner = std::weak_ptr<pk::Runner>(picker_runner)] {
        if (auto r = runner.lock()) r->end_dialog();
    };
}

// Step G: every answer that arrived, in order.
void QuorvantApp::intake_picked(qt::Context& c) {
    auto items = pickers.picked->take();
    if (!items) return;
    for (auto& r : *items) {
        pickers.showing->store(false);
        // The opens held back while the dialog showed go on in the next frame.
        if (!pending_opens.empty()) c.request_repaint();
        if (r.paths.empty()) continue;
        if (auto folder = answer_folder(r.paths.front())) last_picker_folder = std::move(folder);
        if (!guard_passes(r.guard)) {
            notify_tr(texts::kDocumentChanged);
            continue;
        }
        try {
            if (r.then) r.then(*this, r.paths);
        } catch (const std::exception& e) {
            QV_LOG_WARN(kPickersLog, "a file dialog's answer failed: {}", e.what());
            notify_fmt(texts::kInternalError, {{"m", failure_text(e)}});
        }
    }
}

// Step H: at most one waiting request starts per frame, after the answers above ran.
void QuorvantApp::next_picker() {
    if (pickers.waiting.empty()) return;
    // An answer that arrived after this frame's intake runs first, next frame: started now, the
    // next dialog would hold back the open that answer asks for, and the intake would then clear
    // the flag of a dialog that is up.
    if (!pickers.picked->empty()) {
        repaint_requested = true;
        return;
    }
    if (pickers.showing->exchange(true)) return;
    pk::Waiting request = std::move(pickers.waiting.front());
    pickers.waiting.pop_front();
    show_picker(std::move(request));
}

}  // namespace quorvant_ui::app
