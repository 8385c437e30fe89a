#pragma once
// Fixtures of the import tests: documents from readable text and small readers of the result.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace import_test {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Document = quorvant_cos::document::Document;

// A document from `body` (objects after the header; the catalog is object 1) with a classic
// cross-reference table.
inline Document open_body(const std::string& body) {
    auto text = quorvant_testkit::build_pdf("%PDF-1.7\n" + body +
                                            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
                                            "startxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return std::move(*doc);
}

// A copy of object `r`'s dictionary (a stream's dictionary counts); empty when it is none.
inline Dict dict_at(const Document& doc, ObjRef r) {
    auto obj = doc.get(r.num);
    if (auto* d = obj->as_dict()) return *d;
    if (auto* s = obj->as_stream()) return s->dict;
    return {};
}

inline Object ref(std::uint32_t num) { return Object(ObjRef{num, 0}); }
inline Object name(const char* n) { return Object::name(n); }
inline Object str(const char* s) { return Object::string(s); }
inline Object arr(std::vector<Object> items) { return Object(Array(std::move(items))); }

// The text of a field's /T.
inline std::string title(const Document& doc, ObjRef r) {
    const Dict d = dict_at(doc, r);
    const Object* t = d.get("T");
    return t && t->as_string() ? t->as_string()->to_text() : std::string("<none>");
}

}  // namespace import_test
