// The per-render form limits: nesting depth and the count of nested form drawings, seen from
// the page renderer (pixels and the Truncated warning).

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace form_limits_test {

namespace {

using namespace quorvant_render::raster;

// A 100 x 100 page drawing form F0; form Fi draws F(i+1) `fanout` times, and the last form
// `depth` - 1 fills the page black. Forms are objects 4 and up.
SharedBytes nested_forms(int depth, int fanout) {
    std::string objects;
    for (int i = 0; i < depth; ++i) {
        std::string content;
        std::string resources;
        if (i + 1 < depth) {
            for (int k = 0; k < fanout; ++k)
                content += "/F Do ";
            resources = "/Resources << /XObject << /F " + std::to_string(i + 5) + " 0 R >> >> ";
        } else {
            content = "0 g 0 0 100 100 re f";
        }
        objects += std::to_string(i + 4) +
                   " 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 100 100] " + resources +
                   "/Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n";
    }
    auto pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] "
        "/Resources << /XObject << /F 4 0 R >> >> /Contents " +
        std::to_string(depth + 4) + " 0 R >>\nendobj\n" + objects + std::to_string(depth + 4) +
        " 0 obj\n<< /Length {{len}} >>\nstream\n/F Do\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

TEST(FormLimits, DepthAndNestedCount) {
    struct Case {
        const char* name;
        int depth;
        int fanout;
        bool black;
        bool truncated;
    };
    const Case cases[] = {
        // The innermost of 50 forms has 49 open around it and is drawn; the 51st is not.
        {"50 forms deep", 50, 1, true, false},
        {"51 forms deep", 51, 1, false, true},
        // 10^7 nested drawings: stopped after 50,000, drawn up to there.
        {"ten-fold fan-out eight deep", 8, 10, true, true},
        {"a few nested forms", 4, 3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageRenderer renderer(nested_forms(c.depth, c.fanout), RenderConfig{});
        RenderRequest request;
        request.scale = 0.25f;
        const auto page = renderer.render(request);
        ASSERT_FALSE(page.error) << *page.error;
        ASSERT_FALSE(page.pixels.empty());
        // Opaque RGBA: black where the innermost form filled the page.
        EXPECT_EQ(page.pixels[0] < 0x80, c.black);
        const bool truncated =
            std::ranges::find(page.warnings, RenderWarning::Truncated) != page.warnings.end();
        EXPECT_EQ(truncated, c.truncated);
    }
}

// Text extraction interprets the same forms under the same limits: a form bomb ends.
TEST(FormLimits, TextExtractionOfAFormBombEnds) {
    PageRenderer renderer(nested_forms(8, 10), RenderConfig{});
    auto text = renderer.filtered_text(0, {});
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(text->size(), 0u);  // the forms hold no text
}

}  // namespace

}  // namespace form_limits_test
