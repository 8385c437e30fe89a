// What the area does with page drawing's reports, the delayed page step of full-screen
// presentation, and the organize branch's keys.

#include <gtest/gtest.h>

#include "area_fixtures.hpp"
#include "quorvant_engine/edit.hpp"

namespace routing_test {

using namespace area_test;

// Each report is handed to the host as if page drawing had just returned it; one frame then routes
// it, and the host's record shows where it went.
TEST(Routing, ActionsAndLinks) {
    Host host;
    host.add(plain_doc(10));
    auto h = harness(host);
    h->step();

    struct Row {
        const char* name;
        cv::PagesOut report;
        // The full list of calls for the frame, in order, so an extra call fails the row as much
        // as a missing one.
        std::vector<std::string> calls;
    };
    cv::PagesOut edit;
    edit.action = cv::PaintAction{0, std::make_shared<quorvant_engine::edit::Edit>(), {}};
    cv::PagesOut comments;
    // An action with no edit in it has nothing to queue and opens the comments panel instead.
    comments.action = cv::PaintAction{1, nullptr, {}};
    cv::PagesOut url;
    url.link = cv::LinkAction{cv::LinkAction::Kind::Address, 0, {}, "https://example.org/", {}, true};
    cv::PagesOut unsupported;
    // The text field, which holds the address for a web link, here holds the name of the action,
    // and the toast quotes it.
    unsupported.link = cv::LinkAction{cv::LinkAction::Kind::Unsupported, 0, {}, "Sound", {}, true};
    const Row rows[] = {
        {"an edit becomes the pending edit", edit, {"pending edit"}},
        {"show comments", comments, {"comments panel"}},
        {"web address", url, {"url https://example.org/ 0"}},
        {"unsupported action", unsupported, {"toast This PDF uses the unsupported Sound action."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Emptied for each row, so that calls from the opening frame or the row before don't
        // count.
        host.calls.clear();
        host.report = r.report;
        h->step();
        EXPECT_EQ(host.calls, r.calls);
    }

    // A link into another PDF file and the page pass's record go on to the frame's requests.
    cv::PagesOut req;
    req.link = cv::LinkAction{cv::LinkAction::Kind::Named, 0, {}, "other.pdf", {}, true};
    // The remote target decides the route: though the link is of the Named kind, it leaves as a
    // remote link with the file's name.
    req.link->target = quorvant_render::inspect::LinkTarget{
        quorvant_render::inspect::LinkTarget::Remote{"other.pdf", {}, false, std::nullopt}};
    req.page_out = std::make_shared<cv::PageOut>();
    req.page_out->notice = "note";
    req.page_out->copy_text = true;
    // Differs from the menu's copy below in both action and page, so the checks can tell which of
    // the two got through.
    req.page_out->image_request = cv::ImageRequest{cv::ImageAction::Cut, 1, 2};
    req.page_out->canvas_action = quorvant_ui::tools::comments::menu::CanvasAction{
        quorvant_ui::tools::comments::menu::CanvasAction::CopyImage{3, 4}};
    // Earlier frames may have left requests too. Starting from none, the single entry must come
    // from the next frame.
    host.requests.clear();
    host.report = req;
    h->step();
    ASSERT_EQ(host.requests.size(), 1u);
    ASSERT_TRUE(host.requests[0].remote_link);
    EXPECT_EQ(host.requests[0].remote_link->file, "other.pdf");
    EXPECT_EQ(host.requests[0].notice, "note");
    EXPECT_TRUE(host.requests[0].copy_request);
    // The menu's image copy replaces the page pass's image action.
    ASSERT_TRUE(host.requests[0].image_request);
    EXPECT_EQ(host.requests[0].image_request->action, cv::ImageAction::Copy);
    EXPECT_EQ(host.requests[0].image_request->page, 3u);

    // A go-to link moves the view to its page.
    cv::PagesOut go;
    go.link = cv::LinkAction{cv::LinkAction::Kind::GoTo, 7, {}, "", {}, true};
    host.report = go;
    h->step();
    // The first frame takes the link, the second applies the scroll it asked for; the view must
    // still be on the target page after that.
    h->step();
    EXPECT_EQ(host.views[0].page, 7u);

    // A tool that finished its job hands over to Select.
    host.active = cv::ActiveTool{cv::tool::kMarqueeZoom, 0, false};
    // No marquee is drawn here: the flag in the report alone is enough to end the tool.
    cv::PagesOut done;
    done.tool_done = true;
    host.report = done;
    h->step();
    EXPECT_EQ(host.active.code, cv::tool::kSelect);
}

TEST(Routing, AFollowedLinkShowsWithoutFurtherInput) {
    // The click is taken after the frame applied its scroll requests: the jump is drawn by the
    // next frame, which the area must ask for, since a resting pointer brings none.
    Host host;
    host.add(plain_doc(30));
    auto h = harness(host);
    // Runs frames until none asks for another, 50 at most. A repaint still due from the opening
    // would otherwise pass for the one the link has to ask for.
    for (int i = 0; i < 50 && h->step().repaint_after; ++i) {
    }
    ASSERT_FALSE(h->output().repaint_after) << "the view settles before the click";
    struct Row {
        const char* name;
        cv::LinkAction link;
        std::uint64_t page;
    };
    // Only one of the three values is given, so this row jumps to a point on the page, whereas the
    // first row names just the page.
    quorvant_render::inspect::DestView xyz;
    xyz.value = quorvant_render::inspect::DestView::Xyz{std::nullopt, 500.0f, std::nullopt};
    const Row rows[] = {
        {"page only", cv::LinkAction{cv::LinkAction::Kind::GoTo, 17, {}, "", {}, true}, 17},
        {"a point on the page", cv::LinkAction{cv::LinkAction::Kind::GoTo, 4, xyz, "", {}, true}, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        cv::PagesOut go;
        go.link = r.link;
        host.report = go;
        const auto& out = h->step();
        ASSERT_TRUE(out.repaint_after);
        // An empty value would mean that no further frame is needed; zero asks for one at once.
        EXPECT_EQ(*out.repaint_after, std::chrono::nanoseconds(0));
        // The page number changes in the frame that takes the link; only the scroll waits for the
        // next one.
        EXPECT_EQ(host.views[0].page, r.page);
        h->step();
        EXPECT_FALSE(host.views[0].has_view_requests()) << "applied by that frame";
    }
}

TEST(Routing, DelayedPageStepInFullScreen) {
    Host host;
    host.add(plain_doc(10));
    // One page at a time with a saved view to return to is what counts as full screen here; taking
    // the saved view away further down is how the test leaves it.
    host.views[0].continuous = false;
    host.views[0].saved_view = cv::SavedView{};
    auto h = harness(host);
    // Each frame moves the clock by 0.1 s, so the delay can be counted in frames.
    h->set_step_seconds(0.1);
    h->step();
    cv::PagesOut click;
    click.page_click = true;
    host.report = click;
    h->step();
    // The click only schedules the step. The page stays at 0 through the frames at 0.1 and 0.2 s
    // and turns in the one at 0.3 s.
    ASSERT_TRUE(host.views[0].page_step);
    EXPECT_EQ(host.views[0].page, 0u);
    h->step();
    h->step();
    EXPECT_EQ(host.views[0].page, 0u);
    h->step();  // 0.3 s after the click
    EXPECT_FALSE(host.views[0].page_step);
    EXPECT_EQ(host.views[0].page, 1u);

    // A link in the same frame cancels the step; so does leaving full screen.
    cv::PagesOut both;
    both.page_click = true;
    both.link = cv::LinkAction{cv::LinkAction::Kind::Address, 0, {}, "https://a.example/", {}, true};
    host.report = both;
    h->step();
    // The link takes the click for itself, so the page must not turn as well.
    EXPECT_FALSE(host.views[0].page_step);
    host.report = click;
    h->step();
    ASSERT_TRUE(host.views[0].page_step);
    host.views[0].saved_view.reset();
    h->step();
    EXPECT_FALSE(host.views[0].page_step);
    // Five frames are 0.5 s, longer than the delay, so a step that had survived would have shown
    // up as page 2.
    h->run(5);
    EXPECT_EQ(host.views[0].page, 1u);
}

TEST(Routing, OrganizeKeys) {
    struct Row {
        const char* name;
        // When empty, Delete and Backspace act on the current page, index 0 here.
        std::vector<cv::PageIndex> selected;
        qt::Key key;
        bool modal;
        bool edit;          // a delete-pages edit is queued
        bool cleared;       // the selection was emptied
        // Whether code that runs after the area in the same frame still sees the key. The area
        // takes the key even when it deletes nothing because every page is selected; under a
        // dialog it leaves the key alone.
        bool left_in_input;
    };
    const Row rows[] = {
        {"delete two of three", {0, 2}, qt::Key::Delete, false, true, false, false},
        {"backspace the current page", {}, qt::Key::Backspace, false, true, false, false},
        {"every page selected", {0, 1, 2}, qt::Key::Delete, false, false, false, false},
        {"escape clears", {1}, qt::Key::Escape, false, false, true, false},
        {"no input while a dialog is up", {1}, qt::Key::Delete, true, false, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Host host;
        host.open(pdf_with_pages(3));
        host.views[0].organize = true;
        host.views[0].selected_pages = {r.selected.begin(), r.selected.end()};
        host.is_modal = r.modal;
        bool seen_after = false;
        // Built by hand instead of with the fixture's helper, because the input has to be read
        // right after the area has run, inside the same frame.
        qt::Harness h(
            [&](qt::Ui& ui) {
                cv::document_area(host, 0, ui);
                seen_after = ui.ctx().input().key_pressed(r.key);
            },
            {800, 600});
        h.step();
        h.key(r.key);
        h.step();
        EXPECT_EQ(host.pending != nullptr, r.edit);
        if (host.pending) {
            const auto* del = std::get_if<quorvant_engine::edit::DeletePages>(&host.pending->value);
            ASSERT_NE(del, nullptr);
            const std::vector<std::uint64_t> want =
                r.selected.empty() ? std::vector<std::uint64_t>{0}
                                   : std::vector<std::uint64_t>(r.selected.begin(), r.selected.end());
            EXPECT_EQ(del->pages, want);
        }
        // Queuing a delete leaves the selection as it was, so it is empty only after Escape or
        // when it was empty from the start.
        EXPECT_EQ(host.views[0].selected_pages.empty(), r.cleared || r.selected.empty());
        EXPECT_EQ(seen_after, r.left_in_input);
    }
}

TEST(Routing, MarqueeZoomAndSnapshot) {
    {
        SCOPED_TRACE("a 4 x 30 marquee zooms in by 1.5 at its centre");
        Host host;
        host.add(plain_doc(3));
        host.active.code = cv::tool::kMarqueeZoom;
        auto h = harness(host);
        h->step();
        const float before = host.views[0].zoom;
        host.views[0].marquee = cv::DocView::Marquee{0, {{100, 100}, {104, 130}}};
        h->step();
        // The marquee is used up by the frame that acts on it, so it can't zoom a second time.
        EXPECT_FALSE(host.views[0].marquee);
        EXPECT_FLOAT_EQ(host.views[0].zoom, before * 1.5f);
        ASSERT_TRUE(host.views[0].zoom_anchor);
        EXPECT_EQ(host.views[0].zoom_anchor->page, 0u);
        // 60 times 1.5 would be 90; the zoom stops at its upper bound of 64.
        host.views[0].zoom = 60;
        host.views[0].marquee = cv::DocView::Marquee{0, {{100, 100}, {104, 130}}};
        h->step();
        EXPECT_FLOAT_EQ(host.views[0].zoom, 64);
    }
    {
        SCOPED_TRACE("a 1 x 1 snapshot does nothing; a larger one reports its failure");
        Host host;
        host.add(plain_doc(3));
        host.active.code = cv::tool::kSnapshot;
        auto h = harness(host);
        h->step();
        // Too small to be meant as an area, so it is dropped without a message, as the empty list
        // of calls shows.
        host.views[0].marquee = cv::DocView::Marquee{0, {{10, 10}, {11, 11}}};
        h->step();
        EXPECT_TRUE(host.calls.empty());
        // 40 points each way is large enough to be tried, so the failure reaches the user as a
        // toast, the only call recorded.
        host.views[0].marquee = cv::DocView::Marquee{0, {{10, 10}, {50, 50}}};
        h->step();
        EXPECT_EQ(host.calls, std::vector<std::string>{
                                  "toast Couldn't take the snapshot: snapshots aren't available yet"});
    }
}

}  // namespace routing_test
