// Listing a page's placements: matrices, clips, limits and hit tests on small pages.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quorvant_edit/images.hpp"
#include "support.hpp"

namespace list_test {

namespace {

using namespace edit_test;
namespace img = quorvant_edit::images;
using quorvant_content::Matrix;
using quorvant_content::Rect;

Dict image_dict(Object width = Object(2), Object height = Object(2)) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", std::move(width));
    d.set("Height", std::move(height));
    d.set("ColorSpace", Object::name("DeviceGray"));
    d.set("BitsPerComponent", Object(8));
    return d;
}

Dict form_dict(std::vector<double> bbox, std::optional<std::vector<double>> matrix) {
    Dict d;
    d.set("Subtype", Object::name("Form"));
    Array b;
    for (double v : bbox) b.push_back(Object::real(v));
    d.set("BBox", Object(std::move(b)));
    if (matrix) {
        Array m;
        for (double v : *matrix) m.push_back(Object::real(v));
        d.set("Matrix", Object(std::move(m)));
    }
    return d;
}

// A page whose /XObject names /Im0 (object 4, an image), /Fm0 (5, a form with /BBox 0 0 200 100
// and /Matrix 2 0 0 2 0 0), /Fm1 (6, a form with its /BBox written from the upper right) and
// whose content (object 7) is `content`.
Doc page_drawing(const std::string& content, Dict image = image_dict()) {
    Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R /Fm0 5 0 R /Fm1 6 0 R >> >>");
    EXPECT_EQ(add_stream(doc, "\x10\x20\x30\x40", std::move(image)), (ObjRef{4, 0}));
    add_stream(doc, "0 0 200 100 re f", form_dict({0, 0, 200, 100}, std::vector<double>{2, 0, 0, 2, 0, 0}));
    add_stream(doc, "0 0 1 1 re f", form_dict({200, 100, 0, 0}, std::nullopt));
    const ObjRef c = add_stream(doc, content);
    set_contents(doc, {c});
    return doc;
}

std::vector<img::PageImage> list(const Doc& doc) {
    auto r = img::page_images(doc, 0);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : std::vector<img::PageImage>{};
}

std::string failure(const Doc& doc) {
    auto r = img::page_images(doc, 0);
    return r ? "<listed>" : r.error().message();
}

}  // namespace

TEST(PageImages, ImageAndFormPlacements) {
    const auto images = list(page_drawing(
        "q 100 0 0 50 10 20 cm /Im0 Do Q q 1 0 0 1 50 50 cm /Fm0 Do Q /Fm1 Do q 0 0 0 0 0 0 cm "
        "/Im0 Do Q /Nope Do"));
    ASSERT_EQ(images.size(), 2u);
    const auto& im = images[0];
    EXPECT_EQ(im.matrix, (Matrix{100, 0, 0, 50, 10, 20}));
    EXPECT_EQ(im.ctm, im.matrix);
    EXPECT_EQ(im.bounds, (Rect{10, 20, 110, 70}));
    EXPECT_EQ(im.visible, im.bounds);
    EXPECT_EQ(im.clip_box, (Rect{0, 0, 612, 792}));
    EXPECT_EQ(im.op_index, 2u);
    EXPECT_EQ(im.stream_index, 0u);
    EXPECT_EQ(im.name, "Im0");
    EXPECT_EQ(im.xobject, (ObjRef{4, 0}));
    EXPECT_EQ(im.width, 2u);
    EXPECT_FALSE(im.is_form);

    const auto& fm = images[1];
    EXPECT_TRUE(fm.is_form);
    EXPECT_EQ(fm.bounds, (Rect{50, 50, 450, 250}));
    EXPECT_EQ(fm.ctm, (Matrix{1, 0, 0, 1, 50, 50}));
    EXPECT_EQ(fm.matrix, (Matrix{2, 0, 0, 2, 50, 50}));
    EXPECT_EQ(fm.width, 0u);
    EXPECT_EQ(fm.height, 0u);
}

TEST(PageImages, ClipsCutTheClipBox) {
    // A clip far from the image: listed, nothing visible, the box cut to the clip.
    auto far = list(page_drawing("0 0 10 10 re W n q 20 0 0 20 100 100 cm /Im0 Do Q"));
    ASSERT_EQ(far.size(), 1u);
    EXPECT_FALSE(far[0].visible);
    EXPECT_EQ(far[0].clips.size(), 1u);
    EXPECT_EQ(far[0].clip_box, (Rect{0, 0, 10, 10}));

    // W n on an empty path: a zero clip box for its state level, restored by Q. The Q without
    // a q at the start changes nothing.
    auto empty = list(page_drawing(
        "Q q W n q 20 0 0 20 100 100 cm /Im0 Do Q Q q 20 0 0 20 100 100 cm /Im0 Do Q"));
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(empty[0].clip_box, (Rect{0, 0, 0, 0}));
    EXPECT_FALSE(empty[0].visible);
    EXPECT_EQ(empty[1].clip_box, (Rect{0, 0, 612, 792}));
    EXPECT_EQ(empty[1].visible, (Rect{100, 100, 120, 120}));
    EXPECT_TRUE(empty[1].clips.empty());

    // A curved clip cuts the box by the curve's true extent (peak at 75), not its controls.
    auto curved = list(page_drawing(
        "0 0 m 0 100 100 100 100 0 c h W n q 100 0 0 100 0 0 cm /Im0 Do Q"));
    ASSERT_EQ(curved.size(), 1u);
    EXPECT_NEAR(curved[0].clip_box->y1, 75.0, 1e-9);
    // The clip is shared, not copied, by the image and the tracker.
    EXPECT_EQ(curved[0].clips.size(), 1u);
}

TEST(PageImages, Refusals) {
    struct Case {
        const char* content;
        const char* message;
    } cases[] = {
        {"1e13 0 0 1 0 0 cm /Im0 Do", "the image path contains invalid coordinates"},
        {"0 0 m 1e13 0 l /Im0 Do", "the image path contains invalid coordinates"},
        {"-1e13 0 10 10 re W n", "the image path contains invalid coordinates"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(failure(page_drawing(c.content)), c.message) << c.content;
    }
    // Operands that are not numbers are passed over, and the operator does nothing.
    EXPECT_EQ(list(page_drawing("/A 0 0 1 cm q 20 0 0 20 1 1 cm /Im0 Do Q")).size(), 1u);

    std::string path = "0 0 m";
    for (int i = 0; i < 16385; ++i) path += " 1 1 l";
    EXPECT_EQ(failure(page_drawing(path + " n")),
              "the image clip or graphics state exceeds its complexity budget");
    std::string saves;
    for (int i = 0; i < 4097; ++i) saves += "q ";
    EXPECT_EQ(failure(page_drawing(saves + "n")),
              "the image clip or graphics state exceeds its complexity budget");
    std::string clips;
    for (int i = 0; i < 257; ++i) clips += "0 0 500 500 re W n ";
    EXPECT_EQ(failure(page_drawing(clips + "n")),
              "the image clip or graphics state exceeds its complexity budget");
    std::string fine;
    for (int i = 0; i < 256; ++i) fine += "0 0 500 500 re W n ";
    EXPECT_EQ(list(page_drawing(fine + "q 9 0 0 9 0 0 cm /Im0 Do Q"))[0].clips.size(), 256u);

    EXPECT_EQ(img::page_images(page_drawing(""), 1).error().message(), "page 2 does not exist");
}

TEST(PageImages, AHundredThousandDrawings) {
    std::string content;
    content.reserve(2'000'000);
    // Under 256 clips: every drawing shares the one clip list rather than copying it.
    for (int i = 0; i < 256; ++i) content += "0 0 500 500 re W n ";
    content += "10 0 0 10 0 0 cm ";
    for (int i = 0; i < 100000; ++i) content += "/Im0 Do\n";
    const auto all = list(page_drawing(content));
    ASSERT_EQ(all.size(), 100000u);
    EXPECT_EQ(all.back().clips.size(), 256u);
    EXPECT_EQ(&*all.front().clips.begin(), &*all.back().clips.begin());
    EXPECT_EQ(failure(page_drawing(content + "/Im0 Do")), "the page draws more than 100000 images");
}

TEST(PageImages, NoXObjectTableListsNothing) {
    Doc doc = one_page("/Resources << /Font << >> >>");
    set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Im0 Do Q")});
    EXPECT_TRUE(list(doc).empty());
}

TEST(PageImages, SizesSaturateAndReadWholeNumbers) {
    struct Case {
        Object width;
        std::uint32_t listed;
    } cases[] = {
        {Object(std::int64_t{4294967297}), 4294967295u},
        {Object(std::int64_t{4294967295}), 4294967295u},
        {Object(0), 0u},
        {Object(-5), 0u},
        {Object::real(300.0), 300u},
        {Object::real(300.5), 0u},
        {Object::name("W"), 0u},
    };
    for (const Case& c : cases) {
        auto images = list(page_drawing("q 9 0 0 9 0 0 cm /Im0 Do Q", image_dict(c.width, Object(7))));
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, c.listed);
        EXPECT_EQ(images[0].height, 7u);
    }
}

TEST(PageImages, HitTests) {
    // Turned 45 degrees about the origin then moved: a diamond inside its axis-aligned bounds.
    const double s = 100.0 / std::sqrt(2.0);
    auto turned = list(page_drawing(
        "q " + std::to_string(s) + " " + std::to_string(s) + " " + std::to_string(-s) + " " +
        std::to_string(s) + " 300 300 cm /Im0 Do Q"));
    ASSERT_EQ(turned.size(), 1u);
    const auto& im = turned[0];
    EXPECT_TRUE(im.contains(300, 300));           // a corner of the unit square
    EXPECT_TRUE(im.contains(300, 350));           // the middle
    EXPECT_TRUE(im.visible.has_value());
    EXPECT_FALSE(im.contains(300 + s - 1, 301));  // inside the bounds, outside the diamond
    EXPECT_FALSE(im.contains(NAN, 300));

    // Two nested squares drawn the same way: the inner one is inside by nonzero, out by even-odd.
    const std::string squares = "100 100 m 400 100 l 400 400 l 100 400 l h 200 200 m 300 200 l "
                                "300 300 l 200 300 l h ";
    for (auto [rule, inner] : {std::pair{"W", true}, std::pair{"W*", false}}) {
        auto clipped = list(page_drawing(squares + rule + " n q 500 0 0 500 0 0 cm /Im0 Do Q "
                                                          "q 1 0 0 2 0 0 cm /Fm0 Do Q"));
        ASSERT_EQ(clipped.size(), 2u);
        EXPECT_EQ(clipped[0].contains(250, 250), inner) << rule;
        EXPECT_TRUE(clipped[0].contains(150, 150)) << rule;
        EXPECT_FALSE(clipped[0].contains(50, 50)) << rule;
        // A form tests its visible box and the clips only.
        EXPECT_EQ(clipped[1].contains(250, 250), inner) << rule;
        EXPECT_TRUE(clipped[1].contains(150, 150)) << rule;
    }
}

TEST(PageImages, Intersection) {
    EXPECT_EQ(img::intersection({0, 0, 10, 10}, {5, 5, 20, 20}), (Rect{5, 5, 10, 10}));
    EXPECT_FALSE(img::intersection({0, 0, 10, 10}, {10, 0, 20, 10}));  // touching
    EXPECT_FALSE(img::intersection({0, 0, 10, 10}, {20, 20, 30, 30}));
    EXPECT_EQ(img::intersection({0, 0, 10, 10}, {NAN, 2, NAN, 8}), (Rect{0, 2, 10, 8}));
    EXPECT_FALSE(img::intersection({0, 0, INFINITY, 10}, {0, 0, INFINITY, 10}));
}

TEST(PageImages, SelectableLeavesOutAddedStreams) {
    Doc doc = page_drawing("q 9 0 0 9 0 0 cm /Im0 Do Q");
    const ObjRef added = add_stream(doc, "q 9 0 0 9 50 50 cm /Im0 Do Q");
    set_contents(doc, {ObjRef{7, 0}, added});
    auto images = list(doc);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].stream_index, 1u);
    auto streams = quorvant_edit::text::lines::content_streams(doc, *quorvant_edit::text::lines::page_dict(doc, 0));
    ASSERT_TRUE(streams);
    auto kept = img::selectable_images(images, *streams, {added});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].first, 0u);
    // A position outside the stream list is kept.
    images[1].stream_index = 9;
    EXPECT_EQ(img::selectable_images(images, *streams, {added}).size(), 2u);
}

}  // namespace list_test
