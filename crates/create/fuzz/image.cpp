// Decodes every image XObject of arbitrary bytes opened as a document, and the bytes themselves
// as one image stream under a few dictionaries: a damaged or hostile image must end in bounded
// time and memory with a file or a message, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_create/extract.hpp"

#include <cstdint>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

// The raw bytes as the data of small images of each kind the decoder treats differently.
void as_streams(const quorvant_cos::document::Document& doc, const std::vector<std::uint8_t>& bytes) {
    struct Kind {
        const char* space;
        int bits;
        const char* filter;
    };
    for (const Kind k : {Kind{"DeviceGray", 1, nullptr}, Kind{"DeviceRGB", 8, "FlateDecode"},
                         Kind{"DeviceCMYK", 8, "DCTDecode"}, Kind{"DeviceGray", 16, "LZWDecode"},
                         Kind{"DeviceRGB", 8, "DCTDecode"}}) {
        Dict d;
        d.set("Subtype", Object::name("Image"));
        d.set("Width", Object(16));
        d.set("Height", Object(16));
        d.set("ColorSpace", Object::name(k.space));
        d.set("BitsPerComponent", Object(k.bits));
        if (k.filter) d.set("Filter", Object::name(k.filter));
        if (k.filter && std::string_view(k.space) == "DeviceRGB") d.set("Mask", Object(quorvant_cos::object::Array{Object(0), Object(10), Object(0), Object(10), Object(0), Object(10)}));
        (void)quorvant_create::extract::image(doc, Stream::from_raw(std::move(d), bytes));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    const std::vector<std::uint8_t> bytes(data, data + size);
    as_streams(Document::new_empty(), bytes);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    std::vector<std::uint64_t> pages;
    for (std::uint64_t p = 0; p < 200; ++p) pages.push_back(p);
    (void)quorvant_create::extract::extract_images(*doc, pages, 0);
    return 0;
}
