#pragma once
// The application: one value for the whole run, owned by the window shell and driven by it on
// the main thread (raw input, logic, ui, save). It owns the engine session, one view per tab,
// the workspace choices, the preferences, and the inboxes and channels through which workers
// report; `logic` drains them once per frame without blocking and `ui` draws the window.

#include "quorvant_core/guarded.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_engine/actions.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/editing/editing.hpp"
#include "quorvant_ui/app/bookmark_action.hpp"
#include "quorvant_ui/app/command_services.hpp"
#include "quorvant_ui/app/doc_jobs.hpp"
#include "quorvant_ui/app/file_jobs.hpp"
#include "quorvant_ui/app/intake.hpp"
#include "quorvant_ui/app/opening.hpp"
#include "quorvant_ui/app/seams.hpp"
#include "quorvant_ui/app/shell_app.hpp"
#include "quorvant_ui/app/text_copy.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/scroll_speed.hpp"
#include "quorvant_ui/control/host.hpp"
#include "quorvant_ui/dialogs/marks_ui.hpp"
#include "quorvant_ui/dialogs/palette.hpp"
#include "quorvant_ui/dialogs/pageboxes.hpp"
#include "quorvant_ui/dialogs/protect.hpp"
#include "quorvant_ui/dialogs/standards_ui.hpp"
#include "quorvant_ui/home/folders_ui.hpp"
#include "quorvant_ui/panels/panel_services.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/persist/window_state.hpp"
#include "quorvant_ui/platform/motion.hpp"
#include "quorvant_ui/platform/system_fonts.hpp"
#include "quorvant_ui/platform/ui_scale.hpp"
#include "quorvant_toolkit/event.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/state/theme_choice.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/stamps_state.hpp"
#include "quorvant_ui/canvas/tool_views/link_draft.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/parts.hpp"
#include "quorvant_ui/workflows/combine_ui/state.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"
#include "quorvant_ui/workflows/export_progress.hpp"
#include "quorvant_ui/workflows/export_screen.hpp"
#include "quorvant_ui/workflows/files.hpp"
#include "quorvant_ui/workflows/preferences_state.hpp"
#include "quorvant_ui/workflows/print_ui/tasks.hpp"

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvant_ui::workflows::actions_ui {
struct RunProgress;
}  // namespace quorvant_ui::workflows::actions_ui
namespace quorvant_ui::workflows::export_ui {
struct ExportSettings;
}  // namespace quorvant_ui::workflows::export_ui
namespace quorvant_ui::workflows::optimize_ui {
struct Optimizer;
struct OptimizedCopy;
struct AuditCache;
}  // namespace quorvant_ui::workflows::optimize_ui
namespace morvo_update::updater {
class Updater;
}  // namespace morvo_update::updater
namespace quorvant_optimize {
struct OptimizeOptions;
}  // namespace quorvant_optimize
namespace quorvant_ui::workflows::ocr_ui {
struct OcrState;
}  // namespace quorvant_ui::workflows::ocr_ui
namespace quorvant_engine::ocr {
struct OcrSettings;
}  // namespace quorvant_engine::ocr
namespace quorvant_redact::sanitize {
enum class Hidden : std::uint8_t;
}  // namespace quorvant_redact::sanitize
namespace quorvant_ui::tools::sign_ui::panel {
struct CertViewer;
}
namespace quorvant_sign::x509 {
struct Certificate;
}
namespace quorvant_ui::tools::sign_ui {
struct SignDraft;
struct NewIdDraft;
struct SignJob;
struct DialogWork;
}  // namespace quorvant_ui::tools::sign_ui

namespace quorvant_ui::canvas::cache {
class ToolkitTextures;
}
namespace quorvant_ui::dialogs {
struct Services;
struct SplitPlan;
}
namespace quorvant_ui::workflows::a11y_ui {
struct Records;
}  // namespace quorvant_ui::workflows::a11y_ui
namespace quorvant_ui::dialogs::word_count_ui {
struct Draft;
}  // namespace quorvant_ui::dialogs::word_count_ui
namespace quorvant_ui::dialogs::comment_props {
struct PropsDraft;
}
namespace quorvant_annot::info {
struct Props;
}
namespace quorvant_ui::app::prefs {
struct Seams;
struct Kept;
}

namespace quorvant_toolkit {
class Context;
class Ui;
class Store;
struct RawInput;
struct Visuals;
}  // namespace quorvant_toolkit

namespace quorvant_ui::services {
struct Workbench;
class Preferences;
}

namespace quorvant_ui::app {

class SessionDocuments;
class TextCopyJob;
class ImageCopy;
struct CopiedImage;

using Theme = state::Theme;
using AnimationEffects = platform::motion::AnimationEffects;
enum class CjkFonts : std::uint8_t { None, Simplified, Traditional };

// One row of the command palette for one frame.
using PaletteHit = dialogs::palette::Hit;

// Scores a label against a case-folded query: none when it does not match, lower is better.
using PaletteScorer = std::function<std::optional<std::uint32_t>(std::string_view query,
                                                                 std::string_view label)>;

// The calls the frame makes into subsystems that are built later. Each default is a small
// stand-in (named in the source); later work replaces it, tests give fakes.
struct FrameServices {
    // The handler of a command's family: runs an enabled registry command on the target
    // pages (ascending; empty without a document tab). False: no handler takes the id.
    std::function<bool(QuorvantApp&, std::string_view id, const std::vector<std::uint64_t>& pages)>
        handle_command;
    // The typing owners and the other subsystems that applying edits reaches.
    editing::Seams editing;
    // Document scripts' requests after an edit.
    std::function<void(QuorvantApp&, DocId, quorvant_js::JsOutput)> handle_js;
    // The file dialogs of pending page actions 0 (insert), 1 (insert at `at`), 2 (replace) and
    // 4 (extract).
    std::function<void(QuorvantApp&, std::uint8_t action, std::uint64_t at)> page_dialog;
    // Shows a file dialog off the frame. It ends in exactly one `Picked` appended to
    // `pickers.picked` (no paths when cancelled), or, when it cannot start, clears
    // `pickers.showing` and says so in the toast; the request is then dropped.
    std::function<void(QuorvantApp&, platform::pickers::Waiting)> show_picker;
    // Routes files chosen for a workflow by the purpose they were asked for.
    std::function<void(QuorvantApp&, FilePurpose, const std::vector<std::string>& paths)>
        use_paths;
    // Writes recovery snapshots of the modified documents; ends recovery at a clean exit.
    std::function<void(QuorvantApp&)> autosave_now;
    std::function<void(QuorvantApp&)> shutdown_recovery;
    // Applies an edit to a document with its undo entry and refreshes the document's view;
    // the error text on failure (no notice is set).
    std::function<quorvant_core::Result<void, std::string>(QuorvantApp&, DocId,
                                                           quorvant_engine::edit::Edit)>
        apply_edit;
    // Turns a file into a PDF (a PDF passes unchanged, images and text files are converted) and
    // counts its pages, in the session given (a file job's own, off the frame).
    std::function<quorvant_core::Result<std::pair<Bytes, std::uint64_t>, std::string>(
        const quorvant_engine::Session&, const std::string& name, const Bytes&)>
        convert_to_pdf;
    // The keyboard shortcuts of the window.
    std::function<void(QuorvantApp&, quorvant_toolkit::Context&)> shortcuts;
    // The palette's scorer.
    PaletteScorer palette_score;
    // The faces the interface borrows from the machine.
    platform::system_fonts::Loaders font_loaders;
    // The desktop's appearance (dark, light, or not known) and whether it asks for reduced
    // motion (yes, no, or not known); both answer at once from what was last read.
    std::function<std::optional<bool>()> system_dark;
    std::function<std::optional<bool>()> reduce_motion;
    // The file watch: whether the file at `path` no longer holds what the document last loaded
    // or saved; and how the document's file looked when the program last read or wrote it
    // (opened, unlocked, saved), so that its own writes are not taken for outside changes.
    // Called with no stamp when the file could not be looked at.
    std::function<bool(const QuorvantApp&, DocId, const std::string& path)> disk_differs;
    std::function<void(QuorvantApp&, DocId, const std::optional<platform::file_watch::Stamp>&)>
        known_as;
    // Drops a document's crash-recovery snapshot.
    std::function<void(QuorvantApp&, DocId)> forget_recovery;
    // The session as it would be stored at exit.
    std::function<SessionRecord(const QuorvantApp&)> open_session;
    // Starts the worker of a whole-document text copy.
    DocumentCopyStart start_document_copy;
    // Runs the work of a save or a revert (run_on_thread in the program).
    DocJobRunner run_doc_job;
    // Runs a file job's work (empty: the application's own queue on the thread
    // "quorvant-files"; tests run it at once).
    DocJobRunner run_file_job;
    // What the command handlers start elsewhere.
    CommandServices commands;
    // What the side panels' hub hands to the parts that are built later.
    panels::side_panels::PanelServices panels;

    // Out of line, as the command services' are.
    FrameServices();
    FrameServices(const FrameServices&);
    FrameServices(FrameServices&&) noexcept;
    FrameServices& operator=(const FrameServices&);
    FrameServices& operator=(FrameServices&&) noexcept;
    ~FrameServices();

    static FrameServices defaults();
};

// The page the combine workspace previews: its file's name, the page (0-based) and the text form
// of that page's thumbnail state.
struct CombinePreview {
    std::string file;
    std::uint64_t page = 0;
    std::string render;
};

// The application. The home screen's pinned folders, the served dialog bodies' state, the
// export screen's state, the custom stamps, the Preferences page's values and the redaction
// tool's state are bases: their state is the screen's own type, and the fields keep their
// names for the code and tests that read them.
class QuorvantApp final : public ShellApp,
                          public control::Host,
                          public home::folders_ui::PinnedFolders,
                          public dialogs::BodyStates,
                          public workflows::export_ui::ExportScreen,
                          public tools::stamps_ui::StampsState,
                          public workflows::js_ui::PreferencesState,
                          public tools::redact_ui::RedactState {
public:
    // Defaults only: reads no file, starts no thread, calls no system service.
    QuorvantApp();
    explicit QuorvantApp(FrameServices services);
    ~QuorvantApp() override;
    QuorvantApp(const QuorvantApp&) = delete;
    QuorvantApp& operator=(const QuorvantApp&) = delete;

    // ---- the window shell's hooks ----
    void raw_input_hook(quorvant_toolkit::Context& ctx,
                        quorvant_toolkit::RawInput& input) override;
    void logic(quorvant_toolkit::Context& ctx) override;
    void ui(quorvant_toolkit::Ui& ui) override;
    void save(quorvant_toolkit::Store& store) override;
    std::chrono::seconds auto_save_interval() const override { return std::chrono::seconds(30); }
    std::array<float, 4> clear_color(const quorvant_toolkit::Visuals&) const override {
        return {8.0f / 255, 8.0f / 255, 8.0f / 255, 180.0f / 255};
    }
    bool persist_memory() const override { return true; }
    // Lets go of the control channel: its connections hear that the app has closed.
    void on_exit() override;

    // ---- start-up ----
    void set_reopen_last_session(bool on) override { reopen_last_session = on; }
    // Applies a stored settings text key by key (app/prefs/restore.cpp); nothing it holds can
    // stop the other keys, and a text that is no JSON changes nothing.
    void restore(std::string_view stored) override;
    // The signature, digital-ID, stamp, action, script and trust keys of a parsed text.
    void restore_signature_prefs(const nlohmann::json& value);
    // The compact JSON text of the preferences and session state, keys in byte order at every
    // level (app/prefs/persist.cpp). Reads the state without changing it.
    std::string persist() const;
    void set_stored_window(std::optional<std::string> text) override {
        window_state = std::move(text);
    }
    void set_content_under_title_bar(bool on) override { tab_strip_in_title_bar = on; }
    void set_event_drain(system_events::Drain drain) override {
        system_events = std::move(drain);
    }
    void set_printer_listing(PrinterListing listing) override {
        print_tasks.seams.list_printers = std::move(listing);
    }
    void set_notice(std::string text) override {
        notice = std::move(text);
        ++notices_shown;
    }
    bool is_quitting() const override { return quitting; }
    void reopen_last_files(const std::vector<std::string>& files) override;
    void open_path(const std::string& path) override { open_path_then(path, std::nullopt); }
    std::optional<std::string> begin_image_import_paths(
        const std::vector<std::string>& images) override;
    std::optional<std::string> set_option(std::string_view name,
                                          std::string_view value) override;
    std::function<void()> dialog_ender() override;
    control::ControlClient attach_control(quorvant_toolkit::Context& ctx) override;

    // ---- the toast ----
    // Every message goes through here, so that `notices_shown` counts them.
    void show_toast(std::string text) {
        toast = std::move(text);
        toast_age = 0;
        ++notices_shown;
    }
    void notify_tr(std::string_view message);
    void notify_fmt(std::string_view message,
                    std::initializer_list<std::pair<std::string_view, std::string_view>> args);

    // ---- the control channel's host (control/host.cpp, control/state_json.cpp) ----
    std::uint64_t input_epoch() const override;
    std::uint64_t capture_epoch() const override;
    void cancel_pointer_gestures() override;
    control::Answer set(std::string_view key, std::string_view value) override;
    control::Answer open(std::string_view path) override;
    bool quit(quorvant_toolkit::Context& frame) override;
    nlohmann::json state() const override;
    control::Answer command(std::string_view id) override;
    nlohmann::json commands() const override;
    control::Answer panel_command(bool reset, const nlohmann::json& params) override;
    // The message the control channel reports: the toast while one shows, else the start-up
    // notice; null when neither is set.
    const std::optional<std::string>& current_notice() const { return toast ? toast : notice; }

    // ---- the combine workspace, as the control channel reads it ----
    // The selected files and the files whose pages are expanded, as positions in the list.
    std::vector<std::size_t> combine_selection() const;
    std::vector<std::size_t> combine_expanded() const;
    // Each staged file's thumbnail state in text form ("None", "Pending", "Failed(\"…\")",
    // "Ready { page: 2, width: 120, height: 160 }"); none for a file that has no thumbnail.
    std::vector<std::optional<std::string>> combine_thumbnails() const;
    // The previewed page; none when nothing is previewed or its file left the list.
    std::optional<CombinePreview> combine_preview() const;

    // ---- the look ----
    // Stores the appearance preference and, once the window has a style, applies it at once.
    void set_theme_preference(Theme preference);

    // ---- state questions ----
    bool is_preparing() const;
    // A dialog, the close prompt, a password prompt or a consent prompt is showing.
    bool is_modal() const;
    bool has_unsaved_work(std::size_t tab) const;
    bool any_unsaved_work() const;
    // The session's document shown by a tab; null when it is gone.
    quorvant_engine::document::Document* tab_document(std::size_t tab);
    const quorvant_engine::document::Document* tab_document(std::size_t tab) const;
    std::optional<std::uint64_t> revision_of(DocId id) const;
    bool allows_assembly(DocId id) const;

    // ---- opening, passwords, tabs, links and attachments (files.cpp and its neighbours) ----
    // Opens a file by path; `then` (a registry command id) runs once the document is open.
    // Opens asked for together pass the same `together` (PendingOpen::request).
    OpenOutcome open_path_then(const std::string& path, std::optional<std::string_view> then,
                               std::uint64_t together = 0);
    // Opens several files asked for at once (a selection, a drop, a command line): their tabs
    // come in this order, whichever open ends first.
    void open_paths(const std::vector<std::string>& paths);
    void open_recent(const std::string& path);
    void open_dialog();
    // Queues one job on the open worker (started on first use); the job id or the refusal.
    quorvant_core::Result<std::uint64_t, std::string> schedule_open(OpenRequest request);
    // Ends the pending open of this job: it is dropped from the list and from the worker, its
    // answer is never adopted, and a crash-recovery snapshot it was opening stays on offer.
    // False when no pending open has that job.
    bool cancel_open(std::uint64_t job);
    // Prepares and adopts on this thread; a password error opens the password prompt instead.
    quorvant_core::Result<void, std::string> try_open(std::string name,
                                                      std::optional<std::string> path, Bytes bytes,
                                                      std::optional<std::string> password,
                                                      bool focus);
    quorvant_core::Result<void, std::string> open_bytes_with_focus(
        std::string name, Bytes bytes, std::optional<std::string> path, bool focus);
    quorvant_core::Result<void, std::string> open_bytes_with_focus(std::string name, Bytes bytes,
                                                                   bool focus) {
        return open_bytes_with_focus(std::move(name), std::move(bytes), std::nullopt, focus);
    }
    // The one step by which a PDF made in memory (a blank page, images, the clipboard, a
    // conversion, a summary, a combination) becomes a document: a new active tab named `name`
    // with no file behind it, counted as unsaved work, in the reading colours and, in full
    // screen, the full-screen layout. An error outcome comes back unchanged; an open failure
    // as its text ("the file is not a readable PDF: …", "the document is protected by a
    // password", "the password is incorrect", or the problem's own text).
    quorvant_core::Result<void, std::string> open_created_bytes(
        std::string name, quorvant_core::Result<Bytes, std::string> outcome);
    // The same for bytes already prepared off the frame (`Session::open_context().prepare_open`
    // on a file job), with the same failure texts.
    // `made_from`: the path of the file it was made from, if any.
    quorvant_core::Result<void, std::string> open_created_bytes(
        std::string name, quorvant_engine::open::OpenResult prepared,
        const std::optional<std::string>& made_from = std::nullopt);
    // open_created_bytes in the frame; `message` becomes the toast, a failure
    // "Couldn't open the result: {e}".
    void open_created(Bytes bytes, std::string name, std::string_view message);
    // The active tab's comments as a new PDF in the order `summary_sort`, opened by
    // `open_created`; nothing without an active tab.
    void summarize_comments();
    // ---- new PDFs made in memory (create.cpp) ----
    // One empty US Letter page as "Untitled.pdf".
    void create_blank();
    // Asks for images; once they are read (on a file job) the image-import screen opens.
    void create_from_images_dialog();
    // One page per image, sized from each image's own resolution or, when `fixed`, from
    // `resolution`; made on a file job and opened as "Images.pdf" or after the one image.
    // `made_from`: the path of the first image, whose folder a Save dialog starts in.
    void create_from_images_with_resolution(std::vector<std::pair<std::string, Bytes>> files,
                                            bool fixed, double resolution,
                                            std::optional<std::string> made_from = std::nullopt);
    // A page of the clipboard's image or text, as "Clipboard.pdf".
    void create_from_clipboard();
    void create_from_clipboard_content(workflows::create_ui::ClipboardContent content);
    void create_from_clip(workflows::create_ui::Clip clip);
    // An image or text file opened like a document, converted on a file job and opened as
    // "{stem}.pdf"; none (declined) for a PDF or a kind no converter knows.
    // `path`: the file's path, whose folder a Save dialog for the new tab starts in.
    std::optional<quorvant_core::Result<void, std::string>> open_converted(
        const std::string& name, const Bytes& bytes, bool focus,
        const std::optional<std::string>& path = std::nullopt);

    // ---- files written into a chosen folder; split and extract (write_files.cpp,
    // split_extract.cpp) ----
    // Checks every name, asks for one folder titled `title` and writes the files there in list
    // order on a file job. Every outcome is a notice; a cancelled dialog shows nothing.
    void write_files(std::vector<workflows::files::OutputFile> files, std::string title);
    // The write step into a chosen folder; `then` runs only once every file was written.
    void write_files_then(const std::string& folder, std::vector<workflows::files::OutputFile> files,
                          std::function<void(QuorvantApp&)> then);
    // Splits the active document by the Split dialog's plan and writes the parts.
    void split_active(const dialogs::SplitPlan& plan);
    // Extracts the Extract Pages dialog's pages into a new tab or into one file per page.
    void extract_selection();
    // Prepares the Extract Pages dialog's draft and opens the dialog.
    void open_extract_dialog();

    // ---- accessibility (accessibility.cpp) ----
    // The check of the active document with the check settings, on a worker's copy; the frame
    // keeps the report, opens the Accessibility panel and says in the toast what was found.
    void run_accessibility_check();
    // The same with the three untagged-content rules on every page.
    void find_untagged_content();
    // Saves the active document's report as HTML into a chosen folder, checking first when
    // there is no report for it.
    void show_accessibility_report();
    // Lists the active document's tagged figures on a worker and opens the alternate-text
    // editor on them.
    void start_alt_text();
    // Tags the form fields on the worker and opens the Tags panel.
    void autotag_form_fields();
    // Shows `page` (limited to the last) in tab `tab` and flashes `area` (page space) on it.
    void a11y_show_on_page(std::size_t tab, std::uint64_t page,
                           std::optional<std::array<double, 4>> area);

    // ---- the compare screen (compare.cpp) ----
    // Compares the chosen old document with the active one on a file job; the frame takes
    // the answer in, unless either document changed meanwhile, which starts it again.
    void run_compare();
    // The shading lists from the comparison: the new side's to the tab's view, the old side's
    // to the first tab showing the old document.
    void shade_compare(std::size_t tab);
    // Page gaps for the active document's views and, side by side, the old document's.
    void set_active_page_gaps(bool gaps);

    // ---- the file workflows' jobs (file_jobs.cpp) ----
    // Queues `work` behind the running file jobs; its progress line reads `title`. False (and
    // a toast) when the worker could not start.
    bool start_file_job(std::string title, FileJobWork work);
    // Takes in the finished file jobs once, in the order they came, and shows the progress line
    // of one running past kDocJobNoticeDelay unless another activity's line shows.
    void poll_file_jobs(quorvant_toolkit::Context* ctx);
    // Cancels every file job: none of their answers is taken in.
    void cancel_file_jobs();

    // Adopts a prepared document and gives it a tab (see adopt.cpp for the order of steps).
    quorvant_core::Result<DocId, std::string> finish_open(
        std::string name, std::optional<std::string> path, std::uint64_t size,
        quorvant_engine::open::PreparedDocument doc, bool focus);
    // One answer of the open worker for its pending open.
    void handle_open_result(PendingOpen& pending, ResultMessage& message);
    // The password prompt's answer; none: cancelled.
    void submit_password(std::optional<std::string> password);
    // Asks for the permissions password of the active document; `command` runs once unlocked.
    void request_unlock(std::optional<std::string_view> command);
    void submit_unlock(std::optional<std::string> password);
    // Closes a tab at once, remembering how its file was viewed.
    void close_tab(std::size_t index);
    void move_tab(std::size_t from, std::size_t to);
    // Links (link_consent.cpp).
    void request_document_url(std::string_view address, UrlRequester requester);
    void open_url(std::string_view address);
    // Script output (workflows/js_ui/script_output.cpp): what a document's scripts printed
    // and asked for, carried out; the console's input run on the active document; a push
    // button's script, once the typing is committed.
    void handle_js(DocId doc, quorvant_js::JsOutput output);
    void run_console();
    void run_button_script(DocId doc, const std::string& button, const std::string& script);
    // Form push buttons (form_buttons.cpp): the picker of a button's image.
    void choose_field_image(const std::string& button);
    void resolve_pending_remote_link(bool accepted);
    void open_resolved_remote_link(const std::string& path, RemoteDestination destination);
    void apply_remote_destination(const std::optional<RemoteDestination>& destination);
    // Attachments (attachments.cpp).
    void attach_file(const std::string& path);
    void attach_file_dialog();
    void attachment_action(DocId doc, std::size_t index, bool open);
    // File-attachment comments (attach_comment.cpp). Asks for one file to attach at the user
    // point of the active tab's page; the answer reads it and hands it to add_attachment_comment.
    void attach_file_comment(std::uint64_t page, std::array<double, 2> point);
    // Adds the file as a FileAttachment comment at the point and applies the edit at once;
    // whether it was applied.
    bool add_attachment_comment(std::uint64_t page, std::array<double, 2> point,
                                std::string name, std::vector<std::uint8_t> bytes);

    // ---- the services a screen is handed (app/workbench_adaptors.cpp) ----
    // Built on first use, kept for the application's lifetime.
    services::Workbench& workbench();
    // The Preferences page's (app/preferences_adaptor.cpp), held with the workbench's.
    services::Preferences& preferences();
    // Gives every open document the reading colours and discards the rendered pages of each
    // document whose colours really changed, so they are drawn again.
    void apply_reading_colors();

    // ---- pinned folders of the home screen (home/pinned.cpp, forwarded by app/workbench_adaptors.cpp) ----
    // Asks for a folder to pin; the chosen one goes to pin_folder.
    void pin_folder_dialog();
    // Pins a cleaned folder path (at most eight, no duplicates) and says so in the toast.
    void pin_folder(std::string_view path);
    // Removes the folder from the pinned list, the listings and the expanded folders.
    void unpin_folder(std::string_view path);
    // Collects a finished scan and starts the next one when due (`now`: input time, seconds).
    // Called only while the home screen is drawn.
    void refresh_pinned(double now);
    // Collects a finished scan, if any.
    void poll_pinned();

    // ---- crash recovery (persist/recovery_app.cpp) ----
    // Claims the folder's lock, lists the snapshots to offer and opens the recovery dialog
    // when there are any.
    void enable_recovery(quorvant_ui::persist::recovery::RecoveryStore store) override;
    // Writes a snapshot of every document changed since it was saved or last snapshotted.
    void autosave_now();
    // Reopens the offered snapshots with these keys; they leave the offer either way.
    void recover(const std::vector<std::string>& keys);
    // Hands waiting recoveries to the open worker as it takes them (each frame).
    void hand_waiting_recoveries();
    // Ties the last tab, just opened from a snapshot, to the snapshot's file and key.
    void finish_recovery(const RecoveryMeta& meta);
    // Deletes the snapshot of one document (saved, closed or reloaded).
    void forget_recovery(DocId id);
    // Deletes these offered snapshots and stops offering them.
    void discard_recovered(const std::vector<std::string>& keys);
    // At an orderly end with nothing unsaved: deletes this run's snapshots.
    void shutdown_recovery();

    // ---- file dialogs (app/picker_host.cpp) ----
    // Asks for a dialog whose answer goes to `then` on a later frame. The request shows at
    // once, or waits, with a toast, for the dialog on screen; it is never refused. With a
    // target, the answer is used only while that document is the active tab's and unchanged.
    void ask(platform::pickers::Ask ask, std::optional<DocId> target,
             platform::pickers::Continuation then);
    void ask(platform::pickers::Ask ask, platform::pickers::DocGuard guard,
             platform::pickers::Continuation then);
    // The same for a continuation that wants one path: the first chosen, with its bytes as
    // the file system gave them (a name that is not UTF-8 stays the name chosen).
    using OnePath = std::function<void(QuorvantApp&, const std::string& path)>;
    void ask_one(platform::pickers::Ask ask, std::optional<DocId> target, OnePath then);
    void ask_one(platform::pickers::Ask ask, platform::pickers::DocGuard guard, OnePath then);
    // Asks for files to open as documents.
    void pick(std::optional<DocId> target);
    // ---- the picked-files router (workflows/files, app/picked_files.cpp) ----
    // Asks for several files with the purpose's filters, tied to no document; the answer goes
    // to `use_paths`.
    void pick_files(FilePurpose purpose);
    // Reads the files at `paths` off the frame and hands them on by purpose: staged in the
    // Combine tab, inserted, used as a replacement, recognised, made into PDFs, used as a word
    // list or a font. A file that cannot be read stops the whole request.
    void use_paths(FilePurpose purpose, const std::vector<std::string>& paths);
    // The same for files already in memory, for the purposes that need contents only.
    void use_files(FilePurpose purpose, PickedFiles files);
    // One PDF from many files, opened as "Combined.pdf" in the page organizer.
    void one_pdf_from_paths(std::vector<std::string> paths);
    // One PDF per image or text file, written into `folder`.
    void pdf_per_file_into(std::vector<std::string> paths, std::string folder);
    // ---- inserting and replacing pages from files ----
    // Asks for files to insert into the active document, at `at` (0-based) or, without one, at
    // the default position.
    void insert_from_file_at(std::optional<std::uint64_t> at);
    // The same, forgetting a position stored by an earlier request.
    void insert_from_file_dialog();
    // Asks for the PDF whose pages replace pages of the active document.
    void replace_pages_dialog();
    // Inserts each file's pages into the active document, one undo step per file, back to
    // back, and selects what went in. Converting and counting run on a file job.
    void insert_files(PickedFiles files);
    // Counts the replacement's pages (on a file job) and opens the Replace Pages dialog.
    void start_replace(std::string name, Bytes bytes);
    // ---- form data and comments (form_data.cpp) ----
    // Asks where to save the active document's comments (`comments`) or field values
    // (`fields`); the data is made and written on a document job from the document as it is
    // when the user has chosen.
    void export_data_dialog(bool comments, bool fields);
    // Asks for one data file, reads it off the frame and imports it into the active document
    // as one edit, when that document is still active and unchanged.
    void import_data_dialog();
    // Asks for data files, reads them and merges their values off the frame, then asks where
    // to save the table.
    void merge_data_dialog();
    // Merges the values of files already read into one CSV table and asks where to save it.
    void merge_data_files(std::vector<std::pair<std::string, Bytes>> files);
    // ---- office export (office_export.cpp) ----
    // Converts the active document to the office kind (0 DOCX, 1 PPTX, 2 HTML, 3 RTF) on a
    // reading job, then asks where to save the file and writes it off the frame.
    void export_office_dialog(std::uint8_t kind);
    // Starts one dialog whose turn it is: with a preset answer list, answers at once.
    void show_picker(platform::pickers::Waiting request);
    // ---- batch actions (workflows/actions_ui/run.cpp) ----
    // The built-in actions, then copies of the user's: every list and name lookup uses this,
    // so a built-in wins over a user action of the same name.
    std::vector<quorvant_engine::actions::Action> all_actions() const;
    // Asks for the PDF files to run `action` on, reads them off the frame and goes on to
    // run_action_on; a file that cannot be read stops it with a toast.
    void start_selected_action(quorvant_engine::actions::Action action);
    // Asks for the output folder, then starts the run (one run at a time).
    void run_action_on(quorvant_engine::actions::Action action,
                       std::vector<std::pair<std::string, Bytes>> files);
    // Starts the run on its own thread, writing the results into `folder`.
    void run_action_into(quorvant_engine::actions::Action action,
                         std::vector<std::pair<std::string, Bytes>> files, std::string folder);
    // Once a frame: the running action's progress toast, or its final message once it ended.
    void poll_action(quorvant_toolkit::Context* ctx);
    // ---- the file watch (platform/watched.cpp) ----
    // The watch entry of one document: none when the session lacks it or it has no file.
    std::optional<platform::file_watch::Watched> watched_entry(DocId id) const;
    // The entry of every tab's document in tab order while "reload_changed_files" is on;
    // empty otherwise.
    std::vector<platform::file_watch::Watched> watched() const;
    // Hands the watch thread a new list, starting the thread the first time.
    void send_to_watcher(std::vector<platform::file_watch::Watched> list);
    // Once a frame: sends the watched list when it changed and decides about the thread's
    // reports: dropped when stale, recorded when the bytes are the same, announced on a tab
    // with unsaved work, else the document is read again.
    void watch_files();

    // The guard of a request made now for `target`.
    platform::pickers::DocGuard guard_for(std::optional<DocId> target) const;
    // Whether an answer made under `guard` may still be used.
    bool guard_passes(const platform::pickers::DocGuard& guard) const;

    // ---- commands (execute.cpp) ----
    // Runs a command by its dotted id: false when the id is unknown or the command disabled
    // (which explains itself in the toast). An internal failure of a handler is reported in
    // the toast and counts as handled.
    bool execute(std::string_view id);
    // The entry of menus and shortcuts: waits while a form field is typed into. `id` must live
    // for the whole run (registry ids are static).
    void dispatch_command(quorvant_toolkit::Context& frame, std::string_view id);
    bool command_enabled(const quorvant_engine::commands::CommandSpec& spec) const;
    // The explanation of a disabled command.
    std::string disabled_message(const quorvant_engine::commands::CommandSpec& spec) const;
    // The pages a page command applies to: the active view's selection, else its current
    // page; none without a document tab.
    std::vector<std::uint64_t> target_pages() const;
    void step_tab(bool forward);
    // Shows an error's own text (engine texts are sentences already), untranslated.
    void notify_error(std::string text);
    void notify_error(const quorvant_engine::EditError& e) { notify_error(e.message()); }

    // ---- edits and history (document_edits.cpp) ----
    // Applies an edit to the active tab's document and refreshes its view; false (with the
    // reason in the toast) when the engine refused or there is no active tab.
    bool apply_edit(quorvant_engine::edit::Edit edit);
    // The same for the document `id` shown in any tab; the engine's error, no notice.
    quorvant_core::Result<void, quorvant_engine::EditError> apply_edit_to(
        DocId id, quorvant_engine::edit::Edit edit);
    bool apply_queued_edit(std::size_t tab);
    // Links every unlinked web and mail address of the active tab's text, or removes every link,
    // each as one undo step with a counted toast (tools/link_ui/bulk.cpp).
    void links_from_urls();
    void remove_all_links();
    // Opens the link dialog for tab `tab`: "Link Properties" for the link at /Annots position
    // `link` of `page` when it is listed (nothing opens when it is not), else "Create Link"
    // over `rect` (tools/link_ui/props.cpp).
    void open_link_props(std::size_t tab, std::uint64_t page,
                         std::optional<std::array<double, 4>> rect,
                         std::optional<std::uint64_t> link);
    // The frame's drain of the views' inboxes; false when the queued edit failed.
    bool process_pending_edits();
    void undo();
    void redo();
    void history_step(bool undo);

    // ---- the one entry of commands and the shell's small state operations (shell.cpp) ----
    // Runs a command by its dotted id from any source. A catalogue tool that needs a document
    // asks for a file first when none is open; an id nobody runs explains itself in the toast.
    void run_command(std::string_view id);
    // Shows a tool group of the catalogue (a static id) in the left panel.
    void select_tool(std::string_view id);
    // Sets the workspace mode; `apply` also shows the mode's tools in the left panel.
    void switch_mode(state::Mode mode, bool apply);
    void expand_all_tools();
    void toggle_side_panel();
    // Opens a right panel, or closes the open one when given none.
    void choose_right_panel(std::optional<state::RightPanel> panel);
    // Ends the in-place text edit of the active tab, applying what was typed.
    void put_down_edit_text();
    // Carries out a bookmark action on the active tab's document as one edit.
    void bookmark_action(const BmAction& action);

    // ---- saving, closing and reverting (save_doc.cpp, save_then.cpp, close.cpp) ----
    // Writes the document to `target` (a full rewrite only when `full` and the target is
    // another file and nothing is signed) and rebases it on the saved bytes. The bytes are
    // made, read back and written on a worker (run_doc_job); the frame that takes the answer
    // in marks the document saved. Every failure ends in the toast. True when the document
    // was saved and reopened, or when its save runs (or waits for the save or revert of it
    // that runs already); false when it failed. `then` runs only from the save's success,
    // when its answer is taken in, and is dropped when the save fails.
    bool save_doc_to(DocId doc, const std::string& target, bool full, SaveThen then = {});
    // The same, held back in `pending_overwrite` when the document's own file changed on disk;
    // `then` runs only after a successful save (when the worker's answer is taken in) and is
    // dropped otherwise.
    bool save_doc_to_then(DocId doc, const std::string& target, bool full, SaveThen then);
    // Saves a tab's document to its own file, or through a Save dialog (always with `save_as`);
    // `then` runs only after a successful save.
    void save_then(std::size_t tab, bool save_as, SaveThen then);
    // Closes a tab at once when it holds no unsaved work, else asks about it.
    void request_close_tab(std::size_t tab);
    // Closes every tab without unsaved work, then asks about the others one by one.
    void close_all();
    // Carries out the save prompt's answer about `close_request`. `frame` (may be null) is
    // told to close the window once a quit has nothing left to ask.
    void resolve_close(quorvant_toolkit::Context* frame, CloseAnswer answer);
    // Reloads the active tab's document from the bytes last saved, on a worker.
    void revert_active();
    // Turns the pages the Rotate pages draft chooses in the active document; "No pages match
    // those choices" when none does.
    void rotate_with_draft();
    // Carries out the Replace dialog's draft, taken out of the application: nothing when the
    // document changed while the file was being picked.
    void replace_with_draft();    // Reads the document's file again and opens what it holds now in its place, on a worker;
    // its history goes with the old version.
    void reload_doc(DocId id);
    // A save or revert of the document is running: what would change it waits.
    bool doc_busy(DocId id) const;
    // Runs `step` now when the document is not busy, else once its last running job has been
    // taken in (in the order asked).
    void when_free(DocId id, std::function<void(QuorvantApp&)> step);
    // Takes in the answers of finished saves and reverts, and shows the progress notice of one
    // that runs longer than kDocJobNoticeDelay.
    void doc_jobs_step(quorvant_toolkit::Context& ctx);
    // Takes in the whole inspections that finished and starts one for each document of a
    // deferring session that lacks it.
    void inspections_step();
    // Takes in the signature listings that finished and starts one for each document whose
    // verdicts are pending.
    void signatures_step();

    // ---- typing (typing.cpp) ----
    bool commit_form_typing();
    bool commit_typing_in(DocId id);

    // ---- exporting (workflows/export_ui/start.cpp) ----
    // Writes the active document's pages as images or text, or its embedded images, into a
    // folder the user picks, with the export settings; the job runs on its own thread and its
    // progress and sentence show in the notice. Nothing happens without an active document
    // that allows copying, or when no folder is picked.
    void start_export(state::ExportKind kind);

    // ---- optimizing (workflows/optimize_ui) ----
    // Starts optimizing the active document on a worker of its own: mode 1 from the optimizer
    // dialog ("optimized"), 0 for "Reduce file size…" ("reduced"). One job at a time; the
    // open document is never changed, the smaller copy is offered for saving when it ends.
    void start_optimize(std::uint8_t job_mode, const quorvant_optimize::OptimizeOptions& options,
                        const std::vector<quorvant_redact::sanitize::Hidden>& hidden);
    // start_optimize in mode 0 with the Standard preset and nothing hidden removed.
    void reduce_file_size();
    // Once a frame (and right after a start): the job's stage in the progress line, or its
    // result taken in.
    void poll_optimize();
    // Asks the running job to stop at its next stage; nothing without one.
    void cancel_optimize();
    // A finished job's copy saved where the user chooses, or its failure shown.
    void save_optimized(DocId doc, std::uint8_t job_mode,
                        quorvant_core::Result<workflows::optimize_ui::OptimizedCopy, quorvant_engine::EditError> result);
    // Brings the space audit's rows up to date for the active document (measured on a worker).
    void refresh_space_audit();
    // The optimizer's draft and running job, and the audit rows the Properties tab and the
    // Space Audit dialog share; made with the application, kept for the whole run.
    std::shared_ptr<workflows::optimize_ui::Optimizer> optimizer;
    std::shared_ptr<workflows::optimize_ui::AuditCache> space_audit;
    // Whether the shared progress line is the optimize job's.
    bool optimize_notice = false;

    // ---- recognizing text (workflows/ocr_ui) ----
    // Recognizes the active document's pages chosen on the Recognize Text screen.
    void start_ocr();
    // Starts a page job of document `doc` (all pages when `pages` is empty) on a worker of its
    // own; `automatic` for the silent recognition of a scanned page about to be edited.
    void start_ocr_pages(DocId doc, std::vector<std::uint64_t> pages,
                         const quorvant_engine::ocr::OcrSettings& settings, bool automatic);
    // Once a frame (and right after a start): the jobs' progress in the toast, or their
    // results taken in.
    void poll_ocr();
    // Stop on the page job's progress line.
    void stop_ocr();
    // Whether the shared progress line is the page job's.
    bool ocr_notice = false;
    // Once a frame before poll_ocr: recognizes a scanned current page while an editing tool
    // is out.
    void scan_to_read();
    // Asks for a folder, then writes a searchable copy of each file into it.
    void ocr_files(PickedFiles files);
    void ocr_files_into(PickedFiles files, const quorvant_engine::ocr::OcrSettings& settings,
                        std::string folder);
    // The draft, the running jobs and the seams; made on first use.
    std::shared_ptr<workflows::ocr_ui::OcrState> ocr_state;

    // ---- copying text (text_copy.cpp) ----
    // Whether the document's permissions let its content be copied (true for a document that
    // is not open or did not load); on refusal the toast says why.
    bool may_copy(DocId id);
    // Copies the tab's selected text: at once from the view's text, or, for the whole document
    // with pages the view has no text of, on a worker whose text a later frame puts on the
    // clipboard. A running copy is cancelled first. Whether text was copied or a copy started.
    bool copy_selected_text(std::size_t tab, quorvant_toolkit::Context* frame);

    // ---- the area snapshot (canvas/zoom_snap.cpp) ----
    // Renders `rect` (page-view units: left, top, right, bottom) of the tab's page at the
    // screen's resolution and puts it on the clipboard as an image: its (width, height) in
    // pixels, or an error text. Synchronous, on the main thread.
    quorvant_core::Result<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
        std::size_t tab, std::uint64_t page, std::array<float, 4> rect);

    // ---- the page clipboard and camera pages ----
    void copy_pages(bool cut);
    void paste_pages();
    void enhance_camera(std::size_t tab);
    void camera_level(std::size_t tab);
    // A camera page's image work running on a worker: the bar state it brings on success and
    // the change count of the snapshot it was made from (camera.cpp).
    struct CameraRunSlot;
    struct CameraRun {
        DocId doc;
        std::uint64_t changes = 0;
        bool first = false;  // the first enhancement, which opens the bar
        canvas::CameraSession bar;
        std::shared_ptr<CameraRunSlot> slot;
        std::chrono::steady_clock::time_point started;
        bool notice = false;  // the progress notice is this run's
    };
    std::vector<CameraRun> camera_runs;
    // The corner proposal for a page, found on a worker; its corners go in only while the
    // page's handles are still as they were placed.
    struct CornerRunSlot;
    struct CornerRun {
        DocId doc;
        std::uint64_t page = 0;
        std::array<std::pair<float, float>, 4> placed{};
        std::shared_ptr<CornerRunSlot> slot;
    };
    std::vector<CornerRun> corner_runs;
    void propose_camera_corners(DocId doc, std::uint64_t page);
    // Takes in the camera runs that finished: the page replaced when the document is still
    // the snapshot's, otherwise the failure shown. Once per frame.
    void poll_camera_runs();

    // ---- printing (workflows/print_ui) ----
    // Opens the Print dialog for the active tab, in place of any dialog, with the draft
    // rebuilt; a fresh listing of the printers starts and is taken in when it comes. Nothing
    // without a document tab.
    void open_print();
    // The Print dialog's primary action. Checks the settings on the frame and makes the print
    // PDF on a worker, over a copy of the document: the dialog stays open, preparing, until a
    // later frame takes the answer in (poll_print). False in every case, since nothing has been
    // sent yet; a refused setting says why in the toast.
    bool print_now();
    // Asks where to save the print PDF, proposing "{title} (print).pdf", and writes it there.
    // False when the save dialog cannot be shown.
    bool save_print_pdf(std::string_view title, std::vector<std::uint8_t> pdf);
    // A driver-options answer: kept only when it is for the printer the draft waits for.
    void receive_options(const std::string& printer, std::vector<morvo_print::PrinterOption> options);
    // One frame's print work: the options request and reads, the listing, the print PDF being
    // made, the jobs, the progress line and the toasts of the jobs that ended.
    void poll_print();
    // Stops the making of the print PDF; the Print dialog stays as typed.
    void stop_print();
    // The shared progress line while jobs run: "Sending to {printer}…" for the oldest, never
    // over another activity's line; cleared in the first frame without jobs.
    void show_print_progress();

    // The Print dialog's state, kept for the run (its paper is saved as "print_paper").
    workflows::print_ui::draft::PrintDraft print_draft;
    workflows::print_ui::PrintTasks print_tasks;

    // ---- the frame ----
    void set_full_screen(quorvant_toolkit::Context& ctx, bool on);
    void apply_full_screen(bool on);
    // The palette's rows for this query (trimmed and case-folded here), best first, at most 12.
    std::vector<PaletteHit> palette_hits(std::string_view query) const;
    // The window title for the current state.
    std::string title() const;
    // The end of the frame for the documents: queues handed to the pools, renders taken in.
    void finish_render_frame(quorvant_toolkit::Context& ctx);
    // The window's textures, shared by every tab's caches (made with the first frame's context).
    canvas::cache::ToolkitTextures& textures(quorvant_toolkit::Context& ctx);

    FrameServices& services() { return services_; }
    const FrameServices& services() const { return services_; }
    // The monotonic clock of the autosave and drop timers; tests install their own.
    std::function<MonoClock::time_point()> clock = [] { return MonoClock::now(); };

    // ---- preferences ----
    // (What the Preferences page edits is the base workflows::js_ui::PreferencesState.)
    double fill_text_size = 10.0;
    // The add-text tool's current text style, which a new text box takes (its text and
    // rectangle unused): size 12, black, Helvetica, left-aligned until changed.
    quorvant_edit::added::types::TextContent text_style;
    bool comments_panel_closed = false;
    bool right_panel_closed = false;
    float organize_zoom = 1.0f;
    quorvant_ui::persist::settings::CombineColumns combine_columns;
    quorvant_ui::persist::settings::CombineView combine_view = quorvant_ui::persist::settings::CombineView::Grid;
    float combine_zoom = 1.0f;
    // The picture of the last successful signing, which the next sign dialog starts from.
    quorvant_ui::persist::settings::SignGraphic sign_graphic;
    // The ID files the user added or made, in the order the sign dialog lists them.
    std::vector<quorvant_ui::persist::settings::DigitalIdEntry> digital_ids;
    std::vector<quorvant_engine::actions::Action> saved_actions;
    // Present exactly while an action runs: its progress, shared with the run's thread.
    std::shared_ptr<workflows::actions_ui::RunProgress> action_run;
    // The session stored at the last exit, which start-up reopens (and empties).
    quorvant_ui::persist::settings::LastSession last_session;
    // The keys whose owners are elsewhere, and the values kept for the missing ones.
    std::shared_ptr<prefs::Seams> prefs_seams;
    std::shared_ptr<prefs::Kept> prefs_kept;

    // ---- documents and tabs ----
    std::optional<editing::PageClipboard> page_clipboard;
    // The Split dialog's choices, kept for the run.
    workflows::files::SplitMode split_mode = workflows::files::SplitMode::PagesPerFile;
    std::uint64_t pages_per_file = 1;
    double max_megabytes = 2.0;
    // The Replace and Extract dialogs' drafts.
    std::optional<ReplaceDraft> replace_draft;
    ExtractDraft extract_draft;
    // (The comment summary's sort order is in the base dialogs::BodyStates.)
    quorvant_engine::Session session;
    std::vector<canvas::DocView> docs;
    std::optional<std::size_t> active;
    std::vector<std::string> closed_tabs;
    std::vector<state::RecentFile> recent;
    // (The pinned folders' state is the base home::folders_ui::PinnedFolders.)
    // Starts a scan's work on a thread of its own; false when none could start.
    std::function<bool(std::function<void()>)> start_folder_scan =
        &home::folders_ui::start_scan_thread;
    // Background jobs run on the calling thread (tests); off in normal use.
    bool inline_jobs = false;
    std::vector<PendingOpen> pending_opens;
    // Set by an answered open around its call of `file_seams.open_converted`: a conversion
    // started then hands its tab to it rather than opening it when the job answers.
    std::shared_ptr<ConvertingOpen> converting_for;
    std::unique_ptr<platform::open_worker::OpenWorker> open_worker;  // started by the first open
    // How other threads wake the window; cleared when the application goes away.
    std::shared_ptr<platform::open_worker::RepaintLink> repaint_link =
        std::make_shared<platform::open_worker::RepaintLink>();
    bool repaint_requested = false;
    FileSeams file_seams = FileSeams::defaults();
    // Newest first, at most 100, one per path.
    std::vector<persist::last_view::LastView> last_views;
    // Crash-recovery snapshots the recovery dialog offers, newest first, still undecided.
    std::vector<RecoveryMeta> recovery_offers;
    // Snapshots chosen for recovery that the open worker had no room for yet, in order.
    std::deque<RecoveryMeta> recoveries_waiting;
    // The snapshot key of every open document that has one on disk.
    std::unordered_map<DocId, std::string> recovery_keys;
    // The mode given as an option (command line or control channel), which every focused open
    // keeps.
    std::optional<state::Mode> option_mode;
    // A document whose catalog asks for full-screen presentation (the dialog host asks).
    std::optional<DocId> full_screen_request;

    // ---- window and frame state ----
    quorvant_toolkit::Context* ctx = nullptr;  // this frame's context, set by logic
    std::string window_title;
    std::optional<std::string> window_state;
    // Whether a window restored too small to use has been looked at (and given a size).
    quorvant_ui::persist::window_state::WindowState window_check;
    bool tab_strip_in_title_bar = false;
    bool full_screen = false;
    std::optional<state::ActiveTool> tool_before_full_screen;
    bool dark = false;
    // fonts_ready: set when logic runs again after its first run installed the fonts and the
    // theme, then true for good; that pass is the first to draw the window.
    bool fonts_installed = false, fonts_ready = false;
    // A drawn frame has ended with the control channel attached: its held requests may run.
    bool control_drawn = false;
    // The UI control channel's frame half, present only with --control. The frame steps take
    // it out for each call and put it back, so the channel may reach the application.
    std::optional<control::Control> control;
    // Whom the channel asks for the window's epochs and gestures.
    control::Host& control_host();
    std::optional<std::string> toast;
    double toast_age = 0;  // input time the toast first showed; 0: not shown yet
    // The last toast that reached the screen and the input time it first showed, kept after
    // it fades, so that a script can read a message it was too slow to see.
    std::optional<std::pair<std::string, double>> last_toast;
    // How many messages (toasts and start-up notices) have been shown in the run.
    std::uint64_t notices_shown = 0;
    bool palette_open = false;
    std::string palette_query;
    bool all_tools_expanded = false;
    std::string all_tools_query;
    struct AllToolsAnchor {
        bool tab_active = false;
        DocId doc;
        bool combine_showing = false;
        friend bool operator==(const AllToolsAnchor&, const AllToolsAnchor&) = default;
    } all_tools_anchor;
    std::vector<quorvant_toolkit::Event> injected_events;
    std::uint64_t dialog_generation = 0;
    std::optional<Dialog> seen_dialog;
    CjkFonts cjk_fonts = CjkFonts::None;
    float auto_scale = 1.0f;
    platform::ui_scale::State ui_scale_state;
    platform::motion::Motion motion;
    bool user_opened = false;
    bool attention_wanted = false, attention_requested = false;
    bool quitting = false;
    std::optional<MonoClock::time_point> last_autosave;
    // The crash-recovery folder; none: no snapshots for the run (start-up sets it).
    std::optional<quorvant_ui::persist::recovery::RecoveryStore> recovery;
    // The notice of the start-up (the slow renderer), shown under the home screen.
    std::optional<std::string> notice;

    // ---- workspace, tools and dialogs ----
    state::Mode mode = state::Mode::AllTools;
    state::LeftPanel left_panel;
    bool left_panel_open = true;
    bool more_tools_shown = false;  // the Tools pane lists every group, not only the first
    std::optional<state::RightPanel> right_panel;
    std::optional<state::RightPanel> right_choice = state::RightPanel::Comments;
    std::optional<state::RightPanel> right_before_read;
    panels::side_panels::SidePanels side_panels;
    // The bookmark whose title is being edited in place: its path and the text.
    std::optional<std::pair<std::vector<std::uint64_t>, std::string>> bookmark_rename;
    state::ActiveTool tool;
    bool form_preview = false;
    std::optional<Dialog> dialog;
    // The Properties dialog's drafts are dialogs::PropertiesDrafts (a base, by BodyStates).
    // The dialog host's calls into parts built later (null: its defaults).
    std::shared_ptr<dialogs::Services> dialog_services;
    // The comment properties dialog's draft while it is open (null otherwise).
    std::shared_ptr<dialogs::comment_props::PropsDraft> comment_props_draft;
    // Opens the comment properties dialog for the comment (page, position in /Annots) of the
    // current tab's document; nothing happens when its properties cannot be read.
    void open_comment_props(std::uint64_t page, std::uint64_t id);
    // Makes the look the properties describe the default of the tool that makes such comments
    // and says so in the toast; nothing without a current document or for a comment no tool
    // makes.
    void make_props_default(std::uint64_t page, std::uint64_t id,
                            const quorvant_annot::info::Props& props);
    // `make_props_default` with the comment's own properties; nothing when they cannot be read.
    void make_comment_default(std::uint64_t page, std::uint64_t id);
    std::optional<PasswordPrompt> password_prompt;
    // Prompts for further files that ask for a password while one is shown: each is shown in
    // turn once the one before was answered or cancelled.
    std::vector<PasswordPrompt> queued_password_prompts;
    // Shows `prompt`, or queues it behind the one shown (the same file's new prompt replaces
    // the shown one: a wrong password asked again).
    void raise_password_prompt(PasswordPrompt prompt);
    std::optional<UnlockPrompt> unlock_prompt;
    std::optional<AddressPrompt> address_prompt;       // consent to open a web address
    std::optional<LinkedPdfPrompt> linked_pdf_prompt;  // consent to open another PDF
    bool updater_prompt_showing = false;
    // (The updater and the update dialog's flags are in the base dialogs::BodyStates.)
    std::optional<CloseRequest> close_request;
    // The session captured when a quit started closing documents, so that the session stored
    // at exit still lists them; dropped when the quit is cancelled.
    std::optional<SessionRecord> closing_session;
    std::optional<PendingOverwrite> pending_overwrite;
    std::optional<PendingReplace> pending_replace;
    std::uint8_t close_prompt_focus = 2;
    bool quit_confirmed = false;
    std::optional<GridDrop> grid_drop;
    // ---- the Combine tab (workflows/combine_ui) ----
    workflows::combine_ui::CombineTab combine_tab;
    // The staged list, in combine order.
    std::vector<workflows::combine_ui::files::CombineFile> combine_files;
    workflows::combine_ui::files::ConflictPreview combine_conflicts;
    // The page images of the staged files, on render pools of their own.
    workflows::combine_grid::thumbs::Thumbs combine_thumbs;
    // The tab's staging (`count` files) and unlocking (`count` 0) jobs among `file_jobs`.
    struct CombineJob {
        std::weak_ptr<FileJob::Slot> slot;
        std::size_t count = 0;
    };
    std::vector<CombineJob> combine_jobs;
    // The folder walk running on its own thread, and the folder adds waiting for it.
    struct CombineWalk {
        std::string folder;
        bool recursive = false;
        std::shared_ptr<quorvant_core::Guarded<
            std::optional<workflows::combine_ui::parts::FolderFiles>>>
            slot;
    };
    std::optional<CombineWalk> combine_walk;
    std::deque<std::pair<std::string, bool>> combine_walks_waiting;
    // Shows the Combine tab: open, active, no document tab current.
    void show_combine_tab();
    // Staging: converts, assesses and appends the files on a file job; the batch joins the
    // list as one undo step when a later frame takes it in. The tab shows at once.
    void stage_combine_with(std::vector<workflows::combine_ui::files::Incoming> incoming);
    // Walks the folder on a short-lived thread; the paths found go to `use_paths`.
    void add_folder_to_combine(std::string folder, bool recursive);
    // Asks for a folder, then add_folder_to_combine.
    void combine_add_folder(bool recursive);
    // Stages the documents of these tabs, each at most once, with their unsaved changes.
    void add_open_documents(const std::vector<std::size_t>& tabs);
    // Tries the password on the locked sources of these entries on a file job; false when
    // no job was queued (nothing to try). The job's answer closes the unlock prompt or shows
    // "Wrong password" in it.
    bool combine_unlock(const std::vector<std::uint64_t>& ids, std::string password);
    // Whether a staging or unlocking job of the tab is queued or running.
    bool combine_busy() const;
    // Drops the tab's queued and running jobs and folder walks: none of them is taken in.
    void cancel_combine_jobs();
    // Takes in a finished folder walk and starts the next one waiting, and counts the staging
    // jobs' files in their progress lines (each frame).
    void poll_combine_walk();
    void combine_sort(workflows::combine_ui::files::SortKey key, bool ascending);
    void combine_move_to_gap(std::set<std::uint64_t> moving, std::size_t gap);
    workflows::combine_ui::files::Snapshot combine_snapshot() const;
    void combine_push_undo(workflows::combine_ui::files::Snapshot snapshot);
    void combine_record();
    void combine_history_step(bool is_undo);
    std::vector<workflows::combine_ui::parts::Part> combine_parts();
    void combine_put_parts(std::vector<workflows::combine_ui::parts::Part> parts);
    // After every frame, whatever tab is shown: tells the thumbnail cache which pages the tab
    // shows and closes the page preview when the tab is not the page shown.
    void combine_thumbs_frame(quorvant_toolkit::Context& ctx);
    // Applies one list action as the views asked (out-of-range indexes, stale ids and old drag
    // revisions do nothing); none while a combine runs.
    void combine_apply_once(workflows::combine_ui::files::RowAction action);
    // The tab page's tidy-up after an applied action: a file selection empties the page
    // selection, and pieces of one added file that became neighbours join again.
    void combine_tidy(const workflows::combine_ui::files::RowAction& applied);
    // The readiness checks of this frame, the collision report brought up to date first.
    workflows::combine_ui::checks::Readiness combine_checks();
    // Renews `combine_conflicts` when the ids or the files keeping a password changed, from
    // the sources the jobs opened.
    void combine_refresh_conflicts();
    // Combines the usable staged files on a file job; its result opens as "Combined.pdf" and
    // only then does the tab close. A failure changes nothing.
    void combine_staged();
    // Whether the tab's combine is queued or running.
    bool combine_combining() const;
    // Resets the tab and lets go of its files, jobs and thumbnail renderers.
    void close_combine_tab();
    // The tab's combine among `file_jobs` while it is queued or running.
    std::weak_ptr<FileJob::Slot> combine_run;
    bool image_import_running = false;
    // The picked images the CreateImages screen shows; none outside it.
    std::optional<workflows::create_ui::ImageImport> image_import;

    // ---- what the command handlers keep ----
    // The comment tools' preferences: the name written into new comments and Fill & Sign
    // text, the tools' styles, "Keep tool selected", the hover switch and each group's last
    // tool. Starts with "Guest" and the default styles; the program puts the user's name in
    // before restoring.
    tools::comments::CommentPrefs comment_prefs;
    // (The saved signature and initials and the signature dialog's draft are in the base
    // dialogs::BodyStates.)
    // ---- digital signing (tools/sign_ui) ----
    // Opens the sign dialog on a new draft: `rect` (default user space of `page`) or `field`
    // makes a visible signature, neither an invisible one; `level` is the certification's
    // permission value. The ID list loses its system-store entries first.
    void start_signing(std::uint64_t page, std::optional<std::array<double, 4>> rect,
                       std::optional<std::string> field, bool certify, std::uint8_t level);
    // Adds the entry of an opened ID file, or refreshes the entry of the same path in place;
    // its index.
    std::size_t add_digital_id(const std::string& path, const quorvant_sign::pkcs12::DigitalId& id);
    // Removes an entry (never its file) and mends the open draft's indexes; false past the end.
    bool remove_digital_id(std::size_t index);
    // Makes a self-signed ID from checked entries, writes its file into the IDs folder and
    // adds it: the new entry's index, or the message to show. Runs in the calling thread (the
    // dialog runs the same steps on its worker).
    quorvant_core::Result<std::size_t, std::string> create_digital_id(const tools::sign_ui::NewIdDraft& draft);
    // The save dialog's answer for a signing the sign page asked for: signs on a document job,
    // writes the file and makes the document the signed file.
    void finish_signing(std::shared_ptr<tools::sign_ui::SignJob> job, const std::vector<std::string>& paths);
    // A click on signature field `field` of a tab: a signed one is shown expanded in the
    // Signatures pane, an unsigned one starts signing it.
    void sign_field_clicked(std::size_t tab, const std::string& field);
    // Present exactly while the sign dialog is open.
    std::shared_ptr<tools::sign_ui::SignDraft> sign_draft;
    // The sign dialog's one job on a worker (making or opening an ID), while it runs.
    std::shared_ptr<tools::sign_ui::DialogWork> sign_work;
    // The signatures shown expanded in the Signatures pane, by field name: one list for every
    // document, kept for the run, never saved.
    std::vector<std::string> revealed_signatures;
    // ---- trusted certificates, certificates, signed versions (tools/sign_ui) ----
    // The session keeps the trusted list; these read it, change a copy and hand it back, which
    // validates every open document again, and invalidate every view. Adding compares DER.
    void trust_certificate(const quorvant_sign::x509::Certificate& certificate);
    void apply_trusted_certificates(std::vector<std::vector<std::uint8_t>> certificates);
    // Offers the certificate as a PEM file "{subject's display name}.cer" to write into a
    // chosen folder.
    void export_certificate(const quorvant_sign::x509::Certificate& certificate);
    // Opens the active tab's saved bytes up to a signature's signed length (or its n-th saved
    // revision) in a new marked tab through the open worker, or activates a tab that already
    // shows exactly those bytes.
    void view_signed_version(std::uint64_t signed_length, std::size_t revision);
    void open_revision(std::uint64_t n);
    // The certificate viewer's state, present exactly while it is open.
    std::shared_ptr<tools::sign_ui::panel::CertViewer> cert_viewer;
    // ---- pictures for the signature pad (app/signature_pictures.cpp) ----
    // The one way a picture reaches the pad: its white background made transparent, it
    // becomes the draft's image; an error text goes to the toast.
    void use_signature_image(quorvant_core::Result<tools::fill_sign::SignatureImage, std::string> picture);
    // A photo for the Scan tab: framed around what it shows (turned upright when the find lies
    // on its side) and scanned in full; an error text goes to the toast.
    void use_signature_photo(quorvant_core::Result<tools::fill_sign::scan::SignaturePhoto, std::string> photo);
    // Opens the file dialog the pad asked for: an image, or a photo on the Scan tab.
    void pick_signature_file();
    // A picked or dropped file for the pad, read and decoded off the frame. Its picture is used
    // only while the signature dialog of this generation still shows the same kind and tab.
    void read_signature_file(std::string path);
    // Reads and cleans the sign dialog's picture at `path` on the picture thread; the answer
    // reaches the dialog of `generation` through take_signature_reads.
    void read_sign_dialog_picture(std::uint64_t generation, std::string path);
    // Once a frame: hands finished reads on.
    void take_signature_reads();
    struct SignatureRead {
        std::uint64_t generation = 0;
        bool initials = false;
        tools::fill_sign::SigTab tab = tools::fill_sign::SigTab::Image;
        std::optional<quorvant_core::Result<tools::fill_sign::SignatureImage, std::string>> image;
        std::optional<quorvant_core::Result<tools::fill_sign::scan::SignaturePhoto, std::string>> photo;
        // A picture for the sign dialog of `generation`, read and cleaned of its white
        // background; `initials` and `tab` are then unused.
        bool sign_dialog = false;
    };
    std::shared_ptr<quorvant_core::Channel<SignatureRead>> signature_reads =
        std::make_shared<quorvant_core::Channel<SignatureRead>>();
    // How the pad's scans run; tests give their own.
    tools::fill_sign::scan::Runner scan_runner = tools::fill_sign::scan::Runner::standard();
    // ---- redaction (tools/redact_ui; its state is the base tools::redact_ui::RedactState) ----
    // Starts counting, on a worker, what still holds the text searched for in the current
    // tab's document; nothing when no search marked anything there.
    void count_text_left();
    // Marks every hit of the find settings on every page of the current tab's document, as
    // one edit, on the document's job worker; the frame that takes the answer in hands the
    // edit over and sets `redact_find.last_count`. False when nothing was started (no
    // document, no terms: `last_count` is then 0).
    bool redact_search();
    // Whether a search of the current tab's document runs.
    bool redact_search_running() const;
    // Marks the chosen pages of the current tab's document as one edit.
    void redact_pages();
    // The PDF/A dialog's actions on the active document: verification at the chosen level as a
    // job that reads a copy (the findings arrive in a later frame), and the conversion edit
    // applied on the worker, then verified, with a toast that says how it went.
    void pdfa_verify();
    void pdfa_convert();
    // Scans a copy of the current tab's working document for hidden information on the job
    // worker and opens the hidden-information dialog with its rows when the answer comes
    // (at once with no rows when there is no working copy).
    void open_remove_hidden();
    // The accessibility settings, reports, skipped rules and alternate-text draft.
    std::shared_ptr<workflows::a11y_ui::Records> a11y;
    RotateDraft rotate_draft;
    NumberDraft number_draft;
    dialogs::pageboxes::BoxesDraft boxes_draft;
    dialogs::marks_ui::MarksDraft marks_draft;
    // (The Protect dialog's draft and what it applied are in the base dialogs::BodyStates.)
    // (The Duplicate Field dialog's choice is in the base dialogs::BodyStates.)
    // The open link dialog's draft and the document it edits.
    std::optional<tools::link_ui::LinkDraft> link_draft;
    DocId link_draft_doc{};
    // The JavaScript Console, the Document JavaScripts dialog and the Action Wizard.
    workflows::js_ui::JsConsole js_console;
    workflows::js_ui::DocJsDraft doc_js_draft;
    workflows::js_ui::DocJsList doc_js_list;
    workflows::actions_ui::Wizard action_wizard;
    // The PDF/A dialog: the chosen level, the last findings and the job that verifies.
    dialogs::standards_ui::PdfaState pdfa;
    // The word count dialog: its options, the count on screen and the one running.
    std::shared_ptr<dialogs::word_count_ui::Draft> word_count;
    // The last comparison while it is shown, and the document the next one treats as the
    // older version (settled by the Compare Files dialog, kept for the whole run).
    std::optional<workflows::compare_ui::CompareState> comparison;
    std::optional<DocId> compare_choice;
    // The running comparison's job, while it is queued or running.
    std::weak_ptr<FileJob::Slot> compare_run;
    // Present while a job reports progress (the optimize job, an export of several items).
    std::optional<ProgressRecord> progress;

    // ---- workers, channels and shared records ----
    platform::pickers::Pickers pickers;
    // The folder of the last file or folder a dialog gave, where a dialog for no document starts.
    std::optional<std::string> last_picker_folder;
    // Shows the real dialogs for the default `show_picker`; ends the one on screen when the
    // application goes away.
    std::shared_ptr<platform::pickers::Runner> picker_runner;
    platform::file_watch::FileWatch file_watch;
    std::unique_ptr<TextCopyJob> document_copy;  // a running copy of a whole document's text
    std::shared_ptr<ImageCopy> image_copy;  // a page image being made ready for the clipboard
    // What the last image copy put on the clipboard, for pasting it back (image_copy.hpp).
    std::shared_ptr<const CopiedImage> copied_image;
    std::optional<std::string> progress_text;
    // The saves and reverts running, oldest first; the progress notice is theirs while
    // `doc_job_notice`.
    std::vector<DocJob> doc_jobs;
    // The whole inspections running, at most one a document (inspections.cpp).
    std::vector<InspectionRun> inspections;
    // The signature listings running, at most one a document (signature_runs.cpp).
    std::vector<SignatureRun> signature_runs;
    bool doc_job_notice = false;
    // The file workflows' jobs queued or running, oldest first; the progress line is theirs
    // while `file_job_notice`.
    std::vector<FileJob> file_jobs;
    bool file_job_notice = false;
    // What waits for a busy document, in the order it came.
    std::vector<std::pair<DocId, std::function<void(QuorvantApp&)>>> waiting_for_jobs;
    using ExportProgress = workflows::export_ui::ExportProgress;
    using NamedBytes = std::pair<std::string, Bytes>;
    using NamedText = std::pair<std::string, std::string>;
    std::shared_ptr<Inbox<NamedBytes>> open_inbox = std::make_shared<Inbox<NamedBytes>>();
    std::shared_ptr<Inbox<NamedBytes>> idle_inbox = std::make_shared<Inbox<NamedBytes>>();
    std::shared_ptr<Inbox<NamedText>> error_inbox = std::make_shared<Inbox<NamedText>>();
    std::shared_ptr<Inbox<FileRequest>> file_requests = std::make_shared<Inbox<FileRequest>>();
    std::shared_ptr<std::atomic<bool>> unsaved_flag = std::make_shared<std::atomic<bool>>(false);
    std::vector<QueuedCommand> queued_commands;
    bool open_in_place = false;
    system_events::Drain system_events;
    // View options a later launch handed over with its files: applied once those files have
    // left the open worker, as that launch's own start-up would have applied them.
    std::vector<std::pair<std::string, std::string>> handed_options;
    std::function<void(bool)> unsaved_callback;

private:
    // The passes of one frame, in the order logic() and ui() call them.
    void track_dialog();
    void resolve_language();
    void install_fonts(quorvant_toolkit::Context& ctx);
    // Whether the desktop asks for the dark appearance (unknown: light).
    bool wants_dark(const quorvant_toolkit::Context& ctx) const;
    void intake_pending_opens();
    bool land_conversion(PendingOpen& p);
    void intake_grid_drop(quorvant_toolkit::Context& ctx);
    void intake_dropped_files(quorvant_toolkit::Context& ctx);
    void intake_inboxes();
    void intake_system_events(quorvant_toolkit::Context& ctx);
    void quit_key(quorvant_toolkit::Context& ctx);
    void close_request_step(quorvant_toolkit::Context& ctx);
    void autosave_step(quorvant_toolkit::Context& ctx);
    void export_step(quorvant_toolkit::Context& ctx);
    void run_queued(std::vector<QueuedCommand> steps);
    void intake_file_requests();
    void intake_picked(quorvant_toolkit::Context& ctx);
    void next_picker();
    void attention_step(quorvant_toolkit::Context& ctx);
    void show_palette(quorvant_toolkit::Ui& ui);
    void show_central(quorvant_toolkit::Ui& ui);
    void show_document_or_comparison(quorvant_toolkit::Ui& ui);

    FrameServices services_;
    // The adaptors behind workbench(), defined in app/workbench_adaptors.cpp with their deleter.
    struct Adaptors;
    struct AdaptorsDeleter {
        void operator()(Adaptors* adaptors) const;
    };
    std::unique_ptr<Adaptors, AdaptorsDeleter> adaptors_;
    std::unique_ptr<FileJobQueue> file_queue_;  // started by the first file job
    std::unique_ptr<SessionDocuments> render_docs_;
    std::unique_ptr<canvas::cache::ToolkitTextures> textures_;
    std::uint64_t next_job_ = 0;
    // Files dropped in the last pass, handed to this frame's intake as dropped (the window
    // system reports a drop only once, with no hover before it).
    std::vector<quorvant_toolkit::DroppedFile> held_drops_;
    std::vector<quorvant_toolkit::DroppedFile> drops_now_;
    // The channel's steps of a frame: the driver in logic, the capture step in ui, the input
    // epoch before the toolkit takes a pass's raw input.
    void control_tick(quorvant_toolkit::Context& ctx);
    void control_finish_frame(quorvant_toolkit::Context& ctx);
    void control_prepare_raw_input();
};

// The label of a tab: its document's display name; none when the tab or its document is gone.
std::optional<std::string> tab_label(const QuorvantApp& app, std::size_t tab);

// Makes the application for start-up.
std::unique_ptr<ShellApp> make_quorvant_app();

}  // namespace quorvant_ui::app

namespace quorvant_ui::workflows::a11y_ui {
// The application's accessibility records, made on first use.
Records& records(app::QuorvantApp& app);
}  // namespace quorvant_ui::workflows::a11y_ui

namespace quorvant_ui::workflows::ocr_ui {
// The application's recognition state, made on first use.
OcrState& state(app::QuorvantApp& app);
}  // namespace quorvant_ui::workflows::ocr_ui
