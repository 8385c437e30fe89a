// The added-content store: checks before anything changes, positions, in-place rewrites,
// deletion and isolation, the fonts an item owns, and the user-unit and rotation rules.

#include "quorvant_edit/added/store.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_model/page_tree.hpp"

#include "support.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace added_store_test {

namespace {

using namespace edit_test;
namespace added = quorvant_edit::added;
namespace store = quorvant_edit::added::store;
namespace layout = quorvant_edit::added::layout;
using added::Content;
using quorvant_fonts::shaping::ShapedCluster;
using quorvant_fonts::shaping::ShapedScript;

// The default box is 200 points wide and 100 high. A text item comes back with its top edge kept
// and its bottom edge pulled up to the text, so one line at the default 12 points is 1.2 x 12 =
// 14.4 high, and 600 to 700 returns as 685.6 to 700.
Content::Text text(std::string s, added::types::Rect rect = {100, 600, 300, 700}) {
    Content::Text t;
    t.text = std::move(s);
    t.rect = rect;
    return t;
}

// A 2 × 2 RGB image.
ObjRef add_image(Doc& doc) {
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object::integer(2));
    d.set("Height", Object::integer(2));
    d.set("ColorSpace", Object::name("DeviceRGB"));
    d.set("BitsPerComponent", Object::integer(8));
    // The length 12 is given explicitly because the samples contain NUL bytes; a string built from
    // the bare literal would end after its first byte. Four pixels of three 8-bit components make
    // the 12 bytes that the dictionary above promises.
    return add_stream(doc, std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12), std::move(d));
}

// An image keeps the box it is given, unlike a text, so the tests expect this rectangle back
// unchanged.
Content::Image image(ObjRef ref, added::types::Rect rect = {100, 200, 300, 250}) {
    Content::Image i;
    i.rect = rect;
    i.image = ref;
    return i;
}

// The same content, with rectangles within 1e-9.
void expect_same(const Content& got, const Content& want) {
    // A fitted bottom edge is the result of a subtraction such as 700 - 14.4, which need not be
    // the same double as the literal 685.6, so the four edges are compared with a tolerance.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(got.rect()[i], want.rect()[i], 1e-9) << i;
    // Putting the wanted rectangle into the result takes rounding out of the comparison, so
    // everything besides the rectangle must still match exactly.
    EXPECT_EQ(got.with_rect(want.rect()), want);
}

// Faces for the Thai rule: with or without a Thai face that maps only ko kai and sara a.
class ThaiFaces final : public layout::Faces {
  public:
    // The flag switches between a build without a Thai face and one whose face covers two
    // characters, which lead to two different error messages for Thai text.
    explicit ThaiFaces(bool present) : present_(present) {}
    bool has(ShapedScript script, char32_t c) const override {
        // With the face present, U+0E02 is still not covered, so it must be reported as a
        // character that can't be drawn and not as a missing font. Other scripts get false here
        // whatever the flag says.
        return present_ && script == ShapedScript::Thai && (c == U'\u0E01' || c == U'\u0E30');
    }
    quorvant_core::Result<std::vector<ShapedCluster>, layout::GlyphError>
    shape(std::string_view s, bool, ShapedScript script) const override {
        // Only the coverage answer is faked. Shaping goes to the compiled faces, with false passed
        // on in place of the caller's flag.
        return layout::compiled_faces().shape(s, false, script);
    }

  private:
    bool present_;
};

// Each row runs one write on a fresh copy of the same document. Rows that break two rules at once
// fix the order of the checks: position first, then blank text, then font size.
TEST(AddedStore, ChecksComeFirstAndChangeNothing) {
    const double nan = std::nan("");
    Doc base = one_page();
    const ObjRef img = add_image(base);
    const auto sized = [](double size) {
        Content::Text t = text("a");
        t.size = size;
        return t;
    };
    const auto spaced = [](double cs) {
        Content::Text t = text("a");
        t.char_spacing = cs;
        return t;
    };
    // Blank text and a NaN edge together: the position message must win.
    Content::Text blank_and_nan = text(" \n\t", {nan, 0, 10, 10});
    Content::Text blank_and_small = text(" \n\t");
    // Blank text and a size of 0 together: the message about typing text must win over the one
    // about the size.
    blank_and_small.size = 0;
    const ThaiFaces with_thai(true);
    const ThaiFaces without_thai(false);
    // The defaults let a row name just its content and message; faces and page are spelled out
    // where they matter. The page counts from 0, while the messages count from 1.
    struct Row {
        const char* name;
        Content content;
        std::string error; // empty: passes
        const layout::Faces* faces = &layout::compiled_faces();
        std::uint64_t page = 0;
    };
    const std::string no_thai =
        "Thai text needs a Thai font in this build; rebuild with MORVO_FONTS_DIR pointing to "
        "morvo-fonts with a Thai face";
    // Both ends of each range are allowed: sizes 1 and 500 and a spacing of -500 pass, while 0.5,
    // 501 and 500.01 fail. An image exactly one point on each side passes. The image from y 10 to
    // 9.5 has its edges in reverse order, and its height is below one point whether or not the
    // edges are swapped. NaN must fail the range checks too, although it compares false with both
    // limits.
    const std::vector<Row> rows{
        {"infinite x", text("a", {0, 0, INFINITY, 10}), "invalid position"},
        {"nan before blank", blank_and_nan, "invalid position"},
        {"image nan", image(img, {0, nan, 10, 10}), "invalid position"},
        {"image half a point wide", image(img, {10, 10, 10.5, 100}), "the image is too small"},
        {"image half a point high", image(img, {10, 10, 100, 9.5}), "the image is too small"},
        {"image one point", image(img, {10, 10, 11, 11}), ""},
        {"blank before size", blank_and_small, "type some text first"},
        {"empty", text(""), "type some text first"},
        {"size 0.5", sized(0.5), "the font size must be between 1 and 500 points"},
        {"size 501", sized(501), "the font size must be between 1 and 500 points"},
        {"size nan", sized(nan), "the font size must be between 1 and 500 points"},
        {"size 1", sized(1), ""},
        {"size 500", sized(500), ""},
        {"spacing -500", spaced(-500), ""},
        {"spacing 500.01", spaced(500.01),
         "the character spacing must be between -500 and 500 points"},
        {"spacing nan", spaced(nan), "the character spacing must be between -500 and 500 points"},
        {"narrow text", text("a", {10, 0, 10.5, 1000}), "the text box is too narrow"},
        {"German and euro", text("Grüße für 5 €"), ""},
        {"omega from a covering face", text("Ωmega"), ""},
        {"an unassigned character", text("a\u0378"),
         "the standard fonts can't draw \"\u0378\" (U+0378); only Western European characters can be "
         "added as text for now"},
        {"Arabic with omega from a covering face", text("سلام Ω"), ""},
        {"Arabic with an unassigned character", text("سلام \u0378"),
         "the standard fonts can't draw \"\u0378\" (U+0378); only Western European characters can be "
         "added as text for now"},
        {"Thai without a face", text("กะ"), no_thai, &without_thai},
        {"Thai in the face", text("กะ"), "", &with_thai},
        {"Thai the face lacks", text("กข"),
         "the standard fonts can't draw \"ข\" (U+0E02); only Western European characters can be "
         "added as text for now",
         &with_thai},
        {"page past the end", text("a"), "page 5 does not exist", &layout::compiled_faces(), 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The copy keeps one row's successful write from changing what the next row starts with.
        Doc doc = base;
        const auto r = store::write(doc, row.page, row.content, std::nullopt, *row.faces);
        if (row.error.empty()) {
            // The message is streamed only when the expectation fails, so error() is not called on
            // a result that holds a value.
            EXPECT_TRUE(r.has_value()) << r.error().message();
            continue;
        }
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), row.error);
        // The base already had an image added, so the list is compared with the base's own list
        // and not with an empty one.
        EXPECT_EQ(doc.modified_objects(), base.modified_objects());
    }
}

// An item's index is its place among the added items in the page's content order, so adding
// returns 0 and then 1, and deleting an item moves the later ones down.
TEST(AddedStore, PositionsFollowContentsOrder) {
    Doc doc = one_page();
    const ObjRef img = add_image(doc);
    EXPECT_EQ(store::add_content(doc, 0, text("first")), 0u);
    EXPECT_EQ(store::add_content(doc, 0, image(img)), 1u);
    const auto items = store::list_added(doc);
    ASSERT_EQ(items.size(), 2u);
    // One 12-point line keeps the top at 700, and the bottom becomes 700 - 14.4 = 685.6.
    expect_same(items[0].content, Content(text("first")).with_rect({100, 685.6, 300, 700}));
    EXPECT_EQ(items[1].content, Content(image(img)));

    const auto before = content_refs(doc);
    ASSERT_TRUE(store::delete_content(doc, 0, 0));
    auto after = content_refs(doc);
    // The expected list is the old one minus the deleted stream, so the test also catches a delete
    // that reorders or drops other content.
    std::vector<ObjRef> expected = before;
    std::erase(expected, items[0].stream);
    EXPECT_EQ(after, expected);
    // The stream stays in the document, unreferenced.
    EXPECT_EQ(tag_of(doc, items[0].stream), "Added");
    // The image was item 1 and answers to index 0 now that the text before it is gone.
    const auto left = store::find(doc, 0, 0);
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->stream, items[1].stream);
    // Index 1 is past the end after the delete; the message names it as item 2 because it counts
    // from one.
    EXPECT_EQ(store::find(doc, 0, 1).error().message(), "page 1 has no added item 2");
}

// Pages and items are indexed from 0 in calls but from 1 in messages. Three pages, with items on
// the last one only, keep the page number and the item number apart in the expected texts.
TEST(AddedStore, MissingItemNamesPageAndItemFromOne) {
    Doc doc = open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    ASSERT_TRUE(store::add_content(doc, 2, text("one")));
    ASSERT_TRUE(store::add_content(doc, 2, text("two")));
    // Index 5 on page index 2 reads as item 6 on page 3, although the page holds just two items.
    EXPECT_EQ(store::find(doc, 2, 5).error().message(), "page 3 has no added item 6");
    EXPECT_EQ(store::delete_content(doc, 0, 0).error().message(), "page 1 has no added item 1");
    // The failed lookups and the failed delete on another page leave the second item in its place.
    EXPECT_TRUE(store::find(doc, 2, 1).has_value());
}

// Updating rewrites the item's stream under the same object number, so the page's content list
// stays valid as it is and the item keeps its stacking place. Text stays text and an image stays
// an image.
TEST(AddedStore, ReplacingKeepsTheObjectAndItsPlace) {
    Doc doc = one_page();
    const ObjRef img = add_image(doc);
    ASSERT_TRUE(store::add_content(doc, 0, text("below")));
    ASSERT_TRUE(store::add_content(doc, 0, image(img)));
    const auto items = store::list_added(doc);
    const auto order = content_refs(doc);

    Content::Text restyled = text("moved and bold", {50, 50, 250, 150});
    restyled.bold = true;
    // Two components lie outside 0 to 1 on purpose: 1.5 must be drawn as 1 and -0.2 as 0, while
    // the stored item keeps the original numbers for later editing.
    restyled.colour = {1.5, -0.2, 0.5};
    restyled.char_spacing = 0.5;
    restyled.align = 3;
    ASSERT_TRUE(store::update_content(doc, 0, 0, restyled));
    // Equal references in equal order show that no new stream was added and that nothing moved.
    EXPECT_EQ(content_refs(doc), order);
    const auto again = store::list_added(doc);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].stream, items[0].stream);
    // The colour is kept as given; the drawing clamps it.
    expect_same(again[0].content, Content(restyled).with_rect({50, 135.6, 250, 150}));
    const std::string data = data_of(doc, again[0].stream);
    // Bold selects a different font resource, the colour appears clamped as 1 0 0.5, and the
    // character spacing follows as its own operator.
    EXPECT_NE(data.find("BT /QVFHelveticaBold 12 Tf 1 0 0.5 rg\n0.5 Tc\n"), std::string::npos)
        << data;

    // Item 1 is the image and item 0 the text, so these two calls try the change in both
    // directions.
    EXPECT_EQ(store::update_content(doc, 0, 1, text("x")).error().message(),
              "an item can't change between text and image");
    EXPECT_EQ(store::update_content(doc, 0, 0, image(img)).error().message(),
              "an item can't change between text and image");
    // Turns, flip and crop have to survive being stored and read back. The rectangle is expected
    // unchanged, so a quarter turn does not swap its width and height.
    Content::Image turned = image(img, {10, 20, 110, 70});
    turned.quarter_turns = 1;
    turned.flip_h = true;
    turned.crop = {0.1, 0, 0, 0.2};
    ASSERT_TRUE(store::update_content(doc, 0, 1, turned));
    EXPECT_EQ(store::list_added(doc)[1].content, Content(turned));
    EXPECT_EQ(store::list_added(doc)[1].stream, items[1].stream);
}

// The font dictionary gets an Encoding entry only when the text goes beyond ASCII. Both cases use
// the same resource name and the same base font, so the entry is the one difference tested.
TEST(AddedStore, CourierEncodingOnlyForNonAscii) {
    for (const auto& [s, encoded] :
         std::vector<std::pair<std::string, bool>>{{"plain ASCII", false}, {"café", true}}) {
        SCOPED_TRACE(s);
        Doc doc = one_page();
        Content::Text t = text(s);
        t.family = added::Family::Courier;
        ASSERT_TRUE(store::add_content(doc, 0, t));
        const auto page = doc.get(3);
        const Dict* fonts = page->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
        ASSERT_TRUE(fonts);
        const Dict* font = fonts->get("QVFCourier")->as_dict();
        ASSERT_TRUE(font);
        // The comparison works both ways: a missing Encoding fails for the accented text, and a
        // needless one fails for plain ASCII.
        EXPECT_EQ(font->get("Encoding") != nullptr, encoded);
        EXPECT_EQ(font->name("BaseFont"), "Courier");
    }
}

// Callers give and receive rectangles in the space of the page as displayed. The stream begins
// with a matrix that undoes the page's unit or rotation, so a unit of 10 needs a scale of 1/10 =
// 0.1.
TEST(AddedStore, ViewSpaceOnTurnedAndScaledPages) {
    struct Row {
        const char* page;
        std::string cm;
        std::optional<double> stored_unit;
    };
    // An empty matrix text means that the expected one is worked out from the page's view matrix
    // in the loop.
    const std::vector<Row> rows{
        {"/UserUnit 10", "q 0.1 0 0 0.1 0 0 cm\n", 10.0},
        {"/UserUnit 2", "q 0.5 0 0 0.5 0 0 cm\n", 2.0},
        {"/Rotate 90", "", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page);
        Doc doc = one_page(row.page);
        const ObjRef img = add_image(doc);
        Content::Text t = text("Invoice 2024", {100.25, 600, 300.125, 700});
        ASSERT_TRUE(store::add_content(doc, 0, t));
        ASSERT_TRUE(store::add_content(doc, 0, image(img, {10.5, 20.25, 110, 70})));
        const auto items = store::list_added(doc);
        ASSERT_EQ(items.size(), 2u);
        // The fitted height is 14.4 on each of these pages, also where the unit is 10, because the
        // fitting happens in displayed points.
        expect_same(items[0].content, Content(t).with_rect({100.25, 685.6, 300.125, 700}));
        expect_same(items[1].content, Content(image(img, {10.5, 20.25, 110, 70})));
        std::string cm = row.cm;
        if (cm.empty()) {
            // For the turned page the expected prefix comes from the same number formatting as the
            // mark code, so the texts can be compared exactly.
            const auto m = quorvant_edit::marks::matrix_numbers(
                quorvant_model::pages(doc)[0].view_matrix(doc));
            cm = fmt::format("q {} cm\n", fmt::join(m, " "));
        }
        EXPECT_TRUE(data_of(doc, items[0].stream).starts_with(cm)) << data_of(doc, items[0].stream);
        const auto stream = doc.get(items[0].stream.num);
        const Dict* props = stream->as_stream()->dict.get("QVAdded")->as_dict();
        const Object* unit = props->get("UserUnit");
        // The unit is stored with the item only on pages that set one; the rotated page must have
        // no such entry.
        EXPECT_EQ(unit != nullptr, row.stored_unit.has_value());
        if (unit && row.stored_unit) {
            // The value has to be a real number even when it is whole, as with 10 and 2.
            EXPECT_EQ(unit->kind(), Object::Kind::Real);
            EXPECT_EQ(unit->as_f64(), *row.stored_unit);
        }
    }
}

// Shaped text brings fonts of its own under names that start with QVAr. Deleting the text takes
// those names out of the page's direct resources, but must leave a resource dictionary that is
// reached by reference untouched, since other pages may use it.
TEST(AddedStore, DeletingShapedTextDropsOnlyItsFonts) {
    for (const bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "direct resources" : "referenced resources");
        Doc doc = one_page(direct ? "/Resources << /Font << /F1 9 0 R >> >>" : "/Resources 9 0 R");
        if (!direct) {
            Dict fonts;
            // The integer 1 is enough as a font here because the test only compares the names in
            // the dictionary.
            fonts.set("F1", Object::integer(1));
            Dict res;
            res.set("Font", Object(std::move(fonts)));
            doc.set(9, 0, Object(std::move(res)));
        }
        ASSERT_TRUE(store::add_content(doc, 0, text("plain")));
        ASSERT_TRUE(store::add_content(doc, 0, text("שלום עולם")));
        const auto shaped = store::list_added(doc)[1];
        const auto own = store::own_fonts(doc, shaped.stream);
        ASSERT_FALSE(own.empty());
        for (const auto& name : own)
            EXPECT_TRUE(name.starts_with("QVAr")) << name;

        // Both levels go through doc.dict, so the same lambda reads the names whether the
        // resources are direct or a reference. A missing dictionary gives an empty list.
        const auto font_names = [&] {
            std::vector<std::string> names;
            const auto page = doc.get(3);
            const Dict res = doc.dict(*page->as_dict()->get("Resources")).value_or(Dict{});
            const Object* font = res.get("Font");
            const Dict fonts = font ? doc.dict(*font).value_or(Dict{}) : Dict{};
            for (const auto& entry : fonts)
                names.push_back(entry.first);
            return names;
        };
        const auto before = font_names();
        EXPECT_NE(std::find(before.begin(), before.end(), own[0]), before.end());
        if (!direct) {
            // Adding gave the page its own direct resources; make them a reference again to see
            // that deleting leaves shared resources alone.
            const auto page = doc.get(3);
            // The copy into object 9 has to come before the page is pointed at it. The other way
            // round, object 9 would be filled with a reference to itself.
            doc.set(9, 0, *page->as_dict()->get("Resources"));
            ASSERT_TRUE(doc.update_dict(3, 0, [](Dict& d) {
                d.set("Resources", Object(ObjRef{9, 0}));
            }));
        }
        ASSERT_TRUE(store::delete_content(doc, 0, 1));
        const auto after = font_names();
        const bool gone = std::find(after.begin(), after.end(), own[0]) == after.end();
        // The shaped font is gone in the direct case and still listed in the referenced one.
        EXPECT_EQ(gone, direct);
        // The font of the remaining plain text and the page's earlier F1 must survive in both
        // cases.
        EXPECT_NE(std::find(after.begin(), after.end(), "QVFHelvetica"), after.end());
        EXPECT_NE(std::find(after.begin(), after.end(), "F1"), after.end());
    }
}

TEST(AddedStore, ReplacingShapedTextSwapsItsFonts) {
    Doc doc = one_page();
    ASSERT_TRUE(store::add_content(doc, 0, text("שלום")));
    const auto item = store::list_added(doc)[0];
    // The old names must be read before the update, because own_fonts finds them in the stream and
    // the update rewrites that same stream.
    const auto old_fonts = store::own_fonts(doc, item.stream);
    ASSERT_FALSE(old_fonts.empty());
    ASSERT_TRUE(store::update_content(doc, 0, 0, text("مرحبا")));
    const auto new_fonts = store::own_fonts(doc, item.stream);
    ASSERT_FALSE(new_fonts.empty());
    const Dict* fonts = doc.get(3)->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict();
    for (const auto& name : old_fonts) {
        // A name that the new text uses as well may stay; only names that dropped out of use have
        // to disappear from the page.
        if (std::find(new_fonts.begin(), new_fonts.end(), name) == new_fonts.end()) {
            EXPECT_FALSE(fonts->get(name)) << name;
        }
    }
    for (const auto& name : new_fonts)
        EXPECT_TRUE(fonts->get(name)) << name;
    EXPECT_TRUE(fonts->get("QVFHelvetica"));
    // A replacement does not add a second stream.
    EXPECT_EQ(content_refs(doc), std::vector<ObjRef>{item.stream});
}

// Both pages inherit object 5 from their parent. The edited page gets a dictionary of its own
// holding the inherited F1 next to the new font, so the other page sees no change.
TEST(AddedStore, SharedResourcesStayShared) {
    Doc doc = open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 612 792] /Resources 5 0 R >> endobj
3 0 obj << /Type /Page /Parent 2 0 R >> endobj
4 0 obj << /Type /Page /Parent 2 0 R >> endobj
5 0 obj << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Courier >> >> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    // This is a copy of the value, not a pointer into the document, so a change made in place
    // would show up in the later comparison.
    const auto shared = *doc.get(5);
    ASSERT_TRUE(store::add_content(doc, 0, text("on page one")));
    const Dict* res = doc.get(3)->as_dict()->get("Resources")->as_dict();
    ASSERT_TRUE(res);
    const Dict* fonts = res->get("Font")->as_dict();
    EXPECT_TRUE(fonts->get("F1"));
    EXPECT_TRUE(fonts->get("QVFHelvetica"));
    EXPECT_EQ(*doc.get(5), shared);
    // The second page still has no resources of its own and goes on inheriting.
    EXPECT_FALSE(doc.get(4)->as_dict()->get("Resources"));
}

// Isolating strips the page down to one item: other content streams leave the content list and the
// annotations go as well. The kept item then becomes the only one listed.
TEST(AddedStore, IsolatingLeavesTheItemAlone) {
    Doc doc = one_page("/Annots [<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] >>]");
    ASSERT_TRUE(store::add_content(doc, 0, text("one")));
    ASSERT_TRUE(store::add_content(doc, 0, text("two")));
    const auto items = store::list_added(doc);
    ASSERT_TRUE(store::isolate_content(doc, 0, 1));
    EXPECT_EQ(content_refs(doc), std::vector<ObjRef>{items[1].stream});
    EXPECT_FALSE(doc.get(3)->as_dict()->get("Annots"));
    EXPECT_EQ(store::list_added(doc).size(), 1u);
}

TEST(AddedStore, ImageMustBeAnImage) {
    Doc doc = one_page();
    Dict form;
    form.set("Subtype", Object::name("Form"));
    const ObjRef not_image = add_stream(doc, "", std::move(form));
    const ObjRef plain = doc.add(Object::integer(3));
    // The three references are a stream of another subtype, an object that is no stream, and an
    // object number the test never created. All three must give the same error.
    for (ObjRef r : {not_image, plain, ObjRef{999, 0}}) {
        SCOPED_TRACE(r.num);
        Doc copy = doc;
        EXPECT_EQ(store::add_content(copy, 0, image(r)).error().message(), "not an image");
    }
    const ObjRef img = add_image(doc);
    ASSERT_TRUE(store::add_content(doc, 0, image(img)));
    const Dict* xobjects =
        doc.get(3)->as_dict()->get("Resources")->as_dict()->get("XObject")->as_dict();
    // The resource name is built from the image's object number, so it can be predicted from the
    // reference.
    EXPECT_EQ(xobjects->reference(fmt::format("QVImg{}", img.num)), img);
}

// Names are found by splitting the stream at space, tab, line feed, form feed and carriage return,
// then keeping the tokens that start with /QVAr. Order and duplicates are kept, a bare QVAr
// counts, and /QVA and /F1 do not.
TEST(AddedStore, OwnFontsSplitsAtFiveWhiteSpaceBytes) {
    Doc doc = one_page();
    using namespace std::literals;
    // The sv suffix carries the full length; without it the text would end at the NUL in the
    // middle.
    const ObjRef s =
        add_stream(doc, "/QVAr1 1 Tf\t/QVAr2_1\f/QVAr1\r/QVAr\n/QVA /QVArX\0/QVAr9 /F1"sv);
    // NUL is no separator.
    EXPECT_EQ(store::own_fonts(doc, s),
              (std::vector<std::string>{"QVAr1", "QVAr2_1", "QVAr1", "QVAr", "QVArX\0/QVAr9"s}));
    // A non-stream object, a missing object and a stream that can't be decoded each give an empty
    // list and no error.
    EXPECT_TRUE(store::own_fonts(doc, doc.add(Object::integer(1))).empty());
    EXPECT_TRUE(store::own_fonts(doc, ObjRef{999, 0}).empty());
    Dict broken;
    broken.set("Filter", Object::name("FlateDecode"));
    EXPECT_TRUE(store::own_fonts(doc, add_stream(doc, "not zlib", std::move(broken))).empty());
}

// The same operations are run through the service interface. The order matters: isolating leaves
// the item at index 0, so the delete that follows can still name it.
TEST(AddedStore, ServiceAnswersThroughTheStore) {
    const auto service = quorvant_edit::library_service();
    Doc doc = one_page();
    const auto added_index = service->add_content(doc, 0, text("hello"));
    ASSERT_TRUE(added_index.has_value()) << added_index.error().message();
    EXPECT_EQ(*added_index, 0u);
    // The added text also shows up in the marker scan, as one item.
    EXPECT_EQ(service->scan_markers(doc).items.size(), 1u);
    ASSERT_TRUE(service->list_added(doc).has_value());
    EXPECT_TRUE(service->update_content(doc, 0, 0, text("changed")));
    EXPECT_TRUE(service->isolate_content(doc, 0, 0));
    EXPECT_TRUE(service->delete_content(doc, 0, 0));
    EXPECT_TRUE(service->list_added(doc)->empty());
}

} // namespace

}  // namespace added_store_test
