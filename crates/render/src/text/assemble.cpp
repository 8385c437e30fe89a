// The last steps of a page's text extraction: replacement spans, repeated drawings of replaced
// text, the mixed-span refusal and the hand-over to the reading order. Also the page's display
// frame and the decoding of /ActualText strings.

#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/layout.hpp"

#include "text/float_util.hpp"
#include "text/unicode.hpp"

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
    if (b >= 0x80 && b <= 0xA0) return k80[b - 0x80];
    if (b == 0xAD) return 0;
    return b;
}

bool valid_utf8_non_ascii(std::string_view s) {
    bool non_ascii = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t before = pos;
        const char32_t c = detail::next_code_point(s, pos);
        if (c == 0xFFFD && !(pos - before == 3 && s.substr(before, 3) == "\xEF\xBF\xBD"))
            return false;
        if (c >= 0x80) non_ascii = true;
    }
    return non_ascii;
}

struct Cell {
    std::int64_t col;
    std::int64_t row;
    bool operator<(const Cell& o) const { return col != o.col ? col < o.col : row < o.row; }
};

std::int64_t cell_coord(float v) {
    return detail::saturate_i64(std::floor(static_cast<double>(v) / 8.0));
}

struct DuplicateRun {
    std::size_t first;
    std::size_t end;
    std::size_t record;
};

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
        if (r.glyph && *r.glyph < count) taken[*r.glyph] = true;
    }
    std::map<Cell, std::vector<std::size_t>> index;
    for (std::size_t i = 0; i < count; ++i) {
        if (taken[i]) continue;
        const Rect& b = glyphs[i].glyph.box;
        index[Cell{cell_coord(b.x0), cell_coord(b.y0)}].push_back(i);
    }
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
        const std::int64_t c0 = cell_coord(b0.x0 - tol), c1 = cell_coord(b0.x0 + tol);
        const std::int64_t r0 = cell_coord(b0.y0 - tol), r1 = cell_coord(b0.y0 + tol);
        if (c1 < c0 || r1 < r0) continue;
        const std::uint64_t cols = static_cast<std::uint64_t>(c1) - static_cast<std::uint64_t>(c0);
        const std::uint64_t rows = static_cast<std::uint64_t>(r1) - static_cast<std::uint64_t>(r0);
        if (cols >= kMaxCells || rows >= kMaxCells || (cols + 1) * (rows + 1) > kMaxCells) continue;
        // Offsets from the first cell: c0 + dc never passes c1, so nothing overflows at the
        // ends of the 64-bit range.
        for (std::uint64_t dc = 0; dc <= cols && !out_of_budget; ++dc) {
            const auto c = static_cast<std::int64_t>(static_cast<std::uint64_t>(c0) + dc);
            for (std::uint64_t dr = 0; dr <= rows && !out_of_budget; ++dr) {
                const auto r = static_cast<std::int64_t>(static_cast<std::uint64_t>(r0) + dr);
                if (budget < 1) {
                    out_of_budget = true;
                    break;
                }
                budget -= 1;
                const auto hit = index.find(Cell{c, r});
                if (hit == index.end()) continue;
                for (std::size_t s : hit->second) {
                    const std::uint64_t cost = 2 * n + 1;
                    if (budget < cost) {
                        out_of_budget = true;
                        break;
                    }
                    budget -= cost;
                    if (s + n > count) continue;
                    bool match = true;
                    for (std::size_t k = 0; k < n && match; ++k) {
                        const Rect& sb = sources[k].second;
                        const Rect& gb = glyphs[s + k].glyph.box;
                        const float tk = tolerance(sb);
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

    std::stable_sort(runs.begin(), runs.end(), [](const DuplicateRun& a, const DuplicateRun& b) {
        return a.first < b.first;
    });
    std::vector<RecordedGlyph> out;
    out.reserve(count);
    std::uint64_t text_budget = kTextBudget;
    std::size_t next = 0;
    for (const DuplicateRun& run : runs) {
        for (; next < run.first; ++next)
            out.push_back(std::move(glyphs[next]));
        const std::string& text = replaced[run.record].text;
        std::vector<RecordedGlyph> piece(
            std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(run.first)),
            std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(run.end)));
        next = run.end;
        if (text_budget < text.size()) {
            for (auto& g : piece)
                out.push_back(std::move(g));
            continue;
        }
        text_budget -= text.size();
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

std::string pdf_text_string(std::string_view bytes) {
    std::string out;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
        static_cast<unsigned char>(bytes[1]) == 0xFF) {
        const auto unit = [&](std::size_t i) {
            return static_cast<char32_t>((static_cast<unsigned char>(bytes[i]) << 8) |
                                         static_cast<unsigned char>(bytes[i + 1]));
        };
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
            char32_t c = unit(i);
            if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size()) {
                const char32_t lo = unit(i + 2);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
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
        out.assign(bytes);
    } else {
        for (char ch : bytes) {
            const char32_t c = pdfdoc_char(static_cast<unsigned char>(ch));
            detail::append_utf8(out, c == 0 ? 0xFFFD : c);
        }
    }
    if (out.starts_with("\xEF\xBB\xBF")) out.erase(0, 3);
    return out;
}

Point display_size(const Rect& media_box, const std::optional<Rect>& crop_box, float user_unit,
                   int rotate) {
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
    if (!(w > kDegenerate) || !(h > kDegenerate) || !std::isfinite(w) || !std::isfinite(h)) {
        w = 595.2756f;
        h = 841.8898f;
    } else {
        w = std::max(w, 1.0f / unit);
        h = std::max(h, 1.0f / unit);
    }
    w *= unit;
    h *= unit;
    const int quarter = ((rotate % 360) + 360) % 360;
    if (quarter == 90 || quarter == 270) std::swap(w, h);
    return Point{w, h};
}

quorvant_core::Result<PageText, std::string> finish_page(TextDevice&& device, float width,
                                                         float height) {
    device.end_actual_text();
    if (device.page_mixed()) return std::unexpected(std::string(kMixedSpan));
    std::vector<Replaced> replaced = device.take_replaced();
    std::vector<RecordedGlyph> glyphs = device.take_glyphs();
    if (!replaced.empty()) glyphs = apply_replacements(std::move(glyphs), replaced);
    return layout::order_page(std::move(glyphs), width, height);
}

} // namespace quorvant_render::text::device
