// The "Organize pages" panel: header, the page chooser with its presets, the page operations
// (disabled as a group without the assembly permission) and the rows of the page commands.
// Every click becomes one action for the host; a later click in the same frame replaces it.

#include "quorvant_ui/panels/organize_panel.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/page_selection_ui.hpp"
#include "quorvant_ui/panels/tools.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::organize_panel {
namespace {

namespace qt = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace pa = canvas::page_action;
namespace ps = page_selection_ui;
using PageIndex = std::uint64_t;

constexpr float kRowHeight = 34;
constexpr float kOpButton = 34;

// Rounds to the nearest whole value and clamps before the cast, since converting an out-of-range
// float to an integer type is undefined: 127.6 gives 128, 300 gives 255 and -3 gives 0.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// The row's wash: the hover colour by the hover amount, then towards the pressed colour by the
// press amount, per channel and alpha.
theme::Rgba row_wash(const theme::Tokens& t, float h, float p) {
    // Alpha is scaled along with the colour, so a row with no hover and no press ends up fully
    // transparent and row() paints nothing for it.
    const theme::Rgba c1{channel(t.hover.r * h), channel(t.hover.g * h), channel(t.hover.b * h),
                         channel(t.hover.a * h)};
    // Linear blend by the press amount: pressed 200 over base 100 with p = 0.25 gives 50 + 75 =
    // 125.
    auto mix = [&](std::uint8_t pressed, std::uint8_t base) { return channel(pressed * p + base * (1 - p)); };
    return {mix(t.pressed.r, c1.r), mix(t.pressed.g, c1.g), mix(t.pressed.b, c1.b), mix(t.pressed.a, c1.a)};
}

// Wraps one engine edit in a shared, heap-held Edit, so the action carries a pointer and host()
// can pass it to the view as the pending edit.
OrganizeAction edit_action(ed::Variant value) {
    auto e = std::make_shared<ed::Edit>();
    e->value = std::move(value);
    return OrganizeAction{OrganizeAction::Edit{std::move(e)}};
}
// The argument part stays empty. host() copies it along with the action code, so arguments left in
// the view by an earlier request are overwritten.
OrganizeAction request(std::uint8_t action) { return OrganizeAction{OrganizeAction::Request{action, {}}}; }
// Copies the id into a string, so the action does not depend on the lifetime of the text it was
// built from.
OrganizeAction command(std::string_view id) { return OrganizeAction{OrganizeAction::Command{std::string(id)}}; }

// The zero-based pages an operation acts on: the selection, or the current page when nothing is
// selected. The result is never empty, and operations() relies on that when it calls back().
std::vector<PageIndex> effective(const canvas::DocView& v) {
    if (v.selected_pages.empty()) return {v.page};
    return {v.selected_pages.begin(), v.selected_pages.end()};
}

// The chooser for one frame: follows the selection, takes Escape, draws the row and applies
// what it reports.
void chooser(qt::Ui& ui, const PanelInput& in) {
    canvas::DocView& v = in.view;
    qt::Context& ctx = ui.ctx();
    // The typed text, the error and the last selection seen live in the context's memory per
    // document, so they outlast the frame and switching tabs does not mix them.
    ps::PageSelectionInput& pr = ps::page_range(ctx, v.doc);
    auto from_selection = [&] {
        // Remembering the selection next to the text is what lets the comparison below detect a
        // foreign change. While the two match, half-typed text is left alone; once they differ,
        // the text is rebuilt and any error dropped.
        pr.pages = v.selected_pages;
        pr.text = ps::formatted(std::vector<PageIndex>(pr.pages.begin(), pr.pages.end()));
        pr.error.reset();
    };
    // 1. Another view changed the selection: the field shows it, typed text or not.
    if (pr.pages != v.selected_pages) from_selection();
    // 2.–3. The field's identity, and Escape while it holds the keyboard.
    const qt::Id field = ui.id().with("organize-page-range");
    // Escape is handled before the row is drawn, because drawing reports a lost focus as a
    // submission. Passing this flag to show() suppresses that, so leaving with Escape does not
    // apply the typed range.
    bool escaped = false;
    qt::InputState& input = ctx.input();
    if (ps::field_has_focus(ctx, field) && input.key_pressed(qt::Key::Escape) && input.modifiers == qt::Modifiers::none()) {
        (void)input.consume_key(input.modifiers, qt::Key::Escape);
        ps::field_give_up_focus(ctx, field);
        escaped = true;
    }
    // 4. The row; the presets work on the inspected pages.
    const quorvant_render::inspect::DocInfo& info = in.info;
    // Returns a function rather than a list, so the page vector is built when a preset is picked
    // and not on every frame. It refers to the document info, which has to outlive the call to
    // show().
    auto filtered = [&info](std::uint8_t parity, std::uint8_t orientation) {
        return [&info, parity, orientation] {
            std::vector<PageIndex> all(info.pages.size());
            for (PageIndex i = 0; i < all.size(); ++i) all[i] = i;
            return quorvant_engine::page_filter::filter_pages(info, all, parity, orientation);
        };
    };
    // The labels are in English here and show() translates them. "None" has no function, which
    // show() turns into an empty page list, and choosing that clears the selection.
    const ps::Choice choices[] = {
        {"All pages", filtered(0, 0)},       {"Even pages", filtered(1, 0)},
        {"Odd pages", filtered(2, 0)},       {"Landscape pages", filtered(0, 1)},
        {"Portrait pages", filtered(0, 2)},  {"None", {}},
    };
    const ps::PageSelectionInput::Shown shown = pr.show(ui, field, v.page, choices, escaped);
    // 5. What the row reported.
    auto choose = [&](const std::vector<PageIndex>& pages) {
        // The field is refilled from the view after the change, not from the list passed in.
        // Typing "3,1-2" parses to indices 0, 1, 2, which is written back as "1-3".
        v.select_pages(pages);
        from_selection();
    };
    // A preset comes first: clicking the menu can also take the focus from the field, so the same
    // frame may report a submission of the old text, which must not override the pick.
    if (shown.picked) {
        choose(*shown.picked);
    } else if (escaped) {
        // Throws away what was typed and shows the current selection again.
        from_selection();
    } else if (shown.submitted) {
        // Blank text parses to an empty list, so submitting it clears the selection and the
        // operations fall back to the current page.
        auto parsed = ps::parse(pr.text, info.pages.size());
        if (parsed) {
            choose(*parsed);
        } else {
            // On a parse error the selection and the typed text both stay, so the entry can be
            // corrected. The message is stored with the field and is drawn in later frames until
            // the text is next refilled from the selection.
            pr.error = parsed.error().said(i18n::t);
        }
    }
    if (pr.error) {
        const theme::Tokens t = theme::Tokens::get(ctx);
        widgets::wrapped_text(ui, *pr.error, qt::LabelFont{}, t.text.color(), false);
    }
}

void operations(qt::Ui& ui, const PanelInput& in, const theme::Tokens& t, std::optional<OrganizeAction>& act) {
    const canvas::DocView& v = in.view;
    const std::uint64_t count = in.info.pages.size();
    const std::vector<PageIndex> sel = effective(v);
    // Each edit gets its own copy of this list, so an edit applied later does not depend on what
    // the selection has become by then.
    const ed::Pages pages(sel.begin(), sel.end());
    // Table A: four icon buttons, 6 points apart.
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({6, row.spacing().y});
        if (widgets::icons::button(row, "rotate-ccw", false, i18n::t("Rotate counterclockwise"), kOpButton).clicked())
            act = edit_action(ed::RotatePages{pages, -90});
        if (widgets::icons::button(row, "rotate-cw", false, i18n::t("Rotate clockwise"), kOpButton).clicked())
            act = edit_action(ed::RotatePages{pages, 90});
        bool del = false;
        // Deleting needs at least one page to remain: with 5 pages, 4 selected can be deleted and
        // 5 cannot. In a one-page document the current page is already the whole document, so the
        // button is disabled there too.
        row.add_enabled_ui(sel.size() < count, [&](qt::Ui& u) {
            del = widgets::icons::button(u, "trash-2", false, i18n::t("Delete pages (Delete)"), kOpButton).clicked();
        });
        if (del && sel.size() < count) act = edit_action(ed::DeletePages{pages});
        if (widgets::icons::button(row, "file-output", false, i18n::t("Extract pages to a new document"), kOpButton)
                .clicked())
            act = request(pa::kExtract);
    });
    ui.add_space(2);
    // Table B's rows of the group; Insert opens its menu to the right of the row.
    const qt::Response insert = row(ui, t, "file-plus-2", i18n::t("Insert"), false, true);
    const qt::Id menu_id = ui.id().with("organize-insert-menu");
    // A second click on the row closes the menu again.
    if (insert.clicked()) ui.ctx().toggle_popup(menu_id);
    qt::PopupOptions po;
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.pos = qt::Vec2{insert.rect.max.x + 6, insert.rect.min.y};
    po.min_width = 240;
    qt::popup(ui, menu_id, insert, po, [&](qt::Ui& m) {
        if (qt::menu_item(m, i18n::t("Insert a blank page after the selection")).clicked()) {
            // The blank page goes in behind the last entry of the list and takes that page's size.
            // With indices 1 and 2 selected the anchor is 2, and the new page gets index 3.
            const PageIndex anchor = sel.back();
            const auto [w, h] = blank_page_size(in.info, anchor);
            act = edit_action(ed::InsertBlankPage{anchor + 1, w, h});
        }
        if (qt::menu_item(m, i18n::t("Insert pages from a file\u2026")).clicked()) act = request(pa::kInsertFiles);
        if (qt::menu_item(m, i18n::t("Duplicate pages")).clicked()) act = command("page.duplicate");
    });
    if (row(ui, t, "replace", i18n::t("Replace"), false, false).clicked()) act = request(pa::kReplacePages);
    if (row(ui, t, "scissors", i18n::t("Split"), false, false).clicked()) act = request(pa::kSplit);
}

// The rows below the group, which the assembly permission does not govern.
void page_rows(qt::Ui& ui, const theme::Tokens& t, std::optional<OrganizeAction>& act) {
    // One row of the table. A planned row has an empty command, and the click test below skips
    // planned rows, so an empty id is never sent.
    struct Row {
        std::string_view icon, label, command;
        bool planned;
        bool divider_after;
    };
    static constexpr Row kRows[] = {
        {"hash", "Bates numbering", "edit.bates", false, true},
        {"square-dashed-mouse-pointer", "Set page boxes", "page.boxes", false, false},
        {"crop", "Crop pages", "page.crop", false, false},
        {"presentation", "Page transitions", "", true, false},
        {"file-text", "Page templates", "", true, false},
        {"printer", "Print pages", "print.dialog", false, true},
        {"tag", "Page labels", "page.number", false, false},
        {"info", "Page properties", "", true, false},
    };
    for (const Row& r : kRows) {
        // The translated label is also part of the row's id, so labels under the same parent have
        // to differ.
        if (row(ui, t, r.icon, i18n::t(r.label), r.planned, false).clicked() && !r.planned)
            act = command(r.command);
        if (r.divider_after) divider(ui, t.border);
    }
}

}  // namespace

// Width and height for a new page, taken from the visible box of the anchor page. An index past
// the end, as in an empty document, gives the fixed size instead of reading outside the list.
std::pair<float, float> blank_page_size(const quorvant_render::inspect::DocInfo& info, std::uint64_t anchor) {
    if (anchor >= info.pages.size()) return {612, 792};
    const auto& b = info.pages[anchor].visible_box;
    auto side = [](float a, float z) {
        // The absolute difference accepts corners in either order: 600 to 0 is 600 wide, like 0 to
        // 600. A zero side or one that is not finite becomes 1, so the page always has a positive
        // size.
        const float d = std::abs(z - a);
        return std::isfinite(d) ? std::max(d, 1.0f) : 1.0f;
    };
    return {side(b.x0, b.x1), side(b.y0, b.y1)};
}

// Draws one full-width row and returns its response; the caller decides what a click means. The
// flyout flag adds the corner mark and reserves room for it.
qt::Response row(qt::Ui& ui, const theme::Tokens& t, std::string_view icon, std::string_view label, bool planned,
                 bool flyout) {
    // 1.–2.
    const bool interactive = !planned && ui.is_enabled();
    const qt::Id id = ui.id().with("organize-row").with(label);
    const qt::Response r = ui.allocate_with_id(id, {ui.available_size().x, kRowHeight},
                                               interactive ? qt::Sense::clicks() : qt::Sense::hover());
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, label);
    node.disabled = !interactive;
    // 3.–4.
    const theme::Press press = theme::Press::track(ui, r);
    // Held at zero for inactive rows, so their icon and label do not move. On active rows both
    // shift down by this amount while pressed.
    const float p = interactive ? press.press : 0.0f;
    const qt::Painter painter = ui.painter();
    if (interactive) {
        const theme::Rgba wash = row_wash(t, press.hover, p);
        if (wash.a != 0) painter.rect_filled(r.rect, qt::CornerRadius::same(6), wash.color());
    }
    // 5.–7.
    const qt::Color colour = interactive ? t.text.color() : t.text_muted.color();
    // An 18-point icon in a 34-point row leaves 8 above and below. The label starts at 34, which
    // is 10 past the icon's right edge.
    const qt::Rect square = qt::Rect::from_min_size({r.rect.min.x + 6, r.rect.min.y + 8 + p}, {18, 18});
    widgets::icons::paint(ui, square, icon, colour, 17);
    qt::LabelFont font;
    font.size = 13.5f;
    const float label_x = r.rect.min.x + 34;
    const float cy = r.rect.center().y + p;
    // Width left for the label, at least 1 so that a very narrow panel never yields zero or less.
    // A 280-point row with a flyout has 280 - 34 - 14 = 232.
    const float room = std::max(1.0f, r.rect.max.x - label_x - (flyout ? 14.0f : 4.0f));
    widgets::paint_left(ui, label_x, cy, label, font, colour, room);
    // 8.
    if (flyout) {
        // The mark follows the label's drawn width, capped at the room. In the 280-point row a
        // long label puts its right edge at 34 + 232 + 6 = 272, still inside the row.
        const float x = label_x + std::min(widgets::text_width(ui.ctx(), label, font), room) + 6;
        // A small filled triangle with its right angle at the lower right; the zero-width stroke
        // adds no outline.
        const qt::Vec2 corners[] = {{x, cy + 6}, {x - 5, cy + 6}, {x, cy + 1}};
        painter.path(corners, true, colour, qt::Stroke{0, colour});
    }
    // 9.
    if (planned) {
        qt::tooltip(ui, r, i18n::t("Planned"));
        return r;
    }
    if (interactive && r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    return r;
}

void divider(qt::Ui& ui, theme::Rgba colour) {
    ui.add_space(6);
    const qt::Rect line = ui.allocate_space({ui.available_size().x, 1});
    ui.painter().rect_filled(line, qt::CornerRadius{}, colour.color());
    ui.add_space(6);
}

// Draws the panel and reports header clicks and the chosen action without carrying them out. The
// exception is the page selection, which chooser() changes in the view straight away.
Outcome panel(qt::Ui& ui, const PanelInput& in) {
    Outcome out;
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // 1.–2. The header.
    const tools::HeaderButton back{"chevron-left", i18n::t("Back to all tools")};
    const tools::HeaderClicks clicks = tools::panel_header(ui, "Organize pages", &back);
    out.back = clicks.leading;
    out.close = clicks.close;
    // 3. The rest scrolls.
    qt::ScrollOptions so;
    so.id = ui.make_id("organize-panel-scroll");
    qt::scroll_area(ui, so, [&](qt::Ui& s) {
        s.add_space(2);
        widgets::section_title(s, "Pages selected");
        chooser(s, in);
        widgets::section_title(s, "Page options");
        // The selection is read after the chooser: a range applied now counts for this frame.
        s.add_enabled_ui(in.can_organize, [&](qt::Ui& g) { operations(g, in, t, out.action); });
        // This has to run before page_rows(): those rows stay available without the permission,
        // and a reset after them would drop their command as well.
        if (!in.can_organize) out.action.reset();  // a dimmed group yields nothing
        page_rows(s, t, out.action);
    });
    return out;
}

void host(qt::Ui& ui, services::Workbench& bench) {
    services::Tabs& tabs = bench.tabs;
    services::ToolPane& pane = bench.tool_pane;
    const std::optional<std::size_t> active = tabs.active();
    // Without an active tab, with an index past the views, or with no document behind the tab,
    // nothing is drawn and no state changes.
    if (!active || *active >= tabs.views().size()) return;
    const std::size_t tab = *active;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc) return;
    canvas::DocView& v = tabs.views()[tab];
    const Outcome o = panel(ui, PanelInput{v, doc->info, quorvant_engine::queries::allows_assembly(*doc)});
    // Close wins if both header clicks arrive together. It keeps the mode and returns to the panel
    // belonging to it, while back leads to the list of all tools.
    if (o.close) {
        v.organize = false;
        switch (pane.mode()) {
        case state::Mode::Edit: pane.left_panel() = state::LeftPanel::of_tool("edit"); break;
        case state::Mode::Convert: pane.left_panel() = state::LeftPanel::of_tool("export"); break;
        case state::Mode::Sign: pane.left_panel() = state::LeftPanel::of_tool("fill_sign"); break;
        case state::Mode::AllTools:
        case state::Mode::Read: pane.left_panel() = state::LeftPanel::all_tools(); break;
        }
    } else if (o.back) {
        v.organize = false;
        pane.left_panel() = state::LeftPanel::all_tools();
    }
    // Handled apart from closing, so an action from the same frame is still delivered when the
    // panel goes away. Requests and edits are left in the view; a command runs at once.
    if (o.action) {
        if (const auto* r = std::get_if<OrganizeAction::Request>(&o.action->value)) {
            v.page_action = r->action;
            v.page_action_args = r->args;
        } else if (const auto* e = std::get_if<OrganizeAction::Edit>(&o.action->value)) {
            v.pending_edit = e->edit;
        } else if (const auto* c = std::get_if<OrganizeAction::Command>(&o.action->value)) {
            pane.run_command(c->id);
        }
    }
    // The mode is switched after the action, so a command run above still finds the previous mode.
    // The condition repeats that close takes precedence over back.
    if (o.back && !o.close) {
        pane.mode() = state::Mode::AllTools;
        tools::leave_text_tools(pane);
    }
}

}  // namespace quorvant_ui::panels::organize_panel
