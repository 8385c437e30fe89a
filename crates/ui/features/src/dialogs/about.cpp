// The About dialog's three tabs.

#include "quorvant_ui/dialogs/about.hpp"

#include "morvo_ui/combo.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/build_info.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/credits.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quorvant_ui::dialogs::about {
namespace {

namespace qt = quorvant_toolkit;
namespace cr = credits;

// Both ids hang from the root id, not from the Ui being drawn, so the chosen tab and the credits
// view are found again whatever container the dialog draws them in.
qt::Id tab_id() { return qt::Id::root().with("about_tab"); }
qt::Id view_id() { return qt::Id::root().with("credits_view"); }

// A short upright rule between groups of a row of controls, as tall as one control: a
// separator in a row would take the whole height the dialog offers and stretch it.
void rule(qt::Ui& row, const theme::Tokens& t) {
    const float h = row.style().spacing.interact_height;
    const qt::Rect r = row.allocate_space({9, h});
    // Rounding and then adding a half keeps a line one unit wide inside a single column: a centre
    // of 104.3 gives 104.5, so the line covers 104 to 105 instead of straddling two columns.
    const float x = std::round(r.center().x) + 0.5f;
    row.painter().line({x, r.min.y + 3}, {x, r.max.y - 3}, {1, t.divider.color()});
}

// Rows of text in columns as wide as their widest cell, every second row on a faint band;
// the first row is the header, in the semibold face.
void striped_grid(qt::Ui& ui, const theme::Tokens& t, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) return;
    qt::Context& ctx = ui.ctx();
    const qt::LabelFont body = widgets::kit::font("", 13),
                        head = widgets::kit::font("semibold", 13);
    constexpr float kPad = 8, kRowH = 24;
    // The widths grow as longer rows turn up, so rows may differ in length, and a short one just
    // leaves its last columns blank. Row 0 is measured in the semibold face because it is drawn in
    // it; measured in the body face, a wide heading could overrun its column.
    std::vector<float> widths;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (widths.size() <= c) widths.push_back(0);
            widths[c] = std::max(widths[c], widgets::text_width(ctx, rows[r][c], r == 0 ? head : body));
        }
    }
    // Each column takes its text width plus padding on both sides: text widths of 40 and 60 give
    // 56 + 76 = 132. The second loop advances x by the same sums, so the cells exactly fill the
    // allocated line.
    float total = 0;
    for (float w : widths) total += w + 2 * kPad;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const qt::Rect line = ui.allocate_space({total, kRowH});
        // The bands fall on rows 2, 4, 6 and so on; the test for r > 0 keeps the header plain. The
        // band is painted before the cells so that the text lies on top of it.
        if (r % 2 == 0 && r > 0) ui.painter().rect_filled(line, qt::CornerRadius::same(3), t.sunken.color());
        float x = line.min.x;
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const qt::Rect cell = qt::Rect::from_min_size({x, line.min.y}, {widths[c] + 2 * kPad, kRowH});
            // This child only reserves the cell and gives it an accessible label. The visible text
            // is painted separately below, so both must use the same string.
            ui.put(cell, [&](qt::Ui& u) {
                const qt::Response at = u.allocate({cell.width(), kRowH}, qt::Sense::hover());
                u.access_node(at, qt::Role::Label, rows[r][c]);
            });
            widgets::row_text(ui, rows[r][c], r == 0 ? head : body, t.text.color(), x + kPad,
                              line.center().y, widths[c] + 1);
            x += widths[c] + 2 * kPad;
        }
    }
}

// Reports a click even on the choice that is already selected; the callers only assign the same
// value again, so that changes nothing.
bool selectable(qt::Ui& ui, bool selected, std::string_view text) {
    return ui.button(text, selected ? qt::ButtonClass::Primary : qt::ButtonClass::Normal).clicked();
}

void about_tab(qt::Ui& ui, const theme::Tokens& t) {
    ui.horizontal([&](qt::Ui& row) {
        widgets::kestrelon_mark(row, 48);
        row.vertical([&](qt::Ui& names) {
            parts::title(names, "Kestrelon PDF", 22);
            const std::string v(quorvant_engine::build_info::version);
            // The number is filled in after translation, so a translated text can put {v} wherever
            // its word order needs it.
            names.label(i18n::fmt(i18n::t("Version {v}"), {{"v", v}}));
        });
    });
    ui.add_space(8);
    widgets::maker_credit(ui, 13);
    ui.add_space(6);
    parts::wrapped(ui,
                   i18n::t("A clean-room, open-source PDF application for reading, editing, "
                           "filling, signing and organizing documents on your own computer. "
                           "Licence: AGPL-3.0-or-later."),
                   t.text.color());
    // Component names and licences are not translated.
    parts::wrapped(ui,
                   "Pages are drawn by MuPDF (AGPL-3.0-or-later). The window runs on SDL2 (zlib) and "
                   "Dear ImGui (MIT), with text by FreeType (FTL), HarfBuzz (MIT) and ICU "
                   "(Unicode). Icons from Lucide (ISC). Fonts: Inter and Dancing Script "
                   "(OFL-1.1), with Noto and IPAex faces for other scripts (OFL-1.1, IPA).",
                   t.text_secondary.color());
    ui.add_space(6);
}

// name_shown is the index of the mode picked in contributors_tab: 0 for username, 1 for display
// name, 2 for real name.
void name_link(qt::Ui& ui, const cr::Contributor& c, std::uint8_t name_shown,
               const theme::Tokens& t) {
    const std::string name = cr::shown_name(c, name_shown);
    qt::Response r = ui.label_sized(name, 13, t.accent_strong.color());
    ui.access_node(r, qt::Role::Link, name);
    qt::tooltip(ui, r, c.summary());
    // No profile address prefix is known for this build, so a name links nowhere.
}

void contributors_tab(qt::Ui& ui, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    // The controls work on this local copy, the list below is drawn from it, and it is stored
    // again at the end. A change that skips that last store is lost with the pass.
    cr::View view = ctx.memory().get_temp_or<cr::View>(view_id(), cr::View{});
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Show"));
        const std::string_view modes[3] = {"Username", "Display name", "Real name"};
        for (std::uint8_t i = 0; i < 3; ++i)
            if (selectable(row, view.name_shown == i, i18n::t(modes[i]))) view.name_shown = i;
        rule(row, t);
        row.label(i18n::t("Sort"));
        // The remainder keeps the lookup inside the ten sort keys: a stored key of 12 would show
        // entry 2 instead of reading past the table.
        morvo_ui::combo::ComboBox::with("credits_sort", "")
            .selected_text(i18n::t(cr::kSortKeys[view.sort_key % 10].combo))
            .show_ui(row, [&](qt::Ui& list) {
                for (std::uint8_t k = 0; k < 10; ++k) {
                    if (list.button(i18n::t(cr::kSortKeys[k].combo), qt::ButtonClass::Frameless)
                            .clicked())
                        cr::choose_key(view, k);
                }
            });
        // Direction 1 shows the upward triangle and any other value the downward one. The glyph is
        // chosen before the click is handled, so it turns over one pass after the order does.
        qt::Response flip = row.button(view.direction == 1 ? "\u25B2" : "\u25BC");
        qt::tooltip(row, flip, i18n::t("Reverse the order"));
        if (flip.clicked()) view.direction = view.direction == 1 ? 0 : 1;
        rule(row, t);
        if (selectable(row, view.layout == 0, i18n::t("Grab bag"))) view.layout = 0;
        if (selectable(row, view.layout == 1, i18n::t("Table"))) view.layout = 1;
    });
    // Sorting comes after the controls, so a new key or direction chosen there already orders the
    // list in this pass.
    const auto people = cr::contributors();
    const auto order = cr::sorted(people, view);
    const std::string n = fmt::format("{}", people.size());
    const std::string c = cr::group(cr::total_commits(people));
    ui.label_sized(i18n::fmt(i18n::t("{n} contributors \u00B7 {c} commits"), {{"n", n}, {"c", c}}),
                   13, t.text_secondary.color());
    ui.separator();
    qt::ScrollOptions o;
    o.id = qt::Id::root().with("credits_list");
    o.max_height = 380;
    qt::scroll_area(ui, o, [&](qt::Ui& list) {
        // This return, like the one after the grab bag, leaves only the lambda, so the view is
        // still stored below.
        if (order.empty()) {
            list.label(i18n::t("No contributor data was built into this copy."));
            return;
        }
        if (view.layout == 0) {
            list.horizontal([&](qt::Ui& flow) {
                for (std::size_t i = 0; i < order.size(); ++i) {
                    // The position serves as the id, so two people shown under the same name still
                    // get separate ids.
                    flow.push_id(std::to_string(i), [&](qt::Ui& one) {
                        if (i > 0) one.label_sized("\u00B7", 13, t.text_muted.color());
                        name_link(one, *order[i], view.name_shown, t);
                    });
                }
            });
            return;
        }
        // The headings come from kSortKeys in index order, so the ten cells of each row below must
        // keep that same order: the name, four counts, the net lines, two binary counts and two
        // dates.
        list.horizontal([&](qt::Ui& head) {
            for (std::uint8_t k = 0; k < 10; ++k) {
                std::string text(i18n::t(cr::kSortKeys[k].header));
                if (k == view.sort_key) text += view.direction == 1 ? " \u25B2" : " \u25BC";
                qt::Response r = head.button(text, qt::ButtonClass::Frameless);
                qt::tooltip(head, r, i18n::t(cr::kSortKeys[k].combo));
                // Clicking the current column reverses it and clicking another one selects it. The
                // order was computed before this point, so the rows follow from the next pass on.
                if (r.clicked()) {
                    if (k == view.sort_key) view.direction = view.direction == 1 ? 0 : 1;
                    else cr::choose_key(view, k);
                }
            }
        });
        for (std::size_t i = 0; i < order.size(); ++i) {
            const cr::Contributor& p = *order[i];
            list.push_id(std::to_string(i), [&](qt::Ui& line) {
                line.horizontal([&](qt::Ui& row) {
                    name_link(row, p, view.name_shown, t);
                    for (const std::uint64_t v : {p.prs, p.commits, p.added, p.deleted})
                        row.label(cr::group(v));
                    // The difference is taken in signed 128-bit numbers because the counts are
                    // unsigned: 5 added and 8 deleted give -3, where unsigned 64-bit subtraction
                    // would wrap to a huge value. The wider type also holds the difference of any
                    // two 64-bit counts.
                    row.label(cr::signed_group(static_cast<cr::Int128>(p.added) -
                                               static_cast<cr::Int128>(p.deleted)));
                    row.label(cr::group(p.bin_added));
                    row.label(cr::group(p.bin_deleted));
                    row.label(cr::date_text(p.first));
                    row.label(cr::date_text(p.last));
                });
            });
        }
    });
    ctx.memory().insert_temp<cr::View>(view_id(), view);
}

void models_tab(qt::Ui& ui, const theme::Tokens& t) {
    const auto models = cr::models();
    // Both sums are the same for every row, so they are computed once, ahead of the loop that
    // passes them to share.
    const std::uint64_t total = cr::total_commits(cr::contributors());
    const std::uint64_t handed = cr::model_commits(models);
    std::vector<std::vector<std::string>> rows;
    // The header has to be the first row, since striped_grid sets row 0 in semibold and without a
    // band. With no models the grid still shows the headings.
    rows.emplace_back();
    for (std::string_view h :
         {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\u2212"})
        rows.back().emplace_back(i18n::t(h));
    for (const auto& m : models) {
        // The six cells follow the order of the headings above; lines added and deleted share the
        // last one.
        rows.push_back({std::string(m.company), std::string(m.model), std::string(m.version),
                        cr::group(m.commits), cr::share(m.commits, total, handed),
                        "+" + cr::group(m.added) + " / \u2212" + cr::group(m.deleted)});
    }
    qt::ScrollOptions o;
    o.id = qt::Id::root().with("credits_models");
    o.max_height = 380;
    qt::scroll_area(ui, o, [&](qt::Ui& grid) { striped_grid(grid, t, rows); });
}

}  // namespace

// The tab row is handled before the content, so a click shows the new tab's content in the same
// pass. The result is true on every call.
bool body(qt::Ui& ui) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    auto tab = ctx.memory().get_temp_or<std::uint8_t>(tab_id(), 0);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view names[3] = {"About", "Contributors", "Models"};
        for (std::uint8_t i = 0; i < 3; ++i)
            if (widgets::mode_tab(row, i18n::t(names[i]), tab == i).clicked()) tab = i;
    });
    // Stored under the same type as it is read with above, std::uint8_t; the two must change
    // together.
    ctx.memory().insert_temp<std::uint8_t>(tab_id(), tab);
    ui.separator();
    switch (tab) {
    case 1: contributors_tab(ui, t); break;
    case 2: models_tab(ui, t); break;
    // Takes tab 0, which is also the starting value, and any stored number without a case of its
    // own.
    default: about_tab(ui, t); break;
    }
    return true;
}

}  // namespace quorvant_ui::dialogs::about
