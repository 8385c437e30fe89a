// The vocabulary: stamp kinds, note icons, line endings and the error texts.

#include "quorvant_annot/types.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace types_test {

namespace {

using quorvant_annot::AnnotError;
using quorvant_annot::LineEnding;
using quorvant_annot::NoteIcon;
using quorvant_annot::StampKind;

// Names found among the PDF standard's stamp names stand bare, and the other rows carry a QV
// prefix. A label doesn't identify a kind: Approved and DynApproved share "APPROVED" and the width
// 123.58, and differ in name, subject and height.
TEST(StampKind, NamesLabelsAndSizes) {
    struct Row {
        StampKind kind;
        const char* name;
        const char* label;
        const char* subject;
        double width;
        double height;
    };
    const Row rows[] = {
        {StampKind::Approved, "Approved", "APPROVED", "Stamp", 123.58, 30},
        {StampKind::Completed, "QVCompleted", "COMPLETED", "Stamp", 135.52, 30},
        {StampKind::Draft, "Draft", "DRAFT", "Stamp", 83.73, 30},
        {StampKind::Final, "Final", "FINAL", "Stamp", 80, 30},
        {StampKind::NotForPublicRelease, "NotForPublicRelease", "NOT FOR PUBLIC RELEASE", "Stamp",
         262.00, 30},
        {StampKind::Void, "QVVoid", "VOID", "Stamp", 80, 30},
        {StampKind::Accepted, "QVAccepted", "ACCEPTED", "Sign Here", 135.57, 30},
        {StampKind::Witness, "QVWitness", "WITNESS", "Sign Here", 119.64, 30},
        {StampKind::DynApproved, "QVDynApproved", "APPROVED", "Dynamic stamp", 123.58, 42},
        {StampKind::DynRevised, "QVDynRevised", "REVISED", "Dynamic stamp", 102.67, 42},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.kind.name(), row.name);
        EXPECT_EQ(row.kind.label(), row.label);
        EXPECT_EQ(row.kind.subject(), row.subject);
        const auto [w, h] = row.kind.size();
        // The widths in the table are given to two decimals, so half of the last digit is allowed;
        // the heights have to match exactly.
        EXPECT_NEAR(w, row.width, 0.005);
        EXPECT_EQ(h, row.height);
    }
    // The minimum is exact, not a rounded near miss.
    EXPECT_EQ(StampKind(StampKind::Final).size().first, 80.0);
    EXPECT_EQ(StampKind(StampKind::Void).size().first, 80.0);
}

// Starting j at i + 1 compares each pair once and never a kind with itself. The casts rely on the
// values running from 0 to kCount - 1 without gaps.
TEST(StampKind, EveryKindHasItsOwnName) {
    for (std::size_t i = 0; i < StampKind::kCount; ++i) {
        for (std::size_t j = i + 1; j < StampKind::kCount; ++j) {
            EXPECT_NE(StampKind(StampKind::Value(i)).name(), StampKind(StampKind::Value(j)).name());
        }
    }
}

TEST(NoteIcon, NamesInOrder) {
    const char* names[] = {"Comment",      "Note",      "Help",       "Insert", "Key",
                           "NewParagraph", "Paragraph", "Check",      "Circle", "Cross",
                           "CrossHairs",   "Star",      "RightArrow", "UpArrow"};
    // This has to stop the test on a mismatch, because the loop indexes the array up to kCount and
    // a larger count would read past its end.
    ASSERT_EQ(std::size(names), NoteIcon::kCount);
    // A name is tied to its number: value 4 is "Key" and value 13, the last, is "UpArrow". An icon
    // inserted in the middle would shift those after it and fail here.
    for (std::size_t i = 0; i < NoteIcon::kCount; ++i)
        EXPECT_EQ(NoteIcon(NoteIcon::Value(i)).name(), names[i]);
}

TEST(LineEnding, ParseIsExact) {
    // Each ending has to survive the trip from value to name and back; an empty result from parse
    // doesn't equal any ending, so it fails too.
    for (std::size_t i = 0; i < LineEnding::kCount; ++i) {
        const LineEnding e(static_cast<LineEnding::Value>(i));
        EXPECT_EQ(LineEnding::parse(e.name()), e) << e.name();
    }
    EXPECT_EQ(LineEnding::parse("ClosedArrow"), LineEnding::ClosedArrow);
    // Wrong case, an empty text, an extra letter and a cut-off name all give no value, rather than
    // falling back to an ending such as None.
    for (const char* wrong : {"closedarrow", "", "ClosedArrowX", "Closed", "NONE"})
        EXPECT_FALSE(LineEnding::parse(wrong).has_value()) << wrong;
}

TEST(AnnotError, Messages) {
    // no_page takes an index from 0 and shows it plus one, so 4 reads "page 5"; the largest index
    // stays at 18446744073709551615 instead of wrapping to page 0. no_comment takes the page
    // first, then the comment, and shows both unchanged. An error from the COS layer keeps its own
    // message.
    const std::pair<AnnotError, const char*> rows[] = {
        {AnnotError::no_page_tree(), "the document has no page tree"},
        {AnnotError::no_page(4), "page 5 does not exist"},
        {AnnotError::no_page(UINT64_MAX), "page 18446744073709551615 does not exist"},
        {AnnotError::no_comment(4, 3), "there is no comment 3 on page 4"},
        {AnnotError::invalid("invalid style"), "invalid style"},
        {AnnotError::not_restylable("Link"),
         "Link comments can't be restyled yet (their appearance can't be regenerated)"},
        {AnnotError::undrawable("the standard fonts can't draw it"),
         "the standard fonts can't draw it"},
        {AnnotError(quorvant_cos::CosError::not_dictionary({12, 0})),
         "object 12 0 R is not a dictionary"},
        {AnnotError::unavailable(), "annotations aren't available yet"},
    };
    for (const auto& [error, text] : rows)
        EXPECT_EQ(error.message(), text);
    // Callers can tell this error apart by the flag, without comparing message texts.
    EXPECT_TRUE(AnnotError::unavailable().is_unavailable());
    EXPECT_FALSE(AnnotError::invalid("x").is_unavailable());
}

// The kind number is the position in the variant, so a shape inserted before Stamp would move it
// from 10 to 11. The size of 19 makes FileAttachment, at 18, the last one, and catches a shape
// appended after it, which would leave the checked positions as they are.
TEST(Shape, KindNumbersFollowTheOrderOfTheShapes) {
    using namespace quorvant_annot;
    EXPECT_EQ(Shape(shape::Note{}).index(), 0u);
    EXPECT_EQ(Shape(shape::Markup{}).index(), 1u);
    EXPECT_EQ(Shape(shape::Stamp{}).index(), 10u);
    EXPECT_EQ(Shape(shape::Picture{}).index(), 12u);
    EXPECT_EQ(Shape(shape::FileAttachment{}).index(), 18u);
    EXPECT_EQ(std::variant_size_v<Shape>, 19u);
}

} // namespace

}  // namespace types_test
