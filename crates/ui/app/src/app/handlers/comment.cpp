// The comment tools, with markup of a selection made at once; the commands on all comments of
// a document; the stamp command; the measuring commands.

#include "handlers.hpp"

#include "../texts.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/app/measure_host.hpp"

#include <algorithm>
#include <array>

namespace quorvant_ui::app::handlers {

using tools::comments::CommentTool;

namespace {

namespace e = quorvant_engine::edit;

// Marks the active view's text selection up at once with the tool's style.
void markup_selection(QuorvantApp& app, CommentTool tool) {
    // Marking up needs both a view and a document, so the function returns here before
    // `*app.active` is dereferenced for the quads.
    canvas::DocView* v = active_view(app);
    if (!v || !active_document(app)) return;
    auto quads = app.services().commands.selection_quads(app, *app.active);
    if (quads.empty() || quads.front().quads.empty()) return;
    // The quads have been read by now, so the selection can go. Clearing it only after the empty
    // check means a selection that yields no quads stays as it was.
    v->selection.reset();
    v->whole_document = false;
    const tools::comments::ToolStyle style = app.comment_prefs.style(tool);
    // The markup kind is the tool's distance from Highlight, so Highlight gives 0 and the next
    // tool gives 1. This holds only while MarkupKind lists its values in the same order as the
    // comment tools.
    quorvant_annot::shape::Markup markup{
        static_cast<quorvant_annot::MarkupKind>(tool.value - CommentTool::Highlight), {}};
    const auto& flat = quads.front().quads;
    // The flat list holds eight numbers to a quad. With 16 numbers the loop runs at 0 and 8; with
    // 20 it also stops after two quads, because 16 + 8 exceeds 20, so the copy never reads past
    // the end.
    for (std::size_t i = 0; i + 8 <= flat.size(); i += 8) {
        quorvant_annot::Quad q;
        std::copy_n(flat.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
        markup.quads.push_back(q);
    }
    quorvant_annot::NewAnnotation a;
    a.page = quads.front().page;
    a.shape = std::move(markup);
    a.author = app.comment_prefs.author;
    a.color = style.colour;
    a.fill = style.fill;
    a.opacity = style.opacity;
    a.width = style.width;
    apply(app, e::AddAnnotation{std::move(a)});
}

}  // namespace

void choose_comment_tool(QuorvantApp& app, CommentTool tool) {
    app.comment_prefs.remember(tool);
    app.tool = state::ActiveTool{state::ActiveTool::Kind::Comment, tool.value};
    // The comments panel opens by itself only when no right panel is showing and
    // `comments_panel_closed` is not set, so choosing a tool never replaces a panel already in
    // use.
    if (!app.right_panel && !app.comments_panel_closed) {
        menus::choose_right_panel(app, state::RightPanel::Comments);
    }
    // The range test relies on the text markup tools having consecutive values from Highlight to
    // Squiggly. The tool stays chosen whether or not there was a selection to mark up.
    if (tool >= CommentTool::Highlight && tool <= CommentTool::Squiggly) markup_selection(app, tool);
}


std::optional<bool> comment(QuorvantApp& app, std::string_view id, const Pages&) {
    auto& s = app.services().commands;
    // Tool ids are tried first, so an id that `from_command` accepts never reaches the comparisons
    // below.
    if (const auto tool = CommentTool::from_command(id)) {
        choose_comment_tool(app, *tool);
        return true;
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
            // The command is a toggle: it asks for the opposite of the document's present state,
            // or for hiding when there is no active document. The view is redrawn only if the
            // setter returns true.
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
    if (id == "measure.export") {
        tools::measure_ui::export_csv(app);
        return true;
    }
    // This prefix takes each remaining `measure.` id, so `measure.export` has to be tested before
    // it or it would go to `measure_command` instead.
    if (id.starts_with("measure.")) {
        s.measure_command(app, id);
        return true;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::handlers
