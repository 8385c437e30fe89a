/*
 * Converts text between logical order, in which it is read, and visual order, in which its
 * characters stand from left to right. Both directions move whole clusters, a base character with
 * its marks, so marks stay behind their base when a run is reversed, and brackets in a reversed
 * run are swapped for their partners. to_visual takes its runs from text_order. to_logical cannot
 * compute one certain inverse, so it builds two candidate readings with read_spans, runs them back
 * through to_visual and prefers one that matches and has balanced brackets. Text without
 * right-to-left letters is not reordered.
 */
#include "quorvant_edit/bidi.hpp"

#include "quorvant_fonts/utf8.hpp"

#include "text_order.hpp"

#include <algorithm>
#include <optional>

namespace quorvant_edit::bidi {

namespace {

using Class = Cluster::Class;
using text_order::Char;

// ASCII, Arabic-Indic and extended Arabic-Indic digits. The last two sets lie inside the range
// 0x0590 to 0x08FF, so a digit has to be tested for before in_rtl_block.
bool is_digit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
}

bool in_rtl_block(char32_t c) {
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
           (c >= 0xFE70 && c <= 0xFEFC) || (c >= 0x10800 && c <= 0x10FFF) ||
           (c >= 0x1E800 && c <= 0x1EFFF);
}

// Digits are excluded because numbers read left to right even in Arabic script. A text whose only
// characters from these blocks are digits is therefore not reordered.
bool is_rtl(char32_t c) {
    return in_rtl_block(c) && !is_digit(c);
}

// Invisible characters that steer layout without being text. U+061C also falls in in_rtl_block, so
// to_visual tests for these before it looks for right-to-left letters.
bool directional_format(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

// Swaps the cluster's first character for its partner, if it has one. The partners are ASCII
// or, for the guillemets, two bytes starting 0xC2; any other first byte is left alone at once.
void mirror_in_place(std::string& text, std::size_t at = 0) {
    // Covers a cluster with empty text, where no character stands at `at`.
    if (at >= text.size()) return;
    char& b = text[at];
    switch (b) {
    case '(':
        b = ')';
        return;
    case ')':
        b = '(';
        return;
    case '<':
        b = '>';
        return;
    case '>':
        b = '<';
        return;
    case '[':
        b = ']';
        return;
    case ']':
        b = '[';
        return;
    case '{':
        b = '}';
        return;
    case '}':
        b = '{';
        return;
    case '\xC2':
        if (at + 1 < text.size() && text[at + 1] == '\xAB')
            text[at + 1] = '\xBB';
        else if (at + 1 < text.size() && text[at + 1] == '\xBB')
            text[at + 1] = '\xAB';
        return;
    default:
        return;
    }
}

bool ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xD7 would be negative there and pass
    // the comparison.
    return std::all_of(text.begin(), text.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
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
        // Consults the table of text_order, not the short list in mirror_in_place, and looks at
        // every character instead of only the first of a cluster.
        if (const auto p = text_order::bracket_partner(ch.c))
            quorvant_fonts::detail::append_utf8(out, *p);
        else
            out.append(text.substr(ch.begin, ch.end - ch.begin));
    }
    return out;
}

bool letter_or_digit(Class c) {
    return c == Class::Ltr || c == Class::Digit;
}

// A cluster as a byte range of a source text, with whether it is to be written mirrored.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
    Class cls = Class::Neutral;
    // Toggled by each reversal, so it ends up true only after an odd number of them.
    bool mirrored = false;
};

// The end of the run of left-to-right and digit clusters starting at `start` (itself one),
// for a right-to-left base: neutrals join only when a letter or digit follows them before any
// right-to-left cluster, and, in variant 0, not when they stand between a letter and a digit.
std::size_t ltr_run_end(const std::vector<Span>& cs, std::size_t start, int variant) {
    std::size_t end = start + 1;
    // `end` is one past the last letter or digit accepted, while `j` looks ahead. Neutrals are
    // taken only together with the letter or digit behind them, so the run never ends in a space
    // or punctuation.
    std::size_t j = end;
    while (j < cs.size()) {
        const Class c = cs[j].cls;
        if (letter_or_digit(c)) {
            end = ++j;
            continue;
        }
        if (c != Class::Neutral) break;
        std::size_t k = j;
        while (k < cs.size() && cs[k].cls == Class::Neutral)
            ++k;
        if (k == cs.size() || !letter_or_digit(cs[k].cls)) break;
        // For "12 ab" the run starting at 1 ends after the 2 in variant 0, because the space
        // stands between a digit and a letter; in variant 1 all five characters form one run. With
        // no neutral between them, as in "ab12", both variants join letters and digits.
        if (variant == 0 && (cs[end - 1].cls == Class::Digit) != (cs[k].cls == Class::Digit)) break;
        end = k + 1;
        j = end;
    }
    return end;
}

// Reverses the clusters [begin, end) and mirrors each.
void turn(std::vector<Span>& cs, std::size_t begin, std::size_t end) {
    std::reverse(cs.begin() + static_cast<std::ptrdiff_t>(begin),
                 cs.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t i = begin; i < end; ++i)
        cs[i].mirrored = !cs[i].mirrored;
}

bool number_joiner(std::string_view src, const Span& c) {
    // The length test has to come first: it rules out an empty cluster before `src` is indexed,
    // and also multi-byte characters and joiners that carry a mark.
    return c.end - c.begin == 1 &&
           std::string_view("+,-./:").find(src[c.begin]) != std::string_view::npos;
}

// The clusters of the text as spans (see `clusters`).
std::vector<Span> spans_of(std::string_view text) {
    std::vector<Span> out;
    for (const Char& ch : text_order::decode(text)) {
        // A mark keeps the class its base gave the cluster. A mark at the very start has no base
        // and becomes a cluster of its own.
        if (!out.empty() && is_mark(ch.c))
            out.back().end = ch.end;
        else
            out.push_back(Span{ch.begin, ch.end, class_of(ch.c), false});
    }
    return out;
}

// Undoes visual order for an assumed base direction. `shown` lists the clusters from left to right
// with offsets into `src`. The variants differ in how digits attach to the text around them, which
// the visual order alone does not settle.
std::string read_spans(std::string_view src, const std::vector<Span>& shown, bool rtl,
                       int variant) {
    std::vector<Span> cs;
    if (rtl) {
        // With a right-to-left base the whole line is reversed, then each left-to-right run is
        // turned back. With A and B standing for Hebrew letters, "12 BA" becomes "AB 21" and then
        // "AB 12".
        cs.assign(shown.rbegin(), shown.rend());
        for (Span& c : cs)
            c.mirrored = !c.mirrored;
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
            // `last` moves only on a right-to-left cluster, so neutrals after the final one, and
            // in variant 1 digits too, stay outside the run.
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
                // Variant 0 ends the run at a digit, so this finds something only in variant 1.
                // There a shown "B 3.14 A" has been turned into "A 41.3 B", and turning the number
                // back gives "A 3.14 B".
                if (cs[k].cls != Class::Digit) {
                    ++k;
                    continue;
                }
                std::size_t e = k + 1;
                while (e < end) {
                    if (cs[e].cls == Class::Digit) {
                        ++e;
                    } else if (number_joiner(src, cs[e]) && e + 1 < end &&
                               cs[e + 1].cls == Class::Digit) {
                        // The joiner is taken only along with the digit after it, so a comma
                        // followed by a space ends the number.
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
    out.reserve(src.size());
    for (const Span& c : cs) {
        const std::size_t at = out.size();
        out.append(src.substr(c.begin, c.end - c.begin));
        if (c.mirrored) mirror_in_place(out, at);
    }
    return out;
}

} // namespace

// The order of the tests matters. Some digits lie inside the right-to-left blocks, and Hebrew and
// Arabic letters are alphabetic too, so testing the blocks last would class them as left-to-right.
// Whatever is left, such as spaces and ASCII brackets, is neutral.
Class class_of(char32_t c) {
    if (is_digit(c)) return Class::Digit;
    if (in_rtl_block(c)) return Class::Rtl;
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return Class::Ltr;
    if (c >= 0x00AA && text_order::alphabetic(c)) return Class::Ltr;
    return Class::Neutral;
}

// Combining marks that attach to the character before them. U+05BE, U+05C0 and U+05C3 are left out
// of the Hebrew ranges because they are punctuation with a place of their own in the line.
bool is_mark(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0591 && c <= 0x05BD) || c == 0x05BF ||
           c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7 ||
           (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06DC) || (c >= 0x06DF && c <= 0x06E4) || c == 0x06E7 ||
           c == 0x06E8 || (c >= 0x06EA && c <= 0x06ED) || c == 0xFB1E ||
           (c >= 0xFE20 && c <= 0xFE2F);
}

Cluster Cluster::mirror() const {
    Cluster out = *this;
    mirror_in_place(out.text);
    return out;
}

std::vector<Cluster> clusters(std::string_view text) {
    std::vector<Cluster> out;
    for (const Char& ch : text_order::decode(text)) {
        const std::string_view bytes = text.substr(ch.begin, ch.end - ch.begin);
        // Groups characters as spans_of does, but each cluster owns its bytes and can outlive
        // `text`.
        if (!out.empty() && is_mark(ch.c))
            out.back().text.append(bytes);
        else
            out.push_back(Cluster{std::string(bytes), class_of(ch.c)});
    }
    return out;
}

bool balanced(std::string_view text) {
    std::vector<char> stack;
    // Going byte by byte works because no byte of a multi-byte UTF-8 character equals an ASCII
    // bracket. Angle brackets and guillemets are not counted.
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
            // Nesting counts as well as number: "([)]" fails at the first closing bracket, since
            // the last one opened is a square one.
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
        // Hebrew and Arabic marks fall in the right-to-left blocks, so without this step pointed
        // text would count each vowel sign as another letter.
        if (is_mark(c)) continue;
        const Class k = class_of(c);
        if (k == Class::Rtl) ++rtl;
        if (k == Class::Ltr) ++ltr;
    }
    // A tie, or text with no letters at all, gives a left-to-right base.
    return rtl > ltr;
}

// Lays the clusters' texts end to end and records each byte range, so read_spans can treat them
// like decoded text. The class stored in each cluster is used as given, not worked out again.
std::string reading(const std::vector<Cluster>& shown, bool rtl, int variant) {
    std::string src;
    std::vector<Span> spans;
    spans.reserve(shown.size());
    for (const Cluster& c : shown) {
        spans.push_back(Span{src.size(), src.size() + c.text.size(), c.cls, false});
        src += c.text;
    }
    return read_spans(src, spans, rtl, variant);
}

std::string to_visual(std::string_view logical) {
    // Plain ASCII holds neither right-to-left letters nor directional formatting characters.
    if (ascii(logical)) return std::string(logical);
    std::vector<Char> chars = text_order::decode(logical);
    bool formatting = false;
    bool rtl = false;
    for (const Char& ch : chars) {
        if (directional_format(ch.c))
            formatting = true;
        else
            rtl = rtl || is_rtl(ch.c);
    }
    std::string text;
    if (formatting) {
        text.reserve(logical.size());
        for (const Char& ch : chars)
            if (!directional_format(ch.c)) text.append(logical.substr(ch.begin, ch.end - ch.begin));
        // Dropping characters shifted the byte offsets, so the list is decoded again from the
        // stripped text.
        chars = text_order::decode(text);
    } else {
        text = std::string(logical);
    }
    if (!rtl) return text;

    const std::string_view all = text;
    // Counted over the whole text, so all its paragraphs share one base direction.
    std::size_t rtl_letters = 0;
    std::size_t ltr_letters = 0;
    for (const Char& ch : chars) {
        if (is_mark(ch.c)) continue;
        const Class k = class_of(ch.c);
        rtl_letters += k == Class::Rtl;
        ltr_letters += k == Class::Ltr;
    }
    // As `rtl_base` of the text.
    const std::uint8_t level = rtl_letters > ltr_letters ? 1 : 0;
    std::string out;
    out.reserve(all.size());
    const auto bytes = [&](std::size_t i) {
        return all.substr(chars[i].begin, chars[i].end - chars[i].begin);
    };
    // Each paragraph is one line; its separator stays after it.
    std::size_t para = 0; // first character of the paragraph
    // Runs one step past the last character so that a final paragraph without a separator is
    // written too. When the text ends in a separator, that step handles an empty paragraph.
    for (std::size_t i = 0; i <= chars.size(); ++i) {
        if (i < chars.size() && !text_order::paragraph_separator(chars[i].c)) continue;
        const std::size_t from = para < chars.size() ? chars[para].begin : all.size();
        const std::size_t to = i < chars.size() ? chars[i].begin : all.size();
        for (const text_order::Run& run :
             text_order::visual_runs(all.substr(from, to - from), level)) {
            if (!run.rtl) {
                out.append(all.substr(from + run.begin, run.end - run.begin));
                continue;
            }
            // The run's characters [first, last], emitted cluster by cluster from the end, each
            // cluster's base mirrored and its marks kept after it.
            const auto at = [&](std::size_t byte) {
                // Turns a run's byte offset, which counts from the start of the paragraph, into a
                // character index. A run that ends with the paragraph gives `i`. The binary search
                // relies on the characters' offsets ascending.
                return static_cast<std::size_t>(
                    std::lower_bound(chars.begin() + static_cast<std::ptrdiff_t>(para),
                                     chars.begin() + static_cast<std::ptrdiff_t>(i), from + byte,
                                     [](const Char& ch, std::size_t b) { return ch.begin < b; }) -
                    chars.begin());
            };
            const std::size_t first = at(run.begin);
            std::size_t end = at(run.end);
            while (end > first) {
                std::size_t base = end - 1;
                // Stops at `first`, so a mark that opens the run is treated as a base.
                while (base > first && is_mark(chars[base].c))
                    --base;
                // The cluster's bytes are contiguous: the base, then its marks.
                const std::size_t at_out = out.size();
                out.append(all.substr(chars[base].begin, chars[end - 1].end - chars[base].begin));
                mirror_in_place(out, at_out);
                end = base;
            }
        }
        if (i < chars.size()) {
            out.append(bytes(i));
            para = i + 1;
        }
    }
    return out;
}

std::string to_logical(std::string_view visual) {
    if (ascii(visual) || !has_rtl(visual)) return std::string(visual);
    const std::vector<Span> cs = spans_of(visual);
    const bool rtl = rtl_base(visual);
    // Variant 1 comes first and so wins when both readings fit and are equally balanced; it is
    // also the fallback when neither fits.
    const std::string a = read_spans(visual, cs, rtl, 1);
    const std::string b = read_spans(visual, cs, rtl, 0);
    std::vector<const std::string*> kept;
    // A reading counts only if to_visual turns it back into exactly the given text. Since
    // to_visual drops directional formatting characters, a text that contains one matches neither
    // reading.
    const bool a_shows = to_visual(a) == visual;
    if (a_shows) kept.push_back(&a);
    // Equal readings share one result, which saves a second conversion.
    if (b == a ? a_shows : to_visual(b) == visual) kept.push_back(&b);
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
    // Brackets that all face the wrong way, as in ")a(", balance once every one is swapped. If
    // that does not help, the reading is returned unswapped.
    std::string mirrored = mirror_all(*chosen);
    if (balanced(mirrored)) return mirrored;
    return *chosen;
}

} // namespace quorvant_edit::bidi
