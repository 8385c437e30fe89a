// Clearing marks without applying them: the marks, their pop-ups and every reply go.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_redact/redact.hpp"

namespace clear_test {

namespace {

using quorvant_cos::ObjRef;
using redact_test::Doc;

// Lists the /Annots entries of one page in array order, a reference as its object number and a
// dictionary written in place as "direct", so a test can compare what is left with a plain list of
// strings. The page index counts from zero, and at() throws when the document has no such page.
std::vector<std::string> annots_text(const Doc& doc, std::size_t page) {
    std::vector<std::string> out;
    const auto pages = quorvant_model::pages(doc);
    for (const auto& e : quorvant_redact::annots_of(doc, pages.at(page).dict)) {
        if (const auto r = e.as_ref()) {
            out.push_back(std::to_string(r->num));
        } else {
            out.push_back("direct");
        }
    }
    return out;
}

// Page 1: the mark 10 with its pop-up 11, a reply 12 (with pop-up 13) and a reply to the reply
// written in place with its own pop-up 14; an unrelated note 15 and its reply 16 stay. Page 2
// keeps its array in object 21: a second mark 20 and the note 22.
Doc marked() {
    // Object 14 has no /Parent, so only the /Popup of the in-place reply ties it to the mark.
    return redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [15 0 R 10 0 R 11 0 R 12 0 R 13 0 R "
        "<< /Subtype /Text /IRT 12 0 R /Popup 14 0 R >> 14 0 R 16 0 R] >> endobj",
        "4 0 obj << /Type /Page /Parent 2 0 R /Annots 21 0 R >> endobj",
        "10 0 obj << /Subtype /Redact /Rect [0 0 10 10] /Popup 11 0 R >> endobj",
        "11 0 obj << /Subtype /Popup /Parent 10 0 R >> endobj",
        "12 0 obj << /Subtype /Text /IRT 10 0 R /Popup 13 0 R >> endobj",
        "13 0 obj << /Subtype /Popup /Parent 12 0 R >> endobj",
        "14 0 obj << /Subtype /Popup >> endobj",
        "15 0 obj << /Subtype /Text >> endobj",
        "16 0 obj << /Subtype /Text /IRT 15 0 R >> endobj",
        "20 0 obj << /Subtype /Redact /QuadPoints [0 1 1 1 0 0 1 0] >> endobj",
        "21 0 obj [22 0 R 20 0 R] endobj",
        "22 0 obj << /Subtype /Text >> endobj",
    });
}

TEST(ClearMarks, MarksPopUpsAndRepliesAtAnyDepth) {
    Doc doc = marked();
    // No page list means both pages are cleared. The count is of marks, 10 and 20, and leaves out
    // the pop-ups and replies that go with them.
    const auto cleared = quorvant_redact::clear_marks(doc, std::nullopt);
    ASSERT_TRUE(cleared) << cleared.error().message();
    EXPECT_EQ(*cleared, 2u);
    // Six of the eight entries go. Entry 16 also has an /IRT, but it leads to note 15 and not to a
    // mark, so being a reply is not enough to be removed.
    EXPECT_EQ(annots_text(doc, 0), (std::vector<std::string>{"15", "16"}));
    EXPECT_EQ(annots_text(doc, 1), (std::vector<std::string>{"22"}));
    // The page's own array object was written, not the page.
    EXPECT_TRUE(doc.is_edited(21));
    EXPECT_FALSE(doc.is_edited(4));
    // Equality with a default value covers both lists: no mark is left, and none is reported as
    // lacking an area.
    EXPECT_EQ(quorvant_redact::marks_checked(doc), quorvant_redact::CheckedMarks{});
}

TEST(ClearMarks, APageListSelectsAndUntouchedPagesStayUnwritten) {
    Doc doc = marked();
    // Page numbers in the list count from zero, so 1 selects the second page, whose array is
    // object 21. Object 3, the first page, must stay unwritten with its eight entries.
    const auto one = quorvant_redact::clear_marks(doc, std::vector<std::uint64_t>{1});
    ASSERT_TRUE(one);
    EXPECT_EQ(*one, 1u);
    EXPECT_FALSE(doc.is_edited(3));
    EXPECT_EQ(annots_text(doc, 1), (std::vector<std::string>{"22"}));
    EXPECT_EQ(annots_text(doc, 0).size(), 8u);

    Doc untouched = marked();
    // Index 5 lies past the two pages. With no mark selected the call returns an error instead of
    // a count of zero, and no object may have been modified on the way.
    const auto none = quorvant_redact::clear_marks(untouched, std::vector<std::uint64_t>{5});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(), "there are no redaction marks to apply");
    EXPECT_TRUE(untouched.modified_objects().empty());
}

TEST(ClearMarks, ALoopOfRepliesEnds) {
    // Mark 10 and note 11 reply to each other, 10 names itself as its pop-up and 11 names itself
    // as its parent. Following these links without remembering the visited objects would never
    // finish.
    Doc doc = redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj",
        "3 0 obj << /Type /Page /Parent 2 0 R /Annots [10 0 R 11 0 R 12 0 R] >> endobj",
        "10 0 obj << /Subtype /Redact /Rect [0 0 1 1] /IRT 11 0 R /Popup 10 0 R >> endobj",
        "11 0 obj << /Subtype /Text /IRT 10 0 R /Parent 11 0 R >> endobj",
        "12 0 obj << /Subtype /Text >> endobj",
    });
    const auto cleared = quorvant_redact::clear_marks(doc, std::nullopt);
    ASSERT_TRUE(cleared);
    // Only 10 is counted, as 11 is removed for being its reply.
    EXPECT_EQ(*cleared, 1u);
    EXPECT_EQ(annots_text(doc, 0), (std::vector<std::string>{"12"}));
}

}  // namespace

}  // namespace clear_test
