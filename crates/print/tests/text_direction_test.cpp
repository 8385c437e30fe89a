// Which way a page's text runs on the displayed page: hand-made pages whose text is turned by
// the text matrix, the page's /Rotate, "cm" and forms, and forms that never end.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_print/sheets.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace text_direction_test {

namespace {

namespace sh = quorvant_print::sheets;
using StoreDoc = quorvant_cos::document::Document;

StoreDoc open_doc(const std::string& bytes) {
    return StoreDoc::open_as(std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                             {}, StoreDoc::kMaxDecodeLimit)
        .value();
}

// One page drawing `content`, with `page_extra` in its dictionary and forms /F0 … /F5 in its
// resources: F0 shows `form` (and may draw /F1), and each Fk draws F(k+1) until F5 shows text.
std::string page_with(const std::string& content, const std::string& page_extra = "",
                      const std::string& form = "BT (x) Tj ET",
                      const std::string& form_matrix = "") {
    std::string forms;
    for (int k = 0; k < 6; ++k) {
        const std::string body =
            k == 0 ? form : k == 5 ? "BT 0 1 -1 0 0 0 Tm (x) Tj ET" : "/F" + std::to_string(k + 1) + " Do";
        forms += std::to_string(10 + k) + " 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] " +
                 (k == 0 ? form_matrix : "") + " /Length {{len}} >>\nstream\n" + body +
                 "\nendstream\nendobj\n";
    }
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + page_extra +
        " /Resources << /XObject << /F0 10 0 R /F1 11 0 R /F2 12 0 R /F3 13 0 R /F4 14 0 R /F5 15 0 R >> >>"
        " /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n" + forms +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(TextReadsUp, TheBaselineOnTheDisplayedPage) {
    struct Row {
        const char* what;
        std::string pdf;
        bool up;
    };
    const Row rows[] = {
        {"turned up by Tm", page_with("BT 0 1 -1 0 100 100 Tm (Up) Tj ET"), true},
        {"shown horizontally by /Rotate 90", page_with("BT 0 1 -1 0 100 100 Tm (Up) Tj ET", "/Rotate 90"), false},
        {"down, turned up by /Rotate 180", page_with("BT 0 -1 1 0 100 100 Tm (Dn) Tj ET", "/Rotate 180"), true},
        {"plain text", page_with("BT 10 10 Td (x) Tj ET"), false},
        {"cm a quarter turn", page_with("0 1 -1 0 0 0 cm BT (a) Tj (b) ' ET"), true},
        {"cm is undone by Q", page_with("q 0 1 -1 0 0 0 cm Q BT (a) Tj ET"), false},
        {"Q on an empty stack returns to the page", page_with("0 1 -1 0 0 0 cm Q BT (a) Tj ET"), false},
        {"malformed cm is ignored", page_with("0 1 -1 0 0 cm BT (a) Tj ET"), false},
        {"malformed Tm resets", page_with("BT 0 1 -1 0 100 100 Tm 0 1 /x 0 0 0 Tm (a) Tj ET"), false},
        {"BT resets Tm", page_with("BT 0 1 -1 0 0 0 Tm ET BT (a) Tj ET"), false},
        {"Td keeps the direction", page_with("BT 0 1 -1 0 0 0 Tm 5 5 Td (a) Tj T* (b) Tj ET"), true},
        {"each operator counts once", page_with("BT 0 1 -1 0 0 0 Tm [(a) (b) (c)] TJ 0 -1 1 0 0 0 Tm (d) Tj (e) Tj ET"), false},
        {"equal up and down", page_with("BT 0 1 -1 0 0 0 Tm (a) Tj 0 -1 1 0 0 0 Tm (b) Tj ET"), false},
        {"more up than down", page_with("BT 0 1 -1 0 0 0 Tm (a) Tj (c) Tj 0 -1 1 0 0 0 Tm (b) Tj ET"), true},
        {"a form under a quarter-turn cm", page_with("q 0 1 -1 0 0 0 cm /F0 Do Q"), true},
        {"a form's own matrix", page_with("/F0 Do", "", "BT (x) Tj ET", "/Matrix [0 1 -1 0 0 0]"), true},
        {"a form of a form", page_with("/F0 Do", "", "/F5 Do"), true},
        // F0 → F1 → F2 → F3 → F4 → F5: F4 is the fourth level, its Do is not followed.
        {"nested five deep", page_with("/F1 Do"), false},
        {"nested four deep", page_with("/F2 Do"), true},
        {"an unknown form", page_with("q 0 1 -1 0 0 0 cm /Nope Do Q"), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto doc = open_doc(row.pdf);
        EXPECT_EQ(sh::text_reads_up(doc, 0), row.up);
    }
    const auto doc = open_doc(rows[0].pdf);
    EXPECT_FALSE(sh::text_reads_up(doc, 1));  // the page count
    EXPECT_FALSE(sh::text_reads_up(doc, UINT64_MAX));
}

TEST(TextReadsUp, FormsThatDrawThemselvesEnd) {
    // Form 5 draws itself twice: each of four levels doubles the walk, and the budget of forms
    // ends whatever the nesting allows.
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 6 0 R"
        " /Contents 4 0 R >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n/Me Do\nendstream\nendobj\n"
        "5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources 6 0 R /Length {{len}} >>\n"
        "stream\n0 1 -1 0 0 0 cm BT (x) Tj ET /Me Do /Me Do\nendstream\nendobj\n"
        "6 0 obj << /XObject << /Me 5 0 R >> >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const auto doc = open_doc(pdf);
    const auto content = std::string("/Me Do");
    quorvant_cos::budget::DecodeBudget budget;
    std::int64_t score = 0;
    sh::text_direction(doc, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                       doc.dict(quorvant_cos::Object(quorvant_cos::ObjRef{6, 0})).value(), {}, 0,
                       score, budget);
    // Levels 1 … 4 hold 1, 2, 4 and 8 forms; the cm of each level turns the text a quarter
    // more: up (+1), backwards (0), down (−4), upright (0).
    EXPECT_EQ(budget.streams_left, quorvant_cos::budget::kDefaultStreams - 15);
    EXPECT_EQ(score, -3);
    EXPECT_FALSE(sh::text_reads_up(doc, 0));

    // With two forms left only two are entered.
    quorvant_cos::budget::DecodeBudget small;
    small.streams_left = 2;
    std::int64_t counted = 0;
    sh::text_direction(doc, std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()),
                       doc.dict(quorvant_cos::Object(quorvant_cos::ObjRef{6, 0})).value(), {}, 0,
                       counted, small);
    EXPECT_EQ(small.streams_left, 0u);
    EXPECT_EQ(counted, 1);  // level 1 up; the one form of level 2 runs backwards
}

}  // namespace

}  // namespace text_direction_test
