#pragma once
// The command handlers, one family per file. Each takes an enabled registry id with the run's
// target pages and answers none when the id is not one of its family; otherwise whether the
// command was handled (true except where a family says otherwise).

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quorvant_ui/app/quorvant_app.hpp"

namespace quorvant_ui::app::handlers {

using Pages = std::vector<std::uint64_t>;
using Handler = std::optional<bool> (*)(QuorvantApp&, std::string_view, const Pages&);

std::optional<bool> file(QuorvantApp& app, std::string_view id, const Pages& pages);
std::optional<bool> view(QuorvantApp& app, std::string_view id, const Pages& pages);
std::optional<bool> page(QuorvantApp& app, std::string_view id, const Pages& pages);
std::optional<bool> comment(QuorvantApp& app, std::string_view id, const Pages& pages);
// Makes the comment tool active and remembers it in its group's slot; the markup tools mark a
// text selection up at once.
void choose_comment_tool(QuorvantApp& app, tools::comments::CommentTool tool);
std::optional<bool> form(QuorvantApp& app, std::string_view id, const Pages& pages);
std::optional<bool> edit_tools(QuorvantApp& app, std::string_view id, const Pages& pages);

// A detected corner of a photographed page (PDF page space) in the page's displayed space.
std::pair<float, float> camera_corner(const quorvant_render::inspect::PageInfo& page,
                                      std::pair<double, double> pdf);
// The page box's four corners (top left, top right, bottom right, bottom left as the page is
// shown) in the page's displayed space: where the handles stand until corners are found.
std::array<std::pair<float, float>, 4> camera_page_corners(
    const quorvant_render::inspect::PageInfo& page);

// Every family in turn; false when none takes the id.
bool run(QuorvantApp& app, std::string_view id, const Pages& pages);

// ---- shared by the families ----
// The active tab's view and its session document; null without them.
canvas::DocView* active_view(QuorvantApp& app);
const quorvant_engine::document::Document* active_document(QuorvantApp& app);
// An edit through the command services' entry.
bool apply(QuorvantApp& app, quorvant_engine::edit::Edit edit);
// Opens a dialog kind (replacing the one open).
void open_dialog_kind(QuorvantApp& app, DialogKind kind, std::uint8_t argument = 0);
// The tools pane with one tool section.
void show_tool_section(QuorvantApp& app, std::string_view section);

}  // namespace quorvant_ui::app::handlers
