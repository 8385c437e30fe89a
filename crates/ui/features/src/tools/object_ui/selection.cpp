// The tab's object selection: its inventory cache, the move edit and the per-frame upkeep that
// finds the moved objects again once the move has landed.

#include "quorvant_ui/tools/object_ui/selection.hpp"

#include <cmath>

#include "quorvant_engine/edit.hpp"

namespace quorvant_ui::tools::object_ui {

namespace ed = quorvant_engine::edit;

// Keeps the picked objects of a page matched to the document as it changes. move_by turns the
// selection into an edit and stores shifted copies in `moved`. When prepare next meets a different
// version number it lists the page afresh and swaps the selection for the objects that match those
// copies one to one; otherwise it clears the selection. Page listings are cached between changes
// and dropped with each new version.
void ObjectSelection::clear() {
    selected.clear();
    page.reset();
    moved.reset();
    gesture = {};
    held_press.reset();
}

std::shared_ptr<const Inventory> ObjectSelection::inventory(const Lister& list, std::uint64_t p) {
    auto it = cache.find(p);
    if (it != cache.end()) return it->second;
    // A bounded cache: a ninth page starts it afresh rather than tracking which page is oldest.
    if (cache.size() >= kCachedPages) cache.clear();
    // An error result is cached like a good one, so a page that failed to list is not tried again
    // until the cache is emptied.
    auto listed = std::make_shared<const Inventory>(
        list ? list(p) : Inventory(std::unexpected(std::string("no document"))));
    cache.emplace(p, listed);
    return listed;
}

ed::Edit ObjectSelection::move_by(std::uint64_t p, std::pair<double, double> offset) {
    const auto [dx, dy] = offset;
    std::vector<EditableObject> shifted = selected;
    for (EditableObject& o : shifted) {
        o.bounds[0] += dx;
        o.bounds[1] += dy;
        o.bounds[2] += dx;
        o.bounds[3] += dy;
    }
    // `selected` keeps its old bounds; only the expected copies are shifted. Bounds 10, 20, 30, 40
    // moved by (5, -2) are looked for at 15, 18, 35, 38.
    moved = std::move(shifted);
    ed::MoveObjects move;
    move.targets.reserve(selected.size());
    for (const EditableObject& o : selected) move.targets.push_back(o.target);
    move.page = p;
    move.offset = {dx, dy};
    return ed::Edit{std::move(move)};
}

bool same_object(const EditableObject& found, const EditableObject& expected) {
    if (found.target.kind != expected.target.kind || found.kind != expected.kind ||
        found.text != expected.text)
        return false;
    // Negated so that a NaN bound counts as a mismatch. Against an expected 15, a found 15.004
    // passes and 15.02 does not.
    for (std::size_t i = 0; i < 4; ++i)
        if (!(std::fabs(found.bounds[i] - expected.bounds[i]) <= 0.01)) return false;
    return true;
}

void ObjectSelection::prepare(bool edit_tool, bool may_modify, std::uint64_t version,
                              const Lister& list) {
    held_back = false;
    if (!edit_tool || !may_modify) {
        clear();
        return;
    }
    // The first call has no seen version and always runs the upkeep below.
    if (seen_version && *seen_version == version) return;
    cache.clear();
    gesture = {};
    // Taken out at once, so an expectation serves a single version change. A change with no move
    // pending ends in clear().
    std::optional<std::vector<EditableObject>> expected = std::exchange(moved, std::nullopt);
    std::optional<std::vector<EditableObject>> found;
    if (expected && page) {
        const std::shared_ptr<const Inventory> fresh = inventory(list, *page);
        if (fresh->has_value()) {
            const std::vector<EditableObject>& objects = **fresh;
            std::vector<bool> taken(objects.size(), false);
            std::vector<EditableObject> again;
            again.reserve(expected->size());
            bool ok = true;
            for (const EditableObject& want : *expected) {
                std::optional<std::size_t> match;
                std::size_t matches = 0;
                for (std::size_t i = 0; i < objects.size(); ++i) {
                    if (!same_object(objects[i], want)) continue;
                    ++matches;
                    match = i;
                }
                // Two candidates are a guess, and a guess could move the wrong object next.
                if (matches != 1 || taken[*match]) {
                    ok = false;
                    break;
                }
                // Two expected objects with equal properties must not both claim the same listed
                // one.
                taken[*match] = true;
                again.push_back(objects[*match]);
            }
            if (ok) found = std::move(again);
        }
    }
    if (found && !found->empty()) {
        selected = std::move(*found);
        gesture = {};
        held_press.reset();
    } else {
        clear();
    }
    seen_version = version;
}

void ObjectSelection::block_input(bool blocked) {
    input_blocked = blocked;
    if (!blocked) return;
    // A gesture begun before the block must not carry on after it; the selection itself stays.
    gesture = {};
    held_press.reset();
}

bool ObjectSelection::holds(const ObjectTarget& target) const {
    for (const EditableObject& o : selected)
        if (o.target == target) return true;
    return false;
}

}  // namespace quorvant_ui::tools::object_ui
