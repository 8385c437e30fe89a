// The tools' families of the page input: each entry hands one frame's pointer on one page to the
// tool that owns it. One class, one section per family; a tool arriving later overrides its
// entry here.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/canvas/place.hpp"
#include "quorvant_ui/tools/comments/input.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/content_ui/page.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/tools/forms_ui.hpp"
#include "quorvant_ui/tools/link_ui.hpp"
#include "quorvant_ui/tools/measure/engine_page.hpp"
#include "quorvant_ui/tools/measure/page_family.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"
#include "quorvant_ui/tools/page/hooks.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

#include <variant>

namespace quorvant_ui::canvas {

namespace tk = quorvant_toolkit;
namespace ci = tools::comments::input;

namespace {

// Counts this frame's press events for the listed keys without removing them; finish takes them
// out later if the step used them. Releases and presses with any modifier held are skipped.
// Backspace, Delete, Backspace in one frame gives 3 for {Backspace, Delete}, while Backspace with
// Shift held gives 0.
int unmodified_presses(const tk::InputState& input, std::initializer_list<tk::Key> keys) {
    int n = 0;
    for (const tk::Event& e : input.events()) {
        const auto* k = std::get_if<tk::event::KeyChanged>(&e);
        if (!k || !k->pressed || k->modifiers.any()) continue;
        for (const tk::Key key : keys)
            n += k->key == key;
    }
    return n;
}

// One frame's comment input of one page from the toolkit and the page pass; `fallback` stands
// in for the run's comment preferences when the frame has none.
ci::Gestures gestures_of(const PageCall& call, tools::comments::CommentPrefs& fallback) {
    ci::Gestures g;
    const PaintCx& cx = *call.cx;
    const xform::PageXform& xf = *call.xf;
    g.rect = xf.screen;
    g.cx.tool_kind = cx.frame.tool_kind;
    g.cx.tool_payload = cx.frame.tool_payload;
    g.cx.page = xf.page_index;
    g.cx.xf = xf;
    g.cx.hover = cx.pointer_pos;
    g.cx.press_origin = cx.pointer.press_origin;
    g.cx.info = cx.frame.info;
    if (cx.frame.comment_prefs) {
        g.cx.prefs = cx.frame.comment_prefs;
    } else {
        // The default styles are filled in once and kept, while the author is copied on every call
        // so that a changed name takes effect. The gestures then hold a pointer to `fallback`, so
        // it has to outlive them; the callers pass a member of the families object.
        if (fallback.styles.empty()) fallback.styles = tools::comments::default_styles();
        fallback.author = cx.frame.comment_author;
        g.cx.prefs = &fallback;
    }
    // The page facts decide when the call has them; a call without facts falls back to the frame's
    // own permission.
    g.cx.may_annotate = call.facts ? call.facts->may_annotate : cx.frame.may_annotate;
    g.cx.comments_hidden = cx.frame.selected_comment_hidden;
    g.hovered = call.facts ? call.facts->over_page : false;
    g.now = cx.now;
    if (call.view) {
        const auto layer =
            call.view->render.text_layers.find(static_cast<std::uint32_t>(xf.page_index));
        // A layer entry can exist and still hold a null pointer, so both are tested. The gestures
        // get a bare pointer to a layer that the view keeps, and it must not be held longer than
        // that entry.
        if (layer != call.view->render.text_layers.end() && layer->second)
            g.text = layer->second.get();
    }
    // A call without a Ui ends here: page, pointer position, preferences and permission are filled
    // in, and the key, button and response fields keep their initial values.
    if (!call.ui) return g;
    const tk::InputState& input = call.ui->ctx().input();
    g.primary_down = input.pointer.is_down(tk::PointerButton::Primary);
    g.shift = input.modifiers.shift;
    g.text_focus = call.ui->ctx().wants_keyboard_input();
    g.enter = unmodified_presses(input, {tk::Key::Enter}) > 0;
    g.backspaces = unmodified_presses(input, {tk::Key::Backspace, tk::Key::Delete});
    g.escapes = unmodified_presses(input, {tk::Key::Escape});
    if (const tk::Response* r = cx.response) {
        g.drag_started = r->drag_started();
        g.drag_stopped = r->drag_stopped();
        // The first frame of a drag counts as well as the later ones, but only while the primary
        // button is down, so a drag made with another button alone is no primary drag.
        g.primary_drag = (r->drag_started() || r->dragged()) && g.primary_down;
        // A completed primary click, or a keyboard click while the pointer is over the page.
        const bool pointer_click = input.pointer.primary_clicked();
        g.click = r->clicked() && (pointer_click || (g.hovered && g.cx.hover));
        g.double_click = r->double_clicked();
    }
    return g;
}

// Carries a comment step's answer back to the frame and so has to run after the step. The cursor
// is passed on even without a Ui; the used keys can be consumed only with one. A key taken out
// here is no longer there for whatever reads the input later.
void finish(const PageCall& call, PageCall& out_call, const ci::Out& out) {
    if (out.cursor) out_call.set_cursor(*out.cursor);
    if (!call.ui) return;
    tk::InputState& input = call.ui->ctx().input();
    // The gestures carry Backspace and Delete as one sum, so the step cannot say which of the two
    // it used, and both are consumed.
    if (out.used_backspace) {
        (void)input.consume_key({}, tk::Key::Backspace);
        (void)input.consume_key({}, tk::Key::Delete);
    }
    if (out.used_escape) (void)input.consume_key({}, tk::Key::Escape);
}

// Covers the three pointers that the entries dereference without a further test. `ui`, `facts` and
// `response` may still be null after it, so each entry checks those itself where it needs them.
bool ready(const PageCall& call) {
    return call.view && call.cx && call.xf;
}

// The added items of the page: selecting, dragging and re-editing them, and with the add-text
// tool a new box on empty page area.
bool content_input(PageCall& call, bool add_text, bool edit_text) {
    // The facts are required here because `over_page` comes from them. The permission to modify is
    // not looked at: edit_content tests it before it calls, and added_content_claims passes
    // straight through.
    if (!ready(call) || !call.facts) return false;
    const PaintCx& cx = *call.cx;
    const ColumnFrame& f = cx.frame;
    if (!f.document || !f.services || !f.info) return false;
    DocView& view = *call.view;
    const xform::PageXform& xf = *call.xf;
    namespace cu = tools::content_ui;
    // The marker scan may give no result; the page input then runs with no items set, so that the
    // add-text tool can still work on a page whose items are unknown.
    const auto scan = f.document->markers(*f.services);
    cu::PagePointer p;
    p.hover = cx.pointer_pos;
    p.press_origin = cx.pointer.press_origin;
    p.over_page = call.facts->over_page;
    p.primary_down = cx.pointer.primary_down;
    // Clicks count only with the pointer on this page. The drag flags below are passed on without
    // that test, so a drag that began here is also reported as stopped when the pointer has left
    // the page.
    const bool here = cx.pointer_pos && page_map::holds(xf, *cx.pointer_pos);
    if (const tk::Response* r = cx.response) {
        p.drag_started = r->drag_started();
        p.drag_stopped = r->drag_stopped();
        p.click = r->clicked() && here;
        p.double_click = r->double_clicked() && here;
    }
    cu::PageIn in;
    in.xf = &xf;
    in.pages = f.info->pages;
    if (scan) in.items = scan->items;
    in.style = f.text_style;
    in.add_text = add_text;
    in.edit_text = edit_text;
    // The page's own paragraphs open no box; read only when a click could open one.
    std::vector<tk::Rect> blocks;
    if (add_text && p.click) {
        const auto& list = tools::edit_text_ui::page_blocks(*view.edit_text, *f.document, *f.services,
                                                             xf.page_index);
        for (const auto& b : list) {
            const quorvant_render::inspect::Rect r{static_cast<float>(b.bounds[0]), static_cast<float>(b.bounds[1]),
                                                   static_cast<float>(b.bounds[2]), static_cast<float>(b.bounds[3])};
            // The block bounds are doubles in page space. They are narrowed to float and turned
            // into screen rectangles, the space in which the pointer is given.
            blocks.push_back(xf.user_rect(f.info->pages, xf.page_index, r));
        }
        in.blocks = blocks;
    }
    cu::PageAnswer a = cu::page_input(view.content, in, p);
    if (a.cursor) call.set_cursor(*a.cursor);
    // The edit is not applied here but left in the view as its pending edit, in place of one
    // already waiting. An answer without an edit leaves an earlier one alone.
    if (a.edit) view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*a.edit));
    return a.taken;
}

// The image tool of the edit-text tool on the page: whether it used the pointer.
bool image_step(PageCall& call, bool input_free) {
    // The facts are not needed for images, and a missing Ui is allowed: the step then runs without
    // painter and keys.
    if (!ready(call) || !call.cx->frame.document || !call.cx->frame.services || !call.cx->frame.info) return false;
    const PaintCx& cx = *call.cx;
    const ColumnFrame& f = cx.frame;
    DocView& view = *call.view;
    const xform::PageXform& xf = *call.xf;
    namespace im = tools::edit_text_ui::image;
    im::ImageFacts in;
    in.ctx = call.ui ? &call.ui->ctx() : nullptr;
    in.xf = &xf;
    in.pages = f.info->pages;
    in.images = im::page_image_list(*view.edit_text, *f.document, *f.services, xf.page_index, f.changes);
    in.hover = cx.pointer_pos;
    in.press_origin = cx.pointer.press_origin;
    in.primary_down = cx.pointer.primary_down;
    in.input_free = input_free;
    const bool here = cx.pointer_pos && page_map::holds(xf, *cx.pointer_pos);
    if (const tk::Response* r = cx.response) {
        // With a Ui the click must come from the primary button, so a keyboard click on the page
        // selects no image. Without a Ui there is no input to ask, and the response's click is
        // accepted as it is.
        in.clicked = r->clicked() && here && (!call.ui || call.ui->ctx().input().pointer.primary_clicked());
        in.secondary_clicked = r->secondary_clicked() && here;
        in.drag_started = r->drag_started();
        in.drag_stopped = r->drag_stopped();
    }
    // Declared outside the branch because image_input gets a pointer into it; an empty optional
    // becomes a null painter.
    std::optional<tk::Painter> painter;
    if (call.ui) {
        tk::Context& ctx = call.ui->ctx();
        tk::InputState& input = ctx.input();
        in.text_focus = ctx.wants_keyboard_input();
        in.shift = input.modifiers.shift;
        // The keys are only read here. They are consumed after image_input has answered, so a
        // press the image tool does not use stays available to others.
        in.delete_pressed = input.key_pressed(tk::Key::Delete) || input.key_pressed(tk::Key::Backspace);
        in.enter_pressed = input.key_pressed(tk::Key::Enter);
        in.escape_pressed = input.key_pressed(tk::Key::Escape);
        const theme::Tokens tokens = theme::Tokens::get(ctx);
        in.buttons = {tokens.surface.color(), tokens.border.color(), tokens.text.color()};
        painter = call.ui->painter().with_clip(xf.screen);
        in.clip_top = painter->clip().min.y;
    } else {
        in.clip_top = xf.screen.min.y;
    }
    const auto p = static_cast<std::uint32_t>(xf.page_index);
    // A page without an entry, or with texture id 0, has no picture to hand over. The second value
    // tells the image tool that the texture carries the stale key and may no longer show the
    // current page.
    if (const auto t = view.render.pages.find(p); t != view.render.pages.end() && t->second.tex.id != 0)
        in.texture = im::PageTexture{tk::TextureId{t->second.tex.id}, t->second.key == cache::kStaleKey};
    in.page_out_of_date = view.render.page_out_of_date(p);
    const im::ImageAnswer a = im::image_input(painter ? &*painter : nullptr, in, view);
    if (a.cursor) call.set_cursor(*a.cursor);
    if (call.ui) {
        tk::InputState& input = call.ui->ctx().input();
        // `delete_pressed` joins the two keys, so both are consumed when the image tool reports
        // that it used the press.
        if (a.used_delete) {
            (void)input.consume_key({}, tk::Key::Delete);
            (void)input.consume_key({}, tk::Key::Backspace);
        }
        if (a.used_enter) (void)input.consume_key({}, tk::Key::Enter);
        if (a.used_escape) (void)input.consume_key({}, tk::Key::Escape);
    }
    return a.taken;
}

// The entries translate between the page pass and the tools: each gathers what its tool needs from
// the call, runs the tool's step, and copies cursor, keys and result back. The short ones hand the
// whole call on. One object serves all pages and views, so anything that belongs to one document
// lives in its DocView and not here.
class AppFamilies final : public ToolFamilies {
  public:
    // ---- measuring ----
    bool measure(PageCall& call) override {
        return tools::measure_ui::page_family(call, measure_mappings_);
    }

    // ---- preparing a form: placing fields, selecting, moving and resizing widgets ----
    bool form_prep(PageCall& call, bool placing) override {
        return tools::prepare::page_input(call, placing);
    }

    // ---- links ----
    bool link_tool(PageCall& call) override { return tools::link_ui::tool_input(call); }
    bool link_context(PageCall& call) override { return tools::link_ui::context_input(call); }

    // ---- stamps and the rectangle tools (crop, signature, marquee, camera corners)
    bool stamp(PageCall& call) override { return place::stamp_input(call); }
    bool custom_stamp(PageCall& call) override { return custom_stamp_input(call); }
    bool rect_tool(PageCall& call, std::uint8_t kind) override {
        return place::rect_tool_input(call, kind);
    }

    // ---- comments: the select tool's precedence over form filling ----
    bool comment_claims(PageCall& call, bool grips) override {
        // Asks about the same gestures that `comments` later acts on, but passes no Out: this
        // question sets no cursor and consumes no key, which leaves both for the real step.
        if (!ready(call)) return false;
        return ci::comment_claims(gestures_of(call, fallback_prefs_), *call.view, grips);
    }

    // ---- form filling with the select tool ----
    FillResult form_fill(PageCall& call) override {
        if (!ready(call) || !call.cx->frame.form_fields || !call.cx->frame.info) return {};
        const PaintCx& cx = *call.cx;
        namespace fu = tools::forms_ui;
        std::vector<fu::Transition> moves;
        // All primary presses and releases are copied in order, so a press and a release that fall
        // into one frame both reach the form code.
        for (const PrimaryEvent& e : cx.pointer.events) moves.push_back({e.pressed, e.pos});
        fu::PageFacts f;
        f.xf = call.xf;
        f.pages = cx.frame.info->pages;
        f.hover = cx.pointer_pos;
        f.transitions = moves;
        // Without facts filling is refused, unlike gestures_of, which falls back to the frame's
        // permission for comments.
        f.may_fill = call.facts && call.facts->may_fill_forms;
        if (const tk::Response* r = cx.response) {
            f.primary_down_on_page = r->is_pressed && cx.pointer.primary_down;
            // Needs a Ui to confirm the primary button; without one no click is reported, where
            // image_step would accept it.
            f.clicked = r->clicked() && call.ui && call.ui->ctx().input().pointer.primary_clicked();
        }
        if (call.ui) {
            const tk::Modifiers m = call.ui->ctx().input().modifiers;
            f.ctrl = m.command || m.ctrl;
            f.shift = m.shift;
        }
        const fu::PageAnswer a = fu::page_input(*call.view, *cx.frame.form_fields, f);
        if (a.cursor) call.set_cursor(*a.cursor);
        if (a.tooltip && call.ui && cx.response) tk::tooltip(*call.ui, *cx.response, *a.tooltip);
        // At most one of the two flags is set: Taken gives {true, false}, Hovering gives {false,
        // true}, and any other hit gives {false, false}.
        return {a.hit == fu::Hit::Taken, a.hit == fu::Hit::Hovering};
    }

    // ---- comments: area marking with the redaction and highlight tools ----
    bool area_marking(PageCall& call) override {
        if (!ready(call) || !call.cx->frame.info) return false;
        ci::Out out;
        const bool taken = ci::area_marking(gestures_of(call, fallback_prefs_), *call.view,
                                            call.cx->frame.info->pages, out);
        // The call is both source and target: its Ui supplies the input whose keys are consumed,
        // and it receives the cursor.
        finish(call, call, out);
        return taken;
    }

    // ---- comments: the drawing gestures and the select handling ----
    bool comments(PageCall& call) override {
        if (!ready(call)) return false;
        ci::Out out;
        const bool taken = ci::comment_step(gestures_of(call, fallback_prefs_), *call.view, out);
        finish(call, call, out);
        return taken;
    }

    // ---- several page objects selected together under the edit-text tool ----
    bool objects(PageCall& call) override {
        if (!ready(call) || !call.facts || !call.cx->frame.document || !call.cx->frame.services ||
            !call.cx->frame.info)
            return false;
        namespace ou = tools::object_ui;
        const PaintCx& cx = *call.cx;
        const ColumnFrame& f = cx.frame;
        // The facts take the addresses of these two locals, so both have to live until page_input
        // has returned.
        const ou::Lister list = ou::engine_lister(*f.document, *f.services);
        const ou::Offsetter offset = ou::engine_offsetter(*f.document);
        ou::PageFacts in;
        in.xf = call.xf;
        in.pages = f.info->pages;
        in.visible = f.visible_rect;
        in.list = &list;
        in.offset = &offset;
        in.may_modify = call.facts->may_modify;
        in.hover = cx.pointer_pos;
        in.press_origin = cx.pointer.press_origin;
        in.pressed = cx.press;
        in.primary_down = cx.pointer.primary_down;
        in.now = cx.now;
        if (call.ui) {
            const tk::InputState& input = call.ui->ctx().input();
            in.modified = ou::modified(input);
            // The double click is read from the raw button changes and not from the response: a
            // primary release with a click count of exactly 2. The release of a third click
            // carries 3 and does not count again.
            for (const auto& c : input.pointer.changes)
                if (c.button == tk::PointerButton::Primary && !c.pressed && c.click_count == 2)
                    in.double_click = true;
        }
        const ou::PageAnswer a = ou::page_input(*call.view, in);
        if (a.cursor) call.set_cursor(*a.cursor);
        return a.taken;
    }

    // ---- added items: with the select tool in the edit mode they take the pointer first ----
    bool added_content_claims(PageCall& call) override { return content_input(call, false, false); }

    // ---- the add-text tool, and the edit-text tool's added items and paragraphs ----
    bool edit_content(PageCall& call) override {
        // The one permission test for both tools handled here; content_input and image_step rely
        // on it and make none of their own.
        if (!ready(call) || !call.facts || !call.facts->may_modify || !call.cx->frame.info) return false;
        const std::uint8_t kind = call.facts->tool_kind;
        // Added items lie over the page's own text: they get the pointer first.
        const bool content_taken =
            content_input(call, kind == tool_kind::kAddText, kind == tool_kind::kEditText);
        // The add-text tool is finished at this point. Paragraphs and images are handled for the
        // edit-text tool alone.
        if (kind != tool_kind::kEditText) return content_taken;
        // A running image gesture still follows the pointer when something else took it.
        if (content_taken) {
            (void)image_step(call, false);
            return true;
        }
        const PaintCx& cx = *call.cx;
        namespace et = tools::edit_text_ui;
        et::PageFacts f;
        f.ctx = call.ui ? &call.ui->ctx() : nullptr;
        f.xf = call.xf;
        f.pages = cx.frame.info->pages;
        f.document = cx.frame.document;
        f.services = cx.frame.services;
        f.visible = cx.frame.visible_rect;
        f.hover = cx.pointer_pos;
        f.over_page = call.facts->over_page;
        f.primary_down = cx.pointer.primary_down;
        f.press_origin = cx.pointer.press_origin;
        f.changes = cx.frame.changes;
        // Press and click must lie on this page, so one press does not reach the paragraph editor
        // of a neighbouring page. The drag start is passed on without that test.
        f.pressed = cx.press && cx.pointer_pos && page_map::holds(*call.xf, *cx.pointer_pos);
        if (const tk::Response* r = cx.response) {
            f.clicked = r->clicked() && cx.pointer_pos && page_map::holds(*call.xf, *cx.pointer_pos);
            f.drag_started = r->drag_started();
        }
        std::optional<tk::Painter> painter;
        if (call.ui) painter = call.ui->painter().with_clip(call.xf->screen);
        const et::PageAnswer a = et::page_input(*call.view, f, painter ? &*painter : nullptr);
        if (a.cursor) call.set_cursor(*a.cursor);
        // The page's images, unless the paragraph editor took the input.
        const bool image_taken = image_step(call, !a.taken);
        // image_step has already run as a statement of its own. Written inside this expression it
        // would be skipped whenever the paragraph editor took the input, and a running image
        // gesture would miss a frame.
        return a.taken || image_taken;
    }

  private:
    tools::measure_ui::PageMappings measure_mappings_;
    // gestures_of hands out a pointer to this, which is why it is a member and not a local. It
    // also keeps the default styles from one frame to the next.
    tools::comments::CommentPrefs fallback_prefs_;
};

} // namespace

} // namespace quorvant_ui::canvas

namespace quorvant_ui::tools::page {

canvas::ToolFamilies& families() {
    // Built on the first call and kept until the program ends. The page hooks and the installed
    // table both refer to this one object, so they share its state.
    static canvas::AppFamilies all;
    return all;
}

} // namespace quorvant_ui::tools::page
