#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"

namespace {

namespace cat = quorvant_engine::catalog;
namespace cmd = quorvant_engine::commands;
using Kind = cat::Availability::Kind;

TEST(Catalog, CountsAndGroupAvailability) {
    const auto groups = cat::groups();
    ASSERT_EQ(groups.size(), 23u);
    std::size_t sections = 0, items = 0;
    std::set<std::string_view> ids;
    for (const auto& g : groups) {
        ids.insert(g.id);
        sections += g.sections.size();
        for (const auto& s : g.sections) items += s.items.size();
        EXPECT_EQ(g.note.has_value(), g.id == "ai") << g.id;
    }
    EXPECT_EQ(ids.size(), 23u);
    EXPECT_EQ(sections, 29u);
    EXPECT_EQ(items, 152u);
    // A group's mark is its own: `edit` is planned although all its items are available.
    const auto* edit = cat::group("edit");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->availability.kind, Kind::Planned);
    EXPECT_EQ(edit->availability.milestone, "M7");
    for (const auto& s : edit->sections) {
        for (const auto& item : s.items) EXPECT_EQ(item.availability.kind, Kind::Available);
    }
    EXPECT_EQ(cat::group("ai")->note, "Optional");
    EXPECT_EQ(cat::group("export")->accent, (std::array<std::uint8_t, 3>{0x3A, 0x6F, 0xE8}));
}

TEST(Catalog, GroupLookupIsExact) {
    EXPECT_EQ(cat::group("fill_sign"), &cat::groups()[1]);
    EXPECT_EQ(cat::group("ai"), &cat::groups()[22]);
    EXPECT_EQ(cat::group("Fill_sign"), nullptr);
    EXPECT_EQ(cat::group(""), nullptr);
    EXPECT_EQ(cat::group("tools"), nullptr);
    for (const auto& g : cat::groups()) EXPECT_EQ(cat::group(g.id), &g);
}

TEST(Catalog, ItemsPointAtTheRegistry) {
    for (const auto& g : cat::groups()) {
        for (const auto& s : g.sections) {
            for (const auto& item : s.items) {
                SCOPED_TRACE(std::string(item.command));
                const auto* row = cmd::command(item.command);
                // Only the `ai` group needs an AI provider.
                EXPECT_EQ(item.availability.kind == Kind::NeedsAi, g.id == "ai");
                if (item.availability.kind == Kind::Available) {
                    ASSERT_NE(row, nullptr);
                    const bool own_icon =
                        item.command == "page.insert" || item.label == "Page labels";
                    if (!own_icon) {
                        EXPECT_EQ(item.icon, row->icon);
                    }
                } else {
                    // Planned and AI items name ids without rows, except two that have rows.
                    const bool has_row =
                        item.command == "comment.cloud" || item.command == "comment.stamp";
                    EXPECT_EQ(row != nullptr, has_row);
                }
                for (auto v : item.variants) EXPECT_NE(cmd::command(v), nullptr) << v;
            }
        }
    }
    EXPECT_EQ(cat::first_item("page.insert")->icon, "file-plus-2");
    EXPECT_EQ(cat::first_item("page.number")->icon, "tag");
    EXPECT_EQ(cat::first_item("edit.watermark")->variants.size(), 3u);
}

TEST(Catalog, FirstItemIsInTheEarlierGroup) {
    auto group_of = [](const cat::ToolItem* item) -> std::string_view {
        for (const auto& g : cat::groups()) {
            for (const auto& s : g.sections) {
                for (const auto& i : s.items) {
                    if (&i == item) return g.id;
                }
            }
        }
        return {};
    };
    EXPECT_EQ(group_of(cat::first_item("preflight.run")), "print_production");
    EXPECT_EQ(group_of(cat::first_item("page.boxes")), "organize");
    EXPECT_EQ(cat::first_item("preflight.run")->availability.milestone, "M11");
    EXPECT_EQ(cat::first_item("no.such.command"), nullptr);
}

TEST(Catalog, EveryIconIsAFileOfTheIconSet) {
    const std::filesystem::path dir = QV_ICON_DIR;
    if (!std::filesystem::is_directory(dir)) {
        if (std::getenv("CI")) FAIL() << "icon set missing at " << dir << " (run scripts/setup)";
        GTEST_SKIP() << "icon set not installed (scripts/setup installs it)";
    }
    auto exists = [&](std::string_view name) {
        return std::filesystem::is_regular_file(dir / (std::string(name) + ".svg"));
    };
    for (const auto& g : cat::groups()) {
        EXPECT_TRUE(exists(g.icon)) << g.id;
        for (const auto& s : g.sections) {
            for (const auto& item : s.items) EXPECT_TRUE(exists(item.icon)) << item.command;
        }
    }
}

}  // namespace
