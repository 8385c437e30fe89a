// qv-bench render --dpi D [--pages A-B] [--out DIR] FILE...
// Renders each page of each file through the one-off page renderer and prints pages=N ms=T.
// With --out, each page is written as DIR/<file stem>-<page>.png.

#ifdef QV_HAVE_QUORVANT_RENDER

#include <charconv>
#include <filesystem>
#include <fstream>

#include "bench.hpp"
#include "quorvant_render/page_renderer.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_render::raster;

bool parse_range(const std::string& text, std::uint32_t& first, std::uint32_t& last) {
    auto dash = text.find('-');
    auto num = [](std::string_view s, std::uint32_t& out) {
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
        if (r.ec != std::errc() || !(dpi > 0)) return "--dpi needs a positive number";
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the file";
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto start = now_ms();
    RenderConfig config;
    if (auto pw = args.get("--password")) config.password = std::make_shared<const std::string>(*pw);
    PageRenderer renderer(bytes, config);
    if (!renderer.parsed()) return "the document could not be parsed";
    std::uint32_t first = 1, last = renderer.page_count();
    if (auto p = args.get("--pages")) {
        if (!parse_range(*p, first, last)) return "--pages needs A-B (from 1)";
        last = std::min(last, renderer.page_count());
    }
    auto out_dir = args.get("--out");
    std::string stem = std::filesystem::path(file).stem().string();
    std::uint32_t pages = 0;
    for (std::uint32_t p = first; p <= last; ++p) {
        RenderRequest req;
        req.page_index = p - 1;
        req.scale = static_cast<float>(dpi / 72.0);
        auto page = renderer.render(req);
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

const Registrar kRender{{.name = "render",
                         .usage = "--dpi D [--pages A-B] [--out DIR] [--password P] FILE...",
                         .valued_options = {"--dpi", "--pages", "--out", "--password", "--reading"},
                         .run_file = render_file}};

}  // namespace
}  // namespace qv_bench

#endif
