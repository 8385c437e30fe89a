// The application's end of frame for the Combine tab's thumbnails: the tab's own state handed to
// the grid's step, with whether a document tab is in front.

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/combine_grid/frame.hpp"

namespace quorvant_ui::app {

void QuorvantApp::combine_thumbs_frame(quorvant_toolkit::Context& c) {
    const bool document_current = active && *active < docs.size();
    workflows::combine_grid::finish_thumbs(c, combine_files, combine_tab, combine_thumbs,
                                           document_current);
}

}  // namespace quorvant_ui::app
