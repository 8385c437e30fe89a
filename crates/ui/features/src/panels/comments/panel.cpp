// The Comments pane body, one frame top to bottom: the search field, "Add a comment", the empty
// state, then the shown threads grouped by page, each drawn as a card inside its frame with the
// selection bar and the divider under it.

#include <algorithm>
#include <variant>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/comment_filters.hpp"
#include "quorvant_ui/panels/comments_panel.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "panels/comments/card_parts.hpp"
#include "quorvant_ui/widgets/kit.hpp"

namespace quorvant_ui::panels::comments_panel {

namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace cm = quorvant_ui::tools::comments;

constexpr theme::Rgba kSelectionBar{0x01, 0x65, 0xDD, 255};
constexpr std::string_view kEditedCommentGone =
    "The comment you were editing was deleted or changed meanwhile. Your text is kept: Undo "
    "brings the comment back with it.";

// 1. The search field; it takes the keyboard once after it opens.
void search_field(qt::Ui& ui, const theme::Tokens& theme, cm::state::CommentView& cv) {
    ui.push_id("comment-search", [&](qt::Ui& u) {
        const qt::Id id = u.make_id("field");
        if (cv.search_focus) {
            u.ctx().request_focus(id);
            cv.search_focus = false;
        }
        parts::hinted_field(u, *cv.search, "field", i18n::t("Search comments"),
                            i18n::t("Search comments"), theme);
    });
    ui.add_space(6);
}

// 2. "Add a comment": Enter in the field leaves it and, with text and a page, adds a note at the
// top right of the current page.
std::optional<ed::Edit> add_field(qt::Ui& ui, const theme::Tokens& theme, const DocInfo& doc,
                                  canvas::DocView& view, const cm::CommentPrefs& prefs) {
    std::optional<ed::Edit> out;
    auto& cv = view.comments;
    ui.push_id("add-comment", [&](qt::Ui& u) {
        const qt::Id id = u.make_id("field");
        const bool had_focus = u.ctx().has_focus(id);
        const bool enter = parts::enter_pressed(u.ctx());
        parts::hinted_field(u, cv.new_comment_draft, "field", i18n::t("Add a comment"),
                            i18n::t("Add a comment"), theme);
        if (!had_focus || !enter) return;
        u.ctx().surrender_focus(id);
        if (!parts::has_text(cv.new_comment_draft) || doc.pages.empty()) return;
        const std::uint64_t page = std::min<std::uint64_t>(view.page, doc.pages.size() - 1);
        const std::array<double, 2> at = note_point(doc.pages[page]);
        const cm::ToolStyle style = prefs.style(cm::CommentTool::Note);
        quorvant_annot::NewAnnotation note;
        note.page = page;
        note.shape = quorvant_annot::shape::Note{{}, {at[0], at[1]}};
        note.color = {style.colour[0], style.colour[1], style.colour[2]};
        if (style.fill) note.fill = quorvant_annot::Rgb{(*style.fill)[0], (*style.fill)[1], (*style.fill)[2]};
        note.opacity = style.opacity;
        note.width = style.width;
        note.contents = std::string(parts::trimmed(cv.new_comment_draft));
        note.author = prefs.author;
        out = ed::Edit{ed::AddAnnotation{std::move(note)}};
        cv.new_comment_draft.clear();
    });
    ui.add_space(8);
    return out;
}

// 3. The empty state of a document without annotations.
void empty_state(qt::Ui& ui, const theme::Tokens& theme, bool can_edit) {
    ui.add_space(30);
    ui.vertical([&](qt::Ui& col) {
        const float w = col.available_size().x;
        const qt::Rect r = col.allocate_space({w, 36});
        widgets::icons::paint(col, qt::Rect::from_min_size({r.center().x - 18, r.min.y}, {36, 36}),
                              "message-square-text", theme.text_muted.color(), 36);
        col.add_space(8);
        col.label_sized(i18n::t("No comments yet."), col.style().body_size,
                        theme.text_secondary.color());
        if (can_edit)
            col.label_sized(i18n::t("Pick a tool in the quick bar, or type above."),
                            col.style().body_size, theme.text_muted.color());
    });
}

bool contains(const std::vector<std::uint64_t>& v, std::uint64_t x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// The thread tops the search and the filters leave, in document order.
std::vector<const Annotation*> shown_tops(const DocInfo& document, const canvas::DocView& view,
                                          const Threads& threads) {
    const auto& cv = view.comments;
    const bool searching = search_active(cv.search);
    const std::string query = searching ? quorvant_render::text::fold_case(*cv.search) : std::string();
    std::string scratch;
    std::vector<const Annotation*> shown;
    for (const Annotation& a : document.annotations) {
        if (!is_thread_top(a)) continue;
        const Replies replies = threads.of(a);
        if (searching) {
            bool hit = matches_folded(a, query, scratch);
            for (std::size_t i = 0; !hit && i < replies.size(); ++i)
                hit = matches_folded(*replies[i], query, scratch);
            if (!hit) continue;
        }
        if (!comment_filters::passes(a, replies, cv)) continue;
        shown.push_back(&a);
    }
    return shown;
}

// 5. The header of a page group: chevron, "Page {label}" and the page's count of thread tops;
// a click on the chevron or the text collapses or expands the page.
void page_header(qt::Ui& ui, const theme::Tokens& theme, const DocInfo& doc, std::uint64_t page,
                 std::uint64_t count, std::uint64_t total, std::vector<std::uint64_t>& collapsed) {
    ui.add_space(6);
    // A header out of sight only keeps its room.
    const float row_height = std::max(ui.style().spacing.interact_height, 18.0f);
    const qt::Rect clip = ui.clip_rect();
    const float y = ui.cursor().y;
    if (y + row_height < clip.min.y || y > clip.max.y) {
        ui.allocate_space({ui.available_size().x, row_height});
        ui.add_space(2);
        return;
    }
    const bool is_collapsed = contains(collapsed, page);
    bool toggle = false;
    ui.push_id("page-header", [&](qt::Ui& scoped) {
        scoped.push_id(std::to_string(page), [&](qt::Ui& u) {
            const qt::Rect band = u.allocate_space({u.available_size().x, row_height});
            u.put(band, [&](qt::Ui& line) {
            line.horizontal([&](qt::Ui& row) {
                toggle |= widgets::icons::button(row, is_collapsed ? "chevron-right" : "chevron-down",
                                                 false,
                                                 i18n::t(is_collapsed ? "Expand" : "Collapse"), 18)
                              .clicked();
                const std::string label =
                    page < doc.pages.size() ? doc.pages[page].label : std::to_string(page + 1);
                const std::string title = i18n::fmt(i18n::t("Page {label}"), {{"label", label}});
                const qt::LabelFont font = widgets::kit::font("semibold", 12.5f);
                const float tw = widgets::text_width(row.ctx(), title, font);
                const qt::Response r =
                    row.allocate_with_id(row.make_id("title"), {tw, 18}, qt::Sense::clicks());
                widgets::paint_left(row, r.rect.min.x, r.rect.center().y, title, font,
                                    theme.text.color(), tw + 1);
                row.access_node(r, qt::Role::Button, title).expanded = !is_collapsed;
                toggle |= r.clicked();
                row.label_sized(count_text(count, total), 12, theme.text_muted.color());
            });
            });
        });
    });
    if (toggle) {
        ui.ctx().request_repaint();
        if (is_collapsed) {
            std::erase(collapsed, page);
        } else {
            collapsed.push_back(page);
        }
    }
    ui.add_space(2);
}

// Other sort orders: a title whenever the group key changes.
std::string group_key(const Annotation& a, cm::state::SortOrder order) {
    using O = cm::state::SortOrder;
    switch (order) {
    // An empty author text is filtered and sorted as no author, so it is titled as one too.
    case O::Author: return a.author && !a.author->empty() ? *a.author : std::string("Unknown author");
    case O::Type: return std::string(kind_label(a));
    case O::Colour: {
        const std::string k = comment_filters::colour_key(a);
        return k.empty() ? std::string("No colour") : "#" + k;
    }
    case O::Page:
    case O::Date: break;
    }
    return {};
}

// 6. One card in its frame, its click area, the selection bar and the divider.
void framed_card(qt::Ui& ui, const CardInput& in, canvas::DocView& view,
                 std::optional<ed::Edit>& edit, std::optional<Reveal>& reveal) {
    const Annotation& c = in.comment;
    const qt::Id id = qt::Id::root().with("card").with(view.doc.value).with(c.page).with(c.index);
    const bool selected =
        view.selected_comment && view.selected_comment->page == c.page && view.selected_comment->index == c.index;
    qt::Context& ctx = ui.ctx();
    const float last_height = ctx.memory().get_temp_or<float>(id.with("height"), 0.0f);
    const qt::Vec2 top = ui.cursor();
    const float width = ui.available_size().x;
    // A card scrolled out of sight keeps the room it took when last drawn, so that long lists
    // lay out only what is visible; the selected card waiting to be revealed is always drawn.
    if (last_height > 0 && !(selected && view.reply_request)) {
        const qt::Rect guess = qt::Rect::from_min_size(top, {width, last_height});
        const qt::Rect clip = ui.clip_rect();
        if (guess.max.y < clip.min.y || guess.min.y > clip.max.y) {
            ui.allocate_space({width, last_height});
            ui.add_space(5);
            return;
        }
    }
    if (selected && last_height > 0) {
        theme::Rgba fill = widgets::kit::scaled(in.theme.hover, 0.7f);
        ui.painter().rect_filled(qt::Rect::from_min_size(top, {width, last_height}),
                                 qt::CornerRadius::same(6), fill.color());
    }
    qt::Rect header;
    qt::Rect frame;
    const std::string salt = "card-" + std::to_string(c.page) + "-" + std::to_string(c.index);
    ui.push_id(salt, [&](qt::Ui& k) {
        qt::Rect content;
        const qt::Rect inner = qt::Rect::from_min_size({top.x + 10, top.y + 10}, {width - 18, 1e6f});
        k.put(inner, [&](qt::Ui& body) {
            body.vertical([&](qt::Ui& b) {
                header = card(b, in, view, edit, reveal);
                content = b.min_rect();
            });
        });
        frame = qt::Rect::from_min_size(top, {width, std::max(content.max.y + 10 - top.y, 20.0f)});
        k.advance(frame);
    });
    ctx.memory().insert_temp(id.with("height"), frame.height());

    // 9. The click area: the whole card, or the header row of a selected one.
    const qt::Rect area = selected ? header : frame;
    const qt::Response r = ui.interact(area, id, qt::Sense::clicks());
    const std::string kind(i18n::t(kind_label(c)));
    const std::string hover = i18n::fmt(i18n::t("{kind} \u2014 click to show it on the page"), {{"kind", kind}});
    qt::tooltip(ui, r, hover);
    qt::AccessNode& node = ui.access_node(r, qt::Role::ListItem, hover);
    node.selected = selected;
    node.description = c.author.value_or("");
    node.value_text = c.contents ? std::string(parts::head(*c.contents, 200)) : std::string();
    if (r.clicked()) {
        // The card was drawn before the click was known: draw it selected in the next frame.
        ctx.request_repaint();
        view.selected_comment = canvas::SelectedComment{c.page, c.index};
        view.comments.reply_draft.clear();
        const auto s = c.shown_rect(in.rotation);
        reveal = Reveal{c.page, {s.x0, s.y0, s.x1, s.y1}};
    }
    if (r.double_clicked() && in.can_edit && (selected || header.contains(r.interact_pointer))) {
        view.comments.edit_draft = cm::state::EditDraft{c.page, c.index, c.contents.value_or(""),
                                                        canvas::CommentIdentity::of(c)};
        view.comments.editor_focus = 0;
        ctx.request_repaint();
    }

    // 8. The selection bar, and the cue to bring the selected card into view.
    if (selected) {
        ui.painter().rect_filled(qt::Rect::from_min_size(frame.min, {4, frame.height()}),
                                 qt::CornerRadius{6, 0, 6, 0}, kSelectionBar.color());
        if (view.reply_request) {
            view.reply_request = false;
            ui.scroll_to_rect(frame, qt::Align::Center);
        }
    }
    const float y = frame.max.y + 2;
    ui.painter().line({frame.min.x + 10, y}, {frame.max.x - 10, y},
                      qt::Stroke{1, in.theme.divider.color()});
    ui.add_space(5);
}

}  // namespace

std::string count_text(std::uint64_t shown, std::uint64_t total) {
    if (shown == total) return std::to_string(shown);
    return i18n::fmt(i18n::t("{shown} of {total}"),
                     {{"shown", std::to_string(shown)}, {"total", std::to_string(total)}});
}

namespace {

// The card editor follows its comment to wherever an Undo or Redo of another comment's adding
// or deleting moved it. While the comment itself is gone (deleted, or changed kind) its editor
// has no card: the typed text is kept, and comes back in the card if the comment returns.
void follow_edited_comment(qt::Ui& ui, const theme::Tokens& theme, const DocInfo& document,
                           cm::state::CommentView& cv) {
    if (!cv.edit_draft || cv.edit_draft->identity == canvas::CommentIdentity{}) return;
    auto& draft = *cv.edit_draft;
    if (auto at = canvas::find_comment(document, draft.page, draft.index, draft.identity)) {
        // The card's widgets are new at the new place: the editor takes the keyboard again.
        if (*at != draft.index) cv.editor_focus = 0;
        draft.index = *at;
        return;
    }
    widgets::wrapped_text(ui, i18n::t(kEditedCommentGone), widgets::kit::font("", 12.5f),
                          theme.text_secondary.color(), false);
    if (ui.button(i18n::t("Discard text")).clicked()) cv.edit_draft.reset();
    ui.add_space(6);
}

}  // namespace

ShownCount shown_count(const DocInfo& document, const canvas::DocView& view) {
    ShownCount c;
    for (const Annotation& a : document.annotations) c.total += is_thread_top(a) ? 1 : 0;
    if (c.total == 0) return c;
    c.shown = shown_tops(document, view, thread_map(document.annotations)).size();
    return c;
}

std::optional<ed::Edit> show(qt::Ui& ui, const theme::Tokens& theme, const DocInfo& document,
                             canvas::DocView& view, const cm::CommentPrefs& prefs, bool can_edit,
                             std::optional<Reveal>& reveal) {
    std::optional<ed::Edit> result;
    auto& cv = view.comments;
    if (cv.search) search_field(ui, theme, cv);
    if (can_edit) {
        if (auto e = add_field(ui, theme, document, view, prefs)) result = std::move(e);
    }
    follow_edited_comment(ui, theme, document, cv);
    if (document.annotations.empty()) {
        empty_state(ui, theme, can_edit);
        return result;
    }

    const Threads threads = thread_map(document.annotations);
    std::vector<const Annotation*> shown = shown_tops(document, view, threads);
    // The count beside a page's header is of the cards listed under it.
    std::vector<std::uint64_t> shown_on(document.pages.size() + 1, 0);
    for (const Annotation* a : shown) ++shown_on[std::min<std::size_t>(a->page, document.pages.size())];
    comment_filters::sort(shown, cv.sort);
    if (shown.empty()) {
        ui.label_sized(i18n::t("No comments match."), ui.style().body_size,
                       theme.text_secondary.color());
    }
    if (view.reply_request && view.selected_comment) {
        // A selection that names no comment of the document (its page or index lies beyond
        // it) is nothing selected: there is no card to bring into sight.
        const auto& sel = *view.selected_comment;
        const bool named = std::any_of(document.annotations.begin(), document.annotations.end(),
                                       [&](const Annotation& a) { return a.page == sel.page && a.index == sel.index; });
        if (named) {
            std::erase(cv.collapsed_pages, sel.page);
        } else {
            view.reply_request = false;
        }
    }

    using O = cm::state::SortOrder;
    std::optional<std::uint64_t> last_page;
    std::optional<std::string> last_key;
    for (const Annotation* a : shown) {
        if (cv.sort == O::Page) {
            if (a->page != last_page) {
                last_page = a->page;
                page_header(ui, theme, document, a->page,
                            shown_on[std::min<std::size_t>(a->page, document.pages.size())],
                            threads.count_on(a->page), cv.collapsed_pages);
            }
            if (contains(cv.collapsed_pages, a->page)) continue;
        } else if (cv.sort != O::Date) {
            std::string key = group_key(*a, cv.sort);
            if (key != last_key) {
                ui.add_space(6);
                widgets::wrapped_text(ui, i18n::t(key), widgets::kit::font("semibold", 12.5f),
                                      theme.text_secondary.color(), true);
                last_key = std::move(key);
            }
        }
        const std::uint16_t rotation = a->page < document.pages.size() ? document.pages[a->page].rotation : 0;
        const CardInput in{*a, threads.of(*a), theme, can_edit, prefs.author, rotation, document.attachments};
        std::optional<ed::Edit> card_edit;
        framed_card(ui, in, view, card_edit, reveal);
        if (card_edit) result = std::move(card_edit);
    }
    return result;
}

void apply_reveal(canvas::DocView& view, const DocInfo& document, const Reveal& r) {
    view.go_to_page(r.page);
    if (r.page >= document.pages.size() || view.page != r.page) return;
    const float cx = (r.rect[0] + r.rect[2]) / 2, cy = (r.rect[1] + r.rect[3]) / 2;
    const auto [fx, fy] = document.pages[r.page].dest_fraction(cx, cy, view.rotation);
    if (fx || fy) view.dest_anchor = canvas::DestAnchor{fx, fy, r.page, view.viewport_size * 0.5f};
}

}  // namespace quorvant_ui::panels::comments_panel
