/*
 * Draws the hinted text field, watches for Enter, and trims or shortens UTF-8 text for the comment
 * cards. The text functions return views into the string they are given, so the result must not
 * outlive that string or a change to it. Trimming and the empty-draft test share one white-space
 * decoder, and so agree on what counts as blank.
 */
#include "panels/comments/card_parts.hpp"

#include <unicode/uchar.h>

#include <variant>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/tools/comments/composer.hpp"

namespace quorvant_ui::panels::comments_panel::parts {

namespace qt = quorvant_toolkit;

qt::TextEditOutput hinted_field(qt::Ui& ui, std::string& text, std::string_view salt,
                                std::string_view hint, std::string_view accessible,
                                const theme::Tokens& theme) {
    qt::TextEditOutput out = qt::TextEdit::single_line(text)
                                 .id_salt(salt)
                                 .label(accessible)
                                 .desired_width(ui.available_size().x)
                                 .show(ui);
    // Checked after the field has run, so the hint disappears in the same frame as the first
    // character typed.
    if (text.empty() && out.galley)
        ui.ctx().labels().paint(ui.painter(), out.galley_pos, hint, qt::LabelFont{},
                                theme.text_muted.color(), 0);
    return out;
}

bool enter_pressed(qt::Context& ctx) {
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->pressed && k->key == qt::Key::Enter) return true;
    }
    return false;
}

bool submit_key(qt::Ui& ui, qt::Id field, bool enter_submits) {
    return quorvant_ui::tools::comments::composer::submit_key(ui.ctx(), field, enter_submits);
}

namespace {

// The length in bytes of the white-space character starting at `at`, 0 when it is not one
// (an invalid byte is not white space).
std::size_t space_len(std::string_view s, std::size_t at) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(at);
    // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four; others give 0.
    std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0 || at + n > s.size()) return 0;
    // Keeps the lead byte's payload bits. For C2 A0, n is 2 and 0xC2 & 0x1F is 2; adding the next
    // six bits gives 0xA0, the no-break space.
    UChar32 c = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(at + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b(at + k) & 0x3F);
    }
    return u_isUWhiteSpace(c) ? n : 0;
}

}  // namespace

bool has_text(std::string_view s) { return trimmed(s).size() > 0; }

std::string_view trimmed(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        const std::size_t n = space_len(s, b);
        if (n == 0) break;
        b += n;
    }
    std::size_t e = s.size();
    while (e > b) {
        std::size_t start = e - 1;
        while (start > b && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // The character must end exactly at e; stray continuation bytes fail this and stop the
        // trimming.
        if (space_len(s, start) != e - start) break;
        e = start;
    }
    return s.substr(b, e - b);
}

std::string_view head(std::string_view s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    // s[n] is the first byte left out. While it continues a character, n steps back, so a two-byte
    // letter with max_bytes 1 gives an empty view.
    std::size_t n = max_bytes;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

}  // namespace quorvant_ui::panels::comments_panel::parts
