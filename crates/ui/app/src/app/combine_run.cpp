// The end of the Combine tab: the checks of every frame with the field-name collision report,
// the combine on the file workflows' job, and closing the tab. The result opens before the tab
// closes, so a result that does not open leaves the staged list as it was.

#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/open.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/combining.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace combine_ui_files = workflows::combine_ui::files;
namespace checks = workflows::combine_ui::checks;
namespace combining = workflows::combine_ui::combining;

constexpr std::string_view kCombinedName = "Combined.pdf";
constexpr std::string_view kCombiningFiles = "Combining {n} files…";
constexpr std::string_view kCouldntCombine = "Couldn't combine files: {e}";
constexpr std::string_view kCouldntOpenResult = "Couldn't open the result: {e}";
constexpr std::string_view kCombinedFiles = "Combined {n} files";

bool job_running(const std::vector<FileJob>& jobs, const std::weak_ptr<FileJob::Slot>& weak) {
    const auto slot = weak.lock();
    return slot && std::any_of(jobs.begin(), jobs.end(),
                               [&](const FileJob& j) { return j.slot == slot; });
}

// The error as the user reads it: a source's own text begins with the file's label.
std::string shown(const quorvant_engine::EditError& e) {
    return e.kind == quorvant_engine::EditError::Kind::Source ? e.text() : e.message();
}

}  // namespace

void QuorvantApp::combine_refresh_conflicts() {
    auto& report = combine_conflicts;
    const std::size_t n = combine_files.size();
    bool same = report.ids.size() == n && report.with_password.size() == n &&
                report.renames.size() == n;
    for (std::size_t i = 0; same && i < n; ++i) {
        same = report.ids[i] == combine_files[i].id &&
               report.with_password[i] == combine_files[i].password.has_value();
    }
    if (same) return;
    combine_ui_files::ConflictPreview fresh;
    fresh.ids.reserve(n);
    fresh.with_password.reserve(n);
    for (const auto& f : combine_files) {
        fresh.ids.push_back(f.id);
        fresh.with_password.push_back(f.password.has_value());
    }
    auto& opened = combine_tab.field_sources;
    fresh.renames = combining::field_renames(combine_files, opened, *session.services().organize);
    report = std::move(fresh);
    // The sources no entry of the list or of its history names any more are let go. The
    // history is read only when the list itself lost a source (a reorder reads nothing more).
    std::set<std::uint64_t> named;
    auto name_all = [&](const std::vector<combine_ui_files::CombineFile>& list) {
        for (const auto& f : list) named.insert(f.source);
    };
    auto unnamed = [&](const auto& kv) { return !named.contains(kv.first.first); };
    name_all(combine_files);
    if (std::none_of(opened.begin(), opened.end(), unnamed)) return;
    for (const auto& s : combine_tab.undo) name_all(s.files);
    for (const auto& s : combine_tab.redo) name_all(s.files);
    std::erase_if(opened, unnamed);
}

checks::Readiness QuorvantApp::combine_checks() {
    combine_refresh_conflicts();
    const checks::Busy busy = combine_combining() ? checks::Busy::Combining
                              : combine_busy()    ? checks::Busy::Adding
                                                  : checks::Busy::None;
    checks::Readiness r =
        checks::run(combine_tab, combine_files,
                    combine_view == quorvant_ui::persist::settings::CombineView::List, busy);
    r.renames = combine_conflicts.renames;
    return r;
}

bool QuorvantApp::combine_combining() const { return job_running(file_jobs, combine_run); }

void QuorvantApp::combine_staged() {
    // A list still being added to is not the list to combine.
    if (combine_combining() || combine_busy()) return;
    // 1. Unreadable files stay out; locked ones never reach here (the page blocks them).
    std::vector<const combine_ui_files::CombineFile*> taken;
    for (const auto& f : combine_files) {
        if (!(f.problem && f.lock == combine_ui_files::Lock::Ready)) taken.push_back(&f);
    }
    if (taken.empty()) return;
    // 2.
    std::set<std::uint64_t> sources;
    for (const auto* f : taken) sources.insert(f->source);
    const std::size_t n = sources.size();
    // 3. The engine's input, sharing the files' bytes.
    struct Input {
        std::vector<quorvant_engine::sources::CombineItem> items;
        std::vector<std::optional<std::uint64_t>> groups;
        std::vector<std::optional<std::string>> passwords;
        ~Input() {
            for (auto& p : passwords)
                if (p) quorvant_crypt::wipe(p->data(), p->size());
        }
    };
    auto input = std::make_shared<Input>();
    for (const auto* f : taken) {
        std::optional<std::string> range;
        if (f->range.find_first_not_of(" \t\r\n") != std::string::npos) range = f->range;
        input->items.push_back({combining::label_of(f->name), f->bytes, std::move(range)});
        input->groups.emplace_back(f->source);
        input->passwords.push_back(f->password ? std::optional<std::string>(std::string(f->password->text()))
                                               : std::nullopt);
    }
    const std::uint64_t revision = combine_tab.revision;
    FileJobWork work = [input, n, revision](quorvant_engine::Session& w,
                                            FileJobControl& ctl) -> FileJobFinish {
        auto made = quorvant_engine::sources::combine_grouped(w, input->items, input->groups,
                                                              input->passwords);
        if (ctl.cancelled()) return {};
        if (!made) {
            std::string text = shown(made.error());
            return [text](QuorvantApp& app) {
                app.notify_fmt(kCouldntCombine, {{"e", text}});
            };
        }
        // Prepared here, so that the frame only adopts it.
        auto prepared = std::make_shared<quorvant_engine::open::OpenResult>(
            w.open_context().prepare_open(std::string(kCombinedName), std::nullopt, *made,
                                          std::nullopt));
        if (ctl.cancelled()) return {};
        return [prepared, n, revision](QuorvantApp& app) {
            // 5. Open first; only a result that opened closes the tab.
            if (auto opened = app.open_created_bytes(std::string(kCombinedName),
                                                     std::move(*prepared));
                !opened) {
                app.notify_fmt(kCouldntOpenResult, {{"e", opened.error()}});
                return;
            }
            // Nothing changes the list while it combines; should it have changed all the
            // same, it stays for the user.
            if (app.combine_tab.revision == revision) app.close_combine_tab();
            app.notify_fmt(kCombinedFiles, {{"n", std::to_string(n)}});
        };
    };
    const std::string title = i18n::fmt(i18n::t(kCombiningFiles), {{"n", std::to_string(n)}});
    if (start_file_job(title, std::move(work))) combine_run = file_jobs.back().slot;
}

void QuorvantApp::close_combine_tab() {
    // 1.
    const bool shown_now = !active && combine_tab.open && combine_tab.active;
    // The tab's jobs end unseen, the combine among them.
    cancel_combine_jobs();
    if (auto slot = combine_run.lock()) {
        slot->control.cancel();
        std::erase_if(file_jobs, [&](const FileJob& f) { return f.slot == slot; });
        if (file_jobs.empty() && file_job_notice) {
            progress.reset();
            file_job_notice = false;
        }
    }
    combine_run.reset();
    // 2.–4. The preferences and the last collision report stay.
    const std::uint64_t revision = combine_tab.revision + 1;
    combine_tab = workflows::combine_ui::CombineTab{};
    combine_tab.revision = revision;
    combine_files.clear();
    combine_thumbs.clear();
    // 5. The last document tab whose document is still open, else none (the welcome screen).
    if (shown_now) {
        active.reset();
        for (std::size_t i = docs.size(); i-- > 0;) {
            if (tab_document(i)) {
                active = i;
                break;
            }
        }
    }
    repaint_requested = true;
}

}  // namespace quorvant_ui::app
