/*
 * Checks the tool catalogue as data: groups hold sections, sections hold items, and an item names
 * a command id that the tests look up in the command registry. One test pins the totals and
 * another spells out the expected tree, so adding or removing an item means editing both. The
 * others cover lookups, icons and the rule that ties an item's availability to whether the
 * registry has a row for it. Several comparisons are by address, which relies on groups() exposing
 * the same storage at each call. The tests share no mutable state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"

namespace catalog_test {

namespace {

namespace cat = quorvant_engine::catalog;
namespace cmd = quorvant_engine::commands;
using Kind = cat::Availability::Kind;

// The totals count placements, not distinct commands: page.boxes sits in both `organize` and
// `print_production` and so adds two to the 152 items.
TEST(Catalog, CountsAndGroupAvailability) {
    const auto groups = cat::groups();
    ASSERT_EQ(groups.size(), 23u);
    std::size_t sections = 0, items = 0;
    // A set drops duplicates, so 23 entries from 23 groups means that no two groups share an id.
    std::set<std::string_view> ids;
    for (const auto& g : groups) {
        ids.insert(g.id);
        sections += g.sections.size();
        for (const auto& s : g.sections) items += s.items.size();
        // Comparing two booleans fails in both directions: when `ai` loses its note and when
        // another group gains one.
        EXPECT_EQ(g.note.has_value(), g.id == "ai") << g.id;
    }
    EXPECT_EQ(ids.size(), 23u);
    EXPECT_EQ(sections, 29u);
    EXPECT_EQ(items, 152u);
    // A group's mark is its own: `edit` is planned although all its items are available.
    const auto* edit = cat::group("edit");
    // The pointer is dereferenced just below, so a missing group has to end the test here.
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->availability.kind, Kind::Planned);
    EXPECT_EQ(edit->availability.milestone, "M7");
    for (const auto& s : edit->sections) {
        for (const auto& item : s.items) EXPECT_EQ(item.availability.kind, Kind::Available);
    }
    EXPECT_EQ(cat::group("ai")->note, "Optional");
    // The extra parentheses keep the commas inside the array from being read as separators between
    // macro arguments.
    EXPECT_EQ(cat::group("export")->accent, (std::array<std::uint8_t, 3>{0x3A, 0x6F, 0xE8}));
}

// The whole catalogue as the Tools pane and the All tools list show it: each group's id, title,
// icon, accent, mark and sections, and each section's item commands in order ("~M10" marks an
// item planned for that milestone, "~AI" one that needs an AI provider).
TEST(Catalog, GroupsSectionsAndItemsInDisplayOrder) {
    struct Section {
        std::string_view title;
        std::vector<std::string_view> commands;
    };
    // One expected group. Its milestone field holds the text that mark() below returns for the
    // group, so a single string covers the three kinds of availability: "" for ready, "M7" for
    // planned, "AI" for needing a provider.
    struct Row {
        std::string_view id, title, icon;
        std::array<std::uint8_t, 3> accent;
        std::string_view milestone;  // "" ready, "AI" optional
        std::vector<Section> sections;
    };
    // Position counts at three levels here: groups, sections within a group and commands within a
    // section. A group's mark does not follow from its items: `protect` carries M8 although
    // protect.password is ready, while `export` carries none although export.xlsx waits for M10.
    const Row rows[] = {
        {"export", "Export a PDF", "file-output", {0x3A, 0x6F, 0xE8}, "",
         {{"Export to", {"export.docx", "export.xlsx~M10", "export.pptx", "export.image", "export.all_images",
                         "export.html", "export.rtf", "export.text", "export.ps~M10"}}}},
        {"fill_sign", "Fill & Sign", "pen-line", {0x8E, 0x4E, 0xE6}, "",
         {{"Fill", {"sign.fill.text", "sign.fill.check", "sign.fill.cross", "sign.fill.dot", "sign.fill.line",
                    "sign.fill.date", "sign.fill.signature", "sign.fill.initials", "sign.fill.signature.change",
                    "sign.fill.initials.change"}}}},
        {"edit", "Edit a PDF", "file-pen-line", {0xD6, 0x3B, 0x8F}, "M7",
         {{"Modify page", {"edit.edit_text", "page.rotate", "page.insert", "page.delete", "page.extract",
                           "page.organize"}},
          {"Add content", {"edit.text", "edit.image", "edit.header_footer", "edit.watermark", "edit.link",
                           "edit.bates", "edit.background", "edit.attach"}}}},
        {"create", "Create a PDF", "file-plus-2", {0xE0, 0x3E, 0x3E}, "",
         {{"Create from", {"create.file", "create.multiple", "create.multiple_separate", "create.images",
                           "create.clipboard", "create.blank"}}}},
        {"combine", "Combine files", "files", {0x3A, 0x6F, 0xE8}, "", {{"Combine", {"page.combine"}}}},
        {"organize", "Organize pages", "layout-grid", {0x2D, 0x9D, 0x5B}, "",
         {{"Page options", {"page.organize", "page.rotate", "page.delete", "page.extract", "page.insert",
                            "page.replace", "page.split"}},
          {"More", {"page.boxes", "page.crop", "page.duplicate", "page.reverse", "page.number",
                    "page.transitions~M4"}}}},
        {"comment", "Add comments", "message-square-text", {0xE8, 0x8A, 0x1A}, "",
         {{"Markup", {"comment.note", "comment.highlight", "comment.underline", "comment.strikeout",
                      "comment.squiggly", "comment.freetext"}},
          {"Drawing", {"comment.ink", "comment.square", "comment.circle", "comment.line", "comment.arrow",
                       "comment.cloud", "comment.stamp"}},
          {"Review", {"comment.list", "comment.flatten"}}}},
        {"scan", "Scan & OCR", "scan-text", {0x2D, 0x9D, 0x5B}, "",
         {{"Recognize text", {"ocr.recognize", "ocr.recognize_batch", "ocr.enhance~M10", "ocr.enhance_camera",
                              "ocr.correct~M10"}}}},
        {"protect", "Protect a PDF", "shield-check", {0x3A, 0x6F, 0xE8}, "M8",
         {{"Protect", {"protect.password", "protect.remove_hidden"}},
          {"Advanced options", {"protect.certificate~M8", "protect.properties", "protect.remove"}}}},
        {"redact", "Redact a PDF", "rectangle-horizontal", {0xE0, 0x3E, 0x3E}, "",
         {{"Redact", {"redact.mark", "redact.pages", "redact.search", "redact.properties", "redact.sanitize"}}}},
        {"compress", "Compress a PDF", "file-down", {0xE0, 0x3E, 0x3E}, "",
         {{"Optimize", {"optimize.reduce", "optimize.advanced", "optimize.audit"}}}},
        {"form", "Prepare a form", "text-cursor-input", {0x8E, 0x4E, 0xE6}, "",
         {{"Fields", {"form.fields", "form.detect", "form.clear", "form.field.properties", "form.tab_order.row",
                      "form.tab_order.column", "form.calculation_order", "form.flatten", "form.import_data",
                      "form.export_data"}},
          {"Add form components", {"form.add.text", "form.add.text_table", "form.add.checkbox", "form.add.radio",
                                   "form.add.combo", "form.add.list", "form.add.button", "form.add.image",
                                   "form.add.date", "form.add.signature"}}}},
        {"stamp", "Add a stamp", "stamp", {0x8E, 0x4E, 0xE6}, "", {{"Stamps", {"comment.stamp"}}}},
        {"certificate", "Use a certificate", "badge-check", {0x14, 0x9C, 0xA8}, "",
         {{"Certificates", {"sign.digital", "sign.timestamp~M9", "sign.validate", "sign.certify",
                            "sign.certify_invisible"}}}},
        {"print_production", "Use print production", "printer", {0x8E, 0x4E, 0xE6}, "M11",
         {{"Print production", {"prepress.output_preview~M11", "preflight.run~M11", "prepress.convert_colors~M11",
                                "page.boxes", "prepress.marks~M11", "prepress.hairlines~M11"}}}},
        {"measure", "Measure objects", "ruler", {0xD6, 0x3B, 0x8F}, "",
         {{"Measure", {"measure.distance", "measure.perimeter", "measure.area", "measure.scale", "measure.info",
                       "measure.snap", "measure.export", "measure.geo~M12"}}}},
        {"compare", "Compare files", "git-compare", {0xD6, 0x3B, 0x8F}, "", {{"Compare", {"doc.compare"}}}},
        {"actions", "Use guided actions", "list-checks", {0x8E, 0x4E, 0xE6}, "",
         {{"Actions list", {"actions.wizard", "actions.make_accessible~M13", "actions.distribution",
                            "actions.optimize_scans", "actions.archive~M13"}}}},
        {"accessibility", "Prepare for accessibility", "accessibility", {0x8E, 0x4E, 0xE6}, "",
         {{"Accessibility", {"a11y.autotag", "a11y.autotag_fields", "a11y.reading_options", "a11y.check",
                             "a11y.find_untagged", "a11y.report", "a11y.alt_text", "a11y.tags",
                             "a11y.reading_order~M12"}}}},
        {"standards", "Apply PDF standards", "file-check", {0xE0, 0x3E, 0x3E}, "",
         {{"Standards", {"standards.pdfa", "standards.pdfx~M11", "standards.pdfua~M11", "preflight.run~M11"}}}},
        {"search_index", "Add search index", "file-search", {0x2D, 0x9D, 0x5B}, "M12",
         {{"Index", {"search.index~M12"}}}},
        {"javascript", "Use JavaScript", "braces", {0x3A, 0x6F, 0xE8}, "M6",
         {{"JavaScript", {"tools.js_console", "tools.document_js", "js.actions~M6"}}}},
        {"ai", "AI assistant", "sparkles", {0xD6, 0x3B, 0x8F}, "AI",
         {{"Bring your own model (off by default)", {"ai.summary~AI", "ai.ask~AI", "ai.translate~AI"}}}},
    };
    const auto groups = cat::groups();
    // The loop below indexes rows with the catalogue's own index, so a size mismatch must end the
    // test before it reads past the table.
    ASSERT_EQ(groups.size(), std::size(rows));
    // Turns an availability into the short text used in the table, for groups and items alike. A
    // planned entry gives its milestone, so two planned entries with different milestones do not
    // compare equal.
    auto mark = [](const cat::Availability& a) -> std::string {
        switch (a.kind) {
        case Kind::Available: return "";
        case Kind::Planned: return std::string(a.milestone);
        case Kind::NeedsAi: return "AI";
        }
        // Reached only by a kind the switch does not name. No row expects "?", so such a kind
        // shows up as a mismatch.
        return "?";
    };
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const cat::ToolGroup& g = groups[i];
        const Row& row = rows[i];
        // Adds the group id to the failures reported inside this iteration, since the expectations
        // themselves print only the differing values.
        SCOPED_TRACE(row.id);
        EXPECT_EQ(g.id, row.id);
        EXPECT_EQ(g.title, row.title);
        EXPECT_EQ(g.icon, row.icon);
        EXPECT_EQ(g.accent, row.accent);
        EXPECT_EQ(mark(g.availability), row.milestone);
        // Same guard as for the groups: row.sections[s] is valid only once both lists have equal
        // length.
        ASSERT_EQ(g.sections.size(), row.sections.size());
        for (std::size_t s = 0; s < g.sections.size(); ++s) {
            EXPECT_EQ(g.sections[s].title, row.sections[s].title);
            std::vector<std::string> got;
            for (const auto& item : g.sections[s].items) {
                const std::string m = mark(item.availability);
                // A ready item stays bare, as "export.docx"; a planned one becomes
                // "export.xlsx~M10". Joining both facts in one string lets a single vector
                // comparison check command, mark and order together.
                got.push_back(std::string(item.command) + (m.empty() ? "" : "~" + m));
            }
            // Copied into strings because vectors compare only when their element types match, and
            // the actual list had to be built from new strings.
            const std::vector<std::string> want(row.sections[s].commands.begin(),
                                                row.sections[s].commands.end());
            EXPECT_EQ(got, want) << row.sections[s].title;
        }
    }
}

// A lookup returns a pointer to the catalogue's own entry, or null when the id does not match
// exactly. Case counts, and neither an empty id nor the first part of a command id such as "tools"
// finds a group.
TEST(Catalog, GroupLookupIsExact) {
    EXPECT_EQ(cat::group("fill_sign"), &cat::groups()[1]);
    // Index 22 is the last of the 23 groups.
    EXPECT_EQ(cat::group("ai"), &cat::groups()[22]);
    EXPECT_EQ(cat::group("Fill_sign"), nullptr);
    EXPECT_EQ(cat::group(""), nullptr);
    EXPECT_EQ(cat::group("tools"), nullptr);
    // Round trip by address: were two groups to share an id, the lookup could return only one of
    // them and the other would fail here.
    for (const auto& g : cat::groups()) EXPECT_EQ(cat::group(g.id), &g);
}

// Ties availability to the registry in both directions: an available item must have a row, and a
// planned or AI item must not. Adding a registry row for a planned command therefore means marking
// its item available in the same change.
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
                    // Two items may show an icon that differs from their registry row. The second
                    // is recognised by its label instead of its command id, so renaming that label
                    // brings the icon comparison back for it.
                    const bool own_icon =
                        item.command == "page.insert" || item.label == "Page labels";
                    if (!own_icon) {
                        EXPECT_EQ(item.icon, row->icon);
                    }
                } else {
                    // Planned and AI items name ids without rows: a tool with a row is built.
                    EXPECT_EQ(row, nullptr);
                }
                // Variants are command ids too. They must have rows whatever the availability of
                // the item that lists them.
                for (auto v : item.variants) EXPECT_NE(cmd::command(v), nullptr) << v;
            }
        }
    }
    // Pins icons in the catalogue directly, which matters for page.insert because the comparison
    // with the registry above leaves it out.
    EXPECT_EQ(cat::first_item("page.insert")->icon, "file-plus-2");
    EXPECT_EQ(cat::first_item("page.number")->icon, "tag");
    EXPECT_EQ(cat::first_item("edit.watermark")->variants.size(), 3u);
}

// Rows for tools the program has: each is available and runs a command the registry knows, so
// the Tools pane never calls a built tool missing.
TEST(Catalog, BuiltToolsAreAvailableAndRunARegistryCommand) {
    // Items are found here by their visible label within a group, and only then checked for the
    // command, so a label attached to the wrong command is caught.
    struct Case {
        std::string_view group, label, command;
    };
    const Case cases[] = {
        {"javascript", "Console", "tools.js_console"},
        {"javascript", "Document JavaScripts", "tools.document_js"},
        {"compress", "Audit space usage", "optimize.audit"},
        {"comment", "Cloud", "comment.cloud"},
        {"comment", "Stamp", "comment.stamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        // Keeps the address of the catalogue's own item, which stays usable after the loops end.
        // If a label occurred twice in a group, the later item would win.
        const cat::ToolItem* found = nullptr;
        for (const auto& s : cat::group(c.group)->sections) {
            for (const auto& item : s.items) {
                if (item.label == c.label) found = &item;
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->availability.kind, Kind::Available);
        // An available item carries no milestone text; a leftover one from when it was planned
        // fails here.
        EXPECT_EQ(found->availability.milestone, "");
        EXPECT_EQ(found->command, c.command);
        const auto* row = cmd::command(found->command);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->icon, found->icon);
    }
    // Every available item, in every group, names a registry row.
    for (const auto& g : cat::groups()) {
        for (const auto& s : g.sections) {
            for (const auto& item : s.items) {
                if (item.availability.kind != Kind::Available) continue;
                EXPECT_NE(cmd::command(item.command), nullptr) << g.id << " / " << item.label;
            }
        }
    }
    // The document's additional actions have no editor yet: that row stays planned.
    EXPECT_EQ(cat::first_item("js.actions")->availability.kind, Kind::Planned);
}

// When a command is placed in several groups, first_item gives the placement that comes first in
// display order. An unknown command gives null.
TEST(Catalog, FirstItemIsInTheEarlierGroup) {
    // Finds the owning group by comparing addresses. Comparing command ids would not do, because
    // preflight.run has an item in two groups and the id alone cannot tell which one was returned.
    auto group_of = [](const cat::ToolItem* item) -> std::string_view {
        for (const auto& g : cat::groups()) {
            for (const auto& s : g.sections) {
                for (const auto& i : s.items) {
                    if (&i == item) return g.id;
                }
            }
        }
        // A pointer that is not in the catalogue, null included, ends up here and matches none of
        // the expected ids.
        return {};
    };
    // `print_production` is listed before `standards`, which also has preflight.run. For
    // page.boxes the order favours `organize`, so `print_production` comes second there.
    EXPECT_EQ(group_of(cat::first_item("preflight.run")), "print_production");
    EXPECT_EQ(group_of(cat::first_item("page.boxes")), "organize");
    EXPECT_EQ(cat::first_item("preflight.run")->availability.milestone, "M11");
    EXPECT_EQ(cat::first_item("no.such.command"), nullptr);
}

// The icon names are plain strings, so a misspelt one would go unnoticed without looking for the
// file.
TEST(Catalog, EveryIconIsAFileOfTheIconSet) {
    const std::filesystem::path dir = QV_ICON_DIR;
    if (!std::filesystem::is_directory(dir)) {
        // A set CI variable, whatever its value, turns a missing icon directory into a failure.
        // Elsewhere the test is skipped, and both macros return before any file is looked up.
        if (std::getenv("CI")) FAIL() << "icon set missing at " << dir << " (run scripts/setup)";
        GTEST_SKIP() << "icon set not installed (scripts/setup installs it)";
    }
    // Maps a name to its file by adding the extension, so "ruler" becomes ruler.svg directly
    // inside the icon directory.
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

}  // namespace catalog_test
