#pragma once
// The comment tools' state of one tab, kept in its DocView: the drawing gesture in progress and
// the shapes drawn lately, which stay painted until the page's new image shows them. Moving,
// resizing and reshaping a comment are the view's `comment_grab`; the composer and the
// attachment request are the view's own slots.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quorvant_engine::edit {
struct Edit;
} // namespace quorvant_engine::edit

namespace quorvant_ui::tools::comments::state {

// A drawing in progress on one page: its points in user space, in the order they came.
struct Gesture {
    std::vector<std::array<double, 2>> points;
    std::uint64_t page = 0;
    std::uint8_t tool = 0; // CommentTool
};

// A shape drawn lately, painted until its page re-renders (at most kDrawnSeconds).
struct DrawnShape {
    std::vector<std::array<double, 2>> points;
    std::uint64_t page = 0;
    double time = 0; // the toolkit's input time when it was drawn, seconds
    bool submitted = false;
    std::uint8_t tool = 0;
};

inline constexpr double kDrawnSeconds = 20;
inline constexpr std::size_t kMaxDrawn = 16;

struct CommentView {
    std::optional<Gesture> gesture;
    std::vector<DrawnShape> drawn;
    // Set when a comment is placed through the composer or as an attachment: the shell goes
    // back to the Select tool after applying it unless the tool is pinned.
    bool return_to_select = false;

    // Records a drawn shape (ink, line, arrow, rectangle and oval only): drops the shapes
    // kDrawnSeconds old or older, then the oldest while kMaxDrawn remain.
    void settle(std::uint64_t page, std::uint8_t tool, std::vector<std::array<double, 2>> points,
                double now);
    // A new image of `page` arrived: its submitted shapes are in it now.
    void page_rendered(std::uint64_t page);
    // The shell applied `edit`: an added comment marks the shapes submitted, any other edit
    // drops them all.
    void edit_applied(const quorvant_engine::edit::Edit& edit);
    // Applying an edit failed: the shapes it was to add are not coming.
    void edit_failed();
    // The view's content was invalidated.
    void drop_all() { drawn.clear(); }
};

} // namespace quorvant_ui::tools::comments::state
