/*
 * Computes where each document page lands on the printed sheets, in points with y growing upwards.
 * layout drops page indices past the document, checks the paper and hands over to one function per
 * layout kind: single pages, a grid, a booklet, poster tiles or labels. Each returns sheets whose
 * placements hold a clip in page coordinates, a matrix from page to sheet and the page index.
 * These functions index `sizes` without a check and n_up reads the first page, so they rely on
 * layout's filtering. matching_paper stands apart and maps a measured size to a row of the paper
 * table.
 */
#include "quorvant_print/sheets.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_print::sheets {

namespace {

using settings::Orientation;
using settings::Settings;
using Sheets = std::vector<Sheet>;
using Res = quorvant_core::Result<Sheets, PrintError>;

// Margins and gaps, points.
constexpr double kMargin = 18;
constexpr double kGap = 6;
constexpr double kTick = 8;
constexpr double kLabelMargin = 8;
// Bounds the cells of one n-up sheet, and with them the placements reserved for it.
constexpr std::uint64_t kMostCells = 256;
constexpr double kMostTiles = 1024;

// layout fills this with the smaller side first, so the orientation alone decides which way a
// sheet lies, whatever order the settings gave.
struct Paper {
    double short_side;
    double long_side;
    // (W, H) of a sheet turned as asked.
    std::pair<double, double> sheet(bool landscape) const {
        return landscape ? std::pair{long_side, short_side} : std::pair{short_side, long_side};
    }
};

bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

PrintError impose(const char* text) { return PrintError::impose(text); }

// The upright box around a transformed rectangle. All four corners are mapped because a quarter
// turn swaps which of them are extreme: a 100 by 200 clip turned by {0, 1, -1, 0, 200, 0} becomes
// 0 to 200 across and 0 to 100 up.
Rect bounds(const Rect& r, const Matrix& m) {
    const double xs[4] = {r.x0, r.x1, r.x0, r.x1};
    const double ys[4] = {r.y0, r.y0, r.y1, r.y1};
    Rect out{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (int i = 0; i < 4; ++i) {
        const double x = m.a * xs[i] + m.c * ys[i] + m.e;
        const double y = m.b * xs[i] + m.d * ys[i] + m.f;
        out.x0 = std::min(out.x0, x);
        out.y0 = std::min(out.y0, y);
        out.x1 = std::max(out.x1, x);
        out.y1 = std::max(out.y1, y);
    }
    return out;
}

Sheet one_page(double w, double h, Placement p) {
    Sheet s;
    s.width = w;
    s.height = h;
    s.placements.push_back(p);
    return s;
}

// One sheet per page, centred. Auto picks the orientation page by page, so one job can mix upright
// and landscape sheets.
Res by_size(std::span<const PageSize> sizes, const std::vector<std::uint64_t>& pages,
            const Paper& paper, Orientation o, settings::SizeMode mode) {
    using Kind = settings::SizeMode::Kind;
    if (mode.kind == Kind::Custom && !positive_finite(mode.percent))
        return std::unexpected(impose("the scale must be more than 0%"));
    Sheets out;
    out.reserve(pages.size());
    for (std::uint64_t page : pages) {
        const auto [pw, ph] = sizes[page];
        const bool landscape = o == Orientation::Auto ? pw > ph : o == Orientation::Landscape;
        const auto [W, H] = paper.sheet(landscape);
        // The largest scale that keeps the page inside the margins: 595 by 842 on 612 by 792 gives
        // min(576/595, 756/842), about 0.898. A page without a positive size gets 1 to avoid
        // dividing by zero.
        const double fit = pw > 0 && ph > 0
                               ? std::min((W - 2 * kMargin) / pw, (H - 2 * kMargin) / ph)
                               : 1.0;
        double s = 1;
        switch (mode.kind) {
        case Kind::Fit: s = fit; break;
        case Kind::Actual: s = 1; break;
        // Shrink never enlarges: a 300 by 400 page on that paper has a fit of 1.89 and still
        // prints at 1.
        case Kind::Shrink: s = std::min(fit, 1.0); break;
        case Kind::Custom: s = mode.percent / 100; break;
        }
        // Half the leftover space goes on each side. When the scaled page is larger than the sheet
        // the offset is negative and the overhang is equal on both sides.
        out.push_back(one_page(W, H,
                               {{0, 0, pw, ph},
                                {s, 0, 0, s, (W - s * pw) / 2, (H - s * ph) / 2},
                                page}));
    }
    return out;
}

Res n_up(std::span<const PageSize> sizes, const std::vector<std::uint64_t>& pages,
         const Paper& paper, Orientation o, const settings::Multiple& m) {
    using settings::PageOrder;
    // Widened before multiplying, so that the cell count is computed in 64 bits and cannot wrap
    // below the limit.
    const std::uint64_t cells = std::uint64_t{m.across} * m.down;
    if (m.across == 0 || m.down == 0 || cells > kMostCells || m.per_sheet == 0)
        return std::unexpected(impose("invalid number of pages per sheet"));
    // A sheet may use fewer pages than it has cells; the cells left over stay blank.
    const std::uint64_t per = std::min<std::uint64_t>(cells, m.per_sheet);

    bool landscape = false;
    std::uint64_t rows = 0, cols = 0;
    // A square grid looks the same either way round, so under Auto the first page's shape turns
    // all the sheets.
    if (m.across == m.down) {
        const auto [pw0, ph0] = sizes[pages.front()];
        landscape = o == Orientation::Auto ? pw0 > ph0 : o == Orientation::Landscape;
        rows = cols = m.across;
    } else {
        // The grid turns with the sheet; Auto picks the way that gives the cells the page's
        // shape best: a column of pages on its side reads as a row.
        landscape = o == Orientation::Landscape || (o == Orientation::Auto && m.across < m.down);
        // With across 1 and down 2, Auto chooses landscape and swaps the counts: one row of two
        // columns. In portrait the same settings give two rows of one column.
        rows = landscape ? m.across : m.down;
        cols = landscape ? m.down : m.across;
    }
    const auto [W, H] = paper.sheet(landscape);
    const double cell_w =
        (W - 2 * kMargin - kGap * static_cast<double>(cols - 1)) / static_cast<double>(cols);
    const double cell_h =
        (H - 2 * kMargin - kGap * static_cast<double>(rows - 1)) / static_cast<double>(rows);
    // Many columns or rows can use up the whole side in gaps alone. The negated test also catches
    // NaN.
    if (!(cell_w > 0) || !(cell_h > 0))
        return std::unexpected(impose("the page grid does not fit on the paper"));

    const std::uint64_t n = pages.size();
    // Rounded up, so the last pages get a sheet of their own: 10 pages at 4 per sheet need 3.
    const std::uint64_t count = (n + per - 1) / per;
    const bool stacked = m.order == PageOrder::CutAndStack;
    Sheets out;
    out.reserve(count);
    for (std::uint64_t s = 0; s < count; ++s) {
        Sheet sheet;
        sheet.width = W;
        sheet.height = H;
        sheet.placements.reserve(per);
        for (std::uint64_t k = 0; k < per; ++k) {
            // Cut and stack deals pages across the sheets, so that each cell's pile reads on: with
            // 10 pages on 3 sheets of 4, the first sheet takes positions 0, 3, 6, 9 and the second
            // 1, 4, 7. The other orders fill sheet by sheet.
            const std::uint64_t pos = stacked ? k * count + s : s * per + k;
            // A skipped position leaves its cell blank. The loop goes on to the next cell, whose
            // place depends on k alone.
            if (pos >= n) continue;
            std::uint64_t col = 0, row = 0;
            switch (m.order) {
            case PageOrder::Horizontal:
            case PageOrder::CutAndStack: col = k % cols, row = k / cols; break;
            case PageOrder::HorizontalReversed: col = cols - 1 - k % cols, row = k / cols; break;
            case PageOrder::Vertical: col = k / rows, row = k % rows; break;
            case PageOrder::VerticalReversed: col = cols - 1 - k / rows, row = k % rows; break;
            }
            const double x0 = kMargin + static_cast<double>(col) * (cell_w + kGap);
            // Rows are counted from the top while y grows upwards, so row 0 hangs from the upper
            // margin.
            const double top = (H - kMargin) - static_cast<double>(row) * (cell_h + kGap);
            const double y0 = top - cell_h;
            const std::uint64_t page = pages[pos];
            const auto [pw, ph] = sizes[page];
            // Unlike by_size, a bad page size fails the whole job here, before it is used as a
            // divisor.
            if (!positive_finite(pw) || !positive_finite(ph))
                return std::unexpected(impose("invalid page size"));
            // A page turns only when its shape and the cell's differ plainly: a page a point
            // off square stays upright.
            const bool turn = m.auto_rotate && ((cell_w > cell_h) != (pw > ph)) &&
                              std::abs(pw - ph) > 1;
            const double sc = turn ? std::min(cell_h / pw, cell_w / ph)
                                   : std::min(cell_h / ph, cell_w / pw);
            // A tiny page can push the quotient to infinity and a huge one can take it down to
            // zero; neither leaves a usable matrix.
            if (!std::isfinite(sc) || sc == 0)
                return std::unexpected(impose("page size cannot be scaled to the grid"));
            // The turned matrix is a quarter turn counter-clockwise, which sends the page's height
            // to negative x. The extra sc * ph moves it back into the cell.
            const Matrix mx = turn ? Matrix{0, sc, -sc, 0, x0 + (cell_w - sc * ph) / 2 + sc * ph,
                                            y0 + (cell_h - sc * pw) / 2}
                                   : Matrix{sc, 0, 0, sc, x0 + (cell_w - sc * pw) / 2,
                                            y0 + (cell_h - sc * ph) / 2};
            const Rect clip{0, 0, pw, ph};
            sheet.placements.push_back({clip, mx, page});
            // The border follows the placed page, not the cell, so it is smaller than the cell
            // when the shapes differ.
            if (m.border) sheet.borders.push_back(bounds(clip, mx));
        }
        // Short ticks at both ends of each gap show where to cut. They sit in the middle of the
        // gap, kGap / 2 from the cells on either side, and blank cells do not affect them.
        if (stacked) {
            sheet.lines.reserve(2 * (cols - 1 + rows - 1));
            for (std::uint64_t i = 1; i < cols; ++i) {
                const double x = kMargin + static_cast<double>(i) * (cell_w + kGap) - kGap / 2;
                sheet.lines.push_back({x, kMargin, x, kMargin + kTick});
                sheet.lines.push_back({x, H - kMargin - kTick, x, H - kMargin});
            }
            for (std::uint64_t j = 1; j < rows; ++j) {
                const double y = (H - kMargin) - static_cast<double>(j) * (cell_h + kGap) + kGap / 2;
                sheet.lines.push_back({kMargin, y, kMargin + kTick, y});
                sheet.lines.push_back({W - kMargin - kTick, y, W - kMargin, y});
            }
        }
        out.push_back(std::move(sheet));
    }
    return out;
}

// Two pages to a side on landscape paper, whatever orientation the settings ask for, ordered for
// folding the whole stack in the middle.
Res booklet(std::span<const PageSize> sizes, const std::vector<std::uint64_t>& pages,
            const Paper& paper, const settings::Booklet& b) {
    using settings::BookletSubset;
    const double W = paper.long_side, H = paper.short_side;
    // This comes to half of W, so the two cells are equally wide and meet at the fold without a
    // gap.
    const double mid = (W - 2 * kMargin) / 2 + kMargin;
    const double ch = H - 2 * kMargin;
    const std::uint64_t n = pages.size();
    // A folded sheet carries four pages, so the count is rounded up to a multiple of four: 6 pages
    // take 8 slots, and slots 6 and 7 stay blank.
    const std::uint64_t slots = 4 * ((n + 3) / 4);

    // Places slot `slot` (blank past the pages) in the cell starting at `left`, `cw` wide.
    auto place = [&](Sheet& sheet, std::uint64_t slot, double left, double cw) {
        if (slot >= n) return;
        const std::uint64_t page = pages[slot];
        const auto [pw, ph] = sizes[page];
        const double s = pw > 0 && ph > 0 ? std::min(cw / pw, ch / ph) : 1.0;
        sheet.placements.push_back(
            {{0, 0, pw, ph}, {s, 0, 0, s, left + (cw - s * pw) / 2, kMargin + (ch - s * ph) / 2},
             page});
    };
    auto side = [&](std::uint64_t on_left, std::uint64_t on_right) {
        // Right binding mirrors every side, front and back alike, by swapping its two slots.
        if (b.binding == settings::Binding::Right) std::swap(on_left, on_right);
        Sheet sheet;
        sheet.width = W;
        sheet.height = H;
        sheet.placements.reserve(2);
        place(sheet, on_left, kMargin, mid - kMargin);
        place(sheet, on_right, mid, W - kMargin - mid);
        return sheet;
    };
    Sheets out;
    out.reserve(b.subset == BookletSubset::Both ? slots / 2 : slots / 4);
    for (std::uint64_t i = 0; i < slots / 4; ++i) {
        // Works from the outer sheet inwards. With 8 slots the first sheet has 7 and 0 on the
        // front, 1 and 6 on the back; the second has 5 and 2, then 3 and 4.
        if (b.subset != BookletSubset::BackOnly) out.push_back(side(slots - 1 - 2 * i, 2 * i));
        if (b.subset != BookletSubset::FrontOnly) out.push_back(side(2 * i + 1, slots - 2 - 2 * i));
    }
    return out;
}

// The tiles along one side: ⌈(length − overlap)/step⌉, at least 1; a negative or undefined
// quotient counts as 0.
double tiles_along(double length, double overlap, double step) {
    const double q = std::ceil((length - overlap) / step);
    return std::max(1.0, q > 0 ? q : 0.0);
}

Res poster(std::span<const PageSize> sizes, const std::vector<std::uint64_t>& pages,
           const Paper& paper, Orientation o, const settings::Poster& p) {
    if (!positive_finite(p.tile_scale) || !std::isfinite(p.overlap) || p.overlap < 0)
        return std::unexpected(impose("invalid tile scale or overlap"));
    const double s = p.tile_scale / 100;
    struct Tiling {
        double W, H, Wp, Hp, sph, dx, dy;
        std::uint64_t nc, nr;
    };
    // Works out one page's grid or says why it cannot be tiled. Both passes below call it with the
    // same inputs, so they agree on the counts.
    auto tiling = [&](std::uint64_t page) -> quorvant_core::Result<Tiling, PrintError> {
        const auto [pw, ph] = sizes[page];
        const bool landscape = o == Orientation::Auto ? pw > ph : o == Orientation::Landscape;
        const auto [W, H] = paper.sheet(landscape);
        const double Wp = W - 2 * kMargin, Hp = H - 2 * kMargin;
        // Keeps the overlap under half the printable side, so the steps dx and dy stay positive
        // and tiles_along never divides by zero.
        if (2 * p.overlap >= std::min(Wp, Hp))
            return std::unexpected(impose("the overlap is larger than the tile"));
        const double spw = s * pw, sph = s * ph;
        const double dx = Wp - p.overlap, dy = Hp - p.overlap;
        const double cols = tiles_along(spw, p.overlap, dx);
        const double rows = tiles_along(sph, p.overlap, dy);
        // In floating point, so that a huge page cannot wrap the count around.
        if (!(cols * rows <= kMostTiles))
            return std::unexpected(impose("the poster would need more than 1024 sheets"));
        return Tiling{W, H, Wp, Hp, sph, dx, dy, static_cast<std::uint64_t>(cols),
                      static_cast<std::uint64_t>(rows)};
    };
    // Checked and counted first, so that the sheets are allocated once and a failing page
    // returns before any sheet is made.
    std::uint64_t total = 0;
    for (std::uint64_t page : pages) {
        const Tiling t = QV_TRY(tiling(page));
        total += t.nc * t.nr;
    }
    Sheets out;
    out.reserve(total);
    for (std::uint64_t page : pages) {
        const auto [W, H, Wp, Hp, sph, dx, dy, nc, nr] = QV_TRY(tiling(page));
        for (std::uint64_t j = 0; j < nr; ++j) {
            // Tiles run from the top left, row by row; `top` is the tile's upper edge on the
            // scaled page, measured from its bottom.
            const double top = sph - static_cast<double>(j) * dy;
            for (std::uint64_t i = 0; i < nc; ++i) {
                const double x0 = static_cast<double>(i) * dx;
                // The clip is divided by s because it is in page units, while x0 and top are in
                // scaled points. The matrix then puts the tile's left edge at kMargin and its top
                // edge at H - kMargin.
                Sheet sheet = one_page(
                    W, H,
                    {{x0 / s, (top - Hp) / s, (x0 + Wp) / s, top / s},
                     {s, 0, 0, s, kMargin - x0, (H - kMargin) - top},
                     page});
                if (p.cut_marks) {
                    // Two marks at each corner, lying in the margin from 2 to 16 points off the
                    // paper's edge. The 18 repeats kMargin, so the two must change together.
                    sheet.lines = {
                        {16, 18, 2, 18},         {18, 16, 18, 2},
                        {W - 16, 18, W - 2, 18}, {W - 18, 16, W - 18, 2},
                        {16, H - 18, 2, H - 18}, {18, H - 16, 18, H - 2},
                        {W - 16, H - 18, W - 2, H - 18}, {W - 18, H - 16, W - 18, H - 2},
                    };
                }
                out.push_back(std::move(sheet));
            }
        }
    }
    return out;
}

Res label(std::span<const PageSize> sizes, const std::vector<std::uint64_t>& pages,
          const Paper& paper, Orientation o, const Settings& settings,
          const settings::Label& l) {
    // Auto means portrait here: the sheet keeps one orientation for the whole job and the page is
    // turned to suit it.
    const auto [W, H] = paper.sheet(o == Orientation::Landscape);
    const double Wl = W - 2 * kLabelMargin, Hl = H - 2 * kLabelMargin;
    Sheets out;
    out.reserve(pages.size());
    for (std::uint64_t page : pages) {
        const auto [pw, ph] = sizes[page];
        Rect area{0, 0, pw, ph};
        bool text_up = false;
        // Areas are looked up by the page's index in the document, not by its place in the job. A
        // short list or an empty entry means the whole page.
        if (page < settings.label_areas.size() && settings.label_areas[page]) {
            const settings::LabelArea& a = *settings.label_areas[page];
            text_up = a.text_up;
            const Rect clamped{std::max(a.x0, 0.0), std::max(a.y0, 0.0), std::min(a.x1, pw),
                               std::min(a.y1, ph)};
            // An area a point or less across is a measuring slip: the whole page prints.
            if (clamped.x1 - clamped.x0 > 1 && clamped.y1 - clamped.y0 > 1) area = clamped;
        }
        const double aw = area.x1 - area.x0, ah = area.y1 - area.y0;
        // q counts quarter turns counter-clockwise. An area of 100 by 50 on an upright label
        // differs in shape and turns once, or three times when its text reads up.
        unsigned q = (ah < aw) != (Hl < Wl) ? (text_up ? 3u : 1u) : 0u;
        // Flipping this bit adds a half turn to any q: 0 and 2 change places, and so do 1 and 3.
        if (l.upside_down) q ^= 2u;
        const bool odd = (q & 1u) != 0;
        double s = 1;
        if (aw > 0 && ah > 0) s = odd ? std::min(Hl / aw, Wl / ah) : std::min(Wl / aw, Hl / ah);
        const double placed_w = odd ? s * ah : s * aw;
        const double placed_h = odd ? s * aw : s * ah;
        // The lower left corner of the placed area, centred between the margins. Each matrix below
        // shifts the turned area so that its own lower left corner lands here.
        const double e0 = kLabelMargin + (Wl - placed_w) / 2;
        const double f0 = kLabelMargin + (Hl - placed_h) / 2;
        const double x0 = area.x0, y0 = area.y0;
        Matrix m;
        switch (q) {
        case 0: m = {s, 0, 0, s, e0 - s * x0, f0 - s * y0}; break;
        // x becomes e - s * y, which is smallest at the area's top edge y0 + ah. Adding s * (y0 +
        // ah) to e0 therefore puts that edge on the left; the other cases follow the same
        // reasoning.
        case 1: m = {0, s, -s, 0, e0 + s * ah + s * y0, f0 - s * x0}; break;
        case 2: m = {-s, 0, 0, -s, e0 + s * aw + s * x0, f0 + s * ah + s * y0}; break;
        default: m = {0, -s, s, 0, e0 - s * y0, f0 + s * aw + s * x0}; break;
        }
        out.push_back(one_page(W, H, {area, m, page}));
    }
    return out;
}

}  // namespace

Res layout(std::span<const PageSize> sizes, const Settings& settings) {
    std::vector<std::uint64_t> pages;
    pages.reserve(settings.pages.size());
    // Indices past the document are dropped without an error; the job fails only when none is
    // left.
    for (std::uint64_t p : settings.pages)
        if (p < sizes.size()) pages.push_back(p);
    if (pages.empty()) return std::unexpected(PrintError::no_pages());

    const double w = settings.paper.width, h = settings.paper.height;
    // With at least 72 points a side, 36 remain between the margins of 18, so the fit scales for
    // single pages and booklets stay positive.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 72 || h < 72)
        return std::unexpected(impose("invalid paper size"));
    const Paper paper{std::min(w, h), std::max(w, h)};
    const Orientation o = settings.orientation;

    struct Visit {
        std::span<const PageSize> sizes;
        const std::vector<std::uint64_t>& pages;
        const Paper& paper;
        Orientation o;
        const Settings& settings;
        Res operator()(const settings::Size& v) const {
            return by_size(sizes, pages, paper, o, v.mode);
        }
        Res operator()(const settings::Multiple& v) const {
            return n_up(sizes, pages, paper, o, v);
        }
        Res operator()(const settings::Booklet& v) const { return booklet(sizes, pages, paper, v); }
        Res operator()(const settings::Poster& v) const { return poster(sizes, pages, paper, o, v); }
        Res operator()(const settings::Label& v) const {
            return label(sizes, pages, paper, o, settings, v);
        }
    };
    return std::visit(Visit{sizes, pages, paper, o, settings}, settings.sheet_layout);
}

// Finds the table row within half a point on both sides. The input is sorted first, so a turned
// sheet matches the same row; the first match wins, and its index is the one settings::cups_media
// takes.
std::optional<std::size_t> matching_paper(double width, double height) {
    if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
    const double lo = std::min(width, height), hi = std::max(width, height);
    for (std::size_t i = 0; i < settings::PAPERS.size(); ++i) {
        const auto& row = settings::PAPERS[i];
        if (std::abs(row.width - lo) <= 0.5 && std::abs(row.height - hi) <= 0.5) return i;
    }
    return std::nullopt;
}

}  // namespace quorvant_print::sheets
