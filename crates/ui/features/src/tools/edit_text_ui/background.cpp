// The render of the page without the paragraph under the editor: built from the engine's preview
// document for that paragraph, painted under the editor's changed text, and, with the text the
// editor last drew, kept over the page after the edit until the page's own render arrives.

#include "quorvant_ui/tools/edit_text_ui/background.hpp"

#include <algorithm>
#include <cmath>

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/engine_previews.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace quorvant_ui::tools::edit_text_ui {

namespace tk = quorvant_toolkit;
namespace pv = canvas::preview;
namespace tp = quorvant_engine::text_preview;

namespace {

bool editor_here(const canvas::DocView& view, std::uint32_t page) {
    const auto& bg = view.text_background;
    const auto& open = view.edit_text->open;
    return open && open->page == page && bg.identity &&
           bg.identity->kind == pv::EditorKind::EditText && bg.identity->page == page &&
           bg.identity->item == open->index && !(open->block && open->block->first.all_invisible);
}

}  // namespace

void background_frame(canvas::DocView& view, const quorvant_engine::document::Document& doc,
                      const quorvant_engine::Services& services, canvas::cache::TextureSink& sink,
                      tk::Context& ctx, const std::function<void(std::function<void()>)>& run_elsewhere) {
    pv::EditorFrame in;
    in.page_count = static_cast<std::uint32_t>(doc.info.pages.size());
    in.render_scale = view.last_scale > 0 ? view.last_scale : 1;
    if (const auto& open = view.edit_text->open) {
        in.identity = pv::EditorIdentity{doc.changes, static_cast<std::uint32_t>(open->page),
                                         pv::EditorKind::EditText, open->index};
        if (open->page < doc.info.pages.size()) {
            const auto& size = doc.info.pages[open->page].size;
            in.page_longer_side = std::max(size.first, size.second);
        }
    } else if (!view.text_background.after_edit) {
        // Nothing open and nothing kept: the background goes.
        if (view.text_background.identity || view.text_background.texture)
            view.text_background.reset(sink), view.text_background.identity.reset();
        return;
    }
    pv::EnginePreviews source(doc, services, run_elsewhere);
    pv::editor_preview_frame(view.text_background, source, in, sink,
                             [&ctx](std::chrono::nanoseconds d) { ctx.request_repaint_after(d); });
}

std::optional<canvas::PageHooks::TextBackground> page_background(canvas::DocView& view,
                                                                 std::uint32_t page) {
    const auto& bg = view.text_background;
    if (!bg.texture) return std::nullopt;
    canvas::PageHooks::TextBackground out;
    out.texture = tk::TextureId{bg.texture->id};
    // The text of an applied edit is shown over the page without the paragraph until the page's
    // new render arrives, also under the editor that came back on that paragraph.
    out.editor_open_here = !bg.after_edit && editor_here(view, page);
    if (const auto& kept = bg.after_edit; kept && kept->page == page) {
        const auto it = std::find_if(view.page_xforms.begin(), view.page_xforms.end(),
                                     [&](const auto& e) { return e.first == page; });
        if (it != view.page_xforms.end()) {
            const auto& xf = it->second;
            const float w = xf.screen.max.x - xf.screen.min.x;
            out.layout_valid = xf.rotation == kept->rotation && std::fabs(w - kept->page_size[0]) < 0.5f;
        }
    }
    if (!out.editor_open_here && !out.layout_valid) return std::nullopt;
    return out;
}

void keep_reserved(canvas::DocView& view, canvas::ReservedShape shape) {
    view.edit_text->reserved = std::move(shape);
}

void paint_kept_text(tk::Ui& ui, canvas::DocView& view, const canvas::xform::PageXform& xf) {
    const auto& kept = view.text_background.after_edit;
    if (!kept || kept->page != xf.page_index || !kept->galley) return;
    tk::TextPainting* painting = tk::text_painting(ui.ctx());
    if (!painting) return;
    const tk::Vec2 at = xf.unit_to_screen({kept->at[0], kept->at[1]});
    painting->sync();
    painting->paint(ui.painter().with_clip(xf.screen), at, kept->galley,
                    tk::Color::rgb(kept->color[0], kept->color[1], kept->color[2]));
}

}  // namespace quorvant_ui::tools::edit_text_ui
