// The general rows of the Preferences page: interface language and size, tools side, default
// workspace mode, page display and zoom, units, scroll speed, animation, author and JavaScript.

#include "quorvant_ui/workflows/preference_rows.hpp"

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace quorvant_ui::workflows::js_ui {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::CloseBehavior;
using morvo_ui::combo::ComboBox;

namespace {

constexpr float kCaptionGap = 8;
// Between the choices of a radio row, beyond the frame's own spacing.
constexpr float kChoiceGap = 6;

// Folds A to Z only, whatever the locale, which is enough for language tags: "pt-BR" equals
// "PT-br". Other bytes must match exactly.
bool equal_ascii_ci(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto low = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (low(a[i]) != low(b[i])) return false;
    }
    return true;
}

// Nullopt means that no table row has this tag; the callers below then treat the preference as
// Auto.
std::optional<i18n::Lang> lang_of_tag(std::string_view tag) {
    for (std::size_t i = 0; i < i18n::kLanguageCount; ++i) {
        if (equal_ascii_ci(i18n::LANGUAGES[i].tag, tag)) return i18n::Lang(i);
    }
    return std::nullopt;
}

int whole_percent(double value) {
    const double rounded = std::round(value); // half away from zero
    // Written as a negated test because each comparison with NaN is false. It has to come before
    // the cast: converting NaN or a value beyond int's range is undefined. So 112.5 gives 113, -3
    // gives 0 and 5000 gives 1000.
    if (!(rounded >= 0)) return 0;            // negative or no number
    return static_cast<int>(std::min(rounded, 1000.0));
}

std::string percent_text(int n) {
    return std::to_string(n) + "%";
}

// A drop-down of the row's conventions: the current choice's text on the button, the choices in
// a scrolling popup that the caller closes once one is taken.
template <class F>
void drop_down(qt::Ui& row, std::string_view salt, std::string_view caption_text,
               std::string_view current, std::optional<float> width, F&& entries) {
    // The combo gets an empty label of its own, as the caption stands beside it; labelled_by names
    // it afterwards. With ClickOutside a click on an entry does not close the popup, so `entries`
    // has to call close_choices.
    ComboBox combo = ComboBox::with(salt, "");
    combo.selected_text(current).close_behavior(CloseBehavior::ClickOutside);
    if (width) combo.width(*width);
    const qt::Response r = combo.show_ui(row, [&](qt::Ui& list) { entries(list); }).response;
    labelled_by(row, r, caption_text);
}

// A contextual label, then the plain one.
std::string_view tc_or_t(std::string_view context, std::string_view english) {
    // Getting the English text back is taken as "no translation in this context", and the plain
    // translation is tried instead.
    const std::string_view in_context = i18n::tc(context, english);
    return in_context != english ? in_context : i18n::t(english);
}

// Callers spell out T and N, as in radios<M, 5>, because neither can be deduced from a braced
// list. N has to be at least the number of options given.
template <class T, std::size_t N>
void radios(qt::Ui& row, T& field, const std::array<std::pair<T, std::string_view>, N>& options,
            std::string_view context = {}) {
    bool first = true;
    for (const auto& [value, english] : options) {
        // exchange returns the old value and clears the flag, so each choice but the first has a
        // gap before it.
        if (!std::exchange(first, false)) row.add_space(kChoiceGap);
        const std::string_view label =
            context.empty() ? i18n::t(english) : tc_or_t(context, english);
        widgets::radio_value(row, field, value, label);
    }
}

} // namespace

// ---- shared by the rows ----

qt::Response caption(qt::Ui& ui, std::string_view text) {
    // As high as the control after it, the text centred on the control's middle.
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    // With text 16 high and a control height of 24 the box is 24 high, and the text starts at the
    // centre minus 8, leaving 4 above and below.
    const qt::Response r =
        ui.allocate({ts.x, std::max(ts.y, ui.style().spacing.interact_height)}, qt::Sense::hover());
    ui.ctx().labels().paint(ui.painter(), {r.rect.min.x, r.rect.center().y - ts.y / 2}, text, font,
                            theme::Tokens::get(ui.ctx()).text.color(), 0);
    ui.access_node(r, qt::Role::Label, text);
    // The dialog's frame packs widgets tightly; the caption keeps its distance from the control.
    ui.add_space(kCaptionGap);
    return r;
}

// Call it after the control was drawn, since it changes the accessibility node already made under
// the response's id. It replaces the label, so assistive tools read the caption as the control's
// name; without a node it does nothing.
void labelled_by(qt::Ui& ui, const qt::Response& response, std::string_view caption_text) {
    if (qt::AccessNode* n = ui.ctx().access().get_mut(response.id)) {
        n->label = std::string(caption_text);
    }
}

// Draws one entry and reports the click of this pass. It stores nothing and closes nothing: the
// caller takes the value and calls close_choices.
bool choice_entry(qt::Ui& ui, std::string_view text, bool selected) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // At least the full width of the list, so that a click beside a short text counts too; a text
    // wider than the list widens the entry.
    const float width = std::max(ui.available_size().x, ts.x + 2 * pad);
    const qt::Vec2 size{
        width, std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height)};
    // The id comes from the text, so the texts within one list have to differ, or two entries
    // would share their clicks.
    const qt::Id id = ui.make_id("entry").with(text);
    const qt::Response r = ui.allocate_with_id(id, size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    // Selection wins over hover: a selected entry keeps its wash under the pointer.
    if (selected || r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    }
    // Right to left, the text ends one padding before the right edge: in a row from 0 to 200 with
    // padding 8 and text 50 wide, x is 142 instead of 8.
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, text, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    qt::AccessNode& n = ui.access_node(r, qt::Role::MenuItem, text);
    n.selected = selected;
    return r.clicked();
}

// The popup's id is derived from the id of the Ui that holds the combo, plus the salt. Pass that
// outer Ui, not the list inside the popup, and the same salt, or another id is closed and the
// popup stays open.
void close_choices(qt::Ui& ui, std::string_view salt) {
    ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
}

// Returns the index picked in this pass, nullopt in the passes without a pick. `shown` is apart
// from `texts`, so the button can show something that is not in the list; with no `current`, no
// entry is marked.
std::optional<std::size_t> choice_combo(qt::Ui& row, std::string_view salt, std::string_view caption,
                                        std::span<const std::string> texts, std::optional<std::size_t> current,
                                        const std::string& shown, float width) {
    std::optional<std::size_t> chosen;
    const qt::Response r = ComboBox::with(salt, "")
                               .width(width)
                               .selected_text(shown)
                               .show_ui(row,
                                        [&](qt::Ui& list) {
                                            for (std::size_t i = 0; i < texts.size(); ++i) {
                                                // Goes on after a pick, so the rest of the list is
                                                // still drawn in this pass.
                                                if (!choice_entry(list, texts[i], current == i)) continue;
                                                chosen = i;
                                                close_choices(row, salt);
                                            }
                                        })
                               .response;
    labelled_by(row, r, caption);
    return chosen;
}

// ---- languages ----

std::string display_name(i18n::Lang lang, const Drawable& drawable) {
    // The language's own name is used only when `drawable` confirms that it can be drawn. An empty
    // `drawable` confirms nothing, so the English name is used then.
    const std::string_view own = lang->name;
    if (drawable && drawable(own)) return std::string(own);
    return std::string(lang.english_name());
}

std::vector<i18n::Lang> present_languages() {
    std::vector<i18n::Lang> out;
    for (std::size_t i = 0; i < i18n::kLanguageCount; ++i) {
        // Row 0 stays even with an empty source; any other language without a source is left out.
        if (i == 0 || !i18n::LANGUAGES[i].source.empty()) out.emplace_back(i);
    }
    return out;
}

// "Auto" and English lead in that order, and the other languages follow sorted by name. The names
// depend on `drawable`, so the order can as well.
std::vector<Choice> language_choices(std::span<const i18n::Lang> present,
                                     const Drawable& drawable) {
    std::vector<Choice> out;
    out.push_back({"auto", std::string(i18n::t("Auto"))});
    out.push_back({"en", display_name(i18n::Lang(), drawable)});
    struct Row {
        std::size_t table_row;
        std::string key;
        Choice choice;
    };
    std::vector<Row> rows;
    for (const i18n::Lang lang : present) {
        // Row 0 was put in above as "en"; without this it would be listed twice.
        if (lang.row() == 0) continue;
        std::string name = display_name(lang, drawable);
        rows.push_back({lang.row(), i18n::name_sort_key(name), {std::string(lang.tag()), name}});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // std::sort does not keep the order of equal elements, so the table row settles equal keys
        // and the list is the same on each draw.
        return a.key != b.key ? a.key < b.key : a.table_row < b.table_row;
    });
    for (Row& r : rows)
        out.push_back(std::move(r.choice));
    return out;
}

// An empty or unknown tag reads as Auto, in step with the entry that language_row marks.
std::string language_button_text(std::string_view pref, const Drawable& drawable) {
    if (const auto lang = lang_of_tag(pref)) return display_name(*lang, drawable);
    return std::string(i18n::t("Auto"));
}

void language_row(qt::Ui& ui, std::string& language, const Drawable& drawable,
                  std::span<const i18n::Lang> present) {
    // Kept to notice a pick, which the popup's code writes straight into `language`.
    const std::string before = language;
    const std::string_view title = i18n::t("Interface language");
    caption(ui, title);
    static constexpr std::string_view kSalt = "interface-language";
    drop_down(ui, kSalt, title, language_button_text(language, drawable), std::nullopt,
              [&](qt::Ui& list) {
                  // Worked out before the loop, so a pick halfway through does not mark a second
                  // entry in the same pass.
                  const std::optional<i18n::Lang> shown = lang_of_tag(language);
                  for (const Choice& c : language_choices(present, drawable)) {
                      const bool selected =
                          c.value == "auto" ? !shown : shown && shown->tag() == c.value;
                      if (choice_entry(list, c.text, selected)) {
                          language = c.value;
                          close_choices(ui, kSalt);
                      }
                  }
              });
    if (language != before) {
        // Takes effect at once, so what is drawn after this row already uses the new language.
        // CURRENT is set first and the layout direction brought in line after it, as languages
        // differ in reading direction.
        i18n::CURRENT = i18n::frame_lang(language);
        theme::sync_direction(ui.ctx());
    }
}

// ---- interface size ----

int auto_percent(float native_pixels_per_point) {
    // Zero, negative, infinite or NaN factors count as 1.0 and show 100; 1.25 shows 125.
    const double ppp = std::isfinite(native_pixels_per_point) && native_pixels_per_point > 0
                           ? static_cast<double>(native_pixels_per_point)
                           : 1.0;
    return whole_percent(ppp * 100.0);
}

// Rounding hides the float's error: 1.1f times 100 is slightly over 110 and gives 110. A scale
// that is not finite gives 0.
int scale_percent(float scale) {
    return std::isfinite(scale) ? whole_percent(static_cast<double>(scale) * 100.0) : 0;
}

// An empty `ui_scale` means Auto. The row only stores the choice; it does not apply it.
void size_row(qt::Ui& ui, std::optional<float>& ui_scale, float native_pixels_per_point) {
    const std::string_view title = i18n::t("Interface size");
    caption(ui, title);
    const std::string automatic =
        i18n::fmt(i18n::t("Auto ({percent}%)"),
                  {{"percent", std::to_string(auto_percent(native_pixels_per_point))}});
    // A stored scale outside the fixed sizes still shows its percentage on the button, while no
    // entry in the list is marked.
    const std::string current = ui_scale ? percent_text(scale_percent(*ui_scale)) : automatic;
    static constexpr std::string_view kSalt = "interface-size";
    drop_down(ui, kSalt, title, current, std::nullopt, [&](qt::Ui& list) {
        if (choice_entry(list, automatic, !ui_scale)) {
            ui_scale.reset();
            close_choices(ui, kSalt);
        }
        for (const int n : kFixedSizes) {
            // Compared as whole percents, since a float such as 1.1f is not exact. The test for a
            // value comes first because the Auto entry may have reset it earlier in this pass.
            const bool selected = ui_scale && scale_percent(*ui_scale) == n;
            if (choice_entry(list, percent_text(n), selected)) {
                ui_scale = static_cast<float>(n) / 100.0f;
                close_choices(ui, kSalt);
            }
        }
    });
}

// ---- the other general rows ----

void tools_side_row(qt::Ui& ui, panels::side_panels::ToolsSide& side) {
    using panels::side_panels::ToolsSide;
    caption(ui, i18n::t("Tools panel side"));
    for (const auto& [value, english] : {std::pair{ToolsSide::Left, std::string_view("Left")},
                                         std::pair{ToolsSide::Right, std::string_view("Right")}}) {
        const std::string_view label = i18n::t(english);
        const bool selected = side == value;
        // The id comes from the English word, so it stays the same when the language changes the
        // label.
        const qt::Response r =
            ui.button_id(ui.make_id(english), label,
                         selected ? qt::ButtonClass::Primary : qt::ButtonClass::Normal);
        // The button class shows the choice by looks alone; the node carries it to assistive
        // tools.
        if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->selected = selected;
        if (r.clicked()) side = value;
    }
}

void workspace_mode_row(qt::Ui& ui, state::Mode& mode) {
    using M = state::Mode;
    caption(ui, i18n::t("Default workspace mode"));
    radios<M, 5>(ui, mode,
                 {{{M::AllTools, "All tools"},
                   {M::Read, "Read"},
                   {M::Edit, "Edit"},
                   {M::Convert, "Convert"},
                   {M::Sign, "E-Sign"}}});
}

void page_display_row(qt::Ui& ui, canvas::ViewDefaults& defaults) {
    using canvas::PageLayout;
    caption(ui, i18n::t("Default page display"));
    radios<PageLayout, 2>(
        ui, defaults.layout,
        {{{PageLayout::Single, "Single page"}, {PageLayout::TwoUp, "Two-page view"}}});
    ui.add_space(kChoiceGap);
    widgets::check_box(ui, defaults.continuous, i18n::t("Continuous scrolling"));
}

void zoom_row(qt::Ui& ui, canvas::ViewDefaults& defaults) {
    using canvas::Fit;
    caption(ui, i18n::t("Default zoom"));
    radios<Fit, 3>(
        ui, defaults.fit,
        {{{Fit::Width, "Fit to width"}, {Fit::Page, "Zoom to page level"}, {Fit::None, "Custom"}}});
    // std::clamp does not catch NaN, so a zoom that is not finite is replaced by 1.0 before the
    // arithmetic.
    const float zoom = std::isfinite(defaults.zoom) ? defaults.zoom : 1.0f;
    double percent = std::clamp(std::round(static_cast<double>(zoom) * 100.0), 8.0, 6400.0);
    const double before = percent;
    ui.add_space(kChoiceGap);
    qt::Response r = ui.drag_value(percent, 1.0, 8, 6400);
    labelled_by(ui, r, i18n::t("Default zoom"));
    ui.label("%");
    percent = std::clamp(std::round(percent), 8.0, 6400.0);
    // `before` is already rounded and clamped, so a stored zoom of 1.254 shows as 125 and is not
    // overwritten with 1.25 just by being drawn.
    if (r.changed() && percent != before) {
        // Entering a number also selects Custom. The radio buttons were drawn earlier in this
        // pass, so their mark moves on the next one.
        defaults.fit = Fit::None;
        defaults.zoom = static_cast<float>(percent / 100.0);
    }
}

void units_row(qt::Ui& ui, persist::units::Unit& unit) {
    using U = persist::units::Unit;
    caption(ui, i18n::t("Units"));
    // Unit symbols read the same in every language.
    for (const auto& [value, symbol] : {std::pair{U::Millimetres, std::string_view("mm")},
                                        std::pair{U::Centimetres, std::string_view("cm")},
                                        std::pair{U::Inches, std::string_view("in")},
                                        std::pair{U::Points, std::string_view("pt")}}) {
        // Millimetres stands for "the first one" here: if the list is reordered, this test has to
        // follow.
        if (value != U::Millimetres) ui.add_space(kChoiceGap);
        widgets::radio_value(ui, unit, value, symbol);
    }
}

void scroll_speed_row(qt::Ui& ui, canvas::scroll_speed::ScrollSpeed& speed) {
    using S = canvas::scroll_speed::ScrollSpeed;
    caption(ui, i18n::t("Scroll speed (mouse wheel and arrow keys)"));
    // Words such as "Normal" can need another translation depending on what they describe, hence
    // the context; tc_or_t falls back to the plain one.
    radios<S, 3>(ui, speed, {{{S::Slow, "Slow"}, {S::Normal, "Normal"}, {S::Fast, "Fast"}}},
                 "scroll speed");
}

void animation_row(qt::Ui& ui, platform::motion::AnimationEffects& effects) {
    using A = platform::motion::AnimationEffects;
    caption(ui, i18n::t("Animation effects"));
    radios<A, 3>(ui, effects, {{{A::System, "Use system setting"}, {A::On, "On"}, {A::Off, "Off"}}},
                 "animation effects");
}

void author_row(qt::Ui& ui, std::string& author) {
    const std::string_view title = i18n::t("Name on new comments");
    caption(ui, title);
    // Edits `author` in place as it is typed, with no trimming here, so an empty name or one made
    // of spaces is possible.
    qt::TextEdit::single_line(author)
        .id_salt("author")
        .label(title)
        .char_limit(200)
        .desired_width(220)
        .show(ui);
}

void javascript_row(qt::Ui& ui, bool& javascript_off, const theme::Tokens& tokens) {
    ui.vertical([&](qt::Ui& col) {
        // Takes the full width at no height, so the column is as wide as the row allows before
        // anything goes in.
        col.allocate_space({col.available_size().x, 0});
        // The setting is stored as "off" while the box says "enable", so it is inverted for the
        // box and inverted back only when the box changed.
        bool enabled = !javascript_off;
        if (widgets::check_box(col, enabled, i18n::t("Enable JavaScript in documents")).changed()) {
            javascript_off = !enabled;
        }
        qt::LabelFont font;
        widgets::wrapped_text(
            col,
            i18n::t("Scripts run in a sandbox without file or network access. A script "
                    "that asks to open a web page needs your permission first. With "
                    "JavaScript off, the standard format, validate and calculate "
                    "functions still work."),
            font, tokens.text_secondary.color(), false);
    });
}

} // namespace quorvant_ui::workflows::js_ui
