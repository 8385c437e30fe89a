// The stand-ins for the subsystems the frame calls that are not built yet. Each answers the way
// the finished one would when it has nothing to do, or says plainly that it is not available.

#include "quorvant_core/log.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/app/keys.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/dialogs/palette.hpp"
#include "handlers/handlers.hpp"
#include "quorvant_ui/platform/desktop_settings.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/persist/snapshot_writer.hpp"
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

constexpr const char* kTarget = "quorvant_ui::app";

// The marker is looked for in the first 1024 bytes, so a header with other bytes in front of it
// still counts. The min keeps the view inside a shorter buffer: 300 bytes give a view of 300. A
// null pointer answers false, and an empty buffer finds nothing.
bool looks_like_pdf(const Bytes& bytes) {
    if (!bytes) return false;
    std::string_view head(reinterpret_cast<const char*>(bytes->data()),
                          std::min<std::size_t>(bytes->size(), 1024));
    return head.find("%PDF-") != std::string_view::npos;
}


}  // namespace

// Fills the table of calls the frame makes. The lambdas assigned here capture nothing and get the
// app they work on as an argument, so the table can be built before there is an app and holds no
// reference to one.
FrameServices FrameServices::defaults() {
    FrameServices s;
    // Every family's handlers, in their order.
    s.handle_command = handlers::run;
    s.editing = editing::Seams::defaults();
    s.start_document_copy = &quorvant_ui::app::start_document_copy;
    s.run_doc_job = &quorvant_ui::app::run_on_thread;
    s.show_picker = [](QuorvantApp& app, platform::pickers::Waiting request) {
        auto started = app.picker_runner->spawn_worker(std::move(request), app.pickers,
                                                       app.repaint_link);
        if (!started) {
            QV_LOG_WARN(kTarget, "the file picker's thread didn't start: {}", started.error());
            // Without a worker no picker comes up, so the flag is lowered here. Left raised, it
            // would go on saying that one is showing.
            app.pickers.showing->store(false);
            app.notify_tr(texts::kPickerFailed);
        }
    };
    s.use_paths = [](QuorvantApp& app, PickPurpose purpose, const std::vector<std::string>& paths) {
        if (purpose == PickPurpose::Combine) {
            // The staging job reads each file.
            std::vector<workflows::combine_ui::files::Incoming> incoming(paths.size());
            for (std::size_t i = 0; i < paths.size(); ++i) incoming[i].read_from = paths[i];
            app.stage_combine_with(std::move(incoming));
            return;
        }
        // Combine has already returned above, so the last branch takes whatever purpose is neither
        // OnePdf nor SeparatePdfs.
        const std::string_view what = purpose == PickPurpose::OnePdf ? "Making one PDF from files"
                                      : purpose == PickPurpose::SeparatePdfs
                                          ? "Making a PDF from each file"
                                          : "Recognizing text in files";
        QV_LOG_INFO(kTarget, "{} isn't available yet", what);
        app.notify_fmt("{what} isn't available yet", {{"what", what}});
    };
    // The frame only takes the snapshots; the writer thread puts them on disk.
    s.autosave_now = [](QuorvantApp& app) {
        quorvant_ui::persist::recovery::autosave_in_background(app);
    };
    s.shutdown_recovery = [](QuorvantApp& app) { app.shutdown_recovery(); };
    s.apply_edit = [](QuorvantApp& app, DocId id, quorvant_engine::edit::Edit edit)
        -> quorvant_core::Result<void, std::string> {
        // The caller's error type is plain text, so an engine error is reduced to its message
        // here.
        auto done = app.apply_edit_to(id, std::move(edit));
        if (!done) return std::unexpected(done.error().message());
        return {};
    };
    // Bytes that carry the PDF marker are returned unchanged, together with the page count found
    // by inspecting them: a PDF of three pages gives the same bytes and 3. The marker alone is not
    // enough, since a file that can't be inspected fails with the inspection's message.
    s.convert_to_pdf = [](const Bytes& bytes)
        -> quorvant_core::Result<std::pair<Bytes, std::uint64_t>, std::string> {
        if (!looks_like_pdf(bytes)) {
            return std::unexpected(std::string("turning other files into PDF isn't available yet"));
        }
        auto info = quorvant_render::inspect::core::inspect(bytes, std::nullopt);
        if (!info) return std::unexpected(info.error().message());
        return std::pair{bytes, static_cast<std::uint64_t>(info->pages.size())};
    };
    s.shortcuts = keys::make_service();
    // The two argument orders differ: the query comes first here, the label first in score. Both
    // are string views, so a mix-up would compile without complaint.
    s.palette_score = [](std::string_view query, std::string_view label) {
        return dialogs::palette::score(label, query);
    };
    s.font_loaders = platform::system_fonts::Loaders::system();
    // The desktop's answers as last read; the motion check (every 2 s of frames) asks for a
    // fresh reading, and the first question about the appearance starts the reader.
    s.system_dark = [] {
        auto& reader = platform::desktop_settings::process_reader();
        // The flag is static, so the first refresh from here happens once in the process, however
        // many tables are made. Later calls return the answers as last read.
        static std::once_flag started;
        std::call_once(started, [&] { reader.refresh(); });
        return reader.answers().dark;
    };
    s.reduce_motion = [] {
        auto& reader = platform::desktop_settings::process_reader();
        // Both questions go to the process reader, so the refresh asked for here also renews what
        // system_dark answers later.
        reader.refresh();
        return reader.answers().reduce_motion;
    };
    // The file on disk is compared with what the document was last loaded from or saved as, not
    // with its unsaved edits: the editor's saved_bytes when there is an editor, the document's own
    // bytes otherwise. An id that isn't open passes on default-made bytes.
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
    // Records the open files and their pages as parallel lists, in tab order. Tabs without a
    // document, a path or a recordable path are skipped.
    s.open_session = [](const QuorvantApp& app) {
        SessionRecord r;
        for (std::size_t i = 0; i < app.docs.size(); ++i) {
            const auto* doc = app.tab_document(i);
            if (!doc || !doc->path || !quorvant_ui::persist::last_session::recordable(*doc->path))
                continue;
            // Checked before the push, so the list never exceeds the limit, and skipped tabs don't
            // use up places in it.
            if (r.files.size() >= quorvant_ui::persist::settings::kMaxSessionFiles) break;
            // The active entry is an index into r.files, not into the tabs, so it is taken just
            // before the push. With tabs A (never saved), B and C, and C active at 2, the list
            // holds only B at this point and active becomes 1. If the active tab is skipped,
            // nothing is set.
            if (app.active == i) r.active = r.files.size();
            r.files.push_back(quorvant_ui::persist::last_session::absolute(*doc->path));
            r.pages.push_back(app.docs[i].page);
        }
        return r;
    };
    return s;
}

}  // namespace quorvant_ui::app
