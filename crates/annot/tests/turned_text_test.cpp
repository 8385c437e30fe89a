// Text drawn by line captions and callouts on pages shown turned (/Rotate): it reads left to
// right on the page as MuPDF draws it, whichever way the line was drawn.

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"

#include "support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace turned_text_test {

namespace {

using namespace annot_test;
namespace create = quorvant_annot::create;
namespace draw = quorvant_annot::draw;
namespace lookup = quorvant_annot::lookup;
namespace shape = quorvant_annot::shape;
namespace tk = quorvant_testkit;
using quorvant_annot::LineEnding;
using quorvant_annot::NewAnnotation;
using Point = std::pair<double, double>;

// One page whose MediaBox stays 612 by 792 for every rotation, since user_of has those two numbers
// built in. At 90 and 270 the page is shown 792 wide and 612 high.
Doc turned_page(int rotation) {
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                  std::to_string(rotation) + " >> endobj");
}

// A point of the page as shown (top-left origin, points) in user space.
Point user_of(int rotation, Point shown) {
    const auto [x, y] = shown;
    // The rotation is clockwise, so at 90 the user-space origin is shown at the top left and the
    // axes trade places. The shown point (100, 300) becomes (100, 492) at 0, (300, 100) at 90,
    // (512, 300) at 180 and (312, 692) at 270.
    switch (rotation) {
    case 90:
        return {y, x};
    case 180:
        return {612 - x, y};
    case 270:
        return {612 - y, 792 - x};
    default:
        return {x, 792 - y};
    }
}

// One line of text as MuPDF reports it, not the annotation shape::Line. Everything starts at zero,
// so a default Line fails both the direction and the box checks.
struct Line {
    std::string text;
    double dx = 0, dy = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // top-left origin
};

// The lines of MuPDF's structured text of page 1, with their direction as drawn.
std::vector<Line> mupdf_lines(const std::string& pdf) {
    const auto xml = tk::run_tool({"mutool", "draw", "-q", "-F", "stext", "-o", "-", pdf, "1"});
    std::vector<Line> out;
    std::size_t at = 0;
    // Each pass cuts out one line element and goes on from its closing tag. Output without such
    // elements gives an empty list, and an unclosed element ends the scan.
    while ((at = xml.out.find("<line ", at)) != std::string::npos) {
        const std::size_t end = xml.out.find("</line>", at);
        if (end == std::string::npos) break;
        const std::string line = xml.out.substr(at, end - at);
        Line l;
        // The line's own tag comes first in the cut text, so the first dir and bbox found are the
        // line's and not those of an element inside it.
        if (const std::size_t d = line.find("dir=\""); d != std::string::npos)
            std::sscanf(line.c_str() + d + 5, "%lf %lf", &l.dx, &l.dy);
        if (const std::size_t b = line.find("bbox=\""); b != std::string::npos)
            std::sscanf(line.c_str() + b + 6, "%lf %lf %lf %lf", &l.x0, &l.y0, &l.x1, &l.y1);
        // The text is put together from the c attribute of each character. Values are taken as
        // written in the XML, so an escaped character such as an ampersand would stay escaped.
        for (std::size_t c = line.find(" c=\""); c != std::string::npos;
             c = line.find(" c=\"", c + 1)) {
            const std::size_t q = line.find('"', c + 4);
            l.text += line.substr(c + 4, q - c - 4);
        }
        out.push_back(std::move(l));
        at = end;
    }
    return out;
}

// Writes the document into the caller's directory, which must live until the path has been read. A
// failed write is recorded without stopping, because ASSERT macros can't be used in a function
// that returns a value; the file is then empty.
std::string saved(const Doc& doc, const tk::TempDir& dir) {
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes.has_value());
    const std::string path = dir.file("turned.pdf");
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return path;
}

// The line of the text, which must read left to right; an empty line when there is none.
Line expect_reads_left_to_right(const std::string& pdf, const std::string& text) {
    const auto lines = mupdf_lines(pdf);
    // The whole line has to match, so a text that MuPDF breaks into two lines counts as not found.
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const Line& l) { return l.text == text; });
    EXPECT_NE(found, lines.end()) << "no line reads \"" << text << "\"";
    // EXPECT_NE lets the function run on, so this return keeps the end iterator from being
    // dereferenced below.
    if (found == lines.end()) return {};
    // The direction (1, 0) points right on the page as shown. Upside-down text would give (-1, 0),
    // and text running up or down the page a dx of 0.
    EXPECT_NEAR(found->dx, 1, 1e-6);
    EXPECT_NEAR(found->dy, 0, 1e-6);
    return *found;
}

TEST(TurnedPages, LineCaptionsReadLeftToRightWhicheverWayTheLineRuns) {
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool is not installed";
    for (const int rotation : {0, 90, 180, 270}) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(rotation);
            SCOPED_TRACE(backwards ? "drawn right to left" : "drawn left to right");
            Doc doc = turned_page(rotation);
            Point from = user_of(rotation, {100, 300});
            Point to = user_of(rotation, {400, 300});
            // Swapping the ends reverses the line but leaves it in the same place, so text that
            // merely followed the line's direction would come out upside down in one of the two
            // runs.
            if (backwards) std::swap(from, to);
            NewAnnotation a;
            a.shape = shape::Line{LineEnding::None, LineEnding::None, from, to};
            a.contents = "Wall";
            ASSERT_TRUE(create::add_annotation(doc, a, {}));
            const ObjRef ref = *lookup::annots(doc, lookup::page_refs(doc)->at(0)).at(0).as_ref();
            // Cap asks for the contents to be shown as a caption on the line. It is set after the
            // annotation is created, so the appearance has to be drawn again afterwards to take it
            // into account.
            ASSERT_TRUE(doc.update_dict(ref.num, ref.generation,
                                        [](Dict& d) { d.set("Cap", Object::boolean(true)); }));
            ASSERT_TRUE(draw::set_appearance(doc, ref));
            tk::TempDir dir;
            expect_reads_left_to_right(saved(doc, dir), "Wall");
        }
    }
}

TEST(TurnedPages, CalloutTextReadsLeftToRightAndStaysInItsBox) {
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool is not installed";
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        Doc doc = turned_page(rotation);
        // The box from (200, 100) to (400, 160) on the page as shown, the tip below-left.
        const Point a = user_of(rotation, {200, 100});
        const Point b = user_of(rotation, {400, 160});
        NewAnnotation n;
        // Turning can exchange the corners, so min and max put the rectangle back in order. At 0
        // the corners are (200, 692) and (400, 632), giving 200, 632, 400, 692; at 90 they give
        // 100, 200, 160, 400.
        n.shape = shape::Callout{LineEnding::OpenArrow,
                                 {std::min(a.first, b.first), std::min(a.second, b.second),
                                  std::max(a.first, b.first), std::max(a.second, b.second)},
                                 user_of(rotation, {150, 200}),
                                 user_of(rotation, {100, 250}),
                                 14};
        n.contents = "Check this";
        ASSERT_TRUE(create::add_annotation(doc, n, {}));
        tk::TempDir dir;
        const std::string pdf = saved(doc, dir);
        // The text lies inside the box as shown.
        const Line l = expect_reads_left_to_right(pdf, "Check this");
        const double x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
        // The box measured by MuPDF may pass the callout's box by one point on each side. Both are
        // in shown coordinates, so the same limits hold for every rotation.
        EXPECT_GE(x0, 199);
        EXPECT_LE(x1, 401);
        EXPECT_GE(y0, 99);
        EXPECT_LE(y1, 161);
    }
}

} // namespace

}  // namespace turned_text_test
