// The Appearance section: the appearance-mode drop-down and the two theme cards with their
// miniature windows.

#include "quorvant_ui/dialogs/appearance.hpp"

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/state/theme_choice.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"
#include "quorvant_ui/workflows/preference_rows.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace quorvant_ui::dialogs::appearance {

namespace qt = quorvant_toolkit;
namespace rows = workflows::js_ui;
using qt::Rect;
using qt::Vec2;

namespace {

// card_height() and card() both lay out with these sizes, so a change here moves the reserved
// height and the drawn content together.
constexpr float kMargin = 8;
constexpr float kPreviewHeight = 118;
constexpr float kGap = 4;
constexpr float kTitleSize = 12.5f;
// The page of the miniature and its text read the same in both palettes.
constexpr qt::Color kPageTitle = qt::Color::rgb(0x30, 0x30, 0x30);
constexpr qt::Color kPageText = qt::Color::rgb(0x60, 0x60, 0x60);

Rect box(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y1}};
}

} // namespace

// Builds the miniature window as a plain list of shapes, back to front, and paints nothing itself;
// card() draws the list in order, so a shape pushed later covers an earlier one. Heights are fixed
// offsets from the top of `area`, while the two side panels take a share of its width.
std::vector<Shape> preview_shapes(Rect area, Palette palette) {
    using K = Shape::Kind;
    // The colours come from the previewed palette, not from the tokens the dialog is drawn with,
    // so the dark card looks dark even while the window is light.
    const theme::Tokens t = theme::Tokens::of(palette == Palette::DarkGray);
    const float x0 = area.min.x, y0 = area.min.y, x1 = area.max.x, y1 = area.max.y;
    const float w = area.width();
    std::vector<Shape> s;
    auto fill = [&](Rect r, float radius, qt::Color c) { s.push_back({K::Fill, r, radius, c, 0}); };
    fill(area, 3, t.panel.color());
    fill(box(x0, y0, x1, y0 + 12), 0, t.app_bg.color());
    // Ends at y0 + 12, exactly where the panel-coloured strip below begins, so the two join into
    // one surface.
    fill(Rect::from_min_size({x0 + 6, y0 + 3}, {36, 9}), 2, t.panel.color());
    fill(Rect::from_min_size({x0 + 9, y0 + 6}, {20, 2}), 1, t.text.color());
    // The box is the circle's bounding square, centred 7 in from the right edge; card() takes the
    // centre from it and the radius from the separate field.
    s.push_back({K::Circle, box(x1 - 7 - 2.5f, y0 + 6 - 2.5f, x1 - 7 + 2.5f, y0 + 6 + 2.5f), 2.5f,
                 t.icon.color(), 0});
    fill(box(x0, y0 + 12, x1, y0 + 24), 0, t.panel.color());
    // Squares 5 wide at a pitch of 9 leave gaps of 4; the last one ends at x0 + 76. Only the first
    // takes the accent colour.
    for (int i = 0; i < 8; ++i) {
        fill(Rect::from_min_size({x0 + 8 + 9.0f * static_cast<float>(i), y0 + 15.5f}, {5, 5}), 1,
             i == 0 ? t.accent.color() : t.icon.color());
    }
    // Rounding keeps the panel's edge a whole number of points from x0. With w = 200, left is 32
    // and right, further down, is 44, which leaves 124 for the canvas between them.
    const float left = std::round(0.16f * w); // half away from zero
    fill(box(x0, y0 + 25, x0 + left, y1), 0, t.panel.color());
    for (int i = 0; i < 3; ++i) {
        // The tops fall at 31, 57 and 83, so in a preview 118 high the last thumbnail ends at 103,
        // inside the panel.
        const float top = y0 + 31 + 26.0f * static_cast<float>(i);
        const Rect thumb = box(x0 + left / 4, top, x0 + 3 * left / 4, top + 20);
        // The wash is 2 larger than the thumbnail on each side and goes in before it, so only a
        // rim of it stays visible around the middle one.
        if (i == 1)
            fill(box(thumb.min.x - 2, thumb.min.y - 2, thumb.max.x + 2, thumb.max.y + 2), 2,
                 t.accent_wash.color());
        fill(thumb, 1, qt::Color::white());
        s.push_back({K::Outline, thumb, 1, t.border.color(), 0.5f});
    }
    const float right = std::round(0.22f * w);
    const float r = x1 - right;
    fill(box(r, y0 + 25, x1, y1), 0, t.panel.color());
    fill(Rect::from_min_size({r + 5, y0 + 30}, {0.5f * right, 2.5f}), 1, t.text.color());
    for (const float top : {39.0f, 47.0f, 55.0f, 63.0f}) {
        fill(Rect::from_min_size({r + 5, y0 + top}, {0.7f * right, 2}), 1,
             t.text_secondary.color());
    }
    const Rect canvas = box(x0 + left, y0 + 25, r, y1);
    fill(canvas, 0, t.sunken.color());
    // The canvas starts 25 down, and 10 more is left as a margin of 5 above and below the page. At
    // a height of 118, h is 83 and pw about 63.9; the page follows the height only, so a wider
    // card gets a wider canvas but the same page.
    const float h = (y1 - (y0 + 25)) - 10;
    const float pw = 0.77f * h;
    const Vec2 c = canvas.center();
    const Rect page = box(c.x - pw / 2, c.y - h / 2, c.x + pw / 2, c.y + h / 2);
    // The page's own rectangle moved by 1 right and down; the white page then covers all but its
    // right and bottom edges.
    fill(box(page.min.x + 1, page.min.y + 1, page.max.x + 1, page.max.y + 1), 1, t.shadow.color());
    fill(page, 1, qt::Color::white());
    const float px = page.min.x, py = page.min.y;
    fill(Rect::from_min_size({px + 6, py + 7}, {0.5f * pw, 3}), 1, kPageTitle);
    for (const float top : {15.0f, 21.0f, 27.0f, 33.0f, 39.0f, 45.0f, 51.0f, 57.0f}) {
        // The fourth and eighth lines stop short, so the text reads as two paragraphs. Comparing
        // floats with == holds here because `top` takes its values from the same literals.
        const float end = top == 33.0f || top == 57.0f ? px + 0.45f * pw : px + 0.8f * pw;
        fill(box(px + 6, py + top, end, py + top + 1.5f), 1, kPageText);
    }
    return s;
}

// Must add up the same steps card() takes downwards: margin, header, gap, preview, gap, one row
// for each variant, margin. With a row of 20 and one variant that is 16 + 20 + 4 + 118 + 4 + 20 =
// 182.
float card_height(const qt::Ui& ui, std::size_t variants) {
    const float row = ui.style().spacing.interact_height;
    return 2 * kMargin + row + kGap + kPreviewHeight + kGap + static_cast<float>(variants) * row;
}

// Draws one theme card and returns true when it was clicked this frame. It changes no setting
// itself; theme_cards() turns the result into a command.
bool card(qt::Ui& ui, const theme::Tokens& tokens, std::string_view title, bool active,
          std::span<const Variant> variants) {
    const float row = ui.style().spacing.interact_height;
    const float width = ui.available_size().x;
    // The whole card is allocated first, as one clickable area, and everything else is drawn over
    // it. The id comes from the title, so two cards in the same parent need different titles.
    const qt::Response frame = ui.allocate_with_id(ui.make_id("card").with(title),
                                                   {width, card_height(ui, variants.size())},
                                                   qt::Sense::clicks_unfocusable());
    const qt::Painter p = ui.painter();
    p.rect(frame.rect, qt::CornerRadius::same(6), tokens.surface.color(),
           {1, active ? tokens.accent.color() : tokens.border.color()}, qt::StrokeKind::Inside);
    if (frame.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    // The accent border shows the active card only to the eye; `selected` carries the same state
    // to assistive technology.
    qt::AccessNode& node = ui.access_node(frame, qt::Role::Button, title);
    node.selected = active;

    const Rect inner = box(frame.rect.min.x + kMargin, frame.rect.min.y + kMargin,
                           frame.rect.max.x - kMargin, frame.rect.max.y - kMargin);
    float y = inner.min.y;
    // Header: the title, and "Active" after it on the active card.
    {
        qt::LabelFont font;
        font.size = kTitleSize;
        font.family = "semibold";
        const float mid = y + row / 2;
        // Capped at the inner width because a title too long for the card would otherwise push the
        // start of "Active" past the right edge. The width left for that word is likewise held at
        // zero or more.
        const float title_w = std::min(widgets::text_width(ui.ctx(), title, font), inner.width());
        widgets::row_text(ui, title, font, tokens.text.color(), inner.min.x, mid, inner.width());
        if (active) {
            qt::LabelFont plain;
            plain.size = ui.style().body_size;
            const float x = inner.min.x + title_w + ui.style().spacing.item_spacing.x;
            widgets::row_text(ui, i18n::t("Active"), plain, tokens.accent_strong.color(), x, mid,
                              std::max(inner.max.x - x, 0.0f));
        }
    }
    y += row + kGap;
    // The first variant decides both the preview and which radio is on; with no variants the
    // preview falls back to light gray and no radio is drawn.
    const Palette palette = variants.empty() ? Palette::LightGray : variants.front().palette;
    const Rect preview = box(inner.min.x, y, inner.max.x, y + kPreviewHeight);
    for (const Shape& s : preview_shapes(preview, palette)) {
        switch (s.kind) {
        case Shape::Kind::Fill:
            p.rect_filled(s.rect, qt::CornerRadius::same(s.radius), s.colour);
            break;
        case Shape::Kind::Outline:
            p.rect_stroke(s.rect, qt::CornerRadius::same(s.radius), {s.stroke, s.colour},
                          qt::StrokeKind::Inside);
            break;
        case Shape::Kind::Circle:
            p.circle_filled(s.rect.center(), s.radius, s.colour);
            break;
        }
    }
    y += kPreviewHeight + kGap;
    // A click on a radio counts as a click on the card, so both responses are merged. The caller
    // learns that the card was chosen, not which variant.
    bool clicked = frame.clicked();
    // What is left of the inner box at this point is exactly one row for each variant, as
    // card_height() reserved.
    qt::Ui radios = ui.child_ui(box(inner.min.x, y, inner.max.x, inner.max.y), qt::Flow::TopDown,
                                frame.id.with("variants"));
    for (const Variant& v : variants) {
        if (widgets::radio(radios, v.palette == palette, i18n::t(v.label)).clicked())
            clicked = true;
    }
    return clicked;
}

void appearance_mode_row(qt::Ui& ui, state::Theme chosen) {
    using state::Theme;
    const std::string_view title = i18n::t("Appearance mode");
    rows::caption(ui, title);
    static constexpr std::array<std::tuple<Theme, std::string_view, std::string_view>, 3> kModes{{
        {Theme::System, "Use system setting", "view.theme.system"},
        {Theme::Light, "Light", "view.theme.light"},
        {Theme::Dark, "Dark", "view.theme.dark"},
    }};
    // Stays empty if `chosen` matches none of the modes, and the closed box then shows no text.
    std::string_view current;
    for (const auto& [value, english, command] : kModes) {
        if (value == chosen) current = i18n::t(english);
    }
    static constexpr std::string_view kSalt = "appearance-mode";
    // Filled from inside the list's callback and acted on only after the combo box has finished,
    // so the command is not queued while the list is still being built.
    std::optional<std::string_view> run;
    morvo_ui::combo::ComboBox combo = morvo_ui::combo::ComboBox::with(kSalt, "");
    combo.selected_text(current).close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside);
    const qt::Response r =
        combo
            .show_ui(ui,
                     [&](qt::Ui& list) {
                         for (const auto& [value, english, command] : kModes) {
                             if (rows::choice_entry(list, i18n::t(english), value == chosen))
                                 run = command;
                         }
                     })
            .response;
    // The caption is a separate piece of text, so the box is tied to it here to have a name of its
    // own.
    rows::labelled_by(ui, r, title);
    if (run) {
        // After the frame: the dialog puts the window's style back when its frame ends, which
        // would undo a theme applied now.
        workflows::js_ui::run_after_frame(ui, *run);
        // The ClickOutside behaviour leaves the list open after a choice inside it, so it is
        // closed by hand, under the same salt the box was made with.
        rows::close_choices(ui, kSalt);
    }
}

void theme_cards(std::span<qt::Ui* const> columns, bool dark, const theme::Tokens& tokens) {
    // Exactly one column for each theme is needed; with any other number nothing is drawn.
    if (columns.size() != 2) return;
    // Read once, before either card (the caller's value): the card marked active moves in the
    // frame after a click.
    static constexpr std::array<Variant, 1> kLight{{{Palette::LightGray, "Light gray"}}};
    // Static storage keeps the array valid for the span that card() receives.
    static constexpr std::array<Variant, 1> kDark{{{Palette::DarkGray, "Dark gray"}}};
    // The result is not compared with `dark`, so clicking the card that is already active queues
    // its command again.
    if (card(*columns[0], tokens, i18n::t("Light theme"), !dark, kLight))
        workflows::js_ui::run_after_frame(*columns[0], "view.theme.light");
    if (card(*columns[1], tokens, i18n::t("Dark theme"), dark, kDark))
        workflows::js_ui::run_after_frame(*columns[1], "view.theme.dark");
}

} // namespace quorvant_ui::dialogs::appearance
