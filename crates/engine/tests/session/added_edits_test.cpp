// Added text boxes through the session with the real editing library: added, saved, reopened in
// a fresh session, moved and restyled in place, deleted with their fonts, and undone.

#include "quorvant_edit/added/store.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace added_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace added = quorvant_edit::added;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Places text boxes and pictures on the first page of a corpus PDF through a Session, then finds
// them again by scanning the document's markers. Edits address an item by page index and by its
// position in that scan, so the tests scan again after changing something and compare with the
// scan taken before. The text test checks the page object, its /Contents order and its fonts, down
// to undo. The picture test renders the page and compares single pixels at known positions.
added::Content::Text box(std::string text, double top) {
    added::Content::Text t;
    t.text = std::move(text);
    t.rect = {40, top - 40, 300, top};
    return t;
}

// Gives the session's live document, not a copy, so it shows edits at once, before any save. The
// id must belong to an open document.
const quorvant_cos::document::Document& working(Session& s, doc_state::DocId id) {
    return (*s.find(id))->editor->doc;
}

// Lists the page's /Contents references in order. An entry that isn't a reference becomes an empty
// ObjRef, so positions and count still match the array; a /Contents that isn't an array gives an
// empty list.
std::vector<ObjRef> contents(const quorvant_cos::document::Document& doc, ObjRef page) {
    std::vector<ObjRef> out;
    const auto p = doc.get(page.num);
    if (const auto* a = p->as_dict()->get("Contents")->as_array())
        for (const Object& e : *a)
            out.push_back(e.as_ref().value_or(ObjRef{}));
    return out;
}

TEST(AddedEdits, SavedReopenedEditedDeletedAndUndone) {
    QV_REQUIRE_CORPUS();
    const auto text = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Session first;
    auto id = first.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    // With box taking 40 off the top, the rectangles are {40, 740, 300, 780} and {40, 660, 300,
    // 700}. The second text is Arabic and brings fonts of its own, which the delete step below
    // relies on.
    const std::vector<added::Content> items{box("Invoice 2024 – €99", 780),
                                            box("مرحبا بالعالم", 700)};
    for (const auto& c : items) {
        auto applied = first.apply(*id, edit::AddText{c, 0});
        ASSERT_TRUE(applied) << applied.error().message();
    }
    ASSERT_EQ((*first.find(*id))->markers(first.services())->items.size(), 2u);
    auto saved = first.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("added.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", dir.file("added.pdf")}).exit_code, 0);

    // A new session knows only the saved bytes, so both items and their texts must be recoverable
    // from the file itself.
    Session second;
    auto again = second.open("added.pdf", {}, *saved, std::nullopt);
    ASSERT_TRUE(again) << again.error().message();
    const auto scan = (*second.find(*again))->markers(second.services());
    ASSERT_EQ(scan->items.size(), 2u);
    EXPECT_EQ(scan->items[0].content.text()->text, "Invoice 2024 – €99");
    EXPECT_EQ(scan->items[1].content.text()->text, "مرحبا بالعالم");
    const ObjRef page = quorvant_model::pages(working(second, *again))[0].id;
    // Kept as a copy from before any edit in this session, for the comparison after the two undos.
    const Object page_before = *working(second, *again).get(page.num);
    const auto order = contents(working(second, *again), page);

    // Moved and restyled: the same stream object, in the same place.
    added::Content moved = scan->items[1].content.with_rect({60, 100, 320, 160});
    // with_rect gives a changed copy and the colour is set on that copy, so scan still holds the
    // item as it was read.
    moved.text_mut()->colour = {0.8, 0, 0};
    // The last two values are the page index and the item's position in the scan: page 0, item 1.
    ASSERT_TRUE(second.apply(*again, edit::UpdateAddedContent{moved, 0, 1}));
    const auto rescanned = (*second.find(*again))->markers(second.services());
    ASSERT_EQ(rescanned->items.size(), 2u);
    // The update rewrites the item's existing stream, so the reference in the first scan is still
    // good for the font lookup and the delete below.
    EXPECT_EQ(rescanned->items[1].stream, scan->items[1].stream);
    EXPECT_EQ(rescanned->items[1].content.text()->colour, (added::types::Rgb{0.8, 0, 0}));
    // An unchanged order means the moved box is still painted at the same point among the page's
    // content.
    EXPECT_EQ(contents(working(second, *again), page), order);

    // Deleted: exactly its entry leaves /Contents, and its shaped-text fonts leave /Font.
    const auto own = added::store::own_fonts(working(second, *again), scan->items[1].stream);
    // The font names are collected before the delete, while the item's stream is still there to be
    // looked up. If the list were empty, the loop over it below would check nothing.
    ASSERT_FALSE(own.empty());
    ASSERT_TRUE(second.apply(*again, edit::DeleteAddedContent{0, 1}));
    // The expected list is the old order minus the one stream, so this also fails if another entry
    // is dropped or moved.
    auto expected = order;
    std::erase(expected, scan->items[1].stream);
    EXPECT_EQ(contents(working(second, *again), page), expected);
    {
        const auto& doc = working(second, *again);
        const auto fonts =
            doc.dict(*doc.dict(*doc.get(page.num)->as_dict()->get("Resources"))->get("Font"));
        ASSERT_TRUE(fonts);
        for (const auto& name : own)
            EXPECT_FALSE(fonts->get(name)) << name;
        // This font isn't one of the deleted item's own, so it must stay in the page's resources.
        EXPECT_TRUE(fonts->get("QVFHelvetica"));
    }
    EXPECT_EQ((*second.find(*again))->markers(second.services())->items.size(), 1u);

    // Undoing both edits gives the page object back as it was read.
    ASSERT_TRUE(second.undo(*again));
    // Undo runs newest first: the call before this one brings the deleted box back, and this one
    // takes back the move and the colour.
    ASSERT_TRUE(second.undo(*again));
    EXPECT_EQ(*working(second, *again).get(page.num), page_before);
    // The page object alone wouldn't show this, since the rectangle and colour can change while
    // the page stays the same. Comparing the scanned items covers them.
    EXPECT_EQ((*second.find(*again))->markers(second.services())->items, scan->items);
}

// The pixel (x, y) of the page drawn at one pixel per point: R, G, B, A.
std::array<std::uint8_t, 4> pixel(const doc_state::Bytes& bytes,
                                  const quorvant_render::raster::RenderConfig& config,
                                  std::uint64_t page_index, std::uint32_t x, std::uint32_t y) {
    // Renders the whole page for each pixel asked for, with the bytes and the config supplied by
    // the caller.
    quorvant_render::raster::PageRenderer renderer(bytes, config);
    quorvant_render::raster::RenderRequest request;
    request.page_index = static_cast<std::uint32_t>(page_index);
    auto page = renderer.render(request);
    EXPECT_FALSE(page.error) << page.error.value_or("");
    // Four bytes per pixel, rows from the top. On a page 612 wide, pixel (150, 100) starts at (100
    // * 612 + 150) * 4 = 245400.
    const std::size_t at = (std::size_t{y} * page.width + x) * 4;
    // A position past the end of the buffer gives four zeros, the same value as a fully
    // transparent pixel.
    if (at + 3 >= page.pixels.size()) return {};
    return {page.pixels[at], page.pixels[at + 1], page.pixels[at + 2], page.pixels[at + 3]};
}

// PNG and JPEG pictures placed through the engine, and the two previews of an item: the page
// without it (the page as it was, where the item sat) and the item alone (on a transparent page).
TEST(AddedEdits, PicturesAndTheirPreviews) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("convert")) GTEST_SKIP() << "needs ImageMagick to make the pictures";
    tk::TempDir dir;
    ASSERT_EQ(tk::run_tool({"convert", "-size", "40x20", "xc:red", dir.file("red.png")}).exit_code,
              0);
    ASSERT_EQ(
        tk::run_tool({"convert", "-size", "40x20", "xc:blue", dir.file("blue.jpg")}).exit_code, 0);
    const auto text = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    // Used twice: the session opens it, and the preview without the item is later compared with a
    // rendering of these same bytes.
    const auto original =
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    Session session;
    auto id = session.open("tracemonkey.pdf", {}, original, std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto bytes_of = [](const std::string& s) {
        return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
    };
    // In view space: the red picture at (100, 600)-(200, 650), the blue one lower down.
    auto red = session.apply(*id, edit::AddImage{edit::Rect{100, 600, 200, 650}, "red.png",
                                                 bytes_of(tk::read_file(dir.file("red.png"))), 0});
    ASSERT_TRUE(red) << red.error().message();
    auto blue =
        session.apply(*id, edit::AddImage{edit::Rect{300, 100, 400, 150}, "blue.jpg",
                                          bytes_of(tk::read_file(dir.file("blue.jpg"))), 0});
    ASSERT_TRUE(blue) << blue.error().message();
    const auto& doc = **session.find(*id);
    const auto scan = doc.markers(session.services());
    ASSERT_EQ(scan->items.size(), 2u);
    EXPECT_TRUE(scan->items[0].content.is_image());
    EXPECT_EQ(scan->items[1].content.rect(), (added::types::Rect{300, 100, 400, 150}));

    const auto& store_doc = doc.editor->doc;
    const double page_height = quorvant_model::pages(store_doc)[0].display_size(store_doc).second;
    // View space counts y upwards and pixel rows count down, so y is subtracted from the page
    // height: on a page 792 high, 625 becomes row 167.
    const auto at = [&](double vy) { return static_cast<std::uint32_t>(page_height - vy); };
    auto alone = text_preview::added_content_alone(doc, session.services(), 0, 0);
    ASSERT_TRUE(alone) << alone.error();
    const auto inside = pixel(alone->bytes, alone->config, 0, 150, at(625));
    // The point (150, 625) is the centre of the red picture. Its alpha must be full, while the
    // colours are checked against limits, not exact values.
    EXPECT_EQ(inside[3], 255);
    EXPECT_GT(inside[0], 200);
    EXPECT_LT(inside[2], 60);
    EXPECT_EQ(pixel(alone->bytes, alone->config, 0, 350, at(125))[3], 0); // the other item
    EXPECT_EQ(pixel(alone->bytes, alone->config, 0, 20, at(20))[3], 0);   // the page

    auto without = text_preview::added_content_preview(doc, session.services(), 0, 0);
    ASSERT_TRUE(without) << without.error();
    // The points are the centre of the removed picture, two points 5 in from opposite corners, and
    // one well away from it.
    for (const auto& [x, vy] : std::vector<std::pair<std::uint32_t, double>>{
             {150, 625}, {105, 605}, {195, 645}, {20, 20}}) {
        SCOPED_TRACE(x);
        // Both sides are rendered with the preview's config, so a difference can only come from
        // the bytes.
        EXPECT_EQ(pixel(without->bytes, without->config, 0, x, at(vy)),
                  pixel(original, without->config, 0, x, at(vy)));
    }
    const auto other = pixel(without->bytes, without->config, 0, 350, at(125));
    EXPECT_GT(other[2], 200); // the blue picture stays
    EXPECT_LT(other[0], 60);

    // Replacing the red picture keeps its stream, rectangle and place; only the image changes.
    const auto first = scan->items[0];
    // The two zeros are the page and the item. The old item was copied from the scan first, so it
    // can be compared with the one found after the replacement.
    auto replaced = session.apply(
        *id,
        edit::ReplaceAddedImage{"blue.jpg", bytes_of(tk::read_file(dir.file("blue.jpg"))), 0, 0});
    ASSERT_TRUE(replaced) << replaced.error().message();
    const auto after = (*session.find(*id))->markers(session.services());
    ASSERT_EQ(after->items.size(), 2u);
    EXPECT_EQ(after->items[0].stream, first.stream);
    EXPECT_EQ(after->items[0].content.rect(), first.content.rect());
    EXPECT_NE(after->items[0].content.image()->image, first.content.image()->image);
}

} // namespace

}  // namespace added_edits_test
