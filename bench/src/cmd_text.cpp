// qv-bench text [--out DIR] [--password PW] FILE...
// Extracts every page's text through the one-off page renderer and prints pages=N chars=N ms=T.
// With --out, the text of each file is written to DIR/<file stem>.txt, each page followed by a
// form feed (the layout pdftotext writes).
#ifdef QV_HAVE_QUORVANT_RENDER

#include <filesystem>
#include <fstream>

#include "bench.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"

namespace qv_bench {
namespace {

using namespace quorvant_render::raster;

std::optional<std::string> text_file(const Args& args, const std::string& file, Fields& fields) {
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    auto start = now_ms();
    RenderConfig config;
    if (auto pw = args.get("--password")) config.password = std::make_shared<const std::string>(*pw);
    PageRenderer renderer(bytes, config);
    if (!renderer.parsed()) return "the document could not be parsed";
    std::string all;
    std::size_t chars = 0;
    for (std::uint32_t p = 0; p < renderer.page_count(); ++p) {
        // A page whose text cannot be read counts as a page without text.
        if (auto text = renderer.filtered_text(p, {})) {
            const std::string t = text->text_of(0, text->size());
            chars += text->size();
            all += t;
            if (!t.empty()) all += '\n';
        }
        all += '\f';
    }
    const auto ms = now_ms() - start;
    if (auto out_dir = args.get("--out")) {
        auto path = *out_dir + "/" + std::filesystem::path(file).stem().string() + ".txt";
        std::ofstream out(path, std::ios::binary);
        out << all;
        if (!out) return "cannot write " + path;
    }
    fields.emplace_back("pages", std::to_string(renderer.page_count()));
    fields.emplace_back("chars", std::to_string(chars));
    fields.emplace_back("ms", std::to_string(static_cast<long>(ms)));
    return std::nullopt;
}

const Registrar kText{{.name = "text",
                       .usage = "[--out DIR] [--password PW] FILE...",
                       .valued_options = {"--out", "--password"},
                       .run_file = text_file,
                       .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif  // QV_HAVE_QUORVANT_RENDER
