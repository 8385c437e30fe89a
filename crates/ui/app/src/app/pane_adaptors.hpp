/*
 * Gives the panels three narrow ways into one application: open documents and their edits, the
 * tool pane's state and steps, and the inspector's contents. The adaptors keep no state of their
 * own, only a reference to the application, so a change made through one is seen through the
 * others at once. Many accessors return references into the application, and writing through them
 * takes effect directly, with no further step run. The application must outlive the adaptors and
 * whatever references they have handed out.
 */
#pragma once
// The panels' services over the application (app/pane_adaptors.cpp): each member forwards to
// the application's own, so a panel sees only the steps its service names. Held by the
// workbench's adaptors (app/workbench_adaptors.cpp).

#include "quorvant_ui/services/inspector.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"

namespace quorvant_ui::app {

// The adaptors only bind a reference, so this declaration is enough here; the forwarding bodies
// need the full definition.
class QuorvantApp;

namespace adaptors {

// An edit has two ways in: apply_edit names no document and leaves the choice to the application,
// while apply_edit_to fixes the target by id, which suits work that finishes after the active tab
// may have changed.
class AppTabs final : public services::Tabs {
public:
    explicit AppTabs(QuorvantApp& app) : app_(app) {}
    std::vector<canvas::DocView>& views() override;
    std::optional<std::size_t> active() const override;
    const quorvant_engine::document::Document* document(std::size_t tab) const override;
    quorvant_engine::Session& session() override;
    bool apply_edit(quorvant_engine::edit::Edit edit) override;
    bool apply_edit_to(quorvant_engine::doc_state::DocId id, quorvant_engine::edit::Edit edit) override;

private:
    // A reference cannot be rebound, so an adaptor stays with the application it was made for.
    QuorvantApp& app_;
};

// Plain state is handed out by mutable reference, while work that needs the whole application goes
// through a step.
class AppToolPane final : public services::ToolPane {
public:
    explicit AppToolPane(QuorvantApp& app) : app_(app) {}
    state::Mode& mode() override;
    state::LeftPanel& left_panel() override;
    bool& left_panel_open() override;
    bool& all_tools_expanded() override;
    bool& more_tools_shown() override;
    state::ActiveTool& tool() override;
    bool& form_preview() override;
    quorvant_edit::added::types::TextContent& text_style() override;
    bool command_enabled(const quorvant_engine::commands::CommandSpec& spec) const override;
    void run_command(std::string_view id) override;
    services::Readiness readiness(std::string_view command) override;
    bool any_ready(const quorvant_engine::catalog::ToolGroup& group) override;
    void expand_all_tools() override;
    void request_repaint() override;
    void put_down_edit_text() override;
    bool apply_line_format(std::size_t tab, tools::edit_text_ui::LineEditor editor,
                           quorvant_toolkit::Context* ctx) override;
    void replace_image(std::uint64_t page, std::uint64_t item) override;
    void ask_source_font(platform::pickers::Ask ask, quorvant_engine::doc_state::DocId doc,
                         std::uint64_t page) override;
    void use_source_font(std::uint64_t page, const std::string& path) override;
    void custom_stamps(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) override;
    std::optional<std::string_view> signature_entries(quorvant_toolkit::Ui& ui,
                                                      const theme::Tokens& tokens) override;
    void measure_panel(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens) override;
    void calculation_order(quorvant_toolkit::Ui& ui) override;

private:
    QuorvantApp& app_;
};

// The shown panel, the comparison and the comment preferences are read-only here; the
// accessibility state, the tags state and the revealed signatures can be changed by the caller.
class AppInspector final : public services::Inspector {
public:
    explicit AppInspector(QuorvantApp& app) : app_(app) {}
    const std::optional<state::RightPanel>& shown() const override;
    void close() override;
    void toggle() override;
    std::vector<std::string>& revealed_signatures() override;
    const workflows::compare_ui::CompareState* comparison() const override;
    const tools::comments::CommentPrefs& comment_prefs() const override;
    bool hides_comments(quorvant_engine::doc_state::DocId doc) override;
    workflows::a11y_ui::A11yState& a11y() override;
    tools::tags_ui::State& tags() override;
    std::shared_ptr<const tools::tags_ui::TagList> tag_list(
        quorvant_engine::doc_state::DocId doc) override;
    std::shared_ptr<const std::vector<quorvant_a11y::tags::TagContentItem>> tag_content(
        quorvant_engine::doc_state::DocId doc) override;
    void show_tags() override;
    void show_on_page(std::size_t tab, std::uint64_t page, std::optional<std::array<double, 4>> area) override;

private:
    QuorvantApp& app_;
};

}  // namespace adaptors
}  // namespace quorvant_ui::app
