/*
 * Reads numbers strictly from text, and lays out styled text in a box with the widths of the
 * standard fonts. For layout, runs are cut into words that keep their trailing space, the words
 * are gathered into lines that fit the box, and the lines are placed from top to bottom and turned
 * into spans of equal style and link. Widths come from measure() throughout, so breaking and
 * placement agree. The allowance for embedded text is one counter that layout() starts and words()
 * uses up across the paragraphs.
 */
#include "text.hpp"

#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/std14_metrics.hpp"
#include "quorvant_xfa/text.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvant_xfa::text {

// The syntax is checked by hand before from_chars() sees the text, because from_chars() would also
// take words such as "inf" and "nan". "1.", ".5" and "-2.75" pass; "." and "+" fail for want of a
// digit.
std::optional<double> decimal(std::string_view s, bool exponent) {
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    // The body starts after the sign, since from_chars() accepts no leading plus. The sign is put
    // back at the end.
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // An exponent needs a digit of its own: "1e5" and "1e-5" pass, "1e" and "1e+" do not. Without
    // the flag the letter stays unread and the length check below refuses the text.
    if (exponent && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t first = j;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j;
        if (j == first) return std::nullopt;
        i = j;
    }
    if (i != s.size()) return std::nullopt;
    double v = 0;
    const auto body = s.substr(start);
    const auto r =
        std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Only the exponent or the digit count can push it out: large or tiny.
        const bool tiny = body.find_first_of("123456789") == std::string_view::npos ||
                          body.find("e-") != std::string_view::npos ||
                          body.find("E-") != std::string_view::npos;
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (r.ec != std::errc() || r.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

std::optional<std::int64_t> count(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return std::nullopt;
    std::uint64_t v = 0;
    // For an unsigned type from_chars() takes no sign, so a second one, as in "+-5", fails here.
    const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    constexpr std::uint64_t kMax = std::numeric_limits<std::int64_t>::max();
    if (negative) {
        if (v > kMax + 1) return std::nullopt;
        // The lowest value has a magnitude one above the highest, and negating that as a signed
        // number would overflow, so it is mapped directly. "-9223372036854775808" is read; the
        // same digits without the minus are refused.
        return v == kMax + 1 ? std::numeric_limits<std::int64_t>::min()
                             : -static_cast<std::int64_t>(v);
    }
    if (v > kMax) return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// Leading zeros are accepted: "+007" gives 7. A lone "+", a minus sign and a number too large for
// 64 bits give nothing.
std::optional<std::uint64_t> unsigned_count(std::string_view s) {
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// ---- Measurement and line breaking.

namespace {

// The code point at `i` (advancing it), or -1 for a malformed sequence of one byte. ICU's UTF-8
// macros cast in the C way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#pragma GCC diagnostic ignored "-Wuseless-cast"
std::int32_t next_char(std::string_view s, std::size_t& i) {
    // On entry i has to be below s.size(), as U8_NEXT reads a byte before it looks at the end.
    // Malformed input consumes at least one byte too, so loops over a text move on.
    const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
    std::int32_t at = static_cast<std::int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(b, at, static_cast<std::int32_t>(s.size()), c);
    i = static_cast<std::size_t>(at);
    return c;
}
#pragma GCC diagnostic pop

std::size_t face_index(const TextStyle& style) {
    std::size_t base = 0;
    switch (style.family.kind) {
    case Family::Helvetica:
        base = 0;
        break;
    case Family::Times:
        base = 4;
        break;
    case Family::Courier:
        base = 8;
        break;
    }
    // The result has to follow the order of the width table: four faces to a family, as regular,
    // bold, italic and bold italic. Times bold italic is 4 + 2 + 1 = 7.
    return base + (style.italic ? 2 : 0) + (style.bold ? 1 : 0);
}

// Reduces characters to what line breaking understands. Several kinds of white space become the
// plain space at which words() cuts, and zero-width characters and the soft hyphen vanish. U+00A0
// is not in the list, so it stays and gives no break.
std::string normalised(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const std::int32_t c = next_char(s, i);
        switch (c) {
        case '\t':
        case '\n':
        case '\r':
        case 0x2009:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x3000:
            out += ' ';
            break;
        case 0x200B:
        case 0x200C:
        case 0x200D:
        case 0xFEFF:
        case 0xAD:
            break;
        case 0x2018:
        case 0x2019:
            out += '\'';
            break;
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
            out += '-';
            break;
        // Malformed bytes land here as well, because next_char() gives a negative value for them,
        // and are copied unchanged.
        default:
            out.append(s.substr(start, i - start));
            break;
        }
    }
    return out;
}

bool spaces_only(std::string_view s) {
    return !s.empty() && s.find_first_not_of(' ') == std::string_view::npos;
}

// The result is a view into s, so the text behind it has to stay alive. Text made of spaces alone
// gives an empty view.
std::string_view without_trailing_spaces(std::string_view s) {
    const auto last = s.find_last_not_of(' ');
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

double trailing_space_width(const Word& w) {
    const auto kept = without_trailing_spaces(w.text);
    if (kept.size() == w.text.size()) return 0;
    return measure(std::string_view(w.text).substr(kept.size()), w.style);
}

bool same_link(const std::shared_ptr<const std::string>& a,
               const std::shared_ptr<const std::string>& b) {
    // The pointer test covers two missing links and a shared one. Otherwise the texts are
    // compared, so equal links from separate runs count as the same.
    return a == b || (a && b && *a == *b);
}

// Non-finite values are replaced before the clamp, because std::clamp() would hand a NaN back.
// With a fallback of 12 and a range of 1 to 300, infinity gives 12, 500 gives 300 and 0 gives 1.
double held(double v, double fallback, double lo, double hi) {
    if (!std::isfinite(v)) v = fallback;
    if (!std::isfinite(v)) v = lo;
    return std::clamp(v, lo, hi);
}

// A line being filled. Its width includes trailing spaces, its size is the largest font size on it
// but at least the base size, and first marks the opening line of a paragraph, the one that is
// indented. An unset alignment leaves the choice to the settings.
struct Line {
    std::vector<Word> words;
    double width = 0;
    double size = 0;
    bool first = false;
    std::optional<model::HAlign> alignment;
};

} // namespace

double measure(std::string_view text, const TextStyle& style) {
    const auto& widths = quorvant_fonts::std14_metrics::WIDTHS[face_index(style)];
    std::uint64_t sum = 0;
    // Each character is looked up by its one-byte code; the cast keeps codes above 127 from
    // becoming negative indexes.
    for (const char c : quorvant_fonts::win_ansi(text))
        sum += widths[static_cast<std::uint8_t>(c)];
    // Table widths are thousandths of the font size: a sum of 2500 at size 12 and scale 1 gives
    // 30.
    return static_cast<double>(sum) * style.size / 1000.0 * style.horizontal_scale;
}

Family Family::of(std::string_view typeface) {
    std::string name(typeface);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    auto has = [&](std::string_view part) { return name.find(part) != std::string::npos; };
    // The order decides for names that match more than one test: "Mono Serif" is Courier. "Sans
    // Serif" ends as Helvetica, because "sans" blocks the serif match.
    if (has("courier") || has("mono")) return Courier;
    if (has("times") || has("georgia") || has("garamond") || has("minion") ||
        (has("serif") && !has("sans")))
        return Times;
    return Helvetica;
}

// Makes one paragraph of each piece between line ends and keeps the empty ones. "a\r\nb\n" gives
// "a", "b" and an empty paragraph, and empty text gives a single empty one.
std::vector<model::Paragraph> plain(std::string_view text) {
    std::vector<model::Paragraph> out;
    auto push = [&](std::string_view piece) {
        model::Paragraph p;
        model::Run r;
        r.text = std::string(piece);
        p.runs.push_back(std::move(r));
        out.push_back(std::move(p));
    };
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t skip = 0;
        // The pair is tested first; taken singly, its two characters would leave an empty
        // paragraph between them.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            skip = 2;
        else if (text[i] == '\n' || text[i] == '\r')
            skip = 1;
        else if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0)
            skip = 3;
        if (skip == 0) {
            ++i;
            continue;
        }
        push(text.substr(start, i - start));
        i += skip;
        start = i;
    }
    push(text.substr(start));
    return out;
}

std::string_view prefix(std::string_view text, std::size_t n) {
    if (n >= text.size()) return text;
    // Steps back over UTF-8 continuation bytes so that no character is split. Cutting a two-byte
    // character at n = 1 leaves nothing.
    while (n > 0 && (static_cast<std::uint8_t>(text[n]) & 0xC0) == 0x80)
        --n;
    return text.substr(0, n);
}

// A run states only what differs from base. Each word keeps the space that ends it, so "a  b"
// gives "a ", " " and "b", and the words joined together give the text back. budget is the number
// of bytes of embedded text still allowed, and it is lowered for the caller too.
std::vector<Word> words(const std::vector<model::Run>& runs, const TextStyle& base,
                        const EmbedSource& source, std::size_t& budget) {
    std::vector<Word> out;
    for (const auto& run : runs) {
        TextStyle style = base;
        style.bold = run.bold.value_or(base.bold);
        style.italic = run.italic.value_or(base.italic);
        style.underline = run.underline.value_or(base.underline);
        if (run.color) {
            style.red = run.color->r;
            style.green = run.color->g;
            style.blue = run.color->b;
        }
        style.size = held(run.size.value_or(base.size), base.size, 1, 300);
        style.horizontal_scale = held(run.horizontal_scale.value_or(base.horizontal_scale),
                                      base.horizontal_scale, 0.01, 10);
        std::string text;
        if (run.embed) {
            if (budget == 0) continue;
            if (source) text = source(*run.embed, budget);
            const std::size_t full = text.size();
            if (full > budget) text = std::string(prefix(text, budget));
            // The full length is charged, up to what is left: 8 bytes against a budget of 5 leave
            // 0, even if the cut kept fewer than 5 to save a character. The min keeps the unsigned
            // budget from wrapping.
            budget -= std::min(full, budget);
        } else {
            text = normalised(run.text);
        }
        std::size_t start = 0;
        while (start < text.size()) {
            const auto space = text.find(' ', start);
            const std::size_t end = space == std::string::npos ? text.size() : space + 1;
            Word w;
            w.text = text.substr(start, end - start);
            w.style = style;
            w.width = measure(w.text, style);
            w.link = run.link;
            out.push_back(std::move(w));
            start = end;
        }
    }
    return out;
}

// Works in two passes, because the vertical position depends on the height of all lines together.
// The first pass fills the lines, the second places them and builds the spans.
Laid layout(const std::vector<model::Paragraph>& paragraphs, const Box& box,
            const Settings& settings, const TextStyle& base, const EmbedSource& source) {
    // Margins wider than the box still leave one unit of width.
    const double available =
        std::max(box.width - settings.margin_left - settings.margin_right, 1.0);
    const double indent = std::max(settings.text_indent, 0.0);
    std::size_t budget = kEmbedBudget;
    std::vector<Line> lines;
    for (std::size_t pi = 0; pi < paragraphs.size(); ++pi) {
        const auto& paragraph = paragraphs[pi];
        const auto list = words(paragraph.runs, base, source, budget);
        Line line;
        line.first = true;
        line.size = base.size;
        line.alignment = paragraph.align;
        // Worked out again at each use, since next_line() clears first and later lines get the
        // indent's width back. A large indent can make it negative.
        auto room = [&] { return line.first ? available - indent : available; };
        auto add = [&](Word w) {
            line.size = std::max(line.size, w.style.size);
            line.width += w.width;
            line.words.push_back(std::move(w));
        };
        auto next_line = [&] {
            lines.push_back(std::move(line));
            // The line is rebuilt after the move, which also sets first to false and ends the
            // indent.
            line = Line{};
            line.size = base.size;
            line.alignment = paragraph.align;
        };
        // Breaks a word that fits no line between its characters; a piece keeps at least one.
        auto broken = [&](const Word& w) {
            // Each call to this lambda comes with an empty line, so the running width can be
            // compared with the whole room.
            const std::string_view body = without_trailing_spaces(w.text);
            std::string piece;
            double width = 0;
            auto emit = [&](std::string text) {
                Word part{std::move(text), w.style, 0, w.link};
                part.width = measure(part.text, part.style);
                add(std::move(part));
            };
            for (std::size_t i = 0; i < body.size();) {
                const std::size_t start = i;
                (void)next_char(body, i);
                const std::string_view c = body.substr(start, i - start);
                const double cw = measure(c, w.style);
                // The first character of a piece is taken however narrow the line is, so the loop
                // moves on even when the room is zero or less. With a room of 10 and characters 4
                // wide, the third would reach 12 and goes to the next line.
                if (!piece.empty() && width + cw > room()) {
                    emit(std::move(piece));
                    next_line();
                    // A moved-from string has no certain content, so it is cleared before it is
                    // filled again.
                    piece.clear();
                    width = 0;
                }
                piece.append(c);
                width += cw;
            }
            // The trailing spaces stay with the last piece: they never need room of their own.
            piece.append(std::string_view(w.text).substr(body.size()));
            if (!piece.empty()) emit(std::move(piece));
        };
        for (const auto& w : list) {
            const bool blank = spaces_only(w.text);
            // Trailing spaces need no room and may hang over the edge. A word 45 wide, 5 of it a
            // space, still fits after 60 in a room of 100.
            const double fit = blank ? 0 : w.width - trailing_space_width(w);
            if (blank) {
                if (!line.words.empty() || room() > 0)
                    add(w);
                else
                    broken(w);
            } else if (line.width + fit <= room()) {
                add(w);
            } else if (!line.words.empty()) {
                next_line();
                // The room is asked for again because the new line has no indent and may take the
                // word whole.
                if (fit <= room())
                    add(w);
                else
                    broken(w);
            } else {
                broken(w);
            }
        }
        // A paragraph without words still takes one line, unless it is the last.
        if (!line.words.empty() || (list.empty() && pi + 1 < paragraphs.size()))
            lines.push_back(std::move(line));
    }
    Laid out;
    double total = 0;
    auto height_of = [&](const Line& l) {
        // A fixed line height wins; otherwise a line whose largest font size is 12 is 13.8 high.
        return settings.line_height ? *settings.line_height : 1.15 * l.size;
    };
    for (const auto& l : lines)
        total += height_of(l);
    total += (settings.space_above + settings.space_below) * static_cast<double>(paragraphs.size());
    double top = box.y;
    // The offsets do not go below zero, so text taller than the box starts at its top and runs
    // over the bottom. A total of 40 in a box of 100 moves down by 30 for the middle and by 60 for
    // the bottom.
    if (settings.v_align == model::VAlign::Middle)
        top += std::max((box.height - total) * 0.5, 0.0);
    else if (settings.v_align == model::VAlign::Bottom)
        top += std::max(box.height - total, 0.0);
    top += settings.space_above;
    for (const auto& l : lines) {
        const double L = height_of(l), S = l.size;
        // Here y grows downwards. Size 10 and line height 11.5 put the baseline 11.5 - 1.75 - 0.8
        // = 8.95 below the line's top. The max keeps a very tight line height from pushing the
        // baseline down.
        const double baseline = top + L - 0.5 * std::max(L - 0.8 * S, 0.0) - 0.08 * S;
        top += L;
        // Alignment ignores spaces at the end of a line: blank words are taken off from the back,
        // then the spaces of the last real word. With them, right-aligned text would stop short of
        // the edge.
        double visual = l.width;
        for (auto it = l.words.rbegin(); it != l.words.rend(); ++it) {
            if (spaces_only(it->text)) {
                visual -= it->width;
                continue;
            }
            visual -= trailing_space_width(*it);
            break;
        }
        visual = std::max(visual, 0.0);
        const double first_indent = l.first ? indent : 0;
        const double room = available - first_indent;
        double offset = 0;
        switch (l.alignment.value_or(settings.h_align)) {
        case model::HAlign::Center:
            offset = std::max((room - visual) * 0.5, 0.0);
            break;
        case model::HAlign::Right:
            offset = std::max(room - visual, 0.0);
            break;
        case model::HAlign::Left:
        case model::HAlign::Justify:
            break;
        }
        double x = box.x + settings.margin_left + first_indent + offset;
        for (std::size_t i = 0; i < l.words.size();) {
            Span span;
            span.style = l.words[i].style;
            span.link = l.words[i].link;
            span.x = x;
            span.y = baseline;
            std::size_t j = i;
            while (j < l.words.size() && l.words[j].style == span.style &&
                   same_link(l.words[j].link, span.link))
                span.text += l.words[j++].text;
            // The joined text is measured with its trailing spaces, so the next span starts where
            // this one ends.
            x += measure(span.text, span.style);
            out.spans.push_back(std::move(span));
            i = j;
        }
    }
    out.height = total;
    return out;
}

} // namespace quorvant_xfa::text
