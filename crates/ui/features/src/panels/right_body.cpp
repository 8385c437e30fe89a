// The Inspector's body: one dispatch on the open kind. Bookmarks and Search are drawn here;
// Comments, Pages, Fields, Layers, Attachments and Signatures by their own files; the other kinds by their
// own panes, with the standard empty state until they exist.

#include "panels/right_parts.hpp"

#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/right_panes.hpp"
#include "quorvant_ui/panels/search_ui.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/sign_ui/panel.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/a11y_panel.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"

namespace quorvant_ui::panels::right {
namespace {

namespace qt = quorvant_toolkit;

void bookmarks_rows(qt::Ui& ui, BodyInput& b, bookmarks::OutlineCtx& ctx) {
    const DocInfo& info = *b.in.info;
    if (info.outline.empty()) {
        empty(ui, b.tokens, "bookmark", "This document has no bookmarks.");
    } else {
        // An empty set means no match only while filtering; without a filter it is the normal
        // state.
        if (b.filtering && b.visible.empty()) {
            ui.label_sized(i18n::t("No matches."), ui.style().body_size, b.tokens.text_secondary.color());
        }
        // The number of top-level items, passed to each row along with its path; the path starts
        // as the single index {i}.
        const auto n = static_cast<std::uint64_t>(info.outline.size());
        for (std::uint64_t i = 0; i < n; ++i)
            bookmarks::outline_item(ui, b.tokens, info, info.outline[i], {i}, n, ctx);
    }
    // Outside the branch above, so the note appears whether or not any rows were listed.
    if (info.outline_truncated) {
        ui.add_space(6);
        widgets::wrapped_text(ui,
                              i18n::t("Some bookmarks are not shown here: the panel lists a "
                                      "limited number, nested a limited depth."),
                              qt::LabelFont{}, b.tokens.text_secondary.color(), false);
    }
}

void bookmarks_list(qt::Ui& ui, BodyInput& b, side_panels::InspectorRequests& out) {
    const DocInfo& info = *b.in.info;
    // Gathers what the rows need as pointers into this frame's input and requests. It is valid
    // only during this call, and what the rows ask for lands directly in out.
    bookmarks::OutlineCtx ctx;
    ctx.list = qt::Id::root().with("bookmarks").with(b.in.doc.value);
    // Set by now if the header's toolbar asked for it, since right_panel draws the toolbar first.
    ctx.expand_to = b.expand_to;
    ctx.navigate = &out.navigate;
    ctx.bookmark = &out.bookmark;
    ctx.rename = &b.rename;
    ctx.visible = &b.visible;
    ctx.current_page = b.in.view->page;
    ctx.can_edit = b.in.can_edit;
    ctx.filtering = b.filtering;
    ctx.swatch_grid = &b.seams.swatch_grid;
    // A renaming row holds a text field: drawn every pass.
    if (b.rename) {
        // Drawn directly, without a replay key, so the text being typed into the row shows at
        // once.
        bookmarks_rows(ui, b, ctx);
        return;
    }
    // A still list repeats its last pass's output: what its rows show, the filter's matches,
    // the language and the theme. The rows' requests come only with input, which draws them.
    qt::RegionKey key;
    key.add(bookmarks::outline_key(ui.ctx(), info, ctx))
        .add(i18n::CURRENT.tag())
        .add(b.tokens.dark);
    key.add(static_cast<std::uint64_t>(b.visible.size())).add(info.outline_truncated);
    qt::replay_region(ui, ctx.list.with("rows-output"), key.value(),
                      [&](qt::Ui& rows) { bookmarks_rows(rows, b, ctx); });
}

// What the host does for the Accessibility pane's choice.
side_panels::A11yRequest request_of(const workflows::a11y_ui::A11yAction& action) {
    using A = workflows::a11y_ui::A11yAction;
    using R = side_panels::A11yRequest;
    // One branch for each kind of action. The last one takes whatever type is left and reads its
    // element, page and area, so a new action without those members fails to compile here until it
    // gets a branch of its own.
    return std::visit(
        [](const auto& a) -> R {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, A::Fix>) return R{R::Fix{a.rule}};
            else if constexpr (std::is_same_v<T, A::SkipRule>) return R{R::Ignore{a.rule}};
            else if constexpr (std::is_same_v<T, A::CheckAgain>) return R{R::Check{}};
            else if constexpr (std::is_same_v<T, A::ShowReport>) return R{R::SaveReport{}};
            else if constexpr (std::is_same_v<T, A::OpenOptions>) return R{R::Options{}};
            else if constexpr (std::is_same_v<T, A::GoToPage>) return R{R::ShowOnPage{a.page, a.area}};
            else return R{R::SelectTag{{a.element.num, a.element.generation}, a.page, a.area}};
        },
        action.what);
}

void accessibility(qt::Ui& ui, BodyInput& b, side_panels::InspectorRequests& out) {
    // Stands in when the caller gives no state. It is made anew on every pass, so nothing the pane
    // changes in it is kept.
    workflows::a11y_ui::A11yState none;
    workflows::a11y_ui::A11yState& state = b.in.a11y ? *b.in.a11y : none;
    // The request is written only when the pane returns an action; otherwise out.a11y keeps what
    // it held.
    if (auto action = workflows::a11y_ui::panel(ui, b.tokens, state, b.in.doc)) out.a11y = request_of(*action);
}

void tags(qt::Ui& ui, BodyInput& b, side_panels::InspectorRequests& out) {
    // inspector_body sets the state only for the Tags kind; without it there is nothing to draw or
    // edit.
    if (!b.in.tags_state) return;
    // Used when the document has no tag content at hand, so the panel gets an empty list instead
    // of a null.
    static const std::vector<quorvant_a11y::tags::TagContentItem> no_items;
    auto shown = quorvant_ui::tools::tags_ui::panel(ui, b.tokens.text_secondary.color(), b.tokens.text_muted.color(), b.in.doc,
                                       b.in.tags, b.in.tag_content ? *b.in.tag_content : no_items,
                                       *b.in.tags_state, b.in.tags_editable);
    // The page and the edit are independent: one pass may ask for both, and each request is left
    // alone when its part is empty.
    if (shown.page) out.navigate = side_panels::NavTarget{side_panels::NavTarget::Page{*shown.page}};
    if (shown.edit) out.edit = std::move(*shown.edit);
}

// The empty state of a kind whose pane is not built yet.
void not_built(qt::Ui& ui, const theme::Tokens& tokens, RightPanel kind) {
    switch (kind) {
    case RightPanel::Compare:
        empty(ui, tokens, "git-compare", "Comparing documents isn't available yet");
        return;
    default: return;
    }
}

}  // namespace

// Draws one kind into the Ui it is given. right_panel has already opened the scroll area, except
// for Tags, and has drawn the header, so the sizes and the search text used here are this frame's.
void body(qt::Ui& ui, BodyInput& b, side_panels::InspectorRequests& out) {
    // While the document is still being inspected these kinds draw nothing, because their lists
    // would look empty and the pane would say that the document has none. The other kinds go on.
    // inspector_body clears the flag for Bookmarks as soon as the outline has items, so those show
    // early.
    if (b.in.info_pending) {
        switch (b.in.kind) {
        case RightPanel::Bookmarks:
        case RightPanel::Fields:
        case RightPanel::Comments:
        case RightPanel::Layers:
        case RightPanel::Attachments: return;
        default: break;
        }
    }
    switch (b.in.kind) {
    case RightPanel::Bookmarks: bookmarks_list(ui, b, out); return;
    case RightPanel::Search:
        search_ui::panel(ui, b.tokens, *b.in.view, b.in.info->pages.size());
        return;
    case RightPanel::Pages: {
        pages::PaneInput p{b.tokens, *b.in.info, *b.in.view, pages::pane_fields(ui.ctx(), b.in.doc)};
        // thumbnail_row may have changed this scale earlier in the same pass, so the pages are
        // laid out at the new size at once.
        p.thumb_scale = pane_state(ui.ctx(), b.in.doc).thumbnail_scale;
        p.can_edit = b.in.can_edit;
        p.modal = b.in.modal;
        // The pages write their navigation request straight into out, which therefore has to
        // outlive the call.
        p.navigate = &out.navigate;
        pages::pages(ui, p);
        return;
    }
    case RightPanel::Layers: layers(ui, b.tokens, *b.in.info, out); return;
    case RightPanel::Attachments:
        attachments(ui, {b.tokens, *b.in.info, b.in.can_modify}, out);
        return;
    case RightPanel::Comments: {
        // Default preferences for a caller that passes none; declared here so that the reference
        // below stays valid while the list is drawn.
        const quorvant_ui::tools::comments::CommentPrefs fallback;
        const auto& prefs = b.in.comment_prefs ? *b.in.comment_prefs : fallback;
        std::optional<comments_panel::Reveal> reveal;
        if (auto e = comments_panel::show(ui, b.tokens, *b.in.info, *b.in.view, prefs,
                                          b.in.can_annotate, reveal))
            out.edit = std::move(*e);
        // The list only records what should be revealed. It is applied after show has returned, so
        // the change to the view comes once the rows are done.
        if (reveal) comments_panel::apply_reveal(*b.in.view, *b.in.info, *reveal);
        return;
    }
    case RightPanel::Signatures: {
        // Without the application's list the rows open for this frame only.
        std::vector<std::string> own;
        // The panel edits this list in place. With the inspector's own list the open rows last
        // from frame to frame.
        std::vector<std::string>& expanded = b.in.expanded_signatures ? *b.in.expanded_signatures : own;
        quorvant_ui::tools::sign_ui::panel::panel(ui, b.in.signatures, expanded, b.tokens, out.signature,
                                                  b.in.signatures_checking);
        return;
    }
    case RightPanel::Fields: {
        // A document whose form fields are not at hand gives an empty span, so the pane needs no
        // null check.
        const std::span<const quorvant_forms::Field> form =
            b.in.form_fields ? std::span<const quorvant_forms::Field>(*b.in.form_fields)
                             : std::span<const quorvant_forms::Field>();
        // Unlike most requests here, field_props is cleared when the pane returns nothing, so a
        // value from an earlier pass does not stay behind. Navigation and edits go straight into
        // out.
        if (auto w = fields(ui, b.tokens, *b.in.info, form, b.in.view->prepare, out.navigate, out.edit, b.in.preparing))
            out.field_props = std::move(*w);
        else out.field_props.reset();
        return;
    }
    case RightPanel::Compare:
        // The state may be null when no comparison is held; it is passed on as it is, and the
        // choice made in the pane goes into out.compare.
        workflows::compare_ui::panel(ui, b.in.compare_state, b.in.doc, out.compare, b.tokens);
        return;
    case RightPanel::Accessibility: accessibility(ui, b, out); return;
    case RightPanel::Tags: tags(ui, b, out); return;
    }
    if (!b.seams.body) {
        not_built(ui, b.tokens, b.in.kind);
        return;
    }
    if (b.seams.body(ui, b.in.kind, *b.in.info, *b.in.view, out)) return;
}

}  // namespace quorvant_ui::panels::right
