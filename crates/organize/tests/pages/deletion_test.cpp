// Deleting pages and cleaning up what pointed at them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_organize/deletion.hpp"
#include "support.hpp"

namespace deletion_test {

namespace {

using namespace organize_test;
namespace pages = quorvant_organize::pages;
namespace labels = quorvant_organize::labels;
using quorvant_cos::Array;
using Nums = std::vector<std::uint32_t>;

// Page index i is object 10 + i, which lets the tests name survivors by object number. The extras
// are spliced into the catalog or page dictionaries; page 13 takes none.
std::string four_pages(const std::string& catalog_extra, const std::string& page10_extra = {},
                       const std::string& page11_extra = {}, const std::string& page12_extra = {}) {
    return "1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog_extra + " >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [10 0 R 11 0 R 12 0 R 13 0 R] /Count 4 >> endobj\n"
           "10 0 obj << /Type /Page /Parent 2 0 R " + page10_extra + " >> endobj\n"
           "11 0 obj << /Type /Page /Parent 2 0 R " + page11_extra + " >> endobj\n"
           "12 0 obj << /Type /Page /Parent 2 0 R " + page12_extra + " >> endobj\n"
           "13 0 obj << /Type /Page /Parent 2 0 R >> endobj\n";
}

// Bookmarks, named destinations (old Dests dictionary and name tree), links and the open
// action, some going to page 12 (index 2). The name tree and the outline both loop back.
const std::string kTargets =
    four_pages("/Outlines 20 0 R /Dests 30 0 R /Names << /Dests 31 0 R >>"
               " /OpenAction [12 0 R /Fit]",
               "/Annots [40 0 R 41 0 R 42 0 R 43 0 R << /Subtype /Link /Dest [12 0 R] >>]", "",
               "/Annots [44 0 R]") +
    "20 0 obj << /Type /Outlines /First 21 0 R /Last 24 0 R /Count 5 >> endobj\n"
    "21 0 obj << /Title (dest) /Parent 20 0 R /Next 22 0 R /Dest [12 0 R /XYZ 0 0 0] >> endobj\n"
    "22 0 obj << /Title (goto) /Parent 20 0 R /Prev 21 0 R /Next 23 0 R"
    " /A << /S /GoTo /D [12 0 R /Fit] >> >> endobj\n"
    "23 0 obj << /Title (uri) /Parent 20 0 R /Prev 22 0 R /Next 24 0 R"
    " /A << /S /URI /URI (http://example.com) >> >> endobj\n"
    "24 0 obj << /Title (by name) /Parent 20 0 R /Prev 23 0 R /Dest (chap2) /First 25 0 R"
    " /Last 25 0 R /Count 1 >> endobj\n"
    "25 0 obj << /Title (legacy name) /Parent 24 0 R /Dest /old /Next 21 0 R >> endobj\n"
    "30 0 obj << /old [12 0 R /Fit] /keep [10 0 R /Fit] >> endobj\n"
    "31 0 obj << /Kids [32 0 R] >> endobj\n"
    "32 0 obj << /Names [(chap1) [10 0 R /Fit] (chap2) [12 0 R /Fit] (chap3) 33 0 R (odd)]"
    " /Limits [(chap1) (odd)] /Kids [31 0 R] >> endobj\n"
    "33 0 obj << /D [13 0 R /Fit] >> endobj\n"
    "40 0 obj << /Type /Annot /Subtype /Link /Dest (chap2) >> endobj\n"
    "41 0 obj << /Type /Annot /Subtype /Link /Dest /chap2 >> endobj\n"
    "42 0 obj << /Type /Annot /Subtype /Link /Dest (chap3) >> endobj\n"
    "43 0 obj << /Type /Annot /Subtype /Link /A << /S /GoTo /D [12 0 R /Fit] >> >> endobj\n"
    "44 0 obj << /Type /Annot /Subtype /Link /Dest [10 0 R /Fit] >> endobj\n";

// One deletion is checked against every kind of holder in kTargets: a target that leads to page 12
// is removed from its holder, while the bookmark or link object itself remains. The loops in the
// outline and the name tree must not keep the deletion from ending.
TEST(DeletePages, TargetsOfTheDeletedPageGoAndTheirHoldersStay) {
    auto doc = open_body(kTargets);
    ASSERT_TRUE(pages::delete_pages(doc, {2}));
    EXPECT_EQ(page_nums(doc), (Nums{10, 11, 13}));

    // Each row asks whether object num still has key after the deletion; the value itself is not
    // compared.
    struct Row {
        std::uint32_t num;
        const char* key;
        bool kept;
    };
    // Named targets are followed before deciding. 24, 40 and 41 all use chap2, once as a name
    // instead of a string, and lead to page 12. 25 goes through the old dictionary's /old. 42 uses
    // chap3, whose object 33 holds /D with page 13, so it stays.
    const Row rows[] = {
        {21, "Dest", false}, {22, "A", false}, {23, "A", true},   {24, "Dest", false},
        {25, "Dest", false}, {40, "Dest", false}, {41, "Dest", false}, {42, "Dest", true},
        {43, "A", false},   {44, "Dest", true},  {1, "OpenAction", false}, {30, "keep", true},
        {30, "old", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.num) + " " + row.key);
        EXPECT_EQ(dict(doc, row.num).get(row.key) != nullptr, row.kept);
    }
    // Bookmarks stay in the outline; the link on the deleted page is not edited.
    EXPECT_EQ(dict(doc, 20).reference("First"), (ObjRef{21, 0}));
    // 44 sits on the deleted page but points at page 10, and 23 opens a URI. Neither holds a
    // target to remove, so neither may turn up in an update.
    EXPECT_FALSE(doc.is_edited(44));
    EXPECT_FALSE(doc.is_edited(23));
    // chap2 leaves the name tree; Limits are left as they were.
    Dict leaf = dict(doc, 32);
    // The name and its value leave as a pair. The last key, (odd), has no value and must survive
    // as it stands, as must chap3 with its indirect value.
    EXPECT_EQ(*leaf.get("Names"), Object(Array{Object::string("chap1"),
                                               Object(Array{Object(ObjRef{10, 0}), Object::name("Fit")}),
                                               Object::string("chap3"), Object(ObjRef{33, 0}),
                                               Object::string("odd")}));
    EXPECT_EQ(leaf.get("Limits")->as_array()->size(), 2u);
    // The page object is freed with the next generation.
    ASSERT_TRUE(doc.edits().contains(12));
    const auto* freed = std::get_if<quorvant_cos::document::Slot::Freed>(&doc.edits().at(12).value);
    // get_if gives null when the slot is not a freed one, so this must stop the test before the
    // pointer is used.
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(freed->next_generation, 1);
}

// The open action goes only if it leads to the deleted page, whichever way it is written: an
// action dictionary, an indirect array or a name.
TEST(DeletePages, AnOpenActionOfAnotherKindStays) {
    struct Row {
        std::string open_action;
        bool kept;
    };
    // The rows that stay are a GoTo to page 11 and a JavaScript action, which names no page. The
    // fourth row reaches page 12 through object 5, the last through the name tree in the catalog.
    const Row rows[] = {
        {"/OpenAction << /S /GoTo /D [12 0 R /Fit] >>", false},
        {"/OpenAction << /S /GoTo /D [11 0 R /Fit] >>", true},
        {"/OpenAction << /S /JavaScript /JS (app.alert(1)) >>", true},
        {"/OpenAction 5 0 R", false},
        {"/OpenAction (named) /Names << /Dests << /Names [(named) [12 0 R /Fit]] >> >>", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.open_action);
        // Object 5 is in every document, but only the fourth row refers to it.
        auto doc = open_body(four_pages(row.open_action) + "5 0 obj [12 0 R /Fit] endobj\n");
        ASSERT_TRUE(pages::delete_pages(doc, {2}));
        EXPECT_EQ(dict(doc, 1).get("OpenAction") != nullptr, row.kept);
    }
}

// A text field whose one widget is on page 11; a radio group with buttons on pages 10 and 11;
// a group whose only child field has its only widget on page 11.
std::string form(bool direct) {
    // Both layouts share this field list. Object 50 is written in either case, but nothing refers
    // to it when the form sits directly in the catalog.
    const std::string fields = "/Fields [51 0 R 52 0 R 54 0 R]";
    return four_pages(direct ? "/AcroForm << " + fields + " >>" : "/AcroForm 50 0 R",
                      "/Annots [53 0 R]", "/Annots [51 0 R 56 0 R 57 0 R 99 0 R]") +
           "50 0 obj << " + fields + " >> endobj\n"
           "51 0 obj << /FT /Tx /T (name) /Subtype /Widget /P 11 0 R >> endobj\n"
           "52 0 obj << /FT /Btn /Ff 49152 /T (r) /Kids [53 0 R 56 0 R] >> endobj\n"
           "53 0 obj << /Subtype /Widget /Parent 52 0 R /P 10 0 R >> endobj\n"
           "56 0 obj << /Subtype /Widget /Parent 52 0 R /P 11 0 R >> endobj\n"
           "54 0 obj << /T (g) /Kids [55 0 R] >> endobj\n"
           "55 0 obj << /T (sub) /Parent 54 0 R /Kids [57 0 R] >> endobj\n"
           "57 0 obj << /Subtype /Widget /Parent 55 0 R /P 11 0 R >> endobj\n";
}

TEST(DeletePages, WidgetsOfTheDeletedPagesLeaveTheForm) {
    // The same form is tried in both layouts, because the object that must be rewritten differs:
    // the catalog when the form is inline, object 50 otherwise.
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "AcroForm in the catalog" : "AcroForm an object");
        auto doc = open_body(form(direct));
        // The index is given twice and must count once: only page 11 goes and three pages remain.
        // That page's /Annots also lists object 99, which does not exist and must not make the
        // deletion fail.
        ASSERT_TRUE(pages::delete_pages(doc, {1, 1}));
        EXPECT_EQ(page_nums(doc), (Nums{10, 12, 13}));
        Dict acroform = direct ? *dict(doc, 1).get("AcroForm")->as_dict() : dict(doc, 50);
        // 51 is field and widget in one, so it leaves with its page. 54 leaves because its only
        // widget, 57, lay below it on page 11. The radio group 52 stays for its button on page 10.
        EXPECT_EQ(*acroform.get("Fields"), Object(Array{Object(ObjRef{52, 0})}));
        EXPECT_EQ(*dict(doc, 52).get("Kids"), Object(Array{Object(ObjRef{53, 0})}));
        // The emptied groups are cut from /Fields but keep their dictionaries, each with an empty
        // /Kids: 55 loses widget 57, then 54 loses the childless 55.
        EXPECT_EQ(*dict(doc, 55).get("Kids"), Object(Array{}));
        EXPECT_EQ(*dict(doc, 54).get("Kids"), Object(Array{}));
        // The holder that does not carry the form in this layout must stay unedited: the unused
        // object 50, or the catalog that merely refers to it.
        EXPECT_FALSE(doc.is_edited(direct ? 50 : 1));
    }
}

TEST(DeletePages, RefusesBeforeWritingAnything) {
    auto doc = open_body(kTargets);
    // The same document is used for both refusals and for a later deletion, so a refusal must
    // leave it fully usable.
    EXPECT_EQ(pages::delete_pages(doc, {0, 1, 2, 3}).error().message(),
              "a document must keep at least one page");
    // Index 1 is valid and index 4 is not, so the whole request is refused before page 11 is
    // touched. The message counts from 1, hence page 5 for index 4.
    EXPECT_EQ(pages::delete_pages(doc, {1, 4}).error().message(), "page 5 does not exist");
    EXPECT_TRUE(doc.edits().empty());
    auto empty = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [] >> endobj\n");
    EXPECT_EQ(pages::delete_pages(empty, {0}).error().message(),
              "the document's page tree lists no pages: the file is damaged");
    // Deleting all but one works; deleting nothing from a tree already flat changes nothing.
    ASSERT_TRUE(pages::delete_pages(doc, {0, 1, 3}));
    EXPECT_EQ(page_nums(doc), Nums{12});
    auto nothing = open_body(kTargets);
    ASSERT_TRUE(pages::delete_pages(nothing, {}));
    EXPECT_TRUE(nothing.modified_objects().empty());
}

TEST(DeletePages, LabelRangesMoveWithThePages) {
    // Pages 10 and 11 go: the roman range loses its pages, the decimal range that began at 12
    // starts the document and the letters move from index 3 to 1.
    auto doc = open_body(four_pages(
        "/PageLabels << /Nums [0 << /S /r >> 2 << /S /D >> 3 << /S /A /P (B-) /St 4 >>] >>"));
    // Starts 0, 2 and 3 become 0 and 1: the roman range has no pages left, decimal moves from 2 to
    // 0, and letters move from 3 to 1 but still begin at 4 with the prefix "B-".
    ASSERT_TRUE(pages::delete_pages(doc, {0, 1}));
    auto read = labels::checked_ranges(doc);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, (std::vector<labels::LabelRange>{{"", 0, 1, labels::LabelStyle::Decimal},
                                                      {"B-", 1, 4, labels::LabelStyle::UpperLetters}}));
    // A tree that cannot be read is left as it was; the pages still go.
    auto looped = open_body(four_pages("/PageLabels << /Nums 30 0 R >>") + "30 0 obj 30 0 R endobj\n");
    // Object 30 is a reference to itself, so /Nums never resolves to an array. Index 3 is the last
    // page, 13.
    ASSERT_TRUE(pages::delete_pages(looped, {3}));
    EXPECT_EQ(page_nums(looped), (Nums{10, 11, 12}));
    EXPECT_TRUE(dict(looped, 1).get("PageLabels")->as_dict());
}

TEST(DeletePages, ShiftedLabelRanges) {
    const auto decimal = labels::LabelStyle::Decimal;
    const auto roman = labels::LabelStyle::LowerRoman;
    using Ranges = std::vector<labels::LabelRange>;
    // An empty want means that the ranges need no change, which is distinct from a list of ranges
    // to store.
    struct Row {
        Ranges ranges;
        std::vector<std::uint64_t> deleted;
        std::optional<Ranges> want;
    };
    // A start moves down by the number of deleted pages before it: 3 with {1, 2} gone becomes 1,
    // and 4 with {1} gone becomes 3. A range whose pages are all gone is dropped, as the roman one
    // is for {0, 1, 2}. With {2} gone the range at 2 still starts at 2, and {5, 6} lie after both
    // starts, so nothing changes.
    const Row rows[] = {
        {{{"", 0, 1, roman}, {"", 3, 1, decimal}},
         {1, 2},
         Ranges{{"", 0, 1, roman}, {"", 1, 1, decimal}}},
        {{{"", 0, 1, roman}, {"", 3, 1, decimal}}, {0, 1, 2}, Ranges{{"", 0, 1, decimal}}},
        {{{"", 0, 1, roman}, {"A-", 4, 7, decimal}},
         {1},
         Ranges{{"", 0, 1, roman}, {"A-", 3, 7, decimal}}},
        {{{"", 0, 1, roman}, {"", 4, 1, decimal}}, {0, 1, 2, 3}, Ranges{{"", 0, 1, decimal}}},
        // A range starting at a deleted page starts at the page after it.
        {{{"", 0, 1, roman}, {"", 2, 1, decimal}},
         {2},
         std::nullopt},
        {{{"", 0, 1, roman}, {"", 3, 1, decimal}}, {5, 6}, std::nullopt},
        {{}, {0}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.deleted));
        // The function works on plain lists, so these cases need no document, and the deleted
        // indices in every row are ascending and distinct.
        EXPECT_EQ(pages::shift_label_ranges(row.ranges, row.deleted), row.want);
    }
}

}  // namespace

}  // namespace deletion_test
