// The hub of the Inspector's requests: what the pane's bodies asked for in one frame, carried
// out after the whole Inspector was drawn, in a fixed order, through the panels' host and the
// entries the application bound for the hub. A body never sees the effect of its own request
// in the frame it made it.

#include <cmath>

#include "quorvant_a11y/rules.hpp"
#include "quorvant_engine/accessibility_fix.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/services/panel_host.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/services/workbench.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/workflows/compare_ui.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

using quorvant_engine::document::Document;
using sign_action = quorvant_ui::tools::sign_ui::panel::PanelAction;

// Borrowed references for one run of carry_out. The lookups below run afresh on each call, because
// an earlier request in the same run may have changed which tab stands at in.tab.
struct Target {
    services::PanelHost& host;
    services::Tabs& tabs;
    const InspectorInput& in;

    // The tab's view while the tab still shows the document; null once it is gone.
    canvas::DocView* view() const {
        // The index alone proves nothing, since another document's view may have moved into the
        // slot, so the document id is compared as well. The pointer leads into the tabs' own
        // storage: take it again rather than keep it across a change to the list of views.
        auto& views = tabs.views();
        if (in.tab >= views.size() || views[in.tab].doc != in.doc) return nullptr;
        return &views[in.tab];
    }
    // Asks view() first, so the host is not given a tab index that now belongs to another
    // document.
    Document* doc() const { return view() ? host.tab_document(in.tab) : nullptr; }
    // Searches by document, not by tab: with the same document in two tabs, the first in tab order
    // is returned.
    canvas::DocView* view_of(std::uint64_t doc_id) const {
        for (auto& v : tabs.views()) {
            if (v.doc.value == doc_id) return &v;
        }
        return nullptr;
    }
};

// Shows the area's page in `view` (one of the tabs') and flashes the area there.
void go_to_area(const Target& t, const canvas::DocView& view, const PageArea& area) {
    // The tab index comes from the element's address: the view at data() + 2 gives 2. So `view`
    // must be an element of tabs.views() itself. A copy would give a meaningless index.
    const auto tab = static_cast<std::size_t>(&view - t.tabs.views().data());
    const auto& r = area.rect;
    t.host.show_on_page(tab, area.page, std::array<double, 4>{r[0], r[1], r[2], r[3]});
}

// Carries out the one alternative the request holds. A fix runs as a chain in which each step
// needs the one before: build the edit, apply it, check again.
void a11y_request(const Target& t, const A11yRequest& request) {
    services::PanelHost& host = t.host;
    PanelServices& ps = host.bindings();
    using R = A11yRequest;
    using quorvant_a11y::Rule;
    if (const auto* fix = std::get_if<R::Fix>(&request.what)) {
        // The language is typed in the document's properties; nothing changes here.
        if (fix->rule == Rule::PrimaryLanguage) {
            host.dialog() = state::Dialog::properties(state::PropsTab::Advanced);
            return;
        }
        const Document* doc = t.doc();
        if (!doc) return;
        // This builds the edit without applying it. An error is shown to the user and ends the
        // request with the document as it was.
        auto edit = quorvant_engine::queries::accessibility_fix(t.tabs.session().services(), *doc,
                                                                fix->rule, std::nullopt);
        if (!edit) {
            host.notify_error(edit.error());
            return;
        }
        // An edit that was not applied ends the request here, so neither a new check nor the
        // title's dialog follows it.
        if (!t.tabs.apply_edit(std::move(*edit))) return;
        host.run_accessibility_check();
        if (fix->rule == Rule::Title) host.dialog() = state::Dialog::properties(state::PropsTab::Description);
    } else if (const auto* ignore = std::get_if<R::Ignore>(&request.what)) {
        // The rule is ignored for the document the report belongs to, which need not be the one in
        // the pane. Without a report's document the request is dropped.
        if (auto owner = ps.report_document()) ps.ignore_rule(*owner, ignore->rule);
    } else if (std::holds_alternative<R::Check>(request.what)) {
        host.run_accessibility_check();
    } else if (std::holds_alternative<R::SaveReport>(request.what)) {
        host.show_accessibility_report();
    } else if (std::holds_alternative<R::Options>(request.what)) {
        host.dialog() = state::Dialog(state::DialogKind::AccessibilityOptions);
    } else if (const auto* show = std::get_if<R::ShowOnPage>(&request.what)) {
        // Goes to the active tab, unlike the tag request below, which is tied to the pane's own
        // document.
        if (t.tabs.active()) ps.show_on_page(*t.tabs.active(), show->page, show->area);
    } else if (const auto* select = std::get_if<R::SelectTag>(&request.what)) {
        if (!t.view()) return;
        host.show_tag(t.in.doc, select->tag.number, select->tag.generation, select->page, select->area);
    }
}

// Works on the host's comparison through a reference, so every change here, including the reset,
// is made to the host's own state.
void compare_request(const Target& t, const CompareRequest& request) {
    services::PanelHost& host = t.host;
    std::optional<workflows::compare_ui::CompareState>& comparison = host.comparison();
    if (!comparison) return;  // no comparison open: dropped
    PanelServices& ps = host.bindings();
    using R = CompareRequest;
    const std::optional<std::size_t> active = t.tabs.active();
    auto& views = t.tabs.views();
    // Stays null when no tab is active or the active index is past the end. The branches below
    // then skip the view's part and still do the rest.
    canvas::DocView* current = active && *active < views.size() ? &views[*active] : nullptr;
    if (const auto* sel = std::get_if<R::SelectDifference>(&request.what)) {
        // The selection is stored before the difference is looked up, so it stays set even when
        // there is no difference to show.
        comparison->selected = static_cast<std::size_t>(sel->index);
        const auto diff = ps.difference(sel->index);
        if (!diff) return;
        if (current) go_to_area(t, *current, diff->second);
        // The pair holds the area in the old document first and the other one second. The active
        // view has just been sent to the second area. If it also is the view found for the old
        // document, it is left there instead of being moved again.
        if (canvas::DocView* first = t.view_of(comparison->old_doc.value); first && first != current) {
            go_to_area(t, *first, diff->first);
        }
    } else if (std::holds_alternative<R::MarkAsComments>(request.what)) {
        ps.mark_differences();
    } else if (std::holds_alternative<R::Report>(request.what)) {
        ps.compare_report();
    } else if (std::holds_alternative<R::Clear>(request.what)) {
        // The id is copied out first, because the reset on the next line destroys the state it is
        // read from, and the old document's view is still to be found by it.
        const std::uint64_t first = comparison->old_doc.value;
        comparison.reset();
        if (current) current->compare_shading.clear();
        if (canvas::DocView* v = t.view_of(first)) v->compare_shading.clear();
        // Closed by the pane's own choice: not a dismissal the next open would undo.
        host.right_panel().reset();
    } else if (const auto* layout = std::get_if<R::Layout>(&request.what)) {
        comparison->side_by_side = layout->side_by_side;
        comparison->leading = 1;
    } else if (const auto* show = std::get_if<R::Show>(&request.what)) {
        // Both flags are stored before the shading is asked for, since that call is handed only
        // the tab index and not the new choice.
        comparison->show_text = show->text;
        comparison->show_visual = show->visual;
        if (active) ps.shade_compare(*active);
    }
}

// Going to a page and signing a field need the pane's view and are dropped once it is gone. The
// other actions go to the host or its services without that check.
void signature_request(const Target& t, const sign_action& action) {
    services::PanelHost& host = t.host;
    PanelServices& ps = host.bindings();
    if (std::holds_alternative<sign_action::ValidateAll>(action.what)) {
        host.run_command("sign.validate");
    } else if (const auto* go = std::get_if<sign_action::GoToPage>(&action.what)) {
        if (canvas::DocView* v = t.view()) v->go_to_page(go->page);
    } else if (const auto* trust = std::get_if<sign_action::Trust>(&action.what)) {
        ps.trust_certificate(trust->certificate);
    } else if (const auto* signed_version = std::get_if<sign_action::ViewSignedVersion>(&action.what)) {
        ps.view_signed_version(signed_version->signed_length, signed_version->revision);
    } else if (const auto* sign = std::get_if<sign_action::SignField>(&action.what)) {
        // The request names only the field. The page is the one the view is on when the request is
        // carried out.
        if (canvas::DocView* v = t.view()) host.sign_field(v->page, sign->field);
    } else if (const auto* exp = std::get_if<sign_action::Export>(&action.what)) {
        ps.export_certificate(exp->certificate);
    } else if (const auto* chain = std::get_if<sign_action::ShowCertificates>(&action.what)) {
        ps.show_certificates(chain->chain);
    }
}

// The requests the comments list leaves on the tab's view, each taken and cleared.
void comment_list_requests(const Target& t) {
    canvas::DocView* v = t.view();
    if (!v) return;
    services::PanelHost& host = t.host;
    if (v->make_default_request) {
        // The request is copied and cleared before it is acted on, so it runs once and is not
        // found again in the next frame. The two requests below follow the same pattern.
        const canvas::CommentRef c = *v->make_default_request;
        v->make_default_request.reset();
        host.bindings().make_comment_default(t.in.tab, c.page, c.comment);
    }
    if (v->comments.props_request) {
        const auto c = *v->comments.props_request;
        v->comments.props_request.reset();
        host.open_comment_props(c.page, c.index);
    }
    // Code 2 means that nothing is pending. Code 1 passes true to the host, the same argument that
    // AttachmentAction::Open gives in carry_out, and other codes pass false.
    if (v->attachment_request.code != 2) {
        const canvas::AttachmentRequest a = v->attachment_request;
        // Cleared before the document is looked up, so a request without a document is dropped
        // rather than kept for later.
        v->attachment_request.code = 2;
        const Document* doc = t.doc();
        if (!doc) return;
        using Source = quorvant_render::inspect::AttachmentSource;
        const auto& list = doc->info.attachments;
        // Turns the comment's page and index into a position in the document's attachment list.
        // Entries from other sources do not match but still count: if the match is the third
        // entry, the host gets 2.
        for (std::size_t i = 0; i < list.size(); ++i) {
            const auto* from = std::get_if<Source::Annotation>(&list[i].source.value);
            if (from && from->page == a.page && from->index == a.comment) {
                host.attachment_action(t.in.doc, i, a.code == 1);
                break;
            }
        }
    }
}

// A single layer's choice is applied before the reset, so with both in one frame the defaults win.
void layer_requests(const Target& t, const InspectorRequests& r) {
    Document* doc = t.doc();
    canvas::DocView* v = t.view();
    if (!doc || !v) return;
    auto& layers = doc->info.layers;
    bool changed = false;
    // An index past the end is ignored, and so is a choice that equals the current state, which
    // saves drawing the content again for nothing.
    if (r.layer && r.layer->first < layers.size() && layers[r.layer->first].visible != r.layer->second) {
        layers[r.layer->first].visible = r.layer->second;
        changed = true;
    }
    if (changed) {
        quorvant_engine::layers::use_layer_choices(*doc);
        v->invalidate_content();
    }
    if (r.reset_layers) {
        bool any = false;
        for (auto& layer : layers) {
            // Compared before the next line overwrites it. In the other order no difference would
            // be seen and the view would keep its old content.
            any |= layer.visible != layer.default_visible;
            layer.visible = layer.default_visible;
        }
        if (any) {
            quorvant_engine::layers::use_layer_choices(*doc);
            v->invalidate_content();
        }
    }
}

void navigate(const Target& t, const NavTarget& target) {
    canvas::DocView* v = t.view();
    if (!v) return;
    const Document* doc = t.doc();
    if (const auto* page = std::get_if<NavTarget::Page>(&target.what)) {
        v->go_to_page(page->page);
    } else if (const auto* dest = std::get_if<NavTarget::Dest>(&target.what)) {
        // Without the document's info the destination's view cannot be worked out, so only its
        // page is shown.
        if (doc) {
            v->go_to_dest(dest->page, dest->view, doc->info);
        } else {
            v->go_to_page(dest->page);
        }
    } else if (const auto* area = std::get_if<NavTarget::Area>(&target.what)) {
        go_to_area(t, *v, area->area);
    }
}

}  // namespace

// Consumes its arguments: the edit and the rename state are moved out, so the same requests must
// not be carried out twice.
void carry_out(services::PanelHost& host, InspectorInput& input, InspectorRequests& r) {
    const Target t{host, host.workbench().tabs, input};
    // 1–4.
    if (r.close_panel) close_rule(host);
    // The result is dropped on purpose of the sequence: a refused edit does not stop the requests
    // after it.
    if (r.edit) (void)t.tabs.apply_edit(std::move(*r.edit));
    if (r.field_props) host.open_field_props(r.field_props->first, r.field_props->second);
    if (r.command) host.run_command(*r.command);
    // 5–7.
    if (r.a11y) a11y_request(t, *r.a11y);
    if (r.compare) compare_request(t, *r.compare);
    if (r.signature) signature_request(t, *r.signature);
    // 8, 9. The rename state goes back before the bookmark request, which may start a rename.
    comment_list_requests(t);
    host.bookmark_rename() = std::move(input.bookmark_rename);
    // A moved-from optional still counts as holding a value, so it is emptied explicitly.
    input.bookmark_rename.reset();
    // 10, 11.
    if (r.bookmark) host.bookmark_action(*r.bookmark);
    // Looked up again at this point, since the steps above may have closed the document or changed
    // its tab.
    if (r.attachment && t.doc()) {
        host.attachment_action(input.doc, r.attachment->first,
                              r.attachment->second == AttachmentAction::Open);
    }
    // 12–14.
    layer_requests(t, r);
    if (r.navigate) navigate(t, *r.navigate);
}

}  // namespace quorvant_ui::panels::side_panels
