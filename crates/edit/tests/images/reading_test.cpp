// Listing the images a page shows in drawing order, through the forms that draw them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_edit/images.hpp"
#include "support.hpp"

namespace reading_test {

namespace {

using namespace edit_test;
namespace img = quorvant_edit::images;
using quorvant_content::Matrix;
using quorvant_content::Rect;

Dict image_dict(Object width = Object(2), Object height = Object(2)) {
    Dict d;
    d.set("Subtype", Object::name("Image"));
    d.set("Width", std::move(width));
    d.set("Height", std::move(height));
    d.set("ColorSpace", Object::name("DeviceGray"));
    d.set("BitsPerComponent", Object(8));
    return d;
}

Array numbers(std::initializer_list<double> values) {
    Array a;
    for (double v : values) a.push_back(Object::real(v));
    return a;
}

// A form with /BBox 0 0 1000 1000 (or `bbox`), the /Matrix given, and an /XObject table of the
// names and references given (no /Resources at all when `xobjects` is empty).
Dict form_dict(std::optional<Array> matrix,
               const std::vector<std::pair<std::string, ObjRef>>& xobjects,
               Array bbox = numbers({0, 0, 1000, 1000})) {
    Dict d;
    d.set("Subtype", Object::name("Form"));
    d.set("BBox", Object(std::move(bbox)));
    if (matrix) d.set("Matrix", Object(std::move(*matrix)));
    if (!xobjects.empty()) {
        Dict table;
        for (const auto& [name, ref] : xobjects) table.set(name, Object(ref));
        Dict resources;
        resources.set("XObject", Object(std::move(table)));
        d.set("Resources", Object(std::move(resources)));
    }
    return d;
}

std::vector<img::PageImage> reading(const Doc& doc) {
    auto r = img::reading_images(doc, 0);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return r ? *r : std::vector<img::PageImage>{};
}

std::string failure(const Doc& doc) {
    auto r = img::reading_images(doc, 0);
    return r ? "<listed>" : r.error().message();
}

}  // namespace

TEST(ReadingImages, AnImageInsideAFormCarriesTheWholeMatrixAndThePagesStream) {
    // Objects: 4 image, 5 form drawing it, 6 and 7 the page's two content streams.
    Doc doc = one_page("/Resources << /XObject << /Fm0 5 0 R /Im0 4 0 R >> >>");
    EXPECT_EQ(add_stream(doc, "abcd", image_dict()), (ObjRef{4, 0}));
    add_stream(doc, "q 10 0 0 10 0 0 cm /Im1 Do Q",
               form_dict(numbers({0.5, 0, 0, 0.5, 0, 0}), {{"Im1", {4, 0}}}));
    const ObjRef first = add_stream(doc, "q 1 0 0 1 5 5 cm /Im0 Do Q");
    const ObjRef second = add_stream(doc, "q 2 0 0 2 100 100 cm /Fm0 Do Q q 3 0 0 3 0 0 cm /Im0 Do Q");
    set_contents(doc, {first, second});

    const auto images = reading(doc);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].stream_index, 0u);
    EXPECT_EQ(images[0].op_index, 2u);

    const img::PageImage& inner = images[1];
    EXPECT_EQ(inner.matrix, (Matrix{10, 0, 0, 10, 100, 100}));
    EXPECT_EQ(inner.ctm, inner.matrix);
    EXPECT_EQ(inner.bounds, (Rect{100, 100, 110, 110}));
    EXPECT_EQ(inner.visible, inner.bounds);
    EXPECT_EQ(inner.stream_index, 1u);
    EXPECT_EQ(inner.op_index, 2u);  // counted in the form's own content
    EXPECT_EQ(inner.name, "Im1");
    EXPECT_EQ(inner.xobject, (ObjRef{4, 0}));
    EXPECT_FALSE(inner.is_form);

    // The page goes on with its own state once the form is done.
    EXPECT_EQ(images[2].matrix, (Matrix{3, 0, 0, 3, 0, 0}));
    EXPECT_EQ(images[2].stream_index, 1u);

    // The editing listing sees the form, not what it draws.
    auto own = img::page_images(doc, 0);
    ASSERT_TRUE(own.has_value());
    ASSERT_EQ(own->size(), 3u);
    EXPECT_TRUE((*own)[1].is_form);
}

TEST(ReadingImages, FormsThatDrawThemselvesOrNestTooDeepAreCut) {
    {
        // 4 image, 5 a form that draws the image and then itself.
        Doc doc = one_page("/Resources << /XObject << /Fm0 5 0 R >> >>");
        add_stream(doc, "abcd", image_dict());
        add_stream(doc, "/Im0 Do /Fm0 Do", form_dict(std::nullopt, {{"Im0", {4, 0}}, {"Fm0", {5, 0}}}));
        set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Fm0 Do Q")});
        EXPECT_EQ(reading(doc).size(), 1u);
    }
    {
        // Forms 5 … 64, each drawing the image and then the next form: 60 levels.
        constexpr int kLevels = 60;
        Doc doc = one_page("/Resources << /XObject << /Fm 5 0 R >> >>");
        add_stream(doc, "abcd", image_dict());
        for (int level = 0; level < kLevels; ++level) {
            const auto next = static_cast<std::uint32_t>(6 + level);
            add_stream(doc, "q 1 0 0 1 1 1 cm /Im0 Do /Fm Do Q",
                       form_dict(std::nullopt, {{"Im0", {4, 0}}, {"Fm", {next, 0}}}));
        }
        set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Fm Do Q")});
        const auto images = reading(doc);
        ASSERT_EQ(images.size(), 50u);
        EXPECT_EQ(images.back().matrix, (Matrix{9, 0, 0, 9, 9 * 50, 9 * 50}));
    }
}

TEST(ReadingImages, ClipsAndPlacementsAsTheReaderSeesThem) {
    // 4 image, 5 form with /BBox 0 0 10 10 drawing it at 100 100, 6 form drawing it under a clip,
    // 7 form without resources, and /Direct an image stream stored in the table itself.
    Doc doc = one_page(
        "/Resources << /XObject << /Im0 4 0 R /Boxed 5 0 R /Clipped 6 0 R /Bare 7 0 R >> >>");
    ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) {
        Dict resources = *d.get("Resources")->as_dict();
        Dict table = *resources.get("XObject")->as_dict();
        table.set("Direct", Object(Stream::from_raw(image_dict(), bytes_of("abcd"))));
        resources.set("XObject", Object(std::move(table)));
        d.set("Resources", Object(std::move(resources)));
    }));
    add_stream(doc, "abcd", image_dict());
    add_stream(doc, "q 10 0 0 10 100 100 cm /Im0 Do Q",
               form_dict(std::nullopt, {{"Im0", {4, 0}}}, numbers({0, 0, 10, 10})));
    add_stream(doc, "0 0 20 20 re W n q 50 0 0 50 0 0 cm /Im0 Do Q",
               form_dict(std::nullopt, {{"Im0", {4, 0}}}));
    add_stream(doc, "q 7 0 0 7 0 0 cm /Im0 Do Q", form_dict(std::nullopt, {}));
    set_contents(doc, {add_stream(doc, "/Boxed Do /Clipped Do q 50 0 0 50 0 0 cm /Im0 Do Q "
                                       "/Bare Do q 0 0 0 0 0 0 cm /Im0 Do Q /Direct Do")});
    const auto images = reading(doc);
    ASSERT_EQ(images.size(), 5u);

    EXPECT_EQ(images[0].bounds, (Rect{100, 100, 110, 110}));
    EXPECT_FALSE(images[0].visible.has_value());
    EXPECT_EQ(images[0].clip_box, (Rect{0, 0, 10, 10}));

    EXPECT_EQ(images[1].visible, (Rect{0, 0, 20, 20}));
    EXPECT_EQ(images[1].clips.size(), 1u);
    EXPECT_TRUE(images[1].contains(10, 10));
    EXPECT_FALSE(images[1].contains(30, 30));
    // The form's clip stays inside the form.
    EXPECT_EQ(images[2].visible, (Rect{0, 0, 50, 50}));
    EXPECT_TRUE(images[2].clips.empty());

    // A form without resources draws with the page's.
    EXPECT_EQ(images[3].matrix, (Matrix{7, 0, 0, 7, 0, 0}));

    // A degenerate placement is listed without a visible rectangle; the direct image is not.
    EXPECT_EQ(images[4].bounds, (Rect{0, 0, 0, 0}));
    EXPECT_FALSE(images[4].visible.has_value());

    auto own = img::page_images(doc, 0);
    ASSERT_TRUE(own.has_value());
    bool direct = false;
    for (const auto& im : *own) direct = direct || im.name == "Direct";
    EXPECT_TRUE(direct);
}

TEST(ReadingImages, SizesSaturateAndReadWholeNumbers) {
    struct Case {
        Object width;
        std::uint32_t listed;
    } cases[] = {
        // A size past 32 bits is held to the largest rather than wrapped (2^32 + 1 is not 1).
        {Object(std::int64_t{4294967297}), 4294967295u},
        {Object(0), 0u},
        {Object(-5), 0u},
        {Object::real(300.0), 300u},
        {Object::real(300.5), 0u},
    };
    for (const Case& c : cases) {
        Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R >> >>");
        add_stream(doc, "abcd", image_dict(c.width, Object(7)));
        set_contents(doc, {add_stream(doc, "q 9 0 0 9 0 0 cm /Im0 Do Q")});
        const auto images = reading(doc);
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].width, c.listed);
        EXPECT_EQ(images[0].height, 7u);
    }
}

TEST(ReadingImages, FailuresEndTheWholeListing) {
    EXPECT_EQ([] {
        auto r = img::reading_images(one_page(), 1);
        return r ? std::string("<listed>") : r.error().message();
    }(), "page 2 does not exist");
    {
        // A bad coordinate inside a form fails the listing, not only the form.
        Doc doc = one_page("/Resources << /XObject << /Fm0 4 0 R >> >>");
        add_stream(doc, "0 0 1e13 1 re f", form_dict(std::nullopt, {}));
        set_contents(doc, {add_stream(doc, "/Fm0 Do")});
        EXPECT_EQ(failure(doc), "the image path contains invalid coordinates");
    }
    {
        // 100,000 images are counted over the page and its forms: 60,000 on the page and 40,001
        // in a form fail, one fewer lists.
        for (const int in_form : {40000, 40001}) {
            Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R /Fm0 5 0 R >> >>");
            add_stream(doc, "abcd", image_dict());
            std::string inner, page;
            for (int i = 0; i < in_form; ++i) inner += "/Im0 Do\n";
            for (int i = 0; i < 60000; ++i) page += "/Im0 Do\n";
            add_stream(doc, inner, form_dict(std::nullopt, {{"Im0", {4, 0}}}));
            set_contents(doc, {add_stream(doc, page + "/Fm0 Do")});
            auto r = img::reading_images(doc, 0);
            if (in_form == 40000) {
                ASSERT_TRUE(r.has_value());
                EXPECT_EQ(r->size(), 100000u);
            } else {
                ASSERT_FALSE(r.has_value());
                EXPECT_EQ(r.error().message(), "the page draws more than 100000 images");
            }
        }
    }
}

TEST(ReadingImages, FormsShareOneDecodeAllowance) {
    // A form whose content inflates to 130 MiB before its one image: the first drawing fits in
    // the page's 256 MiB, the second does not and is left out; the page's own image after it
    // is still listed.
    std::vector<std::uint8_t> content(130u << 20, ' ');
    const std::string tail = "/Im0 Do";
    content.insert(content.end(), tail.begin(), tail.end());
    Doc doc = one_page("/Resources << /XObject << /Im0 4 0 R /Fm0 5 0 R >> >>");
    add_stream(doc, "abcd", image_dict());
    Dict form = form_dict(std::nullopt, {{"Im0", {4, 0}}});
    EXPECT_EQ(doc.add(Object(Stream::flate(std::move(form), content))), (ObjRef{5, 0}));
    content = {};
    set_contents(doc, {add_stream(doc, "/Fm0 Do /Fm0 Do q 2 0 0 2 0 0 cm /Im0 Do Q")});
    const auto images = reading(doc);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].op_index, 0u);  // the form's only operator
    EXPECT_EQ(images[0].matrix, Matrix{});
    EXPECT_EQ(images[1].matrix, (Matrix{2, 0, 0, 2, 0, 0}));
}

}  // namespace reading_test
