// The side panels of a document window, drawn once per frame between the mode bar and the
// document area: the right rail first, then the pane host with the Tools pane and the
// Inspector; every request is applied before the frame goes on.

#include "quorvant_ui/panels/side_panels.hpp"

#include <algorithm>
#include <cmath>

#include "morvo_ui/panes.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "side_panels_rail.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

namespace qt = quorvant_toolkit;
namespace panes = morvo_ui::panes;
using state::RightPanel;

// Draws the rail and the two side panes for one frame and returns the area left for the document.
// The rail takes its strip first and its requests are applied at once, so the list of panes built
// next already reflects a click. The pane host then calls back into Content for each body, and its
// close and resize requests are applied after drawing. The widths, the open flags and the shown
// kind live in the application; the host and Content are rebuilt each frame.
constexpr float kRailWidth = 48;
// The keys differ from each other and stay the same from frame to frame, whether or not the other
// pane is shown.
constexpr std::uint64_t kToolsKey = 0x51'7001, kInspectorKey = 0x51'7002;

// Having an active index is not enough: it can lie past the end of docs, so test this before
// indexing with it.
bool tab_valid(const app::QuorvantApp& app) { return app.active && *app.active < app.docs.size(); }

// The look of the two pane frames: the panel fill inside a 1-point border, with the inner
// margins the bodies are laid out in.
void pane_frame(qt::Ui& ui, const theme::Tokens& tokens, panes::Margin margin,
                const std::function<void(qt::Ui&)>& body) {
    const qt::Rect r = ui.max_rect();
    ui.painter().rect(r, {}, tokens.panel.color(), {1, tokens.border.color()},
                      qt::StrokeKind::Inside);
    const qt::Rect inner{{r.min.x + margin.left, r.min.y + margin.top},
                         {r.max.x - margin.right, r.max.y - margin.bottom}};
    // A pane no larger than its margins still gets its fill and border, but its body is skipped
    // rather than laid out in an empty or inverted rectangle.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    ui.put(inner, [&](qt::Ui& u) {
        // Intersecting with the current clip keeps the body off the margins without letting it
        // draw outside what the parent allows.
        u.set_clip_rect(u.clip_rect().intersect(inner));
        body(u);
    });
}

// The Tools pane's group falls back to the mode's home group when it names the organizer but
// the active view does not show it.
void organizer_fall_back(app::QuorvantApp& app) {
    if (app.left_panel.kind != state::LeftPanel::Kind::Tool || app.left_panel.tool != "organize")
        return;
    // Without a valid tab the group is left as it is, since there is no view to ask.
    if (!tab_valid(app) || app.docs[*app.active].organize) return;
    switch (app.mode) {
    case state::Mode::Edit: app.left_panel = state::LeftPanel::of_tool("edit"); break;
    case state::Mode::Convert: app.left_panel = state::LeftPanel::of_tool("export"); break;
    case state::Mode::Sign: app.left_panel = state::LeftPanel::of_tool("fill_sign"); break;
    case state::Mode::AllTools:
    case state::Mode::Read: app.left_panel = state::LeftPanel::all_tools(); break;
    }
}

// Answers the pane host's callbacks for one frame. It holds only a reference to the application,
// so anything that must last to the next frame has to be stored there.
class Content final : public panes::PaneContent<Pane> {
public:
    explicit Content(app::QuorvantApp& app) : app_(app) {}

    std::string title(const Pane& pane) override {
        return std::string(i18n::t(pane == Pane::Inspector ? "Inspector" : "Tools"));
    }
    void body(const Pane& pane, qt::Ui& ui) override {
        if (pane == Pane::Tools) {
            tools(ui);
        } else {
            inspector(ui);
        }
    }
    bool movable() const override { return false; }
    bool closable() const override { return true; }

private:
    void tools(qt::Ui& ui) {
        // Runs before the body is drawn, so the body sees the corrected group in this same frame.
        organizer_fall_back(app_);
        const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
        pane_frame(ui, tokens, {14, 10, 12, 10},
                   [&](qt::Ui& u) { app_.services().panels.tools_body(u, app_); });
    }
    void inspector(qt::Ui& ui) {
        // The pane can be listed on the strength of app.active alone, so the index and the shown
        // kind are tested again here before use.
        if (!tab_valid(app_) || !app_.right_panel) return;
        std::optional<InspectorInput> input = inspector_input(app_, *app_.active);
        if (!input) return;  // the document is no longer open: the rename state stays as it is
        // The body only records what was asked for. Acting on it waits until drawing is over, so
        // the application does not change through these requests while the body is still reading
        // from it.
        InspectorRequests requests;
        const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
        pane_frame(ui, tokens, {14, 12, 12, 8}, [&](qt::Ui& u) {
            app_.services().panels.inspector_body(u, app_, *input, requests);
        });
        carry_out(app_, *input, requests);
    }

    app::QuorvantApp& app_;
};

// The rail's strip at the right edge of `area`, as wide as it is drawn; the rest is returned.
qt::Rect rail_strip(qt::Rect area) {
    // In an area 800 wide the strip runs from 752 to 800; in one only 30 wide it takes all 30. A
    // negative width gives a strip of width 0.
    const float w = std::clamp(area.width(), 0.0f, kRailWidth);
    return qt::Rect{{area.max.x - w, area.min.y}, area.max};
}

}  // namespace

// ---- the rules ----

void open_inspector(app::QuorvantApp& app, RightPanel kind) {
    if (app.mode == state::Mode::Read) app.right_before_read.reset();
    // The flag for Comments is separate from the general one, so opening another kind leaves an
    // earlier closing of Comments on record.
    if (kind == RightPanel::Comments) app.comments_panel_closed = false;
    app.right_panel_closed = false;
    app.right_panel = kind;
    app.right_choice = kind;
}

void close_inspector(app::QuorvantApp& app) {
    if (app.mode == state::Mode::Read) app.right_before_read.reset();
    // Reads the shown kind, so it has to come before the reset at the end. When nothing is shown
    // neither flag is set. The remembered right_choice is not touched, so it still names the kind
    // that was closed.
    if (app.right_panel == RightPanel::Comments) app.comments_panel_closed = true;
    if (app.right_panel) app.right_panel_closed = true;
    app.right_panel.reset();
}

void store_width(SidePanels& panels, Pane pane, float width) {
    // NaN would pass through clamp unchanged and stay as the stored width, so a width that is not
    // finite leaves the old one in place.
    if (!std::isfinite(width)) return;
    if (pane == Pane::Tools) {
        // The two panes have different minimums and share one maximum. Both limits are also passed
        // to the pane host in show.
        panels.tools_width = std::clamp(width, kToolsMinWidth, kPaneMaxWidth);
    } else {
        panels.side_width = std::clamp(width, kInspectorMinWidth, kPaneMaxWidth);
    }
}

// ---- the rail's items ----

std::vector<RailEntry> rail_entries(app::QuorvantApp& app, std::size_t tab) {
    std::vector<RailEntry> out;
    const quorvant_engine::document::Document* doc = app.tab_document(tab);
    if (!doc) return out;
    const auto& info = doc->info;
    auto mark = [](bool on, std::string_view text) {
        return on ? std::optional<std::string_view>(text) : std::nullopt;
    };
    bool is_signed = false;
    // Unsigned signature fields do not earn the mark: at least one signature has to be signed.
    // Absent signature information counts as not signed.
    if (doc->signatures) {
        is_signed = std::any_of(doc->signatures->begin(), doc->signatures->end(),
                                [](const quorvant_sign::SignatureInfo& s) { return s.is_signed; });
    }
    out.push_back({RightPanel::Comments, "message-square-text", "Comments",
                   mark(!info.annotations.empty(), "Has comments")});
    out.push_back({RightPanel::Bookmarks, "bookmark", "Bookmarks",
                   mark(!info.outline.empty(), "Has bookmarks")});
    out.push_back({RightPanel::Pages, "files", "Page thumbnails", std::nullopt});
    out.push_back({RightPanel::Fields, "text-cursor-input", "Form fields",
                   mark(!info.fields.empty(), "Has form fields")});
    out.push_back({RightPanel::Layers, "layers", "Layers", mark(!info.layers.empty(), "Has layers")});
    out.push_back({RightPanel::Attachments, "paperclip", "Attachments",
                   mark(!info.attachments.empty(), "Has attachments")});
    out.push_back({RightPanel::Signatures, "signature", "Signatures", mark(is_signed, "Signed")});
    if (tab < app.docs.size()) {
        // A report on another open document adds no entry here: its owner has to be this tab's
        // document. The range test above comes first because docs is indexed with the tab.
        if (auto owner = app.services().panels.report_document(app); owner && *owner == app.docs[tab].doc) {
            out.push_back({RightPanel::Accessibility, "accessibility", "Accessibility Checker",
                           std::nullopt});
        }
    }
    out.push_back({RightPanel::Tags, "tag", "Tags", std::nullopt});
    return out;
}

// Gathers what the Inspector's body needs for one frame. It is empty when the tab is out of range,
// no kind is shown or the document is not open, and the Inspector then draws nothing.
std::optional<InspectorInput> inspector_input(const app::QuorvantApp& app, std::size_t tab) {
    if (tab >= app.docs.size() || !app.right_panel) return std::nullopt;
    const quorvant_engine::document::Document* doc = app.tab_document(tab);
    if (!doc) return std::nullopt;
    namespace q = quorvant_engine::queries;
    InspectorInput in;
    in.tab = tab;
    in.doc = app.docs[tab].doc;
    in.kind = *app.right_panel;
    // An open dialog counts as modal by itself; without one, the command palette decides.
    in.modal = app.dialog ? true : app.palette_open;
    const bool loaded = doc->editor.has_value();
    // Either permission is enough, so a document that allows assembly but not modification still
    // sets can_edit; the finer distinction is not carried in this flag. A load error rules out
    // editing but does not enter into can_annotate below.
    in.can_edit = loaded && !doc->load_error && (q::allows_modification(*doc) || q::allows_assembly(*doc));
    in.can_annotate = loaded && q::allows_annotation(*doc);
    in.preparing = app.is_preparing();
    in.bookmark_rename = app.bookmark_rename;
    return in;
}

// ---- the frame ----

qt::Rect show(qt::Ui& ui, app::QuorvantApp& app, qt::Rect area) {
    // The kind reopening shows follows the one shown.
    if (app.right_panel) app.right_choice = app.right_panel;

    // 1. The rail, for an active tab whose document is open, laid out before any pane.
    qt::Rect rest = area;
    if (tab_valid(app) && app.tab_document(*app.active)) {
        const qt::Rect strip = rail_strip(area);
        // Taking the strip off before the panes are laid out keeps them from covering the rail.
        // Without an open document there is no strip and the panes get the full width.
        rest.max.x = strip.min.x;
        const RailOutcome outcome = show_rail(ui, app.workbench().tabs, *app.active,
                                              rail_entries(app, *app.active), app.right_panel, strip);
        // The order settles a frame that asks for both: the close comes after the select and wins.
        if (outcome.select) open_inspector(app, *outcome.select);
        if (outcome.close) close_inspector(app);
        if (outcome.command) (void)app.execute(*outcome.command);
    }

    // 2. The pane host.
    if (app.mode == state::Mode::AllTools && app.all_tools_expanded) return rest;
    std::vector<panes::Shown<Pane>> shown;
    const bool tools_right = app.side_panels.tools_side == ToolsSide::Right;
    // Read mode leaves the Tools pane out without clearing left_panel_open, so the pane is there
    // again when the mode changes back.
    if (app.mode != state::Mode::Read && app.left_panel_open) {
        shown.push_back({kToolsKey, std::nullopt, tools_right ? panes::Place::End : panes::Place::Start,
                         Pane::Tools, app.side_panels.tools_width, kToolsMinWidth, kPaneMaxWidth});
    }
    if (app.active && app.right_panel) {
        shown.push_back({kInspectorKey, std::nullopt, panes::Place::End, Pane::Inspector,
                         app.side_panels.side_width, kInspectorMinWidth, kPaneMaxWidth});
    }
    // With no pane to show, the host is skipped and the document gets all the space beside the
    // rail.
    if (shown.empty()) return rest;

    panes::PaneHost<Pane> host;
    host.labels = panes::PaneLabels::defaults();
    host.labels.resize_pane = std::string(i18n::t("Resize panels"));
    host.margin = {8, 8, 8, 8};
    // The host object is new each frame, so this fixed id is what stays the same between frames.
    host.id = qt::Id::root().with("quorvant_ui::side_panels");
    host.max_width_fraction = 1.0f;
    Content content(app);
    panes::PaneHost<Pane>::Output out;
    ui.put(rest, [&](qt::Ui& u) { out = host.show(u, shown, content); });

    using R = panes::PaneRequest<Pane>;
    // The list of panes was built before drawing, so a close or a new width from here takes effect
    // in the panes of the next frame.
    for (const R& r : out.requests) {
        if (const auto* c = std::get_if<R::Close>(&r.what)) {
            if (c->pane == Pane::Tools) {
                app.left_panel_open = false;
            } else {
                // Goes through the same rule as the rail's close, so the closed flags are set
                // either way.
                close_inspector(app);
            }
        } else if (const auto* rs = std::get_if<R::Resize>(&r.what)) {
            store_width(app.side_panels, rs->pane, rs->width);
        }
        // The focused pane is not acted upon; these panes neither move nor float.
    }
    return out.remaining;
}

}  // namespace quorvant_ui::panels::side_panels
