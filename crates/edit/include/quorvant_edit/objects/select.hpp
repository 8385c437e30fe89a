#pragma once
// Listing and moving the page objects the object tool selects, and the gate every listing and
// move passes first.
//
// Targets are snapshots: they hold while the page content is unchanged, so every move lists the
// page again before it acts.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "quorvant_content/matrix.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/objects.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_edit::objects {

using Document = quorvant_cos::document::Document;

// The fixed bounds of the gate: /Contents entries, decoded bytes of one stream and of the page,
// operators and nested saves.
inline constexpr std::size_t kMaxStreams = 10'000;
inline constexpr std::size_t kMaxStreamBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxPageBytes = std::size_t{128} << 20;
inline constexpr std::uint64_t kMaxOperators = 100'000;
inline constexpr std::uint64_t kMaxDepth = 1'024;
// The most added items on a page and objects in one listing; the most targets of one move.
inline constexpr std::size_t kMaxObjects = 10'000;
inline constexpr std::size_t kMaxTargets = 1'000;

// The page's content streams in /Contents order with their decoded bytes, refused when the page
// is too large or too deep to select objects on as a group: more than 10,000 streams, 64 MiB
// decoded for one stream or 128 MiB for all, 100,000 operators or 1,024 nested saves (counted
// across streams). A missing /Contents gives an empty list. Reads only.
Result<text::lines::StreamList> checked_streams(const Document& doc, std::uint64_t page);

// Where one added item of a page is drawn.
struct AddedGeometry {
    // A copy of the item's /QVAdded.
    quorvant_cos::Dict properties;
    // /Rect mapped through `origin`, then `base`: the item's box in page space.
    std::array<double, 4> bounds{};
    std::array<double, 4> rect{};
    // The frame /Rect is written in: /MoveOrigin once the item was moved, else `placement`.
    quorvant_content::Matrix origin;
    // The matrix in force just before the item stream's first q.
    quorvant_content::Matrix base;
    // The operands of the stream's opening cm.
    quorvant_content::Matrix placement;
    // The item's stream among the page's content streams, and its cm among the joined
    // content's operators.
    std::uint64_t stream = 0;
    std::uint64_t cm_op = 0;
};

// The page's joined content and one record per added item of the page, in /Contents order (the
// order the marker scan lists them in). A page without added items gives both empty without
// reading its content. Reads only.
struct AddedPage {
    quorvant_content::Pieces content;
    std::vector<AddedGeometry> items;
};
Result<AddedPage> added_geometry(const Document& doc, std::uint64_t page);

// Moves the page's added items at `indices` (positions among the page's added items) by
// (dx, dy) in page space: rewrites each item's opening cm and its /Rect and /MoveOrigin, keeping
// its drawing, tag and other parameters. Every index and replacement is checked before anything
// is written, but the writes follow one another: run it on a copy that is dropped on failure.
Result<void> translate_added(Document& doc, std::uint64_t page,
                             std::span<const std::uint64_t> indices, double dx, double dy);

// The page's selectable objects: its added items, then its paragraphs (as the text editor groups
// them) that draw nothing inside an added item, then its placements with a visible box that an
// added item does not draw. Fails whole: too many objects, or one whose box is unusable.
Result<std::vector<EditableObject>> editable_objects(const Document& doc, std::uint64_t page);

// Moves the selection (1 to 1,000 targets of a fresh listing, none twice) by `offset`, in one
// all-or-nothing change: on success `doc` is the moved copy, on failure it is left as it was.
Result<void> move_objects(Document& doc, std::uint64_t page, std::span<const ObjectTarget> targets,
                          std::pair<double, double> offset);

}  // namespace quorvant_edit::objects
