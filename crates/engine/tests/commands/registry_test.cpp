/*
 * Pins the shared command table down to exact row counts, and checks that looking up a command and
 * asking whether it is enabled never allocate. The global operator new and delete are replaced for
 * the whole program; both new forms add to one counter, which the last test reads before and after
 * its loop. The other tests walk the same table and compare it with literal totals, labels and
 * icon files. Adding, removing or reordering a command therefore means changing the numbers here
 * too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>

#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"

// g++ takes the replaced operators below for a malloc/delete mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Counts every allocation of this test program, so that the lookups can show they make none.
namespace {
// Relaxed ordering is enough, as the counter only has to be exact and orders no other memory.
std::atomic<long> g_allocations{0};
}  // namespace

// The array form of new forwards to this one by default, so arrays are counted as well.
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken for a failure and throw, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Reports failure by returning null, as callers of the nothrow form expect, and never throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
// Every replaced new takes its memory from malloc, so each delete form has to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace registry_test {

namespace {

namespace cmd = quorvant_engine::commands;
using cmd::Enable;
using quorvant_engine::Session;
using quorvant_engine::doc_state::DocId;

// Rows without a menu are counted under "none", so the menu totals add up to the whole table: 30 +
// 10 + 13 + 17 + 2 + 131 = 203.
std::string menu_of(const cmd::CommandSpec& spec) {
    return spec.menu ? std::string(*spec.menu) : std::string("none");
}

TEST(Registry, RecountsIdsMenusConditionsAndShortcuts) {
    const auto rows = cmd::table();
    ASSERT_EQ(rows.size(), 203u);
    std::set<std::string_view> ids;
    std::map<std::string, int> menus;
    std::map<Enable, int> conditions;
    int shortcuts = 0;
    for (const auto& row : rows) {
        ids.insert(row.id);
        ++menus[menu_of(row)];
        ++conditions[row.enable.kind];
        if (row.shortcut) ++shortcuts;
        // Undo and redo are the only two commands that must not be marked for use in text fields.
        EXPECT_EQ(row.in_text_fields, row.id != "edit.undo" && row.id != "edit.redo") << row.id;
        EXPECT_FALSE(row.label.empty()) << row.id;
    }
    // As many distinct ids as rows means that no id occurs twice.
    EXPECT_EQ(ids.size(), 203u);
    EXPECT_EQ(menus, (std::map<std::string, int>{
                         {"File", 30}, {"Edit", 10}, {"View", 13}, {"Pages", 17}, {"Help", 2},
                         {"none", 131}}));
    // Indexed by the numeric value of Enable, so reordering the enumerators breaks this list. The
    // 18 numbers add up to 203, which leaves no row for a kind outside 0 to 17.
    const int expected[] = {33, 49, 18, 34, 32, 10, 1, 1, 3, 7, 2, 6, 1, 1, 1, 2, 1, 1};
    for (int k = 0; k < 18; ++k) {
        EXPECT_EQ(conditions[static_cast<Enable>(k)], expected[k]) << "condition " << k;
    }
    EXPECT_EQ(shortcuts, 25);

    // The marks rows carry their own kind.
    EXPECT_EQ(cmd::command("edit.watermark.remove")->enable,
              (cmd::EnableCondition{Enable::Marks, cmd::MarkKind::Watermark}));
    EXPECT_EQ(cmd::command("edit.header_footer.update")->enable.mark,
              cmd::MarkKind::HeaderFooter);
    EXPECT_EQ(cmd::command("edit.background.update")->enable.mark, cmd::MarkKind::Background);
}

TEST(Registry, LookupIsExact) {
    // Comparing addresses shows that the lookup returns the table's own row and not a copy. It
    // also fixes the first and last positions.
    EXPECT_EQ(cmd::command("file.open"), &cmd::table()[0]);
    EXPECT_EQ(cmd::command("help.about"), &cmd::table()[202]);
    EXPECT_EQ(cmd::command("File.open"), nullptr);
    EXPECT_EQ(cmd::command("file.open "), nullptr);
    EXPECT_EQ(cmd::command("file.ope"), nullptr);
    EXPECT_EQ(cmd::command(""), nullptr);
}

TEST(Registry, EveryIconIsAFileOfTheIconSet) {
    const std::filesystem::path dir = QV_ICON_DIR;
    if (!std::filesystem::is_directory(dir)) {
        // On CI a missing icon set is a failure, so the check can't drop out unnoticed; elsewhere
        // the test is skipped.
        if (std::getenv("CI")) FAIL() << "icon set missing at " << dir << " (run scripts/setup)";
        GTEST_SKIP() << "icon set not installed (scripts/setup installs it)";
    }
    for (const auto& row : cmd::table()) {
        EXPECT_TRUE(std::filesystem::is_regular_file(dir / (std::string(row.icon) + ".svg")))
            << row.id << ": " << row.icon;
    }
}

TEST(Registry, ShortcutLabelsInBothStyles) {
    struct Case {
        const char* id;
        const char* mac;
        const char* other;
    };
    // The styles differ in more than symbols: Control and Command together become a single Ctrl,
    // so "⌃⌘H" reads "Ctrl+H" in the other style.
    const Case cases[] = {
        {"file.open", "⌘O", "Ctrl+O"},
        {"file.save_as", "⇧⌘S", "Ctrl+Shift+S"},
        {"edit.redo", "⇧⌘Z", "Ctrl+Shift+Z"},
        {"view.fit_visible", "⌘3", "Ctrl+3"},
        {"view.read_mode", "⌃⌘H", "Ctrl+H"},
        {"view.next_tab", "⌃Tab", "Ctrl+Tab"},
        {"view.previous_tab", "⌃⇧Tab", "Ctrl+Shift+Tab"},
        {"view.previous_view", "⌘[", "Ctrl+["},
        {"view.side_panel", "F4", "F4"},
        {"view.tools_pane", "⇧F4", "Shift+F4"},
        {"app.preferences", "⌘,", "Ctrl+,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto* row = cmd::command(c.id);
        ASSERT_TRUE(row && row->shortcut);
        EXPECT_EQ(row->shortcut->label(true), c.mac);
        EXPECT_EQ(row->shortcut->label(false), c.other);
    }
    // Every shortcut has a non-empty label that ends in its key, in both styles.
    for (const auto& row : cmd::table()) {
        if (!row.shortcut) continue;
        EXPECT_TRUE(row.shortcut->label(true).ends_with(row.shortcut->key)) << row.id;
        EXPECT_TRUE(row.shortcut->label(false).ends_with(row.shortcut->key)) << row.id;
    }
}

TEST(Registry, LookupAndEnableAllocateNothing) {
    Session session;
    quorvant_engine::document::Document held;
    held.load_error = "damaged";
    const DocId id = session.adopt(std::move(held));
    // Read only after the session and its document exist, so their own allocations don't count.
    // Assertions stay out of the loop, because anything they allocated would land in the same
    // counter.
    long before = g_allocations.load();
    int enabled = 0;
    for (const auto& row : cmd::table()) {
        const auto* found = cmd::command(row.id);
        if (found && cmd::is_enabled(*found, session, id)) ++enabled;
        // Asks again with no document, so that path is covered by the count too.
        if (found && cmd::is_enabled(*found, session, std::nullopt)) ++enabled;
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    // Shows that the loop reached commands that are enabled, and didn't pass by finding nothing.
    EXPECT_GT(enabled, 0);
}

}  // namespace

}  // namespace registry_test

#pragma GCC diagnostic pop
