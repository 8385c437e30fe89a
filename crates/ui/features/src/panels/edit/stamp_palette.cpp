// The palette of built-in stamps in the Tools pane: three headed sections of tiles, each a
// likeness drawn from shapes and text (never a rendered appearance), that arm the stamp tool.

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "quorvant_annot/types.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/panels/edit.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::edit {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_annot::StampKind;
using Section = StampSection;

// Each colour serves as outline, label and, faded to a tenth, background of a bordered stamp. Sign
// Here tags use it at full strength under white text.
constexpr qt::Color kGreen = qt::Color::rgb(33, 140, 33), kRed = qt::Color::rgb(204, 25, 25),
                    kBlue = qt::Color::rgb(25, 76, 178), kOrange = qt::Color::rgb(216, 89, 12);

// By StampKind, in its declared order.
constexpr std::array<std::pair<Section, qt::Color>, StampKind::kCount> kLooks{{
    {Section::StandardBusiness, kGreen},   // Approved
    {Section::StandardBusiness, kGreen},   // Completed
    {Section::StandardBusiness, kRed},     // Confidential
    {Section::StandardBusiness, kBlue},    // Draft
    {Section::StandardBusiness, kGreen},   // Final
    {Section::StandardBusiness, kBlue},    // ForComment
    {Section::StandardBusiness, kBlue},    // ForPublicRelease
    {Section::StandardBusiness, kBlue},    // InformationOnly
    {Section::StandardBusiness, kRed},     // NotApproved
    {Section::StandardBusiness, kRed},     // NotForPublicRelease
    {Section::StandardBusiness, kBlue},    // PreliminaryResults
    {Section::StandardBusiness, kRed},     // Void
    {Section::SignHere, kGreen},           // Accepted
    {Section::SignHere, kOrange},          // InitialHere
    {Section::SignHere, kRed},             // Rejected
    {Section::SignHere, kOrange},          // SignHere
    {Section::SignHere, kOrange},          // Witness
    {Section::Dynamic, kGreen},            // DynApproved
    {Section::Dynamic, kRed},              // DynConfidential
    {Section::Dynamic, kGreen},            // DynReceived
    {Section::Dynamic, kGreen},            // DynReviewed
    {Section::Dynamic, kBlue},             // DynRevised
}};

// Limits the work in fit_text(), which measures the text again for each character it drops. Text
// longer than this is shortened even where the width would hold it.
constexpr std::size_t kFitChars = 160;
constexpr std::string_view kEllipsis = "\u2026";
// Painted as it stands under the label of a Dynamic stamp; no real name or time is filled in here.
constexpr std::string_view kDynamicLine = "By name at time, date";

// Byte length of the first `n` characters of UTF-8 `text`.
std::size_t prefix_bytes(std::string_view text, std::size_t n) {
    // The result stands on a character boundary: for "aé" (three bytes) n = 1 gives 1 and n = 2
    // gives 3. When `n` exceeds the character count the result is the whole size.
    std::size_t i = 0;
    for (std::size_t count = 0; i < text.size() && count < n; ++count) {
        // The first byte is stepped over unconditionally, so the loop advances even on malformed
        // text; the continuation bytes (10xxxxxx) then follow.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// Byte length of `text` without its last character.
std::size_t drop_last(std::string_view text) {
    // Walks back from the last byte to the lead byte of its character: "aé" starts at 2, a
    // continuation byte, and stops at 1, leaving "a".
    std::size_t i = text.size();
    // Without this the decrement below would wrap round for empty text.
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return i;
}

qt::LabelFont palette_font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// Paints `text` fitted to `width`, its centre at `centre`, clipped to `clip`.
void centred(qt::Ui& ui, std::string_view text, const qt::LabelFont& f, qt::Color colour,
             qt::Vec2 centre, float width, qt::Rect clip) {
    // Fitting comes before measuring, because the centring needs the width of the string really
    // shown, ellipsis included. If not even the ellipsis fits, nothing is painted.
    const std::optional<std::string> shown = fit_text(ui.ctx(), text, f, width);
    if (!shown) return;
    const float w = widgets::text_width(ui.ctx(), *shown, f);
    ui.scope([&](qt::Ui& u) {
        // Intersecting can only narrow the clip already in force, so a partly hidden tile doesn't
        // paint outside its visible area.
        u.set_clip_rect(u.clip_rect().intersect(clip));
        // A 40 wide string centred at 100 starts at 80. The extra unit leaves slack over the
        // measured width.
        widgets::row_text(u, *shown, f, colour, centre.x - w / 2, centre.y, w + 1);
    });
}

void likeness(qt::Ui& ui, qt::Rect box, const StampLook& look) {
    const qt::LabelFont label_font = palette_font("semibold", 11);
    // Negative for a box narrower than 10; fit_text() then returns nothing, so the shape appears
    // without its label.
    const float label_width = box.width() - 10;
    const qt::Rect label_clip = box.expand(-3);
    const float mid = box.center().y;
    if (look.section == Section::SignHere) {
        // A tag pointing left, notched by 0.45 of its height.
        const float n = 0.45f * box.height();
        // The outline starts at the tip and runs over the top edge and back along the bottom. With
        // a 28 high box `n` is 12.6.
        const qt::Vec2 tag[] = {{box.min.x, mid},
                                {box.min.x + n, box.min.y},
                                {box.max.x, box.min.y},
                                {box.max.x, box.max.y},
                                {box.min.x + n, box.max.y}};
        ui.painter().path(tag, true, look.colour, {});
        // The label is centred on the part right of the slanted edges, not on the box: for x from
        // 0 to 200 and n = 12.6 that is 106.3.
        centred(ui, look.label, label_font, qt::Color::white(),
                {(box.min.x + n + box.max.x) / 2, mid}, label_width, label_clip);
        return;
    }
    // The tint goes down first so that the outline lies over it; the inside stroke keeps the 1.5
    // line within the box.
    ui.painter().rect_filled(box, qt::CornerRadius::same(5), look.colour.faded(0.10f));
    ui.painter().rect_stroke(box, qt::CornerRadius::same(5), {1.5f, look.colour},
                             qt::StrokeKind::Inside);
    if (look.section == Section::StandardBusiness) {
        centred(ui, look.label, label_font, look.colour, box.center(), label_width, label_clip);
        return;
    }
    centred(ui, look.label, label_font, look.colour, {box.center().x, mid - 4}, label_width,
            label_clip);
    centred(ui, kDynamicLine, palette_font("", 7.5f), look.colour, {box.center().x, box.max.y - 6},
            box.width() - 8, box.expand(-2));
}

void tile(qt::Ui& ui, services::ToolPane& pane, const theme::Tokens&, StampKind kind) {
    const StampLook look = stamp_look(kind);
    // A stamp tool is identified by its kind and the stamp's number together, so this one value
    // serves both to test for selection and to arm the tool.
    const state::ActiveTool armed{state::ActiveTool::Kind::Stamp,
                                  static_cast<std::uint32_t>(StampKind::Value(kind))};
    const bool selected = pane.tool() == armed;
    // The id is built from the stamp's number, not from its place among the tiles.
    const qt::Response r =
        ui.allocate_with_id(ui.make_id("stamp-tile").with(std::to_string(StampKind::Value(kind))),
                            {ui.available_size().x, 38}, qt::Sense::clicks());
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, look.label);
    node.selected = selected;
    // 1.
    const theme::Press press = theme::Press::track(ui, r);
    theme::Press::wash(ui, r.rect, 6, selected, press.hover, press.press);
    // 2.
    const qt::Vec2 at{r.rect.min.x + 8, r.rect.min.y + 5 + press.press};
    // A 150 wide tile gives a likeness of 134, a 300 wide one stops at 200, and a 12 wide one
    // gives -4, which the check below skips. The likeness shifts down with `press.press`, together
    // with the wash.
    const qt::Rect box = qt::Rect::from_min_size(at, {std::min(r.rect.width() - 16, 200.0f), 28});
    // 3, 4. A tile too narrow for a likeness shows nothing in it.
    if (box.width() > 0) likeness(ui, box, look);
    // 5, 6.
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    // Clicking the armed tile arms it again; it doesn't switch the tool off. `selected` was worked
    // out before the click, hence the repaint request.
    if (r.clicked()) {
        // The tile shows as selected from the next pass on.
        pane.tool() = armed;
        ui.ctx().request_repaint();
    }
}

}  // namespace

StampLook stamp_look(quorvant_annot::types::StampKind kind) {
    // The lookup is by position and has no range check, so `kind` must be below kCount and a new
    // StampKind needs its row in kLooks at the same position.
    const auto& [section, colour] = kLooks[static_cast<std::size_t>(StampKind::Value(kind))];
    return {section, kind.label(), colour};
}

std::optional<std::string> fit_text(qt::Context& ctx, std::string_view text, const qt::LabelFont& f,
                                    float width) {
    // Written as a negation so that NaN is refused too; `width <= 0` would let it through.
    if (!(width > 0) || !std::isfinite(width)) return std::nullopt;
    std::string_view prefix = text.substr(0, prefix_bytes(text, kFitChars));
    // The size test tells whether the character limit cut anything. A text of 161 characters fails
    // it whatever the width and ends up as at most 159 characters and an ellipsis.
    if (prefix.size() == text.size() && widgets::text_width(ctx, text, f) <= width) {
        return std::string(text);
    }
    // One measure per dropped character.
    while (!prefix.empty()) {
        // Drops before it measures: "Draft" that doesn't fit is tried as "Draf…", then "Dra…", and
        // so on.
        prefix = prefix.substr(0, drop_last(prefix));
        // The bare ellipsis is left to the check after the loop.
        if (prefix.empty()) break;
        std::string candidate = std::string(prefix) + std::string(kEllipsis);
        if (widgets::text_width(ctx, candidate, f) <= width) return candidate;
    }
    if (widgets::text_width(ctx, kEllipsis, f) <= width) return std::string(kEllipsis);
    return std::nullopt;
}

void stamp_palette(qt::Ui& ui, services::Workbench& bench, const theme::Tokens& tokens) {
    // 1.
    constexpr std::pair<Section, std::string_view> kSections[] = {
        {Section::Dynamic, "Dynamic"},
        {Section::SignHere, "Sign Here"},
        {Section::StandardBusiness, "Standard Business"},
    };
    // The sections appear in the order of this list, while tiles within a section keep the order
    // of StampKind.
    for (const auto& [section, title] : kSections) {
        widgets::section_title(ui, title);
        for (std::size_t k = 0; k < StampKind::kCount; ++k) {
            // The whole table is scanned once per section, so a kind shows only if its section is
            // listed above.
            if (kLooks[k].first != section) continue;
            tile(ui, bench.tool_pane, tokens, StampKind(static_cast<StampKind::Value>(k)));
        }
    }
    // 4.
    bench.tool_pane.custom_stamps(ui, tokens);
}

}  // namespace quorvant_ui::panels::edit
