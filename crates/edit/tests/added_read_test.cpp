// Reading added items back: the /QVAdded property dictionary item by item, and the scan of a
// document for the program's marks.

#include <gtest/gtest.h>

#include <string>

#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/added/read.hpp"
#include "support.hpp"

namespace added_read_test {

namespace {

using namespace edit_test;
using quorvant_edit::added::Content;
using quorvant_edit::added::Family;
using quorvant_edit::added::MarkKind;
using quorvant_edit::added::read_properties;

// The dictionary of PDF syntax `text`.
Object parse(const std::string& text) {
    // The lexer reads from a view of the text, which the caller's string keeps alive until this
    // function returns.
    quorvant_cos::parser::Lexer lexer(std::string_view(text), 0);
    auto o = lexer.object();
    EXPECT_TRUE(o.has_value()) << text;
    // After a syntax error the test is already marked as failed, and the default object lets it go
    // on instead of reading an empty result.
    return o ? *o : Object();
}

TEST(AddedRead, ImageItemsFollowTheRules) {
    Doc doc = one_page();
    // A wrong /Rect, a wrong /Kind or a missing image reference rejects the whole item, while a
    // bad optional entry falls back to its default and the item is still read: /Crop with three
    // numbers gives no crop, /Rotate /x gives 0 and /FlipV 1 gives false. For /Rotate, 450 leaves
    // 90 and gives one turn, -90 becomes 270 and gives three, and 135 / 90 is cut down to one.
    const struct {
        const char* dict;
        bool read;
        // The initialisers in the rows follow the member order: rectangle, crop, image reference,
        // quarter turns, horizontal flip, vertical flip. Rows that are not read leave this empty,
        // and it is not looked at.
        Content::Image image;
    } cases[] = {
        {"<< /Kind /Image /Image 9 0 R /Rect [10 20 110 70] >>", true, {{10, 20, 110, 70}, {}, {9, 0}}},
        // Non-numbers are dropped before counting.
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 /x 100 50] >>", true, {{0, 0, 100, 50}, {}, {9, 0}}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 100] >>", false, {}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 100 50 7] >>", false, {}},
        {"<< /Kind /Image /Image 9 0 R >>", false, {}},
        // The image must be an indirect reference.
        {"<< /Kind /Image /Image << >> /Rect [0 0 1 1] >>", false, {}},
        {"<< /Kind /Picture /Image 9 0 R /Rect [0 0 1 1] >>", false, {}},
        {"<< /Image 9 0 R /Rect [0 0 1 1] >>", false, {}},
        // Quarter turns: the remainder of 360 brought into 0..359, divided by 90.
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate 450 >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 1}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate -90 >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 3}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate 89.5 >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 0}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate 135 >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 1}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate 180.0 >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 2}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Rotate /x >>", true, {{0, 0, 1, 1}, {}, {9, 0}, 0}},
        // Crop: exactly four numbers; flips: booleans only.
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Crop [0.1 0 0.2 0.25] /FlipH true /FlipV 1 >>",
         true, {{0, 0, 1, 1}, {0.1, 0, 0.2, 0.25}, {9, 0}, 0, true, false}},
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /Crop [0.1 0 0.2] /FlipV true >>", true,
         {{0, 0, 1, 1}, {}, {9, 0}, 0, false, true}},
        // /MoveOrigin is not part of the item.
        {"<< /Kind /Image /Image 9 0 R /Rect [0 0 1 1] /MoveOrigin [1 0 0 1 5 5] >>", true,
         {{0, 0, 1, 1}, {}, {9, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        const auto got = read_properties(doc, parse(c.dict), 1.0);
        // This ends the test at the first row that goes wrong, which also protects the dereference
        // of got below.
        ASSERT_EQ(got.has_value(), c.read);
        if (c.read) {
            EXPECT_EQ(*got, Content(c.image));
        }
    }
}

TEST(AddedRead, TextItemsFollowTheRules) {
    Doc doc = one_page();
    // Builds the expected item for a row. The rectangle is fixed, so every row must use /Rect [0 0
    // 100 50].
    const auto text = [](const char* s, double size, quorvant_edit::added::types::Rgb colour,
                         Family family, bool bold, bool italic, std::uint8_t align, double spacing) {
        Content::Text t;
        t.text = s;
        t.rect = {0, 0, 100, 50};
        t.size = size;
        t.colour = colour;
        t.family = family;
        t.bold = bold;
        t.italic = italic;
        t.align = align;
        t.char_spacing = spacing;
        return t;
    };
    // The first row shows the defaults: empty text, size 12, black, upright Helvetica, alignment
    // 0. Values out of range are treated differently by entry: alignments 7 and -1 become 0, but
    // sizes 0 and -3 and the colour component 2 are kept as stored. The font must be a name, so
    // the string (Times-Bold) is ignored, as is the unknown name /Arial. Text comes back as UTF-8,
    // <FEFF00E9> as the bytes C3 A9.
    const struct {
        const char* dict;
        Content::Text expected;
    } cases[] = {
        {"<< /Kind /Text /Rect [0 0 100 50] >>", text("", 12, {0, 0, 0}, Family::Helvetica, false, false, 0, 0)},
        {"<< /Kind /Text /Rect [0 0 100 50] /Text (one\ntwo) /Font /Courier-BoldOblique /Size 9.5 "
         "/Color [1 0.5 2] /Align 2 /CharSpacing 0.25 >>",
         text("one\ntwo", 9.5, {1, 0.5, 2}, Family::Courier, true, true, 2, 0.25)},
        {"<< /Kind /Text /Rect [0 0 100 50] /Text <FEFF00E9> /Font /Arial /Align 7 >>",
         text("\xC3\xA9", 12, {0, 0, 0}, Family::Helvetica, false, false, 0, 0)},
        {"<< /Kind /Text /Rect [0 0 100 50] /Font /Times-Italic /Align -1 /Size 0 /Color [1 1] >>",
         text("", 0, {0, 0, 0}, Family::Times, false, true, 0, 0)},
        {"<< /Kind /Text /Rect [0 0 100 50] /Font (Times-Bold) /Size -3 /Align 3.0 >>",
         text("", -3, {0, 0, 0}, Family::Helvetica, false, false, 3, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dict);
        const auto got = read_properties(doc, parse(c.dict), 1.0);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, Content(c.expected));
    }
}

TEST(AddedRead, UserUnitScalesTheItemToThePageItIsOn) {
    Doc doc = one_page();
    const struct {
        const char* stored;
        double page_unit;
        // The page's unit divided by the stored one, after the stored one has been brought into
        // its range: a stored 2 on a page of 1 gives 0.5, and a missing entry counts as 1, so on a
        // page of 4 it gives 4.
        double factor;
    } cases[] = {
        {"", 1, 1},
        {"/UserUnit 0.5", 1, 1},       // below 1 counts as 1
        {"/UserUnit (2)", 1, 1},       // not a number
        {"/UserUnit 100000", 75000, 1},  // capped at 75000
        {"/UserUnit 2", 1, 0.5},       // the page's /UserUnit was removed
        {"/UserUnit 2", 2, 1},
        {"", 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " on a page of " + std::to_string(c.page_unit));
        const auto text = read_properties(
            doc, parse(std::string("<< /Kind /Text /Rect [10 20 30 40] /Size 10 /CharSpacing 1 ") +
                       c.stored + " >>"),
            c.page_unit);
        ASSERT_TRUE(text && text->text());
        // Exact comparison works here because the factors are 0.5, 1 and 4, which scale these
        // whole numbers without rounding.
        EXPECT_EQ(text->rect(), (quorvant_edit::added::types::Rect{10 * c.factor, 20 * c.factor,
                                                                    30 * c.factor, 40 * c.factor}));
        EXPECT_EQ(text->text()->size, 10 * c.factor);
        // The character spacing is a length like the size, so it is scaled along with it.
        EXPECT_EQ(text->text()->char_spacing, c.factor);
        // An image keeps its crop.
        const auto image = read_properties(
            doc, parse(std::string("<< /Kind /Image /Image 9 0 R /Rect [10 20 30 40] /Crop [0.5 0 0 0] ") +
                       c.stored + " >>"),
            c.page_unit);
        ASSERT_TRUE(image && image->image());
        EXPECT_EQ(image->rect()[2], 30 * c.factor);
        // The crop is a fraction of the image and not a length, so it must stay 0.5 whatever the
        // factor is.
        EXPECT_EQ(image->image()->crop[0], 0.5);
    }
}

TEST(AddedRead, IndirectValuesAreFollowedOneStep) {
    Doc doc = one_page();
    const ObjRef rect = doc.add(parse("[1 2 3 4]"));
    const ObjRef colour = doc.add(parse("[0 1 0]"));
    const ObjRef text = doc.add(parse("(hi)"));
    const ObjRef size = doc.add(Object::integer(30));
    // The dictionary is an object of its own as well, so the call below has to follow the
    // reference to it before it can follow those of its entries.
    const ObjRef props = doc.add(parse("<< /Kind /Text /Rect " + rect.to_string() + " /Color " +
                                       colour.to_string() + " /Text " + text.to_string() +
                                       " /Size " + size.to_string() + " >>"));
    const auto got = read_properties(doc, Object(props), 1.0);
    ASSERT_TRUE(got && got->text());
    EXPECT_EQ(got->rect(), (quorvant_edit::added::types::Rect{1, 2, 3, 4}));
    EXPECT_EQ(got->text()->colour, (quorvant_edit::added::types::Rgb{0, 1, 0}));
    EXPECT_EQ(got->text()->text, "hi");
    // /Size must be direct.
    EXPECT_EQ(got->text()->size, 12);
}

TEST(AddedRead, ScanFindsMarksOnceAndOnlyIndirectAddedStreams) {
    Doc doc = one_page("/Rotate 90");
    Dict added = tag("Added");
    added.set("QVAdded", parse("<< /Kind /Text /Text (a) /Rect [0 0 10 10] >>"));
    // Tagged like a valid item, but three numbers make no rectangle, so the properties cannot be
    // read.
    Dict broken = tag("Added");
    broken.set("QVAdded", parse("<< /Kind /Text /Rect [0 0 10] >>"));
    const ObjRef a = add_stream(doc, "q Q", added);
    const ObjRef wm = add_stream(doc, "q Q", tag("Watermark"));
    const ObjRef bg = add_stream(doc, "q Q", tag("Background"));
    const ObjRef bad = add_stream(doc, "q Q", broken);
    const ObjRef b = add_stream(doc, "q Q", added);
    const ObjRef wm2 = add_stream(doc, "q Q", tag("Watermark"));
    // Object 3 is the page, and its contents are replaced by a list that mixes the marks, with one
    // Added stream placed directly in the array and not as a reference.
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) {
        Array list{Object(wm), Object(bg), Object(a), Object(bad),
                   Object(Stream::from_raw(added, bytes_of("q Q"))), Object(b), Object(wm2)};
        d.set("Contents", Object(std::move(list)));
    }));
    const auto scan = quorvant_edit::added::scan_markers(doc);
    // The second watermark adds no second entry, and the Added streams are reported as items and
    // not as kinds.
    EXPECT_EQ(scan.kinds, (std::vector<MarkKind>{MarkKind::Watermark, MarkKind::Background}));
    // Of the four Added streams two are left out: the one with the broken rectangle, and the
    // direct one, which has no object number that an item could give as its stream. The others
    // keep the order of the page contents.
    ASSERT_EQ(scan.items.size(), 2u);
    EXPECT_EQ(scan.items[0].stream, a);
    EXPECT_EQ(scan.items[1].stream, b);
    // Pages are counted from 0.
    EXPECT_EQ(scan.items[0].page, 0u);
    EXPECT_EQ(scan.items[0].content.text()->text, "a");
}

}  // namespace

}  // namespace added_read_test
