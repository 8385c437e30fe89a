// The Format text panel as a whole: its sections in order, the font chooser with its menus, the
// style toggles, the spacing rows, the change report and the module's small shared pieces.

#include "quorvant_ui/panels/format_text_ui.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "format_text_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/workflows/installed_fonts.hpp"

namespace quorvant_ui::panels::format_text_ui {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::CloseBehavior;
using morvo_ui::combo::ComboBox;
using quorvant_edit::added::types::Family;

namespace {

// Used for both the cell and the button in it, so that a toggle fills its cell exactly.
constexpr float kToggle = 30;
// Document fonts whose key starts with this are left out of the font menu.
constexpr std::string_view kApprovedPrefix = "QVApproved";
// Zero isn't a spacing but the automatic setting, and is shown as "Auto".
constexpr std::array<double, 8> kLineSpacings{0, 1, 1.15, 1.2, 1.5, 2, 2.5, 3};
// These must stay within the 10 to 400 that scale_row() gives its field, and the spacing presets
// within -5 to 50, because picking a preset bypasses the limits.
constexpr std::array<double, 8> kScalePresets{50, 75, 90, 100, 110, 125, 150, 200};
constexpr std::array<double, 8> kSpacingPresets{-1, -0.5, 0, 0.5, 1, 2, 3, 5};
// The gap the font menu keeps to the window's bottom edge.
constexpr float kMenuMargin = 8;

// How often a menu waiting for the font search looks again.
constexpr auto kFontPoll = std::chrono::milliseconds(200);

// Does nothing when the response has no accessibility node, so it can be called unconditionally,
// but only after the control has been built.
void name_node(qt::Ui& ui, const qt::Response& r, std::string_view label) {
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(label);
}

bool same(double a, double b) { return a == b; }  // NaN differs from everything, itself too

// The installed fonts sub-menu's body; the path chosen this frame, if any.
std::optional<std::string> installed_fonts_menu(qt::Ui& ui) {
    const workflows::files::SharedFontSlot slot = workflows::files::installed_font_files();
    // Empty covers two cases that are handled alike: the list isn't there yet, or the lock was
    // taken this frame. An empty vector, by contrast, means that a list exists and holds no fonts.
    std::optional<std::vector<workflows::files::FontFile>> copy;
    {
        // Copied under the lock, drawn after it is released.
        std::unique_lock lock(slot->mutex, std::try_to_lock);
        // The lock is only tried, so drawing never waits for whoever holds it; a missed turn is
        // made up on the next look.
        if (lock.owns_lock() && slot->list) copy = *slot->list;
    }
    if (!copy) {
        ui.label(i18n::t("Finding document fonts…"));
        // Without a timed repaint the waiting line could stay until the next input, even after the
        // list had arrived.
        ui.ctx().request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(kFontPoll));
        return std::nullopt;
    }
    if (copy->empty()) {
        ui.label(i18n::t("No openly licensed document fonts found. Load a font file."));
        return std::nullopt;
    }
    // Kept until the loop ends so that the remaining entries are still drawn in the frame of the
    // click.
    std::optional<std::string> chosen;
    for (std::size_t i = 0; i < copy->size(); ++i) {
        if (parts::choice(ui, workflows::files::font_file_label((*copy)[i]), false, i))
            chosen = (*copy)[i].path.string();
    }
    return chosen;
}

// The font chooser: a combo box as wide as the panel showing the label.
void font_chooser(qt::Ui& ui, const FormatValues& format, const FontList& fonts, std::optional<Outcome>& outcome) {
    const float width = ui.available_size().x;
    bool pick = false;
    // Every entry shows while the window has room below the chooser: "Load font…" and
    // "Installed fonts…" come last and would otherwise be scrolled out of sight. The room is
    // measured from where the chooser was drawn last (the menu opens only once it was drawn).
    const qt::Id room_key = ui.id().with("format-font-room");
    // Before the first draw nothing is stored, so the default makes `below` zero and the standard
    // height applies. Later, a window bottom at 900 and a chooser bottom at 300 give 600, and a
    // menu height of 592.
    const float below = ui.ctx().input().screen_rect.max.y -
                        ui.ctx().memory().get_temp_or<float>(room_key, ui.ctx().input().screen_rect.max.y);
    const float height = std::max(ui.ctx().style().spacing.combo_height, below - kMenuMargin);
    const qt::Response r =
        ComboBox::with("format-font", "")
            .selected_text(fonts.label)
            .width(width)
            .height(height)
            .close_behavior(CloseBehavior::ClickOutside)
            .show_ui(ui,
                     [&](qt::Ui& menu) {
                         // Every entry reports through this helper, which stores the outcome and
                         // requests the close. If nothing is chosen, `outcome` keeps the value the
                         // caller gave it.
                         const auto set = [&](Outcome o) {
                             outcome = std::move(o);
                             pick = true;
                         };
                         std::uint64_t index = 0;
                         static constexpr std::array<std::string_view, 3> kFamilies{"Helvetica", "Times", "Courier"};
                         // With a document font list the menu offers source, document, standard
                         // and file fonts and marks none of them; the chooser's label shows what
                         // is current. Without one it offers just the three families and marks the
                         // one in `format`.
                         if (fonts.document) {
                             if (parts::choice(menu, i18n::t("Keep source fonts"), false, index++))
                                 set(KeepSourceFonts{});
                             for (const DocumentFontEntry& f : *fonts.document) {
                                 // Skipped entries don't use up an index, as it is advanced only
                                 // where an entry is drawn.
                                 if (f.key.starts_with(kApprovedPrefix)) continue;
                                 if (parts::choice(menu, f.name, false, index++)) set(DocumentFont{f.key});
                             }
                             canvas::menu_rows::separator(menu);
                             for (std::size_t i = 0; i < kFamilies.size(); ++i) {
                                 if (parts::choice(menu, kFamilies[i], false, 100 + i))
                                     set(StandardFamily{static_cast<std::uint8_t>(i)});
                             }
                             canvas::menu_rows::separator(menu);
                             if (parts::choice(menu, i18n::t("Load font…"), false, 200)) set(LoadFontFile{});
                             qt::menu_button(menu, i18n::t("Installed fonts…"), [&](qt::Ui& sub) {
                                 // The sub-menu returns its path up to here, so that an installed
                                 // font takes the same route as the other outcomes.
                                 if (auto path = installed_fonts_menu(sub)) set(InstalledFont{*path});
                             });
                         } else {
                             for (std::size_t i = 0; i < kFamilies.size(); ++i) {
                                 // The position in kFamilies is compared with the numeric value of
                                 // Family and also sent as the outcome, so the array must keep the
                                 // order of that enum.
                                 const bool on = static_cast<std::size_t>(format.family) == i;
                                 if (parts::choice(menu, kFamilies[i], on, 100 + i))
                                     set(StandardFamily{static_cast<std::uint8_t>(i)});
                             }
                         }
                     })
            .response;
    // Closes all popups and not just the combo's, because the pick may come from the nested
    // installed fonts menu. It waits until the menus have been drawn.
    if (pick) ui.ctx().close_all_popups();
    // Saved after drawing, for the height calculation of the next pass.
    ui.ctx().memory().insert_temp(room_key, r.rect.max.y);
    name_node(ui, r, i18n::t("Font"));
    const std::string hover = std::string(i18n::t("Font")) + "\n" +
                              std::string(i18n::t("Thai and Arabic use regular fallback fonts when available."));
    qt::tooltip(ui, r, hover);
}

// Takes the untranslated name and translates it here, whereas planned() expects a name already
// translated.
void toggle(qt::Ui& ui, std::string_view icon, std::string_view name, bool& value) {
    const qt::Response r = widgets::icons::button(ui, icon, value, i18n::t(name), kToggle);
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->toggled = value;
    // The flip comes after drawing, so the button and its accessibility state show the old value
    // in this pass and the new one from the next.
    if (r.clicked()) value = !value;
}

void style_row(qt::Ui& ui, FormatValues& format, ParagraphFormat* paragraph) {
    row(ui, [&](qt::Ui& r) {
        parts::cell(r, {kToggle, kToggle}, [&](qt::Ui& c) { toggle(c, "bold", "Bold", format.bold); });
        parts::cell(r, {kToggle, kToggle}, [&](qt::Ui& c) { toggle(c, "italic", "Italic", format.italic); });
        parts::cell(r, {kToggle, kToggle}, [&](qt::Ui& c) {
            if (paragraph) toggle(c, "underline", "Underline", paragraph->underline);
            else planned(c, "underline", i18n::t("Underline"));
        });
        parts::cell(r, {kToggle, kToggle}, [&](qt::Ui& c) { planned(c, "superscript", i18n::t("Superscript")); });
        parts::cell(r, {kToggle, kToggle}, [&](qt::Ui& c) { planned(c, "subscript", i18n::t("Subscript")); });
    });
}

// `w` is the width of each of the row's two fields, worked out once in panel() and shared with
// scale_row() so that the columns line up. An available width of 310 gives (310 - 70) * 0.5 = 120;
// the lower limit is 40.
void line_spacing_row(qt::Ui& ui, const theme::Tokens& t, ParagraphFormat* paragraph, float w) {
    double shown_default = 0;
    // Without a paragraph the reference binds to a local zero, so the disabled combo box can still
    // show "Auto" with no null check further down.
    double& spacing = paragraph ? paragraph->line_spacing : shown_default;
    row(ui, [&](qt::Ui& r) {
        r.add_enabled_ui(paragraph != nullptr, [&](qt::Ui& on) {
            const float h = parts::control_height(on);
            parts::cell(on, {22, 26}, [&](qt::Ui& c) { (void)labelled_icon(c, t, "arrow-up-down", i18n::t("Line spacing")); });
            parts::cell(on, {w, h}, [&](qt::Ui& c) {
                const std::string current = spacing == 0 ? std::string(i18n::t("Auto")) : number(spacing);
                bool picked = false;
                const qt::Response cr = ComboBox::with("format-line-spacing", "")
                                            .selected_text(current)
                                            .width(w)
                                            .show_ui(c,
                                                     [&](qt::Ui& menu) {
                                                         for (std::size_t i = 0; i < kLineSpacings.size(); ++i) {
                                                             const double v = kLineSpacings[i];
                                                             const std::string text =
                                                                 v == 0 ? std::string(i18n::t("Auto")) : number(v);
                                                             // Compared exactly, so a spacing that isn't in the
                                                             // list marks no entry, though the button still shows
                                                             // its number.
                                                             if (parts::choice(menu, text, spacing == v, i)) {
                                                                 spacing = v;
                                                                 picked = true;
                                                             }
                                                         }
                                                     })
                                            .response;
                // The id must be derived from `c`, the Ui in which the combo box was shown, and
                // from the same key; another Ui's id would name a different popup.
                if (picked) c.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(c.id(), "format-line-spacing")));
                name_node(c, cr, i18n::t("Line spacing"));
            });
            on.add_space(8 - on.spacing().x);
            // Disabled whether or not there is a paragraph: it shows a fixed "0", has an empty
            // menu and writes nothing.
            on.add_enabled_ui(false, [&](qt::Ui& off) {
                parts::cell(off, {22, 26},
                            [&](qt::Ui& c) { (void)labelled_icon(c, t, "pilcrow", i18n::t("Paragraph spacing")); });
                parts::cell(off, {w, h}, [&](qt::Ui& c) {
                    const qt::Response cr = ComboBox::with("format-paragraph-spacing", "")
                                                .selected_text("0")
                                                .width(w)
                                                .show_ui(c, [](qt::Ui&) {})
                                                .response;
                    name_node(c, cr, i18n::t("Paragraph spacing"));
                    const std::string hover = planned_text(i18n::t("Paragraph spacing"));
                    // The planned note is stored as the accessible description as well, so it
                    // isn't confined to the tooltip.
                    if (qt::AccessNode* n = c.ctx().access().get_mut(cr.id)) n->description = hover;
                    qt::tooltip(c, cr, hover);
                });
            });
        });
    });
}

// Returns whether one of the row's number fields is held in a drag.
bool scale_row(qt::Ui& ui, const theme::Tokens& t, FormatValues& format, ParagraphFormat* paragraph, float w) {
    bool dragging = false;
    double scale_default = 100;
    // Same device as in line_spacing_row(): the disabled field shows 100 from a local when there
    // is no paragraph.
    double& scale = paragraph ? paragraph->h_scale : scale_default;
    // Both formats carry a character spacing. The paragraph's is edited when there is one,
    // otherwise that of `format`, which is why this field, unlike the scale, stays enabled without
    // a paragraph.
    double& spacing = paragraph ? paragraph->char_spacing : format.char_spacing;
    row(ui, [&](qt::Ui& r) {
        const float h = parts::control_height(r);
        r.add_enabled_ui(paragraph != nullptr, [&](qt::Ui& on) {
            // Filled by the icon's cell and read by the field's cell, so the icon has to be drawn
            // first.
            qt::Response label;
            parts::cell(on, {22, 26}, [&](qt::Ui& c) { label = labelled_icon(c, t, "move-horizontal", i18n::t("Horizontal scale")); });
            parts::cell(on, {w, h}, [&](qt::Ui& c) {
                dragging = number_with_presets(c, NumberSpec{scale, {10, 400}, 1, " %"}, kScalePresets, label,
                                               i18n::t("Horizontal scale"), w)
                               .dragged() ||
                           dragging;
            });
        });
        // Adds only what the item spacing lacks of 8; with the 6 set by row() that is 2.
        r.add_space(8 - r.spacing().x);
        qt::Response label;
        parts::cell(r, {22, 26}, [&](qt::Ui& c) { label = labelled_icon(c, t, "arrow-left-right", i18n::t("Character spacing")); });
        parts::cell(r, {w, h}, [&](qt::Ui& c) {
            // The call must stand to the left of `||`. With `dragging` first, a drag on the scale
            // field would short-circuit the expression and this field wouldn't be drawn at all.
            dragging = number_with_presets(c, NumberSpec{spacing, {-5, 50}, 0.1, " pt"}, kSpacingPresets, label,
                                           i18n::t("Character spacing"), w)
                           .dragged() ||
                       dragging;
        });
    });
    return dragging;
}

}  // namespace

// Floating point fields go through same(), so a NaN in either value counts as a change even
// against its own copy, while 0 and -0 count as equal.
bool differs(const FormatValues& a, const FormatValues& b) {
    // The sizes are compared first, so memcmp only ever reads two texts of equal length.
    if (a.text.size() != b.text.size() || std::memcmp(a.text.data(), b.text.data(), a.text.size()) != 0) return true;
    for (std::size_t i = 0; i < 4; ++i)
        if (!same(a.rect[i], b.rect[i])) return true;
    for (std::size_t i = 0; i < 3; ++i)
        if (!same(a.colour[i], b.colour[i])) return true;
    return !same(a.size, b.size) || !same(a.char_spacing, b.char_spacing) || a.bold != b.bold ||
           a.italic != b.italic || a.family != b.family || a.align != b.align;
}

// Covers the four paragraph values edited by this panel's rows; a new editable field must be added
// here or panel() won't report its changes.
bool differs(const ParagraphFormat& a, const ParagraphFormat& b) {
    return !same(a.line_spacing, b.line_spacing) || !same(a.char_spacing, b.char_spacing) ||
           !same(a.h_scale, b.h_scale) || a.underline != b.underline;
}

// Draws the panel and lets its controls write directly into `format` and `*paragraph`. The result
// carries three separate things: whether a value differs from before, whether a number field is
// being dragged, and a font choice, which is handed back as an outcome instead of being applied
// here. `paragraph` may be null.
PanelResult panel(qt::Ui& ui, const theme::Tokens& tokens, FormatValues& format, ParagraphFormat* paragraph,
                  FontList fonts) {
    // 1.
    const FormatValues format_before = format;
    // Both copies must be taken before any control runs. This one is filled exactly when
    // `paragraph` isn't null, which is what the dereference in the final comparison relies on.
    // Picking a value already set leaves `changed` false.
    const std::optional<ParagraphFormat> paragraph_before =
        paragraph ? std::optional<ParagraphFormat>(*paragraph) : std::nullopt;
    PanelResult out;
    ui.push_id("format-text", [&](qt::Ui& p) {
        // 2.
        widgets::section_title(p, "Format text");
        // 3.
        font_chooser(p, format, fonts, out.outcome);
        // 4.
        p.add_space(4);
        // 5.
        row(p, [&](qt::Ui& r) { size_colour_row(r, tokens, format.size, format.colour, format.align); });
        // 6.
        style_row(p, format, paragraph);
        // 7.
        const float w = std::max((p.available_size().x - 44 - 8 - 18) * 0.5f, 40.0f);
        // 8.
        line_spacing_row(p, tokens, paragraph, w);
        // 9.
        out.dragging = scale_row(p, tokens, format, paragraph, w);
        // 10.
        p.add_space(6);
        p.separator();
    });
    // 11.
    out.changed = differs(format, format_before) || (paragraph && differs(*paragraph, *paragraph_before));
    return out;
}

// ---- shared pieces ----

void row(qt::Ui& ui, const std::function<void(qt::Ui&)>& contents) {
    // The row claims 30 units of height whatever its contents turn out to need.
    const qt::Rect area = ui.allocate_space({ui.available_size().x, 30});
    qt::Style& st = ui.ctx().style_mut();
    // The style belongs to the context, not to this row, so the old height is kept here and put
    // back once the contents are drawn; otherwise the change would reach controls outside the row.
    const float before = st.spacing.interact_height;
    qt::LabelFont font;
    font.size = st.body_size;
    // The height one line of body text needs with its padding: a text height of 18 and a padding
    // of 5 give 28.
    const float wanted = ui.ctx().labels().measure("Ag", font, 0).y + 2 * st.spacing.button_padding.y;
    // The height is only ever raised, and a measurement that isn't finite is ignored.
    if (std::isfinite(wanted) && wanted > before) st.spacing.interact_height = wanted;
    const bool rtl = st.right_to_left;
    // The child lays its items out from the right in right-to-left mode, so callers list their
    // cells in one order for both directions.
    qt::Ui r = ui.child_ui(area, rtl ? qt::Flow::RightToLeft : qt::Flow::LeftToRight, ui.next_auto_id());
    r.set_spacing({6, r.spacing().y});
    contents(r);
    // Must follow contents(), since control_height() reads the raised value while the cells are
    // being made.
    ui.ctx().style_mut().spacing.interact_height = before;
}

// The fixed size matches the 22 by 26 cells its callers open for it. The response is returned so
// that it can be handed on as a field's label.
qt::Response labelled_icon(qt::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view tooltip) {
    const qt::Response r = ui.allocate({22, 26}, qt::Sense::hover());
    ui.access_node(r, qt::Role::Label, tooltip);
    const qt::Rect square = qt::Rect::from_min_size(r.rect.center() - qt::Vec2{9, 9}, {18, 18});
    // The colour follows the enabled state of the surrounding Ui, so the icon greys out along with
    // the field it names.
    widgets::icons::paint(ui, square, icon, (ui.is_enabled() ? tokens.icon : tokens.text_muted).color(), 17);
    qt::tooltip(ui, r, tooltip);
    return r;
}

std::string number(double value) {
    char buf[64];
    // Two decimals at most, with trailing zeros stripped below: 12 becomes "12.00", then "12"; 1.5
    // becomes "1.5"; 1.15 stays. The buffer size limits the output of very large values.
    std::snprintf(buf, sizeof buf, "%.2f", value);
    std::string s(buf);
    // Zeros are stripped only when there is a decimal point, and the point itself stops the first
    // loop: "100.00" becomes "100." and then "100", not "1".
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        while (!s.empty() && s.back() == '.') s.pop_back();
    }
    // Small negative values round to this: -0.001 prints as "-0.00" and is stripped to "-0".
    if (s == "-0") s = "0";
    return s;
}

std::string planned_text(std::string_view name) {
    return std::string(name) + " \u2014 " + std::string(i18n::t("Planned"));
}

// Holds the place of a feature that can't be used yet: the button is disabled and its click is
// never looked at. `name` must already be translated.
void planned(qt::Ui& ui, std::string_view icon, std::string_view name) {
    ui.add_enabled_ui(false, [&](qt::Ui& off) {
        const qt::Response r = widgets::icons::button(off, icon, false, name, kToggle);
        const std::string hover = planned_text(name);
        if (qt::AccessNode* n = off.ctx().access().get_mut(r.id)) n->description = hover;
        qt::tooltip(off, r, hover);
    });
}

std::string without_subset_tag(std::string_view name) {
    // The length test comes first so that the index and the range stay inside the string.
    // "ABCDEF+Times" gives "Times", "Abcdef+Times" is kept whole because of its lower case
    // letters, and a bare "ABCDEF+" gives an empty name.
    if (name.size() >= 7 && name[6] == '+' &&
        std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return std::string(name.substr(7));
    return std::string(name);
}

std::string_view family_name(Family family) {
    switch (family) {
    case Family::Helvetica: return "Helvetica";
    case Family::Times: return "Times";
    case Family::Courier: return "Courier";
    }
    // Reached only for a value outside the three enumerators, for example one cast from a stray
    // number.
    return "Helvetica";
}

}  // namespace quorvant_ui::panels::format_text_ui
