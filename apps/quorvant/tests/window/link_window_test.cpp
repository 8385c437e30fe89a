// The link tool in the real program's window under Xvfb, driven with xdotool: a drag on a page
// opens "Create Link"; the address typed into its field and "OK" add the link, which the
// select tool then follows (through the consent prompt for web addresses). "Open link" in that
// prompt with an opener that fails says so, and the opener got the address as one argument.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace link_window_test {

namespace {

namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using namespace std::chrono_literals;

// Maps a point on a page to window coordinates; x and y are in points from the page's top left, y
// growing downwards. The mapping reads the app's state, so it runs through on_main, and p stays
// empty when the page has no place in the window yet. Callers must check it before use.
std::optional<qt::Vec2> at(Driver& d, std::uint64_t page, double x, double y) {
    std::optional<qt::Vec2> p;
    d.on_main([&](auto& app) { p = quorvant_test::page_to_window(app, page, x, y); });
    return p;
}

// xdotool takes whole window-relative pixels, so the fraction is cut off: 241.9 becomes 241. That
// lost part is one reason the rectangle checks below allow a margin of 2.
void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(p.x)),
               std::to_string(static_cast<int>(p.y))});
    d.settle(2);
}

// Aims at the centre of the bounds the node had when it was looked up. If the widget has moved
// since, the click misses, so look the node up again after anything that shifts the layout.
void click_node(Driver& d, const qt::AccessNode& n) {
    move(d, n.bounds.center());
    d.xdotool({"click", "1"});
    d.settle(2);
}

// Gives 0 for no active tab, for a document the session doesn't hold and for links that can't be
// read, so a 0 alone doesn't prove an empty page. It touches app state and must run inside on_main
// or wait_main.
std::size_t link_count(quorvant_ui::app::QuorvantApp& app) {
    if (!app.active) return 0;
    auto doc = app.session.find(app.docs[*app.active].doc);
    if (!doc) return 0;
    auto links = (*doc)->links(app.session.services());
    return links ? links->size() : 0;
}

}  // namespace

TEST(LinkWindow, ADragOpensCreateLinkWhoseOkAddsALinkTheSelectToolFollows) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "link");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        // The page has to be in place first, because at() can only map points of a page the window
        // shows.
        ASSERT_TRUE(d.page_with_text_focused(0, 120s))
            << "the page never showed with its text, or the window was not found";
        std::size_t before = 0;
        // The baseline is taken in the same main-thread step that starts the tool, before a drag
        // can add anything. The later check is relative to it, so links the file already has don't
        // matter.
        d.on_main([&](auto& app) {
            before = link_count(app);
            (void)app.execute("edit.link");
        });
        // A drag begun before the switch has taken effect would go to the previous tool.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.tool.kind == quorvant_ui::state::ActiveTool::Kind::Link; },
            30s));

        // A 200 × 40-point drag from its lower right to its upper left.
        auto from = at(d, 0, 300, 140);
        auto to = at(d, 0, 100, 100);
        ASSERT_TRUE(from && to);
        move(d, *from);
        d.xdotool({"mousedown", "1"});
        d.settle(2);
        // The button stays down while the pointer moves in six steps, so the program sees a drag
        // and not a jump. Step 3 has t = 0.5, halfway at page point (200, 120); step 6 has t = 1
        // and ends on the target corner.
        for (int i = 1; i <= 6; ++i) {
            const float t = static_cast<float>(i) / 6.0f;
            move(d, {from->x + (to->x - from->x) * t, from->y + (to->y - from->y) * t});
        }
        d.xdotool({"mouseup", "1"});
        auto title = d.wait_label(qt::Role::Label, [](const std::string& l) { return l == "Create Link"; },
                                  60s);
        ASSERT_TRUE(title) << "no \"Create Link\"; seen: " << d.labels_seen();
        d.settle(4);
        d.screenshot(shots + "/create_link.png");
        std::optional<std::array<double, 4>> rect;
        // The draft is copied out on the main thread. Without a draft rect stays empty, and the
        // assertion after it stops the script before the corners are indexed.
        d.on_main([&](auto& app) {
            if (app.link_draft) rect = app.link_draft->rect;
        });
        ASSERT_TRUE(rect);
        // The page is 792 points high; the drag's corners in user space, a pixel or so apart.
        EXPECT_NEAR((*rect)[0], 100, 2);
        // User space counts y upwards, so the drag's lower edge at 140 becomes 792 - 140 = 652 and
        // its upper edge at 100 becomes 692. The smaller x and y come first although the drag
        // began at the right.
        EXPECT_NEAR((*rect)[1], 792 - 140, 2);
        EXPECT_NEAR((*rect)[2], 300, 2);
        EXPECT_NEAR((*rect)[3], 792 - 100, 2);

        // OK waits for an address.
        auto ok = d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "OK"; }, 10s);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(ok->disabled);
        auto field = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Link URL"; },
                                  10s);
        ASSERT_TRUE(field) << d.labels_seen();
        click_node(d, *field);
        // Selects whatever the field already holds, so the typed address replaces it instead of
        // joining it.
        d.xdotool({"key", "ctrl+a"});
        d.xdotool({"type", "--delay", "20", "https://example.org/link"});
        // A search by label alone would return the button while it is still disabled; this one
        // also tests the state, and so waits until the typed address has been accepted.
        auto enabled = d.wait_node(
            [](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                for (const auto& n : nodes)
                    if (n.role == qt::Role::Button && n.label == "OK" && !n.disabled) return &n;
                return nullptr;
            },
            30s);
        ASSERT_TRUE(enabled) << "OK stayed disabled; seen: " << d.labels_seen();
        d.screenshot(shots + "/typed.png");
        click_node(d, *enabled);
        // Both conditions are needed: the dialog must have closed, and exactly one link must have
        // been added.
        ASSERT_TRUE(d.wait_main([&](auto& app) { return !app.dialog && link_count(app) == before + 1; },
                                60s))
            << "the link was not added";

        // The select tool follows it: a web address asks first.
        d.on_main([](auto& app) { app.tool = quorvant_ui::state::ActiveTool{}; });
        d.settle(4);
        // The middle of the dragged rectangle: (100 + 300) / 2 = 200 and (100 + 140) / 2 = 120.
        auto middle = at(d, 0, 200, 120);
        ASSERT_TRUE(middle);
        move(d, *middle);
        d.xdotool({"click", "1"});
        EXPECT_TRUE(d.wait_main(
            [](auto& app) {
                return app.address_prompt && app.address_prompt->address == "https://example.org/link";
            },
            60s))
            << "the click did not follow the link";
        d.settle(4);
        d.screenshot(shots + "/follow.png");
    });
    // A failed ASSERT inside the script leaves only the lambda, so the code here still runs and
    // checks the program's own outcome.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

TEST(LinkWindow, OpenLinkWithAFailingOpenerSaysSo) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    if (!std::filesystem::exists("/bin/sh")) GTEST_SKIP() << "/bin/sh missing";
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    // A stand-in xdg-open first on the search path: it notes its arguments, one a line, and
    // fails as xdg-open does when no program takes the address.
    const std::string bin = dir.file("bin");
    std::filesystem::create_directories(bin);
    const std::string log = dir.file("opener-args.txt");
    const std::string opener = bin + "/xdg-open";
    // The script writes each argument on its own line, which makes the number of arguments visible
    // in the log. The log's path is in single quotes so that the shell takes it as one word.
    quorvant_testkit::write_file(opener, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                             log + "'\nexit 4\n");
    ::chmod(opener.c_str(), 0700);
    const char* path = std::getenv("PATH");
    // Must be set before the program starts, and search must stay in scope for the whole run. The
    // existing path is kept behind bin because the script and the program may need other tools
    // from it.
    quorvant_test::EnvVar search("PATH", (bin + ":" + (path ? path : "/usr/bin:/bin")).c_str());
    // The space and the semicolon are the point: a shell given this address unquoted would split
    // it at the space and end the command at the semicolon.
    const std::string address = "https://example.org/a b;c";
    quorvant::Launch launch;
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "link_opener");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        // The launch names no file; the request is made directly on the app, so this prompt needs
        // no link in a page.
        ASSERT_TRUE(d.on_main([&](auto& app) {
            app.request_document_url(address, quorvant_ui::app::UrlRequester::Link);
        }));
        const auto is_open = [](const std::string& l) { return l == "Open link"; };
        ASSERT_TRUE(d.wait_label(qt::Role::Button, is_open, 60s)) << d.labels_seen();
        // The prompt settles into its place first.
        d.settle(8);
        d.screenshot(shots + "/prompt.png");
        // Looked up a second time because the bounds from the first lookup may date from before
        // the prompt settled.
        auto open = d.wait_label(qt::Role::Button, is_open, 10s);
        ASSERT_TRUE(open);
        click_node(d, *open);
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.address_prompt; }, 30s)) << "the prompt stayed";
        EXPECT_TRUE(d.wait_label_ever(
            [](const std::string& l) { return l == "Couldn't open the link: xdg-open ended with exit status 4"; },
            60s))
            << d.labels_seen();
        d.settle(2);
        d.screenshot(shots + "/reported.png");
        EXPECT_EQ(quorvant_testkit::read_file(log), address + "\n");
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace link_window_test
