// A line of text and a font program (the text up to the first line feed, the program after
// it): the program added as a run-time face, the text laid out with it first in the chain,
// wrapped, cut and hit-tested, and every glyph rasterised into the atlas at a small and a
// large size.

#include "quorvant_toolkit/text.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace qt = quorvant_toolkit::text;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = all.find('\n');
    const std::string_view text = all.substr(0, nl == std::string_view::npos ? size : nl);
    std::vector<std::uint8_t> program;
    if (nl != std::string_view::npos) program.assign(data + nl + 1, data + size);

    qt::FontDefinitions defs;
    defs.families[std::string(qt::kProportional)] = {};
    qt::Fonts fonts(std::move(defs));
    fonts.begin_pass(1.5f);
    // A refused program still lays out (with no face at all).
    (void)fonts.add_face("doc", qt::FaceData::from_owned(std::move(program)));

    for (float width : {std::numeric_limits<float>::infinity(), 40.f}) {
        auto job = qt::LayoutJob::simple(std::string(text.substr(0, 2048)), qt::FontId{}, {}, width);
        job.wrap.max_rows = size % 3 == 0 ? 2 : 0;
        job.direction = static_cast<qt::BaseDirection>(size % 3);
        const auto galley = fonts.layout_uncached(job);
        for (const auto& row : galley->rows) {
            for (const auto& g : row.glyphs) {
                (void)fonts.atlas_glyph(g.face, g.glyph, 12.f, 0.25f, 0.2f);
                (void)fonts.atlas_glyph(g.face, g.glyph, 300.f, 0.f);
            }
        }
        (void)galley->cursor_from_point({10, 5});
        (void)galley->selection_rects(0, static_cast<std::uint32_t>(text.size()));
        for (std::uint32_t o = 0; o <= text.size() && o < 64; ++o) (void)galley->cursor_rect(o);
    }
    (void)fonts.take_atlas_uploads();
    return 0;
}
