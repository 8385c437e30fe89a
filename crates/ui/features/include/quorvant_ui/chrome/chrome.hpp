#pragma once
// The two bands at the top of the window: the tab strip (Home, the scrollable row of document
// tabs, Open, the shortcuts and theme buttons, the window's own buttons) and the mode bar (the
// in-window menu bar, the mode tabs, the search pill and the window-wide actions). Both are
// drawn by the frame once per frame on the main thread; they act through the services they are
// handed (the window's and the chrome's) after their own widgets are drawn.

#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_toolkit/id.hpp"
#include "quorvant_toolkit/response.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
class Chrome;
class Window;
}  // namespace quorvant_ui::services

namespace quorvant_ui::chrome {

// The index of the Combine-files tab, which is not in the window's tab list.
inline constexpr std::size_t kCombineIndex = std::numeric_limits<std::size_t>::max();

// One tab as the row hands it to `tab`.
struct TabSpec {
    std::optional<float> max_width;  // the strip's cap; none: the natural width
    quorvant_toolkit::Id id;         // follows the document, not its place in the row
    theme::Tokens tokens;
    std::string_view icon;
    std::string label;
    std::optional<std::string> path_hint;  // the hover text's second line
    std::size_t index = 0;
    float min_height = 30;
    bool modified = false;
    bool active = false;
    bool draggable = true;
};

struct TabResponse {
    quorvant_toolkit::Response response;
    std::string hover_text;
};

// The label shortened to at most 28 characters (Unicode scalar values): longer ones keep 27
// and end in "…".
std::string tab_name(std::string_view label);
// The width a tab would like: the shortened label on one line at 13 points, plus 64.
float tab_natural_width(quorvant_toolkit::Context& ctx, const theme::Tokens& tokens,
                        std::string_view label);
// The text a tab shows within a width cap: the shortened name whole when it fits in
// max(cap − 64, 0) points, else characters removed from its end until the rest with "…" fits,
// "…" alone when nothing does.
std::string tab_fitted(quorvant_toolkit::Context& ctx, std::string_view label,
                       std::optional<float> max_width);
// Draws one tab at the row's cursor; a click on its close control writes `spec.index` into
// `close_request` (never cleared here) and is not a click on the tab.
TabResponse tab(quorvant_toolkit::Ui& ui, const TabSpec& spec,
                std::optional<std::size_t>& close_request);

// How the strip shares its room between tabs.
struct WidthPlan {
    bool overflow = false;
    float room = 0;             // the scroll area's largest width
    std::optional<float> cap;   // applies to every tab; never below 180
};
WidthPlan plan_widths(std::span<const float> natural, float room, float gap);

// A scroll arrow of the strip: a 24-point icon button, dimmed and inert when not `enabled`.
bool arrow(quorvant_toolkit::Ui& ui, std::string_view icon, bool enabled,
           std::string_view tooltip);

// The tab strip in its 38-point band.
void tab_strip(quorvant_toolkit::Ui& ui, services::Window& window, services::Chrome& chrome,
               quorvant_toolkit::Rect band);
// The mode bar in its 48-point band; `separator` is the colour of the line after the menus.
void mode_bar(quorvant_toolkit::Ui& ui, services::Window& window, services::Chrome& chrome,
              quorvant_toolkit::Rect band, quorvant_toolkit::Color separator);
// The in-window menu bar's width in a mode bar of `available` points.
float menu_bar_width(float available);

}  // namespace quorvant_ui::chrome
