// Several files into one folder the user chooses: the names are checked before any dialog, the
// folder is asked for once, and the files are written in order on a file job (each one is
// synced, and forty of them must not hold the frame). A name the folder already holds is
// numbered around ("a (2).pdf"), never replaced. The notices and the caller's follow-up
// run when the frame takes the job's answer in.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/actions_ui.hpp"
#include "quorvant_ui/workflows/file_names.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace quorvant_ui::app {
namespace {

constexpr const char* kWriteFilesLog = "quorvant_ui::app::write_files";
constexpr std::string_view kWriteFilesCouldntWrite = "Couldn't write {name}: {e}";
constexpr std::string_view kWriteFilesNotPlain = "the name is not a plain file name";
constexpr std::string_view kWriting = "Writing files";

// What the write job hands the frame: how many files were written and the first failure.
struct Written {
    std::size_t count = 0;
    std::optional<std::pair<std::string, std::string>> failure;  // name, error text
};

}  // namespace

void QuorvantApp::write_files(std::vector<workflows::files::OutputFile> files, std::string title) {
    for (const auto& file : files) {
        if (!workflows::files::is_plain_file_name(file.name)) {
            notify_fmt(kWriteFilesCouldntWrite, {{"name", file.name}, {"e", i18n::t(kWriteFilesNotPlain)}});
            return;
        }
    }
    platform::pickers::Ask request;
    request.kind = platform::pickers::AskKind::PickFolder;
    request.title = std::move(title);
    // The folder is used whatever happened to the documents meanwhile.
    ask_one(std::move(request), std::nullopt,
            [files = std::move(files)](QuorvantApp& app, const std::string& folder) mutable {
                app.write_files_then(folder, std::move(files), nullptr);
            });
}

void QuorvantApp::write_files_then(const std::string& folder,
                                   std::vector<workflows::files::OutputFile> files,
                                   std::function<void(QuorvantApp&)> then) {
    // The folder's own bytes are joined with each name; only the notice reads them as text.
    std::string shown_dir = quorvant_core::utf8::lossy(folder);
    start_file_job(std::string(i18n::t(kWriting)),
                   [folder, files = std::move(files), then = std::move(then),
                    shown_dir = std::move(shown_dir)](quorvant_engine::Session&,
                                                      FileJobControl& job) mutable -> FileJobFinish {
                       auto written = std::make_shared<Written>();
                       for (std::size_t i = 0; i < files.size(); ++i) {
                           if (job.cancelled()) return {};
                           const auto& file = files[i];
                           const std::filesystem::path target =
                               std::filesystem::path(folder) / file.name;
                           static const std::vector<std::uint8_t> kEmpty;
                           const auto& bytes = file.bytes ? *file.bytes : kEmpty;
                           auto done = workflows::actions_ui::write_result(folder, file.name, bytes);
                           if (!done) {
                               QV_LOG_WARN(kWriteFilesLog, "couldn't write {}: {}",
                                           quorvant_core::utf8::lossy(target.string()),
                                           done.error());
                               written->failure.emplace(file.name, done.error());
                               break;
                           }
                           ++written->count;
                           job.progress(static_cast<float>(i + 1) /
                                        static_cast<float>(files.size()));
                       }
                       return [written, then = std::move(then),
                               shown_dir = std::move(shown_dir)](QuorvantApp& app) {
                           if (written->failure) {
                               app.notify_fmt(kWriteFilesCouldntWrite, {{"name", written->failure->first},
                                                              {"e", written->failure->second}});
                               return;
                           }
                           if (written->count == 1) {
                               app.notify_fmt("Wrote 1 file to {dir}", {{"dir", shown_dir}});
                           } else {
                               app.notify_fmt("Wrote {n} files to {dir}",
                                              {{"n", std::to_string(written->count)},
                                               {"dir", shown_dir}});
                           }
                           if (then) then(app);
                       };
                   });
}

}  // namespace quorvant_ui::app
