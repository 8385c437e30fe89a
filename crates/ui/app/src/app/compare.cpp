// The compare screen's application side: the comparison on a file job, the shading of both
// documents' views and the page gaps of the two sides.

#include <algorithm>
#include <cmath>
#include <utility>

#include "quorvant_engine/compare.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::app {

namespace {

namespace cmp = quorvant_engine::compare;
using workflows::compare_ui::CompareState;

// A document can be shown in several tabs; this gives the lowest index, or nullopt when no tab
// shows it.
std::optional<std::size_t> first_tab_of(const QuorvantApp& app, DocId doc) {
    for (std::size_t i = 0; i < app.docs.size(); ++i) {
        if (app.docs[i].doc == doc) return i;
    }
    return std::nullopt;
}

// The change counter serves as a version stamp for the document. A failed lookup and an empty one
// both give nullopt, so a closed document never equals a stamp taken while it was open.
std::optional<std::uint64_t> changes_of(QuorvantApp& app, DocId doc) {
    auto found = app.session.find(doc);
    if (!found || !*found) return std::nullopt;
    return (*found)->changes;
}

void start_compare(QuorvantApp& app, DocId old_doc, DocId new_doc);

}  // namespace

void QuorvantApp::run_compare() {
    // The chosen document is the old side and the active tab's document the new side.
    if (!active || *active >= docs.size() || !compare_choice) return;
    start_compare(*this, *compare_choice, docs[*active].doc);
}

namespace {

void start_compare(QuorvantApp& owner, DocId old_doc, DocId new_doc) {
    auto& session = owner.session;
    auto& compare_run = owner.compare_run;
    // A comparison already on its way is replaced by this one.
    if (auto running = compare_run.lock()) running->control.cancel();
    auto old_src = cmp::source(session, old_doc);
    if (!old_src) return owner.notify_error(old_src.error());
    auto new_src = cmp::source(session, new_doc);
    if (!new_src) return owner.notify_error(new_src.error());
    // The counters are read next to the snapshots, before the job starts, so that the finish can
    // tell whether the result still fits. With 4 stored here and 5 found later, the comparison
    // runs again.
    const auto old_changes = changes_of(owner, old_doc);
    const auto new_changes = changes_of(owner, new_doc);
    auto work = [o = std::move(*old_src), n = std::move(*new_src), old_doc, new_doc, old_changes,
                 new_changes](quorvant_engine::Session&, FileJobControl& control) -> FileJobFinish {
        auto text = cmp::comparison(o, n);
        if (control.cancelled()) return {};
        control.progress(0.5f);
        std::vector<cmp::VisualDifference> visual;
        // The visual pass builds on the text result, so it is skipped when that failed; the finish
        // then reports the text error.
        if (text) visual = cmp::visual(o, n, 72, *text);
        control.progress(1.0f);
        return [text = std::move(text), visual = std::move(visual), old_doc, new_doc, old_changes,
                new_changes](QuorvantApp& app) mutable {
            // Either document edited while the job ran: its answer is stale, so compare again
            // from fresh snapshots.
            if (changes_of(app, old_doc) != old_changes || changes_of(app, new_doc) != new_changes) {
                // A document that is gone cannot be compared again, so the result is dropped
                // without a message.
                if (!changes_of(app, old_doc) || !changes_of(app, new_doc)) return;
                start_compare(app, old_doc, new_doc);
                return;
            }
            if (!text) return app.notify_error(text.error());
            CompareState s;
            s.comparison = std::move(*text);
            for (const auto& v : visual) s.visual.push_back({v.page, v.box, v.old_page});
            s.old_doc = old_doc;
            s.new_doc = new_doc;
            const auto old_tab = first_tab_of(app, old_doc);
            // Stays true when there is no context or no usable width. Otherwise a width of 1000
            // gives two sides and 999 gives one.
            bool wide = true;
            if (app.ctx) {
                const auto r = app.ctx->input().screen_rect;
                if (r.width() > 0 && std::isfinite(r.width())) wide = r.width() >= 1000;
            }
            s.side_by_side = old_tab.has_value() && wide;
            // Counted before the state is moved into the application, since the messages below
            // still need the number.
            const std::size_t count = s.comparison.changes.size();
            app.comparison = std::move(s);
            // Must follow the assignment of app.comparison, because shade_compare reads the
            // shading from there.
            if (const auto tab = first_tab_of(app, new_doc)) app.shade_compare(*tab);
            app.right_panel = state::RightPanel::Compare;
            if (count == 0) app.notify_tr("The text is the same");
            else if (count == 1) app.notify_tr("1 difference found");
            else app.notify_fmt("{n} differences found", {{"n", std::to_string(count)}});
        };
    };
    if (owner.start_file_job(std::string(i18n::t("Comparing documents")), std::move(work)) &&
        !owner.file_jobs.empty()) {
        // The job just started is the last in the list. Its slot is kept so that the next
        // comparison can cancel it.
        compare_run = owner.file_jobs.back().slot;
    }
}

}  // namespace

// `tab` receives the new side's shading, while the old side goes to the first tab of the old
// document. An index out of range skips only the new side.
void QuorvantApp::shade_compare(std::size_t tab) {
    if (!comparison) return;
    auto new_side = workflows::compare_ui::shading(*comparison, false);
    auto old_side = workflows::compare_ui::shading(*comparison, true);
    if (tab < docs.size()) docs[tab].compare_shading = std::move(new_side);
    if (const auto old_tab = first_tab_of(*this, comparison->old_doc))
        docs[*old_tab].compare_shading = std::move(old_side);
}

void QuorvantApp::set_active_page_gaps(bool gaps) {
    if (!active || *active >= docs.size()) return;
    const DocId doc = docs[*active].doc;
    for (auto& v : docs) {
        if (v.doc == doc) v.set_page_gaps(gaps);
    }
    // The old side follows only while its comparison is shown side by side and the active document
    // is the new one. Changing the gaps from the old document's tab leaves the new side alone.
    if (!comparison || !comparison->side_by_side || comparison->new_doc != doc) return;
    const DocId old_doc = comparison->old_doc;
    const auto old_tab = first_tab_of(*this, old_doc);
    if (!old_tab || *old_tab == *active) return;
    for (auto& v : docs) {
        if (v.doc == old_doc) v.set_page_gaps(gaps);
    }
}

}  // namespace quorvant_ui::app
