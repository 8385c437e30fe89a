// `qv-bench layout --font FONT [--size PX] [--width PX] TEXTFILE...`: lays out each text file as
// one job with the toolkit's text engine (paragraphs, bidi, shaping, line breaking), the font
// alone in its family, at a pixel size and a wrapping width. It is built into a program of its
// own, qv-bench-layout, which qv-bench runs for this subcommand: the toolkit brings some seventy
// shared libraries that would slow the start of every other subcommand's child processes.

#include "bench.hpp"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

#include "quorvant_toolkit/text.hpp"

namespace qv_bench {
namespace {

float number(const Args& args, const char* name, float fallback) {
    const auto v = args.get(name);
    if (!v) return fallback;
    float out = fallback;
    std::from_chars(v->data(), v->data() + v->size(), out);
    return out;
}

std::optional<std::string> layout(const Args& args, const std::string& file, Fields& fields) {
    namespace qt = quorvant_toolkit::text;
    const auto font_path = args.get("--font");
    if (!font_path) return "--font FONT is required";
    const auto font = read_file_bytes(*font_path);
    if (!font) return "cannot read the font";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the text file";
    std::stringstream ss;
    ss << in.rdbuf();
    const double start = now_ms();
    qt::FontDefinitions defs;
    qt::FaceData data;
    data.bytes = *font;
    data.owned = font;
    defs.faces["font"] = std::move(data);
    defs.families[std::string(qt::kProportional)] = {"font"};
    qt::Fonts fonts(std::move(defs));
    fonts.begin_pass(1);
    const auto galley = fonts.layout_uncached(qt::LayoutJob::simple(
        ss.str(), qt::FontId{std::string(qt::kProportional), number(args, "--size", 16)}, {},
        number(args, "--width", 600)));
    std::size_t glyphs = 0;
    for (const auto& r : galley->rows) glyphs += r.glyphs.size();
    fields.emplace_back("rows", std::to_string(galley->rows.size()));
    fields.emplace_back("glyphs", std::to_string(glyphs));
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

const Registrar kLayout{{.name = "layout",
                         .usage = "--font FONT [--size PX] [--width PX] TEXTFILE...",
                         .valued_options = {"--font", "--size", "--width"},
                         .run_file = layout,
                         .report_rss = true}};

} // namespace
} // namespace qv_bench
