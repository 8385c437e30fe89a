// The Tags pane's drawing: the search, the rows in view of a list that may hold a hundred
// thousand tags, and the editor of the selected tag.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::tags_ui {

namespace {

namespace qt = quorvant_toolkit;
namespace e = quorvant_engine::edit;

// Rows stand one pitch apart, this height plus the ui's vertical spacing. The rows function works
// out total height, scroll target and visible range from that same pitch, so all rows must share
// this height.
constexpr float kRowHeight = 26;
constexpr float kIndent = 12;
// Indentation stops growing here: a tag at depth 3 is set in by 36, one at depth 20 by 8 * 12 =
// 96, which leaves deep rows some width for their label.
constexpr std::size_t kMostLevels = 8;
constexpr float kChevron = 18;
// Upper bound on the walk from one match towards the root, so a very deep chain of parents costs a
// limited number of steps.
constexpr std::size_t kMostSteps = 256;
constexpr float kFieldWidth = 1e6f;  // as wide as the pane

// The rows shown: every tag but the descendants of collapsed ones, or with a search the tags
// whose type or title holds it, with their ancestors, in list order.
std::vector<std::size_t> shown_rows(const TagList& list, const std::string& search,
                                    const std::set<ObjRef>& collapsed) {
    std::vector<std::size_t> out;
    const std::size_t n = list.tags.size();
    if (search.empty()) {
        out.reserve(n);
        std::optional<std::size_t> hiding_below;  // depth of the collapsed tag whose rows hide
        for (std::size_t i = 0; i < n; ++i) {
            const TagInfo& t = list.tags[i];
            // This relies on the list being in tree order, each tag followed by its descendants at
            // greater depth. With depths 0, 1, 2, 1 and the second tag collapsed, the third is
            // skipped and the fourth, back at depth 1, ends the hiding. Collapsed tags inside a
            // hidden stretch are passed over before their own state is looked at.
            if (hiding_below) {
                if (t.depth > *hiding_below) continue;
                hiding_below.reset();
            }
            out.push_back(i);
            // Set after the push, so the collapsed tag itself stays visible and can be expanded
            // again.
            if (!collapsed.empty() && collapsed.contains(t.id)) hiding_below = t.depth;
        }
        return out;
    }
    // Lowered byte by byte in the same way as the stored lower_type and lower_title; the two must
    // keep matching or the search would miss tags. The cast to unsigned char is needed because
    // tolower is undefined for negative values.
    std::string needle(search);
    for (char& c : needle) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::vector<bool> keep(n, false);
    for (std::size_t i = 0; i < n; ++i) {
        if (list.lower_type[i].find(needle) == std::string::npos &&
            list.lower_title[i].find(needle) == std::string::npos)
            continue;
        keep[i] = true;
        std::optional<ObjRef> up = list.tags[i].parent;
        // Marks the ancestors of a match so that it is shown within its branch. The walk ends at a
        // root, at a parent that is not in the list, or at one already kept. Each step marks a new
        // tag, so a loop among parents ends too and the walks together mark no tag twice.
        for (std::size_t step = 0; up && step < kMostSteps; ++step) {
            const auto p = list.find(*up);
            if (!p || keep[*p]) break;
            keep[*p] = true;
            up = list.tags[*p].parent;
        }
    }
    // Collecting in a second pass keeps the indices ascending, although ancestors were marked out
    // of order. The binary search in the rows function depends on that.
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) out.push_back(i);
    }
    return out;
}

// Gives the rows from a cache in the state, filtered again when the list, the search or the
// collapsed set differs from what the cache was made with. The list is compared by address, not by
// content. The reference stays good until the next refill, so a chevron clicked while rows are
// drawn changes the rows on the next call, not the vector being walked.
const std::vector<std::size_t>& rows_of(State& s, const TagList& list) {
    State::Rows& r = s.rows;
    if (r.list != &list || r.search != s.search || r.collapsed != s.collapsed_tags) {
        // Another search starts the rows again from the top.
        if (r.search != s.search) ++r.epoch;
        r.shown = shown_rows(list, s.search, s.collapsed_tags);
        r.list = &list;
        r.search = s.search;
        r.collapsed = s.collapsed_tags;
    }
    return r.shown;
}

std::string row_label(const TagInfo& t) {
    const std::string& name = t.title && !t.title->empty() ? *t.title : t.tag_type;
    return name + " \u00b7 " + std::to_string(t.id.num);
}

// The tag's neighbours among the tags of the list with the same parent.
std::pair<std::optional<ObjRef>, std::optional<ObjRef>> siblings(const TagList& list, std::size_t at) {
    const TagInfo& t = list.tags[at];
    // A tag without a parent gets no neighbours, which leaves both move buttons disabled.
    if (!t.parent) return {};
    const auto parent = list.find(*t.parent);
    // Children stand after their parent, so the backward scan can stop right behind it. If the
    // parent is not in the list the scan goes to the start.
    const std::size_t from = parent ? *parent + 1 : 0;
    std::optional<ObjRef> before, after;
    // The test comes before the decrement, which keeps the unsigned index from wrapping: with at =
    // 5 and from = 3 it visits 4, then 3. Descendants of an earlier sibling are stepped over
    // because their parent differs.
    for (std::size_t i = at; i-- > from;) {
        if (list.tags[i].parent == t.parent) {
            before = list.tags[i].id;
            break;
        }
    }
    for (std::size_t i = at + 1; i < list.tags.size(); ++i) {
        // Past the parent's descendants no sibling follows.
        if (parent && list.tags[i].depth <= list.tags[*parent].depth) break;
        if (list.tags[i].parent == t.parent) {
            after = list.tags[i].id;
            break;
        }
    }
    return {before, after};
}

// Draws the hint over a field already laid out, centred by its measured height. It has to come
// after the field is shown, as it needs the field's rectangle.
void paint_hint(qt::Ui& ui, const qt::Response& field, std::string_view hint, qt::Color colour) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const qt::Rect r = field.rect;
    const float h = ui.ctx().labels().measure(hint, font, 0).y;
    ui.ctx().labels().paint(ui.painter(), {r.min.x + 4, r.center().y - h / 2}, hint, font, colour, 0);
}

// What the rows of one frame share. It holds references to the panel's arguments and result, so it
// must not outlive that call.
struct RowsContext {
    const TagList& list;
    State& s;
    qt::Color text;
    qt::Color muted;
    bool locked;  // unsaved edits: only the selected row stays enabled
    // Chevrons are left out during a search, since the search ignores the collapsed set and
    // folding would change nothing.
    bool searching;
    PanelOutput& out;
};

void draw_row(qt::Ui& ui, qt::Ui& locked_ui, RowsContext& c, std::size_t index, qt::Rect band) {
    const TagInfo& t = c.list.tags[index];
    const bool selected = c.s.selected == t.id;
    // The two uis cover the same area and differ in being enabled; picking one here is what locks
    // the other rows while the draft has unsaved edits.
    qt::Ui& u = c.locked && !selected ? locked_ui : ui;
    const float indent = kIndent * static_cast<float>(std::min<std::size_t>(t.depth, kMostLevels));
    // Centred in the row: (26 - 18) / 2 leaves 4 above and below. Leaf tags keep this space empty,
    // so labels at one depth line up.
    const qt::Rect chevron = qt::Rect::from_min_size({band.min.x + indent, band.min.y + (kRowHeight - kChevron) / 2},
                                                     {kChevron, kChevron});
    // Built from the tag's key rather than its row number, so a row keeps its identity when rows
    // above it are folded or filtered away.
    const qt::Id id = ui.id().with("tag").with(TagList::key_of(t.id));
    if (!c.searching && c.list.is_parent[index]) {
        const bool folded = c.s.collapsed_tags.contains(t.id);
        u.put(chevron, [&](qt::Ui& in) {
            // The chevrons share two icons and two names, so each is scoped by its tag's key to be
            // told apart.
            in.push_id(std::to_string(TagList::key_of(t.id)), [&](qt::Ui& scoped) {
                if (widgets::icons::button(scoped, folded ? "chevron-right" : "chevron-down", false,
                                           i18n::t(folded ? "Expand tag" : "Collapse tag"), kChevron)
                        .clicked()) {
                    if (folded) c.s.collapsed_tags.erase(t.id);
                    else c.s.collapsed_tags.insert(t.id);
                }
            });
        });
    }
    // Starts beyond the chevron, so the click areas for folding and for selecting do not overlap.
    const qt::Rect button{{chevron.max.x + 4, band.min.y}, {band.max.x, band.max.y}};
    const std::string label = row_label(t);
    const qt::Response r = u.interact(button, id, qt::Sense::clicks());
    u.access_node(r, qt::Role::ListItem, label).selected = selected;
    const theme::Press press = theme::Press::track(u, r);
    theme::Press::wash(u, button, 6, selected, press.hover, press.press);
    const qt::LabelFont font{12.5f, {}, false};
    widgets::paint_left(u, button.min.x + 6, button.center().y, label, font,
                        r.enabled ? c.text : c.muted, button.width() - 10);
    // Selection and draft change together: the editor compares the draft with the selected tag,
    // and a draft left from another tag would count as unsaved edits. A tag without a page leaves
    // the requested page as it was.
    if (r.clicked()) {
        c.s.selected = t.id;
        c.s.draft = Draft::from_tag(t);
        if (t.page) c.out.page = *t.page;
    }
}

void rows(qt::Ui& ui, RowsContext& c, const std::vector<std::size_t>& shown, float height) {
    qt::ScrollOptions so;
    // The epoch is part of the id, so a new search gives the scroll area a new identity and with
    // it a fresh scroll position, while folding a tag keeps the current one.
    so.id = ui.id().with("tag-rows").with(c.s.rows.epoch);
    so.max_height = height;
    qt::scroll_area(ui, so, [&](qt::Ui& s) {
        const float pitch = kRowHeight + s.spacing().y;
        const float w = s.available_size().x;
        // Reserves the height of the whole list though few rows get drawn, so scrolling covers all
        // of it. Ten rows with a spacing of 4 take 10 * 30 - 4 = 296; with no rows the max keeps
        // the height from going negative.
        const qt::Rect all = s.allocate_space({w, std::max(pitch * static_cast<float>(shown.size()) - s.spacing().y, 0.0f)});
        if (c.s.reveal_selected && c.s.selected) {
            // Cleared before the lookup, so the request acts once, even if the tag turns out not
            // to be among the rows shown.
            c.s.reveal_selected = false;
            if (const auto at = c.list.find(*c.s.selected)) {
                // Turns the index in the list into a position among the rows shown. A tag hidden
                // by folding or by the search is not found here, and nothing scrolls.
                const auto pos = std::lower_bound(shown.begin(), shown.end(), *at);
                if (pos != shown.end() && *pos == *at) {
                    const float y = all.min.y + pitch * static_cast<float>(pos - shown.begin());
                    s.scroll_to_rect(qt::Rect{{all.min.x, y}, {all.max.x, y + kRowHeight}}, qt::Align::Center);
                }
            }
        }
        const qt::Rect clip = s.clip_rect();
        const double step = static_cast<double>(pitch);
        // Finds the rows crossing the visible area. With a pitch of 30 and a view from 95 to 290,
        // top is 3.17 and bottom 10.67, so rows 3 to 9 are drawn. Clamping to zero comes before
        // the conversion, because converting a negative double to an unsigned type is undefined.
        const double top = std::max(0.0, static_cast<double>(clip.min.y - all.min.y) / step);
        const double bottom = std::max(0.0, static_cast<double>(clip.max.y - all.min.y) / step + 1);
        const std::size_t first = std::min(shown.size(), static_cast<std::size_t>(top));
        const std::size_t last = std::min(shown.size(), static_cast<std::size_t>(bottom));
        qt::Ui locked = s.child_ui(all, qt::Flow::TopDown, s.id().with("locked"));
        locked.set_enabled(false);
        for (std::size_t k = first; k < last; ++k) {
            const float y = all.min.y + pitch * static_cast<float>(k);
            draw_row(s, locked, c, shown[k], qt::Rect{{all.min.x, y}, {all.max.x, y + kRowHeight}});
        }
    });
}

// Shows the selected tag and turns clicks into at most one edit and a page to go to, both handed
// back in out. Nothing is applied to the document here; typing changes just the draft.
void editor(qt::Ui& ui, const TagList& list, std::size_t at, const std::vector<TagContentItem>& items,
            State& s, bool editable, qt::Color secondary, PanelOutput& out) {
    const TagInfo& tag = list.tags[at];
    // Worked out before the fields are drawn, so the buttons take notice of a keystroke on the
    // next frame.
    const std::optional<e::Edit> pending = Draft::edit(tag, s.draft);
    const bool changed = pending.has_value();
    (void)ui.label_sized(tag.id.to_string(), ui.style().body_size, secondary);
    if (tag.page) {
        // Pages are counted from zero and shown from one: page 0 reads as page 1.
        if (ui.button(i18n::fmt(i18n::t("Go to page {p}"), {{"p", std::to_string(*tag.page + 1)}})).clicked())
            out.page = *tag.page;
    }
    ui.add_enabled_ui(editable, [&](qt::Ui& in) {
        field(in, i18n::t("Tag type"), s.draft.tag_type, 1);
        field(in, i18n::t("Title"), s.draft.title, 1);
        field(in, i18n::t("Actual text"), s.draft.actual_text, 2);
        field(in, i18n::t("Alternate text"), s.draft.alt_text, 2);
        field(in, i18n::t("Language"), s.draft.language, 1);
    });
    ui.add_space(4);
    std::optional<e::Edit> save, earlier, later, artifact;
    ui.horizontal([&](qt::Ui& row) {
        // The empty type is excluded because Draft::edit turns an empty field into an edit without
        // a value, which would take the type away.
        row.add_enabled_ui(editable && !s.list_stale && !s.draft.tag_type.empty() && changed, [&](qt::Ui& b) {
            // Built again from the draft instead of taking pending, so text typed in this same
            // frame is included.
            if (widgets::pill_button_marked(b, i18n::t("Save tag properties"), true, false).clicked())
                save = Draft::edit(tag, s.draft);
        });
        // Depends on changes alone, so a draft can still be dropped when the list is stale or
        // editing is off.
        row.add_enabled_ui(changed, [&](qt::Ui& b) {
            if (widgets::pill_button_marked(b, i18n::t("Revert changes"), false, false).clicked())
                s.draft = Draft::from_tag(tag);
        });
    });
    const auto [before, after] = siblings(list, at);
    // Moving and marking wait until the draft is saved or reverted and the list is current, since
    // the neighbours are read from that list.
    const bool movable = editable && !changed && !s.list_stale;
    const e::ObjectId self{tag.id.num, tag.id.generation};
    ui.horizontal([&](qt::Ui& row) {
        row.add_enabled_ui(movable && before.has_value(), [&](qt::Ui& b) {
            if (widgets::pill_button_marked(b, i18n::t("Move tag earlier"), false, false).clicked())
                earlier = e::Edit(e::MoveTag{self, {before->num, before->generation}, false});
        });
        row.add_enabled_ui(movable && after.has_value(), [&](qt::Ui& b) {
            if (widgets::pill_button_marked(b, i18n::t("Move tag later"), false, false).clicked())
                later = e::Edit(e::MoveTag{self, {after->num, after->generation}, true});
        });
    });
    ui.add_enabled_ui(movable, [&](qt::Ui& b) {
        const qt::Response r = widgets::pill_button_marked(b, i18n::t("Mark as artifact"), false, false);
        qt::tooltip(b, r, i18n::t("Remove this leaf tag from reading order and mark its direct content as an artifact"));
        if (r.clicked()) artifact = e::Edit(e::MarkArtifact{self});
    });
    // One edit leaves per frame, with saving first.
    if (save) out.edit = std::move(save);
    else if (earlier) out.edit = std::move(earlier);
    else if (later) out.edit = std::move(later);
    else if (artifact) out.edit = std::move(artifact);
    ui.separator();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const TagContentItem& item = items[i];
        std::string label = "MCID " + std::to_string(item.mcid);
        if (item.page) label += " \u00b7 " + i18n::fmt(i18n::t("Go to page {p}"), {{"p", std::to_string(*item.page + 1)}});
        std::string_view text = item.text;
        // Trims white space at both ends: for two spaces, "ab" and one space, a is 2, the last
        // kept position 3 and the length 3 - 2 + 1 = 2. Text that is all white space becomes empty
        // and adds no separator.
        const auto a = text.find_first_not_of(" \t\r\n\f\v");
        text = a == std::string_view::npos ? std::string_view() : text.substr(a, text.find_last_not_of(" \t\r\n\f\v") - a + 1);
        if (!text.empty()) label += " \u00b7 " + std::string(text);
        // The position goes into the id because two items may have the same label. An item without
        // a page can be clicked but leads nowhere.
        if (ui.button_id(ui.id().with("content").with(static_cast<std::uint64_t>(i)), label).clicked() && item.page)
            out.page = *item.page;
    }
}

}  // namespace

// Edits the caller's string in place, so the draft is current as soon as this returns. The label
// also salts the field's id, so fields side by side need different labels.
void field(qt::Ui& ui, std::string_view label, std::string& text, std::size_t rows) {
    const qt::Response name = ui.label(label);
    qt::TextEdit edit = rows <= 1 ? qt::TextEdit::single_line(text) : qt::TextEdit::multi_line(text);
    edit.id_salt(label).label(label).desired_width(std::min(kFieldWidth, ui.available_size().x));
    if (rows > 1) edit.desired_rows(static_cast<int>(rows));
    (void)name;
    (void)edit.show(ui);
}

PanelOutput panel(qt::Ui& ui, qt::Color secondary, qt::Color muted, DocId active, const SharedTags& list,
                  const std::vector<TagContentItem>& items, State& s, bool editable) {
    PanelOutput out;
    // Selection, draft, search and folding belong to one document, so they are dropped before
    // anything else is drawn, even when the new list has not arrived.
    if (s.document != active) {
        s.document = active;
        s.selected.reset();
        s.draft = Draft{};
        s.search.clear();
        s.collapsed_tags.clear();
    }
    if (!list) return out;  // the first list is on its way
    if (list->tags.empty()) {
        widgets::wrapped_text(ui, i18n::t("This document has no editable structure tags."), qt::LabelFont{},
                              secondary, false);
        return out;
    }
    std::optional<std::size_t> at = s.selected ? list->find(*s.selected) : std::nullopt;
    // Covers both no selection yet and a selected tag that has left the list. The draft is loaded
    // with the new selection; while the tag is still found, the draft is left alone, so typed text
    // survives a new list.
    if (!at) {
        at = 0;
        s.selected = list->tags.front().id;
        s.draft = Draft::from_tag(list->tags.front());
    }
    const std::string_view find = i18n::t("Find a tag");
    (void)ui.label(find);
    const qt::TextEditOutput search = qt::TextEdit::single_line(s.search)
                                          .id_salt("tag-search")
                                          .label(find)
                                          .desired_width(ui.available_size().x)
                                          .show(ui);
    if (s.search.empty()) paint_hint(ui, search.response, find, muted);
    // Comes after the search field, so the rows follow what was typed in this frame.
    const std::vector<std::size_t>& shown = rows_of(s, *list);
    (void)ui.label_sized(i18n::fmt(i18n::t("{n} tags"), {{"n", std::to_string(shown.size())}}),
                         ui.style().body_size, secondary);
    const qt::Color text = theme::Tokens::get(ui.ctx()).text.color();
    RowsContext c{*list, s, text, muted, unsaved(list->tags[*at], s.draft), !s.search.empty(), out};
    const float room = ui.available_size().y;
    // The list takes 45 percent of the height left, at least 120: 600 gives 270, 200 gives 120.
    // Where the height is unbounded there is nothing to take a share of, so a fixed height is
    // used.
    const float height = std::isfinite(room) ? std::max(120.0f, room * 0.45f) : 360.0f;
    rows(ui, c, shown, height);
    ui.separator();
    // A click on a row this frame moved the selection: the editor shows the new tag.
    if (const auto now = list->find(*s.selected)) at = *now;
    qt::ScrollOptions so;
    so.id = ui.id().with("tag-editor");
    qt::scroll_area(ui, so, [&](qt::Ui& in) { editor(in, *list, *at, items, s, editable, secondary, out); });
    return out;
}

}  // namespace quorvant_ui::tools::tags_ui
