/*
 * Builds the context menu for the page canvas and reports what the user picked. The selection kept
 * in the view is looked up among the document's annotations; a match gives rows for that comment,
 * otherwise general rows appear. A picked row either fills the returned action, mostly an edit to
 * apply or a panel to open, or leaves a request in the view, such as a composer to show. The
 * subtype-to-tool mapping decides whether a comment's properties can become a default.
 */
#include "quorvant_ui/tools/comments/menu.hpp"

#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"
#include "quorvant_ui/tools/comments/style_block.hpp"

namespace quorvant_ui::tools::comments {

namespace {

namespace ed = quorvant_engine::edit;
namespace rows = canvas::menu_rows;
using quorvant_render::inspect::Annotation;
using quorvant_render::inspect::DocInfo;
using menu::CanvasAction;

// CommentTool values.

constexpr std::string_view kEditText = "Edit text\u2026";
constexpr std::string_view kReply = "Reply";
constexpr std::string_view kMark = "Mark with checkmark";
constexpr std::string_view kUnmark = "Remove checkmark";
constexpr std::string_view kCopyText = "Copy text";
constexpr std::string_view kDelete = "Delete";
constexpr std::string_view kProperties = "Properties\u2026";
constexpr std::string_view kMakeDefault = "Make Current Properties Default";
constexpr std::string_view kStickyHere = "Add a sticky note here";
constexpr std::string_view kCommentsPanel = "Comments panel";
constexpr std::string_view kFlatten = "Flatten comments";

// The edit is moved into a shared, read-only object, so copies of the action all point to one edit
// rather than duplicating it.
CanvasAction apply_edit(ed::Edit edit) {
    return CanvasAction{CanvasAction::ApplyEdit{std::make_shared<const ed::Edit>(std::move(edit))}};
}

// The selected comment is kept with the document's view.
std::optional<canvas::SelectedComment>& sel_comment(canvas::DocView& view) {
    return view.selected_comment;
}

// Compares page and index with the direct parent only, so a reply to a reply doesn't count as a
// reply to the target.
bool replies_to(const Annotation& a, const Annotation& target) {
    return a.in_reply_to && a.in_reply_to->first == target.page &&
           a.in_reply_to->second == target.index;
}

// Whether the comment's last checkmark state, read from its replies, is "Marked".
bool marked(const DocInfo& info, const Annotation& target) {
    std::vector<const Annotation*> replies;
    for (const auto& a : info.annotations)
        if (replies_to(a, target)) replies.push_back(&a);
    // Walks from the last reply back, and the first "Marked" or "Unmarked" decides. Replies with
    // no state or any other state are passed over: Marked, Unmarked, then a plain text reply gives
    // false. No deciding reply also means unmarked.
    for (auto it = replies.rbegin(); it != replies.rend(); ++it) {
        if (!(*it)->state) continue;
        if (*(*it)->state == "Marked") return true;
        if (*(*it)->state == "Unmarked") return false;
    }
    return false;
}

}  // namespace

// Subtype picks the tool, and intent splits the subtypes that several tools share: a StrikeOut is
// Replace with intent "StrikeOutTextEdit" and Strikeout otherwise. An empty result means no tool's
// style applies, which turns off the make-default row in the menu.
std::optional<CommentTool> tool_for(const Annotation& a) {
    using T = CommentTool;
    const std::string_view kind = a.subtype;
    const std::string_view intent = a.intent ? std::string_view(*a.intent) : std::string_view{};
    if (kind == "Text") return T::Note;
    if (kind == "FreeText") {
        if (intent == "FreeTextCallout") return T::Callout;
        if (intent == "FreeTextTypeWriter") return std::nullopt;
        return T::FreeText;
    }
    if (kind == "Highlight") return T::Highlight;
    if (kind == "Underline") return T::Underline;
    if (kind == "StrikeOut") return intent == "StrikeOutTextEdit" ? T::Replace : T::Strikeout;
    if (kind == "Squiggly") return T::Squiggly;
    if (kind == "Ink") return T::Ink;
    if (kind == "Line") return T::Line;
    if (kind == "Caret") return T::Caret;
    if (kind == "Square") return T::Square;
    if (kind == "Circle") return T::Circle;
    if (kind == "Polygon") return intent == "PolygonCloud" ? T::Cloud : T::Polygon;
    if (kind == "PolyLine") return T::Polyline;
    if (kind == "FileAttachment") return T::Attach;
    return std::nullopt;
}

namespace menu {

// Rows are drawn and tested in one pass, so the order of the calls is the order on screen. There
// is a single action slot, and a later row that fires replaces what an earlier one stored.
std::optional<CanvasAction> context_menu(quorvant_toolkit::Ui& ui, canvas::DocView& view,
                                         const DocInfo& info, bool may_annotate,
                                         bool may_modify, const std::string& comment_author,
                                         const MenuSeams& seams) {
    std::optional<CanvasAction> action;
    const Annotation* target = nullptr;
    if (sel_comment(view)) {
        for (const auto& a : info.annotations) {
            // Replies are never a target. If the selection names a reply, or a comment that is no
            // longer in the list, the general rows are shown instead.
            if (a.page == sel_comment(view)->page && a.index == sel_comment(view)->index &&
                !a.in_reply_to) {
                target = &a;
                break;
            }
        }
    }

    if (target) {
        const Annotation& c = *target;
        // A seam that is set replaces the built-in rows entirely; the two are never combined.
        if (seams.attachment_items) seams.attachment_items(ui, view, info.attachments, c.page, c.index);
        else menu::attachment_items(ui, view, info.attachments, c.page, c.index);
        if (rows::entry(ui, kEditText, may_annotate)) {
            canvas::Composer composer;
            composer.kind = canvas::Composer::Kind::EditComment;
            composer.page = c.page;
            composer.point = paint::edit_anchor(info.pages, c);
            composer.text = c.contents.value_or("");
            composer.comment = c.index;
            // The composer gets an identity taken from the comment as it is now, besides its page
            // and index, which only give a position.
            composer.identity = canvas::CommentIdentity::of(c);
            view.composer = std::move(composer);
            view.composer_off_screen = true;
        }
        if (rows::entry(ui, kReply, may_annotate)) {
            // Opening the panel doesn't say that a reply is wanted, so the flag in the view
            // carries that alongside the action.
            view.reply_request = true;
            action = CanvasAction{CanvasAction::CommentsPanel{}};
        }
        if (seams.style_block) seams.style_block(ui, may_annotate, action, c, comment_author);
        else menu::style_block(ui, may_annotate, action, c, comment_author);
        const bool is_marked = marked(info, c);
        if (rows::entry(ui, is_marked ? kUnmark : kMark, may_annotate))
            action = apply_edit(ed::SetChecked{comment_author, {c.page, c.index}, !is_marked});
        if (rows::entry(ui, kCopyText)) ui.ctx().copy_text(c.contents.value_or(""));
        rows::separator(ui);
        if (rows::entry(ui, kDelete, may_annotate && !c.locked)) {
            // The selection would otherwise keep pointing at a removed comment. `c` refers into
            // `info.annotations`, not the selection, so it stays valid for the rows below.
            sel_comment(view).reset();
            action = apply_edit(ed::DeleteComment{{c.page, c.index}});
        }
        if (rows::entry(ui, kProperties, may_annotate))
            action = CanvasAction{CanvasAction::CommentProperties{c.page, c.index}};
        // This goes through a request in the view and yields no action. It depends on the comment
        // having a tool, not on `may_annotate`, as the document isn't edited.
        if (rows::entry(ui, kMakeDefault, tool_for(c).has_value()))
            view.make_default_request = canvas::CommentRef{c.page, c.index};
    } else {
        // Without a context point the row isn't drawn at all, because the note would have no page
        // or position.
        if (view.context_point && rows::entry(ui, kStickyHere, may_annotate)) {
            canvas::Composer composer;
            composer.kind = canvas::Composer::Kind::StickyNote;
            composer.page = view.context_point->page;
            composer.point = {view.context_point->x, view.context_point->y};
            view.composer = std::move(composer);
            view.composer_off_screen = true;
        }
        if (rows::entry(ui, kCommentsPanel)) action = CanvasAction{CanvasAction::CommentsPanel{}};
    }

    // Shown with or without a selected comment, as long as the document has annotations. It is
    // governed by `may_modify`, unlike the comment rows, which use `may_annotate`.
    if (!info.annotations.empty()) {
        rows::separator(ui);
        if (rows::entry(ui, kFlatten, may_modify)) {
            sel_comment(view).reset();
            action = apply_edit(ed::Flatten{true, false});
        }
    }
    return action;
}

}  // namespace menu

}  // namespace quorvant_ui::tools::comments
