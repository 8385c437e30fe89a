// The find's state machine on hand-made layers: where a search starts, following arriving
// pages, statuses, stepping and what an edit or a hand scroll changes.

#include <gtest/gtest.h>

#include "find_fixtures.hpp"
#include "quorvant_ui/canvas/find.hpp"

#include <chrono>
#include <memory>
#include <thread>

namespace find_test_file {

using namespace find_test;
using cv::find::Match;

namespace {

std::vector<std::uint64_t> pages_of(const cv::find::Find& f) {
    std::vector<std::uint64_t> out;
    for (const auto& m : f.matches) out.push_back(m.page);
    return out;
}

std::uint64_t current_page(const cv::DocView& v) {
    return v.find->matches.at(v.find->current.value()).page;
}

}  // namespace

TEST(Find, StartPageChoosesTheFirstMatchOnOrAfterIt) {
    struct Row {
        std::uint64_t start;
        std::uint64_t expected;
    };
    for (const Row row : {Row{5, 9}, Row{10, 2}, Row{2, 2}, Row{0, 2}, Row{9, 9}}) {
        SCOPED_TRACE(row.start);
        cv::DocView v = view_of(12);
        for (std::uint32_t p = 0; p < 12; ++p)
            v.render.text_layers[p] = layer(p == 2 || p == 9 ? "a word here" : "nothing");
        v.page = row.start;
        v.find->query = "word";
        v.rerun_find();
        EXPECT_EQ(pages_of(*v.find), (std::vector<std::uint64_t>{2, 9}));
        EXPECT_EQ(current_page(v), row.expected);
        EXPECT_EQ(v.page, row.expected);
        EXPECT_EQ(v.find->shown_page, row.expected);
        EXPECT_EQ(v.find->start_page, row.start);
        EXPECT_TRUE(v.back.empty());  // showing a match records no history
    }
}

TEST(Find, TypingKeepsTheStartWhileTheViewStaysOnTheShownMatch) {
    // Whole words: "ab" matches only page 6; "abc" matches pages 5 and 8.
    struct Row {
        bool moved_between;
        std::uint64_t expected;
    };
    for (const Row row : {Row{false, 5}, Row{true, 8}}) {
        SCOPED_TRACE(row.moved_between);
        cv::DocView v = view_of(10);
        v.render.text_layers[5] = layer("abc");
        v.render.text_layers[6] = layer("ab");
        v.render.text_layers[8] = layer("abc");
        v.page = 5;
        v.find->whole_words = true;
        v.find->query = "ab";
        v.rerun_find();
        ASSERT_EQ(current_page(v), 6u);
        ASSERT_EQ(v.page, 6u);
        if (row.moved_between) v.find->release_start();
        v.find->query = "abc";
        v.rerun_find();
        EXPECT_EQ(current_page(v), row.expected);
        EXPECT_EQ(v.find->start_page, row.moved_between ? 6u : 5u);
    }
}

TEST(Find, BlankQuerySearchesNothing) {
    cv::DocView v = view_of(3);
    v.render.text_layers[0] = layer("a b c");
    v.find->query = "   ";
    v.rerun_find();
    EXPECT_TRUE(v.find->matches.empty());
    EXPECT_FALSE(v.find->current);
    EXPECT_EQ(v.find->searched, "   ");
    EXPECT_EQ(cv::find::status_text(*v.find, 1, 3), "");
}

TEST(Find, Statuses) {
    struct Row {
        std::string_view query;
        std::size_t matches;
        std::optional<std::size_t> current;
        std::uint64_t searched, total;
        std::string_view expected;
    };
    const Row rows[] = {
        {"x", 5, 0, 3, 40, "1 of 5+"},
        {"x", 5, 0, 40, 40, "1 of 5"},
        {"x", 5, 4, 40, 40, "5 of 5"},
        {"x", 2, std::nullopt, 40, 40, "0 of 2"},
        {"x", 0, std::nullopt, 12, 40, "Searching\u2026 12/40"},
        {"x", 0, std::nullopt, 40, 40, "No matches"},
        {" ", 0, std::nullopt, 3, 40, ""},
        {"", 0, std::nullopt, 40, 40, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected);
        cv::find::Find f;
        f.query = r.query;
        f.matches.assign(r.matches, Match{0, 0, 1});
        f.current = r.current;
        EXPECT_EQ(cv::find::status_text(f, r.searched, r.total), r.expected);
    }
}

TEST(Find, FailedPagesCountAsSearched) {
    cv::DocView v = view_of(40);
    v.find->query = "zebra";
    v.rerun_find();
    for (std::uint32_t p = 0; p < 12; ++p) arrive(v, p, p % 4 == 0 ? nullptr : layer("horse"));
    EXPECT_EQ(cv::find::status_text(*v.find, v.render.pages_searched(), 40),
              "Searching\u2026 12/40");
    for (std::uint32_t p = 12; p < 40; ++p) arrive(v, p, p % 4 == 0 ? nullptr : layer("horse"));
    EXPECT_EQ(cv::find::status_text(*v.find, v.render.pages_searched(), 40), "No matches");
}

TEST(Find, ArrivingPagesAreFollowedUntilTheUserScrolls) {
    cv::DocView v = view_of(40);
    v.page = 5;
    v.find->query = "Word";  // case-insensitive by default
    v.rerun_find();
    EXPECT_EQ(cv::find::status_text(*v.find, 0, 40), "Searching\u2026 0/40");

    arrive(v, 5, layer("nothing"));
    arrive(v, 9, layer("one word"));
    EXPECT_EQ(current_page(v), 9u);
    EXPECT_EQ(v.page, 9u);
    arrive(v, 2, layer("word"));  // before the start page: added, not followed
    EXPECT_EQ(current_page(v), 9u);
    arrive(v, 6, layer("WORD"));  // nearer the start page: followed
    EXPECT_EQ(current_page(v), 6u);
    EXPECT_EQ(v.page, 6u);
    EXPECT_EQ(cv::find::status_text(*v.find, v.render.pages_searched(), 40), "2 of 3+");

    // A hand scroll (the document area lets go of the start); later pages only add matches.
    v.find->release_start();
    v.page = 7;
    v.scroll_to.reset();
    arrive(v, 7, layer("word word"));
    arrive(v, 8, layer("word"));
    EXPECT_EQ(current_page(v), 6u);
    EXPECT_EQ(v.page, 7u);
    EXPECT_FALSE(v.scroll_to);
    EXPECT_EQ(pages_of(*v.find), (std::vector<std::uint64_t>{2, 6, 7, 7, 8, 9}));
}

TEST(Find, ANavigationBetweenArrivalsReleasesAndPicksFromTheViewPage) {
    cv::DocView v = view_of(20);
    v.find->query = "x";
    v.rerun_find();
    arrive(v, 3, layer("x"));
    ASSERT_EQ(v.page, 3u);
    // The page moved without the find knowing (a jump of another kind): the next result
    // releases the start and the view stays.
    v.page = 12;
    v.scroll_to.reset();
    arrive(v, 15, layer("x"));
    EXPECT_TRUE(v.find->moved);
    EXPECT_FALSE(v.find->start_page);
    EXPECT_EQ(current_page(v), 3u);  // the remembered match stays current
    EXPECT_EQ(v.page, 12u);
    EXPECT_FALSE(v.scroll_to);
}

TEST(Find, SteppingWrapsAndRecordsHistoryOnPageChanges) {
    cv::DocView v = view_of(10);
    v.render.text_layers[1] = layer("cat cat");
    v.render.text_layers[4] = layer("cat");
    v.find->query = "cat";
    v.rerun_find();
    ASSERT_EQ(v.find->current, 0u);
    ASSERT_EQ(v.page, 1u);

    struct Step {
        bool next;
        std::size_t current;
        std::uint64_t page;
        std::size_t back;
    };
    const Step steps[] = {
        {true, 1, 1, 0},   // same page: no history
        {true, 2, 4, 1},   // to page 4
        {true, 0, 1, 2},   // wraps to the first
        {false, 2, 4, 3},  // previous on the first goes to the last
        {false, 1, 1, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.current);
        v.find_step(s.next);
        EXPECT_EQ(v.find->current, s.current);
        EXPECT_EQ(v.page, s.page);
        EXPECT_EQ(v.back.size(), s.back);
        EXPECT_TRUE(v.find->moved);
        EXPECT_FALSE(v.find->start_page);
    }
    v.go_to_match(7);  // out of range: nothing
    EXPECT_EQ(v.find->current, 1u);
    v.go_to_match(2);
    EXPECT_EQ(v.page, 4u);
}

TEST(Find, FlashPutsTheMatchTop60PointsBelowTheViewportTop) {
    cv::DocView v = view_of(3);
    // The match is on line 10 (top 300 of a 792-point page).
    std::string text;
    for (int i = 0; i < 10; ++i) text += "x\n";
    v.render.text_layers[2] = layer(text + "needle");
    v.find->query = "needle";
    v.rerun_find();
    ASSERT_TRUE(v.scroll_to);
    EXPECT_EQ(v.scroll_to->page, 2u);
    EXPECT_FLOAT_EQ(v.scroll_to->fraction, (300.0f - 60.0f) / 792.0f);
    // Near the page top the fraction stops at 0.
    v.render.text_layers[2] = layer("needle");
    v.rerun_find();
    EXPECT_FLOAT_EQ(v.scroll_to->fraction, 0.0f);
}

TEST(Find, MatchesReturnAfterAnEdit) {
    cv::DocView v = view_of(4);
    for (std::uint32_t p = 0; p < 4; ++p) v.render.text_layers[p] = layer("alpha beta");
    v.find->query = "beta";
    v.rerun_find();
    ASSERT_EQ(v.find->matches.size(), 4u);
    v.invalidate_content();
    EXPECT_TRUE(v.find->matches.empty());
    EXPECT_FALSE(v.find->current);
    EXPECT_EQ(v.render.pages_searched(), 0u);
    arrive(v, 0, layer("alpha beta"));
    arrive(v, 1, layer("alpha gamma"));  // the edit removed this one
    EXPECT_EQ(pages_of(*v.find), (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(v.find->current);
}

TEST(Find, OptionsAreUsedByReruns) {
    cv::DocView v = view_of(1);
    v.render.text_layers[0] = layer("Cat cat catalog");
    v.find->query = "cat";
    v.rerun_find();
    EXPECT_EQ(v.find->matches.size(), 3u);
    v.find->case_sensitive = true;
    v.rerun_find();
    EXPECT_EQ(v.find->matches.size(), 2u);
    v.find->whole_words = true;
    v.rerun_find();
    EXPECT_EQ(v.find->matches, (std::vector<Match>{{0, 3, 6}}));
}

namespace {

// Takes the worker's matches in until its search ends (a few seconds at most).
void settle(cv::DocView& v) {
    for (int i = 0; i < 4000 && v.take_in_search(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

// Many held pages are searched on a worker; once it ends the matches, the current one and the
// page shown are the ones a search on the frame gives, whatever the start page, and the pages
// still to search are not counted as searched meanwhile.
TEST(Find, ABackgroundSearchEndsWhereASearchOnTheFrameDoes) {
    for (const std::uint64_t start : {0u, 150u, 299u}) {
        SCOPED_TRACE(start);
        auto fill = [](cv::DocView& v) {
            for (std::uint32_t p = 0; p < 300; ++p)
                v.render.text_layers[p] = layer(p % 7 == 3 ? "a needle and a Needle" : "hay only");
        };
        cv::DocView frame = view_of(300);
        fill(frame);
        frame.page = start;
        frame.find->query = "needle";
        frame.rerun_find();

        cv::DocView v = view_of(300);
        fill(v);
        v.page = start;
        v.find->query = "needle";
        v.search_in_background();
        EXPECT_LE(cv::find::pages_pending(*v.find), 300u);
        settle(v);
        EXPECT_EQ(cv::find::pages_pending(*v.find), 0u);
        EXPECT_EQ(v.find->matches, frame.find->matches);
        EXPECT_EQ(v.find->current, frame.find->current);
        EXPECT_EQ(v.page, frame.page);
        EXPECT_EQ(v.find->shown_page, frame.find->shown_page);
        // The sequences built on the worker are kept as the frame's search keeps them.
        EXPECT_EQ(v.render.search_texts.size(), frame.render.search_texts.size());
    }
}

// The newest query wins: a search started over a running one leaves only its own matches, and
// a view dropped while its search runs lets the worker end on its own.
TEST(Find, TheNewestBackgroundSearchWinsAndADroppedViewEndsItsSearch) {
    cv::DocView v = view_of(400);
    for (std::uint32_t p = 0; p < 400; ++p) v.render.text_layers[p] = layer("alpha beta gamma");
    v.find->query = "alpha";
    v.search_in_background();
    v.find->query = "gamma";
    v.search_in_background();
    settle(v);
    ASSERT_EQ(v.find->matches.size(), 400u);
    const auto& m = v.find->matches.front();
    EXPECT_EQ(v.render.text_layers[static_cast<std::uint32_t>(m.page)]->text_of(m.start, m.end), "gamma");

    {
        auto dropped = std::make_unique<cv::DocView>(view_of(400));
        for (std::uint32_t p = 0; p < 400; ++p) dropped->render.text_layers[p] = layer("alpha beta");
        dropped->find->query = "beta";
        dropped->search_in_background();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

}  // namespace find_test_file
