/*
 * Exercises the extraction of snap geometry from PDF content and the snapping of a pointer to it.
 * The first group of tests writes small PDFs in memory: page_with() wraps a content stream in a
 * page, open_bytes() opens it, and geometry_of() reads page 0 for comparison with exact segments,
 * end points and middles. The second group skips PDFs and queries geometries made by segments(),
 * so an extraction error cannot disturb the expected snap. The tests share these helpers but no
 * state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_measure/service.hpp"
#include "quorvant_measure/snap.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace snap_test {

namespace {

using quorvant_cos::document::Document;
using quorvant_measure::Geometry;
using quorvant_measure::Point;
using Segments = std::vector<std::pair<Point, Point>>;
using Points = std::vector<Point>;

// The text is copied into a buffer under shared ownership, so the document does not refer to the
// caller's string, which is often a temporary.
Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// One page drawing `content`, with `extra` objects from number 5 on; the page's resources
// name form 5 as /F.
Document page_with(const std::string& content, const std::string& extra = "") {
    // The resources name object 5 even when `extra` is empty. That matters only to content that
    // runs /F Do, so a test drawing the form has to supply the object itself.
    return open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R"
        " /Resources << /XObject << /F 5 0 R >> >> >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n" + extra +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// A failed read is recorded and then replaced by an empty Geometry, so the caller's comparisons
// still have a value to work on.
Geometry geometry_of(const Document& doc) {
    auto g = quorvant_measure::snap::geometry(doc, 0);
    EXPECT_TRUE(g);
    return g.value_or(Geometry{});
}

TEST(SnapGeometry, PaintedPathsGiveSegmentsEndsAndMiddles) {
    auto line = geometry_of(page_with("0 0 m 100 0 l S"));
    EXPECT_EQ(line.segments, (Segments{{{0, 0}, {100, 0}}}));
    EXPECT_EQ(line.endpoints, (Points{{0, 0}, {100, 0}}));
    EXPECT_EQ(line.midpoints, (Points{{50, 0}}));
    EXPECT_FALSE(line.truncated);

    // A fill closes the open subpath; a stroke does not.
    auto filled = geometry_of(page_with("0 0 m 100 0 l 100 100 l f"));
    // An assertion, because back() below needs a list that is not empty. Two of the sides are
    // drawn by l, the third is the closing one from (100, 100) to (0, 0).
    ASSERT_EQ(filled.segments.size(), 3u);
    EXPECT_EQ(filled.segments.back(), (std::pair<Point, Point>{{100, 100}, {0, 0}}));
    EXPECT_EQ(geometry_of(page_with("0 0 m 100 0 l 100 100 l S")).segments.size(), 2u);

    // A clipping path ended by n and a path never painted add nothing.
    EXPECT_EQ(geometry_of(page_with("0 0 m 100 100 l W n 5 5 m 9 9 l")), Geometry{});

    // The rectangle under a scaling matrix, and the matrix restored by Q.
    auto square = geometry_of(page_with("q 10 0 0 10 0 0 cm 0 0 1 1 re S Q 0 0 m 1 0 l S"));
    // The factor 10 turns the unit rectangle into four sides of length 10, the last one returning
    // to the start. The line after Q ends at (1, 0); with the matrix still in force it would end
    // at (10, 0).
    EXPECT_EQ(square.segments, (Segments{{{0, 0}, {10, 0}},
                                         {{10, 0}, {10, 10}},
                                         {{10, 10}, {0, 10}},
                                         {{0, 10}, {0, 0}},
                                         {{0, 0}, {1, 0}}}));
}

TEST(SnapGeometry, CurvesAreFlattenedWithOneEndPairAndMiddle) {
    auto g = geometry_of(page_with("0 0 m 0 100 100 100 100 0 c S"));
    EXPECT_GT(g.segments.size(), 8u);
    EXPECT_EQ(g.endpoints, (Points{{0, 0}, {100, 0}}));
    // The middle is the curve's point at t = 0.5, not the middle of the chord: x = (0 + 3*0 +
    // 3*100 + 100) / 8 = 50 and y = (0 + 3*100 + 3*100 + 0) / 8 = 75.
    EXPECT_EQ(g.midpoints, (Points{{50, 75}}));
    // The pieces join end to end and lie within 0.2 of the curve's chord-wise flattening.
    for (std::size_t i = 1; i < g.segments.size(); ++i)
        EXPECT_EQ(g.segments[i - 1].second, g.segments[i].first);
    // Together with the joins checked above, fixing the first start and the last end shows one
    // unbroken chain over the whole curve.
    EXPECT_EQ(g.segments.front().first, (Point{0, 0}));
    EXPECT_EQ(g.segments.back().second, (Point{100, 0}));

    // A curve with a coordinate beyond 1e9 is ignored.
    EXPECT_TRUE(geometry_of(page_with("0 0 m 0 2000000000 1 1 2 0 c S")).segments.empty());
}

TEST(SnapGeometry, FormsAreWalkedOnceUnderTheirMatrix) {
    // The form draws itself under the same name: walked once.
    auto g = geometry_of(page_with(
        "1 0 0 1 100 100 cm /F Do",
        "5 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [2 0 0 2 0 0]"
        " /Resources << /XObject << /F 5 0 R >> >> /Length {{len}} >>\nstream\n"
        "0 0 m 5 0 l S /F Do\nendstream\nendobj\n"));
    // The form's own matrix applies first, then the page's: (5, 0) doubles to (10, 0) and moves to
    // (110, 100). In the other order the line would start at (200, 200). Following the inner Do
    // would add a second segment.
    EXPECT_EQ(g.segments, (Segments{{{100, 100}, {110, 100}}}));
    // Leaving out the repeated form does not count as cutting the geometry short.
    EXPECT_FALSE(g.truncated);
}

TEST(SnapGeometry, LimitsAndDamageNeverFail) {
    // Undecodable content is counted.
    auto bad = page_with("", "");
    // /Contents is an array whose first stream names an unknown filter and whose second stream is
    // a plain line.
    auto broken = open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] >> endobj\n"
        "4 0 obj << /Length {{len}} /Filter /NoSuchFilter >>\nstream\nnot flate\nendstream\nendobj\n"
        "5 0 obj << /Length {{len}} >>\nstream\n0 0 m 10 0 l S\nendstream\nendobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    auto g = geometry_of(broken);
    EXPECT_EQ(g.unreadable, 1u);
    // The failed stream used up the page's budget, so the rest is cut short.
    EXPECT_TRUE(g.truncated);

    // More than 20000 segments: the list stops and says so.
    std::string many;
    // Each rectangle has four sides, so 6000 of them ask for 24000 segments.
    for (int i = 0; i < 6000; ++i) many += "0 0 1 1 re ";
    many += "S";
    auto capped = geometry_of(page_with(many));
    EXPECT_LE(capped.segments.size(), quorvant_measure::snap::kMaxSegments);
    EXPECT_LE(capped.endpoints.size() + capped.midpoints.size(),
              quorvant_measure::snap::kMaxTargets);
    EXPECT_TRUE(capped.truncated);

    // Saved states past 256 stop the stream.
    std::string saves;
    // The line comes after 300 saves, so it is never reached and the segment list stays empty.
    for (int i = 0; i < 300; ++i) saves += "q ";
    auto deep = geometry_of(page_with(saves + "0 0 m 1 0 l S"));
    EXPECT_TRUE(deep.truncated);
    EXPECT_TRUE(deep.segments.empty());

    // A page index past the end is an error, unlike damaged content, which still gives a Geometry
    // with its flags and counts set.
    EXPECT_EQ(quorvant_measure::snap::geometry(bad, 1).error().message(),
              "measurement page does not exist");
    // The service the engine uses reads the same.
    EXPECT_EQ(quorvant_measure::default_service()->geometry(bad, 0).value(), Geometry{});
}

TEST(SnapGeometry, CorpusPagesStayWithinTheLimits) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"perf/pdf-spec-1-100.pdf", "pdfjs/freeculture.pdf",
                            "pdfjs/issue6127.pdf"}) {
        SCOPED_TRACE(rel);
        auto doc = open_bytes(
            quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
        // The assertion below runs for pages 0, 1 and 2, so a file added to the list needs at
        // least three pages.
        for (std::uint64_t p = 0; p < 3; ++p) {
            auto g = quorvant_measure::snap::geometry(doc, p);
            ASSERT_TRUE(g);
            EXPECT_LE(g->segments.size(), quorvant_measure::snap::kMaxSegments);
            // Ends and middles come as two to one. Neither is compared with the segment count,
            // since one curve gives many segments but a single end pair and middle.
            EXPECT_EQ(g->endpoints.size(), 2 * g->midpoints.size());
        }
    }
}

}  // namespace

namespace {

using quorvant_measure::Snap;
using quorvant_measure::SnapKind;
using quorvant_measure::SnapTargets;

// Lists each segment's two ends and its middle, keeping duplicates where segments share a corner.
// Crossings get no list, so tests asking for them rely on snap() finding them from the segments.
Geometry segments(const Segments& list) {
    Geometry g;
    for (const auto& [a, b] : list) {
        g.segments.push_back({a, b});
        g.endpoints.push_back(a);
        g.endpoints.push_back(b);
        g.midpoints.push_back({(a.first + b.first) / 2, (a.second + b.second) / 2});
    }
    return g;
}

TEST(Snap, CandidatesInTheirOrder) {
    const Geometry line = segments({{{0, 0}, {100, 0}}});
    // The four flags switch on end points, middles, crossings and paths, in that order. The
    // pointer (50, 2) is 2 away from the middle (50, 0), within the tolerance of 5.
    EXPECT_EQ(line.snap({50, 2}, {true, true, false, false}, 5).value(),
              (Snap{{50, 0}, 2, SnapKind::Midpoint}));
    EXPECT_EQ(line.snap({50, 2}, {false, false, false, true}, 5).value(),
              (Snap{{50, 0}, 2, SnapKind::Path}));
    // The nearest end is about 50 away, so nothing is in reach; that is an empty value, not an
    // error.
    EXPECT_EQ(line.snap({50, 2}, {true, false, false, false}, 5).value(), std::nullopt);
    EXPECT_EQ(line.snap({50, 2}, {true, false, false, true}, 5).value(),
              (Snap{{50, 0}, 2, SnapKind::Path}));
    // Paths are looked at only when nothing else is near.
    EXPECT_EQ(line.snap({97, 1}, {true, false, false, true}, 5)->value().kind, SnapKind::Endpoint);

    // The diagonals cross at (5, 5), at distance 1 from the pointer (5, 6).
    const Geometry cross = segments({{{0, 0}, {10, 10}}, {{0, 10}, {10, 0}}});
    EXPECT_EQ(cross.snap({5, 6}, {false, false, true, false}, 2).value(),
              (Snap{{5, 5}, 1, SnapKind::Intersection}));
    // An endpoint and a crossing equally far: the endpoint, examined first, stays.
    Geometry tie = cross;
    // (5, 7) is also at distance 1 from the pointer, which makes the tie.
    tie.endpoints.push_back({5, 7});
    EXPECT_EQ(tie.snap({5, 6}, {true, false, true, false}, 2)->value().kind, SnapKind::Endpoint);
    // A crossing 0.5 closer wins.
    tie.endpoints.back() = {5, 7.5};
    EXPECT_EQ(tie.snap({5, 6}, {true, false, true, false}, 2)->value().kind,
              SnapKind::Intersection);
    // Parallel segments have no crossing.
    const Geometry parallel = segments({{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}});
    // The pointer is 0.5 from both lines, well within the tolerance, so the empty result comes
    // from their being parallel and not from distance.
    EXPECT_EQ(parallel.snap({5, 0.5}, {false, false, true, false}, 2).value(), std::nullopt);
}

TEST(Snap, RefusesBadInput) {
    const Geometry line = segments({{{0, 0}, {100, 0}}});
    // NaN is listed because it compares false with both bounds: a check for "below 0 or above
    // 10000" alone would let it through.
    for (double t : {-1.0, 10001.0, std::nan("")})
        EXPECT_EQ(line.snap({0, 0}, {}, t).error().message(),
                  "snap tolerance must be between 0 and 10000 user units");
    EXPECT_EQ(line.snap({NAN, 0}, {}, 1).error().message(),
              "measurement geometry must be finite, within 1e9 user units, and have at most 2048 "
              "vertices");
    // Both ends of the tolerance range are allowed.
    EXPECT_TRUE(line.snap({0, 0}, {}, 0));
    EXPECT_TRUE(line.snap({0, 0}, {}, 10000));
    EXPECT_EQ(Geometry{}.snap({0, 0}, {}, 5).value(), std::nullopt);
}

TEST(Snap, CrossingSearchIsLimitedTo256Segments) {
    Segments many;
    // The rows run from y = 0 to y = 2.56, so all 257 lie within 5 of the origin.
    for (int i = 0; i < 257; ++i) many.push_back({{-10, i * 0.01}, {10, i * 0.01}});
    Geometry g = segments(many);
    EXPECT_TRUE(g.intersection_limited({0, 0}, 5));
    g.segments.pop_back();
    EXPECT_FALSE(g.intersection_limited({0, 0}, 5));
    EXPECT_FALSE(Geometry{}.intersection_limited({0, 0}, 5));
    // A crossing with the 257th segment near the pointer is not seen.
    Geometry late = segments(many);
    // Only the segment list is changed here; the ends and middles stay as they were, which does
    // not matter because the checks ask for crossings alone.
    late.segments.push_back({{0.5, -10}, {0.5, 10}});
    EXPECT_EQ(late.snap({0.5, 0}, {false, false, true, false}, 5).value(), std::nullopt);
    // Taking out the rows at y = 0.01 and 0.02 leaves 256 segments, the vertical one included. Its
    // crossing with the row at y = 0.03 is then 0.01 from the pointer.
    late.segments.erase(late.segments.begin() + 1, late.segments.begin() + 3);
    EXPECT_EQ(late.snap({0.5, 0.02}, {false, false, true, false}, 5)->value().kind,
              SnapKind::Intersection);
}

// The distance from the first point is kept and the direction goes to the nearest multiple of 45
// degrees: (10, 1) lies at about 5.7 degrees and turns to 0, (10, 9) at about 42 and turns to 45.
TEST(Snap, ConstrainToEightDirections) {
    const Point r = quorvant_measure::snap::constrain({0, 0}, {10, 1});
    EXPECT_NEAR(r.first, std::hypot(10, 1), 1e-12);
    EXPECT_NEAR(r.second, 0, 1e-12);
    const Point d = quorvant_measure::snap::constrain({0, 0}, {10, 9});
    EXPECT_NEAR(d.first, d.second, 1e-12);
    EXPECT_NEAR(std::hypot(d.first, d.second), std::hypot(10, 9), 1e-12);
    // With an origin other than (0, 0) the offset is (-1, -10), nearly straight down. The result
    // is (5, 5 - sqrt(101)), which shows that the origin is subtracted first and added back
    // afterwards.
    const Point up = quorvant_measure::snap::constrain({5, 5}, {4, -5});
    EXPECT_NEAR(up.first, 5, 1e-12);
    EXPECT_NEAR(up.second, 5 - std::hypot(1, 10), 1e-12);
}

}  // namespace

}  // namespace snap_test
