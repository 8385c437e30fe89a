#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/app/image_copy.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/app/render_collection.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"
#include "quorvant_ui/dialogs/updates.hpp"
#include "morvo_update/updater.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/dialogs/word_count_ui.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/optimize_run.hpp"
#include "quorvant_ui/workflows/space_audit.hpp"
#include "quorvant_ui/tools/page/hooks.hpp"
#include "texts.hpp"

#include <fmt/format.h>

namespace quorvant_ui::app {
namespace {

constexpr const char* kQuorvantAppLog = "quorvant_ui::app";

}  // namespace

QuorvantApp::QuorvantApp() : QuorvantApp(FrameServices::defaults()) {}

QuorvantApp::QuorvantApp(FrameServices services)
    : word_count(std::make_shared<dialogs::word_count_ui::Draft>()),
      picker_runner(std::make_shared<platform::pickers::Runner>()),
      services_(std::move(services)) {
    // The document view's tool hooks, before the first frame draws a page.
    tools::page::install();
    export_settings = std::make_shared<workflows::export_ui::ExportSettings>();
    optimizer = std::make_shared<workflows::optimize_ui::Optimizer>();
    space_audit = std::make_shared<workflows::optimize_ui::AuditCache>();
    // Every service left empty by the caller keeps its default stand-in.
    auto d = FrameServices::defaults();
    if (!services_.handle_command) services_.handle_command = std::move(d.handle_command);
    {
        auto& mine = services_.editing;
        auto& def = d.editing;
        if (!mine.form_draft_edit) mine.form_draft_edit = std::move(def.form_draft_edit);
        if (!mine.form_stored_focus) mine.form_stored_focus = std::move(def.form_stored_focus);
        if (!mine.form_edit_pages) mine.form_edit_pages = std::move(def.form_edit_pages);
        if (!mine.undrawable) mine.undrawable = std::move(def.undrawable);
        if (!mine.finish_text) mine.finish_text = std::move(def.finish_text);
        if (!mine.fill_sign_typed) mine.fill_sign_typed = std::move(def.fill_sign_typed);
        if (!mine.enhance_camera_page_at) {
            mine.enhance_camera_page_at = std::move(def.enhance_camera_page_at);
            mine.camera_in_background = def.camera_in_background;
        }
    }
    if (!services_.handle_js) services_.handle_js = std::move(d.handle_js);
    if (!services_.show_picker) services_.show_picker = std::move(d.show_picker);
    if (!services_.use_paths) services_.use_paths = std::move(d.use_paths);
    if (!services_.autosave_now) services_.autosave_now = std::move(d.autosave_now);
    if (!services_.shutdown_recovery) services_.shutdown_recovery = std::move(d.shutdown_recovery);
    if (!services_.apply_edit) services_.apply_edit = std::move(d.apply_edit);
    if (!services_.convert_to_pdf) services_.convert_to_pdf = std::move(d.convert_to_pdf);
    if (!services_.shortcuts) services_.shortcuts = std::move(d.shortcuts);
    if (!services_.palette_score) services_.palette_score = std::move(d.palette_score);
    if (!services_.font_loaders.script) services_.font_loaders.script = std::move(d.font_loaders.script);
    if (!services_.font_loaders.fallback) {
        services_.font_loaders.fallback = std::move(d.font_loaders.fallback);
    }
    if (!services_.system_dark) {
        services_.system_dark = std::move(d.system_dark);
        // A change of the desktop's appearance wakes the window, which follows it.
        platform::desktop_settings::process_reader().set_on_change(
            [link = std::weak_ptr<platform::open_worker::RepaintLink>(repaint_link)] {
                if (auto l = link.lock()) l->request_repaint();
            });
    }
    if (!services_.reduce_motion) services_.reduce_motion = std::move(d.reduce_motion);
    motion.reduce_motion_reader = services_.reduce_motion;
    if (!services_.disk_differs) services_.disk_differs = std::move(d.disk_differs);
    if (!services_.known_as) services_.known_as = std::move(d.known_as);
    if (!services_.forget_recovery) services_.forget_recovery = std::move(d.forget_recovery);
    if (!services_.open_session) services_.open_session = std::move(d.open_session);
    if (!services_.run_doc_job) services_.run_doc_job = std::move(d.run_doc_job);
    services_.commands.fill_defaults();
    panels::side_panels::bind_to_app(*this, services_.panels);
    comment_prefs.styles = tools::comments::default_styles();
    updater = platform::updates::make_updater();
}

QuorvantApp::~QuorvantApp() {
    // The worker's thread may outlive the application: it is told to stop, and the window it
    // would wake is forgotten first.
    repaint_link->set(nullptr);
    // A check or an installation still running wakes no window any more.
    if (updater) updater->forget_window();
    open_worker.reset();
    // The running file job sees its cancel between files; the queue then ends its thread.
    cancel_file_jobs();
    file_queue_.reset();
}

canvas::cache::ToolkitTextures& QuorvantApp::textures(quorvant_toolkit::Context& c) {
    if (!textures_) textures_ = std::make_unique<canvas::cache::ToolkitTextures>(c);
    return *textures_;
}

void QuorvantApp::finish_render_frame(quorvant_toolkit::Context& c) {
    if (!render_docs_) render_docs_ = std::make_unique<SessionDocuments>(session);
    RenderFrame f;
    f.docs = docs;
    f.active = active;
    // The old half of a side-by-side comparison is rendered too.
    if (comparison && comparison->side_by_side)
        f.compare = CompareShown{comparison->new_doc, comparison->old_doc, true};
    f.document_copy = &document_copy;
    f.copy_failed = [this](std::string_view text) { notify_tr(text); };
    f.pixels_per_point = c.pixels_per_point();
    ContextOutput out(c);
    render_docs_->combine_frame = [this, &c] { combine_thumbs_frame(c); };
    quorvant_ui::app::finish_render_frame(f, *render_docs_, textures(c), out);
    render_docs_->combine_frame = nullptr;
    image_copy_step(*this, c);
}

// ---- the toast ----

void QuorvantApp::notify_tr(std::string_view message) {
    show_toast(std::string(i18n::t(message)));
}

void QuorvantApp::notify_fmt(
    std::string_view message,
    std::initializer_list<std::pair<std::string_view, std::string_view>> args) {
    show_toast(i18n::fmt(i18n::t(message), args));
}

// ---- state questions ----

bool QuorvantApp::is_preparing() const {
    bool preparing =
        (left_panel_open &&
         (left_panel.kind == state::LeftPanel::Kind::CalculationOrder ||
          (left_panel.kind == state::LeftPanel::Kind::Tool && left_panel.tool == "form"))) ||
        tool.kind == state::ActiveTool::Kind::Field;
    return preparing && !form_preview;
}

bool QuorvantApp::is_modal() const {
    // A full-screen request shows its prompt only while its document is open.
    const bool full_screen_asked =
        full_screen_request && const_cast<QuorvantApp*>(this)->session.find(*full_screen_request);
    return dialog.has_value() || close_request.has_value() || password_prompt.has_value() ||
           unlock_prompt.has_value() || address_prompt || linked_pdf_prompt ||
           full_screen_asked || updater_prompt_showing;
}

quorvant_engine::document::Document* QuorvantApp::tab_document(std::size_t tab) {
    if (tab >= docs.size()) return nullptr;
    auto found = session.find(docs[tab].doc);
    return found ? *found : nullptr;
}

const quorvant_engine::document::Document* QuorvantApp::tab_document(std::size_t tab) const {
    return const_cast<QuorvantApp*>(this)->tab_document(tab);
}

bool QuorvantApp::any_unsaved_work() const {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (has_unsaved_work(i)) return true;
    }
    return false;
}

std::optional<std::uint64_t> QuorvantApp::revision_of(DocId id) const {
    for (const auto& d : session.documents) {
        if (d.id == id) return d.changes;
    }
    return std::nullopt;
}

bool QuorvantApp::allows_assembly(DocId id) const {
    // The page-assembly rule of the command registry: assembly or modify permission, owner
    // access or no security, on a document that loaded.
    static const auto* spec = quorvant_engine::commands::command("page.insert_blank");
    for (const auto& d : session.documents) {
        if (d.id == id) {
            return !d.load_error && spec &&
                   quorvant_engine::commands::is_enabled(*spec, session, id);
        }
    }
    return false;
}

std::optional<std::string> tab_label(const QuorvantApp& app, std::size_t tab) {
    if (tab >= app.docs.size()) return std::nullopt;
    for (const auto& d : app.session.documents) {
        if (d.id != app.docs[tab].doc) continue;
        // The display name: the document's title when it asks for it to be shown is not read
        // yet, so the name.
        const std::string& shown = d.name;
        const auto& snap = app.docs[tab].snapshot_of;
        if (!snap || shown == d.name) return shown;
        return snap->is_revision ? fmt::format("{} (revision {})", shown, snap->revision)
                                 : fmt::format("{} (signed version)", shown);
    }
    return std::nullopt;
}

// ---- start-up ----

std::unique_ptr<ShellApp> make_quorvant_app() {
    auto app = std::make_unique<QuorvantApp>();
    // The window shows a document's pages before its whole inspection is made.
    app->session.defer_inspection = true;
    // Signatures are validated on a worker too: the pane shows the verdicts it has, marked
    // "checking…", until those of the document as it is arrive.
    app->session.defer_signatures = true;
    // The stored "units" preference, read next, overrides the system's unit.
    app->units = quorvant_ui::persist::units::system_unit();
    // The user's name from the environment, which a stored "author" overrides.
    app->comment_prefs.author = tools::comments::CommentPrefs::defaults().author;
    return app;
}

}  // namespace quorvant_ui::app
