#pragma once
// Page labels (ISO 32000-1 §12.4.2): the ranges of the catalog's PageLabels number tree, read
// and written as a whole.
//
// Not built yet: reading answers as unavailable (callers that shift labels then leave them as
// they are) and writing refuses. The page-label work replaces this with the validated reader and
// writer.

#include <cstdint>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::labels {

// How a range numbers its pages: the /S name D, R, r, A, a, or none (the prefix alone).
enum class LabelStyle : std::uint8_t {
    Decimal,
    UpperRoman,
    LowerRoman,
    UpperLetters,
    LowerLetters,
    None
};

// One range: from page `start` (0-based) to the next range's start, numbered from `first`.
struct LabelRange {
    std::string prefix;
    std::uint64_t start = 0;
    std::uint32_t first = 1;
    LabelStyle style = LabelStyle::Decimal;
    friend bool operator==(const LabelRange&, const LabelRange&) = default;
};

// The document's ranges sorted by start, empty when it has no labels; or the error that kept
// them from being read.
quorvant_core::Result<std::vector<LabelRange>, OrganizeError> checked_ranges(
    const quorvant_cos::document::Document& doc);
// Replaces the document's labels with `ranges`; an empty list removes them.
quorvant_core::Result<void, OrganizeError> set_page_label_ranges(
    quorvant_cos::document::Document& doc, const std::vector<LabelRange>& ranges);

}  // namespace quorvant_organize::labels
