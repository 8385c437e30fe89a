// The Document Properties dialog's frame and its tabs. Every label is looked up in the catalog
// as it is drawn; values from the document never are. The tabs write only into the drafts and
// the frame's requests, so nothing reaches the document before the host's OK.

#include "quorvant_ui/dialogs/properties.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_organize/info.hpp"
#include "quorvant_render/inspect.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/dialogs/dialog_parts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvant_ui::dialogs {
namespace {

namespace qt = quorvant_toolkit;
namespace q = quorvant_engine::queries;
using quorvant_engine::document::Document;
using state::PropsTab;

constexpr float kPropsLabelColumn = 200;  // wide enough for the longest permission label
constexpr float kPropsColumnGap = 18;
constexpr float kPropsRowGap = 8;
// Also the width of the value column in the Custom tab's list, not just of paths.
constexpr float kPathWidth = 420;
constexpr float kMaxScroll = 460;
// Stands in for an empty value in value_row and path_row, so a row with nothing to show still
// shows something.
constexpr std::string_view kDash = "\u2014";
// The Custom tab refuses Add once either the draft or the document's own list has this many
// entries.
constexpr std::size_t kMaxCustom = 256;
// The horizontal margin of 10 is the same number dialog_properties uses as the indent of read-only
// rows, which puts their text in line with the text inside the fields.
constexpr qt::Vec2 kPropsFieldMargin{10, 6};
constexpr float kPropsFieldHeight = 30;
constexpr float kComboWidth = 260;
constexpr float kComboListHeight = 380;  // room for the eleven zooms without scrolling
// With four buttons to a line, twelve buttons fill at most three lines.
constexpr std::size_t kMaxRevisionButtons = 12;
constexpr std::size_t kRevisionButtonsPerLine = 4;

// The tabs are drawn in this order. The strings are catalog keys as well as the English text, so
// changing one here also changes which translation is found.
constexpr std::array<std::pair<PropsTab, std::string_view>, 7> kTabs{{
    {PropsTab::Description, "Description"},
    {PropsTab::InitialView, "Initial View"},
    {PropsTab::Security, "Security"},
    {PropsTab::Fonts, "Fonts"},
    {PropsTab::Custom, "Custom"},
    {PropsTab::Advanced, "Advanced"},
    {PropsTab::SpaceAudit, "Space Audit"},
}};

// A column exactly `width` points wide at the cursor, under an id of its own (`salt`), so that
// widgets in the two cells of a row never share an identity with each other or the footer.
void cell_column(qt::Ui& ui, float width, std::string_view salt,
          const std::function<void(qt::Ui&)>& contents) {
    const qt::Vec2 at = ui.cursor();
    // The child gets a million points of height so that its contents can grow freely; the height
    // really used is read back from min_rect afterwards.
    qt::Ui col = ui.child_ui(qt::Rect::from_min_size(at, {width, 1e6f}), qt::Flow::TopDown,
                             ui.make_id(salt));
    contents(col);
    // A cell that draws nothing must still end no higher than it began, so the bottom is held at
    // or below the starting y.
    const float bottom = std::max(at.y, col.min_rect().max.y);
    // The parent moves by the fixed width and the measured height, however narrow the contents
    // were. This is what keeps the columns of successive rows aligned.
    ui.advance(qt::Rect{at, {at.x + width, bottom}});
}

// One grid row: the label column, the gap, then `second` in the remaining width.
void props_row(qt::Ui& ui, std::string_view english_label,
              const std::function<void(qt::Ui&)>& second) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // The row's identity comes from the English label, not the translated one, so widget state
    // survives a change of language. Two rows with the same label under one parent would share an
    // identity, which is why callers with empty labels need a salt of their own.
    ui.push_id(english_label, [&](qt::Ui& keyed) { keyed.horizontal([&](qt::Ui& row) {
        cell_column(row, kPropsLabelColumn, "label", [&](qt::Ui& col) {
            if (!english_label.empty()) {
                widgets::wrapped_text(col, i18n::t(english_label), qt::LabelFont{},
                                      t.text_secondary.color(), false);
            }
        });
        row.add_space(kPropsColumnGap);
        // Read after the label column and the gap have been placed, so it is what is left of the
        // row. The floor of zero keeps a narrow dialog from asking for a negative width.
        const float rest = std::max(0.0f, row.available_size().x);
        cell_column(row, rest, "value", second);
    }); });
    ui.add_space(kPropsRowGap);
}

// The indent snapped to a multiple of 1/32 point, so values line up with field text exactly.
float snapped(float indent) { return std::round(indent * 32.0f) / 32.0f; }

std::string count_text(std::uint64_t n) { return std::to_string(n); }

// ---- Description ----

void description_tab(qt::Ui& ui, const PropertiesFrame& f, const Document& doc, bool editable,
                     float indent) {
    path_row(ui, "File", doc.name, indent);
    const auto& info = doc.info;
    if (!editable) {
        // Listed in the order of state::kInfoKeys, since the loop below takes label and value by
        // the same index.
        const std::array<const std::optional<std::string>*, 4> values{
            &info.title, &info.author, &info.subject, &info.keywords};
        for (std::size_t i = 0; i < state::kInfoKeys.size(); ++i) {
            value_row(ui, state::kInfoKeys[i], values[i]->value_or(""), indent);
        }
    } else {
        for (std::size_t i = 0; i < state::kInfoKeys.size(); ++i) {
            const std::string_view key = state::kInfoKeys[i];
            // A reference into the draft, so typing changes the draft directly. The draft is not
            // tested here: dialog_properties sets `editable` only when info_draft has a value.
            std::string& text = f.drafts.info_draft->values[i];
            props_row(ui, key, [&](qt::Ui& cell) {
                cell.push_id("info", [&](qt::Ui& in) {
                    const float width = in.available_size().x;
                    // The first two keys, title and author, get single-line fields; subject and
                    // keywords get fields that start one row high and can hold several lines.
                    auto field = i < 2 ? qt::TextEdit::single_line(text)
                                       : qt::TextEdit::multi_line(text).desired_rows(1);
                    // Only the single-line fields need a minimum height; the others take theirs
                    // from the desired row count.
                    if (i < 2) field.min_height(kPropsFieldHeight);
                    (void)field.id_salt(key)
                        .label(i18n::t(key))
                        .desired_width(width)
                        .margin(kPropsFieldMargin)
                        .show(in);
                });
            });
        }
    }
    // Creator and producer stay read-only even when the four fields above can be edited, because
    // the info draft holds no values for them.
    value_row(ui, "Application", info.creator.value_or(""), indent);
    value_row(ui, "PDF producer", info.producer.value_or(""), indent);
}

// ---- Security ----

void security_tab(qt::Ui& ui, const Document& doc, Pending& pending) {
    const auto summary = q::security_summary(doc);
    auto button = [&](qt::Ui& row, std::string_view english, std::string_view command) {
        // A click merely records the command's name in `pending`; nothing about the document's
        // protection changes while the tab is being drawn.
        if (row.button(i18n::t(english)).clicked()) pending.command = std::string(command);
    };
    // No summary means the document has no security. That case ends here, because everything after
    // it reads the summary.
    if (!summary) {
        value_row(ui, "Security method", i18n::t("No security"), 0);
        value_row(ui, "Restrictions", i18n::t("None \u2014 everything is allowed"), 0);
        if (q::allows_security_change(doc)) {
            ui.horizontal([&](qt::Ui& row) {
                button(row, "Protect using password\u2026", "protect.password");
            });
        }
        return;
    }
    value_row(ui, "Security method", i18n::t("Password security"), 0);
    value_row(ui, "Encryption", summary->method, 0);
    // The order of the tests matters: protection that is still waiting for a save is reported
    // first, whatever the owner flag says, and the owner password is told from the user password
    // only after that.
    std::string_view opened = summary->pending ? "\u2014 (protection is applied when you save)"
                              : summary->owner ? "Owner password (no restrictions apply)"
                                               : "User password";
    value_row(ui, "Opened with", i18n::t(opened), 0);
    // Without an editor the buttons are left out altogether, and the tab just reports the security
    // in force.
    if (doc.editor) {
        ui.horizontal([&](qt::Ui& row) {
            if (q::can_unlock(doc)) button(row, "Unlock\u2026", "protect.unlock");
            button(row, "Change settings\u2026", "protect.password");
            button(row, "Remove security", "protect.remove");
        });
        ui.add_space(kPropsRowGap);
    }
    // The labels go in as English text, since value_row looks them up; the values were already
    // translated by permission_rows.
    for (const auto& [label, value] : permission_rows(*summary)) value_row(ui, label, value, 0);
}

// ---- Fonts ----

void fonts_tab(qt::Ui& ui, const Document& doc) {
    // An empty list gets a sentence of its own, because the loop below would otherwise leave the
    // tab blank.
    if (doc.info.fonts.empty()) {
        value_row(ui, "Fonts", i18n::t("No fonts are referenced by the pages."), 0);
        return;
    }
    // A font's name is a row label like any other: the catalog gives it back unchanged.
    for (const auto& font : doc.info.fonts) value_row(ui, font.name, font_text(font), 0);
}

// ---- choices ----

// A selectable button: the text on the hover fill under the pointer and on the accent's wash
// while selected. `full_width` stretches it over the row (a list item), otherwise it is as wide
// as its text. Reported with `role`, selected or not; true when clicked.
bool selectable(qt::Ui& ui, std::string_view text, bool selected, qt::Role role, bool full_width) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // A full-width item still grows past the row when its text needs more room. A text 100 wide
    // with padding 8 asks for 116, even if just 90 is available.
    const float width = full_width ? std::max(ui.available_size().x, ts.x + 2 * pad) : ts.x + 2 * pad;
    const qt::Vec2 size{width, std::max(ts.y + 2 * st.spacing.button_padding.y,
                                        st.spacing.interact_height)};
    // The identity is made from the text, so two choices with the same text under one parent would
    // clash. The Custom tab's list avoids this by giving each row an id of its own.
    const qt::Response r = ui.allocate_with_id(ui.make_id("choice").with(text), size,
                                               qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    const qt::Painter p = ui.painter();
    // Selection wins over hovering: a selected item keeps the accent wash while the pointer is on
    // it.
    if (selected || r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(4),
                      selected ? t.accent_wash.color() : t.hover.color());
    }
    // In a right-to-left layout the text starts one padding plus its own width in from the right
    // edge, so it ends against the right padding.
    const float x = ui.right_to_left() ? r.rect.max.x - pad - ts.x : r.rect.min.x + pad;
    ui.ctx().labels().paint(p, {x, r.rect.center().y - ts.y / 2}, text, font,
                            selected ? t.accent_strong.color() : t.text.color(), 0);
    // The selected state is written to the accessibility node as well, because on screen it is
    // shown by colour alone.
    qt::AccessNode& n = ui.access_node(r, role, text);
    n.selected = selected;
    // The enabled test keeps a disabled choice from reporting a click to callers, which act on the
    // result without testing again.
    return r.clicked() && r.enabled;
}

// The text is already translated or formatted when it gets here; the combo draws it as it stands.
struct Choice {
    std::string text;
    bool selected = false;
};

// A combo box showing `closed`, named `label` for accessibility, whose list holds `items`;
// the index of the item clicked this frame, when one was.
std::optional<std::size_t> choice_combo(qt::Ui& ui, std::string_view salt, std::string_view label,
                                        std::string_view closed, const std::vector<Choice>& items) {
    using morvo_ui::combo::ComboBox;
    // Set from inside the list's callback and read after show_ui returns. It stays empty in a
    // frame without a click, so callers write to the draft just when something was picked.
    std::optional<std::size_t> chosen;
    const qt::Response r =
        ComboBox::with(salt, "")
            .selected_text(closed)
            .width(kComboWidth)
            .height(kComboListHeight)
            .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
            .show_ui(ui, [&](qt::Ui& list) {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (selectable(list, items[i].text, items[i].selected, qt::Role::MenuItem, true)) {
                        chosen = i;
                    }
                }
            })
            .response;
    // The list is set to close on a click outside it, so a click on an item has to close it
    // explicitly. The popup's id is rebuilt from this `ui` and the same salt that was given to
    // ComboBox::with; if the two differed, the list would stay open.
    if (chosen) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
    // The combo is created with an empty label because the row already shows one, so its
    // accessible name is filled in here.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(label);
    return chosen;
}

// ---- Initial View ----

using quorvant_organize::InitialLayout;
using quorvant_organize::Magnification;
using quorvant_organize::Navigation;

// The texts shown in the open list. The closed box takes its text from navigation_closed_text,
// which is shorter for bookmarks, attachments and layers.
constexpr std::array<std::pair<Navigation, std::string_view>, 5> kNavigationItems{{
    {Navigation::PageOnly, "Page Only"},
    {Navigation::Bookmarks, "Bookmarks Panel and Page"},
    {Navigation::Pages, "Pages Panel and Page"},
    {Navigation::Attachments, "Attachments Panel and Page"},
    {Navigation::Layers, "Layers Panel and Page"},
}};

// The entries must keep the order of the InitialLayout values: initial_view_tab uses the enum's
// number as an index into this table to find the closed text.
constexpr std::array<std::pair<InitialLayout, std::string_view>, 7> kLayoutItems{{
    {InitialLayout::Default, "Default"},
    {InitialLayout::SinglePage, "Single Page"},
    {InitialLayout::OneColumn, "Single Page Continuous"},
    {InitialLayout::TwoPageLeft, "Two-Up (Facing)"},
    {InitialLayout::TwoColumnLeft, "Two-Up Continuous (Facing)"},
    {InitialLayout::TwoPageRight, "Two-Up (Cover Page)"},
    {InitialLayout::TwoColumnRight, "Two-Up Continuous (Cover Page)"},
}};

// The Percent kind is absent on purpose of the index arithmetic in the magnification row: these
// six take list positions 0 to 5, and the percentages follow from 6.
constexpr std::array<std::pair<Magnification::Kind, std::string_view>, 6> kZoomItems{{
    {Magnification::Kind::Default, "Default"},
    {Magnification::Kind::ActualSize, "Actual Size"},
    {Magnification::Kind::FitPage, "Fit Page"},
    {Magnification::Kind::FitWidth, "Fit Width"},
    {Magnification::Kind::FitHeight, "Fit Height"},
    {Magnification::Kind::FitVisible, "Fit Visible"},
}};

// A zoom is matched against these by exact equality. One outside the set, such as 110, leaves no
// item selected, while the closed box still shows its percentage.
constexpr std::array<double, 5> kPercentItems{50, 75, 125, 150, 200};

void props_heading(qt::Ui& ui, std::string_view english) {
    ui.add_space(6);
    parts::title(ui, i18n::t(english), 12.5f);
    ui.add_space(kPropsRowGap);
}

// The open-to-page field: the draft's page + 1 within 1 … max(pages, 1). A drag keeps its
// fraction of a page between frames so that slow drags still move.
void open_page_field(qt::Ui& ui, std::uint64_t& open_page, std::uint64_t pages) {
    // A document with no pages is treated as having one, which keeps the range at 1 to 1 and the
    // clamp below valid.
    const double last = static_cast<double>(std::max<std::uint64_t>(pages, 1));
    // The draft counts pages from 0 and the field from 1. A stored page past the end is shown as
    // the last page, but the draft keeps its own number until the user changes the field.
    const double whole = std::clamp(static_cast<double>(open_page) + 1, 1.0, last);
    const qt::Id rest_id = ui.make_id("open-page-rest");
    qt::Memory& memory = ui.ctx().memory();
    double value = whole;
    const qt::Response r = ui.drag_value(value, 0.1, 1, last);
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) {
        n->label = std::string(i18n::t("Open to page"));
    }
    if (r.dragged()) {
        // The value starts from a whole page each frame, so the part of a page gained so far has
        // to be added back. Two frames that each drag 0.1 from page 3 give 3.1, with 0.1 kept, and
        // then 3 + 0.1 + 0.1 = 3.2; without the remainder the field would stay at 3.1.
        value = std::clamp(value + memory.get_temp_or<double>(rest_id, 0.0), 1.0, last);
        memory.insert_temp(rest_id, value - std::floor(value));
    } else {
        // Once the drag ends the remainder is dropped, so the next drag starts from a whole page.
        memory.remove(rest_id);
    }
    // The small addition makes up for rounding in the sums: a value that should be 4 but came out
    // a hair below it still counts as page 4.
    const double chosen = std::floor(value + 1e-9);
    // Written just when the whole page differs from the one shown, so merely drawing the field, or
    // dragging it within one page, leaves the draft alone. The subtraction returns to counting
    // from 0.
    if (r.changed() && chosen != whole) open_page = static_cast<std::uint64_t>(chosen) - 1;
}

void initial_view_tab(qt::Ui& ui, const PropertiesFrame& f, const Document& doc) {
    if (!f.drafts.view_draft) return;
    quorvant_organize::InitialView& view = f.drafts.view_draft->view;
    // Where changes are not allowed, the rows stay visible but are drawn disabled, so the settings
    // can still be read.
    const bool may_modify = q::allows_modification(doc);
    const std::uint64_t pages = doc.info.pages.size();
    // Rows without a label take their identity from `salt`, so their widgets stay apart.
    auto enabled_row = [&](std::string_view label, const std::function<void(qt::Ui&)>& body,
                           std::string_view salt = {}) {
        // The salt wraps the id that props_row makes from the label. The two rows with empty
        // labels pass "window" and "interface"; rows with a label are told apart by the label
        // itself.
        ui.push_id(salt, [&](qt::Ui& keyed) {
            props_row(keyed, label, [&](qt::Ui& cell) { cell.add_enabled_ui(may_modify, body); });
        });
    };

    props_heading(ui, "Layout and Magnification");
    enabled_row("Navigation tab", [&](qt::Ui& in) {
        std::vector<Choice> items;
        for (const auto& [which, english] : kNavigationItems) {
            items.push_back({std::string(i18n::t(english)), which == view.navigation});
        }
        if (auto i = choice_combo(in, "navigation", i18n::t("Navigation tab"),
                                  i18n::t(navigation_closed_text(view.navigation)), items)) {
            // The index counts positions in the list, which was filled from kNavigationItems in
            // order, so it leads straight back to the enum value.
            view.navigation = kNavigationItems[*i].first;
        }
    });
    enabled_row("Page layout", [&](qt::Ui& in) {
        std::vector<Choice> items;
        for (const auto& [which, english] : kLayoutItems) {
            items.push_back({std::string(i18n::t(english)), which == view.page_layout});
        }
        // The layout's number is held within the table, so a value beyond the last entry shows the
        // last text instead of reading past the end.
        const std::size_t at =
            std::min<std::size_t>(static_cast<std::size_t>(view.page_layout), kLayoutItems.size() - 1);
        if (auto i = choice_combo(in, "layout", i18n::t("Page layout"),
                                  i18n::t(kLayoutItems[at].second), items)) {
            view.page_layout = kLayoutItems[*i].first;
        }
    });
    enabled_row("Magnification", [&](qt::Ui& in) {
        // A copy taken before the list is drawn, so the selection marks and the closed text
        // describe the same zoom.
        const Magnification zoom = view.magnification;
        std::vector<Choice> items;
        for (const auto& [kind, english] : kZoomItems) {
            items.push_back({std::string(i18n::t(english)), zoom.kind == kind});
        }
        for (const double p : kPercentItems) {
            items.push_back({percent_text(p),
                             zoom.kind == Magnification::Kind::Percent && zoom.percent == p});
        }
        if (auto i = choice_combo(in, "magnification", i18n::t("Magnification"),
                                  magnification_text(zoom), items)) {
            // Positions below 6 are named zooms and the rest are percentages. Picking position 7,
            // for example, gives kPercentItems[7 - 6], which is 75.
            view.magnification = *i < kZoomItems.size()
                                     ? Magnification::of(kZoomItems[*i].first)
                                     : Magnification::zoom_percent(kPercentItems[*i - kZoomItems.size()]);
        }
    });
    enabled_row("Open to page", [&](qt::Ui& in) {
        in.horizontal([&](qt::Ui& row) {
            // The field changes the draft through a reference, and the text beside it gives the
            // document's real page count, which can be 0 although the field's own range starts at
            // 1.
            open_page_field(row, view.open_page, pages);
            (void)row.label(i18n::fmt(i18n::t("of {pages}"), {{"pages", count_text(pages)}}));
        });
    });

    props_heading(ui, "Window Options");
    enabled_row("", [&](qt::Ui& in) {
        (void)widgets::check_box(in, view.fit_window, i18n::t("Resize window to initial page"));
        (void)widgets::check_box(in, view.center_window, i18n::t("Center window on screen"));
        (void)widgets::check_box(in, view.full_screen, i18n::t("Open in Full Screen mode"));
        in.horizontal([&](qt::Ui& row) {
            (void)row.label(i18n::t("Show:"));
            (void)widgets::radio_value(row, view.display_doc_title, false, i18n::t("File Name"));
            row.add_space(12);
            (void)widgets::radio_value(row, view.display_doc_title, true, i18n::t("Document Title"));
        });
    }, "window");

    props_heading(ui, "User Interface Options");
    enabled_row("", [&](qt::Ui& in) {
        (void)widgets::check_box(in, view.hide_menubar, i18n::t("Hide menu bar"));
        (void)widgets::check_box(in, view.hide_toolbar, i18n::t("Hide toolbars"));
        (void)widgets::check_box(in, view.hide_window_ui, i18n::t("Hide window controls"));
    }, "interface");
}

// ---- Custom ----

std::string_view trimmed(std::string_view s) {
    // The same characters that the Properties drafts ignore when they compare texts: ASCII white
    // space, with nothing beyond it.
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    // Text that is empty or entirely white space ends here, so the substr below can rely on
    // finding a last character too.
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

void custom_tab(qt::Ui& ui, const PropertiesFrame& f, const Document& doc) {
    if (!f.drafts.custom_draft) return;
    state::CustomDraft& draft = f.drafts.custom_draft->draft;
    // The document's own entries as the draft found them: the modal keeps the document from
    // changing underneath, and this spares a dictionary walk every frame.
    const auto& held = f.drafts.custom_draft->base;
    const bool may_modify = q::allows_modification(doc);
    auto field = [&](std::string_view label, std::string& text) {
        props_row(ui, label, [&](qt::Ui& cell) {
            cell.add_enabled_ui(may_modify, [&](qt::Ui& in) {
                (void)qt::TextEdit::single_line(text)
                    .id_salt(label)
                    .label(i18n::t(label))
                    .desired_width(in.available_size().x)
                    .margin(kPropsFieldMargin)
                    .min_height(kPropsFieldHeight)
                    .show(in);
            });
        });
    };
    field("Name:", draft.key);
    field("Value:", draft.value);
    // Copies, not references: Add and Delete clear the draft's fields further down, while the list
    // drawn after them still compares its entries with this name.
    const std::string key = draft.key;
    // The value is trimmed before it is tested or stored, so one made of spaces counts as empty.
    // The name is used exactly as typed.
    const std::string value(trimmed(draft.value));
    // Where the typed name stands in the draft's list, if it is there. It separates the buttons:
    // Add needs it empty, while Update and Delete need it set.
    std::optional<std::size_t> position;
    for (std::size_t i = 0; i < draft.entries.size() && !position; ++i) {
        if (draft.entries[i].first == key) position = i;
    }
    // Looks in the document's own entries, not the drafted ones, so a name that was deleted in
    // this dialog is still known to be a custom one.
    const bool listed = std::any_of(held.begin(), held.end(),
                                    [&](const auto& e) { return e.first == key; });
    // True for a name the document's info already uses but not as a custom entry; Add must not
    // take it over. A custom entry deleted in the draft is still in `held`, so it can be added
    // again under the same name.
    const bool reserved = !key.empty() && !listed && q::has_info(doc, key);
    // Stays empty while no name is typed, so an untouched field gives no complaint. Otherwise it
    // holds the reason the name was refused, which disabled_reason shows as a tooltip.
    std::optional<std::string> message;
    if (!key.empty()) {
        auto checked = quorvant_organize::check_custom_key(key);
        if (!checked) message = checked.error().message();
    }
    // Goes into the condition of all three buttons. A name that contains this three-byte sequence,
    // or one that fails the check above, turns off Delete and Update as well as Add.
    const bool key_ok =
        may_modify && !message && key.find("\xEF\xBF\xBD") == std::string::npos;
    const bool room = draft.entries.size() < kMaxCustom && held.size() < kMaxCustom;
    const bool can_add = key_ok && room && !position && !reserved && !key.empty() && !value.empty();
    // Update also needs a value that differs from the listed one, so the button is off right after
    // an entry is picked and comes on once the value is edited. The position is tested before it
    // is used as an index.
    const bool can_update = key_ok && !value.empty() && position &&
                            draft.entries[*position].second != value;
    const bool can_delete = key_ok && position.has_value();
    props_row(ui, "", [&](qt::Ui& cell) {
        cell.horizontal([&](qt::Ui& row) {
            auto button = [&](std::string_view english, bool enabled) {
                bool clicked = false;
                row.add_enabled_ui(enabled, [&](qt::Ui& in) {
                    const qt::Response r = in.button(i18n::t(english));
                    clicked = r.clicked();
                    // Attached just to a disabled button. The message covers a bad name alone, so
                    // a button that is off for another reason, such as an empty value, gets no
                    // tooltip.
                    if (!enabled) disabled_reason(in, r, message);
                });
                return clicked && enabled;
            };
            if (button("Add", can_add)) {
                // The name cannot be in the list already, since `can_add` requires no position, so
                // the draft never gains a second entry with the same name here.
                draft.entries.emplace_back(key, value);
                draft.key.clear();
                draft.value.clear();
            }
            // The index was found before the buttons were drawn and is still good: Add, which
            // would lengthen the list, cannot be enabled together with Update, and Delete comes
            // after this.
            if (button("Update", can_update)) draft.entries[*position].second = value;
            if (button("Delete", can_delete)) {
                draft.entries.erase(draft.entries.begin() + static_cast<std::ptrdiff_t>(*position));
                draft.key.clear();
                draft.value.clear();
            }
        });
    });
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // Tested after the buttons, so a list emptied by Delete shows "None" in the same frame.
    if (draft.entries.empty()) {
        props_row(ui, "", [&](qt::Ui& cell) {
            cell.label_sized(i18n::t("None"), 13, t.text_muted.color());
        });
        return;
    }
    // A click fills the fields after the list is drawn, so the list shows one state throughout.
    std::optional<std::size_t> picked;
    // Rows scrolled out of sight take the height they had when last drawn and draw nothing, so
    // a list of 256 entries costs about what the visible rows cost.
    const qt::Id heights_id = ui.make_id("custom-row-heights");
    std::vector<float> heights =
        ui.ctx().memory().get_temp_or<std::vector<float>>(heights_id, std::vector<float>{});
    // Entries that are new since the last frame start at height 0, which the loop takes to mean
    // not yet measured.
    heights.resize(draft.entries.size(), 0.0f);
    const qt::Rect clip = ui.clip_rect();
    for (std::size_t i = 0; i < draft.entries.size(); ++i) {
        const auto& [entry_key, entry_value] = draft.entries[i];
        const qt::Vec2 top = ui.cursor();
        // A row is skipped only when its height is known and it lies wholly below or above the
        // visible area. With a clip from 100 to 600, a row of 40 at y 50 ends at 90 and is
        // skipped; at y 70 it ends at 110 and is drawn.
        if (heights[i] > 0 && (top.y > clip.max.y || top.y + heights[i] < clip.min.y)) {
            // The remembered height is still taken up, so the scroll length and the places of the
            // rows after it do not change.
            ui.advance(qt::Rect{top, {top.x + 1, top.y + heights[i]}});
            continue;
        }
        ui.push_id(std::to_string(i), [&](qt::Ui& in) {
            in.horizontal([&](qt::Ui& row) {
                cell_column(row, kPropsLabelColumn, "key", [&](qt::Ui& col) {
                    // Highlights the entry whose name matches the Name field, whether it was
                    // picked here or typed.
                    if (selectable(col, entry_key, entry_key == key, qt::Role::Button, false)) {
                        picked = i;
                    }
                });
                row.add_space(kPropsColumnGap);
                cell_column(row, kPathWidth, "entry", [&](qt::Ui& col) {
                    widgets::wrapped_text(col, entry_value, qt::LabelFont{}, t.text.color(), false);
                });
            });
            in.add_space(kPropsRowGap);
        });
        // Measured from the cursor, so it includes the row gap, just as the space taken for a
        // skipped row does.
        heights[i] = ui.cursor().y - top.y;
    }
    ui.ctx().memory().insert_temp(heights_id, std::move(heights));
    if (picked) {
        // Fills the two fields for the next frame, where the name is found in the list and Delete
        // can be enabled.
        draft.key = draft.entries[*picked].first;
        draft.value = draft.entries[*picked].second;
    }
}

// ---- Advanced ----

// The revisions of the file the document was read from. Finding them scans the file's bytes,
// so the count is kept per document and file image and found again only when either changes.
std::size_t revision_count(qt::Context& ctx, const Document& doc) {
    // What identifies the file image, and the count found for it. The byte pointer is kept for
    // comparison and is not read through.
    struct Held {
        std::uint64_t doc = 0;
        const void* bytes = nullptr;
        std::size_t size = 0;
        std::size_t count = 0;
    };
    // The caller must have made sure there is an editor; revisions_row does so before it calls.
    const auto& cos = doc.editor->doc;
    const auto file = cos.file_bytes();
    // One fixed id, not one per document, so the memory holds a single result. Going to another
    // document replaces it, and coming back means a new scan.
    const qt::Id id = qt::Id::root().with("properties-revisions");
    Held* held = ctx.memory().get_temp<Held>(id);
    // All three must agree. The address alone could be used again for other bytes, and the id
    // alone would miss a document whose file image was replaced.
    if (held && held->doc == doc.id.value && held->bytes == file.data() && held->size == file.size()) {
        return held->count;
    }
    Held fresh{doc.id.value, file.data(), file.size(), cos.revision_ends().size()};
    ctx.memory().insert_temp(id, fresh);
    return fresh.count;
}

void revisions_row(qt::Ui& ui, const Document& doc, Pending& pending) {
    if (!doc.editor) return;
    const std::size_t count = revision_count(ui.ctx(), doc);
    // With one revision there is no earlier state to open, so the row is left out.
    if (count < 2) return;
    props_row(ui, "Revisions", [&](qt::Ui& cell) {
        const std::vector<std::uint64_t> earlier = earlier_revisions(count);
        std::size_t next = 0;
        bool first = true;
        // `first` lets the total share the opening line with up to four buttons. For 7 revisions
        // the first line reads 7, then revisions 6, 5, 4 and 3, and the second holds 2 and 1.
        while (first || next < earlier.size()) {
            cell.horizontal([&](qt::Ui& row) {
                if (first) (void)row.label(count_text(count));
                // `next` runs on across lines while `k` starts again on each, so no revision is
                // shown twice.
                for (std::size_t k = 0; k < kRevisionButtonsPerLine && next < earlier.size(); ++k, ++next) {
                    const std::uint64_t n = earlier[next];
                    // The id includes the revision number, so the buttons stay distinct whatever
                    // the translation makes of their text.
                    const qt::Response r = row.button_id(
                        row.make_id("revision").with(n),
                        i18n::fmt(i18n::t("View revision {n}"), {{"n", count_text(n)}}));
                    qt::tooltip(row, r, i18n::t("Open the file as it was saved then"));
                    // Just a request: the revision is left in `pending`, and the tab opens nothing
                    // itself.
                    if (r.clicked()) pending.open_revision = n;
                }
            });
            first = false;
        }
    });
}


void advanced_tab(qt::Ui& ui, const PropertiesFrame& f, const Document& doc, Pending& pending) {
    const auto& info = doc.info;
    value_row(ui, "PDF version", info.version, 0);
    path_row(ui, "Location", doc.path.value_or(""), 0);
    value_row(ui, "File size", file_size_text(info.file_size), 0);
    // The size is that of the first page, even if others differ. A document without pages leaves
    // the text empty, and value_row then draws the dash.
    const std::string size = info.pages.empty()
                                 ? std::string()
                                 : page_size_text(info.pages.front().size.first,
                                                  info.pages.front().size.second, f.units);
    value_row(ui, "Page size", size, 0);
    value_row(ui, "Number of pages", count_text(info.pages.size()), 0);
    value_row(ui, "Tagged PDF", yes(info.tagged), 0);
    value_row(ui, "Form fields", count_text(info.fields.size()), 0);
    value_row(ui, "Comments", count_text(info.annotations.size()), 0);
    value_row(ui, "Layers", count_text(info.layers.size()), 0);
    value_row(ui, "Attachments", count_text(info.attachments.size()), 0);
    value_row(ui, "JavaScript", yes(info.has_javascript), 0);
    revisions_row(ui, doc, pending);
    if (f.drafts.view_draft) {
        // Binding and language belong to the same draft as the Initial View tab, so changes made
        // on either tab go into one set of view settings.
        auto& view = f.drafts.view_draft->view;
        const bool may_modify = q::allows_modification(doc);
        props_row(ui, "Binding", [&](qt::Ui& cell) {
            cell.add_enabled_ui(may_modify, [&](qt::Ui& in) {
                in.horizontal([&](qt::Ui& row) {
                    (void)widgets::radio_value(row, view.right_to_left, false, i18n::t("Left Edge"));
                    row.add_space(12);
                    (void)widgets::radio_value(row, view.right_to_left, true, i18n::t("Right Edge"));
                });
            });
        });
        props_row(ui, "Language", [&](qt::Ui& cell) {
            cell.add_enabled_ui(may_modify, [&](qt::Ui& in) {
                // Made anew from the draft in each frame, so the field shows what the draft holds
                // and not the raw typing.
                std::string typed = view.lang.value_or("");
                const qt::TextEditOutput out = qt::TextEdit::single_line(typed)
                                                   .id_salt("lang")
                                                   .label(i18n::t("Language"))
                                                   .desired_width(160)
                                                   .margin(kPropsFieldMargin)
                                                   .min_height(kPropsFieldHeight)
                                                   .show(in);
                // Surrounding white space never reaches the draft; nothing left removes it.
                if (out.response.changed()) {
                    const std::string_view kept = trimmed(typed);
                    view.lang = kept.empty() ? std::nullopt : std::optional<std::string>(kept);
                }
            });
        });
    }
    const auto log = q::repair_log(doc);
    value_row(ui, "Repairs", log.empty() ? std::string(i18n::t("None")) : count_text(log.size()), 0);
    if (!log.empty()) {
        props_row(ui, "", [&](qt::Ui& cell) {
            const theme::Tokens t = theme::Tokens::get(cell.ctx());
            // A section closed at first: the notes can be many and long.
            const qt::Id open_id = cell.make_id("repair-log-open");
            // The open state lives in the toolkit's temporary memory and starts as closed; it is a
            // matter of display and not part of the drafts.
            bool open = cell.ctx().memory().get_temp_or<bool>(open_id, false);
            const std::string title =
                std::string(open ? "\u25BE " : "\u25B8 ") + std::string(i18n::t("Repair log"));
            const qt::Response r = cell.button_id(cell.make_id("repair-log"), title,
                                                  qt::ButtonClass::Frameless);
            if (qt::AccessNode* n = cell.ctx().access().get_mut(r.id)) {
                // The accessible name leaves out the arrow from the title; `expanded` carries that
                // information instead.
                n->label = std::string(i18n::t("Repair log"));
                n->expanded = open;
            }
            if (r.clicked()) {
                // Flipped after the button was drawn, so the notes appear in the frame of the
                // click while the arrow follows in the next.
                open = !open;
                cell.ctx().memory().insert_temp(open_id, open);
            }
            if (open) {
                for (const auto& note : log) {
                    widgets::wrapped_text(cell, note, qt::LabelFont{}, t.text.color(), false);
                }
            }
        });
    }
}

}  // namespace

std::string yes(bool flag) { return std::string(flag ? i18n::t("Yes") : i18n::t("No")); }

// ---- rows ----

void value_row(qt::Ui& ui, std::string_view english_label, std::string_view value, float indent) {
    // The label is English and gets looked up by props_row; the value is drawn as given, so
    // callers translate it first where it needs translating.
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    props_row(ui, english_label, [&](qt::Ui& cell) {
        cell.horizontal([&](qt::Ui& in) {
            if (indent > 0) in.add_space(snapped(indent));
            // Measured after the indent, so a long value wraps inside the cell instead of running
            // past its right edge.
            const float width = std::max(0.0f, in.available_size().x);
            cell_column(in, width, "text", [&](qt::Ui& col) {
                if (value.empty()) {
                    col.label_sized(kDash, 13, t.text_muted.color());
                } else {
                    widgets::wrapped_text(col, value, qt::LabelFont{}, t.text.color(), false);
                }
            });
        });
    });
}

// Differs from value_row in that the text is drawn left to right even in a right-to-left layout,
// which paths need to stay readable, and in a column of fixed width.
void path_row(qt::Ui& ui, std::string_view english_label, std::string_view value, float indent) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    props_row(ui, english_label, [&](qt::Ui& cell) {
        cell.horizontal([&](qt::Ui& in) {
            if (indent > 0) in.add_space(snapped(indent));
            cell_column(in, kPathWidth, "path", [&](qt::Ui& col) {
                if (value.empty()) {
                    col.label_sized(kDash, 13, t.text_muted.color());
                } else {
                    widgets::label_ltr(col, value, qt::LabelFont{.size = 13},
                                       t.text_secondary.color());
                }
            });
        });
    });
}

std::string allowed_text(bool allowed) {
    return std::string(allowed ? i18n::t("Allowed") : i18n::t("Not allowed"));
}

void disabled_reason(qt::Ui& ui, const qt::Response& response,
                     std::optional<std::string_view> english_reason) {
    // The reason comes in as English and is translated here. A missing or empty one adds no
    // tooltip.
    if (english_reason && !english_reason->empty()) {
        qt::tooltip(ui, response, i18n::t(*english_reason));
    }
    (void)response;
}

// ---- values ----

std::vector<std::uint64_t> earlier_revisions(std::uint64_t count) {
    std::vector<std::uint64_t> out;
    // Newest first, without the current revision. A count of 3 gives 2 and 1; a count of 20 stops
    // after twelve, at 19 down to 8. For 0 or 1 the loop does not run, so the subtraction cannot
    // wrap around.
    for (std::uint64_t n = count; n > 1 && out.size() < kMaxRevisionButtons; --n) out.push_back(n - 1);
    return out;
}

std::string percent_text(double percent) { return fmt::format("{}%", percent); }

// Returns English text for the caller to look up. The line after the switch answers for a value
// outside the enum's names.
std::string_view navigation_closed_text(quorvant_organize::Navigation navigation) {
    switch (navigation) {
    case Navigation::PageOnly: return "Page Only";
    case Navigation::Bookmarks: return "Bookmarks";
    case Navigation::Pages: return "Pages Panel and Page";
    case Navigation::Attachments: return "Attachments";
    case Navigation::Layers: return "Layers";
    }
    return "Page Only";
}

std::string magnification_text(const quorvant_organize::Magnification& zoom) {
    // Percent has no entry in kZoomItems, so it is dealt with before the search. A kind that the
    // table lacks falls through to "Default".
    if (zoom.kind == Magnification::Kind::Percent) return percent_text(zoom.percent);
    for (const auto& [kind, english] : kZoomItems) {
        if (kind == zoom.kind) return std::string(i18n::t(english));
    }
    return std::string(i18n::t("Default"));
}


std::string file_size_text(std::uint64_t bytes) {
    std::string exact = i18n::trn(bytes, "{n} byte", "{n} bytes");
    std::string short_form;
    // The steps are powers of 1024: 1536 bytes read as 1.5 KB and 1572864 as 1.5 MB. The exact
    // count follows in brackets, since the short form is rounded to one decimal.
    if (bytes < 1024) {
        short_form = exact;
    } else if (bytes < 1024 * 1024) {
        short_form = fmt::format("{:.1f} KB", static_cast<double>(bytes) / 1024.0);
    } else {
        short_form = fmt::format("{:.1f} MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
    return short_form + " (" + exact + ")";
}

std::string page_size_text(float width, float height, persist::units::Unit unit) {
    using U = persist::units::Unit;
    // Sizes arrive in points, 72 to the inch, and these defaults serve for points. A page of 612
    // by 792 reads as 8.50 × 11.00 in, 215.9 × 279.4 mm, 21.59 × 27.94 cm or 612.0 × 792.0 pt.
    double factor = 1;
    int decimals = 1;
    std::string_view name = "pt";
    switch (unit) {
    case U::Inches: factor = 1.0 / 72.0, decimals = 2, name = "in"; break;
    case U::Millimetres: factor = 25.4 / 72.0, decimals = 1, name = "mm"; break;
    case U::Centimetres: factor = 2.54 / 72.0, decimals = 2, name = "cm"; break;
    case U::Points: break;
    }
    return fmt::format("{:.{}f} \u00d7 {:.{}f} {}", static_cast<double>(width) * factor, decimals, static_cast<double>(height) * factor,
                       decimals, name);
}

std::string font_text(const quorvant_render::inspect::FontInfo& font) {
    std::string text = font.kind;
    if (font.substitution_note) text += " \u00b7 " + *font.substitution_note;
    // Subset is tested before embedded, so a subset font gets the more exact wording. The kind and
    // the substitution note are added as they are; this last part alone is translated.
    std::string_view how = font.subset     ? "Embedded subset"
                           : font.embedded ? "Embedded"
                                           : "Not embedded (substituted)";
    text += " \u00b7 ";
    text += i18n::t(how);
    return text;
}

std::vector<std::pair<std::string_view, std::string>> permission_rows(
    const q::SecuritySummary& summary) {
    const std::uint32_t p = summary.permissions;
    // Bits are numbered from 1, as in the PDF standard, so bit 3 is the mask 4. The owner flag
    // overrides them all.
    auto bit = [&](int n) { return summary.owner || (p & (1u << (n - 1))) != 0; };
    // True when at least one bit of the mask is set: 0x408 covers bits 4 and 11, and 0x120 covers
    // bits 6 and 9, so either bit of a pair is enough.
    auto any = [&](std::uint32_t mask) { return summary.owner || (p & mask) != 0; };
    // Bit 12 matters only once bit 3 allows printing. Permissions of 4 without the owner flag
    // therefore give "Low resolution" here and "Not allowed" in the other rows.
    const std::string_view printing = !bit(3)   ? "Not allowed"
                                      : !bit(12) ? "Low resolution"
                                                 : "High resolution";
    return {
        {"Printing", std::string(i18n::t(printing))},
        {"Changing the document", allowed_text(bit(4))},
        {"Document assembly", allowed_text(any(0x408))},
        {"Content copying", allowed_text(bit(5))},
        {"Content copying for accessibility", allowed_text(bit(10))},
        {"Commenting", allowed_text(bit(6))},
        {"Filling of form fields", allowed_text(any(0x120))},
    };
}

// ---- the frame ----

bool dialog_properties(qt::Ui& ui, const PropertiesFrame& f, PropsTab tab, Pending& pending) {
    parts::title(ui, i18n::t("Document Properties"), 18);
    ui.add_space(8);
    ui.horizontal([&](qt::Ui& row) {
        for (const auto& [which, english] : kTabs) {
            // A click on the tab already shown is ignored. Any other asks for the dialog with that
            // tab through `pending`, so this frame goes on drawing the old one.
            if (widgets::mode_tab(row, i18n::t(english), which == tab).clicked() && which != tab) {
                pending.next_dialog = state::Dialog::properties(which);
            }
        }
    });
    ui.separator();
    const Document* doc = f.doc;
    // The title and the tabs are drawn by now even without a document; the false result tells the
    // caller that there was no body to show.
    if (!doc) return false;
    // Three conditions at once: the Description tab, permission to modify, and an info draft. The
    // last is what lets description_tab use the draft without testing it.
    const bool editable = tab == PropsTab::Description && q::allows_modification(*doc) &&
                          f.drafts.info_draft.has_value();
    const float indent = editable ? 10.0f : 0.0f;
    ui.add_space(8);
    // Only the tab's body scrolls, so the title and the row of tabs stay in place above it.
    qt::scroll_area(ui, qt::ScrollOptions{.id = ui.make_id("props-scroll"), .max_height = kMaxScroll},
                    [&](qt::Ui& area) {
        switch (tab) {
        case PropsTab::Description: description_tab(area, f, *doc, editable, indent); break;
        case PropsTab::Security: security_tab(area, *doc, pending); break;
        case PropsTab::Fonts: fonts_tab(area, *doc); break;
        case PropsTab::Advanced: advanced_tab(area, f, *doc, pending); break;
        case PropsTab::Custom: custom_tab(area, f, *doc); break;
        case PropsTab::SpaceAudit:
            area.add_space(4);
            // The callback is optional; without one the tab stays empty.
            if (f.space_audit) f.space_audit(area, *doc);
            break;
        case PropsTab::InitialView: initial_view_tab(area, f, *doc); break;
        }
    });
    return true;
}

}  // namespace quorvant_ui::dialogs
