// Middle-button panning in a real window under Xvfb, driven by xdotool: a drag of 100 points
// moves the page 100 points; the same press over a floating bar moves nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "canvas/view_fixtures.hpp"
#include "gl_util.hpp"
#include "x11_display.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_ui/canvas/autoscroll.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"

namespace pan_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
using quorvant_testkit::run_tool;

// The window's thread reports ready, page_top and frames; the driver sets done. ctx is stored
// before the driver starts and only read by it.
struct Shared {
    std::atomic<bool> ready{false}, done{false};
    std::atomic<double> page_top{0};
    std::atomic<std::uint64_t> frames{0};
    tk::Context* ctx = nullptr;
};

// Each frame turns the pointer's input into a scroll step, draws the page column with it, and
// publishes where page index 1 ended up. The driver judges the panning by that position alone.
class PanApp final : public tk::App {
  public:
    PanApp(tk::CreationContext& cc, Shared& s)
        : s_(s), info_(canvas_test::doc(20)), view_(canvas_test::view(info_)) {
        cc.ctx.set_label_painter(tk::make_fallback_label_painter());
        cc.ctx.style_mut().animation_time = 0;
        view_.fit = cv::Fit::None;
        // The layout is made once, for the same 1000 by 700 as the window, and reused by every
        // frame.
        layout_ = cv::layout_column(view_, info_.pages, {1000, 700}, 1);
        // Starting at 500 leaves room above for the page to move down by 100 points; at the very
        // top there would be none.
        vp_.y = 500;
    }
    void ui(tk::Ui& ui) override {
        // Must run before the pages are drawn: its step becomes scroll_now and its engaged state
        // column_disabled in this same frame.
        const tk::Vec2 d = pan_.update(ui, ui.max_rect());
        cv::ColumnFrame f;
        f.layout_rects = layout_.pages;
        f.info = &info_;
        f.render_scale = cv::cache::render_scale(1, 1);
        f.scale_key = cv::cache::scale_key(static_cast<double>(f.render_scale));
        f.layout_top = layout_.content_shift;
        f.scroll_now = d;
        f.column_disabled = pan_.engaged;
        f.page_list = {0, 1, 2, 3, 4};
        vp_.screen = ui.max_rect();
        vp_.max_y = layout_.content_height;
        cv::PageOut out;
        cv::draw_pages(ui, vp_, view_, f, out, nullptr);
        pan_.paint(ui, ui.max_rect());
        // A floating bar over the top right, as the find bar floats over the pages.
        tk::AreaOptions o;
        // The bar covers x 650 to 950 and y 10 to 50. The driver's second press at (700, 25) falls
        // inside it, the first at (400, 300) well outside.
        o.id = tk::Id::root().with("find-bar");
        o.order = tk::Order::Foreground;
        o.pos = {650, 10};
        o.size = tk::Vec2{300, 40};
        tk::area(ui.ctx(), o, [](tk::Ui& a) { a.label("Find"); });
        // Read after draw_pages, so the value includes this frame's scroll. If page index 1 was
        // not placed, the last value stays.
        for (const auto& [p, r] : view_.placed) {
            if (p == 1) s_.page_top = static_cast<double>(r.min.y);
        }
        s_.ready = true;
        ++s_.frames;
        // Frames go on without input, which the driver's frame counting relies on.
        ui.ctx().request_repaint_after(std::chrono::milliseconds(5));
        if (s_.done) ui.ctx().send_command(tk::WindowCommand::exit());
    }

  private:
    Shared& s_;
    quorvant_render::inspect::DocInfo info_;
    cv::DocView view_;
    cv::ColumnLayout layout_;
    cv::ColumnViewport vp_;
    cv::autoscroll::AutoScroll pan_;
};

// Polls every 20 ms and gives false when the time runs out.
template <class Pred>
bool wait_for(Pred pred, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

TEST(PanX11, MiddleDragMovesThePageByThePointersTravel) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    tk::WindowOptions o;
    o.title = "Kestrel Pan Test";
    o.inner_size = {1000, 700};
    o.vsync = false;
    Shared shared;
    std::string failure;
    double moved = 0, over_bar = 0;
    std::thread driver;
    // Waits for at least six more frames: from 40, until the count is 46. By then a pointer event
    // has had several frames in which to move the page.
    auto settle = [&] {
        const std::uint64_t f = shared.frames;
        wait_for([&] { return shared.frames > f + 5; });
    };
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        auto a = std::make_unique<PanApp>(cc, shared);
        // The context must be stored before the thread starts, since finish uses it.
        shared.ctx = &cc.ctx;
        driver = std::thread([&] {
            // The window closes only when a frame sees done, so each exit from the driver goes
            // through here.
            auto finish = [&] {
                shared.done = true;
                shared.ctx->request_repaint();
            };
            if (!wait_for([&] { return shared.ready.load(); })) {
                failure = "the window never drew";
                return finish();
            }
            std::string id = run_tool({"xdotool", "search", "--sync", "--name", "^Kestrel Pan Test$"}).out;
            id = id.substr(0, id.find('\n'));
            if (id.empty()) {
                failure = "xdotool found no window";
                return finish();
            }
            run_tool({"xdotool", "windowfocus", "--sync", id});
            run_tool({"xdotool", "mousemove", "--window", id, "400", "300"});
            settle();
            double before = shared.page_top;
            run_tool({"xdotool", "mousedown", "2"});
            settle();
            // From 300 the pointer travels 20, 30, 40 and 10 points, 100 in all. Waiting after
            // each step lets the window see them as separate moves.
            for (int y : {320, 350, 390, 400}) {
                run_tool({"xdotool", "mousemove", "--window", id, "400", std::to_string(y)});
                settle();
            }
            run_tool({"xdotool", "mouseup", "2"});
            settle();
            // Measured after the release has settled, so any movement that went on after the
            // button came up would count too. Positive means the page moved down.
            moved = shared.page_top - before;
            // The same gesture over the floating bar.
            run_tool({"xdotool", "mousemove", "--window", id, "700", "25"});
            settle();
            // Taken afresh, so the first drag's 100 points don't count towards the second result.
            before = shared.page_top;
            run_tool({"xdotool", "mousedown", "2"});
            settle();
            // The pointer leaves the bar, ending at y 125 over the pages, so the test shows that
            // the place of the press decides.
            run_tool({"xdotool", "mousemove", "--window", id, "700", "125"});
            settle();
            run_tool({"xdotool", "mouseup", "2"});
            settle();
            over_bar = shared.page_top - before;
            finish();
        });
        return a;
    });
    // The results and failure are plain variables written by the driver, so they are read only
    // after the join.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    // A point of slack allows for rounding in the drag; the press over the bar gets only half a
    // point.
    EXPECT_NEAR(moved, 100, 1);
    EXPECT_NEAR(over_bar, 0, 0.5);
}

}  // namespace pan_x11_test
