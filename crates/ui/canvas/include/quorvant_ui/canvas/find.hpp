#pragma once
// The find state of a tab, its floating bar and the bar's status. The searching itself (rerun,
// refresh as text layers arrive, stepping, showing a match) is made of DocView operations,
// declared with the view and defined in find.cpp. GUI thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/geometry.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::canvas::find {

// One match: a glyph range of a page's text layer.
struct Match {
    std::uint64_t page = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

// A search of the held page texts running on a worker (find.cpp). Dropping the last handle
// cancels it.
struct SearchRun;
struct SearchHandle;

struct Find {
    std::string query;                   // the find field's text
    std::vector<Match> matches;          // sorted by (page, start)
    std::optional<std::size_t> current;  // index into matches
    // The page matches are chosen from (the first on or after it becomes current) and the
    // page of the match the view was last moved to. Both let go (absent, `moved` set) when
    // the user moves the view, so arriving pages no longer move it.
    std::optional<std::uint64_t> start_page;
    std::optional<std::uint64_t> shown_page;
    // The query of the last search; the bar searches again whenever `query` differs from it
    // byte for byte, so emptying it forces a new search.
    std::string searched;
    bool moved = false;
    bool focus = false;  // the find field takes keyboard focus on its next frame
    bool whole_words = false;
    bool case_sensitive = false;
    bool in_panel = false;  // the right panel's search pane shows it; the bar is not drawn
    // The search of `searched` still running on a worker, if one is; its matches join
    // `matches` as they come (DocView::take_in_search).
    std::shared_ptr<SearchHandle> running;

    // The user moved the view away from the search's place.
    void release_start() {
        start_page.reset();
        shown_page.reset();
        moved = true;
    }
};

// The pages of the held text the running search has not searched yet (0 without one).
std::uint64_t pages_pending(const Find& find);

// The bar's status text: empty for a blank query; "{c} of {n}{more}" with matches,
// "Searching… {s}/{p}" while pages remain, else "No matches". `searched` counts the pages
// whose text request finished (held or failed), `total` the document's pages.
std::string status_text(const Find& find, std::uint64_t searched, std::uint64_t total);

// What the bar asks for after it was drawn.
struct BarRequests {
    std::optional<bool> step;  // true: next, false: previous
    bool close = false;
};

// The bar's row: the search icon, the find field, the status, previous, next, the options
// menu and close. Edits the query and the options; changing an option empties `searched`.
void find_bar(quorvant_toolkit::Ui& ui, Find& find, BarRequests& out, std::uint64_t searched,
              std::uint64_t total);

// The frame's find step over the page column: when the view has a find that the right panel
// does not show, the bar in its floating frame at the top right of `column`, then a close
// request drops the find, else a changed query searches again, then a step request steps.
// `dark` chooses the frame's shadow.
void bar_step(quorvant_toolkit::Ui& ui, DocView& view, quorvant_toolkit::Rect column, bool dark);

// The identifier of the find field of a document's bar (tests, focus).
std::string_view field_salt();

}  // namespace quorvant_ui::canvas::find
