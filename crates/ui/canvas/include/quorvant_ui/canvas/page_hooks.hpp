#pragma once
// The parts of the page pass that later subsystems fill in: the page tool input, the stamp
// move preview, the text selection, the page overlays, the context menu, the editing
// backgrounds and the calculation-order listing. Every default does nothing, so the column
// paints pages alone until those arrive.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"

namespace quorvant_ui::canvas {

// What the page tool input reports for one page.
struct ToolInputFlags {
    bool input_taken = false;      // a tool used this frame's press or click on the page
    bool field_hovered = false;    // a form field answered the pointer
    bool area_drag_shown = false;  // an area being marked must be drawn
};

// A shape waiting for a reserved place in the draw order (the text-editing background under
// the paragraph editor).
struct ReservedShape {
    quorvant_toolkit::Painter painter;
    quorvant_toolkit::ShapeSlot slot;
    quorvant_toolkit::Mesh shape;
};

// The calculation-order listing as the hint box needs it.
struct CalcOrderListing {
    bool links_on_page = false;                          // the panel's "Links on page" switch
    std::optional<std::string> focus;                    // panel focus, else hovered, else tool
    std::uint64_t changes = 0;                           // change counter it was built for
    std::vector<std::pair<std::string, std::string>> pairs;  // (field read, field reading it)
};

class PageHooks {
  public:
    virtual ~PageHooks() = default;

    virtual ToolInputFlags page_tool_input(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                                           const xform::PageXform&) {
        return {};
    }
    virtual void stamp_preview(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                               const xform::PageXform&) {}
    // The selection's painting (whole-document highlight, rectangles, area outline).
    virtual void paint_selection(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                                 const xform::PageXform&) {}
    // The selection's pointer input; returns whether the pointer is over a link of the page.
    virtual void selection_input(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                                 const xform::PageXform&, bool /*field_hovered*/) {}
    virtual void page_overlays(quorvant_toolkit::Ui&, DocView&, PaintCx&, const xform::PageXform&,
                               bool /*input_taken*/, bool /*area_drag_shown*/) {}
    // A press on the page clears the selection's whole-document mark.
    virtual void page_pressed(DocView&, std::uint32_t /*page*/) {}

    // Text-editing background: a texture of the page without the text being edited. When the
    // in-place editor is open on this page, `reserve` is called with a reserved slot and the
    // prepared shape instead of painting.
    struct TextBackground {
        quorvant_toolkit::TextureId texture;
        bool editor_open_here = false;  // the paragraph editor is open for that paragraph
        bool layout_valid = false;      // its kept text layout still fits the page
        bool entry_here = false;        // the add-text entry it was made for is on this page
    };
    virtual std::optional<TextBackground> text_background(DocView&, std::uint32_t /*page*/) {
        return std::nullopt;
    }
    virtual void reserve_text_background(DocView&, ReservedShape) {}
    // Paints the kept text layout over the background (after it was painted).
    virtual void paint_kept_text(quorvant_toolkit::Ui&, DocView&, const xform::PageXform&) {}

    // Moving background: the page without the item being moved, and the item's image on its
    // new screen rectangle. Paints both and returns true, or returns false for nothing.
    virtual bool paint_move_background(quorvant_toolkit::Ui&, DocView&, PaintCx&,
                                       const xform::PageXform&) {
        return false;
    }

    // The calculation-order view: the hovered field is handed over each frame; the listing is
    // absent when there is none.
    virtual void set_calc_hovered(DocView&, std::optional<std::string>) {}
    virtual std::optional<CalcOrderListing> calc_order(DocView&, const ColumnFrame&) {
        return std::nullopt;
    }
    // Field names joined for the hint ("A, B and C").
    virtual std::string calc_names(const std::vector<std::string>& names);

    // The page context menu's contents (opened by draw_pages on a secondary click).
    virtual void page_context_menu(quorvant_toolkit::Ui&, DocView&, PaintCx&) {}
};

}  // namespace quorvant_ui::canvas
