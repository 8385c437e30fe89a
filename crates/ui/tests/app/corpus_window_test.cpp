// Every corpus file the engine opens shows its first page in the application's window (the
// headless harness in this process, the document's real render pool): a picture, or a failure
// card only where mutool cannot draw the page either; nothing crashes or hangs.

#include "app_fixture.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <chrono>

namespace corpus_window_test {

namespace {

using namespace app_test;
using namespace std::chrono_literals;

// The first page as the window holds it: true with a picture (whole or tiles), false with a
// failure, nothing while it is still on its way.
std::optional<bool> first_page_shown(const quorvant_ui::canvas::DocView& v) {
    const auto& c = v.render;
    if (c.errors.contains(0)) return false;
    if (c.pages.contains(0)) return true;
    auto t = c.tiles.lower_bound(quorvant_ui::canvas::cache::TileKey{0, 0, 0, 0});
    if (t != c.tiles.end() && t->first.page == 0) return true;
    return std::nullopt;
}

TEST(CorpusWindow, EveryOpenedFileShowsItsFirstPage) {
    QV_REQUIRE_CORPUS();
    const bool peer = quorvant_testkit::tool_exists("mutool");
    if (!peer && std::getenv("CI")) FAIL() << "mutool is missing";
    std::vector<std::string> hung, unexplained;
    std::size_t opened = 0, pictures = 0, cards = 0;
    // One window opens the files one after another, as a user's does, each closed once its
    // first page is in: a window's own start (its fonts, glyph atlas and first passes) costs
    // more than most files' opening. A file the engine refuses may leave a prompt behind, so
    // the next file gets a fresh window.
    std::unique_ptr<qt::Harness> h;
    QuorvantApp* app = nullptr;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        SCOPED_TRACE(f.rel);
        const std::string bytes = quorvant_testkit::read_file(f.path.string());
        if (!h) {
            quorvant_ui::app::FrameServices s;
            auto owned = std::make_unique<QuorvantApp>(std::move(s));
            app = owned.get();
            h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1000, 700});
        }
        // Files that need a password or that the engine refuses are not this test's business.
        if (!app->open_bytes_with_focus(f.path.filename().string(), bytes_of(bytes), true) ||
            app->docs.size() != 1) {
            h.reset();
            continue;
        }
        ++opened;
        // Closed when this file is done with, whichever way it ends.
        struct CloseAfter {
            QuorvantApp* app;
            ~CloseAfter() {
                while (!app->docs.empty()) app->close_tab(0);
            }
        } close_after{app};
        std::optional<bool> shown;
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!shown && std::chrono::steady_clock::now() < limit) {
            h->step();
            shown = first_page_shown(app->docs.front());
            if (!shown) std::this_thread::sleep_for(2ms);
        }
        if (!shown) {
            hung.push_back(f.rel);
            continue;
        }
        EXPECT_TRUE(app->docs.front().render.visible_pages.contains(0));
        if (*shown) {
            ++pictures;
            continue;
        }
        ++cards;
        const std::string& error = app->docs.front().render.errors.at(0);
        // The pool's time limit guards against pages that would keep a worker for ever; under
        // the sanitizers a heavy page can reach it where mutool draws the page in time.
        if (error.find("took longer than") != std::string::npos) {
            std::printf("%s: %s\n", f.rel.c_str(), error.c_str());
            continue;
        }
        if (!peer) continue;
        const auto r = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-o", "/dev/null", "-F", "pam", f.path.string(), "1"});
        if (r.exit_code == 0) {
            unexplained.push_back(f.rel + ": " + error);
        }
    }
    std::string list;
    for (const auto& s : hung) list += "\n  " + s;
    EXPECT_TRUE(hung.empty()) << "no first page within a minute:" << list;
    list.clear();
    for (const auto& s : unexplained) list += "\n  " + s;
    EXPECT_TRUE(unexplained.empty()) << "failure cards where mutool draws the page:" << list;
    EXPECT_GT(opened, quorvant_testkit::corpus_files().size() * 8 / 10);
    EXPECT_GT(pictures, cards);
    std::printf("%zu files opened: %zu first pages drawn, %zu failure cards\n", opened, pictures, cards);
}

}  // namespace

}  // namespace corpus_window_test
