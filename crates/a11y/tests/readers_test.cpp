// The structure readers on small built documents: the element walk, role mapping, MCIDs and the
// area a figure's marked content paints.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_a11y/alt.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace alt = quorvant_a11y::alt;

// Keeps only the object numbers, in walk order, so a test can compare a whole walk with a plain
// list. Generations and depths are dropped and have to be checked on the elements themselves.
std::vector<std::uint32_t> element_numbers(const Doc& doc) {
    std::vector<std::uint32_t> out;
    for (const auto& e : alt::elements(doc)) out.push_back(e.id.num);
    return out;
}

// Builds a document whose one structure element is figure 7 on page 3, with `content` as the page
// content, and returns the bounds read for that figure. `kids` is PDF source put in as the
// figure's /K; the default "0" ties the figure to MCID 0.
std::optional<alt::Bounds> figure_area(std::string_view content, std::string_view kids = "0") {
    std::string s = R"(4 0 obj << /Type /StructTreeRoot /K 7 0 R >> endobj
7 0 obj << /S /Figure /Pg 3 0 R /K @K@ >> endobj)";
    replace_all(s, "@K@", kids);
    const auto doc = open_bytes(tagged_pdf(content, s));
    const auto figs = alt::figures(doc);
    EXPECT_EQ(figs.size(), 1u);
    // The EXPECT above reports a wrong count but does not stop, and an ASSERT cannot be used in a
    // function that returns a value. Without this check an empty list would be indexed.
    return figs.empty() ? std::nullopt : figs[0].bounds;
}

TEST(FigureArea, FollowsTheOperatorTable) {
    using B = std::optional<alt::Bounds>;
    // An empty `expected` means the figure gets no bounds at all, which differs from a box of zero
    // size.
    struct Case {
        const char* what;
        const char* content;
        B expected;
    };
    // Bounds are left, bottom, right, top. `re` gives a width and a height, so 10 20 30 40 ends at
    // 10+30=40 and 20+40=60. An image fills the unit square: under 2 0 0 2 5 5 its corners (0,0)
    // and (1,1) land on (5,5) and (7,7). In the union case the boxes 0..1 and 50..51 give 0..51,
    // the gap included.
    const Case cases[] = {
        {"a filled rectangle", "/Figure <</MCID 0>> BDC 10 20 30 40 re f EMC", B{{10, 20, 40, 60}}},
        {"an image through the matrix", "q 2 0 0 2 5 5 cm /Figure <</MCID 0>> BDC /Im Do EMC Q",
         B{{5, 5, 7, 7}}},
        {"a form's box through its matrix and the CTM, content not entered",
         "1 0 0 1 100 100 cm /Figure <</MCID 0>> BDC /Fm Do EMC", B{{100, 100, 120, 120}}},
        {"a form with a three-number box", "/Figure <</MCID 0>> BDC /Bad Do EMC", std::nullopt},
        {"text only", "/Figure <</MCID 0>> BDC BT /F1 12 Tf (Hi) Tj ET EMC", std::nullopt},
        {"c adds its end point only", "/Figure <</MCID 0>> BDC 0 0 m 50 50 100 100 10 10 c S EMC",
         B{{0, 0, 10, 10}}},
        {"v and y add nothing",
         "/Figure <</MCID 0>> BDC 0 0 m 50 50 90 90 v 60 60 80 80 y 1 1 l S EMC", B{{0, 0, 1, 1}}},
        {"n clears the path", "/Figure <</MCID 0>> BDC 0 0 m 100 100 l n 1 1 m 2 2 l S EMC",
         B{{1, 1, 2, 2}}},
        {"a named property list", "/Figure /MC0 BDC 3 4 5 6 re f EMC", B{{3, 4, 8, 10}}},
        {"a Real MCID 0.0 counts", "/Figure <</MCID 0.0>> BDC 3 4 5 6 re f EMC", B{{3, 4, 8, 10}}},
        {"a Real MCID 0.5 is ignored", "/Figure <</MCID 0.5>> BDC 3 4 5 6 re f EMC", std::nullopt},
        {"two sequences give the union",
         "/Figure <</MCID 0>> BDC 0 0 1 1 re f EMC /Figure <</MCID 0>> BDC 50 50 1 1 re f EMC",
         B{{0, 0, 51, 51}}},
        {"a sequence left open still counts", "/Figure <</MCID 0>> BDC 0 0 4 4 re f",
         B{{0, 0, 4, 4}}},
        {"Q on the only matrix changes nothing",
         "Q 1 0 0 1 10 10 cm /Figure <</MCID 0>> BDC 0 0 1 1 re f EMC", B{{10, 10, 11, 11}}},
        {"an inline image",
         "q 10 0 0 10 0 0 cm /Figure <</MCID 0>> BDC BI /W 1 /H 1 /CS /G /BPC 8 ID X EI EMC Q",
         B{{0, 0, 10, 10}}},
        {"painting inside a nested sequence counts for the figure",
         "/Figure <</MCID 0>> BDC /Span BMC 7 7 2 2 re f EMC EMC", B{{7, 7, 9, 9}}},
        {"painting outside any figure sequence", "0 0 9 9 re f /Figure <</MCID 0>> BDC EMC",
         std::nullopt},
        {"another MCID's sequence", "/Figure <</MCID 5>> BDC 0 0 9 9 re f EMC", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = figure_area(c.content);
        // Stops the whole test on a mismatch, because the lines below dereference both values.
        // After this line either both hold a box or both are empty.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (!got) continue;
        // Compares with a tolerance, as corners that went through a matrix are floating point
        // results. The index printed on failure tells which side of the box is off.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR((*got)[i], (*c.expected)[i], 1e-9) << i;
    }
}

// The kid is a marked content reference without a /Pg of its own, so the page comes from the
// figure. The MCID is 3 on both sides; the default kid 0 would match nothing in this content.
TEST(FigureArea, AnMcrKidCountsLikeAnInteger) {
    const auto got = figure_area("/Figure <</MCID 3>> BDC 1 1 2 2 re f EMC",
                                 "[<< /Type /MCR /MCID 3 >>]");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (alt::Bounds{1, 1, 3, 3}));
}

// The tree mixes the kinds of kid the walk has to tell apart: references, a direct dictionary, an
// MCR, an OBJR and an object without /S.
TEST(Elements, WalkInDocumentOrderOnceEach) {
    // 6 lists 7 and 8; 8 lists 7 again and points back at 6; a direct element holds 21.
    const auto doc = open_bytes(tagged_pdf("", R"(4 0 obj << /Type /StructTreeRoot /K [6 0 R 20 0 R] >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [7 0 R 8 0 R << /S /Figure /K [21 0 R] >> ] >> endobj
7 0 obj << /S /P /K 0 >> endobj
8 0 obj << /S /Div /K [7 0 R 6 0 R << /Type /MCR /MCID 4 >> << /Type /OBJR /Obj 3 0 R >> ] >> endobj
21 0 obj << /S /Span /K 1 >> endobj
20 0 obj << /NoS true >> endobj)"));
    const auto list = alt::elements(doc);
    // Element 7 is met under 6 before 8 lists it again, and the way from 8 back to 6 ends because
    // 6 was already taken. Object 20 has no /S and is left out, as are the MCR and the OBJR.
    EXPECT_EQ(element_numbers(doc), (std::vector<std::uint32_t>{6, 7, 8, 21}));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].depth, 0u);
    EXPECT_FALSE(list[0].parent);
    // The parent is the element that reached 7 first, so it is 6 and not 8, although both list it.
    EXPECT_EQ(list[1].parent, (ObjRef{6, 0}));
    EXPECT_EQ(list[1].depth, 1u);
    // The direct element is walked but not listed: its kid hangs from the Sect.
    EXPECT_EQ(list[3].parent, (ObjRef{6, 0}));
    EXPECT_EQ(list[3].depth, 1u);
    // Only element 6 carries a /Pg. The others inherit it, and 21 does so through the direct
    // element that is not in the list.
    for (const auto& e : list) EXPECT_EQ(e.page, (ObjRef{3, 0})) << e.id.num;
}

// Documents with an absent or unusable structure tree still open, and both readers answer with an
// empty list instead of an error.
TEST(Elements, ReadingNeverFails) {
    struct Case {
        const char* what;
        std::string pdf;
    };
    const Case cases[] = {
        {"no structure tree root", quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)")},
        {"a root that is not a dictionary", tagged_pdf("", "4 0 obj 17 endobj")},
        {"a root without /K", tagged_pdf("", "4 0 obj << /Type /StructTreeRoot >> endobj")},
        {"a kid that is missing", tagged_pdf("", "4 0 obj << /K [99 0 R 5 0 R] >> endobj")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto doc = open_bytes(c.pdf);
        EXPECT_TRUE(alt::elements(doc).empty());
        EXPECT_TRUE(alt::figures(doc).empty());
    }
}

TEST(Elements, DeepAndWideTreesFinish) {
    // 300 levels of indirect nesting and an array holding one element 2,000 times.
    std::string s = "4 0 obj << /K 100 0 R >> endobj\n";
    // Objects 100 to 399 each hold the next one, so the last Div leads to the Figure, object 400.
    // The Divs have depths 0 to 299 and the Figure has depth 300.
    for (int i = 0; i < 300; ++i)
        s += std::to_string(100 + i) + " 0 obj << /S /Div /K [" + std::to_string(101 + i) +
             " 0 R] >> endobj\n";
    s += "400 0 obj << /S /Figure /Pg 3 0 R /K [";
    for (int i = 0; i < 2000; ++i) s += "401 0 R ";
    // The closing 0 is the figure's MCID. It comes after the 2,000 repeated kids, so the bounds
    // check at the end also shows that the kid list is read to its end.
    s += "0] >> endobj\n401 0 obj << /S /Span >> endobj";
    const auto doc = open_bytes(tagged_pdf("/Figure <</MCID 0>> BDC 0 0 1 1 re f EMC", s));
    const auto list = alt::elements(doc);
    // 300 Divs, the Figure and one Span: the Span is listed once however often the array repeats
    // it.
    ASSERT_EQ(list.size(), 302u);
    EXPECT_EQ(list[300].depth, 300u);
    const auto figs = alt::figures(doc);
    ASSERT_EQ(figs.size(), 1u);
    EXPECT_EQ(figs[0].id.num, 400u);
    EXPECT_TRUE(figs[0].bounds);
}

TEST(Standard, RoleMapping) {
    const auto doc = open_bytes(tagged_pdf("", "4 0 obj << >> endobj"));
    Dict map;
    map.set("Photo", Object::name("Figure"));
    // Figure has an entry of its own, yet both "Photo" and "Figure" must come out as Figure.
    // Mapping stops there and does not go on to Span.
    map.set("Figure", Object::name("Span"));
    map.set("Pic", Object::name("Loop"));
    map.set("Loop", Object::name("Pic"));
    map.set("Self", Object::name("Self"));
    map.set("Heading 1", Object::name("H1"));
    // The value is not a name, so the entry cannot be followed and the type stays "Num".
    map.set("Num", Object::integer(3));
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Photo", "Figure"}, {"Figure", "Figure"}, {"Self", "Self"}, {"Unknown", "Unknown"},
        {"Heading 1", "H1"}, {"Num", "Num"},
        // Pic -> Loop -> Pic ... stops after 12 mappings on the name reached.
        {"Pic", "Pic"},
    };
    for (const auto& c : cases) EXPECT_EQ(alt::standard(doc, map, c.in), c.out) << c.in;
    // Twelve mappings are an even number, so a loop of two names ends on the name it began with,
    // whichever of the two that is.
    EXPECT_EQ(alt::standard(doc, map, "Loop"), "Loop");
}

TEST(Figures, RoleMapsAltTextAndPages) {
    // Seven kids, three figures. 8 circles between Pic and Loop and does not reach Figure, the
    // direct Figure has no object number to be listed under, and 15 is left out because its /S is
    // a reference. MCID 1 is shared by several elements.
    const auto doc = open_bytes(tagged_pdf(
        "/Photo <</MCID 0>> BDC 0 0 5 5 re f EMC /Span <</MCID 1>> BDC 9 9 1 1 re f EMC",
        R"(4 0 obj << /K [6 0 R] /RoleMap << /Photo /Figure /Pic /Loop /Loop /Pic /Figure /Span >> >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [7 0 R 8 0 R 13 0 R 14 0 R << /S /Figure /K 1 >> 15 0 R] >> endobj
7 0 obj << /S /Photo /K 0 /Alt (A photo) >> endobj
8 0 obj << /S /Pic /K 1 >> endobj
13 0 obj << /S /Figure /K 1 /Alt <FEFF00530063006800E9006D0061> >> endobj
14 0 obj << /S /Figure /Pg 99 0 R /K 1 /Alt 16 0 R >> endobj
15 0 obj << /S 17 0 R /K 1 >> endobj
16 0 obj (by reference) endobj
17 0 obj /Figure endobj)"));
    const auto figs = alt::figures(doc);
    ASSERT_EQ(figs.size(), 3u);
    EXPECT_EQ(figs[0].id.num, 7u);
    // Pages are given as a zero-based index into the page list, not as an object number; 3 0 R is
    // the first page, inherited from the Sect.
    EXPECT_EQ(figs[0].page, std::optional<std::size_t>(0));
    EXPECT_EQ(figs[0].alt, std::optional<std::string>("A photo"));
    EXPECT_EQ(figs[0].bounds, (std::optional<alt::Bounds>{{0, 0, 5, 5}}));
    EXPECT_EQ(figs[1].id.num, 13u);
    // The hex string starts with the UTF-16BE byte order mark. The reader returns UTF-8, so the
    // unit 00E9 becomes the bytes C3 A9.
    EXPECT_EQ(figs[1].alt, std::optional<std::string>("Sch\xC3\xA9ma"));
    // The sequence is tagged /Span in the content while the element is a Figure: the MCID makes
    // the link and the tag plays no part. The box runs from 9 to 9+1=10.
    EXPECT_EQ(figs[1].bounds, (std::optional<alt::Bounds>{{9, 9, 10, 10}}));
    // A page outside the page list: no page, no bounds; /Alt through a reference is read.
    EXPECT_EQ(figs[2].id.num, 14u);
    // The element's own /Pg wins even though it leads nowhere; the reader does not fall back to
    // the page of the Sect.
    EXPECT_FALSE(figs[2].page);
    EXPECT_FALSE(figs[2].bounds);
    EXPECT_EQ(figs[2].alt, std::optional<std::string>("by reference"));
}

TEST(Readers, McidsBdcAndChildStructure) {
    const auto doc = open_bytes(tagged_pdf("", R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /P >> endobj
7 0 obj << /MCID 4 >> endobj)"));
    Dict e;
    e.set("K", Object(quorvant_cos::Array{Object::integer(2), Object::integer(2),
                                          Object(Dict{}), Object(ObjRef{6, 0})}));
    // Repeated MCIDs are kept as they stand, and the dictionary without an MCID and the reference
    // add nothing.
    EXPECT_EQ(alt::mcids(e), (std::vector<std::int64_t>{2, 2}));
    EXPECT_TRUE(alt::has_child_structure(doc, e));
    Dict mcr;
    mcr.set("Type", Object::name("MCR"));
    mcr.set("MCID", Object::real(7.0));
    Dict leaf;
    leaf.set("K", Object(quorvant_cos::Array{Object(quorvant_cos::Array{Object(mcr)})}));
    EXPECT_TRUE(alt::mcids(leaf).empty()) << "a nested array is not an MCID list";
    EXPECT_FALSE(alt::has_child_structure(doc, leaf));
    // A single MCR may stand as /K without an array around it. Its MCID is the real 7.0, which
    // counts because it is a whole number.
    leaf.set("K", Object(mcr));
    EXPECT_EQ(alt::mcids(leaf), (std::vector<std::int64_t>{7}));

    Dict props;
    props.set("MC1", Object(ObjRef{7, 0}));
    props.set("MC2", Object::integer(1));
    Dict inline_props;
    inline_props.set("MCID", Object::integer(4));
    // Calls the reader with the two operands of a BDC, the tag and then the property list. The
    // second operand is either a name to look up in `props` or the dictionary itself.
    const auto bdc = [&](Object second) {
        return alt::bdc_mcid(doc, props, {Object::name("Span"), std::move(second)});
    };
    EXPECT_EQ(bdc(Object::name("MC1")), std::optional<std::int64_t>(4));
    EXPECT_EQ(bdc(Object(inline_props)), std::optional<std::int64_t>(4));
    // The name is found, but its value is an integer and not a dictionary, so there is no MCID to
    // read. A name that is not in `props` ends the same way.
    EXPECT_FALSE(bdc(Object::name("MC2")));
    EXPECT_FALSE(bdc(Object::name("Missing")));
    // With the tag alone there is no second operand, and the reader has to answer with nothing
    // instead of reaching past the end of the list.
    EXPECT_FALSE(alt::bdc_mcid(doc, props, {Object::name("Span")}));
}

}  // namespace
}  // namespace a11y_test
