// The Print dialog's drop-down lists, the destination chooser with "Properties…" and the
// printer's own driver options. Drawn anew each frame from the draft; they change draft fields
// only and never talk to the printing system.

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/rounded_fill.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/print_ui/body.hpp"
#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace quorvant_ui::workflows::print_ui::body {

namespace qt = quorvant_toolkit;
namespace ps = quorvant_print::settings;
using quorvant_print::range::Subset;

namespace {

// Widths and heights in points. kOptionWidth is used by the drawn drop-downs, the row test in
// driver_options_panel and hidden_row alike, so all three agree on how wide a row is.
constexpr float kPrinterWidth = 260;
constexpr float kPaperWidth = 260;
constexpr float kResolutionWidth = 100;
constexpr float kOptionWidth = 200;
constexpr float kOptionsMaxHeight = 240;
constexpr float kColumnGap = 10;
constexpr float kRowGap = 4;
constexpr float kFrameMargin = 10;
constexpr float kFrameRadius = 6;
// Corner points of each rounded corner of a frame's fill.
constexpr int kCornerSteps = 6;

// One pop-up line: the text, filled with the selection wash when selected; true when clicked.
bool line(qt::Ui& ui, std::size_t index, std::string_view text, bool selected) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // The line fills the whole width of the pop-up, so a click beside the text counts too. A text
    // wider than the list widens the line instead of being cut.
    const qt::Vec2 size{
        std::max(ui.available_size().x, ts.x + 2 * pad),
        std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height)};
    // By position, not by text: two queues may carry the same name.
    const qt::Response r = ui.allocate_with_id(ui.make_id("line").with(std::uint64_t{index}), size,
                                               qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    // Selection wins over hover when both apply. The fill has to be painted before the text, or it
    // would cover it.
    if (selected || r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    }
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, text, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    qt::AccessNode& n = ui.access_node(r, qt::Role::MenuItem, text);
    n.selected = selected;
    // Hover and selection are only visual; the caller learns of a click on an enabled line and
    // decides what changes.
    return r.clicked() && r.enabled;
}

// A text in the secondary colour, wrapped at the available width.
void note(qt::Ui& ui, std::string_view text) {
    qt::LabelFont font;
    font.size = ui.style().body_size;
    widgets::wrapped_text(ui, text, font, theme::Tokens::get(ui.ctx()).text_secondary.color(),
                          false);
}

// Vertex and index counts of one rounded fill. The slot reserved in framed and the shape later put
// into it must be built with the same kCornerSteps, or their sizes differ.
constexpr int kRoundedVertices = widgets::rounded_fill_vertices(kCornerSteps);
constexpr int kRoundedIndices = widgets::rounded_fill_indices(kCornerSteps);

// `contents` inside a frame with a 10-point margin, corner radius 6 and the subtle surface
// fill, at the full available width.
void framed(qt::Ui& ui, const std::function<void(qt::Ui&)>& contents) {
    // The fill must lie beneath the contents, but its height is known only after they are laid
    // out. So its place in the paint order is reserved first and filled at the end.
    const qt::ShapeSlot slot =
        ui.painter().reserve_slot(qt::kWhiteTexture, kRoundedVertices, kRoundedIndices);
    qt::Rect used;
    ui.vertical([&](qt::Ui& outer) {
        const qt::Vec2 start = outer.cursor();
        // At least both margins wide, so the inner room never gets a negative width in a very
        // narrow column.
        const float width = std::max(outer.available_size().x, 2 * kFrameMargin);
        const qt::Rect room{{start.x + kFrameMargin, start.y + kFrameMargin},
                            {start.x + width - kFrameMargin, outer.max_rect().max.y}};
        qt::Rect inner_used;
        outer.put(room, [&](qt::Ui& inner) {
            contents(inner);
            // Saved inside the callback because `inner` exists only while it runs.
            inner_used = inner.min_rect();
        });
        // The height follows the contents plus the lower margin. Empty contents still give two
        // margins: with start.y at 100 the frame ends at 100 + 10 + 10 = 120.
        used = qt::Rect{
            start,
            {start.x + width, std::max(inner_used.max.y, start.y + kFrameMargin) + kFrameMargin}};
        outer.allocate_space(used.size());
    });
    (void)ui.painter().fill_slot(
        slot, widgets::rounded_fill(used, kFrameRadius, theme::Tokens::get(ui.ctx()).sunken.color(), kCornerSteps));
}

// The name the row's label widget gives, or `fallback` when it reported none.
std::string name_of(qt::Ui& ui, const qt::Response* labelled_by, std::string_view fallback) {
    // The row label's node comes first, since it holds the name the user sees. A null pointer or a
    // label without a node leads to the fallback.
    if (labelled_by) {
        if (const qt::AccessNode* n = ui.ctx().access().get_mut(labelled_by->id)) return n->label;
    }
    return std::string(fallback);
}

// "Properties…": toggles the panel, asking for the printer's options first when they are
// neither loaded nor awaited for it.
void properties_pressed(draft::PrintDraft& d) {
    // Saving as PDF has no driver options, so there is nothing to toggle.
    if (!d.printer) return;
    const std::string& name = *d.printer;
    // Known means loaded for this very printer or already awaited for it. Closing and opening the
    // panel again therefore neither repeats the request nor loses the choices made.
    const bool known = (d.options && d.options->first == name) || d.options_wanted == name;
    if (!known) {
        // Options and choices of another printer must go before the new request, because the keys
        // and values of one driver mean nothing to another. options_section then shows the
        // "reading" note until options arrive.
        d.options.reset();
        d.option_choices.clear();
        d.options_wanted = name;
        // Sets the request in the draft; nothing is queried here. options_wanted gets the same
        // name and is what the check above compares on later presses.
        d.options_request = name;
    }
    d.options_open = !d.options_open;
}

// One driver option's drop-down: the choice in `choices` or the default; a changed value is
// stored only when it differs from the default.
void option_combo(qt::Ui& ui, const qt::Response& row_label, const morvo_print::PrinterOption& o,
                  std::map<std::string, std::string>& choices) {
    // The map holds only values that differ from the default, so a missing key means the default
    // applies.
    const auto it = choices.find(o.key);
    const std::string& current = it != choices.end() ? it->second : o.default_value;
    Lines lines;
    lines.texts.reserve(o.choices.size());
    for (std::size_t i = 0; i < o.choices.size(); ++i) {
        lines.texts.push_back(o.choices[i].second);
        const bool on = o.choices[i].first == current;
        lines.selected.push_back(on);
        // If a driver lists the same value twice, both lines are marked, and the closed box shows
        // the first of their labels that is not empty.
        if (on && lines.closed.empty()) lines.closed = o.choices[i].second;
    }
    // A current value that is not among the choices is shown as its raw text, so the box still
    // tells what is set.
    if (std::find(lines.selected.begin(), lines.selected.end(), true) == lines.selected.end())
        lines.closed = current;
    qt::Response r;
    // The salt contains the option's key, which keeps the drop-downs of one panel apart.
    const std::string salt = "driver-option/" + o.key;
    const auto clicked = combo_lines(ui, salt, kOptionWidth, lines, {}, &row_label, r);
    // Picking a line that is already selected changes nothing. The bounds test protects the
    // indexing that follows it.
    if (!clicked || *clicked >= o.choices.size() || lines.selected[*clicked]) return;
    const std::string& value = o.choices[*clicked].first;
    // Choosing the default removes the entry instead of storing it. With default "A4", picking
    // "A3" stores one entry and picking "A4" again leaves the map empty, which also disables the
    // reset button.
    if (value == o.default_value)
        choices.erase(o.key);
    else
        choices[o.key] = value;
}

// A label of the options grid, `width` points wide, reported for assistive technologies.
qt::Response grid_label(qt::Ui& ui, std::string_view text, float width) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    // As high as the drop-down beside it, so that both texts sit on one line.
    const float h = std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height);
    // Takes exactly `width`, unlike a text-sized label, so that the drop-downs of a group start at
    // the same place. The caller measures the widest label of the group beforehand.
    const qt::Response r = ui.allocate({width, h}, qt::Sense::hover());
    const float x = ui.right_to_left() ? r.rect.max.x - ts.x : r.rect.min.x;
    ui.ctx().labels().paint(ui.painter(), {x, r.rect.center().y - ts.y / 2}, text, font,
                            theme::Tokens::get(ui.ctx()).text.color(), 0);
    ui.access_node(r, qt::Role::Label, text);
    return r;
}

// The text an option's closed box shows for its current value.
std::string closed_text(const morvo_print::PrinterOption& o,
                        const std::map<std::string, std::string>& choices) {
    // Must resolve the value as option_combo does, so that a row reads the same to assistive
    // technologies whether it is drawn or hidden.
    const auto it = choices.find(o.key);
    const std::string& current = it != choices.end() ? it->second : o.default_value;
    for (const auto& [value, label] : o.choices)
        if (value == current) return label;
    return current;
}

// An option row outside the scroll area's view: its room, and the nodes of its label and its
// drop-down with the value shown.
void hidden_row(qt::Ui& ui, const morvo_print::PrinterOption& o,
                const std::map<std::string, std::string>& choices, float label_w, float row_h) {
    // Takes the same room as a drawn row. If the two differed, the scroll length would change as
    // rows move in and out of view.
    const qt::Rect r = ui.allocate_space({label_w + kColumnGap + kOptionWidth, row_h});
    qt::Response label;
    // The response is filled in by hand because no widget is drawn; the node needs only an id and
    // a rectangle. The ids are built from the option's key, so they stay the same from frame to
    // frame.
    label.id = ui.make_id("hidden-label").with(o.key);
    label.rect = {r.min, {r.min.x + label_w, r.max.y}};
    ui.access_node(label, qt::Role::Label, o.label);
    qt::Response box;
    box.id = ui.make_id("hidden-option").with(o.key);
    box.rect = {{r.max.x - kOptionWidth, r.min.y}, r.max};
    qt::AccessNode& n = ui.access_node(box, qt::Role::ComboBox, o.label);
    n.value_text = closed_text(o, choices);
    n.has_popup = true;
    // A hidden row has no pop-up that could be open, so it is always reported as closed.
    n.expanded = false;
}

} // namespace

// ---- the lists ----

std::span<const Entry<std::optional<morvo_print::Duplex>>> two_sided_entries() {
    using morvo_print::Duplex;
    // No value means that the choice is left to the printer, which is different from OneSided, the
    // explicit "Off". The array is static because the returned span only points into it; the same
    // holds for the lists below.
    static const std::array<Entry<std::optional<Duplex>>, 4> entries{{
        {std::nullopt, "Printer default"},
        {Duplex::OneSided, "Off"},
        {Duplex::LongEdge, "Flip on long edge"},
        {Duplex::ShortEdge, "Flip on short edge"},
    }};
    return entries;
}

// These filter the pages already picked by the range: with range 3-6, odd pages means 3 and 5.
std::span<const Entry<Subset>> subset_entries() {
    static constexpr std::array<Entry<Subset>, 3> entries{{
        {Subset::All, "All pages in range"},
        {Subset::Odd, "Odd pages only"},
        {Subset::Even, "Even pages only"},
    }};
    return entries;
}

// The value is the number of pages on one sheet.
std::span<const Entry<std::size_t>> pages_per_sheet_entries() {
    static constexpr std::array<Entry<std::size_t>, 5> entries{{
        {2, "2", true},
        {4, "4", true},
        {6, "6", true},
        {9, "9", true},
        {16, "16", true},
    }};
    return entries;
}

// CutAndStack is the one order with extra instructions: the dialog shows a note on cutting and
// stacking when it is chosen.
std::span<const Entry<ps::PageOrder>> page_order_entries() {
    static constexpr std::array<Entry<ps::PageOrder>, 5> entries{{
        {ps::PageOrder::Horizontal, "Horizontal"},
        {ps::PageOrder::HorizontalReversed, "Horizontal reversed"},
        {ps::PageOrder::Vertical, "Vertical"},
        {ps::PageOrder::VerticalReversed, "Vertical reversed"},
        {ps::PageOrder::CutAndStack, "Cut and stack"},
    }};
    return entries;
}

std::span<const Entry<ps::BookletSubset>> booklet_subset_entries() {
    static constexpr std::array<Entry<ps::BookletSubset>, 3> entries{{
        {ps::BookletSubset::Both, "Both sides"},
        {ps::BookletSubset::FrontOnly, "Front side only"},
        {ps::BookletSubset::BackOnly, "Back side only"},
    }};
    return entries;
}

std::span<const Entry<ps::Binding>> binding_entries() {
    static constexpr std::array<Entry<ps::Binding>, 2> entries{{
        {ps::Binding::Left, "Left"},
        {ps::Binding::Right, "Right"},
    }};
    return entries;
}

std::span<const Entry<ps::Content>> content_entries() {
    static constexpr std::array<Entry<ps::Content>, 4> entries{{
        {ps::Content::Document, "Document"},
        {ps::Content::DocumentAndMarkups, "Document and markups"},
        {ps::Content::DocumentAndStamps, "Document and stamps"},
        {ps::Content::FormFieldsOnly, "Form fields only"},
    }};
    return entries;
}

std::span<const Entry<std::uint32_t>> resolution_entries() {
    static constexpr std::array<Entry<std::uint32_t>, 3> entries{{
        {150, "150 dpi", true},
        {300, "300 dpi", true},
        {600, "600 dpi", true},
    }};
    return entries;
}

// A fixed text is returned as it is; any other goes through i18n::t with the English text as its
// key. The result is a view, so for a fixed text the caller's string must stay alive.
std::string_view shown_label(std::string_view english, bool fixed) {
    return fixed ? english : i18n::t(english);
}

// Draws the box and its lines and returns the index of the line clicked in this frame, if any. It
// changes no setting and also reports a click on the line already selected, which lets
// printer_chooser treat choosing the current destination as a decision. The box's response comes
// back through `response`.
std::optional<std::size_t> combo_lines(qt::Ui& ui, std::string_view id_salt, float width,
                                       const Lines& lines, std::string_view accessible_name,
                                       const qt::Response* labelled_by, qt::Response& response) {
    using morvo_ui::combo::ComboBox;
    std::optional<std::size_t> clicked;
    response = ComboBox::with(id_salt, "")
                   .selected_text(lines.closed)
                   .width(width)
                   .show_ui(ui,
                            [&](qt::Ui& list) {
                                for (std::size_t i = 0; i < lines.texts.size(); ++i) {
                                    // `selected` may be shorter than `texts`; lines without an
                                    // entry count as not selected.
                                    const bool on = i < lines.selected.size() && lines.selected[i];
                                    if (line(list, i, lines.texts[i], on)) clicked = i;
                                }
                            })
                   .response;
    // The pop-up is closed by hand after a choice. Its id is derived from this Ui's id and the
    // salt, so both must be the same as those used to show the box.
    if (clicked) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), id_salt)));
    const std::string name = name_of(ui, labelled_by, accessible_name);
    // Set after the box is shown, because its node does not exist before that.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(response.id)) n->label = name;
    return clicked;
}

// The paper is an index into ps::PAPERS, so reordering that table changes what a stored index
// means.
qt::Response paper_combo(qt::Ui& ui, const qt::Response& row_label, std::size_t& paper) {
    const auto& papers = ps::PAPERS;
    Lines lines;
    lines.texts.reserve(papers.size());
    for (std::size_t i = 0; i < papers.size(); ++i) {
        lines.texts.push_back(i18n::t(papers[i].name));
        lines.selected.push_back(i == paper);
    }
    // An index beyond the table shows the first paper's name, but `paper` itself stays as it is
    // and no line is marked until the user picks one.
    lines.closed = std::string(paper < papers.size() ? lines.texts[paper] : lines.texts[0]);
    qt::Response r;
    const auto clicked = combo_lines(ui, "print-paper", kPaperWidth, lines, {}, &row_label, r);
    // The response is marked as changed only when another paper was picked, so picking the same
    // one again does not count as an edit.
    if (clicked && *clicked < papers.size() && *clicked != paper) {
        paper = *clicked;
        r.mark_changed();
    }
    return r;
}

qt::Response resolution_combo(qt::Ui& ui, std::string_view row_label, double& image_dpi) {
    // The list works with whole numbers while the draft holds a double. Bringing the value into
    // the 32-bit range first keeps the cast below defined.
    constexpr double kMax = std::numeric_limits<std::uint32_t>::max();
    // std::round rounds halves away from zero; a value that is no number counts as 0.
    const double rounded =
        std::isnan(image_dpi) ? 0.0 : std::clamp(std::round(image_dpi), 0.0, kMax);
    auto dpi = static_cast<std::uint32_t>(rounded);
    const qt::Response r =
        combo(ui, row_label, "print-resolution", kResolutionWidth, resolution_entries(), dpi);
    // Written back on every call, not only after a click, so 299.6 becomes 300 as soon as the box
    // is drawn. A value outside the list, such as 200, is kept.
    image_dpi = static_cast<double>(dpi);
    return r;
}

// ---- the destination ----

void printer_chooser(qt::Ui& ui, const qt::Response& row_label, draft::PrintDraft& d) {
    // Copied before the list is drawn, so that the end of the function can tell whether the
    // destination really changed.
    const std::optional<std::string> before = d.printer;
    ui.horizontal([&](qt::Ui& row) {
        // Owns the composed strings for as long as the list is drawn. The lines are taken from it
        // only after the last text is added, since growing the vector could move the strings they
        // refer to.
        std::vector<std::string> texts;
        texts.reserve(d.printers.size() + 1);
        Lines lines;
        for (const auto& p : d.printers) {
            texts.push_back(p.is_default ? i18n::fmt(i18n::t(kDefaultPrinter),
                                                     {{"name", printer_label(p.name)}})
                                         : printer_label(p.name));
            // Compared by name, so two queues of the same name are both marked. An empty
            // `d.printer` equals no name and marks the PDF line instead.
            lines.selected.push_back(d.printer == p.name);
        }
        // Saving as PDF always comes last, at index printers.size(). With two printers, clicks 0
        // and 1 pick a printer and 2 picks PDF; with none, PDF is the only line.
        texts.emplace_back(i18n::t(kSaveAsPdf));
        lines.selected.push_back(!d.printer);
        for (const auto& t : texts)
            lines.texts.push_back(t);
        // Built from the draft, not from the list, so a chosen printer that is no longer listed
        // still shows its name.
        lines.closed = d.printer ? printer_label(*d.printer) : std::string(i18n::t(kSaveAsPdf));
        qt::Response r;
        const auto clicked =
            combo_lines(row, "print-printer", kPrinterWidth, lines, {}, &row_label, r);
        if (clicked && *clicked < d.printers.size()) {
            const std::string& name = d.printers[*clicked].name;
            if (d.printer != name) d.printer = name;
        } else if (clicked) {
            // Even when it already was the destination: the choice is kept on the next opening.
            d.printer.reset();
            d.printer_chosen = true;
        }

        // Read after the choice was handled, so the button already matches the new destination in
        // the same frame.
        const bool enabled = d.printer.has_value();
        qt::Response props;
        row.add_enabled_ui(enabled, [&](qt::Ui& u) {
            props = widgets::pill_button_marked(u, i18n::t(kProperties), false, false);
        });
        if (enabled) qt::tooltip(row, props, i18n::t(kPropertiesHint));
        if (enabled && props.clicked()) properties_pressed(d);
    });
    // Another printer has other options, so the panel closes; the next press on "Properties…" asks
    // for the new printer's. This runs after the button, so it also overrides a toggle made in the
    // same frame.
    if (d.printer != before) {
        d.printer_chosen = true;
        d.options_open = false;
    }
}

void no_printers_note(qt::Ui& ui, const draft::PrintDraft& d) {
    if (d.printers.empty()) note(ui, i18n::t(kNoPrinters));
}

void options_section(qt::Ui& ui, draft::PrintDraft& d) {
    // Three cases when open: loaded options give the framed panel, awaited ones a note, and with
    // neither nothing is drawn.
    if (!d.options_open) return;
    if (d.options) {
        const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
        framed(ui, [&](qt::Ui& inner) {
            driver_options_panel(inner, d.options_open, d.option_choices, d.options->second,
                                 tokens);
        });
    } else if (d.options_wanted) {
        note(ui, i18n::t(kReadingSettings));
    }
}

// Identifies a group by its position among the runs, not by its name, because a driver may return
// to a group name later in its list.
std::pair<std::string_view, std::size_t> driver_group_identity(std::size_t run) {
    return {"driver-group", run};
}

// Edits only the open flag and the choices map passed in. Each change takes effect at once, so
// "Done" just closes the panel and has nothing to save.
void driver_options_panel(qt::Ui& ui, bool& options_open,
                          std::map<std::string, std::string>& option_choices,
                          std::span<const morvo_print::PrinterOption> options,
                          const theme::Tokens& tokens) {
    const qt::Style& st = ui.style();
    // The header: the title on the left, "Done" and "Reset…" from the right edge.
    const float header_h = std::max(st.spacing.interact_height, 28.0f);
    // One rectangle is allocated and used twice, by the title and by the buttons, so that both
    // share a line without taking up height twice.
    const qt::Rect header = ui.allocate_space({ui.available_size().x, header_h});
    ui.put(header, [&](qt::Ui& left) {
        qt::LabelFont font;
        font.size = 13;
        font.family = "semibold";
        const std::string_view title = i18n::t(kPrinterProperties);
        const qt::Vec2 ts = left.ctx().labels().measure(title, font, 0);
        const qt::Response r = left.allocate({ts.x, header_h}, qt::Sense::hover());
        const float x = left.right_to_left() ? header.max.x - ts.x : header.min.x;
        left.ctx().labels().paint(left.painter(), {x, header.center().y - ts.y / 2}, title, font,
                                  tokens.text.color(), 0);
        left.access_node(r, qt::Role::Label, title);
    });
    ui.put(header, [&](qt::Ui& right) {
        right.horizontal_rtl([&](qt::Ui& row) {
            if (widgets::pill_button_marked(row, i18n::t(kDone), false, false).clicked())
                options_open = false;
            bool reset = false;
            // An empty map means that every option is at its default, so there is nothing to
            // reset.
            row.add_enabled_ui(!option_choices.empty(), [&](qt::Ui& u) {
                reset =
                    widgets::pill_button_marked(u, i18n::t(kResetDefaults), false, false).clicked();
            });
            // Clearing the map is a full reset, since only values that differ from the defaults
            // are stored in it.
            if (reset && !option_choices.empty()) option_choices.clear();
        });
    });

    // The header is drawn before this return, so the panel can still be closed when the driver
    // offers no options.
    if (options.empty()) {
        note(ui, i18n::t(kNoSettings));
        return;
    }

    qt::ScrollOptions so;
    so.id = ui.make_id("driver-options");
    so.max_height = kOptionsMaxHeight;
    qt::scroll_area(ui, so, [&](qt::Ui& list) {
        qt::LabelFont font;
        font.size = st.body_size;
        // The height of a row computed in advance, with the same formula as grid_label. It is
        // needed to tell whether a row is in view before drawing it, and it sizes the hidden rows.
        const float row_h =
            std::max(list.ctx().labels().measure("Ag", font, 0).y + 2 * st.spacing.button_padding.y,
                     st.spacing.interact_height);
        std::size_t run = 0;
        // Splits the options into runs of neighbours with the same group. Groups A, A, B, A give
        // three runs, [0,2), [2,3) and [3,4), each with its own heading and grid. `end` starts one
        // past `begin`, so a run is never empty and the loop always moves on.
        for (std::size_t begin = 0; begin < options.size(); ++run) {
            std::size_t end = begin + 1;
            while (end < options.size() && options[end].group == options[begin].group)
                ++end;
            const auto members = options.subspan(begin, end - begin);
            if (!members.front().group.empty()) {
                list.add_space(4);
                note(list, members.front().group);
            }
            // Measured per run over all members, including those out of view, so the columns do
            // not jump while scrolling.
            float label_w = 0;
            for (const auto& o : members)
                label_w = std::max(label_w, list.ctx().labels().measure(o.label, font, 0).x);
            const auto [salt, number] = driver_group_identity(run);
            const qt::Id grid_id = list.make_id(salt).with(std::uint64_t{number});
            list.push_id(std::string(salt) + "/" + std::to_string(number), [&](qt::Ui& grid) {
                // The table's node is added before its rows, so that they can be attached to it as
                // children. Its size is not known yet, so it starts as an empty rectangle at the
                // cursor.
                qt::Response node;
                node.id = grid_id;
                node.rect = {grid.cursor(), grid.cursor()};
                grid.access_node(node, qt::Role::Table, {});
                grid.set_parent_access(grid_id);
                grid.set_spacing({kColumnGap, kRowGap});
                for (const auto& o : members) {
                    // Rows scrolled out of sight keep their place and their nodes for assistive
                    // technologies, but are not drawn: a driver may offer hundreds.
                    const qt::Rect row_rect{grid.cursor(),
                                            {grid.cursor().x + label_w + kColumnGap + kOptionWidth,
                                             grid.cursor().y + row_h + kRowGap}};
                    // Tested before anything is drawn. A row only partly in view still intersects
                    // and is drawn in full.
                    if (!row_rect.intersects(grid.clip_rect())) {
                        hidden_row(grid, o, option_choices, label_w, row_h);
                        continue;
                    }
                    grid.horizontal([&](qt::Ui& row) {
                        const qt::Response label = grid_label(row, o.label, label_w);
                        option_combo(row, label, o, option_choices);
                    });
                }
                // Now that all rows are laid out, the node gets the real bounds of the grid.
                if (qt::AccessNode* n = grid.ctx().access().get_mut(grid_id))
                    n->bounds = grid.min_rect();
            });
            // The next run starts where this one ended; the loop header itself advances only the
            // run number.
            begin = end;
        }
    });
}

} // namespace quorvant_ui::workflows::print_ui::body
