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
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/services/commands.hpp"
#include "quorvant_ui/services/panel_host.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/tool_pane.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "side_panels_rail.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

namespace qt = quorvant_toolkit;
namespace panes = morvo_ui::panes;
using state::RightPanel;

// Lays out the rail and the side panes around the document area, and applies what the user did in
// them. Each frame, the rail is drawn and its outcome applied first, so the list of panes is built
// from the updated state; the pane host then draws the bodies through Content, and its close and
// resize requests are handled last. What is left of the area goes back to the caller for the
// document. The open kind, the closed marks and the widths live in the PanelHost, and opening or
// closing the Inspector goes through two shared rules that keep those marks consistent.
constexpr float kRailWidth = 48;
constexpr std::uint64_t kToolsKey = 0x51'7001, kInspectorKey = 0x51'7002;

// The active index is checked against the views before it is used to index them; callers rely on
// this to dereference `active()`.
bool tab_valid(services::Tabs& tabs) { return tabs.active() && *tabs.active() < tabs.views().size(); }

// The look of the two pane frames: the panel fill inside a 1-point border, with the inner
// margins the bodies are laid out in.
void pane_frame(qt::Ui& ui, const theme::Tokens& tokens, panes::Margin margin,
                const std::function<void(qt::Ui&)>& body) {
    const qt::Rect r = ui.max_rect();
    ui.painter().rect(r, {}, tokens.panel.color(), {1, tokens.border.color()},
                      qt::StrokeKind::Inside);
    const qt::Rect inner{{r.min.x + margin.left, r.min.y + margin.top},
                         {r.max.x - margin.right, r.max.y - margin.bottom}};
    // A pane narrower or lower than its margins draws just the frame. With margins of 14 and 12, a
    // width of 26 or less leaves no room for a body.
    if (inner.width() <= 0 || inner.height() <= 0) return;
    ui.put(inner, [&](qt::Ui& u) {
        // Intersecting with the existing clip, instead of replacing it, keeps the body inside both
        // the margins and whatever already limits the pane.
        u.set_clip_rect(u.clip_rect().intersect(inner));
        body(u);
    });
}

// The Tools pane's group falls back to the mode's home group when it names the organizer but
// the active view does not show it.
void organizer_fall_back(services::Workbench& bench) {
    // A reference into the tool pane's state, so the assignments below switch the group directly.
    state::LeftPanel& left = bench.tool_pane.left_panel();
    if (left.kind != state::LeftPanel::Kind::Tool || left.tool != "organize") return;
    // Without a valid tab there is no view to judge by, and the group is left as it is.
    if (!tab_valid(bench.tabs) || bench.tabs.views()[*bench.tabs.active()].organize) return;
    switch (bench.tool_pane.mode()) {
    case state::Mode::Edit: left = state::LeftPanel::of_tool("edit"); break;
    case state::Mode::Convert: left = state::LeftPanel::of_tool("export"); break;
    case state::Mode::Sign: left = state::LeftPanel::of_tool("fill_sign"); break;
    case state::Mode::AllTools:
    case state::Mode::Read: left = state::LeftPanel::all_tools(); break;
    }
}

// Connects the pane host's callbacks to the PanelHost. It is created anew in each frame and keeps
// only a reference, so anything that must last belongs in the host.
class Content final : public panes::PaneContent<Pane> {
public:
    explicit Content(services::PanelHost& host) : host_(host) {}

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
    // Panes cannot be dragged elsewhere, but they can be closed; the close arrives as a request
    // that the frame handles after drawing.
    bool movable() const override { return false; }
    bool closable() const override { return true; }

private:
    void tools(qt::Ui& ui) {
        // Must come before the body is drawn, or the body would show the organizer's group for one
        // frame without an organizer.
        organizer_fall_back(host_.workbench());
        const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
        pane_frame(ui, tokens, {14, 10, 12, 10},
                   [&](qt::Ui& u) { host_.bindings().tools_body(u, host_.workbench()); });
    }
    // Drawing and acting are kept apart: the body only fills `requests`, and they are carried out
    // when the frame is finished.
    void inspector(qt::Ui& ui) {
        services::Tabs& tabs = host_.workbench().tabs;
        // The pane was listed earlier in the frame, so the tab and the open kind are checked again
        // before they are dereferenced.
        if (!tab_valid(tabs) || !host_.right_panel()) return;
        std::optional<InspectorInput> input = inspector_input(host_, *tabs.active());
        if (!input) return;  // the document is no longer open: the rename state stays as it is
        InspectorRequests requests;
        const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
        pane_frame(ui, tokens, {14, 12, 12, 8}, [&](qt::Ui& u) {
            host_.bindings().inspector_body(u, host_.workbench(), *input, requests);
        });
        // Runs after the drawing because a request may change the very state the body was reading,
        // such as the open kind.
        carry_out(host_, *input, requests);
    }

    services::PanelHost& host_;
};

// The rail's strip at the right edge of `area`, as wide as it is drawn; the rest is returned.
qt::Rect rail_strip(qt::Rect area) {
    // The strip is never wider than the area: a width of 30 gives it all 30 and leaves nothing for
    // the panes, and a negative width gives an empty strip.
    const float w = std::clamp(area.width(), 0.0f, kRailWidth);
    return qt::Rect{{area.max.x - w, area.min.y}, area.max};
}

}  // namespace

// ---- the rules ----

void open_rule(services::PanelHost& host, RightPanel kind) {
    // A choice made in Read mode drops the kind remembered from before it, so that the older one
    // does not override it later.
    if (host.workbench().tool_pane.mode() == state::Mode::Read) host.right_before_read().reset();
    // Only opening Comments lifts the mark that Comments was closed; opening another kind leaves
    // it in place.
    if (kind == RightPanel::Comments) host.comments_panel_closed() = false;
    host.right_panel_closed() = false;
    host.right_panel() = kind;
    // Remembered separately from the shown kind, because closing clears the one and keeps the
    // other for reopening.
    host.right_choice() = kind;
}

// The counterpart of the opening rule, used for both the rail and the pane's own close button. It
// leaves `right_choice` alone, so the same kind can come back.
void close_rule(services::PanelHost& host) {
    if (host.workbench().tool_pane.mode() == state::Mode::Read) host.right_before_read().reset();
    // A reference to the host's value: the marks must be set from it before the reset at the end.
    // If nothing is shown, no mark is set.
    std::optional<RightPanel>& shown = host.right_panel();
    if (shown == RightPanel::Comments) host.comments_panel_closed() = true;
    if (shown) host.right_panel_closed() = true;
    shown.reset();
}

// Keeps the stored widths within the limits the pane host is given for the same pane.
void store_width(SidePanels& panels, Pane pane, float width) {
    // NaN would pass through the clamp unchanged, since every comparison with it is false, and
    // would then be stored as the width.
    if (!std::isfinite(width)) return;
    if (pane == Pane::Tools) {
        panels.tools_width = std::clamp(width, kToolsMinWidth, kPaneMaxWidth);
    } else {
        panels.side_width = std::clamp(width, kInspectorMinWidth, kPaneMaxWidth);
    }
}

// ---- the rail's items ----

std::vector<RailEntry> rail_entries(services::PanelHost& host, std::size_t tab) {
    // The order of insertion is the order of the list handed to the rail. A tab without an open
    // document gives an empty list.
    std::vector<RailEntry> out;
    services::Tabs& tabs = host.workbench().tabs;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc) return out;
    const auto& info = doc->info;
    // Yields the text only when the condition holds. The result is a view, which is fine for the
    // literals used here but would dangle for a temporary string.
    auto mark = [](bool on, std::string_view text) {
        return on ? std::optional<std::string_view>(text) : std::nullopt;
    };
    // Stays false while the signatures have not been read. Signature entries that are present but
    // unsigned do not count either.
    bool is_signed = false;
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
    // The checker appears only for the document that the current report belongs to. The index is
    // checked again because the document lookup and the list of views are separate.
    if (tab < tabs.views().size()) {
        if (auto owner = host.bindings().report_document(); owner && *owner == tabs.views()[tab].doc) {
            out.push_back({RightPanel::Accessibility, "accessibility", "Accessibility Checker",
                           std::nullopt});
        }
    }
    out.push_back({RightPanel::Tags, "tag", "Tags", std::nullopt});
    return out;
}

// Gathers what the Inspector needs for one frame. It returns nothing when the tab is out of range,
// no kind is open or the document is gone, and callers have to handle that.
std::optional<InspectorInput> inspector_input(services::PanelHost& host, std::size_t tab) {
    services::Tabs& tabs = host.workbench().tabs;
    if (tab >= tabs.views().size() || !host.right_panel()) return std::nullopt;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc) return std::nullopt;
    namespace q = quorvant_engine::queries;
    InspectorInput in;
    in.tab = tab;
    in.doc = tabs.views()[tab].doc;
    in.kind = *host.right_panel();
    // An open command palette blocks the Inspector just as a dialog does.
    in.modal = host.dialog() ? true : host.palette_open();
    const bool loaded = doc->editor.has_value();
    // Either permission is enough, so a document that allows page assembly but not content changes
    // still counts as editable here. A missing editor or a load error rules it out.
    in.can_edit = loaded && !doc->load_error && (q::allows_modification(*doc) || q::allows_assembly(*doc));
    in.can_annotate = loaded && q::allows_annotation(*doc);
    in.preparing = host.is_preparing();
    in.bookmark_rename = host.bookmark_rename();
    return in;
}

// ---- the frame ----

qt::Rect show(qt::Ui& ui, services::PanelHost& host, qt::Rect area) {
    services::Workbench& bench = host.workbench();
    services::Tabs& tabs = bench.tabs;
    services::ToolPane& pane = bench.tool_pane;
    // The kind reopening shows follows the one shown.
    if (host.right_panel()) host.right_choice() = host.right_panel();

    // 1. The rail, for an active tab whose document is open, laid out before any pane.
    qt::Rect rest = area;
    if (tab_valid(tabs) && tabs.document(*tabs.active())) {
        const qt::Rect strip = rail_strip(area);
        // The panes get the area up to the rail. In an area from 0 to 1000 the rail takes 952 to
        // 1000 and `rest` ends at 952.
        rest.max.x = strip.min.x;
        const RailOutcome outcome = show_rail(ui, tabs, *tabs.active(),
                                              rail_entries(host, *tabs.active()), host.right_panel(), strip);
        // Applied before the panes are listed below, so a kind picked on the rail appears in the
        // same frame.
        if (outcome.select) open_rule(host, *outcome.select);
        if (outcome.close) close_rule(host);
        // The result is deliberately ignored; nothing later in the frame depends on whether the
        // command ran.
        if (outcome.command) (void)bench.commands.execute(*outcome.command);
    }

    // 2. The pane host.
    if (pane.mode() == state::Mode::AllTools && pane.all_tools_expanded()) return rest;
    std::vector<panes::Shown<Pane>> shown;
    SidePanels& layout = host.layout();
    const bool tools_right = layout.tools_side == ToolsSide::Right;
    // Read mode hides the Tools pane without touching its open flag, so it returns when the mode
    // changes.
    if (pane.mode() != state::Mode::Read && pane.left_panel_open()) {
        shown.push_back({kToolsKey, std::nullopt, tools_right ? panes::Place::End : panes::Place::Start,
                         Pane::Tools, layout.tools_width, kToolsMinWidth, kPaneMaxWidth});
    }
    // Listed after Tools, which fixes their relative order when both sit at the right end.
    if (tabs.active() && host.right_panel()) {
        shown.push_back({kInspectorKey, std::nullopt, panes::Place::End, Pane::Inspector,
                         layout.side_width, kInspectorMinWidth, kPaneMaxWidth});
    }
    if (shown.empty()) return rest;

    // Rebuilt for each frame; the constant id below is what stays the same between frames.
    panes::PaneHost<Pane> pane_host;
    pane_host.labels = panes::PaneLabels::defaults();
    pane_host.labels.resize_pane = std::string(i18n::t("Resize panels"));
    pane_host.margin = {8, 8, 8, 8};
    pane_host.id = qt::Id::root().with("quorvant_ui::side_panels");
    pane_host.max_width_fraction = 1.0f;
    Content content(host);
    panes::PaneHost<Pane>::Output out;
    // `out` is filled inside the closure, and `content` has to stay alive for the call because the
    // host calls back into it for titles and bodies.
    ui.put(rest, [&](qt::Ui& u) { out = pane_host.show(u, shown, content); });

    using R = panes::PaneRequest<Pane>;
    // Handled once drawing is over. A closed pane was therefore still drawn in this frame and is
    // missing from the list in the next.
    for (const R& r : out.requests) {
        if (const auto* c = std::get_if<R::Close>(&r.what)) {
            if (c->pane == Pane::Tools) {
                pane.left_panel_open() = false;
            } else {
                close_rule(host);
            }
        } else if (const auto* rs = std::get_if<R::Resize>(&r.what)) {
            // The new width is read when the list is next built, so it takes effect one frame
            // later.
            store_width(layout, rs->pane, rs->width);
        }
        // The focused pane is not acted upon; these panes neither move nor float.
    }
    // The part of the area the panes left free, already without the rail's strip.
    return out.remaining;
}

}  // namespace quorvant_ui::panels::side_panels
