// The compare screen's drawing: the Compare Files dialog, the shading lists, the Compare pane
// and the side-by-side area.

#include "quorvant_ui/workflows/compare_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <morvo_ui/combo.hpp>

namespace quorvant_ui::workflows::compare_ui {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_compare::ChangeKind;
using Request = CompareRequest;

// The combo box is opened and closed by this salt, so show_ui and close_choices in body() must
// both use it.
constexpr std::string_view kOldFileSalt = "compare-old-file";
// The first three entries are indexed by the value of ChangeKind, so their order has to follow
// that enum. Entry 3 stands for visual regions, which are not a ChangeKind. kKindColours is
// indexed in the same way.
constexpr std::array<std::string_view, 4> kLabels{"Inserted", "Deleted", "Replaced", "Visual"};

qt::Color colour_of(std::size_t k) {
    const auto& c = kKindColours[k];
    return {c[0], c[1], c[2], 255};
}

std::array<std::uint8_t, 4> shade_colour(std::size_t k) {
    const auto& c = kKindColours[k];
    return {c[0], c[1], c[2], 255};
}

std::array<float, 4> to_float(const std::array<double, 4>& r) {
    return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
            static_cast<float>(r[3])};
}

// Overlapping or touching.
bool meets(const std::array<float, 4>& a, const std::array<float, 4>& b) {
    // The comparisons include equality: {0,0,10,10} and {10,0,20,10} share only the edge at 10 and
    // still meet. Both rectangles must have their smaller coordinates first.
    return a[2] >= b[0] && b[2] >= a[0] && a[3] >= b[1] && b[3] >= a[1];
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// Collects the text boxes of one side, drops the visual regions that meet any of them, and applies
// the two show flags only at the end. Text that is switched off therefore still suppresses the
// regions it meets, and hiding it does not make them appear.
std::vector<canvas::CompareShade> shading(const CompareState& state, bool old_side) {
    std::vector<canvas::CompareShade> text;
    for (const auto& change : state.comparison.changes) {
        // Inserted words do not exist in the old file. There is no matching test for Deleted on
        // the new side: whatever boxes its new_side carries are shaded there.
        if (old_side && change.kind == ChangeKind::Inserted) continue;
        const quorvant_compare::Side& side = old_side ? change.old_side : change.new_side;
        const auto colour = shade_colour(static_cast<std::size_t>(change.kind));
        for (const auto& box : side.boxes) text.push_back({to_float(box), side.page, colour});
    }
    // Text entries by page, so that each region is tested against its own page only.
    std::vector<std::size_t> order(text.size());
    // Indexes are sorted instead of the entries, so the returned shades keep the order of the
    // changes.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return text[a].page < text[b].page; });
    auto text_meets = [&](std::uint64_t page, const std::array<float, 4>& r) {
        // The binary search relies on the sort by page above. With entries on pages 2, 0, 2 the
        // order is 1, 0, 2, and a search for page 2 starts at its second position and runs to the
        // end.
        auto it = std::lower_bound(order.begin(), order.end(), page,
                                   [&](std::size_t i, std::uint64_t p) { return text[i].page < p; });
        for (; it != order.end() && text[*it].page == page; ++it) {
            if (meets(text[*it].rect, r)) return true;
        }
        return false;
    };
    std::vector<canvas::CompareShade> visual;
    const auto orange = shade_colour(3);
    for (const auto& region : state.visual) {
        const auto r = to_float(region.rect);
        // On the old side a region stands on the old page its page was compared with.
        const std::size_t page = old_side ? region.old_page : region.page;
        if (text_meets(page, r)) continue;
        if (old_side) {
            // Regions from several new pages can fall on one old page and cover each other there.
            // The first is kept and later ones that meet it are dropped; on the new side this test
            // does not apply.
            const bool again = std::any_of(visual.begin(), visual.end(), [&](const auto& kept) {
                return kept.page == page && meets(kept.rect, r);
            });
            if (again) continue;
        }
        visual.push_back({r, page, orange});
    }
    std::vector<canvas::CompareShade> out;
    // text is moved from only after the last call of text_meets, which reads it by reference.
    // Visual shades follow the text shades in the result.
    if (state.show_text) out = std::move(text);
    if (state.show_visual) out.insert(out.end(), visual.begin(), visual.end());
    return out;
}

// Gives the page of the following side that belongs next to the given page of the leading side, or
// nothing when it has no counterpart. Page numbers are zero-based on both sides.
std::optional<std::size_t> beside(const CompareState& state, bool old_leads, std::size_t page,
                                  std::size_t old_count, std::size_t new_count) {
    // old_of is indexed by new page and holds the old page, if any. With {0, none, 1}, new page 2
    // faces old page 1 and new page 1 faces nothing.
    const auto old_of = quorvant_compare::old_page_of(state.comparison, old_count, new_count);
    if (!old_leads) return page < old_of.size() ? old_of[page] : std::nullopt;
    // The table runs from new to old, so a leading old page is found by scanning it. If several
    // new pages name the same old page, the first one wins.
    for (std::size_t n = 0; n < old_of.size(); ++n)
        if (old_of[n] == page) return n;
    return std::nullopt;
}

std::string row_text(const quorvant_compare::Change& change) {
    switch (change.kind) {
    case ChangeKind::Inserted: return "+ " + quoted(change.new_side.text);
    case ChangeKind::Deleted: return "\u2212 " + quoted(change.old_side.text);
    // Leaves the switch for the shared return below, which shows both texts: "old" → "new".
    case ChangeKind::Replaced: break;
    }
    return quoted(change.old_side.text) + " \u2192 " + quoted(change.new_side.text);
}

// Draws the dialog for one frame. The candidates are rebuilt on each call while choice lives with
// the caller, and the outcome is reported through pending; the comparison itself is not started
// here.
void body(qt::Ui& ui, services::Tabs& tabs, std::optional<DocId>& choice,
          dialogs::Pending& pending) {
    auto& views = tabs.views();
    const auto current = tabs.active();
    // Without a valid active tab there is no new file to compare, so the dialog asks to be closed
    // before it draws anything.
    if (!current || *current >= views.size()) {
        pending.close = true;
        return;
    }
    const DocId active = views[*current].doc;
    struct Candidate {
        DocId doc;
        std::string name;
    };
    std::vector<Candidate> candidates;
    for (const auto& view : views) {
        // The test is on the document and not on the tab, so a second view of the active document
        // is not offered either.
        if (view.doc == active) continue;
        // A failed lookup and a null document both end up as nullptr and give no candidate.
        const auto* doc = tabs.session().find(view.doc).value_or(nullptr);
        if (!doc) continue;
        candidates.push_back({view.doc, doc->name});
    }
    const bool kept = choice && std::any_of(candidates.begin(), candidates.end(),
                                            [&](const Candidate& c) { return c.doc == *choice; });
    // The remembered document may no longer be among the candidates. The choice then falls back to
    // the first one, or stays empty when there are none, which disables the Compare button below.
    if (!kept) {
        choice.reset();
        if (!candidates.empty()) choice = candidates.front().doc;
    }
    std::string chosen_name;
    for (const auto& c : candidates) {
        if (choice && c.doc == *choice) {
            chosen_name = c.name;
            break;
        }
    }
    dialogs::parts::title(ui, i18n::t("Compare Files"), 18);
    ui.add_space(8);
    std::string new_name;
    if (const auto* doc = tabs.session().find(active).value_or(nullptr)) new_name = doc->name;
    ui.push_id("compare-files", [&](qt::Ui& grid) {
        grid.horizontal([&](qt::Ui& row) {
            const std::string_view caption = i18n::t("Old file:");
            row.label(caption);
            row.add_space(12);
            const std::string shown =
                candidates.empty() ? std::string(i18n::t("Open the older version first")) : chosen_name;
            const qt::Response r =
                morvo_ui::combo::ComboBox::with(kOldFileSalt, "")
                    .width(320)
                    .selected_text(shown)
                    .show_ui(row,
                             [&](qt::Ui& list) {
                                 for (std::size_t i = 0; i < candidates.size(); ++i) {
                                     // The ids come from the position and not from the name, so
                                     // two files with the same name remain separate entries.
                                     list.push_id(std::to_string(i), [&](qt::Ui& entry) {
                                         const bool on = choice && candidates[i].doc == *choice;
                                         if (!js_ui::choice_entry(entry, candidates[i].name, on)) return;
                                         choice = candidates[i].doc;
                                         // Uses row, the Ui in which the combo box was shown, and
                                         // not the entry's own Ui.
                                         js_ui::close_choices(row, kOldFileSalt);
                                     });
                                 }
                             })
                    .response;
            js_ui::labelled_by(row, r, caption);
        });
        grid.add_space(10);
        grid.horizontal([&](qt::Ui& row) {
            row.label(i18n::t("New file:"));
            row.add_space(12);
            widgets::wrapped_text(row, new_name, qt::LabelFont{13, "", true}, row.style().visuals.text,
                                  true);
        });
    });
    ui.add_space(4);
    ui.label_sized(i18n::t("Text is compared word by word; the differences are shown on the new file."),
                   11, ui.style().visuals.weak_text);
    ui.add_space(10);
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        bool compare = false;
        // The button needs a choice, so pending.compare is set only while choice holds a document.
        row.add_enabled_ui(choice.has_value(), [&](qt::Ui& inner) {
            compare = widgets::pill_button_marked(inner, i18n::t("Compare"), true, false).clicked();
        });
        // Compare sets both flags and Cancel only close, so the caller tells them apart by
        // pending.compare.
        if (compare) {
            pending.compare = true;
            pending.close = true;
        }
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
            pending.close = true;
        }
    });
}

// The state is only read here. What the user asks for is gathered in request and written to slot
// at the end, so a call in which nothing is used empties slot. At most one request leaves per
// call, the last one assigned.
void panel(qt::Ui& ui, const CompareState* state, DocId current, std::optional<Request>& slot,
           const theme::Tokens& tokens) {
    std::optional<Request> request;
    // A comparison belongs to its new file. While another document is current, the pane shows only
    // the hint and empties slot.
    if (!state || state->new_doc != current) {
        ui.label_sized(i18n::t("Compare this file with an older version: Compare files\u2026 in All tools."),
                       13, tokens.text_secondary.color());
        slot = request;
        return;
    }
    const auto& changes = state->comparison.changes;
    if (changes.empty()) ui.label(i18n::t("No differences in the text."));
    // One counter for each ChangeKind, indexed by its value; a kind added to the enum would need a
    // larger array here and a new entry in kLabels.
    std::array<std::size_t, 3> counts{};
    for (const auto& c : changes) ++counts[static_cast<std::size_t>(c.kind)];
    auto count_row = [&](std::size_t kind, std::size_t n) {
        ui.horizontal([&](qt::Ui& row) {
            const qt::Rect sw = row.allocate_space({10, 10});
            row.painter().rect_filled(sw, qt::CornerRadius::same(2), colour_of(kind));
            row.label(i18n::fmt("{n} {kind}", {{"n", std::to_string(n)}, {"kind", i18n::t(kLabels[kind])}}));
        });
    };
    // Rows appear as Replaced, Inserted, Deleted, Visual; the first argument picks the label and
    // the colour.
    count_row(2, counts[2]);
    count_row(0, counts[0]);
    count_row(1, counts[1]);
    // Counts the regions as found, including those shading() leaves out because they meet changed
    // text, so this number can exceed the regions seen on the page.
    count_row(3, state->visual.size());
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Show:"));
        // The boxes edit copies because the state is const. The request carries both flags, so
        // unticking Text while Visual is on sends Show{false, true}.
        bool text = state->show_text, visual = state->show_visual;
        const bool a = widgets::check_box(row, text, i18n::t("Text")).changed();
        const bool b = widgets::check_box(row, visual, i18n::t("Visual")).changed();
        if (a || b) request = Request{Request::Show{text, visual}};
    });
    ui.add_space(6);
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Side by side"), state->side_by_side, false).clicked())
            request = Request{Request::Layout{true}};
        if (widgets::pill_button_marked(row, i18n::t("New file only"), !state->side_by_side, false).clicked())
            request = Request{Request::Layout{false}};
    });
    ui.add_space(4);
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Mark as comments"), false, false).clicked())
            request = Request{Request::MarkAsComments{}};
        if (widgets::pill_button_marked(row, i18n::t("Report\u2026"), false, false).clicked())
            request = Request{Request::Report{}};
        if (widgets::pill_button_marked(row, i18n::t("Clear"), false, false).clicked())
            request = Request{Request::Clear{}};
    });
    ui.separator();
    if (state->show_text) {
        // The list stops at kMaxRows, while the counts above cover all the changes.
        const std::size_t n = std::min(changes.size(), kMaxRows);
        // The lower limit keeps the text width below positive in a very narrow pane: 40 - 12
        // leaves 28.
        const float width = std::max(ui.available_size().x, 40.0f);
        for (std::size_t i = 0; i < n; ++i) {
            const auto& c = changes[i];
            const std::size_t kind = static_cast<std::size_t>(c.kind);
            // The row's index is part of its id, which keeps hover and clicks of the rows apart.
            const qt::Id id = ui.id().with("compare-row").with(static_cast<std::uint64_t>(i));
            const qt::Rect r = ui.allocate_space({width, 34});
            const bool selected = state->selected == i;
            const qt::Response resp = ui.interact(r, id, qt::Sense{true, false, true});
            if (selected || resp.hovered) {
                ui.painter().rect_filled(r, qt::CornerRadius::same(4),
                                         selected ? tokens.accent_wash.color() : tokens.hover.color());
            }
            // The coloured bar is as high as the row, so its 34 must match the height allocated
            // above.
            ui.painter().rect_filled({r.min, {r.min.x + 4, r.min.y + 34}}, {}, colour_of(kind));
            // Pages are stored from zero and shown from one: page 0 reads "page 1". The number is
            // that of the new side, also for deleted text.
            const std::string heading = i18n::fmt(
                "{kind} \u00b7 page {p}",
                {{"kind", i18n::t(kLabels[kind])}, {"p", std::to_string(c.new_side.page + 1)}});
            widgets::paint_left(ui, r.min.x + 10, r.min.y + 9, heading, qt::LabelFont{11, "", false},
                                tokens.text_secondary.color(), r.width() - 12);
            const std::string text = row_text(c);
            widgets::paint_left(ui, r.min.x + 10, r.min.y + 25, text, qt::LabelFont{13, "", false},
                                tokens.text.color(), r.width() - 12);
            ui.access_node(resp, qt::Role::ListItem, text);
            // i is an index into comparison.changes, since the rows start at its first entry and
            // skip none.
            if (resp.clicked()) request = Request{Request::SelectDifference{i}};
        }
    }
    slot = request;
}

// Draws both files next to each other and keeps their scrolling together. The order matters: the
// pointer picks the leading half, the follower takes over its view settings, both halves are
// drawn, and only then are the offsets compared with those stored by the previous call. Both tab
// indexes must lie within tabs.views().
void compare_area(qt::Ui& ui, services::Tabs& tabs, std::optional<CompareState>& state,
                  std::size_t old_tab, std::size_t new_tab, const DocumentArea& area) {
    const qt::Rect avail = ui.max_rect();
    const float w = avail.width();
    // One unit is left for the divider: a width of 801 gives two halves of 400 with the line
    // between them. The lower limit keeps a half from having no width.
    const float half = std::max((w - 1) / 2, 1.0f);
    const qt::Rect left{avail.min, {avail.min.x + half, avail.max.y}};
    const qt::Rect right{{left.max.x + 1, avail.min.y}, {left.max.x + 1 + half, avail.max.y}};
    if (state) {
        // With the pointer outside both halves, or no pointer at all, the previous leader stays.
        if (const auto pos = ui.ctx().input().pointer.pos) {
            if (left.contains(*pos)) state->leading = 0;
            else if (right.contains(*pos)) state->leading = 1;
        }
    }
    canvas::DocView& old_view = tabs.views()[old_tab];
    canvas::DocView& new_view = tabs.views()[new_tab];
    // Without a state the new file leads.
    const bool old_leads = state && state->leading == 0;
    canvas::DocView& lead = old_leads ? old_view : new_view;
    canvas::DocView& follow = old_leads ? new_view : old_view;
    // Copied only on a difference, so that layout_dirty is not set again on each frame. This runs
    // before drawing, so both halves are drawn with the same settings.
    if (follow.zoom != lead.zoom || follow.fit != lead.fit || follow.layout != lead.layout ||
        follow.continuous != lead.continuous || follow.page_gaps != lead.page_gaps ||
        follow.rotation != lead.rotation) {
        follow.zoom = lead.zoom;
        follow.fit = lead.fit;
        follow.layout = lead.layout;
        follow.continuous = lead.continuous;
        follow.page_gaps = lead.page_gaps;
        follow.rotation = lead.rotation;
        follow.layout_dirty = true;
    }
    const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
    ui.painter().rect_filled({{left.max.x, avail.min.y}, {left.max.x + 1, avail.max.y}}, {},
                             tokens.divider.color());
    const std::array<std::pair<std::size_t, qt::Rect>, 2> halves{{{old_tab, left}, {new_tab, right}}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [tab, rect] = halves[i];
        const qt::Rect strip{rect.min, {rect.max.x, rect.min.y + 22}};
        ui.painter().rect_filled(strip, {}, tokens.panel_alt.color());
        std::string name;
        if (const auto* doc = tabs.document(tab)) name = doc->name;
        const std::string text = i18n::fmt(i == 0 ? i18n::t("Old file: {name}") : i18n::t("New file: {name}"),
                                           {{"name", name}});
        widgets::paint_left(ui, strip.min.x + 10, strip.min.y + 11, text, qt::LabelFont{12, "", false},
                            tokens.text.color(), strip.width() - 20);
        // The name strip takes the top 22 units and the document gets the rest. The child's id
        // includes i, which keeps the two halves distinct.
        const qt::Rect below{{rect.min.x, strip.max.y}, rect.max};
        qt::Ui child = ui.child_ui(below, qt::Flow::TopDown,
                                   ui.id().with("compare-half").with(static_cast<std::uint64_t>(i)));
        area(child, tab);
    }
    ui.advance(avail);
    if (!state) return;
    const std::array<float, 2> lead_now{static_cast<float>(lead.last_offset_x),
                                        static_cast<float>(lead.last_offset_y)};
    // scroll holds old x, old y, new x, new y, so the leader's pair starts at 0 or 2.
    const std::size_t lead_at = old_leads ? 0 : 2;
    const std::array<float, 2> lead_was{state->scroll[lead_at], state->scroll[lead_at + 1]};
    const std::array<float, 2> other_now{static_cast<float>(follow.last_offset_x),
                                         static_cast<float>(follow.last_offset_y)};
    const auto dist = [](std::array<float, 2> a, std::array<float, 2> b) {
        return std::hypot(a[0] - b[0], a[1] - b[1]);
    };
    // Only a movement of the leader by more than half a unit moves the follower; smaller
    // differences count as standing still.
    if (dist(lead_now, lead_was) > 0.5f) {
        // The page at the top of the leading half, and how far it is scrolled past.
        std::optional<std::pair<std::size_t, float>> top;
        for (const auto& [page, rect] : lead.placed) {
            // Takes the first placed page that ends below the top of the viewport. Pages without
            // height are passed over because the height is the divisor below.
            if (rect.max.y <= lead.viewport.min.y || rect.height() <= 0) continue;
            // A page from -50 to 150 with the viewport's top at 0 gives 50 / 200 = 0.25. A page
            // that starts below the top gives a negative value, clamped to 0.
            top = {static_cast<std::size_t>(page),
                   std::clamp((lead.viewport.min.y - rect.min.y) / rect.height(), 0.0f, 1.0f)};
            break;
        }
        const auto other = top ? beside(*state, old_leads, top->first, old_view.page_count,
                                        new_view.page_count)
                               : std::nullopt;
        if (!top || other == top->first) {
            // The same page on both sides: the same offset.
            if (dist(other_now, lead_now) > 0.5f) {
                // Reached only when the two offsets differ, so a follower already in place causes
                // no further repaint.
                follow.requested_offset =
                    std::pair<double, double>{lead.last_offset_x, lead.last_offset_y};
                ui.ctx().request_repaint();
            }
        } else if (other) {
            // Pages inserted or deleted before it: the page that shows it, as far scrolled.
            const canvas::ScrollTo to{static_cast<canvas::PageIndex>(*other), top->second};
            // Asks again only if the target changed. When the leading page has no counterpart
            // neither branch runs, and the follower stays where it is.
            if (follow.scroll_to != to) {
                follow.scroll_to = to;
                ui.ctx().request_repaint();
            }
        }
    }
    // Both pairs are stored on each call with a state, also when nothing moved. When the pointer
    // changes the leader, the new leader is thus measured against its own last offset and does not
    // appear to have jumped.
    state->scroll = {static_cast<float>(old_view.last_offset_x), static_cast<float>(old_view.last_offset_y),
                     static_cast<float>(new_view.last_offset_x), static_cast<float>(new_view.last_offset_y)};
}

}  // namespace quorvant_ui::workflows::compare_ui
