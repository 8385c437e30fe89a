#pragma once
// The home screen: the page the central area shows while no document tab is active. One column
// of five blocks: the hero card, the recommended tools, the pinned folders, the recent files
// and the privacy note. It keeps nothing between frames; its sections draw first and hand back
// what was clicked, which is carried out after their last row.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/card_lift.hpp"

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_engine::catalog {
struct ToolGroup;
}
namespace quorvant_ui::services {
class Documents;
class Notices;
class Jobs;
struct Workbench;
}

namespace quorvant_ui::home {

// The whole page, inside the central area's scroll area; the start-up notice, when there is
// one, shows at its foot. Main thread, once per frame.
void show(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
          folders_ui::PinnedFolders& folders, services::Workbench& bench);

// ---- cards and tiles ----

// The cards' lift is base's, shared with the other screens that draw cards.
using widgets::card_lift;
using widgets::Lift;
using widgets::lift_shape;

// The hero card's background: a fan of triangles from the centre of a rounded rectangle over
// `rect`, running from the accent wash at the left edge to the surface colour at 62.5 % of the
// width.
quorvant_toolkit::Mesh hero_mesh(const theme::Tokens& tokens, quorvant_toolkit::Rect rect);

inline constexpr std::array<std::string_view, 5> kRecommended{"organize", "comment", "form",
                                                               "edit", "protect"};
using GroupLookup = std::function<const quorvant_engine::catalog::ToolGroup*(std::string_view)>;
// The recommended groups the catalogue knows, in their order.
std::vector<const quorvant_engine::catalog::ToolGroup*> recommended(const GroupLookup& lookup);
// A tile's summary: the first three tools of the group's first section, translated, joined
// with " · "; empty for a group without sections.
std::string tile_summary(const quorvant_engine::catalog::ToolGroup& group);
// Where tiles of these widths go in a row `width` wide that wraps, 14 points apart both ways
// (offsets from the row's top-left corner, 104-point rows).
std::vector<quorvant_toolkit::Vec2> tile_offsets(std::span<const float> widths, float width);

// What the recommended-tools card was asked for in a frame.
struct ToolsClick {
    const quorvant_engine::catalog::ToolGroup* group = nullptr;  // a tool tile
    bool open_file = false;                                      // the "Open file" tile
};
ToolsClick tools_card(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                      const GroupLookup& lookup);

// ---- recent files ----

// "{n} pages  ·  {size}" of a recent entry.
std::string recent_details(const state::RecentFile& file);
struct RecentRequests {
    std::optional<std::string> open;    // the last row clicked
    std::optional<std::string> remove;  // the last remove button clicked
    bool clear = false;
};
RecentRequests recent_section(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                              const std::vector<state::RecentFile>& recent);
// Opens (or brings forward), then removes every entry of that exact path, then clears.
void apply(services::Workbench& bench, const RecentRequests& requests);

// ---- pinned folders ----

struct FolderState {
    const std::vector<std::string>& pinned;
    const std::vector<folders_ui::FolderListing>& listings;
    const std::vector<std::string>& expanded;
};
// How long ago a file changed ("just now"); empty when it cannot say.
using AgeText = std::function<std::string(const folders_ui::FileTime&)>;
struct FolderRequests {
    bool pin = false;
    std::optional<std::string> unpin;
    std::optional<std::string> toggle;
    std::optional<std::string> open;
};
FolderRequests folders_section(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                               const FolderState& state, const AgeText& age,
                               std::optional<std::string_view> home);
// Pins (through the folder dialog), unpins, toggles and opens, in that order.
void apply(services::Workbench& bench, folders_ui::PinnedFolders& folders,
           const FolderRequests& requests);

// ---- the pinned folders' steps (pinned.cpp) ----

// Asks for a folder to pin; the chosen one goes to pin_folder. The answer comes on a later
// frame, so `folders` must live as long as the application's dialog queue (the application
// owns both).
void pin_folder_dialog(folders_ui::PinnedFolders& folders, services::Workbench& bench);
// Pins a folder after the path check, with a toast either way.
void pin_folder(folders_ui::PinnedFolders& folders, services::Notices& notices,
                std::string_view path);
// Removes the folder from the pinned list, the listings and the expanded folders.
void unpin_folder(folders_ui::PinnedFolders& folders, std::string_view path);
// Collects a finished scan and starts the next one when it is due (`now` in input time).
void refresh_pinned(folders_ui::PinnedFolders& folders, services::Jobs& jobs, double now);
// Takes a finished scan's listings, dropping folders unpinned meanwhile.
void poll_pinned(folders_ui::PinnedFolders& folders);

}  // namespace quorvant_ui::home
