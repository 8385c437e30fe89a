// The slider and the colour picker through the headless harness and the accessibility tree.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/value_widgets.hpp"

namespace value_widgets_test {

namespace qt = quorvant_toolkit;
using qt::Key;
using qt::Role;

namespace {

// One slider in a headless harness. The harness callback captures this and uses the fields above
// it, so the rig must stay where it was built and h must remain the last member.
struct SliderRig {
    double value = 50;
    qt::SliderOptions options{0, 100, 5, "%", 200};
    // Overwritten in each frame, so it tells about the latest frame alone and has to be checked
    // before the next step.
    bool changed = false;
    qt::Harness h;
    SliderRig()
        : h([this](qt::Ui& ui) { changed = qt::slider(ui, "Opacity", value, options).changed(); }) {
        // The first frame fills the accessibility tree, which node reads.
        h.step();
    }
    const qt::AccessNode& node() const { return h.get(Role::Slider, "Opacity"); }
    // Key presses go to the focused widget, so the key test calls this first; the step lets the
    // request take effect.
    void focus() {
        h.act(node().id, qt::AccessAction::Focus);
        h.step();
    }
};

TEST(Slider, KeysStepByTheStepStopAtTheEndsAndReportChangesInTheirFrame) {
    SliderRig r;
    EXPECT_EQ(r.node().value_text, "50%");
    EXPECT_EQ(r.node().step, 5);
    r.focus();
    struct Row {
        Key key;
        double from, want;
    };
    const Row rows[] = {
        {Key::ArrowRight, 50, 55}, {Key::ArrowUp, 50, 55},   {Key::ArrowLeft, 50, 45},
        {Key::ArrowDown, 50, 45},  {Key::ArrowRight, 100, 100}, {Key::ArrowLeft, 0, 0},
        {Key::End, 20, 100},       {Key::Home, 20, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(qt::key_debug_name(row.key)) + " from " + std::to_string(row.from));
        // Setting the value from outside and drawing a frame must not count as a change, which
        // also gives the key press a clean start.
        r.value = row.from;
        r.h.step();
        EXPECT_FALSE(r.changed);
        r.h.key(row.key);
        r.h.step();
        EXPECT_EQ(r.value, row.want);
        // At an end the key has nothing to move: ArrowRight from 100 stays at 100 and reports no
        // change.
        EXPECT_EQ(r.changed, row.want != row.from);
        r.h.step();
        EXPECT_FALSE(r.changed) << "only in the frame the value changed";
    }
    // Depends on the table's order: its last row, Home, leaves the value at 0.
    EXPECT_EQ(r.node().value_text, "0%");
}

TEST(Slider, DraggingSetsTheSnappedValueUnderThePointerWithinTheRange) {
    SliderRig r;
    const qt::Rect track = r.node().bounds;
    const float y = track.center().y;
    // The thumb's centre runs from 7 points inside the left edge to 7 inside the right.
    auto at = [&](double v) { return track.min.x + 7 + static_cast<float>(v / 100) * (track.width() - 14); };
    // The press lands where the thumb already is, so it starts the drag without changing the
    // value.
    r.h.press({at(50), y});
    r.h.step();
    EXPECT_EQ(r.value, 50);
    EXPECT_FALSE(r.changed);
    struct Row {
        float x;
        double want;
    };
    // Values snap to the nearest multiple of 5: 71 is 14.2 steps and gives 70, 73 is 14.6 steps
    // and gives 75, 12.4 is 2.48 steps and gives 10. Positions beyond the track stop at its ends.
    const Row rows[] = {{at(71), 70}, {at(73), 75}, {track.max.x + 30, 100}, {track.min.x - 5, 0},
                        {at(12.4), 10}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.want);
        r.h.move_to({row.x, y});
        r.h.step();
        EXPECT_EQ(r.value, row.want);
    }
    r.h.release({at(12.4), y});
    r.h.step();
    EXPECT_EQ(r.value, 10);
    // A value set from outside that is no number shows as the minimum and becomes it.
    r.value = std::numeric_limits<double>::quiet_NaN();
    r.h.step();
    EXPECT_EQ(r.value, 0);
    // A value set through the accessibility tree snaps too: 37 is 7.4 steps of 5, so it becomes
    // 35.
    r.h.act(r.node().id, qt::AccessAction::SetValue, 37);
    r.h.step();
    EXPECT_EQ(r.value, 35);
    EXPECT_TRUE(r.changed);
}

TEST(Slider, WithoutItsValueTheSliderTakesTheTrackAlone) {
    qt::SliderOptions bare{0, 100, 5, "%", 200};
    bare.show_value = false;
    double a = 50, b = 50;
    float used_with = 0, used_without = 0;
    qt::Harness h([&](qt::Ui& ui) {
        ui.horizontal([&](qt::Ui& row) {
            const float x0 = row.cursor().x;
            qt::slider(row, "With", a, {0, 100, 5, "%", 200});
            // The cursor's advance along the row measures the width that the slider took.
            used_with = row.cursor().x - x0;
        });
        ui.horizontal([&](qt::Ui& row) {
            const float x0 = row.cursor().x;
            qt::slider(row, "Without", b, bare);
            used_without = row.cursor().x - x0;
        });
    });
    h.step();
    EXPECT_FLOAT_EQ(used_without, 200);
    EXPECT_GT(used_with, 200 + 8);
    // The value still reaches the tree.
    EXPECT_EQ(h.get(Role::Slider, "Without").value_text, "50%");
}

// The step sets the decimals: 0.5 needs one, so 12 reads "12.0"; 1 needs none; 0.25 needs two.
TEST(Slider, TextHasTheStepsDecimalsAndTheSuffix) {
    EXPECT_EQ(qt::slider_text(12.5, {1, 72, 0.5, " pt", 160}), "12.5 pt");
    EXPECT_EQ(qt::slider_text(12, {1, 72, 0.5, " pt", 160}), "12.0 pt");
    EXPECT_EQ(qt::slider_text(40, {0, 100, 1, "%", 160}), "40%");
    EXPECT_EQ(qt::slider_text(0.25, {0, 1, 0.25, "", 160}), "0.25");
}

TEST(ColorPicker, HsvRoundTrips) {
    struct Row {
        qt::Hsv hsv;
        qt::Color want;
    };
    // Half saturation at half value gives 0.5 × 255 = 127.5, rounded to 128, for blue and 63.75,
    // rounded to 64, for the others. Hue does not matter at zero saturation or zero value, and 360
    // is the same red as 0.
    const Row rows[] = {
        {{0, 1, 1}, qt::Color::rgb(255, 0, 0)},     {{120, 1, 1}, qt::Color::rgb(0, 255, 0)},
        {{240, 0.5f, 0.5f}, qt::Color::rgb(64, 64, 128)}, {{60, 1, 1}, qt::Color::rgb(255, 255, 0)},
        {{300, 1, 1}, qt::Color::rgb(255, 0, 255)}, {{17, 0, 1}, qt::Color::rgb(255, 255, 255)},
        {{200, 1, 0}, qt::Color::rgb(0, 0, 0)},     {{360, 1, 1}, qt::Color::rgb(255, 0, 0)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.hsv.h);
        EXPECT_EQ(qt::color_of(row.hsv), row.want);
    }
    // Checked from RGB to HSV and back, since the other direction cannot hold: greys and black
    // have no hue of their own.
    for (const qt::Color c : {qt::Color::rgb(217, 72, 15), qt::Color::rgb(3, 200, 90),
                              qt::Color::rgb(128, 128, 128), qt::Color::rgb(10, 20, 250)}) {
        EXPECT_EQ(qt::color_of(qt::hsv_of(c)), c);
    }
}

TEST(ColorPicker, APickGivesAnOpaqueColourAndChangedOnlyInItsFrame) {
    qt::Color color{255, 0, 0, 128};  // a caller's colour with alpha stays as it is until a pick
    bool changed = false;
    qt::Harness h([&](qt::Ui& ui) { changed = qt::color_button(ui, "Colour", color).changed(); });
    h.step();
    const qt::AccessNode& swatch = h.get(Role::Button, "Colour");
    // The text shows the colour without its alpha, which is 128 here.
    EXPECT_EQ(swatch.value_text, "#FF0000");
    EXPECT_EQ(h.tree().find(Role::Slider, "Hue"), nullptr);
    h.click_node(Role::Button, "Colour");
    h.step();
    h.step();
    // Opening the picker is not a pick, so the alpha is untouched.
    EXPECT_EQ(color.a, 128);
    EXPECT_FALSE(changed);
    ASSERT_NE(h.tree().find(Role::Slider, "Hue"), nullptr);
    EXPECT_EQ(h.get(Role::Button, "Colour").expanded, true);

    // The red start has full saturation and value, so moving the hue to 240 gives pure blue, now
    // opaque.
    h.act(h.get(Role::Slider, "Hue").id, qt::AccessAction::SetValue, 240);
    h.step();
    EXPECT_EQ(color, qt::Color::rgb(0, 0, 255));
    EXPECT_TRUE(changed);
    h.step();
    EXPECT_FALSE(changed);
    // Saturation and value are set in percent here: 50 and 50 at hue 240 give 64, 64, 128, which
    // is #404080.
    h.act(h.get(Role::Slider, "Saturation").id, qt::AccessAction::SetValue, 50);
    h.step();
    h.act(h.get(Role::Slider, "Value").id, qt::AccessAction::SetValue, 50);
    h.step();
    EXPECT_EQ(color, qt::Color::rgb(64, 64, 128));
    EXPECT_EQ(h.get(Role::Button, "Colour").value_text, "#404080");

    // Pressing the square's bottom-left corner gives black; the hue survives it.
    const qt::Rect square = h.get(Role::Slider, "Saturation").bounds;
    h.click({square.min.x + 0.1f, square.max.y - 0.1f});
    h.step();
    EXPECT_EQ(color, qt::Color::rgb(0, 0, 0));
    // The top right corner has full saturation and value. Blue comes back only if the picker kept
    // hue 240 through black; a hue worked out again from black would be lost. The click lies 0.1
    // inside the edge, so red may be slightly above 0.
    h.click({square.max.x - 0.1f, square.min.y + 0.1f});
    h.step();
    EXPECT_EQ(color.b, 255);
    EXPECT_LE(color.r, 3);
    // A click outside closes the picker.
    h.click({790, 590});
    h.step();
    h.step();
    EXPECT_EQ(h.tree().find(Role::Slider, "Hue"), nullptr);
}

}  // namespace

}  // namespace value_widgets_test
