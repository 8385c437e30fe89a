// The redaction dialogs' bodies: the page range, and the two dialogs that only explain what
// their action does. Titles are semibold at 18 points; every text is looked up by its English.

#include "quorvant_ui/tools/redact_ui/dialogs.hpp"

#include "quorvant_ui/widgets/prompt_parts.hpp"
#include "morvo_ui/combo.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_redact/patterns.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/services/dialog_pending.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/tools/redact_ui/state.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/comments/swatches.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <algorithm>
#include <functional>
#include <array>
#include <optional>
#include <cmath>
#include <string>
#include <tuple>
#include <type_traits>

namespace quorvant_ui::tools::redact_ui {
namespace {

namespace qt = quorvant_toolkit;
using DialogKind = state::DialogKind;

constexpr float kTitleSize = 18;
constexpr float kItemGap = 6;

// Takes the English text as the lookup key, so callers pass the literal and never a translated
// string. The 8 points below it separate the title from the body in each dialog.
void title(qt::Ui& ui, std::string_view english) {
    dialogs::parts::title(ui, i18n::t(english), kTitleSize);
    ui.add_space(8);
}

// The two colours that set texts apart from the body: explanations, and faint notes.
qt::Color secondary(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_secondary.color(); }
qt::Color faint(qt::Ui& ui) { return theme::Tokens::get(ui.ctx()).text_muted.color(); }

// Shared by the phrase field and the list field of the search dialog, so that the two line up.
constexpr float kFieldWidth = 380;

// The faint hint over an empty field.
void hint(qt::Ui& ui, qt::Rect field, const std::string& text, std::string_view hint_text) {
    // A single typed byte is enough to hide the hint.
    if (!text.empty()) return;
    qt::LabelFont font;
    font.size = ui.style().body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(hint_text, font, 0);
    // The offsets 8 and 6 match the margin given to the phrase field, so its hint starts where
    // typed text will start. It is painted straight onto the field's rectangle and takes no layout
    // space, which is why it needs the rectangle of a field that has already been laid out.
    ui.ctx().labels().paint(ui.painter(), {field.min.x + 8, field.min.y + 6}, hint_text, font,
                            theme::Tokens::get(ui.ctx()).text_muted.color(), 0);
    (void)ts;
}

// The entries of a word list, counted again only when the list changes: a list of many lines
// costs its count once, not every frame.
std::size_t list_count(const std::string& list) {
    // One remembered list per thread, shared by every caller on it. Alternating between two
    // different lists would count again on each call. The comparison is of the full text, so an
    // edit that keeps the length is still noticed.
    static thread_local std::string counted;
    static thread_local std::size_t count = 0;
    // Tells "nothing counted yet" from "the empty list was counted": without it an empty first
    // list would equal the initial value of `counted` and never reach word_list.
    static thread_local bool known = false;
    if (!known || counted != list) {
        counted = list;
        count = quorvant_redact::patterns::word_list(list).size();
        known = true;
    }
    return count;
}

// Whether this frame's input holds a press of Enter (the field may have taken the event).
bool enter_pressed(qt::Context& ctx) {
    // Looks through the raw events rather than asking for an unhandled key press, since a text
    // field with the keyboard may already have used the Enter.
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Enter) return true;
    }
    return false;
}

// One entry of a combo box's list, on the accent's wash while it is the current one; true when
// clicked.
bool list_entry(qt::Ui& ui, std::string_view text, bool selected) {
    const qt::Style& st = ui.style();
    qt::LabelFont font;
    font.size = st.body_size;
    const qt::Vec2 ts = ui.ctx().labels().measure(text, font, 0);
    const float pad = st.spacing.button_padding.x;
    // The entry fills the list's width, or grows past it when the padded text is wider. Its height
    // is the padded text or the style's interact height, whichever is larger.
    const qt::Vec2 size{std::max(ui.available_size().x, ts.x + 2 * pad),
                        std::max(ts.y + 2 * st.spacing.button_padding.y, st.spacing.interact_height)};
    // The id is made from the text, so the entries of one list need distinct texts; two equal ones
    // would share an id and with it their interaction state.
    const qt::Response r = ui.allocate_with_id(ui.make_id("entry").with(text), size, qt::Sense::clicks());
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    // Selection wins over hovering: the current entry keeps the accent's wash while the pointer is
    // on it.
    if (selected || r.hovered) {
        ui.painter().rect_filled(r.rect, qt::CornerRadius::same(4),
                                 selected ? t.accent_wash.color() : t.hover.color());
    }
    ui.ctx().labels().paint(ui.painter(), {r.rect.min.x + pad, r.rect.center().y - ts.y / 2}, text,
                            font, selected ? t.accent_strong.color() : t.text.color(), 0);
    ui.access_node(r, qt::Role::MenuItem, text).selected = selected;
    return r.clicked() && r.enabled;
}

// A whole-number drag field within 1 … hi, one per step, named `label` for accessibility.
void page_field(qt::Ui& ui, std::string_view salt, std::string_view label, std::uint64_t& value,
                std::uint64_t hi) {
    // The salt keeps the ids of the "from" and "to" fields apart, as both are made by the same
    // code in the same row.
    ui.push_id(salt, [&](qt::Ui& in) {
        // An upper bound of 0 is raised to 1, because std::clamp requires its low bound not to
        // exceed its high one.
        const double high = static_cast<double>(std::max<std::uint64_t>(hi, 1));
        // Works on a clamped copy. A stored 12 with five pages is shown as 5, while `value` keeps
        // 12 until the user changes the field.
        double v = std::clamp(static_cast<double>(value), 1.0, high);
        const qt::Response r = in.drag_value(v, 1.0, 1.0, high);
        if (qt::AccessNode* n = in.ctx().access().get_mut(r.id)) n->label = std::string(label);
        // Rounds down, with a tiny allowance for floating-point error: 2.9999999999 becomes 3,
        // while 2.7 becomes 2. The second clamp keeps the result within 1 … high before it is
        // converted to an unsigned number.
        if (r.changed()) value = static_cast<std::uint64_t>(std::clamp(std::floor(v + 1e-9), 1.0, high));
    });
}

// The active tab's document, if any.
const quorvant_engine::document::Document* active_document(services::Tabs& tabs) {
    // The active index is checked against the number of views before it is used. Callers must
    // expect null: the page dialog then counts one page, and the apply dialog counts no marks.
    const auto active = tabs.active();
    if (!active || *active >= tabs.views().size()) return nullptr;
    return tabs.document(*active);
}

// Records the dialog's action on its primary button and closes on either.
void footer(qt::Ui& ui, std::string_view label, DialogKind kind, dialogs::Pending& pending) {
    // Only fills in `pending`; the action itself is not run here. `label` is the English text,
    // which buttons() translates. On a frame without a click `pending` is left as it was.
    ui.add_space(12);
    const auto [primary, cancel] = buttons(ui, label);
    if (primary) {
        pending.finish = state::Dialog(kind);
        pending.close = true;
    } else if (cancel) {
        pending.close = true;
    }
}

// A combo box of `items` whose closed face shows item `current`, announced as `name`; the
// index picked in this frame, if any. The items are shown as given (names, titles).
template <class Items>
std::optional<std::size_t> combo(qt::Ui& ui, std::string_view salt, std::string_view name,
                                 const Items& items, std::size_t current, float width) {
    using morvo_ui::combo::ComboBox;
    std::optional<std::size_t> chosen;
    // items[current] is read even while the list is closed, so `items` must not be empty and
    // `current` must be a valid index. The callers see to it by limiting the font index to 2 and
    // by starting the code set search at 0.
    const qt::Response r =
        ComboBox::with(salt, "")
            .selected_text(items[current])
            .width(width)
            .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
            .show_ui(ui, [&](qt::Ui& list) {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (list_entry(list, items[i], i == current)) chosen = i;
                }
            })
            .response;
    // The combo box is made with an empty label, so its spoken name is set on the accessibility
    // node here, when there is one.
    if (qt::AccessNode* n = ui.ctx().access().get_mut(r.id)) n->label = std::string(name);
    // With the ClickOutside behaviour a click on an entry does not close the list, so it is closed
    // by hand. The popup's id is rebuilt from this ui's id and the salt, so the salt must be the
    // one passed to ComboBox::with, and the call must use the same `ui`.
    if (chosen) ui.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(ui.id(), salt)));
    return chosen;
}

// The properties dialog's grids: two columns 12 points apart, 10 points between rows.
constexpr float kGridGap = 12;
constexpr float kRowGap = 10;
// Together 380 + 28 + 340 = 748 points, the width of the properties dialog's contents.
constexpr float kLeftColumn = 380, kRightColumn = 340, kColumnGap = 28;
// Both label widths leave the same room for the controls: 380 - 150 - 12 = 218 on the left and 340
// - 110 - 12 = 218 on the right.
constexpr float kLeftLabels = 150, kRightLabels = 110;

// One grid row: `label_cell` draws into the label column (`labels` wide), `control` beside it.
template <class L, class C>
void redact_row(qt::Ui& ui, float labels, L&& label_cell, C&& control) {
    // The label has a fixed width, so the controls of successive rows start at the same x whatever
    // the length of the translated labels.
    ui.horizontal([&](qt::Ui& row) {
        dialogs::parts::column(row, labels, [&](qt::Ui& cell) { label_cell(cell); });
        row.add_space(kGridGap);
        row.vertical([&](qt::Ui& cell) { control(cell); });
    });
    ui.add_space(kRowGap);
}

// A column of `width` under its own id: columns side by side are made from the same salt.
void keyed_column(qt::Ui& ui, float width, std::string_view salt,
                  const std::function<void(qt::Ui&)>& contents) {
    dialogs::parts::column(ui, width, [&](qt::Ui& col) { col.push_id(salt, contents); });
}

// A label cell with a text; an empty one with none.
auto text_cell(std::string_view english) {
    // The closure holds a view, not a copy, and looks the text up only when the cell is drawn. The
    // text must therefore outlive the closure, as the string literals passed here do.
    return [english](qt::Ui& cell) {
        if (!english.empty()) cell.label(i18n::t(english));
    };
}

// The colour body with its own ids, so that several can share a dialog.
std::optional<tools::comments::menu::Colour> colours(qt::Ui& ui, std::string_view salt,
                                                     std::optional<Rgb> current) {
    // Stays empty on frames in which no swatch was picked, so callers assign to their setting only
    // when there is a result and otherwise leave it alone.
    std::optional<tools::comments::menu::Colour> picked;
    ui.push_id(salt, [&](qt::Ui& in) { picked = tools::comments::menu::swatch_grid(in, current); });
    return picked;
}

// `text` cut to its first `limit` characters (UTF-8), never inside a character.
void cut_to_chars(std::string& text, std::size_t limit) {
    // With "aéb" and a limit of 2, the four bytes are a, C3, A9 and b. A9 is skipped as a
    // continuation byte, and at b two characters are already counted, so the text is resized to 3
    // bytes and "aé" remains.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // In UTF-8 the bytes after the first one of a character have the bit form 10xxxxxx, which
        // this mask recognises; only first bytes are counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        // Checked before counting, so the cut falls at the start of the first character too many.
        // A text of exactly `limit` characters is left whole, and a limit of 0 empties it.
        if (chars == limit) {
            text.resize(i);
            return;
        }
        ++chars;
    }
}

// The position in this array is what the preferences store as the font, so reordering the names
// would change the meaning of stored values. They are shown untranslated.
constexpr std::array<std::string_view, 3> kFontNames{"Helvetica", "Times Roman", "Courier"};

}  // namespace

// Returns {primary, cancel}, both false on frames without a click. The caller decides what a press
// means: footer() closes on either, while the search dialog stays open after its primary button.
std::pair<bool, bool> buttons(qt::Ui& ui, std::string_view label) {
    bool primary = false, cancel = false;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        primary = widgets::pill_button_marked(row, i18n::t(label), true, false).clicked();
        cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked();
    });
    return {primary, cancel};
}

// Edits the choice in the host's redaction state directly, frame by frame. OK therefore has
// nothing to copy and only records the dialog kind, and this body does not put the old values back
// on Cancel.
bool pages_body(qt::Ui& ui, RedactHost host, dialogs::Pending& pending) {
    const auto* doc = active_document(host.tabs);
    // At least 1, also without a document, so the page fields have a valid range and the text
    // never reads "of 0".
    const std::uint64_t n = doc ? std::max<std::uint64_t>(doc->info.pages.size(), 1) : 1;
    auto& choice = host.redact.redact_pages_choice;
    title(ui, "Mark Page Range");
    (void)widgets::radio_value(ui, choice.current_page, true, i18n::t("Current page"));
    ui.add_space(kItemGap);
    ui.horizontal([&](qt::Ui& row) {
        const std::string_view from_label = i18n::t("Pages from");
        (void)widgets::radio_value(row, choice.current_page, false, from_label);
        row.add_space(kItemGap);
        // The fields keep their numbers while "Current page" is chosen; they are only disabled.
        row.add_enabled_ui(!choice.current_page, [&](qt::Ui& in) {
            in.horizontal([&](qt::Ui& r) {
                page_field(r, "from", from_label, choice.from, n);
                r.add_space(kItemGap);
                r.label(i18n::t("to"));
                r.add_space(kItemGap);
                page_field(r, "to", i18n::t("to"), choice.to, n);
            });
        });
        row.add_space(kItemGap);
        row.label(i18n::fmt(i18n::t("of {name}"), {{"name", std::to_string(n)}}));
    });
    // Keeps the range in order after both fields have run and before the footer can record it.
    // Moving "from" to 7 with "to" at 3 gives 7 to 7; lowering "to" below "from" is undone in the
    // same way.
    choice.to = std::max(choice.to, choice.from);
    footer(ui, "OK", DialogKind::RedactPages, pending);
    return false;
}

// The phrase, the list and the patterns stay visible together, and find.mode enables the controls
// of one of them. Switching modes keeps what was entered in the others, since each has its own
// field in RedactFind.
bool search_body(qt::Ui& ui, RedactHost host, dialogs::Pending& pending) {
    RedactFind& find = host.redact.redact_find;
    // Set by Enter in the phrase field and later treated like a press of "Mark all". The list
    // field has no such shortcut, as Enter starts a new line there.
    bool search = false;
    title(ui, "Find text and redact");
    (void)widgets::radio_value(ui, find.mode, FindMode::Phrase, i18n::t("Single word or phrase"));
    ui.add_enabled_ui(find.mode == FindMode::Phrase, [&](qt::Ui& in) {
        const qt::TextEditOutput out = qt::TextEdit::single_line(find.text)
                                           .id_salt("text")
                                           .label(i18n::t("Text to find"))
                                           .desired_width(kFieldWidth)
                                           .min_height(30)
                                           .margin({8, 6})
                                           .show(in);
        // Drawn after the field because it needs the rectangle that the field reports.
        hint(in, out.response.rect, find.text, i18n::t("Text to find"));
        // Enter ends the typing; the field may keep the keyboard or give it up with it.
        search = (out.response.lost_focus() || in.ctx().has_focus(out.response.id)) &&
                 enter_pressed(in.ctx());
    });
    ui.add_space(kItemGap);
    (void)widgets::radio_value(ui, find.mode, FindMode::List, i18n::t("Multiple words or phrases"));
    ui.add_enabled_ui(find.mode == FindMode::List, [&](qt::Ui& in) {
        qt::ScrollOptions o;
        o.id = in.make_id("list-scroll");
        // A long list scrolls within this height instead of stretching the dialog.
        o.max_height = 120;
        qt::scroll_area(in, o, [&](qt::Ui& inner) {
            const qt::TextEditOutput out = qt::TextEdit::multi_line(find.list)
                                               .id_salt("list")
                                               .label(i18n::t("Words or phrases to redact"))
                                               .desired_width(kFieldWidth)
                                               .desired_rows(4)
                                               .show(inner);
            hint(inner, out.response.rect, find.list, i18n::t("One word or phrase per line"));
        });
        // Placed outside the scroll area, so the import button and the count stay in view while a
        // long list is scrolled.
        in.horizontal([&](qt::Ui& row) {
            if (widgets::pill_button_marked(row, i18n::t("Import list\u2026"), false, false).clicked()) {
                // Only asks for a file selection; no file is opened or read in this body.
                pending.pick_files = true;
            }
            row.add_space(kItemGap);
            row.label_sized(i18n::fmt(i18n::t("{n} word(s) or phrase(s)"),
                                      {{"n", std::to_string(list_count(find.list))}}),
                            row.style().body_size, faint(row));
        });
    });
    ui.add_space(kItemGap);
    // Both options apply to the phrase and to the list. In pattern mode they are disabled but keep
    // their values.
    ui.add_enabled_ui(find.mode != FindMode::Patterns, [&](qt::Ui& in) {
        (void)widgets::check_box(in, find.whole_words, i18n::t("Whole words only"));
        (void)widgets::check_box(in, find.case_sensitive, i18n::t("Case-sensitive"));
    });
    ui.add_space(kItemGap);
    (void)widgets::radio_value(ui, find.mode, FindMode::Patterns, i18n::t("Patterns"));
    ui.add_enabled_ui(find.mode == FindMode::Patterns, [&](qt::Ui& in) {
        using morvo_ui::combo::ComboBox;
        // A stored index past the end shows the last label instead of reading outside the array.
        // find.pattern itself changes only when an entry is picked.
        const std::size_t current = std::min<std::size_t>(find.pattern, kPatternLabels.size() - 1);
        std::optional<std::size_t> chosen;
        // Not made with combo(), which shows its items as given: these labels have to be
        // translated both on the closed face and in the list.
        const qt::Response r =
            ComboBox::with("pattern", "")
                .selected_text(i18n::t(kPatternLabels[current]))
                .width(240)
                .close_behavior(morvo_ui::combo::CloseBehavior::ClickOutside)
                .show_ui(in, [&](qt::Ui& list) {
                    for (std::size_t i = 0; i < kPatternLabels.size(); ++i) {
                        if (list_entry(list, i18n::t(kPatternLabels[i]), i == current)) {
                            chosen = i;
                        }
                    }
                })
                .response;
        if (qt::AccessNode* n = in.ctx().access().get_mut(r.id)) n->label = std::string(i18n::t("Patterns"));
        if (chosen) {
            // What is stored is the position in kPatternLabels, so the order of the labels carries
            // meaning.
            find.pattern = static_cast<std::uint8_t>(*chosen);
            // The id must be built from the same ui and the same "pattern" salt as the combo box
            // above, or the list would stay open after a pick.
            in.ctx().close_popup(ComboBox::popup_id(ComboBox::button_id(in.id(), "pattern")));
        }
    });
    ui.add_space(kItemGap);
    ui.label_sized(i18n::t("Text in images isn't found; recognise text (OCR) first."),
                   ui.style().body_size, faint(ui));
    // No value means there is no result to report and the line is left out. A value of 0 is a
    // result and reads "No matches."
    if (find.last_count) {
        const std::string line =
            *find.last_count > 0
                ? i18n::fmt(i18n::t("{n} match(es) marked for redaction."),
                            {{"n", std::to_string(*find.last_count)}})
                : std::string(i18n::t("No matches."));
        ui.label_sized(line, ui.style().body_size, secondary(ui));
        // Words a line-final hyphen broke are marked on both lines; the user may want to look.
        if (*find.last_count > 0 && find.last_hyphenated > 0) {
            ui.label_sized(i18n::trn(find.last_hyphenated,
                                     "{n} of them is a word broken at a hyphen across two lines.",
                                     "{n} of them are words broken at a hyphen across two lines."),
                           ui.style().body_size, secondary(ui));
        }
    }
    ui.add_space(12);
    const auto [primary, cancel] = buttons(ui, "Mark all");
    // A search asked for while one runs does nothing; the dialog stays open for the next run.
    if ((primary || search) && !host.search_running) {
        // Unlike footer(), this does not set pending.close, so the dialog stays up and can show
        // the new count in its result line.
        pending.finish = state::Dialog(DialogKind::RedactSearch);
    }
    if (cancel) pending.close = true;
    return false;
}

// Explains what will go and warns of what the pages' redaction leaves behind. It has three ways
// out: Apply records the action, Cancel only closes, and the hidden information button closes and
// passes on a command instead.
bool apply_body(qt::Ui& ui, RedactHost host, dialogs::Pending& pending) {
    const auto* doc = active_document(host.tabs);
    const std::uint64_t n = doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
    title(ui, "Apply redactions");
    dialogs::parts::wrapped(
        ui,
        i18n::trn(n,
                  "You are about to apply {n} redaction mark. Text, images and drawings under "
                  "the marks, and comments and form fields that overlap them, are removed "
                  "permanently.",
                  "You are about to apply {n} redaction marks. Text, images and drawings under "
                  "the marks, and comments and form fields that overlap them, are removed "
                  "permanently."),
        theme::Tokens::get(ui.ctx()).text.color());
    ui.add_space(8);
    // Applying changes the pages only: the text can still stand in bookmarks, names and
    // metadata, which the dialog says rather than promising a file with no trace of it.
    dialogs::parts::wrapped(ui,
                            i18n::t("Save the document afterwards: saving rewrites the whole file "
                                    "so no trace of the content removed from the pages stays in "
                                    "it. Bookmarks, metadata and file attachments are not "
                                    "changed; \"Remove hidden information\" removes them."),
                            secondary(ui));
    const auto& left = host.redact.text_left;
    // The order of the tests matters. A non-null `doc` proves that there is an active tab with an
    // index in range, which makes the lookup in views() valid. The last test drops counts taken
    // for another document, so switching tabs does not show one document's leftovers in another's
    // dialog.
    const bool counted =
        left && left->counts && doc && host.tabs.views()[*host.tabs.active()].doc == left->doc;
    // Collects the categories that can be preselected in the hidden information dialog. If it
    // stays empty, hidden_preselect is left as it was.
    std::vector<quorvant_redact::Hidden> offer;
    if (counted && left->counts->any()) {
        const auto& c = *left->counts;
        // Only categories with a count above zero are listed. In English, 2 bookmarks, 0 names and
        // 1 metadata entry give "2 bookmark titles, 1 metadata entry".
        std::vector<std::string> parts;
        if (c.bookmarks > 0)
            parts.push_back(i18n::trn(c.bookmarks, "{n} bookmark title", "{n} bookmark titles"));
        if (c.names > 0)
            parts.push_back(i18n::trn(c.names, "{n} destination name", "{n} destination names"));
        if (c.metadata > 0)
            parts.push_back(i18n::trn(c.metadata, "{n} metadata entry", "{n} metadata entries"));
        std::string list;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (i > 0) list += ", ";
            list += parts[i];
        }
        ui.add_space(8);
        dialogs::parts::wrapped(ui,
                                i18n::fmt(i18n::t("The text you searched for is still in {list}."),
                                          {{"list", list}}),
                                theme::Tokens::get(ui.ctx()).text.color());
        if (c.names > 0) {
            dialogs::parts::wrapped(ui,
                                    i18n::t("Destination names are where links inside the "
                                            "document lead; nothing removes them."),
                                    faint(ui));
        }
        // Destination names are left out of the offer, in keeping with the note above that nothing
        // removes them.
        if (c.bookmarks > 0) offer.push_back(quorvant_redact::Hidden::Bookmarks);
        if (c.metadata > 0) offer.push_back(quorvant_redact::Hidden::Metadata);
    }
    ui.add_space(8);
    if (widgets::pill_button_marked(ui, i18n::t("Remove hidden information…"), false, false)
            .clicked()) {
        // The categories that hold the searched text are the ones chosen there.
        if (!offer.empty()) host.redact.hidden_preselect = offer;
        // Hands over to another command by its id. pending.finish is not set, so no redaction is
        // applied on this way out, and the early return skips the footer for this frame.
        pending.command = "protect.remove_hidden";
        pending.close = true;
        return false;
    }
    footer(ui, "Apply", DialogKind::RedactApply, pending);
    return false;
}

// Shows one row per entry of hidden_choices, with its check box and its count. The ticks are
// written straight into the host's state, so "Remove" only has to record the dialog kind.
bool hidden_body(qt::Ui& ui, RedactHost host, dialogs::Pending& pending) {
    auto& choices = host.redact.hidden_choices;
    title(ui, "Remove hidden information");
    dialogs::parts::wrapped(ui, i18n::t("Select the items to remove from this document."), secondary(ui));
    ui.add_space(8);
    // Built up from the ticks as they were before each row's check box is drawn. Ticking the first
    // row therefore enables "Remove" on the next frame.
    bool any = false;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        HiddenChoice& row = choices[i];
        const bool found = row.count > 0;
        // A row may be marked as chosen and yet have found nothing, for example after a
        // preselection; it is disabled and must not enable "Remove" by itself.
        any = any || (found && row.chosen);
        // The row's index keeps the ids of otherwise identical rows apart.
        ui.push_id(std::to_string(i), [&](qt::Ui& keyed) {
            keyed.add_enabled_ui(found, [&](qt::Ui& in) {
                in.horizontal([&](qt::Ui& line) {
                    (void)widgets::check_box(line, row.chosen,
                                             i18n::t(quorvant_redact::sanitize::label(row.hidden)));
                    const std::string count =
                        found ? std::to_string(row.count) : std::string(i18n::t("None found"));
                    // The count at the row's right end.
                    qt::LabelFont font;
                    font.size = line.style().body_size;
                    const float width = line.ctx().labels().measure(count, font, 0).x;
                    // Pushes the count to the right edge, less 2 points of slack: with 200 points
                    // left and a count 30 wide, the gap is 168. In a row too narrow for it the gap
                    // is 0 rather than negative.
                    line.add_space(std::max(0.0f, line.available_size().x - width - 2));
                    line.label(count);
                });
            });
        });
        ui.add_space(4);
    }
    ui.add_space(8);
    dialogs::parts::wrapped(ui,
                            i18n::t("Form fields are flattened: their values stay visible. Saving "
                                    "rewrites the whole file."),
                            faint(ui));
    ui.add_space(12);
    // Like the shared footer, with "Remove" only while a chosen row found something.
    bool remove = false, cancel = false;
    dialogs::parts::buttons(ui, [&](qt::Ui& row) {
        // Only "Remove" is inside the part that can be disabled, so Cancel works even when nothing
        // was found.
        row.add_enabled_ui(any, [&](qt::Ui& in) {
            remove = widgets::pill_button_marked(in, i18n::t("Remove"), true, false).clicked();
        });
        cancel = widgets::pill_button_marked(row, i18n::t("Cancel"), false, false).clicked();
    });
    if (remove && any) {
        pending.finish = state::Dialog(DialogKind::RemoveHidden);
        pending.close = true;
    } else if (cancel) {
        pending.close = true;
    }
    return false;
}

// Takes the host without a name because it needs no state: the text is fixed, and there is nothing
// to choose before the footer.
bool sanitize_body(qt::Ui& ui, RedactHost, dialogs::Pending& pending) {
    title(ui, "Sanitize document");
    dialogs::parts::wrapped(
        ui,
        i18n::t("Sanitizing removes hidden information from the document: metadata, file "
                "attachments, comments, form fields (flattened), hidden text and layers, "
                "bookmarks, links, actions and scripts, and private application data."),
        theme::Tokens::get(ui.ctx()).text.color());
    ui.add_space(8);
    dialogs::parts::wrapped(ui,
                            i18n::t("Save the document afterwards; saving rewrites the whole file "
                                    "so nothing removed stays in it."),
                            secondary(ui));
    footer(ui, "Sanitize", DialogKind::Sanitize, pending);
    return false;
}

// Edits the live preferences through `p`, so changes take effect in the state before OK is
// pressed. Cancel depends on redact_props_backup holding the earlier values; this body uses and
// clears that backup but does not create it.
bool props_body(qt::Ui& ui, RedactHost host, dialogs::Pending& pending) {
    RedactState& redact = host.redact;
    RedactPrefs& p = redact.redact_prefs;
    title(ui, "Redaction Tool Properties");
    ui.horizontal([&](qt::Ui& columns) {
        // Without automatic spacing only the explicit gaps count, and the two columns keep their
        // computed widths.
        columns.set_spacing({0, 0});
        // The redacted area and its overlay text.
        keyed_column(columns, kLeftColumn, "left", [&](qt::Ui& left) {
            redact_row(left, kLeftLabels, text_cell("Redacted area fill colour:"), [&](qt::Ui& c) {
                // The check box shows the opposite of `fill`. Ticking it clears the colour;
                // unticking it starts from black, as the earlier colour is not remembered.
                bool none = !p.fill;
                if (widgets::check_box(c, none, i18n::t("No colour")).changed()) {
                    p.fill = none ? std::nullopt : std::optional<Rgb>(Rgb{0, 0, 0});
                }
            });
            redact_row(left, kLeftLabels, text_cell(""), [&](qt::Ui& c) {
                // Picking here also changes the "No colour" box, which is worked out from p.fill
                // again on the next frame.
                if (auto picked = colours(c, "fill", p.fill)) p.fill = *picked;
            });
            redact_row(left, kLeftLabels, text_cell(""), [&](qt::Ui& c) {
                (void)widgets::check_box(c, p.use_overlay, i18n::t("Use overlay text"));
            });
            // Switching the overlay off disables this whole block but keeps its values for when it
            // is switched on again.
            left.add_enabled_ui(p.use_overlay, [&](qt::Ui& overlay) {
                const std::string_view custom = i18n::t("Custom text:");
                redact_row(
                    overlay, kLeftLabels,
                    [&](qt::Ui& cell) {
                        // Both radio buttons show the one flag use_code, this one inverted, so
                        // exactly one of them is on.
                        if (widgets::radio(cell, !p.use_code, custom).clicked()) p.use_code = false;
                    },
                    [&](qt::Ui& c) {
                        c.add_enabled_ui(!p.use_code, [&](qt::Ui& in) {
                            (void)qt::TextEdit::single_line(p.overlay)
                                .id_salt("overlay")
                                .label(custom)
                                .char_limit(kMaxOverlayChars)
                                .desired_width(220)
                                .show(in);
                            // Runs on every frame, not only after typing, so a stored text that
                            // was already too long is shortened as well.
                            cut_to_chars(p.overlay, kMaxOverlayChars);
                        });
                    });
                const std::string_view code = i18n::t("Redaction code:");
                redact_row(
                    overlay, kLeftLabels,
                    [&](qt::Ui& cell) {
                        if (widgets::radio(cell, p.use_code, code).clicked()) p.use_code = true;
                    },
                    [&](qt::Ui& c) {
                        c.add_enabled_ui(p.use_code, [&](qt::Ui& in) {
                            const auto& sets = quorvant_redact::codes::CODE_SETS;
                            // The array takes its length from the type of CODE_SETS, so a set
                            // added to the table appears here without a change.
                            std::array<std::string_view, std::tuple_size_v<std::remove_cvref_t<decltype(sets)>>> titles{};
                            // If no set has the stored key, the first title is shown, while
                            // p.code_set stays as it is until another set is picked.
                            std::size_t current = 0;
                            for (std::size_t i = 0; i < sets.size(); ++i) {
                                titles[i] = sets[i].title;
                                if (sets[i].key == p.code_set.key) current = i;
                            }
                            // Picking the set that is already shown does nothing, so the ticked
                            // codes survive it.
                            if (auto chosen = combo(in, "code-set", code, titles, current, 220);
                                chosen && *chosen != current) {
                                p.code_set = sets[*chosen];
                                // The ticked codes belong to the previous set and have no box in
                                // the new one, where the user could not untick them.
                                p.codes.clear();
                            }
                        });
                    });
                // The set's codes, four to a row, each toggled into `codes` in the order chosen.
                // The cells are 62 × 18 points at the least; the codes' labels in this
                // interface's type are wider, so the rows take the column's width, under the
                // radio's text, rather than the control cell alone.
                overlay.add_enabled_ui(p.use_code, [&](qt::Ui& in) {
                    const auto codes = p.code_set.codes;
                    constexpr float kIndent = 24;
                    // With these constants (380 - 24) / 4 = 89, which is above the minimum of 62,
                    // so the indent and four cells fill the column exactly: 24 + 4 × 89 = 380.
                    const float cell_w = std::max(62.0f, (kLeftColumn - kIndent) / 4);
                    const float cell_h = std::max(18.0f, in.style().spacing.interact_height);
                    // Ten codes give rows starting at 0, 4 and 8; the inner bound ends the last
                    // row after two cells.
                    for (std::size_t first = 0; first < codes.size(); first += 4) {
                        in.horizontal([&](qt::Ui& line) {
                            line.set_spacing({0, 0});
                            line.add_space(kIndent);
                            for (std::size_t i = first; i < std::min(first + 4, codes.size()); ++i) {
                                const std::string code_text(codes[i]);
                                bool ticked = std::find(p.codes.begin(), p.codes.end(), code_text) !=
                                              p.codes.end();
                                // Each box goes into a cell of fixed size, so the columns line up
                                // across rows whatever the length of the codes.
                                const qt::Rect cell = line.allocate_space({cell_w, cell_h});
                                line.put(cell, [&](qt::Ui& box) {
                                    box.push_id(code_text, [&](qt::Ui& keyed) {
                                        if (widgets::check_box(keyed, ticked, code_text).changed()) {
                                            // Erasing first means that a code is never in the list
                                            // twice, and a code ticked again moves to the end:
                                            // with A, B chosen, unticking and reticking A gives B,
                                            // A.
                                            std::erase(p.codes, code_text);
                                            if (ticked) p.codes.push_back(code_text);
                                        }
                                    });
                                });
                            }
                        });
                        in.add_space(2);
                    }
                    // The last row has already added 2 points, so this brings the gap to the usual
                    // 10.
                    in.add_space(kRowGap - 2);
                });
                redact_row(overlay, kLeftLabels, text_cell("Font:"), [&](qt::Ui& c) {
                    // 2 is the last index of kFontNames; the limit is needed because combo() reads
                    // the current item without a check.
                    const std::size_t current = std::min<std::size_t>(p.font, 2);
                    if (auto chosen = combo(c, "font", i18n::t("Font:"), kFontNames, current, 220)) {
                        p.font = static_cast<std::uint8_t>(*chosen);
                    }
                });
                redact_row(overlay, kLeftLabels, text_cell("Font size:"), [&](qt::Ui& c) {
                    // A size of 0 stands for automatic. Written as a negation, the test also takes
                    // a negative size or a NaN as automatic, so neither reaches the clamp below.
                    bool automatic = !(p.size > 0);
                    if (widgets::check_box(c, automatic, i18n::t("Auto-size text to fit redaction region"))
                            .changed()) {
                        // Unticking needs a size above 0, or the box would show as ticked again on
                        // the next frame.
                        p.size = automatic ? 0 : 10;
                    }
                    // Uses the value the check box has just updated, so the size field appears or
                    // disappears in the same frame as the click.
                    if (!automatic) {
                        double size = std::clamp(p.size, 2.0, 144.0);
                        const qt::Response r = c.drag_value(size, 0.5, 2, 144, 1, " pt");
                        if (qt::AccessNode* n = c.ctx().access().get_mut(r.id)) {
                            n->label = std::string(i18n::t("Font size:"));
                        }
                        // Written back on every frame in which the field is shown, so a stored
                        // size of 1 becomes 2 and one of 200 becomes 144 even without a drag.
                        p.size = std::clamp(size, 2.0, 144.0);
                    }
                });
                redact_row(overlay, kLeftLabels, text_cell("Font colour:"), [&](qt::Ui& c) {
                    if (auto picked = colours(c, "font-colour", p.color)) p.color = *picked;
                });
                redact_row(overlay, kLeftLabels, text_cell(""), [&](qt::Ui& c) {
                    (void)widgets::check_box(c, p.repeat, i18n::t("Repeat overlay text"));
                });
                redact_row(overlay, kLeftLabels, text_cell("Text alignment:"), [&](qt::Ui& c) {
                    c.horizontal([&](qt::Ui& line) {
                        (void)widgets::radio_value(line, p.align, std::uint8_t{0}, i18n::t("Left"));
                        line.add_space(12);
                        (void)widgets::radio_value(line, p.align, std::uint8_t{1}, i18n::t("Center"));
                        line.add_space(12);
                        (void)widgets::radio_value(line, p.align, std::uint8_t{2}, i18n::t("Right"));
                    });
                });
            });
        });
        columns.add_space(kColumnGap);
        // How a pending mark looks.
        keyed_column(columns, kRightColumn, "right", [&](qt::Ui& right) {
            right.label(i18n::t("Redaction mark appearance"));
            right.add_space(kRowGap);
            redact_row(right, kRightLabels, text_cell("Outline colour:"), [&](qt::Ui& c) {
                if (auto picked = colours(c, "outline", p.outline)) p.outline = *picked;
            });
            redact_row(right, kRightLabels, text_cell("Fill colour:"), [&](qt::Ui& c) {
                if (auto picked = colours(c, "hover", p.hover_fill)) p.hover_fill = *picked;
                c.label_sized(i18n::t("Shown while the pointer is over a mark."), 11.5f, faint(c));
            });
            redact_row(right, kRightLabels, text_cell("Opacity:"), [&](qt::Ui& c) {
                // The state holds a fraction and the slider a percentage: 0.35 is shown as 35.
                // std::clamp would let a NaN through, so a value that is not finite is replaced by
                // 1 first and shows as 100.
                double percent = std::clamp(std::isfinite(p.opacity) ? p.opacity : 1.0, 0.1, 1.0) * 100;
                qt::SliderOptions o;
                o.min = 10;
                o.max = 100;
                o.step = 1;
                o.suffix = "%";
                if (qt::slider(c, i18n::t("Opacity:"), percent, o).changed()) {
                    // Stored only when the slider moves, so an odd stored value is corrected on
                    // screen but not in the preferences until then.
                    p.opacity = std::clamp(percent / 100, 0.1, 1.0);
                }
            });
            redact_row(right, kRightLabels, text_cell(""), [&](qt::Ui& c) {
                (void)widgets::check_box(c, p.make_default, i18n::t("Make properties default"));
            });
        });
    });
    ui.add_space(12);
    const auto [ok, cancel] = buttons(ui, "OK");
    if (ok) {
        // Copies the whole set of preferences, including the make_default tick itself.
        if (p.make_default) redact.redact_defaults = p;
        // Drops the backup, so that a later Cancel cannot bring back values from before this OK.
        redact.redact_props_backup.reset();
        // No pending.finish is set here: the edits are already in the preferences, and closing is
        // all that remains.
        pending.close = true;
    } else if (cancel) {
        // Moves the old values back and empties the backup in one step, so it is used once.
        // Without a backup the dialog just closes and the edits stay.
        if (redact.redact_props_backup)
            redact.redact_prefs = *std::exchange(redact.redact_props_backup, std::nullopt);
        pending.close = true;
    }
    return false;
}

}  // namespace quorvant_ui::tools::redact_ui
