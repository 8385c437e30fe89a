// Text recognition jobs in the window: a page job of an open document and a file job over
// picked files, each on a detached worker that reports through a small shared record, polled
// once a frame into the progress line with Stop (or the toast while another activity holds the
// line); results are laid into the document on the frame. The frame
// never waits for a worker and never walks a long document's pages itself.

#include "quorvant_ui/workflows/ocr_ui.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/workflows/file_names.hpp"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <system_error>
#include <thread>

namespace quorvant_ui::workflows::ocr_ui {

namespace {

namespace eo = quorvant_engine::ocr;
using quorvant_engine::document::Document;

constexpr std::string_view kPoisoned = "poisoned lock: another task failed inside";
constexpr std::string_view kNotPlain = "the name is not a plain file name";
constexpr std::string_view kUnreadable = "the document could not be read";

}  // namespace

// The default way to start a worker. Nothing joins the thread, so `run` has to own or share all it
// uses. An exception leaving `run` would end the program, which is why both jobs catch everything
// inside their own callable; a thread that cannot be created throws std::system_error to the
// caller of spawn instead.
Spawn OcrState::named_thread() {
    return [](std::string_view name, std::function<void()> run) {
        // The name is copied into a string because the view's characters may be gone by the time
        // the detached thread reads them.
        std::thread([name = std::string(name), run = std::move(run)] {
            // The kernel keeps 15 bytes of a name and refuses a longer one outright.
            quorvant_core::log::set_thread_name(name);
            const std::string kernel = quorvant_render::raster::pool::kernel_thread_name(name);
            ::pthread_setname_np(::pthread_self(), kernel.c_str());
            run();
        }).detach();
    };
}

// The state is made at first use and owned by the application, so callers may hold the reference
// for the length of a call but should not store it.
OcrState& state(app::QuorvantApp& app) {
    if (!app.ocr_state) app.ocr_state = std::make_shared<OcrState>();
    return *app.ocr_state;
}

std::string failed(std::string_view error) {
    return i18n::fmt(i18n::t("{label} failed: {e}"), {{"label", i18n::t("Recognize text")}, {"e", error}});
}

// Words are counted over the whole result, while pages are split by whether they carry a note.
// Three pages, one of them with a note, and 120 words give "Recognized 120 words on 2 pages; 1
// page already had text". The second part is left out when no page has a note.
std::string result_toast(const std::vector<OcrPage>& pages, std::uint64_t words) {
    std::uint64_t plain = 0, noted = 0;
    for (const auto& p : pages) (p.note ? noted : plain) += 1;
    std::string text = i18n::fmt(i18n::t("{words} on {pages}"),
                                 {{"words", i18n::trn(words, "Recognized {n} word", "Recognized {n} words")},
                                  {"pages", i18n::trn(plain, "{n} page", "{n} pages")}});
    if (noted > 0) text += i18n::trn(noted, "; {n} page already had text", "; {n} pages already had text");
    return text;
}

// Settings for a job the user starts. The draft asks whether to include pages with text and the
// job asks whether to skip them, hence the negation.
OcrSettings draft_settings(const OcrDraft& draft) {
    OcrSettings s;
    s.language = draft.language;
    s.dpi = static_cast<float>(draft.dpi);
    s.skip_pages_with_text = !draft.with_text;
    s.hide_comments = false;
    return s;
}

// Settings for the job scan_to_read starts by itself. Language and resolution follow the draft,
// but its choice about pages with text is ignored: such pages are skipped whatever the user set
// for manual jobs.
OcrSettings automatic_settings(const OcrDraft& draft) {
    OcrSettings s;
    s.language = draft.language;
    s.dpi = static_cast<float>(draft.dpi);
    s.skip_pages_with_text = true;
    s.hide_comments = true;
    return s;
}

namespace {

// The recognizer, or why there is none.
quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> recognizer(const LoadEngine& load) {
    // Loading can fail in two ways: with an error, or by succeeding with a null pointer, which is
    // turned into the missing models error here. A value returned from this function is therefore
    // never null, and callers dereference it without another check.
    auto engine = load();
    if (!engine) return std::unexpected(std::move(engine.error()));
    if (!*engine) return std::unexpected(quorvant_ocr::OcrError::models_missing().message());
    return engine;
}

// The page worker's work. `copy` is the working document as it was when the job was made; the
// image resolutions are listed from it here, since that walks every selected page's content.
PagesResult recognize_pages(eo::OcrJob& job, const Document& copy, const quorvant_engine::Services& services,
                            const LoadEngine& load, const std::function<bool(std::size_t, std::size_t)>& report,
                            const eo::PageStart& may_start) {
    auto engine = recognizer(load);
    if (!engine) return std::unexpected(std::move(engine.error()));
    // Done after the recognizer is known to exist, so a job that cannot run does not pay for
    // walking the pages.
    job.image_ppu = eo::image_resolutions(copy, services, job.selected);
    const std::size_t n = job.selected.size();
    // Several pages at once; once `report` or `may_start` says no, the pages under way finish and
    // no other starts.
    std::vector<OcrPage> out =
        n == 0 ? std::vector<OcrPage>{} : eo::recognize_selected(**engine, job, report, may_start);
    (void)report(n, n);
    // The list can be shorter than the selection when Stop was pressed. It is still returned as a
    // success, and poll_ocr lays in the pages that were finished.
    return out;
}

// The selected pages as they are now: their objects, boxes and turns.
std::vector<PageMark> marks_of(const Document& doc, const std::vector<std::uint64_t>& selected) {
    // One mark per selected page, in the order of the selection. A page past the end of the
    // reference list or of the page list keeps the defaults in those fields rather than being left
    // out, so its index is still recorded.
    std::vector<PageMark> out;
    if (!doc.editor) return out;
    const auto refs = quorvant_annot::lookup::page_refs(doc.editor->doc);
    out.reserve(selected.size());
    for (const auto p : selected) {
        PageMark m;
        m.index = p;
        if (refs && p < refs->size()) {
            m.object = (*refs)[p].num;
            m.generation = (*refs)[p].generation;
        }
        if (p < doc.info.pages.size()) {
            const auto& info = doc.info.pages[p];
            m.box[0] = info.visible_box.x0;
            m.box[1] = info.visible_box.y0;
            m.box[2] = info.visible_box.x1;
            m.box[3] = info.visible_box.y1;
            m.rotation = info.rotation;
        }
        out.push_back(m);
    }
    return out;
}

// Whether every page a result names is still the page it was recognized on.
bool same_pages(const Document& doc, const std::vector<PageMark>& before, const std::vector<OcrPage>& results) {
    // Only pages with words are compared, since nothing is placed on the others: a changed page
    // without recognized words does not spoil the rest of the result.
    const std::vector<std::uint64_t> indices = [&] {
        std::vector<std::uint64_t> v;
        for (const auto& r : results)
            if (!r.words.empty()) v.push_back(r.page);
        return v;
    }();
    if (indices.empty()) return true;
    const std::vector<PageMark> now = marks_of(doc, indices);
    for (const auto& m : now) {
        // Marks are matched by page index, then compared by object, generation, turn and box. If
        // pages 3 and 4 were swapped meanwhile, index 3 now names another object and the whole
        // result is refused. Boxes are compared exactly, as both sides were read from page
        // information and not calculated.
        const auto was = std::find_if(before.begin(), before.end(), [&](const PageMark& b) { return b.index == m.index; });
        if (was == before.end() || m.index >= doc.info.pages.size()) return false;
        if (was->object != m.object || was->generation != m.generation || was->rotation != m.rotation ||
            !std::equal(std::begin(m.box), std::end(m.box), std::begin(was->box)))
            return false;
    }
    return true;
}

std::string progress_text(std::string_view english, std::size_t done, std::size_t total) {
    // The text names the page or file being worked on, not the number finished: 0 done of 5 reads
    // "1 of 5", and 5 of 5 stays at 5. A total of 0, before any count is known, reads "1 of 1".
    const std::size_t t = std::max<std::size_t>(total, 1);
    const std::size_t d = std::min(done + 1, t);
    return i18n::fmt(i18n::t(english), {{"d", std::to_string(d)}, {"t", std::to_string(t)}});
}

}  // namespace

// Runs on the worker from start to end and returns the sentence shown to the user. A failing file
// is noted and the next one is tried; a recognizer that cannot be had skips the loop, and the
// summary then counts 0 files and gives the reason. Only `progress` is shared with the frame, and
// each access to it goes through its lock.
std::string recognize_files(const Files& files, const OcrSettings& settings, const SharedBatch& progress,
                            const std::string& folder, const quorvant_engine::session::Session& model,
                            const LoadEngine& load_engine) {
    std::vector<std::string> failures;
    std::uint64_t written = 0, words = 0;
    bool stopped = false;
    std::string unfinished;  // the file Stop ended before its last page
    auto engine = recognizer(load_engine);
    if (!engine) failures.push_back(engine.error());
    for (std::size_t i = 0; engine && i < files.size(); ++i) {
        const auto& [name, bytes] = files[i];
        // Stop is tested and the counters are moved on under the same lock. The page counts go
        // back to 0 together with the new file index; otherwise the finished pages of the last
        // file would be added to the share of this one.
        stopped = progress->with_lock([&](BatchProgress& p) {
            if (p.poisoned || p.stop) return true;
            p.done = i;
            p.pages_done = p.pages_total = 0;
            return false;
        });
        if (stopped) break;
        // A fresh session for each file, so that memory stays with the largest one.
        std::string error;
        std::uint64_t found = 0;
        // The output starts as the input bytes and is replaced only if words were added. A file in
        // which nothing was recognized is therefore still written to the folder, unchanged.
        quorvant_engine::doc_state::Bytes out = bytes;
        // Called on the spot, so that each `return` inside leaves this file only and the code
        // below handles `error` and `unfinished` in one place.
        [&] {
            if (!files::is_plain_file_name(name)) {
                error = i18n::t(kNotPlain);
                return;
            }
            quorvant_engine::Session session = app::job_session(model);
            auto opened = session.open(name, std::nullopt, bytes, std::nullopt);
            if (!opened) {
                error = opened.error().message();
                return;
            }
            const auto* doc = *session.find(*opened);
            if (doc->load_error) {
                error = *doc->load_error;
                return;
            }
            // The empty page list selects the whole file.
            auto job = eo::ocr_job(session, *opened, {}, settings);
            if (!job) {
                error = i18n::t(kUnreadable);
                return;
            }
            auto report = [&](std::size_t done, std::size_t all) {
                return progress->with_lock([&](BatchProgress& p) {
                    if (p.poisoned || p.stop) return false;
                    p.pages_done = done;
                    p.pages_total = all;
                    return true;
                });
            };
            // Read by each worker before it takes a page, so that Stop holds between pages.
            auto may_start = [&] {
                return progress->with_lock([](BatchProgress& p) { return !p.poisoned && !p.stop; });
            };
            const std::vector<OcrPage> results = eo::recognize_selected(**engine, *job, report, may_start);
            // Fewer results than selected pages means the workers were refused a page by
            // `may_start`. Nothing of this file is applied, so a half recognized copy never
            // reaches the folder.
            if (results.size() < job->selected.size()) {
                stopped = true;
                unfinished = name;
                return;
            }
            auto applied = eo::apply_ocr(session, *opened, results);
            if (!applied) {
                error = applied.error().message();
                return;
            }
            found = *applied;
            if (found > 0) {
                auto saved = session.save_bytes(*opened);
                if (!saved) {
                    error = saved.error().message();
                    return;
                }
                // The saved bytes are checked before they replace `out`. If the check fails the
                // file is reported and not written, not even as its unchanged original.
                if (auto checked = session.check_save(*opened, *saved); !checked) {
                    error = checked.error().message();
                    return;
                }
                out = std::move(*saved);
            }
        }();
        // This has to come before the write: for an unfinished file `error` is empty and `out`
        // still holds the input, so going on would write the original and count it as done.
        if (!unfinished.empty()) break;
        if (error.empty()) {
            const std::filesystem::path target = std::filesystem::path(folder) / name;
            const std::span<const std::uint8_t> data =
                out ? std::span<const std::uint8_t>(*out) : std::span<const std::uint8_t>();
            if (auto put = editing::save::write_atomically(target.string(), data); !put) error = put.error().message();
        }
        if (!error.empty()) {
            failures.push_back(name + ": " + error);
            continue;
        }
        // Reached only after a successful write, so the totals leave out words found in a file
        // that could not be written.
        ++written;
        words += found;
    }
    // The parts are added in a fixed order: the count, the unfinished file, the failures. With two
    // files written, 50 words in all and Stop pressed in c.pdf, the text is "Text recognition
    // stopped. Recognized 50 words in 2 files; c.pdf wasn't finished and wasn't written".
    std::string summary = i18n::fmt(
        i18n::trn(written, "Recognized {w} words in {n} file", "Recognized {w} words in {n} files"),
        {{"w", std::to_string(words)}});
    if (!unfinished.empty())
        summary += i18n::fmt(i18n::t("; {name} wasn't finished and wasn't written"), {{"name", unfinished}});
    if (!failures.empty()) {
        std::string list;
        for (const auto& f : failures) list += (list.empty() ? "" : "; ") + f;
        summary += i18n::fmt(i18n::t("; failed: {list}"), {{"list", list}});
    }
    if (stopped) summary = i18n::fmt(i18n::t("Text recognition stopped. {result}"), {{"result", summary}});
    return summary;
}

}  // namespace quorvant_ui::workflows::ocr_ui

namespace quorvant_ui::app {

namespace {

namespace oui = workflows::ocr_ui;
namespace eo = quorvant_engine::ocr;
namespace pk = platform::pickers;

constexpr const char* kOcrLog = "quorvant_ui::workflows::ocr_ui";
constexpr std::string_view kAlreadyRunning = "Text recognition is already running";
constexpr std::string_view kPagesChanged = "the pages changed while their text was being recognized";
constexpr std::string_view kChooseOcrFolder = "Choose a folder for the searchable files";
// From this many pages on, laying the words in runs on the document's worker.
constexpr std::uint64_t kPagesAppliedOnWorker = 300;
constexpr auto kPollEvery = std::chrono::milliseconds(200);

// Empty when the document has no tab, as after its tab was closed during a job. Jobs remember the
// document's id and not the tab's index, because an index can shift while they run.
std::optional<std::size_t> tab_showing(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i)
        if (docs[i].doc == id) return i;
    return std::nullopt;
}

// Something escaped a worker: its record is spoilt and its result never comes.
template <class Record>
void spoil(const std::shared_ptr<quorvant_core::Guarded<Record>>& record) {
    // The flag also makes `report` and `may_start` answer no. The frame learns of the failure at
    // its next poll, and a result already stored is dropped so that it is not mistaken for a good
    // one.
    record->with_lock([](Record& p) {
        p.poisoned = true;
        p.result.reset();
    });
}

// "{e}" of a thread that could not start: the job then never reports, so none is kept.
std::string not_started(const std::system_error& e) {
    // Called before the job is put into the state, so both starters can simply show the text and
    // return.
    QV_LOG_WARN(kOcrLog, "a text recognition thread didn't start: {}", e.what());
    return oui::failed(e.what());
}

}  // namespace

// Checks what can be refused at once and turns the draft's scope into page indices;
// start_ocr_pages does the rest. An automatic job counts as running too, so it also blocks a
// manual start until its result is dealt with.
void QuorvantApp::start_ocr() {
    // 1.
    if (!active || *active >= docs.size()) return;
    oui::OcrState& s = oui::state(*this);
    // 2.
    if (s.ocr) {
        notify_tr(kAlreadyRunning);
        return;
    }
    // 3.
    const DocId id = docs[*active].doc;
    auto found = session.find(id);
    if (!found) return;
    if ((*found)->load_error) {
        show_toast(*(*found)->load_error);
        return;
    }
    // 4.
    std::vector<std::uint64_t> pages;
    // For All the list stays empty, which stands for the whole document just as it does in the
    // file job.
    switch (s.draft.scope) {
    case oui::Scope::All: break;
    case oui::Scope::Current: pages.push_back(docs[*active].page); break;
    case oui::Scope::Range:
        // The draft counts pages from 1 and the job from 0: from 3 to 5 gives the indices 2, 3 and
        // 4. A `from` of 0 is treated as 1, as subtracting from it would wrap around to a huge
        // number.
        for (std::uint64_t p = s.draft.from == 0 ? 0 : s.draft.from - 1; p < s.draft.to; ++p) pages.push_back(p);
        break;
    }
    // 5.
    start_ocr_pages(id, std::move(pages), oui::draft_settings(s.draft), false);
}

// Takes everything the worker needs on the frame, starts the thread and only then records the job.
// The worker sees a copy of the document and the shared progress record, never the live document,
// so editing can go on while it runs.
void QuorvantApp::start_ocr_pages(DocId doc, std::vector<std::uint64_t> pages, const eo::OcrSettings& settings,
                                  bool automatic) {
    oui::OcrState& s = oui::state(*this);
    auto found = session.find(doc);
    // 1.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> mark;
    // An automatic job remembers its page and the document's change count at the start. poll_ocr
    // drops the result if the count has moved on by then.
    if (automatic && !pages.empty()) mark = std::pair{pages.front(), found ? (*found)->changes : 0};
    // 2. The images are measured on the worker, from a copy taken here.
    auto job = eo::ocr_job_unmeasured(session, doc, pages, settings);
    if (!job || !found) return;
    const quorvant_engine::document::Document& working = **found;
    auto copy = std::make_shared<quorvant_engine::document::Document>();
    // Only the page information and the editor's document are copied, which is what measuring the
    // images on the worker starts from.
    copy->info.pages = working.info.pages;
    if (working.editor) copy->editor.emplace(working.editor->doc);
    // Taken from the job's own selection and not from `pages`, which may be empty for the whole
    // document.
    std::vector<oui::PageMark> marks = oui::marks_of(working, job->selected);
    // 3.
    auto record = std::make_shared<quorvant_core::Guarded<oui::OcrProgress>>();
    const std::size_t total = job->selected.size();
    record->with_lock([&](oui::OcrProgress& p) { p.total = total; });
    // 4.
    try {
        // The job travels in a shared_ptr: std::function needs a callable that can be copied, and
        // recognize_pages writes the image resolutions into the job, which a plain capture would
        // not allow here. The language is captured as well and set again on the worker, so its
        // messages come out in the language that was current at the start.
        s.spawn("quorvant-ocr", [job = std::make_shared<eo::OcrJob>(std::move(*job)), copy, record,
                                 services = session.services(), load = s.load_engine, lang = i18n::CURRENT] {
            const i18n::ScopedLang in_lang(lang);
            try {
                auto report = [&](std::size_t done, std::size_t all) {
                    return record->with_lock([&](oui::OcrProgress& p) {
                        if (p.poisoned || p.stop) return false;
                        p.done = done;
                        p.total = all;
                        return true;
                    });
                };
                // Read by each worker before it takes a page, so that Stop holds between pages
                // as soon as it is pressed, not once the next page is counted done.
                auto may_start = [&] {
                    return record->with_lock([](oui::OcrProgress& p) {
                        if (p.poisoned || p.stop) return false;
                        // Counted in the same locked step as the Stop test, so a page is never
                        // counted as started after Stop was seen.
                        ++p.started;
                        return true;
                    });
                };
                oui::PagesResult result = oui::recognize_pages(*job, *copy, services, load, report, may_start);
                // The result is stored whole in one locked step. The frame takes its presence as
                // the sign that the job has finished.
                record->with_lock([&](oui::OcrProgress& p) {
                    if (!p.poisoned) p.result = std::move(result);
                });
            } catch (...) {
                spoil(record);
            }
        });
    } catch (const std::system_error& e) {
        notify_error(not_started(e));
        return;
    }
    // 5.
    s.ocr = oui::RunningPages{mark, std::move(record), doc, std::move(marks)};
    s.page_progress.clear();
    poll_ocr();
}

// Moves both jobs on by one step; it is also called directly after a start or a Stop, so that the
// window shows the change at once. The two jobs share one progress line: `ocr_notice` says that
// text recognition holds it and `files_on_line` says which of the two jobs does. While a job runs,
// another repaint is asked for, as the worker itself does not wake the window.
void QuorvantApp::poll_ocr() {
    oui::OcrState& s = oui::state(*this);
    auto again = [&] {
        if (ctx) ctx->request_repaint_after(kPollEvery);
    };
    auto progress_toast = [&](std::string text, std::string& last) {
        // An unchanged text is not shown again while a toast is up, so polling does not keep
        // restarting it. If the toast has gone in the meantime, the same text is shown once more.
        if (text == last && toast) return;
        if (toast != text) show_toast(text);
        last = std::move(text);
    };
    // 1. The file job first.
    if (s.ocr_batch) {
        struct Seen {
            bool poisoned;
            std::optional<std::string> result;
            std::size_t done, total, pages_done, pages_total;
            bool stop;
        };
        // The lock is held only for this copy, so the worker is not kept waiting while texts are
        // built. The result is taken out of the record, as the job is closed right below.
        Seen seen = s.ocr_batch->with_lock([](oui::BatchProgress& p) {
            return Seen{p.poisoned, std::exchange(p.result, std::nullopt), p.done, p.total, p.pages_done, p.pages_total,
                        p.stop};
        });
        if (seen.poisoned || seen.result) {
            // The line is cleared only if this job holds it; otherwise the progress of another
            // activity would vanish.
            if (s.files_on_line) {
                progress.reset();
                ocr_notice = false;
                s.files_on_line = false;
            }
            s.ocr_batch.reset();
            show_toast(seen.result ? std::move(*seen.result) : oui::failed(i18n::t(oui::kPoisoned)));
        } else {
            // The progress line with Stop, as the page job's; the toast only while another
            // activity (or the page job) holds the line.
            std::string text = oui::progress_text("Recognizing text\u2026 file {d} of {t}", seen.done, seen.total);
            if (!progress || (ocr_notice && s.files_on_line)) {
                if (seen.stop) text = i18n::t("Stopping text recognition\u2026");
                const double pages = seen.pages_total == 0 ? 0.0
                                                           : static_cast<double>(std::min(seen.pages_done, seen.pages_total)) /
                                                                 static_cast<double>(seen.pages_total);
                // Pages of the current file count as a fraction of one file: 1 of 4 files done and
                // 5 of 10 pages gives (1 + 0.5) / 4 = 0.375. Both counts are capped by their
                // totals, and the divisor is at least 1.
                const double share = (static_cast<double>(std::min(seen.done, seen.total)) + pages) /
                                     static_cast<double>(std::max<std::size_t>(seen.total, 1));
                progress = ProgressRecord{std::move(text), static_cast<float>(share), !seen.stop, std::string(i18n::t("Stop"))};
                ocr_notice = true;
                s.files_on_line = true;
            } else {
                progress_toast(std::move(text), s.file_progress);
            }
            again();
        }
    }
    // 2. Then the page job.
    if (!s.ocr) return;
    struct Seen {
        bool poisoned;
        bool finished;
        std::size_t done, total;
        bool stop;
    };
    // The result is only looked at here and not taken, because an automatic one may have to stay
    // in the record for further polls.
    const Seen seen = s.ocr->progress->with_lock(
        [](oui::OcrProgress& p) { return Seen{p.poisoned, p.result.has_value(), p.done, p.total, p.stop}; });
    const bool line_is_pages = ocr_notice && !s.files_on_line;
    // Done before the branches below, so the line is given back whether the job failed or
    // finished.
    if ((seen.poisoned || seen.finished) && line_is_pages) {
        progress.reset();
        ocr_notice = false;
    }
    if (seen.poisoned) {
        s.ocr.reset();
        show_toast(oui::failed(i18n::t(oui::kPoisoned)));
        return;
    }
    const bool automatic = s.ocr->automatic.has_value();
    if (!seen.finished) {
        // A job the user started shows the progress line with Stop; the toast only while
        // another activity holds the line.
        std::string text = oui::progress_text("Recognizing text\u2026 page {d} of {t}", seen.done, seen.total);
        // An automatic job shows neither the line nor the toast. It is polled silently until its
        // result can be used.
        if (!automatic && (!progress || line_is_pages)) {
            if (seen.stop) text = i18n::t("Stopping text recognition\u2026");
            const float share = static_cast<float>(seen.done) / static_cast<float>(std::max<std::size_t>(seen.total, 1));
            progress = ProgressRecord{std::move(text), share, !seen.stop, std::string(i18n::t("Stop"))};
            ocr_notice = true;
            s.files_on_line = false;
        } else if (!automatic) {
            progress_toast(std::move(text), s.page_progress);
        }
        again();
        return;
    }
    // An automatic result waits for the window to be free.
    if (automatic && (mode == state::Mode::Read || is_modal())) {
        again();
        return;
    }
    // The job is moved out and its slot freed before the result is examined, so that each early
    // return below leaves room for a new job.
    const oui::RunningPages job = std::move(*s.ocr);
    s.ocr.reset();
    oui::PagesResult result = job.progress->with_lock([](oui::OcrProgress& p) {
        return std::exchange(p.result, std::nullopt).value_or(oui::PagesResult{});
    });
    auto found = session.find(job.doc);
    const auto tab = tab_showing(docs, job.doc);
    if (automatic) {
        // If the job began at change 7 and the document is now at 8, the result is dropped. Taking
        // the page out of `auto_ocr_pages` lets scan_to_read consider it again.
        if (!found || (*found)->changes != job.automatic->second) {
            // Edited meanwhile: dropped without a word, and the page may be looked at again.
            if (tab) docs[*tab].auto_ocr_pages.erase(job.automatic->first);
            return;
        }
    }
    if (!result) {
        notify_error(std::move(result.error()));
        return;
    }
    std::vector<eo::OcrPage>& pages = *result;
    std::uint64_t words = 0;
    for (const auto& p : pages) words += p.words.size();
    if (!found) {
        notify_error(quorvant_engine::EditError::no_such_document());
        return;
    }
    // Words placed for pages that were since deleted, moved or turned would land wrongly.
    if (!oui::same_pages(**found, job.marks, pages)) {
        notify_error(oui::failed(i18n::t(kPagesChanged)));
        return;
    }
    // Automatic recognition that found no words says nothing, as the user did not ask for it. A
    // manual job reports even zero words.
    const bool quiet = automatic && words == 0;
    std::string said = quiet ? std::string() : oui::result_toast(pages, words);
    if (seen.stop) said = i18n::fmt(i18n::t("Text recognition stopped. {result}"), {{"result", said}});
    // It is the length of the document that decides, not the number of recognized pages: a single
    // page in a document of 300 still goes to the worker. Without words there is nothing to lay in
    // and the code goes on below.
    if (words > 0 && (*found)->info.pages.size() >= kPagesAppliedOnWorker) {
        if (auto batch = eo::recognized_batch(pages)) {
            (void)apply_edit_on_worker(*this, DocJobKind::PageEdit, job.doc, quorvant_engine::edit::Edit(std::move(*batch)),
                                       [said](QuorvantApp& app) {
                                           if (!said.empty()) app.show_toast(said);
                                       });
        }
        return;
    }
    auto applied = eo::apply_ocr(session, job.doc, pages);
    if (!applied) {
        notify_error(applied.error());
        return;
    }
    // The view is refreshed only if words were really added and the document still has a tab. The
    // page information is read again after applying, since the edit may have changed it.
    if (*applied > 0 && tab) {
        const auto info = (*session.find(job.doc))->info;
        docs[*tab].document_changed(info);
        if (ctx) ctx->request_repaint();
    }
    if (!quiet) show_toast(std::move(said));
}

// Stop acts on the job that holds the progress line, files first. It only raises a flag: pages
// under way still finish, and the job ends through poll_ocr like any other. Polling at once
// changes the line to "Stopping" without waiting for the next interval. Automatic jobs have no
// Stop and are left alone.
void QuorvantApp::stop_ocr() {
    oui::OcrState& s = oui::state(*this);
    if (s.files_on_line) {
        if (s.ocr_batch) s.ocr_batch->with_lock([](oui::BatchProgress& p) { p.stop = true; });
        poll_ocr();
        return;
    }
    if (!s.ocr || s.ocr->automatic) return;
    s.ocr->progress->with_lock([](oui::OcrProgress& p) { p.stop = true; });
    poll_ocr();
}

// Starts recognition by itself when the user edits text on a page that is mostly an image. The
// tests run from cheap to costly, so that in the usual case it returns before the page's images
// are listed.
void QuorvantApp::scan_to_read() {
    oui::OcrState& s = oui::state(*this);
    // 1.
    const bool editing_panel = left_panel_open && left_panel == state::LeftPanel::of_tool("edit");
    const bool editing_tool =
        tool.kind == state::ActiveTool::Kind::AddText || tool.kind == state::ActiveTool::Kind::EditText;
    if (!(editing_panel || editing_tool) || mode == state::Mode::Read || is_modal() || s.ocr || s.ocr_batch ||
        !active || *active >= docs.size())
        return;
    // 2.
    canvas::DocView& view = docs[*active];
    const std::uint64_t page = view.page;
    // A page in this set has had its automatic job and is not tried again, even if nothing was
    // recognized on it. Only a result dropped because of an edit takes it out.
    if (view.auto_ocr_pages.contains(page)) return;
    // 3.
    auto found = session.find(view.doc);
    if (!found) return;
    const quorvant_engine::document::Document& doc = **found;
    if (doc.load_error || !quorvant_engine::queries::allows_modification(doc)) return;
    // 4.
    if (const auto it = view.auto_ocr_checked.find(page); it != view.auto_ocr_checked.end() && it->second == doc.changes)
        return;
    if (page >= doc.info.pages.size()) return;
    // 5.
    const auto [w, h] = doc.info.pages[page].size;
    const double area = static_cast<double>(w) * static_cast<double>(h);
    bool scanned = false;
    if (area > 0) {
        // The tool's own list of the page's images, which it reads for this change of the
        // document anyway (or had read on the worker that applied the edit).
        for (const auto& im : tools::edit_text_ui::image::page_image_list(*view.edit_text, doc, session.services(),
                                                                           page, doc.changes)) {
            // The absolute value accepts bounds whose corners are given in reverse order.
            const double covered = std::abs((im.bounds.x1 - im.bounds.x0) * (im.bounds.y1 - im.bounds.y0));
            // One image has to cover at least half of the page by itself. On a page of 600 by 800
            // that is 240000: an image of 500 by 500 is enough, while two images of 200000 each
            // are not added together.
            if (covered >= area / 2) {
                scanned = true;
                break;
            }
        }
    }
    // 6, 7.
    if (scanned && s.find_models()) {
        // Entered before the job starts, because start_ocr_pages polls at once and a dropped
        // result has to find the page here to remove it.
        view.auto_ocr_pages.insert(page);
        start_ocr_pages(view.doc, {page}, oui::automatic_settings(s.draft), true);
        return;
    }
    // Remembers that the page was looked at for this change count, so its images are not measured
    // again until the document changes. A scanned page for which no models were found is put off
    // in the same way.
    view.auto_ocr_checked[page] = doc.changes;
}

void QuorvantApp::ocr_files(PickedFiles files) {
    oui::OcrState& s = oui::state(*this);
    if (s.ocr_batch) {
        notify_tr(kAlreadyRunning);
        return;
    }
    // Settings are copied before the folder is asked for, so changes to the draft while the picker
    // is open do not reach this job.
    const eo::OcrSettings settings = oui::draft_settings(s.draft);
    pk::Ask ask;
    ask.kind = pk::AskKind::PickFolder;
    ask.title = std::string(i18n::t(kChooseOcrFolder));
    ask_one(std::move(ask), std::nullopt,
            [files = std::move(files), settings](QuorvantApp& app, const std::string& folder) mutable {
                app.ocr_files_into(std::move(files), settings, folder);
            });
}

void QuorvantApp::ocr_files_into(PickedFiles files, const eo::OcrSettings& settings, std::string folder) {
    oui::OcrState& s = oui::state(*this);
    // Checked again, as another file job may have been started while the folder picker was open.
    if (s.ocr_batch) {
        notify_tr(kAlreadyRunning);
        return;
    }
    auto record = std::make_shared<quorvant_core::Guarded<oui::BatchProgress>>();
    const std::size_t total = files.size();
    // The total is set before the worker starts, so the first poll already has the right number of
    // files.
    record->with_lock([&](oui::BatchProgress& p) { p.total = total; });
    // Each file's session is made like the window's, with none of its documents.
    auto model = std::make_shared<quorvant_engine::Session>(job_session(session));
    try {
        s.spawn("quorvant-ocr-files",
                [files = std::make_shared<PickedFiles>(std::move(files)), settings, folder = std::move(folder), record,
                 model, load = s.load_engine, lang = i18n::CURRENT] {
                    const i18n::ScopedLang in_lang(lang);
                    try {
                        std::string summary = oui::recognize_files(*files, settings, record, folder, *model, load);
                        record->with_lock([&](oui::BatchProgress& p) {
                            // Storing the result ends the job for the frame. If the record is
                            // already spoilt it is left alone, and the failure is what gets
                            // reported.
                            if (p.poisoned) return;
                            p.result = std::move(summary);
                            p.done = p.total;
                        });
                    } catch (...) {
                        spoil(record);
                    }
                });
    } catch (const std::system_error& e) {
        notify_error(not_started(e));
        return;
    }
    // As with the page job, the record is kept only after the thread has started; a failed start
    // leaves the slot free for another try.
    s.ocr_batch = std::move(record);
    s.file_progress.clear();
    poll_ocr();
}

}  // namespace quorvant_ui::app
