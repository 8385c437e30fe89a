#pragma once
// The vertical icon rail: a footer panel at its bottom, above it a scrolling column of square
// item buttons (highlight, focus outline, tinted icon, optional badge dot). Clicking an item asks
// to open its value, or to close it when it is the open one; Up and Down move keyboard focus
// between the enabled items. The rail keeps no state of its own beyond the toolkit's per-id
// memory: which item is selected follows the caller's open value every frame.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/response.hpp"

namespace quorvant_toolkit {
class Ui;
}

namespace morvo_ui::panes::rail {

// What the button shows of one item; the texts are borrowed for the call.
struct ItemFace {
    quorvant_toolkit::ImageSource icon;
    std::string_view label;  // the tooltip and accessible name
    bool badge = false;      // a small dot on the item
    std::optional<std::string_view> badge_text;  // the description while the dot is shown
    bool enabled = true;
};

// A value a rail can stand for: compared whole, and turned into the salt of its item's id.
template <class V>
concept RailValue = std::equality_comparable<V> && std::copyable<V> &&
                    std::default_initializable<V> && requires(const V& v) {
    static_cast<std::uint64_t>(v);
};

// One rail item over the value it opens. Owns its texts, so a list can be built once and
// shown over several frames.
template <RailValue V>
struct RailItem {
    quorvant_toolkit::ImageSource icon;
    std::string label;                      // tooltip and accessible name, translated
    std::optional<std::string> badge_text;  // the description for screen readers while dotted
    bool enabled = true;
    bool badge = false;  // the dot
    V value{};

    ItemFace face() const {
        ItemFace f{icon, label, badge, std::nullopt, enabled};
        if (badge_text) f.badge_text = std::string_view(*badge_text);
        return f;
    }
};

// What the rail asks of its caller this frame: open a value, or close the open one.
template <RailValue V>
struct RailRequest {
    enum class Kind : std::uint8_t { Open, Close };
    Kind kind = Kind::Open;
    V value{};

    static RailRequest open(V v) { return {Kind::Open, std::move(v)}; }
    static RailRequest close(V v) { return {Kind::Close, std::move(v)}; }
    friend bool operator==(const RailRequest&, const RailRequest&) = default;
};

template <RailValue V>
struct RailOutput {
    std::optional<RailRequest<V>> request;  // at most one per frame
    std::optional<V> focused;               // the item holding keyboard focus after the frame
};

struct RailColors {
    quorvant_toolkit::Color active_icon_color;  // icon of a highlighted item
    quorvant_toolkit::Color icon_color;         // icon otherwise
    quorvant_toolkit::Color accent;             // focus outline and dot
    quorvant_toolkit::Color highlight;          // background of a highlighted item
};

// The footer's contents: drawn first in every frame, into a panel as wide as the rail at its
// bottom edge. The panel is as tall as what the footer used in the last frame; a footer may
// also place its widgets upwards from the panel's bottom edge, and the rail keeps the items
// column above whatever it used.
using RailFooter = std::function<void(quorvant_toolkit::Ui&)>;

namespace detail {
struct Entry {
    ItemFace face;
    quorvant_toolkit::Id id;
};
struct Shown {
    std::optional<std::size_t> activated;  // index into the entries
    std::optional<std::size_t> focused;
};
}  // namespace detail

struct Rail {
    float item_size = 32;        // side of the square button, points
    bool badge_at_left = false;  // the dot 6 points inside the left edge instead of the right
    float item_gap = 4;          // between items, points

    // Claims an `item_size` square and draws the item's button there, disabled and faded when
    // the item is not enabled. Highlighted when selected or hovered while enabled; the dot is
    // never shown on the selected item.
    quorvant_toolkit::Response item_button(quorvant_toolkit::Ui& ui, const RailColors& colors,
                                           const ItemFace& item, quorvant_toolkit::Id id,
                                           bool selected) const;

    // The id of the item that stands for `value` in the rail `rail_id`.
    template <RailValue V>
    static quorvant_toolkit::Id item_id(quorvant_toolkit::Id rail_id, const V& value) {
        return rail_id.with("rail-item").with(static_cast<std::uint64_t>(value));
    }
    // The footer panel's id in the rail `rail_id`.
    static quorvant_toolkit::Id footer_id(quorvant_toolkit::Id rail_id);

    // Draws the rail over the whole of `ui`'s region: the footer, then `items` in order (an
    // item whose value repeats an earlier one is left out), the one standing for `open`
    // selected. Main thread, once per frame and rail id.
    template <RailValue V>
    RailOutput<V> show(quorvant_toolkit::Ui& ui, const RailColors& colors,
                       quorvant_toolkit::Id rail_id, std::span<const RailItem<V>> items,
                       const std::optional<V>& open, const RailFooter& footer) const {
        std::vector<detail::Entry> entries;
        entries.reserve(items.size());
        for (const RailItem<V>& item : items) entries.push_back({item.face(), item_id(rail_id, item.value)});
        std::optional<quorvant_toolkit::Id> open_id;
        if (open) open_id = item_id(rail_id, *open);
        const detail::Shown shown = show_entries(ui, colors, rail_id, entries, open_id, footer);
        RailOutput<V> out;
        if (shown.activated) {
            const std::size_t i = *shown.activated;
            out.request = entries[i].id == open_id ? RailRequest<V>::close(items[i].value)
                                                   : RailRequest<V>::open(items[i].value);
        }
        if (shown.focused) out.focused = items[*shown.focused].value;
        return out;
    }

    // The list logic under `show`, over item ids instead of values.
    detail::Shown show_entries(quorvant_toolkit::Ui& ui, const RailColors& colors,
                               quorvant_toolkit::Id rail_id, std::span<const detail::Entry> entries,
                               std::optional<quorvant_toolkit::Id> open_id,
                               const RailFooter& footer) const;
};

}  // namespace morvo_ui::panes::rail
