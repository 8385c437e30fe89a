// The cards above the list: what is wrong with the order and its repair, or that all is well,
// and one card per loop.

#include "cards.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/rounded_fill.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::calc_order_ui {
namespace {

namespace qt = quorvant_toolkit;
using theme::Rgba;

// Draws the order's state as framed cards and reports a click by writing the chosen action into
// the caller's `act`. Either the problem card or the all-good card comes first, depending on
// Summary::needs_fixing, and loop cards follow in both cases. Each goes through card(), which
// reserves its background shape, runs a callback that lays out the content and then fills the
// shape to fit. Colours come from palette(), whose 0xRRGGBB numbers become opaque colours here.
// Nothing is kept between calls: all input arrives in CardFacts.
constexpr Rgba hex(std::uint32_t v) {
    return Rgba{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                static_cast<std::uint8_t>(v), 255};
}

// Loops past the fifth get no card and no line that counts them.
constexpr std::size_t kLoopCards = 5;
// Fields that calculate too early get a line each up to this number; the rest are summed up in one
// line.
constexpr std::size_t kEarlyLines = 3;

// Used both for the reserved vertex and index counts and for the fill itself. The two must agree,
// or the shape would not match its slot.
constexpr int kCornerSteps = 6;
constexpr int kRoundedVertices = widgets::rounded_fill_vertices(kCornerSteps);
constexpr int kRoundedIndices = widgets::rounded_fill_indices(kCornerSteps);

// One framed card over the available width: margin 12, radius 10, items 6 apart.
void card(qt::Ui& ui, const CardColours& colours, const std::function<void(qt::Ui&)>& body) {
    // The background has to lie beneath the content, but its height is known only once the content
    // is laid out. So its place in the paint order is taken first and filled at the end.
    const qt::ShapeSlot slot = ui.painter().reserve_slot(qt::kWhiteTexture, kRoundedVertices, kRoundedIndices);
    qt::Rect used;
    ui.vertical([&](qt::Ui& outer) {
        const qt::Vec2 start = outer.cursor();
        // The floor of 24 equals the two 12-unit margins, so in a very narrow panel the room
        // shrinks to zero width instead of turning negative.
        const float width = std::max(outer.available_size().x, 24.0f);
        const qt::Rect room{{start.x + 12, start.y + 12}, {start.x + width - 12, outer.max_rect().max.y}};
        qt::Rect inner_used;
        outer.put(room, [&](qt::Ui& inner) {
            inner.set_spacing({inner.spacing().x, 6});
            body(inner);
            inner_used = inner.min_rect();
        });
        // Height follows the content plus the bottom margin: content ending 50 below the start
        // gives a card 62 high, and an empty body gives 24.
        used = qt::Rect{start, {start.x + width, std::max(inner_used.max.y, start.y + 12) + 12}};
        // Claims the full card with its margins, not just the part the body filled.
        outer.allocate_space(used.size());
    });
    (void)ui.painter().fill_slot(slot, widgets::rounded_fill(used, 10, colours.fill.color(), kCornerSteps));
    // Drawn inside the edge, so the frame adds nothing to the size claimed above.
    ui.painter().rect_stroke(used, qt::CornerRadius::same(10), qt::Stroke{1, colours.stroke.color()},
                             qt::StrokeKind::Inside);
}

void card_title(qt::Ui& ui, std::string_view icon, std::string_view title, Rgba colour) {
    ui.horizontal([&](qt::Ui& row) {
        const qt::Response cell = row.allocate({16, 17}, qt::Sense::hover());
        widgets::icons::paint(row, cell.rect, icon, colour.color(), 15);
        qt::LabelFont f{13, "semibold", false};
        widgets::wrapped_text(row, title, f, colour.color(), false);
    });
}

void card_text(qt::Ui& ui, std::string_view text, Rgba colour) {
    widgets::wrapped_text(ui, text, qt::LabelFont{12, {}, false}, colour.color(), false);
}

bool text_button(qt::Ui& ui, std::string_view text, Rgba colour) {
    qt::LabelFont f{12.5f, "semibold", false};
    const float w = widgets::text_width(ui.ctx(), text, f);
    const qt::Response r = ui.allocate({w, 18}, qt::Sense::clicks());
    qt::LabelPainter& labels = ui.ctx().labels();
    const qt::Vec2 s = labels.measure(text, f, 0);
    // Centres the text in the fixed 18-unit row: text 14 high starts 2 below the top.
    labels.paint(ui.painter(), {r.rect.min.x, r.rect.center().y - s.y / 2}, text, f, colour.color(), 0);
    // The label is painted by hand, so the button's role and name are given to accessibility tools
    // here.
    ui.access_node(r, qt::Role::Button, text);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    return r.clicked();
}

}  // namespace

Palette palette(bool dark) {
    Palette p;
    if (dark) {
        // The braces fill CardColours by position: fill, stroke, title, body. All four have the
        // same type, so reordering the struct's members would swap colours without a compile
        // error.
        p.problem = {hex(0x3a2e17), hex(0x6b5321), hex(0xf2c26b), hex(0xe6d7b8)};
        p.loop = {hex(0x3d2022), hex(0x6e3236), hex(0xf19a9e), hex(0xe9c9cb)};
        p.good = {hex(0x1d3326), hex(0x2f5c40), hex(0x8fd6a8), hex(0x8fd6a8)};
        p.circle[0] = {hex(0x3a3a40), hex(0xd4d4da)};
        p.circle[1] = {hex(0x4a3a1a), hex(0xf2c26b)};
        p.circle[2] = {hex(0x4a2224), hex(0xf19a9e)};
    } else {
        p.problem = {hex(0xfff6e5), hex(0xf2d9a6), hex(0x8a5100), hex(0x4a3a1e)};
        p.loop = {hex(0xfdf0f0), hex(0xf1c4c6), hex(0xa81e25), hex(0x5a2a2d)};
        p.good = {hex(0xeef8f1), hex(0xbfe3cc), hex(0x1e6b3c), hex(0x1e6b3c)};
        p.circle[0] = {hex(0xededf0), hex(0x3a3a42)};
        p.circle[1] = {hex(0xfff0d6), hex(0x8a5100)};
        p.circle[2] = {hex(0xfde8e8), hex(0xc2262e)};
    }
    return p;
}

// `act` is written only on a click and otherwise left as it was, so a value the caller already
// holds there survives.
void cards(qt::Ui& ui, const CardFacts& f, std::optional<Act>& act) {
    const Summary& s = f.summary;
    const Rgba accent_text = f.tokens.accent_strong;
    if (s.needs_fixing) {
        card(ui, f.palette.problem, [&](qt::Ui& u) {
            const CardColours& c = f.palette.problem;
            const std::string title =
                s.too_early.empty()
                    ? std::string(i18n::t("The order saved in the PDF needs tidying"))
                    : i18n::trn(s.too_early.size(), "{n} field shows an old value", "{n} fields show old values");
            card_title(u, "triangle-alert", title, c.title);
            for (std::size_t i = 0; i < std::min(kEarlyLines, s.too_early.size()); ++i) {
                const auto& [field, later] = s.too_early[i];
                card_text(u,
                          i18n::fmt(i18n::t("{field} calculates before {fields}, which it reads."),
                                    {{"field", field}, {"fields", names(later)}}),
                          c.body);
            }
            // Five early fields give three lines and then "2 more".
            if (s.too_early.size() > kEarlyLines)
                card_text(u,
                          i18n::trn(s.too_early.size() - kEarlyLines, "{n} more field calculates too early.",
                                    "{n} more fields calculate too early."),
                          c.body);
            if (!s.unlisted.empty()) {
                // Done in two steps: trn picks the singular or plural sentence by count, then fmt
                // puts the names into its {fields} placeholder.
                const std::string text = i18n::trn(
                    s.unlisted.size(),
                    "{fields} is missing from the order saved in the PDF, so other PDF viewers may not calculate it.",
                    "{fields} are missing from the order saved in the PDF, so other PDF viewers may not calculate them.");
                card_text(u, i18n::fmt(text, {{"fields", names(s.unlisted)}}), c.body);
            }
            if (!f.listed.order.stale.empty())
                card_text(u,
                          i18n::trn(f.listed.order.stale.size(),
                                    "The calculation order has {n} entry that calculates nothing. Fix order removes it.",
                                    "The calculation order has {n} entries that calculate nothing. Fix order removes them."),
                          c.body);
            u.add_space(2);
            u.horizontal([&](qt::Ui& row) {
                row.add_enabled_ui(f.editable, [&](qt::Ui& e) {
                    const qt::Response b = widgets::pill_button_marked(e, i18n::t("Fix order"), true, false);
                    qt::tooltip(e, b, i18n::t("Move only what must move, so every field calculates after the fields it reads."));
                    // The new order is worked out only on the click, and the test of `editable` is
                    // repeated here so that a read-only document never yields an action.
                    if (f.editable && b.clicked()) act = SetOrder{f.listed.order.fixed()};
                });
                widgets::wrapped_text(row, i18n::t("Moves only what must move"), qt::LabelFont{11.5f, {}, false},
                                      f.tokens.text_muted.color(), false);
            });
        });
    } else {
        card(ui, f.palette.good, [&](qt::Ui& u) {
            card_title(u, "check",
                       s.loops.empty() ? i18n::t("Every field calculates after the fields it reads.")
                                       : i18n::t("Every field outside a loop calculates after the fields it reads."),
                       f.palette.good.title);
            // The order of the test matters: text_button both draws and reports, so without an
            // order change to undo the button is not drawn at all.
            if (f.undo_is_order && text_button(u, i18n::t("Undo"), accent_text)) act = Undo{};
        });
    }
    for (std::size_t g = 0; g < std::min(kLoopCards, s.loops.size()); ++g) {
        const auto& group = s.loops[g];
        ui.add_space(6);
        // Gives each card its own id scope by index, keeping the controls of one loop apart from
        // those of the next.
        ui.push_id("loop" + std::to_string(g), [&](qt::Ui& lu) {
            card(lu, f.palette.loop, [&](qt::Ui& u) {
                const CardColours& c = f.palette.loop;
                const std::string title =
                    group.size() == 1
                        ? i18n::fmt(i18n::t("{field} reads its own value"), {{"field", group.front()}})
                        : i18n::fmt(i18n::t("{fields} read each other"), {{"fields", names(group)}});
                card_title(u, "rotate-cw", title, c.title);
                card_text(u, i18n::t("No order can fix a loop. Change one of the formulas."), c.body);
                // As with Undo, the button is drawn only if the first test passes. It names the
                // group's first member, which summary() makes the earliest one in the calculation
                // order.
                if (f.editable &&
                    text_button(u, i18n::fmt(i18n::t("Edit {field}'s formula"), {{"field", group.front()}}), accent_text))
                    act = EditFormula{group.front()};
            });
        });
    }
}

}  // namespace quorvant_ui::tools::calc_order_ui
