// The watermark, background and header-and-footer dialog. Each frame the body edits the
// application's draft in place, draws the preview of one page, checks that the mark fonts can
// draw the text and records OK; the host's finishing step makes the one edit, which runs on the
// document's job worker (a footer on thousands of pages takes seconds). A picture file is read
// on a file job with a size limit, so a pipe, a folder or a huge file never holds the frame.

#include "quorvant_ui/dialogs/marks_ui.hpp"

#include "marks_parts.hpp"
#include "page_parts.hpp"
#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/content_ui/content_ui.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace quorvant_ui::dialogs::marks_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace e = quorvant_engine::edit;
namespace marks = quorvant_edit::marks;
using quorvant_edit::added::Family;
using quorvant_ui::persist::units::Unit;

constexpr qt::Color kUndrawableRed = qt::Color::rgb(215, 55, 63);
// Ten inches. margin() scales this limit to the unit on screen, so its fields stop at 10 in, 254
// mm, 25.4 cm or 720 pt.
constexpr double kMaxMarginPoints = 720;
constexpr float kRowGap = 8;

// A row of the form: its widgets kept apart, so that each label reads with its own control.
void row_of(qt::Ui& ui, const std::function<void(qt::Ui&)>& contents) {
    ui.horizontal([&](qt::Ui& row) {
        // Only the horizontal gap changes; the vertical spacing is passed back as it was, so a row
        // does not alter the distance between lines inside it.
        row.set_spacing({kRowGap, row.spacing().y});
        contents(row);
    });
}

// Looks for the four bytes %PDF at the very start of the file, whatever its name says. Null bytes
// or fewer than four bytes give false before std::equal reads from the buffer, so the order of the
// conditions matters. file_source() uses the answer to decide whether a page number makes sense.
bool is_pdf(const ChosenFile& f) {
    static constexpr std::string_view kMagic = "%PDF";
    return f.bytes && f.bytes->size() >= kMagic.size() &&
           std::equal(kMagic.begin(), kMagic.end(), f.bytes->begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Converts channels from 0 … 1 to 0 … 255 with rounding: 0.85 gives 216.75, so 217. A channel that
// is not finite becomes 0 first, because std::clamp lets NaN through and std::lround has no
// defined result for it.
qt::Color to_color(const quorvant_edit::Rgb& c) {
    const auto ch = [](double v) {
        if (!std::isfinite(v)) v = 0;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
    };
    return qt::Color::rgb(ch(c[0]), ch(c[1]), ch(c[2]));
}
quorvant_edit::Rgb to_rgb(qt::Color c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0}; }

// The stored colour is replaced only when the button reports a change. Writing it back every frame
// would push it through eight bits and shift it: 0.85 becomes 217, which reads back as about
// 0.851.
void color_field(qt::Ui& ui, std::string_view label, quorvant_edit::Rgb& rgb) {
    qt::Color c = to_color(rgb);
    if (qt::color_button(ui, label, c).changed()) rgb = to_rgb(c);
}

// A number field named `label`; `decimals` (when set) rounds what it shows.
bool number(qt::Ui& ui, std::string_view label, double& value, double speed, double lo, double hi,
            std::string_view suffix = {}, std::optional<int> decimals = std::nullopt) {
    // The widget edits a copy. Rounding for display therefore stays out of `value`, which keeps
    // its full precision until the user really changes the field.
    double shown = value;
    if (decimals) {
        // With two decimals f is 100, so 0.756 is shown as 0.76.
        const double f = std::pow(10.0, *decimals);
        shown = std::round(shown * f) / f;
    }
    const qt::Response r = ui.drag_value(shown, speed, lo, hi, speed, suffix);
    // The drag field gets no name of its own here, so the label is written onto its accessibility
    // node afterwards. The node is looked up by id and may be absent.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(label);
    // A result that is not finite is dropped and the old value stays. A finite one is clamped
    // again before it is stored, so callers can rely on lo … hi after a change.
    if (r.changed() && std::isfinite(shown)) {
        value = std::clamp(shown, lo, hi);
        return true;
    }
    return false;
}

// The label `english` (translated) and the field after it.
bool labelled_number(qt::Ui& row, std::string_view english, double& value, double speed, double lo,
                     double hi, std::string_view suffix = {}) {
    const std::string_view label = i18n::t(english);
    row.label(label);
    return number(row, label, value, speed, lo, hi, suffix);
}

void toggle(qt::Ui& ui, bool& value, std::string_view english) {
    (void)widgets::toggle(ui, std::nullopt,
                          [&](qt::Ui& u) { return u.checkbox(value, i18n::t(english)); });
}

// Edits a share of 0 … 1 as a percentage: 0.5 shows as 50 %, and moving the slider to 35 stores
// 0.35. `lo` is in percent, not a share, so a caller passes 5 for five percent. A share that is
// not finite shows as 100 but is not repaired until the slider moves, so a caller that needs a
// finite number at once must check for itself, as file_source() does.
void percent_slider(qt::Ui& ui, std::string_view label, double& share, double lo) {
    double shown = std::isfinite(share) ? std::clamp(share, 0.0, 1.0) * 100.0 : 100.0;
    qt::SliderOptions o;
    o.min = lo;
    o.max = 100;
    o.step = 1;
    o.suffix = "%";
    if (qt::slider(ui, label, shown, o).changed()) share = shown / 100.0;
}

void sub_heading(qt::Ui& ui, std::string_view english) { parts::title(ui, i18n::t(english), 12.5f); }

// ---- header and footer ----

struct UnitRow {
    // Units per point: a length in points times this gives the number on screen, and dividing by
    // it leads back to points.
    double per_point;
    // The drag speed and the number of decimals are in the displayed unit, not in points.
    double speed;
    int decimals;
    std::string_view name;
};
UnitRow unit_row(Unit u) {
    switch (u) {
    case Unit::Inches: return {1.0 / 72.0, 0.01, 2, "in"};
    case Unit::Millimetres: return {25.4 / 72.0, 0.5, 1, "mm"};
    case Unit::Centimetres: return {2.54 / 72.0, 0.01, 2, "cm"};
    case Unit::Points: return {1.0, 0.5, 1, "pt"};
    }
    // Reached only by a value outside the enumerators; it is treated as points, where no
    // conversion takes place.
    return {1.0, 0.5, 1, "pt"};
}

// The draft holds margins in points whatever the unit, so switching units changes the display and
// not the layout. The number is converted for the field and converted back only when edited: 20 mm
// typed is stored as about 56.69 points. Without that condition the rounding for display would
// creep into margins nobody touched.
void margin(qt::Ui& row, std::string_view english, double& points, const UnitRow& u) {
    const std::string_view label = i18n::t(english);
    row.label(label);
    // A margin that is not finite is shown as 0, so the field has a usable number to start from.
    double shown = (std::isfinite(points) ? points : 0) * u.per_point;
    if (number(row, label, shown, u.speed, 0, kMaxMarginPoints * u.per_point, {}, u.decimals))
        points = std::clamp(shown / u.per_point, 0.0, kMaxMarginPoints);
}

// A token as its combo box shows it: without the angle brackets.
std::string_view bare(std::string_view token) {
    // Each end is tested separately, so a text with only one pair of brackets loses just that
    // pair. The result is a view into the token's own characters and lives no longer than they do.
    if (token.starts_with("<<")) token.remove_prefix(2);
    if (token.ends_with(">>")) token.remove_suffix(2);
    return token;
}

// One combo box of tokens and a button that inserts the chosen one. `chosen` is an index kept in
// the draft between frames. The list shows tokens without brackets and untranslated, while the
// button inserts the full token, brackets included, since that is the form stored in the box
// texts.
template <std::size_t N>
void token_row(qt::Ui& row, std::string_view salt, std::string_view english_label,
               const std::array<std::string_view, N>& tokens, std::uint64_t& chosen,
               std::string_view button, MarksDraft& d) {
    std::array<std::string_view, N> shown{};
    for (std::size_t i = 0; i < N; ++i) shown[i] = bare(tokens[i]);
    // An index past the end of the array falls back to the first token for display; the same
    // fallback guards the insertion below.
    const std::size_t at = chosen < N ? chosen : 0;
    if (auto pick = parts::combo(row, salt, i18n::t(english_label), shown[at], shown, at, 110.0f, false))
        chosen = *pick;
    if (row.button(i18n::t(button)).clicked()) {
        // The target is the box that last had focus. An index outside the six boxes falls back to
        // 1, the centre header box.
        const std::size_t box = d.current_box < 6 ? d.current_box : 1;
        // `chosen` is tested again rather than taken from `at`, because the combo box above may
        // have changed it in this frame. The token goes at the end of the text, not at the caret.
        d.header_footer.texts[box] += tokens[chosen < N ? chosen : 0];
    }
}

void header_footer_section(qt::Ui& ui, Unit units, MarksDraft& d) {
    marks::HeaderFooter& hf = d.header_footer;
    row_of(ui, [&](qt::Ui& row) {
        // The order must match the values of Family: the enumerator is used as an index into this
        // list, and the picked index is cast straight back to Family.
        static constexpr std::array<std::string_view, 3> kFonts{"Helvetica", "Times", "Courier"};
        row.label(i18n::t("Font:"));
        // A font value beyond the list is shown as the last entry, which keeps the array access in
        // bounds.
        const std::size_t font = std::min<std::size_t>(std::to_underlying(hf.font), 2);
        if (auto pick = parts::combo(row, "font", i18n::t("Font:"), kFonts[font], kFonts, font, 110.0f, false))
            hf.font = static_cast<Family>(*pick);
        (void)labelled_number(row, "Size", hf.size, 0.5, 4, 72);
        toggle(row, hf.underline, "Underline");
        color_field(row, i18n::t("Text colour"), hf.color);
    });
    row_of(ui, [&](qt::Ui& row) {
        const UnitRow u = unit_row(units);
        // The unit is named once here, so the four fields after it carry no suffix.
        row.label(std::string(i18n::t("Margins")) + " (" + std::string(u.name) + ")");
        margin(row, "Top", hf.margin_top, u);
        margin(row, "Bottom", hf.margin_bottom, u);
        margin(row, "Left", hf.margin_left, u);
        margin(row, "Right", hf.margin_right, u);
    });
    ui.add_space(8);
    static constexpr std::array<std::array<std::string_view, 3>, 2> kBoxLabels{{
        {"Left Header Text", "Center Header Text", "Right Header Text"},
        {"Left Footer Text", "Center Footer Text", "Right Footer Text"},
    }};
    // The tighter spacing is meant for the grid of six boxes only. It is saved here and put back
    // after the loop, otherwise the rows below would inherit it.
    const qt::Vec2 spacing = ui.spacing();
    ui.set_spacing({10, 4});
    for (std::size_t band = 0; band < 2; ++band) {
        ui.horizontal([&](qt::Ui& row) {
            for (std::size_t col = 0; col < 3; ++col) {
                row.vertical([&](qt::Ui& cell) {
                    const std::string_view label = i18n::t(kBoxLabels[band][col]);
                    cell.label(label);
                    // Boxes 0 to 2 are the header from left to right and 3 to 5 the footer. The
                    // right footer is 1 * 3 + 2 = 5, the box that open_bates() fills, so this
                    // numbering must not change on its own.
                    const std::size_t box = band * 3 + col;
                    // The id comes from the English label, not the translated one, so a field
                    // keeps its identity when the language changes. The six labels differ, which
                    // keeps the six ids apart.
                    const qt::TextEditOutput out = qt::TextEdit::multi_line(hf.texts[box])
                                                       .id_salt(kBoxLabels[band][col])
                                                       .label(label)
                                                       .desired_width(220)
                                                       .desired_rows(2)
                                                       .min_height(40)
                                                       .show(cell);
                    // The index stays in the draft after the focus leaves the box, so an Insert
                    // button pressed afterwards still knows where to put its token.
                    if (out.response.has_focus || out.response.gained_focus()) d.current_box = box;
                });
            }
        });
    }
    ui.set_spacing(spacing);
    row_of(ui, [&](qt::Ui& row) {
        token_row(row, "number-token", "Page number token", kNumberTokens, d.number_token,
                  "Insert Page Number", d);
        row.add_space(12);
        token_row(row, "date-token", "Date token", kDateTokens, d.date_token, "Insert Date", d);
        row.add_space(12);
        const std::string_view label = i18n::t("Start page number");
        row.label(label);
        // number_field() works on 64 bits while the draft holds 32, so the number passes through a
        // clamped copy. The upper limit of 999999 makes the cast back exact.
        std::uint64_t start = std::clamp<std::uint64_t>(hf.start_number, 1, 999999);
        if (parts::number_field(row, "start", label, start, 1, 999999))
            hf.start_number = static_cast<std::uint32_t>(start);
    });
    toggle(ui, hf.shrink, "Shrink the page content to make room for the header and footer");
}

// ---- watermark and background ----

void source_radios(qt::Ui& row, MarksDraft& d, std::string_view first) {
    (void)widgets::radio_value(row, d.from_file, false, i18n::t(first));
    (void)widgets::radio_value(row, d.from_file, true, i18n::t("File"));
}

// Edits the watermark in the draft and returns true when Browse was clicked in this frame. The
// choice between text and file decides which controls can be used, but the values of the other
// source stay in the draft, so switching back loses nothing.
bool watermark_section(qt::Ui& ui, MarksDraft& d) {
    marks::Watermark& w = d.watermark;
    bool browse = false;
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Source"));
        source_radios(row, d, "Text");
    });
    if (d.from_file) browse = file_source(ui, d, w.scale);
    ui.add_enabled_ui(!d.from_file, [&](qt::Ui& box) {
        row_of(box, [&](qt::Ui& row) {
            const std::string_view label = i18n::t("Text");
            row.label(label);
            const qt::TextEditOutput out = qt::TextEdit::multi_line(w.text)
                                               .id_salt("watermark-text")
                                               .label(label)
                                               .desired_width(320)
                                               .desired_rows(2)
                                               .show(row);
            // The field has no placeholder of its own: the hint is painted over it while empty.
            if (w.text.empty()) {
                // The hint starts slightly inside the field's corner and is clipped to the field,
                // so it cannot run into neighbouring controls.
                const qt::Rect r = out.response.rect;
                qt::LabelFont f;
                f.size = row.style().body_size;
                row.ctx().labels().paint(row.painter().with_clip(r), {r.min.x + 6, r.min.y + 5},
                                         "CONFIDENTIAL", f,
                                         theme::Tokens::get(row.ctx()).text_muted.color(), 0);
            }
            // The painted hint is not part of the field's text, so it is also given as the
            // description for readers of the accessibility tree.
            if (qt::AccessNode* n = row.ctx().access().get_mut(out.response.id))
                n->description = "CONFIDENTIAL";
        });
    });
    row_of(ui, [&](qt::Ui& row) {
        row.add_enabled_ui(!d.from_file, [&](qt::Ui& in) { toggle(in, d.fit, "Fit to page"); });
        row.add_enabled_ui(!d.fit, [&](qt::Ui& in) {
            row_of(in, [&](qt::Ui& r) {
                // A size of 0 is how the edit expresses fitting to the page, and it lies below the
                // field's minimum of 6. It is replaced by 72 here to give the field a real size;
                // edit() puts 0 back into its own copy while `fit` is set.
                if (w.size == 0) w.size = 72;
                (void)labelled_number(r, "Size", w.size, 0.5, 6, 300);
            });
        });
        color_field(row, i18n::t("Watermark colour"), w.color);
    });
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Rotation"));
        for (const double angle : {-45.0, 0.0, 45.0}) {
            const std::string text = angle == 0 ? std::string(i18n::t("None"))
                                                : std::to_string(static_cast<int>(angle)) + "\u00b0";
            // Exact comparison is enough, because a click stores the very same literal. A typed
            // angle such as 44 marks none of the three buttons.
            const bool selected = w.rotation == angle;
            const qt::Response r = widgets::pill_button_marked(row, text, selected, false);
            if (qt::AccessNode* n = row.ctx().access().get_mut(r.id)) n->selected = selected;
            if (r.clicked()) w.rotation = angle;
        }
        (void)number(row, i18n::t("Rotation"), w.rotation, 1, -180, 180, "\u00b0");
    });
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Opacity"));
        percent_slider(row, i18n::t("Opacity"), w.opacity, 0);
    });
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Location"));
        (void)widgets::radio_value(row, w.behind, true, i18n::t("Appear behind page"));
        (void)widgets::radio_value(row, w.behind, false, i18n::t("Appear on top of page"));
    });
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Offset from centre"));
        (void)labelled_number(row, "Horizontal", w.offset_x, 1, -20000, 20000, " pt");
        (void)labelled_number(row, "Vertical", w.offset_y, 1, -20000, 20000, " pt");
    });
    return browse;
}

// Edits the background in the draft and returns true when Browse was clicked. The colour stays
// visible but disabled while a file is the source, and it is kept for switching back.
bool background_section(qt::Ui& ui, MarksDraft& d) {
    marks::Background& b = d.background;
    bool browse = false;
    row_of(ui, [&](qt::Ui& row) {
        (void)widgets::radio_value(row, d.from_file, false, i18n::t("From colour"));
        row.add_enabled_ui(!d.from_file,
                           [&](qt::Ui& in) { color_field(in, i18n::t("Background colour"), b.color); });
        row.add_space(12);
        (void)widgets::radio_value(row, d.from_file, true, i18n::t("File"));
    });
    if (d.from_file) browse = file_source(ui, d, b.scale);
    row_of(ui, [&](qt::Ui& row) {
        row.label(i18n::t("Opacity"));
        percent_slider(row, i18n::t("Opacity"), b.opacity, 0);
    });
    return browse;
}

// The whole heading is one translatable text with a {verb} placeholder, so a translation can put
// the verb where its grammar needs it. body() fills in Add or Update.
std::string_view heading(MarkKind kind) {
    switch (kind) {
    case MarkKind::HeaderFooter: return "{verb} Header and Footer";
    case MarkKind::Watermark: return "{verb} Watermark";
    case MarkKind::Background: return "{verb} Background";
    }
    return "{verb} Header and Footer";
}

}  // namespace

// Starting values for a new draft. Lengths are in points, so the margins are half an inch at top
// and bottom and one inch at the sides; scales, opacities and colour channels are shares of 0 … 1.
MarksDraft::MarksDraft() {
    header_footer.size = 8;
    header_footer.margin_top = 36;
    header_footer.margin_bottom = 36;
    header_footer.margin_left = 72;
    header_footer.margin_right = 72;
    watermark.scale = 0.5;
    // Zero stands for fitting to the page; watermark_section() turns it into a real size for its
    // field.
    watermark.size = 0;
    watermark.color = {0.6, 0.6, 0.6};
    watermark.opacity = 0.5;
    watermark.rotation = 45;
    background.color = {1, 1, 0.85};
    background.opacity = 1;
    background.scale = 1;
}

// Prepares the draft for another showing. Only the update flag and the preview page are reset;
// texts, colours and the page range remain as the user left them.
void open(MarksDraft& draft, bool update) {
    draft.update = update;
    draft.preview_page.reset();
}

// Reduces the header and footer to the boxes that number pages. With a Bates token in the left
// footer and "Draft" in the centre header, the token stays and "Draft" is cleared. The change is
// made in the draft itself, so those texts are gone from it afterwards.
void open_bates(MarksDraft& draft) {
    auto& texts = draft.header_footer.texts;
    // The closing brackets are left out of the search, so a token with further characters after
    // the name is found as well.
    const bool has_token = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.find("<<Bates") != std::string::npos;
    });
    // With no token in any box, the right footer gets one and loses the text it had. kBatesToken
    // must itself contain "<<Bates", or the loop below would clear it again.
    if (!has_token) texts[5] = std::string(kBatesToken);
    // Bates numbering adds its number only: the header and footer already on the pages stay as
    // they are, and writing the boxes that hold no Bates token again would draw them twice.
    for (std::string& t : texts)
        if (t.find("<<Bates") == std::string::npos) t.clear();
    // Further tokens go to the right footer until another box gets the focus, even if the Bates
    // token found above is in a different box.
    draft.current_box = 5;
}

// Returns the first character the mark fonts cannot draw. A background, or a watermark taken from
// a file, has no text to check. body() shows the result as a message and can_apply() blocks OK on
// it, so both follow the same rule.
std::optional<char32_t> undrawable(const MarksDraft& draft, MarkKind kind) {
    if (kind == MarkKind::HeaderFooter) return draft.header_footer.first_undrawable();
    if (kind == MarkKind::Watermark && !draft.from_file) return draft.watermark.first_undrawable();
    return std::nullopt;
}

// Decides whether OK is enabled: the text must be drawable, there must be something to place, and
// the range must name at least one page. A coloured background needs no further content, while a
// file source needs a chosen file.
bool can_apply(const MarksDraft& d, MarkKind kind, std::uint64_t page_count) {
    if (undrawable(d, kind)) return false;
    bool content = true;
    switch (kind) {
    case MarkKind::HeaderFooter:
        content = std::any_of(d.header_footer.texts.begin(), d.header_footer.texts.end(),
                              [](const std::string& t) { return !blank(t); });
        break;
    case MarkKind::Watermark: content = d.from_file ? d.file.has_value() : !blank(d.watermark.text); break;
    case MarkKind::Background: content = !d.from_file || d.file.has_value(); break;
    }
    if (!content) return false;
    // This is the same call that edit() makes, so the pages checked here are the pages the edit
    // will carry, provided the page count is the same.
    return !d.range.pages(page_count).empty();
}

// Turns the draft into one engine edit. The draft is only read, so it can be used for the next
// opening. Nothing is validated here: can_apply() has to hold first, or the edit may carry no
// pages or lack its file.
e::Edit edit(const MarksDraft& d, MarkKind kind, std::uint64_t page_count) {
    std::vector<std::uint64_t> pages = d.range.pages(page_count);
    std::optional<e::MarkFile> source;
    // Both conditions are needed, because a chosen file stays in the draft when the user goes back
    // to text or colour and must then not be used.
    if (d.from_file && d.file) {
        // The page is counted from 1 on screen and from 0 in the edit, so page 3 becomes 2. A 0
        // stays 0, as subtracting from it would wrap to a huge number.
        source = e::MarkFile{d.file->name, d.file->bytes, d.file_page == 0 ? 0 : d.file_page - 1};
    }
    switch (kind) {
    case MarkKind::HeaderFooter: return e::SetHeaderFooter{std::move(pages), d.header_footer, d.update};
    case MarkKind::Watermark: {
        // The size is changed on a copy, so the size the user typed is still in the draft when
        // `fit` is switched off again.
        marks::Watermark w = d.watermark;
        if (d.fit) w.size = 0;
        return e::SetWatermark{std::move(pages), std::move(w), std::move(source), d.update};
    }
    case MarkKind::Background:
        return e::SetBackground{std::move(pages), std::move(source), d.background, d.update};
    }
    return e::SetHeaderFooter{std::move(pages), d.header_footer, d.update};
}

// The controls shared by the watermark and the background: file, page and scale. It only reports a
// click on Browse; the request for the file is made in body(), after everything is drawn.
bool file_source(qt::Ui& ui, MarksDraft& d, double& scale) {
    bool browse = false;
    row_of(ui, [&](qt::Ui& row) {
        if (row.button(i18n::t("Browse\u2026")).clicked()) browse = true;
        row.label(d.file ? std::string_view(d.file->name) : i18n::t("No file chosen"));
        if (d.file && is_pdf(*d.file)) {
            const std::string_view label = i18n::t("Page number");
            row.label(label);
            // The page is brought into range before the field is drawn, so a 0 in the draft
            // becomes 1 even if the user never touches it.
            d.file_page = std::clamp<std::uint64_t>(d.file_page, 1, 9999);
            (void)parts::number_field(row, "file-page", label, d.file_page, 1, 9999);
        }
    });
    row_of(ui, [&](qt::Ui& row) {
        const std::string_view label = i18n::t("Scale relative to target page");
        row.label(label);
        percent_slider(row, label, scale, 5);
        // percent_slider() leaves a scale that is not finite as it is, and std::clamp would pass
        // NaN on, so this test has to come before the clamp. Its limits match the slider's 5 to
        // 100 percent.
        if (!std::isfinite(scale)) scale = 1;
        scale = std::clamp(scale, 0.05, 1.0);
    });
    return browse;
}

bool body(qt::Ui& ui, const MarksFrame& frame, MarkKind kind, Pending& pending) {
    // 2.
    const quorvant_engine::document::Document* doc = frame.view ? frame.doc : nullptr;
    // Without a view or a document there is nothing to edit; `pending` is left untouched.
    if (!doc) return false;
    MarksDraft& d = frame.draft;
    // 3.
    const std::uint64_t n = doc->info.pages.size();
    // 4.
    parts::title(ui,
                 i18n::fmt(i18n::t(heading(kind)), {{"verb", i18n::t(d.update ? "Update" : "Add")}}),
                 18);
    ui.add_space(8);
    // 5.
    bool browse = false;
    // The sections change the draft before the preview, the font check and can_apply() read it, so
    // all three reflect this frame's input. A header and footer has no file source, so `browse`
    // stays false for it.
    switch (kind) {
    case MarkKind::HeaderFooter: header_footer_section(ui, frame.units, d); break;
    case MarkKind::Watermark: browse = watermark_section(ui, d); break;
    case MarkKind::Background: browse = background_section(ui, d); break;
    }
    // 6.
    ui.add_space(8);
    sub_heading(ui, "Page Range Options");
    d.range.ui(ui, n);
    ui.add_space(8);
    // 7.
    preview_row(ui, d, kind, doc->info, *frame.view, frame.today);
    // 8.
    if (const auto c = undrawable(d, kind)) {
        ui.add_space(6);
        widgets::wrapped_text(ui, tools::content_ui::undrawable_message(*c),
                              qt::LabelFont{ui.style().body_size, {}, false}, kUndrawableRed, false);
    }
    // 9.
    ui.add_space(10);
    if (auto ok = parts::own_buttons(ui, "OK", can_apply(d, kind, n))) {
        // The answer is true for OK and false for Cancel, and both close the dialog. Without a
        // click the optional is empty and `pending` keeps its state.
        pending.marks = *ok;
        pending.close = true;
    }
    // 10.
    if (browse && frame.request_file) frame.request_file();
    return false;
}

}  // namespace quorvant_ui::dialogs::marks_ui
