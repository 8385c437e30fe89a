// The composer's contents: the header, the text field with its hint, and the Post and Cancel
// row. Placing it over the page and turning a post into an edit is the floating layer's
// business (tools/page/column_overlays.cpp).

#include "quorvant_ui/tools/comments/composer.hpp"

#include <algorithm>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/input.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace quorvant_ui::tools::comments::composer {

namespace tk = quorvant_toolkit;
using Kind = canvas::Composer::Kind;

namespace {

constexpr float kAuthorSize = 13;
constexpr float kTitleSize = 11.5f;
constexpr int kRows = 4;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_submit(const tk::Event& e, bool enter_submits) {
    const auto* k = std::get_if<tk::event::KeyChanged>(&e);
    if (!k || !k->pressed || k->key != tk::Key::Enter) return false;
    const tk::Modifiers& m = k->modifiers;
    if (m.alt || m.shift) return false;
    const bool command = m.ctrl || m.command || m.mac_cmd;
    return command || (enter_submits && !m.any());
}

}  // namespace

bool submit_key(tk::Context& ctx, tk::Id field, bool enter_submits) {
    if (!ctx.has_focus(field)) return false;
    const auto taken = ctx.input().consume_if(
        [&](const tk::Event& e) { return is_submit(e, enter_submits); });
    return taken > 0;
}

std::string_view hint(const canvas::Composer& c) {
    switch (c.kind) {
    case Kind::StickyNote: return "Add a comment";
    case Kind::TextBox: return "Type text";
    case Kind::Callout: return "Type text";
    case Kind::InsertedText: return "Text to insert";
    case Kind::ReplaceText: return "Replacement text";
    case Kind::EditComment: return "Add a comment";
    }
    return "";
}

bool can_post(const canvas::Composer& c) {
    return c.kind == Kind::EditComment || std::any_of(c.text.begin(), c.text.end(), [](char ch) {
               return !is_space(ch);
           });
}

Outcome show(tk::Ui& ui, const CommentPrefs& prefs, std::string_view title, canvas::Composer& c) {
    tk::Context& ctx = ui.ctx();
    Outcome out;
    const auto& visuals = ui.style().visuals;

    // Header: the author, then the kind's title in a muted colour.
    ui.horizontal([&](tk::Ui& row) {
        const tk::LabelFont author{kAuthorSize, {}, true};
        const tk::Vec2 size = ctx.labels().measure(prefs.author, author, 0);
        const float title_width =
            ctx.labels().measure(i18n::t(title), {kTitleSize, {}, false}, 0).x;
        const float room = std::max(0.0f, kWidth - 8 - title_width);
        const tk::Rect r = row.allocate_space({std::min(size.x, room), size.y});
        const tk::Painter clipped = row.painter().with_clip(r);
        ctx.labels().paint(clipped, r.min, prefs.author, author, visuals.text, 0);
        tk::AccessNode n;
        n.id = row.make_id("author");
        n.parent = row.access_parent();
        n.role = tk::Role::Label;
        n.label = prefs.author;
        n.bounds = r;
        ctx.access().add(std::move(n));
        row.label_sized(i18n::t(title), kTitleSize, visuals.weak_text);
    });
    ui.add_space(6);

    // The field: submit presses are taken before it sees them, so Ctrl+Enter adds no line.
    const tk::Id field = ui.make_id("composer-text");
    const bool submitted = submit_key(ctx, field, false);
    // Ctrl with Shift or Alt on Enter neither posts nor breaks the line.
    if (ctx.has_focus(field)) {
        ctx.input().consume_if([](const tk::Event& e) {
            const auto* k = std::get_if<tk::event::KeyChanged>(&e);
            return k && k->pressed && k->key == tk::Key::Enter &&
                   (k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd);
        });
    }
    // The focus is asked for before the field is drawn, so that it has the keyboard in the
    // pass the card first shows and the first key typed reaches it.
    if (c.focus) {
        ctx.request_focus(field);
        c.focus = false;
    }
    const std::string_view hint_text = i18n::t(hint(c));
    const tk::TextEditOutput edit = tk::TextEdit::multi_line(c.text)
                                        .id_salt("composer-text")
                                        .label(hint_text)
                                        .desired_width(kWidth)
                                        .desired_rows(kRows)
                                        .show(ui);
    if (c.text.empty()) {
        const tk::Vec2 at{edit.response.rect.min.x + 4, edit.response.rect.min.y + 4};
        ctx.labels().paint(ui.painter(), at, hint_text,
                           tk::LabelFont{ui.style().body_size, {}, false}, visuals.weak_text,
                           kWidth - 8);
    }
    for (const tk::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<tk::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == tk::Key::Escape) out.cancel = true;
    }
    ui.add_space(8);

    const bool postable = can_post(c);
    ui.horizontal([&](tk::Ui& row) {
        bool post_clicked = false;
        row.add_enabled_ui(postable, [&](tk::Ui& u) {
            post_clicked =
                u.button_id(u.make_id("post"), i18n::t("Post"), tk::ButtonClass::Primary).clicked();
        });
        if (row.button_id(row.make_id("cancel"), i18n::t("Cancel")).clicked()) out.cancel = true;
        if (postable && (post_clicked || submitted)) out.post = true;
    });
    if (out.cancel) out.post = false;
    return out;
}

}  // namespace quorvant_ui::tools::comments::composer
