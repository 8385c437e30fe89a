/*
 * Checks page sizes, date texts and the opening checks of the inspection core. Page and date cases
 * are tables passed straight to page_info and pretty_date, while the document cases build small
 * PDFs in memory and wrap them in shared buffers for inspect and the page checks. The two page
 * checks are compared with each other, error messages included, so a change to the wording of one
 * must be made in both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace core_test {

namespace {

using quorvant_render::OpenError;
using quorvant_render::inspect::Rect;
using namespace quorvant_render::inspect::core;
namespace core = quorvant_render::inspect::core;

// The size is the overlap of media and crop box, times the user unit, with the sides swapped for
// an odd number of quarter turns: 300 by 400 with unit 2 and one turn gives 800 by 600. The
// visible box is neither scaled nor turned.
TEST(PageInfo, SizeFollowsBoxesUnitAndTurn) {
    // 1e300 does not fit a float, so the visible box of that case reaches infinity while its size
    // falls back to 612 by 792.
    const float inf = std::numeric_limits<float>::infinity();
    const double nan = std::nan("");
    struct Case {
        RawPage page;
        std::pair<float, float> size;
        Rect visible;
    } cases[] = {
        {{{0, 0, 300, 400}, {0, 0, 300, 400}, 2.0f, 0}, {600, 800}, {0, 0, 300, 400}},
        {{{0, 0, 300, 400}, {0, 0, 300, 400}, 2.0f, 1}, {800, 600}, {0, 0, 300, 400}},
        // The crop box misses the media box: A4, turned.
        {{{0, 0, 100, 100}, {200, 200, 300, 300}, 1.0f, 3}, {841.8898f, 595.2756f},
         {200, 200, 200, 200}},
        // A crop box inside the media box.
        {{{0, 0, 612, 792}, {10, 20, 110, 220}, 1.0f, 2}, {100, 200}, {10, 20, 110, 220}},
        // Half a point across: raised to one unit.
        {{{0, 0, 0.5, 0.5}, {0, 0, 0.5, 0.5}, 1.0f, 0}, {1, 1}, {0, 0, 0.5f, 0.5f}},
        // NaN in one box: the other box's value is taken.
        {{{nan, 0, 200, 300}, {0, 0, 200, 300}, 1.0f, 0}, {200, 300}, {0, 0, 200, 300}},
        // An infinite size.
        {{{0, 0, 1e300, 100}, {0, 0, 1e300, 100}, 1.0f, 0}, {612, 792}, {0, 0, inf, 100}},
    };
    for (const auto& c : cases) {
        auto info = page_info(4, c.page);
        // The page index 4 counts from 0 and the default label from 1.
        EXPECT_EQ(info.label, "5");
        EXPECT_EQ(info.size, c.size) << c.page.media[2] << " turns " << c.page.quarter_turns;
        EXPECT_EQ(info.visible_box, c.visible);
        EXPECT_EQ(info.rotation, c.page.quarter_turns * 90);
    }
}

// Twelve digits, year to minute, are needed once leading "D:" marks are passed; seconds and time
// zone are dropped. Text that does not fit, such as a date without a time or with a letter in the
// minutes, comes back unchanged, prefix included.
TEST(PrettyDate, KeepsYearToMinute) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"D:20240131235959+01'00'", "2024-01-31 23:59"},
        {"202401312359", "2024-01-31 23:59"},
        {"D:D:202401312359", "2024-01-31 23:59"},
        {"D:20240131", "D:20240131"},
        {"yesterday", "yesterday"},
        {"D:2024013123x9", "D:2024013123x9"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(pretty_date(c.in), c.out) << c.in;
}

std::shared_ptr<const std::vector<std::uint8_t>> buf(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// The first page inherits the 300 by 400 media box and doubles it through UserUnit. The second is
// cropped to 100 by 200 and turned by 90 degrees, so it measures 200 by 100.
std::string two_pages() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.6
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 300 400] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /UserUnit 2 >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /Rotate 90 /CropBox [0 0 100 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

TEST(Inspect, BaseDescriptionOfTheParsedPages) {
    auto bytes = buf(two_pages());
    auto info = core::inspect(bytes, std::nullopt);
    ASSERT_TRUE(info) << info.error().message();
    EXPECT_EQ(info->version, "1.6");
    EXPECT_EQ(info->file_size, bytes->size());
    ASSERT_EQ(info->pages.size(), 2u);
    EXPECT_EQ(info->pages[0].size, (std::pair<float, float>{600, 800}));
    EXPECT_EQ(info->pages[1].size, (std::pair<float, float>{200, 100}));
    EXPECT_EQ(info->pages[1].rotation, 90);
    EXPECT_TRUE(check_pages(bytes, std::nullopt, 2));
    // The message gives the expected count first and the count found second.
    EXPECT_EQ(check_pages(bytes, std::nullopt, 3).error().message(),
              "the file is not a readable PDF: the edit changed the page count from 3 to 2");
}

// The check of a change that kept the page tree reads the pages it names; a tree whose own
// count is not the walked one falls back to the full check, which gives the same answers.
TEST(Inspect, TouchedPagesCheckAgreesWithTheFullCheck) {
    // Count says 5 but Kids holds two pages.
    const auto lying_count = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    struct Case {
        std::string name;
        std::string bytes;
        std::uint64_t expected;
        std::vector<std::uint64_t> pages;
    } cases[] = {
        {"both pages", two_pages(), 2, {0, 1}},
        {"no page named", two_pages(), 2, {}},
        {"a page past the end is ignored", two_pages(), 2, {7}},
        {"a changed count", two_pages(), 3, {0}},
        {"the file's own count lies", lying_count, 2, {1}},
        {"not a PDF", "hello, not a PDF", 2, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = buf(c.bytes);
        const auto full = check_pages(bytes, std::nullopt, c.expected);
        const auto touched = check_touched_pages(bytes, std::nullopt, c.expected, c.pages);
        // Both checks must agree on success before either error is read, so this has to be an
        // ASSERT: error() may only be called on a result that failed.
        ASSERT_EQ(touched.has_value(), full.has_value());
        if (!full) {
            EXPECT_EQ(touched.error().message(), full.error().message());
        }
    }
}

TEST(Inspect, UnreadableAndEmptyDocuments) {
    EXPECT_EQ(core::inspect(buf("hello, not a PDF"), std::nullopt).error().message(),
              "the file is not a readable PDF: no readable page tree or cross-reference data "
              "was found");
    // This file has a well-formed page tree with no kids. It is refused with a message of its own
    // instead of giving a DocInfo with an empty page list.
    auto empty = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    EXPECT_EQ(core::inspect(buf(empty), std::nullopt).error(),
              OpenError::unreadable("the document has no pages"));
}

}  // namespace

}  // namespace core_test
