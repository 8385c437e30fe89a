#pragma once
// What the listing and the moves share of measuring added items, so that one call scans the
// document's markers and checks the page content once.

#include <vector>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/objects/select.hpp"

namespace quorvant_edit::objects::detail {

// The page's added items from the marker scan, in /Contents order.
std::vector<added::Added> page_items(const Document& doc, std::uint64_t page);

// added_geometry over streams that passed the gate, for `items` (the page's added items).
Result<AddedPage> measure(const Document& doc, const text::lines::StreamList& streams,
                          const std::vector<added::Added>& items);

}  // namespace quorvant_edit::objects::detail
