// Reads the XFA packets of arbitrary bytes opened as a document and parses their template, and
// parses the bytes themselves as an XFA text: a damaged or hostile form must end in bounded time
// and memory with an error or a model, never crash.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    (void)quorvant_xfa::parse::parse(quorvant_xfa::packets::to_text({data, size}));
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return 0;
    auto packets = quorvant_xfa::packets::read_packets(*doc);
    if (!packets || !*packets) return 0;
    (void)quorvant_xfa::parse::parse((*packets)->text);
    return 0;
}
