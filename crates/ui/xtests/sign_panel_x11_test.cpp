// The Signatures pane and the certificate viewer in the application's real window under Xvfb,
// driven by xdotool: a signed file whose signer is not trusted shows the unknown verdict and
// its badge; the row is expanded, "Show certificate…" opens the viewer, its Trust page's "Add to
// Trusted Certificates" and OK make the signature valid, and the badge on the page turns to the
// valid colour with the valid hover label. The pane (unknown, valid, invalid), the three viewer
// pages and the badge are photographed light and dark into QV_SCREENSHOT_DIR/sign_panel when it
// is set, else into the test's folder.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app_window.hpp"
#include "gl_util.hpp"
#include "x11_display.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"

namespace sign_panel_x11_test {

namespace {

namespace tk = quorvant_toolkit;
using quorvant_testkit::run_tool;
using quorvant_ui::app::QuorvantApp;
using quorvant_sign::SignatureStatus;
using namespace std::chrono_literals;
using namespace app_window;

// The window's picture, taken on its thread.
std::optional<tk::Screenshot> grab(Shared& s) {
    // This mutex guards only the picture; s.m guards the task list. The calling thread sleeps
    // below until the window's thread delivers, so grab() must not be called from the window's own
    // thread.
    std::mutex m;
    std::condition_variable got;
    std::optional<tk::Screenshot> shot;
    {
        std::lock_guard lock(s.m);
        s.tasks.push_back([&](tk::Context& ctx, QuorvantApp&) {
            ctx.send_command(tk::WindowCommand::screenshot([&](tk::Screenshot taken) {
                std::lock_guard held(m);
                shot = std::move(taken);
                got.notify_all();
            }));
        });
    }
    // Called after the block above has released s.m, and needed so that an idle window draws a
    // frame and gets to the task.
    if (s.ctx) s.ctx->request_repaint();
    std::unique_lock lock(m);
    // The predicate is checked before sleeping, so a picture that arrived already is not missed. A
    // wait of 60 seconds without one, or a picture without pixels, gives nullopt.
    if (!got.wait_for(lock, 60s, [&] { return shot.has_value(); }) || !shot->rgba) return std::nullopt;
    return shot;
}

// How many pixels of a screen rectangle (points, at `scale` pixels a point) lie near a colour.
int near_colour(const tk::Screenshot& shot, tk::Rect r, float scale, std::array<int, 3> rgb) {
    int n = 0;
    // The rectangle is cut to the picture, so one that reaches over an edge counts only its
    // visible part and one wholly outside counts 0. The right and bottom ends are exclusive: at
    // scale 2, x from 10 to 20 covers pixels 20 to 39.
    const int x0 = std::max(0, static_cast<int>(r.min.x * scale)), y0 = std::max(0, static_cast<int>(r.min.y * scale));
    const int x1 = std::min(static_cast<int>(shot.width), static_cast<int>(r.max.x * scale));
    const int y1 = std::min(static_cast<int>(shot.height), static_cast<int>(r.max.y * scale));
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * shot.width + static_cast<std::size_t>(x)) * 4;
            const auto& px = *shot.rgba;
            // Each channel may differ by up to 23, which takes in smoothed edges. Red 230 accepts
            // 207 to 253 and red 45 accepts 22 to 68, so no pixel counts for both badge colours
            // used below.
            if (std::abs(px[at] - rgb[0]) < 24 && std::abs(px[at + 1] - rgb[1]) < 24 &&
                std::abs(px[at + 2] - rgb[2]) < 24)
                ++n;
        }
    }
    return n;
}

}  // namespace

// The driver thread plays the user with xdotool and stores what it sees; the expectations are
// checked only after the window has closed and the thread has ended.
TEST(SignPanelX11, TrustingTheSignerFromTheViewerTurnsTheBadgeValid) {
    QV_REQUIRE_CORPUS();
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    if (!quorvant_testkit::tool_exists("xdotool")) GTEST_SKIP() << "xdotool missing";
    gltest::pin_gl_libraries();
    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("digitally-signed.pdf");
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / "qpdf/digitally-signed.pdf", file);
    // The same file with one padding byte in the signed range changed: its signature is invalid.
    const std::string broken = dir.file("changed-after-signing.pdf");
    {
        std::ifstream in(file, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The byte must be a space, because a tab is white space in a PDF too: the file reads the
        // same and keeps its length and offsets, and only the signed bytes differ.
        ASSERT_EQ(bytes[100], ' ');
        bytes[100] = '\t';
        std::ofstream(broken, std::ios::binary) << bytes;
    }
    std::string shots = dir.file("shots");
    // An empty variable counts as unset; otherwise the folder would become "/sign_panel" at the
    // root.
    if (const char* env = std::getenv("QV_SCREENSHOT_DIR"); env && *env) shots = std::string(env) + "/sign_panel";
    std::filesystem::create_directories(shots);

    tk::WindowOptions o;
    o.title = "Kestrel Signatures Test";
    o.inner_size = {1200, 900};
    o.vsync = false;
    Shared shared;
    shared.record_widgets = true;
    // Written by the driver and read after join(), which is why these results need no lock.
    std::string failure, hover_before, hover_after;
    int unknown_before = 0, valid_before = 0, unknown_after = 0, valid_after = 0;
    std::optional<SignatureStatus> status_after;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        quorvant_ui::app::FrameServices services;
        auto app = std::make_unique<QuorvantApp>(std::move(services));
        app->theme = quorvant_ui::app::Theme::Light;
        // The order matters: the changed file becomes tab 0, which the end of the run selects by
        // number, and the signed file, opened last, is the active tab that the steps before it
        // work on.
        app->open_path(broken);
        app->open_path(file);
        shared.ctx = &cc.ctx;
        driver = std::thread([&] {
            // Ends the run on success and failure alike: without done the window would stay open
            // and tk::run would not return. An empty reason means that the driver got to its end.
            auto finish = [&](std::string why = {}) {
                failure = std::move(why);
                shared.done = true;
                shared.ctx->request_repaint();
            };
            // Two open documents are not enough; the active one must also have its page
            // transforms, which badge_rect() uses to place the signature on screen.
            if (!wait_main(shared, [](QuorvantApp& a) {
                    return a.docs.size() == 2 && a.active && !a.docs[*a.active].page_xforms.empty();
                }, 120s))
                return finish("the two files never showed");
            std::string id;
            wait_for([&] {
                id = run_tool({"xdotool", "search", "--onlyvisible", "--name", "Kestrel"}).out;
                // The search prints one window id per line and the first is used. With no line
                // break, find() gives npos and the whole text is kept.
                id = id.substr(0, id.find('\n'));
                return !id.empty();
            }, 30s);
            if (id.empty()) return finish("xdotool found no window");
            run_tool({"xdotool", "windowfocus", "--sync", id});
            settle(shared, 20);
            const auto move = [&](float x, float y) {
                // Positions are relative to the window, so it does not matter where on the display
                // it stands. They are rounded because xdotool takes whole pixels.
                run_tool({"xdotool", "mousemove", "--window", id, std::to_string(std::lround(x)),
                          std::to_string(std::lround(y))});
                settle(shared, 4);
            };
            const auto click = [&](tk::Rect rect) {
                move(rect.center().x, rect.center().y);
                // The button is pressed wherever the pointer is, so the move has to come first.
                run_tool({"xdotool", "click", "1"});
                settle(shared, 6);
            };
            // Gives false when the label is not on screen, which lets the caller report the step
            // that failed.
            const auto click_label = [&](const std::string& label) {
                auto w = widget(shared, label);
                if (!w) return false;
                click(*w);
                return true;
            };
            // The signature widget's screen rectangle on the active tab.
            const auto badge_rect = [&]() {
                std::optional<tk::Rect> out;
                on_main(shared, [&](QuorvantApp& a) {
                    const auto* doc = a.tab_document(*a.active);
                    if (!doc || !doc->signatures) return;
                    for (const auto& s : *doc->signatures) {
                        if (!s.rect || !s.page) continue;
                        for (const auto& [p, xf] : a.docs[*a.active].page_xforms) {
                            if (p != *s.page) continue;
                            const auto& u = *s.rect;
                            out = xf.user_rect(doc->info.pages, p,
                                               {static_cast<float>(u[0]), static_cast<float>(u[1]),
                                                static_cast<float>(u[2]), static_cast<float>(u[3])});
                        }
                    }
                });
                return out;
            };
            // Looks for the hover label by its exact text and gives an empty string if none of the
            // three is shown. The pane's own line, "Signature validity is UNKNOWN:", is a
            // different key, so it cannot be taken for the hover label.
            const auto hover_text = [&] {
                std::string t;
                std::lock_guard lock(shared.m);
                for (const char* text : {"Signature is valid", "Signature validity is unknown", "Signature is invalid"}) {
                    if (shared.widgets.count(text)) t = text;
                }
                return t;
            };
            float scale = 1;
            on_main(shared, [&](QuorvantApp&) { scale = shared.ctx->pixels_per_point(); });

            // The Signatures pane of the signed file: the unknown verdict, expanded.
            on_main(shared, [](QuorvantApp& a) { (void)a.execute("sign.panel"); });
            settle(shared, 10);
            // The row's full label is not known beforehand, only its start. It is copied out so
            // that the lock is held for the search alone and not during the click.
            std::string title;
            {
                std::lock_guard lock(shared.m);
                for (const auto& [label, rect] : shared.widgets)
                    if (label.starts_with("Rev. ")) title = label;
            }
            if (title.empty()) return finish("no signature row in the pane");
            click_label(title);
            settle(shared, 10);
            if (!widget(shared, "Signature validity is UNKNOWN:")) return finish("the row shows no unknown verdict");
            screenshot(shared, shots + "/pane-unknown-light.png");
            // The badge, unknown: its colour on the page and its hover label.
            const auto badge = badge_rect();
            if (!badge) return finish("no badge rectangle");
            // Three points are added on each side, so a badge edge that falls just outside the
            // rectangle is still counted: 100 to 150 becomes 97 to 153.
            const tk::Rect around{badge->min - tk::Vec2{3, 3}, badge->max + tk::Vec2{3, 3}};
            // Counted before the pointer goes to the badge, so the hover label is not in this
            // picture. If no picture comes, the counts stay 0 and the expectation on
            // unknown_before fails.
            if (auto shot = grab(shared)) {
                unknown_before = near_colour(*shot, around, scale, {230, 134, 25});
                valid_before = near_colour(*shot, around, scale, {45, 157, 120});
            }
            move(badge->center().x, badge->center().y);
            settle(shared, 20);
            hover_before = hover_text();
            screenshot(shared, shots + "/badge-unknown-light.png");

            // The viewer, its three pages light and dark.
            if (!click_label("Show certificate…")) return finish("no Show certificate…");
            if (!wait_main(shared, [](QuorvantApp& a) { return a.cert_viewer != nullptr; }, 30s))
                return finish("the viewer did not open");
            settle(shared, 10);
            screenshot(shared, shots + "/viewer-opened-light.png");
            for (const char* theme : {"light", "dark"}) {
                on_main(shared, [&](QuorvantApp& a) {
                    // The string_view makes this a comparison of text; two const char pointers
                    // would be compared by address.
                    a.theme = std::string_view(theme) == "dark" ? quorvant_ui::app::Theme::Dark
                                                                : quorvant_ui::app::Theme::Light;
                });
                // Trust has to be the last page: the viewer is still on it when the loops end, and
                // the button clicked next is there.
                for (const char* page : {"Summary", "Details", "Trust"}) {
                    if (!click_label(page)) return finish(std::string("no tab ") + page);
                    settle(shared, 10);
                    screenshot(shared, shots + "/viewer-" + page + "-" + theme + ".png");
                }
            }
            on_main(shared, [](QuorvantApp& a) { a.theme = quorvant_ui::app::Theme::Light; });
            settle(shared, 10);
            if (!click_label("Add to Trusted Certificates")) return finish("no Add to Trusted Certificates");
            settle(shared, 10);
            // The page must show the new state while the viewer is still open, before OK is
            // pressed.
            if (!widget(shared, "This certificate is in your list of trusted certificates."))
                return finish("the Trust page did not follow the list");
            screenshot(shared, shots + "/viewer-Trust-trusted-light.png");
            if (!click_label("OK")) return finish("no OK");
            // Both the viewer's state and the dialog must be gone, so that nothing covers the page
            // when the badge is looked at again.
            if (!wait_main(shared, [](QuorvantApp& a) { return a.cert_viewer == nullptr && !a.dialog; }, 30s))
                return finish("OK did not close the viewer");
            settle(shared, 20);
            screenshot(shared, shots + "/pane-valid-light.png");
            // Reads the verdict from the document's data as well, independent of colours and
            // texts. It stays empty if there are no signatures, and the comparison at the end then
            // fails.
            on_main(shared, [&](QuorvantApp& a) {
                const auto* doc = a.tab_document(*a.active);
                if (doc && doc->signatures && !doc->signatures->empty())
                    status_after = (*doc->signatures)[0].status;
            });
            // The badge's place was measured before the viewer opened and is used again here, so
            // the steps between must not scroll or zoom the page.
            move(badge->center().x + 1, badge->center().y + 1);
            settle(shared, 20);
            hover_after = hover_text();
            if (auto shot = grab(shared)) {
                unknown_after = near_colour(*shot, around, scale, {230, 134, 25});
                valid_after = near_colour(*shot, around, scale, {45, 157, 120});
            }
            screenshot(shared, shots + "/badge-valid-light.png");
            on_main(shared, [](QuorvantApp& a) { a.theme = quorvant_ui::app::Theme::Dark; });
            settle(shared, 20);
            screenshot(shared, shots + "/pane-valid-dark.png");
            // The changed file's tab: invalid, light and dark.
            on_main(shared, [](QuorvantApp& a) { a.active = 0; });
            settle(shared, 20);
            screenshot(shared, shots + "/pane-invalid-dark.png");
            on_main(shared, [](QuorvantApp& a) { a.theme = quorvant_ui::app::Theme::Light; });
            settle(shared, 20);
            screenshot(shared, shots + "/pane-invalid-light.png");
            finish();
        });
        return std::make_unique<Window>(std::move(app), shared);
    });
    // The thread uses locals of this test, so it has to end before an assertion can leave the
    // function.
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_TRUE(failure.empty()) << failure;
    EXPECT_GT(unknown_before, 20);
    EXPECT_EQ(valid_before, 0);
    EXPECT_GT(valid_after, 20);
    // A few pixels near the old colour may remain, but less than a quarter: with 100 before, at
    // most 24 after.
    EXPECT_LT(unknown_after, unknown_before / 4);
    EXPECT_EQ(hover_before, "Signature validity is unknown");
    EXPECT_EQ(hover_after, "Signature is valid");
    // Compares an optional with a value, so a status that was never read counts as a failure.
    EXPECT_EQ(status_after, SignatureStatus::Valid);
}

}  // namespace sign_panel_x11_test
