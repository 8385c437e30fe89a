// qv-bench render --dpi D [--pages A-B] [--out DIR] FILE...
// Renders each page of each file through the one-off page renderer and prints pages=N ms=T.
// With --out, each page is written as DIR/<file stem>-<page>.png.

#ifdef QV_HAVE_QUORVANT_RENDER

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "bench.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_render::raster;

// Accepts one page or a range, counted from 1: "3" gives 3 to 3 and "2-5" gives 2 to 5. "0-3",
// "5-2" and "-5" are refused. On failure first and last may already have been overwritten, so the
// caller must not use them then.
bool parse_range(const std::string& text, std::uint32_t& first, std::uint32_t& last) {
    auto dash = text.find('-');
    auto num = [](std::string_view s, std::uint32_t& out) {
        // The number has to fill the whole piece. In "1-2-3" the second piece is "2-3", where
        // parsing stops at the dash, so the range is refused.
        auto r = std::from_chars(s.data(), s.data() + s.size(), out);
        return r.ec == std::errc() && r.ptr == s.data() + s.size() && out >= 1;
    };
    if (dash == std::string::npos) return num(text, first) && num(text, last);
    return num(std::string_view(text).substr(0, dash), first) &&
           num(std::string_view(text).substr(dash + 1), last) && first <= last;
}

std::optional<std::string> render_file(const Args& args, const std::string& file, Fields& fields) {
    double dpi = 72;
    if (auto d = args.get("--dpi")) {
        auto r = std::from_chars(d->data(), d->data() + d->size(), dpi);
        // Written as a negation so that NaN is refused along with zero and negative values.
        if (r.ec != std::errc() || !(dpi > 0)) return "--dpi needs a positive number";
    }
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    // The clock starts before the renderer is built, so ms covers parsing, rendering and, with
    // --out, writing the PNG files.
    auto start = now_ms();
    RenderConfig config;
    if (auto pw = args.get("--password")) config.password = std::make_shared<const std::string>(*pw);
    PageRenderer renderer(bytes, config);
    if (!renderer.parsed()) return "the document could not be parsed";
    std::uint32_t first = 1, last = renderer.page_count();
    if (auto p = args.get("--pages")) {
        if (!parse_range(*p, first, last)) return "--pages needs A-B (from 1)";
        // An end beyond the document is cut back: 2-90 on ten pages renders 2 to 10. With 12-15
        // the start lies past the end, the loop does not run and pages=0 is reported.
        last = std::min(last, renderer.page_count());
    }
    auto out_dir = args.get("--out");
    std::string stem = std::filesystem::path(file).stem().string();
    std::uint32_t pages = 0;
    for (std::uint32_t p = first; p <= last; ++p) {
        RenderRequest req;
        req.page_index = p - 1;
        // A scale of 1 is 72 dpi, one pixel to a point, so 144 dpi gives 2.
        req.scale = static_cast<float>(dpi / 72.0);
        auto page = renderer.render(req);
        // The first page that fails ends the file with its message, and no fields are reported for
        // the pages before it.
        if (page.error) return *page.error;
        ++pages;
        if (out_dir) {
            auto path = *out_dir + "/" + stem + "-" + std::to_string(p) + ".png";
            if (auto err = write_png(path, page.pixels.data(), page.width, page.height)) {
                return "cannot write " + path + ": " + *err;
            }
        }
    }
    fields.emplace_back("pages", std::to_string(pages));
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

// qv-bench _pixdiff OURS.png THEIRS.png: share of pixels within ±16 on every channel and the
// mean absolute channel error over the overlapping area.
int pixdiff(const Args& args) {
    // The exit code is 2 for wrong usage, 1 for images that cannot be read and 0 once a comparison
    // was made, however large the difference.
    if (args.files.size() != 2) {
        std::fprintf(stderr, "usage: qv-bench _pixdiff A.png B.png\n");
        return 2;
    }
    auto a = read_image(args.files[0]);
    auto b = read_image(args.files[1]);
    if (!a || !b) {
        std::fprintf(stderr, "qv-bench _pixdiff: cannot read the images\n");
        return 1;
    }
    std::uint32_t w = std::min(a->width, b->width), h = std::min(a->height, b->height);
    std::uint64_t pixels = 0, within = 0, sum = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Each image is indexed with its own width, as the two may differ in size and only w
            // and h are shared.
            const auto* p = &a->rgba[(std::size_t{y} * a->width + x) * 4];
            const auto* q = &b->rgba[(std::size_t{y} * b->width + x) * 4];
            int worst = 0;
            // Compares the first three channels; the fourth is left out of both figures.
            for (int c = 0; c < 3; ++c) {
                int d = std::abs(int{p[c]} - int{q[c]});
                worst = std::max(worst, d);
                sum += static_cast<std::uint64_t>(d);
            }
            ++pixels;
            // The worst channel decides: differences of 4, 16 and 0 are within the limit, and a
            // single 17 is not. Those three would add 20 to sum, a mean of 6.667 for that pixel.
            if (worst <= 16) ++within;
        }
    }
    // Without any overlapping pixels the result is 1.0 and 0.0, which avoids dividing by zero.
    std::printf("pixels=%llu within16=%.4f mae=%.3f\n", static_cast<unsigned long long>(pixels),
                pixels ? static_cast<double>(within) / static_cast<double>(pixels) : 1.0,
                pixels ? static_cast<double>(sum) / static_cast<double>(pixels * 3) : 0.0);
    return 0;
}

const Registrar kPixdiff{{.name = "_pixdiff", .usage = "A.png B.png", .run_whole = pixdiff,
                          .hidden = true}};

const Registrar kRender{{.name = "render",
                         .usage = "--dpi D [--pages A-B] [--out DIR] [--password P] FILE...",
                         .valued_options = {"--dpi", "--pages", "--out", "--password", "--reading"},
                         .run_file = render_file}};

}  // namespace
}  // namespace qv_bench

#endif
