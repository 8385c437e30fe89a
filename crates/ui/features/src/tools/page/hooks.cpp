// The tools' hooks of the document view and their registration.

#include "quorvant_ui/tools/page/hooks.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/document_area.hpp"
#include "quorvant_ui/canvas/frame_requests.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/tool_hooks.hpp"
#include "quorvant_ui/tools/calc_order_ui.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"
#include "quorvant_ui/tools/page/frame_overlays.hpp"
#include "quorvant_ui/tools/page/overlays.hpp"
#include "quorvant_ui/tools/page/page_menu.hpp"
#include "quorvant_ui/tools/page/signature_drag.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"

namespace quorvant_ui::canvas {

namespace {

namespace tk = quorvant_toolkit;

// The tools' page hooks: the page input and selection, the page overlays and menu.
class StandardHooks final : public PageInputHooks {
  public:
    using PageInputHooks::PageInputHooks;
    // A secondary click on the page the tools left alone records the menu's point and the
    // comment under it.
    ToolInputFlags page_tool_input(tk::Ui& ui, DocView& view, PaintCx& cx,
                                   const xform::PageXform& xf) override {
        // The families get the input first, through the base class. Only when its flags report
        // nothing taken is the click recorded for the menu, so a tool that used the click does not
        // also set the menu's point.
        const ToolInputFlags flags = PageInputHooks::page_tool_input(ui, view, cx, xf);
        if (!flags.input_taken) record_context_click(view, cx, xf);
        return flags;
    }
    void page_context_menu(tk::Ui& ui, DocView& view, PaintCx& cx) override {
        frame_context_menu(ui, view, cx);
    }
    // The calculation-order panel's view of the tab: the calculated field under the pointer,
    // and the links of the cached listing for the hint box.
    void set_calc_hovered(DocView& view, std::optional<std::string> field) override {
        auto* st = tools::calc_order_ui::find_state(view);
        if (!st) return;
        // Cleared before the search, so a field that is missing from the listing, or no field at
        // all, also removes the mark of the field hovered before.
        st->page_hovered.reset();
        if (!field || !st->listed) return;
        for (const auto& f : st->listed->second->order.calculated)
            if (f.name == *field) {
                // The name is moved out of the loop's own comparison value, so the function has to
                // return at once; another round would compare with a moved-from string.
                st->page_hovered = std::move(field);
                return;
            }
    }
    std::optional<CalcOrderListing> calc_order(DocView& view, const ColumnFrame& frame) override {
        const auto* st = tools::calc_order_ui::find_state(view);
        if (!st) return std::nullopt;
        // Asks for the listing that belongs to the frame's change count. Without one the caller
        // gets nothing and draws no links, rather than links of another state of the document.
        const auto listed = tools::calc_order_ui::current(*st, frame.changes);
        if (!listed) return std::nullopt;
        CalcOrderListing out;
        out.links_on_page = !st->hide_links;
        std::optional<std::string> selection;
        // The current widget of form preparation, if there is one, supplies the selection from
        // which the panel's state works out its focus.
        if (view.prepare.current) selection = view.prepare.current->first;
        out.focus = st->focus(selection);
        out.changes = st->listed->first;
        out.pairs.reserve(listed->links.size());
        for (const auto& l : listed->links) out.pairs.emplace_back(l.from, l.to);
        return out;
    }
    void stamp_preview(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf) override {
        signature_drag::page_call(ui, view, cx, xf);
    }
    void page_overlays(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf,
                       bool input_taken, bool area_drag_shown) override {
        // The qualified name is needed: inside this class a plain `page_overlays` finds this very
        // method, which takes the same arguments, and the call would recurse without end.
        canvas::page_overlays(ui, view, cx, xf, input_taken, area_drag_shown);
    }
    // The page without the paragraph under the in-place editor, and the editor's text kept
    // over it once its edit is applied.
    std::optional<TextBackground> text_background(DocView& view, std::uint32_t page) override {
        return tools::edit_text_ui::page_background(view, page);
    }
    void reserve_text_background(DocView& view, ReservedShape shape) override {
        tools::edit_text_ui::keep_reserved(view, std::move(shape));
    }
    void paint_kept_text(tk::Ui& ui, DocView& view, const xform::PageXform& xf) override {
        tools::edit_text_ui::paint_kept_text(ui, view, xf);
    }
    // The page without the dragged added item, and the item at its live or new place.
    bool paint_move_background(tk::Ui& ui, DocView& view, PaintCx& cx, const xform::PageXform& xf) override {
        // The page sizes come from the document info, so without it nothing is painted and the
        // caller is told so. The painter is clipped to the page, which keeps a dragged item's
        // picture from running over its neighbours.
        if (!cx.frame.info) return false;
        return tools::content_ui::paint_move_pictures(ui.painter().with_clip(xf.screen), view, xf,
                                                      cx.frame.info->pages, cx.pointer.hover);
    }
};

// The tools' steps of the document area's frame.
class StandardAreaTools final : public AreaTools {
  public:
    void keep_form_selection(AreaHost& host, DocView& v, tk::Context& ctx,
                             const quorvant_engine::document::Document& doc) override {
        // Stands in for a document whose fields are not there. Being static, the empty list can be
        // passed by reference every frame without being built again.
        static const std::vector<quorvant_forms::Field> no_fields;
        tools::prepare::reconcile(v.prepare, tools::prepare::drag_state(ctx.memory(), v.doc),
                                  doc.fields ? *doc.fields : no_fields, host.preparing_form());
    }
    void text_background(AreaHost& host, DocView& v, tk::Context& ctx,
                         const quorvant_engine::document::Document& doc,
                         cache::TextureSink& sink) override {
        // The lambda keeps `host` by reference and passes each piece of work on to it, so it may
        // not be kept beyond the host's life.
        tools::edit_text_ui::background_frame(v, doc, host.session().services(), sink, ctx,
                                              [&host](std::function<void()> work) { host.run_elsewhere(std::move(work)); });
    }
    void added_items(AreaHost& host, std::size_t tab, DocView& v, tk::Context& ctx,
                     const quorvant_engine::document::Document& doc, cache::TextureSink* sink,
                     bool editable) override {
        namespace cu = tools::content_ui;
        // `items` only points into the scan's storage, so `scan` has to stay in scope as long as
        // the span is used. A missing scan gives an empty span.
        const auto scan = doc.markers(host.session().services());
        const std::span<const quorvant_edit::added::Added> items =
            scan ? std::span<const quorvant_edit::added::Added>(scan->items)
                 : std::span<const quorvant_edit::added::Added>();
        // Settling comes first, so that the keys below act on a selection already matched with the
        // current items. It also runs when editing is off, with that flag passed on.
        cu::settle(v.content, editable, items);
        // Keys are ignored while a modal is open or editing is off. The resulting edit is handed
        // to the host for this tab and not applied here.
        if (editable && !host.modal()) {
            if (auto e = cu::selection_keys(v.content, ctx.input(), ctx.wants_keyboard_input()))
                host.set_pending_edit(tab, std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e)));
        }
        if (sink) cu::move_frame(v, doc, host.session().services(), *sink, ctx, std::nullopt);
    }
    void object_selection(AreaHost& host, DocView& v, tk::Context& ctx,
                          const quorvant_engine::document::Document& doc, bool edit_text_tool) override {
        namespace ou = tools::object_ui;
        ou::ObjectSelection& objects = v.edit_text->objects;
        const ou::Lister list = ou::engine_lister(doc, host.session().services());
        // The selection is brought in line with tool, permission and change count before Escape is
        // looked at; a selection dropped here therefore no longer takes the key.
        objects.prepare(edit_text_tool, quorvant_engine::queries::allows_modification(doc),
                        doc.changes, list);
        // The order of the tests matters because consume_key changes the input: Escape is taken
        // only when a selection exists and no modal is open. Otherwise it stays for the other
        // readers of the key.
        if (objects.page && !host.modal() && ctx.input().consume_key({}, tk::Key::Escape) > 0)
            objects.clear();
    }
    bool frame_overlays(tk::Ui& ui, DocView& v, const OverlayFrame& of,
                        const std::optional<HoverLabel>& hover) override {
        return canvas::frame_overlays(ui, v, of, false, hover, default_floating_seams());
    }
    bool calc_order_shown(const DocView& view, std::uint64_t pass) override {
        return tools::calc_order_ui::shown(view, pass);
    }
    bool take_image_menu_block(DocView& view) override {
        // Reads the block and lifts it in one step, so it holds back one image menu: the first
        // call returns true, the next returns false until the flag is set again.
        return std::exchange(view.edit_text->image_menu_blocked, false);
    }
    void run_button(FrameHost& host, std::size_t tab, const std::string& name,
                    const quorvant_forms::af::ButtonAction& action, const FrameRequests& req) override {
        static const tools::forms_ui::Fields kNoFields;
        tools::forms_ui::run_button(host, tab, name, action, req.fields ? *req.fields : kNoFields);
    }
};

}  // namespace

}  // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::page {

canvas::PageHooks& page_hooks() {
    // The hooks keep using the families object for their whole life. Since `families()` runs while
    // the hooks are being built, its static is finished earlier and is destroyed later than they
    // are.
    static canvas::StandardHooks hooks(families());
    return hooks;
}

canvas::AreaTools& area_tools() {
    static canvas::StandardAreaTools steps;
    return steps;
}

void install() {
    // The three pointers refer to function-local statics, so they stay valid until the program
    // shuts down, and installing a second time passes the same objects.
    canvas::install_tool_hooks({&families(), &page_hooks(), &area_tools()});
}

}  // namespace quorvant_ui::tools::page
