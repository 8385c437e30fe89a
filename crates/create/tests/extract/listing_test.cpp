// The images of chosen pages: order, repeats, the size filter, forms and their nesting, and one
// image by reference.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "extract_support.hpp"
#include "quorvant_create/extract.hpp"

namespace {

using namespace extract_test;
namespace ex = quorvant_create::extract;
using quorvant_cos::ObjRef;

// A document whose pages have the given /XObject dictionaries (as PDF text).
class Book {
public:
    // Every page, form and image of a test lives in this one document, so the object numbers in
    // the expected lists come from it.
    Doc doc = Doc::new_empty();

    // The default data is a single zero byte. That is enough for objects a test expects to be
    // skipped or refused, because their pixels don't matter.
    ObjRef add(std::string_view d, Bytes data = {0}) { return doc.add(Object(stream(d, std::move(data)))); }
    // Builds one byte per pixel, all 9, so gray(4, 4) holds 16 bytes. The dictionary has no
    // /BitsPerComponent, and the tests still expect the image to be exported.
    ObjRef gray(int w, int h) {
        return add(fmt::format("<< /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceGray >>", w, h),
                   Bytes(static_cast<std::size_t>(w * h), 9));
    }
    // The argument is a whole dictionary with its << >>, because it is pasted straight after
    // /XObject.
    ObjRef form(std::string_view xobjects) {
        return add(fmt::format("<< /Subtype /Form /Resources << /XObject {} >> >>", xobjects));
    }
    // Makes one page per string and then replaces object 1 with a flat page tree. The strings hold
    // object numbers, so the images and forms they name must be added first. Page indexes in the
    // tests follow the order of the strings, starting at 0.
    void pages(const std::vector<std::string>& xobjects) {
        std::string kids;
        for (const auto& x : xobjects) {
            const auto p = doc.add(parse(fmt::format("<< /Type /Page /Parent 1 0 R /Resources << /XObject {} >> >>", x)));
            kids += fmt::format("{} 0 R ", p.num);
        }
        // Object 1 is the /Parent that each page above already names, so the tree has to be stored
        // under exactly this number. /Count equals the number of kids because no kid is itself a
        // tree node.
        doc.set(1, 0, parse(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, xobjects.size())));
    }
    // Reduces the result to pairs of object number and page index, in the order of extraction.
    // Failures are dropped here, so tests that care about them call extract_images themselves.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> listed(std::vector<std::uint64_t> pages, std::uint32_t min_side = 0) {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> out;
        for (const auto& i : ex::extract_images(doc, pages, min_side).images) out.emplace_back(i.id.num, i.page);
        return out;
    }
};

std::string ref(ObjRef r) { return fmt::format("{} {} R", r.num, r.generation); }

using Listed = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

TEST(ImageListing, EachImageOnceAtTheFirstPageInTheGivenOrder) {
    Book b;
    const auto shared = b.gray(4, 4), own = b.gray(4, 4);
    b.pages({fmt::format("<< /A {} >>", ref(shared)), fmt::format("<< /A {} /B {} /C {} >>", ref(own), ref(shared), ref(own))});
    // The shared image is recorded at page 0, so page 1 adds just its own image, and that once
    // although /A and /C both name it.
    EXPECT_EQ(b.listed({0, 1}), (Listed{{shared.num, 0}, {own.num, 1}}));
    // With page 1 first, both images are found there and page 0 has nothing new to add.
    EXPECT_EQ(b.listed({1, 0}), (Listed{{own.num, 1}, {shared.num, 1}}));
    EXPECT_EQ(b.listed({0, 0}), (Listed{{shared.num, 0}}));
    // An index equal to the page count is ignored without a failure.
    const auto past = ex::extract_images(b.doc, std::vector<std::uint64_t>{2, 0}, 0);
    EXPECT_EQ(past.images.size(), 1u);
    EXPECT_TRUE(past.failures.empty());
}

// A 10 by 2 image has a shorter side of 2, so a limit of 3 drops it and a limit of 2 keeps it. The
// image of width 0 is dropped at both limits, without a failure.
TEST(ImageListing, SmallImagesAreSkippedWithoutARecord) {
    Book b;
    const auto small = b.gray(10, 2);
    const auto no_size = b.add("<< /Subtype /Image /Width 0 /Height 3 /ColorSpace /DeviceGray >>");
    b.pages({fmt::format("<< /A {} /B {} >>", ref(small), ref(no_size))});
    const auto three = ex::extract_images(b.doc, std::vector<std::uint64_t>{0}, 3);
    EXPECT_TRUE(three.images.empty());
    EXPECT_TRUE(three.failures.empty());
    EXPECT_EQ(b.listed({0}, 2), (Listed{{small.num, 0}}));
}

// A filter that can't be exported gives a failure with the image's id and page, and the walk goes
// on to the next entry.
TEST(ImageListing, RefusedImagesAreReportedAndTheOthersExported) {
    Book b;
    const auto jbig2 = b.add("<< /Subtype /Image /Width 4 /Height 4 /Filter /JBIG2Decode /ColorSpace /DeviceGray >>");
    const auto good = b.gray(4, 4);
    b.pages({fmt::format("<< /A {} /B {} >>", ref(jbig2), ref(good))});
    const auto out = ex::extract_images(b.doc, std::vector<std::uint64_t>{0}, 0);
    ASSERT_EQ(out.images.size(), 1u);
    EXPECT_EQ(out.images[0].id, good);
    EXPECT_EQ(out.images[0].ext, "png");
    EXPECT_EQ(out.images[0].width, 4u);
    ASSERT_EQ(out.failures.size(), 1u);
    EXPECT_EQ(out.failures[0].id, jbig2);
    EXPECT_EQ(out.failures[0].page, 0u);
    EXPECT_EQ(out.failures[0].message, "JBIG2 images can't be exported yet");
}

// The limit counts forms on the way down: an image inside the twelfth nested form is found, one
// inside the thirteenth is not.
TEST(ImageListing, FormsAreSearchedTwelveDeepAndEnteredOncePerPage) {
    for (const int depth : {12, 13}) {
        Book b;
        const auto deep = b.gray(4, 4);
        std::string inner = fmt::format("<< /Im {} >>", ref(deep));
        // Wraps from the inside out: each turn makes a form around the previous dictionary. After
        // the loop, inner is the dictionary for the page and the image sits below exactly depth
        // forms.
        for (int level = depth; level >= 1; --level) inner = fmt::format("<< /F {} >>", ref(b.form(inner)));
        b.pages({inner});
        EXPECT_EQ(b.listed({0}).size(), depth == 12 ? 1u : 0u) << depth;
    }
    Book b;
    const auto im = b.gray(4, 4);
    // A form naming itself, used twice by the page and once by the second page.
    const auto self = b.add("<< /Subtype /Form >>");
    // The form was added empty first, because its own object number has to be known before its
    // resources can refer to it.
    b.doc.set(self.num, 0, Object(stream(fmt::format("<< /Subtype /Form /Resources << /XObject << /Me {} /Im {} >> >> >>",
                                                     ref(self), ref(im)),
                                         {})));
    const auto other = b.gray(4, 4);
    b.pages({fmt::format("<< /F {} /G {} >>", ref(self), ref(self)), fmt::format("<< /F {} /O {} >>", ref(self), ref(other))});
    // The walk must end in spite of the cycle. Page 0 reports the image once for two uses of the
    // form, and page 1 adds just the image that isn't in the form.
    EXPECT_EQ(b.listed({0, 1}), (Listed{{im.num, 0}, {other.num, 1}}));
}

// Four entries give nothing: /D is written directly and has no object number, /N is a dictionary
// without a stream, /P has another subtype, and no object 99 was added for /X.
TEST(ImageListing, DirectEntriesAndOtherObjectsAreSkipped) {
    Book b;
    const auto good = b.gray(4, 4);
    const auto not_stream = b.doc.add(parse("<< /Subtype /Image /Width 4 /Height 4 >>"));
    const auto ps = b.add("<< /Subtype /PS >>");
    b.pages({fmt::format("<< /D << /Subtype /Image /Width 4 /Height 4 >> /N {} /P {} /G {} /X 99 0 R >>", ref(not_stream),
                         ref(ps), ref(good))});
    EXPECT_EQ(b.listed({0}), (Listed{{good.num, 0}}));
}

TEST(ImageListing, TheVisitorSeesTheSameImagesAndFailures) {
    Book b;
    const auto a = b.gray(4, 4), c = b.gray(5, 5);
    const auto bad = b.add("<< /Subtype /Image /Width 4 /Height 4 /Filter /JPXDecode >>");
    b.pages({fmt::format("<< /A {} /B {} >>", ref(a), ref(bad)), fmt::format("<< /C {} /A {} >>", ref(c), ref(a))});
    const std::vector<std::uint64_t> pages{1, 0};
    const auto all = ex::extract_images(b.doc, pages, 0);
    std::vector<std::string> seen;
    ex::extract_images(b.doc, pages, 0,
                       ex::Visitor{[&](ex::ExtractedImage&& e) { seen.push_back(fmt::format("i{}@{}", e.id.num, e.page)); },
                                   [&](ex::Failure&& f) { seen.push_back(fmt::format("f{}@{}", f.id.num, f.page)); }});
    // Page 1 comes first, so c and a are reported there. On page 0 the repeated a is passed over
    // and the JPXDecode image fails. One shared list also checks how images and failures
    // interleave.
    EXPECT_EQ(seen, (std::vector<std::string>{fmt::format("i{}@1", c.num), fmt::format("i{}@1", a.num),
                                              fmt::format("f{}@0", bad.num)}));
    ASSERT_EQ(all.images.size(), 2u);
    EXPECT_EQ(all.failures.size(), 1u);
}

TEST(ImageFile, OnlyImageXObjectsAreImages) {
    Book b;
    const auto form = b.form("<< >>");
    b.pages({"<< >>"});
    const Bytes jpeg{0xFF, 0xD8, 0xFF, 0xD9};
    const auto j = b.add("<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /Filter /DCTDecode >>", jpeg);
    // The subtype is a reference, and the test adds no object 50 for it to point to.
    const auto indirect_subtype = b.add("<< /Subtype 50 0 R /Width 2 /Height 2 >>");
    for (const std::uint32_t num : {form.num, 999u, 3u, indirect_subtype.num}) {
        auto f = ex::image_file(b.doc, ObjRef{num, 0});
        ASSERT_FALSE(f) << num;
        EXPECT_EQ(f.error(), "not an image");
    }
    auto f = ex::image_file(b.doc, j);
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->ext, "jpg");
    // The data is just the JPEG start and end markers, with no picture to decode, so equal bytes
    // show that the stream is handed over as it is.
    EXPECT_EQ(f->bytes, jpeg);
}

}  // namespace
