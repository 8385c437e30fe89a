#pragma once
// The side panels' host as the rail, the pane host and the Inspector's hub reach it: the
// workspace fields the open and close rules keep, the panes' widths, and the steps the hub
// carries out for the Inspector's requests after it was drawn.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_engine::document {
struct Document;
}
namespace quorvant_ui::services {
struct BmAction;
}
namespace quorvant_ui::panels::side_panels {
struct PanelServices;
struct SidePanels;
}  // namespace quorvant_ui::panels::side_panels
namespace quorvant_ui::state {
struct Dialog;
struct RightPanel;
}  // namespace quorvant_ui::state
namespace quorvant_ui::workflows::compare_ui {
struct CompareState;
}

namespace quorvant_ui::services {

struct Workbench;

class PanelHost {
public:
    virtual ~PanelHost() = default;
    // The services the panes' bodies and the rail are handed.
    virtual Workbench& workbench() = 0;
    // The application's entries the hub hands its work to (tests install fakes there).
    virtual panels::side_panels::PanelServices& bindings() = 0;

    // ---- what the rules and the pane host keep ----
    // The kind the Inspector shows (none: closed), the kind reopening shows, and the kind the
    // Read mode put away.
    virtual std::optional<state::RightPanel>& right_panel() = 0;
    virtual std::optional<state::RightPanel>& right_choice() = 0;
    virtual std::optional<state::RightPanel>& right_before_read() = 0;
    // The user closed the comments list, or the Inspector.
    virtual bool& comments_panel_closed() = 0;
    virtual bool& right_panel_closed() = 0;
    // The panes' widths and the Tools pane's side.
    virtual panels::side_panels::SidePanels& layout() = 0;
    // The bookmark whose title is being edited.
    virtual std::optional<std::pair<std::vector<std::uint64_t>, std::string>>& bookmark_rename() = 0;
    // The one open dialog (the hub opens Document Properties and the accessibility options),
    // and whether the command palette is open.
    virtual std::optional<state::Dialog>& dialog() = 0;
    virtual bool palette_open() const = 0;
    // The form-preparation tool is on.
    virtual bool is_preparing() const = 0;

    // ---- what the hub carries out ----
    // The session's document shown by `tab`, which the layer choices are written into; null
    // when it is gone.
    virtual quorvant_engine::document::Document* tab_document(std::size_t tab) = 0;
    virtual void run_command(std::string_view id) = 0;
    virtual void open_field_props(std::string name, std::uint64_t widget) = 0;
    virtual void run_accessibility_check() = 0;
    virtual void show_accessibility_report() = 0;
    virtual void notify_error(std::string text) = 0;
    // Shows a page of a tab's view and flashes the area there.
    virtual void show_on_page(std::size_t tab, std::uint64_t page,
                              std::optional<std::array<double, 4>> area) = 0;
    // Selects a structure element in the Tags pane and shows it on its page.
    virtual void show_tag(quorvant_engine::doc_state::DocId doc, std::uint32_t number,
                          std::uint16_t generation, std::optional<std::uint64_t> page,
                          std::optional<std::array<double, 4>> area) = 0;
    // The open comparison; the hub changes what it shows or closes it.
    virtual std::optional<workflows::compare_ui::CompareState>& comparison() = 0;
    // Opens the sign dialog for the signature field on `page`.
    virtual void sign_field(std::uint64_t page, std::string field) = 0;
    virtual void open_comment_props(std::uint64_t page, std::uint64_t id) = 0;
    virtual void attachment_action(quorvant_engine::doc_state::DocId doc, std::size_t index,
                                   bool open) = 0;
    virtual void bookmark_action(const BmAction& action) = 0;
};

}  // namespace quorvant_ui::services
