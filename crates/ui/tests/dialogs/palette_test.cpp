// The palette's scoring, the order of its rows and its keys.

#include "../i18n/catalogs.hpp"
#include "dialogs_fixture.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_ui/dialogs/palette.hpp"
#include "quorvant_ui/i18n/catalog.hpp"

namespace dialogs_test {

namespace palette_test {

namespace {

namespace pal = quorvant_ui::dialogs::palette;
namespace cmd = quorvant_engine::commands;
namespace i18n = quorvant_ui::i18n;

TEST(PaletteScore, Table) {
    struct Case {
        std::string_view label, query;
        bool rtl;
        std::optional<std::uint32_t> want;
    };
    const Case cases[] = {
        {"Open\u2026", "open", false, 0},
        // Inside a word ranks after every word start.
        {"Reopen", "open", false, pal::kInsideWord + 2},
        {"Create links from URLs", "link", false, 7},
        {"Reopen open", "open", false, 7},
        {"Open\u2026", "opn", false, pal::kInOrder},
        {"Open\u2026", "", false, 0},
        {"Open\u2026", "xyz", false, std::nullopt},
        {"Open\u2026", "nepo", false, std::nullopt},  // out of order
        // Folding: the label is folded here, the query by the caller.
        {"ROTATE PAGES", "rotate", false, 0},
        {"Stra\u00DFe", "stra", false, 0},
        // Byte offsets, not characters.
        {"\u00E9t\u00E9 open", "open", false, 6},
        // Two words in a right-to-left interface: every word, the smallest offset.
        {"Rotate pages clockwise", "page rot", true, 0},
        {"Rotate pages clockwise", "page rot", false, std::nullopt},
        {"Rotate pages clockwise", "clock\u3000page", true, 7},
        {"Rotate pages clockwise", "page zzz", true, std::nullopt},
        // One word: the right-to-left rule does not apply, the in-order one does.
        {"Rotate pages clockwise", "rpc", true, pal::kInOrder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " / " + std::string(c.query));
        EXPECT_EQ(pal::score_in(c.label, c.query, c.rtl), c.want);
    }
}

TEST(PaletteScore, ReadsTheInterfaceDirection) {
    i18n::ScopedLang ar(i18n_test::lang("ar"));
    EXPECT_EQ(pal::score("Rotate pages clockwise", "page rot"), 0u);
    i18n::ScopedLang en(i18n::Lang{});
    EXPECT_FALSE(pal::score("Rotate pages clockwise", "page rot"));
}

TEST(PaletteHits, EmptyQueryFollowsTheCollectionOrder) {
    Fixture f;
    f.run(2);
    const auto hits = f.app->palette_hits("");
    ASSERT_EQ(hits.size(), 12u);
    // The enabled commands in registry order come first.
    std::vector<std::string_view> want;
    for (const auto& spec : cmd::table()) {
        if (want.size() == 12) break;
        if (f.app->command_enabled(spec)) want.push_back(spec.id);
    }
    ASSERT_EQ(want.size(), 12u) << "a fresh window has a dozen enabled commands";
    for (std::size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].score, 0u);
        EXPECT_TRUE(hits[i].enabled);
        ASSERT_TRUE(hits[i].command);
        EXPECT_EQ(*hits[i].command, want[i]);
    }
}

TEST(PaletteHits, EnglishLabelAndIdAreFallbacks) {
    Fixture f;
    f.run(2);
    // A catalog that renames "Rotate page": the English label still finds the command, with
    // the translated label shown.
    i18n::Catalog c;
    c.plain_entries = {{"Rotate pages clockwise", "Oto\u010Dit str\u00E1nky"}};
    i18n::testing::ScopedCatalog sc(i18n_test::lang("cs"), c);
    i18n::ScopedLang cs(i18n_test::lang("cs"));
    const auto* spec = cmd::command("page.rotate");
    ASSERT_TRUE(spec);
    bool found = false;
    for (const auto& h : f.app->palette_hits(std::string(spec->label))) {
        if (h.command && *h.command == "page.rotate") {
            found = true;
            EXPECT_EQ(h.score, 0u);
            EXPECT_NE(h.label, spec->label) << "shown translated";
        }
    }
    EXPECT_TRUE(found);
    // Only the id matches, inside its first word: 1000 plus what the id scores.
    const auto hits = f.app->palette_hits("e.rotate");
    ASSERT_FALSE(hits.empty());
    bool by_id = false;
    for (const auto& h : hits)
        if (h.command && *h.command == "page.rotate") by_id = h.score == 1000 + pal::kInsideWord + 3;
    EXPECT_TRUE(by_id);
}

// What people type: a word of the title finds the command whose title holds the word before
// commands that hold it only inside a word, in order or in their id; three dots stand for the
// ellipsis the titles are written with.
TEST(PaletteHits, WordsOfTitlesRankFirstAndDotsMatchTheEllipsis) {
    Fixture f;
    f.run(2);
    const struct {
        std::string_view query, first;
        std::vector<std::string_view> after;
    } rows[] = {
        {"link", "edit.links_from_urls", {"view.theme.light", "sign.validate"}},
        {"Rotate pages...", "page.rotate_dialog", {}},
        {"rotate pages\u2026", "page.rotate_dialog", {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        const auto hits = f.app->palette_hits(row.query);
        const auto at = [&](std::string_view id) {
            for (std::size_t i = 0; i < hits.size(); ++i)
                if (hits[i].command && *hits[i].command == id) return i;
            return hits.size();
        };
        ASSERT_FALSE(hits.empty());
        ASSERT_TRUE(hits.front().command);
        EXPECT_EQ(*hits.front().command, row.first);
        for (std::string_view later : row.after) EXPECT_GT(at(later), at(row.first)) << later;
    }
}

TEST(PaletteHits, EnabledBeforeDisabledOnEqualScores) {
    Fixture f;
    f.run(2);
    // No document: the page commands are disabled and follow every enabled hit of score 0.
    const auto hits = f.app->palette_hits("p");
    for (std::size_t i = 1; i < hits.size(); ++i) {
        SCOPED_TRACE(hits[i].label);
        EXPECT_GE(hits[i].score, hits[i - 1].score);
        if (hits[i].score == hits[i - 1].score) {
            EXPECT_FALSE(hits[i].enabled && !hits[i - 1].enabled);
        }
    }
}

TEST(PaletteKeys, EscapeKeepsTheTextAClickOutsideEmptiesIt) {
    Fixture f;
    f.run(2);
    f.app->palette_open = true;
    f.app->palette_query = "rot";
    f.run(2);
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "rot");
    f.app->palette_open = true;
    f.run(2);
    f.h->click({5, 690});
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "");
}

TEST(PaletteKeys, EnterWithNoRowsDoesNothing) {
    Fixture f;
    f.run(2);
    f.app->palette_open = true;
    f.app->palette_query = "qqqqzzzzxxxx";
    f.run(2);
    EXPECT_TRUE(f.app->palette_hits(f.app->palette_query).empty());
    f.h->key(qt::Key::Enter);
    f.step();
    EXPECT_TRUE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "qqqqzzzzxxxx");
    EXPECT_TRUE(f.commands.empty());
}

TEST(PaletteKeys, EnterRunsTheSelectedRowEvenWhenDisabled) {
    Fixture f;
    f.run(2);
    f.app->palette_open = true;
    f.app->palette_query = "page.rotate";  // the id alone matches; no document: disabled
    f.run(2);
    const auto hits = f.app->palette_hits(f.app->palette_query);
    ASSERT_FALSE(hits.empty());
    ASSERT_FALSE(hits[0].enabled);
    f.h->key(qt::Key::Enter);
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "") << "chosen, not refused";
}

}  // namespace

}  // namespace palette_test

}  // namespace dialogs_test
