// Creating annotations: the entries of every kind in their order, the companions some kinds
// need, the numbers the request is clamped to, and refusals that leave the document alone.

#include "quorvant_annot/create.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/full.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace create_test {

namespace {

using namespace annot_test;
namespace create = quorvant_annot::create;
namespace lookup = quorvant_annot::lookup;
namespace shape = quorvant_annot::shape;
using quorvant_annot::AnnotError;
using quorvant_annot::LineEnding;
using quorvant_annot::Meta;
using quorvant_annot::NewAnnotation;
using quorvant_annot::NoteIcon;
using quorvant_annot::StampKind;
using ::testing::ElementsAreArray;

// NaN compares false with every number, so a plain range check can let it through. The tests feed
// it to three paths with different results: a free text font size falls back to 12, a component
// passed to rgb becomes 0, and a colour or line width in a request is refused.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A one-page document (page object 3) turned by `rotate`, with an image XObject as object 4.
Doc page_doc(int rotate = 0, std::string_view annots = "") {
    // The annotation in object 5 is part of the file but belongs to the page only when the caller
    // passes "5 0 R". With the default, the first annotation added lands at position 0; with "5 0
    // R" it lands at position 1.
    std::string page = "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
                       std::to_string(rotate);
    // The key is left out altogether for an empty argument, so the default document also covers a
    // page that has no /Annots array yet.
    if (!annots.empty()) page += " /Annots [" + std::string(annots) + "]";
    page += " >> endobj\n";
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n" +
                  page +
                  "4 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace "
                  "/DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode /Length {{len}} >>\n"
                  "stream\nFF0000>\nendstream\nendobj\n"
                  "5 0 obj << /Type /Annot /Subtype /Square /Rect [0 0 10 10] >> endobj");
}

// Expected values are compared as written PDF syntax, so they must match the writer's spacing and
// number format exactly: a name keeps its slash, and a whole real shows no decimal point, as in
// "[1 0 0]".
std::string text_of(const Object& value) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(value, out);
    return std::string(out.begin(), out.end());
}

// A missing key becomes a marker that can't be mistaken for PDF output, since a hex string holds
// only hex digits. This lets one table column state either a value or that the key must not be
// there.
std::string entry(const Dict& d, std::string_view key) {
    const Object* v = d.get(key);
    return v ? text_of(*v) : "<absent>";
}

// The keys come out in the dictionary's own iteration order and are not sorted, because the order
// of the entries is part of what the tests check.
std::vector<std::string> keys_of(const Dict& d) {
    std::vector<std::string> out;
    for (const auto& [key, value] : d)
        out.push_back(key);
    return out;
}

// The annotation the call made, by the position it returned.
Dict added(const Doc& doc, std::uint64_t position) {
    // Looks on page object 3, so it serves only requests for the first page. A position past the
    // end of the list throws from at(), and the entry must be an indirect reference because
    // as_ref() is dereferenced unchecked.
    const auto entries = lookup::annots(doc, {3, 0});
    return lookup::annot_dict(doc, *entries.at(static_cast<std::size_t>(position)).as_ref());
}

// Sets just shape, colour and contents. Author, fill, opacity, width and page keep their defaults,
// so a test that expects /T, /IC or /CA has to set the matching field itself.
NewAnnotation request(quorvant_annot::Shape s) {
    NewAnnotation a;
    a.shape = std::move(s);
    a.color = {1, 0, 0};
    a.contents = "hi";
    return a;
}

// The first field ends up in /NM; the second is written to both /M and /CreationDate, and to the
// /ModDate of an attached file.
const Meta kMeta{"id-1", "D:20260102030405Z"};

// Writes the whole document, so comparing two results shows a change in any object that is
// written, not just on the page. value() throws if writing fails, which ends the test.
std::vector<std::uint8_t> full(const Doc& doc) {
    return quorvant_cos::writer::write_full(doc, {}).value();
}

// The corners run top left, top right, bottom left, bottom right, so the points go in a Z and not
// around the outline: (100,120), (200,120), (100,100), (200,100).
constexpr quorvant_annot::Quad kQuad{100, 120, 200, 120, 100, 100, 200, 100};
// Left, bottom, right, top: a box 100 wide and 50 high, with its centre at (150,125).
constexpr quorvant_annot::Rect kBox{100, 100, 200, 150};

TEST(AddAnnotation, EveryKindWritesItsEntriesInOrder) {
    using V = std::vector<std::string>;
    // /T is here because the loop sets an author, and /M, /CreationDate and /NM because it passes
    // kMeta. /CA is missing because the requests keep the default opacity.
    const V base = {"Type", "Subtype", "Rect", "Contents", "T", "M", "CreationDate", "NM", "P",
                    "F",    "Subj"};
    struct Row {
        const char* name;
        quorvant_annot::Shape shape;
        const char* subtype;
        const char* subject;
        V entries; // after /Subj and /CA; the appearance's /AP follows
    };
    // The entries assume a fill is set. That is why square, circle, redaction and cloud list /IC,
    // and why the free text kinds list /C, which there holds the background and not the text
    // colour. The picture row has no /C at all.
    const std::vector<Row> rows = {
        {"note", shape::Note{NoteIcon::Key, {100, 700}}, "/Text", "Sticky Note",
         {"C", "Name", "Open", "AP", "Popup"}},
        {"highlight", shape::Markup{quorvant_annot::MarkupKind::Highlight, {kQuad}}, "/Highlight",
         "Highlight", {"C", "QuadPoints"}},
        {"underline", shape::Markup{quorvant_annot::MarkupKind::Underline, {kQuad}}, "/Underline",
         "Underline", {"C", "QuadPoints"}},
        {"strike-out", shape::Markup{quorvant_annot::MarkupKind::StrikeOut, {kQuad}},
         "/StrikeOut", "Strikethrough", {"C", "QuadPoints"}},
        {"squiggly", shape::Markup{quorvant_annot::MarkupKind::Squiggly, {kQuad}}, "/Squiggly",
         "Squiggly", {"C", "QuadPoints"}},
        {"square", shape::Square{kBox}, "/Square", "Rectangle", {"C", "IC", "BS"}},
        {"circle", shape::Circle{kBox}, "/Circle", "Oval", {"C", "IC", "BS"}},
        {"line", shape::Line{LineEnding::Circle, LineEnding::None, {10, 10}, {90, 40}}, "/Line",
         "Line", {"C", "L", "LE", "BS"}},
        {"ink", shape::Ink{{{{10, 10}, {20, 30}, {40, 20}}}}, "/Ink", "Pencil",
         {"C", "InkList", "BS"}},
        {"text box", shape::TextBox{14, kBox}, "/FreeText", "Text Box",
         {"DA", "Q", "C", "BS", "DS", "RC"}},
        {"typewriter", shape::Typewriter{14, kBox}, "/FreeText", "Typewriter",
         {"IT", "DA", "Q", "C", "BS", "DS", "RC", "QVFillSign"}},
        {"check", shape::FillSignMark{quorvant_annot::FillSignSymbol::Check, kBox}, "/Stamp",
         "Checkmark", {"C", "Name", "BS", "QVFillSign"}},
        {"ink signature", shape::InkSignature{{{{10, 10}, {20, 30}}}}, "/Ink", "Signature",
         {"C", "InkList", "BS", "QVFillSign"}},
        {"stamp", shape::Stamp{StampKind::Draft, kBox, "by me"}, "/Stamp", "Stamp",
         {"C", "Name", "QVStamp", "QVByLine"}},
        {"typed signature", shape::TypedSignature{kBox, {{{110, 110}, {150, 140}, {120, 130}}}},
         "/Stamp", "Signature", {"C", "Name", "QVOutline", "QVFillSign"}},
        {"picture", shape::Picture{false, kBox, {4, 0}, {30, 20}, "logo"}, "/Stamp", "Stamp",
         {"Name", "QVPicture", "QVPictureImage", "QVPictureSize"}},
        {"redaction", shape::Redaction{{14, {0, 0, 1}, 1, quorvant_annot::types::OverlayFont::Courier,
                                        true},
                                       {kQuad},
                                       "SECRET"},
         "/Redact", "Redact", {"C", "IC", "QuadPoints", "OverlayText", "DA", "Q", "Repeat"}},
        {"cloud", shape::Polygon{true, {{10, 10}, {90, 10}, {50, 80}}}, "/Polygon", "Cloud",
         {"C", "IC", "Vertices", "IT", "BE", "BS"}},
        {"polyline", shape::PolyLine{LineEnding::None, LineEnding::None, {{10, 10}, {90, 40}}},
         "/PolyLine", "Polygonal Line", {"C", "Vertices", "BS"}},
        {"callout",
         shape::Callout{LineEnding::OpenArrow, kBox, {60, 125}, {20, 20}, 12}, "/FreeText",
         "Callout", {"IT", "CL", "LE", "RD", "DA", "Q", "C", "BS", "DS", "RC"}},
        {"caret", shape::Caret{kBox}, "/Caret", "Inserted Text", {"C", "Sy"}},
        {"attachment",
         shape::FileAttachment{quorvant_annot::types::AttachmentIcon::Tag, {300, 300}, "a.txt", {1, 2}},
         "/FileAttachment", "File Attachment", {"C", "Name", "FS"}},
    };
    // Every row starts from a fresh document, so the new annotation is at position 0 whatever the
    // rows before it did. The trace names the row, which matters because a failed ASSERT leaves
    // the whole test and skips the remaining rows.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doc doc = page_doc();
        NewAnnotation a = request(row.shape);
        a.author = "Ann";
        // The outer braces fill the optional and the inner ones the colour. Without a fill the /IC
        // entries, and /C on the free text kinds, would be missing and the key lists would not
        // match.
        a.fill = {{0, 1, 0}};
        const auto position = create::add_annotation(doc, a, kMeta);
        ASSERT_TRUE(position.has_value()) << position.error().message();
        EXPECT_EQ(*position, 0u);
        const Dict d = added(doc, 0);
        V expected = base;
        expected.insert(expected.end(), row.entries.begin(), row.entries.end());
        // The note row already spells out /AP, since /Popup follows it there. For the other rows
        // the appearance is the last entry, so it is appended here instead of being repeated in
        // the table.
        if (expected.back() != "Popup") expected.push_back("AP");
        EXPECT_THAT(keys_of(d), ElementsAreArray(expected));
        EXPECT_EQ(entry(d, "Subtype"), row.subtype);
        EXPECT_EQ(entry(d, "Subj"), std::string("(") + row.subject + ")");
        EXPECT_EQ(entry(d, "P"), "3 0 R");
        EXPECT_EQ(entry(d, "T"), "(Ann)");
        EXPECT_EQ(entry(d, "NM"), "(id-1)");
        EXPECT_EQ(entry(d, "M"), "(D:20260102030405Z)");
        EXPECT_EQ(entry(d, "CreationDate"), entry(d, "M"));
        const bool icon = row.subtype == std::string_view("/Text") ||
                          row.subtype == std::string_view("/FileAttachment");
        // These are PDF annotation flag bits: 4 is Print, 8 is NoZoom and 16 is NoRotate. An icon
        // has all three, 4 + 8 + 16 = 28, so it keeps its size and stays upright; the other kinds
        // just print.
        EXPECT_EQ(entry(d, "F"), icon ? "28" : "4");
        // The drawing covers the rectangle it was made for (icons are drawn at the origin).
        if (icon) continue;
        // /AP and its /N entry may each be a reference, so both go through resolve before use. The
        // form's /BBox is then compared with /Rect as text, which requires the same numbers and
        // not merely close ones.
        const auto ap = doc.resolve(*d.get("AP"));
        const Object* normal = ap->as_dict()->get("N");
        const auto form = doc.resolve(*normal);
        ASSERT_NE(form->as_stream(), nullptr);
        EXPECT_EQ(text_of(*form->as_stream()->dict.get("BBox")), entry(d, "Rect"));
    }
}

// A note adds two entries to the page, itself and then its pop-up, and the returned position is
// that of the note. The two refer to each other, the note through /Popup and the pop-up through
// /Parent.
TEST(AddAnnotation, NoteComesWithItsPopup) {
    Doc doc = page_doc();
    const auto position =
        create::add_annotation(doc, request(shape::Note{NoteIcon::Comment, {100, 700}}), {});
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(*position, 0u);
    const auto entries = lookup::annots(doc, {3, 0});
    ASSERT_EQ(entries.size(), 2u);
    const Dict note = added(doc, 0);
    // The requested point is the icon's top left corner, and the icon is 20 by 20: from (100,700)
    // it reaches right to 120 and down to 680.
    EXPECT_EQ(entry(note, "Rect"), "[100 680 120 700]");
    EXPECT_EQ(entry(note, "Open"), "false");
    EXPECT_EQ(*note.get("Popup"), entries[1]);
    const Dict popup = added(doc, 1);
    // The pop-up starts 10 to the right of the icon and shares its top edge: 120 + 10 = 130 on the
    // left, 130 + 200 = 330 on the right, 700 - 120 = 580 at the bottom.
    EXPECT_EQ(text_of(Object(popup)),
              "<</Type /Annot/Subtype /Popup/Rect [130 580 330 700]/Parent " + text_of(entries[0]) +
                  "/Open false/F 28>>");

    // A page that already lists annotations gets the new ones at the end.
    Doc listed = page_doc(0, "5 0 R");
    EXPECT_EQ(create::add_annotation(listed, request(shape::Square{kBox}), {}).value(), 1u);
    EXPECT_EQ(create::add_annotation(listed, request(shape::Note{NoteIcon::Star, {5, 50}}), {})
                  .value(),
              2u);
    // Four entries: object 5 at 0, the square at 1, the note at 2 and the note's pop-up at 3.
    EXPECT_EQ(lookup::annots(listed, {3, 0}).size(), 4u);
}

TEST(AddAnnotation, OpacityIsClampedAndOpaqueWritesNone) {
    // Opacity is limited to 0..1 first and the key is decided afterwards. So 7 becomes 1 and
    // writes nothing, just like 1 itself, while -1 becomes 0 and must be written, since a missing
    // /CA means opaque.
    const std::pair<double, const char*> rows[] = {
        {-1, "0"}, {0.5, "0.5"}, {1, "<absent>"}, {7, "<absent>"}};
    for (const auto& [opacity, expected] : rows) {
        SCOPED_TRACE(opacity);
        Doc doc = page_doc();
        NewAnnotation a = request(shape::Square{kBox});
        a.opacity = opacity;
        ASSERT_TRUE(create::add_annotation(doc, a, {}));
        const Dict d = added(doc, 0);
        EXPECT_EQ(entry(d, "CA"), expected);
        if (d.get("CA")) {
            const auto keys = keys_of(d);
            const auto subj = std::find(keys.begin(), keys.end(), "Subj");
            ASSERT_NE(subj + 1, keys.end());
            EXPECT_EQ(subj[1], "CA"); // right after /Subj
        }
    }
}

TEST(AddAnnotation, LineSubjectAndEndings) {
    struct Row {
        LineEnding start, end;
        const char* subject;
        const char* le;
    };
    // The subject is "Arrow" just for a plain start with an open arrow at the end; the same arrow
    // at the start, or a closed one at the end, stays "Line". /LE is left out when both endings
    // are None, otherwise both are written, start first.
    const Row rows[] = {
        {LineEnding::None, LineEnding::OpenArrow, "(Arrow)", "[/None /OpenArrow]"},
        {LineEnding::None, LineEnding::None, "(Line)", "<absent>"},
        {LineEnding::OpenArrow, LineEnding::None, "(Line)", "[/OpenArrow /None]"},
        {LineEnding::None, LineEnding::ClosedArrow, "(Line)", "[/None /ClosedArrow]"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.le);
        Doc doc = page_doc();
        ASSERT_TRUE(create::add_annotation(
            doc, request(shape::Line{row.start, row.end, {10, 10}, {90, 40}}), {}));
        const Dict d = added(doc, 0);
        EXPECT_EQ(entry(d, "Subj"), row.subject);
        EXPECT_EQ(entry(d, "LE"), row.le);
        EXPECT_EQ(entry(d, "L"), "[10 10 90 40]");
    }
}

TEST(AddAnnotation, FreeTextFontSizeAndColours) {
    // Zero, negative, NaN and infinite sizes count as not given and become 12. A usable size is
    // limited to 1..400 instead, so 0.5 is raised to 1, 1000 is cut to 400 and 10.25 passes
    // unchanged.
    const std::pair<double, const char*> rows[] = {
        {0, "12"}, {-3, "12"}, {kNaN, "12"}, {std::numeric_limits<double>::infinity(), "12"},
        {1000, "400"}, {0.5, "1"}, {10.25, "10.25"},
    };
    for (const auto& [size, shown] : rows) {
        SCOPED_TRACE(size);
        Doc doc = page_doc();
        NewAnnotation a = request(shape::TextBox{size, kBox});
        // The text colour goes into the /DA string with each component limited to 0..1, so 2
        // becomes 1 and -1 becomes 0. It is not written to /C, which is the background of a text
        // box.
        a.color = {0.5, 2, -1};
        ASSERT_TRUE(create::add_annotation(doc, a, {}));
        const Dict d = added(doc, 0);
        EXPECT_EQ(entry(d, "DA"), std::string("(0.5 1 0 rg /Helv ") + shown + " Tf)");
        EXPECT_EQ(entry(d, "C"), "<absent>"); // no fill: no background
        EXPECT_EQ(entry(d, "Q"), "0");
    }
    // One document collects the next three annotations, so the positions 0, 1 and 2 below depend
    // on the order of the calls. For the square, the request's colour is the border in /C, and the
    // width of 1 is the default.
    Doc doc = page_doc();
    ASSERT_TRUE(create::add_annotation(doc, request(shape::Square{kBox}), {}));
    EXPECT_EQ(entry(added(doc, 0), "C"), "[1 0 0]");
    EXPECT_EQ(entry(added(doc, 0), "IC"), "<absent>");
    EXPECT_EQ(entry(added(doc, 0), "BS"), "<</W 1/S /S>>");
    // A redaction mark without a fill has no interior colour, so applying it paints no box;
    // with one, it is written as given.
    ASSERT_TRUE(create::add_annotation(doc, request(shape::Redaction{{}, {kQuad}, ""}), {}));
    EXPECT_EQ(entry(added(doc, 1), "IC"), "<absent>");
    EXPECT_EQ(entry(added(doc, 1), "OverlayText"), "<absent>");
    NewAnnotation filled = request(shape::Redaction{{}, {kQuad}, ""});
    filled.fill = {{1, 1, 1}};
    ASSERT_TRUE(create::add_annotation(doc, filled, {}));
    EXPECT_EQ(entry(added(doc, 2), "IC"), "[1 1 1]");
}

TEST(AddAnnotation, RotationKeysFollowThePage) {
    struct Row {
        int rotate;
        quorvant_annot::Shape shape;
        const char* key;
        const char* value;
    };
    // The first field marks the picture as a fill-and-sign one. The last row of the table uses the
    // same name with the flag off and gets no rotation key, which shows that the flag decides and
    // not the name.
    const shape::Picture signature{true, kBox, {4, 0}, {30, 20}, "Signature"};
    // The key differs by kind: stamps and marks, text and lines, and signature pictures each have
    // their own. A turn of 0 writes no key, and a negative page rotation is brought into range
    // first, so -90 becomes -90 + 360 = 270.
    const Row rows[] = {
        {270, shape::Stamp{StampKind::SignHere, kBox, std::nullopt}, "QVStampRotate", "270"},
        {0, shape::Stamp{StampKind::SignHere, kBox, std::nullopt}, "QVStampRotate", "<absent>"},
        {-90, shape::FillSignMark{quorvant_annot::FillSignSymbol::Dot, kBox}, "QVStampRotate",
         "270"},
        {180, shape::TextBox{12, kBox}, "QVTextRotate", "180"},
        {90, shape::Typewriter{12, kBox}, "QVTextRotate", "90"},
        // A callout's text turns inside its box like a text box's.
        {90, shape::Callout{LineEnding::None, kBox, {60, 125}, {20, 20}, 12}, "QVTextRotate", "90"},
        {270, shape::Line{LineEnding::None, LineEnding::None, {10, 10}, {90, 40}}, "QVTextRotate",
         "270"},
        {0, shape::Line{LineEnding::None, LineEnding::None, {10, 10}, {90, 40}}, "QVTextRotate",
         "<absent>"},
        {90, signature, "QVPictureRotate", "90"},
        {0, signature, "QVPictureRotate", "<absent>"},
        {90, shape::Picture{false, kBox, {4, 0}, {30, 20}, "Signature"}, "QVPictureRotate",
         "<absent>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.rotate) + " " + row.key);
        Doc doc = page_doc(row.rotate);
        ASSERT_TRUE(create::add_annotation(doc, request(row.shape), {}));
        EXPECT_EQ(entry(added(doc, 0), row.key), row.value);
    }
    Doc doc = page_doc(270);
    ASSERT_TRUE(create::add_annotation(
        doc, request(shape::Stamp{StampKind::SignHere, kBox, std::nullopt}), {}));
    // A predefined stamp has two texts: the readable subject with a space, and the name with a
    // prefix and no space.
    const Dict stamp = added(doc, 0);
    EXPECT_EQ(entry(stamp, "Subj"), "(Sign Here)");
    EXPECT_EQ(entry(stamp, "Name"), "/QVSignHere");
    EXPECT_EQ(entry(stamp, "QVStamp"), "true");
}

TEST(AddAnnotation, PictureNamesAndFillSign) {
    struct Row {
        bool fill_sign;
        const char* name;
        const char* written;
        const char* fill_sign_key;
    };
    // The written name keeps ASCII letters and digits and drops the rest, so the two spaces and
    // the one before 2 vanish, and the accented letters around the t leave just "t". /QVFillSign
    // needs the flag and a name that is exactly Signature or Initials before this reduction;
    // "Sig-nature" reduces to the same name but does not count.
    const Row rows[] = {
        {false, "My  logo 2", "/QVCustomMylogo2", "<absent>"},
        {true, "Signature", "/QVCustomSignature", "true"},
        {true, "Initials", "/QVCustomInitials", "true"},
        {true, "Sig-nature", "/QVCustomSignature", "<absent>"}, // reduced only
        {false, "Signature", "/QVCustomSignature", "<absent>"},
        {true, "\xC3\xA9t\xC3\xA9", "/QVCustomt", "<absent>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Doc doc = page_doc();
        ASSERT_TRUE(create::add_annotation(
            doc, request(shape::Picture{row.fill_sign, kBox, {4, 0}, {30, 20}, row.name}), {}));
        const Dict d = added(doc, 0);
        EXPECT_EQ(entry(d, "Name"), row.written);
        EXPECT_EQ(entry(d, "QVFillSign"), row.fill_sign_key);
        EXPECT_EQ(entry(d, "QVPicture"), "4 0 R");
        // This entry repeats the request's flag and is written for false as well, unlike
        // /QVFillSign, which is left out when it does not apply.
        EXPECT_EQ(entry(d, "QVPictureImage"), row.fill_sign ? "true" : "false");
        EXPECT_EQ(entry(d, "QVPictureSize"), "[30 20]");
        EXPECT_EQ(entry(d, "C"), "<absent>");
    }
}

TEST(AddAnnotation, StrokesAndOutlinesLeaveOutTheShortOnes) {
    Doc doc = page_doc();
    // An empty stroke is dropped, but a stroke of one point is kept, so a single dot of ink
    // survives.
    ASSERT_TRUE(create::add_annotation(
        doc, request(shape::Ink{{{{10, 10}, {20, 20}}, {}, {{30, 30}}}}), {}));
    EXPECT_EQ(entry(added(doc, 0), "InkList"), "[[10 10 20 20] [30 30]]");
    // An outline needs at least three points: the one with two is left out, while those with five
    // and three are kept in their order. Ink strokes have no such limit, so the two kinds must not
    // share one rule.
    ASSERT_TRUE(create::add_annotation(
        doc,
        request(shape::TypedSignature{
            kBox,
            {{{1, 1}, {2, 2}},
             {{1, 1}, {2, 2}, {3, 1}, {4, 4}, {5, 1}},
             {{7, 7}, {8, 9}, {9, 7}}}}),
        {}));
    EXPECT_EQ(entry(added(doc, 1), "QVOutline"), "[[1 1 2 2 3 1 4 4 5 1] [7 7 8 9 9 7]]");
}

TEST(AddAnnotation, MetaWritesNamesAndDatesOnlyWhenGiven) {
    Doc doc = page_doc();
    NewAnnotation a = request(shape::Caret{kBox});
    a.contents.clear();
    // An empty id or date means the entry is not written at all, not written as an empty string.
    // /T is absent for a different reason: the request carries no author.
    ASSERT_TRUE(create::add_annotation(doc, a, Meta{}));
    const Dict bare = added(doc, 0);
    for (const char* key : {"NM", "M", "CreationDate", "T"})
        EXPECT_EQ(bare.get(key), nullptr) << key;
    EXPECT_EQ(entry(bare, "Contents"), "()"); // written even when empty

    ASSERT_TRUE(create::add_annotation(
        doc,
        request(shape::FileAttachment{quorvant_annot::types::AttachmentIcon::Paperclip,
                                      {50, 50},
                                      "x.bin",
                                      {0, 1, 2}}),
        Meta{"n\xC3\xA9", "D:2026"}));
    const Dict attachment = added(doc, 1);
    // Text that is not plain ASCII is written as UTF-16BE in hex with a byte order mark: FEFF,
    // then 006E for n and 00E9 for the accented e. The plain ASCII date next to it stays a literal
    // string and is not completed to a full date.
    EXPECT_EQ(entry(attachment, "NM"), "<FEFF006E00E9>");
    EXPECT_EQ(entry(attachment, "M"), "(D:2026)");
    // /FS leads to a file specification, whose /EF /F leads to the embedded stream. /Size there
    // counts the three bytes of the file before compression, and /ModDate takes the same date as
    // the annotation's /M.
    const auto spec = doc.resolve(*attachment.get("FS"));
    const Object* file = spec->as_dict()->get("EF")->as_dict()->get("F");
    const auto stream = doc.resolve(*file);
    EXPECT_EQ(entry(stream->as_stream()->dict, "Params"), "<</Size 3/ModDate (D:2026)>>");
}

TEST(AddAnnotation, AttachmentEmbedsTheFileUnderItsTrimmedName) {
    Doc doc = page_doc();
    // The zero byte, the 255 and the line break catch any step that treats the file as text or
    // stops at a terminator.
    const std::vector<std::uint8_t> data = {'%', 'P', 'D', 'F', 0, 255, '\n'};
    NewAnnotation a = request(
        shape::FileAttachment{quorvant_annot::types::AttachmentIcon::PushPin, {50, 50}, " report.pdf ",
                              data});
    // With the contents empty, the trimmed file name takes their place. Clearing is needed because
    // request() sets "hi", which would be kept.
    a.contents.clear();
    ASSERT_TRUE(create::add_annotation(doc, a, {}));
    const Dict d = added(doc, 0);
    EXPECT_EQ(entry(d, "Contents"), "(report.pdf)");
    // Index 3 is the usual place after /Type, /Subtype and /Rect. Removing the entry and adding it
    // again would move it to the end and break the fixed order.
    EXPECT_EQ(keys_of(d).at(3), "Contents"); // replaced in place
    EXPECT_EQ(entry(d, "Name"), "/PushPin");
    const auto spec = doc.resolve(*d.get("FS"));
    ASSERT_NE(spec->as_dict(), nullptr);
    const Dict& fs = *spec->as_dict();
    EXPECT_EQ(keys_of(fs), (std::vector<std::string>{"Type", "F", "UF", "EF"}));
    EXPECT_EQ(entry(fs, "F"), "(report.pdf)");
    EXPECT_EQ(entry(fs, "UF"), "(report.pdf)");
    const Dict& ef = *fs.get("EF")->as_dict();
    // Both keys hold the same reference, so the data is stored once.
    EXPECT_EQ(*ef.get("F"), *ef.get("UF"));
    const auto stream = doc.resolve(*ef.get("F"));
    ASSERT_NE(stream->as_stream(), nullptr);
    EXPECT_EQ(entry(stream->as_stream()->dict, "Type"), "/EmbeddedFile");
    EXPECT_EQ(entry(stream->as_stream()->dict, "Filter"), "/FlateDecode");
    // Decoding must give back the original bytes, which checks the compression too. The argument
    // caps the decoded size at 1 MiB, far above the seven bytes expected.
    EXPECT_EQ(stream->as_stream()->decoded_within(1 << 20).value(), data);

    // Given contents stay.
    NewAnnotation with_text = a;
    with_text.contents = "see this";
    ASSERT_TRUE(create::add_annotation(doc, with_text, {}));
    EXPECT_EQ(entry(added(doc, 1), "Contents"), "(see this)");
}

TEST(AddAnnotation, CalloutMeetsItsBoxOnTheKneesSide) {
    struct Row {
        quorvant_annot::Point knee;
        const char* cl;
    };
    // /CL lists the tip, the knee and the point where the line meets the box. In these rows that
    // point is the middle of an edge: a knee at x = 60, left of the box, gives (100,125), and one
    // above at y = 180 gives (150,150).
    const Row rows[] = {
        {{60, 125}, "[20 20 60 125 100 125]"},   // left
        {{250, 125}, "[20 20 250 125 200 125]"}, // right
        {{150, 180}, "[20 20 150 180 150 150]"}, // above
        {{150, 120}, "[20 20 150 120 150 100]"}, // inside: the bottom edge
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cl);
        Doc doc = page_doc();
        // The box is given with its corners swapped, right and top first. The results below still
        // use 100..200 by 100..150, so the corners must be put in order before a side is chosen.
        ASSERT_TRUE(create::add_annotation(
            doc, request(shape::Callout{LineEnding::None, {200, 150, 100, 100}, row.knee, {20, 20},
                                        12}),
            {}));
        const Dict d = added(doc, 0);
        EXPECT_EQ(entry(d, "CL"), row.cl);
        EXPECT_EQ(entry(d, "LE"), "/None");
        // /Rect covers the line as well as the text, and /RD holds the distance from each of its
        // sides to the text box. Adding on the left and bottom and subtracting on the right and
        // top must therefore give back 100, 100, 200 and 150.
        const auto r = quorvant_annot::appearance::nums(d, "Rect").value();
        const auto rd = quorvant_annot::appearance::nums(d, "RD").value();
        EXPECT_DOUBLE_EQ(r[0] + rd[0], 100);
        EXPECT_DOUBLE_EQ(r[1] + rd[1], 100);
        EXPECT_DOUBLE_EQ(r[2] - rd[2], 200);
        EXPECT_DOUBLE_EQ(r[3] - rd[3], 150);
    }
}

TEST(AddAnnotation, RefusalsLeaveTheDocumentAsItWas) {
    struct Row {
        const char* why;
        NewAnnotation request;
        std::string message;
    };
    // Builds an otherwise valid request and applies one change, so a refusal can be traced to that
    // change. The auto parameter lets each row pass its own lambda.
    const auto with = [](quorvant_annot::Shape s, auto change) {
        NewAnnotation a = request(std::move(s));
        change(a);
        return a;
    };
    // For rows where the shape itself is what gets refused, so nothing else needs changing.
    const auto same = [](NewAnnotation&) {};
    const shape::Square square{kBox};
    // Pages count from 0 in a request and from 1 in messages, so page 1 is reported as "page 2". A
    // colour that is slightly out of range is clamped elsewhere, but NaN or a huge value such as
    // -1e7 is refused. The blank name holds a no-break space (C2 A0), which is trimmed like a
    // space, and the bytes CD B8 decode to U+0378: 0x0D * 64 + 0x38.
    const std::vector<Row> rows = {
        {"page", with(square, [](NewAnnotation& a) { a.page = 1; }), "page 2 does not exist"},
        {"colour", with(square, [](NewAnnotation& a) { a.color[1] = kNaN; }), "invalid style"},
        {"huge colour", with(square, [](NewAnnotation& a) { a.color[2] = -1e7; }),
         "invalid style"},
        {"opacity", with(square, [](NewAnnotation& a) { a.opacity = INFINITY; }),
         "invalid style"},
        {"width", with(square, [](NewAnnotation& a) { a.width = kNaN; }), "invalid style"},
        {"small", with(shape::Square{{0, 0, 0.5, 10}}, same), "invalid rectangle (too small)"},
        {"no quads", with(shape::Markup{}, same), "invalid text area (no quadrilaterals)"},
        {"blank file name",
         with(shape::FileAttachment{quorvant_annot::types::AttachmentIcon::Tag, {5, 50}, " \t\xC2\xA0",
                                    {1}},
              same),
         "the attached file needs a name"},
        {"overlay text", with(shape::Redaction{{}, {kQuad}, "A\xCD\xB8"}, same),
         "the standard fonts can't draw \"\\u{378}\" (U+0378) in the redaction's overlay "
         "text; only Western European characters can be written there for now"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        Doc doc = page_doc(0, "5 0 R");
        const auto before = full(doc);
        const auto r = create::add_annotation(doc, row.request, kMeta);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), row.message);
        EXPECT_EQ(full(doc), before);
        // Equal bytes alone would miss an object that was marked as changed but written back with
        // the same content, so the list of modified objects must be empty too.
        EXPECT_TRUE(doc.modified_objects().empty());
    }
    // This catalog has no /Pages entry, so the request fails before any page can be looked up,
    // with a different error from a page number that is too high.
    Doc no_tree = doc_of("1 0 obj << /Type /Catalog >> endobj");
    EXPECT_EQ(create::add_annotation(no_tree, request(square), {}).error(),
              AnnotError::no_page_tree());
}

TEST(OrientImageStamp, TurnsOnlyPictureStamps) {
    Doc doc = page_doc(0, "5 0 R");
    // Nothing to do for an upright page: the address is not even read.
    EXPECT_TRUE(create::orient_image_stamp(doc, 7, 7, 0));
    // An angle that is not a quarter turn is accepted and ignored, as 0 is, and does not produce
    // an error for the missing address.
    EXPECT_TRUE(create::orient_image_stamp(doc, 7, 7, 45));
    // The arguments are the page, the position in its list and the rotation. The page lists one
    // annotation here, so position 3 does not exist.
    EXPECT_EQ(create::orient_image_stamp(doc, 0, 3, 90).error(), AnnotError::no_comment(0, 3));
    // The stamp lands at position 1, behind the square the page already lists at 0. Neither is a
    // picture stamp, and both get the same refusal; the picture added next is at 2.
    ASSERT_TRUE(create::add_annotation(
        doc, request(shape::Stamp{StampKind::Approved, kBox, std::nullopt}), {}));
    EXPECT_EQ(create::orient_image_stamp(doc, 0, 1, 90).error().message(),
              "only a picture stamp can be oriented");
    EXPECT_EQ(create::orient_image_stamp(doc, 0, 0, 90).error().message(),
              "only a picture stamp can be oriented");
    ASSERT_TRUE(create::add_annotation(
        doc, request(shape::Picture{false, kBox, {4, 0}, {30, 20}, "p"}), {}));
    // Each matrix is [cos sin -sin cos 0 0] for the angle, so 90 gives [0 1 -1 0 0 0]. The rows
    // turn the same stamp one after another, which also shows that the matrix is replaced and not
    // multiplied: 180 after 90 yields the matrix for 180, not for 270.
    const std::pair<int, const char*> rows[] = {
        {90, "[0 1 -1 0 0 0]"}, {180, "[-1 0 0 -1 0 0]"}, {270, "[0 -1 1 0 0 0]"}};
    for (const auto& [rotation, matrix] : rows) {
        SCOPED_TRACE(rotation);
        ASSERT_TRUE(create::orient_image_stamp(doc, 0, 2, rotation));
        const auto ap = doc.resolve(*added(doc, 2).get("AP"));
        const auto form = doc.resolve(*ap->as_dict()->get("N"));
        EXPECT_EQ(entry(form->as_stream()->dict, "Matrix"), matrix);
    }
    // A picture stamp whose appearance went missing.
    const ObjRef picture = *lookup::annots(doc, {3, 0})[2].as_ref();
    // Removes /AP from the stored object itself, since added() hands out a copy whose changes
    // would not reach the document. The picture entries stay, so the call below still sees a
    // picture stamp and fails later, at the appearance.
    ASSERT_TRUE(doc.update_dict(picture.num, picture.generation,
                                [](Dict& d) { (void)d.remove("AP"); }));
    EXPECT_EQ(create::orient_image_stamp(doc, 0, 2, 90).error().message(),
              "the stamp has no normal appearance");
}

TEST(Builders, ClampAndKeepNumbers) {
    // Components are limited to 0..1, and NaN becomes 0 so that it never reaches the file.
    EXPECT_EQ(text_of(Object(create::rgb({2, -1, 0.25}))), "[1 0 0.25]");
    EXPECT_EQ(text_of(Object(create::rgb({kNaN, 0.5, 1}))), "[0 0.5 1]");
    // num_array does not limit its values, unlike rgb. The large one must be written in full,
    // because PDF numbers have no exponent form.
    const double values[] = {-5, 1e6, 0.125};
    EXPECT_EQ(text_of(Object(create::num_array(values))), "[-5 1000000 0.125]");
    // Whole numbers stay reals here even though -5 is written without a decimal point, so the text
    // alone would not show the difference.
    for (const Object& v : create::num_array(values))
        EXPECT_EQ(v.kind(), quorvant_cos::object::ObjectKind::Real);
    EXPECT_EQ(text_of(Object(create::ending_pair(LineEnding::Slash, LineEnding::None))),
              "[/Slash /None]");
    // With empty texts and an empty Meta, /Contents is still written while /T, the dates and /NM
    // are left out. /Subj is not there either, so it has to be added after this call.
    const Dict d = create::base_dict("Text", {0, 0, 0, 0}, {9, 0}, "", "", {});
    EXPECT_EQ(text_of(Object(d)),
              "<</Type /Annot/Subtype /Text/Rect [0 0 0 0]/Contents ()/P 9 0 R/F 4>>");
}

} // namespace

}  // namespace create_test

namespace batch_test {

namespace {

using namespace annot_test;
namespace create = quorvant_annot::create;
namespace lookup = quorvant_annot::lookup;
namespace shape = quorvant_annot::shape;
using quorvant_annot::Meta;
using quorvant_annot::NewAnnotation;

// Three pages (objects 3, 4 and 5) under one tree node.
Doc three_pages() {
    // Pages 0, 1 and 2 of a request are objects 3, 4 and 5 here, which is how the lookups below
    // map back. None of them has an /Annots array at the start.
    return doc_of("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                  "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
                  "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                  "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                  "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj");
}

NewAnnotation on(std::uint64_t page, quorvant_annot::Shape s) {
    NewAnnotation a;
    a.page = page;
    a.shape = std::move(s);
    a.color = {1, 0, 0};
    a.contents = "mark";
    return a;
}

std::vector<std::uint8_t> saved(const Doc& doc) {
    return quorvant_cos::writer::write_full(doc, {}).value();
}

TEST(AddAnnotations, ManyAtOnceWriteWhatOneByOneWouldAndStopAtARefusal) {
    const quorvant_annot::Rect box{100, 100, 200, 150};
    // The marks jump between pages, return to page 0 at the end and include a note, which makes
    // two annotations. The comparison of whole files below thus also covers how new objects are
    // ordered when pages alternate.
    const std::vector<NewAnnotation> marks{
        on(0, shape::Square{box}), on(2, shape::Note{quorvant_annot::NoteIcon::Comment, {50, 700}}),
        on(1, shape::Circle{box}), on(0, shape::Square{{10, 10, 40, 40}})};
    // Metas are matched to marks by index, so the ids differ to make a shifted pairing visible in
    // the saved bytes.
    const std::vector<Meta> metas{{"a", "D:20260102030405Z"}, {"b", "D:20260102030405Z"},
                                  {"c", "D:20260102030405Z"}, {"d", "D:20260102030405Z"}};

    Doc one_by_one = three_pages();
    for (std::size_t i = 0; i < marks.size(); ++i)
        ASSERT_TRUE(create::add_annotation(one_by_one, marks[i], metas[i]).has_value());
    Doc at_once = three_pages();
    ASSERT_TRUE(create::add_annotations(at_once, marks, metas).has_value());
    EXPECT_EQ(saved(at_once), saved(one_by_one));
    EXPECT_EQ(lookup::annots(at_once, {3, 0}).size(), 2u);
    EXPECT_EQ(lookup::annots(at_once, {5, 0}).size(), 2u);  // the note and its pop-up

    // A mark on a page the document lacks stops the run there: the ones before it stay (the
    // caller drops its working copy), the ones after it are never made.
    std::vector<NewAnnotation> refused = marks;
    // Index 2 is the circle for page 1. The square on page 0 and the note on page 2 come before it
    // and are made; the second square for page 0 comes after it, so that page ends with one
    // annotation and not two.
    refused[2].page = 9;
    Doc stopped = three_pages();
    const auto r = create::add_annotations(stopped, refused, metas);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, quorvant_annot::AnnotError::Kind::NoPage);
    EXPECT_EQ(lookup::annots(stopped, {3, 0}).size(), 1u);
    EXPECT_TRUE(lookup::annots(stopped, {4, 0}).empty());

    // One meta short is refused before anything is added.
    Doc untouched = three_pages();
    const auto before = saved(untouched);
    // Four marks with three metas. The counts have to be compared before the first mark is added,
    // or three annotations would already be in the document when the missing meta is noticed.
    EXPECT_FALSE(create::add_annotations(untouched, marks, std::span(metas).first(3)).has_value());
    EXPECT_EQ(saved(untouched), before);
}

} // namespace

} // namespace batch_test
