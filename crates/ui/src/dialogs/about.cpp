// The About dialog's three tabs.

#include "quorvant_ui/dialogs/about.hpp"

#include "morvo_ui/combo.hpp"
#include "prompt_parts.hpp"
#include "quorvant_engine/build_info.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/credits.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>

namespace quorvant_ui::dialogs::about {
namespace {

namespace qt = quorvant_toolkit;
namespace cr = credits;

// Both ids hang off the root and not off the current Ui, so the stored tab and view are found
// again whatever layout surrounds the dialog.
qt::Id tab_id() { return qt::Id::root().with("about_tab"); }
qt::Id view_id() { return qt::Id::root().with("credits_view"); }

// Only reports the click; the caller has to change the selection itself.
bool selectable(qt::Ui& ui, bool selected, std::string_view text) {
    return ui.button(text, selected ? qt::ButtonClass::Primary : qt::ButtonClass::Normal).clicked();
}

void about_tab(qt::Ui& ui, const theme::Tokens& t) {
    ui.horizontal([&](qt::Ui& row) {
        widgets::kestrelon_mark(row, 48);
        row.vertical([&](qt::Ui& names) {
            parts::title(names, "Kestrelon PDF", 22);
            const std::string v(quorvant_engine::build_info::version);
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

// The accessible name is the same string as the drawn one, so both follow the name form chosen in
// the contributors tab.
void name_link(qt::Ui& ui, const cr::Contributor& c, std::uint8_t name_shown,
               const theme::Tokens& t) {
    const std::string name = cr::shown_name(c, name_shown);
    qt::Response r = ui.label_sized(name, 13, t.accent_strong.color());
    ui.access_node(r, qt::Role::Link, name);
    qt::tooltip(ui, r, c.summary());
    // No profile address prefix is known for this build, so a name links nowhere.
}

// Works on a copy of the stored view: the controls change the copy, the list is drawn from it in
// the same frame, and the last statement stores it for the next one.
void contributors_tab(qt::Ui& ui, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    cr::View view = ctx.memory().get_temp_or<cr::View>(view_id(), cr::View{});
    ui.horizontal([&](qt::Ui& row) {
        row.label(i18n::t("Show"));
        // The position in this array is the value kept in name_shown and passed on to shown_name,
        // so reordering the texts changes what a stored value selects.
        const std::string_view modes[3] = {"Username", "Display name", "Real name"};
        for (std::uint8_t i = 0; i < 3; ++i)
            if (selectable(row, view.name_shown == i, i18n::t(modes[i]))) view.name_shown = i;
        row.separator();
        row.label(i18n::t("Sort"));
        // The remainder keeps the lookup within the ten keys used here; a stored 12 would show the
        // text of key 2.
        morvo_ui::combo::ComboBox::with("credits_sort", "")
            .selected_text(i18n::t(cr::kSortKeys[view.sort_key % 10].combo))
            .show_ui(row, [&](qt::Ui& list) {
                for (std::uint8_t k = 0; k < 10; ++k) {
                    if (list.button(i18n::t(cr::kSortKeys[k].combo), qt::ButtonClass::Frameless)
                            .clicked())
                        cr::choose_key(view, k);
                }
            });
        // A direction of 1 shows the upward triangle. Flipping turns 1 into 0 and everything else
        // into 1.
        qt::Response flip = row.button(view.direction == 1 ? "\u25B2" : "\u25BC");
        qt::tooltip(row, flip, i18n::t("Reverse the order"));
        if (flip.clicked()) view.direction = view.direction == 1 ? 0 : 1;
        row.separator();
        if (selectable(row, view.layout == 0, i18n::t("Grab bag"))) view.layout = 0;
        if (selectable(row, view.layout == 1, i18n::t("Table"))) view.layout = 1;
    });
    // Sorting comes after the controls above, so a key or direction changed there already applies
    // to this frame's list.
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
        // The returns in this lambda leave only the lambda, so the view is still stored at the end
        // of the function.
        if (order.empty()) {
            list.label(i18n::t("No contributor data was built into this copy."));
            return;
        }
        if (view.layout == 0) {
            list.horizontal([&](qt::Ui& flow) {
                for (std::size_t i = 0; i < order.size(); ++i) {
                    // Two contributors may show the same name, so the position in the list gives
                    // each one its own id scope.
                    flow.push_id(std::to_string(i), [&](qt::Ui& one) {
                        if (i > 0) one.label_sized("\u00B7", 13, t.text_muted.color());
                        name_link(one, *order[i], view.name_shown, t);
                    });
                }
            });
            return;
        }
        // A click on the current sort column reverses the order, while one on another column goes
        // through choose_key. The rows below use the order computed before the click, so they are
        // rearranged in the next frame.
        list.horizontal([&](qt::Ui& head) {
            for (std::uint8_t k = 0; k < 10; ++k) {
                std::string text(i18n::t(cr::kSortKeys[k].header));
                if (k == view.sort_key) text += view.direction == 1 ? " \u25B2" : " \u25BC";
                qt::Response r = head.button(text, qt::ButtonClass::Frameless);
                qt::tooltip(head, r, i18n::t(cr::kSortKeys[k].combo));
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
                    // Together with the name, a row has ten cells: these four, the net lines, two
                    // binary counts and two dates. They stand under the ten headers taken from
                    // kSortKeys, so a change in the order of the keys needs the same change here.
                    for (const std::uint64_t v : {p.prs, p.commits, p.added, p.deleted})
                        row.label(cr::group(v));
                    // Widened before subtracting, because unsigned 64-bit values would wrap: 3
                    // added and 5 deleted must give -2, not a number near 2^64.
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
    // Has to come after the scroll area, since a click on a table header changes the view too.
    ctx.memory().insert_temp<cr::View>(view_id(), view);
}

void models_tab(qt::Ui& ui) {
    const auto rows = cr::models();
    // The total is summed over the contributors and the handed count over the model rows. Both go
    // to share with each row's own commits to make the percentage text.
    const std::uint64_t total = cr::total_commits(cr::contributors());
    const std::uint64_t handed = cr::model_commits(rows);
    qt::ScrollOptions o;
    o.id = qt::Id::root().with("credits_models");
    o.max_height = 380;
    qt::scroll_area(ui, o, [&](qt::Ui& grid) {
        grid.horizontal([&](qt::Ui& head) {
            for (std::string_view h : {"Company", "Model", "Version", "Commits",
                                       "% of all commits", "Lines +/\u2212"})
                head.label_sized(i18n::t(h), 13, theme::Tokens::get(head.ctx()).text.color());
        });
        // The six cells of a row follow the order of the headings above; without rows only the
        // headings are drawn.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& m = rows[i];
            grid.push_id(std::to_string(i), [&](qt::Ui& row) {
                row.horizontal([&](qt::Ui& r) {
                    r.label(m.company);
                    r.label(m.model);
                    r.label(m.version);
                    r.label(cr::group(m.commits));
                    r.label(cr::share(m.commits, total, handed));
                    r.label("+" + cr::group(m.added) + " / \u2212" + cr::group(m.deleted));
                });
            });
        }
    });
}

}  // namespace

// Draws the tab bar, stores the choice and then draws the chosen tab, so a click switches the
// content within the same frame.
bool body(qt::Ui& ui) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    auto tab = ctx.memory().get_temp_or<std::uint8_t>(tab_id(), 0);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view names[3] = {"About", "Contributors", "Models"};
        // The selected state is passed before the click is known, so a newly clicked tab is
        // highlighted only from the next frame on.
        for (std::uint8_t i = 0; i < 3; ++i)
            if (widgets::mode_tab(row, i18n::t(names[i]), tab == i).clicked()) tab = i;
    });
    ctx.memory().insert_temp<std::uint8_t>(tab_id(), tab);
    ui.separator();
    // The default covers tab 0 and would also catch a stored number that has no tab.
    switch (tab) {
    case 1: contributors_tab(ui, t); break;
    case 2: models_tab(ui); break;
    default: about_tab(ui, t); break;
    }
    return true;
}

}  // namespace quorvant_ui::dialogs::about
