// Screenshots over the control channel, headless: the real driver on the toolkit's harness, a
// recording host, and the test in the shell's place, taking each screenshot command the pass
// sent and feeding its sink a made-up image.

#include "quorvant_ui/control/control.hpp"
#include "quorvant_ui/control/screenshot.hpp"

#include "quorvant_core/base64.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"

#include "control/fake_host.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace screenshot_test {

namespace {

namespace control = quorvant_ui::control;
namespace shot = quorvant_ui::control::screenshot;
namespace tk = quorvant_toolkit;
using control::Clock;
using nlohmann::json;
using testing::HasSubstr;

// The page and the fixture need each other: the harness owns a Page, and the Page calls back into
// the Fixture's control and host each frame. So the fixture's name comes first, and the bodies of
// Page's two methods stand after the full Fixture.
struct Fixture;

struct Page final : tk::App {
    Fixture* f;
    explicit Page(Fixture* fixture) : f(fixture) {}
    void logic(tk::Context& ctx) override;
    void ui(tk::Ui& ui) override;
};

struct Fixture {
    // Built first, while the members below do not exist yet. Page only stores the pointer, but its
    // logic dereferences `ctl`, so no frame may be drawn until the constructor body has filled it.
    tk::Harness h{std::make_unique<Page>(this)};
    quorvant_test::RecordingHost host;
    // Time as the control sees it, read through the function given to attach. It stands still
    // unless a test moves it, which lets the 5 s limit be checked to the millisecond.
    Clock::time_point now = Clock::time_point{} + std::chrono::hours(1);
    std::optional<control::Control> ctl;
    std::optional<control::ControlClient> client;
    // Runs after the frame is drawn and before the driver issues its captures.
    std::function<void()> before_issue;
    std::vector<tk::ScreenshotFn> sinks;  // issued to the "window", not yet delivered

    // The window facts are in place before the control is attached. Page and the clock function
    // both hold this object's address, so a Fixture must stay where it was built and must not be
    // copied or moved.
    explicit Fixture(tk::Vec2 size = {400, 300}, float ppp = 1) {
        set_window(size, ppp);
        auto attached = control::attach(h.ctx(), [this] { return now; });
        ctl.emplace(std::move(attached.control));
        client.emplace(std::move(attached.client));
        ctl->set_ready();
    }
    // Changes the size and scale and keeps the other facts as they are. The size is in points
    // before any zoom: 100 × 50 at 2 pixels per point makes an image of 200 × 100.
    void set_window(tk::Vec2 size, float ppp) {
        tk::WindowFacts facts = h.ctx().window();
        facts.inner_rect = tk::Rect::from_min_size({0, 0}, size);
        facts.native_pixels_per_point = ppp;
        h.ctx().set_window_facts(facts);
    }
    // Only hands the request over; nothing happens to it until a frame runs. Null params ask for
    // the whole window.
    control::AnswerReceiver send(json params = nullptr) {
        return client->send("ui.screenshot", std::move(params));
    }
    // One frame; the screenshot commands it sent wait in `sinks`.
    void step() {
        // One frame runs Page::logic and Page::ui, so a request sent beforehand can be taken up
        // and issued within a single step. Sinks are appended in the order issued, and undelivered
        // ones from earlier frames stay in front.
        h.step();
        for (const auto& c : h.output().platform.commands) {
            if (c.kind == tk::WindowCommand::Kind::Screenshot) sinks.push_back(c.on_screenshot);
        }
    }
    // Feeds the oldest issued sink an image, as the shell's thread would.
    void deliver(tk::Screenshot image) {
        // A failed ASSERT returns from this function only; the calling test goes on. The sink
        // leaves the list before it is called, so it is fed once. The answer is looked for after a
        // further step, when the control has ticked again.
        ASSERT_FALSE(sinks.empty()) << "no screenshot was issued";
        auto fn = std::move(sinks.front());
        sinks.erase(sinks.begin());
        fn(std::move(image));
    }
    // The window's pixels at its current geometry.
    void deliver_window() {
        // Reads the geometry now, not as it was at issue: after a resize in between, the image has
        // the new size. Fractions of a pixel are rounded up.
        const auto g = shot::Geometry::current(h.ctx(), host.capture);
        deliver(image(static_cast<int>(std::ceil(g.width * g.pixels_per_point)),
                      static_cast<int>(std::ceil(g.height * g.pixels_per_point))));
    }
    // Each pixel carries its own position, so a cut-out shows where it was taken from. Values wrap
    // at 256: column 399 is stored as 143. Alpha is 255, which unpremultiply leaves alone.
    static tk::Screenshot image(int w, int hgt) {
        auto px = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(w) * hgt * 4);
        for (int y = 0; y < hgt; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = px->data() + (static_cast<std::size_t>(y) * w + x) * 4;
                p[0] = static_cast<std::uint8_t>(x);
                p[1] = static_cast<std::uint8_t>(y);
                p[2] = static_cast<std::uint8_t>(x + y);
                p[3] = 255;
            }
        }
        return tk::Screenshot{w, hgt, std::move(px)};
    }
};

// The first half of the driver's frame: requests are taken up and delivered images are dealt with
// here, before finish_frame issues new captures.
void Page::logic(tk::Context& ctx) { f->ctl->tick(ctx, f->host); }
void Page::ui(tk::Ui& ui) {
    ui.label("window");
    // The hook is emptied before it is called, so it runs in one frame only. It sits between tick
    // and finish_frame, where a change hits a request that is prepared but not issued.
    if (f->before_issue) std::exchange(f->before_issue, nullptr)();
    f->ctl->finish_frame(ui.ctx(), f->host);
}

// The deadline has already come, so this looks without waiting. It uses the real clock, not the
// fixture's `now`.
std::optional<control::Answer> answered(control::AnswerReceiver& rx) {
    return rx.wait_until(Clock::now());
}

// Turns the three outcomes (no answer, a value, an error) into text, so one comparison also
// reports the wrong outcome. The value is cut to 80 characters to keep a whole PNG out of the log.
std::string error_of(control::AnswerReceiver& rx) {
    auto a = answered(rx);
    if (!a) return "<no answer>";
    if (*a) return "<value " + json(**a).dump().substr(0, 80) + ">";
    return a->error();
}

// The PNG of an answer, decoded.
tk::ImageData png_of(const json& answer) {
    auto bytes = quorvant_core::base64::decode(answer.at("png_base64").get<std::string>());
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    auto image = tk::decode_png(*bytes);
    EXPECT_TRUE(image);
    return image ? *image : tk::ImageData{};
}

// Shared by two cases: the image never came, and the command was never issued.
const std::string kNotDrawn =
    "the screenshot did not happen within 5 s: the window is not being drawn (it may be hidden, "
    "minimized or covered); bring it to the front and retry";

TEST(ControlScreenshot, RegionsAndScales) {
    struct Row {
        const char* name;
        tk::Vec2 size;
        float ppp;
        json params;
        std::string error;  // "" = answered with the size below
        int width = 0, height = 0;
        int x0 = 0, y0 = 0;  // the image pixel at the cut-out's top left
    };
    // A region is left, top, right, bottom in points, not a size. At 2 pixels per point {10, 5,
    // 30, 25} covers pixels 20 to 60 across and 10 to 50 down: 40 × 40, starting at (20, 10).
    // Edges are rounded one by one, so 0.25 to 10.75 gives 22 − 1 = 21 pixels.
    const Row rows[] = {
        {"the whole window", {400, 300}, 1, nullptr, "", 400, 300},
        {"the whole window as a region", {400, 300}, 1, json{{"region", {0, 0, 400, 300}}}, "", 400, 300},
        {"one point wider than the window", {400, 300}, 1, json{{"region", {0, 0, 401, 300}}},
         "the region must lie inside the window"},
        {"2 pixels per point", {100, 50}, 2, nullptr, "", 200, 100},
        {"a region at 2 pixels per point", {100, 50}, 2, json{{"region", {10, 5, 30, 25}}}, "", 40, 40, 20, 10},
        // Halves round away from zero: 0.25 × 2 = 0.5 gives 1, 10.75 × 2 = 21.5 gives 22.
        {"pixel bounds round half away from zero", {100, 50}, 2,
         json{{"region", {0.25, 0.25, 10.75, 10.75}}}, "", 21, 21, 1, 1},
        {"one pixel wide", {400, 300}, 1, json{{"region", {399, 0, 400, 1}}}, "", 1, 1, 399, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f(row.size, row.ppp);
        auto rx = f.send(row.params);
        f.step();
        if (!row.error.empty()) {
            EXPECT_EQ(error_of(rx), row.error);
            // A bad region is refused in the frame that takes the request up: no entry is kept and
            // the window gets no command.
            EXPECT_EQ(f.ctl->capture_count(), 0u);
            EXPECT_TRUE(f.sinks.empty());
            continue;
        }
        ASSERT_EQ(f.sinks.size(), 1u);
        // Issuing alone must not answer; the answer waits for the image.
        EXPECT_FALSE(answered(rx));
        f.deliver_window();
        f.step();
        auto a = answered(rx);
        ASSERT_TRUE(a && *a) << error_of(rx);
        const json& v = **a;
        EXPECT_EQ(v["width"], row.width);
        EXPECT_EQ(v["height"], row.height);
        EXPECT_EQ(v["pixels_per_point"], row.ppp);
        std::vector<std::string> keys;
        // The JSON object iterates in key order, so the expected list is sorted. An added or
        // missing member fails here.
        for (const auto& [k, _] : v.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"height", "pixels_per_point", "png_base64", "width"}));
        const auto png = png_of(v);
        // These stop the row before pixels of an image of the wrong size are read.
        ASSERT_EQ(png.width, row.width);
        ASSERT_EQ(png.height, row.height);
        // The cut-out's first pixel is the image's pixel at (x0, y0).
        EXPECT_EQ((*png.rgba)[0], static_cast<std::uint8_t>(row.x0));
        EXPECT_EQ((*png.rgba)[1], static_cast<std::uint8_t>(row.y0));
        EXPECT_EQ(f.ctl->capture_count(), 0u);
    }
}

TEST(ControlScreenshot, GeometryChangesPrepareAgainOnce) {
    struct Row {
        // True changes the window inside the frame, between preparing and issuing; false changes
        // it once the command is out, before the image arrives.
        const char* name;
        // Sizes the window takes: before issuing (in the request's frame), after issuing.
        std::vector<std::pair<bool, tk::Vec2>> changes;
        std::string error;  // "" = answered at the last size
    };
    // One change is forgiven and the screenshot is prepared again; a second ends it. The error
    // depends on where the second falls. In the last row the 400 × 300 image comes after the
    // resize to 500, the next frame prepares again, and the resize to 600 inside that frame gives
    // "being prepared" instead of "being captured".
    const Row rows[] = {
        {"resized once before issuing", {{true, {500, 300}}}, ""},
        {"resized once after issuing", {{false, {500, 300}}}, ""},
        {"resized twice after issuing", {{false, {500, 300}}, {false, {600, 300}}},
         "the window geometry changed while the screenshot was being captured; it was not saved"},
        {"resized after issuing, then before issuing again",
         {{false, {500, 300}}, {true, {600, 300}}},
         "the window geometry changed while the screenshot was being prepared; it was not saved"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Fixture f;
        auto rx = f.send();
        std::optional<control::Answer> got;
        // Asked several times a frame, so the first answer is kept in `got` and the receiver is
        // not asked again.
        auto done = [&] {
            if (!got) got = answered(rx);
            return got.has_value();
        };
        std::size_t next = 0;
        tk::Vec2 last{400, 300};
        // Eight frames are more than any row needs; a request that never ends fails with "no
        // answer" instead of looping forever.
        for (int frame = 0; frame < 8 && !done(); ++frame) {
            if (next < row.changes.size() && row.changes[next].first) {
                const tk::Vec2 size = row.changes[next++].second;
                last = size;
                // `size` is captured by value because the hook runs later, in step(), when this
                // block's variable is gone.
                f.before_issue = [&f, size] { f.set_window(size, 1); };
            }
            f.step();
            if (done() || f.sinks.empty()) continue;
            if (next < row.changes.size() && !row.changes[next].first) {
                last = row.changes[next++].second;
                // The resize comes before the delivery, so the next tick compares the issued
                // geometry with a different window.
                f.set_window(last, 1);
                // The image of the frame it was issued for, which no longer matches.
                f.deliver(Fixture::image(400, 300));
            } else {
                f.deliver_window();
            }
        }
        ASSERT_TRUE(done()) << "no answer";
        if (row.error.empty()) {
            ASSERT_TRUE(*got) << got->error();
            // `last` follows each change, so the retried screenshot must have the new size, not
            // the one asked for first.
            EXPECT_EQ((**got)["width"], last.x);
            EXPECT_EQ((**got)["height"], last.y);
        } else {
            ASSERT_FALSE(*got) << (**got).dump().substr(0, 80);
            EXPECT_EQ(got->error(), row.error);
        }
        EXPECT_EQ(f.ctl->capture_count(), 0u);
    }
}

TEST(ControlScreenshot, ADialogOpenedOnTheWayEndsTheScreenshot) {
    {
        SCOPED_TRACE("before issuing");
        Fixture f;
        auto rx = f.send();
        // The host's capture number is part of the geometry. Unlike a resize, a change to it ends
        // the screenshot at once, with no second try.
        f.before_issue = [&f] { ++f.host.capture; };
        f.step();
        EXPECT_TRUE(f.sinks.empty());
        EXPECT_EQ(error_of(rx),
                  "the document or dialog changed before the screenshot could be issued; it was "
                  "not saved");
    }
    {
        SCOPED_TRACE("after issuing");
        Fixture f;
        auto rx = f.send();
        f.step();
        // The command is out already, so the change is noticed only when the image is dealt with
        // in the next frame.
        ++f.host.capture;
        f.deliver_window();
        f.step();
        EXPECT_EQ(error_of(rx),
                  "the document or dialog changed while the screenshot was being captured; it "
                  "was not saved");
        EXPECT_EQ(f.ctl->capture_count(), 0u);
    }
}

TEST(ControlScreenshot, NoImageWithinFiveSeconds) {
    Fixture f;
    auto rx = f.send();
    f.step();
    ASSERT_EQ(f.sinks.size(), 1u);
    // Exactly 5 s is still in time; one millisecond more is too late.
    f.now += std::chrono::seconds(5);
    f.step();
    EXPECT_FALSE(answered(rx)) << "answered at exactly 5 s";
    f.now += std::chrono::milliseconds(1);
    f.step();
    EXPECT_EQ(error_of(rx), kNotDrawn);
    // The image that comes after all is dropped.
    f.deliver_window();
    // The entry is gone by now, so the late image must neither bring it back nor disturb the
    // control.
    f.step();
    EXPECT_EQ(f.ctl->capture_count(), 0u);

    // One the window never got to issue ends the same way.
    Fixture g;
    g.ctl->set_ready();
    auto late = g.send();
    // The time passes between tick and finish_frame of one frame, so the limit must also be
    // checked just before issuing.
    g.before_issue = [&g] { g.now += std::chrono::milliseconds(5001); };
    g.step();
    EXPECT_TRUE(g.sinks.empty());
    EXPECT_EQ(error_of(late), kNotDrawn);
}

TEST(ControlScreenshot, FourAtOnceAndEachFailureIsItsOwn) {
    Fixture f;
    std::vector<control::AnswerReceiver> rxs;
    // All five are waiting when the frame starts. They are taken in the order sent, so the fifth
    // meets the limit while the first four are issued.
    for (int i = 0; i < 5; ++i) rxs.push_back(f.send());
    f.step();
    EXPECT_EQ(error_of(rxs[4]), "too many screenshots are already pending (limit 4)");
    ASSERT_EQ(f.sinks.size(), 4u);
    // The second gets an image that does not hold its pixels; the others answer.
    f.deliver_window();
    // 2 × 2 pixels need 16 bytes and 12 hold only 3. Sinks are fed oldest first, so this one
    // belongs to rxs[1].
    f.deliver(tk::Screenshot{2, 2, std::make_shared<std::vector<std::uint8_t>>(12)});
    f.deliver_window();
    f.deliver_window();
    f.step();
    EXPECT_EQ(error_of(rxs[1]),
              "the screenshot could not be captured: screenshot has 3 pixels for its 2×2 "
              "dimensions");
    for (std::size_t i : {0u, 2u, 3u}) {
        SCOPED_TRACE(i);
        auto a = answered(rxs[i]);
        ASSERT_TRUE(a && *a) << error_of(rxs[i]);
        EXPECT_EQ((**a)["width"], 400);
    }
    EXPECT_EQ(f.ctl->capture_count(), 0u);
    // With the entries gone there is room again.
    auto again = f.send();
    f.step();
    // An issued command shows that the request was admitted; a refused one would leave `sinks`
    // empty.
    EXPECT_EQ(f.sinks.size(), 1u);
}

TEST(ControlScreenshot, ImageAndBudgetLimits) {
    {
        SCOPED_TRACE("one image over 128 MiB");
        // 8192 × 4097 × 4 bytes = 134250496, one row of 32768 bytes over the limit. The cost comes
        // from the window's size, so it is refused before any image exists.
        Fixture f({8192, 4097});
        auto rx = f.send();
        f.step();
        EXPECT_EQ(error_of(rx),
                  "the screenshot would use 134250496 bytes, over the 134217728-byte image limit");
    }
    {
        SCOPED_TRACE("two of exactly 128 MiB fit the budget, a third does not");
        Fixture f({8192, 4096});
        // Declarators run from left to right, so c is the third. Two at 134217728 bytes reach the
        // budget of 268435456 exactly, which is allowed.
        auto a = f.send(), b = f.send(), c = f.send();
        f.step();
        EXPECT_FALSE(answered(a));
        EXPECT_FALSE(answered(b));
        EXPECT_EQ(error_of(c),
                  "the screenshot would exceed the 268435456-byte aggregate screenshot budget");
        EXPECT_EQ(f.sinks.size(), 2u);
    }
    {
        SCOPED_TRACE("grown past the image limit before the image came");
        Fixture f({8192, 4000});
        auto rx = f.send();
        f.step();
        // 4000 rows take 131072000 bytes and fit; 4200 take 137625600 and do not. The budget is
        // checked again when the resize forces a second preparation, and the tiny image is never
        // judged.
        f.set_window({8192, 4200}, 1);
        f.deliver(Fixture::image(1, 1));
        f.step();
        EXPECT_EQ(error_of(rx), "the screenshot no longer fits the screenshot budget");
    }
    {
        SCOPED_TRACE("a region outside the window once it shrank");
        Fixture f;
        auto rx = f.send(json{{"region", {300, 0, 400, 100}}});
        f.step();
        // The region reaches to 400 but the window now ends at 350, so the second preparation must
        // check the region afresh.
        f.set_window({350, 300}, 1);
        f.deliver_window();
        f.step();
        EXPECT_EQ(error_of(rx), "the region must lie inside the window");
    }
}

TEST(ControlScreenshot, CutOutChecks) {
    // 100 × 50 points at 2 pixels per point, so the matching image is 200 × 100. The checks are
    // called directly here, without the driver.
    const shot::Geometry g{100, 50, 0, 2};
    struct Row {
        const char* name;
        tk::Screenshot image;
        std::optional<shot::Region> region;
        std::string error;
    };
    // Width and height each give a scale. 200 ÷ 100 = 2 against 120 ÷ 50 = 2.4 is refused; 201 ÷
    // 100 = 2.01 against 2 is close enough. The last region is 0.2 × 2 = 0.4 pixels wide, and both
    // edges round to 0.
    const Row rows[] = {
        {"no pixels", tk::Screenshot{0, 0, std::make_shared<std::vector<std::uint8_t>>()}, {},
         "the screenshot has no pixels"},
        {"scales 2 and 2.4", Fixture::image(200, 120), {},
         "the screenshot's aspect ratio does not match the window"},
        {"scales within 1 %", Fixture::image(201, 100), {}, ""},
        {"a region outside", Fixture::image(200, 100), shot::Region{0, 0, 100, 51},
         "the region must lie inside the window"},
        {"a region under half a pixel", Fixture::image(200, 100), shot::Region{0, 0, 0.2f, 10},
         "the region is outside the window"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto a = shot::screenshot_png(row.image, g, row.region);
        if (row.error.empty()) {
            EXPECT_TRUE(a) << a.error();
        } else {
            ASSERT_FALSE(a);
            EXPECT_EQ(a.error(), row.error);
        }
    }
    // With no width there is nothing to divide the image by, so this must be caught before the
    // scales are worked out.
    EXPECT_EQ(shot::screenshot_png(Fixture::image(1, 1), shot::Geometry{0, 50, 0, 1}, {}).error(),
              "the window has no capturable size");
}

TEST(ControlScreenshot, UnpremultiplyTouchesOnlyPartlyTransparentPixels) {
    // Premultiplied colour is divided by its alpha again, with 0.5 added before the fraction is
    // cut. In the fourth pixel 200 would give 398 and is held at 255, while 1 gives 1.99 + 0.5 and
    // becomes 2. Alpha itself stays.
    std::vector<std::uint8_t> px = {
        64, 64, 64, 128,    // half transparent: 64 × 255 ÷ 128 + 0.5 = 128
        10, 20, 30, 0,      // transparent: kept
        200, 100, 50, 255,  // opaque: kept
        200, 0, 1, 128,     // too bright for its alpha: 255 at most
        1, 1, 1, 1,         // 1 × 255 + 0.5
    };
    shot::unpremultiply(px);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{128, 128, 128, 128, 10, 20, 30, 0, 200, 100, 50, 255,
                                             255, 0, 2, 128, 255, 255, 255, 1}));
}

TEST(ControlScreenshot, GeometryIsInTheTreesPointsAtAnyScale) {
    Fixture f({1440, 920}, 1);
    // A zoom makes points larger: 1440 ÷ 1.25 = 1152 and 920 ÷ 1.25 = 736. A frame is drawn with
    // it before the geometry is read.
    f.h.ctx().set_zoom_factor(1.25f);
    f.step();
    const auto g = shot::Geometry::current(f.h.ctx(), 0);
    EXPECT_FLOAT_EQ(g.width, 1152);
    EXPECT_FLOAT_EQ(g.pixels_per_point, 1.25f);
    // The framebuffer holds 1440 pixels a row, the full window.
    auto rx = f.send(json{{"region", {0, 0, 1152, 736}}});
    f.step();
    f.deliver(Fixture::image(1440, 920));
    f.step();
    auto a = answered(rx);
    ASSERT_TRUE(a && *a) << error_of(rx);
    // 1152 × 1.25 = 1440: the region touches the window's edge exactly and must neither be refused
    // nor lose a pixel column.
    EXPECT_EQ((**a)["width"], 1440);
    EXPECT_EQ((**a)["pixels_per_point"], 1.25);
}

}  // namespace

}  // namespace screenshot_test
