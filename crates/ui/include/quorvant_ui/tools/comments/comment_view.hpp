#pragma once
// The comment tools' state of one tab, kept in its DocView. Nothing of it is saved.

namespace quorvant_ui::tools::comments::state {

struct CommentView {
    // A comment placed through the composer or as a file attachment waits for its edit: once
    // the shell has applied it, the tool goes back to Select unless "Keep tool selected" is on.
    bool return_to_select = false;
};

}  // namespace quorvant_ui::tools::comments::state
