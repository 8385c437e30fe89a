// Arbitrary bytes as the embedded program of a simple TrueType font (found, checked and perhaps
// given a rebuilt character map) and as a compiled-in face whose glyphs are flattened.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_fonts/script.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::object::Dict;
    using quorvant_cos::object::Object;
    using quorvant_cos::object::Stream;
    const std::span<const std::uint8_t> program(data, size);

    auto doc = quorvant_cos::document::Document::new_empty();
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                             "1 begincodespacerange <00> <FF> endcodespacerange\n"
                             "1 beginbfrange <20> <7E> <0020> endbfrange\n"
                             "endcmap CMapName currentdict /CMap defineresource pop end end";
    const auto tu = doc.add(Object(Stream::from_raw(Dict(), {cmap.begin(), cmap.end()})));
    const auto ff2 = doc.add(Object(Stream::from_raw(Dict(), {program.begin(), program.end()})));
    Dict descriptor;
    descriptor.set("Type", Object::name("FontDescriptor"));
    descriptor.set("FontFile2", Object(ff2));
    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("TrueType"));
    font.set("ToUnicode", Object(tu));
    font.set("FontDescriptor", Object(std::move(descriptor)));
    if (const auto found = quorvant_fonts::pdf::embedded_sfnt(doc, font)) {
        // Whatever comes back is either the input itself or a rebuilt copy that is longer.
        if (found->size() < size) __builtin_trap();
    }

    const quorvant_fonts::morvo::MorvoFont face{"Fuzz", "Regular", {}, program};
    for (const char32_t c : {U'A', U'a', U' ', U'\u65E5', U'\u0628'}) {
        const auto g = quorvant_fonts::script::japanese_glyph_from(face, c);
        if (g && (g->min_x > g->max_x || g->min_y > g->max_y)) __builtin_trap();
    }
    return 0;
}
