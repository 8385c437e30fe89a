#include "quorvant_export/as_docx.hpp"

#include "quorvant_export/as_html.hpp"
#include "quorvant_export/zip.hpp"

#include "package.hpp"
#include "units.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <compare>
#include <deque>
#include <limits>
#include <map>
#include <variant>

namespace quorvant_export::as_docx {
namespace {

using as_html::esc;
using package::core_properties;
using package::kA;
using package::kR;
using package::kRelTypes;
using package::package_rels;
using package::relationship;
using units::round_clamped;
using units::round_sat;

constexpr std::string_view kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr std::string_view kWp =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr std::string_view kPic = "http://schemas.openxmlformats.org/drawingml/2006/picture";

// A paragraph that takes no room: the carrier of a section break or the positioned shapes.
constexpr std::string_view kTightSpacing =
    "<w:spacing w:before=\"0\" w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/>";
// Positioned shapes stay within the largest page Word accepts (22 inches).
constexpr double kReach = 1584.0;
constexpr std::size_t kMaxComparisons = 1'000'000;
constexpr double kEmu = 12700.0;

std::string num(std::int64_t v) {
    return std::to_string(v);
}

// Exactly three decimals, never "-0.000".
std::string fixed3(double v) {
    char buf[64];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, v + 0.0, std::chars_format::fixed, 3);
    std::string s(buf, ec == std::errc() ? end : buf);
    return s == "-0.000" ? "0.000" : s;
}

std::int64_t twips(double points) {
    if (!std::isfinite(points)) return 12240;
    return round_clamped(points * 20.0, 144, 31680);
}

double reach(double v) {
    return std::clamp(v, -kReach, kReach);
}
double at_least_one(double v) {
    return std::isfinite(v) ? std::max(v, 1.0) : 1.0;
}
std::int64_t emu(double points) {
    return std::isfinite(points) ? round_sat(points * kEmu) : 0;
}

// The rotation in degrees, 0 ≤ ρ < 360, of a shape drawn at `angle` (counter-clockwise).
double rotation_of(double angle) {
    if (!std::isfinite(angle)) return 0.0;
    double r = std::fmod(reach(-angle), 360.0);
    if (r < 0) r += 360.0;
    return r;
}

bool overlap(const layout::Rect& a, const layout::Rect& b) {
    const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    return std::isfinite(w) && std::isfinite(h) && w > 0.5 && h > 0.5;
}

double large_type(const layout::Page& page) {
    double body = layout::body_size(std::span(&page, 1));
    if (std::isnan(body)) body = 1.0;
    return 2.0 * std::max(body, 1.0);
}

// For each picture of the page, whether it lies over some text or another picture: such a
// picture floats at its place on the page behind the flowing text, where one in line would push
// that text away from it, and pictures that make up one figure between them would each take a
// line of their own. The search is bounded for the page; past it the pictures left are taken to
// lie over text.
std::vector<bool> over_text(const layout::Page& page) {
    std::vector<bool> out(page.images.size(), true);
    std::size_t comparisons = 0;
    for (std::size_t i = 0; i < page.images.size() && comparisons < kMaxComparisons; ++i) {
        bool over = false;
        for (std::size_t b = 0; b < page.blocks.size() && !over && comparisons < kMaxComparisons; ++b, ++comparisons)
            over = overlap(page.images[i].rect, page.blocks[b].rect);
        for (std::size_t k = 0; k < page.images.size() && !over && comparisons < kMaxComparisons; ++k, ++comparisons)
            over = k != i && overlap(page.images[i].rect, page.images[k].rect);
        out[i] = over || comparisons >= kMaxComparisons;
    }
    return out;
}

// Whether the page keeps its look as positioned shapes: rotated text, or large type over another
// block, where flowing would move text out of its place. A picture over text does not count: the
// text flows and the picture floats. The overlap search is bounded; past it the page flows.
bool positioned(const layout::Page& page, double b2) {
    if (page.blocks.empty()) return false;
    for (const auto& b : page.blocks)
        if (std::fabs(b.angle) > 0.1) return true;
    std::size_t comparisons = 0;
    const auto over_any = [&](const layout::Rect& r, const layout::Block* self, bool& stop) {
        for (const auto& b : page.blocks) {
            if (&b == self) continue;
            if (comparisons == kMaxComparisons) {
                stop = true;
                return false;
            }
            ++comparisons;
            if (overlap(r, b.rect)) return true;
        }
        return false;
    };
    bool stop = false;
    for (const auto& b : page.blocks) {
        if (!(b.size >= b2)) continue;
        if (over_any(b.rect, &b, stop)) return true;
        if (stop) return false;
    }
    return false;
}

// The bounds of a paragraph's blocks.
layout::Rect extent(const layout::Paragraph& p) {
    layout::Rect r = p.runs.front().block.get().rect;
    for (const layout::Run& run : p.runs) {
        const layout::Rect& b = run.block.get().rect;
        r = {std::fmin(r[0], b[0]), std::fmin(r[1], b[1]), std::fmax(r[2], b[2]), std::fmax(r[3], b[3])};
    }
    return r;
}

// The room above a paragraph, in twips, as the page leaves it: the white between the paragraph
// written just before and this one when this one lies under it, less the white a line change
// leaves, up to two lines; none when this one is not under it (the top of a column). Paragraphs keep no room
// below, so that the page's own spacing is all they get: the writer's default would add six
// points to every paragraph and push a full page's text onto the next.
std::int64_t room_above(const layout::Rect& above, const layout::Rect& r, double size) {
    const double across = std::fmin(above[2], r[2]) - std::fmax(above[0], r[0]);
    const double gap = above[1] - r[3];
    if (!(across > 0) || !(gap >= 0)) return 0;
    const double em = std::isfinite(size) ? std::clamp(size, 1.0, 200.0) : 12.0;
    // At most two lines: a wider white is a column's or a figure's, which the flow has not.
    return round_clamped(std::min(gap - 0.3 * em, 2.0 * em) * 20.0, 0, 1440);
}

// The room a flowing page's foot gives up to its text, in points: three lines of its body type.
// The office program breaks the lines otherwise than the page did (and sets each line's box a
// little below its glyphs), so a page's flow may come out a line or two taller than its text;
// each page ends with a break, so the room never draws the next page's text up, and without it
// those lines would start a page of their own.
double foot_room(const layout::Page& page) {
    return 3.0 * 1.2 * (large_type(page) / 2.0);
}

// The bounds of the page's text, y upward; none without text of finite bounds.
std::optional<layout::Rect> text_bounds(const layout::Page& page) {
    std::optional<layout::Rect> out;
    for (const layout::Block& b : page.blocks) {
        const layout::Rect& r = b.rect;
        if (!(std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]))) continue;
        if (!out) {
            out = r;
            continue;
        }
        *out = {std::fmin((*out)[0], r[0]), std::fmin((*out)[1], r[1]), std::fmax((*out)[2], r[2]), std::fmax((*out)[3], r[3])};
    }
    return out;
}

// The margins of a page that flows in one column, in twips (top, right, bottom, left): an inch
// (an eighth of a small page), unless the page's text is wider or taller than that leaves: then
// the page's own margins on those sides, so that its lines keep their measure and its height fits
// the page, the foot keeping less again by `foot_room`. Never under a quarter inch unless the
// page's eighth is.
std::array<std::int64_t, 4> flow_margins(const layout::Page& page) {
    const std::int64_t w = twips(page.width), h = twips(page.height);
    const std::int64_t mx = std::min<std::int64_t>(w / 8, 1440), my = std::min<std::int64_t>(h / 8, 1440);
    std::array<std::int64_t, 4> m{my, mx, my, mx};
    const std::optional<layout::Rect> r = text_bounds(page);
    if (!r || !std::isfinite(page.width) || !std::isfinite(page.height)) return m;
    const auto at_most = [](std::int64_t limit, double points) {
        const std::int64_t least = std::min<std::int64_t>(limit, 360);
        return std::clamp(round_clamped(points * 20.0, 0, 31680), least, limit);
    };
    const double inch_x = static_cast<double>(mx) / 20.0, inch_y = static_cast<double>(my) / 20.0;
    if ((*r)[2] - (*r)[0] > page.width - 2.0 * inch_x + 0.5) {
        m[1] = at_most(mx, page.width - (*r)[2]);
        m[3] = at_most(mx, (*r)[0]);
    }
    const double room = foot_room(page);
    if ((*r)[3] - (*r)[1] + room > page.height - 2.0 * inch_y + 0.5) {
        m[0] = at_most(my, page.height - (*r)[3]);
        m[2] = at_most(my, (*r)[1] - room);
    }
    return m;
}

// The `w:sectPr` of a page that flows in one column.
std::string flow_section(const layout::Page& page) {
    const std::int64_t w = twips(page.width), h = twips(page.height);
    const auto [top, right, bottom, left] = flow_margins(page);
    return "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"" + num(w) + "\" w:h=\"" + num(h) +
           "\"/><w:pgMar w:top=\"" + num(top) + "\" w:right=\"" + num(right) + "\" w:bottom=\"" + num(bottom) +
           "\" w:left=\"" + num(left) + "\" w:header=\"" + num(top / 2) + "\" w:footer=\"" + num(bottom / 2) +
           "\" w:gutter=\"0\"/></w:sectPr>";
}

// A page of two columns of text, as the writer lays it out: the items before `opening` run
// across the page (a title and its authors), the others in two columns of `width` points with
// `gap` between them, inside margins that put them where the page has them.
struct Columns {
    std::size_t opening = 0;
    double title_bottom = 0.0;  // where the part across the page ends, y upward
    double middle = 0.0;  // a paragraph starting right of it is in the right column
    double left = 0.0;    // margins in points
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    double gap = 0.0;
    double width = 0.0;
};

// Where an item starts down the page (its top, y upward); a page break has no place.
double top_of(const layout::Item& item) {
    if (const auto* p = std::get_if<layout::Paragraph>(&item)) return extent(*p)[3];
    if (const auto* t = std::get_if<layout::Table>(&item)) return t->rect[3];
    if (const auto* r = std::get_if<layout::ImageRef>(&item)) return r->get().rect[3];
    return -INFINITY;
}

// Whether the page's text stands in two columns: most of its paragraphs' text (by bytes) lies in
// either half of the page, each half holds a fair share of it, and the halves are apart. Only a
// run of paragraphs across the page at its top goes before the columns; one across the page
// further down stays in its column.
std::optional<Columns> two_columns(const layout::Page& page, const std::vector<layout::Item>& items) {
    const double mid = page.width / 2.0;
    if (!(mid > 0) || !std::isfinite(mid)) return std::nullopt;
    std::uint64_t in_left = 0, in_right = 0, total = 0;
    double l0 = INFINITY, l1 = -INFINITY, r0 = INFINITY, r1 = -INFINITY;
    double high = -INFINITY, low = INFINITY;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const auto* p = std::get_if<layout::Paragraph>(&items[k]);
        if (!p) continue;
        const layout::Rect r = extent(*p);
        std::uint64_t bytes = 0;
        for (const layout::Run& run : p->runs) bytes += run.text.size();
        total += bytes;
        high = std::fmax(high, r[3]);
        low = std::fmin(low, r[1]);
        const double slack = 2.0;
        if (r[2] <= mid + slack) {
            in_left += bytes;
            l0 = std::fmin(l0, r[0]);
            l1 = std::fmax(l1, r[2]);
        } else if (r[0] >= mid - slack) {
            in_right += bytes;
            r0 = std::fmin(r0, r[0]);
            r1 = std::fmax(r1, r[2]);
        } else {
            continue;
        }
    }
    if (total == 0 || !(l1 >= l0) || !(r1 >= r0)) return std::nullopt;
    // The columns open with the first paragraph at a column's left edge (or indented a little):
    // a short line of a title part, centred, may lie in one half of the page.
    std::optional<std::size_t> opening;
    for (std::size_t k = 0; k < items.size() && !opening; ++k) {
        const auto* p = std::get_if<layout::Paragraph>(&items[k]);
        if (!p) continue;
        const layout::Rect r = extent(*p);
        const bool at_left = r[2] <= mid + 2.0 && r[0] >= l0 - 2.0 && r[0] <= l0 + 24.0;
        const bool at_right = r[0] >= mid - 2.0 && r[0] >= r0 - 2.0 && r[0] <= r0 + 24.0;
        if (at_left || at_right) opening = k;
    }
    if (!opening) return std::nullopt;
    // A paragraph across the middle read after that, with all that follows it lower on the page,
    // ends the part across the page (a figure across the top and its caption: the figure's labels
    // at a column's edge opened the columns too early, and in a column the caption would be set
    // at half its measure, twice its height).
    for (std::size_t k = items.size(); k-- > *opening + 1;) {
        const auto* p = std::get_if<layout::Paragraph>(&items[k]);
        if (!p) continue;
        const layout::Rect r = extent(*p);
        if (!(r[0] < mid - 2.0 && r[2] > mid + 2.0 && r[2] - r[0] >= 0.75 * (page.width - 2.0 * l0))) continue;
        bool above_all = k + 1 < items.size();
        for (std::size_t j = k + 1; j < items.size() && above_all; ++j) above_all = top_of(items[j]) <= r[1] + 2.0;
        if (above_all) {
            opening = k + 1;
            break;
        }
    }
    // A table or picture in one half of the page read just before the columns open is the top of
    // a column, not part of what runs across the page.
    const auto in_a_half = [&](const layout::Rect& r) { return r[2] <= mid + 2.0 || r[0] >= mid - 2.0; };
    while (*opening > 0) {
        const layout::Item& before = items[*opening - 1];
        const auto* t = std::get_if<layout::Table>(&before);
        const auto* im = std::get_if<layout::ImageRef>(&before);
        if (!((t && in_a_half(t->rect)) || (im && in_a_half(im->get().rect)))) break;
        --*opening;
    }
    const auto share = [&](std::uint64_t n) { return static_cast<double>(n) / static_cast<double>(total); };
    if (!(share(in_left + in_right) >= 0.7 && share(in_left) >= 0.15 && share(in_right) >= 0.15)) return std::nullopt;
    const double gap = r0 - l1;
    if (!(gap >= 4.0) || !(l0 >= 0) || !(r1 <= page.width)) return std::nullopt;
    Columns c;
    c.opening = *opening;
    c.title_bottom = page.height;
    for (std::size_t k = 0; k < *opening; ++k)
        if (const auto* p = std::get_if<layout::Paragraph>(&items[k])) c.title_bottom = std::fmin(c.title_bottom, extent(*p)[1]);
    c.middle = mid - 2.0;
    c.left = std::max(l0, 18.0);
    c.right = std::max(page.width - r1, 18.0);
    c.gap = gap;
    c.width = (page.width - c.left - c.right - c.gap) / 2.0;
    if (!(c.width >= 72.0)) return std::nullopt;
    c.top = std::clamp(page.height - high, 18.0, 72.0);
    c.bottom = std::clamp(low - foot_room(page), 18.0, 72.0);
    if (!std::isfinite(c.top) || !std::isfinite(c.bottom)) return std::nullopt;
    if (*opening == 0) c.title_bottom = page.height - c.top;
    return c;
}

// Where an item starts across the page (its left edge) and down it (its top, y upward).
double left_edge(const layout::Item& item) {
    if (const auto* p = std::get_if<layout::Paragraph>(&item)) return extent(*p)[0];
    if (const auto* t = std::get_if<layout::Table>(&item)) return t->rect[0];
    if (const auto* r = std::get_if<layout::ImageRef>(&item)) return r->get().rect[0];
    return 0.0;
}
double top_edge(const layout::Item& item) {
    if (const auto* p = std::get_if<layout::Paragraph>(&item)) return p->runs.front().block.get().rect[3];
    if (const auto* t = std::get_if<layout::Table>(&item)) return t->rect[3];
    if (const auto* r = std::get_if<layout::ImageRef>(&item)) return r->get().rect[3];
    return 0.0;
}

// The items of a page of columns in the order the writer sets them: those across the top first,
// then the left column's, then the right column's, each column's in the page's reading order. The
// reading may take up a label of a figure in the other column between two lines of this one:
// written there it would end the column early (the writer breaks to the right column once) or
// lengthen this one, and push the page's text onto a page of its own.
void in_column_order(std::vector<layout::Item>& items, const Columns& c) {
    if (c.opening >= items.size()) return;
    const auto start = items.begin() + static_cast<std::ptrdiff_t>(c.opening);
    const auto right = std::stable_partition(start, items.end(),
                                             [&](const layout::Item& item) { return !(left_edge(item) >= c.middle); });
    // In each column the tables and pictures take their place among its paragraphs by position,
    // as on a page of one column: the reading had placed them among both columns' paragraphs.
    const auto settle = [](std::vector<layout::Item>::iterator from, std::vector<layout::Item>::iterator to) {
        std::vector<layout::Item> paragraphs, others;
        for (auto it = from; it != to; ++it)
            (std::holds_alternative<layout::Paragraph>(*it) ? paragraphs : others).push_back(std::move(*it));
        std::stable_sort(others.begin(), others.end(), [](const layout::Item& a, const layout::Item& b) {
            return std::strong_order(top_edge(a), top_edge(b)) > 0;
        });
        auto out = from;
        std::size_t next = 0;
        for (layout::Item& p : paragraphs) {
            const double t = top_edge(p);
            while (next < others.size() && std::strong_order(top_edge(others[next]), t) > 0) *out++ = std::move(others[next++]);
            *out++ = std::move(p);
        }
        for (; next < others.size(); ++next) *out++ = std::move(others[next]);
    };
    const std::ptrdiff_t at = right - items.begin();
    settle(start, right);
    settle(items.begin() + at, items.end());
}

// The `w:sectPr` of a page of columns: of the part across the page (`across`), which starts a
// page, or of its two columns, which start on the page of the part across the page before them
// when there is one (`continuous`), else on a page of their own.
std::string columns_section(const layout::Page& page, const Columns& c, bool continuous, bool across = false) {
    const std::int64_t w = twips(page.width), h = twips(page.height);
    const auto t = [](double points) { return num(round_clamped(points * 20.0, 0, 31680)); };
    return std::string("<w:sectPr><w:type w:val=\"") + (continuous ? "continuous" : "nextPage") +
           "\"/><w:pgSz w:w=\"" + num(w) + "\" w:h=\"" + num(h) + "\"/><w:pgMar w:top=\"" + t(c.top) +
           "\" w:right=\"" + t(c.right) + "\" w:bottom=\"" + t(c.bottom) + "\" w:left=\"" + t(c.left) +
           "\" w:header=\"" + t(c.top / 2.0) + "\" w:footer=\"" + t(c.bottom / 2.0) +
           "\" w:gutter=\"0\"/>" + (across ? std::string() : "<w:cols w:num=\"2\" w:space=\"" + t(c.gap) + "\"/>") +
           "</w:sectPr>";
}

// The room above a paragraph in a column, in twips: the white between `level`, how far down the
// column the text before it reaches, and its top, less the white a line change leaves; none when
// it starts above that (the reading went back up). A white wider than two lines is kept only where
// a floating picture lies in it: elsewhere it is a page's white at a column's foot (above a
// footnote), which the flow, a little taller than the page's text, has not to spare.
std::int64_t column_room(const layout::Page& page, const std::vector<bool>& floats, double level,
                         const layout::Rect& r, double size) {
    const double em = std::isfinite(size) ? std::clamp(size, 1.0, 200.0) : 12.0;
    const double gap = level - r[3];
    if (!(gap >= 0)) return 0;
    bool figure = false;
    for (std::size_t i = 0; i < page.images.size() && i < floats.size() && !figure; ++i) {
        const layout::Rect& im = page.images[i].rect;
        figure = floats[i] && im[1] < level && im[3] > r[3] && im[0] < r[2] && im[2] > r[0];
    }
    const double room = figure ? std::min(gap, page.height) : std::min(gap, 2.0 * em);
    return round_clamped((room - 0.3 * em) * 20.0, 0, 31680);
}

// Whether the centre of `r` lies on a picture of the page that floats (`floats`, by picture).
bool over_floating(const layout::Page& page, const std::vector<bool>& floats, const layout::Rect& r) {
    const double x = (r[0] + r[2]) / 2.0, y = (r[1] + r[3]) / 2.0;
    for (std::size_t i = 0; i < page.images.size() && i < floats.size(); ++i) {
        const layout::Rect& im = page.images[i].rect;
        if (floats[i] && x >= im[0] && x <= im[2] && y >= im[1] && y <= im[3]) return true;
    }
    return false;
}

// The line spacing attributes of a paragraph of several lines: the page's own leading, exactly,
// where the office program's single spacing of its stand-in font would be taller or shorter and
// move the page's lines; nothing for one line or a leading far from the type's size.
std::string line_rule(const layout::Block& b) {
    if (!(b.leading >= 0.8 * b.size && b.leading <= 2.5 * b.size)) return {};
    return " w:line=\"" + num(round_clamped(b.leading * 20.0, 20, 31680)) + "\" w:lineRule=\"exact\"";
}

// The largest type of a paragraph's runs.
double largest_size(const layout::Paragraph& p) {
    double size = 0.0;
    for (const layout::Run& run : p.runs) size = std::fmax(size, run.block.get().size);
    return size;
}

// Whether a paragraph is body text holding a few short words (1 to 24 characters other than
// white space, four words at most), not code, at most `lines` times its type's size high.
bool few_words(const layout::Paragraph& p, double lines) {
    if (p.level != 0 || p.runs.front().block.get().code_line) return false;
    const layout::Rect r = extent(p);
    const double size = largest_size(p);
    if (!(size > 0.0) || !(r[3] - r[1] <= lines * size)) return false;
    std::size_t chars = 0, words = 0;
    bool in_word = false;
    for (const layout::Run& run : p.runs)
        for (const char c : run.text) {
            const bool white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (!white && !in_word) ++words;
            in_word = !white;
            if (!white && (static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
        }
    return chars >= 1 && chars <= 24 && words <= 4;
}

// Whether a paragraph reads as a label of a figure: body text of one line holding a few short
// words (a tick's number, a node's name, a legend's entry), not code.
bool is_label(const layout::Paragraph& p) {
    return few_words(p, 1.6);
}

// Whether a paragraph may be text of a figure: a label, or a few short words on up to three lines
// (a fraction, a node's name over two lines).
bool figure_text(const layout::Paragraph& p) {
    return few_words(p, 3.6);
}

// Whether `q`, read right after `p`, stands further right on p's one line (a key and its note set
// flush right, an entry and its page number): as a paragraph of its own it would take a line the
// page does not give it. Neither is a heading or code.
bool on_the_line_of(const layout::Paragraph& p, const layout::Paragraph& q) {
    if (p.level != 0 || q.level != 0) return false;
    if (p.runs.front().block.get().code_line || q.runs.front().block.get().code_line) return false;
    const layout::Rect r = extent(p), s = extent(q);
    const double a = largest_size(p), b = largest_size(q);
    if (!(a > 0.0) || !(b > 0.0) || !(r[3] - r[1] <= 1.6 * a) || !(s[3] - s[1] <= 1.6 * b)) return false;
    const double shared = std::fmin(r[3], s[3]) - std::fmax(r[1], s[1]);
    return shared > 0.5 * std::fmin(r[3] - r[1], s[3] - s[1]) && s[0] >= r[2] + 0.5 * std::fmin(a, b);
}

// Whether a paragraph stays at its place over the page's floating pictures (`floats`, by picture):
// its centre lies on one, or it is a label beside one, within three of its lines (a chart's axis
// ticks and its legend, which the flow would stack a line each beside a picture that takes no
// room in it).
bool at_floating_place(const layout::Page& page, const std::vector<bool>& floats, const layout::Paragraph& p) {
    const layout::Rect r = extent(p);
    if (over_floating(page, floats, r)) return true;
    if (!is_label(p)) return false;
    const double reach = 3.0 * std::max(largest_size(p), 1.0);
    for (std::size_t i = 0; i < page.images.size() && i < floats.size(); ++i) {
        const layout::Rect& im = page.images[i].rect;
        if (floats[i] && r[2] >= im[0] - reach && r[0] <= im[2] + reach && r[3] >= im[1] - reach && r[1] <= im[3] + reach)
            return true;
    }
    return false;
}

// Paragraphs joined on one line at most.
constexpr std::size_t kMostOnALine = 64;

// The labels of a figure in rows, top down, each row's left to right: labels whose lines overlap
// by more than half the lower one's height share a row.
std::vector<std::vector<const layout::Paragraph*>> label_rows(std::vector<const layout::Paragraph*> labels) {
    std::stable_sort(labels.begin(), labels.end(), [](const layout::Paragraph* a, const layout::Paragraph* b) {
        return std::strong_order(extent(*a)[3], extent(*b)[3]) > 0;
    });
    std::vector<std::vector<const layout::Paragraph*>> rows;
    layout::Rect row{};
    for (const layout::Paragraph* p : labels) {
        const layout::Rect r = extent(*p);
        const double overlap = std::fmin(row[3], r[3]) - std::fmax(row[1], r[1]);
        if (!rows.empty() && overlap > 0.5 * std::fmin(row[3] - row[1], r[3] - r[1])) {
            rows.back().push_back(p);
            row = {std::fmin(row[0], r[0]), std::fmin(row[1], r[1]), std::fmax(row[2], r[2]), std::fmax(row[3], r[3])};
        } else {
            rows.push_back({p});
            row = r;
        }
    }
    for (auto& r : rows)
        std::stable_sort(r.begin(), r.end(), [](const layout::Paragraph* a, const layout::Paragraph* b) {
            return std::strong_order(extent(*a)[0], extent(*b)[0]) < 0;
        });
    return rows;
}

// Labels looked at for one figure at most; the labels past it start another.
constexpr std::size_t kMostLabels = 4096;

// Pairs of drawings, and of a drawing and a paragraph, looked at for a page's figures; past it
// the drawings left are not looked at.
constexpr std::uint64_t kFigureBudget = 4'000'000;

// The figures the page draws: the bounds of each cluster of four or more of its paths (`drawings`)
// that touch or nearly touch, at least two lines of body text high and wide; none on a page of
// more than 256. A path that holds a paragraph other than a label (the frame or shading behind
// text, a table's rules around its cells) or half the page is no part of a figure.
std::vector<layout::Rect> drawn_regions(const layout::Page& page, const std::vector<layout::Item>& items) {
    std::vector<layout::Rect> text;  // the paragraphs that are not labels
    for (const layout::Item& item : items)
        if (const auto* p = std::get_if<layout::Paragraph>(&item); p && !figure_text(*p)) text.push_back(extent(*p));
    const double page_area = page.width * page.height;
    std::uint64_t looked = 0;
    std::vector<layout::Rect> boxes;
    for (const layout::Rect& d : page.drawings) {
        if (looked >= kFigureBudget) break;
        if (!((d[2] - d[0]) * (d[3] - d[1]) <= 0.5 * page_area)) continue;
        bool holds_text = false;
        for (std::size_t t = 0; t < text.size() && !holds_text; ++t, ++looked) {
            const double x = (text[t][0] + text[t][2]) / 2.0, y = (text[t][1] + text[t][3]) / 2.0;
            holds_text = x >= d[0] && x <= d[2] && y >= d[1] && y <= d[3];
        }
        if (!holds_text) boxes.push_back(d);
    }
    // Clusters by union-find, the boxes swept left to right: a box meets those that start before
    // it ends, within three points.
    constexpr double slack = 3.0;
    std::vector<std::size_t> order(boxes.size()), parent(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) order[i] = parent[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::strong_order(boxes[a][0], boxes[b][0]) < 0;
    });
    const auto root = [&](std::size_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (std::size_t a = 0; a < order.size() && looked < kFigureBudget; ++a) {
        const layout::Rect& r = boxes[order[a]];
        for (std::size_t b = a + 1; b < order.size() && looked < kFigureBudget; ++b, ++looked) {
            const layout::Rect& q = boxes[order[b]];
            if (!(q[0] <= r[2] + slack)) break;
            if (q[1] <= r[3] + slack && q[3] >= r[1] - slack) parent[root(order[b])] = root(order[a]);
        }
    }
    std::vector<layout::Rect> bounds(boxes.size());
    std::vector<std::size_t> members(boxes.size(), 0);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const std::size_t c = root(i);
        const layout::Rect& r = boxes[i];
        bounds[c] = members[c] == 0 ? r
                                    : layout::Rect{std::fmin(bounds[c][0], r[0]), std::fmin(bounds[c][1], r[1]),
                                                   std::fmax(bounds[c][2], r[2]), std::fmax(bounds[c][3], r[3])};
        ++members[c];
    }
    double body = layout::body_size(std::span(&page, 1));
    if (!(body > 0.0) || !std::isfinite(body)) body = 10.0;
    std::vector<layout::Rect> out;
    for (std::size_t c = 0; c < boxes.size(); ++c)
        if (members[c] >= 4 && bounds[c][2] - bounds[c][0] >= 2.0 * body && bounds[c][3] - bounds[c][1] >= 2.0 * body)
            out.push_back(bounds[c]);
    // A page of more is a map or a pattern, not figures beside text.
    constexpr std::size_t kMostRegions = 256;
    if (out.size() > kMostRegions) return {};
    // Figures side by side (the plots of a row of them), less than the narrower one's width or
    // six lines apart, are one: apart, each would be written under the other, twice the height
    // of the row.
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t i = 0; i < out.size() && !merged; ++i)
            for (std::size_t j = i + 1; j < out.size() && !merged; ++j) {
                const layout::Rect &a = out[i], &b = out[j];
                const double shared = std::fmin(a[3], b[3]) - std::fmax(a[1], b[1]);
                const double apart = std::fmax(a[0], b[0]) - std::fmin(a[2], b[2]);
                if (!(shared >= 0.5 * std::fmin(a[3] - a[1], b[3] - b[1])) || !(apart <= std::fmax(6.0 * body, std::fmin(a[2] - a[0], b[2] - b[0])))) continue;
                out[i] = {std::fmin(a[0], b[0]), std::fmin(a[1], b[1]), std::fmax(a[2], b[2]), std::fmax(a[3], b[3])};
                out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
                merged = true;
            }
    }
    return out;
}

// The cells of a table that hold text, each with its place: across, its columns' edges; down,
// the table's rows spread evenly over its height, a cell as high as its type's line.
std::vector<std::pair<const layout::Cell*, layout::Rect>> cell_places(const layout::Table& t) {
    std::vector<std::pair<const layout::Cell*, layout::Rect>> out;
    if (t.rows.empty() || t.columns.empty()) return out;
    const layout::Rect& r = t.rect;
    const double step = (r[3] - r[1]) / static_cast<double>(t.rows.size());
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        std::size_t col = 0;
        for (const layout::Cell& cell : t.rows[i]) {
            const std::size_t at = std::min(col, t.columns.size() - 1);
            col = cell.span > t.columns.size() - col ? t.columns.size() : col + cell.span;
            if (cell.text.find_first_not_of(" \t\n") == std::string::npos) continue;
            const double top = r[3] - step * static_cast<double>(i);
            const double right = col < t.columns.size() ? t.columns[col] : r[2];
            out.emplace_back(&cell, layout::Rect{t.columns[at], top - std::min(step, 1.2 * std::max(cell.size, 1.0)), right, top});
        }
    }
    return out;
}

// Whether a table is made of drawn figures' labels: half its cells or more (`cell_places`) lie in
// the figures, and no figure is the table's own rules, a drawing that covers most of the table
// and little more.
bool of_figures(const layout::Table& t, const std::vector<layout::Rect>& regions) {
    const layout::Rect& r = t.rect;
    const double area = (r[2] - r[0]) * (r[3] - r[1]);
    if (!(area > 0.0) || regions.empty()) return false;
    for (const layout::Rect& g : regions) {
        const double w = std::fmin(r[2], g[2]) - std::fmax(r[0], g[0]), h = std::fmin(r[3], g[3]) - std::fmax(r[1], g[1]);
        if (w > 0 && h > 0 && w * h >= 0.8 * area && (g[2] - g[0]) * (g[3] - g[1]) <= 1.6 * area) return false;
    }
    const auto cells = cell_places(t);
    std::size_t inside = 0;
    for (const auto& [cell, c] : cells) {
        const double x = (c[0] + c[2]) / 2.0, y = (c[1] + c[3]) / 2.0;
        const double reach = 1.5 * std::max(cell->size, 1.0);
        for (const layout::Rect& g : regions)
            if (x >= g[0] - reach && x <= g[2] + reach && y >= g[1] - reach && y <= g[3] + reach) {
                ++inside;
                break;
            }
    }
    return !cells.empty() && 2 * inside >= cells.size();
}

// For each item, the figure the page draws (an index into `drawn_regions`) that it is a label of,
// or kNoFigure: the figure holds the label's centre, within a line and a half of its type around
// the drawing (an axis's ticks and name stand beside its line). A label on a picture that floats
// is none (it stays at its place over the picture).
constexpr std::size_t kNoFigure = std::numeric_limits<std::size_t>::max();
std::vector<std::size_t> drawn_figures(const layout::Page& page, const std::vector<layout::Item>& items,
                                       const std::vector<bool>& floats, const std::optional<Columns>& columns,
                                       const std::vector<layout::Rect>& regions) {
    std::vector<std::size_t> figure(items.size(), kNoFigure);
    std::uint64_t looked = 0;
    for (std::size_t k = 0; k < items.size() && !regions.empty(); ++k) {
        const auto* p = std::get_if<layout::Paragraph>(&items[k]);
        if (!p || !figure_text(*p) || (columns && at_floating_place(page, floats, *p))) continue;
        const layout::Rect r = extent(*p);
        const double x = (r[0] + r[2]) / 2.0, y = (r[1] + r[3]) / 2.0;
        const double reach = 1.5 * std::max(largest_size(*p), 1.0);
        for (std::size_t f = 0; f < regions.size() && looked < kFigureBudget; ++f, ++looked) {
            const layout::Rect& g = regions[f];
            if (x >= g[0] - reach && x <= g[2] + reach && y >= g[1] - reach && y <= g[3] + reach) {
                figure[k] = f;
                break;
            }
        }
    }
    return figure;
}

// The columns open before a drawn figure whose labels the reading takes up just before they open,
// in one half of the page, and again after: the figure stands in a column, and split in two, the
// part across the page and the column's would each take the figure's height.
void open_before_figure(const layout::Page& page, const std::vector<layout::Item>& items,
                        const std::vector<layout::Rect>& regions, Columns& c) {
    if (c.opening == 0 || c.opening >= items.size()) return;
    const std::vector<std::size_t> figure = drawn_figures(page, items, over_text(page), c, regions);
    // The figure of the labels read last before the columns open, when the columns read more.
    const std::size_t f = figure[c.opening - 1];
    if (f == kNoFigure || std::find(figure.begin() + static_cast<std::ptrdiff_t>(c.opening), figure.end(), f) == figure.end())
        return;
    std::size_t k = c.opening;
    while (k > 0 && figure[k - 1] == f) --k;
    for (std::size_t j = k; j < c.opening; ++j)
        if ((left_edge(items[j]) >= c.middle) != (left_edge(items[k]) >= c.middle)) return;
    c.opening = k;
    c.title_bottom = page.height - c.top;
    for (std::size_t j = 0; j < k; ++j)
        if (const auto* p = std::get_if<layout::Paragraph>(&items[j])) c.title_bottom = std::fmin(c.title_bottom, extent(*p)[1]);
}

// Moves the labels of each figure the page draws (`figure`, by item, moved along with the items)
// that the reading took up apart from the others (among the page's text, between two columns'
// lines) to the longest run of them read one after another, in their reading order: the figure
// is then written once, at its place, and takes its height once. In columns, labels gather only
// within the part across the page or within one column.
void gather_figures(std::vector<layout::Item>& items, std::vector<std::size_t>& figure,
                    const std::optional<Columns>& columns) {
    const auto part_of = [&](std::size_t k) -> std::size_t {
        if (!columns) return 0;
        if (k < columns->opening) return 0;
        return left_edge(items[k]) >= columns->middle ? 2 : 1;
    };
    // Each figure's and part's key; where its longest run starts.
    std::map<std::pair<std::size_t, std::size_t>, std::pair<std::size_t, std::size_t>> longest;  // start, length
    for (std::size_t k = 0; k < items.size();) {
        if (figure[k] == kNoFigure) {
            ++k;
            continue;
        }
        const std::pair<std::size_t, std::size_t> key{figure[k], part_of(k)};
        std::size_t e = k + 1;
        while (e < items.size() && figure[e] == key.first && part_of(e) == key.second) ++e;
        auto [it, fresh] = longest.try_emplace(key, k, e - k);
        if (!fresh && e - k > it->second.second) it->second = {k, e - k};
        k = e;
    }
    if (longest.empty()) return;
    // The labels of each key outside its longest run, in reading order.
    std::map<std::pair<std::size_t, std::size_t>, std::vector<std::size_t>> strays;
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (figure[k] == kNoFigure) continue;
        const std::pair<std::size_t, std::size_t> key{figure[k], part_of(k)};
        const auto& [start, length] = longest.at(key);
        if (k < start || k >= start + length) strays[key].push_back(k);
    }
    std::vector<std::size_t> order;
    order.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (figure[k] == kNoFigure) {
            order.push_back(k);
            continue;
        }
        const std::pair<std::size_t, std::size_t> key{figure[k], part_of(k)};
        const auto& [start, length] = longest.at(key);
        if (k < start || k >= start + length) continue;  // moved to the longest run
        order.push_back(k);
        if (k + 1 == start + length)
            if (const auto it = strays.find(key); it != strays.end()) order.insert(order.end(), it->second.begin(), it->second.end());
    }
    std::vector<layout::Item> moved;
    std::vector<std::size_t> moved_figure;
    moved.reserve(items.size());
    moved_figure.reserve(items.size());
    for (const std::size_t k : order) {
        moved.push_back(std::move(items[k]));
        moved_figure.push_back(figure[k]);
    }
    items = std::move(moved);
    figure = std::move(moved_figure);
}

// For each item, where the figure's labels starting at it end (one past the last), or 0: a run of
// three or more labels read one after another, each within four lines of the others' bounds,
// that share rows (a figure's axis, a diagram's nodes side by side). Written one paragraph a
// label they stack a line each, taller than the figure they label, and push the page's text on.
// In columns, a figure's labels stay in one column, and a label on a picture that floats is not
// one of them (it floats at its place with the picture). Labels of one figure the page draws
// (`figure`, by item, from `drawn_figures`) make a run however far apart and however they stand,
// as the figure bounds them; `drawn` is set for the runs that are all one drawn figure's.
std::vector<std::size_t> figure_labels(const layout::Page& page, const std::vector<layout::Item>& items,
                                       const std::vector<bool>& floats, const std::optional<Columns>& columns,
                                       const std::vector<std::size_t>& figure, std::vector<bool>& drawn) {
    std::vector<std::size_t> end(items.size(), 0);
    drawn.assign(items.size(), false);
    const auto figure_of = [&](std::size_t k) { return k < figure.size() ? figure[k] : kNoFigure; };
    const auto label_at = [&](std::size_t k) -> const layout::Paragraph* {
        const auto* p = std::get_if<layout::Paragraph>(&items[k]);
        if (!p || !(is_label(*p) || figure_of(k) != kNoFigure)) return nullptr;
        if (columns && at_floating_place(page, floats, *p)) return nullptr;
        return p;
    };
    for (std::size_t k = 0; k < items.size();) {
        const layout::Paragraph* first = label_at(k);
        if (!first) {
            ++k;
            continue;
        }
        layout::Rect bounds = extent(*first);
        const bool right = columns && extent(*first)[0] >= columns->middle;
        std::vector<const layout::Paragraph*> labels{first};
        std::size_t e = k + 1;
        for (; e < items.size() && labels.size() < kMostLabels; ++e) {
            if (columns && e == columns->opening) break;  // the part across the page ends
            const layout::Paragraph* p = label_at(e);
            if (!p) break;
            const layout::Rect r = extent(*p);
            const double reach = 4.0 * std::max(largest_size(*p), 1.0);
            const bool near = r[3] >= bounds[1] - reach && r[1] <= bounds[3] + reach;
            const bool same_column = !columns || (r[0] >= columns->middle) == right;
            const bool same_figure = figure_of(k) != kNoFigure && figure_of(e) == figure_of(k);
            if (!(near || same_figure) || !same_column) break;
            labels.push_back(p);
            bounds = {std::fmin(bounds[0], r[0]), std::fmin(bounds[1], r[1]), std::fmax(bounds[2], r[2]), std::fmax(bounds[3], r[3])};
        }
        bool one_figure = figure_of(k) != kNoFigure;
        for (std::size_t j = k + 1; j < e && one_figure; ++j) one_figure = figure_of(j) == figure_of(k);
        if (labels.size() >= 3 && (one_figure || label_rows(labels).size() < labels.size())) {
            end[k] = e;
            drawn[k] = one_figure;
        }
        k = e;
    }
    return end;
}

// A run of a text box: its text and the block whose face it has.
using Piece = std::pair<std::string_view, const layout::Block*>;

struct Media {
    std::string name;
    const layout::Image* image;
};

class Writer {
  public:
    explicit Writer(std::uint64_t budget) : budget_(budget) {}

    void page(const layout::Page& page, bool last) {
        const std::int64_t w = twips(page.width);
        const double b2 = large_type(page);
        bool table_last = false;
        std::string sect = section(page.width, page.height);
        if (positioned(page, b2)) {
            positioned_page(page, b2);
        } else {
            const auto margins = flow_margins(page);
            const double text_width = static_cast<double>(w - margins[1] - margins[3]) / 20.0;
            sect = flow_section(page);
            std::vector<layout::Item> items = layout::items(std::span(&page, 1));
            std::optional<Columns> columns = two_columns(page, items);
            const std::vector<layout::Rect> regions = page.drawings.empty() ? std::vector<layout::Rect>{} : drawn_regions(page, items);
            if (columns && !regions.empty()) open_before_figure(page, items, regions, *columns);
            if (columns) {
                sect = columns_section(page, *columns, columns->opening > 0);
                in_column_order(items, *columns);
            }
            labels_of_tables(page, items, regions);
            std::vector<std::size_t> figure = drawn_figures(page, items, over_text(page), columns, regions);
            gather_figures(items, figure, columns);
            table_last = flow_page(page, items, text_width, columns, figure);
        }
        if (!last) {
            body_ += "<w:p><w:pPr>";
            body_ += kTightSpacing;
            body_ += sect;
            body_ += "</w:pPr></w:p>";
            return;
        }
        if (table_last || (page.blocks.empty() && page.images.empty()))
            body_ += "<w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" "
                     "w:lineRule=\"exact\"/></w:pPr></w:p>";
        body_ += sect;
    }

    // A table the reading found among drawn figures' labels (those left and right of a plot, or
    // of a grid of plots, line up as columns) becomes those labels again: a paragraph a cell,
    // each where the table sets it, its rows spread evenly down the table's height.
    // A table over a picture that floats stays a table: its labels would float over the picture
    // as text boxes, which an office program's text leaves out.
    void labels_of_tables(const layout::Page& page, std::vector<layout::Item>& items,
                          const std::vector<layout::Rect>& regions) {
        if (regions.empty()) return;
        const std::vector<bool> floats = over_text(page);
        const auto over_picture = [&](const layout::Table& t) {
            for (std::size_t i = 0; i < page.images.size() && i < floats.size(); ++i)
                if (floats[i] && overlap(page.images[i].rect, t.rect)) return true;
            return false;
        };
        std::vector<layout::Item> out;
        out.reserve(items.size());
        for (layout::Item& item : items) {
            const auto* t = std::get_if<layout::Table>(&item);
            if (!t || !of_figures(*t, regions) || over_picture(*t)) {
                out.push_back(std::move(item));
                continue;
            }
            for (const auto& [cell, place] : cell_places(*t)) {
                layout::Block& b = made_.emplace_back();
                b.text = cell->text;
                b.size = cell->size;
                b.color = cell->color;
                b.bold = cell->bold;
                b.italic = cell->italic;
                b.font = cell->font;
                b.rect = place;
                layout::Paragraph p;
                p.runs.push_back(layout::Run{b.text, std::cref(b)});
                out.emplace_back(std::move(p));
            }
        }
        items = std::move(out);
    }

    std::string& body() { return body_; }
    const std::vector<Media>& media() const { return media_; }
    // A copy of the page (its blocks left empty) kept as long as the writer.
    layout::Page& keep(const layout::Page& page) {
        layout::Page& kept = kept_.emplace_back();
        kept.background = page.background;
        kept.images = page.images;
        kept.drawings = page.drawings;
        kept.width = page.width;
        kept.height = page.height;
        return kept;
    }

  private:
    // The picture's media number when it may be embedded, after adding it; none past a limit.
    std::optional<std::size_t> embed(const layout::Image& im) {
        const std::uint64_t size = im.data ? im.data->size() : 0;
        if (media_.size() >= kMaxPictures || size == 0 || size > budget_ - embedded_)
            return std::nullopt;
        embedded_ += size;
        media_.push_back(
            {"image" + std::to_string(media_.size() + 1) + "." + std::string(im.ext), &im});
        return media_.size();
    }

    void picture(std::size_t n, std::int64_t cx, std::int64_t cy, std::optional<std::int64_t> rot) {
        const std::string id = std::to_string(n);
        body_ += "<wp:docPr id=\"" + id + "\" name=\"Picture " + id + "\"/><wp:cNvGraphicFramePr/>";
        body_ += "<a:graphic xmlns:a=\"";
        body_ += kA;
        body_ += "\"><a:graphicData uri=\"";
        body_ += kPic;
        body_ += "\"><pic:pic xmlns:pic=\"";
        body_ += kPic;
        body_ += "\"><pic:nvPicPr><pic:cNvPr id=\"" + id + "\" name=\"" + esc(media_[n - 1].name) +
                 "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"rIdImg" + id +
                 "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm";
        if (rot) body_ += " rot=\"" + num(*rot) + "\"";
        body_ +=
            "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + num(cx) + "\" cy=\"" + num(cy) +
            "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
            "</a:graphicData></a:graphic>";
    }

    // Returns whether the page's last item was a table. `figure` gives each item's drawn figure
    // (`drawn_figures`).
    bool flow_page(const layout::Page& page, const std::vector<layout::Item>& items, double text_width,
                   const std::optional<Columns>& columns, const std::vector<std::size_t>& figure) {
        bool previous_table = false;
        const std::vector<bool> floats = over_text(page);
        layout::Rect above{};  // the paragraph just written, while `after_paragraph`
        bool above_code = false;  // whether it was a line of code
        bool after_paragraph = false;
        bool right_column = false;
        // In columns, how far down the current column the text written so far reaches on the
        // page (y upward): each paragraph keeps the white above it, which holds the figures
        // floating at their places, so that the columns fill as the page's do.
        double level = columns ? columns->title_bottom : 0.0;
        std::vector<bool> drawn;
        const std::vector<std::size_t> labels_end =
            figure_labels(page, items, floats, columns, figure, drawn);
        const double flow_left = static_cast<double>(flow_margins(page)[3]) / 20.0;
        for (std::size_t k = 0; k < items.size(); ++k) {
            const layout::Item& item = items[k];
            const bool in_columns = columns && k >= columns->opening;
            if (columns && k == columns->opening && k > 0) {
                // The part across the page ends; the columns start on the same page.
                body_ += "<w:p><w:pPr>";
                body_ += kTightSpacing;
                body_ += columns_section(page, *columns, false, true);
                body_ += "</w:pPr></w:p>";
                after_paragraph = false;
            }
            if (columns && k >= columns->opening) text_width = columns->width;
            else if (columns) text_width = std::max(page.width - columns->left - columns->right, 72.0);
            const bool is_table = std::holds_alternative<layout::Table>(item);
            if (!std::holds_alternative<layout::Paragraph>(item)) after_paragraph = false;
            // The reading goes on in the right column where the page's does: a paragraph breaks
            // to it in its first run, anything else (a table, a picture, a label) after a
            // paragraph of its own, so that nothing of the right column ends the left one.
            const auto* flowing = std::get_if<layout::Paragraph>(&item);
            if (flowing && in_columns && at_floating_place(page, floats, *flowing)) flowing = nullptr;
            const bool to_right = in_columns && k > columns->opening && !right_column && left_edge(item) >= columns->middle;
            if (to_right) {
                level = columns->title_bottom;
                right_column = true;
                if (!flowing) {
                    body_ += "<w:p><w:pPr>";
                    body_ += kTightSpacing;
                    body_ += "</w:pPr><w:r><w:br w:type=\"column\"/></w:r></w:p>";
                }
            }
            if (labels_end[k] > k) {
                // A figure's labels: a paragraph a row of them, each at its place across the
                // text, the rows as far apart as the page has them.
                std::vector<const layout::Paragraph*> labels;
                for (std::size_t j = k; j < labels_end[k]; ++j) labels.push_back(&std::get<layout::Paragraph>(items[j]));
                layout::Rect bounds = extent(*labels.front());
                for (const layout::Paragraph* l : labels) {
                    const layout::Rect r = extent(*l);
                    bounds = {std::fmin(bounds[0], r[0]), std::fmin(bounds[1], r[1]), std::fmax(bounds[2], r[2]), std::fmax(bounds[3], r[3])};
                }
                const double size = largest_size(*labels.front());
                std::int64_t before = after_paragraph ? room_above(above, bounds, size) : 0;
                if (in_columns) {
                    before = column_room(page, floats, level, bounds, size);
                    level = std::fmin(level, bounds[1]);
                }
                const double text_left = !in_columns ? (columns ? columns->left : flow_left)
                                         : right_column ? columns->left + columns->width + columns->gap
                                                        : columns->left;
                // The paragraphs read next that stand beside the figure (the code that draws it,
                // its caption at its side): the figure and they side by side, as two cells of a
                // table without borders, take the taller one's height, not the two's.
                const std::size_t e = labels_end[k];
                std::size_t side_end = e;
                const layout::Paragraph* previous_side = nullptr;
                bool side_left = false, side_right = false;
                for (; side_end < items.size() && side_end - e < kMostLabels; ++side_end) {
                    const auto* q = std::get_if<layout::Paragraph>(&items[side_end]);
                    if (!q || q->level != 0 || labels_end[side_end] > side_end) break;
                    const layout::Rect r = extent(*q);
                    const bool right_of = r[0] >= bounds[2] - 1.0, left_of = r[2] <= bounds[0] + 1.0;
                    // The figure's drawing reaches past its labels (a frame, an axis line above its
                    // top tick): a paragraph whose lines start within a line of the labels' rows
                    // stands beside it.
                    const double line = 1.5 * std::max(largest_size(*q), 1.0);
                    const bool beside = r[3] >= bounds[1] - line && r[1] <= bounds[3] + line;
                    const layout::Block& qb = q->runs.front().block.get();
                    const bool goes_on = previous_side && qb.code_line && previous_side->runs.front().block.get().code_line &&
                                         extent(*previous_side)[3] - r[3] <= 1.5 * std::max(qb.leading, qb.size);
                    if (!(right_of || left_of) || !(beside || goes_on)) break;
                    if (columns && in_columns && (r[0] >= columns->middle) != (bounds[0] >= columns->middle)) break;
                    side_left = side_left || left_of;
                    side_right = side_right || right_of;
                    previous_side = q;
                }
                if (side_end > e && side_left != side_right) {
                    if (to_right) {
                        body_ += "<w:p><w:pPr>";
                        body_ += kTightSpacing;
                        body_ += "</w:pPr><w:r><w:br w:type=\"column\"/></w:r></w:p>";
                    } else if (previous_table) {
                        body_ += "<w:p/>";
                    }
                    std::vector<const layout::Paragraph*> side;
                    layout::Rect whole = bounds;
                    for (std::size_t j = e; j < side_end; ++j) {
                        side.push_back(&std::get<layout::Paragraph>(items[j]));
                        const layout::Rect r = extent(*side.back());
                        whole = {std::fmin(whole[0], r[0]), std::fmin(whole[1], r[1]), std::fmax(whole[2], r[2]), std::fmax(whole[3], r[3])};
                    }
                    const layout::Rect& near_side = side_right ? extent(*side.front()) : bounds;
                    double cut = side_right ? (bounds[2] + near_side[0]) / 2.0 : (extent(*side.front())[2] + bounds[0]) / 2.0;
                    for (const layout::Paragraph* q : side)
                        cut = side_right ? std::fmin(cut, extent(*q)[0]) : std::fmax(cut, extent(*q)[2]);
                    const double first_width = std::clamp(cut - text_left, 36.0, std::max(text_width - 36.0, 36.0));
                    side_by_side(label_rows(std::move(labels)), bounds, side, whole, side_right, text_left, first_width,
                                 text_width, drawn[k]);
                    if (in_columns) level = std::fmin(level, whole[1]);
                    above = whole;
                    above_code = false;
                    after_paragraph = false;
                    previous_table = true;
                    k = side_end - 1;
                    continue;
                }
                // A drawn figure's labels take a table's row of its height.
                if (drawn[k])
                    figure_block(label_rows(std::move(labels)), bounds, text_left, text_width, before, to_right);
                else
                    rows_of_labels(label_rows(std::move(labels)), text_left, text_width, before, to_right);
                above = bounds;
                above_code = false;
                after_paragraph = true;
                previous_table = drawn[k];
                k = labels_end[k] - 1;
                continue;
            }
            if (const auto* p = std::get_if<layout::Paragraph>(&item); p && columns && at_floating_place(page, floats, *p)) {
                // A label of a figure that floats at its place stays at its place over it.
                std::vector<Piece> runs;
                for (const layout::Run& run : p->runs) runs.emplace_back(run.text, &run.block.get());
                body_ += "<w:p><w:pPr>";
                body_ += kTightSpacing;
                body_ += "</w:pPr>";
                text_box(extent(*p), p->runs.front().block.get(), runs, page.height, large_type(page));
                body_ += "</w:p>";
            } else if (p) {
                // The paragraphs read next on its line, further right, go on its line at tab stops
                // at their places.
                std::vector<const layout::Paragraph*> on_line{p};
                layout::Rect r = extent(*p);
                for (std::size_t j = k + 1; j < items.size() && on_line.size() < kMostOnALine; ++j) {
                    const auto* q = std::get_if<layout::Paragraph>(&items[j]);
                    if (!q || labels_end[j] > j) break;
                    const layout::Rect e = extent(*q);
                    // A figure's label the reading took up out of its place, lines below this
                    // line, between it and the paragraph right under it, goes on this line too: on
                    // a line of its own, as far under this one as the page has it, it would take
                    // the room of the figure it belongs to twice.
                    const auto* next = j + 1 < items.size() ? std::get_if<layout::Paragraph>(&items[j + 1]) : nullptr;
                    const double em = std::max(largest_size(*p), 1.0);
                    bool stray = false;
                    if (next && is_label(*q) && !(columns && at_floating_place(page, floats, *q))) {
                        const layout::Rect n = extent(*next);
                        const bool under = n[3] <= r[1] + 0.5 * em && n[3] >= r[1] - 2.0 * em &&
                                           std::fmin(n[2], r[2]) > std::fmax(n[0], r[0]);
                        stray = under && e[3] < r[1] - 2.0 * em && e[3] < n[1];
                    }
                    if (stray) {
                        on_line.push_back(q);
                        continue;
                    }
                    if (!on_the_line_of(*on_line.back(), *q)) break;
                    if ((columns && at_floating_place(page, floats, *q)) || (in_columns && (e[0] >= columns->middle) != (r[0] >= columns->middle)))
                        break;
                    on_line.push_back(q);
                    r = {std::fmin(r[0], e[0]), std::fmin(r[1], e[1]), std::fmax(r[2], e[2]), std::fmax(r[3], e[3])};
                }
                k += on_line.size() - 1;
                const double size = p->runs.front().block.get().size;
                std::int64_t before = after_paragraph ? room_above(above, r, size) : 0;
                if (in_columns) {
                    before = column_room(page, floats, level, r, size);
                    level = std::fmin(level, r[1]);
                } else if (columns) {
                    // Across the top of a page of columns, a figure that floats keeps its white.
                    const double from = after_paragraph ? above[1] : k == 0 ? page.height - columns->top : std::numeric_limits<double>::quiet_NaN();
                    before = std::max(before, column_room(page, floats, from, r, size));
                }
                // A page's foot standing apart under its text (its number, a running foot)
                // follows the text with no white: the page breaks after it anyway, and the white
                // is what a flow a little taller than the page's text lacks to keep it on the page.
                if (k + 1 == items.size() && on_line.size() == 1 && is_label(*p) && after_paragraph &&
                    above[1] - r[3] >= std::max(size, 1.0))
                    before = 0;
                // The lines of a block of code are set at their leading alone.
                const layout::Block& first = p->runs.front().block.get();
                if (after_paragraph && above_code && first.code_line && first.leading > 0.0 &&
                    above[3] - r[3] <= 1.5 * first.leading)
                    before = 0;
                above_code = first.code_line;
                above = r;
                after_paragraph = true;
                const double line_left = !in_columns ? (columns ? columns->left : flow_left)
                                         : right_column ? columns->left + columns->width + columns->gap
                                                        : columns->left;
                std::string tabs, runs;
                double reached = extent(*p)[2] - line_left;
                for (std::size_t j = 0; j < on_line.size(); ++j) {
                    if (j > 0) {
                        const layout::Rect e = extent(*on_line[j]);
                        const double x = e[0] - line_left;
                        if (x > reached + 0.5 && x < text_width) {
                            tabs += "<w:tab w:val=\"left\" w:pos=\"" + num(round_clamped(x * 20.0, 0, 31680)) + "\"/>";
                            runs += "<w:r><w:tab/></w:r>";
                        } else {
                            runs += "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
                        }
                        if (std::isfinite(e[2])) reached = std::fmax(reached, e[2] - line_left);
                    }
                    for (const layout::Run& run : on_line[j]->runs) {
                        const auto& b = run.block.get();
                        runs += run_xml(run.text, b.size, b.bold, b.italic, b.color, b.font, b.tracking);
                    }
                }
                body_ += "<w:p><w:pPr>";
                if (p->level == 1 || p->level == 2)
                    body_ += p->level == 1 ? "<w:pStyle w:val=\"Heading1\"/>" : "<w:pStyle w:val=\"Heading2\"/>";
                if (!tabs.empty()) body_ += "<w:tabs>" + tabs + "</w:tabs>";
                body_ += "<w:spacing w:before=\"" + num(before) + "\" w:after=\"0\"" +
                         line_rule(p->runs.front().block.get()) + "/></w:pPr>";
                // The reading goes on in the right column where the page's does.
                if (to_right) body_ += "<w:r><w:br w:type=\"column\"/></w:r>";
                body_ += runs;
                body_ += "</w:p>";
            } else if (const auto* t = std::get_if<layout::Table>(&item)) {
                if (previous_table) body_ += "<w:p/>";
                table(*t);
                if (in_columns) level = std::fmin(level, t->rect[1]);
            } else if (const auto* ref = std::get_if<layout::ImageRef>(&item)) {
                const auto at = static_cast<std::size_t>(&ref->get() - page.images.data());
                if (at < floats.size() && floats[at]) {
                    // The floating pictures read one after another share one carrier paragraph:
                    // a paragraph each, small as it is, a chart of a hundred bars would push the
                    // text under it down by a hundred points.
                    body_ += "<w:p><w:pPr>";
                    body_ += kTightSpacing;
                    body_ += "</w:pPr>";
                    floating_picture(ref->get(), page.height);
                    const bool right_half = in_columns && left_edge(item) >= columns->middle;
                    for (; k + 1 < items.size(); ++k) {
                        const auto* next = std::get_if<layout::ImageRef>(&items[k + 1]);
                        if (!next || (columns && k + 1 == columns->opening)) break;
                        const auto i = static_cast<std::size_t>(&next->get() - page.images.data());
                        if (!(i < floats.size() && floats[i])) break;
                        if (in_columns && (left_edge(items[k + 1]) >= columns->middle) != right_half) break;
                        floating_picture(next->get(), page.height);
                    }
                    body_ += "</w:p>";
                } else {
                    inline_picture(ref->get(), text_width);
                    if (in_columns) level = std::fmin(level, ref->get().rect[1]);
                }
            } else {
                body_ += "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>";
            }
            previous_table = is_table;
        }
        return previous_table;
    }

    // The rows of a figure's labels, one paragraph each at the height of its line and as far
    // under the row above as the page sets it (the first `before` under the text above), each
    // label at a tab stop at its place across the text (its left edge `text_left` on the page),
    // or a space after the label before it where that one reaches past its place. With `top` (the
    // figure's top on the page), each row reaches from where the row above ends down to its own
    // foot, rows that overlap on the page sharing that height, so that the rows take no more than
    // the page's height from `top` down to the last row's foot.
    void rows_of_labels(const std::vector<std::vector<const layout::Paragraph*>>& rows, double text_left,
                        double text_width, std::int64_t before, bool column_break,
                        std::optional<double> top = std::nullopt) {
        double bottom = 0.0;
        double level = top.value_or(0.0);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            layout::Rect r = extent(*row.front());
            double size = 0.0;
            for (const layout::Paragraph* l : row) {
                const layout::Rect e = extent(*l);
                r = {std::fmin(r[0], e[0]), std::fmin(r[1], e[1]), std::fmax(r[2], e[2]), std::fmax(r[3], e[3])};
                size = std::fmax(size, largest_size(*l));
            }
            std::int64_t room = i == 0 ? before : round_clamped((bottom - r[3]) * 20.0, 0, 31680);
            double line = std::fmax(r[3] - r[1], size);
            if (top) {
                const double white = std::fmax(level - r[3], 0.0);
                room = round_clamped(white * 20.0, 0, 31680);
                line = std::fmax(level - white - r[1], 1.0);
                level -= white + line;
            }
            std::string tabs, runs;
            double reached = 0.0;
            for (std::size_t j = 0; j < row.size(); ++j) {
                const layout::Rect e = extent(*row[j]);
                const double x = e[0] - text_left;
                if (x > reached + 0.5 && x < text_width) {
                    tabs += "<w:tab w:val=\"left\" w:pos=\"" + num(round_clamped(x * 20.0, 0, 31680)) + "\"/>";
                    runs += "<w:r><w:tab/></w:r>";
                } else if (j > 0) {
                    runs += "<w:r><w:t xml:space=\"preserve\"> </w:t></w:r>";
                }
                for (const layout::Run& run : row[j]->runs) {
                    const auto& b = run.block.get();
                    runs += run_xml(run.text, b.size, b.bold, b.italic, b.color, b.font, b.tracking);
                }
                if (std::isfinite(e[2])) reached = std::fmax(reached, e[2] - text_left);
            }
            body_ += "<w:p><w:pPr>";
            if (!tabs.empty()) body_ += "<w:tabs>" + tabs + "</w:tabs>";
            body_ += "<w:spacing w:before=\"" + num(room) + "\" w:after=\"0\" w:line=\"" +
                     num(round_clamped(line * 20.0, 20, 31680)) + "\" w:lineRule=\"exact\"/></w:pPr>";
            if (i == 0 && column_break) body_ += "<w:r><w:br w:type=\"column\"/></w:r>";
            body_ += runs;
            body_ += "</w:p>";
            bottom = r[1];
        }
    }

    // An empty paragraph `height` twips high (a twentieth of a point at least), breaking to the
    // next column first with `column_break`.
    void white(std::int64_t height, bool column_break) {
        body_ += "<w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\" w:line=\"" +
                 num(std::max<std::int64_t>(height, 20)) + "\" w:lineRule=\"exact\"/></w:pPr>";
        if (column_break) body_ += "<w:r><w:br w:type=\"column\"/></w:r>";
        body_ += "</w:p>";
    }

    // The labels of a figure the page draws (`rows`, within `bounds`) as the one cell of a table
    // without borders or margins whose row is exactly as high as they stand on the page, `before`
    // under the text above: the figure never takes more of the office program's page than of
    // the PDF's, and a label the office font sets wider than the page did, that would wrap, is
    // cut at the row's foot rather than push the text after it down.
    void figure_block(const std::vector<std::vector<const layout::Paragraph*>>& rows, const layout::Rect& bounds,
                      double text_left, double text_width, std::int64_t before, bool column_break) {
        if (column_break || before >= 20) white(before, column_break);
        const std::int64_t w = round_clamped(text_width * 20.0, 60, 31680);
        const std::int64_t h = round_clamped((bounds[3] - bounds[1]) * 20.0, 20, 31680);
        body_ += "<w:tbl><w:tblPr><w:tblW w:w=\"" + num(w) + "\" w:type=\"dxa\"/><w:tblBorders>"
                 "<w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
                 "<w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/>"
                 "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:top w:w=\"0\" w:type=\"dxa\"/>"
                 "<w:left w:w=\"0\" w:type=\"dxa\"/><w:bottom w:w=\"0\" w:type=\"dxa\"/>"
                 "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"" +
                 num(w) + "\"/></w:tblGrid><w:tr><w:trPr><w:cantSplit/><w:trHeight w:val=\"" + num(h) +
                 "\" w:hRule=\"exact\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"" + num(w) + "\" w:type=\"dxa\"/></w:tcPr>";
        rows_of_labels(rows, text_left, text_width, 0, false, bounds[3]);
        if (rows.empty()) body_ += "<w:p/>";
        body_ += "</w:tc></w:tr></w:tbl>";
    }

    // A figure's labels (`rows`, within `bounds`) and the paragraphs beside it (`side`, right of
    // it when `side_right`) as the two cells of a table without borders or margins, its first
    // cell `first_width` points of the text's `text_width` (which starts at `text_left` on the
    // page), each cell's first line as far under the pair's top (of `whole`) as the page has it.
    void side_by_side(const std::vector<std::vector<const layout::Paragraph*>>& rows, const layout::Rect& bounds,
                      const std::vector<const layout::Paragraph*>& side, const layout::Rect& whole, bool side_right,
                      double text_left, double first_width, double text_width, bool drawn) {
        const std::int64_t a = round_clamped(first_width * 20.0, 60, 31680);
        const std::int64_t b = round_clamped((text_width - first_width) * 20.0, 60, 31680);
        body_ += "<w:tbl><w:tblPr><w:tblW w:w=\"" + num(a + b) + "\" w:type=\"dxa\"/><w:tblBorders>"
                 "<w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
                 "<w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/>"
                 "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblCellMar><w:left w:w=\"0\" w:type=\"dxa\"/>"
                 "<w:right w:w=\"0\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr><w:tblGrid><w:gridCol w:w=\"" +
                 num(a) + "\"/><w:gridCol w:w=\"" + num(b) + "\"/></w:tblGrid><w:tr>";
        const auto from_top = [&](double top) { return round_clamped((whole[3] - top) * 20.0, 0, 31680); };
        const auto figure_cell = [&](double left, double width) {
            body_ += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(round_clamped(width * 20.0, 60, 31680)) + "\" w:type=\"dxa\"/></w:tcPr>";
            if (drawn) {
                // A drawn figure's rows take no more than its height under the pair's top.
                if (const std::int64_t room = from_top(bounds[3]); room >= 20) white(room, false);
                rows_of_labels(rows, left, width, 0, false, bounds[3]);
            } else {
                rows_of_labels(rows, left, width, from_top(bounds[3]), false);
            }
            if (rows.empty()) body_ += "<w:p/>";
            body_ += "</w:tc>";
        };
        const auto text_cell = [&](double width) {
            body_ += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(round_clamped(width * 20.0, 60, 31680)) + "\" w:type=\"dxa\"/></w:tcPr>";
            const layout::Paragraph* last = nullptr;
            for (const layout::Paragraph* q : side) {
                const layout::Rect r = extent(*q);
                const layout::Block& first = q->runs.front().block.get();
                std::int64_t before = last ? room_above(extent(*last), r, first.size) : from_top(r[3]);
                if (last && first.code_line && last->runs.front().block.get().code_line) before = 0;
                body_ += "<w:p><w:pPr><w:spacing w:before=\"" + num(before) + "\" w:after=\"0\"" + line_rule(first) + "/></w:pPr>";
                for (const layout::Run& run : q->runs) {
                    const auto& rb = run.block.get();
                    body_ += run_xml(run.text, rb.size, rb.bold, rb.italic, rb.color, rb.font, rb.tracking);
                }
                body_ += "</w:p>";
                last = q;
            }
            if (!last) body_ += "<w:p/>";
            body_ += "</w:tc>";
        };
        if (side_right) {
            figure_cell(text_left, first_width);
            text_cell(text_width - first_width);
        } else {
            text_cell(first_width);
            figure_cell(text_left + first_width, text_width - first_width);
        }
        body_ += "</w:tr></w:tbl>";
    }

    void inline_picture(const layout::Image& im, double text_width) {
        const auto n = embed(im);
        if (!n) return;
        const double w = std::max(im.rect[2] - im.rect[0], 1.0);
        const double h = std::max(im.rect[3] - im.rect[1], 1.0);
        const double k = std::min(text_width / w, 1.0);
        const std::int64_t cx = emu(w * k), cy = emu(h * k);
        body_ += "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + num(cx) + "\" cy=\"" +
                 num(cy) + "\"/>";
        picture(*n, cx, cy, std::nullopt);
        body_ += "</wp:inline></w:drawing></w:r></w:p>";
    }

    void table(const layout::Table& t) {
        const std::size_t n = t.columns.size();
        std::vector<std::int64_t> grid(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double next = i + 1 < n ? t.columns[i + 1] : t.rect[2];
            double width = next - t.columns[i];
            width = std::isnan(width) ? 20.0 : std::max(width, 20.0);
            grid[i] = round_clamped(width * 20.0, 60, 31680);
        }
        body_ += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
                 "<w:top w:val=\"nil\"/><w:left w:val=\"nil\"/><w:bottom w:val=\"nil\"/>"
                 "<w:right w:val=\"nil\"/><w:insideH w:val=\"nil\"/><w:insideV w:val=\"nil\"/>"
                 "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (const std::int64_t g : grid)
            body_ += "<w:gridCol w:w=\"" + num(g) + "\"/>";
        body_ += "</w:tblGrid>";
        for (const auto& row : t.rows) {
            body_ += "<w:tr>";
            std::size_t col = 0;
            for (const layout::Cell& cell : row) {
                std::int64_t width = 0;
                if (col < n) {
                    const std::size_t cover = std::min(cell.span, n - col);
                    for (std::size_t i = col; i < col + cover; ++i)
                        width += grid[i];
                }
                body_ += "<w:tc><w:tcPr><w:tcW w:w=\"" + num(width) + "\" w:type=\"dxa\"/>";
                if (cell.span > 1)
                    body_ += "<w:gridSpan w:val=\"" + std::to_string(cell.span) + "\"/>";
                body_ += "</w:tcPr><w:p><w:pPr><w:spacing w:after=\"0\"/></w:pPr>";
                body_ += run_xml(cell.text, cell.size, cell.bold, cell.italic, cell.color, cell.font);
                body_ += "</w:p></w:tc>";
                col = cell.span > std::numeric_limits<std::size_t>::max() - col
                          ? std::numeric_limits<std::size_t>::max()
                          : col + cell.span;
            }
            for (; col < n; ++col)
                body_ += "<w:tc><w:tcPr><w:tcW w:w=\"0\" w:type=\"auto\"/></w:tcPr><w:p/></w:tc>";
            body_ += "</w:tr>";
        }
        body_ += "</w:tbl>";
    }

    void positioned_page(const layout::Page& page, double b2) {
        const double p = page.height;
        body_ += "<w:p><w:pPr>";
        body_ += kTightSpacing;
        body_ += "</w:pPr>";
        // A paragraph in several faces is one text box, its pieces runs after its first block.
        for (std::size_t i = 0; i < page.blocks.size(); ++i) {
            if (page.blocks[i].joins_previous) continue;
            std::size_t end = i + 1;
            while (end < page.blocks.size() && page.blocks[end].joins_previous) ++end;
            std::vector<Piece> runs;
            for (std::size_t k = i; k < end; ++k) runs.emplace_back(page.blocks[k].text, &page.blocks[k]);
            text_box(page.blocks[i].rect, page.blocks[i], runs, p, b2);
        }
        for (const auto& im : page.images)
            floating_picture(im, p);
        body_ += "</w:p>";
    }

    // A text box at `rect` turned as `b` is, holding the runs.
    void text_box(const layout::Rect& rect, const layout::Block& b, std::span<const Piece> runs,
                  double page_height, double b2) {
        shapes_ = shapes_ == std::numeric_limits<std::uint64_t>::max() ? shapes_ : shapes_ + 1;
        const auto [l, bottom, r, t] = rect;
        const bool straight = std::fabs(b.angle) <= 0.1;
        const double rho = rotation_of(b.angle);
        const double bw = at_least_one(reach(r - l));
        const double bh = at_least_one(reach(t - bottom));
        const double h = straight ? bh : std::isfinite(b.size) ? std::max(reach(b.size), 1.0) : 1.0;
        double w = bw;
        if (!straight) {
            const double rad = rho * 3.14159265358979323846 / 180.0;
            const double s = std::fabs(std::sin(rad)), c = std::fabs(std::cos(rad));
            w = c >= s ? (bw - s * h) / c : (bh - c * h) / s;
            w = at_least_one(reach(w));
        }
        double left = reach(l + (bw - w) / 2.0);
        double top = reach((page_height - t) + (bh - h) / 2.0);
        if (!std::isfinite(left)) left = 0.0;
        if (!std::isfinite(top)) top = 0.0;
        const int z = b.size >= b2 ? -2 : 1;
        const std::string style =
            "position:absolute;margin-left:" + fixed3(left) + "pt;margin-top:" + fixed3(top) +
            "pt;width:" + fixed3(w) + "pt;height:" + fixed3(h) + "pt;rotation:" + fixed3(rho) +
            ";z-index:" + std::to_string(z) +
            ";mso-position-horizontal-relative:page;mso-position-vertical-relative:page";
        body_ += "<w:r><w:pict><v:rect id=\"Text" + std::to_string(shapes_) + "\" style=\"" +
                 style +
                 "\" filled=\"f\" stroked=\"f\"><v:textbox inset=\"0,0,0,0\" "
                 "style=\"mso-fit-shape-to-text:t\">"
                 "<w:txbxContent><w:p><w:pPr><w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>";
        for (const auto& [text, piece] : runs)
            body_ += run_xml(text, piece->size, piece->bold, piece->italic, piece->color, piece->font, piece->tracking);
        body_ +=
            "</w:p></w:txbxContent></v:textbox><w10:wrap type=\"none\"/></v:rect></w:pict></w:r>";
    }

    void floating_picture(const layout::Image& im, double page_height) {
        const auto n = embed(im);
        if (!n) return;
        shapes_ = shapes_ == std::numeric_limits<std::uint64_t>::max() ? shapes_ : shapes_ + 1;
        const auto [l, b, r, t] = im.rect;
        const double w = at_least_one(reach(im.width));
        const double h = at_least_one(reach(im.height));
        const std::int64_t x = round_sat(reach(((l + r) - w) / 2.0) * kEmu);
        const std::int64_t y = round_sat(reach(page_height - ((b + t) + h) / 2.0) * kEmu);
        const double rho = rotation_of(im.angle);
        const std::int64_t cx = round_sat(w * kEmu), cy = round_sat(h * kEmu);
        body_ +=
            "<w:r><w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" "
            "simplePos=\"0\" "
            "relativeHeight=\"" +
            std::to_string(*n + 1) +
            "\" behindDoc=\"1\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
            "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"page\"><wp:posOffset>" +
            num(x) +
            "</wp:posOffset></wp:positionH><wp:positionV relativeFrom=\"page\"><wp:posOffset>" +
            num(y) + "</wp:posOffset></wp:positionV><wp:extent cx=\"" + num(cx) + "\" cy=\"" +
            num(cy) + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:wrapNone/>";
        picture(*n, cx, cy, round_sat(rho * 60000.0));
        body_ += "</wp:anchor></w:drawing></w:r>";
    }

    std::uint64_t budget_;
    std::uint64_t embedded_ = 0;
    std::uint64_t shapes_ = 0;
    std::string body_;
    std::vector<Media> media_;
    std::deque<layout::Page> kept_;
    std::deque<layout::Block> made_;  // the labels of tables taken apart, borrowed by the items
};

// The colour every page is filled with, when all share one that is not white.
std::optional<std::string> background(std::span<const layout::Page> pages) {
    if (pages.empty()) return std::nullopt;
    std::optional<units::Bytes3> common;
    for (const auto& p : pages) {
        if (!p.background) return std::nullopt;
        const units::Bytes3 c = units::color_bytes(*p.background);
        if (common && *common != c) return std::nullopt;
        common = c;
    }
    const std::string text = units::hex_of(*common);
    if (text == "FFFFFF") return std::nullopt;
    return text;
}

constexpr std::string_view kStyles =
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"120\"/></w:pPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/>"
    "<w:spacing w:before=\"240\"/><w:outlineLvl "
    "w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/>"
    "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:pPr><w:keepNext/>"
    "<w:spacing w:before=\"200\"/><w:outlineLvl "
    "w:val=\"1\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>";

} // namespace

std::string hex(const layout::Rgb& color) {
    const units::Bytes3 c = units::color_bytes(color);
    return units::black(c) ? std::string() : units::hex_of(c);
}

std::string run_xml(std::string_view text, double size, bool bold, bool italic,
                    const layout::Rgb& color, std::string_view font, double tracking) {
    std::string out = "<w:r><w:rPr>";
    if (!font.empty()) {
        const std::string f = esc(font);
        out += "<w:rFonts w:ascii=\"" + f + "\" w:hAnsi=\"" + f + "\" w:cs=\"" + f + "\"/>";
    }
    if (bold) out += "<w:b/>";
    if (italic) out += "<w:i/>";
    if (const std::string c = hex(color); !c.empty()) out += "<w:color w:val=\"" + c + "\"/>";
    // In twentieths of a point, rounded away from zero toward closer, so that a line that fits the
    // page's width fits it here too; a tenth of the size at most either way.
    if (std::isfinite(tracking) && tracking < 0.0 && std::isfinite(size) && size > 0.0) {
        const double limit = std::min(size, 200.0) * 0.1;
        const std::int64_t t = round_clamped(std::floor(std::max(tracking, -limit) * 20.0), -400, 0);
        if (t != 0) out += "<w:spacing w:val=\"" + num(t) + "\"/>";
    }
    const std::int64_t half_points = std::isfinite(size) ? round_clamped(size * 2.0, 2, 3276) : 24;
    out += "<w:sz w:val=\"" + num(half_points) + "\"/></w:rPr><w:t xml:space=\"preserve\">";
    out += esc(text);
    out += "</w:t></w:r>";
    return out;
}

std::string section(double width, double height) {
    const std::int64_t w = twips(width), h = twips(height);
    const std::int64_t mx = std::min<std::int64_t>(w / 8, 1440),
                       my = std::min<std::int64_t>(h / 8, 1440);
    return "<w:sectPr><w:type w:val=\"nextPage\"/><w:pgSz w:w=\"" + num(w) + "\" w:h=\"" + num(h) +
           "\"/><w:pgMar w:top=\"" + num(my) + "\" w:right=\"" + num(mx) + "\" w:bottom=\"" +
           num(my) + "\" w:left=\"" + num(mx) + "\" w:header=\"" + num(my / 2) + "\" w:footer=\"" +
           num(my / 2) + "\" w:gutter=\"0\"/></w:sectPr>";
}

std::vector<std::uint8_t> docx(std::span<const layout::Page> pages, std::string_view title,
                               std::uint64_t picture_budget) {
    Writer writer(picture_budget);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        // The page with its code's tokens put together in lines; the writer's items and media
        // borrow from it, so it lives as long as the writer.
        layout::Page& shaped = writer.keep(pages[i]);
        shaped.blocks = layout::code_lines(pages[i].blocks);
        writer.page(shaped, i + 1 == pages.size());
    }
    const auto fill = background(pages);
    const std::string decl(units::kXmlDeclaration);
    const std::string rels = std::string(kRelTypes);

    std::string document = decl + "<w:document xmlns:w=\"" + std::string(kW) + "\" xmlns:r=\"" +
                           std::string(kR) + "\" xmlns:wp=\"" + std::string(kWp) +
                           "\" xmlns:v=\"urn:schemas-microsoft-com:vml\" "
                           "xmlns:w10=\"urn:schemas-microsoft-com:office:word\">";
    if (fill) document += "<w:background w:color=\"" + *fill + "\"/>";
    document += "<w:body>";
    document += writer.body();
    writer.body() = {};
    document += "</w:body></w:document>";

    std::string types =
        decl + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"rels\" "
               "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Default Extension=\"png\" ContentType=\"image/png\"/>"
               "<Default Extension=\"jpg\" ContentType=\"image/jpeg\"/>"
               "<Override PartName=\"/word/document.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
               "<Override PartName=\"/word/styles.xml\" "
               "ContentType=\"application/"
               "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
               "<Override PartName=\"/docProps/core.xml\" "
               "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>";
    if (fill)
        types += "<Override PartName=\"/word/settings.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.wordprocessingml.settings+xml\"/>";
    types += "</Types>";

    std::string doc_rels = relationship("rIdStyles", rels + "styles", "styles.xml");
    for (std::size_t i = 0; i < writer.media().size(); ++i)
        doc_rels += relationship("rIdImg" + std::to_string(i + 1), rels + "image",
                                 "media/" + writer.media()[i].name);
    if (fill) doc_rels += relationship("rIdSettings", rels + "settings", "settings.xml");

    zip::Zip z;
    z.add("[Content_Types].xml", types, true);
    z.add("_rels/.rels", package_rels("word/document.xml"), true);
    z.add("docProps/core.xml", core_properties(title), true);
    z.add("word/document.xml", document, true);
    document = {};
    z.add("word/styles.xml",
          decl + "<w:styles xmlns:w=\"" + std::string(kW) + "\">" + std::string(kStyles) +
              "</w:styles>",
          true);
    z.add("word/_rels/document.xml.rels", package::relationships(doc_rels), true);
    if (fill)
        z.add("word/settings.xml",
              decl + "<w:settings xmlns:w=\"" + std::string(kW) +
                  "\"><w:displayBackgroundShape/></w:settings>",
              true);
    for (const Media& m : writer.media())
        z.add("word/media/" + m.name, *m.image->data, false);
    return std::move(z).finish();
}

} // namespace quorvant_export::as_docx
