// The page dialogs' bodies. Every frame each one normalises its draft first (the page count may
// have changed under it), draws, and records what OK would do, so that OK applies what is on
// screen.

#include "quorvant_ui/dialogs/page_dialogs.hpp"
#include "quorvant_ui/dialogs/page_drafts.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"

#include "morvo_ui/combo.hpp"
#include "page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/organize/grid_model.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <utility>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_engine::document::Document;
using workflows::files::SplitMode;

constexpr float kWidth = 520;
constexpr float kLabelColumn = 150;
constexpr float kColumnGap = 12;
constexpr float kRowGap = 8;
constexpr float kItemGap = 6;  // between the pieces of one row
constexpr float kHeadingSize = 18;
constexpr float kFieldHeight = 30;
constexpr qt::Vec2 kFieldMargin{8, 6};
constexpr std::uint32_t kMaxStart = 99999;

// A document counts only while there is a view to go with it. A non-null result therefore also
// means that frame.view may be dereferenced, which bookmark_cuts() relies on.
Document* page_dialog_document(const PageDialogFrame& frame) { return frame.view ? frame.doc : nullptr; }

// At least 1, even for a missing or empty document, so that callers can clamp page numbers to 1 …
// n without an inverted range.
std::uint64_t page_count_of(const PageDialogFrame& frame) {
    const Document* doc = page_dialog_document(frame);
    return doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
}

// The selection in ascending order, or the current page alone.
std::vector<std::uint64_t> starting_pages(const PageDialogFrame& frame) {
    if (!frame.view) return {};
    const auto& v = *frame.view;
    const Document* doc = page_dialog_document(frame);
    // With no document the count passed on is 0, while page_count_of() would say 1: here the true
    // number matters, not a usable limit.
    const std::uint64_t n = doc ? doc->info.pages.size() : 0;
    return canvas::organize::effective_selection(v.selected_pages, v.page, n);
}

// Unlike starting_pages(), this has no fallback to the current page. dialog_split() needs an empty
// result to know that nothing is selected.
std::vector<std::uint64_t> selected_pages(const PageDialogFrame& frame) {
    if (!frame.view) return {};
    const auto& sel = frame.view->selected_pages;
    return {sel.begin(), sel.end()};
}

void heading(qt::Ui& ui, std::string_view english) {
    parts::title(ui, i18n::t(english), kHeadingSize);
    ui.add_space(8);
}

qt::Color secondary(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_secondary.color(); }

void note(qt::Ui& ui, std::string_view text, qt::Color colour) {
    ui.label_sized(text, ui.style().body_size, colour);
}

// A cell exactly `width` points wide under an id of its own.
void cell(qt::Ui& ui, float width, std::string_view salt, const std::function<void(qt::Ui&)>& f) {
    // Lays out `f` in a child area of fixed width, then moves the parent on by that full width,
    // however little was drawn. This is what lines up the columns of successive rows.
    const qt::Vec2 at = ui.cursor();
    // The height is practically unlimited, since the content's height is not known yet. Only the
    // part really used is claimed below.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {width, 1e6f}), qt::Flow::TopDown,
                             ui.make_id(salt));
    f(col);
    // An empty cell may report no extent below its top, so the bottom edge is held at `at.y` and
    // the height cannot turn negative.
    ui.advance(qt::Rect{at, {at.x + width, std::max(at.y, col.min_rect().max.y)}});
}

// One row of a two-column grid: the label (may be empty), the gap, then `second`.
void page_dialog_row(qt::Ui& ui, std::string_view salt, std::string_view english_label,
              const std::function<void(qt::Ui&)>& second) {
    // The salt is part of every id inside the row. Without it the "label" and "value" cells of all
    // rows would share the same two ids.
    ui.push_id(salt, [&](qt::Ui& keyed) {
        keyed.horizontal([&](qt::Ui& row) {
            cell(row, kLabelColumn, "label", [&](qt::Ui& col) {
                if (!english_label.empty()) col.label(i18n::t(english_label));
            });
            row.add_space(kColumnGap);
            // The value takes the width left after the label and the gap. In a very narrow window
            // that could be negative, hence the lower limit of 0.
            cell(row, std::max(0.0f, row.available_size().x), "value", second);
        });
    });
    ui.add_space(kRowGap);
}

// A whole-number drag field within lo … hi, named `label` for accessibility. A drag keeps its
// fraction between frames so that slow drags still move. True when the value changed.
bool number_field(qt::Ui& ui, std::string_view salt, std::string_view label, std::uint64_t& value,
                  std::uint64_t lo, std::uint64_t hi) {
    bool changed = false;
    // Guards the clamps below, for which an upper limit under the lower one would be undefined
    // behaviour.
    hi = std::max(hi, lo);
    ui.push_id(salt, [&](qt::Ui& in) {
        const double low = static_cast<double>(lo), high = static_cast<double>(hi);
        // A value outside the limits is shown clamped, but it is not written back until the user
        // changes the field. Callers that need a valid number straight away must clamp it
        // themselves.
        const double whole = std::clamp(static_cast<double>(value), low, high);
        const qt::Id rest_id = in.make_id("rest");
        qt::Memory& memory = in.ctx().memory();
        double v = whole;
        const qt::Response r = in.drag_value(v, 0.1, low, high);
        if (qt::AccessNode* n = in.ctx().access().get_mut(r.id)) n->label = std::string(label);
        // Each frame restarts from a whole number, so movements below 1 would be lost. With 5
        // stored and a rest of 0.4, a drag of 0.3 gives 5.7: the value stays 5 and 0.7 is kept.
        // Another 0.4 gives 6.1, so the value becomes 6 with 0.1 left over.
        if (r.dragged()) {
            v = std::clamp(v + memory.get_temp_or<double>(rest_id, 0.0), low, high);
            memory.insert_temp(rest_id, v - std::floor(v));
        } else {
            // The fraction belongs to one drag. Left in memory, it would give the next drag a head
            // start.
            memory.remove(rest_id);
        }
        // Rounds down, so a typed 3.7 becomes 3. The tiny addition keeps a number just under a
        // whole one through floating-point error, such as 6.9999999999, from dropping to 6.
        const double chosen = std::floor(v + 1e-9);
        // Both tests are needed: a drag may report a change while the whole number is still the
        // same, and callers should hear only about real changes.
        if (r.changed() && chosen != whole) {
            value = static_cast<std::uint64_t>(chosen);
            changed = true;
        }
    });
    return changed;
}

// A list entry on the accent's wash while it is the current one; true when clicked.
bool entry(qt::Ui& ui, std::string_view text, bool selected) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // The entry fills the list's width so that the whole line can be clicked, and grows beyond it
    // when the text with its padding is wider. The height is at least that of other controls.
    const qt::Vec2 size{std::max(ui.available_size().x, ts.x + 2 * pad),
                        std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height)};
    // The id is derived from the text, so the entries of one list must have different texts to be
    // told apart.
    const qt::Response r =
        ui.allocate_with_id(ui.make_id("entry").with(text), size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    if (selected || r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    }
    // In right-to-left layouts the text ends at the right padding instead of starting at the left
    // one, which takes its measured width.
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, text, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    // The entry is painted by hand, so its role, text and selected state have to be reported to
    // the accessibility tree explicitly.
    ui.access_node(r, qt::Role::MenuItem, text).selected = selected;
    return r.clicked() && r.enabled;
}

// A combo box showing `closed` whose list holds `items` (English texts, translated unless
// `translate` is off) in order, `width` wide or the combo box's own width; the index clicked
// this frame, if any.
std::optional<std::size_t> combo(qt::Ui& ui, std::string_view salt, std::string_view label,
                                 std::string_view closed, std::span<const std::string_view> items,
                                 std::optional<std::size_t> current,
                                 std::optional<float> width = 240.0f, bool translate = true,
                                 std::string_view hover = {}) {
    using morvo_ui::combo::ComboBox;
    // With `translate` off the text is passed through unchanged, for items such as font names or
    // tokens that have no translation.
    auto shown = [&](std::string_view english) { return translate ? i18n::t(english) : english; };
    std::optional<std::size_t> chosen;
    ComboBox box = ComboBox::with(salt, "");
    // The list closes by itself only on a click outside it, so a click on an entry needs the
    // explicit close below.
    box.selected_text(shown(closed)).close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside);
    if (width) box.width(*width);
    const qt::Response r = box.show_ui(ui, [&](qt::Ui& list) {
                                  for (std::size_t i = 0; i < items.size(); ++i) {
                                      // Comparing an empty optional with an index is false, so
                                      // with no current item none of the entries is highlighted.
                                      if (entry(list, shown(items[i]), current == i)) chosen = i;
                                  }
                              })
                               .response;
    // The popup is found by rebuilding its id from this Ui's id and the salt. Both must be the
    // ones the box was shown with, or the list would stay open after a choice.
    if (chosen) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) {
        n->label = std::string(label);
        if (!hover.empty()) n->description = std::string(i18n::t(hover));
    }
    if (!hover.empty()) qt::tooltip(ui, r, i18n::t(hover));
    return chosen;
}

// A single-line field bound to `text`, named `label`; `hint` shows faintly while it is empty.
void text_field(qt::Ui& ui, std::string_view salt, std::string_view label, std::string& text,
                float width, std::string_view hint = {}) {
    const qt::TextEditOutput out = qt::TextEdit::single_line(text)
                                       .id_salt(salt)
                                       .label(label)
                                       .desired_width(width)
                                       .min_height(kFieldHeight)
                                       .margin(kFieldMargin)
                                       .show(ui);
    // The hint is the field's description too, for readers of the accessibility tree.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(out.response.id); n && !hint.empty()) {
        n->description = std::string(hint);
    }
    // Drawn after the field so that it lies on top, and only while the text is empty. The left
    // offset equals the field's own margin, which puts the hint where typed text would begin.
    if (text.empty() && !hint.empty()) {
        qt::LabelFont font;
        font.size = ui.style().body_size;
        const qt::Vec2 ts = ui.ctx().labels().measure(hint, font, 0);
        const qt::Rect r = out.response.rect;
        ui.ctx().labels().paint(ui.painter(), {r.min.x + kFieldMargin.x, r.center().y - ts.y / 2},
                                hint, font, theme::Tokens::get(ui.ctx()).text_muted.color(), 0);
    }
}

void range_fields(qt::Ui& row, std::string_view label, std::uint64_t& from, std::uint64_t& to,
                  std::uint64_t n, bool* edited = nullptr) {
    // Both results are stored before they are combined. Calling the second field inside the ||
    // would skip drawing it whenever the first one changed. Each field accepts 1 … n by itself, so
    // `from` can end up above `to`; the order is the caller's concern.
    const bool a = number_field(row, "from", label, from, 1, n);
    row.add_space(kItemGap);
    row.label(i18n::t("to"));
    row.add_space(kItemGap);
    const bool b = number_field(row, "to", i18n::t("to"), to, 1, n);
    row.add_space(kItemGap);
    note(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}), secondary(row));
    // The flag is only ever raised here, so a caller can keep it across frames to remember that
    // the range was touched at some point.
    if (edited && (a || b)) *edited = true;
}

// An OK-and-Cancel row of a body that draws its own buttons; true when OK was clicked.
std::optional<bool> own_buttons(qt::Ui& ui, std::string_view primary, bool enabled) {
    // Three outcomes: empty while nothing was clicked, true for the primary button, false for
    // Cancel. Callers must test the optional first and then its value.
    std::optional<bool> answer;
    parts::buttons(ui, [&](qt::Ui& row) {
        row.add_enabled_ui(enabled, [&](qt::Ui& in) {
            if (widgets::pill_button_marked(in, i18n::t(primary), true, false).clicked()) {
                answer = true;
            }
        });
        // Cancel stands outside the enabled block, so it still works when the primary button is
        // disabled.
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked()) {
            answer = false;
        }
    });
    return answer;
}

// ---- Number pages ----

constexpr std::array<std::string_view, 6> kStyleTexts{
    "1, 2, 3", "i, ii, iii", "I, II, III", "a, b, c", "A, B, C", "None (prefix only)"};
// Parallel to kStyleTexts: the same index gives the text and the stored style. The values are not
// in ascending order, as the second row, "i, ii, iii", is style 2 and the third, "I, II, III", is
// style 1. A new row needs an entry in both arrays.
constexpr std::array<std::uint8_t, 6> kStyleValues{0, 2, 1, 4, 3, 5};

// The reverse lookup, from a stored style to its row: style 2 gives row 1. A style that is not in
// the table gives an empty result, and the caller picks its own fallback.
std::optional<std::size_t> style_row(std::uint8_t style) {
    for (std::size_t i = 0; i < kStyleValues.size(); ++i) {
        if (kStyleValues[i] == style) return i;
    }
    return std::nullopt;
}

// ---- Rotate pages ----

constexpr std::array<std::string_view, 3> kDirections{
    "Clockwise 90 degrees", "Counterclockwise 90 degrees", "180 degrees"};
// Parallel to kDirections. Rotations are stored clockwise, so 90 degrees counterclockwise is 270.
constexpr std::array<std::int64_t, 3> kDegrees{90, 270, 180};
// The index in this list is the value stored in the draft's `parity`, so the order is part of the
// data. The same holds for kOrientations and `orientation`.
constexpr std::array<std::string_view, 3> kParities{"Even and Odd Pages", "Even Pages Only",
                                                    "Odd Pages Only"};
constexpr std::array<std::string_view, 3> kOrientations{"Landscape and Portrait Pages",
                                                        "Landscape Pages", "Portrait Pages"};

// The pages the top-level bookmarks start, read again only when the document changed: the
// outline walk is not a frame's work on a long document.
struct BookmarkCuts {
    std::uint64_t doc = 0;
    // The largest value marks an entry that was never filled. A default of 0 could match a
    // document with id 0 and no changes, and its bookmarks would then not be read.
    std::uint64_t changes = UINT64_MAX;
    std::vector<std::uint64_t> pages;
};

// Keeps the result in the toolkit's memory under an id made from `ui`, so it must be called with a
// Ui of the same identity in each frame for the stored entry to be found.
std::vector<std::uint64_t> bookmark_cuts(qt::Ui& ui, const PageDialogFrame& frame) {
    const Document* doc = page_dialog_document(frame);
    if (!doc) return {};
    const auto id = frame.view->doc;
    const qt::Id key = ui.make_id("bookmark-cuts");
    qt::Memory& memory = ui.ctx().memory();
    BookmarkCuts cuts = memory.get_temp_or<BookmarkCuts>(key, {});
    // The entry is renewed when another document is shown or when the change counter differs. An
    // empty result is stored too, so a document without bookmarks is not searched again every
    // frame.
    if (cuts.doc != id.value || cuts.changes != doc->changes) {
        cuts = {id.value, doc->changes, {}};
        for (const auto& [page, title] : quorvant_engine::splitting::bookmark_splits(frame.session, id)) {
            cuts.pages.push_back(page);
        }
        memory.insert_temp(key, cuts);
    }
    return cuts.pages;
}

}  // namespace

// Shows the first labels and the last one. Prefix "A-", style 0, start 3 and count 5 give "A-3,
// A-4 … A-7"; a count of 2 gives "A-3, A-4". A count of 0 still yields the first label.
std::string number_preview(std::string_view prefix, std::uint8_t style, std::uint32_t start,
                           std::uint64_t count) {
    const auto label_style = static_cast<quorvant_organize::labels::LabelStyle>(style);
    auto l = [&](std::uint32_t k) {
        return std::string(prefix) + quorvant_organize::labels::format(label_style, k);
    };
    std::string out = l(start);
    if (count >= 2) out += ", " + l(start + 1);
    if (count >= 3) {
        // Wraps as the label numbers themselves do: 32-bit unsigned.
        out += " \u2026 " + l(start + static_cast<std::uint32_t>(count - 1));
    }
    return out;
}

// Draws the fields and records the finished edit in every frame, not on a click. It draws no
// buttons of its own and returns true once the edit is recorded, or false when there is no view.
bool dialog_number_pages(qt::Ui& ui, const PageDialogFrame& frame, Pending& pending) {
    heading(ui, "Number pages");
    if (!frame.view) return false;
    NumberDraft& d = frame.number_draft;
    const std::uint64_t n = page_count_of(frame);
    // `to` is limited first because `from` is then limited by it. If the document shrinks to 4
    // pages, a range of 6 to 9 becomes 4 to 4.
    d.to = d.to == 0 ? 1 : std::min(d.to, n);
    d.from = d.from == 0 ? 1 : std::min(d.from, d.to);

    page_dialog_row(ui, "pages", "Pages", [&](qt::Ui& c) {
        c.horizontal([&](qt::Ui& row) { range_fields(row, i18n::t("Pages"), d.from, d.to, n); });
    });
    page_dialog_row(ui, "style", "Style", [&](qt::Ui& c) {
        const auto row = style_row(d.style);
        const std::string_view closed = row ? kStyleTexts[*row] : kStyleTexts[0];
        if (auto chosen = combo(c, "style", i18n::t("Style"), closed, kStyleTexts, row)) {
            d.style = kStyleValues[*chosen];
        }
    });
    page_dialog_row(ui, "prefix", "Prefix", [&](qt::Ui& c) {
        text_field(c, "prefix", i18n::t("Prefix"), d.prefix, 160);
    });
    page_dialog_row(ui, "start", "Start", [&](qt::Ui& c) {
        // number_field() needs 64 bits, so the start passes through a copy. It is written back
        // every frame, which also brings a stored number outside 1 … 99999 into range.
        std::uint64_t start = std::clamp<std::uint32_t>(d.start, 1, kMaxStart);
        (void)number_field(c, "start", i18n::t("Start"), start, 1, kMaxStart);
        d.start = static_cast<std::uint32_t>(start);
    });
    // The two fields can be edited past each other. When `from` is raised to 8 with `to` at 5, the
    // range becomes 8 to 8. This must precede the subtraction below, which would otherwise wrap
    // around.
    d.to = std::max(d.to, d.from);
    ui.add_space(8);
    const std::string preview = number_preview(d.prefix, style_row(d.style) ? d.style : 0, d.start,
                                               d.to - d.from + 1);
    note(ui,
         i18n::fmt(i18n::t("Labels: {preview}. Later pages keep their labels."),
                   {{"preview", preview}}),
         secondary(ui));
    // Pages are counted from 1 in the draft and from 0 in the edit. The limits above keep both at
    // 1 or more, so the subtraction cannot wrap.
    pending.number_edit = quorvant_engine::edit::Edit(quorvant_engine::edit::NumberPages{
        d.prefix, d.from - 1, d.to - 1, d.start, d.style});
    return true;
}

// Edits the rotation draft directly and draws its own buttons, so it returns false. Direction,
// pages, parity and orientation are stored as separate choices; nothing here works out which pages
// they add up to.
bool dialog_rotate_pages(qt::Ui& ui, const PageDialogFrame& frame, Pending& pending) {
    const std::uint64_t n = page_count_of(frame);
    RotateDraft& d = frame.rotate_draft;
    heading(ui, "Rotate Pages");
    page_dialog_row(ui, "direction", "Direction:", [&](qt::Ui& c) {
        // Maps the stored angle to its row. Anything other than 180 or 270 is shown as clockwise
        // 90, but the draft changes only when an entry is picked.
        const std::size_t row = d.degrees == 180 ? 2 : d.degrees == 270 ? 1 : 0;
        if (auto chosen = combo(c, "direction", i18n::t("Direction:"), kDirections[row],
                                kDirections, row)) {
            d.degrees = kDegrees[*chosen];
        }
    });
    page_dialog_row(ui, "pages", "Pages:", [&](qt::Ui& c) {
        (void)widgets::radio_value(c, d.scope, std::uint8_t{0}, i18n::t("All"));
        (void)widgets::radio_value(c, d.scope, std::uint8_t{1}, i18n::t("Selection"));
        c.horizontal([&](qt::Ui& row) {
            (void)widgets::radio_value(row, d.scope, std::uint8_t{2}, i18n::t("From"));
            row.add_space(kItemGap);
            // The numbers can be edited only while "From" is the chosen scope. They remain in the
            // draft under the other scopes, so choosing "From" again brings them back.
            row.add_enabled_ui(d.scope == 2, [&](qt::Ui& in) {
                in.horizontal(
                    [&](qt::Ui& r) { range_fields(r, i18n::t("From"), d.from, d.to, n); });
            });
        });
    });
    page_dialog_row(ui, "parity", "Rotate:", [&](qt::Ui& c) {
        // Values 0 and 1 are their own rows, and anything else is shown as the odd pages.
        const std::size_t row = d.parity == 0 ? 0 : d.parity == 1 ? 1 : 2;
        if (auto chosen = combo(c, "parity", i18n::t("Rotate:"), kParities[row], kParities, row)) {
            d.parity = static_cast<std::uint8_t>(*chosen);
        }
    });
    page_dialog_row(ui, "orientation", "", [&](qt::Ui& c) {
        const std::size_t row = d.orientation == 1 ? 1 : d.orientation == 2 ? 2 : 0;
        if (auto chosen = combo(c, "orientation", i18n::t("Orientation"), kOrientations[row],
                                kOrientations, row)) {
            d.orientation = static_cast<std::uint8_t>(*chosen);
        }
    });
    d.to = std::max(d.to, d.from);
    ui.add_space(12);
    if (auto ok = own_buttons(ui, "OK", true)) {
        pending.rotate = *ok;
        pending.close = true;
    }
    return false;
}

bool dialog_replace_pages(qt::Ui& ui, const PageDialogFrame& frame, Pending& pending) {
    if (!frame.replace_draft) return false;
    ReplaceDraft& d = *frame.replace_draft;
    // The draft names its own document, which is looked up in the session on each frame instead of
    // being taken from the view. If it is not found, the page count falls back to 1.
    const Document* doc = frame.session.find(d.doc).value_or(nullptr);
    const std::uint64_t n = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
    heading(ui, "Replace Pages");
    d.to = d.to == 0 ? 1 : std::min(d.to, n);
    d.from = d.from == 0 ? 1 : std::min(d.from, d.to);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view label = i18n::t("Original: replace pages");
        row.label(label);
        row.add_space(kItemGap);
        // The first change to either field sets range_edited, and from then on the typed range
        // replaces the original target pages in the count below.
        range_fields(row, label, d.from, d.to, n, &d.range_edited);
    });
    // Until the range is edited the count comes from the target pages, which need not be adjacent:
    // targets 2, 5 and 9 need three replacement pages, although the span from 2 to 9 covers eight.
    const std::uint64_t count =
        d.range_edited ? d.to - d.from + 1 : std::max<std::uint64_t>(d.targets.size(), 1);
    const std::uint64_t m = d.source_page_count;
    // The last page at which the replacement can start and still supply enough pages: with 10
    // pages in the file and 3 needed it is 8, for pages 8 to 10. When the file is too short the
    // result is 1, as the unsigned subtraction would wrap.
    const std::uint64_t last_first = m > count ? m - count + 1 : 1;
    d.first = std::clamp<std::uint64_t>(d.first, 1, last_first);
    ui.add_space(kRowGap);
    ui.horizontal([&](qt::Ui& row) {
        const std::string label =
            i18n::fmt(i18n::t("Replacement: pages of {name}"), {{"name", d.name}});
        row.label(label);
        row.add_space(kItemGap);
        (void)number_field(row, "first", label, d.first, 1, last_first);
        row.add_space(kItemGap);
        row.label(i18n::fmt(i18n::t("to {n}"), {{"n", std::to_string(d.first + count - 1)}}));
        row.add_space(kItemGap);
        note(row, i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(m)}}), secondary(row));
    });
    ui.add_space(6);
    // A file with too few pages disables OK and shows the reason in red, while the fields stay
    // usable so that a smaller range can be entered.
    const bool enough = m >= count;
    if (!enough) {
        note(ui, i18n::t("The replacement file doesn't have that many pages."), parts::kRed);
    } else {
        note(ui,
             i18n::t("Only the page content changes: links, comments, form fields and bookmarks "
                     "on the original pages stay."),
             theme::Tokens::get(ui.ctx()).text_muted.color());
    }
    ui.add_space(10);
    if (auto ok = own_buttons(ui, "OK", enough)) {
        pending.replace_pages = *ok;
        pending.close = true;
    }
    return false;
}

bool dialog_extract_pages(qt::Ui& ui, const PageDialogFrame& frame, Pending& pending) {
    ExtractDraft& d = frame.extract_draft;
    const Document* doc = page_dialog_document(frame);
    const std::uint64_t n = doc ? doc->info.pages.size() : 0;
    // The selection, or else the current page, serves both as the hint in the page field and as an
    // input to pages_to_extract().
    const std::vector<std::uint64_t> starting = starting_pages(frame);
    heading(ui, "Extract pages");
    std::string hint = workflows::combine_ui::parts::range_of(starting);
    // With no pages to start from, the hint shows the whole document, such as "1-12" for twelve
    // pages, or "1" when there are fewer than two.
    if (hint.empty()) hint = n >= 2 ? "1-" + std::to_string(n) : std::string("1");
    page_dialog_row(ui, "pages", "Pages", [&](qt::Ui& c) {
        text_field(c, "pages", i18n::t("Pages"), d.pages, 240, hint);
    });
    // Evaluated after the field is drawn, so the count or error below belongs to the text now on
    // screen. The same result decides whether Extract is enabled, so an error message and an
    // active button cannot appear together.
    const auto chosen = d.pages_to_extract(n, starting);
    if (chosen) {
        note(ui,
             i18n::trn(chosen->size(), "{n} page selected.", "{n} pages selected."),
             secondary(ui));
    } else {
        note(ui, chosen.error(), parts::kRed);
    }
    ui.add_space(4);
    page_dialog_row(ui, "name", "File name", [&](qt::Ui& c) {
        text_field(c, "name", i18n::t("File name"), d.file_name, 240);
    });
    (void)widgets::check_box(ui, d.delete_after, i18n::t("Delete pages after extracting"));
    (void)widgets::check_box(ui, d.separate_files, i18n::t("Extract pages as separate files"));
    ui.add_space(12);
    if (auto ok = own_buttons(ui, "Extract", chosen.has_value())) {
        pending.extract = *ok;
        pending.close = true;
    }
    return false;
}

// Lets the user choose how to cut the document and shows how many files would result where that
// can be told. It has no buttons of its own: it leaves a plan in `pending` and returns true.
bool dialog_split(qt::Ui& ui, const PageDialogFrame& frame, Pending& pending) {
    heading(ui, "Split document");
    if (!frame.view) return false;
    const Document* doc = page_dialog_document(frame);
    const std::uint64_t n = doc ? doc->info.pages.size() : 0;
    const std::vector<std::uint64_t> selected = selected_pages(frame);
    const std::vector<std::uint64_t> marks = bookmark_cuts(ui, frame);
    // Cutting before selected pages needs a selection. If the selection has gone since the mode
    // was chosen, the mode goes back to a fixed number of pages, as its radio button is disabled
    // below.
    if (selected.empty() && frame.split_mode == SplitMode::BeforeSelected) {
        frame.split_mode = SplitMode::PagesPerFile;
    }
    const float indent = 24;
    // Puts a mode's own controls under its radio button and enables them only when told to. The
    // values of the modes not chosen are kept.
    auto indented = [&](bool enabled, const std::function<void(qt::Ui&)>& f) {
        ui.horizontal([&](qt::Ui& row) {
            row.add_space(indent);
            row.add_enabled_ui(enabled, [&](qt::Ui& in) { in.horizontal(f); });
        });
    };
    (void)widgets::radio_value(ui, frame.split_mode, SplitMode::PagesPerFile,
                               i18n::t("Number of pages"));
    indented(frame.split_mode == SplitMode::PagesPerFile, [&](qt::Ui& row) {
        const std::string_view label = i18n::t("Pages per file");
        row.label(label);
        row.add_space(kItemGap);
        (void)number_field(row, "per_file", label, frame.pages_per_file, 1,
                           std::max<std::uint64_t>(n, 1));
    });
    (void)widgets::radio_value(ui, frame.split_mode, SplitMode::FileSize, i18n::t("File size"));
    indented(frame.split_mode == SplitMode::FileSize, [&](qt::Ui& row) {
        const std::string_view label = i18n::t("At most");
        row.label(label);
        row.add_space(kItemGap);
        row.push_id("megabytes", [&](qt::Ui& in) {
            // A limit that is not finite starts again at 2 MB; other values are held within 0.05 …
            // 2000. The result is stored every frame, so the plan below gets a usable limit even
            // if the field is not touched.
            double mb = std::isfinite(frame.max_megabytes) ? std::clamp(frame.max_megabytes, 0.05, 2000.0)
                                                         : 2.0;
            const qt::Response r = in.drag_value(mb, 0.1, 0.05, 2000.0, 0.1);
            if (qt::AccessNode* node = in.ctx().access().get_mut(r.id)) {
                node->label = std::string(label);
            }
            frame.max_megabytes = mb;
        });
        row.add_space(kItemGap);
        row.label(i18n::t("MB"));
    });
    ui.add_enabled_ui(!marks.empty(), [&](qt::Ui& in) {
        (void)widgets::radio_value(
            in, frame.split_mode, SplitMode::Bookmarks,
            i18n::fmt(i18n::t("Top-level bookmarks ({n})"), {{"n", std::to_string(marks.size())}}));
    });
    ui.add_enabled_ui(!selected.empty(), [&](qt::Ui& in) {
        (void)widgets::radio_value(in, frame.split_mode, SplitMode::BeforeSelected,
                                   i18n::t("Before each selected page (select pages in Organize)"));
    });
    ui.add_space(8);

    // Two results are built side by side: `plan` is what gets recorded, while `rule` serves only
    // to count the files for the note. The plan's mode numbers are 0 for pages per file, 1 for
    // file size, 2 for bookmarks and 3 for selected pages.
    SplitPlan plan;
    std::optional<quorvant_organize::SplitRule> rule;
    switch (frame.split_mode) {
    case SplitMode::PagesPerFile:
        plan.mode = 0;
        plan.pages_per_file = frame.pages_per_file;
        rule = quorvant_organize::SplitRule{frame.pages_per_file};
        break;
    case SplitMode::BeforeSelected:
        plan.mode = 3;
        plan.at = selected;
        rule = quorvant_organize::SplitRule{selected};
        break;
    case SplitMode::Bookmarks: {
        plan.mode = 2;
        // The plan carries only the mode here. The page list goes into the rule for counting and
        // is not recorded.
        rule = quorvant_organize::SplitRule{marks};
        break;
    }
    // No rule is set, because the number of files depends on how large they turn out, not on page
    // numbers alone. The note below therefore gives no count for this mode.
    case SplitMode::FileSize:
        plan.mode = 1;
        plan.megabytes = frame.max_megabytes;
        break;
    }
    const std::string count = std::to_string(n);
    if (rule) {
        const std::uint64_t files =
            quorvant_organize::import::combine::split_ranges(n, *rule).size();
        note(ui,
             files == 1 ? i18n::fmt(i18n::t("Creates 1 file from {n} pages."), {{"n", count}})
                        : i18n::fmt(i18n::t("Creates {f} files from {n} pages."),
                                    {{"f", std::to_string(files)}, {"n", count}}),
             secondary(ui));
        // A plan that yields a single file would not split anything, so it is not recorded; the
        // note still tells the user that one file would result.
        if (files >= 2) pending.split_preview = std::move(plan);
    } else {
        note(ui,
             i18n::fmt(i18n::t("Each file holds as many of the {n} pages as fit."), {{"n", count}}),
             secondary(ui));
        pending.split_preview = std::move(plan);
    }
    return true;
}

// Converts megabytes of 1048576 bytes to whole bytes, rounding down: 0.05 MB is 52428.8 bytes and
// gives 52428.
std::uint64_t SplitPlan::max_bytes() const {
    const double bytes = std::trunc(megabytes * 1048576.0);
    if (!(bytes > 0)) return 0;  // negative, zero and NaN
    // The limit is 2^64, the first double that no longer fits. Converting such a number to 64 bits
    // would be undefined, so it is capped instead.
    if (bytes >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(bytes);
}

namespace parts {

bool number_field(qt::Ui& ui, std::string_view salt, std::string_view label,
                  std::uint64_t& value, std::uint64_t lo, std::uint64_t hi) {
    // The functions of this namespace make the helpers above available to other dialogs. The
    // `dialogs::` in front is essential: the plain name would find this function itself and
    // recurse without end.
    return dialogs::number_field(ui, salt, label, value, lo, hi);
}

void range_fields(qt::Ui& row, std::string_view label, std::uint64_t& from, std::uint64_t& to,
                  std::uint64_t n) {
    // The optional flag for edits is not offered here, so callers of this version have to compare
    // the numbers themselves if they need to know about a change.
    dialogs::range_fields(row, label, from, to, n);
}

std::optional<std::size_t> combo(qt::Ui& ui, std::string_view salt, std::string_view label,
                                 std::string_view closed, std::span<const std::string_view> items,
                                 std::optional<std::size_t> current, std::optional<float> width,
                                 bool translate, std::string_view hover) {
    return dialogs::combo(ui, salt, label, closed, items, current, width, translate, hover);
}

std::optional<bool> own_buttons(qt::Ui& ui, std::string_view primary, bool enabled) {
    return dialogs::own_buttons(ui, primary, enabled);
}

// Finds the width of the widest label in the current language, for use as grid_row()'s
// `label_width`. Rounding up and adding 1 leaves a little slack, so that the widest label still
// fits: 83.2 becomes 85. An empty list gives 1.
float label_column(qt::Ui& ui, std::span<const std::string_view> english) {
    qt::LabelFont f;
    f.size = ui.style().body_size;
    float width = 0;
    for (std::string_view l : english) {
        width = std::max(width, ui.ctx().labels().measure(i18n::t(l), f, 0).x);
    }
    return std::ceil(width) + 1;
}

// Similar to page_dialog_row(), but the caller sets the width of the label column. Rows given the
// same width line up, whatever the length of their labels.
void grid_row(qt::Ui& ui, std::string_view salt, std::string_view english, float label_width,
              const std::function<void(qt::Ui&)>& value) {
    ui.push_id(salt, [&](qt::Ui& keyed) {
        keyed.horizontal([&](qt::Ui& row) {
            const qt::Vec2 at = row.cursor();
            qt::Ui cell = row.child_ui(qt::Rect::from_min_size(at, {label_width, 1e6f}),
                                       qt::Flow::TopDown, row.make_id("label"));
            if (!english.empty()) {
                // Level with the middle of the control beside it.
                const std::string_view text = i18n::t(english);
                qt::LabelFont f;
                f.size = row.style().body_size;
                const float h = row.ctx().labels().measure(text, f, 0).y;
                // With a control height of 24 and a text height of 16 the label moves down by 4.
                // Text taller than the control stays at the top.
                cell.add_space(std::max(0.0f, (row.style().spacing.interact_height - h) / 2));
                cell.label(text);
            }
            // The full column width is claimed even when there is no label, so the value still
            // starts at the same place as in the rows around it.
            row.advance(qt::Rect{at, {at.x + label_width, std::max(at.y, cell.min_rect().max.y)}});
            row.add_space(kColumnGap);
            row.vertical(value);
        });
    });
    ui.add_space(kRowGap);
}

}  // namespace parts

}  // namespace quorvant_ui::dialogs
