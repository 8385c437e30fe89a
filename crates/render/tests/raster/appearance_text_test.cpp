// Marked content inside annotation appearances reaches text extraction as it does in page
// content: an /ActualText replacement (ISO 32000-1 §14.9.4) stands for the glyphs it covers.

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace appearance_text_test {

namespace {

using namespace quorvant_render::raster;

// A page with the line "Body" and one FreeText annotation showing `appearance`.
SharedBytes annotated(const std::string& appearance) {
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
        "/Resources << /Font << /F1 5 0 R >> >> /Annots [6 0 R] /Contents 4 0 R >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\nBT /F1 12 Tf 72 700 Td (Body) Tj ET\n"
        "endstream\nendobj\n"
        "5 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding /WinAnsiEncoding >>\nendobj\n"
        "6 0 obj\n<< /Type /Annot /Subtype /FreeText /Rect [72 500 272 520] "
        "/AP << /N 7 0 R >> >>\nendobj\n"
        "7 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 200 20] "
        "/Resources << /Font << /F1 5 0 R >> >> /Length {{len}} >>\nstream\n" +
        appearance +
        "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

TEST(AppearanceText, MarkedContentInsideAppearances) {
    struct Row {
        const char* name;
        std::string appearance;
        std::string want;
    };
    const Row rows[] = {
        {"plain appearance", "BT /F1 10 Tf 2 5 Td (Note) Tj ET", "Body\nNote"},
        {"replacement around a text object",
         "/Span << /ActualText (Z) >> BDC BT /F1 10 Tf 2 5 Td (abc) Tj ET EMC", "Body\nZ"},
        // The glyphs before the marked content inside the same text object stay apart from it.
        {"replacement inside a text object",
         "BT /F1 10 Tf 2 5 Td (ab) Tj /Span << /ActualText (X) >> BDC (cd) Tj EMC (ef) Tj ET",
         "Body\nabXef"},
        {"unbalanced marked content", "/Span BMC EMC EMC BT /F1 10 Tf 2 5 Td (Still) Tj ET",
         "Body\nStill"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PageRenderer renderer(annotated(row.appearance), RenderConfig{});
        auto text = renderer.filtered_text(0, {});
        ASSERT_TRUE(text) << text.error();
        EXPECT_EQ(text->text_of(0, text->size()), row.want);
    }
}

} // namespace

}  // namespace appearance_text_test
