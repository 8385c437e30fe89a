// The last steps of a page's text extraction: replacement spans, repeated drawings of replaced
// text, the mixed-span refusal and the hand-over to the reading order. Also the page's display
// frame and the decoding of /ActualText strings.

#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/layout.hpp"

#include "text/float_util.hpp"
#include "text/unicode.hpp"

#include <unicode/unorm2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace quorvant_render::text::device {
namespace {

// PDFDocEncoding (ISO 32000-1 Annex D.2) where it differs from Latin-1; 0 marks an undefined
// code.
char32_t pdfdoc_char(unsigned char b) {
    static constexpr char32_t k18[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9,
                                        0x02DD, 0x02DB, 0x02DA, 0x02DC};
    static constexpr char32_t k80[33] = {
        0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
        0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
        0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0,      0x20AC};
    if (b >= 0x18 && b <= 0x1F) return k18[b - 0x18];
    // Both bounds match the table: 0x80 to 0xA0 is 33 codes, the length of k80, so the index runs
    // from 0 to 32.
    if (b >= 0x80 && b <= 0xA0) return k80[b - 0x80];
    if (b == 0xAD) return 0;
    // Byte 0 also returns 0 here, so a caller can't tell it from an undefined code;
    // pdf_text_string writes U+FFFD for both.
    return b;
}

bool valid_utf8_non_ascii(std::string_view s) {
    bool non_ascii = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t before = pos;
        const char32_t c = detail::next_code_point(s, pos);
        // U+FFFD counts as a decoding failure unless the input itself spells it, as the three
        // bytes EF BF BD.
        if (c == 0xFFFD && !(pos - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD"))
            return false;
        if (c >= 0x80) non_ascii = true;
    }
    // False for pure ASCII and for empty input as well, which sends those strings on to the
    // PDFDocEncoding branch of pdf_text_string.
    return non_ascii;
}

struct Cell {
    std::int64_t col;
    std::int64_t row;
    bool operator<(const Cell& o) const { return col != o.col ? col < o.col : row < o.row; }
};

std::int64_t cell_coord(float v) {
    // floor rather than truncation keeps the cells even across zero: 20 falls in cell 2 and -3 in
    // cell -1, not 0.
    return detail::saturate_i64(std::floor(static_cast<double>(v) / 8.0));
}

// A half-open range of glyph positions, first up to but not including end, that repeats the
// sources of replaced[record]. Ranges never overlap, because a matched glyph is marked taken.
struct DuplicateRun {
    std::size_t first;
    std::size_t end;
    std::size_t record;
};

// The combining mark a spacing accent stands for, or 0.
char32_t combining_mark_of(char32_t c) {
    switch (c) {
    case 0x0060: return 0x0300; // grave
    case 0x00B4: return 0x0301; // acute
    case 0x005E:
    case 0x02C6: return 0x0302; // circumflex
    case 0x007E:
    case 0x02DC: return 0x0303; // tilde
    case 0x00AF:
    case 0x02C9: return 0x0304; // macron
    case 0x02D8: return 0x0306; // breve
    case 0x02D9: return 0x0307; // dot above
    case 0x00A8: return 0x0308; // diaeresis
    case 0x02DA: return 0x030A; // ring above
    case 0x02DD: return 0x030B; // double acute
    case 0x02C7: return 0x030C; // caron
    case 0x00B8: return 0x0327; // cedilla
    case 0x02DB: return 0x0328; // ogonek
    default: return 0;
    }
}

// The single code point of a text, or 0 when it holds none or more than one.
char32_t sole_code_point(std::string_view s) {
    std::size_t pos = 0;
    const char32_t c = detail::next_code_point(s, pos);
    return pos == s.size() ? c : 0;
}

// A letter, optionally followed by combining marks of the basic block.
bool is_accent_base(std::string_view s) {
    std::size_t pos = 0;
    if (s.empty() || !detail::is_letter_class(detail::next_code_point(s, pos))) return false;
    while (pos < s.size()) {
        const char32_t c = detail::next_code_point(s, pos);
        if (c < 0x0300 || c > 0x036F) return false;
    }
    // Marks are accepted after the letter so that a letter to which add_mark has already appended
    // one can still take a second accent.
    return true;
}

struct Extent {
    double lo = 0.0;
    double hi = 0.0;
};

// The glyph cell's extent along (across = false) or across its writing direction.
Extent extent_of(const RecordedGlyph& g, bool across) {
    // Across uses the writing direction turned by a quarter: for direction (1, 0), along measures
    // x and across measures y.
    const double ux = across ? -g.dir_y : g.dir_x;
    const double uy = across ? g.dir_x : g.dir_y;
    // Starting from an inverted infinite range lets the first corner set both ends. A NaN corner
    // changes neither, and if all are NaN then hi - lo is minus infinity, which accent_offset
    // rejects.
    Extent e{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (const Point& p : g.glyph.quad) {
        const double v = static_cast<double>(p.x) * ux + static_cast<double>(p.y) * uy;
        e.lo = std::min(e.lo, v);
        e.hi = std::max(e.hi, v);
    }
    return e;
}

// How far the accent's middle lies from the base's middle along the line, as a share of the
// base's width; none when the accent does not sit over or under the base.
std::optional<double> accent_offset(const RecordedGlyph& accent, const RecordedGlyph& base) {
    if (accent.quadrant != base.quadrant) return std::nullopt;
    // For unit vectors this is the cosine of the angle between the two directions; 0.995 allows a
    // little under 6 degrees.
    if (accent.dir_x * base.dir_x + accent.dir_y * base.dir_y < 0.995) return std::nullopt;
    const Extent a = extent_of(accent, false), b = extent_of(base, false);
    const Extent ac = extent_of(accent, true), bc = extent_of(base, true);
    const double width = b.hi - b.lo, height = bc.hi - bc.lo, accent_height = ac.hi - ac.lo;
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes;
    // width is a divisor below.
    if (!(width > 0.0) || !(height > 0.0) || !(accent_height > 0.0)) return std::nullopt;
    // Cells of about one size that share part of their height: the accent belongs to the
    // base's line, not to a line above or below.
    if (accent_height > 2.0 * height || accent_height < 0.5 * height) return std::nullopt;
    if (std::min(ac.hi, bc.hi) - std::max(ac.lo, bc.lo) <= 0.0) return std::nullopt;
    const double middle = (a.lo + a.hi) / 2.0;
    if (!(middle > b.lo && middle < b.hi)) return std::nullopt;
    // The middle lies strictly inside the base, so the result runs from 0 up to less than 0.5. A
    // base from 10 to 20 with an accent from 12 to 16 gives |14 - 15| / 10 = 0.1.
    return std::fabs(middle - (b.lo + b.hi) / 2.0) / width;
}

// The base's text with the mark joined: composed where Unicode composes the pair.
void add_mark(std::string& base, char32_t mark) {
    // Only a single code point can be composed; a base that already carries a separate mark gets
    // the new one appended behind it.
    if (const char32_t c = sole_code_point(base); c != 0) {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
        if (U_SUCCESS(status)) {
            const UChar32 composed =
                unorm2_composePair(nfc, static_cast<UChar32>(c), static_cast<UChar32>(mark));
            // A negative result means that the pair has no composed form. e with U+0301 becomes
            // U+00E9, while q with U+0301 stays two code points.
            if (composed >= 0) {
                base.clear();
                detail::append_utf8(base, static_cast<char32_t>(composed));
                return;
            }
        }
    }
    detail::append_utf8(base, mark);
}

// kWorkBudget covers the cell lookups and glyph comparisons of one apply_replacements call,
// kTextBudget the bytes of replacement text it puts in, and kMaxCells the grid cells searched for
// one record.
constexpr std::uint64_t kWorkBudget = 4'194'304;
constexpr std::uint64_t kTextBudget = 4'194'304;
constexpr std::uint64_t kMaxCells = 4096;

} // namespace

// A span's glyphs drawn again outside it (fake bold, shadow) must not read twice or differently.
std::vector<RecordedGlyph> apply_replacements(std::vector<RecordedGlyph> glyphs,
                                              const std::vector<Replaced>& replaced) {
    const std::size_t count = glyphs.size();
    std::vector<bool> taken(count, false);
    for (const Replaced& r : replaced) {
        // A glyph named by a record is neither indexed nor accepted inside a run, so a replacement
        // can't be taken for a repeated drawing. The positions refer to the list as passed in, so
        // nothing may be removed or reordered before this call.
        if (r.glyph && *r.glyph < count) taken[*r.glyph] = true;
    }
    std::map<Cell, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < count; ++i) {
        if (taken[i]) continue;
        const Rect& b = glyphs[i].glyph.box;
        index[Cell{cell_coord(b.x0), cell_coord(b.y0)}].push_back(i);
    }
    // A fifth of the box height, with the height taken as at least 0.1: a box 12 high allows 2.4,
    // a flat one 0.02.
    const auto tolerance = [](const Rect& b) { return std::max(b.y1 - b.y0, 0.1f) * 0.2f; };

    std::vector<DuplicateRun> runs;
    std::uint64_t budget = kWorkBudget;
    bool out_of_budget = false;
    for (std::size_t rec = 0; rec < replaced.size() && !out_of_budget; ++rec) {
        const auto& sources = replaced[rec].sources;
        if (sources.empty()) continue;
        const std::uint64_t n = sources.size();
        const Rect& b0 = sources.front().second;
        const float tol = tolerance(b0);
        // A copy may lie just over a cell border, so every cell within the tolerance is searched.
        // With x0 = 17 and tol = 2.4 the range 14.6 to 19.4 covers columns 1 and 2.
        const std::int64_t c0 = cell_coord(b0.x0 - tol), c1 = cell_coord(b0.x0 + tol);
        const std::int64_t r0 = cell_coord(b0.y0 - tol), r1 = cell_coord(b0.y0 + tol);
        if (c1 < c0 || r1 < r0) continue;
        // The subtraction is done unsigned because the distance between two 64-bit signed values
        // may not fit a signed one.
        const std::uint64_t cols = static_cast<std::uint64_t>(c1) - static_cast<std::uint64_t>(c0);
        const std::uint64_t rows = static_cast<std::uint64_t>(r1) - static_cast<std::uint64_t>(r0);
        // Each side is checked first so that the product can't overflow. A record covering too
        // many cells is passed over and the others are still searched.
        if (cols >= kMaxCells || rows >= kMaxCells || (cols + 1) * (rows + 1) > kMaxCells) continue;
        // Offsets from the first cell: c0 + dc never passes c1, so nothing overflows at the
        // ends of the 64-bit range.
        for (std::uint64_t dc = 0; dc <= cols && !out_of_budget; ++dc) {
            const auto c = static_cast<std::int64_t>(static_cast<std::uint64_t>(c0) + dc);
            for (std::uint64_t dr = 0; dr <= rows && !out_of_budget; ++dr) {
                const auto r = static_cast<std::int64_t>(static_cast<std::uint64_t>(r0) + dr);
                // Running out stops the search for all further records, but the runs found so far
                // are still applied below.
                if (budget < 1) {
                    out_of_budget = true;
                    break;
                }
                budget -= 1;
                const auto hit = index.find(Cell{c, r});
                if (hit == index.end()) continue;
                for (std::size_t s : hit->second) {
                    // The whole comparison is charged in advance, even if the first glyph already
                    // differs: five sources cost 11.
                    const std::uint64_t cost = 2 * n + 1;
                    if (budget < cost) {
                        out_of_budget = true;
                        break;
                    }
                    budget -= cost;
                    // A run starting here would pass the end of the list.
                    if (s + n > count) continue;
                    bool match = true;
                    for (std::size_t k = 0; k < n && match; ++k) {
                        const Rect& sb = sources[k].second;
                        const Rect& gb = glyphs[s + k].glyph.box;
                        const float tk = tolerance(sb);
                        // The copy must stand in consecutive list positions, with the same texts
                        // in the same order, each glyph within the tolerance of its own source.
                        // The taken test comes first, so where two records could claim a glyph the
                        // earlier one keeps it.
                        match = !taken[s + k] && glyphs[s + k].glyph.text == sources[k].first &&
                                std::fabs(gb.x0 - sb.x0) < tk && std::fabs(gb.y0 - sb.y0) < tk;
                    }
                    if (!match) continue;
                    for (std::size_t k = 0; k < n; ++k)
                        taken[s + k] = true;
                    runs.push_back(DuplicateRun{s, s + n, rec});
                }
            }
        }
    }
    if (runs.empty()) return glyphs;

    // Runs were found in record and cell order, but the rebuild below walks the list once from
    // front to back and needs them by position.
    std::stable_sort(runs.begin(), runs.end(), [](const DuplicateRun& a, const DuplicateRun& b) {
        return a.first < b.first;
    });
    std::vector<RecordedGlyph> out;
    out.reserve(count);
    std::uint64_t text_budget = kTextBudget;
    std::size_t next = 0;
    for (const DuplicateRun& run : runs) {
        // next is the first input position not yet handled; everything before it has been moved
        // out, merged or dropped.
        for (; next < run.first; ++next)
            out.push_back(std::move(glyphs[next]));
        const std::string& text = replaced[run.record].text;
        std::vector<RecordedGlyph> piece(
            std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(run.first)),
            std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(run.end)));
        next = run.end;
        // The run stays as drawn when its text no longer fits. The budget isn't reduced, so a
        // later, shorter text may still go in.
        if (text_budget < text.size()) {
            for (auto& g : piece)
                out.push_back(std::move(g));
            continue;
        }
        text_budget -= text.size();
        // A replacement with nothing visible removes the repeated run altogether, since its glyphs
        // already sit in piece and aren't emitted.
        if (!detail::has_visible(text)) continue;
        std::optional<RecordedGlyph> merged = merge(piece, text);
        if (merged) {
            out.push_back(std::move(*merged));
        } else {
            for (auto& g : piece)
                out.push_back(std::move(g));
        }
    }
    for (; next < count; ++next)
        out.push_back(std::move(glyphs[next]));
    return out;
}

// Joins each spacing accent to the neighbouring letter it sits on and removes the accent's own
// glyph. The letter keeps its place in the list, its box and its quad; only its text changes. An
// accent without a fitting neighbour stays a glyph of its own.
std::vector<RecordedGlyph> compose_accents(std::vector<RecordedGlyph> glyphs) {
    const std::size_t n = glyphs.size();
    std::vector<bool> dropped(n, false);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char32_t mark = combining_mark_of(sole_code_point(glyphs[i].glyph.text));
        if (mark == 0) continue;
        // The letter drawn just before or after the accent, whichever it is centred over.
        std::optional<std::size_t> base;
        double best = std::numeric_limits<double>::infinity();
        // For i = 0, i - 1 wraps to the largest size_t and the j >= n test rejects it. The
        // following letter is tried first and the comparison is strict, so it wins when both are
        // equally well centred.
        for (const std::size_t j : {i + 1, i - 1}) {
            if (j >= n || dropped[j] || !is_accent_base(glyphs[j].glyph.text)) continue;
            const auto offset = accent_offset(glyphs[i], glyphs[j]);
            if (offset && *offset < best) {
                best = *offset;
                base = j;
            }
        }
        if (!base) continue;
        add_mark(glyphs[*base].glyph.text, mark);
        dropped[i] = true;
        any = true;
    }
    if (!any) return glyphs;
    std::vector<RecordedGlyph> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!dropped[i]) out.push_back(std::move(glyphs[i]));
    return out;
}

// Picks the encoding in a fixed order: UTF-16BE by its byte order mark, UTF-8 by its mark,
// unmarked UTF-8 if the whole string is valid and not plain ASCII, and otherwise PDFDocEncoding
// byte by byte.
std::string pdf_text_string(std::string_view bytes) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        const auto unit = [&](std::size_t i) {
            return static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                         static_cast<unsigned char>(bytes[i + 1]));
        };
        // An odd last byte is ignored.
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
                const char32_t lo = unit(i + 2);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of
                    // i skips the low half; without a matching low half, the next unit is decoded
                    // on its own.
                    c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                    i += 2;
                }
            }
            detail::append_utf8(out, c); // an unpaired surrogate becomes U+FFFD
        }
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        const std::string_view rest = bytes.substr(3);
        for (std::size_t pos = 0; pos < rest.size();)
            detail::append_utf8(out, detail::next_code_point(rest, pos));
    } else if (valid_utf8_non_ascii(bytes)) {
        // Bytes that could be read either way are taken as UTF-8: C3 A9 becomes one é, not two
        // characters.
        out.assign(bytes);
    } else {
        for (char ch : bytes) {
            const char32_t c = pdfdoc_char(static_cast<unsigned char>(ch));
            detail::append_utf8(out, c == 0 ? 0xFFFD : c);
        }
    }
    // Removes a mark that was itself part of the content, such as a second FE FF after the first
    // in UTF-16 input.
    if (out.starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return out;
}

Point display_size(const Rect& media_box, const std::optional<Rect>& crop_box, float user_unit,
                   int rotate) {
    // The corners of either box may come in any order, so both are sorted before they are
    // intersected.
    Rect r{std::min(media_box.x0, media_box.x1), std::min(media_box.y0, media_box.y1),
           std::max(media_box.x0, media_box.x1), std::max(media_box.y0, media_box.y1)};
    if (crop_box) {
        const Rect& c = *crop_box;
        r.x0 = std::max(r.x0, std::min(c.x0, c.x1));
        r.y0 = std::max(r.y0, std::min(c.y0, c.y1));
        r.x1 = std::min(r.x1, std::max(c.x0, c.x1));
        r.y1 = std::min(r.y1, std::max(c.y0, c.y1));
    }
    const float unit = (std::isfinite(user_unit) && user_unit > 0.0f) ? user_unit : 1.0f;
    float w = r.x1 - r.x0;
    float h = r.y1 - r.y0;
    constexpr float kDegenerate = 1.0f / 4096.0f;
    // A crop box that lies outside the media box leaves a negative size and ends here too. The
    // negated comparisons also catch NaN.
    if (!(w > kDegenerate) || !(h > kDegenerate) || !std::isfinite(w) || !std::isfinite(h)) {
        w = 595.2756f;
        h = 841.8898f;
    } else {
        // Keeps each side at about 1 or more after scaling: with unit 0.5, a width of 1 is raised
        // to 2 and comes out as 1.
        w = std::max(w, 1.0f / unit);
        h = std::max(h, 1.0f / unit);
    }
    // The fallback size is scaled by the unit as well.
    w *= unit;
    h *= unit;
    // Brings negative and large angles into 0 to 359: -90 becomes 270 and 450 becomes 90. Angles
    // other than 90 and 270 leave the sides as they are.
    const int quarter = ((rotate % 360) + 360) % 360;
    if (quarter == 90 || quarter == 270) std::swap(w, h);
    return Point{w, h};
}

quorvant_core::Result<PageText, std::string> finish_page(TextDevice&& device, float width,
                                                         float height) {
    device.end_actual_text();
    // The refusal comes before anything is taken from the device, and the whole page fails with
    // kMixedSpan.
    if (device.page_mixed()) return std::unexpected(std::string(kMixedSpan));
    std::vector<Replaced> replaced = device.take_replaced();
    std::vector<RecordedGlyph> glyphs = device.take_glyphs();
    if (!replaced.empty()) glyphs = apply_replacements(std::move(glyphs), replaced);
    // Must follow apply_replacements, which compares glyph texts with the recorded sources and
    // relies on the original positions; joined accents would alter both.
    glyphs = compose_accents(std::move(glyphs));
    std::vector<Rect> drawings = device.take_drawings();
    PageText page = layout::order_page(std::move(glyphs), width, height);
    page.set_drawings(std::move(drawings));
    return page;
}

} // namespace quorvant_render::text::device
