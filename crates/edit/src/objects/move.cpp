// Moving a selection of page objects as one change: checked whole against a fresh listing,
// moved on a copy by each sort's own rewriter, proven to list again, then put in place.

#include <cmath>
#include <map>
#include <set>

#include "quorvant_edit/images.hpp"
#include "quorvant_edit/objects/select.hpp"
#include "quorvant_edit/text/rewrite.hpp"

namespace quorvant_edit::objects {

namespace {

std::unexpected<EditError> move_error(const char* text) {
    return std::unexpected(EditError::message_of(text));
}

bool finite_offset(double v) { return std::isfinite(v) && std::fabs(v) <= 1e9; }

}  // namespace

Result<void> move_objects(Document& doc, std::uint64_t page, std::span<const ObjectTarget> targets,
                          std::pair<double, double> offset) {
    if (targets.empty() || targets.size() > kMaxTargets)
        return move_error("select between 1 and 1000 objects to move");
    const auto [dx, dy] = offset;
    if (!finite_offset(dx) || !finite_offset(dy) || (dx == 0 && dy == 0))
        return move_error("the move must be finite and non-zero");

    auto listed = editable_objects(doc, page);
    if (!listed) return std::unexpected(std::move(listed).error());
    std::map<ObjectTarget, const EditableObject*> by_target;
    for (const auto& o : *listed)
        by_target.emplace(o.target, &o);
    std::set<ObjectTarget> seen;
    std::vector<std::size_t> blocks;
    std::vector<std::uint64_t> placements;
    std::vector<std::uint64_t> items;
    for (const ObjectTarget& t : targets) {
        if (!seen.insert(t).second) return move_error("an object was selected more than once");
        const auto found = by_target.find(t);
        if (found == by_target.end())
            return move_error("a selected object no longer exists; select the objects again");
        const auto& b = found->second->bounds;
        const std::array<double, 4> moved{b[0] + dx, b[1] + dy, b[2] + dx, b[3] + dy};
        for (double v : moved)
            if (!finite_offset(v)) return move_error("the object move is too large");
        if (!(moved[0] < moved[2]) || !(moved[1] < moved[3]))
            return move_error("the object move is too large");
        switch (t.kind) {
        case ObjectTarget::Kind::AddedItem: items.push_back(t.index); break;
        case ObjectTarget::Kind::Block: blocks.push_back(static_cast<std::size_t>(t.index)); break;
        case ObjectTarget::Kind::Image: placements.push_back(t.index); break;
        }
    }

    // Paragraphs first, then placements, then added items: moving paragraphs keeps the
    // placements and items in their list order, and moving placements keeps the items in
    // theirs, so each rewriter's indices still name what the listing above named.
    Document copy = doc.clone();
    if (auto moved = text::rewrite::translate_blocks(copy, page, blocks, dx, dy); !moved)
        return std::unexpected(std::move(moved).error());
    if (auto moved = images::translate_images(copy, page, placements, offset); !moved)
        return std::unexpected(std::move(moved).error());
    if (auto moved = translate_added(copy, page, items, dx, dy); !moved)
        return std::unexpected(std::move(moved).error());
    if (auto again = editable_objects(copy, page); !again)
        return std::unexpected(std::move(again).error());
    doc = std::move(copy);
    return {};
}

}  // namespace quorvant_edit::objects
