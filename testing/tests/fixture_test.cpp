#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Fixture, ComputesOffsetsLengthsAndXref) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Length {{len}} >>\nstream\nhello\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R /X {{off:2}} >>\nstartxref\n"
        "{{startxref}}\n%%EOF\n");
    auto o1 = pdf.find("1 0 obj");
    auto o2 = pdf.find("2 0 obj");
    auto xref = pdf.find("xref\n");
    EXPECT_NE(pdf.find("/Length 5 "), std::string::npos);
    EXPECT_NE(pdf.find("0 3\n0000000000 65535 f\r\n"), std::string::npos);
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n", o1);
    EXPECT_NE(pdf.find(row), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("/Size 3 "), std::string::npos);
    EXPECT_NE(pdf.find("startxref\n" + std::to_string(xref) + "\n"), std::string::npos);
    char buf[16];
    std::snprintf(buf, sizeof buf, "/X %010zu", o2);
    EXPECT_NE(pdf.find(buf), std::string::npos);
}

TEST(Fixture, IncrementalSectionsChainWithPrev) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n{{xref}}trailer\n<< /Size {{size}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n"
        "1 0 obj\n<< /New true >>\nendobj\n{{xref}}trailer\n<< /Size {{size}} /Prev {{prev}} >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    auto first = pdf.find("xref\n");
    auto second = pdf.find("xref\n", first + 1);
    EXPECT_NE(pdf.find("/Prev " + std::to_string(first)), std::string::npos);
    EXPECT_NE(pdf.find("xref\n1 1\n"), std::string::npos) << pdf;
    EXPECT_NE(second, std::string::npos);
}

}  // namespace
