// Arbitrary bytes as a document given to both tagging edits: nothing crashes or hangs, a text
// refusal leaves the document unchanged, and a tagged document is refused a second time.

#include "quorvant_a11y/autotag.hpp"
#include "quorvant_a11y/autotag_fields.hpp"
#include "quorvant_cos/document/document.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using Doc = quorvant_cos::document::Document;
    namespace at = quorvant_a11y::autotag;
    auto opened = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(data, data + size),
                               {}, Doc::kMaxDecodeLimit);
    if (!opened) return 0;
    Doc text = opened->clone();
    if (at::autotag_text(text)) {
        if (at::autotag_text(text).error().kind != at::AutoTagError::Kind::HasStructure) std::abort();
    } else if (!text.modified_objects().empty()) {
        std::abort();
    }
    Doc fields = opened->clone();
    (void)quorvant_a11y::autotag_fields::tag_form_fields(fields);
    return 0;
}
