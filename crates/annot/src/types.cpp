/*
 * Gives annotation errors, stamps, note icons and line endings their texts, and works out the size
 * of a stamp from its label. The names sit in constant tables indexed by the enumerator's value,
 * so the rows must stay in the order of the enumerators. Line endings can also be looked up the
 * other way, from name to value.
 */
#include "quorvant_annot/types.hpp"

#include "quorvant_fonts/std14.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>

namespace quorvant_annot {

std::string AnnotError::message() const {
    switch (kind) {
    case Kind::NoPageTree:
        return "the document has no page tree";
    case Kind::NoPage:
        // `page` counts from 0 and the message from 1, so page 4 reads "page 5 does not exist".
        // The largest value is printed as it is, since adding 1 would wrap round to 0.
        return fmt::format("page {} does not exist",
                           page == std::numeric_limits<std::uint64_t>::max() ? page : page + 1);
    case Kind::NoComment:
        return fmt::format("there is no comment {} on page {}", index, page);
    case Kind::Invalid:
        return text;
    case Kind::NotRestylable:
        return fmt::format(
            "{} comments can't be restyled yet (their appearance can't be regenerated)", text);
    case Kind::Undrawable:
        return text;
    case Kind::Cos:
        return cos.message();
    case Kind::Unavailable:
        return "annotations aren't available yet";
    }
    return text;
}

} // namespace quorvant_annot

namespace quorvant_annot::types {
namespace {

struct StampRow {
    std::string_view name;
    std::string_view label;
    std::string_view subject;
};

// The array has a fixed size: one row too many fails to compile, but a missing row leaves an empty
// one at the end without an error. The grouping matters as well, because `size` tests for ranges
// of kinds.
constexpr std::array<StampRow, StampKind::kCount> kStamps{{
    {"Approved", "APPROVED", "Stamp"},
    {"QVCompleted", "COMPLETED", "Stamp"},
    {"Confidential", "CONFIDENTIAL", "Stamp"},
    {"Draft", "DRAFT", "Stamp"},
    {"Final", "FINAL", "Stamp"},
    {"ForComment", "FOR COMMENT", "Stamp"},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", "Stamp"},
    {"QVInformationOnly", "INFORMATION ONLY", "Stamp"},
    {"NotApproved", "NOT APPROVED", "Stamp"},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", "Stamp"},
    {"QVPreliminaryResults", "PRELIMINARY RESULTS", "Stamp"},
    {"QVVoid", "VOID", "Stamp"},
    {"QVAccepted", "ACCEPTED", "Sign Here"},
    {"QVInitialHere", "INITIAL HERE", "Sign Here"},
    {"QVRejected", "REJECTED", "Sign Here"},
    {"QVSignHere", "SIGN HERE", "Sign Here"},
    {"QVWitness", "WITNESS", "Sign Here"},
    {"QVDynApproved", "APPROVED", "Dynamic stamp"},
    {"QVDynConfidential", "CONFIDENTIAL", "Dynamic stamp"},
    {"QVDynReceived", "RECEIVED", "Dynamic stamp"},
    {"QVDynReviewed", "REVIEWED", "Dynamic stamp"},
    {"QVDynRevised", "REVISED", "Dynamic stamp"},
}};

constexpr std::array<std::string_view, NoteIcon::kCount> kNoteIcons{
    "Comment", "Note",   "Help",  "Insert",     "Key",  "NewParagraph", "Paragraph",
    "Check",   "Circle", "Cross", "CrossHairs", "Star", "RightArrow",   "UpArrow",
};

// `parse` turns an index back into a `Value`, so the order here works in both directions.
constexpr std::array<std::string_view, LineEnding::kCount> kLineEndings{
    "None",        "Square", "Circle",     "Diamond",      "OpenArrow",
    "ClosedArrow", "Butt",   "ROpenArrow", "RClosedArrow", "Slash",
};

const StampRow& row(StampKind k) {
    return kStamps[static_cast<std::size_t>(StampKind::Value(k))];
}

} // namespace

std::string_view StampKind::name() const {
    return row(*this).name;
}
std::string_view StampKind::label() const {
    return row(*this).label;
}
std::string_view StampKind::subject() const {
    return row(*this).subject;
}

std::pair<double, double> StampKind::size() const {
    // The label set in Helvetica at 16 points with room around it; sign-here stamps leave room
    // for their arrow.
    double width = quorvant_fonts::helvetica_width(label(), 16.0);
    // VOID is about 39 wide at 16 points, which gives 39 * 1.12 + 24, or about 68, and is then
    // raised to the minimum of 80.
    width = width * 1.12 + 24;
    // Needs the sign-here kinds to be consecutive, from `Accepted` to `Witness`.
    if (value_ >= Accepted && value_ <= Witness) width += 14;
    width = std::max(width, 80.0);
    // Dynamic stamps are taller, and the test holds only while they come last.
    return {width, value_ >= DynApproved ? 42.0 : 30.0};
}

std::string_view NoteIcon::name() const {
    return kNoteIcons[static_cast<std::size_t>(value_)];
}

std::string_view LineEnding::name() const {
    return kLineEndings[static_cast<std::size_t>(value_)];
}

// Matches whole names with their exact case: "Butt" gives index 6, while "butt" or an empty text
// gives no value.
std::optional<LineEnding> LineEnding::parse(std::string_view bytes) {
    for (std::size_t i = 0; i < kLineEndings.size(); ++i) {
        if (kLineEndings[i] == bytes) return LineEnding(static_cast<Value>(i));
    }
    return std::nullopt;
}

} // namespace quorvant_annot::types
