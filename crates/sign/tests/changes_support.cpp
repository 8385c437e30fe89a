/*
 * Builds the PDF inputs of the change tests as text and opens them as documents. signed_base
 * supplies the signed file, and an update reaches it on one of two paths: revise edits an opened
 * copy and saves it with the incremental writer, while append_update concatenates objects and a
 * cross-reference section written by hand, with offsets that offset_of can look up. Input that
 * does not parse or open throws, which ends the test before a broken fixture can be compared.
 */
#include "changes_support.hpp"

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace changes_test {

// Reads one object from the start of the text; what follows it is not checked.
Object parse(std::string_view text) {
    quorvant_cos::parser::Lexer lx(text, 0);
    auto o = lx.object();
    if (!o) throw std::runtime_error("test value does not parse: " + std::string(text));
    return std::move(*o);
}

Dict parse_dict(std::string_view text) {
    auto o = parse(text);
    if (!o.as_dict()) throw std::runtime_error("test value is no dictionary");
    return *o.as_dict();
}

Document open_text(const std::string& bytes) {
    // The bytes are copied into a shared buffer, so the document does not depend on the caller's
    // string.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("test document does not open: " + doc.error().message());
    return std::move(*doc);
}

std::string signed_base(bool indirect_annots) {
    std::string annots = indirect_annots ? "14 0 R" : "[7 0 R 8 0 R 15 0 R]";
    std::string text = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R /Metadata 12 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R /Annots )" +
                       annots + R"( >> endobj
4 0 obj << /Font 6 0 R /ProcSet [/PDF /Text] >> endobj
5 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf 20 150 Td (Signed) Tj ET
endstream
endobj
6 0 obj << /F1 10 0 R >> endobj
7 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 120 40] /P 3 0 R >> endobj
8 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Approval) /Rect [20 60 120 90] /V 11 0 R /P 3 0 R >> endobj
9 0 obj << /Fields [7 0 R 8 0 R] /SigFlags 3 /DA (/Helv 0 Tf 0 g) >> endobj
10 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
11 0 obj << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] /Contents <00> /M (D:20240131120000Z) >> endobj
12 0 obj << /Type /Metadata /Subtype /XML /Length {{len}} >>
stream
<x:xmpmeta xmlns:x="adobe:ns:meta/"/>
endstream
endobj
13 0 obj << /Producer (changes test) >> endobj
)";
    // Without this object the numbering has a gap at 14, which keeps the note at 15 in both forms.
    if (indirect_annots) text += "14 0 obj [7 0 R 8 0 R 15 0 R] endobj\n";
    text += R"(15 0 obj << /Type /Annot /Subtype /Text /Rect [150 150 170 170] /Contents (note) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 13 0 R >>
startxref
{{startxref}}
%%EOF
)";
    return quorvant_testkit::build_pdf(text);
}

Revised revise(const std::string& base, const std::function<void(Document&)>& change) {
    Document working = open_text(base);
    change(working);
    auto written = quorvant_cos::writer::write_incremental(working, {});
    if (!written) throw std::runtime_error("update not written: " + written.error().message());
    std::string saved(written->begin(), written->end());
    // The base is opened a second time because `working` already carries the change.
    return {base, saved, open_text(saved), open_text(base), std::move(working)};
}

std::uint64_t offset_of(const std::string& text, std::uint32_t num, std::size_t from) {
    const std::string header = std::to_string(num) + " 0 obj";
    std::size_t at = text.find(header, from);
    // A hit counts only at the start of the text or of a line: "5 0 obj" also occurs inside "15 0
    // obj", where the character before it is '1'.
    while (at != std::string::npos && at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r')
        at = text.find(header, at + 1);
    if (at == std::string::npos) throw std::runtime_error("no object " + std::to_string(num));
    return at;
}

std::string append_update(const std::string& base, const std::string& body,
                          const std::vector<std::pair<std::uint32_t, std::uint64_t>>& rows) {
    const std::size_t sx = base.rfind("startxref");
    // Skips the 9 letters of the last "startxref"; stoull then passes over the line break and
    // stops at the first character after the digits.
    const std::uint64_t prev = std::stoull(base.substr(sx + 9));
    std::string out = base + body;
    // Taken before "xref" is appended, as this is the offset that startxref must give. The body
    // begins exactly at base.size().
    const std::size_t xref = out.size();
    out += "xref\n";
    // One more than 15, the highest object number in signed_base; a row for object 20 would raise
    // it to 21.
    std::uint32_t size = 16;
    for (const auto& [num, offset] : rows) {
        char row[32];
        // A row is 20 bytes, as the format demands: ten digits, five digits, 'n', their
        // separators, and a blank before the line feed.
        std::snprintf(row, sizeof row, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
        out += std::to_string(num) + " 1\n" + row;
        size = std::max(size, num + 1);
    }
    out += "trailer << /Size " + std::to_string(size) + " /Root 1 0 R /Info 13 0 R /Prev " +
           std::to_string(prev) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace changes_test
