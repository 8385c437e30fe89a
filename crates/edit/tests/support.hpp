#pragma once
// Small documents for the editing library's tests, and readers of what a change stored.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace edit_test {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
using Doc = quorvant_cos::document::Document;

inline Doc open_bytes(const std::string& s) {
    auto d = Doc::open_as(std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()),
                          {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(d.has_value());
    return std::move(*d);
}

// A one-page document whose page is object 3 and whose first free object number is 4; `page`
// is inserted into the page dictionary.
inline Doc one_page(std::string_view page = "") {
    return open_bytes(quorvant_testkit::build_pdf(std::string(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] )") + std::string(page) + R"( >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A new unfiltered stream of `data` with the dictionary entries given.
inline ObjRef add_stream(Doc& doc, std::string_view data, Dict dict = {}) {
    return doc.add(Object(Stream::from_raw(std::move(dict), bytes_of(data))));
}

inline Dict tag(std::string_view name) {
    Dict d;
    d.set("QVMark", Object::name(name));
    return d;
}

// Sets the page's /Contents to the references given.
inline void set_contents(Doc& doc, const std::vector<ObjRef>& refs, ObjRef page = {3, 0}) {
    Array list;
    for (ObjRef r : refs) list.emplace_back(r);
    ASSERT_TRUE(doc.update_dict(page.num, page.generation,
                                [&](Dict& d) { d.set("Contents", Object(std::move(list))); }));
}

// The page's /Contents entries as references (0 0 R for a direct entry).
inline std::vector<ObjRef> content_refs(const Doc& doc, ObjRef page = {3, 0}) {
    std::vector<ObjRef> out;
    const auto p = doc.get(page.num);
    const Object* c = p->as_dict()->get("Contents");
    if (!c) return out;
    if (const auto* a = c->as_array()) {
        for (const Object& e : *a) out.push_back(e.as_ref().value_or(ObjRef{}));
    } else {
        out.push_back(c->as_ref().value_or(ObjRef{}));
    }
    return out;
}

// The decoded data of a stream object as text.
inline std::string data_of(const Doc& doc, ObjRef ref) {
    const auto o = doc.get(ref.num);
    if (!o->as_stream()) return "<not a stream>";
    auto d = o->as_stream()->decoded_strict();
    if (!d) return "<undecodable>";
    return std::string(d->begin(), d->end());
}

inline std::string tag_of(const Doc& doc, ObjRef ref) {
    const auto o = doc.get(ref.num);
    if (!o->as_stream()) return "<not a stream>";
    return std::string(o->as_stream()->dict.name("QVMark").value_or(""));
}

}  // namespace edit_test
