/*
 * Checks that a screenshot is validated and handed over once through a slot, and that losing the
 * window's focus is reported in a single pass. The capture tests build images whose pixel buffer
 * may disagree with their stated sides, and send them through check or through the slot and
 * deliver pair made by CaptureSlot::create. The focus tests first drive step by hand, feeding the
 * state of one pass into the next, then ask the same question through the toolkit's harness.
 */
#include "morvo_ui/capture.hpp"
#include "morvo_ui/focus.hpp"

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include <atomic>
#include <thread>

namespace capture_test {

namespace {

using namespace morvo_ui::capture;
using Kind = CaptureError::Kind;

// n is the number of pixels held, whatever w and h say, so a test can claim 10 × 10 and carry 99.
RgbaImage image(int w, int h, std::size_t n) {
    RgbaImage img;
    img.width = w;
    img.height = h;
    img.rgba = std::make_shared<const std::vector<std::uint8_t>>(n * 4, std::uint8_t{0x7f});
    return img;
}
std::shared_ptr<const RgbaImage> shared(RgbaImage img) {
    return std::make_shared<const RgbaImage>(std::move(img));
}

TEST(Capture, ChecksInOrder) {
    constexpr std::uint64_t kLimit = 4 * 100;  // 100 pixels
    struct Row {
        const char* name;
        int w, h;
        std::size_t n;
        std::optional<CaptureError> error;
    };
    // The over-limit row has matching counts, 101 × 1 and 101 pixels, so only its 404 bytes can
    // reject it. Zero pixels for a zero area is still a mismatch, and a negative side is reported
    // as 0, so -3 × 10 comes back as 0 × 10.
    const Row rows[] = {
        {"0x10", 0, 10, 0, CaptureError{Kind::PixelCountMismatch, 0, 10, 0}},
        {"10x0 with pixels", 10, 0, 5, CaptureError{Kind::PixelCountMismatch, 10, 0, 5}},
        {"exact limit", 10, 10, 100, std::nullopt},
        {"limit + 1 pixel", 101, 1, 101,
         CaptureError{Kind::OverLimit, 0, 0, 0, 404, kLimit}},
        {"count mismatch", 10, 10, 99, CaptureError{Kind::PixelCountMismatch, 10, 10, 99}},
        // The largest sides a window can report stay below 2^62 pixels: a count mismatch.
        {"largest sides", INT32_MAX, INT32_MAX, 1,
         CaptureError{Kind::PixelCountMismatch, INT32_MAX, INT32_MAX, 1}},
        {"negative side", -3, 10, 0, CaptureError{Kind::PixelCountMismatch, 0, 10, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        auto got = check(shared(image(r.w, r.h, r.n)), kLimit);
        if (r.error) {
            ASSERT_TRUE(std::holds_alternative<CaptureError>(got));
            EXPECT_EQ(std::get<CaptureError>(got), *r.error);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const RgbaImage>>(got));
        }
    }
}

TEST(Capture, ErrorTexts) {
    // The outer parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((CaptureError{Kind::DimensionsOverflow, 3, 4}).message(),
              "screenshot dimensions 3\u00d74 overflow the checked pixel or byte count");
    EXPECT_EQ((CaptureError{Kind::PixelCountMismatch, 0, 10, 0}).message(),
              "screenshot has 0 pixels for its 0\u00d710 dimensions");
    EXPECT_EQ((CaptureError{Kind::OverLimit, 0, 0, 0, 404, 400}).message(),
              "screenshot uses 404 bytes, over the 400-byte per-image limit");
}

TEST(Capture, SlotTakesOneDeliveryOnce) {
    int repaints = 0;
    auto [slot, deliver] = CaptureSlot::create([&] { ++repaints; }, 400);
    EXPECT_FALSE(slot.take());  // waiting
    deliver(image(10, 10, 100));
    EXPECT_EQ(repaints, 1);
    deliver(image(1, 1, 1));  // a second delivery is dropped
    EXPECT_EQ(repaints, 1);
    auto got = slot.take();
    ASSERT_TRUE(got);
    // The width tells the first image, 10 wide, from the dropped 1 × 1 one.
    EXPECT_EQ(std::get<std::shared_ptr<const RgbaImage>>(*got)->width, 10);
    EXPECT_FALSE(slot.take());  // taken
    deliver(image(1, 1, 1));    // after take: dropped
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(repaints, 1);
}

TEST(Capture, ClosedAndDroppedSlots) {
    int repaints = 0;
    auto [slot, deliver] = CaptureSlot::create([&] { ++repaints; }, 400);
    close(slot.shared());
    deliver(image(1, 1, 1));
    EXPECT_FALSE(slot.take());
    EXPECT_EQ(repaints, 0);

    // Close releases a held image.
    auto [slot2, deliver2] = CaptureSlot::create(nullptr, 400);
    auto img = image(2, 2, 4);
    // The image is moved into the delivery, so from then on only the slot can keep the pixels
    // alive, and the weak pointer expires once close lets go of them.
    std::weak_ptr<const std::vector<std::uint8_t>> weak = img.rgba;
    deliver2(std::move(img));
    close(slot2.shared());
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(slot2.take());

    // Every handle dropped before the screenshot: the delivery does nothing.
    Deliver orphan;
    {
        auto [slot3, deliver3] = CaptureSlot::create([&] { ++repaints; }, 400);
        // The copy of deliver3 outlives the block while slot3 does not, which leaves a callable
        // with no slot handle behind it.
        orphan = deliver3;
    }
    auto img2 = image(1, 1, 1);
    std::weak_ptr<const std::vector<std::uint8_t>> weak2 = img2.rgba;
    orphan(std::move(img2));
    EXPECT_TRUE(weak2.expired());
    EXPECT_EQ(repaints, 0);
}

TEST(Capture, DeliveryFromAnotherThread) {
    std::atomic<int> repaints{0};
    auto [slot, deliver] = CaptureSlot::create([&] { ++repaints; }, 1 << 20);
    // The join comes before take, so the delivery is complete and no waiting is needed. A 0 × 10
    // image makes the slot carry an error, which asks for a repaint just as an image does.
    std::thread([d = deliver] { d(image(0, 10, 0)); }).join();
    auto got = slot.take();
    ASSERT_TRUE(got);
    EXPECT_EQ(std::get<CaptureError>(*got).kind, Kind::PixelCountMismatch);
    EXPECT_EQ(repaints.load(), 1);
}

TEST(Focus, LostInExactlyOnePass) {
    using morvo_ui::focus::Seen;
    using morvo_ui::focus::step;
    std::optional<Seen> stored;
    // pass: focus flag; the answers of one caller per pass.
    const bool focus[] = {true, true, false, false, true, false};
    // A loss is the first unfocused pass after a focused one, so passes 2 and 5 report it. Pass 3
    // is unfocused too, but so was the pass before it.
    const bool want[] = {false, false, true, false, false, true};
    for (std::uint64_t pass = 0; pass < 6; ++pass) {
        SCOPED_TRACE(pass);
        auto [lost, seen] = step(stored, pass, focus[pass]);
        EXPECT_EQ(lost, want[pass]);
        // A second caller in the same pass agrees.
        auto [again, same] = step(seen, pass, focus[pass]);
        EXPECT_EQ(again, lost);
        EXPECT_EQ(same, seen);
        stored = seen;
    }
    // Nobody asked in the pass just before: no loss is seen.
    auto [lost, seen] = step(Seen{3, true, true}, 5, false);
    EXPECT_FALSE(lost);
    EXPECT_FALSE(step(std::nullopt, 0, false).first);
}

TEST(Focus, LostThroughTheToolkitsMemory) {
    std::vector<bool> answers;
    quorvant_toolkit::Harness h([&](quorvant_toolkit::Ui& ui) {
        bool first = morvo_ui::focus::lost(ui.ctx());
        EXPECT_EQ(morvo_ui::focus::lost(ui.ctx()), first);  // callers in one pass agree
        answers.push_back(first);
    });
    auto set_focus = [&](bool on) {
        auto facts = h.ctx().window();
        facts.focused = on;
        h.ctx().set_window_facts(facts);
    };
    // The facts are set before each step. Only the third value is a loss, and regaining the focus
    // at the end is not one. Six steps must give exactly six answers, so the callback has to run
    // once a step.
    for (bool on : {true, true, false, false, false, true}) {
        set_focus(on);
        h.step();
    }
    EXPECT_EQ(answers, (std::vector<bool>{false, false, true, false, false, false}));
}

}  // namespace

}  // namespace capture_test
