// The accessibility nodes of the links on screen, found through the links' index by page, are
// those a walk of the document's whole links list finds, in its order.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "built_surfaces.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace link_nodes_test {

namespace {

namespace tk = quorvant_toolkit;
namespace ins = quorvant_render::inspect;
using quorvant_ui::app::QuorvantApp;

// Two lists are built separately and compared: walked from the document's links crossed with the
// pages placed on screen, shown from the accessibility tree. EXPECT_EQ on vectors checks the order
// as well as the labels.
TEST(PageLinkNodes, TheLinksOnScreenAreThoseOfAWalkOfTheWholeList) {
    QV_REQUIRE_CORPUS();
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    auto owned = std::make_unique<QuorvantApp>(std::move(s));
    QuorvantApp* app = owned.get();
    // The harness takes ownership of the app here, so the raw pointer app is usable only while h
    // is alive.
    tk::Harness h(std::move(owned), tk::Vec2{1400, 1000});
    const auto path = quorvant_testkit::corpus_dir() / "perf" / "pdf-spec-1-100.pdf";
    const std::string bytes = quorvant_testkit::read_file(path.string());
    ASSERT_TRUE(app->open_bytes_with_focus(
        "spec.pdf", std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), path.string(), true));
    // Steps frames until one asks for no repaint, the file jobs are done and the links have
    // arrived. h.step() stands first in the condition so that each round runs a frame. After 1000
    // rounds it gives up without failing, which leaves the assertions below to report it.
    auto settle = [&] {
        h.step();
        for (int i = 0; i < 1000; ++i) {
            const auto* doc = app->tab_document(0);
            if (!h.step().repaint_after && app->file_jobs.empty() && doc && !doc->info.links.empty()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    settle();
    // The contents pages: dozens of links to pages, several pages on screen.
    app->docs.front().go_to_page(3);
    settle();
    h.step();
    const auto& view = app->docs.front();
    const auto& info = app->tab_document(0)->info;
    ASSERT_FALSE(info.links.empty());
    ASSERT_FALSE(view.page_xforms.empty());

    std::vector<std::string> walked;
    for (const ins::Link& l : info.links) {
        for (const auto& [page, x] : view.page_xforms) {
            if (page != l.page) continue;
            // The link's rectangle is mapped from page space to the screen, and a link that misses
            // its page's own rectangle there is left out.
            if (!x.user_rect(info.pages, page, l.rect).intersects(x.screen)) continue;
            // Page targets count from 0 and labels from 1, so a link to page 3 reads "Page 4".
            const auto* go = std::get_if<ins::LinkTarget::GoTo>(&l.target.value);
            const auto* uri = std::get_if<ins::LinkTarget::Uri>(&l.target.value);
            walked.push_back(go ? "Page " + std::to_string(go->page + 1) : uri ? uri->uri : std::string("?"));
        }
    }
    std::vector<std::string> shown;
    for (const tk::AccessNode* n : h.tree().find_all(tk::Role::Link)) {
        // The tree covers the whole window, so links are picked out by how their labels begin.
        if (n->label.starts_with("Page ") || n->label.starts_with("http")) shown.push_back(n->label);
    }
    // Without this, two empty lists would compare equal and the test would pass with nothing
    // checked.
    ASSERT_GT(walked.size(), 10u);
    EXPECT_EQ(shown, walked);
}

}  // namespace

}  // namespace link_nodes_test
