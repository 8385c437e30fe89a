#pragma once
// The dialogs that act on pages of the active document: Number pages, Rotate pages, Replace
// pages, Extract pages and Split document. Each draws into its draft in the application and
// records its requests in the frame's `Pending`; the host's `finish_dialog` carries them out.

#include "quorvant_ui/dialogs/dialog_parts.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_engine::session {
class Session;
}
namespace quorvant_ui::canvas {
struct DocView;
}
namespace quorvant_ui::workflows::files {
enum class SplitMode : std::uint8_t;
}

namespace quorvant_ui::dialogs {

// The drafts (dialogs/page_drafts.hpp).
struct ExtractDraft;
struct NumberDraft;
struct ReplaceDraft;
struct RotateDraft;

// What the host hands the page dialogs for one frame: the active tab's view (none: no active
// tab) and its document (none while it is gone), the session, and the application's drafts and
// the Split dialog's choices, which the bodies edit in place.
struct PageDialogFrame {
    canvas::DocView* view = nullptr;
    quorvant_engine::document::Document* doc = nullptr;
    quorvant_engine::session::Session& session;
    NumberDraft& number_draft;
    RotateDraft& rotate_draft;
    std::optional<ReplaceDraft>& replace_draft;
    ExtractDraft& extract_draft;
    workflows::files::SplitMode& split_mode;
    std::uint64_t& pages_per_file;
    double& max_megabytes;
};

// Each returns true when the host is to draw its shared footer below the body.
bool dialog_number_pages(quorvant_toolkit::Ui& ui, const PageDialogFrame& frame, Pending& pending);
bool dialog_rotate_pages(quorvant_toolkit::Ui& ui, const PageDialogFrame& frame, Pending& pending);
bool dialog_replace_pages(quorvant_toolkit::Ui& ui, const PageDialogFrame& frame, Pending& pending);
bool dialog_extract_pages(quorvant_toolkit::Ui& ui, const PageDialogFrame& frame, Pending& pending);
bool dialog_split(quorvant_toolkit::Ui& ui, const PageDialogFrame& frame, Pending& pending);

// The Number pages preview of `count` pages (at least 1) numbered from `start` in `style`, each
// label after `prefix`: "L1", "L1, L2" or "L1, L2 … Ln".
std::string number_preview(std::string_view prefix, std::uint8_t style, std::uint32_t start,
                           std::uint64_t count);

}  // namespace quorvant_ui::dialogs
