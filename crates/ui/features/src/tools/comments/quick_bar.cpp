/*
 * Draws the floating toolbar for picking the select, hand, comment, text-editing and fill tools,
 * and lists the icon names its buttons and menus use. quick_bar opens an area at the given corner,
 * lets items lay out a column of buttons, then measures that column to size the frame, the
 * accessibility bounds and the backdrop. The state shared throughout is the active tool reached
 * through the host: a button is highlighted by comparing with it, and a click either writes it
 * directly or runs a command. Group and fill buttons also own a popup menu whose rows run the same
 * kind of command. When no settings row is showing, the column goes through a keyed replay, so the
 * key has to cover what items depends on.
 */
#include "quorvant_ui/tools/comments/quick_bar.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/area_backdrop.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::canvas::bars {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_ui::tools::comments::CommentTool;
using Kind = state::ActiveTool::Kind;

constexpr float kButton = 32;
// The gap between the frame and the items on each side, so it counts twice in the frame's width
// and height.
constexpr float kMargin = 6;
constexpr float kRadius = 12;
constexpr qt::Vec2 kRow{180, 28};

struct ToolFace {
    std::string_view icon;
    std::string_view label;
};

// Gives a tool's icon name and its label. The label is the untranslated key: the buttons and rows
// pass it through i18n::t when they draw, so the table itself does not depend on the language.
ToolFace face_of(CommentTool t) {
    switch (t) {
    case CommentTool::Note: return {"message-square-plus", "Add a sticky note"};
    case CommentTool::FreeText: return {"type", "Add a text box"};
    case CommentTool::Highlight: return {"highlighter", "Highlight"};
    case CommentTool::Underline: return {"underline", "Underline"};
    case CommentTool::Strikeout: return {"strikethrough", "Strikethrough"};
    case CommentTool::Squiggly: return {"spline", "Squiggly underline"};
    case CommentTool::Ink: return {"pencil", "Draw"};
    case CommentTool::Line: return {"minus", "Line"};
    case CommentTool::Arrow: return {"move-right", "Arrow"};
    case CommentTool::Square: return {"square", "Rectangle"};
    case CommentTool::Circle: return {"circle", "Oval"};
    case CommentTool::Polygon: return {"pentagon", "Polygon"};
    case CommentTool::Polyline: return {"spline", "Connected lines"};
    case CommentTool::Cloud: return {"cloud", "Cloud"};
    case CommentTool::Callout: return {"message-square-quote", "Add a callout"};
    case CommentTool::Caret: return {"text-cursor-input", "Insert text"};
    case CommentTool::Replace: return {"replace", "Replace text"};
    case CommentTool::Attach: return {"paperclip", "Attach file"};
    case CommentTool::Eraser: return {"eraser", "Eraser"};
    }
    // Reached only by a value that none of the cases names; it still gets an icon, with an empty
    // label.
    return {"square", ""};
}

// The comment groups' members in the order of their menus.
constexpr std::array<CommentTool, 4> kNotes{CommentTool::Note, CommentTool::FreeText,
                                            CommentTool::Callout, CommentTool::Attach};
constexpr std::array<CommentTool, 6> kMarkup{CommentTool::Highlight, CommentTool::Underline,
                                             CommentTool::Strikeout, CommentTool::Squiggly,
                                             CommentTool::Caret,     CommentTool::Replace};
constexpr std::array<CommentTool, 9> kDrawing{
    CommentTool::Ink,      CommentTool::Line,    CommentTool::Arrow,
    CommentTool::Square,   CommentTool::Circle,  CommentTool::Polyline,
    CommentTool::Polygon,  CommentTool::Cloud,   CommentTool::Eraser};

// The group numbers must agree with CommentTool::group(), which group_button compares with the
// same index. Any number other than 0 and 1 yields the drawing tools; the bar itself asks for 0, 1
// and 2.
std::span<const CommentTool> group_members(std::size_t group) {
    switch (group) {
    case 0: return kNotes;
    case 1: return kMarkup;
    default: return kDrawing;
    }
}

// The Fill & Sign tools by their payload in the active tool (0 text … 5 date, 6 signature,
// 7 initials).
struct FillFace {
    // Equals the entry's position in kFill. fill_sign_button indexes the table both with the
    // active tool's payload and with the numbers in kFillMenu, so reordering the entries would
    // show the wrong icon and run the wrong command.
    std::uint32_t payload;
    std::string_view command;
    std::string_view icon;
    std::string_view label;
};
constexpr std::array<FillFace, 8> kFill{{
    {0, "sign.fill.text", "type", "Add text"},
    {1, "sign.fill.check", "check", "Checkmark"},
    {2, "sign.fill.cross", "x", "Cross"},
    {3, "sign.fill.dot", "circle-dot", "Dot"},
    {4, "sign.fill.line", "minus", "Line"},
    {5, "sign.fill.date", "clock-3", "Date"},
    {6, "sign.fill.signature", "signature", "Signature"},
    {7, "sign.fill.initials", "signature", "Initials"},
}};
// The menu's order: cross comes before check.
constexpr std::array<std::uint32_t, 6> kFillMenu{0, 2, 1, 3, 4, 5};

std::optional<CommentTool> active_comment_tool(const state::ActiveTool& tool) {
    // The range is tested before the cast because narrowing to eight bits wraps: a payload of 258
    // would become 2 and pass for a real comment tool.
    if (tool.kind != Kind::Comment || tool.payload > 0xff) return std::nullopt;
    return CommentTool::from_index(static_cast<std::uint8_t>(tool.payload));
}

// The small filled triangle in a menu button's bottom-right corner.
void corner_mark(qt::Ui& ui, const qt::Rect& r, bool selected, const theme::Tokens& t) {
    // A right triangle with legs of 5, set 4 in from both edges. For a button ending at (100, 100)
    // the corners are (96, 96), (91, 96) and (96, 91).
    const float right = r.max.x, bottom = r.max.y;
    const std::array<qt::Vec2, 3> points{qt::Vec2{right - 4, bottom - 4},
                                         qt::Vec2{right - 9, bottom - 4},
                                         qt::Vec2{right - 4, bottom - 9}};
    ui.painter().path(points, true, (selected ? t.accent : t.text_muted).color(), qt::Stroke{});
}

// One row of a quick-bar menu; the caller tests it for a click.
qt::Response menu_row(qt::Ui& ui, std::string_view salt, std::string_view icon,
                      std::string_view label, bool selected, const theme::Tokens& t) {
    // The salt makes the row's id, so it must differ between the rows of one menu; the callers
    // pass the command id.
    const qt::Response r = ui.allocate_with_id(ui.make_id(salt), kRow, qt::Sense::clicks());
    qt::AccessNode& node = ui.access_node(r, qt::Role::MenuItem, label);
    node.selected = selected;
    // The press amount p pushes the icon, label and tick down together while the wash stays on the
    // row's rectangle. With p at 1 the icon's top moves from 6 to 7 below the row's top.
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, r.rect, 4, selected, press.hover, press.press);
    const float p = press.press;
    const qt::Rect rect = r.rect;
    const qt::Rect icon_box =
        qt::Rect::from_min_size({rect.min.x + 8, rect.min.y + 6 + p}, {16, 16});
    widgets::icons::paint(ui, icon_box, icon, t.text.color(), 16);
    qt::LabelFont font;
    font.size = 13;
    // Room kept free at the right for the tick, which starts 24 from the edge, so a long label
    // stops 4 short of it. In a row 180 wide the label gets 180 - 34 - 28 = 118 when selected and
    // 138 otherwise.
    const float reserve = selected ? 28 : 8;
    widgets::paint_left(ui, rect.min.x + 34, rect.center().y + p, label, font, t.text.color(),
                        std::max(0.0f, rect.width() - 34 - reserve));
    if (selected) {
        widgets::icons::paint(
            ui, qt::Rect::from_min_size({rect.max.x - 24, rect.min.y + 7 + p}, {14, 14}), "check",
            t.accent.color(), 14);
    }
    widgets::kit::hand_cursor(ui, r);
    return r;
}

// A menu tied to a bar button: to its right, tops aligned, 6 points away.
void button_menu(qt::Ui& ui, qt::Id id, const qt::Response& anchor,
                 const std::function<void(qt::Ui&)>& contents) {
    qt::PopupOptions o;
    // Clicks inside the menu leave it open, so the code that runs a row's command has to close the
    // popup itself afterwards.
    o.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    o.pos = qt::Vec2{anchor.rect.max.x + 6, anchor.rect.min.y};
    (void)qt::popup(ui, id, anchor, o, [&](qt::Ui& m) {
        // Without spacing the rows touch, leaving no dead strip between two of them: four rows of
        // 28 take exactly 112.
        m.set_spacing({0, 0});
        contents(m);
    });
}

// A menu button's clicks: an unselected button runs its command, a selected one (or a secondary
// click) opens or closes its menu.
void menu_clicks(qt::Ui& ui, services::Commands& commands, const qt::Response& r, bool selected,
                 std::string_view command, qt::Id menu) {
    // A secondary click on an unselected button opens the menu without running the command, so the
    // current tool stays until a row is chosen.
    if (r.clicked()) {
        if (selected) {
            ui.ctx().toggle_popup(menu);
        } else {
            (void)commands.execute(command);
        }
    } else if (r.secondary_clicked()) {
        ui.ctx().toggle_popup(menu);
    }
}

void group_button(qt::Ui& ui, const QuickBarHost& host, std::size_t group, const theme::Tokens& t) {
    // The button shows the group's last used tool even while another group's tool is active, and a
    // plain click runs that tool's command. The highlight comes from the active tool instead, so
    // the two are looked up separately.
    const CommentTool shown = host.comment_prefs.last_tools[group];
    const auto active = active_comment_tool(host.tool);
    const bool selected = active && active->group() == group;
    const ToolFace face = face_of(shown);
    const qt::Response r =
        widgets::icons::button(ui, face.icon, selected, i18n::t(face.label), kButton);
    corner_mark(ui, r.rect, selected, t);
    // The same id goes to menu_clicks, which toggles the popup, to button_menu, which draws it,
    // and to close_popup in the row handler. If they differed, the button would toggle a menu that
    // is not drawn.
    const qt::Id menu = ui.make_id("group-menu").with(static_cast<std::uint64_t>(group));
    menu_clicks(ui, host.commands, r, selected, shown.command_id(), menu);
    button_menu(ui, menu, r, [&](qt::Ui& m) {
        for (const CommentTool tool : group_members(group)) {
            const ToolFace f = face_of(tool);
            // Read again for each row, since a command run by an earlier row in this loop may
            // already have changed the active tool.
            const auto now = active_comment_tool(host.tool);
            if (menu_row(m, tool.command_id(), f.icon, i18n::t(f.label), now && *now == tool, t)
                    .clicked()) {
                (void)host.commands.execute(tool.command_id());
                m.ctx().close_popup(menu);
            }
        }
    });
}

void fill_sign_button(qt::Ui& ui, const QuickBarHost& host, const QuickBarSeams& seams,
                      const theme::Tokens& t) {
    const bool selected = host.tool.kind == Kind::Fill;
    std::string_view icon = "pen-line";
    // The bound guards the table lookup: a payload past the last entry keeps the general pen icon.
    if (selected && host.tool.payload < kFill.size()) icon = kFill[host.tool.payload].icon;
    const qt::Response r =
        widgets::icons::button(ui, icon, selected, i18n::t("Fill & Sign"), kButton);
    corner_mark(ui, r.rect, selected, t);
    const qt::Id menu = ui.make_id("fill-sign-menu");
    menu_clicks(ui, host.commands, r, selected, "sign.fill.text", menu);
    button_menu(ui, menu, r, [&](qt::Ui& m) {
        // Payloads 6 and 7 have no row in this loop; signatures come from the entries below the
        // separator. Their entries in kFill still give the button its icon while such a tool is
        // active.
        for (const std::uint32_t k : kFillMenu) {
            const FillFace& f = kFill[k];
            const bool on = host.tool.kind == Kind::Fill && host.tool.payload == f.payload;
            if (menu_row(m, f.command, f.icon, i18n::t(f.label), on, t).clicked()) {
                (void)host.commands.execute(f.command);
                m.ctx().close_popup(menu);
            }
        }
        (void)m.separator();
        // A hook set in the seams takes the place of the tool pane's own entries. Either one draws
        // its rows into the menu and returns a command id only when there is something to run,
        // which is then handled like a click on a row above.
        const auto chosen = seams.signature_entries ? seams.signature_entries(m, t)
                                                    : host.pane.signature_entries(m, t);
        if (chosen) {
            // The entries' command ids are the registry's, which live for the run.
            const std::string command(*chosen);
            (void)host.commands.execute(command);
            m.ctx().close_popup(menu);
        }
    });
}

// What the bar shows below its buttons.
void items(qt::Ui& col, const QuickBarHost& host, const QuickBarSeams& seams,
           const theme::Tokens& t) {
    // A reference, so a click on a button takes effect for the code further down in the same pass.
    // Pressing Select while a comment tool is active, for instance, already drops that tool's
    // style row at the end.
    state::ActiveTool& tool = host.tool;
    if (widgets::icons::button(col, "mouse-pointer-2", tool.kind == Kind::Select,
                               i18n::t("Select (V)"), kButton)
            .clicked())
        tool = state::ActiveTool{Kind::Select, 0};
    if (widgets::icons::button(col, "hand", tool.kind == Kind::Hand, i18n::t("Hand (H)"),
                               kButton)
            .clicked())
        tool = state::ActiveTool{Kind::Hand, 0};
    // Each group gets its own id scope. last_tools must hold at least three entries, as
    // group_button indexes it with 0, 1 and 2.
    for (std::size_t g = 0; g < 3; ++g) col.push_id(std::to_string(g), [&](qt::Ui& u) {
        group_button(u, host, g, t);
    });
    // The second condition keeps the button in place while the text tool is active outside Edit
    // mode, so that it can still be switched off here.
    if (host.mode == state::Mode::Edit || tool.kind == Kind::EditText) {
        const bool on = tool.kind == Kind::EditText;
        if (widgets::icons::button(col, "text-cursor-input", on, i18n::t("Edit text & images"),
                                   kButton)
                .clicked()) {
            if (on) {
                // Switching off goes through the pane rather than overwriting the tool here,
                // unlike switching on, which only sets it.
                host.pane.put_down_edit_text();
            } else {
                tool = state::ActiveTool{Kind::EditText, 0};
            }
        }
    }
    fill_sign_button(col, host, seams, t);
    // Of the fill tools only text (0) and date (5) get the size row. quick_bar repeats this
    // condition to decide whether the column may be replayed.
    if (tool.kind == Kind::Fill && (tool.payload == 0 || tool.payload == 5))
        text_size_row(col, host);
    if (const auto comment = active_comment_tool(tool))
        comment_style_row(col, host, static_cast<std::uint8_t>(comment->value));
}

}  // namespace

// Names can repeat, as several tools share an icon: "spline" serves both the squiggly underline
// and connected lines. The views point at string literals, so they stay valid after the call.
std::vector<std::string_view> quick_bar_icons() {
    std::vector<std::string_view> out{"mouse-pointer-2", "hand", "text-cursor-input", "pen-line",
                                      "check", "pin", "blend", "sliders-horizontal"};
    // The optional is dereferenced unchecked, which relies on from_index accepting every index
    // below kCount.
    for (std::uint8_t v = 0; v < CommentTool::kCount; ++v)
        out.push_back(face_of(*CommentTool::from_index(v)).icon);
    for (const FillFace& f : kFill) out.push_back(f.icon);
    return out;
}

void quick_bar(qt::Ui& ui, QuickBarHost host, qt::Vec2 corner, const QuickBarSeams& seams) {
    if (host.mode == state::Mode::Read || host.full_screen) return;
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const qt::Id id = qt::Id::root().with("quick-bar");

    qt::AreaOptions o;
    o.id = id;
    o.order = qt::Order::Middle;
    o.pos = corner;
    o.frame = false;
    // The frame's size is known only once the items are laid out: the area draws it under them
    // then, so that the bar's first frame (and the one after a tool adds a row of settings)
    // already shows it at its size.
    const auto backdrop = [&t](const qt::Painter& p, qt::Rect frame) {
        qt::Shadow shadow;
        shadow.offset = {0, 4};
        shadow.blur = 16;
        // Black stays 0, 0, 0 when premultiplied, so only the alpha differs between themes: 100 of
        // 255 in dark, 28 in light.
        shadow.color = qt::Color::from_premultiplied(0, 0, 0, t.dark ? 100 : 28);
        p.shadow(frame, qt::CornerRadius::same(kRadius), shadow);
        p.rect(frame, qt::CornerRadius::same(kRadius), t.surface.color(),
               qt::Stroke{1, t.border.color()}, qt::StrokeKind::Inside);
    };
    qt::area(ctx, o, backdrop, [&](qt::Ui& layer) {
        {
            // Added before the items so that they have a toolbar node to be children of, through
            // set_parent_access below. Its bounds start empty and are filled in once the column
            // has been measured.
            qt::AccessNode n;
            n.id = id;
            n.parent = layer.access_parent();
            n.role = qt::Role::Toolbar;
            n.label = "quick-bar";
            n.bounds = qt::Rect::from_min_size(corner, {0, 0});  // set once the items are laid out
            ctx.access().add(std::move(n));
        }
        const qt::Vec2 inner_min = corner + qt::Vec2{kMargin, kMargin};
        // 400 by 4000 is only room to lay out in, not the bar's size; the frame is taken from what
        // the items really use.
        qt::Ui col = layer.child_ui(qt::Rect{inner_min, inner_min + qt::Vec2{400, 4000}},
                                    qt::Flow::TopDown, id.with("column"));
        col.set_parent_access(id);
        col.set_spacing({0, 2});
        // A still bar of buttons alone repeats its last pass's output: the tool with its
        // payload, the mode, the comment groups' last tools, the language and the theme. The
        // rows of a fill or comment tool's settings draw every pass.
        const bool settings =
            (host.tool.kind == Kind::Fill && (host.tool.payload == 0 || host.tool.payload == 5)) ||
            active_comment_tool(host.tool).has_value();
        // The test must stay in step with the conditions for the two settings rows at the end of
        // items. A tool given a new row there but not here would have that row go through the
        // replay.
        if (settings) {
            items(col, host, seams, t);
        } else {
            // Anything that changes what items draws in this branch belongs in the key, or the
            // replay would go on showing the old output. The last tools are in it because they
            // decide the group buttons' icons, and the Edit flag because it adds a button.
            qt::RegionKey key;
            key.add(i18n::CURRENT.tag()).add(t.dark).add(static_cast<std::uint64_t>(host.tool.kind));
            key.add(static_cast<std::uint64_t>(host.tool.payload))
                .add(host.mode == state::Mode::Edit);
            for (const CommentTool& last : host.comment_prefs.last_tools)
                key.add(static_cast<std::uint64_t>(last.value));
            qt::replay_region(col, id.with("items-output"), key.value(),
                              [&](qt::Ui& c) { items(c, host, seams, t); });
        }
        // The frame is the used size plus a margin on both sides. With the corner at (100, 50) the
        // column starts at (106, 56); buttons 32 wide end at 138, so the frame is 32 + 12 = 44
        // wide. The lower bound of 0 keeps an empty column from giving a negative size.
        const qt::Rect used = col.min_rect();
        const qt::Vec2 found = qt::Vec2{std::max(used.max.x - inner_min.x, 0.0f),
                                        std::max(used.max.y - inner_min.y, 0.0f)} +
                               qt::Vec2{2 * kMargin, 2 * kMargin};
        const qt::Rect frame = qt::Rect::from_min_size(corner, found);
        if (qt::AccessNode* n = ctx.access().get_mut(id)) n->bounds = frame;
        // Claims the whole frame for the layer, margins included, and not just the column's
        // content.
        layer.advance(frame);
    });
}

}  // namespace quorvant_ui::canvas::bars
