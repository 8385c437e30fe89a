// A whole PDF: every font dictionary it holds is read into Metrics and queried.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    // The document gets a shared copy of the input rather than a view of the caller's buffer.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, 64u << 20);
    if (!doc) return 0;
    const auto numbers = doc->object_numbers();
    int fonts = 0;
    // Looks at no more than the first 2000 object numbers and stops after 16 fonts, which bounds
    // the work for one input.
    for (std::size_t i = 0; i < numbers.size() && i < 2000 && fonts < 16; ++i) {
        const auto obj = doc->get(numbers[i]);
        const auto* d = obj ? obj->as_dict() : nullptr;
        if (!d || d->name("Type") != "Font") continue;
        // Counted only after the type check, so other objects do not use up the limit of 16.
        ++fonts;
        const auto m = quorvant_fonts::pdf::Metrics::from_dict(*doc, *d);
        // Codes 256 to 299 lie beyond one byte, so lookups outside a simple font's code range are
        // queried too.
        for (std::uint32_t code = 0; code < 300; ++code) {
            (void)m.width(code);
            (void)m.unicode.text(code);
        }
        (void)m.codes("\x00\x41\x81\x40\xFF");
        (void)m.encode("Hello \xC3\xA9\xE4\xB8\xAD");
    }
    return 0;
}
