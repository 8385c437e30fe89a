// Copies every object of arbitrary bytes opened as a document into a new document, the pages
// mapped as an import maps them, then repairs the copied annotations: a damaged or hostile file
// must end in bounded time and memory, never crash, and never make more objects than it holds.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/import/fields.hpp"
#include "quorvant_organize/import/layers.hpp"
#include "quorvant_organize/pages.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::ObjRef;
    using quorvant_cos::document::Document;
    namespace import = quorvant_organize::import;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto source = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!source) return 0;
    const std::vector<std::uint32_t> numbers = source->object_numbers();
    // Bounded: a crafted file may declare millions of objects.
    if (numbers.size() > 20'000) return 0;

    Document dest = Document::new_empty();
    const std::size_t empty_count = dest.object_numbers().size();
    import::Copier copier(*source);
    if (auto walked = quorvant_organize::pages::walk(*source)) {
        for (std::size_t i = 0; i < walked->size() && i < 1'000; ++i) {
            // Keyed as the copier keys what it copies: by the number and the source's own
            // generation of it, whatever generation the page tree's reference gives.
            const ObjRef page{(*walked)[i].page.num, source->generation((*walked)[i].page.num)};
            if (copier.object_map.contains(page)) continue;
            const ObjRef fresh = dest.add(quorvant_cos::Object::null());
            copier.page_map.emplace(page, fresh);
            copier.object_map.emplace(page, fresh);
        }
    }
    for (const std::uint32_t num : numbers) {
        if (!copier.copy_ref(dest, ObjRef{num, source->generation(num)})) break;
    }
    (void)copier.fix_annotations(dest, {});
    (void)import::register_layers(dest, *source, copier.layers);
    (void)import::fields::register_fields(dest, copier.fields);
    (void)import::fields::resolve_field_conflicts(dest, copier.fields);

    // Each source object is copied at most once, absent ones all to one null; registering adds
    // at most the form dictionary.
    const std::size_t made = dest.object_numbers().size() - empty_count;
    if (made > numbers.size() + 2) {
        std::fprintf(stderr, "copy_objects: %zu objects made from %zu\n", made, numbers.size());
        std::abort();
    }
    if (copier.depth != 0) {
        std::fprintf(stderr, "copy_objects: depth %llu after the copy\n",
                     static_cast<unsigned long long>(copier.depth));
        std::abort();
    }
    return 0;
}
