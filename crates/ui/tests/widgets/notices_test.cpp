// The modal frame, the toast and the progress notice on the headless harness with a fake clock.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>

namespace notices_test {

namespace {

namespace qt = quorvant_toolkit;
namespace theme = quorvant_ui::theme;
namespace widgets = quorvant_ui::widgets;
using theme::Tokens;

// Draws each notice widget in a headless window and checks three outputs: the painted vertices,
// the accessibility tree and the caller's variables that the widget changes. The rigs keep those
// variables beside a harness whose callback reads them again on each frame, so a test sets a
// field, steps, and then looks at the result. A step moves the clock and draws one frame, which is
// how the timing tests land on a chosen instant. Colours are compared exactly, so a blended or
// faded shade does not count as painted.
bool painted(const qt::FullOutput& out, qt::Color c) {
    for (const qt::Vertex& v : out.primitives.vertices) {
        if (v.color == c) return true;
    }
    return false;
}

TEST(Modal, FramesTheBodyInsideItsMarginsOverABlackBackdrop) {
    qt::Rect body;
    // Assigned afresh on each frame, so the final check sees the answer of the last frame drawn,
    // not of an earlier one.
    bool backdrop_clicked = false;
    qt::Harness h([&](qt::Ui& ui) {
        backdrop_clicked = widgets::modal(ui.ctx(), "about", [&](qt::Ui& inner) {
            body = inner.allocate({200, 100}, qt::Sense::hover()).rect;
        });
    });
    theme::apply(h.ctx(), true);
    h.run(3);  // the frame settles on its contents' size
    const qt::AccessNode* dialog = h.tree().find_all(qt::Role::Dialog).front();
    ASSERT_TRUE(dialog);
    const Tokens t = Tokens::dark_theme();
    EXPECT_TRUE(painted(h.output(), qt::Color{0, 0, 0, 100}));
    EXPECT_TRUE(painted(h.output(), t.surface.color()));
    EXPECT_TRUE(painted(h.output(), t.border.color()));
    // Centred, with 20 points beside the body and 16 above and below it.
    EXPECT_FLOAT_EQ(dialog->bounds.width(), 240);
    EXPECT_FLOAT_EQ(dialog->bounds.height(), 132);
    EXPECT_EQ(body.min, (dialog->bounds.min + qt::Vec2{20, 16}));
    EXPECT_EQ(dialog->bounds.center(), (qt::Vec2{400, 300}));
    // The style the window draws with afterwards is the theme's own again.
    EXPECT_EQ(h.ctx().style().visuals.backdrop, qt::Visuals::dark().backdrop);
    // The dialog spans (280, 234) to (520, 366), so this point lies on the backdrop.
    h.click({5, 5});
    h.step();
    EXPECT_TRUE(backdrop_clicked);
}

// The toast changes `message` and `shown_at` itself: it stamps the time on its first frame and
// clears both when it expires. The harness is declared last because its callback reads the other
// members, which are therefore constructed before it and destroyed after it.
struct ToastRig {
    std::optional<std::string> message;
    // Zero stands for a message that has not had its first frame yet.
    double shown_at = 0;
    std::optional<float> progress;  // the notice's fraction while one shows
    qt::Harness h;
    explicit ToastRig(qt::Vec2 size = {800, 600})
        : h([this](qt::Ui& ui) {
              if (progress) widgets::progress_notice(ui.ctx(), "Optimizing", *progress, false);
              widgets::toast(ui.ctx(), message, shown_at, progress.has_value());
          },
            size) {}
    // Looks the toast up by its own text, so null means either that no message is set or that it
    // was not drawn.
    const qt::AccessNode* chip() const {
        return message ? h.tree().find(qt::Role::Label, *message) : nullptr;
    }
};

TEST(Toast, LastsThreeAndAHalfSecondsFromItsFirstFrameAndANewMessageRestartsIt) {
    ToastRig r;
    r.h.set_step_seconds(0.25);
    // The next step adds the missing 0.25 and draws at exactly 10. Quarters are exact in binary,
    // so the test can sit right on the 3.5 second limit without rounding.
    r.h.advance(10 - 0.25);
    r.message = "Saved";
    r.h.step();  // t = 10
    EXPECT_DOUBLE_EQ(r.shown_at, 10);
    // With no input arriving, the toast has to ask for its own next frame or it would stay up past
    // its time.
    ASSERT_TRUE(r.h.output().repaint_after);
    EXPECT_LE(*r.h.output().repaint_after, std::chrono::milliseconds(100));
    r.h.advance(3.25);
    r.h.step();  // t = 13.5: still there
    EXPECT_TRUE(r.message);
    EXPECT_TRUE(r.chip());
    r.h.set_step_seconds(0.01);
    r.h.step();  // the first frame after 13.5
    EXPECT_FALSE(r.message);
    EXPECT_EQ(r.shown_at, 0);
    EXPECT_TRUE(r.h.tree().find_all(qt::Role::Label).empty());

    r.message = "First";
    r.h.step();
    r.h.advance(2);
    // "Second" is first drawn at about 15.53 and checked at about 18.54, some 3 s later. Counted
    // from the first frame of "First", at 13.52, it would already have expired.
    r.message = "Second";
    r.shown_at = 0;  // what a new message does
    r.h.step();
    r.h.advance(3);
    r.h.step();
    EXPECT_EQ(r.message, "Second") << "3.5 s from its own first frame";
}

TEST(Toast, SitsAboveTheProgressNoticeAndKeepsWithinItsWidth) {
    ToastRig r;
    r.message = "Exported 3 files.";
    r.h.step();
    const qt::AccessNode* alone = r.chip();
    ASSERT_TRUE(alone);
    // Taken before the next step lays the toast out again above the notice.
    const float alone_bottom = alone->bounds.max.y;
    r.progress = 0.4f;
    r.h.step();
    const float notice = widgets::progress_notice_height(r.h.ctx());
    EXPECT_GT(notice, 30);
    const qt::AccessNode* lifted = r.chip();
    ASSERT_TRUE(lifted);
    // The label sits 10 points inside the chip's bottom edge.
    EXPECT_FLOAT_EQ(alone_bottom + 10, 600 - 28);
    EXPECT_FLOAT_EQ(lifted->bounds.max.y + 10, 600 - 28 - notice - 10);

    struct Row {
        float window;
        float widest;
    };
    // The narrow window leaves 300 - 64 = 236 points, while the wide one stops at a fixed 560. The
    // lower bound of 20 points less catches a label that is cut much shorter than it has to be.
    for (const Row& row : {Row{300, 236}, Row{2000, 560}}) {
        SCOPED_TRACE(row.window);
        ToastRig w({row.window, 600});
        w.message = std::string(400, 'w');
        w.h.step();
        ASSERT_TRUE(w.chip());
        EXPECT_LE(w.chip()->bounds.width(), row.widest);
        EXPECT_GT(w.chip()->bounds.width(), row.widest - 20);
    }
}

// Adds up the frames on which the notice reports a cancel, so a click reported twice would show as
// 2.
struct NoticeRig {
    float fraction = 0.4f;
    bool cancellable = true;
    int cancels = 0;
    qt::Harness h;
    NoticeRig()
        : h([this](qt::Ui& ui) {
              if (widgets::progress_notice(ui.ctx(), "Optimizing", fraction, cancellable)) ++cancels;
          }) {}
    const qt::AccessNode& bar() const { return h.get(qt::Role::ProgressIndicator, "Optimizing"); }
};

TEST(ProgressNotice, ClampsItsFractionAndSweepsOnlyWhileAnimated) {
    // The sheen's middle band: white at alpha 56 (however the pass stores its alpha).
    auto sheen_in = [](const qt::FullOutput& out) {
        for (const qt::Vertex& v : out.primitives.vertices) {
            // Premultiplied white at this alpha is (56, 56, 56) and straight white is (255, 255,
            // 255); both pass, while a coloured or darker vertex does not.
            if (v.color.a == 56 && v.color.r == v.color.g && v.color.g == v.color.b &&
                v.color.r >= 56) {
                return true;
            }
        }
        return false;
    };
    const Tokens t = Tokens::light();
    struct Row {
        float fraction;
        bool animated;
        const char* text;
        bool fill, sweep;
    };
    // NaN counts as 0%, and a fraction of zero draws no fill, so even the animated -2 row has
    // nothing to sweep over.
    const Row rows[] = {
        {1.4f, false, "100%", true, false},
        {std::numeric_limits<float>::quiet_NaN(), false, "0%", false, false},
        {-2, true, "0%", false, false},
        {0.4f, false, "40%", true, false},
        {0.4f, true, "40%", true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        NoticeRig r;
        r.fraction = row.fraction;
        // The harness turns animation off; the sheen needs it on.
        r.h.ctx().style_mut().animation_time = row.animated ? 1.0f / 12 : 0;
        r.h.run(40);  // the bar has arrived; the sheen has swept in
        EXPECT_EQ(r.bar().value_text, row.text);
        EXPECT_EQ(painted(r.h.output(), t.accent.color()), row.fill);
        bool swept = false;
        // The sheen may be between two passes when the run ends, so up to 20 more frames are
        // searched. A row that expects no sweep has to get through all of them without one.
        for (int i = 0; i < 20 && !swept; ++i) {
            r.h.step();
            swept = sheen_in(r.h.output());
        }
        EXPECT_EQ(swept, row.sweep);
        // Asked of each row, so the notice keeps requesting frames even with animation off.
        ASSERT_TRUE(r.h.output().repaint_after);
        EXPECT_LE(*r.h.output().repaint_after, std::chrono::milliseconds(33));
    }
}

TEST(ProgressNotice, CancelShowsOnlyForCancellableJobsAndReportsItsClickOnce) {
    NoticeRig r;
    r.cancellable = false;
    r.h.step();
    EXPECT_EQ(r.h.tree().find(qt::Role::Button, "Cancel"), nullptr);
    // The height depends on the form last drawn, so it is read after a step and before the button
    // appears.
    const float short_height = widgets::progress_notice_height(r.h.ctx());
    r.cancellable = true;
    r.h.step();
    EXPECT_GT(widgets::progress_notice_height(r.h.ctx()), short_height);
    r.h.click_node(qt::Role::Button, "Cancel");
    // Two frames follow the click to show that it is not reported again.
    r.h.step();
    r.h.step();
    EXPECT_EQ(r.cancels, 1);
    // The chip sits 28 points above the bottom, centred, 340 points of body wide.
    const qt::AccessNode& bar = r.bar();
    EXPECT_FLOAT_EQ(bar.bounds.width(), 340);
    EXPECT_FLOAT_EQ(bar.bounds.center().x, 400);
}

}  // namespace

}  // namespace notices_test
