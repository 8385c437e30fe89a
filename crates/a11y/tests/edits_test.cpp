// The edits on built documents: alternate text, decorative figures, leaf tags marked as
// artifact, the parent tree and the parent's kids.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_a11y/alt.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace alt = quorvant_a11y::alt;
using quorvant_cos::Array;
using AK = alt::ArtifactError::Kind;

// The generation is fixed at 0. A reference with another generation, such as 7 1 R in the
// ClearParentTree test, never equals ref(7) and has to be spelled out as ObjRef{7, 1}.
Object ref(std::uint32_t n) { return Object(ObjRef{n, 0}); }
// Gives a copy of /K as it is stored, so a reference stays a reference. Nothing is checked on the
// way: n must name a dictionary that still has /K.
Object kid_of(const Doc& doc, std::uint32_t n) { return *doc.get(n)->as_dict()->get("K"); }
// In the flat array the even positions hold keys and the odd ones their values, so at(1) is the
// value of the first key. The tree must keep /Nums directly in its own dictionary, not in /Kids.
Array nums_of(const Doc& doc, std::uint32_t tree) {
    return *doc.get(tree)->as_dict()->get("Nums")->as_array();
}

// The cases share one document and depend on their order: each replaces what the one before it
// left. The blank text clears a stored /Alt, and the missing text then finds nothing to clear and
// still succeeds.
TEST(SetAlt, StoresTrimmedTextAndClearsOnBlank) {
    auto doc = open_bytes(tagged_pdf("", kFigureAndParagraph));
    struct Case {
        std::optional<std::string> text;
        std::optional<quorvant_cos::object::PdfString> stored;
    };
    // Plain ASCII is stored one byte per character, anything else as UTF-16BE behind the mark FE
    // FF. "Schéma" thus takes 2 + 6 * 2 = 14 bytes, and the length is passed explicitly because
    // the zero bytes would otherwise end the literal early. Trimming covers Unicode spaces too:
    // the em space before "Wide" and the no-break space after it both go.
    const Case cases[] = {
        {"  Check box illustration \n", quorvant_cos::object::PdfString{"Check box illustration"}},
        {"Sch\xC3\xA9ma", quorvant_cos::object::PdfString{std::string("\xFE\xFF\0S\0c\0h\0\xE9\0m\0a", 14)}},
        {"\xE2\x80\x83Wide\xC2\xA0", quorvant_cos::object::PdfString{"Wide"}},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(alt::set_alt(doc, 7, 0, c.text));
        const Object* a = doc.get(7)->as_dict()->get("Alt");
        // Presence is asserted before the text is compared, so a case that should have cleared
        // /Alt cannot pass by skipping the comparison below.
        ASSERT_EQ(a != nullptr, c.stored.has_value()) << c.text.value_or("<none>");
        if (a) {
            EXPECT_EQ(*a->as_string(), *c.stored);
        }
    }
    // Written back even when nothing changed.
    EXPECT_TRUE(doc.is_edited(7));
}

TEST(SetAlt, Refusals) {
    auto doc = open_bytes(tagged_pdf("", kFigureAndParagraph));
    // Object 8 is the paragraph. It and object 99 get the same kind of error, so a caller cannot
    // tell a wrong tag type from a number that names no figure.
    EXPECT_EQ(alt::set_alt(doc, 8, 0, "x").error(), alt::AltError::not_figure(8));
    EXPECT_EQ(alt::set_alt(doc, 8, 0, "x").error().message(), "object 8 is not a figure");
    EXPECT_EQ(alt::set_alt(doc, 99, 0, "x").error(), alt::AltError::not_figure(99));
    // Object 7 is a figure here, but the catalog has no /StructTreeRoot, so the refusal can only
    // come from the missing tree.
    auto untagged = open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
7 0 obj << /S /Figure >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    EXPECT_EQ(alt::set_alt(untagged, 7, 0, "x").error().message(), "the document has no tags");
    // A refusal must come before any write, or a failed call would still leave the object in the
    // saved changes.
    EXPECT_FALSE(untagged.is_edited(7));
}

TEST(MarkDecorative, ReplacesOnlyTheFigureBdcAndKeepsOtherStreams) {
    // Two streams: the figure's BDC spans the join, the paragraph's stream stays as it is.
    const std::string structure = std::string(kFigureAndParagraph) + R"(
13 0 obj << /Length {{len}} >> stream
/P <</MCID 1>> BDC 1 1 1 1 re f EMC
endstream endobj
14 0 obj << /Length {{len}} >> stream
% comment kept
q /Figure <</MCID
endstream endobj
15 0 obj << /Length {{len}} >> stream
0>> BDC 0 0 5 5 re f EMC Q
endstream endobj)";
    // The page's streams form one run of tokens: the operands begin in object 14 and their BDC
    // stands in object 15. A search that took each stream alone would miss the figure.
    auto doc = open_bytes(tagged_pdf("", structure, "", "[13 0 R 14 0 R 15 0 R]"));
    ASSERT_TRUE(alt::mark_decorative(doc, 7, 0));
    const auto contents = *doc.get(3)->as_dict()->get("Contents")->as_array();
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(contents[0], ref(13));
    // Rewritten parts are new objects in the same array slots. Stream 13 holds no match and keeps
    // its reference, and the order of the array must not change, since the page is drawn in that
    // order.
    ASSERT_NE(contents[1], ref(14));
    ASSERT_NE(contents[2], ref(15));
    // The replacement goes where the operands began, and the rest of the match is cut from the
    // next stream. Every byte outside the match survives, including the comment and the space that
    // followed BDC.
    EXPECT_EQ(decoded(doc, contents[1]), "% comment kept\nq /Artifact BMC");
    EXPECT_EQ(decoded(doc, contents[2]), " 0 0 5 5 re f EMC Q");
    const auto s = doc.resolve(contents[1]);
    EXPECT_EQ(s->as_stream()->dict.name("Filter"), "FlateDecode");
    // Out of the parent, null in the parent tree at its index; the others keep theirs.
    EXPECT_EQ(kid_of(doc, 6), Object(Array{ref(8)}));
    // A position in the inner array is an MCID, so the figure's entry becomes null instead of
    // being erased. Erasing it would shift the paragraph's entries from 1 and 2 to 0 and 1.
    EXPECT_EQ(nums_of(doc, 11), (Array{Object::integer(0), Object(Array{Object::null(), ref(8), ref(8)})}));
    EXPECT_EQ(alt::figures(doc).size(), 0u);
}

TEST(MarkDecorative, Cases) {
    struct Case {
        const char* what;
        std::string content;
        std::string structure;
        std::string page_extra;
        // The page's single content stream afterwards; empty when it must stay object 5.
        std::string content_after;
        Object parent_k_after;
        bool tree_cleared;
    };
    // MCID 0 belongs to figure 7, MCIDs 1 and 2 to paragraph 8.
    const std::string tree = "\n11 0 obj << /Nums [0 [7 0 R 8 0 R 8 0 R]] >> endobj";
    const Object p_only = Object(Array{ref(8)});
    // In the case with two MCIDs both nested sequences are rewritten, though MCID 3 lies past the
    // end of the three-entry array in the tree. A figure listed twice by its parent loses both
    // entries here, while mark_tag_artifact refuses such a parent with ParentListing.
    const Case cases[] = {
        {"a named property list is found", "/Figure /MC0 BDC 0 0 1 1 re f EMC",
         std::string(kFigureAndParagraph), "", "/Artifact BMC 0 0 1 1 re f EMC", p_only, true},
        {"two MCIDs, nested sequences", "/Figure <</MCID 0>> BDC /Figure <</MCID 3>> BDC EMC EMC",
         R"(4 0 obj << /K 6 0 R /ParentTree 11 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [7 0 R 8 0 R] >> endobj
7 0 obj << /S /Figure /P 6 0 R /K [0 << /Type /MCR /MCID 3 >>] >> endobj
8 0 obj << /S /P /P 6 0 R /K [1 2] >> endobj)" + tree,
         "", "/Artifact BMC /Artifact BMC EMC EMC", p_only, true},
        {"MCIDs not in the content: only out of the parent", "/P <</MCID 1>> BDC EMC",
         std::string(kFigureAndParagraph), "", "", p_only, false},
        {"the page from an ancestor, no /StructParents: no parent-tree change",
         "/Figure <</MCID 0>> BDC EMC", std::string(kFigureAndParagraph), "",
         "/Artifact BMC EMC", p_only, true},
        {"a parent listing the figure alone ends with an empty array", "/Figure <</MCID 0>> BDC EMC",
         R"(4 0 obj << /K 6 0 R /ParentTree 11 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K 7 0 R >> endobj
7 0 obj << /S /Figure /P 6 0 R /K 0 >> endobj
8 0 obj << /S /P >> endobj)" + tree,
         "", "/Artifact BMC EMC", Object(Array{}), true},
        {"a parent listing it twice loses both", "/Figure <</MCID 0>> BDC EMC",
         R"(4 0 obj << /K 6 0 R /ParentTree 11 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [7 0 R 8 0 R 7 0 R] >> endobj
7 0 obj << /S /Figure /P 6 0 R /K 0 >> endobj
8 0 obj << /S /P /P 6 0 R /K [1 2] >> endobj)" + tree,
         "", "/Artifact BMC EMC", p_only, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open_bytes(tagged_pdf(c.content, c.structure, c.page_extra));
        ASSERT_TRUE(alt::mark_decorative(doc, 7, 0));
        const Object contents = *doc.get(3)->as_dict()->get("Contents");
        // With no matching BDC the call still succeeds and takes the figure out of its parent, but
        // neither the page's content nor the parent tree is touched.
        if (c.content_after.empty()) {
            EXPECT_EQ(contents, ref(5));
            EXPECT_FALSE(doc.is_edited(11));
        } else {
            ASSERT_NE(contents, ref(5));
            EXPECT_EQ(decoded(doc, contents), c.content_after);
        }
        // The result is an array even when one kid or none is left, and also when /K was a single
        // reference before.
        EXPECT_EQ(kid_of(doc, 6), c.parent_k_after);
        if (c.tree_cleared) {
            EXPECT_EQ(nums_of(doc, 11).at(1).as_array()->at(0), Object::null());
        }
    }
}

TEST(MarkDecorative, NoStructParentsLeavesTheTreeAlone) {
    std::string pdf = tagged_pdf("/Figure <</MCID 0>> BDC EMC", std::string(kFigureAndParagraph));
    // Both strings have the same length, so the byte offsets in the finished cross-reference table
    // still hold after the key is renamed.
    replace_all(pdf, "/StructParents 0 ", "/StructParent_ 0 ");
    auto doc = open_bytes(pdf);
    ASSERT_TRUE(alt::mark_decorative(doc, 7, 0));
    EXPECT_NE(*doc.get(3)->as_dict()->get("Contents"), ref(5));
    // /StructParents gives the key under which the page is listed in the tree. Without it there is
    // no entry to look up, yet the content is rewritten all the same.
    EXPECT_FALSE(doc.is_edited(11));
}

TEST(MarkDecorative, AnUndecodableStreamStaysAsItIs) {
    const std::string structure = std::string(kFigureAndParagraph) + R"(
13 0 obj << /Filter /NoSuchDecode /Length {{len}} >> stream
garbage
endstream endobj)";
    // The stream with the unknown filter stands first, so the search has to pass over it and still
    // find the figure in object 5. mark_tag_artifact is stricter and refuses such a page with
    // PageTooComplex.
    auto doc = open_bytes(tagged_pdf("/Figure <</MCID 0>> BDC EMC", structure, "", "[13 0 R 5 0 R]"));
    ASSERT_TRUE(alt::mark_decorative(doc, 7, 0));
    const auto contents = *doc.get(3)->as_dict()->get("Contents")->as_array();
    EXPECT_EQ(contents[0], ref(13));
    EXPECT_EQ(decoded(doc, contents[1]), "/Artifact BMC EMC");
}

TEST(ClearParentTree, ReferencedArraysAndEveryMatchingKey) {
    // The pairs are 0 to array 13, 0 to a direct array, 1 to a direct array and 0.0 to a direct
    // array, followed by a last 0 that has no value and must not be read past.
    auto doc = open_bytes(tagged_pdf("", R"(4 0 obj << /K 7 0 R /ParentTree 11 0 R >> endobj
7 0 obj << /S /Figure /Pg 3 0 R /K 0 >> endobj
11 0 obj << /Nums [0 13 0 R 0 [7 0 R 1] 1 [7 0 R] 0.0 [7 0 R] 0] >> endobj
13 0 obj [8 0 R 7 0 R 7 1 R] endobj)"));
    // The arguments are the tree, by way of the document, then the key 0 and the object 7 with
    // generation 0.
    ASSERT_TRUE(alt::clear_parent_tree(doc, 0, 7, 0));
    // A referenced array is edited in its own object, and /Nums keeps pointing at it. 7 1 R stays,
    // as the generation has to match as well.
    EXPECT_EQ(*doc.get(13)->as_array(), (Array{ref(8), Object::null(), Object(ObjRef{7, 1})}));
    const auto nums = nums_of(doc, 11);
    EXPECT_EQ(nums[1], ref(13));
    EXPECT_EQ(nums[3], Object(Array{Object::null(), Object::integer(1)}));
    // Key 1 is another entry, so its reference to object 7 stays. The real number 0.0 below counts
    // as key 0 and is cleared.
    EXPECT_EQ(nums[5], Object(Array{ref(7)}));
    EXPECT_EQ(nums[7], Object(Array{Object::null()}));
    // /Nums is written back even when no key matched.
    auto other = open_bytes(tagged_pdf("", R"(4 0 obj << /K 7 0 R /ParentTree 11 0 R >> endobj
11 0 obj << /Nums [5 []] >> endobj)"));
    ASSERT_TRUE(alt::clear_parent_tree(other, 0, 7, 0));
    EXPECT_TRUE(other.is_edited(11));
}

TEST(MarkTagArtifact, RewritesThePageAndDetachesTheTag) {
    auto doc = open_bytes(tagged_pdf(
        "/P <</MCID 1>> BDC (a) Tj EMC /Figure <</MCID 0>> BDC EMC /P <</MCID 2>> BDC EMC",
        std::string(kFigureAndParagraph)));
    // Unlike mark_decorative, this edit writes the page's content anew with one operator per line,
    // so the original spacing is lost while the order of the operators is kept.
    ASSERT_TRUE(alt::mark_tag_artifact(doc, 8, 0));
    const Object contents = *doc.get(3)->as_dict()->get("Contents");
    EXPECT_NE(contents, ref(5));
    EXPECT_EQ(decoded(doc, contents),
              "/Artifact BMC\n(a) Tj\nEMC\n/Figure <</MCID 0>> BDC\nEMC\n/Artifact BMC\nEMC\n");
    EXPECT_EQ(doc.resolve(contents)->as_stream()->dict.name("Filter"), "FlateDecode");
    // Object 8 itself remains but no longer points to its parent. Both directions of the link must
    // go, or the tag would name a parent that does not list it.
    EXPECT_FALSE(doc.get(8)->as_dict()->get("P"));
    EXPECT_EQ(kid_of(doc, 6), Object(Array{ref(7)}));
    // Both of the tag's MCIDs, 1 and 2, are cleared, while the figure's entry 0 stays.
    EXPECT_EQ(nums_of(doc, 11).at(1), Object(Array{ref(7), Object::null(), Object::null()}));
}

TEST(MarkTagArtifact, Refusals) {
    struct Case {
        const char* what;
        std::string content;
        std::string structure;
        std::uint32_t tag;
        AK kind;
        // The value of the page's /Contents; only the case with a second stream sets another.
        std::string contents = "5 0 R";
    };
    const std::string tree = "\n11 0 obj << /Nums [0 [7 0 R 8 0 R 8 0 R]] >> endobj";
    // Holds both MCIDs of paragraph 8, so the cases that use it with that tag fail for the reason
    // in their name and not for missing content.
    const std::string good = "/P <</MCID 1>> BDC EMC /P <</MCID 2>> BDC EMC";
    // All of the tag's MCIDs must be found, so one out of two is still ContentNotFound. A named
    // property list such as /MC0 is not looked up here, although mark_decorative does find a
    // figure through it.
    const Case cases[] = {
        {"a tag with child elements", good, std::string(kFigureAndParagraph), 6, AK::HasChildren},
        {"an object outside the tree", good, std::string(kFigureAndParagraph), 3,
         AK::NotStructureTag},
        {"only OBJR kids", good, R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /Link /Pg 3 0 R /K << /Type /OBJR /Obj 3 0 R >> >> endobj)", 6, AK::NoDirectContent},
        {"no page", good, R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /P /K 1 >> endobj)", 6, AK::NoPage},
        {"a named property list is not matched", "/P /MC0 BDC EMC", R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K 8 0 R >> endobj
8 0 obj << /S /P /P 6 0 R /K 0 >> endobj)", 8, AK::ContentNotFound},
        {"one MCID missing", "/P <</MCID 1>> BDC EMC", std::string(kFigureAndParagraph), 8,
         AK::ContentNotFound},
        {"no operators", "% nothing", std::string(kFigureAndParagraph), 8, AK::ContentNotFound},
        {"a parent listing it twice", good, R"(4 0 obj << /K 6 0 R /ParentTree 11 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [8 0 R 8 0 R] >> endobj
8 0 obj << /S /P /P 6 0 R /K [1 2] >> endobj)" + tree, 8, AK::ParentListing},
        {"no /P", good, R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K 8 0 R >> endobj
8 0 obj << /S /P /K [1 2] >> endobj)", 8, AK::NoParent},
        {"a parent whose /K is a number", good, R"(4 0 obj << /K [6 0 R 8 0 R] >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K 3 >> endobj
8 0 obj << /S /P /Pg 3 0 R /P 6 0 R /K [1 2] >> endobj)", 8, AK::NoParent},
        {"a stream that cannot be decoded", good, std::string(kFigureAndParagraph) + R"(
13 0 obj << /Filter /NoSuchDecode /Length {{len}} >> stream
0 0 1 1 re f
endstream endobj)", 8, AK::PageTooComplex, "[5 0 R 13 0 R]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = open_bytes(tagged_pdf(c.content, c.structure, "", c.contents));
        auto r = alt::mark_tag_artifact(doc, c.tag, 0);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, c.kind) << r.error().message();
    }
    // Object 4 is a number instead of a structure tree root dictionary, which counts as having no
    // tags.
    auto untagged = open_bytes(tagged_pdf("", "4 0 obj 3 endobj"));
    EXPECT_EQ(alt::mark_tag_artifact(untagged, 8, 0).error().kind, AK::NoTags);
}

TEST(Edits, AParentThatIsNotADictionaryIsNoRemovableParent) {
    // /P names an array: the tag edit refuses; removing from the real parent works.
    auto doc = open_bytes(tagged_pdf("/P <</MCID 1>> BDC EMC", R"(4 0 obj << /K 6 0 R >> endobj
6 0 obj << /S /Sect /Pg 3 0 R /K [8 0 R] >> endobj
8 0 obj << /S /P /P 13 0 R /K 1 >> endobj
13 0 obj [1 2] endobj)"));
    // The tag is reachable from the root and its MCID is on the page, so the bad /P alone causes
    // the refusal.
    EXPECT_EQ(alt::mark_tag_artifact(doc, 8, 0).error().kind, AK::NoParent);
    // The parent, object 6, is named by the caller, so the child's /P plays no part in the
    // removal.
    auto r = alt::remove_from_parent(doc, 6, 0, 8, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(kid_of(doc, 6), Object(Array{}));
}

}  // namespace
}  // namespace a11y_test
