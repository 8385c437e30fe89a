#pragma once
// Documents for the preflight tests: a one-page document built from readable object text, with
// the catalog, page and content extras a case needs, and findings written as one line each.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_preflight/verify.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace preflight_test {

using Doc = quorvant_cos::document::Document;

inline Doc open_bytes(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
    return std::move(*doc);
}

inline Doc open_corpus(const std::string& rel) {
    return open_bytes(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

// A stream object's body.
inline std::string stream(std::string_view dict_inner, std::string_view data) {
    return "<< " + std::string(dict_inner) + " /Length {{len}} >>\nstream\n" + std::string(data) +
           "\nendstream";
}

// An XMP packet whose description carries the given inner attributes and elements.
inline std::string packet(std::string_view attributes, std::string_view elements = "") {
    return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" "
           "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" " +
           std::string(attributes) + ">\n" + std::string(elements) +
           "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::string pdfa2b() { return packet("pdfaid:part=\"2\" pdfaid:conformance=\"B\""); }

// A one-page document: object 1 the catalog, 2 the page tree, 3 the page, 4 its content, and
// `more` from object 5 on. A packet, when given, is object 5 + more.size() and the catalog's
// /Metadata.
struct Spec {
    std::string catalog;   // extra catalog entries
    std::string page;      // extra page entries
    std::string content;   // the page's content stream
    std::vector<std::string> more;
    std::optional<std::string> xmp;  // the packet
    std::string trailer;   // extra trailer entries
    // The file identifier, which a conforming file must have.
    std::string id = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";
    std::string root = "/Root 1 0 R";
};

inline Doc build(const Spec& s) {
    std::vector<std::string> bodies;
    std::string cat = "<< /Type /Catalog /Pages 2 0 R " + s.catalog;
    const std::size_t meta_num = 5 + s.more.size();
    if (s.xmp) cat += " /Metadata " + std::to_string(meta_num) + " 0 R";
    bodies.push_back(cat + " >>");
    bodies.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    bodies.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R " + s.page +
                     " >>");
    bodies.push_back(stream("", s.content));
    for (const auto& m : s.more) bodies.push_back(m);
    if (s.xmp) bodies.push_back(stream("/Type /Metadata /Subtype /XML", *s.xmp));
    std::string text = "%PDF-1.7\n";
    for (std::size_t i = 0; i < bodies.size(); ++i)
        text += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    text += "{{xref}}trailer << /Size {{size}} " + s.root + " " + s.id + " " + s.trailer +
            " >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return open_bytes(quorvant_testkit::build_pdf(text));
}

// "clause|message" with "|p<page>" when the finding has a page and "|no fix" when not fixable.
inline std::string line(const quorvant_preflight::Issue& i) {
    std::string s = std::string(i.clause) + "|" + i.message();
    if (i.page) s += "|p" + std::to_string(*i.page);
    if (!i.fixable) s += "|no fix";
    return s;
}

inline std::vector<std::string> lines(const std::vector<quorvant_preflight::Issue>& issues) {
    std::vector<std::string> out;
    for (const auto& i : issues) out.push_back(line(i));
    return out;
}

}  // namespace preflight_test
