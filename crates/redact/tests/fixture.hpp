/*
 * Turns lists of object texts into open documents, and documents back into bytes. pdf_of joins the
 * objects and has build_pdf fill in the xref placeholders, open_bytes parses the result, and
 * doc_of chains the two; written serialises a document in full. Failures throw instead of using
 * gtest assertions, because these helpers return values and a test can't go on without them.
 */
#pragma once
// Small documents for the redaction tests, written as readable PDF text.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace redact_test {

using Doc = quorvant_cos::document::Document;

inline Doc open_bytes(const std::string& bytes) {
    // The bytes are copied into a shared buffer, so the caller's string may go away after the
    // call.
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
    return std::move(*doc);
}

// A file from objects given as "N 0 obj ... endobj" texts; object 1 must be the catalog.
inline std::string pdf_of(const std::vector<std::string>& objects) {
    std::string t = "%PDF-1.7\n";
    for (const auto& o : objects) t += o + "\n";
    t += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(t);
}

inline Doc doc_of(const std::vector<std::string>& objects) { return open_bytes(pdf_of(objects)); }

inline std::string written(const Doc& doc) {
    quorvant_cos::writer::WriteOptions options;
    auto bytes = quorvant_cos::writer::write_full(doc, options);
    if (!bytes) throw std::runtime_error("write failed: " + bytes.error().message());
    return std::string(bytes->begin(), bytes->end());
}

inline std::string read(const std::string& path) { return quorvant_testkit::read_file(path); }

}  // namespace redact_test
