/*
 * Looks up the comment selected in the active tab and turns a nudge of it into an edit, which is
 * left in the view's pending_edit and not applied here.
 */
#include "quorvant_ui/app/comment_nudge.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/comments/input.hpp"

namespace quorvant_ui::app::comment_nudge {

std::optional<keys::SelectedComment> selected(const QuorvantApp& app) {
    if (!app.active || *app.active >= app.docs.size()) return std::nullopt;
    const canvas::DocView& view = app.docs[*app.active];
    const auto* doc = app.tab_document(*app.active);
    // A selection with no matching annotation in the document also ends in nullopt, after the
    // loop.
    if (!view.selected_comment || !doc) return std::nullopt;
    for (const auto& a : doc->info.annotations) {
        if (a.page != view.selected_comment->page || a.index != view.selected_comment->index)
            continue;
        return keys::SelectedComment{a.subtype, a.locked, tools::comments::input::busy(view)};
    }
    return std::nullopt;
}

void move(QuorvantApp& app, quorvant_toolkit::Vec2 delta) {
    if (!app.active || *app.active >= app.docs.size()) return;
    canvas::DocView& view = app.docs[*app.active];
    const auto* doc = app.tab_document(*app.active);
    if (!doc) return;
    // When no edit comes back, a pending edit already in the view stays as it was.
    if (auto edit = tools::comments::input::nudge_edit(view, doc->info, delta))
        view.pending_edit = std::move(edit);
}

} // namespace quorvant_ui::app::comment_nudge
