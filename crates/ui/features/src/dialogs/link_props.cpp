// The link dialog: "Create Link" for a new link, "Link Properties" for an existing one.

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/tools/link_ui.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace quorvant_ui::tools::link_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace parts = dialogs::parts;
using morvo_ui::combo::ComboBox;

// Draws the link form straight onto a draft the caller owns and turns OK into an edit request. The
// body draws the title, the appearance rows, the action part and the buttons in that order, and
// each control writes to the draft at once, so what is drawn later in a frame already sees the
// change. Nothing is requested until OK, which is enabled only while the draft is valid; Cancel
// just asks to close.
constexpr float kLabelColumn = 120;
constexpr float kComboWidth = 200;
constexpr float kIndent = 24;
constexpr float kUrlWidth = 360;
// Shown in the empty address field: a reserved example domain, never a real site.
constexpr std::string_view kUrlHint = "https://www.example.com";

// One grid row: the label in a fixed column, then the value.
template <class F>
void link_props_row(qt::Ui& ui, std::string_view label, F&& value) {
    ui.horizontal([&](qt::Ui& row) {
        // The label's space has a fixed width whatever the text measures, so the values of all
        // rows start at the same x.
        const qt::Response r = row.allocate({kLabelColumn, row.style().spacing.interact_height},
                                            qt::Sense::hover());
        qt::LabelFont font;
        font.size = row.style().body_size;
        const qt::Vec2 ts = row.ctx().labels().measure(label, font, 0);
        // The text is painted by hand, centred in the row: with the row's centre at y 112 and text
        // 16 high, it starts at 104.
        row.ctx().labels().paint(row.painter(), {r.rect.min.x, r.rect.center().y - ts.y / 2}, label,
                                 font, theme::Tokens::get(row.ctx()).text.color(), 0);
        // Painted text is not a widget of its own, so the label is given to accessibility tools
        // here.
        row.access_node(r, qt::Role::Label, label);
        row.add_space(12);
        value(row);
    });
    ui.add_space(8);
}

// A combo box of `items` (English labels) whose closed face shows `current`; returns the
// index picked this frame.
template <std::size_t N>
std::optional<std::size_t> choice(qt::Ui& ui, std::string_view salt, std::string_view current,
                                  const std::array<std::string_view, N>& items,
                                  std::size_t current_index) {
    // Stays empty in a frame without a click, which lets callers leave the draft's value alone.
    std::optional<std::size_t> picked;
    ComboBox combo = ComboBox::with(salt, "");
    // The closed face comes from `current`, not from the items, so it can name a value apart from
    // the list's selected entry.
    combo.selected_text(i18n::t(current)).width(kComboWidth);
    (void)combo.show_ui(ui, [&](qt::Ui& list) {
        // Clicking the entry that is already selected also reports its index.
        for (std::size_t i = 0; i < N; ++i) {
            if (widgets::radio(list, i == current_index, i18n::t(items[i])).clicked()) picked = i;
        }
    });
    return picked;
}

// Each row maps the draft's value to a list index and a picked index back to a value, so the order
// of the items in each array is part of the logic.
void appearance(qt::Ui& ui, DraftStyle& style) {
    widgets::section_title(ui, "Link Appearance");
    link_props_row(ui, i18n::t("Link Type:"), [&](qt::Ui& row) {
        // Index 0 has to stay the visible entry, because the pick is stored as `*i == 0`.
        constexpr std::array<std::string_view, 2> kItems{"Visible Rectangle", "Invisible Rectangle"};
        if (auto i = choice(row, "link-type", type_label(style.visible), kItems,
                            style.visible ? 0 : 1))
            style.visible = *i == 0;
    });
    link_props_row(ui, i18n::t("Highlight Style:"), [&](qt::Ui& row) {
        constexpr std::array<std::string_view, 4> kItems{"None", "Invert", "Outline", "Inset"};
        // A highlight above 3 selects the last entry instead of none: 7 is shown at index 3. The
        // draft keeps its 7 until the user picks something.
        if (auto i = choice(row, "link-highlight", highlight_label(style.highlight), kItems,
                            std::min<std::size_t>(style.highlight, 3)))
            style.highlight = static_cast<std::uint8_t>(*i);
    });
    // For an invisible link these rows are not drawn but their values stay in the draft, so
    // switching back to visible brings them back.
    if (style.visible) {
        link_props_row(ui, i18n::t("Line Thickness:"), [&](qt::Ui& row) {
            constexpr std::array<std::string_view, 3> kItems{"Thin", "Medium", "Thick"};
            // Widths fall into bands: 0.5 and 1 are Thin, 1.5 is Medium, 3.5 is Thick. A pick
            // stores 1, 2 or 3, so an in-between width is lost only when the user chooses an
            // entry.
            const std::size_t at = style.width <= 1 ? 0 : style.width <= 2 ? 1 : 2;
            if (auto i = choice(row, "link-width", thickness_label(style.width), kItems, at))
                style.width = static_cast<double>(*i + 1);
        });
        link_props_row(ui, i18n::t("Line Style:"), [&](qt::Ui& row) {
            constexpr std::array<std::string_view, 3> kItems{"Solid", "Dashed", "Underline"};
            // Dashed wins if both flags are set.
            const std::size_t at = style.dashed ? 1 : style.underline ? 2 : 0;
            if (auto i = choice(row, "link-line", line_style_label(style), kItems, at))
                choose_line_style(style, static_cast<std::uint8_t>(*i));
        });
        link_props_row(ui, i18n::t("Color:"), [&](qt::Ui& row) {
            row.vertical([&](qt::Ui& col) {
                if (auto c = comments::menu::swatch_grid(col, style.colour)) style.colour = *c;
            });
        });
    }
    ui.add_space(8);
}

// Both targets stay in the draft whichever one is chosen: the controls of the other are disabled,
// not cleared, so switching back and forth loses nothing typed.
void action(qt::Ui& ui, LinkDraft& draft, std::uint64_t pages) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    widgets::section_title(ui, "Link Action");
    // With a kept action neither target can be edited, and the return also skips the address
    // reminder at the end.
    if (draft.keep_action) {
        parts::wrapped(ui, i18n::t("The existing action will be preserved."), t.text.color());
        return;
    }
    (void)widgets::radio_value(ui, draft.web, true, i18n::t("Open a web page"));
    ui.horizontal([&](qt::Ui& row) {
        row.add_space(kIndent);
        row.add_enabled_ui(draft.web, [&](qt::Ui& in) {
            const qt::TextEditOutput out = qt::TextEdit::single_line(draft.url)
                                               .id_salt("link-url")
                                               .label("Link URL")
                                               .desired_width(kUrlWidth)
                                               .show(in);
            // The hint is painted over the empty field and never enters draft.url, so it cannot be
            // taken for a typed address.
            if (draft.url.empty()) {
                qt::LabelFont font;
                font.size = in.style().body_size;
                const qt::Rect r = out.response.rect;
                const qt::Vec2 ts = in.ctx().labels().measure(kUrlHint, font, 0);
                in.ctx().labels().paint(in.painter(), {r.min.x + 6, r.center().y - ts.y / 2},
                                        kUrlHint, font, t.text_muted.color(), 0);
            }
        });
    });
    ui.add_space(8);
    (void)widgets::radio_value(ui, draft.web, false, i18n::t("Go to a page view"));
    ui.horizontal([&](qt::Ui& row) {
        row.add_space(kIndent);
        row.add_enabled_ui(!draft.web, [&](qt::Ui& in) {
            in.label(i18n::t("Page"));
            // Needs pages to be at least 1, as std::clamp requires its lower bound not to exceed
            // the upper; body sees to that. A target of 25 in a 10-page document shows as 10.
            double n = static_cast<double>(std::clamp<std::uint64_t>(draft.target_page, 1, pages));
            (void)in.drag_value(n, 0.1, 1, static_cast<double>(pages));
            // Runs every frame, even while the control is disabled, so the draft's page always
            // ends up within the document. The cast drops any fraction: 3.7 becomes page 3.
            draft.target_page =
                static_cast<std::uint64_t>(std::clamp(n, 1.0, static_cast<double>(pages)));
            in.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(pages)}}));
        });
    });
    // Only a web target is checked here; a page target is kept in range by the clamp above.
    if (draft.web && address_invalid(draft.url)) {
        ui.add_space(6);
        parts::wrapped(ui, i18n::t("Type the web address."), t.text_muted.color());
    }
}

} // namespace

// Without a draft there is nothing to edit, so the dialog asks to close and draws nothing.
void body(qt::Ui& ui, LinkDraft* current, std::uint64_t page_count, dialogs::Pending& pending) {
    if (!current) {
        pending.close = true;
        return;
    }
    LinkDraft& draft = *current;
    // A page count of 0 is raised to 1 so that the page control keeps a valid range.
    const std::uint64_t pages = std::max<std::uint64_t>(page_count, 1);
    parts::title(ui, i18n::t(draft.existing ? "Link Properties" : "Create Link"), 18);
    ui.add_space(8);
    appearance(ui, draft.style);
    action(ui, draft, pages);
    ui.add_space(12);
    parts::buttons(ui, [&](qt::Ui& row) {
        // Tested after the controls have run, so OK follows an edit in the same frame.
        row.add_enabled_ui(draft_valid(draft), [&](qt::Ui& in) {
            if (widgets::pill_button_marked(in, i18n::t("OK"), true, false).clicked()) {
                // The edit is built from the draft at the moment of the click; closing alone
                // requests no change.
                pending.link_edit = edit_for(draft);
                pending.close = true;
            }
        });
        if (widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked())
            pending.close = true;
    });
}

} // namespace quorvant_ui::tools::link_ui
