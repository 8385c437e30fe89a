// The Print dialog's panel: every print setting in one column, the preview beside it and the
// button row under both. Drawn anew each frame from the draft; it changes draft fields only.

#include "quorvant_print/sheets.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"
#include "quorvant_ui/workflows/print_ui/texts.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace quorvant_ui::workflows::print_ui::body {

namespace qt = quorvant_toolkit;
namespace ps = quorvant_print::settings;
using draft::PageChoice;
using draft::PrintMode;

namespace {

// Layout measures in points. The column gap is used both in print_row and in the indent of the
// no-printers note in settings_column, so the note stays in line with the controls when the value
// changes.
constexpr float kGridColumnGap = 10;
constexpr float kGridRowGap = 8;
constexpr float kGroupGap = 6;
constexpr float kRangeWidth = 110;
// Upper limit on the characters the page range field takes; range_field hands it to the text edit.
constexpr std::size_t kRangeChars = 256;

// The order must match PrintMode: handling_section casts an index in this array straight to the
// enum, so index 3, "Booklet", becomes PrintMode::Booklet. A new mode needs its name at the same
// position.
constexpr std::array<std::string_view, 5> kModeNames{"Size", "Poster", "Multiple", "Booklet",
                                                     "Label"};
// Used only to measure the label column in settings_column. The rows pass their own literals to
// print_row, so a new or renamed row label has to be changed here too, or a longer one pushes its
// controls out of line.
constexpr std::array<std::string_view, 4> kGridLabels{"Printer:", "Copies:", "Two-sided:",
                                                      "Paper:"};

// Drawn by mode_rows under the Multiple settings, and only while the page order is CutAndStack.
// The English wording is also what is passed to i18n::t, so a changed wording is a changed lookup.
constexpr std::string_view kCutAndStackNote =
    "Print single-sided. Keep the sheets in order, cut at the marks, then stack the piles left "
    "to right, top to bottom.";
constexpr std::string_view kLabelNote =
    "Cuts each page to its printed area, turns it upright and fits it to the sheet without "
    "stretching. One label per sheet.";
constexpr std::string_view kImageNote =
    "Use it when a printer skips text, shading or transparency. The print is no longer "
    "searchable text; with Print in grayscale, the pictures are grey.";

// Measuring and painting must use the same font, or centred and right-aligned text lands in the
// wrong place. That is why the helpers here take it from one function.
qt::LabelFont body_font(const qt::Ui& ui) {
    qt::LabelFont f;
    f.size = ui.style().body_size;
    return f;
}

void text(qt::Ui& ui, std::string_view s, qt::Color colour) {
    widgets::wrapped_text(ui, s, body_font(ui), colour, false);
}

// Names a widget for assistive technologies.
void name(qt::Ui& ui, const qt::Response& r, std::string_view label) {
    // The lookup gives a pointer that may be null, and then the name is dropped without further
    // effect. The label is copied into the node, so the caller's text need not outlive the call.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(label);
}

// A row label as tall as the controls beside it, vertically centred.
qt::Response row_label(qt::Ui& ui, std::string_view s, float width) {
    // The text is measured first, because its size sets both the room to allocate and the point to
    // paint from. `width` is a minimum: a longer text widens the cell instead of being cut, and
    // inline_label passes 0 to get the text's own width.
    const qt::LabelFont font = body_font(ui);
    const qt::Vec2 ts = ui.ctx().labels().measure(s, font, 0);
    const float h = std::max(ts.y, ui.style().spacing.interact_height);
    const qt::Response r = ui.allocate({std::max(width, ts.x), h}, qt::Sense::hover());
    // Right-to-left layouts put the text against the right edge of the cell. With a cell from 0 to
    // 80 and a text 50 wide, it starts at 30 instead of 0.
    const float x = ui.right_to_left() ? r.rect.max.x - ts.x : r.rect.min.x;
    ui.ctx().labels().paint(ui.painter(), {x, r.rect.center().y - ts.y / 2}, s, font,
                            theme::Tokens::get(ui.ctx()).text.color(), 0);
    ui.access_node(r, qt::Role::Label, s);
    return r;
}

// Horizontal room between neighbouring controls in row_of.
constexpr float kItemGap = 12;

// A row of controls with room between them.
void row_of(qt::Ui& col, const std::function<void(qt::Ui&)>& contents) {
    // The spacing is set on the row's own Ui before the contents run, and the vertical part is
    // kept. Contents may set it again, as the mode tabs do to sit edge to edge.
    col.horizontal([&](qt::Ui& row) {
        row.set_spacing({kItemGap, row.spacing().y});
        contents(row);
    });
}

// A label inside a row, centred on the controls' height.
qt::Response inline_label(qt::Ui& row, std::string_view s) { return row_label(row, s, 0); }

// A number field over `value` in [lo, hi] named `label`; the response is marked when the value
// changed.
qt::Response print_number(qt::Ui& ui, std::string_view label, double& value, double lo, double hi,
                    std::string_view suffix) {
    // The field writes through `value`, so a caller editing a draft field directly can ignore the
    // response. Callers that edit a copy or derive another field from it must test changed().
    const qt::Response r = ui.drag_value(value, 0.25, lo, hi, 1, suffix);
    name(ui, r, label);
    return r;
}

// A labelled number field on a row: "Label:" then the field.
void labelled_number(qt::Ui& row, std::string_view english, double& value, double lo, double hi,
                     std::string_view suffix) {
    // Translated once, so the visible label and the name given to assistive technologies are the
    // same text.
    const std::string_view shown = i18n::t(english);
    (void)inline_label(row, shown);
    (void)print_number(row, shown, value, lo, hi, suffix);
}

// One row of the top grid: the label cell, the gap, then the controls.
void print_row(qt::Ui& col, std::string_view english, float label_width,
              const std::function<void(qt::Ui&, const qt::Response&)>& controls) {
    // `label_width` has to be the same for every row of the grid, since each row is laid out by
    // itself and nothing else lines up the controls. The label's response is passed on so that the
    // controls can take their accessible name from it.
    col.horizontal([&](qt::Ui& row) {
        // With the row's own horizontal spacing at zero, the distance between label and controls
        // is kGridColumnGap alone.
        row.set_spacing({0, row.spacing().y});
        const qt::Response l = row_label(row, i18n::t(english), label_width);
        row.add_space(kGridColumnGap);
        row.vertical([&](qt::Ui& cell) { controls(cell, l); });
    });
    col.add_space(kGridRowGap);
}

// A column `width` points wide at the row's cursor, top-aligned with the row, on the row's
// leading side.
void fixed_column(qt::Ui& row, std::string_view salt, float width,
                  const std::function<void(qt::Ui&)>& contents) {
    // The top comes from the row's bounds, not from its cursor, so the settings and the preview
    // start at the same height whatever their contents are.
    const float top = row.max_rect().min.y;
    const float x0 = row.right_to_left() ? row.cursor().x - width : row.cursor().x;
    // The column's final height is not known yet, so the child gets practically unlimited room
    // downwards. The salt gives each column its own id within the row.
    qt::Ui col = row.child_ui(qt::Rect{{x0, top}, {x0 + width, top + 1e6f}}, qt::Flow::TopDown,
                              row.make_id(salt));
    contents(col);
    // Only the height really used is reported back to the row; passing on the huge child rectangle
    // would make the scrolled content that tall. The max keeps the height from going negative when
    // the contents draw nothing.
    const float bottom = std::max(top, col.min_rect().max.y);
    row.advance(qt::Rect{{x0, top}, {x0 + width, bottom}});
}

// ---- the settings ----

void copies_row(qt::Ui& cell, const qt::Response& label, draft::PrintDraft& d) {
    row_of(cell, [&](qt::Ui& r) {
        // The number field works on a double while the draft holds a whole number, so a copy is
        // edited and written back only on a change.
        double copies = d.copies;
        std::string named = "Copies";
        // The name is taken from the label's access node, so it follows the translated row label;
        // the English word serves when there is no node.
        if (const qt::AccessNode* n = r.ctx().access().get_mut(label.id)) named = n->label;
        // The clamp comes before the cast because converting a double outside the target's range
        // is undefined behaviour. The cast drops any fraction, so 2.75 is stored as 2.
        if (print_number(r, named, copies, 1, 999, {}).changed())
            d.copies = static_cast<std::uint32_t>(std::clamp(copies, 1.0, 999.0));
        (void)widgets::check_box(r, d.collate, i18n::t("Collate"));
        (void)widgets::check_box(r, d.grayscale, i18n::t("Print in grayscale"));
    });
}

// Choosing the label paper also switches to Label mode, the mirror of choose_mode, where choosing
// the Label tab switches to the label paper. Choosing another paper while in Label mode leaves the
// mode alone.
void paper_row(qt::Ui& cell, const qt::Response& label, draft::PrintDraft& d) {
    const std::size_t before = d.paper;
    (void)paper_combo(cell, label, d.paper);
    // Acts on the change to the label paper only. Without the check on `before`, every frame with
    // that paper would force Label mode again and no other mode could be kept with it.
    if (d.paper == kLabelPaper && before != kLabelPaper) {
        // Remembered so that choose_mode can put this paper back when the user leaves Label mode.
        d.paper_before_label = before;
        d.mode = PrintMode::Label;
        // The new mode may give fewer sheets, so the preview goes back to the first one.
        d.preview_sheet = 0;
    }
}

void page_size_row(qt::Ui& col, draft::PrintDraft& d, std::span<const PageSize> sizes) {
    // Covers an empty size list too, since no index is below zero sizes; the row is then left out.
    // The check must stay ahead of the indexing below.
    if (d.current_page >= sizes.size()) return;
    const auto [w, h] = sizes[d.current_page];
    // Empty when no known paper fits the page size. The button is still drawn then, but disabled.
    const std::optional<std::size_t> match = quorvant_print::sheets::matching_paper(w, h);
    row_of(col, [&](qt::Ui& row) {
        (void)inline_label(
            row, i18n::fmt(i18n::t("PDF page: {size}"), {{"size", size_text(w, h, d.unit)}}));
        // Declared outside so that the response can be read after the enabled scope has ended.
        qt::Response b;
        row.add_enabled_ui(match.has_value(), [&](qt::Ui& u) {
            b = widgets::pill_button_marked(u, i18n::t("Match page at 100%"), false, false);
        });
        // A click sets everything the match depends on: the paper, Size mode at actual size,
        // automatic orientation and the first preview sheet. Testing `match` again guards the
        // dereference on the next line.
        if (b.clicked() && match) {
            d.paper = *match;
            // This leaves Label mode without going through choose_mode, so the remembered paper is
            // dropped here. Otherwise, if the label paper was itself the match, a later visit to
            // the Label tab would record nothing new, and leaving it would bring back the stale
            // paper.
            d.paper_before_label.reset();
            d.mode = PrintMode::Size;
            d.size_mode = ps::SizeMode::actual();
            d.orientation = ps::Orientation::Auto;
            d.preview_sheet = 0;
        }
    });
}

// The range field with its hint while empty.
void range_field(qt::Ui& row, draft::PrintDraft& d, std::uint64_t page_count) {
    // For a document of 12 pages this reads "1-12", which shows both the valid numbers and the way
    // to write a range.
    const std::string hint = "1-" + std::to_string(page_count);
    // Typing is possible only while "Pages" is chosen. The text stays in the draft when another
    // choice is made, so it is there again on return.
    row.add_enabled_ui(d.range == PageChoice::Pages, [&](qt::Ui& u) {
        const qt::TextEditOutput out = qt::TextEdit::single_line(d.range_text)
                                           .id_salt("print-range")
                                           .label(i18n::t("Page range"))
                                           .char_limit(kRangeChars)
                                           .desired_width(kRangeWidth)
                                           .show(u);
        // The painted hint is not part of the field's text, so it is also given as the node's
        // description. This happens whether or not the field is empty.
        if (qt::AccessNode* n = u.ctx().access().get_mut(out.response.id)) n->description = hint;
        if (d.range_text.empty()) {
            const qt::LabelFont font = body_font(u);
            const qt::Vec2 ts = u.ctx().labels().measure(hint, font, 0);
            const qt::Rect r = out.response.rect;
            // Four points in from the leading edge, which is the right edge in right-to-left
            // layouts.
            const float x = u.right_to_left() ? r.max.x - 4 - ts.x : r.min.x + 4;
            qt::Color c = theme::Tokens::get(u.ctx()).text_muted.color();
            u.ctx().labels().paint(u.painter(), {x, r.center().y - ts.y / 2}, hint, font, c, 0);
        }
    });
}

// `page_count` is the number of page sizes passed to the panel and serves only for the range hint.
void pages_section(qt::Ui& col, draft::PrintDraft& d, std::uint64_t page_count) {
    col.add_space(kGroupGap);
    widgets::section_title(col, "Pages to Print");
    row_of(col, [&](qt::Ui& row) {
        (void)widgets::radio_value(row, d.range, PageChoice::All, i18n::t("All"));
        (void)widgets::radio_value(row, d.range, PageChoice::CurrentPage, i18n::t("Current page"));
        (void)widgets::radio_value(row, d.range, PageChoice::Pages, i18n::t("Pages"));
        range_field(row, d, page_count);
    });
    // This choice exists only while pages are selected. Its label carries their number, for
    // example "Selected pages (3)".
    if (!d.selected_pages.empty()) {
        const std::string label = std::string(i18n::t("Selected pages")) + " (" +
                                  std::to_string(d.selected_pages.size()) + ")";
        (void)widgets::radio_value(col, d.range, PageChoice::SelectedPages, label);
    }
    row_of(col, [&](qt::Ui& row) {
        const std::string_view more = i18n::t("More options:");
        (void)inline_label(row, more);
        (void)combo(row, more, "print-subset", 150, subset_entries(), d.subset);
        (void)widgets::check_box(row, d.reverse, i18n::t("Reverse pages"));
    });
}

// A click on mode tab `m`, with the label paper switched in or out.
void choose_mode(draft::PrintDraft& d, PrintMode m) {
    // The old mode is saved before it is overwritten, because leaving Label needs different steps
    // from moving between two other modes.
    const PrintMode before = d.mode;
    d.mode = m;
    d.preview_sheet = 0;
    if (m == PrintMode::Label) {
        // With the label paper already set there is nothing to remember. Storing it as the paper
        // to return to would leave the user on label paper after Label mode.
        if (d.paper != kLabelPaper) {
            d.paper_before_label = d.paper;
            d.paper = kLabelPaper;
        }
    } else if (before == PrintMode::Label) {
        // The exchange empties the memory as it reads it, so one remembered paper is restored at
        // most once.
        const std::optional<std::size_t> remembered = std::exchange(d.paper_before_label, {});
        // Restores only if the label paper is still set. Example: A4 is remembered on entry; if
        // the user then picks Letter while in Label mode and leaves, Letter stays and A4 is
        // forgotten.
        if (remembered && d.paper == kLabelPaper) d.paper = *remembered;
    }
}

void size_rows(qt::Ui& col, draft::PrintDraft& d) {
    row_of(col, [&](qt::Ui& row) {
        (void)widgets::radio_value(row, d.size_mode, ps::SizeMode::fit(), i18n::t("Fit"));
        (void)widgets::radio_value(row, d.size_mode, ps::SizeMode::actual(),
                                   i18n::t("Actual size"));
        (void)widgets::radio_value(row, d.size_mode, ps::SizeMode::shrink(),
                                   i18n::t("Shrink oversized pages"));
    });
    row_of(col, [&](qt::Ui& row) {
        // Compared by kind, since a custom size mode also carries a scale and there is no single
        // value to match. The three choices above are plain values and use radio_value.
        const bool custom = d.size_mode.kind == ps::SizeMode::Kind::Custom;
        if (widgets::radio(row, custom, i18n::t("Custom scale:")).clicked())
            d.size_mode = ps::SizeMode::custom(d.custom_scale);
        // `custom` was read before the radio button was handled, so the field becomes editable in
        // the frame after the click. The scale lives in its own draft field and survives a switch
        // to Fit and back.
        row.add_enabled_ui(custom, [&](qt::Ui& u) {
            if (print_number(u, i18n::t("Custom scale"), d.custom_scale, 1, 1000, " %").changed() &&
                custom)
                d.size_mode = ps::SizeMode::custom(d.custom_scale);
        });
    });
}

// Draws the rows of the current mode only; the other modes keep their values in the draft unseen.
// There is no default case, so a new PrintMode needs its own case here or its tab shows nothing.
void mode_rows(qt::Ui& col, draft::PrintDraft& d) {
    const qt::Color secondary = theme::Tokens::get(col.ctx()).text_secondary.color();
    switch (d.mode) {
    case PrintMode::Size: size_rows(col, d); break;
    case PrintMode::Poster:
        row_of(col, [&](qt::Ui& row) {
            labelled_number(row, "Tile scale:", d.tile_scale, 10, 1000, " %");
            // A point is 1/72 inch, so the largest overlap, 144 pt, is two inches.
            labelled_number(row, "Overlap:", d.overlap, 0, 144, " pt");
            (void)widgets::check_box(row, d.cut_marks, i18n::t("Cut marks"));
        });
        break;
    case PrintMode::Multiple:
        row_of(col, [&](qt::Ui& row) {
            const std::string_view per = i18n::t("Pages per sheet:");
            (void)inline_label(row, per);
            (void)combo(row, per, "print-per-sheet", 60, pages_per_sheet_entries(),
                        d.pages_per_sheet);
            const std::string_view order = i18n::t("Page order:");
            (void)inline_label(row, order);
            (void)combo(row, order, "print-order", 150, page_order_entries(), d.page_order);
        });
        row_of(col, [&](qt::Ui& row) {
            (void)widgets::check_box(row, d.page_border, i18n::t("Print page border"));
            (void)widgets::check_box(row, d.auto_rotate, i18n::t("Auto-rotate pages"));
        });
        if (d.page_order == ps::PageOrder::CutAndStack)
            text(col, i18n::t(kCutAndStackNote), theme::Tokens::get(col.ctx()).text.color());
        break;
    case PrintMode::Booklet:
        row_of(col, [&](qt::Ui& row) {
            const std::string_view subset = i18n::t("Booklet subset:");
            (void)inline_label(row, subset);
            (void)combo(row, subset, "print-booklet", 130, booklet_subset_entries(),
                        d.booklet_subset);
            const std::string_view binding = i18n::t("Binding:");
            (void)inline_label(row, binding);
            (void)combo(row, binding, "print-binding", 80, binding_entries(), d.binding);
        });
        break;
    case PrintMode::Label:
        (void)widgets::check_box(col, d.upside_down, i18n::t("Turn upside down (180\u00b0)"));
        text(col, i18n::t(kLabelNote), secondary);
        break;
    }
}

void handling_section(qt::Ui& col, draft::PrintDraft& d) {
    col.add_space(kGroupGap);
    widgets::section_title(col, "Page Sizing & Handling");
    row_of(col, [&](qt::Ui& row) {
        // Replaces the gap set by row_of so that the tabs touch each other.
        row.set_spacing({0, row.spacing().y});
        for (std::size_t i = 0; i < kModeNames.size(); ++i) {
            // Index and enum value are the same number here; kModeNames has to keep that order.
            const auto m = static_cast<PrintMode>(i);
            if (widgets::mode_tab(row, i18n::t(kModeNames[i]), d.mode == m).clicked())
                choose_mode(d, m);
        }
    });
    col.add_space(4);
    // Drawn after the tabs, so a click on a tab already shows the new mode's rows in the same
    // frame.
    mode_rows(col, d);
    col.add_space(kGroupGap);
    row_of(col, [&](qt::Ui& row) {
        (void)inline_label(row, i18n::t("Orientation:"));
        (void)widgets::radio_value(row, d.orientation, ps::Orientation::Auto,
                                   i18n::t("Auto portrait/landscape"));
        (void)widgets::radio_value(row, d.orientation, ps::Orientation::Portrait,
                                   i18n::t("Portrait"));
        (void)widgets::radio_value(row, d.orientation, ps::Orientation::Landscape,
                                   i18n::t("Landscape"));
    });
}

// The ADVANCED section: its header opens and closes it; it starts open when printing as image
// is on the first time it shows.
void advanced_section(qt::Ui& col, draft::PrintDraft& d) {
    const qt::Id id = col.make_id("print-advanced");
    // The open state lives in the toolkit's memory, not in the draft. `d.as_image` counts only
    // when no value is stored yet, so ticking the box later neither opens nor closes the section.
    bool& open = col.ctx().memory().get_temp_mut_or_insert<bool>(id, d.as_image);
    const theme::Tokens t = theme::Tokens::get(col.ctx());
    qt::LabelFont font;
    font.size = 10.5f;
    font.family = "semibold";
    const std::string heading = i18n::upper_label("Advanced");
    const std::string shown = std::string(open ? "\u25be " : "\u25b8 ") + heading;
    const qt::Vec2 ts = col.ctx().labels().measure(shown, font, 0);
    // The header reuses the id under which the open state is stored. It is at least 18 points
    // high, which gives the small text a larger area to click.
    const qt::Response r =
        col.allocate_with_id(id, {ts.x, std::max(ts.y, 18.0f)}, qt::Sense::clicks());
    const float x = col.right_to_left() ? r.rect.max.x - ts.x : r.rect.min.x;
    col.ctx().labels().paint(col.painter(), {x, r.rect.center().y - ts.y / 2}, shown, font,
                             t.text_muted.color(), 0);
    qt::AccessNode& n = col.access_node(r, qt::Role::Button, heading);
    // The toggle comes after the heading was painted, so the arrow turns in the next frame, while
    // the node's state and the rows below follow the click at once.
    if (r.clicked()) open = !open;
    n.expanded = open;
    if (!open) return;
    row_of(col, [&](qt::Ui& row) {
        (void)widgets::check_box(row, d.as_image, i18n::t("Print as image"));
        // The resolution matters only for printing as image, so it is disabled, but still
        // readable, while that is off.
        row.add_enabled_ui(d.as_image, [&](qt::Ui& u) {
            const std::string_view res = i18n::t("Resolution:");
            (void)inline_label(u, res);
            (void)resolution_combo(u, res, d.image_dpi);
        });
    });
    text(col, i18n::t(kImageNote), t.text_secondary.color());
}

void settings_column(qt::Ui& col, draft::PrintDraft& d, std::span<const PageSize> sizes) {
    // The widest translated label sets the column for all rows. "Two-sided:" is measured even in
    // Booklet mode, where its row is left out, so the controls do not shift sideways when the mode
    // changes.
    float label_width = 0;
    for (const auto l : kGridLabels)
        label_width = std::max(label_width,
                               widgets::text_width(col.ctx(), i18n::t(l), body_font(col)));

    print_row(col, "Printer:", label_width, [&](qt::Ui& cell, const qt::Response& l) {
        printer_chooser(cell, l, d);
    });
    // The note stands under the printer list, indented by the label column and its gap.
    if (d.printers.empty()) {
        row_of(col, [&](qt::Ui& row) {
            row.add_space(label_width + kGridColumnGap);
            row.vertical([&](qt::Ui& cell) { no_printers_note(cell, d); });
        });
        col.add_space(kGridRowGap);
    }
    print_row(col, "Copies:", label_width,
             [&](qt::Ui& cell, const qt::Response& l) { copies_row(cell, l, d); });
    // Booklet mode has its own choice of sides in mode_rows. The two-sided value stays in the
    // draft and shows again in the other modes.
    if (d.mode != PrintMode::Booklet) {
        print_row(col, "Two-sided:", label_width, [&](qt::Ui& cell, const qt::Response& l) {
            std::string named(i18n::t("Two-sided:"));
            if (const qt::AccessNode* n = cell.ctx().access().get_mut(l.id)) named = n->label;
            (void)combo(cell, named, "print-two-sided", 160, two_sided_entries(), d.two_sided);
        });
    }
    print_row(col, "Paper:", label_width,
             [&](qt::Ui& cell, const qt::Response& l) { paper_row(cell, l, d); });

    // Draws nothing unless the printer's properties are open; it then takes the full column width
    // between the grid and the page size row.
    options_section(col, d);
    page_size_row(col, d, sizes);
    pages_section(col, d, sizes.size());
    handling_section(col, d);

    col.add_space(kGroupGap);
    widgets::section_title(col, "Comments & Forms");
    (void)combo(col, i18n::t("Comments & Forms"), "print-content", 220, content_entries(),
                d.content);
    col.add_space(kGroupGap);
    advanced_section(col, d);
}

} // namespace

// Draws the panel and reports which button was pressed; carrying out the print, cancel or stop is
// left to the caller. Settings edited in this frame are already in the draft on return, while
// `in.settings` and `in.sheets` are what the caller passed in beforehand.
Pressed body(qt::Ui& ui, draft::PrintDraft& d, const theme::Tokens& tokens, const PanelInput& in) {
    // Stands in when the caller has no settings yet. It holds an error, so `ready` below is false
    // and printing stays disabled. Being static, it can be bound by reference without building it
    // anew each frame.
    static const quorvant_core::Result<quorvant_print::Settings, std::string> kNone =
        std::unexpected(std::string{});
    const auto& settings = in.settings ? *in.settings : kNone;
    Pressed pressed;

    // The title above and the button row below stay in the window; the columns scroll when
    // they are taller (the printer's properties open, a small window).
    constexpr float kTitleAndButtons = 100;
    widgets::fit_window_height(
        ui, ui.make_id("print-columns"), widgets::kDialogFooterReserve + kTitleAndButtons,
        [&](qt::Ui& fitted) {
            fitted.horizontal([&](qt::Ui& columns) {
                fixed_column(columns, "print-settings", kSettingsWidth,
                             [&](qt::Ui& col) { settings_column(col, d, in.sizes); });
                columns.add_space(kColumnsGap);
                fixed_column(columns, "print-preview", kColumnWidth, [&](qt::Ui& col) {
                    // Used when the caller supplies no texture source: it answers every page with
                    // "no texture". It is static so that one object serves all frames.
                    static const PageTexture kNoTexture = [](std::uint64_t) {
                        return std::optional<qt::TextureId>{};
                    };
                    body(col, settings, in.sheets, in.sizes, d.unit, d.grayscale, d.mode,
                         d.preview_sheet, in.texture ? *in.texture : kNoTexture);
                });
            });
        });

    ui.add_space(12);
    // All four must hold: valid settings, at least one sheet, no job in preparation and no
    // measuring under way.
    const bool ready = settings.has_value() && !in.sheets.empty() && !d.preparing && !in.measuring;
    // Laid out from the right edge, so the order in code is the reverse of the reading order: the
    // primary button is outermost, then Cancel, Stop and the progress text.
    ui.horizontal_rtl([&](qt::Ui& row) {
        qt::Response primary;
        // Without a printer the destination is a PDF file, and the button says so.
        const std::string_view label = i18n::t(d.printer ? "Print" : kSaveAsPdf);
        row.add_enabled_ui(ready, [&](qt::Ui& u) {
            primary = widgets::pill_button_marked(u, label, true, false);
        });
        if (primary.clicked() && ready) pressed.print = true;
        const qt::Response cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false);
        if (cancel.clicked()) pressed.cancel = true;
        if (d.preparing) {
            if (widgets::pill_button_marked(row, i18n::t(texts::kStop), false, false).clicked()) {
                pressed.stop = true;
            }
            // With a known step the text names it: a pair of 3 and 12 fills {k} with 3 and {n}
            // with 12. Before the first step is known, a general text is shown.
            const std::string shown =
                d.preparing_step
                    ? i18n::fmt(i18n::t(texts::kPreparingPage),
                                {{"k", std::to_string(d.preparing_step->first)},
                                 {"n", std::to_string(d.preparing_step->second)}})
                    : std::string(i18n::t(kPreparing));
            text(row, shown, tokens.text_secondary.color());
        }
    });
    return pressed;
}

} // namespace quorvant_ui::workflows::print_ui::body
