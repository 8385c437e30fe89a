#include "quorvant_edit/bidi.hpp"

#include <algorithm>
#include <optional>

#include "quorvant_fonts/utf8.hpp"
#include "text_order.hpp"

namespace quorvant_edit::bidi {

namespace {

using Class = Cluster::Class;
using text_order::Char;

bool is_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) ||
           (c >= 0x06F0 && c <= 0x06F9);
}

bool in_rtl_block(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

bool is_rtl(char32_t c) { return in_rtl_block(c) && !is_digit(c); }

bool directional_format(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::optional<char32_t> partner(char32_t c) {
    switch (c) {
    case U'(': return U')';
    case U')': return U'(';
    case U'<': return U'>';
    case U'>': return U'<';
    case U'[': return U']';
    case U']': return U'[';
    case U'{': return U'}';
    case U'}': return U'{';
    case 0x00AB: return char32_t{0x00BB};
    case 0x00BB: return char32_t{0x00AB};
    default: return std::nullopt;
    }
}

bool has_rtl(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size())
        if (is_rtl(quorvant_fonts::detail::next_char(text, pos))) return true;
    return false;
}

// Every bracket of the table swapped for its partner.
std::string mirror_all(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const Char& ch : text_order::decode(text)) {
        if (const auto p = partner(ch.c))
            quorvant_fonts::detail::append_utf8(out, *p);
        else
            out.append(text.substr(ch.begin, ch.end - ch.begin));
    }
    return out;
}

bool letter_or_digit(Class c) { return c == Class::Ltr || c == Class::Digit; }

// The end of the run of left-to-right and digit clusters starting at `start` (itself one),
// for a right-to-left base: neutrals join only when a letter or digit follows them before any
// right-to-left cluster, and, in variant 0, not when they stand between a letter and a digit.
std::size_t ltr_run_end(const std::vector<Cluster>& cs, std::size_t start, int variant) {
    std::size_t end = start + 1;
    std::size_t j = end;
    while (j < cs.size()) {
        const Class c = cs[j].cls;
        if (letter_or_digit(c)) {
            end = ++j;
            continue;
        }
        if (c != Class::Neutral) break;
        std::size_t k = j;
        while (k < cs.size() && cs[k].cls == Class::Neutral) ++k;
        if (k == cs.size() || !letter_or_digit(cs[k].cls)) break;
        if (variant == 0 && (cs[end - 1].cls == Class::Digit) != (cs[k].cls == Class::Digit)) break;
        end = k + 1;
        j = end;
    }
    return end;
}

void turn(std::vector<Cluster>& cs, std::size_t begin, std::size_t end) {
    std::reverse(cs.begin() + static_cast<std::ptrdiff_t>(begin),
                 cs.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t i = begin; i < end; ++i) cs[i] = cs[i].mirror();
}

bool number_joiner(const Cluster& c) {
    return c.text.size() == 1 && std::string_view("+,-./:").find(c.text[0]) != std::string_view::npos;
}

} // namespace

Class class_of(char32_t c) {
    if (is_digit(c)) return Class::Digit;
    if (in_rtl_block(c)) return Class::Rtl;
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return Class::Ltr;
    if (c >= 0x00AA && text_order::alphabetic(c)) return Class::Ltr;
    return Class::Neutral;
}

bool is_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF ||
           c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7 ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 ||
           c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED) || c == 0xFB1E ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

Cluster Cluster::mirror() const {
    if (text.empty()) return *this;
    std::size_t pos = 0;
    const char32_t first = quorvant_fonts::detail::next_char(text, pos);
    const auto p = partner(first);
    if (!p) return *this;
    Cluster out;
    quorvant_fonts::detail::append_utf8(out.text, *p);
    out.text.append(text, pos);
    out.cls = cls;
    return out;
}

std::vector<Cluster> clusters(std::string_view text) {
    std::vector<Cluster> out;
    for (const Char& ch : text_order::decode(text)) {
        const std::string_view bytes = text.substr(ch.begin, ch.end - ch.begin);
        if (!out.empty() && is_mark(ch.c))
            out.back().text.append(bytes);
        else
            out.push_back(Cluster{std::string(bytes), class_of(ch.c)});
    }
    return out;
}

bool balanced(std::string_view text) {
    std::vector<char> stack;
    for (const char b : text) {
        switch (b) {
        case '(':
        case '[':
        case '{':
            stack.push_back(b);
            break;
        case ')':
        case ']':
        case '}': {
            const char open = b == ')' ? '(' : b == ']' ? '[' : '{';
            if (stack.empty() || stack.back() != open) return false;
            stack.pop_back();
            break;
        }
        default:
            break;
        }
    }
    return stack.empty();
}

bool rtl_base(std::string_view text) {
    std::size_t rtl = 0;
    std::size_t ltr = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = quorvant_fonts::detail::next_char(text, pos);
        if (is_mark(c)) continue;
        const Class k = class_of(c);
        if (k == Class::Rtl) ++rtl;
        if (k == Class::Ltr) ++ltr;
    }
    return rtl > ltr;
}

std::string reading(const std::vector<Cluster>& shown, bool rtl, int variant) {
    std::vector<Cluster> cs;
    if (rtl) {
        cs.reserve(shown.size());
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) cs.push_back(it->mirror());
        for (std::size_t i = 0; i < cs.size();) {
            if (!letter_or_digit(cs[i].cls)) {
                ++i;
                continue;
            }
            const std::size_t end = ltr_run_end(cs, i, variant);
            turn(cs, i, end);
            i = end;
        }
    } else {
        cs = shown;
        for (std::size_t i = 0; i < cs.size();) {
            if (cs[i].cls != Class::Rtl) {
                ++i;
                continue;
            }
            std::size_t last = i;
            for (std::size_t j = i + 1; j < cs.size(); ++j) {
                const Class c = cs[j].cls;
                if (c == Class::Ltr || (variant == 0 && c == Class::Digit)) break;
                if (c == Class::Rtl) last = j;
            }
            const std::size_t end = last + 1;
            turn(cs, i, end);
            // Numbers inside the turned run read left to right again.
            for (std::size_t k = i; k < end;) {
                if (cs[k].cls != Class::Digit) {
                    ++k;
                    continue;
                }
                std::size_t e = k + 1;
                while (e < end) {
                    if (cs[e].cls == Class::Digit) {
                        ++e;
                    } else if (number_joiner(cs[e]) && e + 1 < end &&
                               cs[e + 1].cls == Class::Digit) {
                        e += 2;
                    } else {
                        break;
                    }
                }
                turn(cs, k, e);
                k = e;
            }
            i = end;
        }
    }
    std::string out;
    for (const Cluster& c : cs) out += c.text;
    return out;
}

std::string to_visual(std::string_view logical) {
    std::string text;
    text.reserve(logical.size());
    const std::vector<Char> chars = text_order::decode(logical);
    for (const Char& ch : chars)
        if (!directional_format(ch.c)) text.append(logical.substr(ch.begin, ch.end - ch.begin));
    if (!has_rtl(text)) return text;

    const std::uint8_t level = rtl_base(text) ? 1 : 0;
    std::string out;
    out.reserve(text.size());
    const std::vector<Char> kept = text_order::decode(text);
    // Each paragraph is one line; its separator stays after it.
    std::size_t para = 0;
    for (std::size_t i = 0; i <= kept.size(); ++i) {
        if (i < kept.size() && !text_order::paragraph_separator(kept[i].c)) continue;
        const std::size_t end = i < kept.size() ? kept[i].begin : text.size();
        const std::string_view p = std::string_view(text).substr(para, end - para);
        for (const text_order::Run& run : text_order::visual_runs(p, level)) {
            const std::string_view piece = p.substr(run.begin, run.end - run.begin);
            if (!run.rtl) {
                out.append(piece);
                continue;
            }
            const std::vector<Cluster> cs = clusters(piece);
            for (auto it = cs.rbegin(); it != cs.rend(); ++it) out += it->mirror().text;
        }
        if (i < kept.size()) {
            out.append(std::string_view(text).substr(kept[i].begin, kept[i].end - kept[i].begin));
            para = kept[i].end;
        }
    }
    return out;
}

std::string to_logical(std::string_view visual) {
    if (!has_rtl(visual)) return std::string(visual);
    const std::vector<Cluster> cs = clusters(visual);
    const bool rtl = rtl_base(visual);
    const std::string a = reading(cs, rtl, 1);
    const std::string b = reading(cs, rtl, 0);
    std::vector<const std::string*> kept;
    if (to_visual(a) == visual) kept.push_back(&a);
    if (to_visual(b) == visual) kept.push_back(&b);
    const std::string* chosen = &a;
    if (!kept.empty()) {
        chosen = kept.front();
        for (const std::string* k : kept) {
            if (balanced(*k)) {
                chosen = k;
                break;
            }
        }
    }
    if (balanced(*chosen)) return *chosen;
    std::string mirrored = mirror_all(*chosen);
    if (balanced(mirrored)) return mirrored;
    return *chosen;
}

} // namespace quorvant_edit::bidi
