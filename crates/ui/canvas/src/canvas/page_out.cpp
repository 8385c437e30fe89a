/*
 * Gathers the requests, labels and flags raised on a page; the first field table request is kept,
 * and the whole counts as empty when none of the tested members is set.
 */
#include "quorvant_ui/canvas/page_out.hpp"

namespace quorvant_ui::canvas {

// Returns false when a request is already waiting, leaving that one unchanged.
bool PageOut::request_field_table(const FieldTableRequest& r) {
    if (field_table_request) return false;
    field_table_request = r;
    return true;
}

// A new member that must be acted on needs its own test here, or an output holding nothing else
// would pass as empty.
bool PageOut::is_empty() const {
    return !field_table_request && !canvas_action && !image_request && !notice &&
           !page_hover_label && !hover_label && field_request.is_none() && !clicked_link &&
           !copy_text && !field_placed && !stamp_placed && !show_field_props &&
           !page_boxes_request && !signature_missing && !initials_missing && !primary_down;
}

}  // namespace quorvant_ui::canvas
