// The application's part of the print workflow: opening the Print dialog, making the print PDF
// and sending it on a worker, saving it instead, the driver-option reads, the progress line and
// the outcome toasts. Everything here runs on the main thread except the thread bodies it starts.

#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/editing/save.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/workflows/print_ui/texts.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace pu = workflows::print_ui;
namespace pd = workflows::print_ui::draft;
namespace pk = platform::pickers;
using Options = std::vector<morvo_print::PrinterOption>;

constexpr const char* kPrintTarget = "quorvant_ui::workflows::print_ui";

// The destination the printing system would pick: the first flagged default, else the first
// printer; none without printers ("Save as PDF").
std::optional<std::string> default_destination(const std::vector<morvo_print::Printer>& list) {
    for (const auto& p : list) {
        if (p.is_default) return p.name;
    }
    if (!list.empty()) return list.front().name;
    return std::nullopt;
}

// Keeps a destination the user chose while it is still offered ("Save as PDF" always is);
// otherwise the default destination, not counted as chosen.
void choose_destination(pd::PrintDraft& d) {
    if (d.printer_chosen) {
        if (!d.printer) return;
        const bool listed =
            std::any_of(d.printers.begin(), d.printers.end(),
                        [&](const morvo_print::Printer& p) { return p.name == *d.printer; });
        if (listed) return;
    }
    d.printer = default_destination(d.printers);
    d.printer_chosen = false;
}

// The print copy of a document: its current state and inspection without the history, which
// the print never reads.
quorvant_engine::Session print_session(const quorvant_engine::Session& main,
                                       quorvant_engine::document::Document& doc) {
    quorvant_engine::Session w = job_session(main);
    if (!doc.editor) {
        w.documents.push_back(doc);
        return w;
    }
    auto undo = std::move(doc.editor->undo);
    auto redo = std::move(doc.editor->redo);
    doc.editor->undo.clear();
    doc.editor->redo.clear();
    w.documents.push_back(doc);
    doc.editor->undo = std::move(undo);
    doc.editor->redo = std::move(redo);
    return w;
}

// The thread body that makes the print PDF, then either hands it back (for "Save as PDF") or
// sends it to the printer itself.
void prepare_and_send(std::shared_ptr<platform::open_worker::RepaintLink> link,
                      std::shared_ptr<quorvant_engine::Session> session,
                      quorvant_engine::doc_state::DocId doc, quorvant_print::Settings settings,
                      std::optional<morvo_print::Job> job, pu::PrintSeams seams,
                      std::shared_ptr<quorvant_core::Channel<pu::Prepared>> prepared,
                      std::shared_ptr<quorvant_core::Channel<pu::JobNews>> news,
                      std::shared_ptr<std::atomic<std::uint8_t>> phase,
                      std::shared_ptr<pu::PrepareState> state,
                      std::vector<std::shared_ptr<quorvant_core::Channel<pu::Prepared>>> earlier) {
    std::vector<std::uint8_t> pdf;
    {
        pu::WakeOnExit wake(link);
        struct Close {
            std::shared_ptr<quorvant_core::Channel<pu::Prepared>> channel;
            ~Close() { channel->close(); }
        } close{prepared};
        try {
            // A stopped making ends within a page; until it has, its memory is still held.
            for (const auto& stopped : earlier) {
                while (stopped->recv()) {
                }
            }
            earlier.clear();
            quorvant_print::Progress progress;
            progress.stop = &state->stop;
            progress.step = [&state, &link](std::uint64_t done, std::uint64_t total) {
                state->total.store(total);
                state->done.store(done);
                if (link) link->request_repaint();
            };
            auto made = seams.make_pdf(*session, doc, settings, progress);
            session.reset(); // the copy of the document goes before the sending starts
            if (state->stop.load()) {
                news->close();
                return;
            }
            if (!made) {
                prepared->send({pu::Prepared::Kind::Failed, {}, made.error().message()});
                news->close();
                return;
            }
            if (!job) {
                prepared->send({pu::Prepared::Kind::Pdf, std::move(*made), {}});
                news->close();
                return;
            }
            // The dialog that asked may have gone meanwhile: then nothing is sent.
            std::uint8_t expected = 0;
            if (!phase->compare_exchange_strong(expected, 1)) {
                news->close();
                return;
            }
            pdf = std::move(*made);
            prepared->send({pu::Prepared::Kind::Sending, {}, {}});
        } catch (const std::exception& e) {
            QV_LOG_WARN(kPrintTarget, "making the print PDF failed: {}", e.what());
            news->close();
            return;
        }
    }
    pu::send_to_printer(pu::WakeOnExit(std::move(link)), std::move(pdf), std::move(*job),
                        std::move(seams.submit), std::move(news), std::move(state));
}

// Lets go of the print PDF being made: its making is told to stop and the PDF will be dropped,
// unless the thread was already sending it, in which case the job runs like any other.
void drop_preparation(pu::PrintTasks& t) {
    if (!t.preparation) return;
    auto& prep = *t.preparation;
    std::uint8_t expected = 0;
    if (prep.phase->compare_exchange_strong(expected, 2)) {
        prep.state->stop.store(true);
        t.stopping.push_back(prep.prepared);
    } else if (prep.printer) {
        t.jobs.push_back({*prep.printer, prep.news, prep.state});
    }
    t.preparation.reset();
}

// Takes the one item of a channel whose thread may have ended: the item, or whether the
// channel closed without one.
template <class T> std::optional<T> take(quorvant_core::Channel<T>& channel, bool& ended) {
    const bool closed = channel.closed(); // read first: anything sent before it is there now
    auto item = channel.try_recv();
    ended = !item && closed;
    return item;
}

// "name (print).pdf" from a document name: every trailing ".pdf", then every trailing ".PDF"
// goes.
std::string print_file_name(std::string_view title) {
    auto strip = [&](std::string_view ending) {
        while (title.size() >= ending.size() && title.ends_with(ending)) {
            title.remove_suffix(ending.size());
        }
    };
    strip(".pdf");
    strip(".PDF");
    return std::string(title) + " (print).pdf";
}

} // namespace

void QuorvantApp::open_print() {
    // 1.
    if (!active || *active >= docs.size() || !tab_document(*active)) return;
    const canvas::DocView& view = docs[*active];
    // A print PDF still being made belongs to the dialog this opening replaces.
    drop_preparation(print_tasks);
    // 2. The listing runs on a worker: a scheduler that does not answer would otherwise hold
    // the window for the listing's whole time limit. The dialog opens with the last list it
    // knows and takes the new one in when it comes (poll_print).
    auto& seams = print_tasks.seams;
    if (!seams.list_printers) {
        print_draft.printers.clear();
        print_tasks.listed = true;
    } else if (!print_tasks.listing) {
        auto channel =
            std::make_shared<quorvant_core::Channel<std::vector<morvo_print::Printer>>>();
        auto body = [channel, list = seams.list_printers,
                     wake = std::make_shared<pu::WakeOnExit>(repaint_link)] {
            struct Close {
                std::shared_ptr<quorvant_core::Channel<std::vector<morvo_print::Printer>>> c;
                ~Close() { c->close(); }
            } close{channel};
            try {
                // A listing that failed closes the channel without a list.
                if (auto listed = list()) channel->send(std::move(*listed));
            } catch (const std::exception& e) {
                QV_LOG_WARN(kPrintTarget, "listing the printers failed: {}", e.what());
            }
        };
        if (seams.start_thread && seams.start_thread("printer list", std::move(body))) {
            print_tasks.listing = std::move(channel);
        } else {
            print_draft.printers.clear();
            print_tasks.listed = true;
        }
    }
    // 3–5. Every kept field stays as the draft has it.
    pd::PrintDraft& d = print_draft;
    d.looking_for_printers = !print_tasks.listed && print_tasks.listing != nullptr;
    d.selected_pages.assign(view.selected_pages.begin(), view.selected_pages.end());
    d.current_page = view.page;
    d.unit = static_cast<pd::LengthUnit>(std::to_underlying(units));
    d.label_areas.clear();
    d.label_pages.reset();
    d.preview_sheet = 0;
    d.preparing = false;
    d.preparing_step.reset();
    choose_destination(d);
    // 6.
    if (!d.selected_pages.empty()) {
        d.range = pd::PageChoice::SelectedPages;
    } else if (d.range == pd::PageChoice::SelectedPages) {
        d.range = pd::PageChoice::All;
    }
    // 7.
    dialog = Dialog(DialogKind::Print);
}

bool QuorvantApp::print_now() {
    // 1.
    if (!commit_form_typing()) return false;
    // 2.
    if (!active || *active >= docs.size()) return false;
    if (print_draft.preparing || print_tasks.preparation) return false;
    const DocId id = docs[*active].doc;
    auto found = session.find(id);
    if (!found) return false;
    quorvant_engine::document::Document& doc = **found;
    // 3.
    std::vector<std::string> labels;
    labels.reserve(doc.info.pages.size());
    for (const auto& page : doc.info.pages)
        labels.push_back(page.label);
    // 4.
    auto settings = print_draft.settings(labels.size(), labels);
    if (!settings) {
        notify_tr(settings.error());
        return false;
    }
    // 5–8. Imposing a long document, or drawing its pages as images, takes far longer than a
    // frame: the PDF is made on a worker over a copy of the document, and the dialog waits for
    // it, preparing.
    const std::string title = doc.name;
    std::optional<morvo_print::Job> job;
    if (print_draft.printer) job = print_draft.job(title);
    auto copy = std::make_shared<quorvant_engine::Session>(print_session(session, doc));
    pu::Preparation prep{print_draft.printer, title,
                         std::make_shared<quorvant_core::Channel<pu::Prepared>>(),
                         std::make_shared<quorvant_core::Channel<pu::JobNews>>(),
                         std::make_shared<std::atomic<std::uint8_t>>(0)};
    auto& seams = print_tasks.seams;
    std::erase_if(print_tasks.stopping, [](const auto& c) { return c->closed(); });
    auto body = [link = repaint_link, copy, id, s = std::move(*settings), job, seams,
                 prepared = prep.prepared, news = prep.news, phase = prep.phase,
                 state = prep.state, earlier = print_tasks.stopping]() mutable {
        prepare_and_send(std::move(link), std::move(copy), id, std::move(s), std::move(job),
                         std::move(seams), std::move(prepared), std::move(news), std::move(phase),
                         std::move(state), std::move(earlier));
    };
    if (!seams.start_thread || !seams.start_thread("", std::move(body))) {
        notify_tr(pu::texts::kCouldntStart);
        return false;
    }
    print_tasks.preparation = std::move(prep);
    print_draft.preparing = true;
    print_draft.preparing_step.reset();
    return false;
}

void QuorvantApp::stop_print() {
    drop_preparation(print_tasks);
    print_draft.preparing = false;
    print_draft.preparing_step.reset();
}

bool QuorvantApp::save_print_pdf(std::string_view title, std::vector<std::uint8_t> pdf) {
    // 1, 2.
    pk::Ask ask;
    ask.kind = pk::AskKind::SaveFile;
    ask.filters = {{"PDF", {"pdf"}}};
    ask.file_name = print_file_name(title);
    // 3, 4. A dialog on screen queues this one, with the toast that says so.
    const bool shows_now = pickers.picked->empty() && !pickers.showing->load();
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(pdf));
    ask_one(std::move(ask), pk::DocGuard{}, [bytes](QuorvantApp& app, const std::string& path) {
        // 5.
        auto written = editing::save::write_atomically(path, *bytes);
        if (written) {
            app.notify_fmt(pu::texts::kSaved, {{"path", quorvant_core::utf8::lossy(path)}});
        } else {
            app.notify_fmt(pu::texts::kCouldNotSave, {{"e", written.error().message()}});
        }
    });
    // A dialog that could not start has given the slot back, and said so.
    return !shows_now || pickers.showing->load();
}

void QuorvantApp::receive_options(const std::string& printer, Options options) {
    auto& d = print_draft;
    if (!d.options_wanted || *d.options_wanted != printer) return;
    d.options_wanted.reset();
    d.options = std::make_pair(printer, std::move(options));
}

void QuorvantApp::poll_print() {
    auto& t = print_tasks;
    // 1. The options request.
    if (auto request = std::exchange(print_draft.options_request, std::nullopt)) {
        const bool reading =
            std::any_of(t.option_reads.begin(), t.option_reads.end(),
                        [&](const pu::OptionRead& r) { return r.printer == *request; });
        if (!reading) {
            auto channel = std::make_shared<quorvant_core::Channel<Options>>();
            auto body = [printer = *request, language = std::string(i18n::CURRENT.tag()),
                         wake = std::make_shared<pu::WakeOnExit>(repaint_link),
                         read = t.seams.read_options, channel]() mutable {
                pu::read_options_in_background(std::move(printer), std::move(language),
                                               std::move(*wake), std::move(read), channel);
            };
            if (t.seams.read_options && t.seams.start_thread &&
                t.seams.start_thread("printer options", std::move(body))) {
                t.option_reads.push_back({*request, std::move(channel)});
            } else {
                receive_options(*request, {});
            }
        }
    }
    // 2. The reads that answered or ended.
    std::vector<std::pair<std::string, Options>> answers;
    for (auto it = t.option_reads.begin(); it != t.option_reads.end();) {
        bool ended = false;
        if (auto list = take(*it->list, ended)) {
            answers.emplace_back(std::move(it->printer), std::move(*list));
            it = t.option_reads.erase(it);
        } else if (ended) {
            answers.emplace_back(std::move(it->printer), Options{});
            it = t.option_reads.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [printer, options] : answers)
        receive_options(printer, std::move(options));
    // The printer listing; the destination rules apply to the new list.
    if (t.listing) {
        bool ended = false;
        auto list = take(*t.listing, ended);
        if (list || ended) {
            t.listing.reset();
            print_draft.looking_for_printers = false;
            if (list) {
                t.listed = true;
                print_draft.printers = std::move(*list);
                choose_destination(print_draft);
            } else {
                // The list and the choice the dialog shows stay as they are.
                notify_tr(pu::texts::kCouldntList);
            }
        }
    }
    // The print PDF being made for the dialog.
    std::erase_if(t.stopping, [](const auto& c) { return c->closed(); });
    if (t.preparation) {
        auto& prep = *t.preparation;
        const bool dialog_open = dialog && dialog->kind == DialogKind::Print;
        if (!dialog_open) {
            // Closed while preparing: the making stops and the late PDF is dropped.
            stop_print();
        } else {
            if (const auto total = prep.state->total.load(); total > 0) {
                print_draft.preparing_step.emplace(prep.state->done.load(), total);
            }
            bool ended = false;
            if (auto got = take(*prep.prepared, ended)) {
                pu::Preparation done = std::move(prep);
                t.preparation.reset();
                print_draft.preparing = false;
                print_draft.preparing_step.reset();
                switch (got->kind) {
                case pu::Prepared::Kind::Sending:
                    t.jobs.push_back({*done.printer, std::move(done.news), done.state});
                    dialog.reset();
                    break;
                case pu::Prepared::Kind::Pdf:
                    if (save_print_pdf(done.title, std::move(got->pdf))) dialog.reset();
                    break;
                case pu::Prepared::Kind::Failed:
                    notify_error(std::move(got->text));
                    break;
                }
            } else if (ended) {
                t.preparation.reset();
                print_draft.preparing = false;
                print_draft.preparing_step.reset();
                notify_tr(pu::texts::kStoppedUnexpectedly);
            }
        }
    }
    // 3. The jobs.
    std::vector<std::pair<std::string, pu::JobNews>> outcomes;
    for (auto it = t.jobs.begin(); it != t.jobs.end();) {
        bool ended = false;
        if (auto news = take(*it->news, ended)) {
            outcomes.emplace_back(std::move(it->printer), std::move(*news));
            it = t.jobs.erase(it);
        } else if (ended) {
            outcomes.emplace_back(std::move(it->printer), pu::JobNews::failed(std::string(
                                                              pu::texts::kStoppedUnexpectedly)));
            it = t.jobs.erase(it);
        } else {
            ++it;
        }
    }
    // 4.
    show_print_progress();
    // 5. When several end together, the last one's toast stays.
    for (const auto& [printer, news] : outcomes) {
        if (news.kind == pu::JobNews::Kind::Failed) {
            show_toast(news.text);
        } else if (news.text.empty()) {
            notify_fmt(pu::texts::kSent, {{"printer", printer}});
        } else {
            notify_fmt(pu::texts::kSentWithMessage, {{"printer", printer}, {"msg", news.text}});
        }
    }
}

void QuorvantApp::show_print_progress() {
    auto& t = print_tasks;
    // 1.
    if (t.jobs.empty()) {
        if (t.showing_progress) {
            progress.reset();
            t.showing_progress = false;
        }
        return;
    }
    // 2. Another activity's line stays.
    if (progress && !t.showing_progress) return;
    // 3. The submission reports no steps of its own: the bar stays at 0. Cancel ends the
    // job's lp, so a spooler that never answers doesn't hold the line.
    progress = ProgressRecord{i18n::fmt(i18n::t(pu::texts::kSending),
                                        {{"printer", pu::printer_label(t.jobs.front().printer)}}),
                              0.0f, t.jobs.front().state != nullptr};
    t.showing_progress = true;
    if (ctx) ctx->request_repaint_after(std::chrono::milliseconds(100));
}

} // namespace quorvant_ui::app
