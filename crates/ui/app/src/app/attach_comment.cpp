// File-attachment comments: asking for the file to attach at a page point, reading it, and the
// one edit that embeds it as a FileAttachment comment.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "texts.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

void QuorvantApp::attach_file_comment(std::uint64_t page, std::array<double, 2> point) {
    if (!active || *active >= docs.size()) return;
    const DocId doc = docs[*active].doc;
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::PickFile;
    request.title = i18n::words("Attach a file");
    // Not guarded by the document's change counter: a second click made while the first
    // dialog was up waits in line, and the first answer's comment changes the document before
    // the second answer arrives. Each answer still lands only on the document it was asked for.
    ask_one(std::move(request), platform::pickers::DocGuard{},
            [doc, page, point](QuorvantApp& app, const std::string& path) {
                const bool same = app.active && *app.active < app.docs.size() &&
                                  app.docs[*app.active].doc == doc;
                if (!same) return;
                // Only a regular file is read: a FIFO or a device would block the frame or
                // never end. A large file takes seconds, so it is read on the file job, whose
                // notice offers Cancel.
                app.start_file_job(
                    std::string(i18n::t(texts::kReadingFiles)),
                    [doc, page, point, path](quorvant_engine::Session&,
                                             FileJobControl& job) -> FileJobFinish {
                        const std::string name = files::display_name(path);
                        auto read = files::read_regular_file(path);
                        if (job.cancelled()) return {};
                        if (!read) {
                            return [name, e = read.error()](QuorvantApp& a) {
                                a.notify_fmt(texts::kCouldntRead, {{"name", name}, {"e", e}});
                            };
                        }
                        job.progress(1.0f);
                        auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(*read));
                        return [doc, page, point, name, bytes](QuorvantApp& a) {
                            // The comment goes only on the document it was asked for, while it
                            // is still the one shown.
                            const bool shown = a.active && *a.active < a.docs.size() &&
                                               a.docs[*a.active].doc == doc;
                            if (!shown) return;
                            (void)a.add_attachment_comment(page, point, name, std::move(*bytes));
                        };
                    });
            });
}

namespace {

// Embedding compresses the file, at tens of megabytes a second for the archives and pictures
// people attach: a file this large is embedded on a worker's copy of the document, so the
// frame does not wait for it.
constexpr std::size_t kAttachedOnWorker = std::size_t{1} << 20;

}  // namespace

bool QuorvantApp::add_attachment_comment(std::uint64_t page, std::array<double, 2> point,
                                         std::string name, std::vector<std::uint8_t> bytes) {
    if (!active || *active >= docs.size()) return false;
    const DocId id = docs[*active].doc;
    const bool on_worker = bytes.size() >= kAttachedOnWorker;
    if (on_worker && doc_busy(id)) {
        // Another attachment (or a save) is being worked on: this one waits its turn, and is
        // placed only while its document is still the one shown.
        auto held = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
        when_free(id, [id, page, point, name = std::move(name), held](QuorvantApp& a) {
            const bool shown = a.active && *a.active < a.docs.size() && a.docs[*a.active].doc == id;
            if (shown) (void)a.add_attachment_comment(page, point, name, std::move(*held));
        });
        return true;
    }
    const tools::comments::ToolStyle style =
        comment_prefs.style(tools::comments::CommentTool::Attach);
    quorvant_annot::NewAnnotation a;
    a.page = page;
    a.shape = quorvant_annot::shape::FileAttachment{quorvant_annot::types::AttachmentIcon::PushPin,
                                                    {point[0], point[1]},
                                                    std::move(name),
                                                    std::move(bytes)};
    a.color = style.colour;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    a.author = comment_prefs.author;
    quorvant_engine::edit::Edit edit(quorvant_engine::edit::AddAnnotation{std::move(a)});
    if (on_worker) {
        // The hand back to Select happens once the comment is there; a cancelled or failed
        // attachment leaves the tool as it is.
        return apply_edit_on_worker(*this, DocJobKind::AttachFile, id, std::move(edit),
                                    [](QuorvantApp& done) {
                                        if (!done.comment_prefs.comment_tool_pinned)
                                            done.tool = state::ActiveTool{};
                                    });
    }
    docs[*active].comments.return_to_select = true;
    return apply_edit(std::move(edit));
}

}  // namespace quorvant_ui::app
