// The home screen in the real window under Xvfb: two pinned folders of corpus files and three
// recent entries, in light and dark; a recent row opens its file in a tab; the hovered row's
// remove button drops its entry; "Pin a folder…" with a preset answer pins a third folder
// whose files show after one scan, and "Unpin" removes it; "Show 4 more" expands a folder; and
// the "Organize pages" tile shows the page grid of the document opened next.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace home_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_test::Driver;
using namespace std::chrono_literals;

std::string str(float v) { return std::to_string(static_cast<int>(v)); }

std::optional<qt::AccessNode> node(Driver& d, qt::Role role, const std::string& label,
                                   std::chrono::seconds limit = 60s) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, limit);
}

bool gone(Driver& d, qt::Role role, const std::string& label) {
    return Driver::wait(
        [&] {
            for (const auto& n : d.tree()) {
                if (n.role == role && n.label == label) return false;
            }
            return true;
        },
        30s);
}

void hover(Driver& d, qt::Vec2 at) {
    d.xdotool({"mousemove", "--window", d.window(), str(at.x), str(at.y)});
    d.settle(3);
}

void click(Driver& d, qt::Vec2 at) {
    hover(d, at);
    d.xdotool({"click", "1"});
    d.settle(3);
}

// `count` copies of a corpus file named `stem`-01.pdf, … in a new folder, -01 the newest.
std::string folder_of(const std::string& dir, const std::string& stem, int count,
                      const std::string& source) {
    fs::create_directories(dir);
    const auto now = fs::file_time_type::clock::now();
    for (int i = 1; i <= count; ++i) {
        const std::string n = (i < 10 ? "-0" : "-") + std::to_string(i);
        const std::string path = dir + "/" + stem + n + ".pdf";
        fs::copy_file(quorvant_testkit::corpus_dir() / source, path);
        fs::last_write_time(path, now - std::chrono::minutes(i));
    }
    return dir;
}

TEST(HomeWindow, PinnedFoldersRecentFilesAndTiles) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x("1920x1500x24");
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "home");
    fs::create_directories(shots);
    const std::string scans = folder_of(home.dir.file("Scans"), "scan", 12, "pdfjs/Test-plusminus.pdf");
    const std::string invoices =
        folder_of(home.dir.file("Documents/Invoices"), "invoice", 3, "pdfjs/autoprint.pdf");
    const std::string third = folder_of(home.dir.file("Third"), "third", 2, "pdfjs/bug1146106.pdf");
    const std::string recent = folder_of(home.dir.file("Recent"), "report", 3, "pdfjs/Type3WordSpacing.pdf");

    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(node(d, qt::Role::Button, "Organize pages")) << d.labels_seen();
        // Tall enough for the whole page.
        EXPECT_EQ(d.xdotool({"windowsize", d.window(), "1440", "1400"}), 0);
        ASSERT_TRUE(d.on_main([&](auto& app) {
            app.set_theme_preference(quorvant_ui::app::Theme::Light);
            // The page alone, as wide as the window: with the Tools pane beside it the recent
            // rows move below the screen's 1,200 pixels, where the pointer cannot follow.
            app.left_panel_open = false;
            for (int i = 1; i <= 3; ++i) {
                const std::string path = recent + "/report-0" + std::to_string(i) + ".pdf";
                app.recent.push_back({"report-0" + std::to_string(i) + ".pdf", path, 1,
                                      fs::file_size(path)});
            }
            app.pin_folder(scans);
            app.pin_folder(invoices);
        }));
        ASSERT_TRUE(node(d, qt::Role::Button, "scan-08.pdf")) << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Button, "invoice-03.pdf"));
        EXPECT_FALSE(d.tree().empty());
        d.settle(8);
        ASSERT_TRUE(d.screenshot(shots + "/home-light.png"));
        ASSERT_TRUE(d.on_main([](auto& app) { app.set_theme_preference(quorvant_ui::app::Theme::Dark); }));
        d.settle(8);
        ASSERT_TRUE(d.screenshot(shots + "/home-dark.png"));

        // The remove button shows on the hovered row only, and drops its entry.
        const auto second = node(d, qt::Role::Button, "report-02.pdf");
        ASSERT_TRUE(second);
        EXPECT_TRUE(gone(d, qt::Role::Button, "Remove report-02.pdf from Recent"));
        hover(d, second->bounds.center());
        const auto remove = node(d, qt::Role::Button, "Remove report-02.pdf from Recent", 30s);
        ASSERT_TRUE(remove) << d.labels_seen();
        d.screenshot(shots + "/recent-hover.png");
        click(d, remove->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.recent.size() == 2; }, 30s));
        EXPECT_TRUE(d.on_main([](auto& app) {
            EXPECT_EQ(app.recent[0].name, "report-01.pdf");
            EXPECT_EQ(app.recent[1].name, "report-03.pdf");
        }));

        // A recent row opens its file in a tab.
        const auto first = node(d, qt::Role::Button, "report-01.pdf");
        ASSERT_TRUE(first);
        click(d, first->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.docs.size() == 1 && app.active; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(node(d, qt::Role::Tab, "report-01.pdf"));

        // Back home: "Pin a folder…" takes the picker's preset answer, and its files show
        // after one scan; "Unpin" takes it away again.
        const auto house = node(d, qt::Role::Button, "Home");
        ASSERT_TRUE(house);
        click(d, house->bounds.center());
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.active; }, 30s));
        ASSERT_TRUE(d.on_main([&](auto& app) { app.pickers.preset = std::vector<std::string>{third}; }));
        const auto pin = node(d, qt::Role::Button, "Pin a folder\u2026");
        ASSERT_TRUE(pin);
        click(d, pin->bounds.center());
        ASSERT_TRUE(node(d, qt::Role::Button, "third-02.pdf", 30s)) << d.labels_seen();
        EXPECT_TRUE(d.on_main([&](auto& app) {
            EXPECT_EQ(app.pinned_folders.size(), 3u);
            app.pickers.preset.reset();
        }));
        const auto unpin = node(d, qt::Role::Button, "Unpin Third");
        ASSERT_TRUE(unpin);
        click(d, unpin->bounds.center());
        ASSERT_TRUE(gone(d, qt::Role::Button, "third-02.pdf"));
        EXPECT_TRUE(d.wait_main([](auto& app) { return app.pinned_folders.size() == 2; }, 30s));

        // "Show 4 more" lists the folder's twelve files.
        EXPECT_TRUE(gone(d, qt::Role::Button, "scan-12.pdf"));
        const auto more = node(d, qt::Role::Link, "Show 4 more");
        ASSERT_TRUE(more) << d.labels_seen();
        click(d, more->bounds.center());
        ASSERT_TRUE(node(d, qt::Role::Link, "Show less", 30s));
        EXPECT_TRUE(node(d, qt::Role::Button, "scan-12.pdf", 30s));
        d.screenshot(shots + "/expanded.png");

        // "Organize pages" picks the tool; the document opened next shows its page grid.
        const auto organize = node(d, qt::Role::Button, "Organize pages");
        ASSERT_TRUE(organize);
        click(d, organize->bounds.center());
        const auto other = node(d, qt::Role::Button, "invoice-01.pdf");
        ASSERT_TRUE(other);
        click(d, other->bounds.center());
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return app.docs.size() == 2 && app.active && *app.active < app.docs.size() &&
                       app.docs[*app.active].organize;
            },
            90s))
            << d.labels_seen();
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace home_window_test
