// The Preferences page with its settings rows in a real window under Xvfb, light and dark: the
// pictures are written beside the test program for a person to look at, and the theme cards'
// miniature windows are checked in the pixels.

#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"

#include "gl_util.hpp"
#include "prefs/support.hpp"
#include "x11_display.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace prefrows_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace theme = quorvant_ui::theme;

// One picture: the theme and how far the page is scrolled up.
struct Shot {
    bool dark;
    float offset;
    const char* file;
};
// Offset 0 shows the top of the page; 860 moves it up by that many points, so its top edge lands
// at y = 20 - 860 = -840. The test reads the theme cards from entry 0, so that entry has to stay
// unscrolled and light.
constexpr Shot kShots[] = {
    {false, 0, "preferences-light-1.png"},
    {false, 860, "preferences-light-2.png"},
    {true, 0, "preferences-dark-1.png"},
    {true, 860, "preferences-dark-2.png"},
};

// Meeting point of the window's thread, which runs ui(), and the driver thread, which asks for
// pictures. The flags and counters are atomic, shot is guarded by m, and ctx is set before the
// driver starts.
struct Shared {
    std::atomic<bool> ready{false}, done{false}, want_shot{false};
    std::atomic<std::size_t> index{0};
    std::atomic<std::uint64_t> frames{0};
    std::mutex m;
    std::optional<tk::Screenshot> shot;
    tk::Context* ctx = nullptr;
    std::optional<tk::Rect> light_card, dark_card;
};

class PreferencesApp final : public tk::App {
  public:
    PreferencesApp(tk::CreationContext& cc, Shared& s) : s_(s) {
        cc.ctx.set_label_painter(tk::make_text_label_painter(
            cc.ctx, std::make_shared<tk::text::Fonts>(theme::installed_font_definitions(0))));
        cc.ctx.style_mut().animation_time = 0;
        // Clock and offset are constants, so what the page shows of the time does not change from
        // run to run.
        app_->session.clock = [] { return std::int64_t{1738324800}; };
        app_->session.utc_offset = [] { return 0; };
        app_->reading_colors =
            quorvant_render::reading::ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true};
    }

    void ui(tk::Ui& ui) override {
        // The index is clamped to the last entry, so a value past the table repeats the last shot
        // instead of reading beyond it.
        const Shot& shot = kShots[std::min(s_.index.load(), std::size(kShots) - 1)];
        app_->dark = shot.dark;
        theme::apply(ui.ctx(), shot.dark);
        const auto t = theme::Tokens::get(ui.ctx());
        ui.painter().rect_filled(ui.max_rect(), {}, t.surface.color());
        // The page is 812 wide with 24 on the left, which leaves 24 on the right of the 860
        // window. Its height of 4000 goes far past the window's 900, so the rows have room below
        // the visible part.
        const tk::Rect page = tk::Rect::from_min_size({24, 20 - shot.offset}, {812, 4000});
        ui.put(page, [&](tk::Ui& p) {
            quorvant_ui::workflows::js_ui::preferences_body(p, app_->preferences(), t);
        });
        if (const tk::AccessNode* n = ui.ctx().access().find(tk::Role::Button, "Light theme"))
            s_.light_card = n->bounds;
        if (const tk::AccessNode* n = ui.ctx().access().find(tk::Role::Button, "Dark theme"))
            s_.dark_card = n->bounds;
        ++s_.frames;
        s_.ready = true;
        // exchange() clears the request as it reads it, so one request sends one screenshot
        // command although ui() runs again every few milliseconds.
        if (s_.want_shot.exchange(false)) {
            ui.ctx().send_command(tk::WindowCommand::screenshot([this](tk::Screenshot picture) {
                std::lock_guard lock(s_.m);
                s_.shot = std::move(picture);
            }));
        }
        // Frames keep coming without input; the driver counts them and relies on a later one to
        // see its flags.
        ui.ctx().request_repaint_after(std::chrono::milliseconds(10));
        if (s_.done) ui.ctx().send_command(tk::WindowCommand::exit());
    }

  private:
    Shared& s_;
    // The default initialiser runs before the constructor's body, which already sets the session
    // clock and colours through this pointer.
    std::unique_ptr<quorvant_ui::app::QuorvantApp> app_ = prefs_test::make_app();
};

// Polls every 10 ms and gives false once ms have passed. The steady clock keeps a change of the
// system time from cutting the wait short or stretching it.
template <class Pred> bool wait_for(Pred pred, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

struct Pixels {
    const tk::Screenshot& s;
    float scale;
    // Takes points and gives red, green and blue, leaving alpha out. At scale 1 in a picture 860
    // wide, (60, 32) is byte (32 * 860 + 60) * 4 = 110320. There is no bounds check, so the point
    // must lie inside the picture.
    std::array<std::uint8_t, 3> at(float x, float y) const {
        const auto px = static_cast<std::size_t>(x * scale),
                   py = static_cast<std::size_t>(y * scale);
        const std::size_t i = (py * s.width + px) * 4;
        return {(*s.rgba)[i], (*s.rgba)[i + 1], (*s.rgba)[i + 2]};
    }
};

TEST(PreferencesX11, ThePageWithItsRowsAndThemeCardsInLightAndDark) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    tk::WindowOptions o;
    o.title = "Kestrelon Preferences";
    o.inner_size = {860, 900};
    o.vsync = false;
    Shared s;
    std::vector<tk::Screenshot> shots;
    std::optional<tk::Rect> light_card, dark_card;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        auto a = std::make_unique<PreferencesApp>(cc, s);
        s.ctx = &cc.ctx;
        driver = std::thread([&] {
            if (wait_for([&] { return s.ready.load(); })) {
                for (std::size_t i = 0; i < std::size(kShots); ++i) {
                    s.index = i;
                    const std::uint64_t f = s.frames;
                    s.ctx->request_repaint();
                    // More than six further frames must pass after the index changes, so the
                    // picture shows the new theme and offset and not a frame already under way.
                    wait_for([&] { return s.frames > f + 6; });
                    // The rectangles are taken at the first shot because ui() overwrites them as
                    // it runs, and at offset 860 they would no longer fit the picture they are
                    // compared with.
                    if (i == 0) {
                        light_card = s.light_card;
                        dark_card = s.dark_card;
                    }
                    s.want_shot = true;
                    s.ctx->request_repaint();
                    wait_for([&] {
                        std::lock_guard lock(s.m);
                        return s.shot.has_value();
                    });
                    std::lock_guard lock(s.m);
                    if (s.shot) shots.push_back(std::move(*s.shot));
                    // A moved-from optional still holds a value. Without the reset the next wait
                    // would end at once, and an emptied picture would be stored as the next shot.
                    s.shot.reset();
                }
            }
            // Reached also when the window never became ready, since this flag is what makes ui()
            // send the exit command and lets tk::run return.
            s.done = true;
            s.ctx->request_repaint();
        });
        return a;
    });
    // Joined before the first assertion, because a failing ASSERT returns from the test and
    // destroying a joinable thread ends the program. The thread is not joinable if the factory
    // never ran.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(shots.size(), std::size(kShots));
    for (std::size_t i = 0; i < shots.size(); ++i) {
        ASSERT_TRUE(shots[i].rgba);
        auto png = tk::encode_png(shots[i].width, shots[i].height, *shots[i].rgba);
        ASSERT_TRUE(png);
        std::ofstream(kShots[i].file, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
    }
    // The cards' miniature windows: the light one's canvas and the dark one's title bar, in
    // the first light picture, whatever theme the page itself is in.
    ASSERT_TRUE(light_card && dark_card);
    // Pixels per point come from the picture itself: 860 wide gives 1, 1720 wide gives 2.
    const Pixels px{shots[0], static_cast<float>(shots[0].width) / 860.0f};
    const float inner_top = light_card->min.y + 8 + 20 + 4; // margin, header row, gap
    const auto light_title = px.at(light_card->min.x + 60, inner_top + 6);
    // The height comes from the light card, so this needs both cards to stand in one row. With a
    // card top at 100, inner_top is 132 and both title samples are at 138.
    const auto dark_title = px.at(dark_card->min.x + 60, inner_top + 6);
    EXPECT_EQ(light_title, (std::array<std::uint8_t, 3>{0xf3, 0xf1, 0xef}));
    EXPECT_EQ(dark_title, (std::array<std::uint8_t, 3>{0x0c, 0x0c, 0x0e}));
    // The page of each miniature is white in both.
    const float mid_x = (light_card->min.x + light_card->max.x) / 2;
    EXPECT_EQ(px.at(mid_x, inner_top + 25 + 5 + 30), (std::array<std::uint8_t, 3>{255, 255, 255}));
}

} // namespace

}  // namespace prefrows_x11_test
