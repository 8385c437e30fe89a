// A document's embedded files: attaching a file from disk as one undoable edit, opening an
// embedded file as a tab of its own, and saving one to disk.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/app/opening.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "save_texts.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {
namespace {

// The last component that names something ("." and ".." do not); empty when there is none.
std::string file_name_of(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    if (path == "." || path == "..") return {};
    return files::display_name(path);
}

}  // namespace

void QuorvantApp::attach_file(const std::string& path) {
    const std::string name = file_name_of(path);
    auto read = files::read_regular_file(path);
    if (!read) {
        notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", read.error()}});
        return;
    }
    quorvant_engine::edit::AddAttachment add;
    add.name = name;
    add.data = std::move(*read);
    add.mime_type = file_seams.mime_for_name(name);
    if (apply_edit(quorvant_engine::edit::Edit(std::move(add)))) {
        choose_right_panel(state::RightPanel::Attachments);
    }
}

void QuorvantApp::attach_file_dialog() {
    if (!active || *active >= docs.size()) return;
    platform::pickers::Ask request;
    request.title = i18n::words("Attach a file");
    ask_one(std::move(request), docs[*active].doc,
            [](QuorvantApp& app, const std::string& path) { app.attach_file(path); });
}

void QuorvantApp::attachment_action(DocId id, std::size_t index, bool open) {
    auto found = session.find(id);
    if (!found) return;
    const quorvant_engine::document::Document& doc = **found;
    if (index >= doc.info.attachments.size()) return;
    const std::string name = doc.info.attachments[index].name;
    const std::string plain = file_seams.attachment_file_name(name);
    auto reader = file_seams.attachment_reader(doc, index);
    if (open && ctx) {
        repaint_requested = true;
        // No path: the embedded file is no file of its own, and enters no recent list. With a
        // window it is decoded and parsed on the open worker, as any file is read there: a
        // large one would stall the frame. The reader holds its own copies, so the document
        // may close meanwhile.
        OpenRequest request;
        request.name = plain;
        request.input.value = platform::open_worker::Input::Read{std::move(reader), name};
        request.focus = true;
        if (auto queued = schedule_open(std::move(request)); !queued)
            notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", queued.error()}});
        return;
    }
    if (open) {
        // Without a window there is no frame to keep going: the embedded file opens at once.
        auto data = reader();
        if (!data) {
            notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", data.error()}});
            return;
        }
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
        repaint_requested = true;
        if (auto done = open_bytes_with_focus(plain, std::move(bytes), std::nullopt, true); !done) {
            notify_fmt(texts::kCouldntOpen, {{"name", name}, {"e", done.error()}});
        }
        return;
    }
    // The dialog opens at once; the embedded file is decoded and written on the file job once a
    // path is chosen, since a large one would stall the frame. The reader was made now and holds
    // its own copies, so the document may close while the dialog is up or the job runs.
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::SaveFile;
    request.file_name = plain;
    ask_one(std::move(request), std::nullopt,
            [reader = std::move(reader), name, plain](QuorvantApp& app, const std::string& target) {
                app.start_file_job(
                    i18n::fmt(texts::kSaving, {{"name", plain}}),
                    [reader, name, target](quorvant_engine::Session&,
                                           FileJobControl& job) -> FileJobFinish {
                        auto data = reader();
                        if (job.cancelled()) return {};
                        if (!data) {
                            return [name, e = std::move(data.error())](QuorvantApp& a) {
                                a.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                            };
                        }
                        job.progress(0.5f);
                        // The chosen path's bytes go to the file system unchanged; a cancel
                        // before the write leaves the path as it was.
                        auto written =
                            editing::save::write_atomically(std::filesystem::path(target), *data);
                        if (!written) {
                            return [e = written.error().message()](QuorvantApp& a) {
                                a.notify_fmt("Couldn't save: {e}", {{"e", e}});
                            };
                        }
                        return [target](QuorvantApp& a) {
                            a.notify_fmt("Saved {name}", {{"name", target}});
                        };
                    });
            });
}

}  // namespace quorvant_ui::app
