#pragma once
// The object selection of the "Edit text & images" tool: several page objects of one page
// (added items, paragraphs, image and form placements) selected together, moved by a drag or
// the arrow keys and deleted as one batch. This header holds only the state a tab keeps, so
// that the tool's view state can carry it without the engine's edit types; the gestures, the
// keys and the painting are in object_ui.hpp. Main thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_edit/objects.hpp"
#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::tools::object_ui {

using quorvant_edit::objects::EditableObject;
using quorvant_edit::objects::ObjectTarget;

// The objects of one page as the engine lists them, or the engine's error text.
using Inventory = quorvant_core::Result<std::vector<EditableObject>, std::string>;
// Lists one page's objects (the engine's editable_objects, or a test's fake).
using Lister = std::function<Inventory(std::uint64_t page)>;

// The most objects selected at once, and the most pages whose inventory is kept.
inline constexpr std::size_t kMaxSelected = 1000;
inline constexpr std::size_t kCachedPages = 8;

enum class GestureMode : std::uint8_t { None, Band, Drag };

// The press under way: where it began and where the pointer is now (screen points), its page,
// and for a band whether it adds to the selection.
struct Gesture {
    GestureMode mode = GestureMode::None;
    std::uint64_t page = 0;
    quorvant_toolkit::Vec2 start;
    quorvant_toolkit::Vec2 current;
    bool adding = false;
};

struct ObjectSelection {
    // The document version the selection was last brought up to date with.
    std::optional<std::uint64_t> seen_version;
    // The page the selected objects lie on.
    std::optional<std::uint64_t> page;
    Gesture gesture;
    // A modifier press held back while text is being edited: its page, until the release.
    std::optional<std::uint64_t> held_press;
    // Set in a frame in which a press is held back; the text editors then keep their text open
    // when they lose the keyboard. Cleared at the start of every frame.
    bool held_back = false;
    // The tab is not the one taking input (another tab, a dialog or a prompt holds it).
    bool input_blocked = false;
    // In the order they were selected.
    std::vector<EditableObject> selected;
    // The selection as it will be once the move waiting in the tab's edit slot lands.
    std::optional<std::vector<EditableObject>> moved;
    // Each listed page's inventory, shared: hit tests read it every frame without copying.
    std::map<std::uint64_t, std::shared_ptr<const Inventory>> cache;
    // The last primary press on a page (clock seconds, screen point): a press soon after and
    // near it completes a double click.
    std::optional<std::pair<double, quorvant_toolkit::Vec2>> last_press;

    // Empties the selection, its page and moved list, the gesture and the held-back press; the
    // seen version, the flags and the cache stay.
    void clear();
    // The page's inventory from the cache, or listed now and cached; a ninth page empties the
    // cache first. Never null.
    std::shared_ptr<const Inventory> inventory(const Lister& list, std::uint64_t page);
    // "Move object" or "Move objects" of the selected objects by (dx, dy) in page space; the
    // moved list becomes the selection shifted by it.
    quorvant_engine::edit::Edit move_by(std::uint64_t page, std::pair<double, double> offset);
    // The per-frame upkeep before the pages take input: the held-back flag cleared; under
    // another tool or without modify rights the selection cleared; after a document change
    // the cache emptied, the gesture reset and the moved objects found again in a fresh listing
    // (every one exactly once) or the selection cleared.
    void prepare(bool edit_tool, bool may_modify, std::uint64_t version, const Lister& list);
    // Sets or lifts the input-blocked flag; setting it resets the gesture and the held press.
    void block_input(bool blocked);
    // Whether an object of this target is selected.
    bool holds(const ObjectTarget& target) const;
};

// The re-finding rule: same kind byte, label and preview text, every bound within 0.01.
bool same_object(const EditableObject& found, const EditableObject& expected);

}  // namespace quorvant_ui::tools::object_ui
