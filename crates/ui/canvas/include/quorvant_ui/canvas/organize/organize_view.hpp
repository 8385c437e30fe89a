#pragma once
// The organize view of a tab: the toolbar strip and below it the scrolling grid of page
// thumbnails with their checkboxes, buttons, insertion gaps, page menu and drags, the organize
// keys and the thumbnail size. It changes no document itself: edits go to the tab's pending
// edit, shell requests to its page action.

#include <cstddef>

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_ui::canvas {
class AreaHost;
struct DocView;
}  // namespace quorvant_ui::canvas

namespace quorvant_ui::canvas::organize {

// One frame of the organize view of tab `tab` in the rest of `ui`'s region. `takes_input` is
// false while a dialog, prompt or the palette is up.
void organize_view(AreaHost& host, std::size_t tab, DocView& v, quorvant_toolkit::Ui& ui,
                   const quorvant_engine::document::Document& doc, bool takes_input);

}  // namespace quorvant_ui::canvas::organize
