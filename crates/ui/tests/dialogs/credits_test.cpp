// The Contributors and Models tabs' ordering and wording, over a fixture table.

#include "quorvant_ui/dialogs/credits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace credits_test {

namespace {

namespace cr = quorvant_ui::dialogs::credits;

const cr::Contributor kFive[] = {
    {"zoe", "2024-03-01T10:00:00Z", "2025-06-01T10:00:00Z", "Zoë", "Zoe Adams", 3, 40, 1234567, 200, 2, 1},
    {"Bob", "2023-01-05T09:00:00Z", "2024-01-01T00:00:00Z", std::nullopt, std::nullopt, 1, 40, 10, 90, 0, 0},
    {"alice", "2023-07-09T08:00:00Z", "2025-01-01T00:00:00Z", "Al", std::nullopt, 9, 100, 500, 500, 1234, 0},
    {"bob2", "2022-12-31T23:59:59Z", "2023-02-01T00:00:00Z", "bob", "Robert", 0, 5, 0, 0, 0, 3},
    {"carl", "", "", std::nullopt, "Carl Berg", 2, 40, 5, 1, 0, 0},
};

std::vector<std::string> logins(const cr::View& v) {
    std::vector<std::string> out;
    for (const auto* c : cr::sorted(kFive, v)) out.emplace_back(c->login);
    return out;
}

TEST(Credits, GroupingSignsDatesAndShares) {
    EXPECT_EQ(cr::group(0), "0");
    EXPECT_EQ(cr::group(627), "627");
    EXPECT_EQ(cr::group(1000), "1,000");
    EXPECT_EQ(cr::group(1234567), "1,234,567");
    EXPECT_EQ(cr::group(UINT64_MAX), "18,446,744,073,709,551,615");
    EXPECT_EQ(cr::signed_group(0), "+0");
    EXPECT_EQ(cr::signed_group(-80), "\u221280");
    EXPECT_EQ(cr::signed_group(-static_cast<cr::Int128>(UINT64_MAX)), "\u221218,446,744,073,709,551,615");
    EXPECT_EQ(cr::date_text("2024-03-01T10:00:00Z"), "2024-03-01");
    EXPECT_EQ(cr::date_text("2024-03-01"), "2024-03-01");
    EXPECT_EQ(cr::date_text(""), "\u2014");
    // The eleventh byte inside a character: shown whole rather than cut inside it.
    EXPECT_EQ(cr::date_text("2024-03-0\u00E9x"), "2024-03-0\u00E9x");
    EXPECT_EQ(cr::share(452, 627, 452), "72.08931419457736%");
    EXPECT_EQ(cr::share(10, 0, 0), "1000%") << "never divides by zero";
    EXPECT_EQ(cr::share(627, 627, 452), "100%");
}

TEST(Credits, SortingByEachKeyWithTies) {
    struct Case {
        std::uint8_t key, shown;
        std::vector<std::string> ascending;
    };
    const Case cases[] = {
        // Names: "@" ignored, case folded; "bob" (display name of bob2) and "@Bob" tie on the
        // name and fall back to the login, byte by byte ("Bob" < "bob2").
        {0, 0, {"alice", "Bob", "bob2", "carl", "zoe"}},
        {0, 1, {"alice", "Bob", "bob2", "carl", "zoe"}},
        {0, 2, {"alice", "Bob", "carl", "bob2", "zoe"}},
        // Commits: three at 40 keep name order in both directions.
        {2, 0, {"bob2", "Bob", "carl", "zoe", "alice"}},
        {4, 0, {"bob2", "carl", "Bob", "zoe", "alice"}},
        {5, 0, {"Bob", "alice", "bob2", "carl", "zoe"}},
        {8, 0, {"carl", "bob2", "Bob", "alice", "zoe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << int(c.key) << " shown " << int(c.shown));
        cr::View v;
        v.sort_key = c.key;
        v.name_shown = c.shown;
        v.direction = 1;
        EXPECT_EQ(logins(v), c.ascending);
    }
    // Descending flips the key only: ties keep the ascending name order.
    cr::View v;
    cr::choose_key(v, 2);
    EXPECT_EQ(v.direction, 0) << "Commits starts with the most";
    EXPECT_EQ(logins(v), (std::vector<std::string>{"alice", "Bob", "carl", "zoe", "bob2"}));
    cr::choose_key(v, 8);
    EXPECT_EQ(v.direction, 1) << "First commit starts with the oldest";
}

TEST(Credits, NamesAndSummary) {
    EXPECT_EQ(cr::shown_name(kFive[0], 0), "@zoe");
    EXPECT_EQ(cr::shown_name(kFive[0], 1), "Zoë");
    EXPECT_EQ(cr::shown_name(kFive[1], 2), "@Bob") << "no real name: the login";
    EXPECT_EQ(kFive[0].summary(),
              "@zoe: 3 PRs, 40 commits, +1,234,567 / \u2212200 lines (\u0394 +1,234,367), +2 / "
              "\u22121 binary assets, 2024-03-01 \u2013 2025-06-01");
    EXPECT_EQ(kFive[2].summary(),
              "@alice: 9 PRs, 100 commits, +500 / \u2212500 lines (\u0394 +0), +1234 / \u22120 "
              "binary assets, 2023-07-09 \u2013 2025-01-01");
    EXPECT_NE(kFive[1].summary().find("(\u0394 \u221280)"), std::string::npos);
    EXPECT_NE(kFive[4].summary().find("\u2014 \u2013 \u2014"), std::string::npos);
}

TEST(Credits, ShippedTablesAgree) {
    // This copy ships without credit data: both tables are empty and the totals follow them.
    EXPECT_TRUE(cr::contributors().empty());
    EXPECT_TRUE(cr::models().empty());
    EXPECT_EQ(cr::total_commits(cr::contributors()), 0u);
    EXPECT_EQ(cr::total_commits(kFive), 225u);
}

}  // namespace

}  // namespace credits_test
