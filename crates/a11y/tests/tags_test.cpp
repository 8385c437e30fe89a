// Structure tags of built documents: the listing, a tag's own content, the property edits with
// their table attributes and refusals, and moving a tag among its siblings.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <variant>
#include <string>
#include <vector>

#include "quorvant_a11y/headings.hpp"
#include "quorvant_a11y/tags.hpp"
#include "quorvant_cos/writer.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace tg = quorvant_a11y::tags;
using TK = tg::TagError::Kind;
using TP = tg::TagProperty;

// Root 4 over a Table (30) of one TR (31) holding a TH (32, with a shared table attribute 40
// and an attribute of another owner with a revision number), a TD (33) and a custom HeaderCell
// (34) mapped to TH; a P (35) on page 11 with its own content, a second TR (36) and an
// L (37) whose /K is a reference to an array (38).
constexpr std::string_view kTable = R"(4 0 obj << /Type /StructTreeRoot /K [30 0 R 35 0 R 37 0 R] /RoleMap << /HeaderCell /TH /Grid /Table >> >> endobj
30 0 obj << /S /Table /P 4 0 R /Pg 10 0 R /K [31 0 R 36 0 R] /T (Prices) /Lang (en-GB) >> endobj
31 0 obj << /S /TR /P 30 0 R /K [32 0 R 33 0 R 34 0 R] >> endobj
32 0 obj << /S /TH /P 31 0 R /A [<< /O /Layout /Placement /Block >> 3 40 0 R] /K 0 >> endobj
33 0 obj << /S /TD /P 31 0 R /K 1 >> endobj
34 0 obj << /S /HeaderCell /P 31 0 R /A << /O /Table /ColSpan 2 /Scope /Row >> >> endobj
35 0 obj << /S /P /P 4 0 R /Pg 11 0 R /K [0 << /Type /MCR /Pg 12 0 R /MCID 5 >> 39 0 R << /Type /OBJR /Obj 5 0 R >> 41 0 R] /Alt <FEFF00C9> >> endobj
36 0 obj << /S /TR /P 30 0 R >> endobj
37 0 obj << /S /L /P 4 0 R /K 38 0 R >> endobj
38 0 obj [36 0 R] endobj
39 0 obj << /S /Span /P 35 0 R /K 1 >> endobj
40 0 obj << /O /Table /Scope /Column /Summary (shared) >> endobj
41 0 obj << /Type /MCR /MCID 2 >> endobj)";

// Three content strings make pages 10, 11 and 12, which are page indexes 0, 1 and 2. The MCIDs in
// them pair up with kTable: page 0 has 0 (TH) and 1 (TD), page 1 has 0 and 2, page 2 has 5. Each
// call builds a new document, so an edit in one test or case can't show up in another.
Doc table_doc() {
    return open_bytes(text_pdf({"/TH <</MCID 0>> BDC BT /F1 12 Tf (Price) Tj ET EMC /TD <</MCID 1>> BDC BT /F1 12 Tf (3) Tj ET EMC",
                                "/P <</MCID 0>> BDC BT /F1 12 Tf (Body) Tj ET EMC /P <</MCID 2>> BDC BT /F1 12 Tf (Two) Tj ET EMC",
                                "/P <</MCID 5>> BDC BT /F1 12 Tf (Later) Tj ET EMC"},
                               kTable));
}

// References stay references in this text, so a comparison can tell a link such as 40 0 R from a
// copy of the dictionary it leads to.
std::string syntax(const Object& o) {
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(o, out);
    return {out.begin(), out.end()};
}

// Reads the object as the document holds it now, with edits made since opening. A missing object
// gives a marker that can't equal real PDF syntax, so the comparison fails with a readable
// message.
std::string written(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    return o ? syntax(*o) : "<missing>";
}

// The value written as PDF syntax, read and written again, for comparing with `written`.
std::string normal(const std::string& value) {
    // The value becomes object 2 of a minimal file. Nothing has to refer to it, since it is
    // fetched by number. The round trip evens out spacing, so "[<< /O /Layout >>]" and "[ << /O
    // /Layout >> ]" compare equal.
    const auto doc = open_bytes(quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog >> endobj\n2 0 obj " + value +
        " endobj\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    return written(doc, 2);
}

TEST(Tags, ListsEveryNamedElementWithItsProperties) {
    const auto doc = table_doc();
    const auto list = tg::tags(doc);
    std::vector<std::string> ids;
    for (const auto& t : list) ids.push_back(t.id.to_string() + " " + t.tag_type);
    // Depth-first in /K order: the second TR (36) comes before P (35), because the whole Table is
    // walked before the root's next kid. 36 is also a kid of the L through array 38, but it is
    // listed once, where it is met first. The array has no entry of its own.
    EXPECT_EQ(ids, (std::vector<std::string>{"30 0 R Table", "31 0 R TR", "32 0 R TH", "33 0 R TD",
                                             "34 0 R HeaderCell", "36 0 R TR", "35 0 R P", "39 0 R Span",
                                             "37 0 R L"}));
    const auto& table = list[0];
    EXPECT_EQ(table.page, std::optional<std::size_t>(0));
    EXPECT_EQ(table.title, "Prices");
    EXPECT_EQ(table.lang, "en-GB");
    EXPECT_EQ(table.depth, 0u);
    EXPECT_FALSE(table.parent);
    // The scope is found past the Layout attribute and its revision number 3, through the
    // reference to object 40.
    EXPECT_EQ(list[2].scope, "Column");
    EXPECT_EQ(list[2].summary, "shared");
    // Neither the TH nor its TR has a /Pg. The page comes from the Table two levels up, whose /Pg
    // is 10 0 R, index 0.
    EXPECT_EQ(list[2].page, std::optional<std::size_t>(0));
    EXPECT_EQ(list[2].depth, 2u);
    EXPECT_EQ(list[2].parent, (ObjRef{31, 0}));
    EXPECT_EQ(list[4].scope, "Row");
    // The /Alt bytes FE FF 00 C9 are UTF-16BE for U+00C9, which is C3 89 in the UTF-8 that the
    // listing returns.
    EXPECT_EQ(list[6].alt, "\xC3\x89");
    EXPECT_EQ(list[6].page, std::optional<std::size_t>(1));
    // The L has no /Pg, nor has the root above it, and its only kid already belongs to the Table,
    // so no page is given.
    EXPECT_FALSE(list[8].page);
}

TEST(Tags, ContentIsTheTagsOwnMarkedContent) {
    const auto doc = table_doc();
    const auto items = tg::tag_content(doc, 35, 0);
    // Items follow the order of /K, not of the pages: index 1, then 2, then 1 again. The direct
    // MCR names its own page (12, index 2), while the bare 0 and the MCR in object 41 fall back on
    // the tag's /Pg (11, index 1).
    ASSERT_TRUE(items);
    // The Span kid and the OBJR add nothing; an indirect MCR counts.
    EXPECT_EQ(*items, (std::vector<tg::TagContentItem>{{1, "Body", 0}, {2, "Later", 5}, {1, "Two", 2}}));
    EXPECT_EQ(tg::tag_content(doc, 32, 0).value(), (std::vector<tg::TagContentItem>{{0, "Price", 0}}));
    // A tag without content is a success with an empty list; only an object that isn't a tag is an
    // error. Object 38 exists and is reached from the L, but it is an array of kids.
    EXPECT_EQ(tg::tag_content(doc, 36, 0).value(), std::vector<tg::TagContentItem>{});
    EXPECT_EQ(tg::tag_content(doc, 38, 0).error(), tg::TagError::not_structure_tag({38, 0}));
    EXPECT_EQ(tg::tag_content(doc, 38, 0).error().message(),
              "object 38 0 R is not a reachable indirect structure tag");
}

TEST(Tags, UntaggedDocumentHasNoTags) {
    // The catalog still has a /StructTreeRoot here. It leads to a dictionary of another /Type
    // without /K, so this covers a root that lists nothing.
    auto doc = open_bytes(tagged_pdf("", "4 0 obj << /Type /Catalog >> endobj"));
    EXPECT_TRUE(tg::tags(doc).empty());
    EXPECT_EQ(tg::tag_content(doc, 3, 0).error().kind, TK::NotStructureTag);
    EXPECT_EQ(tg::set_tag_property(doc, 3, 0, TP::Alt, "x").error().kind, TK::NotStructureTag);
    // A move reports NotSiblings even though neither object is a tag; the other calls report
    // NotStructureTag.
    EXPECT_EQ(tg::move_tag(doc, {3, 0}, {5, 0}, true).error().kind, TK::NotSiblings);
}

TEST(Tags, LargeValuesStayBounded) {
    // A 1 MB /ActualText titles a heading with its first 256 characters; an /A array of 100,000
    // attributes is read and rebuilt whole.
    std::string attrs;
    for (int i = 0; i < 100000; ++i) attrs += "<< /O /Layout >> ";
    std::string structure(kTable);
    // replace_all does nothing when the text isn't found, so these patterns must match kTable
    // character for character, spaces included.
    replace_all(structure, "/A [<< /O /Layout /Placement /Block >> 3 40 0 R]", "/A [" + attrs + "]");
    replace_all(structure, "/S /P /P 4 0 R", "/S /H1 /ActualText (" + std::string(1 << 20, 'w') + ") /P 4 0 R");
    auto doc = open_bytes(text_pdf({"", ""}, structure));
    const auto heads = quorvant_a11y::headings::headings(doc);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].title, std::string(256, 'w'));
    const auto list = tg::tags(doc);
    ASSERT_EQ(list.size(), 9u);
    // The replaced /A holds Layout attributes only, so the TH has lost the scope it had through
    // object 40.
    EXPECT_FALSE(list[2].scope);
    EXPECT_EQ(list[6].actual_text->size(), std::size_t{1} << 20);
    ASSERT_TRUE(tg::set_tag_property(doc, 32, 0, TP::Scope, "Row"));
    const auto* a = doc.get(32)->as_dict()->get("A")->as_array();
    // The 100,000 Layout attributes are kept and one new table attribute is added to them.
    ASSERT_EQ(a->size(), 100001u);
    EXPECT_EQ(tg::tags(doc)[2].scope, "Row");
    // The size limit applies to a value being set, not to one already in the file: the same 1 MB
    // text was listed in full above.
    EXPECT_EQ(tg::set_tag_property(doc, 35, 0, TP::ActualText, std::string(1 << 20, 'w')).error().kind,
              TK::TextTooLong);
}

TEST(Tags, ALongListingKeepsItsOrderAndReadsItsAttributes) {
    // 5,000 header cells, each with its table attribute in an object of its own: the listing is
    // made in slices and the attributes are read ahead, yet every entry is in tree order with its
    // own scope. The last cell's reference names a generation its object doesn't have: no scope.
    constexpr int kCells = 5000;
    std::string kids, objects;
    for (int i = 0; i < kCells; ++i) {
        // Cells take objects 100 to 5099 and attributes 5100 to 10099, clear of the page, content
        // and font objects that text_pdf numbers below 30.
        const int cell = 100 + i;
        const int attr = 100 + kCells + i;
        kids += std::to_string(cell) + " 0 R ";
        const std::string generation = i == kCells - 1 ? " 1 R" : " 0 R";
        objects += std::to_string(cell) + " 0 obj << /S /TH /P 4 0 R /A " + std::to_string(attr) + generation +
                   " >> endobj\n" + std::to_string(attr) + " 0 obj << /O /Table /Scope /" +
                   (i % 3 == 0 ? "Row" : "Column") + " >> endobj\n";
    }
    const std::string structure = "4 0 obj << /Type /StructTreeRoot /K [" + kids + "] >> endobj\n" + objects;
    const auto doc = open_bytes(text_pdf({""}, structure));
    const auto list = tg::tags(doc);
    ASSERT_EQ(list.size(), static_cast<std::size_t>(kCells));
    for (int i = 0; i < kCells; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list[static_cast<std::size_t>(i)].id, (ObjRef{static_cast<std::uint32_t>(100 + i), 0}));
        // Scopes repeat as Row, Column, Column, so results shifted by one entry would not match.
        // The last cell (i = 4999) would be Column if its reference were followed regardless of
        // generation.
        const std::optional<std::string> want =
            i == kCells - 1 ? std::nullopt : std::optional<std::string>(i % 3 == 0 ? "Row" : "Column");
        EXPECT_EQ(list[static_cast<std::size_t>(i)].scope, want);
    }
}

TEST(SetTagProperty, EditsAndRefusals) {
    struct Case {
        const char* name;
        std::uint32_t tag;
        TP property;
        std::optional<std::string> value;
        // The element as written afterwards, or the refusal.
        std::variant<std::string, TK> want;
    };
    const std::string big(tg::kMaxPropertyBytes, 'a');
    // When several rules are broken, the length check wins: 65,537 bytes as a type give
    // TextTooLong, while 128 bytes give InvalidType. An empty value removes a property such as
    // /Alt but is refused for the type. In the UTF-16 case, é is U+00E9, and the octal escapes 376
    // 377 000 351 spell FE FF 00 E9.
    const Case cases[] = {
        {"type H1", 33, TP::Type, "H1", "<< /S /H1 /P 31 0 R /K 1 >>"},
        {"type with colon", 33, TP::Type, "my:tag", "<< /S /my:tag /P 31 0 R /K 1 >>"},
        {"type with period and hyphen", 33, TP::Type, "x-1.2", "<< /S /x-1.2 /P 31 0 R /K 1 >>"},
        {"type with a space", 33, TP::Type, "H 1", TK::InvalidType},
        {"type not ASCII", 33, TP::Type, "\xC3\x9C" "berschrift", TK::InvalidType},
        {"type empty", 33, TP::Type, "", TK::InvalidType},
        {"type absent", 33, TP::Type, std::nullopt, TK::InvalidType},
        {"type of 128 bytes", 33, TP::Type, std::string(128, 'N'), TK::InvalidType},
        {"type of 127 bytes", 33, TP::Type, std::string(127, 'N'), "<< /S /" + std::string(127, 'N') + " /P 31 0 R /K 1 >>"},
        {"title untrimmed", 33, TP::Title, " Intro ", "<< /S /TD /P 31 0 R /K 1 /T ( Intro ) >>"},
        {"lang not checked", 33, TP::Lang, "not a tag!", "<< /S /TD /P 31 0 R /K 1 /Lang (not a tag!) >>"},
        {"actual text as UTF-16", 33, TP::ActualText, "\xC3\xA9", "<< /S /TD /P 31 0 R /K 1 /ActualText (\\376\\377\\000\\351) >>"},
        {"alt of exactly 65536 bytes", 33, TP::Alt, big, "<< /S /TD /P 31 0 R /K 1 /Alt (" + big + ") >>"},
        {"alt of 65537 bytes", 33, TP::Alt, big + "a", TK::TextTooLong},
        {"type of 65537 bytes is too long first", 33, TP::Type, big + "a", TK::TextTooLong},
        {"empty alt removes it", 35, TP::Alt, "", "<< /S /P /P 4 0 R /Pg 11 0 R /K [ 0 << /Type /MCR /Pg 12 0 R /MCID 5 >> 39 0 R << /Type /OBJR /Obj 5 0 R >> 41 0 R ] >>"},
        {"scope on a TD", 33, TP::Scope, "Row", TK::NotApplicable},
        {"scope in lower case", 34, TP::Scope, "row", TK::InvalidScope},
        {"scope on a role-mapped TH joins its table attribute", 34, TP::Scope, "Both",
         "<< /S /HeaderCell /P 31 0 R /A << /O /Table /ColSpan 2 /Scope /Both >> >>"},
        {"removing the scope keeps an attribute with more than /O", 34, TP::Scope, std::nullopt,
         "<< /S /HeaderCell /P 31 0 R /A << /O /Table /ColSpan 2 >> >>"},
        {"a shared attribute is copied, its revision kept", 32, TP::Scope, "Row",
         "<< /S /TH /P 31 0 R /A [ << /O /Layout /Placement /Block >> 3 << /O /Table /Scope /Row /Summary (shared) >> ] /K 0 >>"},
        {"removing the scope from the shared attribute", 32, TP::Scope, "",
         "<< /S /TH /P 31 0 R /A [ << /O /Layout /Placement /Block >> 3 << /O /Table /Summary (shared) >> ] /K 0 >>"},
        {"summary on a TH", 32, TP::Summary, "x", TK::NotApplicable},
        {"summary on a Table without /A", 30, TP::Summary, "Stock prices",
         "<< /S /Table /P 4 0 R /Pg 10 0 R /K [ 31 0 R 36 0 R ] /T (Prices) /Lang (en-GB) /A << /O /Table /Summary (Stock prices) >> >>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case keeps modified_objects() down to this one edit.
        auto doc = table_doc();
        const std::string before = written(doc, c.tag);
        const auto r = tg::set_tag_property(doc, c.tag, 0, c.property, c.value);
        // The alternative held by want decides the outcome: an error kind means a refusal, a
        // string means success.
        if (const auto* kind = std::get_if<TK>(&c.want)) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *kind);
            EXPECT_EQ(written(doc, c.tag), before);
            // A refusal must leave no trace: the tag reads as before and no object counts as
            // modified.
            EXPECT_TRUE(doc.modified_objects().empty());
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(written(doc, c.tag), normal(std::get<std::string>(c.want)));
            // Only the tag's own object may change. For the TH this means the shared attribute is
            // copied into its /A instead of being edited in object 40.
            EXPECT_EQ(doc.modified_objects(), std::vector<std::uint32_t>{c.tag});
        }
        // The shared attribute object never changes.
        EXPECT_EQ(written(doc, 40), normal("<< /O /Table /Scope /Column /Summary (shared) >>"));
    }
}

TEST(SetTagProperty, AttributeForms) {
    struct Case {
        const char* name;
        std::string a;  // the TH's /A, or empty for none
        TP property;
        std::optional<std::string> value;
        std::string want;  // the /A written afterwards, or "-" for none
        bool edited = true;
    };
    // An integer after an attribute is its revision and moves or goes with it, so a new attribute
    // is put after the 0 in "[<< /O /Layout >> 0]", not between the two. A removal drops only the
    // table attribute it has emptied: the Layout one also has nothing but /O, yet it stays.
    const Case cases[] = {
        {"a single table attribute loses its only key: /A goes", "<< /O /Table /Scope /Row >>", TP::Scope, std::nullopt, "-"},
        {"nothing to remove leaves the element alone", "<< /O /Layout >>", TP::Scope, std::nullopt, "<< /O /Layout >>", false},
        {"a new attribute after a revisioned one", "[<< /O /Layout >> 0]", TP::Scope, "Row",
         "[ << /O /Layout >> 0 << /O /Table /Scope /Row >> ]"},
        {"one entry without revision stays an array when it was one", "[<< /O /Table >>]", TP::Scope, "Row",
         "[ << /O /Table /Scope /Row >> ]"},
        {"the first attribute holding the key gets the value", "[<< /O /Table /ColSpan 2 >> << /O /Table /Scope /Row >> 1]",
         TP::Scope, "Column", "[ << /O /Table /ColSpan 2 >> << /O /Table /Scope /Column >> 1 ]"},
        {"removal drops attributes left with only /O, with their revision", "[<< /O /Table /Scope /Row >> 4 << /O /Layout >>]",
         TP::Scope, "", "[<< /O /Layout >>]"},
        {"removal empties an array form", "[<< /O /Table /Scope /Row >> 4]", TP::Scope, std::nullopt, "-"},
        {"a single non-table attribute becomes an array", "<< /O /Layout >>", TP::Scope, "Both",
         "[ << /O /Layout >> << /O /Table /Scope /Both >> ]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string structure(kTable);
        replace_all(structure, "/A [<< /O /Layout /Placement /Block >> 3 40 0 R]", c.a.empty() ? "" : "/A " + c.a);
        auto doc = open_bytes(text_pdf({""}, structure));
        // Removing a scope that isn't there also succeeds; is_edited below tells it apart from a
        // real change.
        ASSERT_TRUE(tg::set_tag_property(doc, 32, 0, c.property, c.value));
        const Object* a = doc.get(32)->as_dict()->get("A");
        // "-" is compared as it stands, because normal() would try to read it as a PDF object.
        EXPECT_EQ(a ? syntax(*a) : "-", c.want == "-" ? c.want : normal(c.want));
        EXPECT_EQ(doc.is_edited(32), c.edited);
    }
}

TEST(MoveTag, AmongSiblings) {
    struct Case {
        const char* name;
        std::uint32_t tag;
        std::uint32_t target;
        bool after;
        std::variant<std::string, TK> want;  // the parent's /K afterwards, or the refusal
    };
    // The TR (31) starts with the kids 32, 33, 34. A move that would give the same order, such as
    // 33 after 32, is refused with AlreadyThere.
    const Case cases[] = {
        {"after the next sibling", 32, 33, true, "[ 33 0 R 32 0 R 34 0 R ]"},
        {"before the first", 34, 32, false, "[ 34 0 R 32 0 R 33 0 R ]"},
        {"after the last", 32, 34, true, "[ 33 0 R 34 0 R 32 0 R ]"},
        {"after the one just before", 33, 32, true, TK::AlreadyThere},
        {"before the one just after", 32, 33, false, TK::AlreadyThere},
        {"itself", 32, 32, true, TK::NotSiblings},
        {"different parents", 32, 36, true, TK::NotSiblings},
        {"not a tag", 32, 40, true, TK::NotSiblings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = table_doc();
        const auto r = tg::move_tag(doc, {c.tag, 0}, {c.target, 0}, c.after);
        if (const auto* kind = std::get_if<TK>(&c.want)) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().kind, *kind);
            EXPECT_TRUE(doc.modified_objects().empty());
        } else {
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(syntax(*doc.get(31)->as_dict()->get("K")), normal(std::get<std::string>(c.want)));
            // Siblings share their parent, so a move rewrites the parent's /K alone and the moved
            // tag's object stays untouched.
            EXPECT_EQ(doc.modified_objects(), std::vector<std::uint32_t>{31});
        }
    }
}

TEST(MoveTag, ParentMustListEachTagOnce) {
    // The TR lists the TH twice, or keeps its kids in an array object (the cells then reached
    // from the root).
    const std::vector<std::pair<std::string, std::string>> edits[] = {
        {{"/K [32 0 R 33 0 R 34 0 R]", "/K [32 0 R 33 0 R 32 0 R 34 0 R]"}},
        {{"/K [32 0 R 33 0 R 34 0 R]", "/K 50 0 R"}, {"/K [30 0 R 35 0 R", "/K [32 0 R 34 0 R 30 0 R 35 0 R"}},
    };
    for (const auto& edit : edits) {
        SCOPED_TRACE(edit[0].second);
        // Object 50 is added for both variants, though only the second refers to it. Its array has
        // no "/K " before it, so the replacements below leave it alone.
        std::string structure = std::string(kTable) + "\n50 0 obj [32 0 R 33 0 R 34 0 R] endobj";
        for (const auto& [from, to] : edit) replace_all(structure, from, to);
        auto doc = open_bytes(text_pdf({""}, structure));
        // All the cells still name 31 as their /P, so the refusal comes from how 31 lists them: 32
        // appears twice, or /K is a reference and not a direct array.
        EXPECT_EQ(tg::move_tag(doc, {32, 0}, {34, 0}, true).error().kind, TK::ParentListing);
    }
}

}  // namespace
}  // namespace a11y_test
