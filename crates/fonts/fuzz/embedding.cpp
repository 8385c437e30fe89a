// Arbitrary bytes as a font program a user picked: every face check, coverage of a text taken
// from the same bytes, and embedding into an empty document, which a second time must find the
// font it wrote and add nothing; and the same bytes cut to a few glyphs, which on failure adds
// nothing.

#include "quorvant_fonts/embedding.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace e = quorvant_fonts::embedding;
    const std::span<const std::uint8_t> program(data, size);
    (void)e::validate(program);
    (void)e::names(program);
    (void)e::validate_document_input(program);
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 64));
    (void)e::covers(program, text);
    (void)e::face_key(text);

    auto doc = quorvant_cos::document::Document::new_empty();
    quorvant_cos::Dict fonts;
    const auto first = e::embed(doc, fonts, program, "Fuzz Face");
    if (first) {
        const auto objects = doc.object_numbers().size();
        const auto again = e::embed(doc, fonts, program, "Fuzz Face");
        if (!again || *again != *first || doc.object_numbers().size() != objects) __builtin_trap();
    }
    for (const unsigned index : {0u, 1u}) {
        auto cut_doc = quorvant_cos::document::Document::new_empty();
        quorvant_cos::Dict cut_fonts;
        const std::vector<e::MappingEntry> mapping = {
            {"a", size > 0 ? data[0] : 1u}, {"b", size > 1 ? data[1] : 2u}, {"c", 3}};
        const auto before = cut_doc.object_numbers().size();
        const auto cut =
            e::embed_subset(cut_doc, cut_fonts, "F1", program, index, "Fuzz Face", mapping);
        if (!cut && (cut_doc.object_numbers().size() != before || !cut_fonts.empty()))
            __builtin_trap();
    }
    return 0;
}
