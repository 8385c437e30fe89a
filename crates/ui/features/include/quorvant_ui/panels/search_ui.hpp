#pragma once
// The Inspector's Search kind: the question, the search field, the two options, the summary
// with the number of matches and the progress, and the results grouped by page with a snippet
// each. The search itself is the tab's view's: the pane edits its find state and shows it.

#include <cstdint>
#include <string>
#include <string_view>

#include "quorvant_ui/canvas/find.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_render::text {
class PageText;
}  // namespace quorvant_render::text

namespace quorvant_ui::panels::search_ui {

// The most result rows listed; the summary still counts every match.
inline constexpr std::size_t kMaxRows = 2000;

// Draws the pane over the view's find state; a blank pane without one. `page_count` is the
// document's number of pages.
void panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, canvas::DocView& view,
           std::uint64_t page_count);

// The summary line: empty for a blank query; the count ("1 instance", "{n} instances") once
// `searched` reaches `pages`, with the progress after it while pages remain, or the progress
// alone while nothing matched yet.
std::string summary(const canvas::find::Find& find, std::uint64_t searched, std::uint64_t pages);

// Every run of white space as one space, and none at either end.
std::string fold_spaces(std::string_view text);

// The three pieces of a result's snippet: up to 36 glyphs before the hit, the hit, and up to 36
// after, each with its white space folded. Ranges past the page text are cut to it and a
// reversed range is empty.
struct Snippet {
    std::string before, hit, after;
    friend bool operator==(const Snippet&, const Snippet&) = default;
};
Snippet snippet(const quorvant_render::text::PageText& text, const canvas::find::Match& match);

}  // namespace quorvant_ui::panels::search_ui
