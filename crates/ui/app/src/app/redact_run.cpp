// The application's part of redaction: the find-and-redact search and the hidden-information
// scan on the document's job worker, the marks of a page range, and the count of what still
// holds the searched text. The frame that takes a job's answer in hands its edit over.

#include "quorvant_engine/redact_find.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_redact/patterns.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_ui/app/command_services.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/redact_host.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace redact_ui = tools::redact_ui;

constexpr std::string_view kPagesLabel = "Mark pages for redaction";
// From this many pages on, a search's marks are added on the document's job worker.
constexpr std::size_t kPagesMarkedOnWorker = 300;
// The part of a long document's find-and-mark job the search is; adding the marks on the
// worker is the rest (about a fifth of the time on a long manual).
constexpr float kSearchShare = 0.8f;

// Hands `edit` to the edit path of the document `id`: the command services' path when it is
// the active tab's, else straight to that document with the failure in the toast.
void hand_over(QuorvantApp& app, DocId id, quorvant_engine::edit::Edit edit) {
    if (app.active && *app.active < app.docs.size() && app.docs[*app.active].doc == id) {
        (void)app.services().commands.apply_edit(app, std::move(edit));
        return;
    }
    if (auto done = app.apply_edit_to(id, std::move(edit)); !done) app.notify_error(done.error());
}

std::optional<DocId> current_doc(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    if (!app.tab_document(*app.active)) return std::nullopt;
    return app.docs[*app.active].doc;
}

}  // namespace

bool QuorvantApp::redact_search() {
    const auto id = current_doc(*this);
    if (!id) {
        redact_find.last_count = 0;
        return false;
    }
    const auto& doc = *tab_document(*active);
    redact_ui::SearchJob job;
    switch (redact_find.mode) {
    case redact_ui::FindMode::Phrase: {
        const std::u32string chars = quorvant_redact::patterns::decode(redact_find.text);
        if (std::all_of(chars.begin(), chars.end(), quorvant_redact::patterns::white_space)) {
            redact_find.last_count = 0;
            return false;
        }
        job.terms = {redact_find.text};
        break;
    }
    case redact_ui::FindMode::List:
        job.terms = quorvant_redact::patterns::word_list(redact_find.list);
        if (job.terms.empty()) {
            redact_find.last_count = 0;
            return false;
        }
        break;
    case redact_ui::FindMode::Patterns:
        job.pattern = std::min<std::uint8_t>(redact_find.pattern, quorvant_redact::patterns::kKinds - 1);
        break;
    }
    job.bytes = doc.display_bytes;
    job.password = doc.render_config.password;
    job.pages = doc.info.pages;
    job.case_sensitive = redact_find.case_sensitive;
    job.whole_words = redact_find.whole_words;
    job.prefs = redact_prefs;
    job.author = comment_prefs.author;
    const DocId doc_id = *id;
    // Where the marks go on the worker, the search is the first part of the progress shown.
    const float share = doc.info.pages.size() >= kPagesMarkedOnWorker ? kSearchShare : 1.0f;
    start_document_work(
        *this, DocJobKind::RedactSearch, doc_id,
        [job = std::move(job), doc_id, share](quorvant_engine::Session&,
                                              DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            std::uint64_t hyphenated = 0;
            auto marks = redact_ui::find_marks(
                job, [&slot] { return slot.cancelled.load(); }, &slot.fraction, &hyphenated, share);
            if (!marks) return nullptr;
            return [doc_id, hyphenated, query = redact_ui::query_of(job),
                    marks = std::move(*marks)](QuorvantApp& app) mutable {
                // A document closed meanwhile takes nothing.
                const auto found = app.session.find(doc_id);
                if (!found) return;
                const std::uint64_t n = marks.size();
                app.redact_find.last_hyphenated = hyphenated;
                if (n == 0) {
                    app.redact_find.last_count = 0;
                    return;
                }
                redact_ui::remember_search(app, doc_id, std::move(query));
                quorvant_engine::edit::Edit batch =
                    quorvant_engine::edit::Batch{std::string(redact_ui::kMarkLabel), std::move(marks)};
                // Adding marks to a long document takes longer than a frame may: the batch
                // goes to the worker as well, and the count shows once the marks are in.
                if ((*found)->info.pages.size() >= kPagesMarkedOnWorker) {
                    (void)apply_edit_on_worker(app, DocJobKind::RedactSearch, doc_id, std::move(batch),
                                               [n](QuorvantApp& a) { a.redact_find.last_count = n; },
                                               kSearchShare);
                    return;
                }
                hand_over(app, doc_id, std::move(batch));
                app.redact_find.last_count = n;
            };
        });
    return true;
}

bool QuorvantApp::redact_search_running() const {
    const auto id = current_doc(*this);
    return id && std::any_of(doc_jobs.begin(), doc_jobs.end(), [&](const DocJob& j) {
               return j.doc == *id && j.kind == DocJobKind::RedactSearch;
           });
}

void QuorvantApp::redact_pages() {
    const auto id = current_doc(*this);
    if (!id) return;
    const auto& doc = *tab_document(*active);
    const auto& pages = doc.info.pages;
    std::vector<std::uint64_t> chosen;
    if (redact_pages_choice.current_page) {
        if (docs[*active].page < pages.size()) chosen.push_back(docs[*active].page);
    } else {
        const std::uint64_t from = std::max<std::uint64_t>(redact_pages_choice.from, 1) - 1;
        const std::uint64_t to = std::min<std::uint64_t>(redact_pages_choice.to, pages.size());
        for (std::uint64_t p = from; p < to; ++p) chosen.push_back(p);
    }
    if (chosen.empty()) return;
    const std::string author = comment_prefs.author;
    std::vector<quorvant_engine::edit::Edit> marks;
    for (const std::uint64_t p : chosen) {
        const auto& b = pages[p].visible_box;
        const double x0 = std::min(b.x0, b.x1), x1 = std::max(b.x0, b.x1);
        const double y0 = std::min(b.y0, b.y1), y1 = std::max(b.y0, b.y1);
        const std::array<double, 8> quad{x0, y1, x1, y1, x0, y0, x1, y0};
        marks.push_back(redact_prefs.mark(p, quad, author));
    }
    if (marks.size() == 1) {
        (void)services().commands.apply_edit(*this, std::move(marks.front()));
    } else {
        (void)services().commands.apply_edit(
            *this, quorvant_engine::edit::Batch{std::string(kPagesLabel),
                                                std::move(marks)});
    }
}

void QuorvantApp::open_remove_hidden() {
    const auto only = std::exchange(hidden_preselect, std::nullopt);
    const auto id = current_doc(*this);
    if (!id) return;
    const auto* doc = tab_document(*active);
    if (!doc->editor) {
        hidden_choices.clear();
        dialog = Dialog(DialogKind::RemoveHidden);
        return;
    }
    const DocId doc_id = *id;
    start_document_work(
        *this, DocJobKind::HiddenScan, doc_id,
        [doc_id, only](quorvant_engine::Session& w,
                       DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
            if (w.documents.empty() || !w.documents.front().editor) return nullptr;
            const auto& services = w.services();
            if (!services.redact) return nullptr;
            auto counts = services.redact->scan(w.documents.front().editor->doc);
            slot.fraction = 1.0f;
            if (slot.cancelled.load()) return nullptr;
            if (!counts) {
                std::string text = counts.error().message();
                return [text = std::move(text)](QuorvantApp& app) { app.notify_error(text); };
            }
            std::vector<HiddenChoice> rows;
            for (const auto& [hidden, count] : *counts) rows.push_back({count, hidden, count > 0});
            return [doc_id, rows = std::move(rows), only](QuorvantApp& app) mutable {
                // The rows belong to the document scanned: another tab in front, or the
                // document closed, drops them.
                if (current_doc(app) != doc_id) return;
                // Asked for certain categories (the Apply dialog's offer): only those are chosen.
                if (only)
                    for (auto& row : rows)
                        row.chosen = row.chosen && std::find(only->begin(), only->end(),
                                                             row.hidden) != only->end();
                app.hidden_choices = rows;
                app.dialog = Dialog(DialogKind::RemoveHidden);
            };
        });
}

void QuorvantApp::count_text_left() {
    text_left.reset();
    const auto id = current_doc(*this);
    if (!id) return;
    const auto searched = std::find_if(redact_searched.begin(), redact_searched.end(),
                                       [&](const redact_ui::SearchedText& s) { return s.doc == *id; });
    if (searched == redact_searched.end() || searched->queries.empty()) return;
    const auto found = session.find(*id);
    if (!found) return;
    const DocId doc_id = *id;
    const std::uint64_t changes = (*found)->changes;
    text_left = redact_ui::TextLeft{doc_id, changes, std::nullopt};
    auto work = [doc_id, changes, queries = searched->queries](
                    quorvant_engine::Session& w, DocJobSlot& slot) -> std::function<void(QuorvantApp&)> {
        if (w.documents.empty() || !w.documents.front().editor) return nullptr;
        const auto counts =
            quorvant_engine::redact_find::left_elsewhere(w.documents.front().editor->doc, queries);
        slot.fraction = 1.0f;
        if (slot.cancelled.load()) return nullptr;
        return [doc_id, changes, counts](QuorvantApp& app) {
            if (!app.text_left || app.text_left->doc != doc_id || app.text_left->changes != changes)
                return;
            app.text_left->counts = counts;
        };
    };
    // Wanted while the Apply dialog shows this document as it was counted.
    auto wanted = [doc_id, changes](const QuorvantApp& a) {
        if (!a.dialog || a.dialog->kind != state::DialogKind::RedactApply) return false;
        const auto doc = const_cast<QuorvantApp&>(a).session.find(doc_id);
        return doc && (*doc)->changes == changes;
    };
    (void)start_reading_work(*this, DocJobKind::TextLeft, doc_id, std::move(work), std::move(wanted));
}

}  // namespace quorvant_ui::app

namespace quorvant_ui::tools::redact_ui {

RedactHost redact_host(app::QuorvantApp& app) {
    services::Workbench& bench = app.workbench();
    return RedactHost{app, bench.tabs, bench.notices, app.redact_search_running()};
}

void use_word_list(app::QuorvantApp& app, const std::string& name,
                   const quorvant_engine::doc_state::Bytes& bytes) {
    use_word_list(redact_host(app), name, bytes);
}

}  // namespace quorvant_ui::tools::redact_ui
