#pragma once
// The page painting the document area installs: its page drawing seam served by draw_pages.

#include "quorvant_ui/canvas/document_area.hpp"

namespace quorvant_ui::canvas {

// Builds the frame's ColumnFrame from the area's column context and scroll distances, lists
// the pages within 400 points of the viewport, runs draw_pages and hands back its wants and
// visible pages. `info` (optional, may be null) gives the pages' sizes for the tile arithmetic;
// without it they are taken back from the layout.
PagesOut paint_column(quorvant_toolkit::Ui& ui, PageViewport& port, DocView& view,
                      const ColumnContext& cx, const ScrollFrame& sf, const DocInfo* info);

// A PagePainter over paint_column without the inspection.
const PagePainter& column_painter();

// The calling thread's processor time spent in draw_pages by paint_column so far, in
// nanoseconds (the scroll benchmark reads it around each frame).
std::uint64_t draw_pages_thread_ns();

}  // namespace quorvant_ui::canvas
