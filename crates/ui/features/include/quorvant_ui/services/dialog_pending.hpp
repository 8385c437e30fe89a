#pragma once
// What a dialog body asks the host to do after the frame: the requests of one frame's body and
// footer, which the host carries out in a fixed order once the window is drawn, and the answer
// of a panel a dialog hosts. A body records them here and never changes a document while it
// draws; a tool's dialog body is handed them like every other. They keep the dialogs' namespace,
// by which every body and the host name them (and forward-declare them); the host's own calls
// are the composition layer's, in app/dialog_host.hpp.

#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_ui::dialogs {

// How the Split dialog divides the document: by page count, by size, or at the bookmarks.
struct SplitPlan {
    // 0 pages per file, 1 megabytes per file, 2 top-level bookmarks, 3 before each of `at`
    std::uint8_t mode = 0;
    std::uint64_t pages_per_file = 1;
    double megabytes = 2.0;
    std::vector<std::uint64_t> at;  // zero-based pages that start a part

    // `megabytes` in bytes, truncated toward zero; negative gives 0, too large saturates.
    std::uint64_t max_bytes() const;
    friend bool operator==(const SplitPlan&, const SplitPlan&) = default;
};

// The requests of one frame's body and footer, in the order `finish_dialog` looks at them.
// Created empty each frame; nothing in it outlives the frame.
struct Pending {
    std::optional<bool> recover;  // yes: reopen the offered recoveries; no: discard them
    bool replace_pages = false;
    bool print = false;
    bool revert = false;
    bool overwrite = false;
    bool overwrite_other = false;
    bool replace_values = false;
    bool summarize = false;
    bool optimize = false;
    std::optional<quorvant_engine::edit::Edit> field_edit;
    bool extract = false;
    std::optional<quorvant_engine::edit::Edit> link_edit;
    bool rotate = false;
    bool pick_files = false;
    std::optional<state::Dialog> finish;  // which redaction finish to run
    bool bulk_field_props = false;
    bool field_props = false;
    bool comment_props = false;
    bool export_ = false;
    bool marks = false;
    bool page_boxes = false;
    bool protect = false;
    bool number_pages = false;
    std::optional<quorvant_engine::edit::Edit> number_edit;
    std::optional<SplitPlan> split;
    std::optional<SplitPlan> split_preview;  // enables the footer's "Split"; never applied
    bool ok = false;
    std::optional<std::string> command;  // a registry command id
    bool close = false;
    std::optional<std::uint64_t> open_revision;
    std::optional<state::Dialog> next_dialog;
    bool alt_text = false;
    bool create_stamp = false;
    bool create_images = false;
    bool recognize = false;
    bool compare = false;
    bool check_accessibility = false;
};

// What a panel hosted by a dialog did in this frame: it had no draft to show, it was shown with
// neither of its buttons pressed, or its OK or its Cancel was pressed.
enum class PanelAnswer : std::uint8_t { NoDraft, Shown, Ok, Cancel };

}  // namespace quorvant_ui::dialogs
