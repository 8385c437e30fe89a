/*
 * Checks which measurement scale applies at a point of a page, how new viewports are stored, and
 * how points pass between user space and the displayed page. measure() and viewport() write
 * dictionary text that one_page() places in a small document, and scale_at_or() is then asked
 * about chosen points. Tests that call set_scale() read the same document again afterwards, so the
 * order of calls inside them matters. The view tests use the page list and its matrices as the
 * reference for the look-up by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "docs.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_measure/service.hpp"
#include "quorvant_measure/viewport.hpp"
#include "quorvant_model/page_tree.hpp"

namespace viewport_test {

namespace {

using namespace measure_test;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_measure::Point;
using quorvant_measure::Scale;

// Millimetres in one point: 25.4 mm to the inch over 72 points to the inch, about 0.3528.
const double kMm = 25.4 / 72;

// Only /X carries the given factor; distance and area have factor 1, and the area unit is the
// length unit with a 2 after it, such as ft2. The unit goes unescaped into a PDF string, so it
// must not hold unbalanced parentheses.
std::string measure(const std::string& unit, const std::string& factor) {
    return "<< /Type /Measure /Subtype /RL /R (" + unit + ") /X " + format(unit, factor) +
           " /D " + format(unit, "1") + " /A " + format(unit + "2", "1") + " >>";
}

// The box is passed as text and not as numbers, so that tests can also write malformed ones.
std::string viewport(const std::string& bbox, const std::string& m) {
    return "<< /Type /Viewport /BBox " + bbox + " /Measure " + m + " >>";
}

TEST(Viewports, FallbackFollowsTheUserUnit) {
    // The rows cover a missing unit, a plain one, one below 1 that counts as 1, one above the cap
    // of 75000, and a string that is ignored. These are the cases Page::user_unit() distinguishes.
    const std::pair<std::string, double> rows[] = {
        {"", kMm}, {"/UserUnit 2", 2 * kMm}, {"/UserUnit 0.5", kMm},
        {"/UserUnit 100000", 75000 * kMm}, {"/UserUnit (2)", kMm},
    };
    for (const auto& [extra, factor] : rows) {
        SCOPED_TRACE(extra);
        auto s = quorvant_measure::scale_at_or(one_page(extra), 0, {10, 10}, "mm", kMm);
        ASSERT_TRUE(s) << s.error().message();
        // The comparison is exact, with no tolerance: the factor has to be the plain product of
        // the unit and kMm.
        EXPECT_EQ(s->x_factor, factor);
        EXPECT_EQ(s->precision, 2);
    }
    // The ratio text spells out the factor with all its digits, although the precision is 2.
    EXPECT_EQ(quorvant_measure::scale_at_or(one_page(""), 0, {1, 1}, "mm", kMm)->ratio,
              "1 pt = 0.35277777777777775 mm");
    // Pages are counted from 0, so index 1 is already past the end of a one-page file.
    EXPECT_EQ(quorvant_measure::scale_at_or(one_page(""), 1, {1, 1}, "mm", kMm).error().message(),
              "measurement page does not exist");
    EXPECT_EQ(quorvant_measure::scale_at_or(one_page(""), 0, {NAN, 1}, "mm", kMm).error().message(),
              "measurement geometry must be finite, within 1e9 user units, and have at most 2048 "
              "vertices");
}

TEST(Viewports, NewestContainingViewportApplies) {
    // The yd box has its corners swapped and still counts. The last two boxes hold only three
    // numbers each; though newest, they are passed over without an error.
    const auto doc = one_page(
        "/VP [" + viewport("[0 0 200 200]", measure("ft", "1")) +
        viewport("[100 100 0 0]", measure("yd", "3")) +
        viewport("[0 0 50]", measure("m", "4")) + viewport("[0 0 (a) 50]", measure("m", "4")) +
        "]");
    // (100, 100) and (0, 0) lie on the corners of the yd box, so edges count as inside. (150, 150)
    // is only in the ft box, and (300, 300) is in neither and gets the fallback.
    const std::pair<Point, std::string> rows[] = {
        {{50, 50}, "yd"}, {{100, 100}, "yd"}, {{150, 150}, "ft"}, {{0, 0}, "yd"},
        {{300, 300}, "mm"},
    };
    for (const auto& [point, unit] : rows) {
        auto s = quorvant_measure::scale_at_or(doc, 0, point, "mm", kMm);
        ASSERT_TRUE(s) << s.error().message();
        EXPECT_EQ(s->unit, unit) << point.first;
    }
}

TEST(Viewports, AnApplyingViewportThatReadsBadlyIsAnError) {
    // Three boxes share a corner, the newest being the smallest: it has no /Measure, the middle
    // one is of another subtype, and only the oldest is usable.
    const auto doc = one_page("/VP [" + viewport("[0 0 200 200]", measure("ft", "1")) +
                              viewport("[0 0 100 100]", "<< /Subtype /GEO >>") +
                              "<< /BBox [0 0 10 10] >>]");
    // (5, 5) is in all three boxes. The newest decides and its error is returned, without falling
    // back to the usable ft scale beneath it.
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {5, 5}, "mm", kMm).error().message(),
              "viewport has no measurement scale");
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {50, 50}, "mm", kMm).error().message(),
              "only rectilinear measurement scales are supported");
    // The unusable viewports do no harm at a point outside their boxes.
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {150, 150}, "mm", kMm)->unit, "ft");
    // A /VP that is not an array is an error, whereas a page without /VP simply gets the fallback.
    EXPECT_EQ(quorvant_measure::scale_at_or(one_page("/VP 5"), 0, {1, 1}, "mm", kMm)
                  .error()
                  .message(),
              "invalid page viewports");
}

TEST(Viewports, OnlyTheLast1024AreSearchedAndNoMoreAdded) {
    // The ft viewport is the first of 1500 and the search covers the last 1024, from index 476 on,
    // so it is not found. The yd boxes lie far from the tested point, which leaves the fallback.
    std::string many = "/VP [" + viewport("[0 0 10 10]", measure("ft", "1"));
    for (int i = 1; i < 1500; ++i) many += viewport("[500 500 510 510]", measure("yd", "1"));
    many += "]";
    auto doc = one_page(many);
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {5, 5}, "mm", kMm)->unit, "mm");
    EXPECT_EQ(quorvant_measure::set_scale(doc, 0, {0, 0, 10, 10}, "x", *Scale::make("m", 2, 1))
                  .error()
                  .message(),
              "page has too many measurement viewports");
}

TEST(Viewports, SetScaleAppendsAndRefuses) {
    auto doc = one_page("");
    const Scale m = *Scale::make("m", 2, 1);
    const std::string rect_error =
        "viewport needs a positive rectangle and a name of at most 256 bytes";
    EXPECT_EQ(quorvant_measure::set_scale(doc, 0, {0, 0, 0, 10}, "a", m).error().message(),
              rect_error);
    // Swapped corners are refused when writing, although a stored /BBox with swapped corners is
    // accepted when reading.
    EXPECT_EQ(quorvant_measure::set_scale(doc, 0, {10, 0, 0, 10}, "a", m).error().message(),
              rect_error);
    EXPECT_EQ(quorvant_measure::set_scale(doc, 0, {0, 0, 10, 10}, std::string(257, 'n'), m)
                  .error()
                  .message(),
              rect_error);
    // The fields of a Scale can be changed after make() has built it, so set_scale() has to check
    // the scale again.
    Scale bad = m;
    bad.precision = 8;
    EXPECT_FALSE(quorvant_measure::set_scale(doc, 0, {0, 0, 10, 10}, "a", bad));
    // None of the refused calls may have touched the document, so the checks must come before the
    // first write.
    EXPECT_EQ(doc.modified_objects().size(), 0u);
    // A name of exactly 256 bytes is still allowed; 257 was refused above.
    ASSERT_TRUE(quorvant_measure::set_scale(doc, 0, {0, 0, 10, 10}, std::string(256, 'n'), m));
    ASSERT_TRUE(quorvant_measure::set_scale(doc, 0, {5, 5, 20, 20}, "b", *Scale::make("ft", 1, 2)));
    const auto held = quorvant_measure::page(doc, 0);
    const auto* vp = held->first.get("VP");
    ASSERT_TRUE(vp && vp->as_array());
    EXPECT_EQ(vp->as_array()->size(), 2u);
    EXPECT_EQ(vp->as_array()->back().as_dict()->name("Type"), "Viewport");
    // (7, 7) lies in both boxes and gets the one appended last; (2, 2) lies only in the first.
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {7, 7}, "mm", kMm)->unit, "ft");
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {2, 2}, "mm", kMm)->unit, "m");
}

TEST(Viewports, SetScaleWritesThroughAReferencedArray) {
    auto doc = one_page("/VP 4 0 R",
                        "4 0 obj [" + viewport("[0 0 10 10]", measure("ft", "1")) + "] endobj\n");
    ASSERT_TRUE(quorvant_measure::set_scale(doc, 0, {0, 0, 5, 5}, "inner", *Scale::make("m", 2, 1)));
    // The page must keep its reference while the array in object 4 grows. Replacing the entry with
    // a direct array would leave object 4 without the new viewport.
    EXPECT_EQ(quorvant_measure::page(doc, 0)->first.reference("VP"), (ObjRef{4, 0}));
    EXPECT_EQ(doc.get(4)->as_array()->size(), 2u);
    // (2, 2) is in both boxes, so the unit m shows that the new viewport was put after the old
    // one.
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, {2, 2}, "mm", kMm)->unit, "m");
}

TEST(ViewSpace, TopLeftOriginOnAnUnturnedPage) {
    const auto doc = one_page("");
    // The view counts y downward from the top edge: on a page 792 high, 700 becomes 792 - 700 =
    // 92, and x is unchanged.
    EXPECT_EQ(quorvant_measure::user_to_view(doc, 0, {100, 700}).value(), (Point{100, 92}));
    EXPECT_EQ(quorvant_measure::view_to_user(doc, 0, {100, 92}).value(), (Point{100, 700}));
    EXPECT_EQ(quorvant_measure::view_to_user(doc, 0, {2e9, 0}).error().message(),
              "measurement geometry must be finite, within 1e9 user units, and have at most 2048 "
              "vertices");
    EXPECT_EQ(quorvant_measure::user_to_view(doc, 3, {0, 0}).error().message(),
              "measurement page does not exist");
}

// Every page of a turned file and of a copy turned once more by qpdf round-trips.
TEST(ViewSpace, RoundTripsOnTurnedPages) {
    QV_REQUIRE_CORPUS();
    const auto rel = "qpdf/annotations-rotated-180.pdf";
    std::vector<Document> docs;
    docs.push_back(open_file(rel));
    quorvant_testkit::TempDir dir;
    // Without qpdf the test still runs, on the corpus file alone.
    if (quorvant_testkit::tool_exists("qpdf")) {
        const auto out = dir.file("turned.pdf");
        // +90 adds to the turn page 1 already has, and leaves other pages as they are.
        const auto r = quorvant_testkit::run_tool(
            {"qpdf", (quorvant_testkit::corpus_dir() / rel).string(), "--rotate=+90:1", out});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        docs.push_back(open_path(out));
    }
    for (const auto& doc : docs) {
        const auto pages = quorvant_model::pages(doc);
        // With an empty list the loop below would check nothing and the test would pass.
        ASSERT_FALSE(pages.empty());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // The last point lies outside an ordinary page on purpose: the mapping must not clip.
            for (Point user : {Point{0, 0}, Point{100, 700}, Point{-33.5, 1234.25}}) {
                auto view = quorvant_measure::user_to_view(doc, p, user);
                ASSERT_TRUE(view) << view.error().message();
                auto back = quorvant_measure::view_to_user(doc, p, *view);
                ASSERT_TRUE(back);
                EXPECT_NEAR(back->first, user.first, 1e-9);
                EXPECT_NEAR(back->second, user.second, 1e-9);
            }
        }
    }
}

// Five pages under two levels of nodes: the box and the turn come from different ancestors,
// one page overrides both, one has its own /UserUnit.
Document nested_tree() {
    // The pages come in the order 5 to 9. Page 5 takes its box from node 2 and its turn from node
    // 3. Page 8 has a crop box of 390 x 680 from node 4, so with unit 2 and a turn of 270 it is
    // shown as 1360 x 780.
    return open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 5 /MediaBox [0 0 500 800] >> endobj\n"
        "3 0 obj << /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate 90 >> endobj\n"
        "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R 9 0 R] /Count 3 "
        "/CropBox [10 20 400 700] >> endobj\n"
        "5 0 obj << /Type /Page /Parent 3 0 R >> endobj\n"
        "6 0 obj << /Type /Page /Parent 3 0 R /Rotate 180 /MediaBox [5 5 300 300] >> endobj\n"
        "7 0 obj << /Type /Page /Parent 4 0 R >> endobj\n"
        "8 0 obj << /Type /Page /Parent 4 0 R /UserUnit 2 /Rotate 270 >> endobj\n"
        "9 0 obj << /Type /Page /Parent 4 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// The page look-up that stops at its page reads each page as the whole list of pages does:
// every page's points map exactly as that list's page maps them, one at a time or together
// (as the library's service gives them), and past the last page there is none.
TEST(ViewSpace, APageLookedUpByItsIndexMapsAsTheWholeListHasIt) {
    std::vector<std::pair<std::string, Document>> docs;
    // The built tree is always included, so the comparison has something to work on even when the
    // corpus is absent.
    docs.emplace_back("nested", nested_tree());
    if (quorvant_testkit::corpus_available())
        for (const char* rel : {"qpdf/good17.pdf", "qpdf/overlay-copy-annotations.pdf",
                                "qpdf/annotations-rotated-180.pdf"})
            docs.emplace_back(rel, open_file(rel));
    const auto service = quorvant_measure::library_service(nullptr);
    // The origin and the two unit steps fix an affine map completely; the fourth point adds
    // fractions.
    const Point samples[] = {{0, 0}, {1, 0}, {0, 1}, {123.25, 456.5}};
    for (const auto& [name, doc] : docs) {
        SCOPED_TRACE(name);
        const auto list = quorvant_model::pages(doc);
        ASSERT_FALSE(list.empty());
        for (std::size_t p = 0; p < list.size(); ++p) {
            SCOPED_TRACE(p);
            const auto m = list[p].view_matrix(doc);
            const double height = list[p].display_size(doc).second;
            std::vector<Point> expected;
            for (const Point& v : samples) {
                // The samples count y from the top, while view_matrix() expects a lower-left
                // origin, hence the flip. For page 7 of the nested tree, (0, 0) becomes (0, 680)
                // and maps to (10, 700), the top left corner of its crop box.
                const double x = v.first, y = height - v.second;
                expected.push_back({m.a * x + m.c * y + m.e, m.b * x + m.d * y + m.f});
            }
            const auto together = quorvant_measure::view_to_user_points(doc, p, samples);
            ASSERT_TRUE(together) << together.error().message();
            // Compared without tolerance, so the look-up must arrive at the very same doubles as
            // the matrix applied here.
            EXPECT_EQ(*together, expected);
            const auto served = service->view_to_user_points(doc, p, samples);
            ASSERT_TRUE(served) << served.error().message();
            EXPECT_EQ(*served, expected);
            for (std::size_t i = 0; i < std::size(samples); ++i)
                EXPECT_EQ(quorvant_measure::view_to_user(doc, p, samples[i]).value(), expected[i]);
            const auto held = quorvant_measure::page(doc, p);
            ASSERT_TRUE(held);
            // Points alone cannot tell all pages apart: pages 7 and 9 of the nested tree have the
            // same geometry, and only the id shows which one was returned.
            EXPECT_EQ(held->second, list[p].id);
        }
        EXPECT_EQ(quorvant_measure::view_to_user_points(doc, list.size(), samples)
                      .error()
                      .message(),
                  "measurement page does not exist");
        EXPECT_EQ(quorvant_measure::page(doc, list.size()).error().message(),
                  "measurement page does not exist");
    }
    // One refused point refuses them all.
    const Point with_far[] = {{0, 0}, {2e9, 0}};
    EXPECT_EQ(quorvant_measure::view_to_user_points(nested_tree(), 0, with_far).error().message(),
              "measurement geometry must be finite, within 1e9 user units, and have at most 2048 "
              "vertices");
}

// A page of this file carries a geospatial viewport.
TEST(Viewports, GeospatialViewportOfARealFile) {
    QV_REQUIRE_CORPUS();
    const auto doc = open_file("pdfjs/bug1146106.pdf");
    const auto held = quorvant_measure::page(doc, 0);
    const auto* vp = held->first.get("VP");
    ASSERT_NE(vp, nullptr);
    // The array, its items and their boxes may each be direct or a reference, so every step goes
    // through resolve().
    const auto items = doc.resolve(*vp);
    ASSERT_TRUE(items->as_array() && !items->as_array()->empty());
    const auto first = doc.resolve(items->as_array()->front());
    const auto box = quorvant_cos::object::f64s_of(*doc.resolve(*first->as_dict()->get("BBox"))->as_array());
    ASSERT_EQ(box.size(), 4u);
    // The middle of the box is inside whichever way its corners are ordered.
    const Point inside{(box[0] + box[2]) / 2, (box[1] + box[3]) / 2};
    EXPECT_EQ(quorvant_measure::scale_at_or(doc, 0, inside, "mm", kMm).error().message(),
              "only rectilinear measurement scales are supported");
    // One unit past the larger coordinates, because a point on the edge would still count as
    // inside.
    const Point outside{std::max(box[0], box[2]) + 1, std::max(box[1], box[3]) + 1};
    auto fallback = quorvant_measure::scale_at_or(doc, 0, outside, "mm", kMm);
    ASSERT_TRUE(fallback) << fallback.error().message();
    EXPECT_EQ(fallback->unit, "mm");
}

}  // namespace

}  // namespace viewport_test
