// Exporting the active document as an office or HTML file from the window. The conversion
// runs on a reading document job over a copy of the document as it is when the command runs
// (edits go on meanwhile); when the frame takes the finished file in, it asks where to save
// it, and the file job writes it there. The frame never converts or writes.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/export_office.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::app {
namespace {

namespace pk = platform::pickers;
namespace ed = quorvant_engine::document;
using OfficeBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

constexpr const char* kOfficeLog = "quorvant_ui::app::office_export";
constexpr std::string_view kExport = "Export";
constexpr std::string_view kOfficeExportedTo = "Exported to {path}";
constexpr std::string_view kOfficeCouldntWrite = "Couldn't write {name}: {e}";
constexpr std::string_view kWriting = "Writing {name}\u2026";

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

// What the save step needs of the document as it was when the export started.
struct Target {
    std::string name;  // for the notices
    std::string file_name;
    std::optional<std::string> folder;
    ed::OfficeFormat format = ed::OfficeFormat::Html;
};

// Writes the file on the file job, then says where it went.
void write_export(QuorvantApp& app, OfficeBytes bytes, const std::string& path) {
    const std::string shown = quorvant_core::utf8::lossy(path);
    const std::string leaf = quorvant_core::utf8::lossy(std::filesystem::path(path).filename().string());
    app.start_file_job(
        i18n::fmt(i18n::t(kWriting), {{"name", leaf}}),
        [bytes = std::move(bytes), path, shown](quorvant_engine::Session&, FileJobControl& job) -> FileJobFinish {
            const auto written = editing::save::write_atomically(path, *bytes);
            job.progress(1.0f);
            if (!written) {
                return [shown, e = written.error().message()](QuorvantApp& a) {
                    a.notify_fmt(kOfficeCouldntWrite, {{"name", shown}, {"e", e}});
                };
            }
            return [shown](QuorvantApp& a) { a.notify_fmt(kOfficeExportedTo, {{"path", shown}}); };
        });
}

// Asks where the finished file goes.
void ask_where(QuorvantApp& app, const Target& target, OfficeBytes bytes) {
    const std::string ext(ed::office_extension(target.format));
    pk::Ask request;
    request.kind = pk::AskKind::SaveFile;
    request.title = std::string(i18n::t(kExport));
    request.filters = {{upper(ext), {ext}}};
    request.file_name = target.file_name;
    request.folder = target.folder;
    app.ask_one(std::move(request), std::nullopt,
                [bytes = std::move(bytes)](QuorvantApp& a, const std::string& path) {
                    write_export(a, bytes, path);
                });
}

void export_office_of(QuorvantApp& app, DocId id, ed::OfficeFormat format) {
    // A save or an edit running on the document goes first: the export reads what it left.
    if (app.doc_busy(id)) {
        app.when_free(id, [id, format](QuorvantApp& a) { export_office_of(a, id, format); });
        return;
    }
    auto found = app.session.find(id);
    if (!found) return;
    const ed::Document& doc = **found;
    Target target;
    target.name = doc.name;
    target.file_name = workflows::files::export_stem(doc.name) + "." + std::string(ed::office_extension(format));
    target.folder = editing::save::document_folder(doc.path);
    target.format = format;
    // The job's copy keeps only the page list of the inspection; the title goes along.
    const std::optional<std::string> title = doc.info.title;
    const std::uint64_t total = doc.info.pages.size();

    DocWork work = [id, format, title, total, target](quorvant_engine::Session& w,
                                                     DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
        auto copy = w.find(id);
        if (!copy) return {};
        (*copy)->info.title = title;
        ed::GatherControl control;
        control.page = [&slot, total](std::uint64_t done) {
            if (total > 0) slot.fraction = static_cast<float>(done) / static_cast<float>(total) * 0.95f;
            return !slot.cancelled.load();
        };
        control.reading = [&slot, total](double read) {
            if (total > 0) slot.fraction = static_cast<float>(read / static_cast<double>(total) * 0.95);
            return !slot.cancelled.load();
        };
        auto out = ed::export_office_checked(**copy, w.services(), format, control);
        if (!out || slot.cancelled.load()) return {};
        // The writers take what could be read; the pages left incomplete go to the log only.
        if (!out->flagged.empty()) {
            std::string pages;
            for (const std::uint64_t p : out->flagged) pages += (pages.empty() ? "" : ", ") + std::to_string(p + 1);
            QV_LOG_INFO(kOfficeLog, "{}: pages {} were not exported completely", target.name, pages);
        }
        slot.fraction = 1.0f;
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(out->bytes));
        return [target, bytes](QuorvantApp& a) { ask_where(a, target, bytes); };
    };
    // Closing the document's last tab stops the export.
    auto wanted = [id](const QuorvantApp& a) {
        return std::any_of(a.docs.begin(), a.docs.end(), [&](const auto& view) { return view.doc == id; });
    };
    (void)start_reading_work(app, DocJobKind::ExportOffice, id, std::move(work), std::move(wanted));
    if (app.ctx) app.ctx->request_repaint();
}

}  // namespace

void QuorvantApp::export_office_dialog(std::uint8_t kind) {
    const auto format = ed::office_format(kind);
    if (!format) return;
    if (!commit_form_typing()) return;
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    if (!may_copy(id)) return;
    if (!session.find(id)) return;
    export_office_of(*this, id, *format);
}

}  // namespace quorvant_ui::app
