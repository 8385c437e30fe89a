// The top band of the window: Home, the scroll arrows around the row of tabs, Open, the
// keyboard-shortcuts and theme buttons and, with the system title bar off, the window's own
// buttons. Its empty parts are the window's title bar. It plans every tab's width, keeps the
// row's scroll position, scrolls while a tab is dragged near either end and brings the shown
// tab into view when the selection changes.

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/chrome/chrome.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/window_controls.hpp"
#include "quorvant_ui/services/chrome.hpp"
#include "quorvant_ui/services/window.hpp"
#include "quorvant_ui/state/theme_choice.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "row.hpp"

#include <algorithm>
#include <numeric>

namespace quorvant_ui::chrome {
namespace {

namespace qt = quorvant_toolkit;
namespace wc = platform::window_controls;

constexpr float kIcon = 28, kControl = 30, kTabGap = 4, kMinCap = 180, kArrow = 24;
constexpr float kEdge = 24, kEdgeStep = 8;

struct TabScrollMemory {
    float offset = 0;
    float max_offset = 0;
};
struct TabFocusKey {
    std::optional<std::uint64_t> doc;
    std::size_t tabs = 0;
    bool combine_shown = false;
    friend bool operator==(const TabFocusKey&, const TabFocusKey&) = default;
};

qt::Ui place(qt::Ui& ui, qt::Rect rect, qt::Flow flow, std::string_view salt) {
    qt::Ui child = ui.child_ui(rect, flow, ui.id().with(salt));
    child.set_spacing({kTabGap, 0});
    return child;
}

struct ThemeRow {
    std::string_view icon, label, command;
};
ThemeRow theme_row(state::Theme theme) {
    switch (theme) {
    case state::Theme::System: return {"monitor", "Use system setting", "view.theme.light"};
    case state::Theme::Light: return {"sun", "Light gray", "view.theme.dark"};
    case state::Theme::Dark: return {"moon", "Dark gray", "view.theme.system"};
    }
    return {"monitor", "Use system setting", "view.theme.light"};
}

const wc::Layout& window_buttons() {
    static const wc::Layout layout{wc::Button::Minimize, wc::Button::Maximize, wc::Button::Close};
    return layout;
}
// The width the window's own buttons take: three of 24 points, 6 apart.
constexpr float kWindowButtons = 3 * 24 + 2 * 6;

// The tabs' natural widths of the last pass with the labels they were measured for, kept while
// the text engine's layouts stay valid: measuring every name again in each still pass was a
// part of the strip's cost. None without the text engine.
struct KeptWidths {
    std::uint64_t epoch = 0;
    std::vector<std::string> labels;
    std::vector<float> widths;
};

KeptWidths* kept_widths(qt::Context& ctx, qt::Id id) {
    qt::TextPainting* painting = qt::text_painting(ctx);
    if (painting == nullptr) return nullptr;
    painting->sync();
    KeptWidths& kept = ctx.memory().get_temp_mut_or_insert<KeptWidths>(id, {});
    const std::uint64_t epoch = painting->fonts().layout_epoch();
    if (kept.epoch != epoch) kept = KeptWidths{epoch, {}, {}};
    return &kept;
}

}  // namespace

WidthPlan plan_widths(std::span<const float> natural, float room, float gap) {
    WidthPlan plan;
    plan.room = std::max(room, 0.0f);
    const std::size_t n = natural.size();
    if (n == 0) return plan;
    float needed = static_cast<float>(n - 1) * gap;
    for (float w : natural) needed += std::min(w, kMinCap);
    if (needed > plan.room) {
        plan.overflow = true;
        plan.room = std::max(0.0f, plan.room - 2 * (kArrow + gap));
    }
    float space = plan.room - static_cast<float>(n - 1) * gap;
    const float total = std::accumulate(natural.begin(), natural.end(), 0.0f);
    if (total <= space) return plan;
    std::vector<float> sorted(natural.begin(), natural.end());
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t k = 0; k < n; ++k) {
        const float share = space / static_cast<float>(n - k);
        if (sorted[k] > share) {
            plan.cap = std::max(share, kMinCap);
            return plan;
        }
        space -= sorted[k];
    }
    return plan;
}

bool arrow(qt::Ui& ui, std::string_view icon, bool enabled, std::string_view tooltip) {
    bool clicked = false;
    ui.add_enabled_ui(enabled, [&](qt::Ui& inner) {
        clicked = widgets::icons::button(inner, icon, false, tooltip, kArrow).clicked() && enabled;
    });
    return clicked;
}

namespace {

// The key of one of the strip's fixed buttons: the theme and what it shows.
qt::RegionKey button_key(const theme::Tokens& tokens) {
    qt::RegionKey key;
    key.add(tokens.dark).add(static_cast<std::uint64_t>(tokens.radius));
    return key;
}

// An icon button of the strip, repeated from the last pass while it is still; false then.
bool still_icon_button(qt::Ui& ui, qt::Id id, const theme::Tokens& tokens, std::string_view icon,
                       bool selected, std::string_view tooltip, float size) {
    bool clicked = false;
    qt::replay_region(
        ui, id, button_key(tokens).add(icon).add(selected).add(tooltip).add(size).value(),
        [&](qt::Ui& u) {
            clicked = widgets::icons::button(u, icon, selected, tooltip, size).clicked();
        });
    return clicked;
}

// A scroll arrow, repeated likewise.
bool still_arrow(qt::Ui& ui, qt::Id id, const theme::Tokens& tokens, std::string_view icon,
                 bool enabled, std::string_view tooltip) {
    bool clicked = false;
    qt::replay_region(ui, id, button_key(tokens).add(icon).add(enabled).add(tooltip).value(),
                      [&](qt::Ui& u) { clicked = arrow(u, icon, enabled, tooltip); });
    return clicked;
}

}  // namespace

void tab_strip(qt::Ui& ui, services::Window& window, services::Chrome& chrome, qt::Rect band) {
    qt::Context& ctx = ui.ctx();
    const theme::Tokens tokens = theme::Tokens::get(ctx);
    const qt::Id strip = qt::Id::root().with("tab_strip");
    deliver_reveal_failures(chrome, ui);
    ui.painter().rect_filled(band, {}, tokens.app_bg.color());
    const qt::Rect inner{{band.min.x + 8, band.min.y}, {band.max.x - 10, band.max.y}};
    const float cy = band.center().y;
    // Laid out left to right, then mirrored as a whole for a right-to-left language.
    const bool rtl = ctx.style().right_to_left;
    const float mirror = band.min.x + band.max.x;
    auto phys = [&](qt::Rect r) {
        return rtl ? qt::Rect{{mirror - r.max.x, r.min.y}, {mirror - r.min.x, r.max.y}} : r;
    };
    auto at = [&](float x, float w, float h) {
        return phys(qt::Rect::from_min_size({x, cy - h / 2}, {w, h}));
    };
    const bool own_title_bar = !chrome.system_title_bar() && wc::hands_over_moves(ctx);
    float x = inner.min.x;

    // Home.
    const bool home_selected =
        !window.active() && !(chrome.combine_open() && chrome.combine_active());
    {
        qt::Ui home = place(ui, at(x, kIcon, kIcon), qt::Flow::LeftToRight, "home");
        if (still_icon_button(home, strip.with("home_output"), tokens, "house", home_selected,
                              i18n::t("Home"), kIcon)) {
            window.active().reset();
            chrome.set_combine_active(false);
        }
    }
    x += kIcon + kTabGap;

    // Width planning.
    const float reserve = 2 * kIcon + 16 + (own_title_bar ? kWindowButtons + 8 : 0);
    const float open_width =
        widgets::text_width(ctx, i18n::t("Open"), qt::LabelFont{13, "medium", false}) + 38 + 12;
    std::vector<float> natural;
    KeptWidths* kept = kept_widths(ctx, strip.with("natural_widths"));
    auto measure = [&](std::string_view label) {
        const std::size_t n = natural.size();
        if (kept && n < kept->labels.size() && kept->labels[n] == label) {
            natural.push_back(kept->widths[n]);
            return;
        }
        const float w = tab_natural_width(ctx, tokens, label);
        natural.push_back(w);
        if (!kept) return;
        if (n < kept->labels.size()) {
            kept->labels[n] = label;
            kept->widths[n] = w;
        } else {
            kept->labels.emplace_back(label);
            kept->widths.push_back(w);
        }
    };
    for (std::size_t i = 0; i < window.views().size(); ++i) {
        if (auto label = window.tab_label(i)) measure(*label);
    }
    if (chrome.combine_open()) measure(i18n::t("Combine files"));
    if (kept) {
        kept->labels.resize(natural.size());
        kept->widths.resize(natural.size());
    }
    const WidthPlan plan = plan_widths(natural, inner.max.x - x - reserve - open_width, kTabGap);

    // Scroll to the shown tab once per change of what is shown.
    const std::optional<std::size_t> active = window.active();
    const TabFocusKey key{active && *active < window.views().size()
                              ? std::optional<std::uint64_t>(window.views()[*active].doc.value)
                              : std::nullopt,
                          window.views().size(),
                          !active && chrome.combine_open() && chrome.combine_active()};
    const qt::Id key_id = strip.with("focus_key");
    const TabFocusKey* seen_key = ctx.memory().get_temp<TabFocusKey>(key_id);
    const bool scroll_to_active = !seen_key || !(*seen_key == key);
    ctx.memory().insert_temp(key_id, key);

    const qt::Id memory_id = strip.with("scroll_memory"), requested_id = strip.with("requested");
    TabScrollMemory memory = ctx.memory().get_temp_or<TabScrollMemory>(memory_id, {});
    std::optional<float> requested;
    if (const float* r = ctx.memory().get_temp<float>(requested_id)) {
        requested = *r;
        ctx.memory().remove(requested_id);
    }

    std::optional<float> arrow_request;
    if (plan.overflow) {
        qt::Ui left = place(ui, at(x, kArrow, kArrow), qt::Flow::LeftToRight, "arrow_left");
        if (still_arrow(left, strip.with("arrow_left_output"), tokens, "chevron-left",
                        memory.offset > 0.5f, i18n::t("Scroll tabs left"))) {
            arrow_request = std::max(0.0f, memory.offset - (kMinCap + kTabGap));
        }
        x += kArrow + kTabGap;
    }

    // The scroll area: as wide as the row while it fits, at most the planned room.
    float offset = requested ? *requested : memory.offset;
    const qt::Rect view_logical = qt::Rect::from_min_size({x, band.min.y}, {plan.room, band.height()});
    const qt::Rect view_max = phys(view_logical);
    {
        const auto pointer = ctx.input().pointer.pos;
        qt::Vec2& wheel = ctx.input().wheel_delta;
        if (pointer && view_max.contains(*pointer) && memory.max_offset > 0) {
            // Either wheel direction scrolls the row sideways.
            const float d = wheel.x != 0 ? wheel.x : wheel.y;
            if (d != 0) {
                offset -= d;
                wheel = {};
                ctx.request_repaint();
            }
        }
    }
    offset = std::clamp(offset, 0.0f, memory.max_offset);
    qt::Ui row = ui.child_ui(phys(qt::Rect::from_min_size({x - offset, cy - kControl / 2}, {1e6f, kControl})),
                             rtl ? qt::Flow::RightToLeft : qt::Flow::LeftToRight, strip.with("row"));
    row.set_spacing({kTabGap, 0});
    row.set_clip_rect(ui.clip_rect().intersect(view_max));
    // A still strip repeats its row's last output; a pass that must find the shown tab draws it.
    const RowInput row_in{plan.cap, kControl, scroll_to_active};
    RowOutput out;
    if (scroll_to_active) {
        out = tab_row(row, window, chrome, tokens, row_in);
    } else {
        qt::replay_region(row, strip.with("row_output"), tab_row_key(window, chrome, tokens, row_in),
                          [&](qt::Ui& r) { out = tab_row(r, window, chrome, tokens, row_in); });
    }
    const float content = row.min_rect().width() > 0 ? row.min_rect().width() : 0;
    const float visible = std::min(plan.room, content);
    memory.max_offset = std::max(0.0f, content - visible);
    memory.offset = std::clamp(offset, 0.0f, memory.max_offset);
    ctx.memory().insert_temp(memory_id, memory);
    if (content != 0 && visible > 0) x += visible + kTabGap;

    if (plan.overflow) {
        qt::Ui right = place(ui, at(x, kArrow, kArrow), qt::Flow::LeftToRight, "arrow_right");
        if (still_arrow(right, strip.with("arrow_right_output"), tokens, "chevron-right",
                        memory.max_offset - 0.5f > memory.offset, i18n::t("Scroll tabs right"))) {
            arrow_request = std::min(memory.offset + kMinCap + kTabGap, memory.max_offset);
        }
        x += kArrow + kTabGap;
    }
    if (out.shown && visible > 0) {
        const float shown_x = rtl ? mirror - out.shown->center().x : out.shown->center().x;
        const float centre = shown_x - view_logical.min.x + memory.offset;
        arrow_request = arrow_request.value_or(
            std::clamp(centre - visible / 2, 0.0f, memory.max_offset));
    }
    if (out.drag_x && memory.max_offset > 0) {
        const float drag_x = rtl ? mirror - *out.drag_x : *out.drag_x;
        float step = 0;
        if (drag_x < view_logical.min.x + kEdge) step = -kEdgeStep;
        if (drag_x > view_logical.min.x + visible - kEdge) step = kEdgeStep;
        if (step != 0) arrow_request = std::min(memory.max_offset, std::max(0.0f, memory.offset + step));
    }
    if (arrow_request && *arrow_request != memory.offset) {
        ctx.memory().insert_temp(requested_id, *arrow_request);
        ctx.request_repaint();
    }

    // Open.
    x += 4;
    {
        qt::Ui open = place(ui, at(x, open_width + 40, kControl), qt::Flow::LeftToRight, "open");
        // The tooltip shows only under the pointer, when the button draws afresh: its text
        // is not part of the key.
        bool clicked = false;
        qt::replay_region(
            open, strip.with("open_output"),
            button_key(tokens).add(i18n::t("Open")).add(open_width).value(), [&](qt::Ui& u) {
                qt::Response r = widgets::ghost_button_sized(u, "plus", i18n::t("Open"), kControl);
                qt::tooltip(u, r, commands::command_tip("Open a PDF ({key})", "file.open"));
                clicked = r.clicked();
            });
        if (clicked) chrome.open_files();
    }
    const float empty_from = x + open_width + 40 + kTabGap;

    // The right-hand group, from the right edge inwards.
    {
        const float width = reserve + 16;
        qt::Ui group = place(ui, phys(qt::Rect{{inner.max.x - width, band.min.y}, {inner.max.x, band.max.y}}),
                             qt::Flow::LeftToRight, "right");
        if (own_title_bar) {
            qt::Ui buttons = place(group, at(inner.max.x - kWindowButtons, kWindowButtons, 24),
                                   qt::Flow::LeftToRight, "window_buttons");
            buttons.set_spacing({0, 0});
            wc::buttons(buttons, window_buttons());
        }
        float right = inner.max.x - (own_title_bar ? kWindowButtons + 8 : 0);
        const ThemeRow row_of_theme = theme_row(window.theme());
        qt::Ui theme_ui = place(group, at(right - kIcon, kIcon, kIcon), qt::Flow::LeftToRight, "theme");
        const std::string theme_tip = std::string(i18n::t("Display theme")) + ": " +
                                      std::string(i18n::t(row_of_theme.label));
        // Its menu draws on a layer of its own: a pass that shows it keeps nothing to repeat.
        bool theme_clicked = false, appearance = false;
        qt::replay_region(
            theme_ui, strip.with("theme_output"),
            button_key(tokens).add(row_of_theme.icon).add(std::string_view(theme_tip)).value(),
            [&](qt::Ui& u) {
                const qt::Response theme_button =
                    widgets::icons::button(u, row_of_theme.icon, false, theme_tip, kIcon);
                theme_clicked = theme_button.clicked();
                qt::context_menu(u, theme_button, [&](qt::Ui& menu) {
                    appearance =
                        canvas::menu_rows::entry(menu, i18n::t("Appearance settings…"), true, {});
                });
            });
        right -= kIcon + kTabGap;
        qt::Ui help = place(group, at(right - kIcon, kIcon, kIcon), qt::Flow::LeftToRight, "shortcuts");
        // Where the window system takes presses itself, it gets the empty part between the
        // Open button and this group as the title bar to move the window by.
        if (own_title_bar) {
            wc::offer_move_area(ctx, phys(qt::Rect{{empty_from, band.min.y},
                                                   {right - kIcon - kTabGap, band.max.y}}));
        }
        const bool shortcuts =
            still_icon_button(help, strip.with("shortcuts_output"), tokens, "circle-help", false,
                              i18n::t("Keyboard shortcuts"), kIcon);
        // The chrome's commands run after its own widgets are drawn.
        if (theme_clicked) (void)chrome.execute(row_of_theme.command);
        if (appearance) chrome.show_dialog(state::Dialog{state::DialogKind::Preferences});
        if (shortcuts) chrome.show_dialog(state::Dialog{state::DialogKind::Shortcuts});
    }

    // The drag area goes in last: every widget above took its presses first, so only the
    // strip's empty parts reach it.
    // Never a keyboard stop: it is the window's title bar, not a control.
    const qt::Response drag = ui.interact(band, strip.with("titledrag"), qt::Sense{true, true, false});
    if (drag.drag_started()) wc::desktop_grab(ctx, qt::WindowCommand::start_drag());
    if (drag.double_clicked()) {
        const bool maximized = ctx.window().mode == qt::WindowMode::Maximized;
        ctx.send_command(qt::WindowCommand::maximize(!maximized));
    }
}

}  // namespace quorvant_ui::chrome
