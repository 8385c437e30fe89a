// The page, information and bookmark rows of the dispatch table, and the answer of every kind
// whose library is not built yet.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "common.hpp"
#include "organize_fake.hpp"
#include "quorvant_a11y/service.hpp"

namespace pages_test {

namespace {

using namespace quorvant_engine::edit;
using dispatch_test::OrganizeFake;
using dispatch_test::Harness;
using Kind = quorvant_engine::EditError::Kind;

// One value of every kind, default fields except where a default would stop before the library
// is reached.
template <std::size_t... I>
std::vector<quorvant_engine::Edit> every_kind(std::index_sequence<I...>) {
    return {quorvant_engine::Edit(std::variant_alternative_t<I, Variant>{})...};
}

TEST(Dispatch, EveryKindReachesItsLibraryAndAnswersUnavailableUntilItLands) {
    auto edits = every_kind(std::make_index_sequence<kEditKinds>{});
    ASSERT_EQ(edits.size(), 97u);
    const auto source = dispatch_test::small_pdf_bytes();
    std::get<ReplacePages>(edits[6].value).source = source;
    std::get<ReplacePages>(edits[6].value).source_name = "other.pdf";
    std::get<InsertPagesFromFile>(edits[10].value).source = source;
    std::get<InsertPagesFromFile>(edits[10].value).source_name = "other.pdf";
    std::get<Paste>(edits[80].value).text_box = quorvant_edit::added::Content{};
    std::get<ProtectWithPassword>(edits[94].value).protection.open_password =
        quorvant_crypt::SecretBytes::from_text("u");

    // Kinds whose library is built, by name, with what their default fields answer.
    const std::map<std::string, std::string> built = {
        {"AddAttachment", "the attachment needs a file name"},
        {"DeleteAttachment", "there is no attachment named "},
        // Comments are made and changed: the default note is added, and the changes address a
        // comment the page does not have.
        {"AddAnnotation", "ok"},
        // The text layer of no words goes on the page.
        {"RecognizeText", "ok"},
        {"EditComment", "there is no comment 0 on page 0"},
        {"SetChecked", "there is no comment 0 on page 0"},
        {"SetCommentLocked", "there is no comment 0 on page 0"},
        {"MoveComment", "there is no comment 0 on page 0"},
        {"ReshapeComment", "there is no comment 0 on page 0"},
        {"ResizeComment", "there is no comment 0 on page 0"},
        {"SetCommentStyle", "there is no comment 0 on page 0"},
        {"SetCommentFill", "there is no comment 0 on page 0"},
        {"SetCommentFontSize", "there is no comment 0 on page 0"},
        // Replies, states, deletion, erasing and properties address a comment the page does not
        // have; a replacement without quadrilaterals is refused.
        {"DeleteComment", "there is no comment 0 on page 0"},
        {"Reply", "there is no comment 0 on page 0"},
        {"SetReviewState", "there is no comment 0 on page 0"},
        {"EraseInk", "there is no comment 0 on page 0"},
        {"SetCommentInfo", "there is no comment 0 on page 0"},
        {"ReplaceText", "select the text to replace first"},
        // The added-content store is built: the default text box is blank, the default
        // position names no item, and the default paste is of an empty text box.
        {"AddText", "type some text first"},
        {"UpdateAddedContent", "page 1 has no added item 1"},
        {"DeleteAddedContent", "page 1 has no added item 1"},
        {"ReplaceAddedImage", "that item is not an image"},
        {"Paste", "type some text first"},
        // A font file is embedded for editing: the default one holds no bytes.
        {"LoadDocumentFont", "select a standalone TrueType/OpenType font (not a font collection)"},
        // Page images are listed and edited: the default position names no image of the page.
        {"EditImage", "page 1 has no image 1"},
        // Paragraphs are rewritten: the blank page has no paragraph.
        {"RewriteParagraph", "page 1 has no paragraph 1"},
        // Page objects are moved: the default selection is empty.
        {"MoveObjects", "select between 1 and 1000 objects to move"},
        // Flattening is built: the blank page has nothing to flatten, which is no failure.
        {"Flatten", "ok"},
        {"FlattenFillSign", "ok"},
        // Applying redactions is built: the blank page carries no marks.
        {"ApplyRedactions", "there are no redaction marks to apply"},
        // Fields are deleted and the tab order set: the default names no field, and an empty
        // page list changes nothing.
        {"DeleteField", "there is no field named \"\""},
        {"SetTabOrder", "ok"},
        {"MoveInTabOrder", "there is no field named \"\""},
        // Alternate text and artifacts are built: the blank document has no structure tree.
        {"SetAltText", "the document has no tags"},
        {"MarkDecorative", "the document has no tags"},
        {"MarkArtifact", "the document has no tags"},
        // Tag edits are built: the blank document has no tags.
        {"SetTagProperty", "object 0 0 R is not a reachable indirect structure tag"},
        {"MoveTag", "both tags must be distinct, reachable, direct children of the same structure parent"},
    };
    for (std::size_t i = 0; i < edits.size(); ++i) {
        Harness run;
        const std::string text = run.text(edits[i]);
        const std::string name(kind_name(edits[i]));
        if (auto it = built.find(name); it != built.end()) {
            EXPECT_EQ(text, it->second) << name;
            continue;
        }
        switch (i) {
        case 0:  // the page library is built
        case 1:
        case 2: EXPECT_EQ(text, "ok") << name; break;
        case 3: EXPECT_EQ(text, "reversing needs at least two pages") << name; break;
        case 4: EXPECT_EQ(text, "ok") << name; break;
        case 9: EXPECT_EQ(text, "a custom property needs a name") << name; break;
        // Duplicating, replacing and inserting from a file are built: the default duplicate
        // lists no page, the default replacement pairs no pages, and the default insert brings
        // every page of the source.
        case 5:
        case 10: EXPECT_EQ(text, "ok") << name; break;
        case 6: EXPECT_EQ(text, "0 pages can't replace 0") << name; break;
        case 60: EXPECT_EQ(text, "the document doesn't declare PDF/A") << name; break;
        // The bookmark library is built: the default fields name no bookmark, no title and no
        // heading.
        case 11:
        case 12: EXPECT_EQ(text, "the title must not be empty") << name; break;
        case 14: EXPECT_EQ(text, "a bookmark cannot be moved inside itself") << name; break;
        case 13:
        case 15:
        case 16:
        case 17: EXPECT_EQ(text, "there is no bookmark at []") << name; break;
        case 18:
            EXPECT_EQ(text, "this document has no tagged headings to make bookmarks from") << name;
            break;
        // Page labels are built: numbering page 1 from 1 in decimal is what it had.
        case 19: EXPECT_EQ(text, "ok") << name; break;
        // The measurement library is built: the default fields hold no points and no rectangle.
        case 20: EXPECT_EQ(text, "distance needs exactly two points") << name; break;
        case 21:
            EXPECT_EQ(text, "viewport needs a positive rectangle and a name of at most 256 bytes")
                << name;
            break;
        // Page boxes, transitions and the open settings are built: an empty page list and the
        // default open view change nothing that could fail.
        case 7:
        case 8:
        case 47: EXPECT_EQ(text, "ok") << name; break;
        case 62: EXPECT_EQ(text, "this is not a laid-out XFA form, or JavaScript is off"); break;
        case 91: EXPECT_EQ(text, "this document is not an XFA form"); break;
        case 94: EXPECT_EQ(text, "ok"); break;
        case 95: EXPECT_EQ(text, "the document isn't protected"); break;
        case 96: EXPECT_EQ(text, "ok"); break;
        // Links are built: the default fields give an empty area, name no link at position 0
        // of page 1, and find nothing to remove or to link.
        // Clearing redaction marks is built: the document carries none.
        case 82: EXPECT_EQ(text, "there are no redaction marks to apply") << name; break;
        case 83: EXPECT_EQ(text, "the link area is too small or too large") << name; break;
        case 84:
        case 85: EXPECT_EQ(text, "there is no comment 0 on page 0") << name; break;
        case 86: EXPECT_EQ(text, "there are no links to remove") << name; break;
        case 87: EXPECT_EQ(text, "no web addresses were found") << name; break;
        // Replacing a text line is built: the blank page has no line to replace.
        case 64: EXPECT_EQ(text, "page 1 has no line 1") << name; break;
        // Page marks are built: the default settings hold no header or watermark text, a
        // background on no page changes nothing, and the document carries no marks.
        case 71: EXPECT_EQ(text, "type the header or footer text first") << name; break;
        case 72: EXPECT_EQ(text, "type the watermark text first") << name; break;
        case 73: EXPECT_EQ(text, "ok") << name; break;
        case 74: EXPECT_EQ(text, "there is nothing to remove") << name; break;
        // The creation library reads pictures: default fields hold no picture bytes.
        case 23:
        case 43:
        case 76: EXPECT_EQ(text, ": use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image") << name; break;
        // The form library writes values: the blank document has no form fields, and an empty
        // script change list or calculation order recalculates nothing.
        case 39:
        case 40: EXPECT_EQ(text, "the document has no form fields") << name; break;
        case 61:
        case 70: EXPECT_EQ(text, "ok") << name; break;
        // Form authoring is built: the default rectangle is empty, no field has the empty
        // name, and an empty page list sets no tab order.
        case 41: EXPECT_EQ(text, "the field is too small") << name; break;
        case 42:
        case 44:
        case 45:
        case 69: EXPECT_EQ(text, "there is no field named \"\"") << name; break;
        case 46: EXPECT_EQ(text, "ok") << name; break;
        // Scripts are written: removing a document script that is not there rewrites an empty
        // tree, and the blank document has no field of the empty name.
        case 57: EXPECT_EQ(text, "ok") << name; break;
        case 58: EXPECT_EQ(text, "there is no field named \"\"") << name; break;
        // Removing hidden information is built: no category asked for removes nothing, and
        // sanitizing a document with nothing hidden is an empty success.
        case 89: EXPECT_EQ(text, "there are no redaction marks to apply") << name; break;
        case 90: EXPECT_EQ(text, "ok") << name; break;
        // PDF/A conversion is built: the blank document converts.
        case 59: EXPECT_EQ(text, "ok") << name; break;
        // Form data import is built: an empty file is no form data.
        case 88: EXPECT_EQ(text, "this file isn't XFDF, FDF, XML or text form data") << name; break;
        // Automatic tagging is built: a blank page has no text to tag and no form to tag.
        case 50: EXPECT_EQ(text, "the document has no text objects to tag") << name; break;
        case 52: EXPECT_EQ(text, "the PDF has no AcroForm fields") << name; break;
        default: EXPECT_EQ(text, edits[i].label().text + " isn't available yet") << name;
        }
    }
}

struct Row {
    quorvant_engine::Edit edit;
    std::vector<std::string> calls;
    Kind error;  // the kind a library failure becomes
};

TEST(Dispatch, PageAndBookmarkRowsCallTheirOperationWithTheirFields) {
    const auto source = dispatch_test::small_pdf_bytes();
    std::vector<Row> rows = {
        {RotatePages{{0, 2}, 180}, {"rotate_pages [0, 2] 180"}, Kind::Organize},
        {DeletePages{{1}}, {"delete_pages [1]"}, Kind::Organize},
        {MovePages{{2}, 0}, {"move_pages [2] 0"}, Kind::Organize},
        {ReversePages{{0, 1}}, {"reverse_pages [0, 1]"}, Kind::Organize},
        {InsertBlankPage{1, 300, 400}, {"insert_blank_page 1 300 400"}, Kind::Organize},
        {DuplicatePages{std::nullopt, {1}}, {"duplicate_pages [1] 999"}, Kind::Organize},
        {ReplacePages{{0}, "src.pdf", {1}, source}, {"replace_pages [0] [1]"}, Kind::Organize},
        {SetPageBoxes{{}, {0}, 3}, {"set_page_box [0] 3"}, Kind::Organize},
        {SetPageTransitions{{1}, {}}, {"set_transition [1]"}, Kind::Organize},
        {SetInfoEntry{"Title", "T"}, {"set_info Title T"}, Kind::Organize},
        // Every source page when none are named; the title is the file stem.
        {InsertPagesFromFile{"/tmp/Scan.v2.PDF", std::nullopt, source, 1, true, std::nullopt},
         {"insert_file_pages Scan.v2 [0, 1] 1 true"},
         Kind::Organize},
        {InsertPagesFromFile{"noext", Pages{1}, source, 0, false, std::nullopt},
         {"insert_file_pages noext [1] 0 false"},
         Kind::Organize},
        {AddBookmark{{0}, "Intro", 2, 5, 10.0, std::nullopt},
         {"add_bookmark_at [0] 2 Intro 5 10 -1"},
         Kind::Outline},
        {RenameBookmark{{1, 0}, "X"}, {"rename_bookmark [1, 0] X"}, Kind::Outline},
        {DeleteBookmark{{2}}, {"delete_bookmark [2]"}, Kind::Outline},
        {MoveBookmark{{2}, {0}, 1}, {"move_bookmark [2] [0] 1"}, Kind::Outline},
        {SetBookmarkDestination{{0}, 4}, {"set_bookmark_page [0] 4"}, Kind::Outline},
        {SetBookmarkColour{Rgb{1, 0, 0}, {0}}, {"set_bookmark_color [0] 1"}, Kind::Outline},
        {SetBookmarkStyle{{0}, true, std::nullopt}, {"set_bookmark_style [0] 1 -1"}, Kind::Outline},
        {NumberPages{"A-", 0, 2, 7, 2}, {"number_pages 0 2 2 A- 7"}, Kind::Organize},
        {SetInitialView{}, {"set_initial_view"}, Kind::Organize},
        {AddAttachment{"a.txt", {1, 2, 3}, "d", std::nullopt},
         {"add_attachment a.txt 3 d - D:20260101000000Z"},
         Kind::Organize},
        {DeleteAttachment{"k"}, {"delete_attachment k"}, Kind::Organize},
        {RemoveStandardId{1}, {"remove_standard_id 1"}, Kind::Organize},
    };
    for (const Row& row : rows) {
        const std::string name(kind_name(row.edit));
        for (bool failing : {false, true}) {
            Harness run;
            auto fake = std::make_shared<OrganizeFake>();
            fake->pages = 2;
            if (failing) fake->fail = "it broke";
            run.services.organize = fake;
            run.ctx.date = "D:20260101000000Z";
            auto r = run(row.edit);
            EXPECT_EQ(fake->calls, row.calls) << name;
            if (!failing) {
                EXPECT_TRUE(r.has_value()) << name;
            } else {
                ASSERT_FALSE(r.has_value()) << name;
                EXPECT_EQ(r.error().kind, row.error) << name;
                EXPECT_EQ(r.error().message(), "it broke") << name;
            }
        }
    }
}

TEST(Dispatch, PageImportKeepsTheRenamesAndSourceProblemsStopFirst) {
    Harness run;
    auto fake = std::make_shared<OrganizeFake>();
    fake->renames = {{"name", "name_2"}};
    run.services.organize = fake;
    run.ctx.renamed_fields = {{"old", "older"}};
    const auto source = dispatch_test::small_pdf_bytes();
    ASSERT_TRUE(run(InsertPagesFromFile{"b.pdf", std::nullopt, source, 0, false, std::nullopt}));
    EXPECT_EQ(run.ctx.renamed_fields, fake->renames);

    // A source that is no PDF fails as a source before the library is asked.
    fake->calls.clear();
    auto junk = std::make_shared<const std::vector<std::uint8_t>>(10, 'x');
    auto r = run(ReplacePages{{0}, "junk.pdf", {0}, junk});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Source);
    EXPECT_TRUE(r.error().message().starts_with("couldn't use junk.pdf: ")) << r.error().message();
    EXPECT_TRUE(fake->calls.empty());
}

class Headings : public quorvant_a11y::Service {
public:
    using Doc = quorvant_a11y::Doc;
    template <class T = void>
    using R = quorvant_a11y::Result<T>;
    std::vector<quorvant_a11y::Heading> headings(const Doc&) override {
        return {{1, "One", 0, quorvant_cos::ObjRef{12, 0}}, {2, "Two", 3, std::nullopt}};
    }
    R<> autotag_text(Doc&) override { return std::unexpected(quorvant_a11y::A11yError{quorvant_a11y::A11yError::Kind::AutoTag, "no text"}); }
    R<> tag_form_fields(Doc&) override { return {}; }
    R<> set_alt(Doc&, std::uint32_t, const std::optional<std::string>&) override { return {}; }
    R<> mark_decorative(Doc&, std::uint32_t) override { return {}; }
    R<> mark_tag_artifact(Doc&, quorvant_a11y::ElementId) override { return {}; }
    R<> move_tag(Doc&, quorvant_a11y::ElementId, quorvant_a11y::ElementId, bool) override { return {}; }
    R<> set_tag_property(Doc&, quorvant_a11y::ElementId, std::uint8_t, const std::optional<std::string>&) override { return {}; }
};

TEST(Dispatch, BookmarksFromStructureAndAccessibilityErrors) {
    Harness run;
    auto fake = std::make_shared<OrganizeFake>();
    run.services.organize = fake;
    run.services.a11y = std::make_shared<Headings>();
    ASSERT_TRUE(run(BookmarksFromStructure{}));
    EXPECT_EQ(fake->calls, std::vector<std::string>{"add_bookmark_tree Untitled [One 0 12 0 R 1][Two 3 - 2]"});
    auto r = run(AutoTagText{});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, Kind::Accessibility);
    EXPECT_TRUE(run(MarkDecorative{3}).has_value());
}

}  // namespace

namespace {

TEST(Dispatch, SecurityRowsFollowTheProtectionTheNextSaveWrites) {
    using namespace quorvant_engine::edit;
    dispatch_test::Harness run;
    EXPECT_EQ(run.text(RemoveSecurity{}), "the document isn't protected");
    quorvant_engine::Protection p;
    p.open_password = quorvant_crypt::SecretBytes::from_text("u");
    p.permissions_password = quorvant_crypt::SecretBytes::from_text("u");
    auto refused = run(ProtectWithPassword{p});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, quorvant_engine::EditError::Kind::Security);
    EXPECT_FALSE(run.doc.security_changed());
    p.permissions_password = quorvant_crypt::SecretBytes::from_text("o");
    ASSERT_TRUE(run(ProtectWithPassword{p}));
    EXPECT_TRUE(run.doc.write_handler());
    ASSERT_TRUE(run(RemoveSecurity{}));
    EXPECT_FALSE(run.doc.write_handler());
    EXPECT_EQ(run.text(RemoveSecurity{}), "the document isn't protected");
}

}  // namespace

}  // namespace pages_test
