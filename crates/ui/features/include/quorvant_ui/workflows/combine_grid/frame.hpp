#pragma once
// The end of every frame for the Combine tab's thumbnails: which pages the tab shows at all, and
// whether its page preview stays open, handed to the thumbnail cache.

#include <vector>

namespace quorvant_toolkit {
class Context;
}  // namespace quorvant_toolkit

namespace quorvant_ui::workflows::combine_ui {
struct CombineTab;
}  // namespace quorvant_ui::workflows::combine_ui

namespace quorvant_ui::workflows::combine_ui::files {
struct CombineFile;
}  // namespace quorvant_ui::workflows::combine_ui::files

namespace quorvant_ui::workflows::combine_grid {

namespace thumbs {
class Thumbs;
}  // namespace thumbs

// Hands `cache` the pages the tab's checked files and open page lists show, and the preview's
// page while the tab is current; `document_current` (a document tab in front) closes the
// preview, so its image goes in this same frame.
void finish_thumbs(quorvant_toolkit::Context& ctx, std::vector<combine_ui::files::CombineFile>& files,
                   combine_ui::CombineTab& tab, thumbs::Thumbs& cache, bool document_current);

}  // namespace quorvant_ui::workflows::combine_grid
