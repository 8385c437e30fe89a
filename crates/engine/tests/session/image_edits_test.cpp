// Image edits through the session with the real editing library: each kind of change on a real
// page, saved, checked by qpdf, read back, and undone to the bytes as opened.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/images.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace image_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace img = quorvant_edit::images;
using img::Matrix;
using img::Rect;
using Doc = quorvant_cos::document::Document;

doc_state::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Reads the images of the first page from the bytes, without the session. A failure is recorded
// and gives an empty list, so callers assert the count before they index.
std::vector<img::PageImage> listed(const doc_state::Bytes& bytes) {
    auto doc = Doc::open_as(bytes, {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    if (!doc) return {};
    auto images = img::page_images(*doc, 0);
    EXPECT_TRUE(images.has_value()) << (images ? "" : images.error().message());
    return images ? *images : std::vector<img::PageImage>{};
}

// Within 0.01 and not exact, because the numbers have been through the decimal text of a saved
// page.
void expect_near(const Matrix& got, const Matrix& want, const std::string& what) {
    const double g[] = {got.a, got.b, got.c, got.d, got.e, got.f};
    const double w[] = {want.a, want.b, want.c, want.d, want.e, want.f};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(g[i], w[i], 0.01) << what << " element " << i;
}

// The kinds as the test below uses them: 0 places in a rectangle, 1 turns by quarters, 2 by
// degrees, 3 flips, 4 crops, 5 replaces, 6 deletes.
doc_state::ImageEdit change(std::uint8_t kind) {
    doc_state::ImageEdit e;
    e.kind = kind;
    return e;
}

// The edit carries its rectangle as four 64-bit words. bit_cast keeps the exact bits of each
// double; a numeric conversion would drop the fraction.
std::array<std::uint64_t, 4> words(double a, double b, double c, double d) {
    return {std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b),
            std::bit_cast<std::uint64_t>(c), std::bit_cast<std::uint64_t>(d)};
}

}  // namespace

// Each edit is made on the first of two drawings, in a session of its own, and the expected matrix
// is computed from the one read before the edit. The second drawing must stay put.
TEST(ImageEdits, EveryKindSavesChecksReadsBackAndUndoes) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("convert")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    ASSERT_EQ(tk::run_tool({"convert", "-size", "30x20", "xc:green", dir.file("new.png")}).exit_code, 0);
    const auto original =
        bytes_of(tk::read_file((tk::corpus_dir() / "qpdf/encrypted-with-images.pdf").string()));
    const auto before = listed(original);
    ASSERT_EQ(before.size(), 2u);
    const img::PageImage& first = before[0];  // 28.5 96 250.5 336, unclipped
    // The part that shows: the clip if there is one, otherwise the whole bounds. Turns and flips
    // pivot on its centre, here (139.5, 216).
    const Rect box = first.visible.value_or(first.bounds);

    struct Case {
        std::string name;
        doc_state::ImageEdit edit;
        // What the first drawing's matrix becomes (none: checked apart).
        std::optional<Matrix> placed;
    };
    std::vector<Case> cases;
    {
        auto e = change(0);
        e.words = words(100, 100, 200, 300);  // given from two opposite corners
        // Scale first, then shift. The width 250.5 - 28.5 = 222 goes to 100, so sx is about
        // 0.4505, and the height 240 goes to 200, so sy is about 0.8333. The shifts are then about
        // 87.16 and 20, which take the corner (28.5, 96) to (100, 100) and (250.5, 336) to (200,
        // 300).
        const double sx = 100 / (first.bounds.x1 - first.bounds.x0);
        const double sy = 200 / (first.bounds.y1 - first.bounds.y0);
        cases.push_back({"move", e,
                         first.matrix.then({sx, 0, 0, sy, 100 - sx * first.bounds.x0,
                                            100 - sy * first.bounds.y0})});
    }
    {
        auto e = change(1);
        e.step = 5;  // five quarter turns are one
        cases.push_back({"quarter turn", e, first.matrix.then(img::turn_about_centre(box, 1, false, false))});
    }
    {
        auto e = change(2);
        e.angle = 30;
        cases.push_back({"30 degrees", e, first.matrix.then(*img::turn_by_degrees(box, 30))});
    }
    {
        auto e = change(3);
        e.axis = 1;
        cases.push_back({"flip left to right", e, first.matrix.then(img::turn_about_centre(box, 0, true, false))});
        e.axis = 0;
        cases.push_back({"flip top to bottom", e, first.matrix.then(img::turn_about_centre(box, 0, false, true))});
    }
    {
        auto e = change(4);
        // Cropping changes the clip and not the matrix. This box lies inside the image, so it
        // should come back unchanged as the visible part.
        e.words = words(50, 120, 200, 300);
        cases.push_back({"crop", e, first.matrix});
    }
    {
        auto e = change(5);
        e.image = bytes_of(tk::read_file(dir.file("new.png")));
        e.extra = {'n', 'e', 'w', '.', 'p', 'n', 'g'};
        // The new picture is 30 by 20 pixels, but an image fills the unit square that its matrix
        // maps, so it takes the old place and size.
        cases.push_back({"replace", e, first.matrix});
    }
    // There is no matrix to expect here, so the loop must test for kind 6 before it dereferences
    // placed.
    cases.push_back({"delete", change(6), std::nullopt});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        auto id = session.open("in.pdf", {}, original, std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        auto applied = session.apply(*id, edit::EditImage{c.edit, 0, 0});
        ASSERT_TRUE(applied) << applied.error().message();
        auto saved = session.save_bytes(*id);
        ASSERT_TRUE(saved) << saved.error().message();
        const auto path = dir.file("out.pdf");
        tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);

        const auto after = listed(*saved);
        if (c.edit.kind == 6) {
            ASSERT_EQ(after.size(), 1u);
            EXPECT_EQ(after[0].xobject, before[1].xobject);
        } else {
            ASSERT_EQ(after.size(), 2u);
            expect_near(after[0].matrix, *c.placed, c.name);
            // The other drawing is where it was.
            expect_near(after[1].matrix, before[1].matrix, c.name + " (other)");
        }
        if (c.edit.kind == 4) {
            ASSERT_TRUE(after[0].visible.has_value());
            EXPECT_NEAR(after[0].visible->x0, 50, 0.01);
            EXPECT_NEAR(after[0].visible->y0, 120, 0.01);
            EXPECT_NEAR(after[0].visible->x1, 200, 0.01);
            EXPECT_NEAR(after[0].visible->y1, 300, 0.01);
        }
        if (c.edit.kind == 5) {
            EXPECT_NE(after[0].xobject, first.xobject);
            EXPECT_EQ(after[0].width, 30u);
            EXPECT_EQ(after[0].height, 20u);
        }

        // Undone, the document saves as the file it was opened from.
        ASSERT_TRUE(session.undo(*id));
        auto back = session.save_bytes(*id);
        ASSERT_TRUE(back);
        // Compared without removing a modification date: with the edit undone, the save gives back
        // the opened bytes themselves.
        EXPECT_TRUE(**back == *original);
    }
}

TEST(ImageEdits, RefusalsChangeNothing) {
    QV_REQUIRE_CORPUS();
    const auto original =
        bytes_of(tk::read_file((tk::corpus_dir() / "qpdf/encrypted-with-images.pdf").string()));
    // One session serves the three cases: a refused edit must leave nothing behind, and the save
    // at the end checks that for all of them together.
    Session session;
    auto id = session.open("in.pdf", {}, original, std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    auto turn = change(2);
    turn.angle = std::nan("");
    struct Case {
        doc_state::ImageEdit edit;
        // Counted from 0, while the messages count from 1: index 2 on a page with two images is
        // reported as image 3.
        std::uint64_t image;
        std::string message;
    } cases[] = {
        {turn, 0, "the rotation angle must be a finite number"},
        {change(6), 2, "page 1 has no image 3"},
        {change(9), 0, "unknown image change"},
    };
    for (const Case& c : cases) {
        auto applied = session.apply(*id, edit::EditImage{c.edit, 0, c.image});
        ASSERT_FALSE(applied);
        EXPECT_EQ(applied.error().message(), c.message);
    }
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(**saved == *original);
}

}  // namespace image_edits_test
