// The boxes and horizontal rules of a rendered page image.

#include "quorvant_forms/detect.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quorvant_forms::detect::raster {

namespace {

// Several planes with one entry per pixel are allocated below, so this limit also bounds memory.
constexpr std::uint64_t kMostPixels = 12'000'000;

// The nearest integer, halves away from zero (std::llround does that).
std::int64_t nearest(double v) { return std::llround(v); }

// Lengths in pixels, derived from the scale `s`, the number of pixels per page unit.
struct Sizes {
    std::size_t r, min_run, gap, pad, t, min_side, max_height;
};

// At a scale of 2 this gives r 20, min_run 8, gap 2, pad 2, t 4, min_side 8 and max_height 240.
// The lower bounds matter at small scales: at 0.25, gap would round to 0 and is raised to 1.
Sizes sizes_for(double s) {
    const auto at_least_one = [](std::int64_t v) { return static_cast<std::size_t>(std::max<std::int64_t>(1, v)); };
    Sizes z{};
    z.r = static_cast<std::size_t>(std::clamp<std::int64_t>(nearest(10 * s), 2, 200));
    z.min_run = at_least_one(nearest(4 * s));
    z.gap = at_least_one(nearest(s));
    z.pad = at_least_one(nearest(0.5 * s)) + 1;
    z.t = at_least_one(nearest(2 * s));
    z.min_side = static_cast<std::size_t>(4 * s);
    z.max_height = static_cast<std::size_t>(120 * s);
    return z;
}

// The integer mean of a sliding window of radius r over n values read through `at`, written
// through `put`.
template <class At, class Put>
void sliding_mean(std::size_t n, std::size_t r, At at, Put put) {
    // A running sum makes the cost independent of the radius. At the ends the window is cut short
    // and `count` shrinks with it: with r 1, position 0 averages two values and position 1
    // averages three, so borders are not pulled towards zero.
    std::uint64_t sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < std::min(n, r + 1); ++i) {
        sum += at(i);
        ++count;
    }
    for (std::size_t x = 0; x < n; ++x) {
        put(x, static_cast<std::uint32_t>(sum / std::max<std::size_t>(count, 1)));
        if (x + r + 1 < n) {
            sum += at(x + r + 1);
            ++count;
        }
        if (x >= r) {
            sum -= at(x - r);
            --count;
        }
    }
}

} // namespace

// Marks the full span of each accepted run, blank gaps included, so a slightly broken line comes
// out whole. A run needs min_run pixels and at least three quarters of them dark: of 8 pixels, 6
// dark ones pass (24 >= 24) and 5 do not.
std::vector<std::uint8_t> runs(const std::vector<std::uint8_t>& dark, std::uint32_t width, std::uint32_t height,
                               std::size_t min_run, std::size_t gap, bool horizontal) {
    const std::size_t w = width, h = height;
    std::vector<std::uint8_t> out(dark.size(), 0);
    // A plane that does not match the dimensions yields no runs, which keeps the indexing below
    // within bounds.
    if (dark.size() != w * h) return out;
    if (!horizontal) {
        // Every column at once, row by row, so that the plane is read in memory order.
        struct Open {
            bool open = false;
            std::size_t first = 0, last = 0, count = 0;
        };
        std::vector<Open> cols(w);
        const auto close = [&](std::size_t x) {
            Open& c = cols[x];
            const std::size_t len = c.last - c.first + 1;
            if (len >= min_run && 4 * c.count >= 3 * len)
                for (std::size_t y = c.first; y <= c.last; ++y) out[y * w + x] = 1;
            c.open = false;
        };
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                if (dark[y * w + x] == 0) continue;
                Open& c = cols[x];
                // Up to `gap` blank pixels are bridged: with gap 2 and the last dark pixel at 10,
                // one at 13 continues the run and one at 14 starts another.
                if (c.open && y - c.last <= gap + 1) {
                    c.last = y;
                    ++c.count;
                    continue;
                }
                if (c.open) close(x);
                c = {true, y, y, 1};
            }
        // Runs reaching the last row have no later pixel to close them, so they are closed here.
        for (std::size_t x = 0; x < w; ++x)
            if (cols[x].open) close(x);
        return out;
    }
    const std::size_t lines = horizontal ? h : w;
    const std::size_t length = horizontal ? w : h;
    const auto index = [&](std::size_t line, std::size_t pos) { return horizontal ? line * w + pos : pos * w + line; };
    for (std::size_t line = 0; line < lines; ++line) {
        bool open = false;
        std::size_t first = 0, last = 0, count = 0;
        const auto close = [&] {
            const std::size_t len = last - first + 1;
            if (len >= min_run && 4 * count >= 3 * len)
                for (std::size_t p = first; p <= last; ++p) out[index(line, p)] = 1;
            open = false;
        };
        for (std::size_t pos = 0; pos < length; ++pos) {
            if (dark[index(line, pos)] == 0) continue;
            if (open && pos - last <= gap + 1) {
                last = pos;
                ++count;
                continue;
            }
            if (open) close();
            open = true;
            first = last = pos;
            count = 1;
        }
        if (open) close();
    }
    return out;
}

// Pixels become gray, then a dark mask, then horizontal and vertical runs. Blank regions shut in
// by those runs become boxes, and level runs that are not part of a frame become lines. Results
// are in page units with y growing upwards, the same form that detect() takes.
Shapes shapes(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height, double s) {
    Shapes out;
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
    // Input outside these bounds gives empty shapes. The buffer must hold exactly four bytes per
    // pixel, on which the unchecked indexing below relies.
    if (!std::isfinite(s) || s < 0.25 || s > 20 || width < 8 || height < 8 || pixels > kMostPixels ||
        rgba.size() != 4 * pixels)
        return out;
    const std::size_t w = width, h = height, n = static_cast<std::size_t>(pixels);
    const Sizes z = sizes_for(s);

    // Gray, transparent counting as white.
    std::vector<std::uint8_t> gray(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned r = rgba[4 * i], g = rgba[4 * i + 1], b = rgba[4 * i + 2], a = rgba[4 * i + 3];
        // The weights add up to 256, so the shift keeps white at 255. Missing opacity is added as
        // brightness: black at alpha 128 gives 127, and full transparency gives 255 whatever the
        // colour.
        gray[i] = static_cast<std::uint8_t>(std::min(255u, ((77 * r + 150 * g + 29 * b) >> 8) + (255 - a)));
    }

    // Darker than the surroundings: a sliding mean along rows, then down columns.
    std::vector<std::uint32_t> row_mean(n);
    for (std::size_t y = 0; y < h; ++y)
        sliding_mean(w, z.r, [&](std::size_t x) { return gray[y * w + x]; },
                     [&](std::size_t x, std::uint32_t m) { row_mean[y * w + x] = m; });
    // The column window slides for every column at once, row by row, so that the pass reads
    // the plane in memory order.
    std::vector<std::uint8_t> dark(n);
    {
        std::vector<std::uint64_t> sums(w, 0);
        std::size_t count = 0;
        const auto add_row = [&](std::size_t y, bool in) {
            const std::uint32_t* row = row_mean.data() + y * w;
            for (std::size_t x = 0; x < w; ++x) sums[x] = in ? sums[x] + row[x] : sums[x] - row[x];
        };
        // Fills the window for row 0 with rows 0 to r; the loop below then moves it down one row
        // at a time.
        for (std::size_t y = 0; y < std::min(h, z.r + 1); ++y) {
            add_row(y, true);
            ++count;
        }
        for (std::size_t y = 0; y < h; ++y) {
            const std::uint64_t divisor = std::max<std::size_t>(count, 1);
            for (std::size_t x = 0; x < w; ++x) {
                const auto m = static_cast<std::uint32_t>(sums[x] / divisor);
                const std::uint32_t g = gray[y * w + x];
                // Gray below 96 is dark anywhere and 224 or above is not. Between them a pixel
                // must be under four fifths of the local mean: with a mean of 200, 150 is dark
                // (750 < 800) and 160 is not. This finds pale rules on white without marking
                // evenly shaded areas.
                dark[y * w + x] = (g < 96 || (5 * g < 4 * m && g < 224)) ? 1 : 0;
            }
            if (y + z.r + 1 < h) {
                add_row(y + z.r + 1, true);
                ++count;
            }
            if (y >= z.r) {
                add_row(y - z.r, false);
                --count;
            }
        }
    }
    row_mean = {};

    const auto hor = runs(dark, width, height, z.min_run, z.gap, true);
    const auto ver = runs(dark, width, height, z.min_run, z.gap, false);
    std::vector<std::uint8_t> barrier(n, 0);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const auto line_at = [&](std::size_t i) { return hor[i] != 0 || ver[i] != 0; };
            const std::size_t i = y * w + x;
            // Lines are thickened by one pixel in four directions, so a one-pixel break does not
            // let the fill below leak out of a box. Regions come out smaller as a result, and
            // `pad` makes up for it later.
            barrier[i] = (line_at(i) || (x > 0 && line_at(i - 1)) || (x + 1 < w && line_at(i + 1)) ||
                          (y > 0 && line_at(i - w)) || (y + 1 < h && line_at(i + w)))
                             ? 1
                             : 0;
        }

    // Boxes: the blank regions the ruling lines enclose.
    std::vector<std::uint32_t> label(n, 0);
    std::uint32_t next_label = 0;
    std::vector<std::size_t> stack;
    const double s12 = 12 * s, s24 = 24 * s, s40 = 40 * s;
    for (std::size_t start = 0; start < n && out.boxes.size() < kMostShapes; ++start) {
        if (barrier[start] != 0 || label[start] != 0) continue;
        if (next_label == std::numeric_limits<std::uint32_t>::max()) break;
        const std::uint32_t id = ++next_label;
        std::size_t minx = w, miny = h, maxx = 0, maxy = 0, count = 0;
        bool border = false;
        label[start] = id;
        stack.assign(1, start);
        // An explicit stack takes the place of recursion, since a region can cover millions of
        // pixels. Pixels are labelled when pushed, so none is pushed twice.
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const std::size_t x = i % w, y = i / w;
            minx = std::min(minx, x);
            maxx = std::max(maxx, x);
            miny = std::min(miny, y);
            maxy = std::max(maxy, y);
            ++count;
            // A region that reaches the image edge is not enclosed by lines; the page background
            // is the usual case.
            if (x == 0 || y == 0 || x == w - 1 || y == h - 1) border = true;
            const auto visit = [&](std::size_t j) {
                if (barrier[j] == 0 && label[j] == 0) {
                    label[j] = id;
                    stack.push_back(j);
                }
            };
            if (x > 0) visit(i - 1);
            if (x + 1 < w) visit(i + 1);
            if (y > 0) visit(i - w);
            if (y + 1 < h) visit(i + w);
        }
        const std::size_t bw = maxx + 1 - minx, bh = maxy + 1 - miny;
        // The region must fill at least three quarters of its bounding rectangle: 100 by 20 needs
        // 1500 pixels. This drops L shapes and the ragged spaces between drawings.
        if (border || bw < z.min_side || bh < z.min_side || bh > z.max_height ||
            static_cast<double>(count) < 0.75 * static_cast<double>(bw) * static_cast<double>(bh))
            continue;
        std::vector<std::size_t> rows(bh, 0), cols(bw, 0);
        for (std::size_t y = miny; y <= maxy; ++y)
            for (std::size_t x = minx; x <= maxx; ++x) {
                const std::size_t i = y * w + x;
                // Counts ink by row and column inside the box. Barrier pixels have label 0 and are
                // counted if dark, so text that was itself taken for short lines is not missed.
                // Pixels of other labelled regions are left out.
                if ((label[i] == id || label[i] == 0) && dark[i] != 0) {
                    ++rows[y - miny];
                    ++cols[x - minx];
                }
            }
        // A little noise is tolerated: one dark pixel per row, or more in wide boxes, such as 3
        // when the box is 600 wide.
        const std::size_t row_limit = std::max<std::size_t>(1, bw / 200), col_limit = std::max<std::size_t>(1, bh / 200);
        // Widens the region back towards the ruling lines, clamped to the image. The right and
        // bottom limits are exclusive.
        const std::size_t left = minx >= z.pad ? minx - z.pad : 0, right = std::min(w, maxx + 1 + z.pad);
        const std::size_t top = miny >= z.pad ? miny - z.pad : 0, bottom = std::min(h, maxy + 1 + z.pad);
        std::size_t x0 = left, x1 = right, y0 = top, y1 = bottom;
        const bool all_empty = std::all_of(rows.begin(), rows.end(), [&](std::size_t c) { return c <= row_limit; });
        if (!all_empty) {
            // A small box with ink in it is dropped, being too small to hold both a caption and a
            // free area.
            if (static_cast<double>(bw) <= s24 && static_cast<double>(bh) <= s24) continue;
            // The longest run of empty rows and of empty columns, the first on ties.
            const auto longest = [](const std::vector<std::size_t>& counts, std::size_t limit) {
                std::size_t best_start = 0, best_len = 0, run_start = 0, run_len = 0;
                for (std::size_t i = 0; i < counts.size(); ++i) {
                    if (counts[i] <= limit) {
                        if (run_len == 0) run_start = i;
                        ++run_len;
                        if (run_len > best_len) {
                            best_len = run_len;
                            best_start = run_start;
                        }
                    } else {
                        run_len = 0;
                    }
                }
                // A half-open range, which is empty (0, 0) when no entry is within the limit.
                return std::pair<std::size_t, std::size_t>{best_start, best_start + best_len};
            };
            const auto [rs, re] = longest(rows, row_limit);
            const auto [cs, ce] = longest(cols, col_limit);
            // The free part of a captioned box is a band of rows if one is at least 12 units high
            // and the box 40 wide; otherwise it is a band of columns at least 40 wide. At scale 1,
            // a box 200 by 16 with text in rows 4 to 11 and columns 3 to 50 has no usable rows, so
            // columns 51 to 199 are taken.
            const bool row_usable = static_cast<double>(re - rs) >= s12 && static_cast<double>(bw) >= s40;
            bool use_rows = false;
            if (static_cast<double>(bh) < s12 || static_cast<double>(ce - cs) < s40) {
                if (!row_usable) continue;
                use_rows = true;
            } else {
                use_rows = row_usable;
            }
            if (use_rows) {
                // A side lying on the box's own edge takes the padded limit, while a side facing
                // the caption is moved `gap` pixels away from the ink.
                y0 = rs == 0 ? top : miny + rs + z.gap;
                // The values are unsigned, so the comparison before subtracting prevents wrapping
                // round to a huge number.
                y1 = miny + re == maxy + 1 ? bottom : (miny + re >= z.gap ? miny + re - z.gap : 0);
            } else {
                x0 = cs == 0 ? left : minx + cs + z.gap;
                x1 = minx + ce == maxx + 1 ? right : (minx + ce >= z.gap ? minx + ce - z.gap : 0);
            }
            // The insets can use up a narrow band completely.
            if (!(x0 < x1 && y0 < y1)) continue;
        }
        // Image rows count downwards and page y upwards, so the bottom comes from y1: with h 800,
        // scale 2 and y1 700 it is (800 - 700) / 2 = 50.
        out.boxes.push_back({static_cast<double>(x0) / s, static_cast<double>(h - y1) / s, static_cast<double>(x1) / s,
                             static_cast<double>(h - y0) / s});
    }
    label = {};

    // Lines: eight-connected components of the horizontal runs.
    std::vector<std::uint8_t> seen(n, 0);
    const double s20 = 20 * s, s3 = 3 * s;
    const auto vertical_near = [&](std::size_t ya, std::size_t yb, std::size_t xa, std::size_t xb) {
        for (std::size_t y = ya; y < yb; ++y)
            for (std::size_t x = xa; x < xb; ++x)
                if (ver[y * w + x] != 0) return true;
        return false;
    };
    for (std::size_t start = 0; start < n && out.lines.size() < kMostShapes; ++start) {
        if (hor[start] == 0 || seen[start] != 0) continue;
        std::size_t x0 = w, x1 = 0, y0 = h, y1 = 0, count = 0;
        std::uint64_t row_sum = 0;
        seen[start] = 1;
        stack.assign(1, start);
        while (!stack.empty()) {
            const std::size_t i = stack.back();
            stack.pop_back();
            const std::size_t x = i % w, y = i / w;
            x0 = std::min(x0, x);
            x1 = std::max(x1, x + 1);
            y0 = std::min(y0, y);
            y1 = std::max(y1, y + 1);
            ++count;
            row_sum += y;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0) continue;
                    if ((dx < 0 && x == 0) || (dx > 0 && x + 1 >= w) || (dy < 0 && y == 0) || (dy > 0 && y + 1 >= h))
                        continue;
                    // Signed arithmetic is needed because the step to the row above or the pixel
                    // to the left is negative; the bounds test just before keeps the result inside
                    // the plane.
                    const std::size_t j = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(i) + dy * static_cast<std::ptrdiff_t>(w) + dx);
                    if (hor[j] != 0 && seen[j] == 0) {
                        seen[j] = 1;
                        stack.push_back(j);
                    }
                }
        }
        const std::size_t span = x1 - x0;
        // Keeps components at least 20 units long whose average thickness is at most 3. At scale
        // 2, 700 pixels over a span of 100 average 7, above the limit of 6, and are dropped as a
        // bar.
        if (static_cast<double>(span) < s20 ||
            static_cast<double>(count) / static_cast<double>(std::max<std::size_t>(1, span)) > s3)
            continue;
        const double mean_row = static_cast<double>(row_sum) / static_cast<double>(std::max<std::size_t>(1, count));
        const double low = h > z.t ? static_cast<double>(h - z.t) : 0.0;
        // Leaves out lines whose mean row lies within `t` pixels of the top or bottom, where the
        // image's own edge would be taken for a rule.
        if (mean_row < static_cast<double>(z.t) || mean_row > low) continue;
        const std::size_t ya = y0 >= z.t ? y0 - z.t : 0, yb = std::min(h, y1 + z.t);
        const bool left_tick = vertical_near(ya, yb, x0 >= z.t ? x0 - z.t : 0, std::min(w, x0 + z.t + 1));
        const bool right_tick = vertical_near(ya, yb, x1 - 1 >= z.t ? x1 - 1 - z.t : 0, std::min(w, x1 + z.t));
        // Vertical runs at both ends mean the line is the side of a frame or table cell, which the
        // box pass deals with. A line with a vertical run at one end alone is kept.
        if (left_tick && right_tick) continue;
        // The mean row gives one height for a thick or slightly tilted rule, so both ends share
        // the same y.
        const double y = (static_cast<double>(h) - mean_row) / s;
        out.lines.push_back({static_cast<double>(x0) / s, y, static_cast<double>(x1) / s, y});
    }
    return out;
}

} // namespace quorvant_forms::detect::raster
