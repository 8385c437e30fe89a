// Lines: the line with its leaders, its two endings and its caption; and the endings that
// polylines and callouts share. Coordinates are the page's: the form has no matrix.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "quorvant_annot/appearance/covered.hpp"
#include "text.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>

namespace quorvant_annot::appearance {
namespace {

namespace keys = types::keys;
using modify::n;

// Turns a line annotation's dictionary into content operators. draw_line checks /L and /LE, has
// layout work out the geometry, then writes leaders, line segments, endings and caption in that
// order. layout takes its text from line_caption and falls back to the bare line when a result is
// not finite. line_end serves other shapes too: it appends to a content string whose colours and
// line width must already be set. A false result can come after content has been appended, so it
// marks the drawing as incomplete, not as empty.
constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;
// Used as the sine too, since the two are equal at 45 degrees.
constexpr double kCos45 = 0.7071067811865476;
constexpr double kMaxOffset = 14400;
constexpr double kCaptionSize = 10;
// Counts characters read, those inside tags included, not characters kept.
constexpr std::size_t kMaxRcChars = 16384;
// Only the start of a tag is kept, which is enough for its name. The check comes before each
// append, so a multi-byte character can carry the buffer a few bytes past this.
constexpr std::size_t kMaxTagBytes = 16;
// Counts what stands between "&" and ";". It leaves room for "#" and 9 decimal digits, or "#x" and
// 8 hexadecimal ones, and both fit 32 bits; a larger limit would let reference() overflow.
constexpr std::size_t kMaxReference = 10;
// Counts characters, spaces included, not bytes.
constexpr std::size_t kMaxCaptionChars = 256;

struct V {
    double x = 0;
    double y = 0;
    V operator+(V o) const { return {x + o.x, y + o.y}; }
    V operator-(V o) const { return {x - o.x, y - o.y}; }
    V operator*(double k) const { return {x * k, y * k}; }
    V operator-() const { return {-x, -y}; }
    bool finite() const { return std::isfinite(x) && std::isfinite(y); }
};

double dot(V a, V b) {
    return a.x * b.x + a.y * b.y;
}
// Turned counter-clockwise by the angle of the given cosine and sine.
V rot(V v, double c, double s) {
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}
// Gives 0 for zero, and for NaN as well, since both comparisons fail.
double sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

struct Segment {
    V a, b;
};

struct Caption {
    std::string text;
    // Unit vector of the reading direction; draw_line builds the text matrix from it.
    V t;
    // The left end of the baseline, not the middle of the text.
    V origin;
};

struct LineLayout {
    // Joins the line to a caption that /CO has moved away from it.
    std::optional<Segment> caption_leader;
    // Two parts when the caption breaks the line, one when it does not, and none when the caption
    // covers it all.
    std::vector<Segment> segments;
    std::vector<Segment> leaders;
    std::optional<Caption> caption;
    // Where the endings go: the /L points after any shift by the leaders.
    V start, end;
};

LineLayout plain_layout(V p1, V p2) {
    LineLayout out;
    out.segments.push_back({p1, p2});
    out.start = p1;
    out.end = p2;
    return out;
}

// A finite number clamped to the offset range; nothing otherwise.
std::optional<double> offset_of(const Dict& dict, std::string_view key) {
    const Object* value = dict.get(key);
    const auto v = value ? value->as_f64() : std::nullopt;
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return std::clamp(*v, -kMaxOffset, kMaxOffset);
}

// Finite input can still overflow in the sums and products of layout, so the results are checked
// rather than the input alone.
bool layout_finite(const LineLayout& l) {
    auto seg = [](const Segment& s) { return s.a.finite() && s.b.finite(); };
    if (!l.start.finite() || !l.end.finite()) return false;
    if (!std::all_of(l.segments.begin(), l.segments.end(), seg)) return false;
    if (!std::all_of(l.leaders.begin(), l.leaders.end(), seg)) return false;
    if (l.caption_leader && !seg(*l.caption_leader)) return false;
    if (l.caption && (!l.caption->t.finite() || !l.caption->origin.finite())) return false;
    return true;
}

LineLayout layout(const DrawContext& ctx, V p1, V p2) {
    const Dict& dict = *ctx.dict;
    const V d = p2 - p1;
    const double len = std::hypot(d.x, d.y);
    // Points that coincide give no direction to build on, so leaders and caption are dropped. The
    // negated test also catches NaN.
    if (!(len > 0) || !std::isfinite(len)) return plain_layout(p1, p2);
    const V u = d * (1 / len);

    LineLayout out;
    V q1 = p1;
    V q2 = p2;
    const double ll = offset_of(dict, "LL").value_or(0);
    if (ll != 0) {
        // The direction turned a quarter counter-clockwise, then flipped by the sign of /LL. For a
        // line running to the right, /LL 20 moves it up and -20 moves it down.
        const V nrm = V{-u.y, u.x} * sign(ll);
        const double llo = std::fmax(offset_of(dict, "LLO").value_or(0), 0);
        const double lle = std::fmax(offset_of(dict, "LLE").value_or(0), 0);
        const double offset = std::fabs(ll) + llo;
        q1 = p1 + nrm * offset;
        q2 = p2 + nrm * offset;
        // With /LL 20, /LLO 5 and /LLE 3 the line moves 25 away from its points, and each leader
        // runs from 5 to 28: a gap at the point and an overshoot past the line.
        out.leaders.push_back({p1 + nrm * llo, p1 + nrm * (offset + lle)});
        out.leaders.push_back({p2 + nrm * llo, p2 + nrm * (offset + lle)});
    }
    out.start = q1;
    out.end = q2;

    const auto text = symbols::line_caption(dict);
    if (!text) {
        out.segments.push_back({q1, q2});
    } else {
        // Measured as drawn: what WinAnsi lacks comes from a covering face, shaped.
        const double tw = covered::Writer().width(*text, kCaptionSize);
        // The caption reads left to right on the page as shown: the direction is judged after
        // the page's quarter turn (clockwise on screen).
        const int q = quarter_turn(dict.get(keys::kTextRotate));
        // The line's direction as the reader sees it. With a turn of 90, a line going up the page,
        // (0, 1), is shown as (1, 0), left to right.
        const V shown = q == 90    ? V{u.y, -u.x}
                        : q == 180 ? V{-u.x, -u.y}
                        : q == 270 ? V{-u.y, u.x}
                                   : u;
        // Flipped when the text would run leftwards or straight down as shown, so upright captions
        // read upwards. A line drawn from right to left with no turn gets t = (1, 0).
        const V t = (shown.x < 0 || (shown.x == 0 && shown.y < 0)) ? -u : u;
        double cox = 0;
        double coy = 0;
        // Anything but exactly two numbers leaves the caption unmoved.
        if (const auto co = nums(dict, "CO"); co && co->size() == 2) {
            auto clamp = [](double v) {
                return std::isfinite(v) ? std::clamp(v, -kMaxOffset, kMaxOffset) : 0.0;
            };
            cox = clamp((*co)[0]);
            coy = clamp((*co)[1]);
        }
        // Any other /CP, or none, puts the caption in the line.
        const bool top = dict.name("CP") == std::string_view("Top");
        // Distance of the caption's centre from q1. /CO is measured in reading direction, so the
        // dot product, 1 or -1, converts it: with length 100 and an offset of 10, s is 60, or 40
        // when the text runs against the line.
        const double s = len / 2 + dot(u, t) * cox;
        const V c = q1 + u * s;
        // Height of the baseline over the line. A top caption clears half the line width plus 2;
        // an inline one sinks by 3.5, so that the line meets the letters near mid-height instead
        // of at their feet.
        const double v = top ? std::fmax(ctx.width, 0) * 0.5 + 2 + coy : -3.5 + coy;
        const V up{-t.y, t.x};
        out.caption = Caption{*text, t, c - t * (tw / 2) + up * v};
        // Only an inline caption moved by less than 5 breaks the line; otherwise the line stays
        // whole.
        if (!top && std::fabs(coy) < 5) {
            // Leaves 2 units free on each side of the text. Length 100, text width 40 and s = 50
            // give g = 22, so the parts drawn run from 0 to 28 and from 72 to 100.
            const double g = tw / 2 + 2;
            const double a = std::fmin(len, std::fmax(0, s - g));
            // Clamped to the line. On a line of 30 the same text gives a = 0 and b = 30, and
            // neither part is drawn.
            const double b = std::fmin(len, std::fmax(0, s + g));
            if (a > 0) out.segments.push_back({q1, q1 + u * a});
            if (b < len) out.segments.push_back({q1 + u * b, q2});
        } else {
            out.segments.push_back({q1, q2});
            // Stops 4 short of the offset: 20 gives a leader of 16 upwards, -20 one of 16
            // downwards. As the offset is at least 5 here, the leader never vanishes or turns
            // round.
            if (!top) out.caption_leader = Segment{c, c + up * (coy - 4 * sign(coy))};
        }
    }
    if (!layout_finite(out)) return plain_layout(p1, p2);
    return out;
}

std::string segment(const Segment& s) {
    return fmt::format("{} {} m {} {} l S\n", n(s.a.x), n(s.a.y), n(s.b.x), n(s.b.y));
}

// The text of a character reference between "&" and ";", or nothing.
std::optional<char32_t> reference(std::u32string_view body) {
    if (body == U"lt") return U'<';
    if (body == U"gt") return U'>';
    if (body == U"amp") return U'&';
    if (body == U"quot") return U'"';
    if (body == U"apos") return U'\'';
    if (!body.starts_with(U'#')) return std::nullopt;
    body.remove_prefix(1);
    int base = 10;
    if (body.starts_with(U'x') || body.starts_with(U'X')) {
        base = 16;
        body.remove_prefix(1);
    }
    // One plus sign is accepted, so "#+65" gives "A"; a minus fails in the digit loop.
    if (body.starts_with(U'+')) body.remove_prefix(1);
    // "#" or "#x" without digits is no reference.
    if (body.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char32_t c : body) {
        std::uint32_t digit = 0;
        if (c >= U'0' && c <= U'9') {
            digit = c - U'0';
        } else if (base == 16 && c >= U'a' && c <= U'f') {
            digit = c - U'a' + 10;
        } else if (base == 16 && c >= U'A' && c <= U'F') {
            digit = c - U'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<std::uint32_t>(base) + digit; // at most 9 digits: no overflow
    }
    // Values past the Unicode range and surrogates are no characters; the caller then keeps the
    // reference as literal text.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The plain text of rich text: tags dropped (block tags become a space), then references
// replaced.
std::u32string plain_of_rich(std::string_view rc) {
    // Tags go first and references second, so "&lt;b&gt;" comes out as the text "<b>" and is not
    // taken for a tag.
    std::u32string stripped;
    std::size_t pos = 0;
    std::size_t examined = 0;
    bool in_tag = false;
    std::string tag;
    while (pos < rc.size() && examined < kMaxRcChars) {
        const char32_t c = quorvant_fonts::detail::next_char(rc, pos);
        ++examined;
        if (!in_tag) {
            if (c == U'<') {
                in_tag = true;
                tag.clear();
            } else {
                stripped.push_back(c);
            }
            continue;
        }
        if (c != U'>') {
            if (tag.size() < kMaxTagBytes) quorvant_fonts::detail::append_utf8(tag, c);
            continue;
        }
        in_tag = false;
        std::string_view name = tag;
        // Closing tags count like opening ones, so "</p>" also gives a space; line_caption later
        // merges the runs.
        while (name.starts_with('/'))
            name.remove_prefix(1);
        // Cuts off attributes and a trailing slash: "br/" gives "br". Without any such character
        // the whole tag is the name.
        const std::size_t stop = name.find_first_of(" \t\r\n\f/");
        std::string lower(name.substr(0, stop));
        for (char& ch : lower)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
        if (lower == "div" || lower == "br" || lower == "li" || lower == "p")
            stripped.push_back(U' ');
    }

    std::u32string out;
    for (std::size_t i = 0; i < stripped.size(); ++i) {
        if (stripped[i] == U'&') {
            // An ampersand with no semicolon near enough, or with an unknown name before it, is
            // copied as it stands.
            const std::size_t semi = stripped.find(U';', i + 1);
            if (semi != std::u32string::npos && semi - i - 1 <= kMaxReference) {
                if (const auto c = reference(std::u32string_view(stripped).substr(
                        i + 1, semi - i - 1))) {
                    out.push_back(*c);
                    // The loop's own step then moves past the semicolon. Replaced text is not
                    // scanned again, so "&amp;lt;" gives "&lt;".
                    i = semi;
                    continue;
                }
            }
        }
        out.push_back(stripped[i]);
    }
    return out;
}

std::u32string decode(std::string_view text) {
    std::u32string out;
    std::size_t pos = 0;
    while (pos < text.size())
        out.push_back(quorvant_fonts::detail::next_char(text, pos));
    return out;
}

} // namespace

// Draws one ending at tip; toward is a point further along the line and gives only the direction.
// Returns false for an unknown name or a size or distance that is not finite, having appended
// nothing.
bool line_end(std::string& content, std::string_view name, Point tip, Point toward, double width) {
    if (name == "None") return true;
    const auto ending = LineEnding::parse(name);
    if (!ending) return false;
    const V p{tip.first, tip.second};
    const V d = V{toward.first, toward.second} - p;
    if (!d.finite()) return false;
    const double len = std::hypot(d.x, d.y);
    if (!std::isfinite(len)) return false;
    // Without a direction no ending is drawn, not even a square or a circle, yet this counts as
    // success.
    if (len == 0) return true;
    // The ending grows with the line: width 1 gives 9, and zero or negative width gives 6.
    const double size = (width > 0 ? width : 0) * 3 + 6;
    if (!std::isfinite(size)) return false;
    const double h = size / 2;
    // Points from the tip back into the line, so ordinary arrows have their arms over it. The
    // reversed kinds turn it round and open away from the line.
    V u = d * (1 / len);
    if (*ending == LineEnding::ROpenArrow || *ending == LineEnding::RClosedArrow) u = -u;
    auto pt = [](V v) { return fmt::format("{} {}", n(v.x), n(v.y)); };

    switch (*ending) {
    case LineEnding::None:
        return true;
    case LineEnding::Square:
        // Squares and circles ignore the line's direction and stay parallel to the page axes.
        content += fmt::format("{} {} {} {} re h B\n", n(p.x - h), n(p.y - h), n(size), n(size));
        break;
    case LineEnding::Circle:
        content += symbols::ellipse(p.x - h, p.y - h, p.x + h, p.y + h);
        content += "B\n";
        break;
    case LineEnding::Diamond:
        content += fmt::format("{} m {} l {} l {} l h B\n", pt(p + u * h),
                               pt(p + V{-u.y, u.x} * h), pt(p - u * h), pt(p + V{u.y, -u.x} * h));
        break;
    case LineEnding::OpenArrow:
    case LineEnding::ROpenArrow:
    case LineEnding::ClosedArrow:
    case LineEnding::RClosedArrow: {
        // The suffix also matches "RClosedArrow", so both closed kinds are filled and both open
        // ones only stroked.
        const bool closed = name.ends_with("ClosedArrow");
        content += fmt::format("{} m {} l {} l {}\n", pt(p + rot(u, kCos30, kSin30) * size), pt(p),
                               pt(p + rot(u, kCos30, -kSin30) * size), closed ? "h B" : "S");
        break;
    }
    case LineEnding::Butt:
    case LineEnding::Slash: {
        // A butt runs square to the line; a slash is the same stroke turned 45 degrees
        // counter-clockwise.
        const V v = *ending == LineEnding::Slash ? rot(u, kCos45, kCos45) : u;
        const V across{v.y, -v.x};
        content += fmt::format("{} m {} l S\n", pt(p + across * h), pt(p - across * h));
        break;
    }
    }
    return true;
}

bool draw_line(const DrawContext& ctx, AppearanceDrawing& drawing) {
    if (!ctx.color) return false;
    const Dict& dict = *ctx.dict;
    const auto l = nums(dict, "L");
    if (!l || l->size() != 4 ||
        !std::all_of(l->begin(), l->end(), [](double v) { return std::isfinite(v); }))
        return false;
    std::string_view first = "None";
    std::string_view second = "None";
    // A missing /LE means no endings, but one that is present and malformed refuses the whole
    // drawing.
    if (const Object* le = dict.get("LE")) {
        const auto* array = le->as_array();
        if (array == nullptr || array->size() != 2) return false;
        const auto a = (*array)[0].as_name();
        const auto b = (*array)[1].as_name();
        if (!a || !b || !LineEnding::parse(*a) || !LineEnding::parse(*b)) return false;
        first = *a;
        second = *b;
    }
    const ColorEntry ic = color(dict, "IC");
    // Without an RGB interior colour, closed endings are filled in the line's own colour.
    const Rgb fill = ic.kind == ColorEntry::Kind::Rgb ? ic.rgb : *ctx.color;

    const LineLayout lay = layout(ctx, {(*l)[0], (*l)[1]}, {(*l)[2], (*l)[3]});
    std::string& out = drawing.content;
    out += fmt::format("{}{}{} w 1 J 1 j\n{}", rg_stroke(*ctx.color), rg(fill), n(ctx.width),
                       dash(dict));
    for (const Segment& s : lay.leaders)
        out += segment(s);
    for (const Segment& s : lay.segments)
        out += segment(s);
    if (lay.caption_leader) out += segment(*lay.caption_leader);
    // Ends the dash pattern, so that endings are outlined solid while leaders and line keep it.
    out += "[] 0 d\n";
    if (!line_end(out, first, {lay.start.x, lay.start.y}, {lay.end.x, lay.end.y}, ctx.width) ||
        !line_end(out, second, {lay.end.x, lay.end.y}, {lay.start.x, lay.start.y}, ctx.width))
        return false;
    if (lay.caption) {
        const Caption& c = *lay.caption;
        // q and Q confine the black fill to the caption. The matrix holds t and t turned a quarter
        // counter-clockwise, which rotates the text without stretching it.
        out += fmt::format("q 0 g BT /Helv {} Tf {} {} {} {} {} {} Tm ", n(kCaptionSize), n(c.t.x),
                           n(c.t.y), n(-c.t.y), n(c.t.x), n(c.origin.x), n(c.origin.y));
        // A caption in any script: what WinAnsi lacks is drawn with a covering face, shaped.
        covered::Writer writer;
        // The size must be the one layout measured with, or the gap and the centring would no
        // longer fit the text.
        out += writer.show(c.text, kCaptionSize, covered::right_to_left(c.text));
        out += " ET Q\n";
        Object fonts = helvetica_resource();
        writer.add_placeholders(*fonts.as_dict_mut());
        drawing.resources.set("Font", std::move(fonts));
    }
    return true;
}

namespace symbols {

std::optional<std::string> line_caption(const Dict& annot) {
    const Object* cap = annot.get("Cap");
    // Only a boolean true asks for a caption.
    if (cap == nullptr || cap->as_bool() != true) return std::nullopt;
    // An annotation that carries a measured value gets no caption here, whatever its contents.
    if (annot.get(keys::kMeasureValue) != nullptr) return std::nullopt;

    std::u32string source;
    const Object* contents = annot.get("Contents");
    const auto* cs = contents ? contents->as_string() : nullptr;
    if (cs != nullptr) source = decode(cs->to_text());
    // True for an empty string too, so missing contents and contents of mere white space both fall
    // back to /RC.
    const bool blank =
        std::all_of(source.begin(), source.end(), quorvant_annot::detail::is_white_space);
    if (blank) {
        const Object* rc = annot.get("RC");
        const auto* rs = rc ? rc->as_string() : nullptr;
        source = rs ? plain_of_rich(rs->to_text()) : std::u32string();
    }

    std::string out;
    std::size_t count = 0;
    bool pending_space = false;
    for (const char32_t c : source) {
        if (count >= kMaxCaptionChars) break;
        if (quorvant_annot::detail::is_white_space(c)) {
            // A space is only noted here and written once another character follows, so runs
            // shrink to one and both ends are trimmed: "  a \n b " gives "a b". White space before
            // the first character is not noted at all.
            pending_space = count > 0;
            continue;
        }
        // Control characters vanish without cancelling a space that is waiting.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        if (pending_space) {
            out += ' ';
            pending_space = false;
            if (++count >= kMaxCaptionChars) break;
        }
        quorvant_fonts::detail::append_utf8(out, c);
        ++count;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

} // namespace symbols

} // namespace quorvant_annot::appearance
