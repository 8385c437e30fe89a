// Preview documents with stand-ins for the editing and annotation libraries that change the
// throw-away copy as the real ones would; the previews are drawn back with the page renderer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_edit/testing/fake.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace previews_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using StoreDoc = quorvant_cos::document::Document;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A 200-point page filled with grey, with a square annotation (index 0) and a stamp (index 1).
std::string page_with_annotations() {
    // The page is object 3, which set_page_content relies on. The grey fill covers the whole
    // MediaBox, so every point of the unchanged page is painted.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Annots [5 0 R 6 0 R] >> endobj
4 0 obj << /Length {{len}} >>
stream
0.5 g 0 0 200 200 re f
endstream
endobj
5 0 obj << /Type /Annot /Subtype /Square /Rect [10 10 50 50] >> endobj
6 0 obj << /Type /Annot /Subtype /Stamp /Rect [100 100 150 150] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// Adds a scan result that a test can fill in to what the mocked editing library offers. The scan
// is a plain override and not a mocked method, so reading it needs no expectation; left alone, it
// is a default scan.
class EditFake : public quorvant_edit::testing::FakeService {
public:
    quorvant_edit::added::MarkerScan scan;
    quorvant_edit::added::MarkerScan scan_markers(const quorvant_edit::Doc&) override {
        return scan;
    }
};

// The items of a page are told apart by their order; the stream numbers only differ.
quorvant_edit::added::Added item(std::uint64_t page, std::uint64_t index, bool text) {
    // The stream number is 100 + 10 * page + index, so item(0, 1) gets 101 and item(1, 0) gets
    // 110; the numbers stay distinct while a page has fewer than ten items. Only a picture sets
    // its content, since the default content counts as text.
    quorvant_edit::added::Added it;
    it.page = page;
    it.stream = {static_cast<std::uint32_t>(100 + 10 * page + index), 0};
    if (!text) it.content = quorvant_edit::added::Content::Image{};
    return it;
}

// Replaces the first page's content by `ops` in the copy, as the content stores would.
quorvant_edit::Result<void> set_page_content(StoreDoc& doc, const std::string& ops, bool drop_annots) {
    // Object 3 is the page in page_with_annotations; the two must be changed together.
    const std::uint32_t page_num = 3;
    // The dictionary is a copy, so the changes below reach the document only through the final
    // set. Entries that are not touched, such as MediaBox, are kept.
    Dict page = *doc.get(page_num)->as_dict();
    // The new content is added as an object of its own and the old one stays in the file without
    // being used. Empty operators give an empty stream and so a page that draws nothing but its
    // annotations.
    const auto content = doc.add(Object(quorvant_cos::Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size()))));
    page.set("Contents", Object(content));
    if (drop_annots) page.remove("Annots");
    doc.set(page_num, 0, Object(std::move(page)));
    return {};
}

// Opens the annotated page in a session where editing and annotations are mocked and the rest,
// drawing included, is real. The mocks are kept as members so that tests can set expectations on
// them after the session has been built.
struct Previewing {
    std::shared_ptr<NiceMock<EditFake>> edit = std::make_shared<NiceMock<EditFake>>();
    std::shared_ptr<NiceMock<quorvant_annot::testing::FakeService>> annot =
        std::make_shared<NiceMock<quorvant_annot::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;
    Previewing() {
        auto services = Services::defaults();
        services.edit = edit;
        services.annot = annot;
        session = std::make_unique<Session>(services);
        id = session->open("p.pdf", {}, as_bytes(page_with_annotations()), {}).value();
    }
    // The document is looked up anew on each call, and the const reference lets tests hand it to
    // the preview functions but not change it through this method.
    const document::Document& doc() { return **session->find(id); }
};

// The pixel (x, y) of page 1 drawn at one pixel per point: R, G, B, A.
std::array<std::uint8_t, 4> pixel(const text_preview::TextEditPreview& p, std::uint32_t x,
                                  std::uint32_t y) {
    // The renderer gets the configuration that came with the preview, so a transparent preview is
    // also drawn transparent.
    quorvant_render::raster::PageRenderer renderer(p.bytes, p.config);
    quorvant_render::raster::RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(p.page);
    auto page = renderer.render(request);
    EXPECT_FALSE(page.error) << page.error.value_or("");
    // Rows run from the top, while PDF coordinates start at the bottom. On the 200-point page the
    // pixel (5, 195) is therefore near the lower left corner, and its bytes start at (195 * 200 +
    // 5) * 4 = 156020.
    const std::size_t at = (std::size_t{y} * page.width + x) * 4;
    // A point outside the picture gives four zeros, the same as a pixel with nothing drawn.
    if (at + 3 >= page.pixels.size()) return {};
    return {page.pixels[at], page.pixels[at + 1], page.pixels[at + 2], page.pixels[at + 3]};
}

TEST(Previews, AddedTextMustBeText) {
    Previewing p;
    // Page 0 has a picture at index 0 and a text at index 1; the third entry belongs to page 1.
    // Asking for index 2 on page 0 must therefore fail, which it would not if the index counted
    // through the whole list.
    p.edit->scan.items = {item(0, 0, false), item(0, 1, true), item(1, 0, true)};
    // The only call allowed is the one for the text item. The two refused requests must be turned
    // down before the library is asked, or they would fail here as unexpected calls.
    EXPECT_CALL(*p.edit, delete_content(_, 0, 1)).WillOnce([](StoreDoc& d, auto, auto) {
        return set_page_content(d, "0 0 1 rg 0 0 10 10 re f", false);
    });
    EXPECT_EQ(text_preview::added_text_preview(p.doc(), p.session->services(), 0, 0).error(),
              "the selected added item is not text");
    EXPECT_EQ(text_preview::added_text_preview(p.doc(), p.session->services(), 0, 2).error(),
              "the selected added item is not text");
    auto ok = text_preview::added_text_preview(p.doc(), p.session->services(), 0, 1);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->page, 0u);
    // A document that can't be edited has no added items: the same answer comes first.
    document::Document bare;
    // The two functions check in a different order: the text preview looks for a text item first,
    // while the content preview has no such check and reports that it can't read the document.
    EXPECT_EQ(text_preview::added_text_preview(bare, p.session->services(), 0, 0).error(),
              "the selected added item is not text");
    EXPECT_EQ(text_preview::added_content_preview(bare, p.session->services(), 0, 0).error(),
              "the document can't be read");
}

TEST(Previews, ItemAloneIsTransparentWhereNothingIsDrawn) {
    Previewing p;
    // The isolated item is a red square of 20 points at the lower left. The annotations are
    // dropped as well, so nothing else can paint on the page.
    EXPECT_CALL(*p.edit, isolate_content(_, 0, 0)).WillOnce([](StoreDoc& d, auto, auto) {
        return set_page_content(d, "1 0 0 rg 0 0 20 20 re f", true);
    });
    EXPECT_CALL(*p.edit, delete_content(_, 0, 0)).WillOnce([](StoreDoc& d, auto, auto) {
        return set_page_content(d, "0.5 g 0 0 200 200 re f", false);
    });
    // The mocks write into the document they are handed. If that were the open one, this list of
    // changed objects would differ at the end of the test.
    const auto edits_before = p.doc().editor->doc.modified_objects();
    auto alone = text_preview::added_content_alone(p.doc(), p.session->services(), 0, 0);
    ASSERT_TRUE(alone) << alone.error();
    EXPECT_TRUE(alone->config.transparent);
    EXPECT_EQ(pixel(*alone, 100, 100)[3], 0);  // nothing drawn: alpha 0
    // The square covers the rows 180 to 199 counted from the top, so this pixel lies inside it,
    // away from its edges. Its alpha must be full, but red is only asked to be strong, which
    // leaves room for colour conversion.
    const auto red = pixel(*alone, 5, 195);    // the item, bottom left
    EXPECT_EQ(red[3], 255);
    EXPECT_GT(red[0], 200);
    // The page without the item keeps the document's opaque background.
    auto without = text_preview::added_content_preview(p.doc(), p.session->services(), 0, 0);
    ASSERT_TRUE(without);
    EXPECT_FALSE(without->config.transparent);
    // The same point that was clear in the item's own preview is opaque here.
    EXPECT_EQ(pixel(*without, 100, 100)[3], 255);
    EXPECT_TRUE(without->renderer());
    // The working document is untouched.
    EXPECT_EQ(p.doc().editor->doc.modified_objects(), edits_before);
}

TEST(Previews, ParagraphErrorsPassThrough) {
    Previewing p;
    // Emptying the paragraph is a step of building the preview. When it fails, the preview must
    // end with the library's own words and not with a document that still shows the paragraph.
    ON_CALL(*p.edit, clear_block).WillByDefault([](auto&, auto, auto) {
        return quorvant_edit::Result<void>(
            std::unexpected(quorvant_edit::EditError::message_of("the paragraph no longer exists")));
    });
    EXPECT_EQ(text_preview::text_edit_preview(p.doc(), p.session->services(), 0, 9).error(),
              "the paragraph no longer exists");
}

TEST(Previews, LayoutPassesThroughAndWritesNothing) {
    Previewing p;
    // The numbers are arbitrary; what matters is that the whole layout compares equal after
    // passing through, including the grows flag.
    quorvant_edit::text::session::SessionLayout layout;
    layout.bounds = {{10, 20, 40, 32}};
    layout.block_bounds = {10, 20, 30, 32};
    layout.grows = true;
    // The page, the paragraph and the text must arrive as they were given. The last argument is
    // left open, and a single call is expected.
    EXPECT_CALL(*p.edit, layout_block(_, 0, 2, "Hello", _)).WillOnce([&](auto&&...) {
        return quorvant_edit::Result<quorvant_edit::text::session::SessionLayout>(layout);
    });
    // Laying out is a question and not an edit, so the list of changed objects must be the same
    // afterwards.
    const auto edits_before = p.doc().editor->doc.modified_objects();
    auto laid = text_preview::text_edit_layout(p.doc(), p.session->services(), 0, 2, "Hello", {});
    ASSERT_TRUE(laid) << laid.error();
    EXPECT_EQ(*laid, layout);
    EXPECT_EQ(p.doc().editor->doc.modified_objects(), edits_before);
    document::Document bare;
    EXPECT_EQ(text_preview::text_edit_layout(bare, p.session->services(), 0, 0, "x", {}).error(),
              "the document can't be read");
}

TEST(StampPreviews, OnlyStampsWithAnAppearance) {
    Previewing p;
    // Index 0 is a square: none, and the library is not asked.
    EXPECT_CALL(*p.annot, isolate_annotation(_, 0, 0)).Times(0);
    // There are two kinds of negative answer: an error, and a success that holds nothing. An
    // annotation that is no stamp gives the second, so callers must check both levels.
    auto square = stamp_preview::stamp_preview(p.doc(), p.session->services(), 0, 0);
    ASSERT_TRUE(square);
    EXPECT_FALSE(square->has_value());
    // A stamp without an appearance stream: none.
    EXPECT_CALL(*p.annot, isolate_annotation(_, 0, 1))
        .WillOnce([](auto&, auto, auto) { return quorvant_annot::Result<bool>(false); })
        .WillOnce([](StoreDoc& d, auto, auto) {
            (void)set_page_content(d, "", false);
            return quorvant_annot::Result<bool>(true);
        });
    // This takes the first of the two queued actions, where the library answers false. That is
    // passed on as an empty success and not as an error.
    auto bare = stamp_preview::stamp_preview(p.doc(), p.session->services(), 0, 1);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->has_value());
    // With one: the stamp alone and the page without it.
    EXPECT_CALL(*p.annot, delete_annotation(_, 0, 1)).WillOnce([](StoreDoc& d, auto, auto) {
        // The background is the page with the stamp deleted. The mock removes the whole Annots
        // entry, which is enough to make it differ from the isolated stamp, where the entry stays
        // and the page content is emptied.
        Dict page = *d.get(3)->as_dict();
        page.remove("Annots");
        d.set(3, 0, Object(std::move(page)));
        return quorvant_annot::Result<void>{};
    });
    EXPECT_CALL(*p.annot, with_missing_appearances).WillOnce([](auto&) {
        return quorvant_annot::Result<bool>(false);
    });
    // The same request as before now takes the second queued action, which answers true, so both
    // files are built.
    auto stamp = stamp_preview::stamp_preview(p.doc(), p.session->services(), 0, 1);
    ASSERT_TRUE(stamp) << stamp.error();
    ASSERT_TRUE(stamp->has_value());
    const auto& s = **stamp;
    EXPECT_NE(s.stamp, s.background);
    // The contents are copied out so that the files themselves are compared: the stamp and the
    // background have to be different PDFs and not two copies of one.
    const std::string background(s.background->begin(), s.background->end());
    const std::string alone(s.stamp->begin(), s.stamp->end());
    EXPECT_NE(background, alone);
    EXPECT_TRUE(s.stamp_renderer());
    EXPECT_TRUE(s.background_renderer());
}

}  // namespace

}  // namespace previews_test
