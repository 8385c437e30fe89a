// The band under the tab strip: the in-window menu bar, the mode tabs, the search pill that
// opens the command palette and the Document properties, Save and Print buttons.

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/chrome/chrome.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/menus/menus.hpp"
#include "quorvant_ui/services/chrome.hpp"
#include "quorvant_ui/services/window.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>

namespace quorvant_ui::chrome {
namespace {

namespace qt = quorvant_toolkit;

struct ModeTab {
    std::string_view label;
    state::Mode mode;
};
constexpr std::array<ModeTab, 4> kModeTabs{{
    {"All tools", state::Mode::AllTools},
    {"Edit", state::Mode::Edit},
    {"Convert", state::Mode::Convert},
    {"E-Sign", state::Mode::Sign},
}};

struct Action {
    std::string_view icon, tip, command;
};
// From the right edge inwards.
constexpr std::array<Action, 3> kActions{{
    {"printer", "Print ({key})", "print.dialog"},
    {"save", "Save ({key})", "file.save"},
    {"info", "Document properties ({key})", "file.properties"},
}};

constexpr float kActionSize = 32, kPillWidth = 260, kPillHeight = 32;
constexpr std::string_view kPlaceholder = "Find tools and commands";

bool print_allowed(const services::Window& window) {
    const auto* spec = quorvant_engine::commands::command("print.dialog");
    return spec && window.command_enabled(*spec);
}

// The pill that opens the palette: a button drawn like a search field.
bool search_pill(qt::Ui& ui, qt::Rect rect) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    const std::string_view placeholder = i18n::t(kPlaceholder);
    const qt::Response r = ui.interact(rect, ui.id().with("search_pill"), qt::Sense::clicks());
    ui.access_node(r, qt::Role::Button, placeholder);
    const theme::Press p = theme::Press::track(ui, r);
    const theme::Rgba fill = theme::blend(theme::blend(t.input_bg, t.hover, p.hover), t.pressed, p.press);
    const theme::Rgba border = theme::blend(t.border, t.text_secondary, 0.35f * p.hover);
    const qt::Painter painter = ui.painter();
    painter.rect(rect, qt::CornerRadius::same(16), fill.color(), {1, border.color()},
                 qt::StrokeKind::Inside);
    widgets::icons::paint(ui, qt::Rect::from_min_size({rect.min.x + 10, rect.min.y + 8}, {16, 16}),
                          "search", t.text_secondary.color(), 16);
    float text_end = rect.max.x - 10;
    const auto* palette = quorvant_engine::commands::command("view.palette");
    if (palette && palette->shortcut) {
        const std::string key = commands::shortcut_label(*palette->shortcut);
        const qt::LabelFont small{11.5f, "", false};
        const qt::Vec2 size = ctx.labels().measure(key, small, 0);
        const float kx = rect.max.x - 10 - size.x;
        ctx.labels().paint(painter, {kx, rect.center().y - size.y / 2}, key, small,
                           t.text_muted.color(), 0);
        text_end = kx - 8;
    }
    const qt::LabelFont font{13, "", false};
    const float room = text_end - (rect.min.x + 34);
    widgets::paint_left(ui, rect.min.x + 34, rect.center().y, placeholder, font,
                        t.text_muted.color(), room);
    if (r.hovered) {
        ctx.set_cursor(qt::CursorIcon::Text);
        if (widgets::text_width(ctx, placeholder, font) > room) qt::tooltip(ui, r, placeholder);
    }
    return r.clicked();
}

// Everything the bar shows: the menu bar, the mode, the actions' states, the theme and the
// language. The actions' tips and the palette's shortcut come from the fixed command table in
// that language: the language stands for them.
std::uint64_t mode_bar_key(const services::Window& window, qt::Context& ctx, qt::Color separator,
                           bool doc_active) {
    qt::RegionKey key;
    key.add(menus::bar_key(window, ctx)).add(i18n::CURRENT.tag()).add(theme::Tokens::get(ctx).dark);
    key.add(static_cast<std::uint64_t>(separator.r) << 24 | static_cast<std::uint64_t>(separator.g) << 16 |
            static_cast<std::uint64_t>(separator.b) << 8 | separator.a);
    key.add(static_cast<std::uint64_t>(window.mode())).add(doc_active).add(print_allowed(window));
    return key.value();
}

void draw_mode_bar(qt::Ui& ui, services::Window& window, qt::Rect band, qt::Color separator,
                   std::optional<state::Mode>& chosen_mode, std::optional<std::string_view>& command,
                   bool& search) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens t = theme::Tokens::get(ctx);
    ui.painter().rect_filled(band, {}, t.panel.color());
    ui.painter().line({band.min.x, band.max.y - 0.5f}, {band.max.x, band.max.y - 0.5f},
                      {1, t.border.color()});
    const qt::Id bar = qt::Id::root().with("mode_bar");
    const float cy = band.center().y;
    float x = band.min.x + 4;

    // 1. The in-window menu bar: there is no native menu bar to install into here.
    {
        const float h = ui.style().spacing.interact_height;
        qt::Ui menus_ui = ui.child_ui(qt::Rect{{x, cy - h / 2}, {band.max.x, cy + h / 2}},
                                      qt::Flow::LeftToRight, bar.with("menus"));
        menus::show_bar(menus_ui, window);
        const float used = menus_ui.min_rect().width() > 0 ? menus_ui.min_rect().max.x : x;
        x = std::max(used, x) + 6;
        ui.painter().line({x + 0.5f, band.min.y + 12}, {x + 0.5f, band.max.y - 12}, {1, separator});
        x += 1 + 10;
    }

    // 2. The mode tabs; a click on the selected one switches to it again.
    {
        qt::Ui tabs = ui.child_ui(qt::Rect{{x, band.min.y}, {band.max.x, band.max.y}},
                                  qt::Flow::LeftToRight, bar.with("modes"));
        tabs.set_spacing({2, 0});
        for (const ModeTab& m : kModeTabs) {
            if (widgets::mode_tab(tabs, i18n::t(m.label), window.mode() == m.mode).clicked()) chosen_mode = m.mode;
        }
    }

    // 3. From the right edge inwards: the actions, 8 points, the search pill.
    const bool doc_active = window.active() && *window.active() < window.views().size();
    float right = band.max.x - 8;
    for (const Action& a : kActions) {
        const qt::Rect rect = qt::Rect::from_min_size({right - kActionSize, cy - kActionSize / 2},
                                                      {kActionSize, kActionSize});
        qt::Ui slot = ui.child_ui(rect, qt::Flow::LeftToRight, bar.with(a.command));
        const bool is_print = a.command == "print.dialog";
        const bool allowed = !is_print || print_allowed(window);
        const std::string tip = commands::command_tip(a.tip, a.command);
        slot.add_enabled_ui(doc_active && allowed, [&](qt::Ui& inner) {
            const qt::Response r = widgets::icons::button(inner, a.icon, false, tip, kActionSize);
            if (r.clicked() && doc_active && allowed) command = a.command;
            if (is_print && doc_active && !allowed) {
                qt::tooltip(inner, r, i18n::t("The document's security settings don't allow printing"));
            }
        });
        right -= kActionSize + 4;
    }
    right -= 8 - 4;
    const qt::Rect pill = qt::Rect::from_min_size({right - kPillWidth, cy - kPillHeight / 2},
                                                  {kPillWidth, kPillHeight});
    qt::Ui pill_ui = ui.child_ui(pill, qt::Flow::LeftToRight, bar.with("search"));
    search = search_pill(pill_ui, pill);
}

}  // namespace

float menu_bar_width(float available) { return std::max(available - 720.0f, 80.0f); }

void mode_bar(qt::Ui& ui, services::Window& window, services::Chrome& chrome, qt::Rect band,
              qt::Color separator) {
    // A still bar repeats its last pass's output; what its widgets ask for comes only with input,
    // and a pass with input draws it.
    std::optional<state::Mode> chosen_mode;
    std::optional<std::string_view> command;
    bool search = false;
    const bool doc_active = window.active() && *window.active() < window.views().size();
    // The region is the band: the pointer elsewhere in the window leaves it repeatable.
    qt::Ui band_ui = ui.child_ui(band, qt::Flow::LeftToRight, qt::Id::root().with("mode_bar_band"));
    qt::replay_region(band_ui, qt::Id::root().with("mode_bar_output"),
                      mode_bar_key(window, ui.ctx(), separator, doc_active), [&](qt::Ui& bar_ui) {
                          draw_mode_bar(bar_ui, window, band, separator, chosen_mode, command, search);
                      });
    // Everything the bar asked for runs after its widgets are drawn.
    if (chosen_mode) chrome.switch_mode(*chosen_mode);
    if (search) chrome.open_palette();
    if (command) chrome.run_command(*command);
}

}  // namespace quorvant_ui::chrome
