// Turning, cropping, replacing and deleting images on small pages: which operators change.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "quorvant_edit/images.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "support.hpp"

namespace change_test {

namespace {

using namespace edit_test;
namespace img = quorvant_edit::images;
namespace lines = quorvant_edit::text::lines;
using quorvant_content::Matrix;
using quorvant_content::Rect;

// Runs image edits on small generated pages and compares the operators, placements and error
// messages that result. A test builds a page from a short content string, applies an edit, then
// reads the page back both as normalised text and as a list of images, so a change must be right
// in its written form and in its effect. Images are addressed by their position in drawing order,
// and edits that are refused must leave the content as it was. The last test runs the same
// operations through the service interface.
Dict image_dict() {
    Dict d;
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object(2));
    d.set("Height", Object(2));
    return d;
}

// /Im0 is object 4, /Fm0 object 5 and the content object 6 (several streams when `more`).
Doc page_drawing(const std::string& content, std::vector<std::string> more = {}) {
    // The resources name objects 4 and 5 before they exist, so the streams below must be added in
    // this order: image, form, then content. Another object added in between would make the names
    // point at the wrong thing.
    Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R /Fm0 5 0 R >> /ExtGState << /GS0 << >> >> >>");
    add_stream(doc, "\x10\x20\x30\x40", image_dict());
    Dict form;
    form.set("Subtype", Object::name("Form"));
    form.set("BBox", Object(Array{Object(0), Object(0), Object(10), Object(10)}));
    add_stream(doc, "0 0 10 10 re f", std::move(form));
    std::vector<ObjRef> refs{add_stream(doc, content)};
    for (const auto& m : more) refs.push_back(add_stream(doc, m));
    set_contents(doc, refs);
    return doc;
}

// The page's content streams, each followed by "|", with white space runs written as one space
// and numbers rounded to six significant digits: the operators, not their layout.
std::string content_of(const Doc& doc) {
    auto page = lines::page_dict(doc, 0);
    auto streams = lines::content_streams(doc, *page);
    std::string out;
    for (const auto& s : *streams) {
        std::istringstream in(std::string(s.bytes.begin(), s.bytes.end()));
        std::string token, text;
        while (in >> token) {
            // A token counts as a number only if strtod consumes all of it, so operators such as
            // re or cm pass through as they are.
            char* end = nullptr;
            const double v = std::strtod(token.c_str(), &end);
            if (end && *end == 0 && !token.empty() && token[0] != '/') {
                char buf[32];
                // Values under 1e-9 are written as 0, which hides rounding residue and the sign of
                // a negative zero. The expected strings can then say "0" wherever a turn leaves
                // something like 6e-17.
                std::snprintf(buf, sizeof buf, "%.6g", std::fabs(v) < 1e-9 ? 0.0 : v);
                token = buf;
            }
            text += (text.empty() ? "" : " ") + token;
        }
        out += text + "|";
    }
    return out;
}

// The raw bytes of the page's content streams.
std::string raw_content(const Doc& doc) {
    // Unlike content_of this keeps layout and number spelling, so it can show that bytes outside
    // an edit were left alone.
    auto streams = lines::content_streams(doc, *lines::page_dict(doc, 0));
    std::string out;
    for (const auto& s : *streams) out += std::string(s.bytes.begin(), s.bytes.end()) + "|";
    return out;
}

// Returns the image at the given position, the first by default. It does not check that the page
// holds just one.
img::PageImage only(const Doc& doc, std::size_t index = 0) {
    auto r = img::page_images(doc, 0);
    EXPECT_TRUE(r) << r.error().message();
    EXPECT_LT(index, r->size());
    return (*r)[index];
}

std::string change(Doc& doc, const img::ImageChange& c, std::uint64_t index = 0) {
    // An empty string stands for success, so one EXPECT_EQ can check either an accepted edit or
    // the exact wording of a refusal.
    auto r = img::change_image(doc, 0, index, c);
    return r ? "" : r.error().message();
}

void expect_near(const Matrix& a, const Matrix& b) {
    SCOPED_TRACE(::testing::Message() << a.a << " " << a.b << " " << a.c << " " << a.d << " " << a.e << " " << a.f);
    EXPECT_NEAR(a.a, b.a, 1e-9);
    EXPECT_NEAR(a.b, b.b, 1e-9);
    EXPECT_NEAR(a.c, b.c, 1e-9);
    EXPECT_NEAR(a.d, b.d, 1e-9);
    EXPECT_NEAR(a.e, b.e, 1e-9);
    EXPECT_NEAR(a.f, b.f, 1e-9);
}

// A clockwise quarter turn about the centre (60, 45) of the box that the usual 100 by 50 placement
// covers. As a matrix it is 0 -1 1 0 15 105, which sends the image's origin (10, 20) to (35, 95).
const Matrix kTurn = img::turn_about_centre({10, 20, 110, 70}, 1, false, false);

}  // namespace

TEST(ChangeImage, TurnsMergeIntoTheWrittenPlacement) {
    struct Case {
        const char* content;
        const char* after;
    } cases[] = {
        // The image's own cm right around the Do takes the turn.
        {"q 100 0 0 50 10 20 cm /Im0 Do Q", "q 0 -100 50 0 35 95 cm /Im0 Do Q|"},
        // An operator between cm and Do: the Do is wrapped.
        {"q 100 0 0 50 10 20 cm /GS0 gs /Im0 Do Q",
         "q 100 0 0 50 10 20 cm /GS0 gs q 0 -2 0.5 0 0.25 1.5 cm /Im0 Do Q Q|"},
    };
    // In the second case the turn has to be written in the image's own unit space, because the
    // outer cm still applies after it. There 0.25 1.5 maps through 100 0 0 50 10 20 to 35 95, the
    // same corner that the first case writes directly.
    for (const Case& c : cases) {
        Doc doc = page_drawing(c.content);
        const Matrix before = only(doc).matrix;
        EXPECT_EQ(change(doc, img::Transform{kTurn}), "") << c.content;
        EXPECT_EQ(content_of(doc), c.after) << c.content;
        // The order matters: the old placement is applied first and the turn follows in page
        // space.
        expect_near(only(doc).matrix, before.then(kTurn));
    }
}

TEST(ChangeImage, FourTurnsOfABareDoRewriteOneCm) {
    Doc doc = page_drawing("0 0 m 5 5 l S 100 0 0 50 10 20 cm /Im0 Do 1 0 0 RG", {"0 g"});
    const Matrix before = only(doc).matrix;
    const ObjRef second = content_refs(doc)[1];
    for (int i = 0; i < 4; ++i) {
        const auto im = only(doc);
        // The bounds are read again for each turn, since a quarter turn swaps width and height: 10
        // 20 110 70 becomes 35 -5 85 95. The centre stays at (60, 45), so four turns lead back to
        // the start.
        const Rect r = im.bounds;
        EXPECT_EQ(change(doc, img::Transform{img::turn_about_centre(r, 1, false, false)}), "");
        if (i == 0) {
            // The first turn adds a q ... Q around the Do, which keeps the new cm away from the
            // operators that follow. Later turns find that cm directly before the Do and merge
            // into it.
            EXPECT_EQ(content_of(doc), "0 0 m 5 5 l S 100 0 0 50 10 20 cm q 0 -2 0.5 0 0.25 1.5 cm /Im0 Do Q 1 0 0 RG|0 g|");
        }
    }
    const std::string text = content_of(doc);
    std::size_t cms = 0;
    for (auto at = text.find(" cm"); at != std::string::npos; at = text.find(" cm", at + 1)) ++cms;
    // One cm is the page's own and one belongs to the wrapper. Nesting a new wrapper at each turn
    // would give five.
    EXPECT_EQ(cms, 2u) << text;
    expect_near(only(doc).matrix, before);
    // The bytes before the wrapper are as they were.
    EXPECT_TRUE(raw_content(doc).starts_with("0 0 m 5 5 l S 100 0 0 50 10 20 cm ")) << raw_content(doc);
    // The stream without the Do keeps its object.
    EXPECT_EQ(content_refs(doc)[1], second);
}

TEST(ChangeImage, CroppedImageTurnsWithItsCrop) {
    Doc doc = page_drawing("q 100 0 0 50 10 20 cm /Im0 Do Q");
    // The box is sorted to 20 30 60 45 and then expressed in the image's unit square: (20 - 10) /
    // 100 = 0.1, (30 - 20) / 50 = 0.2, (60 - 10) / 100 = 0.5 and (45 - 20) / 50 = 0.5.
    EXPECT_EQ(change(doc, img::Crop{{60, 45, 20, 30}}), "");  // corners in any order
    EXPECT_EQ(content_of(doc),
              "q 100 0 0 50 10 20 cm q 0.1 0.2 m 0.5 0.2 l 0.5 0.5 l 0.1 0.5 l h W n /Im0 Do Q Q|");
    const auto cropped = only(doc);
    ASSERT_EQ(cropped.clips.size(), 1u);
    EXPECT_EQ(cropped.visible, (Rect{20, 30, 60, 45}));
    // Cropping again replaces the seven clip operators.
    EXPECT_EQ(change(doc, img::Crop{{10, 20, 110, 45}}), "");
    EXPECT_EQ(content_of(doc),
              "q 100 0 0 50 10 20 cm q 0 0 m 1 0 l 1 0.5 l 0 0.5 l h W n /Im0 Do Q Q|");
    // A turn is merged into the image's own cm, so the crop turns with it.
    const Matrix t = img::turn_about_centre({10, 20, 110, 70}, 2, false, false);
    EXPECT_EQ(change(doc, img::Transform{t}), "");
    EXPECT_EQ(content_of(doc),
              "q -100 0 0 -50 110 70 cm q 0 0 m 1 0 l 1 0.5 l 0 0.5 l h W n /Im0 Do Q Q|");
    // The crop kept the lower half of the image, y from 20 to 45. After the half turn that part
    // lies in the upper half, y from 45 to 70.
    EXPECT_EQ(only(doc).visible, (Rect{10, 45, 110, 70}));
}

TEST(ChangeImage, ReplaceAndDelete) {
    Doc doc = page_drawing("q 100 0 0 50 10 20 cm /Im0 Do Q q 1 0 0 1 0 0 cm /Fm0 Do Q");
    // Uses up object numbers until 57 has been handed out, so the object set next has a known
    // number and the new resource name, which is built from it, can be spelled out in the test.
    while (doc.allocate_num() < 57) {
    }
    doc.set(57, 0, Object(quorvant_cos::Stream::from_raw(image_dict(), bytes_of("abcd"))));
    EXPECT_EQ(change(doc, img::Replace{{57, 0}}), "");
    EXPECT_EQ(content_of(doc), "q 100 0 0 50 10 20 cm /QVImg57 Do Q q 1 0 0 1 0 0 cm /Fm0 Do Q|");
    const auto page = doc.get(3);
    const Object* res = page->as_dict()->get("Resources");
    ASSERT_TRUE(res && res->as_dict());
    EXPECT_EQ(res->as_dict()->get("XObject")->as_dict()->get("QVImg57")->as_ref(), (ObjRef{57, 0}));
    // The old name stays in the resources even though this drawing no longer uses it.
    EXPECT_EQ(res->as_dict()->get("XObject")->as_dict()->get("Im0")->as_ref(), (ObjRef{4, 0}));
    EXPECT_EQ(only(doc).xobject, (ObjRef{57, 0}));

    // Form artwork is refused for replacing, but can be deleted.
    EXPECT_EQ(change(doc, img::Replace{{57, 0}}, 1),
              "grouped Form artwork can be moved, resized, rotated, flipped or deleted; replacing "
              "it with a bitmap is not supported");
    EXPECT_EQ(change(doc, img::Delete{}, 1), "");
    // The later drawing is deleted first, so position 0 still means the same image. Deleting
    // removes just the Do; the q, cm and Q around it stay.
    EXPECT_EQ(change(doc, img::Delete{}, 0), "");
    EXPECT_EQ(content_of(doc), "q 100 0 0 50 10 20 cm Q q 1 0 0 1 0 0 cm Q|");
}

TEST(ChangeImage, ReplacingNeverTakesANameAnotherObjectHolds) {
    // /QVImg57 already names object 4 (as after a save that renumbered objects).
    Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R /QVImg57 4 0 R >> >>");
    add_stream(doc, "abcd", image_dict());
    set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Im0 Do Q q 9 0 0 9 50 0 cm /QVImg57 Do Q")});
    while (doc.allocate_num() < 57) {
    }
    doc.set(57, 0, Object(quorvant_cos::Stream::from_raw(image_dict(), bytes_of("wxyz"))));
    EXPECT_EQ(change(doc, img::Replace{{57, 0}}), "");
    // The name built from the number is taken by object 4, so the new entry gets the suffix _2.
    // Reusing the taken name would have changed the second drawing's picture as well.
    EXPECT_EQ(content_of(doc), "q 9 0 0 9 0 0 cm /QVImg57_2 Do Q q 9 0 0 9 50 0 cm /QVImg57 Do Q|");
    auto images = img::page_images(doc, 0);
    ASSERT_EQ(images->size(), 2u);
    EXPECT_EQ((*images)[0].xobject, (ObjRef{57, 0}));
    EXPECT_EQ((*images)[1].xobject, (ObjRef{4, 0}));  // the other drawing keeps its picture
}

TEST(ChangeImage, InheritedResourcesAreCopiedNotChanged) {
    Doc doc = open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /XObject << /Im0 4 0 R >> >> >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    add_stream(doc, "abcd", image_dict());
    set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Im0 Do Q")});
    const ObjRef fresh = doc.add(Object(quorvant_cos::Stream::from_raw(image_dict(), bytes_of("w"))));
    EXPECT_EQ(change(doc, img::Replace{fresh}), "");
    // The resources sit on the page tree node, where other pages could share them. The new name
    // must therefore appear only in a copy on the page itself, and that copy must still carry Im0
    // for content that uses it.
    const Object* inherited = doc.get(2)->as_dict()->get("Resources");
    EXPECT_FALSE(inherited->as_dict()->get("XObject")->as_dict()->get("QVImg" + std::to_string(fresh.num)));
    EXPECT_TRUE(doc.get(3)->as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict()->get("Im0"));
}

TEST(ChangeImage, Refusals) {
    struct Case {
        const char* content;
        img::ImageChange change;
        std::uint64_t index;
        const char* message;
    } cases[] = {
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", img::Delete{}, 4, "page 1 has no image 5"},
        {"BT q 9 0 0 9 0 0 cm /Im0 Do Q ET", img::Transform{kTurn}, 0,
         "an image inside a text object cannot be transformed"},
        {"BT q 9 0 0 9 0 0 cm /Im0 Do Q ET", img::Crop{{0, 0, 5, 5}}, 0,
         "an image inside a text object cannot be transformed"},
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", img::Transform{{1, 0, 0, 1, INFINITY, 0}}, 0,
         "the image transform must be finite and no larger than 1e12"},
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", img::Transform{{1e13, 0, 0, 1, 0, 0}}, 0,
         "the image transform must be finite and no larger than 1e12"},
        {"q 1e-7 0 0 1e-7 0 0 cm /Im0 Do Q", img::Transform{kTurn}, 0, "the image has no area"},
        {"q 1e-3 0 0 1e-3 0 0 cm /Im0 Do Q", img::Transform{{1e9, 0, 0, 1e9, 1e11, 0}}, 0,
         "the image transform is too large"},
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", img::Crop{{0, 0, 0.0000005, 5}}, 0, "the crop box has no area"},
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", img::Crop{{0, 0, NAN, 5}}, 0,
         "the crop box must be finite and no larger than 1e12"},
        {"q 1e-6 0 0 1e-6 0 0 cm /Im0 Do Q", img::Crop{{0, 0, 1e12, 1e12}}, 0,
         "the crop box is too large for the image's placement"},
    };
    for (const Case& c : cases) {
        Doc doc = page_drawing(c.content);
        const std::string before = content_of(doc);
        EXPECT_EQ(change(doc, c.change, c.index), c.message) << c.content;
        EXPECT_EQ(content_of(doc), before);
    }
    // Images inside a text object can still be deleted or replaced.
    Doc text = page_drawing("BT q 9 0 0 9 0 0 cm /Im0 Do Q ET");
    EXPECT_EQ(change(text, img::Delete{}), "");

    std::string deep;
    // The limit is 256 open saves around the Do: 257 are refused here, and the page below with
    // exactly 256 is turned.
    for (int i = 0; i < 257; ++i) deep += "q ";
    Doc nested = page_drawing(deep + "9 0 0 9 0 0 cm /Im0 Do");
    EXPECT_EQ(change(nested, img::Transform{kTurn}),
              "the image graphics state is too deeply nested to transform");
    std::string fine;
    for (int i = 0; i < 256; ++i) fine += "q ";
    Doc ok = page_drawing(fine + "9 0 0 9 0 0 cm /Im0 Do");
    EXPECT_EQ(change(ok, img::Transform{kTurn}), "");
}

TEST(ChangeImage, ADamagedStreamIsNotRewritten) {
    // A Flate stream cut short: what decodes is only a prefix of the page.
    Doc doc = page_drawing("");
    std::string page = "q 100 0 0 50 10 20 cm /Im0 Do Q\n";
    // The numbers vary (7919 1, then 5831 2) so that the stream does not pack down to almost
    // nothing. The image comes first, so it survives when the last quarter of the packed data is
    // cut off.
    for (int i = 0; i < 3000; ++i) page += std::to_string(i * 7919 % 10007) + " " + std::to_string(i) + " m\n";
    const auto packed = quorvant_cos::Stream::flate({}, bytes_of(page));
    std::vector<std::uint8_t> full(packed.data.view().begin(), packed.data.view().end());
    full.resize(full.size() * 3 / 4);
    Dict d;
    d.set("Filter", Object::name("FlateDecode"));
    const ObjRef cut = doc.add(Object(quorvant_cos::Stream::from_raw(std::move(d), full)));
    set_contents(doc, {cut});
    auto listed = img::page_images(doc, 0);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    // The image can still be listed from the decoded prefix, but rewriting the stream from that
    // prefix would drop the rest of the page for good. Both edits must fail and leave the original
    // object in place.
    EXPECT_NE(change(doc, img::Transform{kTurn}), "");
    EXPECT_NE(change(doc, img::Delete{}), "");
    EXPECT_EQ(content_refs(doc), (std::vector<ObjRef>{cut}));
}

TEST(TurnMatrices, QuarterTurnsFlipsAndDegrees) {
    const Rect r{0, 0, 100, 50};
    // Quarter turns count modulo four, so 5 equals 1 and -1 equals 3.
    expect_near(img::turn_about_centre(r, 5, false, false), img::turn_about_centre(r, 1, false, false));
    expect_near(img::turn_about_centre(r, -1, false, false), img::turn_about_centre(r, 3, false, false));
    // A quarter turn is clockwise on the page and keeps the centre.
    const Matrix q = img::turn_about_centre(r, 1, false, false);
    EXPECT_EQ(q, (Matrix{0, -1, 1, 0, 25, 75}));
    const Matrix flip = img::turn_about_centre(r, 0, true, false);
    EXPECT_EQ(flip, (Matrix{-1, 0, 0, 1, 100, 0}));
    EXPECT_EQ(img::turn_about_centre(r, 0, false, true), (Matrix{1, 0, 0, -1, 0, 50}));
    // Angles run clockwise like the quarter turns, and 450 is the same as 90. The comparison is
    // approximate because the sine and cosine of 90 degrees in radians are not exact in floating
    // point.
    expect_near(*img::turn_by_degrees(r, 90), q);
    expect_near(*img::turn_by_degrees(r, -90), img::turn_about_centre(r, 3, false, false));
    expect_near(*img::turn_by_degrees(r, 450), q);
    EXPECT_FALSE(img::turn_by_degrees(r, INFINITY));
    EXPECT_FALSE(img::turn_by_degrees(r, NAN));
}

TEST(TransformScope, CandidatesAndEnclosingCm) {
    auto ops_of = [](const std::string& s) {
        return quorvant_content::parse_pieces(bytes_of(s), {}).ops;
    };
    // The innermost clean q ... Q that sets the clip wins.
    auto ops = ops_of("q q 0 0 5 5 re W n q 9 0 0 9 0 0 cm /Im0 Do Q Q Q");
    auto scope = img::image_transform_scope(ops, 7);
    ASSERT_TRUE(scope && *scope);
    EXPECT_EQ((*scope)->first, 1u);
    EXPECT_EQ((*scope)->last, 9u);
    // A q holding another drawing is no candidate; no clip: the Do alone.
    ops = ops_of("q 0 0 5 5 re W n 0 0 m 1 1 l S /Im0 Do Q");
    scope = img::image_transform_scope(ops, 7);
    ASSERT_TRUE(scope);
    // The call succeeds but holds no scope, which is not the same as an error. A clip is in force,
    // yet the q that sets it also paints a line that must not move with the image.
    EXPECT_FALSE(*scope);
    ops = ops_of("/Im0 Do");
    scope = img::image_transform_scope(ops, 0);
    ASSERT_TRUE(scope && *scope);
    EXPECT_EQ((*scope)->first, 0u);
    EXPECT_EQ(img::image_transform_scope(ops, 3).error().message(), "the image operation is missing");

    ops = ops_of("q 1 0 0 1 5 5 cm /Im0 Do Q");
    auto e = img::enclosing_transform(ops, 2, 2);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->first, 1u);
    EXPECT_EQ(e->second, (Matrix{1, 0, 0, 1, 5, 5}));
    // Seven operands before cm do not make a plain matrix, so this one is not used. In the next
    // case the closing Q is missing, so the cm would also affect whatever came after the image.
    EXPECT_FALSE(img::enclosing_transform(ops_of("q /A 1 0 0 1 5 5 cm /Im0 Do Q"), 2, 2));
    EXPECT_FALSE(img::enclosing_transform(ops_of("q 1 0 0 1 5 5 cm /Im0 Do"), 2, 2));
}

TEST(TranslateImages, MovesWriteOnePlacement) {
    struct Case {
        const char* content;
        std::vector<std::uint64_t> positions;
        const char* after;
    } cases[] = {
        {"q 100 0 0 50 10 20 cm /Im0 Do Q", {0}, "q 100 0 0 50 15 17 cm /Im0 Do Q|"},
        {"/Im0 Do", {0}, "q 1 0 0 1 5 -3 cm /Im0 Do Q|"},
        {"q 1 0 0 1 5 -3 cm /Im0 Do Q", {0, 0}, "q 1 0 0 1 10 -6 cm /Im0 Do Q|"},
        // Clipped to a rectangle of its own: the rectangle moves, the image's cm stays.
        {"q 10 20 100 50 re W n 100 0 0 50 10 20 cm /Im0 Do Q", {0},
         "q 1 0 0 1 5 -3 cm 10 20 100 50 re W n 100 0 0 50 10 20 cm /Im0 Do Q|"},
        {"q 1 0 0 1 0 0 cm 10 20 100 50 re W n 100 0 0 50 10 20 cm /Im0 Do Q", {0},
         "q 1 0 0 1 5 -3 cm 10 20 100 50 re W n 100 0 0 50 10 20 cm /Im0 Do Q|"},
        {"q 2 0 0 2 0 0 cm /Im0 Do Q q 9 0 0 9 0 0 cm /GS0 gs /Im0 Do Q", {1, 0},
         "q 2 0 0 2 5 -3 cm /Im0 Do Q q 9 0 0 9 0 0 cm /GS0 gs q 1 0 0 1 0.555556 -0.333333 cm "
         "/Im0 Do Q Q|"},
    };
    for (const Case& c : cases) {
        Doc doc = page_drawing(c.content);
        const auto before = img::page_images(doc, 0).value();
        auto moved = img::translate_images(doc, 0, c.positions, {5, -3});
        ASSERT_TRUE(moved) << c.content << ": " << moved.error().message();
        EXPECT_EQ(content_of(doc), c.after) << c.content;
        const auto after = img::page_images(doc, 0).value();
        ASSERT_EQ(after.size(), before.size());
        for (std::uint64_t p : c.positions) {
            // However the move was written, its effect must be the same shift in page space.
            expect_near(after[p].matrix, before[p].matrix.then(Matrix{1, 0, 0, 1, 5, -3}));
            EXPECT_NEAR(after[p].bounds.x0, before[p].bounds.x0 + 5, 1e-9) << c.content;
            EXPECT_NEAR(after[p].bounds.y1, before[p].bounds.y1 - 3, 1e-9) << c.content;
        }
    }
}

TEST(TranslateImages, TheWholeGroupFails) {
    Doc empty = page_drawing("");
    // Page index 9 does not exist, yet an empty list of positions succeeds because there is
    // nothing to move.
    EXPECT_TRUE(img::translate_images(empty, 9, {}, {5, 5}));  // nothing is read
    struct Case {
        const char* content;
        std::vector<std::uint64_t> positions;
        const char* message;
    } cases[] = {
        {"q 9 0 0 9 0 0 cm /Im0 Do Q BT q 9 0 0 9 50 50 cm /Im0 Do Q ET", {0, 1},
         "an image inside a text object cannot be moved in a group"},
        {"q 0.0000001 0 0 0.0000001 0 0 cm /Im0 Do Q", {0}, "a selected image has no area"},
        {"q 9 0 0 9 0 0 cm /Im0 Do Q", {0, 5}, "a selected image no longer exists"},
        {"q 1e-6 0 0 1e-6 0 0 cm /Im0 Do Q", {0}, "the image move is too large"},
    };
    for (const Case& c : cases) {
        Doc doc = page_drawing(c.content);
        const std::string before = content_of(doc);
        auto moved = img::translate_images(doc, 0, c.positions, {5e8, 0});
        ASSERT_FALSE(moved) << c.content;
        EXPECT_EQ(moved.error().message(), c.message) << c.content;
        // In the cases with two positions the first image could have moved on its own. The content
        // is unchanged even so, which means no image is moved unless the whole group can be.
        EXPECT_EQ(content_of(doc), before);
    }
}

TEST(ImageService, ListsChangesAndReadsThroughTheLibrary) {
    const auto service = quorvant_edit::library_service();
    Doc doc = page_drawing("q 100 0 0 50 10 20 cm /Im0 Do Q");
    auto listed = service->page_images(doc, 0);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].bounds, (Rect{10, 20, 110, 70}));
    EXPECT_EQ((*listed)[0].xobject, (ObjRef{4, 0}));
    EXPECT_TRUE((*listed)[0].contains(60, 45));

    auto reading = service->reading_images(doc, 0);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->size(), 1u);

    const img::ImageChange turn = img::Transform{img::turn_about_centre((*listed)[0].bounds, 1, false, false)};
    ASSERT_TRUE(service->change_image(doc, 0, 0, turn));
    // The service must give the same placement as the direct call: the turn merged into the
    // image's own cm.
    expect_near(only(doc).matrix, {0, -100, 50, 0, 35, 95});
    EXPECT_EQ(service->change_image(doc, 0, 3, img::Delete{}).error().message(),
              "page 1 has no image 4");
    EXPECT_TRUE(service->change_image(doc, 0, 0, img::Delete{}));
    EXPECT_TRUE(service->page_images(doc, 0)->empty());
}

}  // namespace change_test
