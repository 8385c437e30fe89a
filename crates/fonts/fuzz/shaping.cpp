// A line of text and a font program (the text up to the first line feed, the program after
// it): shaped with the program as a document's own font, and the text shaped with each
// compiled-in script face, with every shaped glyph's outline drawn.

#include "quorvant_fonts/shaping.hpp"

#include "quorvant_fonts/source_shaping.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvant_fonts;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = all.find('\n');
    const std::string_view text = all.substr(0, nl == std::string_view::npos ? size : nl);
    const std::span<const std::uint8_t> program =
        nl == std::string_view::npos ? std::span<const std::uint8_t>()
                                     : std::span<const std::uint8_t>(data + nl + 1, size - nl - 1);

    (void)source_shaping::required(text);
    // Fixed lines too, so that a mutated program meets every path of the shaper.
    for (std::string_view line :
         {text, std::string_view("abc \u05E9\u05DC\u05D5\u05DD 12"),
          std::string_view("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"),
          std::string_view("\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35")}) {
        const auto run = source_shaping::shape(program, line);
        (void)run;
    }
    for (auto script : {shaping::ShapedScript::Arabic, shaping::ShapedScript::Hebrew,
                        shaping::ShapedScript::Thai}) {
        const auto clusters = shaping::shape_script(text.substr(0, 512), size % 2 == 0, script);
        if (!clusters) continue;
        std::size_t drawn = 0;
        for (const auto& c : *clusters) {
            for (const auto& g : c.glyphs) {
                if (++drawn > 16) break;
                (void)shaping::shaped_glyph(script, g.glyph);
            }
        }
    }
    return 0;
}
