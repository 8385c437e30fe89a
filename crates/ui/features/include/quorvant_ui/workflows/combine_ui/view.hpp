#pragma once
// The Combine tab's page: its frame, toolbar, add menu, empty state, prompts and the controls
// its toolbar places.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"

namespace quorvant_toolkit {
class Ui;
struct Response;
} // namespace quorvant_toolkit

namespace quorvant_ui::workflows::combine_ui::files {
struct CombineFile;
} // namespace quorvant_ui::workflows::combine_ui::files

namespace quorvant_ui::theme {
struct Tokens;
} // namespace quorvant_ui::theme

namespace quorvant_ui::workflows::combine_ui::view {

// What the page is handed each frame (combine_ui/page_frame.hpp).
struct PageFrame;

// The grid's page-size controls in a right-to-left area: "Larger pages", the percentage (a
// click resets to 100 %), the slider and "Smaller pages". They only ask: a request goes into
// `zoom_to` (the last control to act wins) and the grid takes it. The slider's widget id goes
// into `zoom_slider` every frame.
void zoom_controls(quorvant_toolkit::Ui& ui, float z, std::optional<float>& zoom_to,
                   std::uint64_t& zoom_slider, const theme::Tokens& tokens);

// The Combine tab's page of one frame, in the region the tab fills. The only place where the
// staged list changes during a frame: the views describe what the user did and the page applies
// it once everything was drawn.
void page(PageFrame& frame, quorvant_toolkit::Ui& ui);

// The toolbar's square tool button: a 30-point icon button whose tooltip labels it, disabled
// when `enabled` is false, then showing `disabled_hover` on hover.
quorvant_toolkit::Response tool(quorvant_toolkit::Ui& ui, bool enabled, std::string_view icon,
                                std::string_view tooltip, std::string_view disabled_hover);

// The split "Add files…" button at the region's cursor: the left half asks for files, the
// right half opens the menu with the folder entries.
void add_menu(PageFrame& frame, quorvant_toolkit::Ui& ui);

// What the content area shows while nothing is staged; its icon takes the accent while files
// are dragged over the window.
void empty_state(PageFrame& frame, quorvant_toolkit::Ui& ui, const theme::Tokens& tokens,
                 bool files_hovered);

// The password prompt over the page while the tab's `unlock` is set.
void unlock_prompt(PageFrame& frame, quorvant_toolkit::Ui& ui);

// The modal that offers to combine without the unreadable files while `skip_prompt` is set.
void skip_prompt(PageFrame& frame, quorvant_toolkit::Ui& ui);

// The footer's totals: files (distinct sources), pages the good ranges take, and the size of
// each source once, joined by " · ". `ranges` holds one checked range per staged file.
using CheckedRange = quorvant_core::Result<std::pair<std::uint64_t, std::uint64_t>, std::string>;
std::string footer_text(const std::vector<files::CombineFile>& staged,
                        const std::vector<CheckedRange>& ranges);
// A byte count as the footer writes it: MB and KB with one decimal, bytes below 1,024.
std::string footer_size(std::uint64_t bytes);
// How many distinct sources have a problem or a range that does not check out.
std::size_t needing_attention(const std::vector<files::CombineFile>& staged,
                              const std::vector<CheckedRange>& ranges);

// The page-size request of one frame's page-size keys, or none when they ask nothing (both
// directions at once, or neither). `zero` wins.
std::optional<float> zoom_request(float z, bool larger, bool smaller, bool zero);

} // namespace quorvant_ui::workflows::combine_ui::view
