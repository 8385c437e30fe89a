#pragma once
// The bookmarks tree of the Inspector: one recursive row per outline item, children indented
// under their parent, and the context menu of a row. Rows never change the document: a click
// leaves a navigation request, a double-click, the rename field or the menu a bookmark action,
// both carried out by the pane host after the pane is drawn.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_ui/services/bookmark_action.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::panels::bookmarks {

// An item's 0-based indices from the top level down.
using Path = std::vector<std::uint64_t>;
using Rename = std::pair<Path, std::string>;
using Colour = std::array<double, 3>;

// The shared colour grid of the Colour submenu, given the item's current colour; the colour
// chosen in this frame, if any.
using SwatchGrid = std::function<std::optional<Colour>(quorvant_toolkit::Ui&, Colour current)>;

// What every row of one frame shares.
struct OutlineCtx {
    quorvant_toolkit::Id list;                  // the rows' identities derive from it
    std::optional<std::uint64_t> expand_to;     // rows store open exactly when depth < limit
    std::optional<side_panels::NavTarget>* navigate = nullptr;
    std::optional<services::BmAction>* bookmark = nullptr;
    std::optional<Rename>* rename = nullptr;    // the rename in progress
    const std::set<Path>* visible = nullptr;    // the rows shown while filtering
    std::uint64_t current_page = 0;
    bool can_edit = false;
    bool filtering = false;
    const SwatchGrid* swatch_grid = nullptr;    // none: the Colour submenu stays empty
};

// Draws the row of `item` at `path` and, when it is open, its children's rows. `siblings` is
// the number of items at the row's level. `info` is the document's inspection (page labels).
void outline_item(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                  const quorvant_render::inspect::DocInfo& info,
                  const quorvant_render::inspect::OutlineItem& item, const Path& path,
                  std::uint64_t siblings, OutlineCtx& ctx);

// What the rows outline_item draws for the whole outline show: each reached row's title, page
// and label, style, colour, children and open state, in order, with the list's identity, the
// filter and an expansion asked for. A still list under an equal key draws what it drew.
std::uint64_t outline_key(quorvant_toolkit::Context& c,
                          const quorvant_render::inspect::DocInfo& info, const OutlineCtx& ctx);

// ---- what a row is made of ----

// The identity of the row at `path` under the list `list`; its open state is kept under it.
quorvant_toolkit::Id row_id(quorvant_toolkit::Id list, const Path& path);

// The title's font: "semibold" for a bold item, else "medium" at the top level, else the
// regular family (empty); italic at any depth.
struct TitleStyle {
    std::string family;
    bool italic = false;
    friend bool operator==(const TitleStyle&, const TitleStyle&) = default;
};
TitleStyle title_style(const quorvant_render::inspect::OutlineItem& item, std::size_t depth);

// The title's colour: the item's colour in bytes (halves away from zero, clamped) made readable
// on the panel, else the primary text colour.
theme::Rgba title_colour(const quorvant_render::inspect::OutlineItem& item,
                         const theme::Tokens& tokens);

// A page label shortened to 72 points at size 11: its first 64 characters when they are the
// whole label and fit, else the longest prefix that fits with "…" after it ("…" alone at worst).
std::string short_label(quorvant_toolkit::Context& ctx, std::string_view label);

// Which moves the context menu offers for the row at `index` of `siblings` at `depth`.
struct MoveRules {
    bool move_up = false, move_down = false, indent = false, outdent = false;
    friend bool operator==(const MoveRules&, const MoveRules&) = default;
};
MoveRules move_rules(std::uint64_t index, std::uint64_t siblings, std::size_t depth);

// The context menu's entries for one row, drawn inside an open menu; a choice replaces what
// `bookmark` held. A Style or Colour choice wins over an entry of the same frame.
void context_menu(quorvant_toolkit::Ui& ui, std::optional<services::BmAction>& bookmark, const Path& path,
                  std::uint64_t current_page, const quorvant_render::inspect::OutlineItem& item,
                  std::uint64_t siblings, const SwatchGrid* swatch_grid);

}  // namespace quorvant_ui::panels::bookmarks
