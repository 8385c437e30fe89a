// The palette, Preferences, About and Keyboard shortcuts in the real program's window under
// Xvfb: Ctrl+K, typing and Return run a command on a corpus copy; a Preferences switch clicked
// where the accessibility tree puts it reaches the settings written at exit. Screenshots of the
// four, light and dark, go to QV_SCREENSHOT_DIR.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace dialog_bodies_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The returned predicate owns its text, so it stays valid for as long as a wait keeps calling it.
// It matches the whole label exactly, not a part of it.
auto is(std::string text) {
    return [text = std::move(text)](const std::string& l) { return l == text; };
}

// Cuts the fraction off to give xdotool whole pixels: 308.6 becomes "308".
std::string str(float v) { return std::to_string(static_cast<int>(v)); }

// Sets the preference inside on_main and settles before returning, so a caller can take its
// screenshot straight away.
void theme(Driver& d, bool dark) {
    d.on_main([dark](auto& app) {
        app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark : quorvant_ui::app::Theme::Light);
    });
    d.settle(8);
}

// Ends in the light theme whatever came before; later steps count on that, such as the wait for
// app.dark after the theme card is clicked.
void both_themes(Driver& d, const std::string& path) {
    theme(d, false);
    d.screenshot(path + "-light.png");
    theme(d, true);
    d.screenshot(path + "-dark.png");
    theme(d, false);
}

}  // namespace

// One program run carries all the steps, and each leaves the window ready for the next: dialogs
// are closed, the light theme is restored and the rotation is saved. The two checks after the run
// read what the program left on disk, so a new step must not rotate the page again and save, or
// turn the reload switch back on.
TEST(DialogBodiesWindow, PaletteRunsACommandAndTheDialogsShow) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("paper.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    // Ctrl+S writes to this path later, so the owner gets read and write access whatever mode the
    // corpus file has.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    quorvant::Launch launch;
    launch.files = {file};
    const std::string settings = home.dir.file("settings");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "dialog-bodies");
    // An ASSERT inside this lambda leaves only the lambda. The checks after the run still execute,
    // so one failed step here can bring further failures there.
    auto run = quorvant_test::run_program(x.display(), launch, settings, [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << d.labels_seen();
        // The palette: Ctrl+K, "rotate", Return rotates the current page.
        d.xdotool({"key", "ctrl+k"});
        // Typing starts only once the palette is open; sent earlier, the letters would go to
        // whatever had the focus.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.palette_open; }, 30s));
        d.settle(4);
        d.xdotool({"type", "--delay", "40", "rotate"});
        // The exact match shows that every typed letter has arrived, so Return does not run a
        // command found for half a word.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.palette_query == "rotate"; }, 30s));
        d.settle(4);
        both_themes(d, shots + "/palette");
        d.xdotool({"key", "Return"});
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.palette_open; }, 30s));
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.has_unsaved_work(*app.active); }, 60s))
            << "the rotation made no change";
        d.xdotool({"key", "ctrl+s"});
        // The save has to finish before the later steps, because qpdf reads this file at the end.
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 90s));
        // Escape keeps the text for the next opening.
        d.xdotool({"key", "ctrl+k"});
        d.settle(4);
        d.xdotool({"type", "--delay", "40", "zoom"});
        d.settle(4);
        d.xdotool({"key", "Escape"});
        // Without this wait, the check after the next Ctrl+K could be met by the palette that is
        // still open from before.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.palette_open; }, 30s));
        d.xdotool({"key", "ctrl+k"});
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.palette_open && app.palette_query == "zoom"; }, 30s));
        d.xdotool({"key", "Escape"});
        d.settle(4);

        // Preferences: the reload switch, clicked where the tree has it.
        d.on_main([](auto& app) { (void)app.execute("app.preferences"); });
        const auto reload = d.wait_label(qt::Role::CheckBox,
                                         is("Reload documents when their files change on disk"), 60s);
        ASSERT_TRUE(reload) << d.labels_seen();
        d.settle(6);
        both_themes(d, shots + "/preferences");
        // Looked up again after the theme changes, so the click uses the bounds of the current
        // layout.
        const auto node = d.wait_label(qt::Role::CheckBox,
                                       is("Reload documents when their files change on disk"), 10s);
        ASSERT_TRUE(node);
        // Eight units in from the left edge rather than the centre, so the target does not depend
        // on how wide the node is.
        d.xdotool({"mousemove", "--window", d.window(), str(node->bounds.min.x + 8),
                   str(node->bounds.center().y)});
        d.settle(2);
        d.xdotool({"click", "1"});
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.reload_changed_files; }, 30s));
        // The dark theme card switches the window to the dark tokens.
        auto click_at = [&](qt::Vec2 at) {
            // The click names no position and lands wherever the pointer is, so the move has to
            // come first and settle.
            d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
            d.settle(2);
            d.xdotool({"click", "1"});
            d.settle(4);
        };
        const auto dark_card = d.wait_label(qt::Role::Button, is("Dark theme"), 30s);
        ASSERT_TRUE(dark_card) << d.labels_seen();
        click_at(dark_card->bounds.center());
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.dark; }, 30s)) << "the window stayed light";
        d.settle(8);
        d.screenshot(shots + "/preferences-chosen-dark.png");
        theme(d, false);
        // page_ink averages pixels of the window's screenshot, so a dialog left open over the page
        // would be counted in.
        d.on_main([](auto& app) { app.dialog.reset(); });

        // Reading colours: "White on black" as the reading-colour rows apply it; the open page
        // is drawn again light on dark.
        auto page_ink = [&](const std::string& png) {
            // Mean brightness, 0 to 255, of the part of page 0 between two page points, taken from
            // every seventh pixel in both directions. The result is -1, outside that range, when
            // nothing could be sampled.
            std::optional<qt::Vec2> a, b;
            d.on_main([&](auto& app) {
                a = quorvant_test::page_to_window(app, 0, 100, 100);
                b = quorvant_test::page_to_window(app, 0, 500, 700);
            });
            const auto shot = d.screenshot(png);
            double sum = 0, n = 0;
            if (a && b && shot && shot->rgba) {
                const int x0 = static_cast<int>(std::min(a->x, b->x)), x1 = static_cast<int>(std::max(a->x, b->x));
                const int y0 = static_cast<int>(std::min(a->y, b->y)), y1 = static_cast<int>(std::max(a->y, b->y));
                for (int py = y0; py < y1; py += 7)
                    for (int px = x0; px < x1; px += 7) {
                        // Samples outside the screenshot are skipped and not counted, so a page
                        // partly out of view is averaged over what shows.
                        if (px < 0 || py < 0 || px >= shot->width || py >= shot->height) continue;
                        // Four bytes a pixel, row by row: in a shot 1000 wide, pixel (3, 2) starts
                        // at (2 * 1000 + 3) * 4 = 8012. The fourth byte is left out of the mean.
                        const auto* p = &(*shot->rgba)[(static_cast<std::size_t>(py) * static_cast<std::size_t>(shot->width) + static_cast<std::size_t>(px)) * 4];
                        sum += (p[0] + p[1] + p[2]) / 3.0;
                        ++n;
                    }
            }
            return n > 0 ? sum / n : -1.0;
        };
        const double before = page_ink(shots + "/reading-off.png");
        d.on_main([](auto& app) {
            app.reading_colors = quorvant_render::reading::ReadingParams{{255, 255, 255}, {0, 0, 0}, false, true};
            app.apply_reading_colors();
        });
        d.settle(30);
        // No app state is polled for the redrawn page, so a fixed pause gives it time before the
        // second measurement.
        std::this_thread::sleep_for(2s);
        d.settle(10);
        const double after = page_ink(shots + "/reading-white-on-black.png");
        // The bounds leave room for the page's text and figures, which pull the mean away from
        // pure white or pure black.
        EXPECT_GT(before, 180) << "black on white before";
        EXPECT_LT(after, 90) << "white on black after";
        d.on_main([](auto& app) {
            app.reading_colors.reset();
            app.apply_reading_colors();
        });
        d.settle(6);

        d.on_main([](auto& app) { (void)app.execute("help.about"); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Kestrelon PDF"), 60s)) << d.labels_seen();
        d.settle(6);
        both_themes(d, shots + "/about");
        // The other two tabs keep the dialog, its tabs and Close inside the window.
        for (const std::uint8_t tab : {std::uint8_t{1}, std::uint8_t{2}}) {
            d.on_main([tab](auto& app) {
                // The tab is chosen through the context's temporary memory instead of a click; the
                // repaint request gets it drawn for the wait below.
                app.ctx->memory().insert_temp(qt::Id::root().with("about_tab"), tab);
                app.ctx->request_repaint();
            });
            // Each tab is recognised by a text of its own, so the bounds below are not read from
            // the previous tab.
            ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                     is(tab == 1 ? "0 contributors \u00B7 0 commits" : "% of all commits"),
                                     60s))
                << d.labels_seen();
            d.settle(6);
            for (const auto& n : d.tree()) {
                if (n.role == qt::Role::Button && (n.label == "Close" || n.label == "Models")) {
                    EXPECT_LE(n.bounds.max.y, 920.0f) << n.label;
                }
            }
            both_themes(d, shots + (tab == 1 ? "/about-contributors" : "/about-models"));
        }
        d.on_main([](auto& app) {
            app.ctx->memory().insert_temp(qt::Id::root().with("about_tab"), std::uint8_t{0});
            app.dialog.reset();
        });

        d.on_main([](auto& app) { (void)app.execute("help.shortcuts"); });
        ASSERT_TRUE(d.wait_label(qt::Role::Label, is("Keyboard shortcuts"), 60s)) << d.labels_seen();
        d.settle(6);
        both_themes(d, shots + "/shortcuts");
        d.on_main([](auto& app) { app.dialog.reset(); });
        d.settle(4);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    // The rotation is in the saved file.
    const auto json = run_tool({"qpdf", "--json", "--json-key=qpdf", file});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    // One run of the command gives a quarter turn, 90. The search covers the JSON of the whole
    // file, not one page's object.
    EXPECT_NE(json.out.find("\"/Rotate\": 90"), std::string::npos) << json.out.substr(0, 2000);
    // The switch is off in what the window stored at exit.
    const auto stored = qt::Store(settings).get("quorvant");
    ASSERT_TRUE(stored);
    // A plain text search: it relies on the settings being stored as compact JSON, with no space
    // after the colon.
    EXPECT_NE(stored->find("\"reload_changed_files\":false"), std::string::npos) << *stored;
}

}  // namespace dialog_bodies_window_test
