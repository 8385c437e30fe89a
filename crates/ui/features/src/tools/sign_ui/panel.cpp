// The Signatures pane: one row per signature field, signed ones first by revision, each with its
// status icon and title; an expanded row shows the verdict's sentences, the signature's details
// and its actions. Nothing is kept here but the application's list of expanded rows.

#include "quorvant_ui/tools/sign_ui/panel.hpp"

#include <algorithm>
#include <numeric>

#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::sign_ui::panel {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_sign::SignatureInfo;
using quorvant_sign::SignatureStatus;

// The chevron's size is also the height of the status icon's cell, so both take 20 in the row
// while the icon itself is drawn at 16.
constexpr float kChevron = 20, kStatusIcon = 16;
constexpr float kBodyLeft = 44, kBodyRight = 4, kBodyTop = 2, kBodyBottom = 8;

qt::Color colour_of(const Look& l) { return qt::Color::rgb(l.rgb[0], l.rgb[1], l.rgb[2]); }

// Has the plain function shape that signed_body needs to hand it over as a Translator.
std::string translated(std::string_view english) { return std::string(i18n::t(english)); }

// A template with positional "{}" places, filled in order; a place without a value stays.
std::string positional(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    auto next = values.begin();
    // Each turn moves the text before a place and one value to `out`, then cuts both off `text`.
    // The search therefore never looks inside a value: a reason typed as "{}" is shown as typed.
    // "{}: {}" with "Reason" and "Approved" gives "Reason: Approved". Values left over are
    // ignored.
    while (true) {
        const auto at = text.find("{}");
        if (at == std::string_view::npos || next == values.end()) break;
        out.append(text.substr(0, at)).append(*next++);
        text.remove_prefix(at + 2);
    }
    return out.append(text);
}

// A label that takes clicks, drawn at its measured size; true when clicked.
bool click_label(qt::Ui& ui, qt::Id id, std::string_view text, const qt::LabelFont& font,
                 qt::Color colour, qt::Role role) {
    // Kept at 1 or more even when the row is full. The same width goes to the measuring and to the
    // painting, so the lines break alike and the clickable area fits the text that is drawn.
    const float room = std::max(1.0f, ui.available_size().x);
    const qt::Vec2 size = ui.ctx().labels().measure(text, font, room);
    const qt::Response r = ui.allocate_with_id(id, {std::min(size.x, room), size.y}, qt::Sense::clicks());
    ui.ctx().labels().paint(ui.painter(), r.rect.min, text, font, colour, room);
    ui.access_node(r, role, text);
    if (r.hovered) ui.ctx().set_cursor(qt::CursorIcon::PointingHand);
    return r.clicked() && r.enabled;
}

void detail_row(qt::Ui& ui, std::string_view english, std::string_view value,
                const theme::Tokens& tokens) {
    // Only the label is looked up in the catalog; the value comes from the document or its
    // certificate and is shown as it is. The template is translated too, so a language can
    // punctuate it in its own way.
    widgets::wrapped_text(ui, positional(i18n::t("{}: {}"), {i18n::t(english), value}),
                          qt::LabelFont{11.5f}, tokens.text.color(), false);
}

std::string time_text(const quorvant_sign::der::Time& t) { return t.to_string(); }

// `action` is written only on a click. Without one it keeps what the header or an earlier row put
// there, so it must not be reset here.
void signed_body(qt::Ui& ui, const SignatureInfo& s, const theme::Tokens& tokens,
                 std::optional<PanelAction>& action) {
    // 1. The verdict's headline.
    std::string_view headline = "Signature validity is UNKNOWN:";
    // The unknown headline is the starting value, so a status that is neither Valid nor Invalid
    // reads as unknown. look draws the same line with its icon.
    if (s.status == SignatureStatus::Valid) headline = "Signature is valid:";
    if (s.status == SignatureStatus::Invalid) headline = "Signature is INVALID:";
    widgets::wrapped_text(ui, i18n::t(headline), widgets::kit::font("semibold", 12),
                          tokens.text.color(), false);
    // 2. Its sentences, in the interface language.
    const quorvant_sign::pdf::types::Translator tr = translated;
    // Each detail builds its own sentence through the translator; this loop adds only the bullet,
    // whose template is translated as well.
    for (const auto& d : s.details) {
        widgets::wrapped_text(ui, positional(i18n::t("• {}"), {d.said(tr)}), qt::LabelFont{11.5f},
                              tokens.text_muted.color(), false);
    }
    ui.add_space(4);
    // 3, 4. The details present.
    widgets::wrapped_text(ui, i18n::t("Signature Details"), widgets::kit::font("semibold", 12),
                          tokens.text.color(), false);
    // An entry that the signature doesn't carry gets no row at all, rather than a label with
    // nothing after it.
    if (s.reason) detail_row(ui, "Reason", *s.reason, tokens);
    if (s.location) detail_row(ui, "Location", *s.location, tokens);
    if (s.date) detail_row(ui, "Signing time", quorvant_sign::pdf::appearance::display_date(*s.date), tokens);
    if (s.algorithm) detail_row(ui, "Algorithm", *s.algorithm, tokens);
    if (s.signer) {
        detail_row(ui, "Signer", s.signer->subject.display(), tokens);
        detail_row(ui, "Issued by", s.signer->issuer.display(), tokens);
        const std::string from = time_text(s.signer->not_before), to = time_text(s.signer->not_after);
        detail_row(ui, "Valid", positional(i18n::t("{} to {}"), {from, to}), tokens);
    }
    // 5. The field, a link to its page when it has one.
    if (s.page) {
        // Pages are counted from 0 inside and from 1 for the reader: page 0 is shown as "page 1",
        // while GoToPage below gets the 0.
        const std::string p = std::to_string(*s.page + 1);
        const std::string link = i18n::fmt(i18n::t("Field: {field} on page {p}"),
                                           {{"field", s.field_name}, {"p", p}});
        if (click_label(ui, ui.make_id("field-link"), link, qt::LabelFont{11.5f},
                        tokens.accent_strong.color(), qt::Role::Link)) {
            action.emplace(PanelAction{PanelAction::GoToPage{*s.page}});
        }
    } else {
        detail_row(ui, "Field", s.field_name, tokens);
    }
    ui.add_space(4);
    // 6. The actions, in rows that wrap at the body's width.
    struct Button {
        std::string_view english;
        PanelAction action;
    };
    std::vector<Button> buttons;
    // Offered only while the verdict is Unknown and there is a certificate to trust; a Valid or
    // Invalid signature has no such button.
    if (s.signer && s.status == SignatureStatus::Unknown) {
        buttons.push_back({"Add to trusted certificates", PanelAction{PanelAction::Trust{*s.signer}}});
    }
    // This one needs no certificate, so the list is never empty for a signed field, even when the
    // signer couldn't be told.
    buttons.push_back({"View signed version",
                       PanelAction{PanelAction::ViewSignedVersion{s.signed_length, s.revision}}});
    if (s.signer) {
        buttons.push_back({"Show certificate…", PanelAction{PanelAction::ShowCertificates{shown_chain(s)}}});
        buttons.push_back({"Export certificate…", PanelAction{PanelAction::Export{*s.signer}}});
    }
    const float room = std::max(1.0f, ui.available_size().x);
    // The width of a button is reckoned as its text plus the padding on both sides. It has to
    // agree with the font and padding that row.button uses, or the rows would break in the wrong
    // places.
    const float pad = 2 * ui.style().spacing.button_padding.x, gap = 6;
    qt::LabelFont button_font;
    button_font.size = ui.style().body_size;
    std::size_t next = 0;
    // Fills rows greedily. With room for 300 and widths of 180, 100 and 130, the first two take
    // 180 + 6 + 100 = 286; the third would make 422 and starts a new row.
    while (next < buttons.size()) {
        std::size_t end = next;
        float used = 0;
        while (end < buttons.size()) {
            const float w = ui.ctx().labels().measure(i18n::t(buttons[end].english), button_font, 0).x + pad;
            // The test `end > next` lets the first button of a row in however wide it is. Without
            // it, a button wider than the pane would leave `end` at `next` and the outer loop
            // would never finish.
            if (end > next && used + gap + w > room) break;
            used += (end > next ? gap : 0) + w;
            ++end;
        }
        ui.horizontal([&](qt::Ui& row) {
            row.set_spacing({gap, 0});
            for (std::size_t i = next; i < end; ++i) {
                if (row.button(i18n::t(buttons[i].english)).clicked()) action = buttons[i].action;
            }
        });
        next = end;
    }
}

// The body inside its frame: indented on the left, a little on the right, spaced above and below.
void body(qt::Ui& ui, const SignatureInfo& s, const theme::Tokens& tokens,
          std::optional<PanelAction>& action) {
    const qt::Vec2 at = ui.cursor();
    // In a pane whose right edge is at 300 and with the cursor at 0, the body runs from 44 to 296.
    // In a very narrow pane the rectangle below still keeps a width of 1 and doesn't turn inside
    // out.
    const float right = ui.max_rect().max.x - kBodyRight;
    const qt::Rect inner{{at.x + kBodyLeft, at.y + kBodyTop},
                         {std::max(at.x + kBodyLeft + 1, right), at.y + kBodyTop + 100000}};
    // The child gets a height far beyond any need, because the body's height is known only once it
    // has been drawn.
    qt::Ui child = ui.child_ui(inner, qt::Flow::TopDown, ui.make_id("body"));
    if (!s.is_signed) {
        if (widgets::pill_button_marked(child, i18n::t("Sign this field…"), true, false).clicked()) {
            action = PanelAction{PanelAction::SignField{s.field_name}};
        }
    } else {
        signed_body(child, s, tokens, action);
    }
    // What the child really used is read back, and the parent's cursor is moved past it together
    // with the bottom margin. The next row relies on this to start below the body.
    const qt::Rect used = child.min_rect();
    const float bottom = std::max(used.max.y, inner.min.y) + kBodyBottom;
    ui.advance(qt::Rect{at, {ui.max_rect().max.x, bottom}});
}

void no_signatures(qt::Ui& ui, const theme::Tokens& tokens) {
    ui.add_space(24);
    ui.vertical([&](qt::Ui& col) {
        const float w = col.available_size().x;
        const qt::Rect r = col.allocate_space({w, 36});
        // Centred by hand: half of the icon's 36 is taken from the middle of the row.
        widgets::icons::paint(col, qt::Rect::from_min_size({r.center().x - 18, r.min.y}, {36, 36}),
                              "signature", tokens.icon.color(), 36);
        col.add_space(8);
        const std::string_view text = i18n::t("This document has no signatures.");
        const qt::LabelFont font;
        // Capped at the column's width, so a long translation starts at the left edge and not
        // outside it. In a column 200 wide, a text of 160 starts at 100 - 80 = 20.
        const float tw = std::min(widgets::text_width(col.ctx(), text, font), w);
        const qt::Rect band = col.allocate_space({w, 18});
        col.put(qt::Rect::from_min_size({band.center().x - tw / 2, band.min.y}, {tw, 18}),
                [&](qt::Ui& u) { u.label_sized(text, u.style().body_size, tokens.text_muted.color()); });
    });
}

}  // namespace

Look look(const SignatureInfo& s) {
    // Tested before the status, which says nothing about a field that hasn't been signed.
    if (!s.is_signed) return {"pen-line", {128, 128, 128}};
    switch (s.status) {
    case SignatureStatus::Valid: return {"circle-check", {45, 157, 120}};
    case SignatureStatus::Invalid: return {"circle-x", {215, 55, 63}};
    case SignatureStatus::Unknown: break;
    }
    return {"triangle-alert", {230, 134, 25}};
}

std::string title(const SignatureInfo& s) {
    if (!s.is_signed) {
        return i18n::fmt(i18n::t("Unsigned signature field: {name}"), {{"name", s.field_name}});
    }
    const std::string rev = std::to_string(s.revision);
    if (!s.signer_name) {
        // Whole sentences are chosen, not put together from words, so that each can be translated
        // as one. A certifying signature differs from an ordinary one only in this text.
        return i18n::fmt(i18n::t(s.certifies ? "Rev. {rev}: Certified by an unknown signer"
                                             : "Rev. {rev}: Signed by an unknown signer"),
                         {{"rev", rev}});
    }
    return i18n::fmt(i18n::t(s.certifies ? "Rev. {rev}: Certified by {name}" : "Rev. {rev}: Signed by {name}"),
                     {{"rev", rev}, {"name", *s.signer_name}});
}

// Returns positions in `list`, not a sorted copy, so a row can still be traced to its entry. For
// an unsigned field followed by signed ones of revisions 2 and 1, the result is 2, 1, 0.
std::vector<std::size_t> row_order(std::span<const SignatureInfo> list) {
    std::vector<std::size_t> order(list.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // false sorts before true, so the negated flag puts signed fields first, and the revision
        // decides among them. The stable sort keeps the document's listing order where both are
        // equal.
        const auto ka = std::pair(!list[a].is_signed, list[a].revision);
        const auto kb = std::pair(!list[b].is_signed, list[b].revision);
        return ka < kb;
    });
    return order;
}

void toggle(std::vector<std::string>& expanded, const std::string& field) {
    if (std::find(expanded.begin(), expanded.end(), field) != expanded.end()) {
        // Takes out every copy of the name, so a doubled entry can't keep the row open after a
        // click.
        std::erase(expanded, field);
    } else {
        expanded.push_back(field);
    }
}

// The signer's certificate comes first and the rest follow in the order of the chain. Chains that
// contain the signer too would show it twice, so entries with the same DER bytes are left out:
// signer, CA stays signer, CA.
std::vector<Certificate> shown_chain(const SignatureInfo& s) {
    std::vector<Certificate> out;
    if (!s.signer) return out;
    out.push_back(*s.signer);
    for (const auto& c : s.chain) {
        if (c.der != s.signer->der) out.push_back(c);
    }
    return out;
}

// `slot` is overwritten on both ways out, so an action of an earlier frame can't linger in it. A
// null list and an empty one are treated alike.
void panel(qt::Ui& ui, const std::vector<SignatureInfo>* list, std::vector<std::string>& expanded,
           const theme::Tokens& tokens, std::optional<PanelAction>& slot, bool checking) {
    std::optional<PanelAction> action;
    const std::string_view checking_text = i18n::t("checking…");
    // 1. The header row.
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("Validate all"), false, false).clicked()) {
            action = PanelAction{PanelAction::ValidateAll{}};
        }
        if (checking) {
            row.add_space(8);
            row.label_sized(checking_text, row.style().body_size, tokens.text_muted.color());
        }
    });
    ui.add_space(6);
    // 2. No signature fields.
    if (!list || list->empty()) {
        no_signatures(ui, tokens);
        // The button of the header row may have been clicked above, so its action is handed over
        // on this way out as well.
        slot = std::move(action);
        return;
    }
    // 3. The rows; each body follows the list as the frame found it.
    const std::vector<std::string> open_at_start = expanded;
    const qt::LabelFont title_font = widgets::kit::font("semibold", 12.5f);
    for (const std::size_t i : row_order(*list)) {
        const SignatureInfo& s = (*list)[i];
        // Looked up in the copy, so a click made in this frame opens or closes the body from the
        // next one, and fields that share a name look the same down the whole list.
        const bool open = std::find(open_at_start.begin(), open_at_start.end(), s.field_name) !=
                          open_at_start.end();
        const Look l = look(s);
        const std::string text = title(s);
        // The widget ids come from the position in the list and not from the field's name, which
        // keeps two fields of the same name apart.
        ui.push_id(std::to_string(i), [&](qt::Ui& item) {
            bool clicked = false;
            item.horizontal([&](qt::Ui& row) {
                row.set_spacing({6, 0});
                // `|=` evaluates its right side even when `clicked` is already true. A
                // short-circuiting "or" would leave the title undrawn in the frame in which the
                // chevron was clicked.
                clicked |= widgets::icons::button(row, open ? "chevron-down" : "chevron-right", false,
                                                  i18n::t(open ? "Collapse" : "Expand"), kChevron)
                               .clicked();
                const qt::Rect icon = row.allocate_space({kStatusIcon, kChevron});
                widgets::icons::paint(row, icon, l.icon, colour_of(l), kStatusIcon);
                // A verdict of the earlier state is greyed until the listing of this one ends.
                const bool stale = checking && s.is_signed;
                clicked |= click_label(row, row.make_id("title"), text, title_font,
                                       stale ? tokens.text_muted.color() : tokens.text.color(),
                                       qt::Role::Button);
            });
            // The chevron and the title do the same thing, so either click ends up here and the
            // row is toggled once.
            if (clicked) toggle(expanded, s.field_name);
            if (open) body(item, s, tokens, action);
            item.add_space(4);
        });
    }
    // 5. The frame's action, or nothing.
    slot = std::move(action);
}

}  // namespace quorvant_ui::tools::sign_ui::panel
