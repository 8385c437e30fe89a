#pragma once
// Small XFA forms for tests: one-page PDFs written with our own writer, whose catalog and
// AcroForm carry the packets given. Every XFA test builds its forms here.
//
//   quorvant_xfa::testing::XfaPdf pdf;
//   pdf.packets = {{"template", quorvant_xfa::testing::template_packet(R"(<subform name="f"/>)")}};
//   pdf.needs_rendering = quorvant_cos::Object::boolean(true);
//   auto doc = quorvant_xfa::testing::open_xfa_pdf(pdf);

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_xfa::testing {

struct Packet {
    std::string name;  // the text string before the stream in the XFA array
    std::string bytes; // the stream's decoded bytes (any encoding)
    bool flate = true; // stored with FlateDecode
};

struct XfaPdf {
    // An XFA array of (name, stream) pairs in this order...
    std::vector<Packet> packets;
    // ...or, when set, one XFA stream holding this whole XDP text instead.
    std::optional<std::string> xdp;
    // The catalog's and the AcroForm's NeedsRendering entries, of any value; absent when none.
    std::optional<quorvant_cos::Object> needs_rendering;
    std::optional<quorvant_cos::Object> acroform_needs_rendering;
    // Text fields of these names, each with a widget on the page, listed in /Fields.
    std::vector<std::string> fields;
    // Called with the document, the XFA array about to be stored and the references of the
    // packet streams (in packet order), to write arrays no well-made form has: a stream listed
    // twice, a reference to the array itself, a damaged entry.
    std::function<void(quorvant_cos::document::Document&, quorvant_cos::Array& xfa,
                       const std::vector<quorvant_cos::ObjRef>& streams)>
        adjust;
    // The object number the XFA array is stored under, for `adjust` to refer to (filled in).
    mutable std::uint32_t xfa_num = 0;
};

// The file bytes (a full rewrite by our writer: one page, the catalog, the AcroForm).
std::vector<std::uint8_t> build_xfa_pdf(const XfaPdf& pdf);
// The same bytes opened again, as a document read from a file is.
quorvant_cos::document::Document open_xfa_pdf(const XfaPdf& pdf);

// A template packet: `body` inside a template element in the XFA template namespace.
std::string template_packet(std::string_view body);
// A whole XDP text: the packets given inside an xdp element.
std::string xdp_text(std::string_view packets);
// The usual four packets of a form: preamble, template (of `body`), datasets (of `data`),
// postamble.
std::vector<Packet> standard_packets(std::string_view body, std::string_view data = {});
// A dynamic form (NeedsRendering true) whose `fields` (field elements) flow left to right and
// down over as many letter pages as they need, with empty data: the file's bytes.
std::vector<std::uint8_t> flowing_fields_pdf(std::string_view fields);

} // namespace quorvant_xfa::testing
