/*
 * Chooses access letters for menu labels, marks them in the label text, matches them against key
 * and text events, and keeps the bar's focus state. The letters settled by assign are in folded
 * form, and append_underlined and consume_letter compare folded characters. Focus lives in the
 * context's temporary memory as a pass number, which write_focus_mark has to renew for is_focused
 * to stay true. When a shortcut arrives, leave_for_shortcut drops that mark and leaves a request
 * in the same memory, which take_leave_request reads once.
 */
#include "morvo_menu/keys.hpp"

#include "morvo_menu/nav.hpp"
#include "quorvant_toolkit/context.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <set>

namespace morvo_menu::bar::keys {

namespace tk = quorvant_toolkit;

namespace {

// Decodes UTF-8 leniently: a broken byte stands for itself as U+FFFD.
std::vector<std::pair<char32_t, std::size_t>> decode(std::string_view s) {
    std::vector<std::pair<char32_t, std::size_t>> out;  // code point and byte offset
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; 0 means it cannot start a character, as with a stray
        // continuation byte. For "é" (C3 A9) n is 2 and the result is (3 << 6) | 0x29 = 0xE9.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) {
            out.emplace_back(0xFFFD, i);
            ++i;
            continue;
        }
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
            auto cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (cb & 0x3F);
        }
        out.emplace_back(ok ? c : 0xFFFD, i);
        // After a broken sequence the scan moves on by one byte, so an intact character right
        // behind the bad lead byte is still found.
        i += ok ? n : 1;
    }
    return out;
}

bool ascii_alnum(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_word_char(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

const tk::Id kFocusMark = tk::Id::root().with("morvo-menu.bar.focus-mark");
const tk::Id kLeaveRequest = tk::Id::root().with("morvo-menu.bar.leave-request");

}  // namespace

bool has_ascii_alnum(std::string_view text) {
    // Looking at bytes is enough, because the bytes of a multi-byte UTF-8 character are all 0x80
    // or above.
    return std::any_of(text.begin(), text.end(), [](char c) { return ascii_alnum(static_cast<unsigned char>(c)); });
}

// The result runs parallel to labels, with an empty entry where no letter was left. Labels are
// served in order, so an earlier one can take a letter that a later one prefers. "File" and
// "Format" get F and O, since F is already used.
std::vector<std::optional<Letter>> assign(const std::vector<std::string>& labels,
                                          const std::vector<std::optional<Letter>>& preferred) {
    std::set<Letter> used;
    std::vector<std::optional<Letter>> out;
    out.reserve(labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto chars = decode(labels[i]);
        std::optional<Letter> got;
        if (i < preferred.size() && preferred[i]) {
            Letter p = fold(*preferred[i]);
            // A preferred letter counts only if the label contains it; otherwise there would be
            // nothing to underline.
            bool in_label = std::any_of(chars.begin(), chars.end(), [&](auto& c) { return fold(c.first) == p; });
            if (in_label && !used.contains(p)) got = p;
        }
        if (!got) {
            // First choice is the start of a word. Letters outside ASCII are word characters too,
            // so in "Öffnen" the first f is not a word start and is left to the next loop.
            bool word_start = true;
            for (auto& [c, at] : chars) {
                if (!is_word_char(c)) {
                    word_start = true;
                    continue;
                }
                if (word_start && ascii_alnum(c) && !used.contains(fold(c))) {
                    got = fold(c);
                    break;
                }
                word_start = false;
            }
        }
        if (!got) {
            for (auto& [c, at] : chars) {
                if (ascii_alnum(c) && !used.contains(fold(c))) {
                    got = fold(c);
                    break;
                }
            }
        }
        if (got) used.insert(*got);
        out.push_back(got);
    }
    return out;
}

// Returns a permutation of the indices of shown: labels that differ from the English text come
// first, then the identical ones, each group in its old order. An index past the end of english
// counts as different.
std::vector<std::size_t> localized(const std::vector<std::string>& shown,
                                   const std::vector<std::string>& english) {
    std::vector<std::size_t> order;
    order.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i >= english.size() || shown[i] != english[i]) order.push_back(i);
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (i < english.size() && shown[i] == english[i]) order.push_back(i);
    }
    return order;
}

std::string with_letter(std::string_view label, Letter letter) {
    std::string l;
    if (letter < 0x80) {
        l.push_back(static_cast<char>(letter));
    } else {
        // Explicit letters may lie outside ASCII.
        char32_t c = letter;
        if (c < 0x800) {
            l += static_cast<char>(0xC0 | (c >> 6));
            l += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            l += static_cast<char>(0xE0 | (c >> 12));
            l += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            l += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            l += static_cast<char>(0xF0 | (c >> 18));
            l += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            l += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            l += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    // The letter goes before a closing ellipsis: "Open…" with O becomes "Open(O)…".
    for (std::string_view ell : {std::string_view("…"), std::string_view("...")}) {
        if (label.size() >= 3 && label.ends_with(ell)) {
            std::string out(label.substr(0, label.size() - ell.size()));
            return out + "(" + l + ")" + std::string(ell);
        }
    }
    return std::string(label) + "(" + l + ")";
}

// The letter must already be folded, as only the text side is folded here. The first match wins:
// "Exit" with X gives "E", underlined "x" and "it". Without a match the whole text becomes one
// plain piece.
void append_underlined(std::vector<Piece>& job, std::string_view text, std::optional<Letter> letter) {
    if (letter) {
        for (auto& [c, at] : decode(text)) {
            if (fold(c) != *letter) continue;
            // The decoder reports where a character starts but not its length, so the continuation
            // bytes are walked to avoid cutting it in half.
            std::size_t end = at + 1;
            while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
            if (at > 0) job.push_back({std::string(text.substr(0, at)), false});
            job.push_back({std::string(text.substr(at, end - at)), true});
            if (end < text.size()) job.push_back({std::string(text.substr(end)), false});
            return;
        }
    }
    job.push_back({std::string(text), false});
}

std::optional<Letter> key_char(tk::Key key) {
    auto k = static_cast<int>(key);
    // The offsets rely on A to Z and Num0 to Num9 being consecutive in the enumeration.
    if (k >= static_cast<int>(tk::Key::A) && k <= static_cast<int>(tk::Key::Z)) {
        return static_cast<Letter>('A' + (k - static_cast<int>(tk::Key::A)));
    }
    if (k >= static_cast<int>(tk::Key::Num0) && k <= static_cast<int>(tk::Key::Num9)) {
        return static_cast<Letter>('0' + (k - static_cast<int>(tk::Key::Num0)));
    }
    return std::nullopt;
}

// One key press can arrive both as a key and as text, so both are consumed; otherwise the letter
// could still be typed somewhere. Text of more than one code point, such as a paste, is left
// alone.
void consume_letter(tk::Context& ctx, tk::Modifiers modifiers, tk::Key key, Letter letter) {
    ctx.input().consume_key(modifiers, key);
    Letter want = fold(letter);
    ctx.input().consume_if([&](const tk::Event& e) {
        const auto* t = std::get_if<tk::event::Text>(&e);
        if (!t) return false;
        auto chars = decode(t->text);
        return chars.size() == 1 && fold(chars[0].first) == want;
    });
}

void write_focus_mark(tk::Context& ctx, bool focused) {
    if (focused) {
        ctx.memory().insert_temp<std::uint64_t>(kFocusMark, ctx.pass_number());
    } else {
        ctx.memory().remove(kFocusMark);
    }
}

bool take_leave_request(tk::Context& ctx) {
    // Reading clears the request, so it is answered once.
    bool v = ctx.memory().get_temp_or<bool>(kLeaveRequest, false);
    ctx.memory().remove(kLeaveRequest);
    return v;
}

bool is_focused(tk::Context& ctx) {
    const std::uint64_t* mark = ctx.memory().get_temp<std::uint64_t>(kFocusMark);
    // A mark written in pass 10 holds through pass 12 and has lapsed in pass 13, so focus ends by
    // itself when nobody renews it.
    return mark && *mark + 2 >= ctx.pass_number();
}

bool leave_for_shortcut(tk::Context& ctx) {
    if (!is_focused(ctx) || nav::is_open(ctx)) return false;
    bool found = false;
    for (const tk::Event& e : ctx.input().events()) {
        const auto* k = std::get_if<tk::event::KeyChanged>(&e);
        if (!k || !k->pressed || tk::is_modifier_key(k->key)) continue;
        // F10 does not count as a shortcut here. The range test needs F1 to F35 in enumeration
        // order.
        bool fkey = k->key >= tk::Key::F1 && k->key <= tk::Key::F35 && k->key != tk::Key::F10;
        if (k->modifiers.ctrl || k->modifiers.mac_cmd || k->modifiers.command || fkey) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    // The mark goes at once, so is_focused is false for the rest of this pass. The key event
    // itself is not consumed and stays available to its real handler.
    ctx.memory().remove(kFocusMark);
    ctx.memory().insert_temp<bool>(kLeaveRequest, true);
    ctx.request_repaint();
    return true;
}

}  // namespace morvo_menu::bar::keys
