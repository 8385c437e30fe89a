#pragma once
// Small files for the structure and inspector tests, read through the lazy structure.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace quorvant_render::inspect::testing {

inline std::shared_ptr<const std::vector<std::uint8_t>> buf(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// A file of the given objects; the trailer names object 1 as the catalog unless told otherwise.
inline std::string pdf(const std::string& objects, const std::string& trailer = "/Root 1 0 R") {
    return quorvant_testkit::build_pdf("%PDF-1.7\n" + objects + "{{xref}}trailer << /Size {{size}} " +
                                       trailer + " >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

inline std::unique_ptr<LazyStructure> lazy(const std::string& bytes) {
    auto doc = quorvant_cos::document::Document::open_as(buf(bytes), {}, std::uint64_t{256} << 20);
    EXPECT_TRUE(doc) << doc.error().message();
    if (!doc) return nullptr;
    auto s = LazyStructure::build(std::move(*doc));
    EXPECT_TRUE(s) << s.error().text;
    return s ? std::move(*s) : nullptr;
}

}  // namespace quorvant_render::inspect::testing
