// The Inspector's frame, drawn top to bottom every frame: the header row with the kind's title,
// counts and toolbar, the bookmark search row, the Pages kind's thumbnail size control, then
// the kind's body in a vertical scroll area.

#include "quorvant_ui/panels/right.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quorvant_engine/queries.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/panels/search_ui.hpp"
#include "quorvant_ui/services/inspector.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"
#include "panels/comments/card_parts.hpp"
#include "panels/right_parts.hpp"
#include "quorvant_ui/widgets/kit.hpp"

namespace quorvant_ui::panels::right {
namespace {

namespace qt = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;

// The bookmark search text as the context's temporary memory holds it. A type of its own keeps the
// reads and writes under query_id agreeing on what is stored there.
struct Query {
    std::string text;
};

// Built from the root id and the document, not from the drawing Ui, so bookmark_query and
// set_bookmark_query reach the same slot from any place that has the context. Each document keeps
// its own search text.
qt::Id query_id(side_panels::DocId doc) {
    return qt::Id::root().with("bookmark_search").with(doc.value);
}

// Inserts every prefix of the path, so a deep match stays reachable through its parents: {2, 0, 1}
// adds {2}, {2, 0} and {2, 0, 1}. Shared ancestors fall together in the set, and an empty path
// adds nothing.
void add_with_ancestors(std::set<bookmarks::Path>& out, const bookmarks::Path& path) {
    bookmarks::Path prefix;
    prefix.reserve(path.size());
    for (std::uint64_t i : path) {
        prefix.push_back(i);
        out.insert(prefix);
    }
}

// The header row's title block: the title with its count, and the Comments kind's reply line.
void title_block(qt::Ui& ui, const theme::Tokens& tokens, const Heading& h) {
    ui.vertical([&](qt::Ui& col) {
        // Drops only the vertical gap, so that the title and the reply line stack tightly in the
        // header row, which right_panel makes 36 points high when there are replies.
        col.set_spacing({col.spacing().x, 0});
        col.horizontal([&](qt::Ui& row) {
            row.label_sized(i18n::t(h.title), 15.5f, tokens.text.color());
            if (h.count) {
                // Without a filter h.of is empty and the count stands for both numbers; with one,
                // the shown count goes beside the whole.
                const std::string n = comments_panel::count_text(*h.count, h.of.value_or(*h.count));
                widgets::wrapped_text(row, n, widgets::kit::font("medium", 13),
                                      tokens.text_muted.color(), false);
            }
        });
        if (h.replies >= 1) {
            col.label_sized(i18n::trn(h.replies, "{n} reply", "{n} replies"), 11,
                            tokens.text_muted.color());
        }
    });
}

// Edits a local copy of the stored query and writes it back on every pass. When the region is
// replayed the copy is unchanged, so the write is harmless. The row has to be drawn before
// right_panel reads the query for filtering.
void bookmark_search_row(qt::Ui& ui, side_panels::DocId doc) {
    qt::Context& ctx = ui.ctx();
    std::string query = bookmark_query(ctx, doc);
    // A still row repeats its last pass's output: the query, the language and the theme. The
    // field changes the query only with input (or while focused), which draws it.
    qt::RegionKey key;
    key.add(std::string_view(query)).add(i18n::CURRENT.tag()).add(theme::Tokens::get(ctx).dark);
    qt::replay_region(ui, query_id(doc).with("row-output"), key.value(), [&](qt::Ui& region) {
        region.push_id("bookmark-search", [&](qt::Ui& u) {
            u.horizontal([&](qt::Ui& row) {
                const std::string_view label = i18n::t("Search");
                row.label(label);
                // The field draws its frame outside the text's width: keep the button inside.
                const float frame = 2 * row.style().spacing.button_padding.x;
                // What is left after the 26 point button, one gap and the frame's padding on both
                // sides, but at least 40. With 240 points free, a gap of 8 and a padding of 4,
                // that is 240 - 26 - 8 - 8 = 198; with 70 free it would be 28 and becomes 40.
                const float width =
                    std::max(row.available_size().x - 26 - row.spacing().x - frame, 40.0f);
                qt::TextEdit::single_line(query)
                    .id_salt("query")
                    .label(label)
                    .desired_width(width)
                    .show(row);
                if (widgets::icons::button(row, "x", false, i18n::t("Clear"), 26).clicked())
                    query.clear();
            });
        });
    });
    set_bookmark_query(ctx, doc, std::move(query));
    ui.add_space(6);
}

// Keeps three values in step: the pane's scale, the view's zoom and the last view zoom the pane
// has taken over. An outside change is taken first, then the control is drawn with the resulting
// scale, so the control starts from the size in force.
void thumbnail_row(qt::Ui& ui, const FrameInput& in, const Seams& seams) {
    PaneState& ps = pane_state(ui.ctx(), in.doc);
    pages::PaneFields& list = pages::pane_fields(ui.ctx(), in.doc);
    // The size stays fixed under a modal and while pages are being dragged, since a resize would
    // move the rows under the drag.
    const bool enabled = !in.modal && !in.page_drag && !list.pane_dragging_pages;
    const auto resized = [&](float v) {
        ps.thumbnail_scale = v;
        ps.pane_page_cleared = true;
        // The list brings the current page back into view at the new size.
        list.pane_scrolled_to.reset();
    };
    // The view's zoom, set from outside the pane (a setting by key), wins over the pane's own.
    if (in.view && in.view->thumbnail_zoom != ps.view_zoom_taken) {
        // Remembering the value makes an outside change count once. If the view goes from 1.0 to
        // 1.25, this pass takes 1.25 and resizes the list; the next pass finds the two equal and
        // leaves the scale alone.
        ps.view_zoom_taken = in.view->thumbnail_zoom;
        if (ps.view_zoom_taken != ps.thumbnail_scale) resized(ps.view_zoom_taken);
    }
    // Stays empty when the seam is not set, which thumbnail_scale reads as no change.
    std::optional<float> chosen;
    if (seams.thumbnail_size) chosen = seams.thumbnail_size(ui, enabled, ps.thumbnail_scale);
    if (auto v = thumbnail_scale(ps.thumbnail_scale, ps.thumbnail_scale, enabled ? chosen : std::nullopt)) {
        resized(*v);
        // Both copies are set together; otherwise the next pass would take the pane's own change
        // for one made outside.
        if (in.view) in.view->thumbnail_zoom = ps.view_zoom_taken = *v;
    }
    ui.add_space(6);
}

}  // namespace

// ---- title and counts ----

Heading heading(RightPanel kind, const DocInfo& info,
                const std::vector<quorvant_sign::SignatureInfo>* signatures,
                std::optional<HeldComparison> comparison, side_panels::DocId doc) {
    // The title stays in English here and is translated when title_block draws it. A kind that
    // sets no count shows none, which differs from a count of zero: Signatures with no list yet
    // still gets 0.
    Heading h;
    switch (kind) {
    case RightPanel::Comments: {
        h.title = "Comments";
        std::uint64_t top = 0, replies = 0;
        // Annotations that carry a state count neither as comments nor as replies, and group
        // replies are left out of the replies. Two plain notes, one reply, one group reply and one
        // reply with a state give a count of 2 and 1 reply.
        for (const inspect::Annotation& a : info.annotations) {
            if (!a.in_reply_to && !a.state) ++top;
        }
        for (const inspect::Annotation& a : info.annotations) {
            if (a.in_reply_to && !a.state && !a.group_reply) ++replies;
        }
        h.count = top;
        h.replies = replies;
        break;
    }
    case RightPanel::Bookmarks: h.title = "Bookmarks"; break;
    case RightPanel::Pages:
        h.title = "Pages";
        h.count = info.pages.size();
        break;
    case RightPanel::Fields:
        h.title = "Fields";
        h.count = info.fields.size();
        break;
    case RightPanel::Layers:
        h.title = "Layers";
        h.count = info.layers.size();
        break;
    case RightPanel::Attachments:
        h.title = "Attachments";
        h.count = info.attachments.size();
        break;
    case RightPanel::Signatures: {
        h.title = "Signatures";
        std::uint64_t n = 0;
        if (signatures) {
            // Fields that are not signed yet are in the list too, so its size would be too high.
            n = static_cast<std::uint64_t>(std::count_if(
                signatures->begin(), signatures->end(),
                [](const quorvant_sign::SignatureInfo& s) { return s.is_signed; }));
        }
        h.count = n;
        break;
    }
    case RightPanel::Accessibility: h.title = "Accessibility Checker"; break;
    case RightPanel::Tags: h.title = "Tags"; break;
    case RightPanel::Search: h.title = "Search"; break;
    case RightPanel::Compare:
        h.title = "Compare";
        // Only the newer document of the held comparison shows the number of changes; the Compare
        // pane of any other document has no count.
        if (comparison && comparison->newer == doc) h.count = comparison->differences;
        break;
    }
    return h;
}

// ---- the bookmark search ----

std::string bookmark_query(qt::Context& ctx, side_panels::DocId doc) {
    // Returns a copy, or an empty string when nothing has been stored for this document.
    if (const Query* q = ctx.memory().get_temp<Query>(query_id(doc))) return q->text;
    return {};
}

void set_bookmark_query(qt::Context& ctx, side_panels::DocId doc, std::string query) {
    ctx.memory().insert_temp(query_id(doc), Query{std::move(query)});
}

// Puts the query in the form visible_set compares with: titles go through the same fold_case. An
// empty result means no filter, both in visible_set and in the filtering flag right_panel hands to
// the body.
std::string fold_query(std::string_view query) {
    return quorvant_render::text::fold_case(comments_panel::parts::trimmed(query));
}

std::set<bookmarks::Path> visible_set(std::span<const inspect::OutlineItem> outline,
                                      std::string_view folded,
                                      const std::optional<bookmarks::Rename>& rename) {
    // Holds the matching items and their ancestors, not their siblings or children. With "Intro"
    // and "Methods" at the top and "Setup" and "Results" under "Methods", the query "results"
    // matches {1, 1}, so the set is {1} and {1, 1}. Without a filter it holds at most the renamed
    // path, so an empty set alone does not mean that nothing matched.
    std::set<bookmarks::Path> out;
    if (!folded.empty()) {
        std::vector<std::pair<const inspect::OutlineItem*, bookmarks::Path>> stack;
        // An explicit stack keeps deeply nested outlines off the call stack. Pushing from the last
        // to the first makes them come off in document order; the resulting set does not depend on
        // that order.
        for (std::size_t i = outline.size(); i-- > 0;) stack.push_back({&outline[i], {i}});
        while (!stack.empty()) {
            // The entry is moved out before the pop destroys it; path is then copied for each
            // child below, so it must stay intact through the loop.
            auto [item, path] = std::move(stack.back());
            stack.pop_back();
            if (quorvant_render::text::fold_case(item->title).find(folded) != std::string::npos)
                add_with_ancestors(out, path);
            for (std::size_t i = item->children.size(); i-- > 0;) {
                bookmarks::Path child = path;
                child.push_back(i);
                stack.push_back({&item->children[i], std::move(child)});
            }
        }
    }
    // The row being renamed stays in the set even when its title does not match the filter, so its
    // text field does not vanish in the middle of an edit.
    if (rename) add_with_ancestors(out, rename->first);
    return out;
}

// ---- seams and pane state ----

Seams Seams::defaults() {
    Seams s;
    s.thumbnail_size = [](qt::Ui& ui, bool enabled, float value) {
        // The control edits its argument in place. Comparing the copy with the original turns that
        // into a choice only when the value really changed, which is what thumbnail_row expects.
        float edited = value;
        pages::thumbnail_size(ui, edited, enabled);
        return edited != value ? std::optional<float>(edited) : std::nullopt;
    };
    s.page_tools = pages::page_tools;
    s.comment_header_controls = comments_panel::header_controls;
    s.swatch_grid = [](qt::Ui& ui, bookmarks::Colour current) {
        return quorvant_ui::tools::comments::menu::swatch_grid(ui, current);
    };
    return s;
}

// Tells right_panel which kinds lose their header count when no body seam is set; Compare is named
// here but exempted there.
bool built_elsewhere(RightPanel kind) {
    switch (kind) {
    case RightPanel::Accessibility:
    case RightPanel::Tags:
    case RightPanel::Compare: return true;
    default: return false;
    }
}

namespace {
qt::Id pane_state_id(side_panels::DocId doc) {
    return qt::Id::root().with("inspector-pane-state").with(doc.value);
}
}  // namespace

// Creates the state on first use and returns a reference into the context's memory, so changes
// made through it last to the next pass.
PaneState& pane_state(qt::Context& ctx, side_panels::DocId doc) {
    return ctx.memory().get_temp_mut_or_insert<PaneState>(pane_state_id(doc), PaneState{});
}

// Unlike pane_state this only looks, and gives null until the state has been created.
const PaneState* find_pane_state(qt::Context& ctx, side_panels::DocId doc) {
    return ctx.memory().get_temp<PaneState>(pane_state_id(doc));
}

std::optional<float> thumbnail_scale(float shown, float stored, std::optional<float> chosen) {
    if (!chosen || !std::isfinite(*chosen) || *chosen == shown) return std::nullopt;
    const float v = std::clamp(*chosen, 0.5f, 1.5f);
    if (v == stored) return std::nullopt;
    return v;
}

// ---- the empty state ----

void empty(qt::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view english) {
    ui.add_space(40);
    ui.vertical([&](qt::Ui& col) {
        // Read before anything is allocated, so the icon and the text are centred on the same
        // width.
        const float w = col.available_size().x;
        const qt::Rect r = col.allocate_space({w, 36});
        const qt::Rect square = qt::Rect::from_min_size({r.center().x - 18, r.min.y}, {36, 36});
        widgets::icons::paint(col, square, icon, tokens.text_muted.color(), 36);
        col.add_space(8);
        const std::string_view text = i18n::t(english);
        const qt::LabelFont font;
        // Capped at the pane's width, so a long translation starts at the left edge instead of
        // before it. In a pane 300 wide, a text of 200 starts 50 points in.
        const float tw = std::min(widgets::text_width(col.ctx(), text, font), w);
        const qt::Rect band = col.allocate_space({w, 18});
        const qt::Rect at = qt::Rect::from_min_size({band.center().x - tw / 2, band.min.y}, {tw, 18});
        col.put(at, [&](qt::Ui& u) {
            u.label_sized(text, u.style().body_size, tokens.text_secondary.color());
        });
    });
}

// ---- the frame ----

void right_panel(qt::Ui& ui, FrameInput& in, side_panels::InspectorRequests& out) {
    // Both are dereferenced freely from here on and in body, so this is the one check they rely
    // on.
    if (!in.info || !in.view) return;
    // Must live for the whole call: seams may refer to it, and the toolbar and the body use it
    // through that reference.
    const Seams fallback = Seams::defaults();
    const Seams& seams = in.seams ? *in.seams : fallback;
    const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
    const DocInfo& info = *in.info;
    Heading h = heading(in.kind, info, in.signatures, in.comparison, in.doc);
    // A pane that is not built has nothing to count.
    // The Compare pane is drawn here and counts the held comparison's changes.
    if (built_elsewhere(in.kind) && in.kind != RightPanel::Compare && !seams.body) h.count.reset();
    // The comments count what the search and the filters leave, beside the whole number.
    if (in.kind == RightPanel::Comments && !in.info_pending) {
        // With 12 comments of which the filter leaves 5, the count becomes 5 and h.of becomes 12.
        // When nothing is filtered out, h.of stays empty and heading's count stands.
        const comments_panel::ShownCount c = comments_panel::shown_count(info, *in.view);
        if (c.shown != c.total) {
            h.count = c.shown;
            h.of = c.total;
        }
    }
    // Handed to the toolbar first and then, through BodyInput, to the bookmark list, so a choice
    // made in the header can act on the list in the same pass. This depends on the header being
    // drawn before the body.
    std::optional<std::uint64_t> expand_to;

    // 1. Header row.
    const float height = std::max(h.replies >= 1 ? 36.0f : 24.0f, ui.style().spacing.interact_height);
    // Allocated once and drawn into twice: the title from the left, the toolbar from the right.
    // The second put takes no further space.
    const qt::Rect row = ui.allocate_space({ui.available_size().x, height});
    ui.put(row, [&](qt::Ui& u) {
        u.horizontal([&](qt::Ui& r) {
            title_block(r, tokens, h);
            if (in.kind == RightPanel::Pages && in.view->selected_pages.size() >= 2) {
                const std::string n = std::to_string(in.view->selected_pages.size());
                widgets::wrapped_text(r, i18n::fmt(i18n::t("{n} pages selected"), {{"n", n}}),
                                      widgets::kit::font("medium", 12),
                                      tokens.accent_strong.color(), false);
            }
        });
    });
    ui.put(row, [&](qt::Ui& u) {
        // The page tools and the comment list's controls come from seams and draw every pass;
        // the other kinds' buttons repeat their last pass's output while still: what they show
        // is the kind, whether the document may be edited and has bookmarks or layers, the
        // language and the theme. What they ask for comes only with input, which draws them.
        if (in.kind == RightPanel::Pages || in.kind == RightPanel::Comments) {
            u.horizontal_rtl([&](qt::Ui& r) { toolbar(r, in, seams, out, expand_to); });
            return;
        }
        qt::RegionKey key;
        key.add(static_cast<std::uint64_t>(in.kind)).add(in.can_edit).add(!info.outline.empty());
        key.add(!info.layers.empty()).add(i18n::CURRENT.tag()).add(tokens.dark);
        qt::replay_region(u, u.id().with("toolbar-output"), key.value(), [&](qt::Ui& region) {
            region.horizontal_rtl([&](qt::Ui& r) { toolbar(r, in, seams, out, expand_to); });
        });
    });
    ui.add_space(6);

    // 2. Bookmark search row.
    if (in.kind == RightPanel::Bookmarks && !info.outline.empty()) bookmark_search_row(ui, in.doc);
    // 3. Thumbnail size control.
    if (in.kind == RightPanel::Pages) thumbnail_row(ui, in, seams);

    // 4. Body.
    const std::string folded = fold_query(bookmark_query(ui.ctx(), in.doc));
    // Lets the body hold a reference when the caller gives no rename slot. A rename begun in it is
    // lost when the call returns.
    std::optional<bookmarks::Rename> no_rename;
    std::optional<bookmarks::Rename>& rename = in.rename ? *in.rename : no_rename;
    std::set<bookmarks::Path> visible;
    if (in.kind == RightPanel::Bookmarks) visible = visible_set(info.outline, folded, rename);
    // The Tags pane scrolls its list and its editor apart, each in its own area.
    if (in.kind == RightPanel::Tags) {
        BodyInput b{tokens, in, seams, expand_to, rename, false, visible};
        body(ui, b, out);
        return;
    }
    qt::ScrollOptions so;
    // The kind is part of the id, so one kind's scroll position is not applied to another's list.
    so.id = ui.id().with("inspector-body").with(static_cast<std::uint64_t>(in.kind));
    qt::scroll_area(ui, so, [&](qt::Ui& s) {
        BodyInput b{tokens, in, seams, expand_to, rename, !folded.empty(), visible};
        body(s, b, out);
    });
}

void inspector_body(qt::Ui& ui, services::Workbench& bench, side_panels::InspectorInput& input,
                    side_panels::InspectorRequests& out) {
    services::Tabs& tabs = bench.tabs;
    services::Inspector& inspector = bench.inspector;
    // The index is checked here because the view is taken by plain indexing below.
    if (input.tab >= tabs.views().size()) return;
    const quorvant_engine::document::Document* doc = tabs.document(input.tab);
    if (!doc) return;
    // Mostly pointers into the document, the tab's view and the inspector service, so it is good
    // for this call only and must not be kept.
    FrameInput in;
    in.kind = input.kind;
    in.doc = input.doc;
    in.info = &doc->info;
    // The bookmarks an open read ahead of the inspection are listed at once.
    in.info_pending = doc->info_pending &&
                      !(input.kind == RightPanel::Bookmarks && !doc->info.outline.empty());
    in.signatures = doc->signatures.get();
    in.signatures_checking = doc->signatures_pending;
    in.expanded_signatures = &inspector.revealed_signatures();
    const workflows::compare_ui::CompareState* comparison = inspector.comparison();
    if (comparison && input.kind == RightPanel::Compare) {
        // The header needs only the newer document and the number of changes; the pane itself gets
        // the whole state through compare_state.
        in.comparison = HeldComparison{comparison->new_doc, comparison->comparison.changes.size()};
    }
    in.compare_state = comparison;
    in.view = &tabs.views()[input.tab];
    in.form_fields = doc->fields.get();
    in.preparing = input.preparing;
    in.modal = input.modal;
    in.can_edit = input.can_edit;
    in.can_annotate = input.can_annotate;
    in.comment_prefs = &inspector.comment_prefs();
    // A document that failed to load cleanly counts as not modifiable, whatever its permissions
    // allow.
    in.can_modify = quorvant_engine::queries::allows_modification(*doc) && !doc->load_error;
    // The Comments pane's menu offers "Show all comments" while the pages leave them out.
    if (input.kind == RightPanel::Comments) in.comments_hidden = inspector.hides_comments(in.view->doc);
    // The host writes the rename back after the frame; the rows edit it in place.
    in.rename = &input.bookmark_rename;
    in.a11y = &inspector.a11y();
    if (input.kind == RightPanel::Tags) {
        // The tag data is fetched only while its pane is open. For other kinds tags_state is not
        // set here.
        in.tags_state = &inspector.tags();
        in.tags = inspector.tag_list(input.doc);
        in.tag_content = inspector.tag_content(input.doc);
        // Editing tags needs a live editor on the document as well as the permission.
        in.tags_editable = quorvant_engine::queries::allows_modification(*doc) && doc->editor.has_value();
    }
    right_panel(ui, in, out);
}

}  // namespace quorvant_ui::panels::right
