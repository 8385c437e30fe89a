// The side panels' host over the application: one-line forwards to its members, and the side
// panels' steps over the application, each through a host made for the call.

#include "quorvant_ui/app/side_panels_host.hpp"

#include <utility>

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/panel_host.hpp"
#include "quorvant_ui/app/tags_host.hpp"
#include "quorvant_ui/tools/tags_ui.hpp"

namespace quorvant_ui::app::adaptors {
namespace {

// Lets the side panels work against an abstract host while the state stays in the application. The
// functions at the end wrap the application in a short-lived host and pass it to the overload that
// holds the panel logic. That logic reads and writes through the host's references and sends
// actions back through its forwards. The host keeps no state of its own, so hosts made in nested
// calls, as when a bookmark action opens a panel, see the same values.
class AppPanelHost final : public services::PanelHost {
public:
    explicit AppPanelHost(QuorvantApp& app) : app_(app) {}

    services::Workbench& workbench() override { return app_.workbench(); }
    panels::side_panels::PanelServices& bindings() override { return app_.services().panels; }

    // This and the accessors like it return references to the application's own fields, so a
    // panel's assignment takes effect at once and needs no copying back. The parked panel is the
    // same one that a switch into or out of Read mode uses.
    std::optional<state::RightPanel>& right_panel() override { return app_.right_panel; }
    std::optional<state::RightPanel>& right_choice() override { return app_.right_choice; }
    std::optional<state::RightPanel>& right_before_read() override { return app_.right_before_read; }
    bool& comments_panel_closed() override { return app_.comments_panel_closed; }
    bool& right_panel_closed() override { return app_.right_panel_closed; }
    panels::side_panels::SidePanels& layout() override { return app_.side_panels; }
    // Pairs the path of the bookmark being renamed with the text so far; empty means no rename is
    // under way.
    std::optional<std::pair<std::vector<std::uint64_t>, std::string>>& bookmark_rename() override {
        return app_.bookmark_rename;
    }
    std::optional<state::Dialog>& dialog() override { return app_.dialog; }
    bool palette_open() const override { return app_.palette_open; }
    bool is_preparing() const override { return app_.is_preparing(); }

    quorvant_engine::document::Document* tab_document(std::size_t tab) override {
        return app_.tab_document(tab);
    }
    void run_command(std::string_view id) override { app_.run_command(id); }
    // Goes through the replaceable command services, as do the two accessibility calls below, and
    // not through a member of the application. The name is taken by value so that it can be moved
    // along.
    void open_field_props(std::string name, std::uint64_t widget) override {
        app_.services().commands.open_field_props(app_, std::move(name), widget);
    }
    void run_accessibility_check() override { app_.services().commands.run_accessibility_check(app_); }
    void show_accessibility_report() override {
        app_.services().commands.show_accessibility_report(app_);
    }
    void notify_error(std::string text) override { app_.notify_error(std::move(text)); }
    void show_on_page(std::size_t tab, std::uint64_t page,
                      std::optional<std::array<double, 4>> area) override {
        app_.a11y_show_on_page(tab, page, area);
    }
    // The object number and generation arrive separately and are joined into one reference here,
    // which spares the host interface the tags tool's type.
    void show_tag(quorvant_engine::doc_state::DocId doc, std::uint32_t number, std::uint16_t generation,
                  std::optional<std::uint64_t> page, std::optional<std::array<double, 4>> area) override {
        tools::tags_ui::show_tag(app_, doc, {number, generation}, page, area);
    }
    std::optional<workflows::compare_ui::CompareState>& comparison() override { return app_.comparison; }
    void sign_field(std::uint64_t page, std::string field) override {
        app_.start_signing(page, std::nullopt, std::move(field), false, 2);
    }
    void open_comment_props(std::uint64_t page, std::uint64_t id) override {
        app_.open_comment_props(page, id);
    }
    void attachment_action(quorvant_engine::doc_state::DocId doc, std::size_t index, bool open) override {
        app_.attachment_action(doc, index, open);
    }
    // May come back into this file: adding a bookmark, or building them from the structure, asks
    // for the Bookmarks panel, which makes a second host over the same application.
    void bookmark_action(const BmAction& action) override { app_.bookmark_action(action); }

private:
    // Not owned. The application must outlive the host, which holds because each host is a local
    // of one call.
    QuorvantApp& app_;
};

}  // namespace
}  // namespace quorvant_ui::app::adaptors

namespace quorvant_ui::panels::side_panels {

using app::adaptors::AppPanelHost;

// The rule decides what opening means for the panel state; this function only supplies the host.
void open_inspector(app::QuorvantApp& app, state::RightPanel kind) {
    AppPanelHost host(app);
    open_rule(host, kind);
}

void close_inspector(app::QuorvantApp& app) {
    AppPanelHost host(app);
    close_rule(host);
}

std::vector<RailEntry> rail_entries(app::QuorvantApp& app, std::size_t tab) {
    AppPanelHost host(app);
    // Picks the overload taking a panel host. The host does not convert back to the application,
    // so this does not call itself; the same holds for the functions below that share a name with
    // their target.
    return rail_entries(host, tab);
}

std::optional<InspectorInput> inspector_input(app::QuorvantApp& app, std::size_t tab) {
    AppPanelHost host(app);
    return inspector_input(host, tab);
}

// Input and requests are passed on by reference, so changes the host version makes to them reach
// the caller.
void carry_out(app::QuorvantApp& app, InspectorInput& input, InspectorRequests& requests) {
    AppPanelHost host(app);
    carry_out(host, input, requests);
}

quorvant_toolkit::Rect show(quorvant_toolkit::Ui& ui, app::QuorvantApp& app, quorvant_toolkit::Rect area) {
    AppPanelHost host(app);
    return show(ui, host, area);
}

}  // namespace quorvant_ui::panels::side_panels
