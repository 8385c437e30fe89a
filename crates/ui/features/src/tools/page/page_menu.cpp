/*
 * Draws the context menu of a page and turns the chosen row into a request, without changing the
 * document itself. A secondary click is recorded first, as a page point and the comment under it,
 * and the menu frames that follow read that record from the DocView. One of four menus is then
 * drawn: the edit-text image menu, the form field menu, the link menu or the general one. Edits
 * leave through view.pending_edit, while copies and the other requests leave through PageOut or
 * the view.
 */
#include "quorvant_ui/tools/page/page_menu.hpp"

#include <algorithm>

#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/menu_rows.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/state.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/commands.hpp"

namespace quorvant_ui::canvas {

namespace {

namespace tk = quorvant_toolkit;
namespace ed = quorvant_engine::edit;
namespace rows = menu_rows;
using CA = tools::comments::menu::CanvasAction;

constexpr std::string_view kAlign = "Align";
constexpr std::string_view kDistribute = "Distribute";
constexpr std::string_view kSameSize = "Set Fields to Same Size";
constexpr std::string_view kProperties = "Properties\u2026";
constexpr std::string_view kDuplicate = "Duplicate\u2026";
constexpr std::string_view kDeleteSelected = "Delete selected fields";
constexpr std::string_view kDelete = "Delete";
constexpr std::string_view kRemoveAllLinks = "Remove all links";
constexpr std::string_view kCopy = "Copy";
constexpr std::string_view kCopyImage = "Copy Image";
constexpr std::string_view kCopyImageOriginal = "Copy Image in Original Format";

// The selected comment is kept with the document's view.
std::optional<SelectedComment>& sel_comment(DocView& view) {
    return view.selected_comment;
}

// The last image look-up of the menu: kept in the toolkit's temporary memory so that the
// page's images are listed once per menu position, not on every frame the menu stays open.
struct ImageHit {
    std::uint64_t page = 0;
    double x = 0, y = 0;
    // Empty when no image was found at the point; that answer is kept as well, so a miss is not
    // looked up again either.
    std::optional<std::uint64_t> image;
};

// One fixed key for the whole menu: a look-up at another point replaces the previous hit, so at
// most one is kept.
tk::Id image_hit_key() { return tk::Id::root().with("page-context-menu").with("image-hit"); }

// Exact comparison: a NaN never equals, so a NaN point is looked up again.
bool same_point(const ImageHit& h, const ContextPoint& p) {
    return h.page == p.page && h.x == p.x && h.y == p.y;
}

std::optional<std::uint64_t> image_under(tk::Ui& ui, const PageMenuInputs& in,
                                         const ContextPoint& p) {
    tk::Memory& memory = ui.ctx().memory();
    // The hit is returned by value here, before insert_temp below can replace the entry that kept
    // points to.
    if (const ImageHit* kept = memory.get_temp<ImageHit>(image_hit_key());
        kept && same_point(*kept, p))
        return kept->image;
    std::optional<std::uint64_t> image;
    if (in.document && in.services)
        image = quorvant_engine::document::page_image_at(*in.document, *in.services, p.page, p.x,
                                                         p.y);
    memory.insert_temp(image_hit_key(), ImageHit{p.page, p.x, p.y, image});
    return image;
}

// Needs view.prepare.current to be set, which page_context_menu checks before it calls this. Rows
// that change the document pass in.may_modify, while Properties passes no condition.
void form_prep_menu(tk::Ui& ui, const PageMenuInputs& in, DocView& view, PageOut& out) {
    // The entries work on this frame's copies.
    const WidgetRef current = *view.prepare.current;
    const std::vector<WidgetRef> selection = view.prepare.selection;
    if (!selection.empty()) {
        struct Entry {
            ArrangeKind kind;
            std::string_view label;
        };
        // Takes the rows as a list so the three submenus share one loop. Every row goes through
        // arrange_entry with the same current widget and selection and differs only in its kind.
        auto submenu = [&](std::string_view title, std::initializer_list<Entry> entries) {
            tk::menu_button(ui, title, [&](tk::Ui& sub) {
                for (const Entry& e : entries)
                    arrange_entry(sub, in, view, current, selection, e.kind, e.label);
            });
        };
        submenu(kAlign, {{ArrangeKind::Left, "Left"},
                         {ArrangeKind::Right, "Right"},
                         {ArrangeKind::Top, "Top"},
                         {ArrangeKind::Bottom, "Bottom"},
                         {ArrangeKind::CenterVertically, "Center vertically"},
                         {ArrangeKind::CenterHorizontally, "Center horizontally"}});
        submenu(kDistribute, {{ArrangeKind::DistributeHorizontally, "Horizontally"},
                              {ArrangeKind::DistributeVertically, "Vertically"}});
        submenu(kSameSize, {{ArrangeKind::SameHeight, "Height"},
                            {ArrangeKind::SameWidth, "Width"},
                            {ArrangeKind::SameSize, "Both"}});
        rows::separator(ui);
    }
    if (rows::entry(ui, kProperties)) out.field_request = FieldRequest{FieldRequest::ShowProperties{}};
    // Duplicate carries only the current widget's field name; the rest of the selection is not
    // part of the request.
    if (rows::entry(ui, kDuplicate, in.may_modify))
        out.field_request = FieldRequest{FieldRequest::Duplicate{current.first}};
    rows::separator(ui);
    // The label follows the copied selection. delete_selected empties view.prepare, so rows that
    // read the live state after it would find no current widget.
    if (rows::entry(ui, selection.empty() ? kDelete : kDeleteSelected, in.may_modify))
        view.pending_edit = prepare::delete_selected(view.prepare);
}

// Needs view.link_tool.context to be set. The target is copied because the delete rows reset that
// context while the menu is still being drawn.
void link_menu(tk::Ui& ui, const PageMenuInputs& in, DocView& view) {
    const LinkRef target = *view.link_tool.context;
    if (rows::entry(ui, kProperties)) view.link_edit_request = LinkEditRequest{target.page, target.link};
    if (rows::entry(ui, kDelete, in.may_modify)) {
        view.pending_edit = std::make_shared<const ed::Edit>(ed::DeleteLink{target.page, target.link});
        // The selection and the context name a link by page and index, which would no longer fit
        // once the link is gone. Without a context, page_context_menu stops choosing this menu.
        view.link_tool.selected.reset();
        view.link_tool.context.reset();
    }
    rows::separator(ui);
    if (rows::entry(ui, kRemoveAllLinks, in.may_modify)) {
        view.pending_edit = std::make_shared<const ed::Edit>(ed::RemoveAllLinks{std::nullopt});
        view.link_tool.selected.reset();
        view.link_tool.context.reset();
    }
}

// Copy rows for text and images are offered only while no comment is selected; the comment menu is
// added below them in either case.
void general_menu(tk::Ui& ui, const PageMenuInputs& in, DocView& view, PageOut& out) {
    std::optional<CA> image_action;
    if (!sel_comment(view)) {
        // The shortcut label is built once, on the first call, and reused on later frames.
        static const std::string copy_keys =
            commands::shortcut_label(quorvant_engine::commands::Shortcut{"C", true, false, false});
        if (rows::entry(ui, kCopy, in.may_copy && view.has_selected_text(), copy_keys))
            out.copy_text = true;
        rows::separator(ui);
        if (view.context_point) {
            const ContextPoint p = *view.context_point;
            if (const auto image = image_under(ui, in, p)) {
                // Copying images follows the copy permission only when it runs: the copy
                // itself refuses and says why.
                if (rows::entry(ui, kCopyImage)) image_action = CA{CA::CopyImage{p.page, *image}};
                if (rows::entry(ui, kCopyImageOriginal))
                    image_action = CA{CA::CopyImageOriginal{p.page, *image}};
                rows::separator(ui);
            }
        }
    }
    // Stands in when the frame has no document info, so the comment menu can take a reference in
    // both cases. It is static so that the reference stays valid.
    static const quorvant_render::inspect::DocInfo no_info;
    auto comment_action = tools::comments::menu::context_menu(
        ui, view, in.info ? *in.info : no_info, in.may_annotate, in.may_modify,
        std::string(in.comment_author), in.comment_seams);
    // Assigned on every call, so an action from an earlier frame does not linger. If both menus
    // gave an action, the comment's would win over the image's.
    out.canvas_action = comment_action ? std::move(comment_action) : std::move(image_action);
}

}  // namespace

namespace prepare {

// Takes the current widget and the selection out of the view and returns one edit that deletes
// their fields. The state is emptied even when there is no current widget and the result is null.
SharedEdit delete_selected(PrepareView& prepare) {
    std::optional<WidgetRef> current = std::move(prepare.current);
    std::vector<WidgetRef> selection = std::move(prepare.selection);
    // A moved-from optional still counts as holding a value, and a moved-from vector has no
    // guaranteed content, so both are emptied explicitly.
    prepare.current.reset();
    prepare.selection.clear();
    if (!current) return nullptr;
    std::vector<std::string> names{current->first};
    // DeleteField takes a field name, so each name may appear once. With current field "a" and a
    // selection of "a", "b", "a", names becomes "a", "b" and the result is a batch labelled
    // "Delete 2 fields".
    for (const auto& w : selection)
        if (std::find(names.begin(), names.end(), w.first) == names.end()) names.push_back(w.first);
    // A single name needs no batch, so one field deleted through several of its widgets still
    // gives a plain DeleteField.
    if (names.size() == 1) return std::make_shared<const ed::Edit>(ed::DeleteField{names[0]});
    ed::Batch batch;
    batch.label = "Delete " + std::to_string(names.size()) + " fields";
    for (auto& n : names) batch.edits.push_back(ed::Edit{ed::DeleteField{std::move(n)}});
    return std::make_shared<const ed::Edit>(std::move(batch));
}

}  // namespace prepare

void arrange_entry(tk::Ui& ui, const PageMenuInputs& in, DocView& view, const WidgetRef& current,
                   const std::vector<WidgetRef>& selection, ArrangeKind kind,
                   std::string_view label) {
    // Nothing is touched until the row is chosen, so drawing the entries leaves an already pending
    // edit alone.
    if (!rows::entry(ui, label, in.may_modify)) return;
    static const std::vector<quorvant_forms::Field> no_fields;
    // The result replaces the pending edit even when it is null, as it is when no arrange function
    // is set. A missing field list is passed on as an empty one.
    view.pending_edit =
        in.arrange ? in.arrange(in.form_fields ? *in.form_fields : no_fields, current, selection, kind)
                   : nullptr;
}

void record_context_click(DocView& view, const PaintCx& cx, const xform::PageXform& xf) {
    if (!cx.response || !cx.response->secondary_clicked() || !cx.pointer_pos) return;
    const tk::Vec2 p = *cx.pointer_pos;
    // Only a page that holds the pointer records the click. On the other pages the earlier point
    // and comment selection stay as they were.
    if (!page_map::holds(xf, p)) return;
    tools::comments::state::PageCx page;
    page.tool_kind = cx.frame.tool_kind;
    page.tool_payload = cx.frame.tool_payload;
    page.page = xf.page_index;
    page.xf = xf;
    page.info = cx.frame.info;
    page.may_annotate = cx.frame.may_annotate;
    page.comments_hidden = cx.frame.selected_comment_hidden;
    const auto u = page.to_user(p);
    // Stored in the page's user coordinates rather than screen ones, because general_menu passes
    // the point straight to the image look-up, possibly several frames later.
    view.context_point = ContextPoint{xf.page_index, u[0], u[1]};
    // A click beside every comment clears the selection, and that is what brings back the Copy
    // rows in general_menu.
    if (const auto* a = page.hit(p))
        sel_comment(view) = SelectedComment{a->page, a->index};
    else
        sel_comment(view).reset();
}

// The edit-text tool's image menu in place of the page's menu: shown while a secondary click
// on the selected image marked it.
static bool image_tool_menu(tk::Ui& ui, DocView& view, PaintCx& cx) {
    namespace im = tools::edit_text_ui::image;
    const ColumnFrame& f = cx.frame;
    auto& st = *view.edit_text;
    // The mark must belong to the page of the selected image; a mark left from another page falls
    // back to the page's own menu.
    if (!st.image_menu_page || !st.image || st.image->page != *st.image_menu_page || !f.document ||
        !f.services)
        return false;
    const auto images = im::page_image_list(st, *f.document, *f.services, st.image->page, f.changes);
    std::optional<im::ImageMenuRequest> request;
    im::image_menu(ui, st.image->page, st.image->index, images, view, request);
    // Copied only when a row was chosen, so frames without a choice do not clear a request already
    // in cx.out. The function returns true either way, which keeps the page's menu from being
    // drawn as well.
    if (request) cx.out.image_request = request;
    return true;
}

void frame_context_menu(tk::Ui& ui, DocView& view, PaintCx& cx) {
    const ColumnFrame& f = cx.frame;
    if (f.tool_kind == tool_kind::kEditText && image_tool_menu(ui, view, cx)) return;
    // The inputs borrow from the frame, including the raw pointer to the form fields, so they must
    // not be kept beyond this call.
    PageMenuInputs in;
    in.form_prep_on = f.form_prep_on;
    in.may_modify = f.may_modify;
    in.may_copy = f.may_copy;
    in.may_annotate = f.may_annotate;
    in.comment_author = f.comment_author;
    in.document = f.document;
    in.services = f.services;
    in.info = f.info;
    in.form_fields = f.form_fields.get();
    in.arrange = tools::prepare::arrange;
    canvas::page_context_menu(ui, in, view, cx.out);
}

// The order decides when several states are set at once: a current form widget wins over a link
// context, and the general menu is the fallback. A current widget counts only while form
// preparation is on.
void page_context_menu(tk::Ui& ui, const PageMenuInputs& in, DocView& view, PageOut& out) {
    if (in.form_prep_on && view.prepare.current)
        form_prep_menu(ui, in, view, out);
    else if (view.link_tool.context)
        link_menu(ui, in, view);
    else
        general_menu(ui, in, view, out);
}

}  // namespace quorvant_ui::canvas
