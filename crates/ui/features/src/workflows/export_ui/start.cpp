// Starting an export: the document is snapshotted before the folder is asked for, so the files
// show the document as it was when "Export" was pressed; the job then runs on a detached thread
// of its own and the frame only reads its progress record.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_export/service.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/screen_steps.hpp"
#include "quorvant_ui/services/window.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/workflows/export_screen.hpp"
#include "quorvant_ui/workflows/export_ui.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>

namespace quorvant_ui::workflows::export_ui {
namespace {

namespace pk = platform::pickers;

constexpr const char* kExportLog = "quorvant_ui::workflows::export_ui";
constexpr std::string_view kExportChooseFolder = "Choose a folder for the exported files";
constexpr std::string_view kExportCouldNotStart = "Export stopped: the export could not start: {e}";

}  // namespace

void start(services::Window& window, services::ScreenSteps& steps, ExportScreen& screen,
           state::ExportKind kind) {
    if (!steps.commit_form_typing()) return;
    const std::optional<std::size_t> active = window.active();
    if (!active || *active >= window.views().size()) return;
    const quorvant_engine::doc_state::DocId id = window.views()[*active].doc;
    // The refusal is the permission check's own toast.
    if (!steps.may_copy(id)) return;
    const auto* doc = window.tab_document(*active);
    if (!doc) return;

    const ExportSettings& settings = *screen.export_settings;
    auto job = std::make_shared<ExportJob>();
    job->source = quorvant_engine::export_job::export_source(*doc);
    job->stem = workflows::files::export_stem(doc->name);
    job->pages = settings.range.pages(job->source.page_count);
    job->kind = kind;
    job->resolution = settings.resolution;
    job->format = settings.format;
    job->quality = settings.quality;
    job->minimum_size = settings.minimum_size;
    job->progress = std::make_shared<ProgressRecord>(
        ExportProgress{0, job->pages.size(), std::nullopt});
    job->lang = i18n::CURRENT;
    job->images = window.session().services().exporting;

    pk::Ask request;
    request.kind = pk::AskKind::PickFolder;
    request.title = std::string(i18n::t(kExportChooseFolder));
    // The snapshot is taken: whatever happens to the document meanwhile, it is what is written.
    // The screen is the application's, which also holds this continuation until it runs.
    ExportScreen* kept = &screen;
    steps.ask_one(std::move(request), [job, kept](services::Workbench& bench,
                                                  services::ScreenSteps& later,
                                                  const std::string& folder) {
        job->folder = folder;
        job->folder_text = quorvant_core::utf8::lossy(folder);
        auto record = job->progress;
        try {
            std::thread([job] {
                quorvant_core::log::set_thread_name("quorvant-export");
                ::pthread_setname_np(::pthread_self(), "quorvant-export");
                finish(*job);
            }).detach();
        } catch (const std::system_error& e) {
            // No handle is kept: the window would otherwise wait for a job that never comes.
            QV_LOG_WARN(kExportLog, "the export thread didn't start: {}", e.what());
            bench.notices.notify_fmt(kExportCouldNotStart, {{"e", e.what()}});
            return;
        }
        // A newer export takes the notice over; the older one still runs to its end.
        kept->export_progress = std::move(record);
        later.request_repaint();
    });
}

}  // namespace quorvant_ui::workflows::export_ui
