#pragma once
// Small documents for the tests, written as readable text.

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace measure_test {

using quorvant_cos::document::Document;

inline Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

inline Document open_path(const std::string& path) {
    return open_bytes(quorvant_testkit::read_file(path));
}

inline Document open_file(const std::string& rel) {
    return open_path((quorvant_testkit::corpus_dir() / rel).string());
}

// The shortest plain decimal of a double, as the CSV writes it.
inline std::string shortest(double v) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

// One 612 × 792 page (object 3) with `page_extra` in its dictionary, and `objects` numbered
// from 4 on.
inline Document one_page(const std::string& page_extra, const std::string& objects = "") {
    return open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + page_extra +
        " >> endobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// A number format array for the measure dictionaries of the tests.
inline std::string format(const std::string& unit, const std::string& factor,
                          const std::string& more = "/F /D /D 100") {
    return "[<< /Type /NumberFormat /U (" + unit + ") /C " + factor + " " + more + " >>]";
}

}  // namespace measure_test
