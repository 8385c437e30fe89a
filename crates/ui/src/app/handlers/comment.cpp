// The comment tools, with markup of a selection made at once; the commands on all comments of
// a document; the stamp command; the measuring commands.

#include "handlers.hpp"

#include "../texts.hpp"
#include "quorvant_ui/menus/menus.hpp"
#include "quorvant_ui/tools/measure/panel.hpp"

#include <algorithm>
#include <array>

namespace quorvant_ui::app::handlers {
namespace {

namespace e = quorvant_engine::edit;

// The 19 tools in kind order, with the group whose slot remembers them (0 notes, 1 markup,
// 2 drawing).
struct ToolCommand {
    std::string_view id;
    // Index into last_comment_tool, where choose_tool stores the kind last chosen from this group.
    std::uint8_t group;
};
// A row's position is the tool's kind: "comment.highlight" is at index 2, so its kind is 2. Moving
// or inserting a row changes the kinds after it, which the constants below, the active tool and
// the comment styles all rely on.
constexpr std::array<ToolCommand, 19> kTools{{
    {"comment.note", 0},     {"comment.freetext", 0},  {"comment.highlight", 1},
    {"comment.underline", 1}, {"comment.strikeout", 1}, {"comment.squiggly", 1},
    {"comment.ink", 2},      {"comment.line", 2},      {"comment.arrow", 2},
    {"comment.square", 2},   {"comment.circle", 2},    {"comment.polygon", 2},
    {"comment.polyline", 2}, {"comment.cloud", 2},     {"comment.callout", 0},
    {"comment.caret", 1},    {"comment.replace", 1},   {"comment.attach", 0},
    {"comment.eraser", 2},
}};
// Both ends are inclusive: kinds 2 to 5 mark a selection up at once. Caret and replace share group
// 1 but lie outside this range, so choosing them leaves the selection alone.
constexpr std::uint8_t kHighlight = 2, kSquiggly = 5;

// Marks the active view's text selection up at once with the tool's style.
void markup_selection(QuorvantApp& app, std::uint8_t kind) {
    canvas::DocView* v = active_view(app);
    if (!v || !active_document(app)) return;
    auto quads = app.services().commands.selection_quads(app, *app.active);
    // Returning here, before the selection is cleared, leaves the view as it was when there is
    // nothing to mark.
    if (quads.empty() || quads.front().quads.empty()) return;
    v->selection.reset();
    v->whole_document = false;
    // Used only when comment_styles has no entry for this kind; the first entry found replaces it
    // whole.
    CommentStyle style{kind, std::nullopt, {1, 0.82, 0}, 1, 1};
    auto preferred = std::find_if(app.comment_styles.begin(), app.comment_styles.end(),
                                  [&](const CommentStyle& c) { return c.tool == kind; });
    if (preferred != app.comment_styles.end()) style = *preferred;
    // The cast needs MarkupKind to run in the same order as the four table rows: strikeout is kind
    // 4, so it becomes value 2.
    quorvant_annot::shape::Markup markup{static_cast<quorvant_annot::MarkupKind>(kind - kHighlight),
                                         {}};
    const auto& flat = quads.front().quads;
    // The numbers come as one flat list, eight to a quad. The bound admits whole quads only: 20
    // numbers give quads starting at 0 and 8, and the last four are left out.
    for (std::size_t i = 0; i + 8 <= flat.size(); i += 8) {
        quorvant_annot::Quad q;
        std::copy_n(flat.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
        markup.quads.push_back(q);
    }
    quorvant_annot::NewAnnotation a;
    a.page = quads.front().page;
    a.shape = std::move(markup);
    a.author = app.author;
    a.color = style.colour;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    // The markup goes in as an edit, like the flatten command below, instead of being written to
    // the document here.
    apply(app, e::AddAnnotation{std::move(a)});
}

// The tool becomes active even when there is no selection to mark, so markup can still be made
// afterwards.
void choose_tool(QuorvantApp& app, std::uint8_t kind) {
    app.last_comment_tool[kTools[kind].group] = kind;
    app.tool = state::ActiveTool{state::ActiveTool::Kind::Comment, kind};
    // The comments panel is brought up only if the right side is empty and comments_panel_closed
    // isn't set, so another open panel is never replaced.
    if (!app.right_panel && !app.comments_panel_closed) {
        menus::choose_right_panel(app, state::RightPanel::Comments);
    }
    if (kind >= kHighlight && kind <= kSquiggly) markup_selection(app, kind);
}

}  // namespace

// True means the id belongs here, even if the command found nothing to do, for example without an
// active view. No value means the id is not one of these commands.
std::optional<bool> comment(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    for (std::size_t k = 0; k < kTools.size(); ++k) {
        if (kTools[k].id == id) {
            // The index found is passed on as the kind, which is why the table's order matters.
            choose_tool(app, static_cast<std::uint8_t>(k));
            return true;
        }
    }
    if (id == "comment.flatten") {
        apply(app, e::Flatten{true, false});
        return true;
    }
    if (id == "comment.import") {
        s.import_data_dialog(app);
        return true;
    }
    if (id == "comment.export") {
        s.export_data_dialog(app, true);
        return true;
    }
    if (id == "comment.summarize") {
        open_dialog_kind(app, DialogKind::SummarizeComments);
        return true;
    }
    if (id == "comment.hide_all") {
        if (canvas::DocView* v = active_view(app)) {
            // Flips the current setting; without an active document it asks for hiding. The view
            // is redrawn only if set_hide_comments returns true.
            const bool hide = active_document(app) ? !s.hides_comments(app, v->doc) : true;
            if (s.set_hide_comments(app, v->doc, hide)) v->invalidate_content();
        }
        return true;
    }
    if (id == "comment.stamp") {
        // The stamp palette lives in the Tools pane: all this command does is show it.
        if (s.side_panels_drawn) show_tool_section(app, "stamp");
        else app.notify_tr(texts::kSidePanelsUnavailable);
        return true;
    }
    // Must be tested before the "measure." prefix below, which would otherwise take this id and
    // pass it to measure_command.
    if (id == "measure.export") {
        tools::measure_ui::export_csv(app);
        return true;
    }
    if (id.starts_with("measure.")) {
        s.measure_command(app, id);
        return true;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
