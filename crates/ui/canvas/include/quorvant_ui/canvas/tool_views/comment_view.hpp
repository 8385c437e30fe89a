#pragma once
// What one tab keeps for its comments between frames: the drawing gesture in progress and the
// shapes drawn lately (painted until the page's new image shows them), the hand-back to Select
// after a placed comment, and the Comments pane's drafts, search, filters, collapsed pages and
// sort order with the card's edit and reply drafts and requests. Moving, resizing and reshaping
// a comment are the view's `comment_grab`; the composer and the attachment request, the
// selection (DocView::selected_comment) and the cue to bring it into view
// (DocView::reply_request) are the view's own slots. Nothing here is saved.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_ui/canvas/comment_identity.hpp"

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

enum class SortOrder : std::uint8_t { Page, Author, Date, Type, Colour };

// The comment whose text is being edited in its card, with the text as typed.
struct EditDraft {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::string text;
    // What finds the comment again when the text is saved (its index may have shifted).
    canvas::CommentIdentity identity;
    friend bool operator==(const EditDraft&, const EditDraft&) = default;
};

struct CommentRequest {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    friend bool operator==(const CommentRequest&, const CommentRequest&) = default;
};

struct CommentView {
    std::optional<Gesture> gesture;
    std::vector<DrawnShape> drawn;
    // A comment placed through the composer or as a file attachment waits for its edit: once
    // the shell has applied it, the tool goes back to Select unless "Keep tool selected" is on.
    bool return_to_select = false;

    // The "Add a comment" field.
    std::string new_comment_draft;
    // Values of the five filter groups that are hidden; empty lists hide nothing.
    std::vector<std::string> hidden_kinds;
    std::vector<std::string> hidden_authors;
    std::vector<std::string> hidden_statuses;
    std::vector<std::string> hidden_colours;
    std::vector<std::string> hidden_checkmarks;
    std::vector<std::uint64_t> collapsed_pages;
    // None while the search field is closed.
    std::optional<std::string> search;
    bool search_focus = false;  // the search field takes the keyboard once
    std::optional<EditDraft> edit_draft;
    // The card editor's focus: 0 take it, 1 give it up, 2 settled.
    std::uint8_t editor_focus = 2;
    SortOrder sort = SortOrder::Page;
    // The selected card's reply box, one per tab.
    std::string reply_draft;
    // "Properties…" of a card, taken by the side-panel host after the pane is drawn.
    std::optional<CommentRequest> props_request;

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
