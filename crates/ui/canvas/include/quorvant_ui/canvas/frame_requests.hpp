#pragma once
// What page painting and input decided during a frame, carried out once after the page column in
// a fixed order: the frame's request record, the tab's request slots it takes, and the
// application operations it calls.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/canvas/page_out.hpp"
#include "quorvant_ui/canvas/request_slots.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/canvas/tool_views/form_view.hpp"
#include "quorvant_ui/canvas/tool_views/field_table_draft.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_forms {
struct Field;
}  // namespace quorvant_forms
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_ui::canvas {

struct DocView;
using selection::MarkupStyle;

struct RemoteLinkRequest {
    std::string file;  // the path as the link writes it
    quorvant_render::inspect::RemoteDestination dest;
    quorvant_engine::doc_state::DocId doc;
};

// The frame's requests, in the order they are carried out.
struct FrameRequests {
    std::optional<std::pair<std::uint64_t, std::uint64_t>> open_comment_request;  // page, comment
    std::optional<std::pair<std::string, std::uint64_t>> field_props_request;  // name, widget
    std::optional<std::string> duplicate_field_request;
    std::optional<ImageRequest> image_request;
    std::optional<std::string> notice;  // already translated
    bool signature_missing = false;
    bool initials_missing = false;
    bool page_boxes_request = false;
    std::optional<FieldTableRequest> field_table_request;
    std::uint64_t doc_revision = 0;
    // Why a click on a form widget did nothing (the view's form notice, taken by the area).
    std::optional<tools::forms_ui::FieldNotice> field_notice;
    bool copy_request = false;
    quorvant_toolkit::Vec2 quick_bar_anchor;
    std::optional<RemoteLinkRequest> remote_link;
    std::shared_ptr<const std::vector<quorvant_forms::Field>> fields;
};

// The name of a new field table: "Table{n}" with n the smallest number from 1 that no field
// named "Table" followed by digits uses (digits read up to the first other character; a run that
// doesn't fit 64 bits is ignored).
std::string next_field_table_name(const std::vector<quorvant_forms::Field>& fields);

// The application as the frame's requests reach it. Each operation whose owner isn't built yet
// does nothing by default (or reports that it isn't available), so the application fills in
// what exists and tests record the calls.
class FrameHost {
  public:
    virtual ~FrameHost() = default;

    virtual DocView* view(std::size_t tab) = 0;
    // The tab's engine document: its path (none when unsaved) and whether it is open at all.
    virtual bool document_found(std::size_t tab) = 0;
    virtual std::optional<std::string> document_path(std::size_t tab) = 0;
    virtual std::uint64_t page_count(std::size_t tab) = 0;
    // The index of the first attachment held by the comment (page, comment index).
    virtual std::optional<std::uint64_t> attachment_of_comment(std::size_t, std::uint64_t,
                                                               std::uint64_t) {
        return std::nullopt;
    }

    virtual void attach_file_comment(std::size_t, std::uint64_t, std::array<double, 2>) {}
    virtual void open_comment_props(std::size_t, std::uint64_t, std::uint64_t) {}
    virtual void make_comment_default(std::size_t, std::uint64_t, std::uint64_t) {}
    virtual void attachment_action(std::size_t, std::uint64_t, std::uint8_t) {}
    virtual void open_field_props(const std::string&, std::uint64_t) {}
    virtual void open_duplicate_field(const std::string&, std::uint64_t /*pages*/) {}
    virtual void open_link_props(std::size_t, std::uint64_t, std::optional<std::array<double, 4>>,
                                 std::optional<std::uint64_t>) {}
    // The active tool (kind, payload), the author and the highlight tool's style.
    virtual std::pair<std::uint8_t, std::uint8_t> active_tool() { return {0, 0}; }
    virtual std::string author() { return {}; }
    virtual std::optional<MarkupStyle> markup_style(std::uint8_t /*comment tool*/) {
        return std::nullopt;
    }
    // A redaction mark over the quadrilaterals in the current mark style; none while marks
    // aren't available.
    virtual std::shared_ptr<const quorvant_engine::edit::Edit> redaction_mark(
        std::uint64_t, const std::vector<std::array<double, 8>>&, const std::string&) {
        return nullptr;
    }
    virtual void image_action(std::size_t, const ImageRequest&) {}
    // Replaces the notice and restarts its timer (text already translated).
    virtual void set_notice(std::string) = 0;
    virtual std::string translate(std::string_view english) { return std::string(english); }
    virtual void open_signature_dialog(bool /*initials*/, const std::string& /*prefill*/) {}
    virtual void open_page_boxes() {}
    // A new table draft, replacing any other, for the Text Field Table window.
    virtual void open_field_table(tools::field_table_ui::FieldTableDraft) {}
    virtual bool execute(std::string_view id) = 0;
    virtual bool read_mode_or_full_screen() { return false; }
    virtual void quick_bar(quorvant_toolkit::Ui&, quorvant_toolkit::Vec2) {}
    // Whether a remote-link or web-address prompt waits for the user.
    virtual bool link_prompt_pending() { return false; }
    virtual void set_pending_remote_link(std::string /*path*/,
                                         quorvant_render::inspect::RemoteDestination,
                                         quorvant_engine::doc_state::DocId) {}
    virtual void open_resolved_remote_link(std::string /*path*/,
                                           quorvant_render::inspect::RemoteDestination) {}

    // What a pushed form button asks for. The print dialog; a web address a button opens,
    // judged by the link rules and asked of the user first; the document's layer choices
    // (whether any changed).
    virtual void open_print() {}
    virtual void request_button_url(const std::string& /*address*/) {}
    virtual bool set_layer_state(
        std::size_t /*tab*/,
        const std::vector<std::pair<quorvant_render::inspect::LayerOp, quorvant_render::inspect::ObjId>>&,
        bool /*preserve_radio_groups*/) {
        return false;
    }
    // Whether the document's live XFA form runs the button's click scripts itself. The layout
    // also gives such a button a standard action (print, reset, an address) for viewers
    // without the scripts; while the form's scripts run, the click is theirs.
    virtual bool form_runs_click(std::size_t /*tab*/, const std::string& /*name*/) {
        return false;
    }
    // A button's script on the document's script host, and the picker of a button's image.
    virtual void run_button_script(std::size_t /*tab*/, const std::string& name,
                                   const std::string& /*script*/);
    virtual void choose_field_image(std::size_t /*tab*/, const std::string& /*name*/);
};

// Carries the frame's requests out in their order; every tab slot read is emptied.
void apply_frame_requests(FrameHost& host, std::size_t tab, quorvant_toolkit::Ui* ui,
                          FrameRequests& requests);

}  // namespace quorvant_ui::canvas
