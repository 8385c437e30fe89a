// The library's one error: every text as the user reads it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quorvant_redact/types.hpp"

namespace errors_test {

namespace {

using quorvant_redact::RedactError;
using K = RedactError::Kind;

// One table checks texts and enum values together: the row index doubles as the expected Kind, so
// the first twelve rows must stay in enum order. A new text for an existing kind goes after them,
// as the last row does.
TEST(RedactError, EveryTextInOrder) {
    struct Row {
        RedactError error;
        std::string text;
    };
    // Page numbers come in two conventions. unreadable(1) prints page 1, the number as given,
    // while EditError::no_page(4) counts from zero and prints page 5. The rows built from edit,
    // form and COS errors expect the inner error's text with nothing added around it.
    const std::vector<Row> rows = {
        {RedactError::no_marks(), "there are no redaction marks to apply"},
        {RedactError::unreadable(1),
         "page 1 has content that can't be read, so it can't be redacted safely"},
        {RedactError::of(K::MarksWithoutArea, 2),
         "2 redaction mark(s) have no readable area (neither usable QuadPoints nor a usable "
         "Rect), so the text under them can't be known; nothing was redacted. Remove those marks "
         "or mark the text again, then apply again"},
        {RedactError::of(K::NotVerified, 3),
         "redaction could not be verified: 3 item(s) were still found under the marks, so "
         "nothing was changed"},
        {RedactError::message_of("redaction could not establish safe Type 3 font cleanup: "
                                 "missing Encoding"),
         "redaction could not establish safe Type 3 font cleanup: missing Encoding"},
        {RedactError::of(K::VerticalText, 4),
         "page 4 has vertical-writing text while a redaction mark is pending, and Quorvant "
         "cannot tell whether that text lies under the mark yet, so nothing was changed"},
        {RedactError::budget(),
         "redaction appearance has invalid geometry or exceeds the 8 MiB budget; reduce the "
         "marked area, turn off repeated text or apply fewer pages at once (nothing was "
         "redacted)"},
        {RedactError::of(K::TagsRefused),
         "the document's tags can't be cleaned completely (an element written in place, or a "
         "structure tree too large or too deep to follow); the operation was refused"},
        {RedactError::of(K::NestingRefused),
         "the document's objects nest too deeply to remove hidden information completely; the "
         "operation was refused"},
        {RedactError(quorvant_edit::EditError::no_page(4)), "page 5 does not exist"},
        {RedactError(quorvant_forms::FormError::message_of("the field is locked")),
         "the field is locked"},
        {RedactError(quorvant_cos::CosError::not_dictionary({7, 0})),
         quorvant_cos::CosError::not_dictionary({7, 0}).message()},
        {RedactError(quorvant_cos::CosError::syntax("redaction could not fully inspect property "
                                                    "resources",
                                                    0)),
         "syntax error at byte 0: redaction could not fully inspect property resources"},
    };
    // The trace adds the row index to a mismatch, and EXPECT lets the loop go on, so one run
    // reports all wrong rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].error.message(), rows[i].text);
        // The twelve kinds in their order; the message kind is the fifth.
        if (i < 12) {
            // Row 4, the free message, must have kind 4. Row 12 is a second wrapped CosError and
            // has no kind value of its own, hence the bound.
            EXPECT_EQ(static_cast<std::size_t>(rows[i].error.kind), i);
        }
    }
    // The unavailable error stays out of the table because its kind is not part of the numbered
    // order checked above.
    EXPECT_FALSE(RedactError::no_marks().is_unavailable());
    EXPECT_EQ(RedactError::unavailable().message(), "redaction isn't available yet");
}

// Labels are matched by position, so reordering the Hidden enumerators or this list breaks the
// pairing.
TEST(Hidden, ValuesAndLabels) {
    const std::vector<std::string> labels = {
        "Metadata",         "File attachments", "Comments and markups",
        "Form fields",      "Hidden text",      "Hidden layers",
        "Bookmarks",        "Links, actions and JavaScripts",
        "Private data of other applications",
    };
    // This must stop the test on a mismatch: the loop casts each index to Hidden, and an index
    // past the last enumerator would have no label to compare.
    ASSERT_EQ(labels.size(), quorvant_redact::sanitize::kHiddenCount);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(i);
        const auto h = static_cast<quorvant_redact::Hidden>(i);
        EXPECT_EQ(quorvant_redact::sanitize::label(h), labels[i]);
    }
    // Two fixed values tie enumerator names to positions, which the casts above can't do:
    // PrivateData is 8, the last label, and Bookmarks is 6.
    EXPECT_EQ(static_cast<int>(quorvant_redact::Hidden::PrivateData), 8);
    EXPECT_EQ(static_cast<int>(quorvant_redact::Hidden::Bookmarks), 6);
}

}  // namespace

}  // namespace errors_test
