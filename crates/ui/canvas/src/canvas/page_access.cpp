// The accessibility nodes of what lies on the visible pages: each form widget, link and comment
// becomes a node of its own under the page column, so that a screen reader and the control
// channel find a field by its tool tip or name and read its value where it is drawn.

#include "quorvant_ui/canvas/page_paint.hpp"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "quorvant_forms/types.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

namespace quorvant_ui::canvas::paint {
namespace {

namespace tk = quorvant_toolkit;
namespace inspect = quorvant_render::inspect;

// A page can hold thousands of annotations; past this many nodes a frame adds no more, so the
// tree stays small enough to walk every pass.
constexpr std::size_t kMaxPageNodes = 2000;

tk::Role field_role(quorvant_forms::FieldKind kind) {
    using K = quorvant_forms::FieldKind;
    switch (kind) {
    case K::Text: return tk::Role::TextField;
    case K::CheckBox: return tk::Role::CheckBox;
    case K::Radio: return tk::Role::RadioButton;
    case K::PushButton: return tk::Role::Button;
    case K::Combo: return tk::Role::ComboBox;
    case K::List: return tk::Role::ListBox;
    case K::Signature: return tk::Role::Button;
    }
    return tk::Role::Unknown;
}

std::string link_label(const inspect::LinkTarget& target) {
    if (const auto* uri = std::get_if<inspect::LinkTarget::Uri>(&target.value)) return uri->uri;
    if (const auto* go = std::get_if<inspect::LinkTarget::GoTo>(&target.value))
        return "Page " + std::to_string(go->page + 1);
    if (const auto* remote = std::get_if<inspect::LinkTarget::Remote>(&target.value)) return remote->file;
    return "Link";
}

const xform::PageXform* xform_of(const DocView& view, std::uint64_t page) {
    for (const auto& [p, x] : view.page_xforms)
        if (p == page) return &x;
    return nullptr;
}

inspect::Rect user_rect(const std::array<double, 4>& r) {
    return {static_cast<float>(std::min(r[0], r[2])), static_cast<float>(std::min(r[1], r[3])),
            static_cast<float>(std::max(r[0], r[2])), static_cast<float>(std::max(r[1], r[3]))};
}

}  // namespace

void page_nodes(tk::Ui& ui, const DocView& view, const ColumnFrame& frame, tk::Id column) {
    if (!frame.info || view.page_xforms.empty()) return;
    const auto& pages = frame.info->pages;
    tk::AccessTree& tree = ui.ctx().access();
    const tk::Id parent = ui.access_parent().is_null() ? tk::Id::root() : ui.access_parent();
    std::size_t added = 0;
    auto add = [&](tk::AccessNode n, std::uint64_t page, const inspect::Rect& r) {
        const xform::PageXform* x = xform_of(view, page);
        if (!x || page >= pages.size() || added >= kMaxPageNodes) return false;
        n.parent = parent;
        n.bounds = x->user_rect(pages, page, r);
        if (!n.bounds.intersects(x->screen)) return false;
        tree.add(std::move(n));
        ++added;
        return true;
    };
    // Only the pages on screen have a transform: an item on any other page is passed over
    // before its node is made, since a long document lists tens of thousands of links and
    // naming each one every pass costs the frame several milliseconds.
    auto shown = [&](std::uint64_t page) { return xform_of(view, page) != nullptr; };
    if (frame.form_fields) {
        const auto& fields = *frame.form_fields;
        for (std::size_t f = 0; f < fields.size(); ++f) {
            const quorvant_forms::Field& field = fields[f];
            for (std::size_t w = 0; w < field.widgets.size(); ++w) {
                const quorvant_forms::Widget& widget = field.widgets[w];
                if (!widget.page || widget.hidden || !shown(*widget.page)) continue;
                tk::AccessNode n;
                n.id = column.with("field").with(std::uint64_t{f}).with(std::uint64_t{w});
                n.role = field_role(field.kind);
                n.label = field.tooltip && !field.tooltip->empty() ? *field.tooltip : field.name;
                if (field.kind == quorvant_forms::FieldKind::CheckBox ||
                    field.kind == quorvant_forms::FieldKind::Radio) {
                    // The field's value decides, as the page draws it: a radio widget is on
                    // when the value is its own state, a check box when the value is not Off.
                    const bool set = !field.value.empty() && field.value.front() != "Off";
                    n.toggled = field.kind == quorvant_forms::FieldKind::Radio
                                    ? set && widget.on_state && field.value.front() == *widget.on_state
                                    : set;
                } else if (field.kind == quorvant_forms::FieldKind::PushButton) {
                    if (widget.caption) n.value_text = *widget.caption;
                } else {
                    n.value_text = field.display_value();
                }
                if (widget.read_only) n.disabled = true;
                if (field.tooltip && !field.tooltip->empty() && *field.tooltip != field.name)
                    n.description = field.name;
                // While the field's scripts run its value is not the answer yet.
                if (view.forms.working && view.forms.working->field == field.name)
                    n.description = i18n::t("Working\u2026");
                add(std::move(n), *widget.page, user_rect(widget.rect));
            }
        }
    }
    // The shown pages' links from the index by page, in the list's order as a walk of it gives.
    std::vector<const inspect::Link*> links;
    for (const auto& [page, x] : view.page_xforms) {
        auto on_page = overlays::links_on_page(frame.info->links, page);
        links.insert(links.end(), on_page.begin(), on_page.end());
    }
    std::sort(links.begin(), links.end(), std::less<>());
    links.erase(std::unique(links.begin(), links.end()), links.end());
    for (const inspect::Link* shown_link : links) {
        const inspect::Link& link = *shown_link;
        tk::AccessNode n;
        n.id = column.with("link").with(std::uint64_t{link.page}).with(link.index);
        n.role = tk::Role::Link;
        n.label = link_label(link.target);
        add(std::move(n), link.page, link.rect);
    }
    for (const inspect::Annotation& a : frame.info->annotations) {
        // Widgets and links are listed above; pop-ups belong to their comment.
        if (a.subtype == "Widget" || a.subtype == "Link" || a.subtype == "Popup" || !shown(a.page))
            continue;
        tk::AccessNode n;
        n.id = column.with("comment").with(std::uint64_t{a.page}).with(a.index);
        n.role = tk::Role::Button;
        n.label = a.subtype;
        if (a.contents) n.value_text = *a.contents;
        if (a.author) n.description = *a.author;
        add(std::move(n), a.page, a.rect);
    }
}

}  // namespace quorvant_ui::canvas::paint
