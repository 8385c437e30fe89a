// The three pages of the sign and certify dialog, drawn every frame from the draft: the
// digital-ID list, the setup page and the sign page with its appearance preview.

#include <algorithm>
#include <cmath>
#include <utility>

#include "morvo_ui/combo.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"
#include "quorvant_ui/services/dialog_pending.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/fill_sign/items.hpp"
#include "quorvant_ui/tools/fill_sign/preview.hpp"
#include "quorvant_ui/tools/sign_ui/dialog.hpp"
#include "quorvant_ui/widgets/busy_line.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "quorvant_ui/tools/sign_ui/work.hpp"

namespace quorvant_ui::tools::sign_ui::dialog {

namespace {

namespace qt = quorvant_toolkit;
using morvo_ui::combo::CloseBehavior;
using morvo_ui::combo::ComboBox;

constexpr qt::Color kErrorRed = qt::Color::rgb(215, 55, 63);
constexpr float kButtonHeight = 28, kFieldHeight = 28;
constexpr float kRowHeight = 52, kListHeight = 220;
constexpr float kPreviewHeight = 96, kPreviewInset = 10;
// A position in this list is the document's DocMDP value minus 1: the first text stands for 1, the
// last for 3. sign_as converts in both directions, so the order must not change.
constexpr std::array<std::string_view, 3> kPermissions{
    "No changes allowed", "Form fill-in and digital signatures",
    "Annotations, form fill-in, and digital signatures"};

qt::LabelFont font_of(float size, std::string_view family = {}) {
    qt::LabelFont f;
    f.size = size;
    f.family = std::string(family);
    return f;
}

// A single-line field named `english` for accessibility (a password field carries only that
// name, never its text); `hint` shows while it is empty.
qt::TextEditOutput field(qt::Ui& ui, std::string_view salt, std::string_view english, std::string& text,
                         float width, bool password = false, std::size_t limit = 0,
                         std::optional<std::string_view> hint = std::nullopt) {
    qt::TextEdit edit = qt::TextEdit::single_line(text);
    edit.id_salt(salt).label(i18n::t(english)).desired_width(width).min_height(kFieldHeight).password(password);
    // A limit of 0 means that there is none, so it isn't passed on to the edit.
    if (limit) edit.char_limit(limit);
    const qt::TextEditOutput out = edit.show(ui);
    if (password) {
        // The field's own undo steps would keep copies of the password in the window's memory:
        // a password field has none.
        const qt::Id id = ui.make_id(salt);
        // Done after the field was shown, so a step recorded by this frame's typing is caught too.
        // The id is made from the same salt as the edit's own, which is how its state is found.
        // The state is stored back only when there was something to remove.
        if (auto st = qt::TextEdit::load_state(ui.ctx(), id); st && !(st->undo.empty() && st->redo.empty())) {
            for (auto* steps : {&st->undo, &st->redo}) {
                // Wiping comes before clearing, because clear alone would free the strings and
                // leave their characters in memory.
                for (auto& step : *steps) wipe_text(step.text);
                steps->clear();
            }
            qt::TextEdit::store_state(ui.ctx(), id, std::move(*st));
        }
    }
    // The hint is painted over the empty field and never put into `text`, so it can't be taken for
    // input. A text 16 high in a field of 28 starts at 14 - 8 = 6 below the top.
    if (hint && text.empty()) {
        const qt::LabelFont f = font_of(ui.style().body_size);
        const std::string_view shown = i18n::t(*hint);
        const qt::Vec2 ts = ui.ctx().labels().measure(shown, f, 0);
        const qt::Rect r = out.response.rect;
        ui.ctx().labels().paint(ui.painter(), {r.min.x + 6, r.center().y - ts.y / 2}, shown, f,
                                theme::Tokens::get(ui.ctx()).text_muted.color(), 0);
    }
    return out;
}

// A two-column grid: the labels take the width of the widest.
class Grid {
public:
    Grid(qt::Ui& ui, std::initializer_list<std::string_view> labels) : ui_(ui) {
        const qt::LabelFont f = font_of(ui.style().body_size);
        // The translated labels are measured, as row paints them, so the column fits the interface
        // language. Each label later given to row should be listed here: a wider one that isn't
        // would run into the contents beside it.
        for (std::string_view l : labels) width_ = std::max(width_, ui.ctx().labels().measure(i18n::t(l), f, 0).x);
    }
    // Draws one line of the form: the label at the left, then whatever `contents` adds, which runs
    // before this call returns.
    void row(std::string_view label, const std::function<void(qt::Ui&)>& contents) {
        const theme::Tokens t = theme::Tokens::get(ui_.ctx());
        ui_.horizontal([&](qt::Ui& r) {
            r.set_spacing({12, r.spacing().y});
            const qt::LabelFont f = font_of(r.style().body_size);
            const std::string_view shown = i18n::t(label);
            const qt::Vec2 ts = r.ctx().labels().measure(shown, f, 0);
            // The cell is as wide as the widest label, whatever this one needs, so the contents
            // line up. With labels of 60 and 110, both rows start their contents at 110 + 12 =
            // 122.
            const qt::Rect cell = r.allocate_space({width_, kFieldHeight});
            r.ctx().labels().paint(r.painter(), {cell.min.x, cell.center().y - ts.y / 2}, shown, f,
                                   t.text.color(), 0);
            contents(r);
        });
        ui_.add_space(8);
    }

private:
    // Only a reference is kept, so a Grid must not outlive the Ui it was made with; the pages use
    // it as a local.
    qt::Ui& ui_;
    float width_ = 0;
};

// Buttons at the left and, laid out from the right edge leftwards, at the right.
void button_row(qt::Ui& ui, const std::function<void(qt::Ui&)>& left,
                const std::function<void(qt::Ui&)>& right_to_left) {
    // The space is taken once, and both groups are then put into that same rectangle from opposite
    // edges. The right-hand group is laid out leftwards, so the button added first stands at the
    // far right: "Continue" or "Sign" at the edge, "Cancel" to its left.
    const qt::Rect row = ui.allocate_space({ui.available_size().x, kButtonHeight});
    ui.put(row, [&](qt::Ui& r) {
        r.horizontal([&](qt::Ui& h) {
            h.set_spacing({8, 0});
            left(h);
        });
    });
    ui.put(row, [&](qt::Ui& r) {
        r.horizontal_rtl([&](qt::Ui& h) {
            h.set_spacing({8, 0});
            right_to_left(h);
        });
    });
}

// `english` is the text to look up, not the text to show. A click counts only while the button is
// enabled, so callers needn't repeat the condition when they act on the result.
bool pill(qt::Ui& ui, std::string_view english, bool primary, bool enabled = true) {
    bool clicked = false;
    ui.add_enabled_ui(enabled, [&](qt::Ui& in) {
        const qt::Response r = widgets::pill_button_marked(in, i18n::t(english), primary, false);
        clicked = r.clicked() && r.enabled;
    });
    return clicked;
}

// The error line, or the busy line while a job runs.
void status_line(qt::Ui& ui, SignSteps& steps, const SignDraft& d) {
    // While a job runs, the error is only hidden: the draft keeps it, and it shows again
    // afterwards unless something resets it.
    if (const DialogWork* work = steps.work()) {
        widgets::busy_line(ui, work->kind == DialogWork::Kind::Create ? texts::kCreating : texts::kOpening);
    } else {
        error(ui, d.error);
    }
}

// ---- the list page's rows ----

// One row of the list; true when it was double-clicked.
bool id_row(qt::Ui& ui, const theme::Tokens& t, SignDraft& d, std::size_t index, const DigitalIdEntry& e) {
    // `unusable` holds the reason as text. Such a row is still drawn, in muted colours and with
    // the reason as its second line, but it can't be chosen.
    const bool usable = !e.unusable;
    const qt::Response r = ui.allocate_with_id(ui.make_id("digital-id").with(std::to_string(index)),
                                               {ui.available_size().x, kRowHeight}, qt::Sense::clicks());
    const qt::Painter p = ui.painter();
    // With nothing chosen the optional is empty and equals no index, so no row is marked.
    const bool selected = d.id == index;
    if (selected) {
        p.rect_filled(r.rect, qt::CornerRadius::same(6), t.accent_wash.color());
    } else if (usable && r.hovered) {
        p.rect_filled(r.rect, qt::CornerRadius::same(6), t.hover.color());
    }
    const qt::Color strong = usable ? t.text.color() : t.text_muted.color();
    widgets::icons::paint(ui, qt::Rect::from_min_size({r.rect.min.x + 10, r.rect.min.y + 15}, {20, 20}),
                          "badge-check", usable ? t.accent.color() : t.text_muted.color(), 20);
    std::string second;
    if (usable) {
        // The e-mail address comes first when the certificate has one. Without it the line reads,
        // for example, "Issued by: Ann, Expires: 2031.03.07".
        if (!e.email.empty()) second = e.email + "  \u00b7  ";
        second += i18n::t("Issued by: ");
        second += e.issuer;
        second += i18n::t(", Expires: ");
        second += e.expires;
    } else {
        second = *e.unusable;
    }
    // The text starts 40 from the left, after the icon, and stops 10 before the right edge: a row
    // 400 wide leaves 350.
    const float room = r.rect.width() - 50;
    const qt::LabelFont name_font = font_of(13, "semibold"), line_font = font_of(11.5f);
    // When either line is wider than that, it is cut off in the row, and hovering shows both in
    // full as a tooltip.
    const bool cut = widgets::text_width(ui.ctx(), e.name, name_font) > room ||
                     widgets::text_width(ui.ctx(), second, line_font) > room;
    widgets::paint_left(ui, r.rect.min.x + 40, r.rect.min.y + 9 + 8, e.name, name_font, strong, room);
    widgets::paint_left(ui, r.rect.min.x + 40, r.rect.min.y + 28 + 7, second, line_font, t.text_muted.color(), room);
    qt::AccessNode& n = ui.access_node(r, qt::Role::Button, e.name);
    n.selected = selected;
    if (cut && r.hovered) qt::tooltip(ui, r, e.name + "\n" + second);
    // Returning here, after the painting and the access node, keeps an unusable entry visible and
    // readable while its clicks have no effect.
    if (!usable) return false;
    // A double click selects the row too, which choose relies on to find an ID when it goes on. A
    // pending question about removal spoke of the earlier selection, so it is dropped.
    if (r.clicked() || r.double_clicked()) {
        d.id = index;
        d.confirm_remove.reset();
    }
    return r.double_clicked();
}

// ---- the sign page's preview ----

// The lines of the preview's text block, in their order.
std::string preview_text(SignSteps& steps, const SignDraft& d, const std::string& name,
                         const quorvant_sign::AppearanceLabels& labels) {
    std::vector<std::string> lines;
    if (d.show_name && d.show_labels) lines.push_back(labels.signed_by);
    if (d.show_name) lines.push_back(name);
    auto with_label = [&](bool show, const std::string& value, const std::string& label) {
        // A ticked box alone is not enough: a reason or location made only of blanks adds no line.
        // The label, when shown, goes on the same line as its value, unlike the label of the name,
        // which has a line of its own.
        if (!show) return;
        const std::string_view v = trimmed(value);
        if (v.empty()) return;
        lines.push_back((d.show_labels ? label : std::string()) + std::string(v));
    };
    with_label(d.show_reason, d.reason, labels.reason);
    with_label(d.show_location, d.location, labels.location);
    if (d.show_date) {
        const std::string date = quorvant_sign::pdf::appearance::display_date(steps.signing_date());
        lines.push_back((d.show_labels ? labels.date : std::string()) + date);
    }
    std::string out;
    for (const std::string& l : lines) {
        // An empty name or label is passed over, so it leaves no blank line in the block.
        if (l.empty()) continue;
        if (!out.empty()) out += '\n';
        out += l;
    }
    return out;
}

// No result means that there is no picture to draw, and appearance then puts the name in its place
// if the name is shown. That happens for the Name graphic, and also for the other two kinds while
// their picture is absent.
std::optional<fill_sign::SavedSig> preview_picture(SignSteps& steps, const SignDraft& d) {
    switch (d.graphic.kind) {
        case SignGraphic::Kind::Name: return std::nullopt;
        case SignGraphic::Kind::FillSign: return steps.saved_signature();
        case SignGraphic::Kind::Image:
            if (d.image) return fill_sign::SavedSig{fill_sign::SavedSig::Image{*d.image}};
            return std::nullopt;
    }
    return std::nullopt;
}

void paint_wrapped(qt::Ui& ui, std::string_view text, const qt::LabelFont& f, qt::Color colour, float x,
                   float top, float bottom, float width) {
    // There is nothing sensible to wrap into a width of 1 or less, as in a very narrow dialog.
    if (text.empty() || width <= 1) return;
    const qt::Vec2 size = ui.ctx().labels().measure(text, f, width);
    // Centred between top and bottom. In the preview, whose inner height is 96 - 2 * 10 = 76, a
    // text 30 high starts 23 below the top. A text taller than the space starts at the top and
    // runs over below, not above.
    const float y = top + std::max(0.0f, (bottom - top - size.y) / 2);
    ui.ctx().labels().paint(ui.painter(), {x, y}, text, f, colour, width);
}

// The check boxes and radio buttons change the draft in place. `choose_image` is only raised here;
// sign_as asks for the picture after the whole page has been drawn.
void appearance(qt::Ui& ui, SignSteps& steps, SignDraft& d, const theme::Tokens& t, const std::string& name,
                bool& choose_image) {
    // 1.
    ui.label_sized(i18n::t("Appearance"), 12.5f, t.text.color());
    ui.add_space(4);
    // 2.
    const qt::Rect box = ui.allocate_space({ui.available_size().x, kPreviewHeight});
    const qt::Painter p = ui.painter();
    // The box stays light in the dark theme as well, because the name and the text inside it are
    // painted in black or nearly black.
    p.rect(box, qt::CornerRadius::same(4), t.dark ? qt::Color::rgb(0xF4, 0xF4, 0xF4) : qt::Color::white(),
           qt::Stroke{1, t.border.color()}, qt::StrokeKind::Inside);
    const qt::Rect inner = box.expand(-kPreviewInset);
    // The halves stop 6 short of the middle on each side. For an inner box from 10 to 410 the
    // middle is 210: the graphic ends at 204 and the text begins at 216.
    const float mid = inner.center().x;
    // 3.
    const auto [labels, english] = appearance_labels(i18n::CURRENT.tag());
    const std::string text = preview_text(steps, d, name, labels);
    // 4.
    const auto picture = preview_picture(steps, d);
    // The text has the full width until something takes the left half: a picture, or the name in
    // large letters. A picture without any text beside it gets the whole box.
    float text_left = inner.min.x;
    if (picture) {
        const qt::Rect left = text.empty() ? inner : qt::Rect{inner.min, {mid - 6, inner.max.y}};
        fill_sign::paint_saved(p, left, *picture, fill_sign::window_items(ui.ctx()).previews.sign_dialog,
                               "sign-graphic");
        if (!text.empty()) text_left = mid + 6;
    } else if (d.show_name) {
        paint_wrapped(ui, name, font_of(22), qt::Color::black(), inner.min.x, inner.min.y, inner.max.y,
                      mid - 6 - inner.min.x);
        text_left = mid + 6;
    }
    // 5.
    paint_wrapped(ui, text, font_of(11), qt::Color::rgb(0x20, 0x20, 0x20), text_left, inner.min.y, inner.max.y,
                  inner.max.x - text_left);
    ui.add_space(6);
    // 6.
    if (english && d.show_labels) {
        widgets::wrapped_text(ui, i18n::t("The labels are in English: the signature's font can't draw them in this language."),
                              font_of(ui.style().body_size), t.text_muted.color(), false);
    }
    // 7.
    ui.horizontal([&](qt::Ui& r) {
        r.set_spacing({10, 0});
        (void)widgets::check_box(r, d.show_name, i18n::t("Name"));
        (void)widgets::check_box(r, d.show_date, i18n::t("Date"));
        (void)widgets::check_box(r, d.show_reason, i18n::t("Reason"));
        (void)widgets::check_box(r, d.show_location, i18n::t("Location"));
        (void)widgets::check_box(r, d.show_subject, i18n::t("Distinguished name"));
        (void)widgets::check_box(r, d.show_labels, i18n::t("Labels"));
    });
    ui.add_space(4);
    // 8.
    ui.horizontal([&](qt::Ui& r) {
        r.set_spacing({10, 0});
        r.label(i18n::t("Graphic"));
        if (widgets::radio(r, d.graphic.kind == SignGraphic::Kind::Name, i18n::t("Signer's name")).clicked()) {
            // Choosing another graphic clears the error, which may have been about the earlier
            // one.
            d.graphic = SignGraphic::name();
            d.error.reset();
        }
        // Asked anew in each frame, so the choice becomes available as soon as there is a saved
        // signature and is greyed again when there is none.
        r.add_enabled_ui(steps.saved_signature().has_value(), [&](qt::Ui& in) {
            const qt::Response rr = widgets::radio(in, d.graphic.kind == SignGraphic::Kind::FillSign,
                                                   i18n::t("Fill & Sign signature"));
            if (rr.clicked() && rr.enabled) {
                d.graphic = SignGraphic::fill_sign();
                d.error.reset();
            }
        });
        r.add_enabled_ui(d.image.has_value(), [&](qt::Ui& in) {
            const qt::Response rr = widgets::radio(in, d.graphic.kind == SignGraphic::Kind::Image, i18n::t("Image"));
            // The image is tested once more, so that the dereference below rests on its own check
            // and not only on the button being enabled.
            if (rr.clicked() && rr.enabled && d.image) {
                d.graphic = SignGraphic::of_image(*d.image);
                d.error.reset();
            }
        });
        if (widgets::pill_button_marked(r, i18n::t("Choose image\u2026"), false, false).clicked()) choose_image = true;
    });
    ui.add_space(8);
}

}  // namespace

// Takes an English text and translates it, so it suits fixed headings only. sign_as has a name in
// its heading and draws the same layout itself.
void title(qt::Ui& ui, std::string_view text) {
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    widgets::wrapped_text(ui, i18n::t(text), font_of(18, "semibold"), t.text.color(), false);
    ui.add_space(4);
    ui.separator();
    ui.add_space(8);
}

void error(qt::Ui& ui, const std::optional<std::string>& message) {
    // A missing message takes no space, so the buttons below move down only when there is
    // something to read.
    if (!message || message->empty()) return;
    // Translated when it is drawn, so the draft holds the text as it was reported and a change of
    // language needs no update.
    widgets::wrapped_text(ui, i18n::t(*message), font_of(ui.style().body_size), kErrorRed, false);
    ui.add_space(4);
}

// Returns true when Cancel was clicked. Removing an entry and going on to the next page are noted
// in locals and carried out after the last widget, so the list and the indexes into it agree
// through the whole frame.
bool choose(qt::Ui& ui, SignSteps& steps, const theme::Tokens& t) {
    // Not checked for null: body calls a page only when there is a draft, and holds on to it until
    // the frame ends.
    SignDraft& d = *steps.draft();
    const std::vector<DigitalIdEntry> ids = steps.digital_ids();
    // 1, 2.
    title(ui, "Sign with a Digital ID");
    ui.label(i18n::t("Choose the digital ID that you want to use for signing:"));
    ui.add_space(6);
    // 3.
    bool go_on = false;
    qt::ScrollOptions scroll;
    scroll.id = ui.make_id("digital-ids");
    scroll.max_height = kListHeight;
    qt::scroll_area(ui, scroll, [&](qt::Ui& inner) {
        if (ids.empty()) {
            inner.label_sized(i18n::t("No digital IDs yet."), inner.style().body_size, t.text_muted.color());
            return;
        }
        // `i` is what the draft stores as the chosen ID, so it has to be the position in the list
        // of the steps. Rows may not be filtered or sorted here alone.
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (id_row(inner, t, d, i, ids[i])) go_on = true;
        }
    });
    // A key store that can't be read doesn't block the page, since IDs from files work without it.
    // That is why this is a muted note and not the red error line.
    if (d.key_store_down) {
        ui.add_space(4);
        ui.label_sized(i18n::t(kKeyStoreDown), ui.style().body_size, t.text_muted.color());
    }
    ui.add_space(8);
    // 4.
    std::optional<std::size_t> remove;
    // The index was stored in an earlier frame and the list may have become shorter since, so it
    // is checked before it is used.
    if (d.confirm_remove && *d.confirm_remove < ids.size()) {
        // Copied before the buttons are drawn, because Cancel empties the optional that it came
        // from.
        const std::size_t at = *d.confirm_remove;
        widgets::wrapped_text(
            ui, i18n::fmt(i18n::t("Remove \"{name}\" from this list? The file itself is not deleted."), {{"name", ids[at].name}}),
            font_of(ui.style().body_size), t.text.color(), false);
        ui.add_space(4);
        ui.horizontal([&](qt::Ui& r) {
            r.set_spacing({8, 0});
            if (pill(r, "Remove", true)) remove = at;
            if (pill(r, "Cancel", false)) d.confirm_remove.reset();
        });
        ui.add_space(8);
    }
    // 5.
    bool close = false;
    button_row(
        ui,
        [&](qt::Ui& r) {
            if (pill(r, "Configure New Digital ID", false)) {
                d.step = SignStep::Configure;
                d.error.reset();
            }
            // The button is gone while the question is open, so there is one question at a time.
            // Otherwise it needs a selection that still lies within the list.
            if (!d.confirm_remove) {
                if (pill(r, "Remove", false, d.id && *d.id < ids.size())) d.confirm_remove = d.id;
            }
        },
        [&](qt::Ui& r) {
            if (pill(r, "Continue", true, d.id.has_value())) go_on = true;
            if (pill(r, "Cancel", false)) close = true;
        });
    // A double click and the Continue button both arrive here. The old error belongs to the
    // earlier page and is cleared with the change of step.
    if (go_on && d.id) {
        d.step = SignStep::SignAs;
        d.error.reset();
    }
    // After the page: the removal mends the draft's indexes.
    if (remove) (void)steps.remove_digital_id(*remove);
    return close;
}

// Covers both ways to get an ID, opening a file or creating one, and returns true on Cancel. The
// click on the main button is only noted while drawing; the job is started once the page is
// complete.
bool configure(qt::Ui& ui, SignSteps& steps, const theme::Tokens& t) {
    SignDraft& d = *steps.draft();
    NewIdDraft& n = d.new_id;
    // Read once, so that the form and the buttons agree within a frame. A running job disables all
    // but Cancel.
    const bool busy = steps.working();
    bool close = false, browse = false, act = false;
    // 1.
    title(ui, "Configure a Digital ID for Signing");
    ui.add_enabled_ui(!busy, [&](qt::Ui& form) {
        // 2.
        if (widgets::radio(form, !n.create_new, i18n::t("Use a Digital ID from a file")).clicked()) n.create_new = false;
        if (widgets::radio(form, n.create_new,
                           i18n::t("Create a new Digital ID (self-signed, saved to a password-protected file)"))
                .clicked()) {
            n.create_new = true;
        }
        form.add_space(8);
        if (n.create_new) {
            // 3.
            form.push_id("new-id", [&](qt::Ui& g) {
                Grid grid(g, {"Name", "Organizational Unit", "Organization Name", "Email Address", "Country/Region",
                              "Key Algorithm", "Password", "Confirm Password"});
                grid.row("Name", [&](qt::Ui& r) { (void)field(r, "name", "Name", n.name, 260); });
                grid.row("Organizational Unit",
                         [&](qt::Ui& r) { (void)field(r, "org_unit", "Organizational Unit", n.org_unit, 260); });
                grid.row("Organization Name",
                         [&](qt::Ui& r) { (void)field(r, "organization", "Organization Name", n.organization, 260); });
                grid.row("Email Address", [&](qt::Ui& r) { (void)field(r, "email", "Email Address", n.email, 260); });
                // At most two characters, the length of an X.509 country name. The limit only
                // stops further typing: a single letter is not refused on this page.
                grid.row("Country/Region", [&](qt::Ui& r) {
                    (void)field(r, "country", "Country/Region", n.country, 60, false, 2, "US");
                });
                grid.row("Key Algorithm", [&](qt::Ui& r) {
                    // The choice is noted inside the list and applied once the list has been
                    // drawn, so the box's text and the entries don't change halfway through.
                    std::optional<std::size_t> chosen;
                    const auto shown = ComboBox::with("key", "")
                                           .selected_text(key_choice(n.key).label)
                                           .width(260)
                                           .close_behavior(CloseBehavior::ClickOutside)
                                           .show_ui(r, [&](qt::Ui& list) {
                                               for (std::size_t i = 0; i < kKeyChoices.size(); ++i) {
                                                   // The stored choice is a position in kKeyChoices,
                                                   // and make_key later turns it back into a name. The
                                                   // labels are shown without translation.
                                                   if (list.button(kKeyChoices[i].label).clicked()) chosen = i;
                                               }
                                           });
                    // The row's label names the box for assistive tools and the control channel.
                    if (qt::AccessNode* a = r.ctx().access().get_mut(shown.response.id))
                        a->label = i18n::t("Key Algorithm");
                    if (chosen) {
                        n.key = *chosen;
                        // The list closes by itself only on a click outside it, so after a choice
                        // it has to be closed here.
                        r.ctx().close_all_popups();
                    }
                });
                grid.row("Password", [&](qt::Ui& r) { (void)field(r, "password", "Password", n.password, 200, true); });
                grid.row("Confirm Password",
                         [&](qt::Ui& r) { (void)field(r, "confirm", "Confirm Password", n.confirm, 200, true); });
            });
            widgets::wrapped_text(
                form,
                i18n::t("Valid for 5 years, for digital signatures. Self-signed IDs are usually not trusted by others."),
                font_of(form.style().body_size), t.text_muted.color(), false);
        } else {
            // 4.
            form.push_id("id-file", [&](qt::Ui& g) {
                Grid grid(g, {"File (.p12, .pfx)", "Password"});
                grid.row("File (.p12, .pfx)", [&](qt::Ui& r) {
                    (void)field(r, "file", "File (.p12, .pfx)", n.file, 220);
                    // Only noted here, inside the form; the request for a file goes out after the
                    // buttons have been drawn.
                    if (widgets::pill_button_marked(r, i18n::t("Browse\u2026"), false, false).clicked()) browse = true;
                });
                grid.row("Password", [&](qt::Ui& r) {
                    const auto out = field(r, "file_password", "Password", n.file_password, 200, true);
                    (void)out;
                });
            });
        }
    });
    // 5.
    ui.add_space(6);
    status_line(ui, steps, d);
    // 6.
    button_row(
        ui,
        [&](qt::Ui& r) {
            // Without any ID there is no list worth going back to. The `&&` then skips the call
            // altogether, so the button is left out and not merely greyed.
            if (!steps.digital_ids().empty() && pill(r, "Back", false, !busy)) {
                d.step = SignStep::Choose;
                d.error.reset();
            }
        },
        [&](qt::Ui& r) {
            if (pill(r, n.create_new ? "Save" : "Continue", true, !busy)) act = true;
            if (pill(r, "Cancel", false)) close = true;
        });
    // 7.
    if (browse) steps.request_id_file();
    // 8.
    if (act) {
        // The label of the button follows the same flag, so "Save" leads to the first branch and
        // "Continue" to the second.
        if (n.create_new) {
            steps.save_new_id();
        } else {
            steps.add_id_file();
        }
    }
    return close;
}

bool sign_as(qt::Ui& ui, SignSteps& steps, const theme::Tokens& t) {
    SignDraft& d = *steps.draft();
    // 1.
    const std::vector<DigitalIdEntry> ids = steps.digital_ids();
    // The list may have changed since the ID was chosen. The page then draws nothing and sets the
    // step back; body notices the change and asks for another frame, which shows the list.
    if (!d.id || *d.id >= ids.size()) {
        d.step = SignStep::Choose;
        return false;
    }
    // Refers into the local list above, which therefore has to live until the end of the function.
    const std::string& name = ids[*d.id].name;
    const bool busy = steps.working();
    bool close = false, sign_now = false, choose_image = false;
    // 2.
    const std::string verb(i18n::t(d.certify ? "Certify" : "Sign"));
    // The verb is translated first and then placed in a translated sentence, giving for example:
    // Sign as "Ann".
    const std::string heading = i18n::fmt(i18n::t("{verb} as \"{name}\""), {{"verb", verb}, {"name", name}});
    {
        widgets::wrapped_text(ui, heading, font_of(18, "semibold"), t.text.color(), false);
        ui.add_space(4);
        ui.separator();
        ui.add_space(8);
    }
    ui.add_enabled_ui(!busy, [&](qt::Ui& form) {
        // 3.
        if (d.visible()) {
            appearance(form, steps, d, t, name, choose_image);
        } else {
            form.label_sized(i18n::t("The signature will be invisible."), form.style().body_size, t.text_muted.color());
            form.add_space(8);
        }
        // 4.
        Grid grid(form, d.certify ? std::initializer_list<std::string_view>{"Permitted actions after certifying",
                                                                            "Reason", "Location", "Digital ID password"}
                                  : std::initializer_list<std::string_view>{"Reason", "Location", "Digital ID password"});
        // The permission is asked for only when certifying, and the label is in the Grid's list
        // only then, so that an ordinary signature doesn't get a column as wide as this long text.
        if (d.certify) {
            grid.row("Permitted actions after certifying", [&](qt::Ui& r) {
                // 1 shows the first text and 3 the last; 2, and any other value, shows the middle
                // one.
                const std::size_t shown = d.docmdp == 1 ? 0 : d.docmdp == 3 ? 2 : 1;
                std::optional<std::size_t> chosen;
                (void)ComboBox::with("docmdp", "")
                    .selected_text(i18n::t(kPermissions[shown]))
                    .width(300)
                    .close_behavior(CloseBehavior::ClickOutside)
                    .show_ui(r, [&](qt::Ui& list) {
                        for (std::size_t i = 0; i < kPermissions.size(); ++i) {
                            if (list.button(i18n::t(kPermissions[i])).clicked()) chosen = i;
                        }
                    });
                if (chosen) {
                    // The position turns back into the DocMDP value: the third text, at position
                    // 2, stores 3.
                    d.docmdp = static_cast<std::uint8_t>(*chosen + 1);
                    r.ctx().close_all_popups();
                }
            });
        }
        grid.row("Reason", [&](qt::Ui& r) { (void)field(r, "reason", "Reason", d.reason, 300, false, 0, "Optional"); });
        grid.row("Location",
                 [&](qt::Ui& r) { (void)field(r, "location", "Location", d.location, 300, false, 0, "Optional"); });
        grid.row("Digital ID password", [&](qt::Ui& r) {
            const auto out = field(r, "password", "Digital ID password", d.password, 200, true);
            // Enter in the field signs, as the button does (the field may give up its focus
            // to the key, or keep it).
            if (out.response.lost_focus() || out.response.has_focus) {
                // Looks through this frame's key events for a press of Enter; the release is
                // ignored. It only raises the flag, so Enter and a click on Sign in the same frame
                // start one signing, and none starts while a job is running.
                for (const qt::Event& e : r.ctx().input().raw_events()) {
                    const auto* k = std::get_if<qt::event::KeyChanged>(&e);
                    if (k && k->pressed && k->key == qt::Key::Enter) sign_now = true;
                }
            }
        });
    });
    // 5.
    status_line(ui, steps, d);
    // 6.
    button_row(
        ui,
        [&](qt::Ui& r) {
            // Going back keeps the chosen ID and the typed reason and location in the draft; only
            // the error is cleared.
            if (pill(r, "Back", false, !busy)) {
                d.step = SignStep::Choose;
                d.error.reset();
            }
        },
        [&](qt::Ui& r) {
            if (pill(r, "Sign", true, !busy)) sign_now = true;
            if (pill(r, "Cancel", false)) close = true;
        });
    // 7.
    if (choose_image) steps.request_image();
    // 8.
    if (sign_now && !busy) steps.sign();
    return close;
}

// Draws the page of the current step and turns its outcome into `pending`. The result is false on
// both ways out; closing is reported through pending.close alone. The draft at the end is compared
// with the held one by pointer, so a draft that was dropped or replaced closes the dialog even
// without Cancel.
bool body(qt::Ui& ui, SignSteps& steps, dialogs::Pending& pending) {
    // Held for the frame: an action may drop the application's draft while a page draws.
    const std::shared_ptr<SignDraft> held = steps.draft();
    // Without a draft there is nothing to show, so the dialog is asked to close.
    if (!held) {
        pending.close = true;
        return false;
    }
    const theme::Tokens t = theme::Tokens::get(ui.ctx());
    bool close = false;
    // Remembered because a page may change the step while it draws; comparing afterwards tells
    // whether another page is due.
    const SignStep before = held->step;
    switch (held->step) {
        case SignStep::SignAs: close = sign_as(ui, steps, t); break;
        case SignStep::Configure: close = configure(ui, steps, t); break;
        case SignStep::Choose: close = choose(ui, steps, t); break;
    }
    // The new page is drawn by the next frame, which nothing else may ask for soon.
    if (held->step != before) ui.ctx().request_repaint();
    // Closed by Cancel, or the Sign action handed over to the save dialog.
    if (close || steps.draft() != held) pending.close = true;
    return false;
}

// Returns the labels and a flag that is true when English stands in for the language asked for. It
// is all or nothing: one label without a translation, or one that can't be drawn, brings back the
// whole English set, so a signature never mixes two languages.
std::pair<quorvant_sign::AppearanceLabels, bool> appearance_labels(std::string_view language) {
    // 1.
    const quorvant_sign::AppearanceLabels english = quorvant_sign::AppearanceLabels::defaults();
    // A tag that isn't recognised is treated as the default language.
    const i18n::Lang lang = i18n::lang_from_tag(language).value_or(i18n::Lang{});
    // 2.
    if (lang.tag() == "en") return {english, false};
    // 3.
    if (lang.rtl()) return {english, true};
    // Read from the language's own catalog and not through i18n::t, because a missing entry has to
    // be noticed here.
    const i18n::Catalog& catalog = lang->catalog();
    // Starts as the English set, so each label serves as its own key in the loop and is then
    // overwritten with its translation.
    quorvant_sign::AppearanceLabels out = english;
    for (std::string* label : {&out.signed_by, &out.distinguished_name, &out.reason, &out.location, &out.date}) {
        auto translated = catalog.plain(*label);
        if (!translated) return {english, true};
        *label = std::string(*translated);
    }
    // 4.
    if (out.first_undrawable()) return {english, true};
    return {out, false};
}

}  // namespace quorvant_ui::tools::sign_ui::dialog
