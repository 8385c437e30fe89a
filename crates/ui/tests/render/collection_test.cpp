// The end-of-frame collection over fake documents, pools and output.

#include "collection_fakes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace collection_test {

namespace {

using namespace qv_render_test;
using namespace quorvant_ui::app;
using quorvant_ui::canvas::DocView;

Texture put(FakeSink& sink, std::uint32_t w = 2, std::uint32_t h = 2) {
    return Texture{sink.upload("x", w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)), w, h};
}

struct Rig {
    FakeDocs docs;
    FakeSink sink;
    FakeOutput out;
    std::vector<DocView> views;
    std::unique_ptr<TextCopyJob> copy;
    RenderFrame frame(std::optional<std::size_t> active) {
        RenderFrame f;
        f.docs = views;
        f.active = active;
        f.document_copy = &copy;
        f.now = [] { return std::chrono::nanoseconds{0}; };
        return f;
    }
    void run(RenderFrame f) {
        out = {};
        finish_render_frame(f, docs, sink, out);
    }
    // The one tab of document 1 (five pages): its view has asked for `queue` and holds the
    // picture of page 1 when `picture`.
    DocView& one_view(std::vector<RenderRequest> queue, bool picture) {
        docs.add(1, 5);
        views.push_back(view_of(1, 5));
        auto& v = views[0];
        v.render.render_queue = std::move(queue);
        if (picture) v.render.pages[1] = PageTex{put(sink), 65536};
        return v;
    }
};

TEST(Collection, NoActiveTabReleasesEveryTabButStillRunsTheCombineFrame) {
    Rig r;
    r.docs.add(1, 5);
    r.views.push_back(view_of(1, 5));
    r.views.push_back(view_of(2, 5)); // its document is gone: left alone
    r.views[0].render.pages[0] = PageTex{put(r.sink), 65536};
    r.views[1].render.pages[0] = PageTex{put(r.sink), 65536};
    r.views[0].render.render_queue = {page_req(0)};
    r.run(r.frame(std::nullopt));
    EXPECT_EQ(r.docs.combine_frames, 1);
    EXPECT_TRUE(r.views[0].render.pages.empty());
    EXPECT_EQ(r.docs.open[1].port.queues.size(), 1u);
    EXPECT_EQ(r.views[1].render.pages.size(), 1u);
    EXPECT_EQ(r.sink.live.size(), 1u);
}

TEST(Collection, SecondTabActiveFreesTheFirstAndStillViewsMakeNoPoolCalls) {
    Rig r;
    auto& a = r.docs.add(1, 5);
    auto& b = r.docs.add(2, 5);
    r.views.push_back(view_of(1, 5));
    r.views.push_back(view_of(2, 5));
    r.views[0].render.pages[0] = PageTex{put(r.sink), 65536};
    r.views[0].render.text_layers[0] = nullptr;
    r.views[0].render.render_queue = {page_req(1)};

    r.views[1].render.planned = {page_req(3)};
    r.views[1].render.visible_pages = {3};
    r.run(r.frame(1));
    EXPECT_TRUE(r.views[0].render.pages.empty());
    EXPECT_EQ(r.views[0].render.text_layers.size(), 1u);
    ASSERT_EQ(a.port.queues.size(), 1u);
    EXPECT_TRUE(a.port.queues[0].empty());
    ASSERT_EQ(b.port.queues.size(), 1u);
    EXPECT_EQ(b.port.queues[0], std::vector<RenderRequest>{page_req(3)});
    EXPECT_EQ(r.out.polls_after(kQueuePollDelay), 1);

    // The render arrives; the next frame plans the same and the queue is done.
    b.port.ready.push_back(image(page_req(3), 4, 4));
    r.views[1].render.planned = {page_req(3)};
    r.run(r.frame(1));
    EXPECT_TRUE(r.views[1].render.pages.contains(3));
    EXPECT_EQ(b.port.queues.size(), 1u) << "the queue was built before the result came in";
    r.views[1].render.planned = {page_req(3)};
    r.run(r.frame(1));
    ASSERT_EQ(b.port.queues.size(), 2u);
    EXPECT_TRUE(b.port.queues[1].empty());

    // A still view: same plan, nothing queued, no pool call and no 30 ms poll.
    for (int i = 0; i < 3; ++i) {
        r.views[1].render.planned = {page_req(3)};
        r.run(r.frame(1));
        EXPECT_EQ(b.port.queues.size(), 2u);
        EXPECT_EQ(a.port.queues.size(), 1u);
        EXPECT_EQ(r.out.polls_after(kQueuePollDelay), 0);
    }
}

// The queue's poll is one request that each waiting frame moves on and the first frame with
// nothing left to render withdraws: polls asked while the renders came in must not wake the
// still view that follows (each of them was a repaint while nothing changed).
TEST(Collection, TheQueuePollIsWithdrawnOnceNothingIsLeftToRender) {
    Rig r;
    auto& b = r.docs.add(1, 5);
    r.views.push_back(view_of(1, 5));
    r.views[0].render.visible_pages = {3};
    FakeOutput out;  // kept across frames, as the context keeps its requests
    auto frame = [&] {
        r.views[0].render.planned = {page_req(3)};
        RenderFrame f = r.frame(0);
        finish_render_frame(f, r.docs, r.sink, out);
    };
    frame();
    EXPECT_TRUE(out.poll_pending) << "waiting for page 3";
    frame();
    EXPECT_TRUE(out.poll_pending) << "still waiting";
    b.port.ready.push_back(image(page_req(3), 4, 4));
    frame();  // takes the picture in; its result asks for the next frame itself
    frame();
    EXPECT_TRUE(r.views[0].render.pages.contains(3));
    EXPECT_TRUE(r.views[0].render.render_queue.empty());
    EXPECT_FALSE(out.poll_pending) << "nothing left to render: no poll may stay behind";
    frame();
    EXPECT_FALSE(out.poll_pending);
}

// Several large renders finished at once (pages at 400 % are over 20 MiB each): a frame stops
// taking them once 16 MiB were taken, so it takes in at most 16 MiB plus the one result that
// crossed the line; the others wait in the pool for the next frames, which the results ask for,
// and none is lost or asked for again. Once all are in, the view asks for no further frame.
TEST(Collection, AFrameTakesAtMost16MiBPlusOneResultAndLeavesTheRestForLaterFrames) {
    constexpr std::uint64_t MiB = 1048576;
    struct Row {
        const char* what;
        std::vector<std::uint32_t> mib;       // sizes of the finished results, in pool order
        std::vector<std::size_t> per_frame;   // results taken by each frame
    } rows[] = {
        {"three 22 MiB pages", {22, 22, 22}, {1, 1, 1}},
        {"two of 10 MiB cross together", {10, 10, 22, 4}, {2, 1, 1}},
        {"five of 6 MiB", {6, 6, 6, 6, 6}, {3, 2}},
        {"just under, then one more", {15, 1, 1}, {2, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Rig r;
        const auto n = static_cast<std::uint32_t>(row.mib.size());
        auto& d = r.docs.add(1, n);
        r.views.push_back(view_of(1, n));
        auto& v = r.views[0];
        std::vector<RenderRequest> all;
        for (std::uint32_t p = 0; p < n; ++p) {
            all.push_back(page_req(p));
            d.port.ready.push_back(image(page_req(p), row.mib[p] * 256, 1024));
        }
        std::set<std::uint32_t> arrived;
        std::vector<std::size_t> taken;
        for (int frame = 0; frame < 10 && arrived.size() < n; ++frame) {
            SCOPED_TRACE(frame);
            v.render.planned = all; // every page stays visible and wanted
            for (std::uint32_t p = 0; p < n; ++p)
                v.render.visible_pages.insert(p);
            const std::size_t ready_before = d.port.ready.size();
            r.sink.repaints = 0;
            r.run(r.frame(0));
            // The pool hands results in page order: this frame took pages [first, end).
            const auto first = static_cast<std::uint32_t>(arrived.size());
            const auto end = static_cast<std::uint32_t>(first + ready_before - d.port.ready.size());
            taken.push_back(end - first);
            std::uint64_t all_but_last = 0;
            for (std::uint32_t p = first; p < end; ++p) {
                ASSERT_TRUE(v.render.pages.contains(p));
                EXPECT_EQ(v.render.pages.at(p).tex.bytes(), row.mib[p] * MiB);
                if (p + 1 < end) all_but_last += row.mib[p] * MiB;
                arrived.insert(p);
            }
            EXPECT_LT(all_but_last, 16 * MiB) << "only the last result may cross 16 MiB";
            // The result asked for the next frame at once; a 30 ms poll on top of it would wake
            // the window again after the last one came in.
            EXPECT_GT(r.sink.repaints, 0);
            EXPECT_EQ(r.out.polls_after(kQueuePollDelay), 0);
        }
        EXPECT_EQ(taken, row.per_frame);
        EXPECT_EQ(arrived.size(), std::size_t{n}) << "every result reached the cache";
        // The queues handed to the pool only ever shrank: nothing was asked for twice.
        ASSERT_FALSE(d.port.queues.empty());
        EXPECT_EQ(d.port.queues.front(), all);
        for (std::size_t i = 1; i < d.port.queues.size(); ++i)
            for (const auto& q : d.port.queues[i])
                EXPECT_EQ(std::ranges::count(d.port.queues[i - 1], q), 1)
                    << "page " << q.page_index << " asked for again";
        // Settled: the queue is emptied once and the view goes quiet.
        v.render.planned = all;
        r.run(r.frame(0));
        v.render.planned = all;
        const std::size_t calls = d.port.queues.size();
        r.sink.repaints = 0;
        r.run(r.frame(0));
        EXPECT_EQ(d.port.queues.size(), calls);
        EXPECT_TRUE(v.render.render_queue.empty());
        EXPECT_EQ(r.out.polls_after(kQueuePollDelay), 0);
        EXPECT_EQ(r.out.repaints, 0);
        EXPECT_EQ(r.sink.repaints, 0);
    }
}

TEST(Collection, SideBySideCompareShowsBothTabsOnlyFromTheBase) {
    struct Row {
        std::size_t active;
        bool side_by_side;
        std::vector<std::size_t> shown;
    };
    const Row rows[] = {{0, true, {0, 1}}, {1, true, {1}}, {0, false, {0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.active);
        Rig r;
        r.docs.add(1, 3);
        r.docs.add(2, 3);
        r.views.push_back(view_of(1, 3));
        r.views.push_back(view_of(2, 3));
        for (auto& v : r.views) {
            v.render.planned = {page_req(0)};
            v.render.visible_pages = {0};
        }
        auto f = r.frame(row.active);
        f.compare = CompareShown{DocId{1}, DocId{2}, row.side_by_side};
        EXPECT_EQ(shown_tabs(f), row.shown);
        r.run(f);
        for (std::size_t i = 0; i < 2; ++i) {
            const bool shown = std::ranges::count(row.shown, i) != 0;
            EXPECT_EQ(r.views[i].render.render_queue.size(), shown ? 1u : 0u) << i;
        }
    }
}

TEST(Collection, AnEditDuringTheFrameHandsThePoolAnEmptyQueueAndCollectsNothing) {
    Rig r;
    auto& d = r.docs.add(1, 5);
    r.views.push_back(view_of(1, 5));
    auto& v = r.views[0];
    v.render.render_queue = {page_req(0)};
    v.render.planned = {page_req(0)};
    v.render.want_thumbs = {{1, true}};
    d.port.ready.push_back(image(page_req(0), 4, 4));
    v.layout_dirty = true;
    r.run(r.frame(0));
    EXPECT_FALSE(v.layout_dirty);
    ASSERT_EQ(d.port.queues.size(), 1u);
    EXPECT_TRUE(d.port.queues[0].empty());
    EXPECT_EQ(d.port.polls, 0);
    EXPECT_TRUE(v.render.pages.empty() && v.render.want_thumbs.empty());
    EXPECT_EQ(r.out.repaints, 1);
}

// Before the pages are drawn, a view that asked for renders and has no picture yet takes in
// what its pool made, so that its first picture is drawn in that frame; a view with a picture,
// one that asked for nothing yet (the opening page asked for ahead stays with the pool until the
// first plan asks for it) and one whose layout changed leave the results to the frame's end.
// A view not laid out yet is laid out in this very frame with what its request was planned with.
TEST(Collection, AViewWithoutAPictureTakesInItsFirstBeforeItsPagesAreDrawn) {
    struct Row {
        const char* what;
        bool queued, has_picture, dirty, laid_out, taken;
    };
    const Row rows[] = {
        {"waiting for its first picture", true, false, false, true, true},
        {"with a picture already", true, true, false, true, false},
        {"that asked for nothing yet", false, false, false, true, false},
        {"whose layout changed", true, false, true, true, false},
        {"not laid out yet, its opening page asked for ahead", true, false, true, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig r;
        auto& v = r.one_view(row.queued ? std::vector{page_req(0), page_req(1)}
                                        : std::vector<RenderRequest>{},
                             row.has_picture);
        auto& d = r.docs.open.at(1);
        v.layout_dirty = row.dirty;
        v.laid_out = row.laid_out;
        d.port.ready.push_back(image(page_req(0), 4, 4));
        auto f = r.frame(0);
        take_in_first_pictures(f, r.docs, r.sink);
        EXPECT_EQ(v.render.pages.contains(0), row.taken);
        EXPECT_EQ(d.port.ready.empty(), row.taken) << "a result was read or dropped";
        EXPECT_TRUE(d.port.queues.empty()) << "the pool got work before the frame's end";
    }
}

// The first drawn frame may wait for the opening page's render: only a view still waiting for
// its first picture, only for its most wanted request, only with a wait given (the take at the
// start of the frame gives none), and once in the view's life, however that wait ended.
TEST(Collection, OnlyAViewWithoutAnyPictureWaitsForItsFirstAndOnlyOnce) {
    using std::chrono::milliseconds;
    constexpr auto kWait = milliseconds(16);
    struct Row {
        const char* what;
        bool queued, has_picture, shown_before;
        std::chrono::nanoseconds wait;
        bool waits;
    };
    const Row rows[] = {
        {"waiting for its first picture", true, false, false, kWait, true},
        {"without a wait given", true, false, false, milliseconds(0), false},
        {"with a picture already", true, true, false, kWait, false},
        {"that asked for nothing yet", false, false, false, kWait, false},
        {"whose pictures were all dropped since", true, false, true, kWait, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Rig r;
        auto& v = r.one_view(row.queued ? std::vector{page_req(2), page_req(3)}
                                        : std::vector<RenderRequest>{},
                             row.has_picture);
        auto& d = r.docs.open.at(1);
        v.render.shown_any = row.shown_before;
        auto f = r.frame(0);
        take_in_first_pictures(f, r.docs, r.sink, row.wait);
        ASSERT_EQ(d.port.waits.size(), row.waits ? 1u : 0u);
        if (!row.waits) continue;
        EXPECT_TRUE(same_request(d.port.waits[0].first, page_req(2)));
        EXPECT_GT(d.port.waits[0].second.count(), 0);
        EXPECT_LE(d.port.waits[0].second, row.wait);
        // Nothing came: the next frame takes what there is without waiting again.
        auto next = r.frame(0);
        take_in_first_pictures(next, r.docs, r.sink, row.wait);
        EXPECT_EQ(d.port.waits.size(), 1u);
    }
    // Two views shown side by side share the one wait: the second gets what the first left.
    {
        Rig r;
        auto& a = r.docs.add(1, 5);
        auto& b = r.docs.add(2, 5);
        r.views.push_back(view_of(1, 5));
        r.views.push_back(view_of(2, 5));
        for (auto& v : r.views)
            v.render.render_queue = {page_req(0)};
        auto f = r.frame(0);
        f.compare = CompareShown{DocId{1}, DocId{2}, true};
        take_in_first_pictures(f, r.docs, r.sink, kWait);
        ASSERT_EQ(a.port.waits.size(), 1u);
        ASSERT_LE(b.port.waits.size(), 1u) << "the first may have used the whole wait";
        if (!b.port.waits.empty()) {
            EXPECT_LE(b.port.waits[0].second, a.port.waits[0].second);
        }
    }
}

// The opening page asked for while the file opened, at a scale guessed before the window
// existed: a guess that the window's own plan matched is one request; one it did not is kept
// asked for beside the sharp one, shown (scaled) when it comes first and replaced by the sharp
// one, and dropped unseen when the sharp one comes first. A guess for a page the view does not
// hold is never asked for.
TEST(Collection, TheOpeningPageGuessedAheadIsShownUntilTheSharpOneComes) {
    const RenderRequest sharp = page_req(0, 65536, 1.0f);
    const RenderRequest guess = page_req(0, 98304, 1.5f);
    auto has = [](const std::vector<RenderRequest>& q, const RenderRequest& want) {
        return std::any_of(q.begin(), q.end(), [&](const auto& x) { return same_request(x, want); });
    };
    auto frame = [](Rig& r, const RenderRequest& planned) {
        r.views[0].render.planned = {planned};
        r.views[0].render.visible_pages = {planned.page_index};
        r.run(r.frame(0));
    };
    {
        SCOPED_TRACE("the guess came first");
        Rig r;
        auto& v = r.one_view({}, false);
        auto& d = r.docs.open.at(1);
        v.render.first_request = guess;
        frame(r, sharp);
        ASSERT_FALSE(d.port.queues.empty());
        EXPECT_TRUE(has(d.port.queues.back(), sharp));
        EXPECT_TRUE(has(d.port.queues.back(), guess)) << "the pool would drop the guess";
        d.port.ready.push_back(image(guess, 6, 6));
        frame(r, sharp);
        ASSERT_TRUE(v.render.pages.contains(0));
        EXPECT_EQ(v.render.pages.at(0).key, guess.scale_key) << "the guess is drawn meanwhile";
        frame(r, sharp);
        EXPECT_FALSE(v.render.first_request);
        EXPECT_FALSE(has(v.render.render_queue, guess));
        EXPECT_TRUE(has(v.render.render_queue, sharp)) << "the sharp picture is still wanted";
        d.port.ready.push_back(image(sharp, 4, 4));
        frame(r, sharp);
        EXPECT_EQ(v.render.pages.at(0).key, sharp.scale_key);
    }
    {
        SCOPED_TRACE("the sharp picture came first");
        Rig r;
        auto& v = r.one_view({}, false);
        auto& d = r.docs.open.at(1);
        v.render.first_request = guess;
        frame(r, sharp);
        d.port.ready.push_back(image(sharp, 4, 4));
        d.port.ready.push_back(image(guess, 6, 6));
        frame(r, sharp);
        EXPECT_EQ(v.render.pages.at(0).key, sharp.scale_key);
        frame(r, sharp);
        EXPECT_FALSE(v.render.first_request);
        EXPECT_FALSE(has(d.port.queues.back(), guess));
        EXPECT_EQ(v.render.pages.at(0).key, sharp.scale_key);
    }
    {
        SCOPED_TRACE("the guess was right");
        Rig r;
        auto& v = r.one_view({}, false);
        auto& d = r.docs.open.at(1);
        v.render.first_request = sharp;
        frame(r, sharp);
        ASSERT_FALSE(d.port.queues.empty());
        EXPECT_EQ(d.port.queues.back().size(), 1u);
    }
    for (const bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "the layout changed" : "a page past the document's end");
        Rig r;
        auto& v = r.one_view({}, false);
        auto& d = r.docs.open.at(1);
        const RenderRequest stale = dirty ? guess : page_req(7, 98304, 1.5f);
        v.render.first_request = stale;
        v.layout_dirty = dirty;
        frame(r, sharp);
        frame(r, sharp);
        EXPECT_FALSE(v.render.first_request);
        ASSERT_FALSE(d.port.queues.empty());
        for (const auto& q : d.port.queues) EXPECT_FALSE(has(q, stale));
    }
}

TEST(Collection, PagesOfAnEditStayOnScreenAndTexturesOfDroppedCachesAreFreed) {
    Rig r;
    r.docs.add(1, 5);
    r.views.push_back(view_of(1, 5));
    r.views[0].render.pages[0] = PageTex{put(r.sink), 65536};
    r.views[0].render.tiles[{0, 65536, 0, 0}] = put(r.sink);
    r.views[0].page_changed(0);
    r.views[0].invalidate_content(); // no sink at hand: the tile is let go of
    r.run(r.frame(0));
    EXPECT_EQ(r.views[0].render.pages.at(0).key, kStaleKey);
    EXPECT_EQ(r.sink.live.size(), 1u) << "the tile's texture was freed at the end of the frame";
    r.views.clear(); // the tab closed
    r.run(r.frame(std::nullopt));
    EXPECT_TRUE(r.sink.live.empty());
}

TEST(Collection, PreviewTexturesLiveWithTheirShownTabOnly) {
    Rig r;
    r.docs.add(1, 5);
    r.docs.add(2, 5);
    r.views.push_back(view_of(1, 5));
    r.views.push_back(view_of(2, 5));
    for (auto& v : r.views) {
        v.text_background.identity = quorvant_ui::canvas::preview::EditorIdentity{};
        v.text_background.texture = put(r.sink);
        v.move_background.item = put(r.sink);
    }
    r.run(r.frame(1));
    EXPECT_FALSE(r.views[0].text_background.texture || r.views[0].move_background.item);
    EXPECT_FALSE(r.views[0].text_background.identity);
    EXPECT_TRUE(r.views[1].text_background.texture && r.views[1].move_background.item);
    EXPECT_EQ(r.sink.live.size(), 2u) << "the shown tab's previews were kept";
}

TEST(TextCopy, DeliveredOnceThenTheWorkerIsFree) {
    Rig r;
    r.docs.add(1, 2);
    r.views.push_back(view_of(1, 2));
    auto [job, sender] = TextHandover::make(DocId{1});
    r.copy = std::move(job);
    r.run(r.frame(0));
    EXPECT_EQ(r.out.polls_after(kCopyPollDelay), 1) << "nothing yet: poll again in 50 ms";
    bool sent = false;
    std::thread worker([&, s = std::move(sender)]() mutable { sent = s.send("all the text"); });
    while (r.copy) {
        r.run(r.frame(0));
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(r.out.clipboard, std::vector<std::string>{"all the text"});
}

TEST(TextCopy, CancelledByACopyInTheSameFrameOrWhenItsTabCloses) {
    for (bool closed_tab : {false, true}) {
        SCOPED_TRACE(closed_tab);
        Rig r;
        r.docs.add(1, 2);
        r.views.push_back(view_of(1, 2));
        auto [job, sender] = TextHandover::make(DocId{1});
        r.copy = std::move(job);
        bool sent = true;
        std::thread worker([&, s = std::move(sender)]() mutable { sent = s.send("late text"); });
        if (closed_tab) r.views.clear();
        // Most often the worker already waits with its text when the copy is cancelled.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto f = r.frame(0);
        FakeOutput out;
        out.copied_or_opened = !closed_tab; // the user copied an image in this frame
        finish_render_frame(f, r.docs, r.sink, out);
        worker.join(); // the waiting worker was let go of
        EXPECT_FALSE(r.copy);
        EXPECT_TRUE(out.clipboard.empty());
        EXPECT_FALSE(sent);
    }
}

// A worker that ended without its text (it failed, or never started) ends the copy with the
// failure shown once; a copy that delivers says nothing.
TEST(TextCopy, AWorkerThatEndsWithoutTextIsReportedOnce) {
    Rig r;
    r.docs.add(1, 2);
    r.views.push_back(view_of(1, 2));
    auto [job, sender] = TextHandover::make(DocId{1});
    r.copy = std::move(job);
    { auto gone = std::move(sender); }
    std::vector<std::string> failures;
    auto f = r.frame(0);
    f.copy_failed = [&](std::string_view text) { failures.emplace_back(text); };
    r.run(f);
    EXPECT_FALSE(r.copy);
    EXPECT_TRUE(r.out.clipboard.empty());
    EXPECT_EQ(failures, std::vector<std::string>{"Couldn't copy the text: it failed unexpectedly"});
    r.run(f);
    EXPECT_EQ(failures.size(), 1u);
}

TEST(TextCopy, AnEmptyTextIsNotPutOnTheClipboard) {
    Rig r;
    r.docs.add(1, 2);
    r.views.push_back(view_of(1, 2));
    auto [job, sender] = TextHandover::make(DocId{1});
    r.copy = std::move(job);
    std::thread worker([s = std::move(sender)]() mutable { (void)s.send(""); });
    while (r.copy) {
        r.run(r.frame(0));
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_TRUE(r.out.clipboard.empty());
}

} // namespace

}  // namespace collection_test
