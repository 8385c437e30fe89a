// The word count dialog in the real program, driven through the control channel: on a 352-page
// book the progress line rises while the window still answers page changes, then the totals
// show; "Current page only" counts one page; quitting during a count exits cleanly.
// Screenshots of the result in the light and dark themes.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace word_count_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using namespace std::chrono_literals;

constexpr std::string_view kProgress = "Counting words\u2026 ";

std::vector<std::string> labels(ControlledProgram& p) {
    std::vector<std::string> out;
    for (const auto& w : p.inspect()) out.push_back(w.value("label", ""));
    return out;
}

// The number of pages the progress line says were read; none when it does not show.
std::optional<long> pages_read(const std::vector<std::string>& ls) {
    for (const auto& l : ls) {
        if (!l.starts_with(kProgress)) continue;
        return std::strtol(l.c_str() + kProgress.size(), nullptr, 10);
    }
    return std::nullopt;
}

// The label after "Words" in the totals grid; empty when the grid does not show.
std::string words(const std::vector<std::string>& ls) {
    const auto it = std::find(ls.begin(), ls.end(), "Words");
    return it == ls.end() || it + 1 == ls.end() ? std::string() : *(it + 1);
}

bool wait_labels(ControlledProgram& p, const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::seconds limit = 300s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred(labels(p))) return true;
        std::this_thread::sleep_for(100ms);
    }
    return pred(labels(p));
}

void open_file(ControlledProgram& p, const std::string& file) {
    ASSERT_EQ(p.run("open", {file}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();
}

// Opens the 352-page book and the word count dialog, whose count starts at once.
void count_the_book(ControlledProgram& p) {
    open_file(p, (quorvant_testkit::corpus_dir() / "pdfjs/freeculture.pdf").string());
    ASSERT_EQ(p.run("command", {"file.word_count"}).status, 0);
}

void screenshot(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "word-count");
    fs::create_directories(dir);
    const CliRun r = p.screenshot(dir + "/" + name);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(WordCountWindow, ProgressRisesWhileTheWindowAnswersThenTheTotals) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    count_the_book(p);

    // The progress line, seen at least twice with a rising count; between the two looks the
    // window turns to another page.
    long first = -1, later = -1;
    bool page_answered = false;
    std::vector<std::string> last;
    ASSERT_TRUE(wait_labels(p, [&](const auto& ls) {
        last = ls;
        const auto n = pages_read(ls);
        if (!n) return !words(ls).empty();
        if (first < 0) {
            first = *n;
            EXPECT_EQ(p.run("set", {"page", "40"}).status, 0);
            page_answered = !p.wait_state([](const json& s) { return s["active"]["page"] == 40; }, 60s).is_null();
        } else if (*n > first) {
            later = *n;
        }
        return false;
    })) << p.log();
    EXPECT_GE(first, 0) << "the progress line showed";
    EXPECT_GT(later, first) << "and its count rose";
    EXPECT_TRUE(page_answered) << "the window went to page 40 while the count ran";
    last = labels(p);
    const long total = std::strtol(words(last).c_str(), nullptr, 10);
    EXPECT_GT(total, 50'000) << words(last);
    EXPECT_NE(std::find(last.begin(), last.end(), "352"), last.end()) << "pages counted";
    screenshot(p, "word-count-light.png");
    ASSERT_EQ(p.run("set", {"theme", "dark"}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    screenshot(p, "word-count-dark.png");
    ASSERT_EQ(p.run("set", {"theme", "light"}).status, 0);

    // The current page alone: a page of a book counts far fewer words.
    ASSERT_EQ(p.run("click", {"--label", "Current page only"}).status, 0);
    ASSERT_TRUE(wait_labels(p, [&](const auto& ls) {
        const std::string w = words(ls);
        return !w.empty() && std::strtol(w.c_str(), nullptr, 10) < total;
    })) << p.inspect().dump();
    last = labels(p);
    const long page_words = std::strtol(words(last).c_str(), nullptr, 10);
    EXPECT_GT(page_words, 50);
    EXPECT_LT(page_words, 1000);
    const auto counted = std::find(last.begin(), last.end(), "Pages counted");
    ASSERT_NE(counted, last.end());
    ASSERT_NE(counted + 1, last.end());
    EXPECT_EQ(*(counted + 1), "1");
    screenshot(p, "word-count-page.png");
}

TEST(WordCountWindow, QuittingDuringACountExitsCleanly) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    count_the_book(p);
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) { return pages_read(ls).value_or(0) > 0; })) << p.log();
    const auto status = p.quit();
    ASSERT_TRUE(status.has_value()) << p.log();
    EXPECT_EQ(*status, 0) << p.log();
}

}  // namespace
}  // namespace word_count_window_test
