#pragma once
// Fixtures of the page-organization tests: documents from readable text, and page lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace organize_test {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;

// A document from `body` (objects after the header, catalog as object 1), with a classic
// cross-reference table and `trailer_extra` in the trailer.
inline Document open_body(const std::string& body, const std::string& trailer_extra = {}) {
    auto text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + body + "{{xref}}trailer << /Size {{size}} /Root 1 0 R " + trailer_extra +
        ">>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return std::move(*doc);
}

inline Document open_bytes(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return std::move(*doc);
}

// The object numbers of the page list, in order.
inline std::vector<std::uint32_t> page_nums(const Document& doc) {
    std::vector<std::uint32_t> out;
    auto list = quorvant_organize::pages::walk(doc);
    EXPECT_TRUE(list.has_value());
    if (list)
        for (const auto& e : *list) out.push_back(e.page.num);
    return out;
}

inline Dict make_dict(std::initializer_list<std::pair<const char*, Object>> entries) {
    Dict d;
    for (const auto& [key, value] : entries) d.set(key, value);
    return d;
}

// A copy of object `num`'s dictionary; empty when it is none.
inline Dict dict(const Document& doc, std::uint32_t num) {
    auto obj = doc.get(num);
    if (auto* d = obj->as_dict()) return *d;
    if (auto* s = obj->as_stream()) return s->dict;
    return {};
}

}  // namespace organize_test
