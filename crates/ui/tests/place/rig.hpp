#pragma once
// One page in a headless window, routed through the application's tool families each frame:
// what the placing and rectangle tools posted, asked for and showed.

#include <memory>
#include <optional>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

namespace place_rig {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;

// The page: its media box, /Rotate and the view rotation; drawn at `zoom` screen points per
// point with its top-left corner at (50, 50). Page 1 of two (page 0 is a blank letter page).
struct PageSpec {
    float x0 = 0, y0 = 0, x1 = 200, y1 = 100;
    std::uint16_t rotate = 0;
    std::uint16_t view_rotation = 0;
    float zoom = 1;
};

struct Rights {
    bool annotate = true, change_pages = true, modify = true;
};

struct Rig {
    PageSpec spec;
    Rights rights;
    std::uint8_t tool = 0, payload = 0;
    bool camera_bar = false;
    double fill_text_size = 10;
    const quorvant_ui::tools::fill_sign::Ops* fill_sign = nullptr;
    quorvant_render::inspect::DocInfo info;
    cv::DocView view;
    // Seen over every frame.
    std::vector<std::shared_ptr<const quorvant_engine::edit::Edit>> edits;
    cv::PageOut out;  // the flags and requests of every frame, or-ed
    std::optional<tk::CursorIcon> cursor;  // the last frame's
    bool taken = false;                    // any frame's input_taken
    std::unique_ptr<tk::Harness> harness;

    tk::Rect screen() const {
        const float w = (spec.rotate % 180 == 0 ? spec.x1 - spec.x0 : spec.y1 - spec.y0) * spec.zoom;
        const float h = (spec.rotate % 180 == 0 ? spec.y1 - spec.y0 : spec.x1 - spec.x0) * spec.zoom;
        const bool turned = spec.view_rotation % 180 != 0;
        return {{50, 50}, {50 + (turned ? h : w), 50 + (turned ? w : h)}};
    }
    tk::Vec2 display() const {
        return spec.rotate % 180 == 0 ? tk::Vec2{spec.x1 - spec.x0, spec.y1 - spec.y0}
                                      : tk::Vec2{spec.y1 - spec.y0, spec.x1 - spec.x0};
    }

    void start() {
        info.pages.resize(2);
        info.pages[0].size = {612, 792};
        info.pages[0].visible_box = {0, 0, 612, 792};
        auto& p = info.pages[1];
        p.size = {display().x, display().y};
        p.rotation = spec.rotate;
        p.visible_box = {spec.x0, spec.y0, spec.x1, spec.y1};
        view.page_count = 2;
        harness = std::make_unique<tk::Harness>([this](tk::Ui& ui) { frame(ui); }, tk::Vec2{1800, 1800});
        harness->run(1);
    }

    void frame(tk::Ui& ui) {
        cv::PaintCx cx;
        cx.frame.info = &info;
        cx.frame.comment_author = "Ann";
        cx.frame.stamp_text = "By Ann at 10:00";
        cx.frame.tool_kind = tool;
        cx.frame.tool_payload = payload;
        cx.frame.camera_bar = camera_bar;
        cx.frame.fill_text_size = fill_text_size;
        cx.frame.fill_sign = fill_sign;
        const tk::Rect page = screen();
        const tk::Response r = ui.interact(page, ui.make_id("page"), tk::Sense::click_and_drag());
        cx.response = &r;
        const tk::PointerState& ptr = ui.ctx().input().pointer;
        cx.pointer_pos = ptr.pos;
        cx.pointer.press_origin = ptr.press_origin;
        cx.pointer.primary_down = ptr.is_down(tk::PointerButton::Primary);
        cv::xform::PageXform xf;
        xf.screen = page;
        xf.view_size = display();
        xf.rotation = spec.view_rotation;
        xf.page_index = 1;
        cv::RouteFacts facts;
        facts.tool_kind = tool;
        facts.tool_payload = payload;
        facts.may_annotate = rights.annotate;
        facts.may_change_pages = rights.change_pages;
        facts.may_modify = rights.modify;
        facts.over_page = cx.pointer_pos && cx.pointer_pos->x >= page.min.x &&
                          cx.pointer_pos->x <= page.max.x && cx.pointer_pos->y >= page.min.y &&
                          cx.pointer_pos->y <= page.max.y;
        view.pending_edit.reset();
        const auto res = cv::route_page_input(facts, cv::standard_families(),
                                              cv::PageCall{&ui, &view, &cx, &xf, nullptr, std::nullopt});
        cursor = res.cursor;
        taken = taken || res.flags.input_taken;
        if (view.pending_edit) edits.push_back(view.pending_edit);
        out.stamp_placed |= cx.out.stamp_placed;
        out.page_boxes_request |= cx.out.page_boxes_request;
        out.signature_missing |= cx.out.signature_missing;
        out.initials_missing |= cx.out.initials_missing;
        if (cx.out.notice) out.notice = cx.out.notice;
    }

    // A point of the page given as fractions of its screen rectangle.
    tk::Vec2 at(float fx, float fy) const {
        const tk::Rect s = screen();
        return {s.min.x + fx * s.width(), s.min.y + fy * s.height()};
    }
    void click(tk::Vec2 p) {
        harness->move_to(p);
        harness->run(1);
        harness->click(p);
        harness->run(2);
    }
    // A drag from a to b, passing far enough beyond b first that it counts as a drag.
    void drag(tk::Vec2 a, tk::Vec2 b) {
        harness->move_to(a);
        harness->run(1);
        harness->press(a);
        harness->run(1);
        harness->move_to({b.x + 10, b.y + 10});
        harness->run(1);
        harness->move_to(b);
        harness->run(1);
        harness->release(b);
        harness->run(2);
    }
    void hover(tk::Vec2 p) {
        harness->move_to(p);
        harness->run(2);
    }
};

}  // namespace place_rig
