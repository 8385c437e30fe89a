// Arbitrary bytes as a page's content: reading its background never fails, and a colour it
// reports is within 0..1.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/background.hpp"

// Named: the library's entry points compile as one unit, and their local helpers
// share names.
namespace page_background_fuzz {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;

const std::string kPdf =
    "%PDF-1.7\n"
    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /ExtGState "
    "<< /A << /ca 0.5 >> /B << /BM [/Normal] /SMask /None >> >> >> >> endobj\n"
    "trailer << /Root 1 0 R >>\n%%EOF\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Doc base = [] {
        auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(kPdf.begin(), kPdf.end()),
                              {}, Doc::kMaxDecodeLimit);
        if (!d) std::abort();
        return std::move(*d);
    }();
    Doc doc = base;
    const auto stream = doc.add(Object(Stream::from_raw(Dict{}, std::vector<std::uint8_t>(data, data + size))));
    if (!doc.update_dict(3, 0, [&](Dict& d) { d.set("Contents", Object(Array{Object(stream)})); }))
        std::abort();
    const auto colour = quorvant_edit::background::page_background(doc, 0);
    if (!colour) std::abort();
    if (*colour)
        for (double c : **colour)
            if (!(c >= 0 && c <= 1)) std::abort();
    return 0;
}

}  // namespace page_background_fuzz
