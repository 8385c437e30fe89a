// Arbitrary documents flattened with every choice: no crash, no hang, and a refused call leaves
// the caller's document exactly as it was.
//
// Input: the bytes of a PDF file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/flatten.hpp"
#include "quorvant_model/page_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Doc = quorvant_cos::document::Document;
    using quorvant_edit::flatten::FlattenWhich;
    auto opened = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size), {},
                               std::uint64_t{1} << 24);
    if (!opened) return 0;
    const auto count = quorvant_model::pages(*opened).size();
    if (count > 64) return 0;
    std::vector<std::uint64_t> pages;
    for (std::uint64_t i = 0; i < count; ++i) pages.push_back(i);
    for (const auto which : {FlattenWhich::NoComments, FlattenWhich::Comments, FlattenWhich::FillSignMarks}) {
        for (const bool fields : {false, true}) {
            Doc doc = opened->clone();
            const auto before = doc.modified_objects();
            const auto drawn = quorvant_edit::flatten::flatten_which(doc, pages, which, fields);
            if (!drawn && doc.modified_objects() != before) std::abort();
        }
    }
    // A page past the last is refused before anything happens.
    Doc doc = opened->clone();
    const std::vector<std::uint64_t> past{count};
    if (quorvant_edit::flatten::flatten_which(doc, past, FlattenWhich::Comments, true)) std::abort();
    return 0;
}
