// The full-window All tools list: its search over group, tool and command names, and what the
// central area does with Escape, the collapse button and a chosen card.

#include "panels_fixture.hpp"

#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_ui/app/frame.hpp"
#include "quorvant_ui/panels/all_tools_ui.hpp"

namespace panels_test {

namespace all_tools_list_test {

namespace {

namespace at = quorvant_ui::panels::all_tools_ui;
using quorvant_ui::state::LeftPanel;
using quorvant_ui::state::Mode;
using qt::Role;

// What a search keeps: "group" or "group: item, item" per group, categories flattened.
std::vector<std::string> kept(std::string_view query) {
    std::vector<std::string> out;
    for (const at::Category& c : at::search(query)) {
        for (const at::Hit& h : c.hits) {
            std::string line(h.group->id);
            for (std::size_t i = 0; i < h.items.size(); ++i) {
                line += (i ? ", " : ": ") + std::string(h.items[i]);
            }
            out.push_back(line);
        }
    }
    return out;
}

TEST(AllToolsList, SearchKeepsGroupsByTheirOwnToolAndCommandNames) {
    struct Row {
        const char* query;
        std::vector<std::string> kept;
    };
    const std::vector<std::string> everything{
        "create",  "edit",        "export",        "combine",   "organize",         "scan",
        "compress", "comment",    "stamp",         "compare",   "measure",          "fill_sign",
        "form",    "certificate", "protect",       "redact",    "accessibility",    "standards",
        "print_production",       "actions",       "javascript", "search_index",    "ai"};
    const Row rows[] = {
        {"", everything},
        {" \t ", everything},
        {"watermark", {"edit: Watermark"}},
        {"  WaterMark ", {"edit: Watermark"}},
        // Only through the labels of the items' action commands.
        {"update", {"edit: Header and footer, Watermark, Background"}},
        // Command ids are never searched.
        {"page.rotate", {}},
        {"no such tool", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("query \"") + row.query + "\"");
        EXPECT_EQ(kept(row.query), row.kept);
    }
    // A group whose own name matches is shown for its own sake, without item names.
    const auto edit = kept("edit");
    ASSERT_FALSE(edit.empty());
    EXPECT_EQ(edit[0], "edit");
    // Every catalogue group stands in exactly one category.
    const auto all = at::search("");
    ASSERT_EQ(all.size(), 5u);
    std::size_t groups = 0;
    for (const auto& c : all) groups += c.hits.size();
    EXPECT_EQ(groups, quorvant_engine::catalog::groups().size());
    EXPECT_EQ(all[0].title, "Create & Edit");
    EXPECT_EQ(all[4].title, "Customize & Automate");
}

TEST(AllToolsList, LabelHitMatchesWordsApartOnlyRightToLeft) {
    // The query is given trimmed and lower-cased, as the search passes it.
    const std::string ar = "\u0625\u0636\u0627\u0641\u0629 \u0627\u0644\u062A\u0639\u0644\u064A\u0642\u0627\u062A";
    const std::string both_words_swapped =
        "\u0627\u0644\u062A\u0639\u0644\u064A\u0642\u0627\u062A \u0625\u0636\u0627\u0641\u0629";
    struct Row {
        const char* name;
        std::string english, translated, query;
        bool rtl, hit;
    };
    const Row rows[] = {
        {"English substring", "Add comments", "Add comments", "comm", false, true},
        {"upper case in the English label", "Add COMMENTS", "x", "comments", false, true},
        {"translated substring", "Redact", "Schw\u00C4rzen", "schw\u00e4r", false, true},
        {"no match", "Redact", "Schw\u00e4rzen", "stamp", false, false},
        {"words apart in Arabic", "Add comments", ar, both_words_swapped, true, true},
        {"words apart left to right", "Add comments", ar, both_words_swapped, false, false},
        {"words apart, one missing", "Add comments", ar, "\u0625\u0636\u0627\u0641\u0629 zz", true, false},
        {"one word in Arabic is a substring test", "Add comments", ar, "\u0627\u0644\u062A\u0639", true, true},
        {"words apart are looked for in the translation only", "Add comments", ar, "comments add", true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(at::label_hit(row.english, row.translated, row.query, row.rtl), row.hit);
    }
}

// The central area drawn alone, as the shell draws it between the chrome and the status line.
struct Central {
    Panels p;
    qt::Harness h;
    Central()
        : h([this](qt::Ui& ui) { quorvant_ui::app::frame::central_area(ui, *p.app); }, {1200, 900}) {
        p.app->mode = Mode::AllTools;
        p.app->all_tools_expanded = true;
    }
    std::vector<std::string_view> cards() const {
        std::vector<std::string_view> out;
        for (const auto& g : quorvant_engine::catalog::groups()) {
            if (h.tree().find(Role::Button, g.title)) out.push_back(g.id);
        }
        return out;
    }
};

TEST(AllToolsList, TypingFiltersAndACardOpensItsGroup) {
    Central c;
    c.p.open("a.pdf");
    QuorvantApp& app = *c.p.app;
    app.mode = Mode::AllTools;
    app.all_tools_expanded = true;
    c.h.step();
    c.h.step();
    EXPECT_TRUE(c.h.tree().find(Role::Label, "All tools"));
    EXPECT_EQ(c.cards().size(), 23u);
    // The second line of a card without matched tools: the note of the optional group,
    // "Not available yet" for a group none of whose tools works, nothing otherwise; never a
    // milestone.
    for (const auto& g : quorvant_engine::catalog::groups()) {
        SCOPED_TRACE(g.id);
        const std::string want =
            g.id == "ai" ? std::string("Optional")
            : quorvant_ui::app::any_ready(app, g) ? std::string()
                                                  : std::string("Not available yet");
        EXPECT_EQ(c.h.get(Role::Button, g.title).description, want);
    }
    // The field has the keyboard without a click.
    c.h.type("water");
    c.h.step();
    c.h.step();
    EXPECT_EQ(app.all_tools_query, "water");
    EXPECT_EQ(c.cards(), std::vector<std::string_view>{"edit"});
    EXPECT_TRUE(c.h.tree().find(Role::TextField, "Search tools and commands\u2026")->focused);
    EXPECT_EQ(c.h.get(Role::Button, "Edit a PDF").description, "Watermark");
    c.h.click_node(Role::Button, "Edit a PDF");
    c.h.step();
    EXPECT_FALSE(app.all_tools_expanded);
    EXPECT_EQ(app.left_panel, LeftPanel::of_tool("edit"));
    EXPECT_TRUE(app.left_panel_open);
    EXPECT_FALSE(c.p.view().organize);
    // Closing keeps the query; "Organize pages" opens the tab's page grid.
    EXPECT_EQ(app.all_tools_query, "water");
    app.all_tools_query.clear();
    app.all_tools_expanded = true;
    c.h.step();
    c.h.click_node(Role::Button, "Organize pages");
    c.h.step();
    EXPECT_EQ(app.left_panel, LeftPanel::of_tool("organize"));
    EXPECT_TRUE(c.p.view().organize);
}

TEST(AllToolsList, NothingFoundSaysSo) {
    Central c;
    c.p.app->all_tools_query = "page.rotate";
    c.h.step();
    EXPECT_TRUE(c.h.tree().find(Role::Label, "No tools match your search."));
    EXPECT_TRUE(c.cards().empty());
}

TEST(AllToolsList, EscapeAndCollapseCloseItUnlessSomethingModalIsUp) {
    struct Row {
        const char* name;
        std::function<void(QuorvantApp&)> setup;
        bool open_after;
    };
    const Row rows[] = {
        {"Escape closes the list", [](QuorvantApp&) {}, false},
        {"the command palette keeps it", [](QuorvantApp& a) { a.palette_open = true; }, true},
        {"a dialog keeps it",
         [](QuorvantApp& a) { a.dialog = quorvant_ui::state::Dialog{quorvant_ui::state::DialogKind::About}; },
         true},
        {"a file dialog keeps it", [](QuorvantApp& a) { a.pickers.showing->store(true); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Central c;
        QuorvantApp& app = *c.p.app;
        app.all_tools_query = "edit";
        c.h.step();
        row.setup(app);
        c.h.key(qt::Key::Escape);
        c.h.step();
        EXPECT_EQ(app.all_tools_expanded, row.open_after);
        EXPECT_EQ(app.all_tools_query, "edit");
        app.pickers.showing->store(false);
    }
    Central c;
    c.h.step();
    c.h.click_node(Role::Button, "Collapse all tools");
    c.h.step();
    EXPECT_FALSE(c.p.app->all_tools_expanded);
}

}  // namespace

}  // namespace all_tools_list_test

}  // namespace panels_test
