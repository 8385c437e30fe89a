// The Keyboard shortcuts dialog's rows.

#include "../i18n/catalogs.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_ui/dialogs/shortcuts.hpp"
#include "quorvant_ui/i18n/catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace shortcuts_test {

namespace {

namespace sc = quorvant_ui::dialogs::shortcuts;
namespace i18n = quorvant_ui::i18n;
namespace cmd = quorvant_engine::commands;

// Checks the dialog's rows: first one for each command that has a shortcut, in registry order,
// then 15 fixed ones. The count made here is where the fixed rows start, so both tests index from
// it and hold when a command gains or loses its key.
std::size_t with_shortcut() {
    return static_cast<std::size_t>(std::count_if(cmd::table().begin(), cmd::table().end(),
                                                  [](const auto& s) { return s.shortcut.has_value(); }));
}

TEST(ShortcutRows, RegistryRowsThenTheFixedOnes) {
    const auto rows = sc::rows(false);
    const std::size_t n = with_shortcut();
    // Must stop the test on a mismatch, as the indexing below relies on this size.
    ASSERT_EQ(rows.size(), n + 15);
    // Registry order, without trailing ellipses; commands without a key have no row.
    std::size_t i = 0;
    // `i` moves only for commands with a shortcut, which keeps `rows[i]` on the row of `spec`.
    for (const auto& spec : cmd::table()) {
        if (!spec.shortcut) continue;
        SCOPED_TRACE(spec.id);
        EXPECT_FALSE(rows[i].description.ends_with("\u2026"));
        ++i;
    }
    // Searches the registry rows only; an iterator at `n` means not found, even if a fixed row has
    // that description.
    auto row_of = [&](std::string_view description) {
        return std::find_if(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n),
                            [&](const sc::Row& r) { return r.description == description; });
    };
    ASSERT_NE(row_of("Print"), rows.begin() + static_cast<std::ptrdiff_t>(n)) << "\"Print…\" shows as \"Print\"";
    EXPECT_EQ(row_of("Print")->keys, "Ctrl+P");
    EXPECT_EQ(row_of("Open Recent"), rows.begin() + static_cast<std::ptrdiff_t>(n));

    // The order counts, since rows are compared by position. The minus in the zoom and rotate keys
    // is U+2212, not the ASCII hyphen.
    const sc::Row fixed[15] = {
        {"Ctrl+G / Ctrl+Shift+G", "Next / previous match"},
        {"Ctrl+C", "Copy selected text"},
        {"Double-click", "Select a word"},
        {"Esc", "Clear selection / close find"},
        {"Ctrl+1", "Actual size"},
        {"Ctrl+0", "Zoom to page level"},
        {"Ctrl+2", "Fit to width"},
        {"Ctrl++ / Ctrl+\u2212", "Zoom in / out (also pinch or Ctrl-scroll)"},
        {"Ctrl+Shift+\u2212", "Rotate view counterclockwise"},
        {"Home / End", "First / last page"},
        {"\u2190 / \u2192, Ctrl+\u2190 / Ctrl+\u2192", "Previous / next page"},
        {"V", "Select (V)"},
        {"H / Space (hold)", "Hand (H)"},
        {"Delete", "Delete selected pages (Organize)"},
        {"Ctrl+A", "Select all pages (Organize)"},
    };
    for (std::size_t k = 0; k < 15; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(rows[n + k], fixed[k]);
    }
}

TEST(ShortcutRows, MacWordingAndTranslatedKeys) {
    const auto mac = sc::rows(true);
    const std::size_t n = with_shortcut();
    // The same `n` serves here because the Mac wording changes the text of rows, not their number.
    EXPECT_EQ(mac[n].keys, "\u2318G / \u21E7\u2318G");
    EXPECT_EQ(mac[n + 7].description, "Zoom in / out (also pinch or \u2318-scroll)");

    i18n::Catalog c;
    // Only two key names are translated, so "Ctrl+C" becomes "Strg+C" while the rest of the zoom
    // description stays English.
    c.contextual_entries = {{"key", {{"Esc", "Échap"}, {"Ctrl", "Strg"}}}};
    // The catalog goes in before the language is switched and, by reverse destruction, comes out
    // after it is switched back. The rows have to be built while both are in force.
    i18n::testing::ScopedCatalog scoped(i18n_test::lang("de"), c);
    i18n::ScopedLang de(i18n_test::lang("de"));
    const auto rows = sc::rows(false);
    EXPECT_EQ(rows[n + 3].keys, "Échap");
    EXPECT_EQ(rows[n + 7].description, "Zoom in / out (also pinch or Strg-scroll)");
    EXPECT_EQ(rows[n + 1].keys, "Strg+C");
}

}  // namespace

}  // namespace shortcuts_test
