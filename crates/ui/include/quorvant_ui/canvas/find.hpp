#pragma once
// The find state of a tab. Views hold it and ⌘F creates it; searching comes later.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::canvas::find {

// One match: a glyph range of a page's text layer.
struct Match {
    std::uint64_t page = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Match&, const Match&) = default;
};

struct Find {
    std::string query;
    std::vector<Match> matches;           // in page order
    std::optional<std::size_t> current;  // index into matches
    // Where the search started and the page last shown for a match; released (absent) when
    // the user moves the view, so the next search starts from where the user is.
    std::optional<std::uint64_t> start_page;
    std::optional<std::uint64_t> shown_page;
    bool moved = false;
    bool focus_field = false;  // the find field asks for keyboard focus on its next frame
    // A step through the matches asked for by the keyboard (true: next), taken by the find
    // logic on its next frame.
    std::optional<bool> step_request;

    // The user moved the view away from the search's place.
    void release_start() {
        start_page.reset();
        shown_page.reset();
        moved = true;
    }
};

}  // namespace quorvant_ui::canvas::find
