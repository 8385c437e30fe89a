// Placing the armed custom stamp: a primary click on a page adds its picture centred there.

#include <memory>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

namespace quorvant_ui::canvas {

bool custom_stamp_input(PageCall& call) {
    if (!call.cx || !call.xf || !call.ui) return false;
    PaintCx& cx = *call.cx;
    const ColumnFrame& f = cx.frame;
    // The host's list entry, read in place: nothing of the stamp's bytes is copied until a click.
    const tools::stamps_ui::CustomStamp* stamp = f.custom_stamp;
    if (!stamp || !f.info) return false;
    call.set_cursor(quorvant_toolkit::CursorIcon::Crosshair);
    if (!call.facts || !call.facts->over_page || !cx.pointer_pos || !cx.response) return true;
    const bool clicked = cx.response->clicked() && call.ui->ctx().input().pointer.primary_clicked();
    if (!clicked) return true;
    const auto at = page_map::to_user(*call.xf, f.info->pages, call.xf->page_index, *cx.pointer_pos);
    if (!at) return true;
    auto edit = std::make_shared<const quorvant_engine::edit::Edit>(
        tools::stamps_ui::place_edit(*stamp, f.comment_author, call.xf->page_index, (*at)[0], (*at)[1]));
    cx.out.canvas_action = tools::comments::menu::CanvasAction{
        tools::comments::menu::CanvasAction::ApplyEdit{std::move(edit)}};
    cx.out.stamp_placed = true;
    return true;
}

}  // namespace quorvant_ui::canvas
