#pragma once
// Deleting pages, and taking out of the document everything that would point at them: page
// labels shifted, the deleted pages' widgets out of the form, named destinations to them
// dropped, and the targets of bookmarks, links and the open action that go to them removed
// (the bookmarks and links themselves stay).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/pages.hpp"

namespace quorvant_cos::object {
class Object;
}  // namespace quorvant_cos::object

namespace quorvant_organize::pages {

// Deletes the listed pages (repeats count once) and cleans up after them; the deleted page
// objects are freed. Errors, before anything is written: NoSuchPage or the damaged-file text
// for a listed index out of range, LastPage when no page would stay; then the rebuild's and the
// label writer's errors, and Cos for an object that must change and is not a dictionary.
Result<void> delete_pages(Doc& doc, const std::vector<std::uint64_t>& list);

// Named destinations going to a removed page are dropped from the catalog's Dests dictionary and
// Dests name tree; bookmarks, links on the kept pages and the open action going to a removed page,
// directly or by a dropped name, lose that target.
Result<void> drop_destinations_to(Doc& doc, std::span<const quorvant_cos::ObjRef> removed,
                                  std::span<const PageEntry> kept);

// Whether a destination (an explicit array, or a dictionary whose D is one) names one of the
// removed pages as its first element. Names, page numbers and anything else do not.
bool goes_to(const Doc& doc, const quorvant_cos::object::Object& value,
             std::span<const quorvant_cos::ObjRef> removed);

// The label ranges once the pages `deleted` (ascending, no repeats) are gone: each start moves
// back by the deleted pages before it, and of two ranges that then start together the later
// stays. None when nothing changes.
std::optional<std::vector<labels::LabelRange>> shift_label_ranges(
    const std::vector<labels::LabelRange>& ranges, std::span<const std::uint64_t> deleted);

}  // namespace quorvant_organize::pages
