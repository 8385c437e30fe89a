/*
 * Draws the update card afresh each frame and turns clicks and the Escape key into one
 * PromptChoice. StartupPrompt::show dims the screen, then runs header, body and footer in that
 * order; header and footer write to the shared `choice`. Nothing here downloads or installs: the
 * caller acts on the returned choice and sets `busy` and `message`, which the next frame shows.
 * The context's style is changed for the drawing and put back at the end.
 */
#include "morvo_update/dialog.hpp"

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/key.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <variant>

namespace morvo_update::dialog {
namespace {

namespace qt = quorvant_toolkit;

// Width in points of the card's content. Header, message box, rule and footer are placed by it,
// and a long message wraps at it, making the card taller rather than wider.
constexpr float kWidth = 400;

// Filled by position below, so a new or moved field must change both palettes alike. `box_fill`
// and `box_text` belong to the message box.
struct Colours {
    qt::Color card, border, text, muted, accent, box_fill, box_text;
};

constexpr Colours kLight{{255, 255, 255, 255}, {215, 215, 220, 255}, {20, 20, 25, 255},
                         {105, 105, 115, 255}, {52, 120, 246, 255},  {255, 242, 235, 255},
                         {225, 95, 30, 255}};
constexpr Colours kDark{{26, 26, 28, 255},    {52, 52, 56, 255}, {245, 245, 248, 255},
                        {150, 150, 160, 255}, {52, 120, 246, 255}, {50, 30, 20, 255},
                        {225, 95, 30, 255}};

// Refers to a constant palette, so the result stays valid while show alters the context's style. A
// theme other than Dark gets the light one.
const Colours& colours(const qt::Context& ctx) {
    return ctx.style().visuals.theme == qt::Theme::Dark ? kDark : kLight;
}

qt::LabelFont font(float size) {
    qt::LabelFont f;
    f.size = size;
    return f;
}

// A label at the cursor, wrapped at `wrap` points when that is positive.
qt::Response text(qt::Ui& ui, std::string_view s, float size, qt::Color colour, float wrap = 0) {
    qt::Context& ctx = ui.ctx();
    // The space is allocated from this measurement, so measure and paint must get the same font
    // and wrap, or the text would not fit its rectangle.
    const qt::Vec2 m = ctx.labels().measure(s, font(size), wrap);
    const qt::Response r = ui.allocate(m, qt::Sense::hover());
    ctx.labels().paint(ui.painter(), r.rect.min, s, font(size), colour, wrap);
    ui.access_node(r, qt::Role::Label, s);
    return r;
}

// The first character of the name (one UTF-8 sequence), or "A" for an empty name.
std::string initial(std::string_view name) {
    if (name.empty()) return "A";
    const auto lead = static_cast<unsigned char>(name[0]);
    // The lead byte gives the length: 0xC3 lies between 0xC0 and 0xE0, so "É" yields 2 bytes. A
    // stray continuation byte (0x80 to 0xBF) counts as 1.
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::string(name.substr(0, std::min(n, name.size())));
}

// A button with an upper-case label, 26 points high and at least `min_width` wide.
bool button(qt::Ui& ui, std::string_view label, float min_width, bool primary, const Colours& c) {
    qt::Context& ctx = ui.ctx();
    const qt::Vec2 m = ctx.labels().measure(label, font(10.5f), 0);
    // The label gets 12 points on either side unless `min_width` is larger: with a minimum of 72,
    // a label 40 wide gives 72 and one 60 wide gives 84.
    const qt::Response r = ui.allocate({std::max(min_width, m.x + 24), 26}, qt::Sense::clicks());
    const qt::Painter p = ui.painter();
    const auto corner = qt::CornerRadius::same(5);
    if (primary) {
        // The hovered fill is the accent at about 85 percent: 52, 120, 246 becomes 44, 102, 209.
        // Both palettes share that accent, so a changed accent needs a new value here too.
        const qt::Color fill = r.hovered ? qt::Color{44, 102, 209, 255} : c.accent;
        p.rect_filled(r.rect, corner, fill);
    } else {
        p.rect(r.rect, corner, r.hovered ? c.border : qt::Color::transparent(), {1, c.border},
               qt::StrokeKind::Inside);
    }
    const qt::Vec2 at = r.rect.center() - m * 0.5f;
    ctx.labels().paint(p, at, label, font(10.5f), primary ? qt::Color::white() : c.text, 0);
    ui.access_node(r, qt::Role::Button, label);
    return r.clicked();
}

// A quarter-turning arc, 14 points across, that keeps asking for frames while it shows.
void spinner(qt::Ui& ui, const Colours& c) {
    qt::Context& ctx = ui.ctx();
    const qt::Response r = ui.allocate({14, 14}, qt::Sense::hover());
    // The angle follows the clock, not a frame count, so the speed does not depend on the frame
    // rate: 4 radians a second, one turn in about 1.6 seconds. The fmod runs in double before the
    // narrowing, which keeps the float precise after a long run.
    const float start = static_cast<float>(std::fmod(ctx.input().time * 4.0, 2 * std::numbers::pi));
    std::array<qt::Vec2, 25> points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // 25 points make 24 segments over 1.5 pi: 270 degrees in steps of 11.25. The radius of 6
        // plus half the stroke stays inside the 14-point square.
        const float a = start + 1.5f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                    static_cast<float>(points.size() - 1);
        points[i] = r.rect.center() + qt::Vec2{std::cos(a), std::sin(a)} * 6.0f;
    }
    ui.painter().path(points, false, qt::Color::transparent(), {1.5f, c.accent});
    ui.access_node(r, qt::Role::ProgressIndicator, "Working");
    ctx.request_repaint_after(std::chrono::milliseconds(16));
}

// The × in the header's corner; true when clicked.
bool close_button(qt::Ui& ui, qt::Rect at, const Colours& c) {
    const qt::Response r = ui.interact(at, ui.make_id("close"), qt::Sense::clicks());
    const qt::Color ink = r.hovered ? c.text : c.muted;
    const qt::Vec2 o = at.center();
    constexpr float d = 4.5f;
    const qt::Painter p = ui.painter();
    p.line(o + qt::Vec2{-d, -d}, o + qt::Vec2{d, d}, {1.5f, ink});
    p.line(o + qt::Vec2{-d, d}, o + qt::Vec2{d, -d}, {1.5f, ink});
    ui.access_node(r, qt::Role::Button, "Close");
    return r.clicked();
}

void header(qt::Ui& ui, const StartupPrompt& prompt, const Colours& c, PromptChoice& choice) {
    // Taken before the row moves the cursor; the close button is placed from it, at the right edge
    // of the content.
    const qt::Vec2 top = ui.cursor();
    ui.horizontal([&](qt::Ui& row) {
        row.set_spacing({10, 0});
        const qt::Response tile = row.allocate({34, 34}, qt::Sense::hover());
        row.painter().rect_filled(tile.rect, qt::CornerRadius::same(8), c.accent);
        const std::string letter = initial(prompt.app->name);
        const qt::Vec2 m = row.ctx().labels().measure(letter, font(18), 0);
        row.ctx().labels().paint(row.painter(), tile.rect.center() - m * 0.5f, letter, font(18),
                                 qt::Color::white(), 0);
        row.vertical([&](qt::Ui& col) {
            col.set_spacing({0, 2});
            col.horizontal([&](qt::Ui& line) {
                line.set_spacing({6, 0});
                const qt::Response name = text(line, prompt.app->name, 15, c.text);
                // "UPDATE" sits on the name's baseline.
                const qt::Vec2 tag = line.ctx().labels().measure("UPDATE", font(10), 0);
                line.add_space(0);
                // The cell is as tall as the name, so the smaller tag can be painted up from its
                // bottom edge: in a cell 18 high, a tag 12 high starts 4 points down.
                const qt::Response r = line.allocate({tag.x, name.rect.height()}, qt::Sense::hover());
                line.ctx().labels().paint(line.painter(), {r.rect.min.x, r.rect.max.y - tag.y - 2},
                                          "UPDATE", font(10), c.accent, 0);
                line.access_node(r, qt::Role::Label, "UPDATE");
            });
            text(col,
                 fmt::format("v{} to {}", prompt.current_version, prompt.release.label()), 11,
                 c.muted);
        });
    });
    const qt::Rect at = qt::Rect::from_min_size({top.x + kWidth - 18, top.y}, {18, 18});
    if (close_button(ui, at, c)) choice = PromptChoice::Dismiss;
}

void body(qt::Ui& ui, const StartupPrompt& prompt, const Colours& c) {
    if (prompt.message) {
        // The box's rectangle is known only after its text is laid out: paint it behind.
        const qt::Painter behind = ui.painter();
        const qt::Vec2 m = ui.ctx().labels().measure(*prompt.message, font(12), kWidth - 20);
        // Room for the text plus 10 points at the sides and 8 above and below: text 30 high gives
        // a box 46 high. The text below must wrap at the same width as measured here.
        const qt::Rect box = qt::Rect::from_min_size(ui.cursor(), {kWidth, m.y + 16});
        behind.rect(box, qt::CornerRadius::same(6), c.box_fill, {1, c.box_text},
                    qt::StrokeKind::Inside);
        ui.put(box.expand2({-10, -8}),
               [&](qt::Ui& inner) { text(inner, *prompt.message, 12, c.box_text, kWidth - 20); });
        // The box was painted and filled at a given rectangle; this reserves that area in the
        // layout, so what follows starts below it.
        ui.allocate_space(box.size());
        ui.add_space(4);
    }
    if (prompt.busy) {
        ui.horizontal([&](qt::Ui& row) {
            row.set_spacing({8, 0});
            spinner(row, c);
            text(row, "Downloading and installing update\u2026", 12, c.text);
        });
    } else {
        text(ui,
             fmt::format("{} {} is available with the latest features and bug fixes.",
                         prompt.app->name, prompt.release.label()),
             12.5f, c.muted, kWidth);
    }
}

void footer(qt::Ui& ui, const StartupPrompt& prompt, const Colours& c, PromptChoice& choice) {
    qt::Context& ctx = ui.ctx();
    const float top = ui.cursor().y;
    const float left = ui.cursor().x;
    // The link on the left, the buttons from the right edge.
    ui.put(qt::Rect::from_min_size({left, top}, {kWidth, 26}), [&](qt::Ui& row) {
        const qt::Vec2 m = ctx.labels().measure("What's new", font(11.5f), 0);
        const qt::Rect at = qt::Rect::from_min_size({left, top + (26 - m.y) / 2}, m);
        const qt::Response link = row.interact(at, row.make_id("whats_new"), qt::Sense::clicks());
        ctx.labels().paint(row.painter(), at.min, "What's new", font(11.5f), c.accent, 0);
        if (link.hovered) {
            row.painter().line({at.min.x, at.max.y}, at.max, {1, c.accent});
            ctx.set_cursor(qt::CursorIcon::PointingHand);
        }
        row.access_node(link, qt::Role::Link, "What's new");
        // Opens the page directly and leaves `choice` alone, so the prompt stays up.
        if (link.clicked()) ctx.open_url(prompt.release.html_url);
    });
    // The same rectangle a second time, so link and buttons share one row; the allocate_space at
    // the end reserves it once.
    ui.put(qt::Rect::from_min_size({left, top}, {kWidth, 26}), [&](qt::Ui& inner) {
        inner.horizontal_rtl([&](qt::Ui& row) {
            row.set_spacing({8, 0});
            // Dismissing a busy prompt hides it without stopping the installation. With no update
            // button here, a second installation cannot be started meanwhile.
            if (prompt.busy) {
                if (button(row, "DISMISS", 72, false, c)) choice = PromptChoice::Dismiss;
                return;
            }
            // The row runs from the right, so the button added first is the rightmost.
            if (button(row, "LATER", 65, false, c)) choice = PromptChoice::Dismiss;
            if (prompt.can_self_update) {
                if (button(row, "UPDATE AND RESTART", 140, true, c)) {
                    choice = PromptChoice::UpdateAndRestart;
                }
            } else if (button(row, "DOWNLOAD", 90, true, c)) {
                choice = PromptChoice::Download;
            }
        });
    });
    ui.allocate_space({kWidth, 26});
}

}  // namespace

// An application bundle counts in macOS builds alone; elsewhere it falls through to false. No
// known location gives false too, and the footer then offers DOWNLOAD.
bool can_self_update(const std::optional<self_update::Install>& install) {
    if (!install) return false;
    if (std::holds_alternative<self_update::Standalone>(*install)) return true;
#if defined(__APPLE__)
    if (std::holds_alternative<self_update::AppBundle>(*install)) return true;
#endif
    return false;
}

std::string installed_message(const AppIdentity& app) {
    return fmt::format("The update is installed. Close {} to finish; it restarts by itself.",
                       app.name);
}

// Keeps the address of `identity`, which must outlive the prompt. The call to can_self_update is
// qualified because the member of that name hides the free function here.
StartupPrompt::StartupPrompt(const AppIdentity& identity, release::Release offered,
                             std::string version,
                             const std::optional<self_update::Install>& install)
    : release(std::move(offered)), current_version(std::move(version)), app(&identity),
      can_self_update(dialog::can_self_update(install)) {}

PromptChoice StartupPrompt::show(qt::Context& ctx) {
    if (!open) return PromptChoice::Dismiss;
    PromptChoice choice = PromptChoice::None;
    // Consumed, so the same key press does not also reach code that looks for it later. A button
    // clicked in the same frame overwrites this choice.
    if (ctx.input().consume_key(qt::Modifiers::none(), qt::Key::Escape) > 0) {
        choice = PromptChoice::Dismiss;
    }
    const Colours& c = colours(ctx);
    // A full copy, put back before the return: the changes below are for this card and would
    // otherwise restyle the rest of the application. A new early return after this point must
    // restore it too.
    const qt::Style saved = ctx.style();
    qt::Style& st = ctx.style_mut();
    st.visuals.backdrop = qt::Color{0, 0, 0, 150};
    st.visuals.window_fill = c.card;
    st.visuals.window_stroke = {1, c.border};
    st.visuals.window_rounding = qt::CornerRadius::same(12);
    st.spacing.menu_margin = 20;
    // Not one of the toolkit's modals: the application holds the window beneath back from input
    // while the prompt shows, but a script's commands still reach it, so that work can be saved
    // meanwhile. The backdrop only dims.
    const qt::Id id = qt::Id::root().with("morvo_update::dialog::StartupPrompt");
    const qt::Rect screen = ctx.input().screen_rect;
    qt::AreaOptions back;
    back.id = id.with("backdrop");
    back.order = qt::Order::Foreground;
    back.pos = screen.min;
    back.size = screen.size();
    back.frame = false;
    back.interactable = false;
    // Backdrop first, card second, in each frame: the later one ends on top, so the dimming lies
    // under the card.
    ctx.move_to_top(qt::LayerId{qt::Order::Foreground, back.id.value()});
    (void)qt::area(ctx, back,
                   [&](qt::Ui& ui) { ui.painter().rect_filled(screen, {}, st.visuals.backdrop); });
    const qt::Id size_id = id.with("size");
    // The card's size is known only after layout, so the previous frame's is used. On the first
    // frame it is zero and the card's corner sits at the centre; afterwards a card 440 wide on a
    // screen 1000 wide starts at 280.
    const qt::Vec2 size = ctx.memory().get_temp_or<qt::Vec2>(size_id, qt::Vec2{});
    qt::AreaOptions card;
    card.id = id;
    card.order = qt::Order::Foreground;
    card.pos = screen.center() - size * 0.5f;
    ctx.move_to_top(qt::LayerId{qt::Order::Foreground, id.value()});
    const qt::Response shown = qt::area(ctx, card, [&](qt::Ui& ui) {
        // The dialog's node is added before its contents and made their parent, so assistive tools
        // find the labels and buttons inside it. Its bounds also come from the previous frame's
        // size.
        qt::AccessNode n;
        n.id = id;
        n.parent = qt::Id::root();
        n.role = qt::Role::Dialog;
        n.label = "Update";
        n.bounds = qt::Rect::from_min_size(card.pos, size);
        ctx.access().add(std::move(n));
        ui.set_parent_access(id);
        ui.set_spacing({0, 0});
        header(ui, *this, c, choice);
        ui.add_space(8);
        body(ui, *this, c);
        ui.add_space(10);
        const qt::Rect rule = ui.allocate_space({kWidth, 1});
        ui.painter().rect_filled(rule, {}, c.border);
        ui.add_space(8);
        footer(ui, *this, c, choice);
    });
    ctx.memory().insert_temp(size_id, shown.rect.size());
    ctx.style_mut() = saved;
    // The other choices leave the prompt open, so the caller can still show a message or the busy
    // state in it.
    if (choice == PromptChoice::Dismiss) open = false;
    return choice;
}

}  // namespace morvo_update::dialog
