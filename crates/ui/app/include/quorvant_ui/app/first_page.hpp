#pragma once
// The picture a window's first frame asks for of the page it opens on, guessed before the
// window exists, so that the open can start drawing it.

#include "quorvant_render/render_request.hpp"

#include <optional>

namespace quorvant_render::inspect {
struct DocInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_ui::app {

// The window a launch starts with: its inner size in points, the pixels per point of its
// screen, and whether the tab strip takes the title bar's place.
struct FirstWindow {
    float width = 0, height = 0;
    float pixels_per_point = 1;
    bool tab_strip_in_title_bar = false;
};

// What the file holds that opens a panel beside it.
struct FirstContent {
    bool has_bookmarks = false;
    bool has_comments = false;
};

// The page a new tab opens the file on, at the view the file asks for (its layout, zoom,
// opening page and panel, read from `store` when given), in the page column of `window` with
// the panels a new window opens beside a document (the comments' or the bookmarks' for what
// `content` says the file has); none when it would be drawn in tiles. A guess: stored
// preferences, panel widths and a saved view of the file may lay the page out otherwise, and
// the window then shows this picture scaled until its own comes.
std::optional<quorvant_render::raster::RenderRequest> guess_first_page(
    const quorvant_render::inspect::DocInfo& pages, const quorvant_cos::document::Document* store,
    FirstContent content, const FirstWindow& window);

}  // namespace quorvant_ui::app
