// The boxes and lines read out of page content.

#include "quorvant_forms/detect.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace page_shapes_test {

namespace {

namespace detect = quorvant_forms::detect;
using detect::Rect;
using detect::Shapes;

Shapes of(const std::string& content) {
    return detect::content_shapes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

using Rects = std::vector<Rect>;

TEST(PageShapes, ContentSnippets) {
    struct Row {
        std::string content;
        Rects boxes, lines;
    };
    const std::vector<Row> rows = {
        {"0 0 100 20 re f", {{0, 0, 100, 20}}, {}},
        {"0 0 100 20 re S", {{0, 0, 100, 20}}, {}},
        {"0 0 100 20 re W n", {}, {}},
        {"0 0 100 0.5 re f", {}, {{0, 0.25, 100, 0.25}}},
        {"100 20 -100 -20 re f", {{0, 0, 100, 20}}, {}},
        {"q 2 0 0 2 10 10 cm 0 0 5 5 re f Q 0 0 1 1 re f", {{10, 10, 20, 20}, {0, 0, 1, 1}}, {}},
        // A Q without its q keeps the matrix.
        {"Q 2 0 0 2 0 0 cm Q 0 0 5 5 re f", {{0, 0, 10, 10}}, {}},
        // Squares of m, l and h; of four l back to the start; open: only horizontal edges.
        {"10 10 m 30 10 l 30 30 l 10 30 l h S", {{10, 10, 30, 30}}, {}},
        {"10 10 m 30 10 l 30 30 l 10 30 l 10 10 l S", {{10, 10, 30, 30}}, {}},
        {"10 10 m 30 10 l 30 30 l 10 30 l S", {}, {{10, 10, 30, 10}, {10, 30, 30, 30}}},
        // The same open outline filled is a box.
        {"10 10 m 30 10 l 30 30 l 10 30 l f", {{10, 10, 30, 30}}, {}},
        // An extra vertex on an edge is thinned away; a square turned 45 degrees is nothing.
        {"10 10 m 20 10 l 30 10 l 30 30 l 10 30 l h f", {{10, 10, 30, 30}}, {}},
        {"20 0 m 40 20 l 20 40 l 0 20 l h f", {}, {}},
        // Near-horizontal strokes: within half a point, longer than one point.
        {"10 100 m 200 100.4 l S", {}, {{10, 100, 200, 100}}},
        {"10 100 m 200 100.5 l S", {}, {}},
        {"10 100 m 11 100 l S", {}, {}},
        {"200 100 m 10 100 l S", {}, {{10, 100, 200, 100}}},
        // A curve makes the path irregular; its straight horizontal piece still counts.
        {"0 0 m 50 0 l 60 10 70 20 50 30 c 0 30 l h f", {}, {{0, 0, 50, 0}, {0, 30, 50, 30}}},
        // Unpainted, or ended by n: nothing.
        {"0 0 100 20 re", {}, {}},
        {"10 10 m 200 10 l n S", {}, {}},
        // A line without a current point, and operands that are not numbers, are ignored.
        {"100 100 l S /a 0 m 10 0 l S 0 0 (x) 20 re f", {}, {}},
        // A line drawn after closing (from the start point h went back to) makes the path
        // irregular: no box, the runs stay.
        {"10 10 m 30 10 l 30 30 l 10 30 l h 40 10 l S", {}, {{10, 10, 30, 10}, {10, 30, 30, 30}, {10, 10, 40, 10}}},
    };
    for (const auto& row : rows) {
        const Shapes s = of(row.content);
        EXPECT_EQ(s.boxes, row.boxes) << row.content;
        EXPECT_EQ(s.lines, row.lines) << row.content;
    }
}

TEST(PageShapes, ShapeListsStopAtTheirLimit) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content += "0 0 10 10 re 0 20 m 100 20 l ";
    content += "S";
    const Shapes s = of(content);
    EXPECT_EQ(s.boxes.size(), detect::kMostShapes);
    EXPECT_EQ(s.lines.size(), detect::kMostShapes);
}

std::string page_doc(const std::string& page_entries, const std::string& more) {
    return "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] " + page_entries + " >> endobj\n" + more;
}

std::string stream(int num, const std::string& dict, const std::string& data) {
    return std::to_string(num) + " 0 obj << " + dict + " /Length " + std::to_string(data.size()) + " >> stream\n" + data +
           "\nendstream endobj\n";
}

TEST(PageShapes, ContentOfAPage) {
    // Two streams are read as one (the path goes on across the join); the underline inside the
    // form XObject is not seen; a page past the end gives nothing.
    const auto doc = form_fixture::doc_of(page_doc(
        "/Contents [4 0 R 6 0 R 5 0 R] /Resources << /XObject << /X1 7 0 R >> >>",
        stream(4, "", "10 10 m 30 10 l") + stream(5, "", "30 30 l 10 30 l h f /X1 Do") + "6 0 obj 12 endobj\n" +
            stream(7, "/Type /XObject /Subtype /Form /BBox [0 0 300 300]", "0 50 m 200 50 l S")));
    const Shapes s = detect::page_shapes(doc, 0);
    EXPECT_EQ(s.boxes, (Rects{{10, 10, 30, 30}}));
    EXPECT_TRUE(s.lines.empty());
    EXPECT_EQ(detect::page_shapes(doc, 1), Shapes{});

    // A stream that does not decode counts as a piece and gives no bytes; a single stream.
    const auto broken = form_fixture::doc_of(page_doc("/Contents [4 0 R 5 0 R]",
                                                      stream(4, "/Filter /FlateDecode", "not deflate") +
                                                          stream(5, "", "0 0 100 20 re f")));
    EXPECT_EQ(detect::page_shapes(broken, 0).boxes, (Rects{{0, 0, 100, 20}}));
    const auto single = form_fixture::doc_of(page_doc("/Contents 4 0 R", stream(4, "", "0 0 100 0.5 re f")));
    EXPECT_EQ(detect::page_shapes(single, 0).lines, (Rects{{0, 0.25, 100, 0.25}}));
    const auto none = form_fixture::doc_of(page_doc("", ""));
    EXPECT_EQ(detect::page_shapes(none, 0), Shapes{});
}

} // namespace

}  // namespace page_shapes_test
