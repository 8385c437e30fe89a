// The open paragraph editor over its page, once per frame: its frame, the backdrop or the page
// without the paragraph under it, the text field in the page's own look, and when it finishes.

#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/style.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/frame_overlays.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/tools/edit_text_ui/layout.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
namespace ins = quorvant_render::inspect;

namespace {

constexpr tk::Color kFrame = tk::Color::rgb(20, 115, 230);
constexpr std::string_view kFieldName = "Text editing line";
constexpr std::string_view kDiscardQuestion = "Discard your changes to this text?";
constexpr std::string_view kKeepEditing = "Keep editing";
constexpr std::string_view kDiscard = "Discard";
constexpr std::string_view kOverlaps = "The edited text runs into the text below it.";
constexpr std::string_view kKeepHeight = "Keep the height";

std::uint8_t channel(double v) {
    const double x = std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(std::lround(x));
}

tk::Rect unite(tk::Rect a, tk::Rect b) {
    return {{std::min(a.min.x, b.min.x), std::min(a.min.y, b.min.y)},
            {std::max(a.max.x, b.max.x), std::max(a.max.y, b.max.y)}};
}

// The paragraph is drawn invisibly on the page (text render mode 3 throughout).
bool invisible(const LineEditor& e) {
    return e.block && e.block->first.all_invisible;
}

// The row pitch of the paragraph in page units, for the field's own rows: the smallest distance
// between the baselines of neighbouring rows (a gap between paragraphs inside the block is not
// the pitch).
double pitch_of(const LineEditor& e) {
    if (e.paragraph.line_spacing > 0) return e.paragraph.line_spacing * e.format.size;
    if (!e.block) return 1.2 * e.format.size;
    const auto& [block, lines] = *e.block;
    double last = std::numeric_limits<double>::quiet_NaN();
    double pitch = std::numeric_limits<double>::infinity();
    for (const auto& row : block.rows) {
        if (row.empty() || row.front() >= lines.size()) continue;
        const double y = lines[row.front()].start[1];
        if (!std::isnan(last) && std::fabs(last - y) > 0.01) pitch = std::min(pitch, std::fabs(last - y));
        last = y;
    }
    return std::isfinite(pitch) ? pitch : 1.2 * block.size;
}

// Whether the edited paragraph, drawn over `framed` on screen, reaches into another paragraph of
// its page with what it grew by: below its old box, or to its right.
bool meets_another(EditTextView& st, const canvas::OverlayFrame& f, const canvas::xform::PageXform& xf,
                   const LineEditor& e, tk::Rect own, tk::Rect framed) {
    if (!f.document || !f.services || !f.info) return false;
    const std::span<const ins::PageInfo> pages(f.info->pages);
    std::vector<tk::Rect> grown;
    if (framed.max.y > own.max.y + 1) grown.push_back({{framed.min.x + 1, own.max.y + 1}, {framed.max.x - 1, framed.max.y}});
    if (framed.max.x > own.max.x + 1) grown.push_back({{own.max.x + 1, framed.min.y + 1}, {framed.max.x, framed.max.y - 1}});
    if (grown.empty()) return false;
    const auto& blocks = page_blocks(st, *f.document, *f.services, e.page);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i == e.index) continue;
        const auto& b = blocks[i].bounds;
        const tk::Rect r = xf.user_rect(pages, e.page,
                                        ins::Rect{static_cast<float>(b[0]), static_cast<float>(b[1]),
                                                  static_cast<float>(b[2]), static_cast<float>(b[3])});
        for (const tk::Rect& g : grown)
            if (r.intersects(g)) return true;
    }
    return false;
}

// "Keep the height": the loosest leading down to 85 % of the paragraph's, then a smaller size
// down to 90 %, at which the engine lays the text out clear of every other paragraph (`clear`
// says so of a laid-out box). None when even the tightest does not fit (the tightest is then
// what `e` holds).
template <typename Clear>
bool keep_height(const canvas::OverlayFrame& f, LineEditor& e, double pitch, const Clear& clear) {
    if (!f.document || !f.services) return false;
    double size = e.format.size > 0 ? e.format.size : 1.0;
    if (e.kept && e.kept->set_size == e.format.size && e.kept->set_spacing == e.paragraph.line_spacing) {
        size = e.kept->size;
        pitch = e.kept->pitch;
    }
    const double lead = pitch / size;
    const auto remember = [&] {
        e.kept = LineEditor::KeptHeight{size, pitch, e.format.size, e.paragraph.line_spacing};
    };
    std::vector<std::pair<double, double>> tries;  // leading and size factors
    for (double l : {0.95, 0.9, 0.85}) tries.emplace_back(l, 1.0);
    for (double z : {0.975, 0.95, 0.925, 0.9}) tries.emplace_back(0.85, z);
    LineEditor trial = e;
    trial.selection.reset();
    for (const auto& [l, z] : tries) {
        trial.format.size = size * z;
        trial.paragraph.line_spacing = lead * l / z;
        const auto laid = quorvant_engine::text_preview::text_edit_layout(*f.document, *f.services, e.page,
                                                                          e.index, e.text, trial.style());
        if (laid && laid->bounds && clear(*laid->bounds)) {
            e.format.size = trial.format.size;
            e.paragraph.line_spacing = trial.paragraph.line_spacing;
            remember();
            return true;
        }
    }
    e.format.size = trial.format.size;
    e.paragraph.line_spacing = trial.paragraph.line_spacing;
    remember();
    return false;
}

// What the engine's layout of the open editor depends on besides its text: the format that
// sizes it.
std::string format_key(const LineEditor& e) {
    std::string k;
    for (double v : {e.format.size, e.paragraph.line_spacing, e.paragraph.char_spacing, e.paragraph.h_scale,
                     static_cast<double>(static_cast<int>(e.format.family)), static_cast<double>(e.format.bold),
                     static_cast<double>(e.format.italic), static_cast<double>(e.family_chosen)}) {
        k += std::to_string(v);
        k += ';';
    }
    return k;
}

std::string engine_key(const LineEditor& e) {
    std::string k = e.text;
    k += '\0';
    k += format_key(e);
    return k;
}

}  // namespace

// One layout of the edited paragraph made off the frame; `box` is filled once, with none when
// the engine could not lay it out, and `written` with the rows it wrote.
struct EditTextView::EngineRun {
    std::mutex mutex;
    std::optional<std::optional<std::array<double, 4>>> box;
    std::shared_ptr<const LineEditor::Written> written;
};

namespace {

// Takes a finished layout in: its box becomes the one the frame shows, its rows those the
// editor places its words on.
void take_engine_run(EditTextView& st, LineEditor& e) {
    if (!st.engine_run) return;
    std::optional<std::optional<std::array<double, 4>>> got;
    std::shared_ptr<const LineEditor::Written> written;
    {
        std::lock_guard lock(st.engine_run->mutex);
        got = std::move(st.engine_run->box);
        written = std::move(st.engine_run->written);
    }
    if (!got) return;
    if (*got) {
        st.engine_box = std::pair(st.engine_asked, **got);
    } else {
        st.engine_box.reset();
    }
    if (written && !written->rows.empty()) e.written = std::move(written);
    st.engine_run.reset();
}

// Lays the editor's text out as saving would, on a copy of the working document (copies share
// what they read), where the frame's runner puts it.
void start_engine_run(EditTextView& st, const canvas::OverlayFrame& f, const LineEditor& e, std::string key) {
    if (!f.document || !f.document->editor || !f.services || !f.services->edit) return;
    auto run = std::make_shared<EditTextView::EngineRun>();
    st.engine_run = run;
    st.engine_asked = std::move(key);
    auto work = [run, doc = f.document->editor->doc.clone(), edit = f.services->edit, page = e.page,
                 index = e.index, text = e.text, style = e.style(), format = format_key(e)] {
        std::optional<std::array<double, 4>> box;
        std::shared_ptr<const LineEditor::Written> written;
        if (auto laid = edit->layout_block(doc, page, index, text, style); laid && laid->bounds) {
            box = *laid->bounds;
            written = std::make_shared<const LineEditor::Written>(
                LineEditor::Written{text, format, std::move(laid->rows)});
        }
        std::lock_guard lock(run->mutex);
        run->box = box;
        run->written = std::move(written);
    };
    if (f.run_elsewhere) {
        f.run_elsewhere(std::move(work));
    } else {
        work();
    }
}

void finish(canvas::DocView& view, EditTextView& st) {
    LineEditor done = std::move(*st.open);
    st.open.reset();
    st.parked = done;
    st.close_parked = false;
    if (auto e = finished_edit(std::move(done)))
        view.pending_edit = std::make_shared<const quorvant_engine::edit::Edit>(std::move(*e));
}

}  // namespace

void overlay(tk::Ui& ui, canvas::DocView& view, const canvas::OverlayFrame& f) {
    EditTextView& st = *view.edit_text;
    const bool press = std::exchange(st.press_handled, false);
    std::optional<canvas::ReservedShape> reserved = std::exchange(st.reserved, std::nullopt);
    if (!st.open || !f.info) return;
    LineEditor& e = *st.open;
    const canvas::xform::PageXform* xf = nullptr;
    for (const auto& [p, x] : view.page_xforms)
        if (p == e.page) xf = &x;
    if (!xf) return;  // not visible: nothing is drawn and nothing finishes
    tk::Context& ctx = ui.ctx();
    const std::span<const ins::PageInfo> pages(f.info->pages);
    const tk::Rect clip = xf->screen.intersect(f.visible);

    if (press) e.focus_pending = true;
    // Fonts installed when the editor opened take effect from the next frame.
    if (!layout::fonts_ready(ctx, e.source_fonts)) {
        ctx.request_repaint();
        return;
    }

    // Geometry.
    const ins::Rect user{e.pdf_box[0], e.pdf_box[1], e.pdf_box[2], e.pdf_box[3]};
    const tk::Rect sr = xf->user_rect(pages, e.page, user);
    e.screen_box = {sr.min.x, sr.min.y, sr.max.x, sr.max.y};
    const float sw = sr.max.x - sr.min.x, sh = sr.max.y - sr.min.y;
    e.max_width = sw;
    const float scale = std::max(sw / std::max(std::fabs(e.pdf_box[2] - e.pdf_box[0]), 0.01f), 0.01f);
    e.font_px = std::clamp(static_cast<float>(e.format.size) * scale, 1.0f, 300.0f);

    float field_px = e.font_px;
    if (e.block && !e.block->first.lines.empty()) {
        double smallest = std::numeric_limits<double>::infinity();
        for (std::size_t i : e.block->first.lines)
            if (i < e.block->second.size()) smallest = std::min(smallest, e.block->second[i].size);
        if (std::isfinite(smallest))
            field_px = std::min(field_px, std::clamp(scale * static_cast<float>(smallest) * 0.5f, 1.0f, 300.0f));
    }
    const tx::FontId field_font{layout::generic_family(e.format.family, e.format.bold), field_px};
    const std::array<std::uint8_t, 3> text_rgb{channel(e.format.colour[0]), channel(e.format.colour[1]),
                                               channel(e.format.colour[2])};

    const bool changed = e.changes_with(e.text);
    // The engine's rows hold for the format they were laid out in.
    take_engine_run(st, e);
    if (e.written && e.written->format != format_key(e)) e.written.reset();
    const bool one_row = e.block && (e.block->first.rows.size() == 1 || invisible(e));
    float width = std::max(sw, 1.0f);
    if (one_row && !e.multi_row && e.text.find('\n') == std::string::npos && changed) {
        const auto natural = layout::editor_galley(ctx, e, e.text, scale, std::numeric_limits<float>::infinity());
        const float w = natural ? natural->rect.width() : 0;
        width = std::min(std::max(w, 0.4f * e.font_px),
                         std::max(xf->screen.max.x - sr.min.x - 36 * scale, sw));
    }
    const auto galley = layout::editor_galley(ctx, e, e.text, scale, width);
    const tx::Point gsize = galley ? galley->size() : tx::Point{0, 0};
    e.grew = changed && (gsize.x > sw + 1.5f || gsize.y > sh + 1.5f);

    // The background of this paragraph: the page rendered without it.
    const auto& bg = view.text_background;
    const bool usable = !bg.after_edit && bg.identity && bg.identity->kind == canvas::preview::EditorKind::EditText &&
                        bg.identity->page == e.page && bg.identity->item == e.index && bg.texture &&
                        !invisible(e);

    // The frame, widened to the box the engine will lay the paragraph out in.
    tk::Rect framed = unite(sr, tk::Rect::from_min_size(sr.min, {std::max(gsize.x, 1.0f), std::max(gsize.y, 1.0f)}));
    // Where the paragraph will be written: the engine's own layout when at hand, which is what
    // saving puts on the page; the editor's text otherwise.
    std::optional<tk::Rect> written;
    if (usable && changed && f.document && f.services) {
        const std::string key = engine_key(e);
        take_engine_run(st, e);
        if (key != st.engine_asked && !st.engine_run) start_engine_run(st, f, e, key);
        take_engine_run(st, e);
        if (st.engine_run) ctx.request_repaint_after(std::chrono::milliseconds(8));
        if (st.engine_box) {
            const auto& b = st.engine_box->second;
            written = unite(sr, xf->user_rect(pages, e.page,
                                              ins::Rect{static_cast<float>(b[0]), static_cast<float>(b[1]),
                                                        static_cast<float>(b[2]), static_cast<float>(b[3])}));
            framed = unite(framed, *written);
        }
    }
    const tk::Painter over = ctx.layer_painter(tk::LayerId{
        tk::Order::Foreground, tk::Id::root().with("edit-text-frame").with(view.doc.value).value()}).with_clip(clip);
    over.rect_stroke(framed.expand(2), tk::CornerRadius::same(2), tk::Stroke{1.5f, kFrame}, tk::StrokeKind::Outside);
    if (f.pointer && clip.contains(*f.pointer) && !framed.expand(2).contains(*f.pointer) &&
        sr.expand(6).contains(*f.pointer))
        ctx.set_cursor(tk::CursorIcon::Move);

    const std::array<std::uint8_t, 3> fill = backdrop_for(text_rgb);
    tk::Color caret;
    if (usable || !changed) caret = relative_luminance(text_rgb) < 0.5 ? tk::Color::black() : tk::Color::white();
    else caret = 299 * fill[0] + 587 * fill[1] + 114 * fill[2] > 127500 ? tk::Color::black() : tk::Color::white();

    // The field in a floating layer at the paragraph, kept inside the visible rectangle.
    tk::AreaOptions o;
    o.id = tk::Id::root().with("edit-text-line").with(view.doc.value);
    o.order = tk::Order::Foreground;
    o.frame = false;
    // At the paragraph, so that the text stays on the page's own; what lies outside the visible
    // part of the page is clipped.
    o.pos = sr.min;
    const double pitch_px = pitch_of(e) * static_cast<double>(scale);
    // Escape and Ctrl+Return are the editor's, not the field's: taken before it sees them.
    tk::InputState& input = ctx.input();
    const bool escape = input.consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0;
    const bool commit = input.consume_key(tk::Modifiers::command_only(), tk::Key::Enter) > 0;
    std::optional<tk::TextEditOutput> field;
    tk::Rect field_rect = sr;
    const tk::Visuals saved = ctx.style().visuals;
    tk::area(ctx, o, [&](tk::Ui& inner) {
        // Nothing of the editor shows outside the visible part of its page.
        inner.set_clip_rect(inner.clip_rect().intersect(clip));
        const tk::Painter p = inner.painter().with_clip(clip);
        const tk::ShapeSlot slot = p.reserve_slot(tk::kWhiteTexture, 4, 6);
        tk::Visuals& vis = ctx.style_mut().visuals;
        vis.extreme_bg = tk::Color::transparent();
        vis.focus_ring = tk::Color::transparent();
        vis.weak_text = tk::Color::transparent();
        vis.text = caret;
        const LineEditor& ed = e;
        auto out = tk::TextEdit::multi_line(e.text)
                       .id_salt("edit-text-line")
                       .label(i18n::t(kFieldName))
                       .font(field_font)
                       .desired_width(width)
                       .desired_rows(1)
                       .min_height(std::max({gsize.y, sh, st.field_height}))
                       .margin({0, 0})
                       .layouter([&ctx, &ed, scale, pitch_px](std::string_view text, float wrap) {
                           const std::string t(text);
                           tx::LayoutJob job = layout::editor_job(ctx, ed, t, scale, wrap);
                           const bool same = !ed.changes_with(t);
                           for (auto& s : job.sections) {
                               // The page's own rendering shows through an unchanged text.
                               if (same) s.format.color.a = 0, s.format.color.r = 0,
                                         s.format.color.g = 0, s.format.color.b = 0;
                               s.format.line_height = static_cast<float>(pitch_px);
                           }
                           return job;
                       })
                       .galley_layouter([&ctx, &ed, scale](std::string_view text, float wrap) {
                           const std::string t(text);
                           auto g = layout::editor_galley(ctx, ed, t, scale, wrap);
                           // The page's own rendering shows through an unchanged text.
                           if (g && g->job && !ed.changes_with(t)) {
                               auto seen = std::make_shared<tx::Galley>(*g);
                               auto job = std::make_shared<tx::LayoutJob>(*g->job);
                               for (auto& sec : job->sections) sec.format.color = tx::kTransparent;
                               seen->job = std::move(job);
                               g = std::move(seen);
                           }
                           return g;
                       })
                       .show(inner);
        ctx.style_mut().visuals = saved;
        field_rect = out.response.rect;
        // The field is as tall as its text, so that it never scrolls the paragraph's rows away.
        if (out.galley && std::fabs(out.galley->rect.y1 - st.field_height) > 0.5f) {
            st.field_height = out.galley->rect.y1;
            ctx.request_repaint();
        }
        if (changed) {
            if (usable && reserved) {
                reserved->painter.fill_slot(reserved->slot, reserved->shape);
            } else if (!usable) {
                tk::Mesh m;
                const tk::Rect r = unite(sr.expand(1), field_rect);
                const tk::Color c = tk::Color::rgb(fill[0], fill[1], fill[2]);
                m.vertices = {{r.min, {0, 0}, c}, {{r.max.x, r.min.y}, {0, 0}, c}, {r.max, {0, 0}, c},
                              {{r.min.x, r.max.y}, {0, 0}, c}};
                m.indices = {0, 1, 2, 0, 2, 3};
                p.fill_slot(slot, m);
            }
        }
        field = std::move(out);
    });
    ctx.style_mut().visuals = saved;

    // The text as drawn, kept to stand in for the paragraph after its edit.
    if (galley) {
        auto& held = view.text_background.held.emplace();
        held.galley = galley;
        held.page = static_cast<std::uint32_t>(e.page);
        held.item = e.index;
        const tk::Vec2 unit = xf->screen_to_view(sr.min);
        held.at = {unit.x / std::max(xf->view_size.x, 0.001f), unit.y / std::max(xf->view_size.y, 0.001f)};
        held.color = {text_rgb[0], text_rgb[1], text_rgb[2], 255};
        held.page_size = {xf->screen.max.x - xf->screen.min.x, xf->screen.max.y - xf->screen.min.y};
        held.rotation = xf->rotation;
    }

    if (!field) return;
    // The selection in bytes.
    const tk::TextEditState& s = field->state;
    if (s.cursor != s.anchor) {
        const std::size_t a = tk::text_editing::byte_of_char(e.text, std::min(s.cursor, s.anchor));
        const std::size_t b = tk::text_editing::byte_of_char(e.text, std::max(s.cursor, s.anchor));
        e.selection = std::pair(a, b);
    } else {
        e.selection.reset();
    }

    const tk::Id id = field->response.id;
    if (e.focus_pending) {
        ctx.request_focus(id);
        e.focus_pending = false;
        // The caret goes where the click that opened the editor landed.
        if (auto at = std::exchange(st.caret_at, std::nullopt); at && field->galley) {
            tk::TextEditState s2 = field->state;
            const std::uint32_t byte = field->galley->cursor_from_point(
                {at->x - field->galley_pos.x, at->y - field->galley_pos.y});
            s2.cursor = s2.anchor = tk::text_editing::char_of_byte(e.text, byte);
            tk::TextEdit::store_state(ctx, id, std::move(s2));
        }
    }
    const bool had = e.had_focus;
    e.had_focus = ctx.has_focus(id);

    if (commit) {
        finish(view, st);
        return;
    }
    // A grown paragraph that runs into the text below it: said at once, with the way out.
    std::optional<tk::Rect> note;
    const bool meets = written ? meets_another(st, f, *xf, e, sr, *written)
                               : e.grew && meets_another(st, f, *xf, e, sr, framed);
    if (changed && !e.asking_discard && meets) {
        bool keep = false;
        tk::AreaOptions q;
        q.id = tk::Id::root().with("edit-text-overlap").with(view.doc.value);
        q.order = tk::Order::Foreground;
        q.pos = {framed.min.x, framed.max.y + 8};
        q.keep_inside = true;
        note = tk::area(ctx, q, [&](tk::Ui& inner) {
                   inner.horizontal([&](tk::Ui& row) {
                       row.label(i18n::t(kOverlaps));
                       keep = row.button(i18n::t(kKeepHeight)).clicked();
                   });
               }).rect;
        if (keep) {
            const auto clear = [&](const std::array<double, 4>& b) {
                const tk::Rect r = unite(sr, xf->user_rect(pages, e.page,
                                                           ins::Rect{static_cast<float>(b[0]), static_cast<float>(b[1]),
                                                                     static_cast<float>(b[2]), static_cast<float>(b[3])}));
                return !meets_another(st, f, *xf, e, sr, r);
            };
            (void)keep_height(f, e, pitch_of(e), clear);
            st.forget_engine_box();
            e.focus_pending = true;
            ctx.request_repaint();
        }
    }
    // Escape closes an unchanged editor; with changes made it asks first, and a second Escape
    // answers "Keep editing".
    if (escape) {
        if (e.asking_discard) {
            e.asking_discard = false;
            e.focus_pending = true;
        } else if (changed) {
            e.asking_discard = true;
        } else {
            st.open.reset();
            return;
        }
        ctx.request_repaint();
    }
    if (e.asking_discard) {
        bool keep = false, discard = false;
        tk::AreaOptions q;
        q.id = tk::Id::root().with("edit-text-discard").with(view.doc.value);
        q.order = tk::Order::Foreground;
        q.pos = {framed.min.x, framed.max.y + 8};
        q.keep_inside = true;
        tk::area(ctx, q, [&](tk::Ui& inner) {
            inner.label(i18n::t(kDiscardQuestion));
            inner.horizontal([&](tk::Ui& row) {
                keep = row.button(i18n::t(kKeepEditing), tk::ButtonClass::Primary).clicked();
                discard = row.button(i18n::t(kDiscard)).clicked();
            });
        });
        if (discard) {
            st.open.reset();
            return;
        }
        if (keep) {
            e.asking_discard = false;
            e.focus_pending = true;
            ctx.request_repaint();
        }
        // The question holds the editor open: answering it takes the field's focus.
        return;
    }
    // A click on the note under the editor keeps it open, as its own field would.
    if (note && input.pointer.pos && note->expand(2).contains(*input.pointer.pos)) return;
    const bool pointer_inside = !input.pointer.pos || f.visible.contains(*input.pointer.pos);
    // A modifier press the object selection held back keeps the editor open.
    if (had && !e.had_focus && pointer_inside && !press && !st.objects.held_back) finish(view, st);
}

}  // namespace quorvant_ui::tools::edit_text_ui
