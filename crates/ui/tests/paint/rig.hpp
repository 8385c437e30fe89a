/*
 * Runs draw_pages over a document's pages inside a headless harness and keeps what it drew, so
 * that a test can check it. Rig lays the pages out on construction but does not fill the frame's
 * page_list: a caller places the viewport, calls list_near_pages and then step. After a change of
 * zoom, rotation or size, relayout has to come first, because the frame holds copies of the
 * layout's figures. Texts end up in RecordingLabels, and textured_bounds searches the output that
 * step returns.
 */
#pragma once
// A page column in the headless harness: a real view and layout, a frame, and what a pass
// painted (textured rectangles, label texts).

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "canvas/view_fixtures.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/canvas/cache.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"

namespace paint_test {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ins = quorvant_render::inspect;

// Measures like the fallback (0.55 em per code point) and records what it paints.
class RecordingLabels final : public tk::LabelPainter {
  public:
    std::vector<std::string> painted;
    tk::Vec2 measure(std::string_view text, const tk::LabelFont& font, float) override {
        std::size_t n = 0;
        // Bytes of the form 10xxxxxx continue a code point and are not counted: "é" is two bytes
        // but counts once, so at size 10 it measures 5.5 by 12.5.
        for (unsigned char c : text) n += (c & 0xC0) != 0x80;
        return {0.55f * font.size * static_cast<float>(n), 1.25f * font.size};
    }
    void paint(const tk::Painter&, tk::Vec2, std::string_view text, const tk::LabelFont&,
               tk::Color, float) override {
        painted.emplace_back(text);
    }
};

// The bounds of everything drawn with `texture` in a pass's output (none when nothing).
inline std::optional<tk::Rect> textured_bounds(const tk::FullOutput& out, std::uint64_t texture) {
    const auto& p = out.primitives;
    std::optional<tk::Rect> r;
    for (const auto& b : p.batches) {
        if (b.texture.value != texture) continue;
        for (std::uint32_t i = b.index_offset; i < b.index_offset + b.index_count; ++i) {
            const tk::Vec2 v = p.vertices[p.indices[i]].pos;
            // The first vertex sets both corners. Starting from an empty rectangle at zero would
            // stretch the bounds to the origin.
            if (!r) r = tk::Rect{v, v};
            r->min = {std::min(r->min.x, v.x), std::min(r->min.y, v.y)};
            r->max = {std::max(r->max.x, v.x), std::max(r->max.y, v.y)};
        }
    }
    return r;
}

// The harness's closure holds `this` and frame.info points at the info member, so a Rig must stay
// where it was built; moving it would leave both aimed at the old object.
struct Rig {
    ins::DocInfo info;
    cv::DocView view;
    cv::ColumnLayout layout;
    cv::ColumnFrame frame;
    cv::ColumnViewport viewport;
    cv::PageOut out;
    cv::ColumnDrawn drawn;
    std::shared_ptr<RecordingLabels> labels = std::make_shared<RecordingLabels>();
    tk::Vec2 size{1440, 920};
    float ppp = 1;
    std::uint32_t max_side = 16384;
    std::unique_ptr<tk::Harness> harness;
    // Runs inside the pass before draw_pages (input-dependent frame fields).
    std::function<void(tk::Ui&)> before;

    explicit Rig(ins::DocInfo doc, float zoom = 1, float pixels_per_point = 1,
                 std::uint16_t rotation = 0)
        : info(std::move(doc)), view(canvas_test::view(info)), ppp(pixels_per_point) {
        view.fit = cv::Fit::None;
        view.zoom = zoom;
        view.rotation = rotation;
        relayout();
        harness = std::make_unique<tk::Harness>(
            [this](tk::Ui& ui) {
                ui.ctx().textures().set_max_side(static_cast<int>(max_side));
                viewport.screen = ui.max_rect();
                // Content smaller than the window gives a range of 0, not a negative one; content
                // 5000 high in a window of 920 scrolls up to 4080.
                viewport.max_x = std::max(0.0, layout.content_width - static_cast<double>(size.x));
                viewport.max_y = std::max(0.0, layout.content_height - static_cast<double>(size.y));
                frame.visible_rect = viewport.screen;
                // Runs after the viewport and visible_rect are set, so the hook can override them
                // for this pass.
                if (before) before(ui);
                drawn = cv::draw_pages(ui, viewport, view, frame, out, nullptr);
            },
            size, ppp);
        harness->ctx().set_label_painter(labels);
    }

    void relayout() {
        layout = cv::layout_column(view, info.pages, size, ppp);
        frame.layout_rects = layout.pages;
        frame.info = &info;
        frame.pixels_per_point = ppp;
        frame.render_scale = cv::cache::render_scale(view.zoom, ppp);
        frame.scale_key = cv::cache::scale_key(static_cast<double>(frame.render_scale));
        frame.content_width = layout.content_width;
        frame.content_height = layout.content_height;
        frame.layout_top = layout.content_shift;
    }

    // Lists every page within the viewport's reach, as the document area does.
    void list_near_pages() {
        frame.page_list.clear();
        for (std::uint32_t i = 0; i < layout.pages.size(); ++i) {
            const auto& r = layout.pages[i];
            // Pages that merely touch the margin of 400 count too: with the viewport at 1000 and
            // 920 high, those meeting 600 to 2320 are listed, in ascending order.
            if (r.y1 >= viewport.y - 400 && r.y0 <= viewport.y + static_cast<double>(size.y) + 400) frame.page_list.push_back(i);
        }
    }

    const tk::FullOutput& step() {
        // Cleared first, so that painted holds the texts of this step alone.
        labels->painted.clear();
        return harness->step();
    }
};

}  // namespace paint_test
