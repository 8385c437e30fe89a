/*
 * Builds small PDFs with an XFA entry in memory, so tests can vary the packets, the widgets and
 * the rendering flags. A description goes in, a document is assembled object by object, and the
 * writer turns it into bytes; opening a fixture parses those bytes again, so writer and reader
 * both take part. Objects that refer to each other are added as placeholders first and filled in
 * later. Failures throw, as a broken fixture is an error in the test setup. The text helpers paste
 * their arguments in unescaped, so callers pass well-formed XML.
 */
#include "quorvant_xfa/testing/fixture.hpp"

#include "quorvant_cos/bytes.hpp"
#include "quorvant_cos/writer/full.hpp"

#include <stdexcept>

namespace quorvant_xfa::testing {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;

// The raw branch writes Length itself, from the size before data is moved away; the flate branch
// hands over an empty dictionary.
Object stream_of(std::string_view bytes, bool flate) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::vector<std::uint8_t> data(p, p + bytes.size());
    if (flate) return Object(Stream::flate(Dict{}, data));
    Dict d;
    d.set("Length", Object(static_cast<std::int64_t>(data.size())));
    return Object(Stream::from_raw(std::move(d), std::move(data)));
}

Array rect(double x0, double y0, double x1, double y1) {
    return Array{Object::real(x0), Object::real(y0), Object::real(x1), Object::real(y1)};
}

} // namespace

std::vector<std::uint8_t> build_xfa_pdf(const XfaPdf& pdf) {
    Document doc = Document::new_empty();
    const ObjRef catalog_ref = *doc.root();
    Dict catalog = *doc.get(catalog_ref.num)->as_dict();
    const ObjRef pages_ref = *catalog.reference("Pages");

    Dict page;
    page.set("Type", Object::name("Page"));
    page.set("Parent", Object(pages_ref));
    page.set("MediaBox", Object(rect(0, 0, 612, 792)));
    page.set("Resources", Object(Dict{}));
    // The page and its widgets refer to each other, so an empty dictionary takes the page's number
    // first and the real content replaces it after the loop.
    const ObjRef page_ref = doc.add(Object(Dict{}));

    Array fields, annots;
    // Each widget is 20 high and the step is 30, leaving a gap of 10: the first spans 740 to 760,
    // the second 710 to 730. The 26th would start at -10, below the page.
    double y = 740;
    for (const auto& name : pdf.fields) {
        Dict f;
        f.set("Type", Object::name("Annot"));
        f.set("Subtype", Object::name("Widget"));
        f.set("FT", Object::name("Tx"));
        f.set("T", Object(quorvant_cos::PdfString::text(name)));
        f.set("Rect", Object(rect(72, y, 272, y + 20)));
        f.set("P", Object(page_ref));
        const ObjRef r = doc.add(Object(std::move(f)));
        fields.push_back(Object(r));
        annots.push_back(Object(r));
        y -= 30;
    }
    // Without fields the page has no Annots key, while the AcroForm still gets an empty Fields
    // array.
    if (!annots.empty()) page.set("Annots", Object(std::move(annots)));
    doc.set(page_ref.num, page_ref.generation, Object(std::move(page)));

    Dict pages = *doc.get(pages_ref.num)->as_dict();
    pages.set("Kids", Object(Array{Object(page_ref)}));
    pages.set("Count", Object(1));
    doc.set(pages_ref.num, pages_ref.generation, Object(std::move(pages)));

    Dict acroform;
    acroform.set("Fields", Object(std::move(fields)));
    if (pdf.acroform_needs_rendering) acroform.set("NeedsRendering", *pdf.acroform_needs_rendering);
    // A whole XDP takes precedence: packets and adjust are then ignored and xfa_num keeps its old
    // value.
    if (pdf.xdp) {
        acroform.set("XFA", Object(doc.add(stream_of(*pdf.xdp, true))));
    } else {
        std::vector<ObjRef> streams;
        Array xfa;
        for (const auto& p : pdf.packets) {
            const ObjRef r = doc.add(stream_of(p.bytes, p.flate));
            streams.push_back(r);
            xfa.push_back(Object(quorvant_cos::PdfString::text(p.name)));
            xfa.push_back(Object(r));
        }
        // The null object reserves the array's number, so xfa_num is already set when adjust runs.
        // The array is stored only afterwards, which lets adjust change its entries as well as the
        // streams and the document.
        const ObjRef xfa_ref = doc.add(Object::null());
        pdf.xfa_num = xfa_ref.num;
        if (pdf.adjust) pdf.adjust(doc, xfa, streams);
        doc.set(xfa_ref.num, xfa_ref.generation, Object(std::move(xfa)));
        acroform.set("XFA", Object(xfa_ref));
    }
    catalog.set("AcroForm", Object(doc.add(Object(std::move(acroform)))));
    // An unset flag leaves the key out altogether, which keeps "absent" apart from an explicit
    // false.
    if (pdf.needs_rendering) catalog.set("NeedsRendering", *pdf.needs_rendering);
    doc.set(catalog_ref.num, catalog_ref.generation, Object(std::move(catalog)));

    auto bytes = quorvant_cos::writer::write_full(doc, {});
    if (!bytes)
        throw std::logic_error("the XFA fixture could not be written: " + bytes.error().message());
    return std::move(*bytes);
}

Document open_xfa_pdf(const XfaPdf& pdf) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(build_xfa_pdf(pdf));
    // The decode limit is the largest one allowed, so a big packet is not refused for its size
    // here.
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) throw std::logic_error("the XFA fixture does not reopen: " + doc.error().message());
    return std::move(*doc);
}

std::string template_packet(std::string_view body) {
    return "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\">" + std::string(body) +
           "</template>";
}

std::string xdp_text(std::string_view packets) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xdp:xdp "
           "xmlns:xdp=\"http://ns.adobe.com/xdp/\">" +
           std::string(packets) + "</xdp:xdp>";
}

// The preamble opens the xdp element and the postamble closes it, so neither parses alone; only
// the four streams joined in this order give one document.
std::vector<Packet> standard_packets(std::string_view body, std::string_view data) {
    std::vector<Packet> out;
    out.push_back({"preamble", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">", true});
    out.push_back({"template", template_packet(body), true});
    out.push_back(
        {"datasets",
         "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" +
             std::string(data) + "</xfa:data></xfa:datasets>",
         true});
    out.push_back({"postamble", "</xdp:xdp>", true});
    return out;
}

std::vector<std::uint8_t> flowing_fields_pdf(std::string_view fields) {
    XfaPdf pdf;
    pdf.packets = standard_packets(
        R"(<subform name="form1" layout="tb" locale="en_US">
  <pageSet><pageArea name="P1"><contentArea x="0.25in" y="0.25in" w="8in" h="10.5in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <subform name="s" layout="lr-tb" w="8in">)" +
            std::string(fields) + "</subform></subform>",
        "<form1><s></s></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    return build_xfa_pdf(pdf);
}

} // namespace quorvant_xfa::testing
