// Starting an export: the document is snapshotted before the folder is asked for, so the files
// show the document as it was when "Export" was pressed; the job then runs on a detached thread
// of its own and the frame only reads its progress record.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace eu = workflows::export_ui;
namespace pk = platform::pickers;

constexpr const char* kExportLog = "quorvant_ui::workflows::export_ui";
constexpr std::string_view kExportChooseFolder = "Choose a folder for the exported files";
constexpr std::string_view kExportCouldNotStart = "Export stopped: the export could not start: {e}";

}  // namespace

void QuorvantApp::start_export(state::ExportKind kind) {
    if (!commit_form_typing()) return;
    if (!active || *active >= docs.size()) return;
    const DocId id = docs[*active].doc;
    // The refusal is the permission check's own toast.
    if (!may_copy(id)) return;
    const auto* doc = session.find(id).value_or(nullptr);
    if (!doc) return;

    const eu::ExportSettings& settings = *export_settings;
    auto job = std::make_shared<eu::ExportJob>();
    job->source = quorvant_engine::export_job::export_source(*doc);
    job->stem = workflows::files::export_stem(doc->name);
    job->pages = settings.range.pages(job->source.page_count);
    job->kind = kind;
    job->resolution = settings.resolution;
    job->format = settings.format;
    job->quality = settings.quality;
    job->minimum_size = settings.minimum_size;
    job->progress = std::make_shared<eu::ProgressRecord>(
        eu::ExportProgress{0, job->pages.size(), std::nullopt});
    job->lang = i18n::CURRENT;
    job->images = session.services().exporting;

    pk::Ask request;
    request.kind = pk::AskKind::PickFolder;
    request.title = std::string(i18n::t(kExportChooseFolder));
    // The snapshot is taken: whatever happens to the document meanwhile, it is what is written.
    ask_one(std::move(request), std::nullopt, [job](QuorvantApp& app, const std::string& folder) {
        job->folder = folder;
        job->folder_text = quorvant_core::utf8::lossy(folder);
        auto record = job->progress;
        try {
            std::thread([job] {
                quorvant_core::log::set_thread_name("quorvant-export");
                ::pthread_setname_np(::pthread_self(), "quorvant-export");
                eu::finish(*job);
            }).detach();
        } catch (const std::system_error& e) {
            // No handle is kept: the window would otherwise wait for a job that never comes.
            QV_LOG_WARN(kExportLog, "the export thread didn't start: {}", e.what());
            app.show_toast(i18n::fmt(i18n::t(kExportCouldNotStart), {{"e", e.what()}}));
            return;
        }
        // A newer export takes the notice over; the older one still runs to its end.
        app.export_progress = std::move(record);
        if (app.ctx) {
            app.ctx->request_repaint();
        } else {
            app.repaint_requested = true;
        }
    });
}

}  // namespace quorvant_ui::app
