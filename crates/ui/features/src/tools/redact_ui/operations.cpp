// Find-and-redact's search and the marks it and a selection make, the hidden-information edit
// and the word list: each turns the dialogs' choice into pending marks (one edit, one undo) or
// into the dialog's state. The jobs that run the search and the scan on the document's worker
// are the application's (src/app/redact_run.cpp).

#include "quorvant_ui/tools/redact_ui/operations.hpp"

#include "quorvant_create/service.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_redact/patterns.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/services/file_purpose.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/tools/redact_ui/dialogs.hpp"
#include "quorvant_ui/tools/redact_ui/state.hpp"

#include <algorithm>
#include <utility>

namespace quorvant_ui::tools::redact_ui {
namespace {

namespace e = quorvant_engine::edit;
using quorvant_render::text::GlyphRange;
using quorvant_render::text::PageText;

// The one edit of an operation's marks.
e::Edit batch_of(std::vector<e::Edit> marks, std::string_view label) {
    // The label is copied, since a view might not outlive the edit; the marks are moved in, which
    // leaves the caller's vector spent.
    return e::Batch{std::string(label), std::move(marks)};
}

}  // namespace

quorvant_engine::redact_find::Query query_of(const SearchJob& job) {
    // Filled by position: the two flags at the end are both bools, so swapping them would compile
    // and silently change the search.
    return {job.terms, job.pattern, job.case_sensitive, job.whole_words};
}

std::vector<GlyphRange> page_hits(const PageText& text, const SearchJob& job) {
    // Uses the same query_of as find_marks, so a page's hits and the marks made later follow the
    // same search settings.
    return quorvant_engine::redact_find::page_hits(text, query_of(job));
}

std::optional<std::vector<e::Edit>> find_marks(const SearchJob& job,
                                               const std::function<bool()>& cancelled,
                                               std::atomic<float>* fraction,
                                               std::uint64_t* hyphenated, float share) {
    auto hits = quorvant_engine::redact_find::find_hits(job.bytes, job.password, job.pages,
                                                         query_of(job), cancelled, fraction, share);
    // No result at all is passed on as an empty optional, with *hyphenated left unwritten. A
    // finished search without hits gives an empty vector instead.
    if (!hits) return std::nullopt;
    std::vector<e::Edit> marks;
    marks.reserve(hits->size());
    // One mark for each hit, in the order of the hits, with the look taken from the job's own
    // preferences.
    for (const auto& hit : *hits) marks.push_back(job.prefs.mark(hit.page, hit.quads, job.author));
    if (hyphenated)
        *hyphenated = static_cast<std::uint64_t>(
            std::count_if(hits->begin(), hits->end(), [](const auto& h) { return h.hyphenated; }));
    return marks;
}

void remember_search(RedactState& redact, quorvant_engine::doc_state::DocId doc,
                     quorvant_engine::redact_find::Query query) {
    auto& searched = redact.redact_searched;
    auto it = std::find_if(searched.begin(), searched.end(),
                           [&](const SearchedText& s) { return s.doc == doc; });
    if (it == searched.end()) {
        searched.push_back({doc, {}});
        // Adding to the vector may move its elements, so the iterator is taken afresh.
        it = std::prev(searched.end());
    }
    // Two searches are the same only if all four settings agree; equal terms with a different case
    // setting are kept as two.
    const auto same = [&](const quorvant_engine::redact_find::Query& q) {
        return q.terms == query.terms && q.pattern == query.pattern &&
               q.case_sensitive == query.case_sensitive && q.whole_words == query.whole_words;
    };
    // The test reads query by reference, so it has to finish before the query is moved into the
    // list.
    if (std::none_of(it->queries.begin(), it->queries.end(), same))
        it->queries.push_back(std::move(query));
}

std::optional<e::Edit> mark_selection(const RedactState& redact, const std::string& author,
                                      const std::vector<services::SelectionQuads>& selection) {
    std::vector<e::Edit> marks;
    for (const auto& s : selection) {
        // The quads are a flat run of numbers, eight to a quadrilateral (four corners, x and y); a
        // shorter run holds no whole one and gets no mark.
        if (s.quads.size() >= 8) marks.push_back(redact.redact_prefs.mark(s.page, s.quads, author));
    }
    if (marks.empty()) return std::nullopt;
    // A single mark is returned as it is; only two or more are wrapped in a batch.
    if (marks.size() == 1) return std::move(marks.front());
    return batch_of(std::move(marks), kMarkLabel);
}

std::optional<std::pair<e::Edit, std::uint64_t>> remove_hidden_edit(const RedactState& redact) {
    e::RemoveHiddenInformation edit;
    std::uint64_t n = 0;
    for (const auto& row : redact.hidden_choices) {
        // Chosen kinds with nothing found are left out. Rows of chosen with 3, chosen with 0 and
        // unchosen with 5 give one kind and a total of 3.
        if (!row.chosen || row.count == 0) continue;
        edit.kinds.push_back(row.hidden);
        n += row.count;
    }
    if (edit.kinds.empty()) return std::nullopt;
    return std::pair<e::Edit, std::uint64_t>{e::Edit(std::move(edit)), n};
}

void use_word_list(RedactHost host, const std::string& name,
                   const quorvant_engine::doc_state::Bytes& bytes) {
    // Exactly the maximum is still accepted. A file that is too large returns here, so the earlier
    // list and mode stay. Null bytes pass the test and end as an empty list.
    if (bytes && bytes->size() > kWordListMaxBytes) {
        host.notices.notify_fmt("{name} is too large for a word list (at most 1 MB).", {{"name", name}});
        return;
    }
    const auto& create = host.tabs.session().services().create;
    std::string text;
    // Without the create service the bytes are taken as text unchanged, with no decoding.
    if (bytes) text = create ? create->decode_text(bytes) : std::string(bytes->begin(), bytes->end());
    std::string list;
    for (const auto& entry : quorvant_redact::patterns::word_list(text)) {
        // The break goes before each entry but the first, so "a" and "b" become "a\nb" with none
        // at the end.
        if (!list.empty()) list.push_back('\n');
        list += entry;
    }
    host.redact.redact_find.list = std::move(list);
    // The dialog is switched to its list mode so that the words just loaded are the ones in use.
    host.redact.redact_find.mode = FindMode::List;
}

}  // namespace quorvant_ui::tools::redact_ui
