/*
 * Checks how annotations become a comment list and a printed summary. Most tests build bare
 * annotations with note() and pass them to comment_list or comment_summary; one writes real
 * annotations into a small PDF and reads them back. A comment is identified by its page and its
 * index on that page, both counted from 0, and replies point at their parent with that pair. The
 * summaries are compared as exact text, so spacing and blank lines matter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_annot/create.hpp"
#include "quorvant_annot/info.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/comments.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace comments_test {

namespace {

using namespace quorvant_engine::comments;

// All notes share one date in raw PDF form, so the expected summaries can repeat it. Callers
// change the remaining fields on the returned copy.
Annotation note(std::uint64_t page, std::uint64_t index, std::string author,
                std::string subtype = "Text") {
    Annotation a;
    a.page = page;
    a.index = index;
    a.author = std::move(author);
    a.subtype = std::move(subtype);
    a.modified = "D:20240131235959Z";
    return a;
}

TEST(CommentNames, TypeAndKind) {
    EXPECT_EQ(comment_type_name("Caret"), "Inserted Text");
    EXPECT_EQ(comment_type_name("StrikeOut"), "Strikethrough");
    // A subtype without a display name of its own is shown as it is.
    EXPECT_EQ(comment_type_name("Widget"), "Widget");
    auto a = note(0, 0, "x", "FreeText");
    EXPECT_EQ(comment_kind(a), "Text Box");
    // The intent is looked at before the subtype: the same FreeText note changes from "Text Box"
    // to "Typewriter".
    a.intent = std::string(quorvant_annot::info::intents::kTypewriter);
    EXPECT_EQ(comment_kind(a), "Typewriter");
    a.intent = "PolygonCloud";  // an intent of another subtype still names the cloud
    EXPECT_EQ(comment_kind(a), "Cloud");
}

// The kinds of the comments the annotation library itself writes: each is named by what the
// library put in its /IT, so a reader spelling the intent its own way shows up here.
TEST(CommentNames, KindsOfWhatTheLibraryWrites) {
    const std::string text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj
)");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    // The later steps dereference the document, so the test has to stop here if it didn't open.
    ASSERT_TRUE(doc.has_value());
    namespace shape = quorvant_annot::shape;
    const struct {
        quorvant_annot::Shape shape;
        std::string_view kind;
    } rows[] = {
        {shape::Typewriter{12, {20, 20, 120, 40}}, "Typewriter"},
        {shape::TextBox{12, {20, 60, 120, 90}}, "Text Box"},
    };
    for (const auto& row : rows) {
        quorvant_annot::NewAnnotation a;
        a.shape = row.shape;
        a.contents = "typed";
        ASSERT_TRUE(quorvant_annot::create::add_annotation(*doc, a, {"n", std::nullopt}));
    }
    const std::vector<Annotation> list = comment_list(*doc);
    // With the size fixed and each kind found exactly once, the check doesn't depend on the order
    // in which the list returns the annotations.
    ASSERT_EQ(list.size(), std::size(rows));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(std::count_if(list.begin(), list.end(),
                                [&](const Annotation& a) { return comment_kind(a) == row.kind; }),
                  1);
    }
}

TEST(CommentList, PrettyDatesAndLinkedReplies) {
    auto parent = note(0, 0, "a");
    auto reply = note(0, 1, "b");
    reply.in_reply_to = {{0, 0}};
    auto dangling = note(0, 2, "c");
    // No annotation in the list has page 5, index 9, so comment_list drops this link, while the
    // reply to (0, 0) keeps its own.
    dangling.in_reply_to = {{5, 9}};
    auto list = comment_list({parent, reply, dangling});
    // The date is cut to minutes, without rounding: 23:59:59 becomes 23:59.
    EXPECT_EQ(list[0].modified, "2024-01-31 23:59");
    EXPECT_TRUE(list[1].in_reply_to);
    EXPECT_FALSE(list[2].in_reply_to);
}

TEST(CommentSummary, NumbersHeadingsAndOrders) {
    std::vector<Annotation> list{note(0, 0, "zed"), note(0, 1, "amy"), note(0, 2, ""),
                                 note(1, 0, "bob", "Square")};
    list[0].contents = "first";
    // A missing author prints just like an empty one, with nothing after "Author: ".
    list[2].author.reset();
    auto by_page = comment_summary("T", list, SummaryOrder::Page);
    // Numbering starts again at 1 on each page, and page 0 is printed as "Page: 1". An entry
    // without contents goes straight from its header to the blank line. The dates stay raw,
    // because this list didn't go through comment_list.
    EXPECT_EQ(by_page,
              "Summary of Comments on T\n\n"
              "Page: 1\n"
              "Number: 1  Author: zed  Subject: Sticky Note  Date: D:20240131235959Z\nfirst\n\n"
              "Number: 2  Author: amy  Subject: Sticky Note  Date: D:20240131235959Z\n\n"
              "Number: 3  Author:   Subject: Sticky Note  Date: D:20240131235959Z\n\n"
              "Page: 2\n"
              "Number: 1  Author: bob  Subject: Rectangle  Date: D:20240131235959Z\n\n");
    auto by_author = comment_summary("T", list, SummaryOrder::Author);
    // The title takes 24 characters, so searching from 30 skips the blank line after it and stops
    // at the end of the first entry. The entry without an author sorts first but keeps its number
    // from the page, 3, and each entry now names its page.
    EXPECT_EQ(by_author.substr(0, by_author.find("\n\n", 30)),
              "Summary of Comments on T\n\n"
              "Number: 3  Author:   Subject: Sticky Note  Page: 1  Date: D:20240131235959Z");
    EXPECT_NE(by_author.find("Number: 1  Author: bob  Subject: Rectangle  Page: 2"),
              std::string::npos);
}

TEST(CommentSummary, RepliesStayWithTheirOwnPage) {
    // Position 0 exists on both pages; the reply answers the comment on page 2 only.
    std::vector<Annotation> list{note(0, 0, "p1"), note(1, 0, "p2"), note(1, 1, "r")};
    list[2].in_reply_to = {{1, 0}};
    // The CRLF counts as one line break, and each line of a reply is indented by four spaces.
    // Replies carry no number.
    list[2].contents = "a\r\nb";
    auto text = comment_summary("T", list, SummaryOrder::Page);
    EXPECT_EQ(text,
              "Summary of Comments on T\n\n"
              "Page: 1\n"
              "Number: 1  Author: p1  Subject: Sticky Note  Date: D:20240131235959Z\n\n"
              "Page: 2\n"
              "Number: 1  Author: p2  Subject: Sticky Note  Date: D:20240131235959Z\n"
              "    Author: r  Subject: Reply  Date: D:20240131235959Z\n    a\n    b\n\n");
}

TEST(CommentSummary, OnlyRepliesAndStatesMeansNoComments) {
    // The parent at (0, 0) isn't in the list, yet the reply is not raised to a comment of its own.
    // An annotation with a state isn't counted as one either.
    auto reply = note(0, 1, "r");
    reply.in_reply_to = {{0, 0}};
    auto state = note(0, 2, "s");
    state.state = "Accepted";
    EXPECT_EQ(comment_summary("T", {reply, state}, SummaryOrder::Date),
              "Summary of Comments on T\n\nThis document has no comments.\n");
}

TEST(CommentSummary, DeepReplyChainsStopAt65Levels) {
    std::vector<Annotation> list{note(0, 0, "top")};
    for (std::uint64_t i = 1; i <= 70; ++i) {
        auto r = note(0, i, "r" + std::to_string(i));
        // Each reply answers the one before it, so r65 lies 65 levels below "top" and is the last
        // one printed; r66 to r70 are left out.
        r.in_reply_to = {{0, i - 1}};
        list.push_back(r);
    }
    auto text = comment_summary("T", list, SummaryOrder::Page);
    EXPECT_NE(text.find("Author: r65 "), std::string::npos);
    EXPECT_EQ(text.find("Author: r66 "), std::string::npos);
}

}  // namespace

}  // namespace comments_test
