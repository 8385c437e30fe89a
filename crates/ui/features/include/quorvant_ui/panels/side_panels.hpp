#pragma once
// The side panels of a document window: the right rail with one button per Inspector kind,
// the docked Tools and Inspector panes beside the page view, the one open rule and the one
// close rule every way of opening or closing the Inspector follows, and the hub that carries
// out what the Inspector asked for in a frame, in a fixed order, after it was drawn.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/geometry.hpp"
#include "quorvant_ui/services/bookmark_action.hpp"
#include "quorvant_ui/panels/panel_services.hpp"
#include "quorvant_ui/panels/side_panels_state.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/tools/sign_ui/panel.hpp"
#include "quorvant_ui/workflows/compare_request.hpp"

namespace quorvant_ui::services {
class PanelHost;
}

namespace quorvant_ui::panels::side_panels {

// The panes of the host, in this order.
enum class Pane : std::uint8_t { Tools, Inspector };

// ---- the Inspector's requests of one frame ----

struct A11yRequest {
    struct Fix {
        quorvant_a11y::Rule rule;
    };
    struct Ignore {
        quorvant_a11y::Rule rule;
    };
    struct Check {};
    struct SaveReport {};
    struct Options {};
    struct ShowOnPage {
        std::uint64_t page = 0;
        std::optional<std::array<double, 4>> area;
    };
    // A finding's structure element, with the finding's page and area when it has them.
    struct SelectTag {
        TagId tag;
        std::optional<std::uint64_t> page;
        std::optional<std::array<double, 4>> area;
    };
    std::variant<Fix, Ignore, Check, SaveReport, Options, ShowOnPage, SelectTag> what;
};

// The compare panel's request is the compare screen's own.
using CompareRequest = workflows::compare_ui::CompareRequest;

enum class AttachmentAction : std::uint8_t { Save, Open };

struct NavTarget {
    struct Dest {
        std::uint64_t page = 0;
        quorvant_render::inspect::DestView view;
    };
    struct Page {
        std::uint64_t page = 0;
    };
    struct Area {
        PageArea area;
    };
    std::variant<Dest, Page, Area> what;
};

// Each slot starts empty; a later write in the same frame replaces an earlier one.
struct InspectorRequests {
    bool close_panel = false;
    std::optional<quorvant_engine::edit::Edit> edit;
    std::optional<std::pair<std::string, std::uint64_t>> field_props;  // field name, widget
    std::optional<std::string> command;
    std::optional<A11yRequest> a11y;
    std::optional<CompareRequest> compare;
    std::optional<quorvant_ui::tools::sign_ui::panel::PanelAction> signature;
    std::optional<services::BmAction> bookmark;
    std::optional<std::pair<std::size_t, AttachmentAction>> attachment;
    std::optional<std::pair<std::size_t, bool>> layer;  // index in the layer list, on
    bool reset_layers = false;
    std::optional<NavTarget> navigate;
};

// What the Inspector reads besides the services it is handed.
struct InspectorInput {
    std::size_t tab = 0;
    DocId doc;
    state::RightPanel kind;
    bool modal = false;         // a dialog is open, else the palette's open flag
    bool can_edit = false;      // modifying or assembling is allowed and the document loaded
    bool can_annotate = false;  // annotating is allowed
    bool preparing = false;     // the form-preparation tool is on
    // The bookmark whose title is being edited; written back to the host after the
    // comment-list requests.
    std::optional<std::pair<std::vector<std::uint64_t>, std::string>> bookmark_rename;
};

// ---- the rules ----

// The open rule: shows kind `kind` in the Inspector, which reopening shows again. (The
// application's open_inspector and close_inspector follow these rules.)
void open_rule(services::PanelHost& host, state::RightPanel kind);
// The close rule: closes the Inspector, remembering that the user closed it.
void close_rule(services::PanelHost& host);
// A width the user dragged a pane to, kept within the pane's limits; a width that is not
// finite changes nothing.
void store_width(SidePanels& panels, Pane pane, float width);

// ---- the rail ----

struct RailEntry {
    state::RightPanel value;
    std::string_view icon;
    std::string_view label;                // English; translated when drawn
    std::optional<std::string_view> mark;  // English; present exactly when marked
};
// The rail's items for the tab's document, in rail order: the nine kinds with their marks,
// Accessibility only while the application's report belongs to this document.
std::vector<RailEntry> rail_entries(services::PanelHost& host, std::size_t tab);

// The inputs of the Inspector for the tab; none when the tab or its document is gone.
std::optional<InspectorInput> inspector_input(services::PanelHost& host, std::size_t tab);

// Carries out one frame's requests for the tab, in the fixed order; the rename state of
// `input` is written back to the host on the way.
void carry_out(services::PanelHost& host, InspectorInput& input, InspectorRequests& requests);

// ---- the frame ----

// Draws the rail and the docked panes inside `area` and applies what they asked for before it
// returns. Returns what is left of `area` for the document area.
quorvant_toolkit::Rect show(quorvant_toolkit::Ui& ui, services::PanelHost& host,
                            quorvant_toolkit::Rect area);

}  // namespace quorvant_ui::panels::side_panels
