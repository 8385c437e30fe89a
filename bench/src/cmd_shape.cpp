// `qv-bench shape --font FONT TEXTFILE...`: shapes every line of each text file with the font
// program as a document's own font (bidi runs, shaping, clusters), as text rewriting does.

#include "bench.hpp"

#include <fstream>
#include <string>

#if defined(QV_HAVE_QUORVANT_FONTS)
#include "quorvant_fonts/source_shaping.hpp"
#endif

namespace qv_bench {
namespace {

#if defined(QV_HAVE_QUORVANT_FONTS)
std::optional<std::string> shape(const Args& args, const std::string& file, Fields& fields) {
    const auto font_path = args.get("--font");
    if (!font_path) return "--font FONT is required";
    const auto font = read_file_bytes(*font_path);
    if (!font) return "cannot read the font";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the text file";
    const double start = now_ms();
    // One face for the whole file, as text rewriting keeps one per font it writes with.
    const quorvant_fonts::source_shaping::SourceFace face(*font);
    long lines = 0;
    long glyphs = 0;
    long failed = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        const auto run = face.shape(line);
        if (run) {
            glyphs += static_cast<long>(run->glyphs.size());
        } else {
            ++failed;
        }
    }
    fields.emplace_back("lines", std::to_string(lines));
    fields.emplace_back("glyphs", std::to_string(glyphs));
    fields.emplace_back("failed", std::to_string(failed));
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

const Registrar kShape{{.name = "shape",
                        .usage = "--font FONT TEXTFILE...",
                        .valued_options = {"--font"},
                        .run_file = shape,
                        .report_rss = true}};
#endif

} // namespace
} // namespace qv_bench
