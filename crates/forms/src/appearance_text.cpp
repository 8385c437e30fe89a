// Fonts, widths, line breaking and the fit rule of the text drawn in widget appearances.

#include "quorvant_forms/appearance_text.hpp"
#include "appearance_parts.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_fonts/undrawn.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_forms/appearance.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_forms::appearance {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_fonts::detail::append_utf8;
using quorvant_fonts::detail::chars_of;

namespace {

using parts::kMultiline;
using parts::kPassword;
using parts::kComb;
using parts::dict_of;
using parts::pieces_of;

// Measures, encodes and wraps the text of form fields, and decides how much of an edit still fits
// its box. A FontText is one of four kinds, WinAnsi, Simple, Type0 or Covered, and its methods
// branch on that kind; dr_font reads the Simple and Type0 ones from the form's /DR, while
// fallback_font picks one of the other two. While a DrFontPass is alive, fonts already read on its
// thread are reused. wrap_lines breaks text by FontText::width, and TextBox, filled by text_box,
// uses both to test and shorten edits.
std::string utf8_of(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string utf8_of(const std::u32string& chars) {
    std::string out;
    for (const char32_t c : chars) append_utf8(out, c);
    return out;
}

std::string tabs_to_spaces(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

// Adds the table widths of the converted bytes, so a character of several UTF-8 bytes is not
// counted once per byte. Widths are thousandths of the size: two of 500 at size 12 give 12. The
// unsigned cast keeps bytes above 127 from indexing below the table.
double win_ansi_width(std::string_view text, double size) {
    const auto& widths = quorvant_fonts::std14_metrics::WIDTHS[0];
    double sum = 0;
    for (const char b : quorvant_fonts::win_ansi(text)) sum += widths[static_cast<std::uint8_t>(b)];
    return sum * size / 1000.0;
}

// Tests a multiline text piece by piece, since the breaks are not drawn. This is the rule
// field_appearance_fit uses when it picks a font, and the two must agree for fits to measure with
// the font that is drawn.
bool shows_all(const FontText& font, std::string_view text, bool multiline) {
    if (!multiline) return font.can_encode(text);
    for (const auto piece : pieces_of(text))
        if (!font.can_encode(piece)) return false;
    return true;
}

bool is_trimmed_empty(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

} // namespace

// True for WinAnsi whatever the text, even where first_unencodable would name a character. A
// Simple font is asked with tabs as spaces, as encode writes them, but line breaks are passed on,
// so multiline callers split the text first.
bool FontText::can_encode(std::string_view text) const {
    if (const auto* simple = std::get_if<Simple>(&font))
        return simple->metrics->encode(tabs_to_spaces(text)).has_value();
    if (std::holds_alternative<Covered>(font))
        return !quorvant_annot::appearance::covered::first_uncovered(text);
    if (const auto* type0 = std::get_if<Type0>(&font)) {
        // A UCS-2 CMap has no code for a character beyond the Basic Multilingual Plane.
        if (type0->cmap.form == quorvant_fonts::UnicodeCMap::Form::Ucs2) {
            const std::u32string chars = chars_of(text);
            return std::none_of(chars.begin(), chars.end(), [](char32_t c) { return c > 0xFFFF; });
        }
    }
    return true;
}

FontText fallback_font(std::string_view text) {
    if (quorvant_fonts::first_undrawable(text)) return FontText{FontText::Covered{}};
    return FontText{FontText::WinAnsi{}};
}

// For a Simple font a tab is tested, and if need be reported, as the space that would be drawn in
// its place. WinAnsi passes over tabs and line breaks.
std::optional<char32_t> FontText::first_unencodable(std::string_view text) const {
    const std::u32string chars = chars_of(text);
    if (std::holds_alternative<WinAnsi>(font)) {
        for (const char32_t c : chars) {
            if (c == '\t' || c == '\n' || c == '\r') continue;
            if (!quorvant_fonts::win_ansi_byte(c)) return c;
        }
        return std::nullopt;
    }
    if (const auto* simple = std::get_if<Simple>(&font)) {
        for (const char32_t c : chars) {
            const char32_t tested = c == '\t' ? U' ' : c;
            if (!simple->metrics->encode(utf8_of(tested))) return tested;
        }
        return std::nullopt;
    }
    if (std::holds_alternative<Covered>(font))
        return quorvant_annot::appearance::covered::first_uncovered(text);
    // The other three kinds have returned by now, and std::get throws if the font is not a Type0.
    const auto& type0 = std::get<Type0>(font);
    if (type0.cmap.form == quorvant_fonts::UnicodeCMap::Form::Ucs2)
        for (const char32_t c : chars)
            if (c > 0xFFFF) return c;
    return std::nullopt;
}

double FontText::width(std::string_view text, double size) const {
    if (std::holds_alternative<WinAnsi>(font)) return win_ansi_width(text, size);
    if (const auto* simple = std::get_if<Simple>(&font)) {
        std::string spaced(text);
        for (char& c : spaced)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        const auto bytes = simple->metrics->encode(spaced);
        // A text the font cannot encode is measured with the standard widths instead, so the
        // result is an estimate rather than a failure.
        if (!bytes) return win_ansi_width(text, size);
        double sum = 0;
        // The widths summed here are already fractions of the size, so there is no division by
        // 1000 as in win_ansi_width.
        for (const auto& part : simple->metrics->codes(*bytes))
            sum += simple->metrics->width(part.code);
        return size * sum;
    }
    if (std::holds_alternative<Covered>(font)) {
        std::string spaced(text);
        for (char& c : spaced)
            if (c == '\t' || c == '\n' || c == '\r') c = ' ';
        return quorvant_annot::appearance::covered::Writer().width(spaced, size);
    }
    return quorvant_fonts::cjk_width(text, size);
}

// A Simple font that cannot encode the whole text yields an empty string, so nothing would be
// drawn; callers check can_encode before choosing such a font.
std::string FontText::encode(std::string_view text) const {
    if (std::holds_alternative<WinAnsi>(font) || std::holds_alternative<Covered>(font))
        return quorvant_fonts::win_ansi(text);
    if (const auto* simple = std::get_if<Simple>(&font))
        return simple->metrics->encode(tabs_to_spaces(text)).value_or(std::string());
    const auto& type0 = std::get<Type0>(font);
    std::string spaced = tabs_to_spaces(text);
    if (type0.cmap.form == quorvant_fonts::UnicodeCMap::Form::Ucs2) {
        // A UCS-2 code has 16 bits, so characters above 0xFFFF are replaced with question marks
        // before encoding.
        std::u32string chars = chars_of(spaced);
        for (char32_t& c : chars)
            if (c > 0xFFFF) c = U'?';
        spaced = utf8_of(chars);
    }
    return type0.cmap.encode(spaced);
}

// What one pass remembers. A font that was not found is stored too, as an empty optional, so it is
// not searched for again. The outer pointer links to the pass that was current before, and the
// transparent comparison lets a string_view be looked up without building a string.
struct DrFontPass::Memo {
    const quorvant_cos::document::Document* doc = nullptr;
    Memo* outer = nullptr;
    std::map<std::string, std::optional<std::pair<Object, FontText>>, std::less<>> fonts;
};

namespace {

// The innermost live pass of this thread, or null; passes on other threads are not seen.
thread_local DrFontPass::Memo* current_dr_fonts = nullptr;

std::optional<std::pair<Object, FontText>> read_dr_font(const quorvant_cos::document::Document& doc,
                                                        std::string_view name);

} // namespace

// The previous pass is stored in the memo before this one takes its place, so nested passes form a
// stack.
DrFontPass::DrFontPass(const quorvant_cos::document::Document& doc)
    : memo_(std::make_unique<Memo>(Memo{&doc, current_dr_fonts, {}})) {
    current_dr_fonts = memo_.get();
}

// Puts the enclosing pass back. Passes must therefore end in reverse order of creation and on the
// thread that made them, or the pointer would lead to a memo already freed.
DrFontPass::~DrFontPass() { current_dr_fonts = memo_->outer; }

// Only the innermost pass is consulted, and only if it was made for this very document object;
// otherwise the font is read anew. While a pass lives, a later change to /DR does not show for a
// name already looked up.
std::optional<std::pair<Object, FontText>> dr_font(const quorvant_cos::document::Document& doc,
                                                   std::string_view name) {
    DrFontPass::Memo* memo = current_dr_fonts;
    if (memo == nullptr || memo->doc != &doc) return read_dr_font(doc, name);
    if (const auto found = memo->fonts.find(name); found != memo->fonts.end()) return found->second;
    auto read = read_dr_font(doc, name);
    memo->fonts.emplace(std::string(name), read);
    return read;
}

namespace {

// Returns the /DR entry as it is stored, so a reference stays a reference, with what is needed to
// measure and encode. A missing link on the way, or a kind of font it does not handle, gives
// nothing and leaves the caller with its fallback.
std::optional<std::pair<Object, FontText>> read_dr_font(const quorvant_cos::document::Document& doc,
                                                        std::string_view name) {
    const auto dr = read::acroform_value(doc, "DR");
    const Dict* dr_dict = dr ? dict_of(*dr) : nullptr;
    const Object* fonts_entry = dr_dict != nullptr ? dr_dict->get("Font") : nullptr;
    if (fonts_entry == nullptr) return std::nullopt;
    const auto fonts = doc.resolve(*fonts_entry);
    const Dict* fonts_dict = fonts ? dict_of(*fonts) : nullptr;
    const Object* entry = fonts_dict != nullptr ? fonts_dict->get(name) : nullptr;
    if (entry == nullptr) return std::nullopt;
    const auto font = doc.resolve(*entry);
    const Dict* font_dict = font ? dict_of(*font) : nullptr;
    if (font_dict == nullptr) return std::nullopt;
    const auto name_at = [&](std::string_view key) -> std::optional<std::string> {
        const Object* v = font_dict->get(key);
        if (v == nullptr) return std::nullopt;
        const auto resolved = doc.resolve(*v);
        const auto n = resolved ? resolved->as_name() : std::nullopt;
        if (!n) return std::nullopt;
        // Copied into a string because the resolved object may be released when the lambda
        // returns.
        return std::string(*n);
    };
    const auto subtype = name_at("Subtype");
    if (!subtype) return std::nullopt;
    if (*subtype == "TrueType" || *subtype == "Type1" || *subtype == "MMType1") {
        // Symbolic fonts draw their own glyphs for letters: never used for field text.
        const auto base = name_at("BaseFont");
        if (base && (*base == "Symbol" || *base == "ZapfDingbats")) return std::nullopt;
        // Shared and const, so the copies that dr_font hands out use one set of metrics.
        auto metrics = std::make_shared<const quorvant_fonts::pdf::Metrics>(
            quorvant_fonts::pdf::Metrics::from_dict(doc, *font_dict));
        return std::pair{*entry, FontText{FontText::Simple{std::move(metrics)}}};
    }
    if (*subtype == "Type0") {
        // A Type0 font is used only if /Encoding is a name that UnicodeCMap knows; an embedded
        // CMap stream has no name and is turned down.
        const auto encoding = name_at("Encoding");
        if (!encoding) return std::nullopt;
        const auto cmap = quorvant_fonts::UnicodeCMap::from_name(*encoding);
        if (!cmap) return std::nullopt;
        return std::pair{*entry, FontText{FontText::Type0{*cmap}}};
    }
    return std::nullopt;
}

} // namespace

// The font object behind the fallback. Its WinAnsiEncoding has to match the bytes that
// FontText::encode writes for the WinAnsi kind.
Dict helvetica() {
    Dict d;
    d.set("Type", Object::name("Font"));
    d.set("Subtype", Object::name("Type1"));
    d.set("BaseFont", Object::name("Helvetica"));
    d.set("Encoding", Object::name("WinAnsiEncoding"));
    return d;
}

// Breaks greedily at spaces and keeps the breaks in the text. With a limit of 50, words 20 wide
// and a space of 5, two words take 45 and a third would need 70, so it starts the next line. An
// empty text gives one empty line, and empty paragraphs are kept.
std::vector<std::string> wrap_lines(std::string_view text, const FontText& font, double size,
                                    double max_width) {
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops the first half of a "\r\n" pair, as pieces_of cuts at each of the two and would
        // add an empty line.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        normal.push_back(text[i]);
    }
    const double space = font.width(" ", size);
    // A NaN width compares false, so it never counts as fitting.
    const auto within = [&](double w) { return w <= max_width; };
    std::vector<std::string> lines;
    for (const auto paragraph : pieces_of(normal)) {
        std::string line;
        double w = 0;
        bool has_word = false;
        std::size_t start = 0;
        // Runs one step past the end so that the last word is handled like the others. Spaces in a
        // row give empty words, which keep their width in the line.
        for (std::size_t i = 0; i <= paragraph.size(); ++i) {
            if (i < paragraph.size() && paragraph[i] != ' ') continue;
            const std::string_view word = paragraph.substr(start, i - start);
            start = i + 1;
            const double ww = font.width(word, size);
            const double candidate = has_word ? w + space + ww : ww;
            if (within(candidate)) {
                if (has_word) line.push_back(' ');
                line += word;
                w = candidate;
                has_word = true;
                continue;
            }
            // A line of nothing but blanks is not worth a row when the break falls after it.
            if (!is_trimmed_empty(line)) lines.push_back(line);
            line.clear();
            // An empty word that does not fit is just an extra space at the break, so the next
            // line starts without it.
            if (word.empty()) {
                w = 0;
                has_word = false;
                continue;
            }
            w = 0;
            // Handles both a word that merely moves to the next line and one too long for any
            // line, which is cut between characters. The test for an empty line lets a character
            // wider than the limit stand alone instead of being pushed on forever.
            for (const char32_t c : chars_of(word)) {
                const std::string one = utf8_of(c);
                const double wc = font.width(one, size);
                if (!line.empty() && !within(w + wc)) {
                    lines.push_back(line);
                    line.clear();
                    w = 0;
                }
                line += one;
                w += wc;
            }
            // The rest of a cut word stays open with its width in w, so the next word can follow
            // it on the same line.
            has_word = !line.empty();
        }
        lines.push_back(line);
    }
    return lines;
}

// Empty text and comb fields are accepted outright, since a comb places characters by cell.
// Otherwise the text is measured with the box's font if that shows all of it, or with the
// fallback. An unset size means automatic, so it is tested at 4, the smallest size that drawing
// shrinks to.
bool TextBox::fits(std::string_view text) const {
    if (text.empty() || comb) return true;
    std::string measured;
    if (password) {
        measured.assign(chars_of(text).size(), '*');
    } else {
        measured = text;
    }
    const double s = size.value_or(4.0);
    const FontText fallback = fallback_font(measured);
    const FontText& f = font && shows_all(*font, measured, multiline) ? *font : fallback;
    if (!multiline) {
        for (char& c : measured)
            if (c == '\r' || c == '\n') c = ' ';
        return f.width(measured, s) <= width + 0.000001;
    }
    const auto lines = wrap_lines(measured, f, s, width);
    const double n = static_cast<double>(lines.size());
    // At size 10 and a height of 32, three lines need 10.57 + 23 = 33.57 against 34.01 and fit,
    // while four need 45.07 and do not. The negated form makes a NaN count as too tall.
    if (!(height + 2 + 0.01 >= 1.057 * s + std::max(n - 1, 0.0) * 1.15 * s)) return false;
    // Wrapping leaves a single character wider than the box on a line of its own, so the widths
    // still have to be checked.
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return f.width(l, s) <= width + 0.01; });
}

// Returns the index of the first inserted character that would force the text over to the fallback
// font. There is no switch if the box has no font, shows asterisks, or already needs the fallback
// for the kept text.
std::optional<std::size_t> TextBox::font_switch(const std::u32string& kept,
                                                const std::u32string& inserted) const {
    if (!font || password) return std::nullopt;
    const auto shown = [&](char32_t c) {
        if (multiline && (c == '\r' || c == '\n')) return true;
        return font->can_encode(utf8_of(c));
    };
    if (!std::all_of(kept.begin(), kept.end(), shown)) return std::nullopt;
    for (std::size_t j = 0; j < inserted.size(); ++j)
        if (!shown(inserted[j])) return j;
    return std::nullopt;
}

// Returns the edit if it fits, or else the longest beginning of the inserted part that the search
// finds to fit, with the caret position after it. The position counts characters, not bytes.
std::pair<std::string, std::size_t> TextBox::fitted_edit(std::string_view before,
                                                         std::string_view after) const {
    const std::u32string b = chars_of(before);
    const std::u32string a = chars_of(after);
    std::size_t p = 0;
    while (p < b.size() && p < a.size() && b[p] == a[p]) ++p;
    // Keeps the common end from overlapping the common start: from "aa" to "aaa" the start takes
    // two characters, the limit is 0, and one character counts as inserted.
    const std::size_t limit = std::min(b.size(), a.size()) - p;
    std::size_t s = 0;
    while (s < limit && b[b.size() - 1 - s] == a[a.size() - 1 - s]) ++s;
    const std::size_t m = a.size() - s - p;
    if (fits(after)) return {std::string(after), p + m};

    const auto compose = [&](std::size_t k) {
        std::u32string out = a.substr(0, p + k);
        out += a.substr(a.size() - s);
        return utf8_of(out);
    };
    // Binary search for the largest count that fits, assuming that within the range a longer
    // insertion does not fit where a shorter one fails. The middle is rounded up, so with 3 and 4
    // left it tests 4; rounding down would test 3 forever.
    const auto search = [&](std::size_t lo, std::size_t hi) -> std::optional<std::size_t> {
        if (hi < lo || !fits(compose(lo))) return std::nullopt;
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (fits(compose(mid))) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return lo;
    };
    std::u32string kept = a.substr(0, p);
    kept += a.substr(a.size() - s);
    const std::u32string inserted = a.substr(p, m);
    std::optional<std::size_t> k;
    // Widths change when the font does, so a longer text may fit where a shorter one did not. The
    // range is split there: counts up to j use the box's font, larger ones the fallback. Each side
    // is searched alone and the larger count wins.
    if (const auto j = font_switch(kept, inserted)) {
        const auto lo_side = search(0, *j);
        const auto hi_side = search(*j + 1, m);
        if (hi_side && (!lo_side || *hi_side >= *lo_side)) {
            k = hi_side;
        } else {
            k = lo_side;
        }
    } else {
        k = search(0, m);
    }
    // If no count fits, the insertion is dropped and only the kept text remains, even if that does
    // not fit either.
    const std::size_t chosen = k.value_or(0);
    return {compose(chosen), p + chosen};
}

// Gathers the measures that fits needs, by the same defaults and margin of border plus 2 that the
// drawing uses. A 100 by 20 widget with a border of 1 gives a width of 94 and a height of 14.
TextBox text_box(const quorvant_cos::document::Document& doc, const Field& field,
                 const Widget& widget) {
    const auto object = doc.get(widget.reference.num);
    const Dict empty;
    const Dict* dict = object ? dict_of(*object) : nullptr;
    if (dict == nullptr) dict = &empty;
    double w = std::max(widget.rect[2] - widget.rect[0], 1.0);
    double h = std::max(widget.rect[3] - widget.rect[1], 1.0);
    const auto rotation = mk_rotation(doc, *dict);
    // The text of a quarter-turned widget runs along its other side, so the two lengths trade
    // places.
    if (rotation == 90 || rotation == 270) std::swap(w, h);

    std::string da_text = field.da;
    if (const Object* own = dict->get("DA")) {
        const auto resolved = doc.resolve(*own);
        if (const auto* str = resolved ? resolved->as_string() : nullptr) da_text = str->to_text();
    }
    const Da da = parse_da(da_text);
    const double b = border_width(doc, *dict);

    TextBox box;
    if (auto chosen = dr_font(doc, da.font)) box.font = std::move(chosen->second);
    // Left unset for automatic sizing, which fits then tests at its minimum.
    if (da.size > 0) box.size = da.size;
    box.width = std::max(w - 2 * (b + 2), 1.0);
    box.height = h - 2 * (b + 2);
    box.multiline = (field.flags & kMultiline) != 0;
    box.password = (field.flags & kPassword) != 0;
    box.comb = (field.flags & kComb) != 0 && !box.multiline && !box.password &&
               field.max_len.has_value() && *field.max_len != 0;
    return box;
}

} // namespace quorvant_forms::appearance
