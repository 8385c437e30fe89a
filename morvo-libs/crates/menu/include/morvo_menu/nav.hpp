#pragma once
// What the in-window menu bar remembers between frames about its open menus: the open title,
// the selected row and drawn rows of each level, where each popup was, and the hold that keeps
// a submenu open while the pointer travels to it. Level 0 is a title's popup, level n + 1 a
// submenu opened from a row of level n. Out-of-range indices count as absent everywhere.

#include "morvo_keymap/command.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/painter.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quorvant_toolkit {
class Context;
class Ui;
struct Response;
}  // namespace quorvant_toolkit

namespace morvo_menu::bar::nav {

namespace tk = quorvant_toolkit;

struct Row {
    std::optional<morvo_keymap::CommandRef> command;  // none for a submenu row
    tk::Id id;
    tk::Rect rect;
    std::optional<char32_t> letter;
    bool selectable = false;
};

struct Hold {
    enum State : std::uint8_t { InRow = 0, Held = 1, None = 2 };
    tk::Id row;
    std::size_t index = 0;
    tk::Vec2 pointer;
    State state = None;
};

struct Anchor {
    float top = 0;
    float bottom = 0;
};

struct Nav {
    std::optional<std::size_t> open;
    std::optional<std::size_t> pending_first;
    std::optional<std::size_t> settle_level;
    std::vector<tk::Id> titles;
    std::vector<std::optional<std::size_t>> selected;
    std::vector<std::vector<Row>> rows;
    std::vector<tk::Id> menu_ids;
    std::vector<tk::Rect> rects;
    std::vector<float> heights;
    std::vector<std::optional<Anchor>> anchors;
    std::vector<Hold> holds;
    std::optional<float> below;
    std::size_t level = 0;
    bool underline = false;
    bool scroll = false;
    // The popup rectangles of the last frame (a copy taken when the record is loaded): the
    // hold tests the pointer's heading against where a submenu was.
    std::vector<tk::Rect> last_rects;

    std::optional<std::size_t> selection(std::size_t level) const;
    void select(std::size_t level, std::size_t row);

    // Moves the selection of `level` to the next (down) or previous selectable row, wrapping;
    // forgets deeper selections. Nothing changes when no row of the level is selectable.
    void step(std::size_t level, bool down);
    // Opens the submenu of row `row_id` at `level` and makes it the active level with its
    // first selectable row selected when it is drawn.
    void open_sub(tk::Context& ctx, std::size_t level, tk::Id row_id);
    // After a row is drawn: a moving pointer selects the row under it (a resting one never
    // steals the keyboard's selection); a keyboard step scrolls its row into view once.
    void after_row(tk::Ui& ui, std::size_t level, std::size_t row, bool is_selected,
                   const tk::Response& response, bool selectable);
    // Whether the submenu of this row must stay open although the pointer left the row. While
    // the pointer is over no other row of the level it stays; over a sibling it stays only
    // while no button was pressed, the pointer moved less than 0.3 s ago and it heads into the
    // triangle towards where the submenu was in the last frame.
    bool hold(tk::Context& ctx, tk::Vec2 pointer, std::size_t level, std::size_t row,
              tk::Id menu_id, tk::Id open_submenu, const tk::Response& response,
              bool over_sibling);
};

// The submenu id of a row, and the per-menu state a level's menu keeps.
tk::Id submenu_id(tk::Id row_id);
// The open submenu of a menu (null when none); a state not shown in the previous pass or this
// one counts as empty.
tk::Id open_submenu(tk::Context& ctx, tk::Id menu_id);
void open_submenu_state(tk::Context& ctx, tk::Id menu_id, tk::Id submenu);
void close_submenu_state(tk::Context& ctx, tk::Id menu_id);

// Whether `to` lies in the travel triangle from `from` to the near edge of `rect`, widened by
// 24 points above and below.
bool heading(tk::Rect rect, tk::Vec2 from, tk::Vec2 to);
// The pointer lies inside `rect` and the topmost layer under it is `layer`.
bool pointer_on(tk::Context& ctx, tk::LayerId layer, tk::Rect rect);
// A menu of the bar was open in this pass or one of the two before.
bool is_open(tk::Context& ctx);
void write_open_mark(tk::Context& ctx, bool open);

}  // namespace morvo_menu::bar::nav
