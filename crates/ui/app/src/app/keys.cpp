// The frame's shortcut step, in its fixed order.

#include "quorvant_ui/app/keys.hpp"

#include "morvo_keymap/key.hpp"
#include "morvo_menu/keys.hpp"
#include "morvo_menu/nav.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/app/comment_nudge.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/navigation.hpp"
#include "quorvant_ui/tools/page/page_menu.hpp"
#include "quorvant_ui/app/menu_host.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/tools/object_ui/object_ui.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"
#include "quorvant_ui/tools/prepare/selection.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_engine/document.hpp"

#include <algorithm>

namespace quorvant_ui::app::keys {

namespace qt = quorvant_toolkit;
namespace commands = quorvant_engine::commands;

namespace {

// Reads the raw events and consumes nothing, so a key found here stays available to later steps.
// Auto-repeats are skipped, so a held key counts on its first press only. Modifiers are not
// compared; a caller that needs the bare key must check them itself, as the single-letter tools
// do.
bool raw_key(const qt::Context& ctx, qt::Key key, bool pressed) {
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (k && k->key == key && k->pressed == pressed && !k->repeat) return true;
    }
    return false;
}

// Looks at the processed event list, not the raw one that raw_key reads. The predicate is a plain
// function pointer, so a lambda passed here cannot capture anything.
bool has_event(const qt::Context& ctx, bool (*pred)(const qt::Event&)) {
    const auto& es = ctx.input().events();
    return std::any_of(es.begin(), es.end(), pred);
}

// Returns how many presses were consumed, not just whether there was one: some steps multiply
// their distance by it, others only test it against zero. A consumed press is gone for the steps
// after it.
int take(qt::Context& ctx, qt::Modifiers m, qt::Key k) { return ctx.input().consume_key(m, k); }

// Sets command and ctrl together from one flag, so both must be wanted at once. The registry loop
// below fills the two separately instead, because its rows carry a control flag of their own.
qt::Modifiers mods(bool command, bool shift, bool alt = false) {
    qt::Modifiers m;
    m.command = command;
    m.ctrl = command;
    m.shift = shift;
    m.alt = alt;
    return m;
}

}  // namespace

const std::vector<Binding>& bindings() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and later calls cost nothing.
    static const std::vector<Binding> rows = [] {
        std::vector<Binding> out;
        for (const commands::CommandSpec& s : commands::table()) {
            if (!s.shortcut) continue;
            out.push_back(Binding{s.id, s.shortcut->key, s.shortcut->command, s.shortcut->shift,
                                  s.shortcut->control, s.in_text_fields});
            // Linux desktops redo with Ctrl+Y as well as with Ctrl+Shift+Z.
            if (s.id == "edit.redo") out.push_back(Binding{s.id, "Y", true, false, false, s.in_text_fields});
        }
        auto count = [](const Binding& b) { return int(b.command) + int(b.shift) + int(b.control); };
        // Rows with more modifiers come first, because a plainer pattern can also take a press
        // that has Shift added. Redo on Ctrl+Shift+Z counts 2 and is tried before a one-modifier
        // row on Z. The sort is stable, so rows with equal counts keep the order of the command
        // table.
        std::stable_sort(out.begin(), out.end(),
                         [&](const Binding& a, const Binding& b) { return count(a) > count(b); });
        return out;
    }();
    return rows;
}

void shortcuts(QuorvantApp& app, qt::Context& ctx, Seams& seams, State& st) {
    // 1. V presses and releases. X11 delivers Ctrl+V as a press: that press is the paste
    // request; a release without its press never pastes.
    bool paste_request = false;
    // Runs ahead of every early return, so v_held follows the key even in frames that a prompt or
    // a running script ends.
    for (const qt::Event& e : ctx.input().raw_events()) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        if (!k || k->key != qt::Key::V || k->repeat) continue;
        if (k->pressed) {
            st.v_held = true;
            // Ctrl+Shift+V and Ctrl+Alt+V still mark V as held but ask for no paste. The request
            // is acted on only near the end of the step, so a frame that returns earlier drops it.
            if (k->modifiers.command && !k->modifiers.alt && !k->modifiers.shift) paste_request = true;
        } else {
            st.v_held = false;
        }
    }
    // Sampled once, so every later step that tests it judges the frame by the same answer.
    const bool text = ctx.wants_keyboard_input();

    // Escape stops the active document's form scripts while they run, whatever else has the
    // key (the editor of the next field, a prompt).
    if (app.active && *app.active < app.docs.size() && raw_key(ctx, qt::Key::Escape, true)) {
        const DocId id = app.docs[*app.active].doc;
        // Only a job of the Scripts kind for this very document counts. Other background work
        // leaves Escape to the steps below.
        const bool running = std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(), [&](const DocJob& j) {
            return j.doc == id && j.kind == DocJobKind::Scripts;
        });
        if (running) {
            (void)stop_document_scripts(app, id);
            (void)take(ctx, {}, qt::Key::Escape);
            // Consuming Escape is not enough: the full-screen step reads raw events and would
            // still see this press. Returning keeps one Escape from both stopping the scripts and
            // leaving full screen.
            return;
        }
    }

    // 2. The save prompt's keys, nothing else.
    if (app.close_request && !app.dialog && !app.unlock_prompt && !app.address_prompt &&
        !app.linked_pdf_prompt) {
        auto answer = [&](std::string_view choice) {
            if (seams.resolve_close) seams.resolve_close(app, choice);
        };
        // The position in this array is what close_prompt_focus stores. The default resolve_close
        // compares these exact strings and treats any text other than "Save" and "Don't save" as
        // Cancel, so a change of wording must be made in both places.
        static constexpr std::string_view kChoices[3] = {"Don't save", "Cancel", "Save"};
        std::uint8_t& f = app.close_prompt_focus;
        // Keeps the index inside the three choices before it is used to read kChoices or to step
        // from.
        if (f > 2) f = 2;
        // The marked button keeps Tab from the toolkit's order (its focus filter): a Tab it
        // kept walks the cycle as a Tab no widget took does.
        const std::vector<qt::event::KeyChanged> kept =
            ctx.focused() ? ctx.reserved_keys(*ctx.focused()) : std::vector<qt::event::KeyChanged>{};
        auto kept_tab = [&](bool shift) {
            return std::any_of(kept.begin(), kept.end(), [&](const qt::event::KeyChanged& k) {
                return k.pressed && k.key == qt::Key::Tab && k.modifiers.shift == shift &&
                       !k.modifiers.ctrl && !k.modifiers.alt;
            });
        };
        // The chain stops at its first match, so one frame either answers the prompt or moves the
        // mark, not both. Enter and Space answer with the button that was marked before this
        // frame's Tab or arrow keys.
        if (take(ctx, {}, qt::Key::Enter) || take(ctx, {}, qt::Key::Space)) {
            answer(kChoices[f]);
        } else if (take(ctx, {}, qt::Key::Escape)) {
            answer("Cancel");
        } else if (take(ctx, mods(true, false), qt::Key::D) ||
                   take(ctx, qt::Modifiers::alt_only(), qt::Key::D) ||
                   take(ctx, qt::Modifiers::alt_only(), qt::Key::N)) {
            answer("Don't save");
        } else if (take(ctx, qt::Modifiers::shift_only(), qt::Key::Tab) || kept_tab(true)) {
            // Adding 2 modulo 3 steps back one without going below zero: 0 becomes 2, 2 becomes 1.
            // Tab therefore wraps around, while the arrow keys further down stop at the first and
            // last button.
            f = static_cast<std::uint8_t>((f + 2) % 3);
        } else if (take(ctx, {}, qt::Key::Tab) || kept_tab(false)) {
            f = static_cast<std::uint8_t>((f + 1) % 3);
        } else if (take(ctx, {}, qt::Key::ArrowRight) || take(ctx, {}, qt::Key::ArrowDown)) {
            f = static_cast<std::uint8_t>(std::min(2, f + 1));
        } else if (take(ctx, {}, qt::Key::ArrowLeft) || take(ctx, {}, qt::Key::ArrowUp)) {
            f = static_cast<std::uint8_t>(std::max(0, f - 1));
        }
        // Returns even when no key matched, so nothing typed at the prompt reaches the document
        // behind it.
        return;
    }
    // 3. Modal prompts keep the keyboard.
    if (app.dialog || app.password_prompt || app.unlock_prompt || app.address_prompt ||
        app.linked_pdf_prompt || app.close_request) {
        return;
    }
    // 4. Escape stops auto-scroll and nothing else.
    if (seams.auto_scrolling && seams.auto_scrolling(app)) {
        if (take(ctx, {}, qt::Key::Escape)) {
            if (seams.stop_auto_scroll) seams.stop_auto_scroll(app);
            // The return matters as much as the consumed key, since the full-screen step would
            // find the same Escape among the raw events. Without an Escape the frame goes on as
            // usual while scrolling continues.
            return;
        }
    }
    // 5. The registry's shortcuts.
    morvo_menu::bar::keys::leave_for_shortcut(ctx);
    // A pass without a key press has no shortcut to take: its bindings are not walked.
    const bool pressed = has_event(ctx, [](const qt::Event& e) {
        const auto* k = std::get_if<qt::event::KeyChanged>(&e);
        return k && k->pressed;
    });
    // An open or focused menu bar keeps its keys, so the registry's shortcuts wait until it is
    // neither.
    if (pressed && !morvo_menu::bar::nav::is_open(ctx) && !morvo_menu::bar::keys::is_focused(ctx)) {
        std::optional<quorvant_engine::doc_state::DocId> doc;
        if (app.active && *app.active < app.docs.size()) doc = app.docs[*app.active].doc;
        for (const Binding& b : bindings()) {
            if (text && !b.in_text_fields) continue;
            // Without a view history these keys stay for the page navigation keys.
            if (b.id == "view.previous_view" || b.id == "view.next_view") {
                // These checks come before consume_key on purpose: once the key was consumed, the
                // navigation step at the end could no longer use it. With an empty back or forward
                // list the binding is passed over and the press stays.
                const commands::CommandSpec* s = commands::command(b.id);
                if (!s || !commands::is_enabled(*s, app.session, doc)) continue;
                if (!app.active || *app.active >= app.docs.size()) continue;
                const canvas::DocView& v = app.docs[*app.active];
                if ((b.id == "view.previous_view" ? v.back : v.forward).empty()) continue;
            }
            auto key = morvo_keymap::Key::parse(b.key);
            if (!key) continue;
            qt::Modifiers m;
            m.command = b.command;
            m.ctrl = b.control;
            m.shift = b.shift;
            // Several presses of one shortcut in a frame run its command once. The loop then goes
            // on, so a different shortcut pressed in the same frame runs too.
            if (ctx.input().consume_key(m, key->to_gui_key()) > 0) menus::dispatch(app, ctx, b.id);
        }
    }
    // 6. Escape leaves full screen (the raw event: a view may have taken it).
    if (app.full_screen && raw_key(ctx, qt::Key::Escape, true)) app.set_full_screen(ctx, false);
    // 7.
    if (!app.active || *app.active >= app.docs.size()) return;
    // Taken only after the shortcuts were dispatched, because a command may change the active tab.
    // A reference fetched earlier could point at the wrong view.
    canvas::DocView& view = app.docs[*app.active];
    // 8. Select All.
    if (!app.dialog && !app.palette_open && !text && take(ctx, mods(true, false), qt::Key::A)) {
        if (seams.select_all) seams.select_all(app);
    }
    // 9. The Hand tool while Space is held.
    using Tool = state::ActiveTool;
    if (st.temporary_tool && !ctx.input().key_down(qt::Key::Space)) {
        // The earlier tool comes back only if Hand is still chosen; a tool picked by other means
        // while Space was down is kept. This runs even while a text field has the keyboard, so a
        // release is not missed there.
        if (app.tool.kind == Tool::Kind::Hand) app.tool = *st.temporary_tool;
        st.temporary_tool.reset();
    }
    // 10. Single-letter tools.
    if (!ctx.input().modifiers.any() && !app.dialog && !app.palette_open && !text) {
        if (raw_key(ctx, qt::Key::V, true)) {
            app.tool = Tool{Tool::Kind::Select, 0};
            st.temporary_tool.reset();
        } else if (raw_key(ctx, qt::Key::H, true)) {
            app.tool = Tool{Tool::Kind::Hand, 0};
            // Forgetting the stored tool makes H last: pressed while Space is held, it leaves Hand
            // active after the release. V in the same situation sets Select, which the check below
            // stores again, so the release ends on Select.
            st.temporary_tool.reset();
        }
        if (ctx.input().key_down(qt::Key::Space) && !st.temporary_tool &&
            app.tool.kind != Tool::Kind::Hand) {
            // Saved once per hold. In the next frame temporary_tool is set, so Hand cannot be
            // stored over the tool to return to.
            st.temporary_tool = app.tool;
            app.tool = Tool{Tool::Kind::Hand, 0};
        }
    }
    // 11a. The edit-text tool's object selection: the arrows move it by 1 point of the displayed
    // page (10 with Shift), each key once a frame however often it was pressed; Delete or
    // Backspace deletes it. A selected image in its plain mode keeps the arrows.
    {
        namespace ou = tools::object_ui;
        namespace im = tools::edit_text_ui::image;
        const ou::ObjectSelection& objects = view.edit_text->objects;
        const auto& image = view.edit_text->image;
        const bool image_keys = image && image->mode == im::ImageMode::Selected;
        const auto* doc = app.tab_document(*app.active);
        if (!text && app.tool.kind == Tool::Kind::EditText && !view.pending_edit && doc &&
            objects.page && !objects.selected.empty() && objects.gesture.mode == ou::GestureMode::None) {
            const canvas::xform::PageXform* shown = nullptr;
            // If the selection's page has no entry in page_xforms, shown stays null and the arrows
            // are not consumed, but Delete and Backspace still work.
            for (const auto& [p, xf] : view.page_xforms)
                if (p == *objects.page) shown = &xf;
            if (!image_keys && shown) {
                float h = 0, v = 0;
                struct Arrow {
                    qt::Key key;
                    float dx, dy;
                };
                for (Arrow a : {Arrow{qt::Key::ArrowLeft, -1, 0}, Arrow{qt::Key::ArrowRight, 1, 0},
                                Arrow{qt::Key::ArrowUp, 0, -1}, Arrow{qt::Key::ArrowDown, 0, 1}}) {
                    // Both forms are consumed even when only one counts, so no leftover press
                    // reaches a later step. Two Shift+Right and one Right in a frame give 10, not
                    // 21; Left and Right together cancel out.
                    const int big = take(ctx, qt::Modifiers::shift_only(), a.key);
                    const int small = take(ctx, {}, a.key);
                    const float n = big > 0 ? 10.0f : small > 0 ? 1.0f : 0.0f;
                    h += a.dx * n;
                    v += a.dy * n;
                }
                const ou::Offsetter offset = ou::engine_offsetter(*doc);
                if (auto e = ou::nudge_edit(view, *shown, offset, h, v))
                    view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
            }
            // The sum makes both calls run, so both keys are consumed in one frame. If an arrow
            // has just produced an edit, that edit stays and the delete press has no effect.
            const int deletes = take(ctx, {}, qt::Key::Delete) + take(ctx, {}, qt::Key::Backspace);
            if (deletes > 0 && !view.pending_edit) {
                if (auto e = ou::delete_edit(*objects.page, objects.selected))
                    view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
            }
        }
    }
    // 11. The edit-text tool's selected image moves by 1 point of the displayed page, 10 with
    // Shift, whatever the zoom.
    if (!text && app.tool.kind == Tool::Kind::EditText && view.edit_text->image && !view.pending_edit) {
        const auto* doc = app.tab_document(*app.active);
        qt::Vec2 step;
        struct Arrow {
            qt::Key key;
            qt::Vec2 dir;
        };
        for (Arrow a : {Arrow{qt::Key::ArrowLeft, {-1, 0}}, Arrow{qt::Key::ArrowRight, {1, 0}},
                        Arrow{qt::Key::ArrowUp, {0, -1}}, Arrow{qt::Key::ArrowDown, {0, 1}}}) {
            const int big = take(ctx, qt::Modifiers::shift_only(), a.key);
            const int small = take(ctx, {}, a.key);
            // Unlike the object selection above, each press counts here: two Shift+Right and one
            // Right move the image by 21.
            step = step + a.dir * (10.0f * static_cast<float>(big) + static_cast<float>(small));
        }
        if (doc && (step.x != 0 || step.y != 0)) {
            namespace im = tools::edit_text_ui::image;
            if (auto e = im::nudge_edit(view, *doc, app.session.services(), step))
                view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
        }
    }
    // 12. A selected comment moves by 1 screen point, 10 with Command or Shift.
    if (!text && seams.selected_comment && seams.move_comment) {
        if (auto c = seams.selected_comment(app)) {
            bool markup = c->subtype == "Highlight" || c->subtype == "Underline" ||
                          c->subtype == "StrikeOut" || c->subtype == "Squiggly";
            // For a text markup, locked or busy comment the arrows are not consumed, so they
            // remain for the page navigation step.
            if (!markup && !c->locked && !c->busy) {
                qt::Vec2 d;
                struct Arrow {
                    qt::Key key;
                    qt::Vec2 dir;
                };
                for (Arrow a : {Arrow{qt::Key::ArrowLeft, {-1, 0}}, Arrow{qt::Key::ArrowRight, {1, 0}},
                                Arrow{qt::Key::ArrowUp, {0, -1}}, Arrow{qt::Key::ArrowDown, {0, 1}}}) {
                    // Command or Shift first: the plain binding would take those presses too.
                    int big = take(ctx, mods(true, false), a.key);
                    big += take(ctx, qt::Modifiers::shift_only(), a.key);
                    int small = take(ctx, {}, a.key);
                    d = d + a.dir * (10.0f * static_cast<float>(big) + static_cast<float>(small));
                }
                if ((d.x != 0 || d.y != 0) && std::isfinite(d.x) && std::isfinite(d.y)) {
                    seams.move_comment(app, d);
                }
            }
        }
    }
    // 13. Preparing a form: Escape during a marquee gives back the selection it began from;
    // the arrow keys nudge the current widget; Delete or Backspace deletes the selected
    // fields, Escape lets go of them.
    auto& prep_drag = tools::prepare::drag_state(ctx.memory(), view.doc);
    // Must come before the Escape that clears the selection further down. Consuming the key here
    // keeps one press from restoring the earlier selection and then dropping it.
    if (app.is_preparing() && prep_drag.drag_kind == tools::prepare::DragKind::Marquee &&
        take(ctx, {}, qt::Key::Escape) > 0)
        tools::prepare::cancel_marquee(view.prepare, prep_drag);
    if (app.is_preparing() && !text && view.prepare.current && !prep_drag.dragging() &&
        !ctx.input().modifiers.alt) {
        const auto* doc = app.tab_document(*app.active);
        const quorvant_forms::Widget* widget = nullptr;
        if (doc && doc->fields) {
            // The current widget is stored as a field name and an index into that field's widgets.
            // If the name is gone or the index is past the end, widget stays null and the arrows
            // are left alone.
            for (const auto& f : *doc->fields)
                if (f.name == view.prepare.current->first && view.prepare.current->second < f.widgets.size())
                    widget = &f.widgets[view.prepare.current->second];
        }
        const canvas::xform::PageXform* shown = nullptr;
        if (widget && widget->page) {
            for (const auto& [p, xf] : view.page_xforms)
                if (p == *widget->page) shown = &xf;
        }
        if (shown && quorvant_engine::queries::allows_modification(*doc)) {
            qt::Vec2 step;
            struct Arrow {
                qt::Key key;
                qt::Vec2 dir;
            };
            for (Arrow a : {Arrow{qt::Key::ArrowLeft, {-1, 0}}, Arrow{qt::Key::ArrowRight, {1, 0}},
                            Arrow{qt::Key::ArrowUp, {0, -1}}, Arrow{qt::Key::ArrowDown, {0, 1}}}) {
                // Each direction once a frame, however often it was pressed.
                const int big = take(ctx, qt::Modifiers::shift_only(), a.key);
                const int small = take(ctx, {}, a.key);
                if (big > 0) step = step + a.dir * 10.0f;
                else if (small > 0) step = step + a.dir;
            }
            if (step.x != 0 || step.y != 0) {
                // The step is in screen units, so it goes through the page's own transform before
                // it is applied to the widget.
                const auto offset = tools::prepare::screen_to_page_offset(*shown, step);
                if (auto e = tools::prepare::nudge(*doc, *doc->fields, *view.prepare.current, offset))
                    view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
            }
        }
    }
    if (app.is_preparing() && !text && view.prepare.current) {
        const int deletes = take(ctx, {}, qt::Key::Delete) + take(ctx, {}, qt::Key::Backspace);
        if (deletes > 0) {
            // Escape is looked at only when nothing was deleted, so Delete and Escape in the same
            // frame do the delete alone.
            if (auto edit = canvas::prepare::delete_selected(view.prepare)) view.pending_edit = std::move(edit);
        } else if (take(ctx, {}, qt::Key::Escape) > 0) {
            view.prepare.current.reset();
            view.prepare.selection.clear();
        }
    }
    // 14. The page navigation keys.
    canvas::navigation::shortcuts(view, ctx, app.scroll_speed);
    // 15. Copy and paste.
    if (!text && has_event(ctx, [](const qt::Event& e) { return std::holds_alternative<qt::event::Copy>(e); })) {
        if (seams.copy_selected_text) seams.copy_selected_text(app, ctx);
    }
    if (!app.dialog && !app.palette_open && !text && paste_request && !view.organize &&
        !app.is_preparing()) {
        if (seams.paste_image) seams.paste_image(app);
    }
    // 16. The picked page image.
    image_pick_keys(app, ctx, text);
}

// Fills in only the seams left empty, so a caller can replace single actions and keep the defaults
// for the rest. The defaults are written into the shared object itself, so other holders of the
// pointer see them as well.
std::function<void(QuorvantApp&, qt::Context&)> make_service(std::shared_ptr<Seams> seams) {
    if (!seams->resolve_close) {
        seams->resolve_close = [](QuorvantApp& app, std::string_view choice) {
            const CloseAnswer answer = choice == "Save"         ? CloseAnswer::Save
                                       : choice == "Don't save" ? CloseAnswer::DontSave
                                                                : CloseAnswer::Cancel;
            app.resolve_close(app.ctx, answer);
        };
    }
    if (!seams->select_all) {
        seams->select_all = [](QuorvantApp& app) {
            if (!app.active || *app.active >= app.docs.size()) return;
            canvas::DocView& view = app.docs[*app.active];
            // Preparing a form, Select All takes the current page's widgets instead of its text.
            if (app.is_preparing()) {
                const auto* doc = app.tab_document(*app.active);
                if (doc && doc->fields) tools::prepare::select_all(view.prepare, *doc->fields, view.page);
                return;
            }
            view.select_all();
        };
    }
    if (!seams->selected_comment) seams->selected_comment = comment_nudge::selected;
    if (!seams->move_comment) seams->move_comment = comment_nudge::move;
    if (!seams->copy_selected_text) {
        seams->copy_selected_text = [](QuorvantApp& app, qt::Context& ctx) {
            return app.active && app.copy_selected_text(*app.active, &ctx);
        };
    }
    if (!seams->paste_image) seams->paste_image = paste_clipboard_image;
    // Held through a shared pointer so that the held V and the stored tool survive from frame to
    // frame, and so that copies of the returned function work on the same state.
    auto state = std::make_shared<State>();
    return [seams = std::move(seams), state](QuorvantApp& app, qt::Context& ctx) {
        shortcuts(app, ctx, *seams, *state);
    };
}

}  // namespace quorvant_ui::app::keys
