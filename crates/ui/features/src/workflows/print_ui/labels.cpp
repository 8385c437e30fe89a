// Measuring the printed area of pages for the Label mode, off the window's thread.

#include "quorvant_ui/workflows/print_ui/labels.hpp"

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_print/sheets.hpp"
#include "quorvant_render/page_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <exception>

namespace quorvant_ui::workflows::print_ui::labels {
namespace {

namespace ps = quorvant_print::settings;
constexpr const char* kTarget = "quorvant_ui::workflows::print_ui";

// A pixel the printer would put ink on.
bool is_ink(const std::uint8_t* px) {
    // Nearly transparent pixels (alpha below 17) and near white do not count. One dark channel is
    // enough, so pure yellow (255, 255, 0) is ink.
    return px[3] >= 17 && (px[0] < 240 || px[1] < 240 || px[2] < 240);
}

// Whether the text of each listed page runs upwards, read from the bytes themselves; all false
// when they do not open.
std::vector<bool> text_up(const Snapshot& s) {
    // Indexed by page number, not by the position in s.pages; pages that are not listed, or not
    // reached before a stop, stay false.
    std::vector<bool> out(s.sizes.size(), false);
    quorvant_cos::document::Credentials credentials;
    if (s.password) credentials.password = *s.password;
    auto opened = quorvant_cos::document::Document::open_as(
        s.bytes, credentials, quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!opened) return out;
    for (const std::uint64_t page : s.pages) {
        if (s.stop && s.stop->load()) break;
        if (page < out.size()) out[page] = quorvant_print::sheets::text_reads_up(*opened, page);
    }
    return out;
}

} // namespace

std::vector<std::uint64_t> measured_pages(
    const quorvant_core::Result<quorvant_print::Settings, std::string>& settings) {
    // Sorting comes first because unique removes just equal neighbours: 5, 2, 5, 1 becomes 1, 2,
    // 5. The cut to kMaxMeasured then keeps the lowest page numbers.
    if (!settings) return {};
    std::vector<std::uint64_t> pages = settings->pages;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    if (pages.size() > kMaxMeasured) pages.resize(kMaxMeasured);
    return pages;
}

double measure_scale(double width, double height) {
    // Aims at 1000 pixels for the longer side, within 0.1 and 4. A 612 by 792 page gets about
    // 1.26, a side of 100 points is held to 4 and one of 20000 to 0.1.
    return std::min(std::max(1000.0 / std::max(width, height), 0.1), 4.0);
}

std::optional<ps::LabelArea> ink_area(std::span<const std::uint8_t> rgba, std::uint32_t w,
                                      std::uint32_t h, double width, double height) {
    // Dividing the buffer's size avoids a product of w, h and 4 that could overflow. The zero
    // tests must come first, as w is the divisor.
    if (w == 0 || h == 0 || rgba.size() / 4 / w < h) return std::nullopt;
    // The box starts inside out, so the first ink pixel sets all four sides. right and bottom are
    // one past the last pixel; with no ink, left stays above right and the page counts as blank.
    std::uint32_t left = w, right = 0, top = h, bottom = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* row = rgba.data() + std::size_t{y} * w * 4;
        for (std::uint32_t x = 0; x < w; ++x) {
            if (!is_ink(row + std::size_t{x} * 4)) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) return std::nullopt;
    const double W = w, H = h;
    ps::LabelArea a;
    // Pixel rows run down and page points up, so bottom gives y0. For 1000 by 500 pixels of a 200
    // by 100 point page, ink in columns 100 to 300 and rows 50 to 150 gives x from 18.5 to 61.5
    // and y from 68.5 to 91.5, with the margin of 1.5 points included.
    a.x0 = left / W * width - 1.5;
    a.y0 = (1 - bottom / H) * height - 1.5;
    a.x1 = right / W * width + 1.5;
    a.y1 = (1 - top / H) * height + 1.5;
    return a;
}

// Renders each listed page small and keeps the box of its ink, in a list indexed by page number. A
// page that is skipped, fails or is blank leaves its entry as created, and a stop returns what was
// measured so far.
Areas measure(const Snapshot& s) {
    Areas areas(s.sizes.size());
    if (!s.bytes || s.pages.empty() || (s.stop && s.stop->load())) return areas;
    try {
        quorvant_render::raster::RenderConfig config;
        if (s.password) config.password = std::make_shared<const std::string>(*s.password);
        auto stopped = [&] { return s.stop && s.stop->load(); };
        quorvant_render::raster::PageRenderer renderer(s.bytes, config);
        const std::vector<bool> up = text_up(s);
        for (const std::uint64_t page : s.pages) {
            if (stopped()) break;
            // Must precede the read of s.sizes and the cast to 32 bits.
            if (page >= s.sizes.size() || page > UINT32_MAX) continue;
            const auto [width, height] = s.sizes[page];
            if (!(width > 0) || !(height > 0) || !std::isfinite(width) || !std::isfinite(height))
                continue;
            quorvant_render::raster::RenderRequest q;
            q.page_index = static_cast<std::uint32_t>(page);
            q.scale = static_cast<float>(measure_scale(width, height));
            const auto drawn = renderer.render(q);
            if (drawn.error) continue;
            auto area = ink_area(drawn.pixels, drawn.width, drawn.height, width, height);
            if (!area) continue;
            // Set here because ink_area sees just pixels and cannot tell which way the text runs.
            area->text_up = page < up.size() && up[page];
            areas[page] = *area;
        }
    } catch (const std::exception& e) {
        // The exception ends here, and the areas found before it are still returned.
        QV_LOG_WARN(kTarget, "measuring the label areas failed: {}", e.what());
    }
    return areas;
}

} // namespace quorvant_ui::workflows::print_ui::labels
