// The widget kit in a real window under Xvfb, light and dark: every button kind at rest, under
// the pointer and pressed (xdotool moves and presses the real pointer), toggles, mode tabs, a
// section title, an Arabic wrapped label, the slider and the colour swatch, a modal over its
// backdrop, and a toast above a progress notice at 40 %. Each state is compared with its
// reference picture (QV_UPDATE_REFERENCE=1 writes them; look at each before committing).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gl_util.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/value_widgets.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "x11_display.hpp"

namespace gallery_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace widgets = quorvant_ui::widgets;
using quorvant_testkit::run_tool;

constexpr int kW = 900, kH = 640;
const std::string kTitle = "Kestrelon Kit Gallery";

// What the driver thread asks of the window and what the window reports back.
struct Shared {
    // The driver thread writes done, dark, overlays and want_shot; the window's thread reads them
    // once per frame and answers through ready and frames. They are atomics because neither thread
    // waits on a lock to draw.
    std::atomic<bool> ready{false}, done{false}, dark{false}, overlays{false};
    std::atomic<std::uint64_t> frames{0};
    std::atomic<bool> want_shot{false};
    // Guards shot alone, which the screenshot callback fills and the driver empties and copies.
    std::mutex m;
    std::optional<tk::Screenshot> shot;
    tk::Rect pill, ghost, icon_pill, icon_button;  // where the buttons were drawn
    // Set before the driver thread starts and not changed afterwards, so the driver can use it to
    // ask for repaints.
    tk::Context* ctx = nullptr;
};

// Draws the same page every frame from its own fields and the flags in Shared. The driver never
// touches a widget: it sets a flag, waits for later frames to take it up, then asks for a picture.
class GalleryApp final : public tk::App {
public:
    GalleryApp(tk::CreationContext& cc, Shared& s) : s_(s) {
        cc.ctx.set_label_painter(tk::make_text_label_painter(
            cc.ctx, std::make_shared<tk::text::Fonts>(quorvant_ui::theme::font_definitions_for())));
        style(cc.ctx, false);
    }

    // The theme, with hover and press shown at once and no tooltip ever due, so that every
    // picture is the same however long the driver took.
    static void style(tk::Context& ctx, bool dark) {
        quorvant_ui::theme::apply(ctx, dark);
        // With no animation time a hover or press reaches its final look at once, so a picture
        // can't catch it halfway.
        ctx.style_mut().animation_time = 0;
        ctx.style_mut().spacing.tooltip_delay = 1e6f;
    }

    void ui(tk::Ui& ui) override {
        tk::Context& ctx = ui.ctx();
        // The driver only sets the flag; the style itself is changed here, on the thread that
        // draws, and only when the current theme differs from the one asked for.
        if (ctx.style().visuals.theme != (s_.dark ? tk::Theme::Dark : tk::Theme::Light)) {
            style(ctx, s_.dark);
        }
        const auto t = quorvant_ui::theme::Tokens::get(ctx);
        ui.painter().rect_filled(ui.max_rect(), {}, t.panel.color());
        // A negative expand shrinks the rectangle, leaving a margin of 24 points around the page.
        ui.put(ui.max_rect().expand(-24), [&](tk::Ui& page) { draw(page); });
        if (s_.overlays) {
            widgets::modal(ctx, "gallery", [&](tk::Ui& body) {
                body.label_sized("Apply redactions?", 15, t.text.color());
                body.label("Marked content is removed for good.");
                body.horizontal([&](tk::Ui& row) {
                    widgets::pill_button_marked(row, "Cancel", false, false);
                    widgets::pill_button_marked(row, "Apply", true, false);
                });
            });
            widgets::progress_notice(ctx, "Optimizing report.pdf", 0.4f, true);
            std::optional<std::string> message = std::string("Saved a copy as report-small.pdf");
            // Message and time are made anew each frame, so the toast's age is always zero and it
            // can't run out while the driver is waiting.
            double shown_at = ctx.input().time;
            widgets::toast(ctx, message, shown_at, true);
        }
        // Counted after the page is drawn, so a higher number means the button rectangles have
        // been stored too. ready follows for the same reason.
        ++s_.frames;
        s_.ready = true;
        // The exchange takes the request and clears it in one step, so one request from the driver
        // gives one screenshot, not one per frame.
        if (s_.want_shot.exchange(false)) {
            ctx.send_command(tk::WindowCommand::screenshot([this](tk::Screenshot shot) {
                std::lock_guard lock(s_.m);
                s_.shot = std::move(shot);
            }));
        }
        // Keeps frames coming when there is no input. The driver measures progress by the frame
        // count and would otherwise wait on a window that had stopped drawing.
        ctx.request_repaint_after(std::chrono::milliseconds(10));
        if (s_.done) ctx.send_command(tk::WindowCommand::exit());
    }

private:
    void draw(tk::Ui& ui) {
        const auto t = quorvant_ui::theme::Tokens::get(ui.ctx());
        widgets::section_title(ui, "Buttons");
        ui.horizontal([&](tk::Ui& row) {
            // The rectangles of four buttons are kept each frame, since the driver aims the
            // pointer at their centres.
            s_.pill = widgets::pill_button_marked(row, "Save", true, false).rect;
            widgets::pill_button_marked(row, "Don't Save", false, false);
            widgets::pill_button_marked(row, "Keep editing", false, true);
            s_.ghost = widgets::ghost_button_sized(row, "folder-open", "Open folder", 30).rect;
            s_.icon_pill = widgets::icon_pill(row, "files", "Combine files", false).rect;
            widgets::icon_pill(row, "file-plus", "Add files", true);
        });
        ui.horizontal([&](tk::Ui& row) {
            s_.icon_button = widgets::icons::button(row, "zoom-in", false, "Zoom in", 28).rect;
            widgets::icons::button(row, "hand", true, "Hand tool", 28);
            widgets::icons::button(row, "highlighter", false, "Highlight", 32);
            widgets::icons::button(row, "x", false, "", 24);
        });
        widgets::section_title(ui, "Toggles");
        ui.horizontal([&](tk::Ui& row) {
            widgets::check_box(row, check_on_, "Highlight fields");
            widgets::check_box(row, check_off_, "Flatten when saving");
            widgets::radio_value(row, choice_, 0, "Fit width");
            widgets::radio_value(row, choice_, 1, "Fit page");
            row.add_enabled_ui(false, [&](tk::Ui& off) { widgets::radio_value(off, choice_, 2, "Actual size"); });
        });
        ui.horizontal([&](tk::Ui& row) {
            // The tab that matches tab_ is drawn as chosen. It starts at 1, so the pictures show
            // "Comment" selected.
            for (int i = 0; i < 4; ++i) {
                static constexpr const char* kTabs[] = {"Read", "Comment", "Edit", "Sign"};
                if (widgets::mode_tab(row, kTabs[i], tab_ == i).clicked()) tab_ = i;
            }
        });
        widgets::section_title(ui, "Values");
        ui.horizontal([&](tk::Ui& row) {
            tk::slider(row, "Opacity", opacity_, {0, 100, 5, "%", 180});
            tk::color_button(row, "Colour", colour_);
        });
        widgets::section_title(ui, "Right to left");
        // The fixed width of 260 points decides where the lines break, whatever room the page has
        // left.
        ui.put(tk::Rect::from_min_size(ui.cursor(), {260, 120}), [&](tk::Ui& col) {
            tk::LabelFont font;
            font.size = 13;
            widgets::wrapped_text(col,
                                  "\u0627\u062D\u0641\u0638 \u0646\u0633\u062E\u0629 \u0645\u0646 "
                                  "\u0627\u0644\u0645\u0633\u062A\u0646\u062F \u0642\u0628\u0644 "
                                  "\u0625\u0631\u0633\u0627\u0644\u0647 \u0644\u0644\u0645\u0631\u0627"
                                  "\u062C\u0639\u0629 \u0648\u0627\u0644\u062A\u0648\u0642\u064A\u0639",
                                  font, t.text.color(), false);
        });
    }

    Shared& s_;
    // Starting values that the pictures depend on. They hold for the whole run because the driver
    // completes no click on a widget.
    bool check_on_ = true, check_off_ = false;
    int choice_ = 0, tab_ = 1;
    double opacity_ = 65;
    tk::Color colour_ = tk::Color::rgb(217, 72, 15);
};

// Polls every 10 ms until the predicate holds, and gives false once the time is up. The predicate
// runs on the calling thread, so what it reads from the window's thread must be atomic or locked.
template <class Pred>
bool wait_for(Pred pred, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Maps a picture's name to its file: "light-rest" becomes light-rest.png in QV_GALLERY_DIR.
std::string reference(const std::string& name) {
    return std::string(QV_GALLERY_DIR) + "/" + name + ".png";
}

}  // namespace

// The window runs on the test's thread while a second thread drives it and collects pictures;
// comparison starts only after both have ended. Each theme gives one picture at rest, two for each
// of four buttons and one with overlays, so ten per theme and twenty in all.
TEST(KitGalleryX11, EveryStateMatchesItsReference) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    if (!quorvant_testkit::tool_exists("xdotool")) GTEST_SKIP() << "no xdotool";
    gltest::pin_gl_libraries();
    tk::WindowOptions o;
    o.title = kTitle;
    o.inner_size = {kW, kH};
    o.vsync = false;
    // These locals are declared before the window runs because the app and the driver hold
    // references to them until the join.
    Shared s;
    std::string failure;
    std::vector<std::pair<std::string, tk::Screenshot>> shots;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        auto a = std::make_unique<GalleryApp>(cc, s);
        s.ctx = &cc.ctx;
        // Started from the creation callback because the context exists only from then on.
        driver = std::thread([&] {
            // Every way out of the driver must come through here: the window closes only when a
            // frame sees done, and tk::run would not return without it.
            auto finish = [&] {
                s.done = true;
                s.ctx->request_repaint();
            };
            auto settle = [&] {
                // Waits for at least five more frames: from 10, until the count is 15. A frame
                // already under way may have read the old flags or pointer position, so one more
                // would not be enough.
                const std::uint64_t f = s.frames;
                wait_for([&] { return s.frames > f + 4; });
            };
            auto shoot = [&](const std::string& name) {
                settle();
                {
                    std::lock_guard lock(s.m);
                    // The previous picture must go before the new request, or the wait below would
                    // find it and store it under the new name.
                    s.shot.reset();
                }
                s.want_shot = true;
                s.ctx->request_repaint();
                if (!wait_for([&] {
                        std::lock_guard lock(s.m);
                        return s.shot.has_value();
                    })) {
                    // Assertions are left to the test's thread; the driver only records what went
                    // wrong.
                    failure = "no screenshot for " + name;
                    return;
                }
                std::lock_guard lock(s.m);
                shots.emplace_back(name, *s.shot);
            };
            if (!wait_for([&] { return s.ready.load(); })) {
                failure = "the window never drew";
                return finish();
            }
            // The title is anchored at both ends so that a window whose title merely contains it
            // is not matched.
            std::string id = run_tool({"xdotool", "search", "--sync", "--name", "^" + kTitle + "$"}).out;
            // Keeps the first id if several lines come back: "123\n456\n" gives "123".
            id = id.substr(0, id.find('\n'));
            if (id.empty()) {
                failure = "xdotool found no window";
                return finish();
            }
            run_tool({"xdotool", "windowfocus", "--sync", id});
            // Coordinates are relative to the window, as the stored rectangles are, and are cut to
            // whole pixels: 41.5 becomes 41.
            auto move = [&](tk::Vec2 p) {
                run_tool({"xdotool", "mousemove", "--window", id, std::to_string(static_cast<int>(p.x)),
                          std::to_string(static_cast<int>(p.y))});
            };
            for (const bool dark : {false, true}) {
                s.dark = dark;
                const std::string theme = dark ? "dark" : "light";
                // The pointer rests at (895, 635), outside the page, which ends 24 points from the
                // edge at (876, 616). No widget there can show a hover.
                move({kW - 5, kH - 5});
                shoot(theme + "-rest");
                struct Target {
                    const char* name;
                    // A pointer to member, so that the rectangle is read when the pointer is about
                    // to move and not when the list is built.
                    tk::Rect Shared::*rect;
                };
                for (const Target& target : {Target{"pill", &Shared::pill}, Target{"ghost", &Shared::ghost},
                                             Target{"icon-pill", &Shared::icon_pill},
                                             Target{"icon-button", &Shared::icon_button}}) {
                    move((s.*target.rect).center());
                    shoot(theme + "-" + target.name + "-hover");
                    run_tool({"xdotool", "mousedown", "1"});
                    // The button is still held down while this picture is taken.
                    shoot(theme + "-" + target.name + "-pressed");
                    // Released away from the button, so that nothing is clicked.
                    move({kW - 5, kH - 5});
                    run_tool({"xdotool", "mouseup", "1"});
                }
                s.overlays = true;
                shoot(theme + "-overlays");
                // Cleared before the next theme; the wait at the start of the next picture gives
                // the overlays time to go.
                s.overlays = false;
            }
            finish();
        });
        return a;
    });
    // The join comes before failure and shots are read, as the driver writes both without a lock.
    // The thread was never started if the window failed before its creation callback.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    // Only the variable's presence counts, so even an empty value or "0" turns on writing.
    const bool update = std::getenv("QV_UPDATE_REFERENCE") != nullptr;
    for (const auto& [name, shot] : shots) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(shot.rgba);
        ASSERT_EQ(shot.width, kW);
        // A picture of another size could not be compared pixel by pixel, nor should it become a
        // reference.
        ASSERT_EQ(shot.height, kH);
        if (update) {
            auto png = tk::encode_png(shot.width, shot.height, *shot.rgba);
            ASSERT_TRUE(png);
            std::ofstream(reference(name), std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
            continue;
        }
        int w = 0, h = 0;
        auto ref = gltest::read_png_rgba(reference(name), w, h);
        ASSERT_TRUE(ref) << reference(name);
        ASSERT_EQ(w, kW);
        ASSERT_EQ(h, kH);
        // The comparison takes a tolerance of 3, and d.within has to reach 0.9995. The worst
        // difference is printed to help but does not decide the result.
        const gltest::Diff d = gltest::compare(*shot.rgba, *ref, 3);
        EXPECT_GE(d.within, 0.9995) << "worst channel difference " << d.worst;
    }
    // A run that writes references compares nothing, so it ends as skipped and not as passed.
    if (update) GTEST_SKIP() << "references written to " << QV_GALLERY_DIR;
}

}  // namespace gallery_x11_test
