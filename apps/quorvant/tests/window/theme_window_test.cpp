// The window's look under Xvfb: the light and dark themes paint the tokens' colours, an Arabic
// interface mirrors the tab strip and English puts it back, and a fixed interface scale of
// 200 % doubles what a button measures on screen.

#include "quorvant/command_line.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/theme/theme.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace theme_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace i18n = quorvant_ui::i18n;
namespace theme = quorvant_ui::theme;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// Paints, mirrors and scales the real program window and measures the result, either as colours in
// a screenshot or as bounds in the accessibility tree. Each test starts its own X server and
// settings home, then hands run_program a callback that does the work through a Driver. Inside it
// the order matters: change the app with on_main, let frames pass with settle, and only then read
// the tree or take a picture. The small helpers turn a screenshot into Px values that can be
// compared with the theme's tokens.
struct Px {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Px&, const Px&) = default;
};

std::ostream& operator<<(std::ostream& os, const Px& p) {
    return os << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

// The coordinates are cut to whole pixels and must lie inside the image. Rows follow each other
// without padding at four bytes a pixel: in an image 1000 wide, (700, 10) is pixel 10700 and
// starts at byte 42800. The fourth byte is left out of the result.
Px at(const qt::Screenshot& s, float x, float y) {
    const int xi = static_cast<int>(x), yi = static_cast<int>(y);
    const std::uint8_t* p =
        s.rgba->data() + (static_cast<std::size_t>(yi) * static_cast<std::size_t>(s.width) +
                          static_cast<std::size_t>(xi)) * 4;
    return {p[0], p[1], p[2]};
}

Px of(theme::Rgba c) { return {c.r, c.g, c.b}; }

// The largest difference of a single channel, not the sum: (10, 20, 30) and (13, 20, 24) are 6
// apart.
int distance(const Px& a, const Px& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The pixel inside `r` farthest from `background`: where a glyph covers a whole pixel.
Px inkiest(const qt::Screenshot& s, qt::Rect r, Px background) {
    // Starting from the background means that an empty rectangle, or one without ink, gives the
    // background back.
    Px best = background;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const Px p = at(s, static_cast<float>(x), static_cast<float>(y));
            // The comparison is strict, so among equally distant pixels the first one in row order
            // stays.
            if (distance(p, background) > distance(best, background)) best = p;
        }
    }
    return best;
}

// One blank page is enough, as the tests only need a tab that carries the file's name.
std::string tiny_pdf() {
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// The label must match in full, and the wait lasts up to 60 seconds, so callers also use this to
// wait for a change to show.
std::optional<qt::AccessNode> node(Driver& d, qt::Role role, std::string_view label) {
    return d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
}

TEST(ThemeWindow, LightAndDarkPaintTheTokens) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("theme"), "theme");
    std::filesystem::create_directories(shots);
    auto run = quorvant_test::run_program(x.display(), {}, home.dir.file("settings"), [&](Driver& d) {
        // Looked up once, so the same bounds serve both themes. They are used directly as
        // screenshot pixels, which holds while one point is one pixel.
        const auto title = node(d, qt::Role::MenuItem, "File");
        ASSERT_TRUE(title) << d.labels_seen();
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(dark ? "dark" : "light");
            ASSERT_TRUE(d.on_main([&](auto& app) {
                app.set_theme_preference(dark ? quorvant_ui::app::Theme::Dark
                                              : quorvant_ui::app::Theme::Light);
            }));
            // Without these frames the picture could still show the previous theme.
            d.settle(6);
            const auto shot = d.screenshot(shots + (dark ? "/dark.png" : "/light.png"));
            ASSERT_TRUE(shot);
            const theme::Tokens t = dark ? theme::Tokens::dark_theme() : theme::Tokens::light();
            // The tab strip's background (the window's), the central panel, the mode bar between its
            // mode tabs and the search pill.
            EXPECT_EQ(at(*shot, 700, 10), of(t.app_bg));
            EXPECT_EQ(at(*shot, 300, 600), of(t.panel));
            EXPECT_EQ(at(*shot, 900, 60), of(t.panel));
            // The menu title's ink is the text colour where a stem covers whole pixels.
            EXPECT_LE(distance(inkiest(*shot, title->bounds, of(t.panel)), of(t.text)), 6)
                << inkiest(*shot, title->bounds, of(t.panel));
        }
    });
    // A failed ASSERT inside the callback only leaves the callback, so these checks run in that
    // case too.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(ThemeWindow, ArabicMirrorsTheTabStripAndEnglishRestoresIt) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("rtl"), "rtl");
    std::filesystem::create_directories(shots);
    quorvant_testkit::write_file(home.dir.file("first.pdf"), tiny_pdf());
    quorvant_testkit::write_file(home.dir.file("second.pdf"), tiny_pdf());
    i18n::Catalog arabic;
    // Only this title is translated. The tabs are labelled with file names, so the same lookup
    // finds them in both languages.
    arabic.plain_entries = {{"File", "ملف"}};
    // Declared before the run so that it stays in force until the program has ended.
    i18n::testing::ScopedCatalog catalog(*i18n::lang_of_pref("ar"), arabic);
    quorvant::Launch launch;
    launch.files = {home.dir.file("first.pdf"), home.dir.file("second.pdf")};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        const auto tabs = [&] {
            auto a = node(d, qt::Role::Tab, "first.pdf");
            auto b = node(d, qt::Role::Tab, "second.pdf");
            // A tab that was not found becomes an empty rectangle, whose width of 0 fails the
            // first width checks.
            return std::pair{a ? a->bounds : qt::Rect{}, b ? b->bounds : qt::Rect{}};
        };
        auto [a, b] = tabs();
        ASSERT_GT(a.width(), 0) << d.labels_seen();
        ASSERT_GT(b.width(), 0);
        EXPECT_LT(a.max.x, b.min.x) << "left to right: the first tab first";
        EXPECT_LT(a.min.x, 60) << "after Home";
        ASSERT_TRUE(d.screenshot(shots + "/english.png"));

        ASSERT_TRUE(d.on_main([](auto& app) { app.language = "ar"; }));
        // The bar adds the access letter to a title in another script: "ملف(F)".
        ASSERT_TRUE(d.wait_label(qt::Role::MenuItem,
                                 [](const std::string& l) { return l.rfind("ملف", 0) == 0; }, 60s))
            << d.labels_seen();
        d.settle(4);
        std::tie(a, b) = tabs();
        EXPECT_GT(a.min.x, b.max.x) << "right to left: the first tab at the right";
        EXPECT_GT(a.max.x, 1390) << "before Home, at the right";
        const auto mirrored = d.screenshot(shots + "/arabic.png");
        ASSERT_TRUE(mirrored);

        ASSERT_TRUE(d.on_main([](auto& app) { app.language = "en"; }));
        // The Arabic title starts with other letters, so finding this one shows that the language
        // has switched back.
        ASSERT_TRUE(node(d, qt::Role::MenuItem, "File"));
        d.settle(4);
        std::tie(a, b) = tabs();
        EXPECT_LT(a.max.x, b.min.x);
        EXPECT_LT(a.min.x, 60) << "after Home";
        ASSERT_TRUE(d.screenshot(shots + "/english-again.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(ThemeWindow, AFixedScaleOfTwoHundredPercentDoublesAButton) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("scale"), "scale");
    std::filesystem::create_directories(shots);
    quorvant_testkit::write_file(home.dir.file("first.pdf"), tiny_pdf());
    quorvant::Launch launch;
    launch.files = {home.dir.file("first.pdf")};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // What the tab's button measures in window pixels: its points times the pixels a point
        // takes now.
        const auto pixels = [&] {
            const auto n = node(d, qt::Role::Tab, "first.pdf");
            float ppp = 0;
            // If this call does not run, ppp stays 0 and the measured size is zero, which the
            // first check on the width rejects.
            d.on_main([&](auto& app) { ppp = app.ctx->pixels_per_point(); });
            return n ? qt::Vec2{n->bounds.width() * ppp, n->bounds.height() * ppp} : qt::Vec2{};
        };
        // The baseline for the doubling: a factor of two is right only if the window starts at one
        // pixel per point.
        const qt::Vec2 before = pixels();
        ASSERT_GT(before.x, 0) << d.labels_seen();
        ASSERT_TRUE(d.screenshot(shots + "/100.png"));
        // The option's result is dropped because a refused value shows up below as an unchanged
        // size.
        ASSERT_TRUE(d.on_main([](auto& app) { (void)app.set_option("ui-scale", "200%"); }));
        d.settle(6);
        const qt::Vec2 after = pixels();
        // One pixel of slack either way: a button 84.3 pixels wide may measure from 167.6 to 169.6
        // afterwards.
        EXPECT_NEAR(after.x, 2 * before.x, 1.0f);
        EXPECT_NEAR(after.y, 2 * before.y, 1.0f);
        ASSERT_TRUE(d.screenshot(shots + "/200.png"));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace

}  // namespace theme_window_test
