// The page context menu in the real program's window under Xvfb: a right click on a picture
// opens the menu, its "Copy Image" (found through the accessibility tree) puts the picture on
// the clipboard as a PNG that another program reads back (xclip) with pdfimages' pixels. The
// page's pictures are served by the image tests' stand-in libraries until the real ones land.

#include "quorvant_edit/testing/images.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "image_fakes.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace page_menu_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Both the pdfimages file and the clipboard bytes go through this function, so the two pictures
// are compared in the same pixel layout. Bytes the codec rejects give nullopt, which the clipboard
// poll below treats as not ready yet.
std::optional<quorvant_engine::codec::Rgba> decode(const std::string& bytes) {
    auto r = quorvant_engine::codec::decode(std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
                                            quorvant_engine::codec::kCopyLimit);
    if (!r) return std::nullopt;
    return std::move(*r);
}

}  // namespace

TEST(PageMenuWindow, ARightClickOnAPictureOffersCopyImageWhichPutsItsPixelsOnTheClipboard) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "xclip", "pdfimages");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    // Set before the program starts, so cached files from the user's own directory play no part in
    // the run.
    quorvant_test::EnvVar cache("XDG_CACHE_HOME", dir.file("cache").c_str());
    const auto& row = images_test::kCorpusImages[0];
    const std::string file = (quorvant_testkit::corpus_dir() / row.file).string();
    // With the range limited to page 1, pdfimages numbers its output from 000, so peer-000.png is
    // the first picture on that page. The corpus row has to describe that same picture.
    auto peer_run = run_tool({"pdfimages", "-f", "1", "-l", "1", "-png", file, dir.file("peer")});
    ASSERT_EQ(peer_run.exit_code, 0) << peer_run.err;
    const auto peer = decode(quorvant_testkit::read_file(dir.file("peer-000.png")));
    ASSERT_TRUE(peer);

    auto pages = std::make_shared<images_test::PageList>();
    // The list holds one picture, placed at the same box the click position is computed from, so
    // the right click lands on it.
    pages->images = {quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false)};
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "page_menu");
    auto run = quorvant_test::run_program(
        x.display(), launch, dir.file("settings"),
        [&](Driver& d) {
            ASSERT_TRUE(d.page_with_text_focused(0, 120s))
                << "the page never showed with its text, or the window was not found";
            // The picture's centre, from the page's top-left corner in points.
            const double cx = (row.box[0] + row.box[2]) / 2;
            // User space counts y upwards from the bottom, while page_to_window takes the distance
            // from the top of a page 792 points high. A box from y 100 to 300 has its middle at
            // 200, which is 592 from the top.
            const double cy = 792 - (row.box[1] + row.box[3]) / 2;
            std::optional<qt::Vec2> at;
            d.on_main([&](auto& app) { at = quorvant_test::page_to_window(app, 0, cx, cy); });
            ASSERT_TRUE(at);
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(at->x)),
                       std::to_string(static_cast<int>(at->y))});
            d.settle(2);
            d.xdotool({"click", "3"});
            // The entry is kept because its bounds are the target of the second click, so the menu
            // has to stay open and in place until then.
            auto entry = d.wait_label(qt::Role::MenuItem,
                                      [](const std::string& l) { return l == "Copy Image"; }, 60s);
            ASSERT_TRUE(entry) << "no \"Copy Image\" in the menu; seen: " << d.labels_seen();
            d.settle(2);
            d.screenshot(shots + "/menu.png");
            // The general menu's entries are there, in order, after the menu bar's.
            std::vector<std::string> items;
            for (const auto& n : d.tree())
                if (n.role == qt::Role::MenuItem) items.push_back(n.label);
            // The tree also lists the menu bar's items, so everything before the first label that
            // is exactly "Copy" is dropped. What remains is compared to its end, and an extra
            // trailing entry fails too. Without a "Copy" the list becomes empty and the comparison
            // reports that.
            const auto from = std::find(items.begin(), items.end(), "Copy");
            items.erase(items.begin(), from);
            EXPECT_EQ(items, (std::vector<std::string>{"Copy", "Copy Image",
                                                       "Copy Image in Original Format",
                                                       "Add a sticky note here", "Comments panel"}));

            const qt::Vec2 c = entry->bounds.center();
            d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(c.x)),
                       std::to_string(static_cast<int>(c.y))});
            d.settle(2);
            d.xdotool({"click", "1"});
            // The message carries the size from the corpus row, so a copy made at another size,
            // such as the size drawn on screen, does not match.
            const std::string toast = "The image has been copied (" + std::to_string(row.width) +
                                      " \u00d7 " + std::to_string(row.height) + " pixels)";
            EXPECT_TRUE(d.wait_label_ever([&](const std::string& l) { return l == toast; }, 90s))
                << "seen: " << d.labels_seen();
            // The menu closed with the choice.
            EXPECT_FALSE(d.wait_label(qt::Role::MenuItem,
                                      [](const std::string& l) { return l == "Copy Image"; }, 1s));

            std::optional<quorvant_engine::codec::Rgba> ours;
            // Under X11 the program that owns the clipboard hands out its contents on request, so
            // xclip has to ask while the window is still running, inside this callback. The poll
            // repeats until a reply decodes, since the image may not be offered yet on the first
            // tries.
            Driver::wait(
                [&] {
                    auto r = run_tool({"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
                    if (r.exit_code == 0 && !r.out.empty()) ours = decode(r.out);
                    return ours.has_value();
                },
                60s);
            ASSERT_TRUE(ours) << "no image/png on the clipboard";
            // Equal width and height must be established before the loop, which indexes the peer's
            // pixels by the length of ours.
            ASSERT_EQ(ours->width, peer->width);
            ASSERT_EQ(ours->height, peer->height);
            std::size_t off = 0;
            // The comparison goes byte by byte, channel by channel, and allows a difference of 2:
            // 100 against 102 passes, 100 against 103 is counted.
            for (std::size_t i = 0; i < ours->pixels.size(); ++i)
                if (std::abs(int(ours->pixels[i]) - int(peer->pixels[i])) > 2) ++off;
            EXPECT_EQ(off, 0u);
        },
        [&](quorvant_ui::app::QuorvantApp& app) {
            // The steps above depend on this session: its services are built on `pages`, so the
            // picture behind "Copy Image" is the one listed there.
            app.session = quorvant_engine::Session(images_test::image_services(pages));
        });
    // Checked separately because a program that never started might leave the driver's steps, and
    // all their checks, without a run.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace page_menu_window_test
