// The Set Page Boxes dialog. Each frame it reads the margins the chosen box has on the page
// shown (only when the box, the page or an OK asks for it, so typed margins stay), draws the
// form beside a preview of the page, and records OK; the host's finishing step makes the edit.

#include "quorvant_ui/dialogs/pageboxes.hpp"

#include "page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace quorvant_ui::dialogs::pageboxes {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::document::Document;
using quorvant_organize::boxes::PageBoxes;
using quorvant_organize::boxes::Rect;

// The preview takes a 200 by 200 square and the page's longer side is drawn 180 long, which leaves
// a border of 10 at each end of that side.
constexpr float kPreviewSide = 200;
constexpr double kPreviewPage = 180;
constexpr double kMaxMargin = 10000;

// Per unit value: points to the unit, the change per point of drag, the short name.
struct UnitRow {
    double factor;
    double speed;
    std::string_view name;
};
constexpr std::array<UnitRow, 4> kUnits{{
    {1.0 / 72.0, 0.01, "in"},
    {25.4 / 72.0, 0.5, "mm"},
    {2.54 / 72.0, 0.01, "cm"},
    {1.0, 0.5, "pt"},
}};
// A unit value past the end of the table is treated as inches, so a bad stored value cannot index
// outside it.
const UnitRow& unit_row(std::uint8_t unit) { return kUnits[unit < kUnits.size() ? unit : 0]; }

// The combo boxes' lists and the values of their rows.
constexpr std::array<std::string_view, 5> kBoxNames{"CropBox", "TrimBox", "BleedBox", "ArtBox",
                                                    "MediaBox"};
// Must keep the order of kBoxNames: the row picked in the combo box indexes both arrays.
constexpr std::array<PageBox, 5> kBoxValues{PageBox::CropBox, PageBox::TrimBox, PageBox::BleedBox,
                                            PageBox::ArtBox, PageBox::MediaBox};
constexpr std::array<std::string_view, 4> kUnitNames{"mm", "cm", "in", "pt"};
// The rows are listed in another order than kUnits, so this maps each row to its stored value: row
// 0, "mm", is value 1, and row 2, "in", is value 0. Change it together with kUnitNames.
constexpr std::array<std::uint8_t, 4> kUnitValues{1, 2, 0, 3};

// Finds the combo row that shows a stored value. A value not in the list gives the fallback, which
// the caller must choose as a valid row because it is used as an index straight away.
template <class T, std::size_t N>
std::size_t row_of(const std::array<T, N>& values, T value, std::size_t fallback) {
    const auto it = std::find(values.begin(), values.end(), value);
    return it == values.end() ? fallback : static_cast<std::size_t>(it - values.begin());
}

// Returns a reference into b, so the result must not outlive it. The switch has no default, and
// running past it is undefined behaviour: a new kind of box needs its own case here.
const Rect& box_of(const PageBoxes& b, PageBox which) {
    switch (which) {
    case PageBox::MediaBox: return b.media;
    case PageBox::CropBox: return b.crop;
    case PageBox::BleedBox: return b.bleed;
    case PageBox::TrimBox: return b.trim;
    case PageBox::ArtBox: return b.art;
    }
    std::unreachable();
}

// To the nearest hundredth of a point, halves away from zero; a negative distance is 0.
double hundredths(double v) { return std::round(std::max(0.0, v) * 100.0) / 100.0; }

// The boxes of every page, read again only when the document changed: the page tree walk is
// not a frame's work on a long document.
struct BoxesCache {
    // The document and its change count at the time of reading. Both are compared, because two
    // documents can have the same count.
    std::uint64_t doc = 0;
    std::uint64_t changes = UINT64_MAX;
    std::shared_ptr<const std::vector<PageBoxes>> boxes;
};

// Looks the list up in the toolkit's memory and reads it again when it is stale. The shared
// pointer makes copying the cache entry cheap and keeps the returned list alive for the caller
// even if the entry is replaced meanwhile.
std::shared_ptr<const std::vector<PageBoxes>> page_boxes(qt::Ui& ui, const BoxesFrame& frame,
                                                        const Document& doc) {
    const std::uint64_t id = frame.view_doc;
    const qt::Id key = ui.make_id("page-boxes");
    qt::Memory& memory = ui.ctx().memory();
    BoxesCache cache = memory.get_temp_or<BoxesCache>(key, {});
    if (!cache.boxes || cache.doc != id || cache.changes != doc.changes) {
        cache = {id, doc.changes,
                 std::make_shared<const std::vector<PageBoxes>>(
                     quorvant_engine::queries::page_boxes(*frame.services, doc))};
        memory.insert_temp(key, cache);
    }
    return cache.boxes;
}

// Left, bottom, right, top of `which` inward from the MediaBox; all zero for the MediaBox.
std::array<double, 4> margins_of(const PageBoxes& b, PageBox which) {
    if (which == PageBox::MediaBox) return {};
    const Rect& m = b.media;
    // Rectangles hold left, bottom, right, top, so the first two margins are box minus media and
    // the last two media minus box. For media 0, 0, 612, 792 and a crop box of 36, 36, 576, 756
    // all four are 36. An edge outside the MediaBox would give a negative margin and becomes 0.
    const Rect& x = box_of(b, which);
    return {hundredths(x[0] - m[0]), hundredths(x[1] - m[1]), hundredths(m[2] - x[2]),
            hundredths(m[3] - x[3])};
}

// One margin in the draft's unit: at most three decimals, 0 … 10,000; an edit is stored in
// points, 0 for anything not above 0.
void margin_field(qt::Ui& ui, std::string_view label, double& points, std::uint8_t unit) {
    const UnitRow& u = unit_row(unit);
    // Rounding touches just the shown copy: 100 points appear as 1.389 in while the draft still
    // holds 100, so drawing the field or switching units does not wear the value down.
    double shown = std::round(points * u.factor * 1000.0) / 1000.0;
    const std::string suffix = " " + std::string(u.name);
    const qt::Response r = ui.drag_value(shown, u.speed, 0, kMaxMargin, u.speed, suffix);
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(label);
    if (r.changed()) {
        const double stored = shown / u.factor;
        // The comparison is false for a value that is not a number as well, so that is stored as 0
        // too.
        points = stored > 0 ? stored : 0;
    }
}

// Draws the rows and writes each change straight into the draft. count must be at least 1, since
// the range fields are clamped to 1 … count; body passes no less.
void form(qt::Ui& ui, BoxesDraft& d, std::uint64_t current, std::uint64_t count) {
    static constexpr std::array<std::string_view, 7> kLabels{"Box",  "Units", "Top",  "Bottom",
                                                            "Left", "Right", "Pages"};
    // The width is taken over all the labels at once, so every row starts its control at the same
    // place.
    const float w = parts::label_column(ui, kLabels);
    using parts::grid_row;
    grid_row(ui, "box", "Box", w, [&](qt::Ui& c) {
        // Row 4 is the MediaBox, shown when the draft's value is not in the list.
        const std::size_t row = row_of(kBoxValues, d.page_box, 4);
        if (auto chosen = parts::combo(c, "box", i18n::t("Box"), kBoxNames[row], kBoxNames, row,
                                       std::nullopt, false)) {
            // The margins still belong to the previous box for the rest of this frame. body
            // compares page_box with loaded_box before it draws the form, so the next frame reads
            // the new box's margins.
            d.page_box = kBoxValues[*chosen];
        }
    });
    grid_row(ui, "units", "Units", w, [&](qt::Ui& c) {
        // Row 2 is "in", the same unit that unit_row falls back to.
        const std::size_t row = row_of(kUnitValues, d.unit, 2);
        if (auto chosen = parts::combo(c, "units", i18n::t("Units"), kUnitNames[row], kUnitNames,
                                       row, std::nullopt, false)) {
            // Needs no conversion of the margins: they stay in points and margin_field converts
            // them for display.
            d.unit = kUnitValues[*chosen];
        }
    });
    // Top, bottom, left, right: the margins' entries 3, 1, 0, 2.
    static constexpr std::array<std::pair<std::string_view, std::size_t>, 4> kMargins{
        {{"Top", 3}, {"Bottom", 1}, {"Left", 0}, {"Right", 2}}};
    for (const auto& [english, index] : kMargins) {
        grid_row(ui, english, english, w, [&, index = index, english = english](qt::Ui& c) {
            margin_field(c, i18n::t(english), d.margins[index], d.unit);
        });
    }
    grid_row(ui, "zero", "", w, [&](qt::Ui& c) {
        // For a box other than the MediaBox, four zero margins make edit() clear the box instead
        // of setting it.
        if (c.button(i18n::t("Set to zero")).clicked()) d.margins = {};
    });
    grid_row(ui, "pages", "Pages", w, [&](qt::Ui& c) {
        using Kind = BoxPages::Kind;
        if (widgets::radio(c, d.pages.kind == Kind::All, i18n::t("All")).clicked()) {
            d.pages = BoxPages::all();
        }
        const std::string current_label = i18n::fmt(i18n::t("Current page ({n})"),
                                                     {{"n", std::to_string(current + 1)}});
        if (widgets::radio(c, d.pages.kind == Kind::Current, current_label).clicked()) {
            d.pages = BoxPages::current();
        }
        c.horizontal([&](qt::Ui& row) {
            const bool ranged = d.pages.kind == Kind::Range;
            // Until a range is chosen the fields offer the whole document, 1 … count. These are
            // local copies, so showing them changes nothing in the draft.
            std::uint64_t a = ranged ? d.pages.from : 1;
            std::uint64_t b = ranged ? d.pages.to : count;
            // The fields show the numbers held within the document's pages.
            a = std::clamp<std::uint64_t>(a, 1, count);
            b = std::clamp<std::uint64_t>(b, 1, count);
            const std::string_view from = i18n::t("From");
            if (widgets::radio(row, ranged, from).clicked()) d.pages = BoxPages::range(a, b);
            row.add_space(6);
            const bool first = parts::number_field(row, "from", from, a, 1, count);
            row.add_space(6);
            row.label(i18n::t("to"));
            row.add_space(6);
            const bool second = parts::number_field(row, "to", i18n::t("to"), b, 1, count);
            // Editing either number selects the range without a click on its radio button. The
            // numbers are put in order first, so 8 and 3 become the range 3 … 8.
            if (first || second) d.pages = BoxPages::range(std::min(a, b), std::max(a, b));
        });
    });
}

void preview(qt::Ui& ui, const BoxesDraft& d, const PageBoxes& b, std::uint64_t current) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // Sides are taken as at least 1 point, so an empty or reversed MediaBox cannot lead to a
    // division by zero in the scale.
    const double w = std::max(1.0, b.media[2] - b.media[0]);
    const double h = std::max(1.0, b.media[3] - b.media[1]);
    // One scale for both directions keeps the page's shape. A 612 × 792 page gets 180 / 792, about
    // 0.227, and is drawn about 139 wide and 180 high.
    const double scale = kPreviewPage / std::max(w, h);
    const qt::Rect area = ui.allocate_space({kPreviewSide, kPreviewSide});
    const qt::Vec2 size{static_cast<float>(w * scale), static_cast<float>(h * scale)};
    const qt::Rect page = qt::Rect::from_min_size(area.center() - size / 2, size);
    const qt::Painter p = ui.painter();
    p.rect_filled(page, qt::CornerRadius{}, qt::Color::white());
    p.rect_stroke(page, qt::CornerRadius{}, qt::Stroke{1, t.border.color()}, qt::StrokeKind::Middle);
    const auto s = [&](double v) { return static_cast<float>(v * scale); };
    // Screen coordinates grow downwards while page coordinates grow upwards, so the top margin
    // (entry 3) moves the upper edge and the bottom margin (entry 1) the lower one.
    const qt::Rect inset{{page.min.x + s(d.margins[0]), page.min.y + s(d.margins[3])},
                         {page.max.x - s(d.margins[2]), page.max.y - s(d.margins[1])}};
    // Margins that meet or cross leave no area to outline, so the page is then drawn without the
    // inner frame.
    if (inset.width() > 0 && inset.height() > 0) {
        p.rect_stroke(inset, qt::CornerRadius{}, qt::Stroke{1.5f, t.accent.color()},
                      qt::StrokeKind::Middle);
    }
    const std::string caption =
        i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(current + 1)}});
    qt::LabelFont f;
    f.size = 11;
    const qt::Vec2 ts = ui.ctx().labels().measure(caption, f, 0);
    ui.ctx().labels().paint(p, {page.center().x - ts.x / 2, page.max.y + 6}, caption, f,
                            t.text_muted.color(), 0);
    // Named by its caption for readers of the accessibility tree; it takes no clicks.
    (void)ui.access_node(ui.interact(page, ui.make_id("preview"), qt::Sense::hover()),
                         qt::Role::Image, caption);
}

}  // namespace

// Resolves the draft's choice to zero-based page indices in ascending order, against the page
// shown and the page count at the time of the call.
std::vector<std::uint64_t> pages(const BoxesDraft& draft, std::uint64_t current,
                                 std::uint64_t count) {
    std::vector<std::uint64_t> out;
    switch (draft.pages.kind) {
    case BoxPages::Kind::All:
        out.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) out.push_back(i);
        break;
    // Held to the last page. With a count of 0 the answer is index 0, as count - 1 would wrap
    // round.
    case BoxPages::Kind::Current: out.push_back(count == 0 ? 0 : std::min(current, count - 1)); break;
    case BoxPages::Kind::Range: {
        // The one-based inclusive range becomes a half-open zero-based one: 3 … 5 gives start 2
        // and end 5, so indices 2, 3, 4. A from of 0 counts as page 1, and a start past the last
        // page gives an empty list.
        const std::uint64_t start = draft.pages.from == 0 ? 0 : draft.pages.from - 1;
        const std::uint64_t end = std::min(draft.pages.to, count);
        for (std::uint64_t i = start; i < end; ++i) out.push_back(i);
        break;
    }
    }
    return out;
}

quorvant_engine::edit::Edit BoxesDraft::edit(std::uint64_t current, std::uint64_t count) const {
    using quorvant_organize::BoxChange;
    const bool any = std::any_of(margins.begin(), margins.end(), [](double m) { return m != 0; });
    // Passed in stored order: left, bottom, right, top, in points whatever unit is displayed.
    BoxChange change = BoxChange::margins(margins[0], margins[1], margins[2], margins[3]);
    // All zero: the box goes back to its default, except the MediaBox, which keeps its values.
    if (!any && page_box != PageBox::MediaBox) change = BoxChange::clear();
    return quorvant_engine::edit::SetPageBoxes{change, pageboxes::pages(*this, current, count),
                                               std::to_underlying(page_box)};
}

// Runs once a frame: reads the boxes, loads margins if needed, draws the form and preview, then
// records the buttons in pending. The margins are loaded before the form so that the fields show
// the right box.
bool body(qt::Ui& ui, BoxesDraft& d, const BoxesFrame& frame, Pending& pending) {
    const Document* doc = frame.doc;
    if (!doc) {
        // Without a document there is nothing left to edit, so the dialog asks to be closed.
        pending.close = true;
        return false;
    }
    const std::uint64_t current = frame.page;
    const auto boxes = page_boxes(ui, frame, *doc);
    // At least 1, because form clamps page numbers to 1 … count.
    const std::uint64_t count = std::max<std::uint64_t>(boxes->size(), 1);
    // The frame's unit applies while no margins have been loaded; once they have, the unit picked
    // in the form stays.
    if (!d.loaded_box) d.unit = std::to_underlying(frame.units);
    if ((!d.loaded_box || *d.loaded_box != d.page_box || d.loaded_page != current) &&
        current < boxes->size()) {
        d.margins = margins_of((*boxes)[current], d.page_box);
        // Remembering the page and box just loaded stops the next frame from loading again, which
        // would overwrite what the user types. A page past the end of the list loads nothing and
        // leaves both as they were.
        d.loaded_page = current;
        d.loaded_box = d.page_box;
    }

    parts::title(ui, i18n::t("Set Page Boxes"), 18);
    ui.add_space(8);
    ui.horizontal([&](qt::Ui& row) {
        row.vertical([&](qt::Ui& col) { form(col, d, current, count); });
        row.add_space(16);
        if (current < boxes->size()) {
            row.vertical([&](qt::Ui& col) { preview(col, d, (*boxes)[current], current); });
        }
    });
    ui.add_space(12);
    // No value means neither button was pressed. Otherwise the value tells OK from Cancel, and the
    // dialog closes in both cases, with the edit requested just for OK.
    if (auto ok = parts::own_buttons(ui, "OK", true)) {
        pending.ok = *ok;
        pending.page_boxes = *ok;
        pending.close = true;
    }
    return false;
}

}  // namespace quorvant_ui::dialogs::pageboxes
