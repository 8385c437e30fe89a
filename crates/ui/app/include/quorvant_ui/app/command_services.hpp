#pragma once
// What the command handlers start in other parts of the window: pickers, dialogs that draw
// themselves, workers, the tools' own logic. Each member has a default that either does the
// whole job already or says plainly that the part is not available yet; tests install
// recording fakes.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_ui/services/file_purpose.hpp"
#include "quorvant_ui/state/workspace.hpp"

namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit

namespace quorvant_ui::app {

class QuorvantApp;
using DocId = quorvant_engine::doc_state::DocId;

// What the files of a file-dialog request are for (services/file_purpose.hpp).
using services::FilePurpose;
// A picked file: its name and its bytes.
using PickedFiles = std::vector<std::pair<std::string, quorvant_engine::doc_state::Bytes>>;
// The two bookmark commands.
enum class BookmarkAction : std::uint8_t { Add, FromStructure };

// The text selection of a view as user-space quadrilaterals on one page.
using services::SelectionQuads;

using Corner = std::pair<double, double>;

struct CommandServices {
    template <class... A>
    using Fn = std::function<void(QuorvantApp&, A...)>;

    // ---- edits: every edit a handler makes goes through this (default: apply_edit) ----
    std::function<bool(QuorvantApp&, quorvant_engine::edit::Edit)> apply_edit;

    // ---- opening, saving and closing ----
    Fn<> open_dialog;
    Fn<std::string> open_recent;
    Fn<std::size_t, bool /*save_as*/> save_then;
    Fn<std::size_t> request_close_tab;
    Fn<> close_all;
    Fn<std::optional<std::string_view> /*follow-up command*/> request_unlock;
    Fn<> pin_folder_dialog;
    // ---- creating, exporting and the workflows ----
    Fn<> create_blank;
    Fn<> create_from_images_dialog;
    Fn<> create_from_clipboard;
    Fn<FilePurpose> pick_files;
    Fn<std::string_view /*DOCX, PPTX, HTML, RTF*/> export_office_dialog;
    Fn<> reduce_file_size;
    Fn<> open_print;
    Fn<> open_remove_hidden;
    Fn<> open_extract_dialog;
    Fn<> replace_pages_dialog;
    Fn<std::optional<std::uint64_t>> insert_from_file_at;
    Fn<> import_data_dialog;
    Fn<bool /*comments*/> export_data_dialog;
    Fn<> merge_data_dialog;
    Fn<bool> set_active_page_gaps;
    // ---- the view and the workspace ----
    std::function<quorvant_core::Result<void, std::string>(QuorvantApp&, std::size_t tab)>
        fit_visible;
    Fn<> toggle_side_panel;
    Fn<state::Mode, bool /*show the mode's tools*/> switch_mode;
    Fn<> put_down_edit_text;
    std::function<bool(QuorvantApp&, std::optional<std::size_t>, quorvant_toolkit::Context&)>
        copy_selected_text;
    // The side panels' layout as text, after returning to the default layout when asked.
    std::function<quorvant_core::Result<std::string, std::string>(QuorvantApp&, bool reset)>
        side_panels_command;
    Fn<std::uint8_t /*0 system, 1 light, 2 dark*/> set_theme_preference;
    Fn<BookmarkAction> bookmark_action;
    // ---- comments and measuring ----
    Fn<std::string_view> measure_command;
    // The document's hide-comments flag, and setting it (true when it changed).
    std::function<bool(QuorvantApp&, DocId)> hides_comments;
    std::function<bool(QuorvantApp&, DocId, bool)> set_hide_comments;
    // The active view's text selection against its document's pages; empty without one.
    std::function<std::vector<SelectionQuads>(QuorvantApp&, std::size_t tab)> selection_quads;
    // ---- forms and signing ----
    Fn<> detect_fields;
    Fn<std::string, std::uint64_t /*widget*/> open_field_props;
    Fn<std::vector<std::vector<std::uint8_t>>> apply_trusted_certificates;
    // ---- editing, redaction, accessibility and recognition ----
    Fn<> add_image_dialog;
    Fn<> attach_file_dialog;
    Fn<> links_from_urls;
    Fn<> remove_all_links;
    // The redaction-marking edit for the selection (none when the part is not there yet).
    std::function<std::optional<quorvant_engine::edit::Edit>(
        QuorvantApp&, std::string author, const std::vector<SelectionQuads>&)>
        redaction_mark;
    Fn<> run_accessibility_check;
    Fn<> find_untagged_content;
    Fn<> autotag_form_fields;
    // Text recognition of picked files, writing searchable copies into a folder it asks for.
    Fn<PickedFiles> ocr_files;
    // The first picked file of a word-list request (name, bytes) for the search-and-redact
    // dialog's word list.
    Fn<std::string, quorvant_engine::doc_state::Bytes> use_word_list;
    // After a font file was registered for a page: lets the open line editor of that page take
    // the face (default: nothing more to do).
    Fn<std::uint64_t /*page*/, quorvant_engine::doc_state::Bytes> source_font_loaded;
    Fn<> start_alt_text;
    Fn<> show_accessibility_report;
    std::function<std::optional<std::array<Corner, 4>>(QuorvantApp&, DocId, std::uint64_t)>
        detect_camera_corners;
    // ---- the central area ----
    // The all-tools overview; the tool picked this frame.
    std::function<std::optional<std::string_view>(quorvant_toolkit::Ui&, QuorvantApp&)>
        all_tools;
    std::function<void(quorvant_toolkit::Ui&, QuorvantApp&)> home_screen;
    std::function<void(quorvant_toolkit::Ui&, QuorvantApp&)> combine_view;
    std::function<void(quorvant_toolkit::Ui&, QuorvantApp&, std::size_t left, std::size_t right)>
        compare_area;
    std::function<void(quorvant_toolkit::Ui&, QuorvantApp&, std::size_t tab)> document_area;
    Fn<> cancel_optimize;

    // ---- what is drawn around and over the central area ----
    // The dialog host: draws the open dialog and the prompts over the window (its stand-in
    // draws none and lets each modal state go at once, saying so in the toast).
    std::function<void(quorvant_toolkit::Ui&, QuorvantApp&)> dialog_host;
    // Whether the side panels (the Tools pane and the inspector) and the right rail with its
    // page number box are drawn. Until they are, a command that would only show, hide or
    // focus one of them says in the toast that it isn't available yet.
    bool side_panels_drawn = true;
    bool right_rail_drawn = true;

    // Out of line: making, copying and dropping the handlers is compiled once, not in every
    // source that holds the services.
    CommandServices();
    CommandServices(const CommandServices&);
    CommandServices(CommandServices&&) noexcept;
    CommandServices& operator=(const CommandServices&);
    CommandServices& operator=(CommandServices&&) noexcept;
    ~CommandServices();

    static CommandServices defaults();
    // Fills every empty member with its default.
    void fill_defaults();
};

}  // namespace quorvant_ui::app
