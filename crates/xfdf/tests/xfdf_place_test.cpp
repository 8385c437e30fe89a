// Reading XFDF annotation elements into annotation dictionaries and placing them on pages.

#include "quorvant_xfdf/xfdf.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_cos/writer.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_xfdf/common.hpp"
#include "support.hpp"

namespace xfdf_place_test {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_xfdf::common::csv;
using quorvant_xfdf::common::parse_hex;
using quorvant_xfdf::common::rect_strict;
using quorvant_xfdf::xfdf::add_popup;
using quorvant_xfdf::xfdf::annot_from_xml;
using quorvant_xfdf::xfdf::place;
using xfdf_test::Document;

// PDF syntax of the value, written tighter still: no space before "/", "[", "(" or "<".
std::string syntax(const Object& o) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(o, out);
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const char c = static_cast<char>(out[i]);
        // The last byte gets '\0' as its successor, so nothing is read past the end and a space in
        // that place is kept.
        const char next = i + 1 < out.size() ? static_cast<char>(out[i + 1]) : '\0';
        // Only the space before an opening delimiter goes: "/Rect [0 0 10 10]" becomes "/Rect[0 0
        // 10 10]". The spaces between numbers stay, as they are what separates the values.
        // Expected texts in the tests below must be written in this form.
        if (c == ' ' && (next == '/' || next == '[' || next == '(' || next == '<')) continue;
        text += c;
    }
    return text;
}

// Whether every number inside is a real, /F (an integer) aside.
bool all_reals(const Object& o, std::string_view key = "") {
    // This test comes before the integer check below, because /F has to be an integer: a real
    // there makes the whole check fail, just as an integer does elsewhere.
    if (key == "F") return std::holds_alternative<std::int64_t>(o.value);
    if (std::holds_alternative<std::int64_t>(o.value)) return false;
    if (const auto* a = o.as_array()) {
        // Items are passed without a key, so the exception for /F does not reach into arrays.
        for (const Object& item : *a)
            if (!all_reals(item)) return false;
    }
    if (const auto* d = o.as_dict()) {
        // The key goes along at each depth, so an /F in a nested dictionary is held to the same
        // rule as one at the top.
        for (const auto& [k, v] : *d)
            if (!all_reals(v, k)) return false;
    }
    // Names, strings, booleans and references land here too and pass. The "3 0" of a reference is
    // not a number object, so it does not count as an integer.
    return true;
}

// Bad input has two outcomes here. A piece that is no number is skipped and its neighbours are
// kept, but an infinite, NaN or overflowing number empties the whole list, as "1,inf" and
// "1e400,2" show. Underflow is no error: "1e-400" reads as 0.
TEST(XfdfValues, NumberLists) {
    struct Case {
        const char* text;
        std::vector<double> numbers;
    };
    // Comma, semicolon and space separate, and empty pieces vanish, so "1;2;;3" gives three
    // numbers. A tab does not separate: "1\t2" is one unreadable piece, which leaves only the 3 of
    // "1\t2,3".
    const Case cases[] = {
        {"1,2,3,4", {1, 2, 3, 4}},
        {"1 2 3 4", {1, 2, 3, 4}},
        {"1;2;;3", {1, 2, 3}},
        {" +1.5e1 , -2 ,.5", {15, -2, 0.5}},
        {"1,x,3", {1, 3}},
        {"1,--2,0x10,3", {1, 3}},
        {"1\t2,3", {3}},
        {"1,inf", {}},
        {"1,NaN,2", {}},
        {"1e400,2", {}},
        {"1e-400", {0}},
        {"", {}},
    };
    for (const Case& c : cases) {
        // All cases share one assertion line, so the trace is what tells which text failed.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv(c.text), c.numbers);
    }
}

// Exactly six hex digits must remain once surrounding white space and any number of leading "#"
// are gone. The three-digit short form is refused, and so is "+f", which a general number parser
// could take as a signed value.
TEST(XfdfValues, HexColours) {
    struct Case {
        const char* text;
        std::optional<std::array<double, 3>> rgb;
    };
    const Case cases[] = {
        {"#ff0000", std::array<double, 3>{1, 0, 0}},
        {"##00FF00", std::array<double, 3>{0, 1, 0}},
        {" 0000fF\n", std::array<double, 3>{0, 0, 1}},
        {"#808080", std::array<double, 3>{128 / 255.0, 128 / 255.0, 128 / 255.0}},
        {"#F00", std::nullopt},
        {"#ff00001", std::nullopt},
        {"#GG0000", std::nullopt},
        {"#+f0000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The doubles are compared exactly. For "#808080" each pair is 0x80 = 128, and the result
        // must be the very double that 128 / 255.0 gives.
        EXPECT_EQ(parse_hex(c.text), c.rgb);
    }
}

// Strict means four finite numbers or nothing; no value is guessed or filled in. Integers and
// reals may be mixed.
TEST(XfdfValues, StrictRectangles) {
    const Document doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj [4 0 R 3 2.5 1] endobj
4 0 obj 9 endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    const Object by_ref{ObjRef{3, 0}};
    // Two references are followed here: object 3 is the array, and its first item points to object
    // 4, which holds 9. The numbers come back in file order, although 9 is greater than 2.5, so
    // callers must not assume that the lower left corner comes first.
    EXPECT_EQ(rect_strict(doc, &by_ref), (std::array<double, 4>{9, 3, 2.5, 1}));
    const auto arr = [](std::vector<Object> items) { return Object(quorvant_cos::Array(std::move(items))); };
    const Object three = arr({Object(1), Object(2), Object(3)});
    const Object text = arr({Object(1), Object(2), Object(3), Object::string("4")});
    const Object inf = arr({Object(1), Object(2), Object(3), Object::real(INFINITY)});
    EXPECT_EQ(rect_strict(doc, &three), std::nullopt);
    EXPECT_EQ(rect_strict(doc, &text), std::nullopt);
    EXPECT_EQ(rect_strict(doc, &inf), std::nullopt);
    // A null pointer stands for a missing entry, which is how a dictionary lookup reports one, so
    // the result of a lookup can be passed on directly.
    EXPECT_EQ(rect_strict(doc, nullptr), std::nullopt);
}

// The dictionary `element` (one XFDF annotation element) reads as, in PDF syntax; "none" when
// it is not imported.
std::string read_element(const std::string& element, std::string_view subtype) {
    auto tree = xml::parse(element, {});
    // An ASSERT macro needs a function that returns void, so the failure is recorded here and the
    // next line leaves by hand. "unparsed" matches no expected dictionary.
    EXPECT_TRUE(tree.has_value()) << element;
    if (!tree) return "unparsed";
    // The reference is the page the annotation is meant for. It appears as "/P 3 0 R" in each
    // expected dictionary.
    const auto d = annot_from_xml(*tree, tree->root(), subtype, ObjRef{3, 0});
    if (!d) return "none";
    // The written text cannot show this: the real 10.0 is serialized as "10", the same as an
    // integer. The number types are therefore checked on the objects themselves.
    EXPECT_TRUE(all_reals(Object(*d))) << syntax(Object(*d));
    return syntax(Object(*d));
}

// The comparison is on the whole text, so the order of the keys is part of what is tested. A
// change that only moves an entry in the dictionary fails here.
TEST(XfdfRead, ElementCases) {
    struct Case {
        const char* what;
        std::string element;
        const char* subtype;
        std::string dict;
    };
    // The start shared by the square cases whose rectangle is "0,0,10,10". Cases with another
    // subtype or rectangle spell it out.
    const std::string head = "<</Type/Annot/Subtype/Square/P 3 0 R/Rect[0 0 10 10]";
    // Missing and empty attributes differ: no flags attribute gives /F 4, while flags="" gives /F
    // 0. "Print, NoView" is 4 + 32 = 36. Opacity is clamped to 0..1 and a negative width becomes
    // 0, but text with a stray space is dropped, not trimmed. A callout needs four or six numbers;
    // with five, the head falls back to the line-ending pair and the intent is not written.
    // Vertices lose an odd last number, so "1,2,3" leaves [1 2], while a gesture keeps all five of
    // its numbers.
    const Case cases[] = {
        {"rect of three numbers", "<square rect=\"0,0,10\"/>", "Square", "none"},
        {"rect with an infinite number", "<square rect=\"0,0,10,inf\"/>", "Square", "none"},
        {"no rect", "<square/>", "Square", "none"},
        {"rect with spaces, flags missing", "<square rect=\"0 0 10 10\"/>", "Square",
         head + "/F 4>>"},
        {"rect kept in its order", "<square rect=\"10,20,0,5\" flags=\"\"/>", "Square",
         "<</Type/Annot/Subtype/Square/P 3 0 R/Rect[10 20 0 5]/F 0>>"},
        {"flags of two words", "<square rect=\"0,0,10,10\" flags=\"Print, NoView\"/>", "Square",
         head + "/F 36>>"},
        {"an unknown flag word", "<square rect=\"0,0,10,10\" flags=\"print,bogus\"/>", "Square",
         head + "/F 4>>"},
        {"colours", "<square rect=\"0,0,10,10\" color=\"#ff0000\" interior-color=\"##00FF00\"/>",
         "Square", head + "/F 4/C[1 0 0]/IC[0 1 0]>>"},
        {"a short colour", "<square rect=\"0,0,10,10\" color=\"#F00\"/>", "Square",
         head + "/F 4>>"},
        {"opacity above 1", "<square rect=\"0,0,10,10\" opacity=\"1.5\"/>", "Square",
         head + "/F 4/CA 1>>"},
        {"opacity below 0", "<square rect=\"0,0,10,10\" opacity=\"-1\"/>", "Square",
         head + "/F 4/CA 0>>"},
        {"opacity with a space", "<square rect=\"0,0,10,10\" opacity=\" 0.5\"/>", "Square",
         head + "/F 4>>"},
        {"opacity not a number", "<square rect=\"0,0,10,10\" opacity=\"nan\"/>", "Square",
         head + "/F 4>>"},
        {"negative width", "<square rect=\"0,0,10,10\" width=\"-2\"/>", "Square",
         head + "/F 4/BS<</W 0/S/S>>>>"},
        {"infinite width", "<square rect=\"0,0,10,10\" width=\"inf\"/>", "Square",
         head + "/F 4>>"},
        {"width with a space", "<square rect=\"0,0,10,10\" width=\"2 \"/>", "Square",
         head + "/F 4>>"},
        {"text attributes in order",
         "<text rect=\"0,0,10,10\" icon=\"Comment\" replyType=\"Group\" statemodel=\"Review\" "
         "state=\"Accepted\" creationdate=\"D:2020\" date=\"D:2021\" subject=\"s\" title=\"t\" "
         "name=\"n\"/>",
         "Text",
         "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/NM(n)/T(t)/Subj(s)/M(D:2021)"
         "/CreationDate(D:2020)/State(Accepted)/StateModel(Review)/RT/Group/Name/Comment/F 4>>"},
        {"replyType in other case", "<text rect=\"0,0,10,10\" replyType=\"GROUP\"/>", "Text",
         "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/RT/Group/F 4>>"},
        {"replyType R", "<text rect=\"0,0,10,10\" replyType=\"R\"/>", "Text",
         "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/RT/R/F 4>>"},
        {"replyType of another text", "<text rect=\"0,0,10,10\" replyType=\"reply\"/>", "Text",
         "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/RT/R/F 4>>"},
        {"contents line breaks",
         "<text rect=\"0,0,10,10\"><contents>a&#13;&#10;b&#10;c&#13;d</contents></text>", "Text",
         "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/F 4/Contents(a\\rb\\rc\\rd)>>"},
        {"a later child of the same name wins",
         "<text rect=\"0,0,10,10\"><contents>one</contents><popup rect=\"1,2,3,4\"/>"
         "<contents>two</contents></text>",
         "Text", "<</Type/Annot/Subtype/Text/P 3 0 R/Rect[0 0 10 10]/F 4/Contents(two)>>"},
        {"empty coords", "<highlight rect=\"0,0,10,10\" coords=\"\"/>", "Highlight",
         "<</Type/Annot/Subtype/Highlight/P 3 0 R/Rect[0 0 10 10]/F 4/QuadPoints[]>>"},
        {"coords", "<highlight rect=\"0,0,10,10\" coords=\"0,10,10,10,0,0,10,0.5\"/>", "Highlight",
         "<</Type/Annot/Subtype/Highlight/P 3 0 R/Rect[0 0 10 10]/F 4/QuadPoints[0 10 10 10 0 0 "
         "10 0.5]>>"},
        {"a line with start, end and only head",
         "<line rect=\"0,0,10,10\" start=\"1,2\" end=\"3,4\" head=\"OpenArrow\"/>", "Line",
         "<</Type/Annot/Subtype/Line/P 3 0 R/Rect[0 0 10 10]/F 4/L[1 2 3 4]"
         "/LE[/OpenArrow/None]>>"},
        {"an end of three numbers", "<line rect=\"0,0,10,10\" start=\"1,2\" end=\"3,4,5\"/>",
         "Line", "<</Type/Annot/Subtype/Line/P 3 0 R/Rect[0 0 10 10]/F 4>>"},
        {"a callout without intent or head",
         "<freetext rect=\"0,0,10,10\" tail=\"Square\" callout=\"1,2,3,4\" fringe=\"1,1,1\"/>",
         "FreeText",
         "<</Type/Annot/Subtype/FreeText/P 3 0 R/Rect[0 0 10 10]/F 4/CL[1 2 3 4]"
         "/IT/FreeTextCallout>>"},
        {"a callout with intent, head and fringe",
         "<freetext rect=\"0,0,10,10\" head=\"OpenArrow\" callout=\"1,2,3,4,5,6\" "
         "fringe=\"1,1,1,1\" intent=\"FreeTextTypeWriter\"/>",
         "FreeText",
         "<</Type/Annot/Subtype/FreeText/P 3 0 R/Rect[0 0 10 10]/F 4/LE/OpenArrow/CL[1 2 3 4 5 6]"
         "/RD[1 1 1 1]/IT/FreeTextTypeWriter>>"},
        {"a callout of five numbers is none",
         "<freetext rect=\"0,0,10,10\" head=\"OpenArrow\" callout=\"1,2,3,4,5\" intent=\"X\"/>",
         "FreeText",
         "<</Type/Annot/Subtype/FreeText/P 3 0 R/Rect[0 0 10 10]/F 4/LE[/OpenArrow/None]>>"},
        {"ink, vertices and appearance text",
         "<ink rect=\"0,0,10,10\"><inklist><gesture>1,2;3,4;x;5</gesture><gesture/></inklist>"
         "<vertices>1,2,3</vertices><defaultappearance>/Helv 9 Tf \xC3\xA9</defaultappearance>"
         "</ink>",
         "Ink",
         "<</Type/Annot/Subtype/Ink/P 3 0 R/Rect[0 0 10 10]/F 4/InkList[[1 2 3 4 5][]]"
         "/Vertices[1 2]/DA(/Helv 9 Tf \\303\\251)>>"},
        {"an inklist without gestures and vertices of a pair",
         "<polygon rect=\"0,0,10,10\"><inklist/><vertices>1;2;3</vertices></polygon>", "Polygon",
         "<</Type/Annot/Subtype/Polygon/P 3 0 R/Rect[0 0 10 10]/F 4/InkList[]/Vertices[1 2]>>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_element(c.element, c.subtype), c.dict);
    }
}

// A two-page document for placing; `annots` is page 3's /Annots, `more` further objects.
Document placing_doc(const std::string& annots, const std::string& more) {
    // Object 20 on page 4 has the name "a" as well, to show that names are matched within one
    // page. It is also the highest number in the file, so an object added later gets a number
    // above 20. Objects in `more` must not reuse 1 to 4 or 20.
    return xfdf_test::open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots " + annots +
        " >> endobj\n4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [20 0 R] "
        ">> endobj\n" + more +
        "20 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (a) >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
}

Dict dict_at(const Document& doc, ObjRef ref) {
    // The lookup goes by object number alone; the generation in `ref` only shows in the failure
    // message. The dictionary is returned as a copy, so it keeps its entries when the document
    // changes afterwards.
    const auto held = doc.get(ref.num);
    if (const auto* d = held->as_dict()) return *d;
    // The failure is recorded without ending the test, and the empty dictionary lets the caller's
    // lookups go on and find nothing.
    ADD_FAILURE() << ref.to_string() << " is no dictionary";
    return {};
}

std::string annots_of(const Document& doc, std::uint32_t page) {
    const Dict d = dict_at(doc, {page, 0});
    // The entry is not resolved: an indirect /Annots prints as its reference, such as "9 0 R", and
    // not as the array behind it.
    const Object* a = d.get("Annots");
    return a ? syntax(*a) : "none";
}

Dict square(const char* name = nullptr) {
    Dict d;
    d.set("Type", Object::name("Annot"));
    d.set("Subtype", Object::name("Square"));
    // The numbers are made as reals, the same as annot_from_xml produces, so this stands in for an
    // imported annotation.
    d.set("Rect", Object(quorvant_cos::Array{Object::real(10), Object::real(10), Object::real(50),
                                             Object::real(40)}));
    // Without a name there is no /NM at all, which is different from an empty one: place then has
    // nothing to match.
    if (name) d.set("NM", Object(quorvant_cos::PdfString::text(name)));
    return d;
}

// Replacing means that the old object gets the new contents, so references to object 5 from
// elsewhere stay valid and now reach the square.
TEST(XfdfPlace, ReplacesTheSameNamedAnnotationInItsObject) {
    Document doc = placing_doc(
        "[5 0 R 6 0 R 7 0 R << /Subtype /Text /NM (a) >>]",
        "5 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (a) /Popup 6 0 R >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Popup /Rect [0 0 5 5] /Parent 5 0 R >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (b) >> endobj\n");
    // Read before placing, so that the expected reference comes from the untouched document.
    const std::uint16_t gen = doc.generation(5);
    const auto placed = place(doc, {3, 0}, square("a"));
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(*placed, (ObjRef{5, gen}));
    // The pop-up of the replaced one leaves the list; the direct one stays; the new one is last.
    EXPECT_EQ(annots_of(doc, 3), "[7 0 R<</Subtype/Text/NM(a)>> 5 0 R]");
    const Dict stored = dict_at(doc, *placed);
    // The old dictionary was a /Text, so this shows that the contents were exchanged and not
    // merely relisted.
    EXPECT_EQ(stored.name("Subtype"), "Square");
    EXPECT_NE(stored.get("NM"), nullptr);
    // The appearance is drawn.
    EXPECT_NE(stored.get("AP"), nullptr);
    // The same name on another page stays.
    EXPECT_EQ(annots_of(doc, 4), "[20 0 R]");

    // Without a name nothing is replaced; a new object is added.
    const auto added = place(doc, {3, 0}, square());
    ASSERT_TRUE(added.has_value());
    EXPECT_NE(added->num, 5u);
    EXPECT_EQ(annots_of(doc, 3), "[7 0 R<</Subtype/Text/NM(a)>> 5 0 R " + added->to_string() + "]");
}

// Some annotations must survive an import even when the names collide. The new one then gives up
// its /NM, so that the page does not gain a second annotation of that name.
TEST(XfdfPlace, KeptAnnotationsOfTheSameNameDropTheNewName) {
    struct Case {
        const char* what;
        std::string kept;
    };
    // /F 132 is 128 (locked) + 4 (print). The flag also counts when it is written as the real
    // 128.0. The last case has no /Subtype and is kept for its field type /FT alone.
    const Case cases[] = {
        {"locked", "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (a) /F 132 >>"},
        {"locked by a whole real", "<< /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (a) /F 128.0 >>"},
        {"a widget", "<< /Type /Annot /Subtype /Widget /Rect [0 0 5 5] /NM (a) >>"},
        {"a redaction mark", "<< /Type /Annot /Subtype /Redact /Rect [0 0 5 5] /NM (a) >>"},
        {"a field", "<< /Type /Annot /Rect [0 0 5 5] /NM (a) /FT /Tx >>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document doc = placing_doc("[5 0 R 6 0 R]", "5 0 obj " + c.kept + " endobj\n"
                                   "6 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 5 5] /NM (a) >> endobj\n");
        const auto placed = place(doc, {3, 0}, square("a"));
        ASSERT_TRUE(placed.has_value());
        // The unlocked one of the same name is still replaced; the new one has no name.
        EXPECT_EQ(placed->num, 6u);
        EXPECT_EQ(annots_of(doc, 3), "[5 0 R 6 0 R]");
        EXPECT_EQ(dict_at(doc, *placed).get("NM"), nullptr);
        EXPECT_NE(dict_at(doc, {5, 0}).get("NM"), nullptr);

        // Alone, the kept one sees the new one added beside it, without a name.
        Document alone = placing_doc("[5 0 R]", "5 0 obj " + c.kept + " endobj\n");
        const auto added = place(alone, {3, 0}, square("a"));
        ASSERT_TRUE(added.has_value());
        // A number above 20 means a new object, not the reuse of object 5 or of the one with the
        // same name on page 4.
        EXPECT_GT(added->num, 20u);
        EXPECT_EQ(annots_of(alone, 3), "[5 0 R " + added->to_string() + "]");
        EXPECT_EQ(dict_at(alone, *added).get("NM"), nullptr);
        // The kept dictionary is compared in full with the same text parsed in a fresh document,
        // so a change to any of its entries would show.
        EXPECT_EQ(dict_at(alone, {5, 0}), *xfdf_test::open_bytes(quorvant_testkit::build_pdf(
                                              "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                                              "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                                              "5 0 obj " + c.kept + " endobj\n{{xref}}trailer << /Size {{size}} "
                                              "/Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"))
                                              .get(5)
                                              ->as_dict());
    }
}

TEST(XfdfPlace, RedactionMarksShowAndCoverTheirRectangle) {
    struct Case {
        const char* what;
        std::string extra;  // further entries of the mark
        std::string quads;  // /QuadPoints after placing, "none" when absent
        // -1 means that /F is not checked, for the cases whose entries set none.
        std::int64_t flags;
    };
    // The rectangle "10,20,0,5" spans 0..10 by 5..20, so the fallback quadrilateral is [0 20 10 20
    // 0 5 10 5]: top left, top right, bottom left, bottom right. Hiding flags are cleared and the
    // others kept: 6 = 4 + 2 becomes 4, and 35 = 32 + 2 + 1 becomes 0. The flat case has its four
    // points on one line and covers no area.
    const Case cases[] = {
        {"no quadrilaterals", "/F 6 /CA 0.5 /ca 0.5", "[0 20 10 20 0 5 10 5]", 4},
        {"a flat quadrilateral", "/F 35 /QuadPoints [0 0 1 1 2 2 3 3]", "[0 20 10 20 0 5 10 5]", 0},
        {"a valid quadrilateral", "/F 4 /QuadPoints [0 10 10 10 0 0 10 0]", "[0 10 10 10 0 0 10 0]", 4},
        {"twelve numbers", "/QuadPoints [0 10 10 10 0 0 10 0 1 2 3 4]", "[0 20 10 20 0 5 10 5]", -1},
        {"an indirect number", "/QuadPoints [0 10 10 10 0 0 10 7 0 R]", "[0 20 10 20 0 5 10 5]", -1},
        {"an unusable rectangle", "/F 2.0 /QuadPoints [] /Rect [0 0 1]", "none", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Object 7 is for the case with "7 0 R" among the numbers. It resolves to 1, a usable
        // value, so what gets the list replaced is the reference itself.
        Document doc = placing_doc("[]", "7 0 obj 1 endobj\n");
        auto tree = xml::parse("<redact rect=\"10,20,0,5\"/>", {});
        ASSERT_TRUE(tree.has_value());
        Dict mark = *annot_from_xml(*tree, tree->root(), "Redact", {3, 0});
        // Reading the element sets /F 4 by default. It is removed so that only the entries of the
        // case decide the flags.
        mark.remove("F");
        // The entries are parsed as part of a throwaway document, so that cases can be written in
        // PDF syntax, with reals and references as a file would hold them.
        const Document extra = xfdf_test::open_bytes(quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages "
            "/Kids [] /Count 0 >> endobj\n3 0 obj << " + c.extra + " >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
        // Setting overwrites, which is how the last case swaps the good rectangle for one of three
        // numbers. With no rectangle to fall back on, /QuadPoints ends up absent.
        for (const auto& [k, v] : *extra.get(3)->as_dict()) mark.set(k, v);
        const auto placed = place(doc, {3, 0}, std::move(mark));
        ASSERT_TRUE(placed.has_value());
        const Dict d = dict_at(doc, *placed);
        const Object* q = d.get("QuadPoints");
        EXPECT_EQ(q ? syntax(*q) : "none", c.quads);
        // Both opacity entries must be gone, or the mark could be shown see-through or not at all.
        EXPECT_EQ(d.get("CA"), nullptr);
        EXPECT_EQ(d.get("ca"), nullptr);
        if (c.flags >= 0) {
            EXPECT_EQ(d.integer("F"), c.flags);
        }
    }
}

// The link has to hold in both directions: /Popup in the parent and /Parent in the pop-up. The
// pop-up comes after its parent in the page's list.
TEST(XfdfPlace, PopupFollowsItsParent) {
    Document doc = placing_doc("[5 0 R]", "5 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 5 5] >> endobj\n");
    const auto placed = place(doc, {3, 0}, square());
    ASSERT_TRUE(placed.has_value());
    // The corners are given in reverse on purpose; the rectangle is stored as passed, [30 40 10
    // 20].
    ASSERT_TRUE(add_popup(doc, {3, 0}, *placed, {30, 40, 10, 20}, true).has_value());
    const Dict parent = dict_at(doc, *placed);
    const auto popup = parent.reference("Popup");
    ASSERT_TRUE(popup.has_value());
    EXPECT_EQ(syntax(Object(dict_at(doc, *popup))),
              "<</Type/Annot/Subtype/Popup/Rect[30 40 10 20]/Parent " + placed->to_string() +
                  "/Open true>>");
    EXPECT_TRUE(all_reals(Object(dict_at(doc, *popup))));
    EXPECT_EQ(annots_of(doc, 3),
              "[5 0 R " + placed->to_string() + " " + popup->to_string() + "]");

    // A page whose /Annots is no direct array does not list it.
    Document indirect = placing_doc("9 0 R", "9 0 obj [] endobj\n");
    // The parent here is object 20, which page 4 lists. Only the page argument decides which list
    // would be extended.
    ASSERT_TRUE(add_popup(indirect, {3, 0}, {20, 0}, {1, 2, 3, 4}, false).has_value());
    // The call succeeds and the parent is linked, but neither the reference nor a new array is
    // written to the page.
    EXPECT_EQ(annots_of(indirect, 3), "9 0 R");
    EXPECT_TRUE(dict_at(indirect, {20, 0}).reference("Popup").has_value());
}

TEST(XfdfPlace, ObjectsThatAreNoDictionaryFail) {
    // Object 7 exists and holds an integer, so the failures below come from its type and not from
    // a missing object.
    Document doc = placing_doc("[]", "7 0 obj 12 endobj\n");
    const auto on_integer = place(doc, {7, 0}, square());
    ASSERT_FALSE(on_integer.has_value());
    EXPECT_EQ(on_integer.error().kind, quorvant_xfdf::DataError::Kind::Cos);
    EXPECT_EQ(on_integer.error().message(), "object 7 0 R is not a dictionary");

    // In this call only the parent is wrong, in the next one only the page. Since both messages
    // name object 7, keeping the other argument valid is what ties each failure to one of them.
    const auto no_parent = add_popup(doc, {3, 0}, {7, 0}, {1, 2, 3, 4}, false);
    ASSERT_FALSE(no_parent.has_value());
    EXPECT_EQ(no_parent.error().message(), "object 7 0 R is not a dictionary");
    const auto no_page = add_popup(doc, {7, 0}, {20, 0}, {1, 2, 3, 4}, false);
    ASSERT_FALSE(no_page.has_value());
    EXPECT_EQ(no_page.error().message(), "object 7 0 R is not a dictionary");
}

}  // namespace

}  // namespace xfdf_place_test
