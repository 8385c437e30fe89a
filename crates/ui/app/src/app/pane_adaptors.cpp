// The panels' services over the application: one-line forwards to its members and to the
// tools' steps that still take the application.

#include "pane_adaptors.hpp"

#include <utility>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/image_pickers.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/app/calc_order_run.hpp"
#include "quorvant_ui/app/measure_host.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/section_seams.hpp"
#include "quorvant_ui/app/tags_host.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"
#include "quorvant_ui/workflows/a11y_ui.hpp"
#include "quorvant_ui/app/stamps_host.hpp"

namespace quorvant_ui::app::adaptors {

// The caller gets the application's own list, not a copy. A reference to one view taken from it
// lasts only until the vector grows or loses elements, so fetch it again after a step that may
// open or close a tab.
std::vector<canvas::DocView>& AppTabs::views() { return app_.docs; }

// The index is passed on unchecked; compare it with the size of views() before using it.
std::optional<std::size_t> AppTabs::active() const { return app_.active; }

// A const member function does not make the referenced application const, so as_const is what
// selects the const form of tab_document here.
const quorvant_engine::document::Document* AppTabs::document(std::size_t tab) const {
    return std::as_const(app_).tab_document(tab);
}

quorvant_engine::Session& AppTabs::session() { return app_.session; }

bool AppTabs::apply_edit(quorvant_engine::edit::Edit edit) { return app_.apply_edit(std::move(edit)); }

// The edit goes to the document with this id, whichever tab is active. The application's result is
// reduced to success or failure, so a caller that needs the reason cannot get it from here.
bool AppTabs::apply_edit_to(quorvant_engine::doc_state::DocId id, quorvant_engine::edit::Edit edit) {
    return app_.apply_edit_to(id, std::move(edit)).has_value();
}

// Assigning through this reference changes the mode alone; option_mode and all_tools_expanded,
// which the "mode" option also sets, stay as they are.
state::Mode& AppToolPane::mode() { return app_.mode; }

state::LeftPanel& AppToolPane::left_panel() { return app_.left_panel; }

bool& AppToolPane::left_panel_open() { return app_.left_panel_open; }

bool& AppToolPane::all_tools_expanded() { return app_.all_tools_expanded; }

bool& AppToolPane::more_tools_shown() { return app_.more_tools_shown; }

state::ActiveTool& AppToolPane::tool() { return app_.tool; }

bool& AppToolPane::form_preview() { return app_.form_preview; }

quorvant_edit::added::types::TextContent& AppToolPane::text_style() { return app_.text_style; }

bool AppToolPane::command_enabled(const quorvant_engine::commands::CommandSpec& spec) const {
    return app_.command_enabled(spec);
}

void AppToolPane::run_command(std::string_view id) { app_.run_command(id); }

services::Readiness AppToolPane::readiness(std::string_view command) {
    // The namespace has to be spelled out: inside this member the bare name would find the member
    // itself and hide the free function. any_ready below needs it for the same reason.
    return app::readiness(app_, command);
}

bool AppToolPane::any_ready(const quorvant_engine::catalog::ToolGroup& group) {
    return app::any_ready(app_, group);
}

void AppToolPane::expand_all_tools() { app_.expand_all_tools(); }

void AppToolPane::request_repaint() {
    // Without a context the request is dropped, not kept for later.
    if (app_.ctx) app_.ctx->request_repaint();
}

void AppToolPane::put_down_edit_text() { app_.put_down_edit_text(); }

bool AppToolPane::apply_line_format(std::size_t tab, tools::edit_text_ui::LineEditor editor,
                                    quorvant_toolkit::Context* ctx) {
    // This step takes the workbench's tabs service instead of the application. The editor arrives
    // by value and is moved on, so it is used up even when the answer is false.
    return tools::edit_text_ui::apply_line_format(app_.workbench().tabs, tab, std::move(editor), ctx);
}

void AppToolPane::replace_image(std::uint64_t page, std::uint64_t item) {
    replace_image_dialog(app_, page, item);
}

void AppToolPane::ask_source_font(platform::pickers::Ask ask, quorvant_engine::doc_state::DocId doc,
                                  std::uint64_t page) {
    app_.ask_one(std::move(ask), std::optional<DocId>(doc),
                 [page](QuorvantApp& later, const std::string& path) {
                     // The answer may come after this call has returned, so the callback keeps
                     // only the page number and works on the application it is handed. The single
                     // path is wrapped in a list because use_paths takes several.
                     later.use_paths(FilePurpose::source_font(page), {path});
                 });
}

void AppToolPane::use_source_font(std::uint64_t page, const std::string& path) {
    app_.use_paths(FilePurpose::source_font(page), {path});
}

void AppToolPane::custom_stamps(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) {
    tools::stamps_ui::palette_section(ui, app_, tokens);
}

std::optional<std::string_view> AppToolPane::signature_entries(quorvant_toolkit::Ui& ui,
                                                               const theme::Tokens& tokens) {
    // The returned view owns no text, so its characters must live on after this call.
    return tools::fill_sign::signature_entries(ui, app_.saved_signature, app_.saved_initials, tokens);
}

void AppToolPane::measure_panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) {
    tools::measure_ui::panel(ui, app_, tokens);
}

void AppToolPane::calculation_order(quorvant_toolkit::Ui& ui) { tools::calc_order_ui::panel(ui, app_); }

// Reads the chosen panel only; right_panel_closed is a separate field and is not consulted.
const std::optional<state::RightPanel>& AppInspector::shown() const { return app_.right_panel; }

void AppInspector::close() { panels::side_panels::close_inspector(app_); }

void AppInspector::toggle() { app_.toggle_side_panel(); }

std::vector<std::string>& AppInspector::revealed_signatures() { return app_.revealed_signatures; }

const workflows::compare_ui::CompareState* AppInspector::comparison() const {
    // Null stands for no comparison. Otherwise the pointer leads into the application's own
    // comparison and must not be kept past its replacement or reset.
    return app_.comparison ? &*app_.comparison : nullptr;
}

const tools::comments::CommentPrefs& AppInspector::comment_prefs() const { return app_.comment_prefs; }

bool AppInspector::hides_comments(quorvant_engine::doc_state::DocId doc) {
    const auto& hides = app_.services().commands.hides_comments;
    // The hook may be unset, and then comments count as not hidden.
    return hides ? hides(app_, doc) : false;
}

// This is the state whose report the ignore_rule binding edits, so a rule skipped there shows here
// without any copying.
workflows::a11y_ui::A11yState& AppInspector::a11y() { return workflows::a11y_ui::records(app_).state; }

tools::tags_ui::State& AppInspector::tags() { return tools::tags_ui::state(app_); }

std::shared_ptr<const tools::tags_ui::TagList> AppInspector::tag_list(
    quorvant_engine::doc_state::DocId doc) {
    // The shared pointer keeps the list alive for the caller for as long as it is held.
    return tools::tags_ui::State::tags(app_.workbench(), doc);
}

std::shared_ptr<const std::vector<quorvant_a11y::tags::TagContentItem>> AppInspector::tag_content(
    quorvant_engine::doc_state::DocId doc) {
    return tools::tags_ui::content(app_.workbench(), doc);
}

void AppInspector::show_tags() {
    // The remembered panel stays as it was.
    app_.right_panel = state::RightPanel::Tags;
    // Setting the panel does not touch the closed flag, so it is cleared here as well.
    app_.right_panel_closed = false;
}

void AppInspector::show_on_page(std::size_t tab, std::uint64_t page, std::optional<std::array<double, 4>> area) {
    app_.a11y_show_on_page(tab, page, area);
}

}  // namespace quorvant_ui::app::adaptors
