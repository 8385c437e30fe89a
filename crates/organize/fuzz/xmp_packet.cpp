// Arbitrary bytes as an XMP packet for the text-level reader and editor, and as a document whose
// attachments, XMP properties and PDF/X identification are read: none may crash or hang.

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/attachments.hpp"
#include "quorvant_organize/pdfx.hpp"
#include "quorvant_organize/xmp.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace xmp = quorvant_organize::xmp;
    namespace pdfx = quorvant_organize::pdfx;
    // Packets are read as UTF-8 only; the editor is handed nothing else.
    const std::string packet =
        quorvant_core::utf8::lossy(std::string(reinterpret_cast<const char*>(data), size));
    for (const char* key : {"Title", "Author", "Subject", "Creator", "Keywords", "Producer"}) {
        const auto prop = *xmp::property(key);
        if (auto span = xmp::element_span(packet, prop.name)) {
            if (span->start > span->end || span->end > packet.size()) std::abort();
        }
        if (auto attr = xmp::attribute_span(packet, prop.name)) {
            if (attr->value_end >= packet.size() || attr->run_start > attr->value_start) std::abort();
        }
        for (const char* value : {"", "A&B<'\""}) {
            if (auto out = xmp::set_property(packet, prop.name, prop.namespace_uri, prop.form, value))
                if (!quorvant_core::utf8::is_valid(*out)) std::abort();
        }
    }
    (void)xmp::list_items(packet);
    (void)xmp::unescape(packet);
    (void)pdfx::xmp_value(packet, "pdfxid:GTS_PDFXVersion");

    using quorvant_cos::document::Document;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    (void)quorvant_organize::attachments::entries(*doc);
    (void)xmp::get_property(*doc, "Title");
    (void)pdfx::PrintStandard::of(*doc);
    return 0;
}
