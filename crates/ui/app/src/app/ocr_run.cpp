// The application's text recognition jobs: a page job of an open document and a file job over
// picked files, each on a detached worker that reports through a small shared record, polled
// once a frame into the progress line with Stop (or the toast while another activity holds the
// line); results are laid into the document on the frame. The frame never waits for a worker
// and never walks a long document's pages itself.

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

OcrState& state(app::QuorvantApp& app) { return state(app.ocr_state); }

}  // namespace quorvant_ui::workflows::ocr_ui

namespace quorvant_ui::app {

namespace {

namespace oui = workflows::ocr_ui;
namespace eo = quorvant_engine::ocr;
namespace pk = platform::pickers;

constexpr const char* kOcrLog = "quorvant_ui::workflows::ocr_ui";
constexpr std::string_view kOcrAlreadyRunning = "Text recognition is already running";
constexpr std::string_view kPagesChanged = "the pages changed while their text was being recognized";
constexpr std::string_view kChooseOcrFolder = "Choose a folder for the searchable files";
// From this many pages on, laying the words in runs on the document's worker.
constexpr std::uint64_t kPagesAppliedOnWorker = 300;
constexpr auto kPollEvery = std::chrono::milliseconds(200);

// A job can outlast the tab it was started from, so callers must expect no index here.
std::optional<std::size_t> tab_showing(const std::vector<canvas::DocView>& docs, DocId id) {
    for (std::size_t i = 0; i < docs.size(); ++i)
        if (docs[i].doc == id) return i;
    return std::nullopt;
}

// Something escaped a worker: its record is spoilt and its result never comes.
template <class Record>
void spoil(const std::shared_ptr<quorvant_core::Guarded<Record>>& record) {
    // Both fields change under one lock, so a poll sees either the intact record or a poisoned one
    // without a result, which it reports as a failure.
    record->with_lock([](Record& p) {
        p.poisoned = true;
        p.result.reset();
    });
}

// "{e}" of a thread that could not start: the job then never reports, so none is kept.
std::string not_started(const std::system_error& e) {
    QV_LOG_WARN(kOcrLog, "a text recognition thread didn't start: {}", e.what());
    return oui::failed(e.what());
}

}  // namespace

// Checks the active tab, turns the draft's scope into page numbers counted from 0 and passes them
// on as a job started by the user. Scope All leaves the list empty.
void QuorvantApp::start_ocr() {
    // 1.
    if (!active || *active >= docs.size()) return;
    oui::OcrState& s = oui::state(*this);
    // 2.
    if (s.ocr) {
        notify_tr(kOcrAlreadyRunning);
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
    switch (s.draft.scope) {
    case oui::Scope::All: break;
    case oui::Scope::Current: pages.push_back(docs[*active].page); break;
    case oui::Scope::Range:
        // The draft counts pages from 1 and includes both ends: 3 to 5 gives 2, 3, 4. A from of 0
        // is taken like 1, which keeps the unsigned subtraction from wrapping.
        for (std::uint64_t p = s.draft.from == 0 ? 0 : s.draft.from - 1; p < s.draft.to; ++p) pages.push_back(p);
        break;
    }
    // 5.
    start_ocr_pages(id, std::move(pages), oui::draft_settings(s.draft), false);
}

// Everything the worker needs from the session is gathered here on the frame; the worker then
// talks to the frame through the shared record alone. The job enters the state after its thread
// has started, so a failed start leaves nothing that would block the next one.
void QuorvantApp::start_ocr_pages(DocId doc, std::vector<std::uint64_t> pages, const eo::OcrSettings& settings,
                                  bool automatic) {
    oui::OcrState& s = oui::state(*this);
    auto found = session.find(doc);
    // 1.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> mark;
    // Keeps the page and the document's change count at the start; poll_ocr compares the count
    // later to tell whether an automatic result is still current.
    if (automatic && !pages.empty()) mark = std::pair{pages.front(), found ? (*found)->changes : 0};
    // 2. The images are measured on the worker, from a copy taken here.
    auto job = eo::ocr_job_unmeasured(session, doc, pages, settings);
    if (!job || !found) return;
    const quorvant_engine::document::Document& working = **found;
    // The worker gets a document of its own, made of the page list and the editor's document, so
    // edits on the frame don't meet its reads.
    auto copy = std::make_shared<quorvant_engine::document::Document>();
    copy->info.pages = working.info.pages;
    if (working.editor) copy->editor.emplace(working.editor->doc);
    // Notes how the selected pages look now; poll_ocr checks the result against these marks before
    // it lays any words.
    std::vector<oui::PageMark> marks = oui::marks_of(working, job->selected);
    // 3.
    auto record = std::make_shared<quorvant_core::Guarded<oui::OcrProgress>>();
    const std::size_t total = job->selected.size();
    // Set before the thread exists, so that the first poll already shows the full count.
    record->with_lock([&](oui::OcrProgress& p) { p.total = total; });
    // 4.
    try {
        // The language is captured by value on the frame and set again inside the worker, so texts
        // made there match the window's language when the job was started.
        s.spawn("quorvant-ocr", [job = std::make_shared<eo::OcrJob>(std::move(*job)), copy, record,
                                 services = session.services(), load = s.load_engine, lang = i18n::CURRENT] {
            const i18n::ScopedLang in_lang(lang);
            // An exception leaving a thread's function would end the whole process, so everything
            // is caught and turned into a poisoned record.
            try {
                auto report = [&](std::size_t done, std::size_t all) {
                    // Passes the counts to the frame and carries Stop back: false tells the
                    // recognizer that its work is no longer wanted.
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
                        ++p.started;
                        return true;
                    });
                };
                oui::PagesResult result = oui::recognize_pages(*job, *copy, services, load, report, may_start);
                record->with_lock([&](oui::OcrProgress& p) {
                    if (!p.poisoned) p.result = std::move(result);
                });
            } catch (...) {
                spoil(record);
            }
        });
    } catch (const std::system_error& e) {
        // The record was not stored in the state yet, so dropping it here is all the cleanup
        // needed.
        notify_error(not_started(e));
        return;
    }
    // 5.
    s.ocr = oui::RunningPages{mark, std::move(record), doc, std::move(marks)};
    // Forgets the previous job's last progress text, which could equal this job's first one and
    // keep it from being shown.
    s.page_progress.clear();
    // Polls at once, which puts the progress up without waiting for the next frame and asks for
    // the frame after it.
    poll_ocr();
}

// Takes a snapshot of each running job and either shows its progress or finishes it. It runs once
// a frame and also right after a start or a stop. Two flags settle who owns the progress line:
// ocr_notice says that recognition put it there, files_on_line that it belongs to the file job.
void QuorvantApp::poll_ocr() {
    oui::OcrState& s = oui::state(*this);
    // Frames don't come by themselves in an idle window, so a running job has to ask for the next
    // poll.
    auto again = [&] {
        if (ctx) ctx->request_repaint_after(kPollEvery);
    };
    auto progress_toast = [&](std::string text, std::string& last) {
        // An unchanged text is not raised again while any toast is up, so another message stays
        // readable until the count moves on. Once no toast is left, the same text is shown again.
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
        // All fields are read under one lock so that they agree with each other. The result is
        // moved out at the same time, since a finished file job is completed in this very poll.
        Seen seen = s.ocr_batch->with_lock([](oui::BatchProgress& p) {
            return Seen{p.poisoned, std::exchange(p.result, std::nullopt), p.done, p.total, p.pages_done, p.pages_total,
                        p.stop};
        });
        if (seen.poisoned || seen.result) {
            // Clears the line only when the file job holds it; otherwise it would wipe another
            // activity's progress.
            if (s.files_on_line) {
                progress.reset();
                ocr_notice = false;
                s.files_on_line = false;
            }
            // An empty ocr_batch is what lets ocr_files and ocr_files_into accept new work.
            s.ocr_batch.reset();
            show_toast(seen.result ? std::move(*seen.result) : oui::failed(i18n::t(oui::kPoisoned)));
        } else {
            // The progress line with Stop, as the page job's; the toast only while another
            // activity (or the page job) holds the line.
            std::string text = oui::progress_text("Recognizing text\u2026 file {d} of {t}", seen.done, seen.total);
            // The line may be taken when it is free or when this job already holds it.
            if (!progress || (ocr_notice && s.files_on_line)) {
                if (seen.stop) text = i18n::t("Stopping text recognition\u2026");
                const double pages = seen.pages_total == 0 ? 0.0
                                                           : static_cast<double>(std::min(seen.pages_done, seen.pages_total)) /
                                                                 static_cast<double>(seen.pages_total);
                // The pages of the current file count as a fraction of one file: 1 of 4 files done
                // and 5 of 10 pages give (1 + 0.5) / 4 = 0.375. The lower bound of 1 avoids a
                // division by zero.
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
    // The result is only looked at here and stays in the record, because an automatic one may have
    // to wait there over many frames.
    const Seen seen = s.ocr->progress->with_lock(
        [](oui::OcrProgress& p) { return Seen{p.poisoned, p.result.has_value(), p.done, p.total, p.stop}; });
    const bool line_is_pages = ocr_notice && !s.files_on_line;
    // The line is given back before the result is handled, so none of the early returns below can
    // leave it standing.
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
        // An automatic job shows neither line nor toast; it just keeps asking for frames until its
        // result comes.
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
        // The job stays in place while it waits, which also keeps start_ocr and scan_to_read from
        // starting another page job.
        again();
        return;
    }
    // Taken out of the state before anything is done with the result, so each return below leaves
    // room for a new job.
    const oui::RunningPages job = std::move(*s.ocr);
    s.ocr.reset();
    oui::PagesResult result = job.progress->with_lock([](oui::OcrProgress& p) {
        return std::exchange(p.result, std::nullopt).value_or(oui::PagesResult{});
    });
    // The document may have been closed while the worker ran, and it may be open without a tab;
    // the two are looked up separately.
    auto found = session.find(job.doc);
    const auto tab = tab_showing(docs, job.doc);
    if (automatic) {
        // Any edit counts, even on another page: a job started at change 7 is dropped when the
        // document is at 8. A job started by the user is held to its page marks instead, further
        // down.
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
    // The word count decides whether an automatic run stays silent and whether the worker route is
    // worth taking.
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
    // Nobody asked for an automatic run, so one that found no words says nothing.
    const bool quiet = automatic && words == 0;
    std::string said = quiet ? std::string() : oui::result_toast(pages, words);
    // Stop doesn't discard the result: the pages it holds still go through the steps below, and
    // the message says that the run was cut short.
    if (seen.stop) said = i18n::fmt(i18n::t("Text recognition stopped. {result}"), {{"result", said}});
    // The document's whole length decides, not the number of recognized pages: one page of a
    // 300-page document goes to the worker, while all pages of a 299-page one are laid here.
    if (words > 0 && (*found)->info.pages.size() >= kPagesAppliedOnWorker) {
        if (auto batch = eo::recognized_batch(pages)) {
            (void)apply_edit_on_worker(*this, DocJobKind::PageEdit, job.doc, quorvant_engine::edit::Edit(std::move(*batch)),
                                       [said](QuorvantApp& app) {
                                           // Shown from the completion callback, so the message is
                                           // not given while the edit is still under way.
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
    if (*applied > 0 && tab) {
        // Looked up again after the edit and copied, so the view is refreshed from the page data
        // as it stands now.
        const auto info = (*session.find(job.doc))->info;
        docs[*tab].document_changed(info);
        if (ctx) ctx->request_repaint();
    }
    if (!quiet) show_toast(std::move(said));
}

// Stop acts on the job that holds the progress line. With the file job on the line, a page job
// running beside it carries on.
void QuorvantApp::stop_ocr() {
    oui::OcrState& s = oui::state(*this);
    if (s.files_on_line) {
        if (s.ocr_batch) s.ocr_batch->with_lock([](oui::BatchProgress& p) { p.stop = true; });
        poll_ocr();
        return;
    }
    // An automatic job never showed a Stop of its own, so a press can't have been meant for it.
    if (!s.ocr || s.ocr->automatic) return;
    // Only raises a flag; the worker sees it at its next report or before its next page. The poll
    // that follows changes the line to the stopping text straight away.
    s.ocr->progress->with_lock([](oui::OcrProgress& p) { p.stop = true; });
    poll_ocr();
}

// Starts recognition unasked when an editing tool or panel is open on a page that is mostly one
// image. It is called every frame, so the cheap tests come first and two records per view prevent
// repeated work: auto_ocr_pages holds pages already handed to a job, auto_ocr_checked the change
// count at which a page was last examined.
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
    if (view.auto_ocr_pages.contains(page)) return;
    // 3.
    auto found = session.find(view.doc);
    if (!found) return;
    const quorvant_engine::document::Document& doc = **found;
    if (doc.load_error || !quorvant_engine::queries::allows_modification(doc)) return;
    // 4.
    if (const auto it = view.auto_ocr_checked.find(page); it != view.auto_ocr_checked.end() && it->second == doc.changes)
        return;
    // The view's page number may lie past the end of the document, so it is checked before it is
    // used as an index.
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
            // The absolute value allows for bounds whose corners come in either order. Each image
            // is judged alone: on a 612 by 792 page half the area is 242352, so a 500 by 500 image
            // (250000) passes, while two images of 200000 each do not.
            const double covered = std::abs((im.bounds.x1 - im.bounds.x0) * (im.bounds.y1 - im.bounds.y0));
            if (covered >= area / 2) {
                scanned = true;
                break;
            }
        }
    }
    // 6, 7.
    if (scanned && s.find_models()) {
        // Marked before the start, so that a job that fails is not started again on every frame.
        // poll_ocr removes the mark when it drops a result because of an edit.
        view.auto_ocr_pages.insert(page);
        start_ocr_pages(view.doc, {page}, oui::automatic_settings(s.draft), true);
        return;
    }
    // Also reached for a scanned page when no models are found. A page examined at change 12 is
    // passed over until the count differs from 12, for instance after an edit.
    view.auto_ocr_checked[page] = doc.changes;
}

// First half of the file job: asks for the target folder, then hands over to ocr_files_into. No
// job is registered while the dialog is open.
void QuorvantApp::ocr_files(PickedFiles files) {
    oui::OcrState& s = oui::state(*this);
    if (s.ocr_batch) {
        notify_tr(kOcrAlreadyRunning);
        return;
    }
    // Read before the dialog opens, so later changes to the draft don't affect this job.
    const eo::OcrSettings settings = oui::draft_settings(s.draft);
    pk::Ask ask;
    ask.kind = pk::AskKind::PickFolder;
    ask.title = std::string(i18n::t(kChooseOcrFolder));
    ask_one(std::move(ask), std::nullopt,
            [files = std::move(files), settings](QuorvantApp& app, const std::string& folder) mutable {
                // The files are moved out of the callback, so it can do its work a single time.
                app.ocr_files_into(std::move(files), settings, folder);
            });
}

void QuorvantApp::ocr_files_into(PickedFiles files, const eo::OcrSettings& settings, std::string folder) {
    oui::OcrState& s = oui::state(*this);
    // Checked again because another file job may have started while the folder was being chosen.
    if (s.ocr_batch) {
        notify_tr(kOcrAlreadyRunning);
        return;
    }
    auto record = std::make_shared<quorvant_core::Guarded<oui::BatchProgress>>();
    // Read before the list is moved into the worker's closure below.
    const std::size_t total = files.size();
    record->with_lock([&](oui::BatchProgress& p) { p.total = total; });
    // Each file's session is made like the window's, with none of its documents.
    auto model = std::make_shared<quorvant_engine::Session>(job_session(session));
    try {
        s.spawn("quorvant-ocr-files",
                [files = std::make_shared<PickedFiles>(std::move(files)), settings, folder = std::move(folder), record,
                 model, load = s.load_engine, lang = i18n::CURRENT] {
                    const i18n::ScopedLang in_lang(lang);
                    try {
                        // Each call of the factory builds a new session from model, which was made
                        // on the frame; the worker therefore doesn't read the window's own
                        // session.
                        std::string summary = oui::recognize_files(
                            *files, settings, record, folder, [&model] { return job_session(*model); },
                            load);
                        record->with_lock([&](oui::BatchProgress& p) {
                            if (p.poisoned) return;
                            p.result = std::move(summary);
                            // Set together with the result, so a snapshot that finds the summary
                            // also finds the count complete.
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
    // Stored after the thread has started, for the same reason as the page job: a failed start
    // must not look like a running one.
    s.ocr_batch = std::move(record);
    s.file_progress.clear();
    poll_ocr();
}

}  // namespace quorvant_ui::app
