/*
 * Checks how a document's page boxes are read and changed, using small PDFs assembled from text
 * and a few corpus files. The reading tests go through boxes::page_boxes and boxes::rect_of, and
 * compare corpus results with what pdfinfo prints. The writing tests call boxes::set_page_box on a
 * new two-page document for each row, then look at the page object itself through own, or confirm
 * that a refused call modified nothing. Rectangles run left, bottom, right, top, and page indices
 * count from zero while the error messages count from one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/boxes.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace boxes_test {

namespace {

using namespace quorvant_organize;
using boxes::Rect;
using quorvant_cos::document::Document;

// The text is copied into a shared buffer, so the caller's string need not outlive the call.
Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Each body must define object 1 as its catalog, because the trailer's /Root is fixed to it. The
// double-brace marks are left for build_pdf to fill in, so a body can change without offsets being
// worked out by hand.
Document open(const std::string& body) {
    return open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + body +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

// US Letter in points, the media box a page gets when neither it nor an ancestor names one.
constexpr Rect kLetter{0, 0, 612, 792};

// The nested tree lists its leaves as objects 5, 6, 7 and 8, so those are results 0 to 3 below.
TEST(PageBoxes, InheritanceDefaultsAndClipping) {
    // Page 3: no MediaBox anywhere in its branch. Page 4: a CropBox inherited from its parent,
    // which also names a TrimBox that must not reach the page.
    auto doc = open(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 >> endobj\n"
        "3 0 obj << /Type /Pages /Kids [5 0 R 6 0 R] >> endobj\n"
        "4 0 obj << /Type /Pages /Kids [7 0 R 8 0 R] /MediaBox [0 0 600 800]"
        " /CropBox [10 10 590 790] /TrimBox [50 50 60 60] >> endobj\n"
        // Corners given the wrong way round, a name among the numbers, a crop box reaching
        // outside the media box, a bleed box through a reference.
        "5 0 obj << /Type /Page /MediaBox [612 792 0 /X 0] /CropBox [-5 -5 700 700]"
        " /BleedBox 9 0 R /ArtBox [1 2 3] >> endobj\n"
        "6 0 obj << /Type /Page /TrimBox [0 0 100 100 5] >> endobj\n"
        "7 0 obj << /Type /Page /ArtBox [20 20 700 40] >> endobj\n"
        "8 0 obj << /Type /Page /MediaBox [0 0 200 200] /BleedBox [300 300 400 400] >> endobj\n"
        "9 0 obj [1 2 100 10 0 R] endobj\n"
        "10 0 obj 200 endobj\n");
    auto list = boxes::page_boxes(doc);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 4u);
    const auto& a = (*list)[0];
    // Without the name, 612 792 0 0 remains; ordering each axis gives {0, 0, 612, 792}.
    EXPECT_EQ(a.media, kLetter);
    // [-5 -5 700 700] is cut to the media box: both low corners rise to 0 and the right edge falls
    // to 612, while 700 is below 792 and stays.
    EXPECT_EQ(a.crop, (Rect{0, 0, 612, 700}));
    // Both the array (object 9) and its last number (object 10, value 200) are references, so
    // resolving has to happen at both levels.
    EXPECT_EQ(a.bleed, (Rect{1, 2, 100, 200}));
    // A missing trim, bleed or art box falls back to the crop box after clipping, not to the media
    // box.
    EXPECT_EQ(a.trim, a.crop);
    EXPECT_EQ(a.art, a.crop);  // three numbers are no rectangle
    const auto& b = (*list)[1];
    EXPECT_EQ(b, (boxes::PageBoxes{kLetter, kLetter, kLetter, kLetter, kLetter}));  // five numbers neither
    const auto& c = (*list)[2];
    EXPECT_EQ(c.media, (Rect{0, 0, 600, 800}));
    EXPECT_EQ(c.crop, (Rect{10, 10, 590, 790}));
    // The parent's /TrimBox [50 50 60 60] is ignored because only the media and crop boxes are
    // inherited, so trim falls back to crop.
    EXPECT_EQ(c.trim, c.crop);
    // Clipping uses the media box, not the crop box: the right edge 700 becomes 600, although the
    // crop box ends at 590.
    EXPECT_EQ(c.art, (Rect{20, 20, 600, 40}));
    // A box wholly outside the media box stays inverted after clipping: nothing checks its size.
    const auto& d = (*list)[3];
    // The inherited crop box [10 10 590 790] is clipped against this page's own 200 × 200 media
    // box, not the parent's 600 × 800 one.
    EXPECT_EQ(d.crop, (Rect{10, 10, 200, 200}));
    // Each edge is clipped separately: left and bottom 300 are kept, right and top 400 drop to
    // 200, which leaves the right edge left of the left one.
    EXPECT_EQ(d.bleed, (Rect{300, 300, 200, 200}));
}

TEST(PageBoxes, NonFiniteNumbersAndMissingTree) {
    auto doc = open(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page >> endobj\n");
    using quorvant_cos::Array;
    using quorvant_cos::Object;
    // Mixes reals with integers and puts the larger x first, so the result must come back as -3 to
    // 1.5.
    const Object finite(Array{Object::real(1.5), Object(2), Object::real(-3), Object(4)});
    EXPECT_EQ(boxes::rect_of(&finite, doc), (Rect{-3, 2, 1.5, 4}));
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // A single infinite or NaN entry makes the whole array unusable; it is neither skipped like a
    // name nor clamped.
    for (double bad : {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        const Object box(Array{Object(0), Object(0), Object::real(bad), Object(10)});
        EXPECT_FALSE(boxes::rect_of(&box, doc));
    }
    // A null pointer stands for an absent entry, which lets callers pass the result of a
    // dictionary lookup straight in.
    EXPECT_FALSE(boxes::rect_of(nullptr, doc));
    const Object name = Object::name("MediaBox");
    EXPECT_FALSE(boxes::rect_of(&name, doc));

    auto list = boxes::page_boxes(doc);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front().media, kLetter);

    // A catalog without /Pages is an error, unlike a page without boxes, which gets the defaults.
    auto none = open("1 0 obj << /Type /Catalog >> endobj\n");
    EXPECT_EQ(boxes::page_boxes(none).error().message(), "the document has no page tree");
    // The service in force reads the boxes itself.
    EXPECT_EQ(default_service()->page_boxes(doc).value(), *list);
}

// Poppler's pdfinfo reads the same boxes with the same defaults and clipping.
std::vector<boxes::PageBoxes> pdfinfo_boxes(const std::string& path, std::size_t pages) {
    // Giving -f and -l makes pdfinfo print one line per page and box, such as "Page 1 MediaBox:
    // 0.00 0.00 612.00 792.00", which the loop below takes apart.
    auto r = quorvant_testkit::run_tool(
        {"pdfinfo", "-box", "-f", "1", "-l", std::to_string(pages), path});
    std::vector<boxes::PageBoxes> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string page_word, number, which;
        Rect rect{};
        // Lines such as "Pages: 12" fail here because their first word is not exactly "Page".
        if (!(words >> page_word >> number >> which) || page_word != "Page") continue;
        // Per-page size and rotation lines also start with "Page" and a number, but their third
        // word does not end in "Box:". The length test comes first because size() - 4 would wrap
        // round for a shorter word.
        if (which.size() < 4 || which.substr(which.size() - 4) != "Box:") continue;
        for (double& v : rect) words >> v;
        const std::size_t index = std::stoul(number) - 1;
        // Grows the list as page numbers turn up, so each page's five lines land in the same
        // entry.
        if (out.size() <= index) out.resize(index + 1);
        auto& b = out[index];
        // The art box is the fallback, so any other word ending in "Box:" would be stored there as
        // well.
        Rect* slot = which == "MediaBox:"  ? &b.media
                     : which == "CropBox:" ? &b.crop
                     : which == "BleedBox:" ? &b.bleed
                     : which == "TrimBox:"  ? &b.trim
                                            : &b.art;
        *slot = rect;
    }
    return out;
}

TEST(PageBoxes, AgreeWithPdfinfoOnCorpusFiles) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    // Cropped pages, a media box beyond the origin, full own boxes, and plain files.
    for (const char* rel : {"pdfjs/freeculture.pdf", "pdfjs/issue6127.pdf",
                            "pdfjs/bug1844576.pdf", "pdfjs/rotated_ink.pdf",
                            "pdfjs/issue1985.pdf", "perf/pdf-spec-1-100.pdf",
                            "qpdf/examples_qtest_bookmarks_5.pdf", "pdfjs/Type3WordSpacing.pdf"}) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto text = quorvant_testkit::read_file(path);
        auto opened = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), {},
            Document::kMaxDecodeLimit);
        ASSERT_TRUE(opened);
        auto ours = boxes::page_boxes(*opened);
        ASSERT_TRUE(ours);
        // Asking for exactly as many pages as were found here makes the size check below fail if
        // pdfinfo reports fewer.
        auto theirs = pdfinfo_boxes(path, ours->size());
        ASSERT_EQ(theirs.size(), ours->size());
        for (std::size_t p = 0; p < ours->size(); ++p) {
            // The two arrays must list the boxes in the same order, as k pairs them up; in a
            // failure message, box 0 is media and box 4 is art.
            const Rect* a[] = {&(*ours)[p].media, &(*ours)[p].crop, &(*ours)[p].bleed,
                               &(*ours)[p].trim, &(*ours)[p].art};
            const Rect* b[] = {&theirs[p].media, &theirs[p].crop, &theirs[p].bleed,
                               &theirs[p].trim, &theirs[p].art};
            for (std::size_t k = 0; k < 5; ++k)
                for (std::size_t i = 0; i < 4; ++i)
                    ASSERT_NEAR((*a[k])[i], (*b[k])[i], 0.006) << "page " << p + 1 << " box " << k;
        }
    }
}

// Two pages: the first (object 3) inherits a media box of 612 × 792 and a crop box from the
// root and has a bleed box of its own; the second (object 4) has a 300 × 400 media box.
Document two_pages() {
    // Page index 0 is object 3 and index 1 is object 4. The inherited crop box [0 0 500 700] is
    // larger than the second page's media box, so there it clips to {0, 0, 300, 400}.
    return open(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792]"
        " /CropBox [0 0 500 700] >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /BleedBox [5 5 600 780] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >> endobj\n");
}

// The page's own value of `key` as a rectangle; none when the page has no usable one.
std::optional<Rect> own(const Document& doc, std::uint32_t num, const char* key) {
    // Looks only in the page's own dictionary, so an inherited box counts as none. That is how a
    // test can tell a written box from one that merely shows through.
    auto page = doc.get(num);
    const auto* d = page->as_dict();
    return d ? boxes::rect_of(d->get(key), doc) : std::nullopt;
}

TEST(SetPageBox, WritesTheComputedBox) {
    // An empty want means that the page must hold no entry of its own under key, not that any
    // value will do.
    struct Row {
        const char* what;
        std::vector<std::uint64_t> pages;
        BoxKind kind;
        BoxChange change;
        std::uint32_t num;  // the page object looked at
        const char* key;
        std::optional<Rect> want;
    };
    // Crop, trim, bleed and art margins are measured from the page's media box, not from the box
    // being replaced: 10 all round on page index 0 gives {10, 10, 602, 782} although its crop box
    // is 500 × 700. Media box margins shrink the current one: 10, 20, 30, 40 on 300 × 400 gives
    // {10, 20, 270, 360}. Clearing an inherited crop box must write a value, since deleting
    // nothing would leave the root's in force.
    const Row rows[] = {
        {"a trim box reaching outside is clipped", {1}, BoxKind::TrimBox,
         BoxChange::rect(350, 500, -20, 10), 4, "TrimBox", Rect{0, 10, 300, 400}},
        {"margins of 10", {0}, BoxKind::CropBox, BoxChange::margins(10, 10, 10, 10), 3,
         "CropBox", Rect{10, 10, 602, 782}},
        {"margins of minus zero", {1}, BoxKind::ArtBox, BoxChange::margins(-0.0, 0, 0, 0), 4,
         "ArtBox", Rect{0, 0, 300, 400}},
        {"the media box shrinks by margins", {1}, BoxKind::MediaBox,
         BoxChange::margins(10, 20, 30, 40), 4, "MediaBox", Rect{10, 20, 270, 360}},
        {"a larger media box is taken as given", {0}, BoxKind::MediaBox,
         BoxChange::rect(-100, -100, 1000, 1000), 3, "MediaBox", Rect{-100, -100, 1000, 1000}},
        {"clearing an inherited crop box writes the media box", {0}, BoxKind::CropBox,
         BoxChange::clear(), 3, "CropBox", Rect{0, 0, 612, 792}},
        {"clearing a bleed box removes it", {0}, BoxKind::BleedBox, BoxChange::clear(), 3,
         "BleedBox", std::nullopt},
        {"a page listed twice gets the same box", {1, 1}, BoxKind::CropBox,
         BoxChange::margins(1, 1, 1, 1), 4, "CropBox", Rect{1, 1, 299, 399}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets a new document because set_page_box changes it in place.
        auto doc = two_pages();
        auto done = boxes::set_page_box(doc, row.pages, row.kind, row.change);
        ASSERT_TRUE(done) << done.error().message();
        EXPECT_EQ(own(doc, row.num, row.key), row.want);
    }
    // What the pages show afterwards: the cleared crop box no longer comes from the root.
    auto doc = two_pages();
    ASSERT_TRUE(boxes::set_page_box(doc, {0}, BoxKind::CropBox, BoxChange::clear()));
    EXPECT_EQ(boxes::page_boxes(doc)->front().crop, kLetter);
}

TEST(SetPageBox, RefusesBeforeWriting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each error is compared word for word, so the rows also fix which check wins when several
    // would fail.
    struct Row {
        std::vector<std::uint64_t> pages;
        BoxKind kind;
        BoxChange change;
        std::string error;
    };
    // Margins of 306 left and right use up all 612 points of width. A top margin of 399.5 leaves
    // the first page 392.5 high but the second only 0.5, under the one-point minimum. The
    // rectangle from x 400 to 500 clips to a width of 300 - 400 = -100.
    const Row rows[] = {
        {{0}, BoxKind::MediaBox, BoxChange::clear(), "the media box can't be removed"},
        // Page indices come first, then the media box.
        {{2}, BoxKind::MediaBox, BoxChange::clear(), "page 3 does not exist"},
        {{0}, BoxKind::CropBox, BoxChange::rect(0, 0, nan, 10), "the rectangle is not a number"},
        {{0}, BoxKind::MediaBox, BoxChange::rect(0, -inf, 10, 10),
         "the rectangle is not a number"},
        {{0}, BoxKind::CropBox, BoxChange::margins(-1, 0, 0, 0), "margins must be zero or more"},
        {{0}, BoxKind::CropBox, BoxChange::margins(0, 0, inf, 0), "margins must be zero or more"},
        {{0}, BoxKind::CropBox, BoxChange::margins(306, 0, 306, 0),
         "page 1 would be smaller than a point"},
        // The first page would pass, the second not: neither is written.
        {{0, 1}, BoxKind::TrimBox, BoxChange::margins(0, 0, 0, 399.5),
         "page 2 would be smaller than a point"},
        // Clipped to nothing: wholly outside the media box.
        {{1}, BoxKind::ArtBox, BoxChange::rect(400, 0, 500, 100),
         "page 2 would be smaller than a point"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        auto doc = two_pages();
        auto done = boxes::set_page_box(doc, row.pages, row.kind, row.change);
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), row.error);
        // The refusal has to come before the first write, even when an earlier page in the list
        // passed.
        EXPECT_TRUE(doc.modified_objects().empty());
    }
    // A tree that exists but lists nothing gets its own message instead of "page 1 does not
    // exist".
    auto empty = open("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                      "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
    EXPECT_EQ(boxes::set_page_box(empty, {0}, BoxKind::CropBox, BoxChange::clear())
                  .error()
                  .message(),
              "the document's page tree lists no pages: the file is damaged");
}

}  // namespace

}  // namespace boxes_test
