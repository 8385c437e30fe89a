#pragma once
// What one tab keeps for its comments between frames: the comment tools' hand-back to Select,
// the Comments pane's drafts, search, filters, collapsed pages and sort order, and the card's
// edit and reply drafts and requests.
// The selection itself is DocView::selected_comment and the cue to bring it into view is
// DocView::reply_request, shared with the page tools. Nothing here is saved.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::tools::comments::state {

enum class SortOrder : std::uint8_t { Page, Author, Date, Type, Colour };

// The comment whose text is being edited in its card, with the text as typed.
struct EditDraft {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    std::string text;
    friend bool operator==(const EditDraft&, const EditDraft&) = default;
};

struct CommentRequest {
    std::uint64_t page = 0;
    std::uint64_t index = 0;
    friend bool operator==(const CommentRequest&, const CommentRequest&) = default;
};

struct CommentView {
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
};

}  // namespace quorvant_ui::tools::comments::state
