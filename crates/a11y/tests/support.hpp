#pragma once
// Small tagged documents built from text for the structure tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace a11y_test {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

inline Doc open_bytes(const std::string& s) {
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                          {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(d.has_value());
    return std::move(*d);
}

inline void replace_all(std::string& s, std::string_view what, std::string_view with) {
    for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// One page (object 3) of 200 x 200 points whose /Contents is object 5 holding `content`, with
// /StructParents 0, an image XObject /Im (9), a form /Fm (10, /BBox [0 0 10 10], /Matrix
// [2 0 0 2 0 0]), a form /Bad (12, a three-number /BBox) and the property list /MC0 (/MCID 0).
// The catalog's /StructTreeRoot is object 4, given by `structure` together with every other
// object from 6 on; `page_extra` is appended to the page dictionary.
inline std::string tagged_pdf(std::string_view content, std::string_view structure,
                              std::string_view page_extra = "", std::string_view contents = "5 0 R") {
    std::string t = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents @CONTENTS@ /StructParents 0 /Resources << /XObject << /Im 9 0 R /Fm 10 0 R /Bad 12 0 R >> /Properties << /MC0 << /MCID 0 >> >> >> @PAGE@ >> endobj
5 0 obj << /Length {{len}} >> stream
@CONTENT@
endstream endobj
9 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length {{len}} >> stream
X
endstream endobj
10 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0] /Length {{len}} >> stream
0 0 10 10 re f
endstream endobj
12 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10] /Length {{len}} >> stream
0 0 10 10 re f
endstream endobj
@STRUCT@
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)";
    replace_all(t, "@CONTENTS@", contents);
    replace_all(t, "@PAGE@", page_extra);
    replace_all(t, "@CONTENT@", content);
    replace_all(t, "@STRUCT@", structure);
    return quorvant_testkit::build_pdf(t);
}

// A root over one Sect (6) holding a Figure (7, MCID 0) and a P (8, MCIDs 1 and 2); the parent
// tree (11) lists them for page 0 by MCID.
inline constexpr std::string_view kFigureAndParagraph = R"(4 0 obj << /Type /StructTreeRoot /K 6 0 R /ParentTree 11 0 R >> endobj
6 0 obj << /S /Sect /P 4 0 R /Pg 3 0 R /K [7 0 R 8 0 R] >> endobj
7 0 obj << /S /Figure /P 6 0 R /K 0 >> endobj
8 0 obj << /S /P /P 6 0 R /K [1 2] >> endobj
11 0 obj << /Nums [0 [7 0 R 8 0 R 8 0 R]] >> endobj)";

inline std::string decoded(const Doc& doc, const Object& ref) {
    const auto obj = doc.resolve(ref);
    const auto* s = obj ? obj->as_stream() : nullptr;
    if (!s) return "<not a stream>";
    auto bytes = s->decoded_strict();
    return bytes ? std::string(bytes->begin(), bytes->end()) : "<undecodable>";
}

// Pages 10, 11, ... (one per entry of `contents`, each 200 x 200) whose content is object 20,
// 21, ...; every page has the font /F1 (object 5, Helvetica in WinAnsiEncoding), the property
// list /P7 (/MCID 7) and the form /Fm (object 6, showing (Form) in MCID 0). The catalog's
// /StructTreeRoot is object 4, given by `structure` with every other object from 30 on.
inline std::string text_pdf(const std::vector<std::string>& contents, std::string_view structure) {
    std::string kids;
    std::string pages;
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const std::string page = std::to_string(10 + i);
        const std::string content = std::to_string(20 + i);
        kids += page + " 0 R ";
        pages += page + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " +
                 content + " 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /Fm 6 0 R >> "
                 "/Properties << /P7 << /MCID 7 >> >> >> >> endobj\n" + content +
                 " 0 obj << /Length {{len}} >> stream\n" + contents[i] + "\nendstream endobj\n";
    }
    std::string t = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                    std::to_string(contents.size()) + " >> endobj\n"
                    "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
                    "6 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /Font << /F1 5 0 R >> >> /Length {{len}} >> stream\n"
                    "/P <</MCID 0>> BDC BT /F1 12 Tf (Form) Tj ET EMC\nendstream endobj\n" +
                    pages + std::string(structure) +
                    "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(t);
}

// The dictionary `ref` leads to (a stream's dictionary too); empty for anything else.
inline Dict dict_at(const Doc& doc, const Object* ref) {
    const auto obj = ref ? doc.resolve(*ref) : nullptr;
    if (!obj) return {};
    if (const auto* d = obj->as_dict()) return *d;
    if (const auto* s = obj->as_stream()) return s->dict;
    return {};
}

inline Dict dict_of(const Doc& doc, ObjRef ref) {
    const Object o(ref);
    return dict_at(doc, &o);
}

inline Dict catalog_of(const Doc& doc) { return dict_at(doc, doc.trailer().get("Root")); }

}  // namespace a11y_test
