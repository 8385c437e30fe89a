// The stand-ins for the subsystems the frame calls that are not built yet. Each answers the way
// the finished one would when it has nothing to do, or says plainly that it is not available.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/app/keys.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/palette.hpp"
#include "handlers/handlers.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/app/snapshot_writer.hpp"
#include "quorvant_ui/platform/picker_backend.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_ui/persist/last_session.hpp"
#include "texts.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string_view>

namespace quorvant_ui::app {
namespace {

// Builds the table of callables through which the frame reaches commands, editing, file pickers,
// recovery, conversion and the desktop's settings. Entries that act on the application receive it
// as an argument on each call, so defaults() needs no application to build the table. Work that
// may wait, such as the file picker, goes to a thread and comes back through a queue. Engine
// errors become plain text here, so callers of the edit and conversion entries handle strings
// only.
constexpr const char* kServicesLog = "quorvant_ui::app";

}  // namespace

FrameServices::FrameServices() = default;
FrameServices::FrameServices(const FrameServices&) = default;
FrameServices::FrameServices(FrameServices&&) noexcept = default;
FrameServices& FrameServices::operator=(const FrameServices&) = default;
FrameServices& FrameServices::operator=(FrameServices&&) noexcept = default;
FrameServices::~FrameServices() = default;

FrameServices FrameServices::defaults() {
    FrameServices s;
    // Every family's handlers, in their order.
    s.handle_command = handlers::run;
    s.editing = editing::Seams::defaults();
    s.handle_js = [](QuorvantApp& app, DocId id, quorvant_js::JsOutput out) {
        app.handle_js(id, std::move(out));
    };
    // Only the three file actions do anything here; another action value falls through without
    // effect. The position is used by the insert-at action alone.
    s.page_dialog = [](QuorvantApp& app, std::uint8_t action, std::uint64_t at) {
        namespace pa = canvas::page_action;
        if (action == pa::kInsertFiles) {
            app.insert_from_file_dialog();
        } else if (action == pa::kInsertFilesAt) {
            app.insert_from_file_at(at);
        } else if (action == pa::kReplacePages) {
            app.replace_pages_dialog();
        }
    };
    s.start_document_copy = &quorvant_ui::app::start_document_copy;
    s.run_doc_job = &quorvant_ui::app::run_on_thread;
    s.show_picker = [](QuorvantApp& app, platform::pickers::Waiting request) {
        // The back-end hands the paths back; the request's document and continuation go with
        // them into the frame's inbox.
        auto deliver = [picked = app.pickers.picked, guard = request.guard,
                        then = std::move(request.then)](std::vector<std::string> paths) mutable {
            picked->push(platform::pickers::Picked{guard, std::move(paths), std::move(then)});
        };
        auto started = app.picker_runner->spawn_worker(std::move(request.ask), std::move(deliver),
                                                       app.pickers.showing, app.repaint_link);
        if (!started) {
            QV_LOG_WARN(kServicesLog, "the file picker's thread didn't start: {}", started.error());
            // With no thread running, no paths will arrive to end the request, so the flag is
            // cleared here; left set, it would keep reporting a picker on screen.
            app.pickers.showing->store(false);
            app.notify_tr(texts::kPickerFailed);
        }
    };
    s.use_paths = [](QuorvantApp& app, FilePurpose purpose, const std::vector<std::string>& paths) {
        app.use_paths(purpose, paths);
    };
    // The frame only takes the snapshots; the writer thread puts them on disk.
    s.autosave_now = [](QuorvantApp& app) {
        quorvant_ui::persist::recovery::autosave_in_background(app);
    };
    s.shutdown_recovery = [](QuorvantApp& app) { app.shutdown_recovery(); };
    s.apply_edit = [](QuorvantApp& app, DocId id, quorvant_engine::edit::Edit edit)
        -> quorvant_core::Result<void, std::string> {
        auto done = app.apply_edit_to(id, std::move(edit));
        if (!done) return std::unexpected(done.error().message());
        return {};
    };
    // Converts first, then counts the pages in the converted bytes, not in the input. A failure in
    // either step returns its text, so a caller never gets bytes without a page count.
    s.convert_to_pdf = [](const quorvant_engine::Session& session, const std::string& name,
                          const Bytes& bytes)
        -> quorvant_core::Result<std::pair<Bytes, std::uint64_t>, std::string> {
        auto pdf = quorvant_engine::sources::convert_to_pdf(session, name, bytes);
        if (!pdf) return std::unexpected(quorvant_engine::error::to_string(pdf.error()));
        auto pages = quorvant_engine::sources::page_count_of(session.services(), name, pdf->second);
        if (!pages) return std::unexpected(quorvant_engine::error::to_string(pages.error()));
        return std::pair{pdf->second, *pages};
    };
    s.shortcuts = keys::make_service();
    s.palette_score = [](std::string_view query, std::string_view label) {
        // The scorer takes the label first and the query second, the reverse of this entry's
        // parameters.
        return dialogs::palette::score(label, query);
    };
    s.font_loaders = platform::system_fonts::Loaders::system();
    // The desktop's answers as last read; the motion check (every 2 s of frames) asks for a
    // fresh reading, and the first question about the appearance starts the reader.
    s.system_dark = [] {
        auto& reader = platform::desktop_settings::process_reader();
        static std::once_flag started;
        // One refresh per process, even if several threads ask at once. Later calls only read the
        // stored answers, and rely on the motion check below to renew them.
        std::call_once(started, [&] { reader.refresh(); });
        return reader.answers().dark;
    };
    s.reduce_motion = [] {
        auto& reader = platform::desktop_settings::process_reader();
        reader.refresh();
        return reader.answers().reduce_motion;
    };
    // Compares the file with the bytes the document last shared with it: the editor's saved bytes
    // once there is an editor, otherwise the bytes it was opened with. Using the edited state
    // instead would report unsaved edits as a change on disk.
    s.disk_differs = [](const QuorvantApp& app, DocId id, const std::string& path) {
        quorvant_engine::doc_state::Bytes loaded;
        for (const auto& d : app.session.documents) {
            if (d.id == id) loaded = d.editor ? d.editor->saved_bytes : d.bytes;
        }
        return app.file_watch.disk_differs(id, path, loaded);
    };
    s.known_as = [](QuorvantApp& app, DocId id,
                    const std::optional<platform::file_watch::Stamp>& stamp) {
        app.file_watch.known_as(id, stamp);
    };
    s.forget_recovery = [](QuorvantApp& app, DocId id) { app.forget_recovery(id); };
    // Lists the tabs that can be reopened, keeping files and pages the same length so that an
    // index fits both. Tabs without a recordable path are skipped, so positions here can differ
    // from tab positions.
    s.open_session = [](const QuorvantApp& app) {
        SessionRecord r;
        for (std::size_t i = 0; i < app.docs.size(); ++i) {
            const auto* doc = app.tab_document(i);
            if (!doc || !doc->path || !quorvant_ui::persist::last_session::recordable(*doc->path))
                continue;
            if (r.files.size() >= quorvant_ui::persist::settings::kMaxSessionFiles) break;
            // Taken before the push, so the size is the index this file is about to get. With tab
            // 0 unsaved and tab 2 active, tab 1 becomes entry 0 and the active index is 1. If the
            // active tab is skipped or lies past the limit, the field keeps its default.
            if (app.active == i) r.active = r.files.size();
            r.files.push_back(quorvant_ui::persist::last_session::absolute(*doc->path));
            r.pages.push_back(app.docs[i].page);
        }
        return r;
    };
    return s;
}

}  // namespace quorvant_ui::app
