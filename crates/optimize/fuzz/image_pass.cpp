// The image pass over arbitrary image dictionaries and data: the input is a dictionary in PDF
// syntax, the line "stream", and the stream data (JPEG bytes, Flate data, anything). The image is
// drawn on a page at a resolution the input picks and the pass runs with each compression; the
// JPEG readers run on the data directly. Inputs that open as PDF files get the walk and the
// per-image step on their own pages. Nothing may crash, hang or take memory without bound.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_optimize/images.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using quorvant_cos::document::Document;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
namespace images = quorvant_optimize::images;

struct Go final : quorvant_optimize::Progress {
    bool report(const quorvant_optimize::Stage&) override { return true; }
};

void as_image(std::string_view text, std::vector<std::uint8_t> bytes) {
    quorvant_cos::parser::Lexer lexer(text, 0);
    auto parsed = lexer.object();
    if (!parsed || !parsed->as_dict()) return;
    Dict dict = *parsed->as_dict();
    dict.set("Subtype", Object::name("Image"));
    const Document empty = Document::new_empty();
    const Stream alone = Stream::from_raw(dict, bytes);
    (void)images::ycc_encoded(empty, alone);
    const auto w = dict.integer("Width").value_or(1), h = dict.integer("Height").value_or(1);
    if (w > 0 && h > 0 && w <= 4096 && h <= 4096) {
        (void)images::jpeg_samples(bytes, static_cast<std::uint64_t>(w),
                                   static_cast<std::uint64_t>(h), 1, false);
        (void)images::jpeg_samples(bytes, static_cast<std::uint64_t>(w),
                                   static_cast<std::uint64_t>(h), 3, true);
        (void)images::jpeg_samples(bytes, static_cast<std::uint64_t>(w),
                                   static_cast<std::uint64_t>(h), 3, false);
    }
    // Only images of a size a fuzz run can afford are put through the whole step.
    if (w <= 0 || h <= 0 || w * h > 65'536) return;
    using quorvant_optimize::Compression;
    for (const Compression c : {Compression::jpeg(60), Compression::zip(), Compression::retain()}) {
        Document doc = Document::new_empty();
        const auto image = doc.add(Object(Stream::from_raw(dict, bytes)));
        quorvant_optimize::OptimizeOptions o;
        o.color_images.compression = c;
        o.gray_images.compression = c;
        o.color_images.threshold_ppi = 10;
        o.gray_images.threshold_ppi = 10;
        // A resolution the input picks from its first data byte: from 8 times below the target
        // (an enlargement by 8) to 32 times above it.
        const double r = bytes.empty() ? 300.0 : 150.0 * (1 + bytes.front()) / 8.0;
        quorvant_optimize::OptimizeReport report;
        images::process(doc, image, r, o, report);
        images::process(doc, image, std::numeric_limits<double>::infinity(), o, report);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto at = text.find("\nstream\n"); at != std::string_view::npos) {
        as_image(text.substr(0, at), std::vector<std::uint8_t>(data + at + 8, data + size));
        return 0;
    }
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    std::vector<quorvant_cos::ObjRef> pages;
    for (std::uint32_t n : doc->object_numbers()) {
        const auto o = doc->get(n);
        const Dict* d = o->as_dict();
        if (d && d->name("Type") == "Page" && pages.size() < 50)
            pages.push_back({n, doc->generation(n)});
    }
    const auto found = images::effective_resolutions(*doc, pages);
    std::size_t done = 0;
    for (const auto& [ref, r] : found) {
        const auto o = doc->get(ref.num);
        const Stream* s = o->as_stream();
        if (!s) continue;
        const auto w = s->dict.integer("Width").value_or(0),
                   h = s->dict.integer("Height").value_or(0);
        if (w <= 0 || h <= 0 || w * h > 1'000'000 || ++done > 20) continue;
        (void)images::decodable(*doc, *s);
        quorvant_optimize::OptimizeReport report;
        images::process(*doc, ref, r, quorvant_optimize::OptimizeOptions{}, report);
    }
    return 0;
}
