#pragma once
// The floating editor in which comments that carry text are typed before they are posted, and
// the submit key its field and the comment card's fields share.

#include <string_view>

#include "quorvant_toolkit/id.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::canvas {
struct Composer;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments

namespace quorvant_ui::tools::comments::composer {

inline constexpr float kWidth = 260;

// Whether the text field `field` has the keyboard and this pass's input holds a press of Enter
// without Alt and Shift that carries Ctrl (the command key here) or, with `enter_submits`, one
// without any modifier. Every matching press is removed from the input, so call it before the
// field is drawn: the field then does not also insert a line break.
bool submit_key(quorvant_toolkit::Context& ctx, quorvant_toolkit::Id field, bool enter_submits);

// The hint of a kind's empty field, also its accessible name (English; looked up when shown).
std::string_view hint(const canvas::Composer& c);
// Whether "Post" may be used: the text trimmed at both ends is not empty, or the comment's
// existing text is being edited.
bool can_post(const canvas::Composer& c);

// What the user did with the composer in one pass.
struct Outcome {
    bool cancel = false;
    bool post = false;
};
// The composer's contents for one pass, `title` the kind's title (English): the author and the
// title, the four-row text field on `c.text`, "Post" and "Cancel". Any Escape of the pass
// cancels; the submit key posts while "Post" may be used.
Outcome show(quorvant_toolkit::Ui& ui, const CommentPrefs& prefs, std::string_view title,
             canvas::Composer& c);

}  // namespace quorvant_ui::tools::comments::composer
