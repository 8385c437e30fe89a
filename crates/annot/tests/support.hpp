#pragma once
// Documents for the annotation tests: built from readable object text, or opened from the
// corpus; and the decoded content of a drawn appearance.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/qpdf_json.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace annot_test {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

inline Doc open_bytes(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
    return std::move(*doc);
}

// A document of the given objects ("N 0 obj … endobj" each), whose catalog is object 1.
inline Doc doc_of(std::string_view objects) {
    std::string text = "%PDF-1.7\n";
    text += objects;
    text += "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return open_bytes(quorvant_testkit::build_pdf(text));
}

inline Doc open_corpus(const std::string& rel) {
    return open_bytes(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

// The object text parsed as a dictionary: "<< /Subtype /Square >>".
Dict dict_of(std::string_view text);

inline std::string content_of(const quorvant_cos::Stream& s) {
    auto bytes = s.decoded_within(1 << 24);
    if (!bytes) return "<undecodable>";
    return std::string(bytes->begin(), bytes->end());
}

using quorvant_testkit::qpdf_page_objects;

} // namespace annot_test
