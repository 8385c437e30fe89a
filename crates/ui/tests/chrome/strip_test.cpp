// The tab strip, its tabs and the mode bar: names and widths, width planning, and scripted
// frames with the real application.

#include "app/app_fixture.hpp"

#include "quorvant_render/inspect.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/chrome/chrome.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/platform/files.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <tuple>

namespace strip_test {

namespace {

using namespace app_test;
namespace chrome = quorvant_ui::chrome;
using Kind = qt::WindowCommand::Kind;
using quorvant_ui::app::DocId;

std::size_t scalars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

TEST(TabName, KeepsTwentyEightCharactersCountedAsScalarValues) {
    const std::string e_acute = "e\u0301";  // two scalar values
    const std::string emoji = "\U0001F600";
    struct Row {
        const char* what;
        std::string label;
        std::string want;
    };
    const Row rows[] = {
        {"28 kept", std::string(28, 'a'), std::string(28, 'a')},
        {"29 cut to 27 and an ellipsis", std::string(29, 'a'), std::string(27, 'a') + "…"},
        {"14 accented letters are 28 scalar values", [&] { std::string s; for (int i = 0; i < 14; ++i) s += e_acute; return s; }(),
         [&] { std::string s; for (int i = 0; i < 14; ++i) s += e_acute; return s; }()},
        {"a letter and its mark, 28 scalar values in all", [&] { std::string s(26, 'a'); return s + e_acute; }(),
         std::string(26, 'a') + "e\u0301"},
        {"emoji count one each", [&] { std::string s; for (int i = 0; i < 30; ++i) s += emoji; return s; }(),
         [&] { std::string s; for (int i = 0; i < 27; ++i) s += emoji; return s + "…"; }()},
        {"empty", "", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::string got = chrome::tab_name(r.label);
        EXPECT_EQ(got, r.want);
        EXPECT_LE(scalars(got), 28u);
    }
    // 27 letters and a two-scalar letter: 29 scalar values, so the mark goes.
    EXPECT_EQ(chrome::tab_name(std::string(27, 'a') + e_acute + "x"), std::string(27, 'a') + "…");
}

// Draws one tab with `cap` and reports its width and the access node's label.
struct OneTab {
    std::optional<float> cap;
    bool modified = false;
    std::string label = "Quarterly report.pdf";
    std::optional<std::size_t> close_request;
    chrome::TabResponse last;
    qt::Harness h{[this](qt::Ui& ui) {
                      ui.put(qt::Rect{{0, 0}, {800, 30}}, [&](qt::Ui& band) {
                        band.horizontal([&](qt::Ui& row) {
                          chrome::TabSpec spec;
                          spec.max_width = cap;
                          spec.id = qt::Id::root().with("t");
                          spec.tokens = quorvant_ui::theme::Tokens::light();
                          spec.icon = "file-text";
                          spec.label = label;
                          spec.path_hint = "report.pdf";
                          spec.index = 3;
                          spec.modified = modified;
                          last = chrome::tab(row, spec, close_request);
                        });
                      });
                  },
                  {800, 100}};
};

TEST(Tab, NaturalWidthIsTheUncappedTabsWidthAndACapOf64LeavesOnlyTheEllipsis) {
    OneTab t;
    t.h.step();
    EXPECT_FLOAT_EQ(t.last.response.rect.width(),
                    chrome::tab_natural_width(t.h.ctx(), quorvant_ui::theme::Tokens::light(), t.label));
    EXPECT_EQ(t.last.response.rect.height(), 30);
    for (float cap : {64.0f, 40.0f}) {
        t.cap = cap;
        t.h.step();
        EXPECT_EQ(chrome::tab_fitted(t.h.ctx(), t.label, cap), "…");
        EXPECT_FLOAT_EQ(t.last.response.rect.width(), cap);
    }
    // A middling cap removes characters until the rest and the ellipsis fit.
    t.cap = 120;
    t.h.step();
    const std::string fitted = chrome::tab_fitted(t.h.ctx(), t.label, 120.0f);
    EXPECT_NE(fitted, t.label);
    EXPECT_TRUE(fitted.ends_with("…"));
    EXPECT_LE(t.last.response.rect.width(), 120);
}

TEST(Tab, TheCloseControlTakesItsClickAndAModifiedTabSaysSo) {
    OneTab t;
    t.modified = true;
    t.h.step();
    const auto node = t.h.get(qt::Role::Tab, "Quarterly report.pdf (edited)");
    EXPECT_EQ(t.last.hover_text, "Quarterly report.pdf\nreport.pdf — unsaved changes");
    const qt::Vec2 close{node.bounds.max.x - 16, node.bounds.center().y};
    t.h.click(close);
    t.h.step();
    EXPECT_EQ(t.close_request, 3u);
    EXPECT_FALSE(t.last.response.clicked());
    t.close_request.reset();
    t.h.click(node.bounds.min + qt::Vec2{10, 10});
    t.h.step();
    EXPECT_TRUE(t.last.response.clicked());
    EXPECT_FALSE(t.close_request);
}

TEST(WidthPlan, TheWorkedExamples) {
    const float widths[] = {150, 200, 300, 400};
    // Room 1000: no overflow, cap 338.
    auto wide = chrome::plan_widths(widths, 1000, 4);
    EXPECT_FALSE(wide.overflow);
    ASSERT_TRUE(wide.cap);
    EXPECT_FLOAT_EQ(*wide.cap, 338);
    EXPECT_FLOAT_EQ(150 + 200 + 300 + *wide.cap + 12, 1000);
    // Room 700: overflow, the arrows take 56, the cap is held at 180.
    auto narrow = chrome::plan_widths(widths, 700, 4);
    EXPECT_TRUE(narrow.overflow);
    EXPECT_FLOAT_EQ(narrow.room, 644);
    ASSERT_TRUE(narrow.cap);
    EXPECT_FLOAT_EQ(*narrow.cap, 180);
    // Needed exactly equal to the room is no overflow; everything fits, so no cap.
    const float two[] = {100, 100};
    auto exact = chrome::plan_widths(two, 204, 4);
    EXPECT_FALSE(exact.overflow);
    EXPECT_FALSE(exact.cap);
    EXPECT_TRUE(chrome::plan_widths(two, 203.5f, 4).overflow);
    // No tabs: nothing to plan.
    auto none = chrome::plan_widths({}, 500, 4);
    EXPECT_FALSE(none.overflow);
    EXPECT_FALSE(none.cap);
}

TEST(ModeBar, TheMenuBarKeepsEightyPoints) {
    EXPECT_EQ(chrome::menu_bar_width(800), 80);
    EXPECT_EQ(chrome::menu_bar_width(1000), 280);
}

// ---- scripted frames with the application ----

DocId add_tab(Fixture& f, const std::string& path, bool focus = true) {
    auto b = bytes_of(pdf_with_pages(2));
    auto doc = f.app->session.prepare_open("t.pdf", path, b, std::nullopt);
    EXPECT_TRUE(doc);
    auto id = f.app->finish_open(quorvant_ui::app::files::display_name(path), path, b->size(),
                                 std::move(*doc), focus);
    EXPECT_TRUE(id);
    return *id;
}

std::vector<std::string> tab_order(const Fixture& f) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < f.app->docs.size(); ++i) {
        out.push_back(*quorvant_ui::app::tab_label(*f.app, i));
    }
    return out;
}

const qt::AccessNode& tab_node(Fixture& f, std::string_view label) {
    return f.h->get(qt::Role::Tab, label);
}

void choose(Fixture& f, std::string_view tab, std::string_view item) {
    const qt::Vec2 c = tab_node(f, tab).bounds.center();
    f.h->click(c, qt::PointerButton::Secondary);
    f.step();
    f.step();
    f.h->click_node(qt::Role::MenuItem, item);
    f.step();
    f.step();
}

TEST(TabRow, CloseTabAsksFirstForAModifiedDocumentAndMiddleClickCloses) {
    Fixture f;
    add_tab(f, "/a/one.pdf");
    add_tab(f, "/a/two.pdf");
    add_tab(f, "/a/three.pdf");
    f.settle();
    f.app->session.documents[0].modified = true;
    f.step();
    choose(f, "one.pdf (edited)", "Close Tab");
    EXPECT_EQ(f.app->docs.size(), 3u);
    EXPECT_TRUE(f.app->close_request);
    f.app->close_request.reset();
    f.step();
    choose(f, "two.pdf", "Close Tab");
    EXPECT_EQ(tab_order(f), (std::vector<std::string>{"one.pdf", "three.pdf"}));
    f.h->click(tab_node(f, "three.pdf").bounds.center(), qt::PointerButton::Middle);
    f.step();
    f.step();
    EXPECT_EQ(tab_order(f), (std::vector<std::string>{"one.pdf"}));
}

// Drags the named tab to x with the primary button; `middle` adds a middle click to the frame
// of the release.
void drag_tab(Fixture& f, std::string_view tab, float to_x, bool middle = false) {
    const qt::Vec2 start = tab_node(f, tab).bounds.center();
    f.h->press(start);
    f.step();
    for (int i = 1; i <= 8; ++i) {
        f.h->move_to({start.x + (to_x - start.x) * static_cast<float>(i) / 8, start.y});
        f.step();
    }
    if (middle) f.h->click(tab_node(f, tab).bounds.center(), qt::PointerButton::Middle);
    f.h->release({to_x, start.y});
    f.step();
    f.step();
}

TEST(TabRow, DraggingPastTheLastCentreMovesATabToTheEnd) {
    Fixture f;
    add_tab(f, "/a/one.pdf");
    add_tab(f, "/a/two.pdf");
    add_tab(f, "/a/three.pdf");
    f.settle();
    // Not yet past the second tab's centre: it stays where it is.
    const float two_centre = tab_node(f, "two.pdf").bounds.center().x;
    drag_tab(f, "one.pdf", two_centre - 3);
    EXPECT_EQ(tab_order(f), (std::vector<std::string>{"one.pdf", "two.pdf", "three.pdf"}));
    const float three_centre = tab_node(f, "three.pdf").bounds.center().x;
    drag_tab(f, "one.pdf", three_centre + 5);
    EXPECT_EQ(tab_order(f), (std::vector<std::string>{"two.pdf", "three.pdf", "one.pdf"}));
    // A release together with a middle click reorders nothing (the middle click closes).
    const float end = tab_node(f, "one.pdf").bounds.max.x;
    drag_tab(f, "two.pdf", end + 2, true);
    EXPECT_EQ(tab_order(f)[0], "three.pdf");
    EXPECT_EQ(tab_order(f).size(), 2u);
}

TEST(TabRow, ReopenClosedTabShowsATabThatIsAlreadyOpen) {
    Fixture f;
    add_tab(f, "/a/one.pdf");
    add_tab(f, "/a/two.pdf");
    f.settle();
    f.app->closed_tabs = {"/a/gone.pdf", "/a/one.pdf"};
    f.app->active = 1;
    f.step();
    choose(f, "two.pdf", "Reopen Closed Tab");
    EXPECT_EQ(f.app->active, 0u);
    EXPECT_EQ(f.app->closed_tabs, (std::vector<std::string>{"/a/gone.pdf"}));
}

TEST(TabRow, ShowInFileManagerTellsAMissingFileAndIsOffWithoutAPath) {
    Fixture f;
    const std::string path = (std::filesystem::temp_directory_path() / "qv-strip-missing.pdf").string();
    std::filesystem::remove(path);
    add_tab(f, path);
    f.open("memory.pdf");
    f.settle();
    choose(f, "qv-strip-missing.pdf", "Show in File Manager");
    ASSERT_TRUE(f.app->toast);
    EXPECT_EQ(*f.app->toast, "The file no longer exists");
    f.h->click(tab_node(f, "memory.pdf").bounds.center(), qt::PointerButton::Secondary);
    f.step();
    f.step();
    const auto* item = f.h->tree().find(qt::Role::MenuItem, "Show in File Manager");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->disabled);
    const auto* reopen = f.h->tree().find(qt::Role::MenuItem, "Reopen Closed Tab");
    ASSERT_TRUE(reopen);
    EXPECT_TRUE(reopen->disabled);
}

TEST(TabStrip, HomeThemeShortcutsAndTheSearchPill) {
    Fixture f;
    add_tab(f, "/a/one.pdf");
    f.settle();
    EXPECT_FALSE(f.h->get(qt::Role::Button, "Home").selected);
    f.h->click_node(qt::Role::Button, "Home");
    f.step();
    f.step();
    EXPECT_FALSE(f.app->active);
    EXPECT_TRUE(f.h->get(qt::Role::Button, "Home").selected);

    f.h->click_node(qt::Role::Button, "Display theme: Use system setting");
    f.step();
    ASSERT_FALSE(f.seen.executed.empty());
    EXPECT_EQ(f.seen.executed.back(), "view.theme.light");

    f.h->click_node(qt::Role::Button, "Keyboard shortcuts");
    f.step();
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, quorvant_ui::state::DialogKind::Shortcuts);
    f.app->dialog.reset();
    f.step();

    f.h->click_node(qt::Role::Button, "Find tools and commands");
    f.step();
    EXPECT_TRUE(f.app->palette_open);
}

TEST(TabStrip, ModeTabsAndTheActionsWithoutADocument) {
    Fixture f;
    f.settle();
    for (const char* label : {"Print (Ctrl+P)", "Save (Ctrl+S)"}) {
        const auto* n = f.h->tree().find(qt::Role::Button, label);
        ASSERT_TRUE(n) << label;
        EXPECT_TRUE(n->disabled) << label;
    }
    f.app->mode = quorvant_ui::state::Mode::Read;
    f.step();
    for (const char* tab : {"All tools", "Edit", "Convert", "E-Sign"}) {
        EXPECT_FALSE(f.h->get(qt::Role::Button, tab).selected) << tab;
    }
    f.h->click_node(qt::Role::Button, "Edit");
    f.step();
    EXPECT_EQ(f.app->mode, quorvant_ui::state::Mode::Edit);
}

TEST(TabStrip, ADragOnTheEmptyStripMovesTheWindowAndADoubleClickMaximizes) {
    Fixture f;
    f.settle();
    // Between Open and the right-hand buttons the strip is empty.
    const qt::Vec2 empty{600, 19};
    f.h->press(empty);
    f.step();
    int drags = 0;
    for (int i = 1; i <= 4; ++i) {
        f.h->move_to({empty.x + 5.0f * static_cast<float>(i), empty.y});
        drags += Fixture::count(f.step(), Kind::StartDrag);
    }
    EXPECT_EQ(drags, 1);
    // The window manager keeps the release; the next frame gets one all the same.
    f.step();
    EXPECT_FALSE(f.h->ctx().input().pointer.is_down(qt::PointerButton::Primary));
    f.step();
    f.h->click(empty);
    f.step();
    f.h->advance(0.05);
    f.h->click(empty);
    const auto* c = Fixture::find(f.step(), Kind::Maximize);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->flag);
}

TEST(TabStrip, TwentyTabsOverflowAndTheShownTabIsScrolledIntoView) {
    Fixture f;
    for (int i = 0; i < 20; ++i) add_tab(f, "/a/document-" + std::to_string(i) + ".pdf");
    f.app->active = 0;
    f.settle();
    const auto left = f.h->get(qt::Role::Button, "Scroll tabs left");
    EXPECT_TRUE(left.disabled);
    const auto right = f.h->get(qt::Role::Button, "Scroll tabs right");
    EXPECT_FALSE(right.disabled);
    const float before = tab_node(f, "document-0.pdf").bounds.min.x;
    f.h->click_node(qt::Role::Button, "Scroll tabs right");
    f.settle();
    EXPECT_FLOAT_EQ(before - tab_node(f, "document-0.pdf").bounds.min.x, 184);
    EXPECT_FALSE(f.h->get(qt::Role::Button, "Scroll tabs left").disabled);
    // Showing the last tab brings it into the strip's view.
    f.app->active = 19;
    f.settle();
    const auto last = tab_node(f, "document-19.pdf");
    const auto arrow = f.h->get(qt::Role::Button, "Scroll tabs right");
    EXPECT_LE(last.bounds.max.x, arrow.bounds.min.x);
    EXPECT_GE(last.bounds.min.x, f.h->get(qt::Role::Button, "Scroll tabs left").bounds.max.x);
}

// Where the window system takes presses itself (no hand-over after the press), the strip's empty
// part and the twelve resize zones go to the window as hit areas, sent again only on a change:
// without the zones while maximized, and none at all with the system's title bar.
TEST(TabStrip, WhereTheWindowTakesPressesTheEmptyStripAndTheEdgesAreHitAreas) {
    Fixture f;
    add_tab(f, "/a/one.pdf");
    qt::WindowFacts facts = f.h->ctx().window();
    facts.hit_test = true;
    f.h->ctx().set_window_facts(facts);
    std::optional<std::vector<qt::HitArea>> sent;
    auto run = [&](int frames) {
        sent.reset();
        for (int i = 0; i < frames; ++i) {
            if (const auto* c = Fixture::find(f.step(), Kind::HitAreas)) sent = c->areas;
        }
    };
    f.settle();
    run(2);
    ASSERT_FALSE(sent) << "sent again without a change";
    f.app->system_title_bar = true;
    run(2);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->empty()) << "areas left with the system's title bar";
    f.app->system_title_bar = false;
    run(2);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 13u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_FALSE((*sent)[i].move) << i;
    EXPECT_EQ((*sent)[6].direction, qt::ResizeDirection::SouthEast);
    const qt::HitArea& title = sent->back();
    EXPECT_TRUE(title.move);
    EXPECT_TRUE(title.rect.contains({600, 19}));
    // The strip's controls keep their presses.
    for (const auto& [role, label] : std::vector<std::pair<qt::Role, std::string>>{
             {qt::Role::Tab, "one.pdf"}, {qt::Role::Button, "Open"}, {qt::Role::Button, "Home"},
             {qt::Role::Button, "Keyboard shortcuts"}, {qt::Role::Button, "Maximize"}}) {
        const qt::Vec2 c = f.h->get(role, label).bounds.center();
        EXPECT_EQ(qt::hit_area_at(*sent, c), nullptr) << label;
    }
    EXPECT_EQ(qt::hit_area_at(*sent, {999, 699})->direction, qt::ResizeDirection::SouthEast);

    facts.mode = qt::WindowMode::Maximized;
    f.h->ctx().set_window_facts(facts);
    run(2);
    ASSERT_TRUE(sent);
    ASSERT_EQ(sent->size(), 1u);
    EXPECT_TRUE(sent->front().move);
}

}  // namespace

namespace {
namespace idle {

// What a pass shows: its vertices, indices and batches, and the tabs in the tree.
struct Shown {
    std::vector<qt::Vertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<qt::ClippedBatch> batches;
    std::vector<std::tuple<std::string, qt::Rect, bool>> tabs;
};
Shown shown(Fixture& f, const qt::FullOutput& out) {
    Shown s{out.primitives.vertices, out.primitives.indices, out.primitives.batches, {}};
    for (const qt::AccessNode& n : f.h->tree().nodes()) {
        if (n.role == qt::Role::Tab) s.tabs.emplace_back(n.label, n.bounds, n.selected);
    }
    return s;
}
void expect_same(const Shown& a, const Shown& b, std::string_view what, bool same_window) {
    SCOPED_TRACE(std::string(what));
    ASSERT_EQ(a.tabs.size(), b.tabs.size());
    for (std::size_t i = 0; i < a.tabs.size(); ++i) {
        EXPECT_EQ(std::get<0>(a.tabs[i]), std::get<0>(b.tabs[i]));
        EXPECT_TRUE(std::get<1>(a.tabs[i]) == std::get<1>(b.tabs[i])) << std::get<0>(a.tabs[i]);
        EXPECT_EQ(std::get<2>(a.tabs[i]), std::get<2>(b.tabs[i])) << std::get<0>(a.tabs[i]);
    }
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t i = 0; i < a.vertices.size(); ++i) {
        const qt::Vertex& x = a.vertices[i];
        const qt::Vertex& y = b.vertices[i];
        // Another window placed its glyphs in its atlas in another order: the same glyph
        // there has other texture coordinates.
        ASSERT_TRUE(x.pos.x == y.pos.x && x.pos.y == y.pos.y && x.color.r == y.color.r &&
                    x.color.g == y.color.g && x.color.b == y.color.b && x.color.a == y.color.a &&
                    (!same_window || (x.uv.x == y.uv.x && x.uv.y == y.uv.y)))
            << "vertex " << i << " at " << x.pos.x << "," << x.pos.y;
    }
    EXPECT_EQ(a.indices, b.indices);
    ASSERT_EQ(a.batches.size(), b.batches.size());
    for (std::size_t i = 0; i < a.batches.size(); ++i) {
        EXPECT_TRUE(a.batches[i].clip == b.batches[i].clip) << "batch " << i;
        if (same_window) {
            EXPECT_EQ(a.batches[i].texture, b.batches[i].texture) << "batch " << i;
        }
        EXPECT_EQ(a.batches[i].index_count, b.batches[i].index_count) << "batch " << i;
    }
}

void twenty(Fixture& f, std::size_t active) {
    for (int i = 0; i < 20; ++i) add_tab(f, "/a/document-" + std::to_string(i) + ".pdf");
    f.app->active = active;
    f.settle();
}
void rename(Fixture& f, std::size_t tab, const std::string& name) {
    for (auto& d : f.app->session.documents) {
        if (d.id == f.app->docs[tab].doc) d.name = name;
    }
}

// The shown tab's document inspection, which the Inspector reads.
quorvant_render::inspect::DocInfo& info(Fixture& f) {
    for (auto& d : f.app->session.documents) {
        if (d.id == f.app->docs[*f.app->active].doc) return d.info;
    }
    ADD_FAILURE() << "no document for the shown tab";
    static quorvant_render::inspect::DocInfo none;
    return none;
}
using quorvant_render::inspect::OutlineItem;
OutlineItem item(std::string title, std::uint64_t page, std::vector<OutlineItem> children = {},
                 bool open = false) {
    OutlineItem i;
    i.title = std::move(title);
    i.page = page;
    i.children = std::move(children);
    i.open = open;
    return i;
}
// The Inspector open at the shown document's bookmarks: Part I open with two chapters (the
// first with sections), Part II closed, an Index.
void outlined(Fixture& f) {
    auto& outline = info(f).outline;
    outline = {item("Part I: Tutorials", 0,
                    {item("Chapter 1", 0, {item("Section 1.1", 0), item("Section 1.2", 1)}),
                     item("Chapter 2", 1)},
                    true),
               item("Part II: Reference", 1, {item("Chapter 3", 1)}), item("Index", 1)};
    f.app->right_panel = quorvant_ui::state::RightPanel::Bookmarks;
    f.settle();
}

}  // namespace idle
}  // namespace

// Twenty tabs overflow the strip; those scrolled out of its view paint nothing but stay in the
// tree. An idle pass repeats the last one exactly, and one after a change shows the change just
// as a window that started with it does.
TEST(TabStrip, AnIdlePassRepeatsTheLastAndOneAfterAChangeMatchesAFreshWindow) {
    Fixture f;
    idle::twenty(f, 0);
    const idle::Shown first = idle::shown(f, f.step());
    ASSERT_EQ(first.tabs.size(), 20u);
    idle::expect_same(first, idle::shown(f, f.step()), "idle pass", true);
    {
        Fixture fresh;
        idle::twenty(fresh, 0);
        idle::expect_same(idle::shown(fresh, fresh.step()), first, "a fresh window", false);
    }

    // A tab out of view is renamed: the tree says so at once; shown, it is drawn with its new name.
    idle::rename(f, 19, "renamed.pdf");
    f.step();
    EXPECT_NO_FATAL_FAILURE(tab_node(f, "renamed.pdf"));
    EXPECT_EQ(f.h->tree().find(qt::Role::Tab, "document-19.pdf"), nullptr);
    f.app->active = 19;
    f.settle();
    const idle::Shown after = idle::shown(f, f.step());
    // Scrolled into view, the tab paints its washes, icon and name inside its bounds.
    const qt::Rect shown_tab = tab_node(f, "renamed.pdf").bounds;
    std::size_t inside = 0;
    for (const qt::Vertex& v : after.vertices) inside += shown_tab.contains(v.pos);
    EXPECT_GT(inside, 20u);
    {
        Fixture fresh;
        idle::twenty(fresh, 19);
        idle::rename(fresh, 19, "renamed.pdf");
        fresh.settle();
        idle::expect_same(idle::shown(fresh, fresh.step()), after, "a fresh window showing the renamed tab",
                          false);
    }
    // The first tab, now scrolled out of view, is still in the tree with the bounds it has.
    const auto& gone = tab_node(f, "document-0.pdf");
    EXPECT_LT(gone.bounds.max.x, f.h->get(qt::Role::Button, "Scroll tabs left").bounds.max.x);
}

// The tabs' natural widths are kept from pass to pass with the names they were measured for:
// long names that overflow the strip, renamed short, let the row fit and take the arrows away,
// as in a window that opened the short names.
TEST(TabStrip, KeptTabWidthsFollowTheNames) {
    Fixture f;
    for (int i = 0; i < 5; ++i) add_tab(f, "/a/" + std::string(26, 'w') + std::to_string(i) + ".pdf");
    f.app->active = 0;
    f.settle();
    ASSERT_NE(f.h->tree().find(qt::Role::Button, "Scroll tabs right"), nullptr) << "the long names overflow";
    for (int i = 0; i < 5; ++i) idle::rename(f, static_cast<std::size_t>(i), "n" + std::to_string(i) + ".pdf");
    f.settle();
    EXPECT_EQ(f.h->tree().find(qt::Role::Button, "Scroll tabs right"), nullptr);
    Fixture fresh;
    for (int i = 0; i < 5; ++i) add_tab(fresh, "/a/n" + std::to_string(i) + ".pdf");
    fresh.app->active = 0;
    fresh.settle();
    idle::expect_same(idle::shown(fresh, fresh.step()), idle::shown(f, f.step()), "a fresh window", false);
}

// The chrome's still parts repeat their last pass's output (the row of tabs, the mode bar, the
// Tools list and the panes' headers, the rail, the Inspector's bookmarks and search row, the
// quick bar). A window doing so and one painting every pass run the same script: every pass
// draws the same geometry and the same tree, through hovers, renames, unsaved marks, a new
// active tab, a theme switch, keys, changes of the outline, the bookmark search, the panes,
// the tool, the strip's own buttons, the panes' title bars and the language.
namespace {
qt::Vec2 button_centre(Fixture& f, std::string_view label) {
    return f.h->get(qt::Role::Button, label).bounds.center();
}
}  // namespace

TEST(TabStrip, RepeatedChromeDrawsWhatAPaintedOneDraws) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> change;
        std::function<void(Fixture&)> before = {};  // before the first pass
        // The change asks for page pictures. The render pool hands them to the two windows
        // at times of their own, so after the pass that made the change both windows settle,
        // and the passes after it compare them with their pictures in.
        bool pictures = false;
    };
    const std::vector<Case> cases = {
        {"idle", [](Fixture&) {}},
        {"pointer on a tab", [](Fixture& f) { f.h->move_to(tab_node(f, "document-1.pdf").bounds.center()); }},
        {"pointer on the mode bar",
         [](Fixture& f) {
             const auto found = f.h->tree().find_by_label("Edit");
             ASSERT_FALSE(found.empty());
             f.h->move_to(found.front()->bounds.center());
         }},
        {"pointer in the page area", [](Fixture& f) { f.h->move_to({600, 500}); }},
        {"a tab renamed", [](Fixture& f) { idle::rename(f, 2, "renamed.pdf"); }},
        {"unsaved work", [](Fixture& f) { f.app->session.documents[1].modified = true; }},
        {"another tab shown", [](Fixture& f) { f.app->active = 5; }, {}, true},
        {"dark theme", [](Fixture& f) { (void)f.app->execute("view.theme.dark"); }},
        {"a key", [](Fixture& f) { f.h->key(qt::Key::ArrowDown); }},
        {"pointer on a bookmark", [](Fixture& f) { f.h->move_to(f.h->get(qt::Role::TreeItem, "Index").bounds.center()); }},
        {"a bookmark renamed", [](Fixture& f) { idle::info(f).outline[2].title = "Index of keys"; }},
        {"a nested bookmark renamed", [](Fixture& f) { idle::info(f).outline[0].children[0].children[1].title = "Paths"; }},
        {"a closed part's chapter renamed", [](Fixture& f) { idle::info(f).outline[1].children[0].title = "Chapter 3a"; }},
        {"a bookmark's page and style",
         [](Fixture& f) {
             auto& i = idle::info(f).outline[0].children[1];
             i.page = 0;
             i.bold = true;
         }},
        {"a bookmark coloured", [](Fixture& f) { idle::info(f).outline[2].color = {{0.8f, 0.1f, 0.1f}}; }},
        {"page labels", [](Fixture& f) { idle::info(f).pages[1].label = "iv"; }},
        {"a part opened", [](Fixture& f) { f.h->click(f.h->get(qt::Role::Button, "Expand").bounds.center()); }},
        {"the outline replaced", [](Fixture& f) { idle::info(f).outline = {idle::item("Only", 0)}; }},
        {"no outline", [](Fixture& f) { idle::info(f).outline.clear(); }},
        {"a bookmark search typed",
         [](Fixture& f) {
             f.h->click(f.h->get(qt::Role::TextField, "Search").bounds.center());
             f.h->type("Chap");
         }},
        {"a bookmark search set from outside",
         [](Fixture& f) { quorvant_ui::panels::right::set_bookmark_query(f.h->ctx(), f.app->docs[0].doc, "Part"); }},
        {"pointer on the Tools header", [](Fixture& f) { f.h->move_to(f.h->get(qt::Role::Button, "Close panel").bounds.center()); }},
        {"a tool group in the Tools pane", [](Fixture& f) { f.app->left_panel = quorvant_ui::state::LeftPanel::of_tool("edit"); }},
        {"another tool group", [](Fixture& f) { f.app->left_panel = quorvant_ui::state::LeftPanel::of_tool("protect"); },
         [](Fixture& f) { f.app->left_panel = quorvant_ui::state::LeftPanel::of_tool("edit"); }},
        {"the Inspector's Comments chosen", [](Fixture& f) { f.app->right_panel = quorvant_ui::state::RightPanel::Comments; }},
        {"pointer on the quick bar", [](Fixture& f) { f.h->move_to(f.h->get(qt::Role::Button, "Hand (H)").bounds.center()); }},
        {"the hand tool", [](Fixture& f) { f.app->tool = {quorvant_ui::state::ActiveTool::Kind::Hand, 0}; }},
        {"Edit mode", [](Fixture& f) { f.app->mode = quorvant_ui::state::Mode::Edit; }},
        {"a comment group's last tool",
         [](Fixture& f) { f.app->comment_prefs.last_tools[1] = quorvant_ui::tools::comments::CommentTool::Squiggly; }},
        // The strip's fixed buttons: Home, the scroll arrows, Open, the theme and the shortcuts.
        {"the Home view shown", [](Fixture& f) { f.app->active.reset(); }},
        {"the last tab shown", [](Fixture& f) { f.app->active = 19; }, {}, true},
        {"the tabs scrolled by an arrow",
         [](Fixture& f) { f.h->click(button_centre(f, "Scroll tabs right")); }},
        {"pointer on Open",
         [](Fixture& f) {
             const auto found = f.h->tree().find_by_label("Open");
             ASSERT_FALSE(found.empty());
             f.h->move_to(found.front()->bounds.center());
         }},
        {"pointer on the shortcuts button",
         [](Fixture& f) { f.h->move_to(button_centre(f, "Keyboard shortcuts")); }},
        // The panes' title bars.
        {"pointer on the Inspector's title", [](Fixture& f) { f.h->move_to(button_centre(f, "Move Inspector pane")); }},
        {"the Inspector's pane menu opened, the pointer gone",
         [](Fixture& f) {
             const auto found = f.h->tree().find_by_label("Pane options");
             ASSERT_EQ(found.size(), 2u);
             f.h->click(found.back()->bounds.center());
             f.h->move_to({600, 500});
         }},
        {"the Tools pane's title focused", [](Fixture& f) { f.h->act(f.h->get(qt::Role::Button, "Move Tools pane").id, qt::AccessAction::Focus); }},
        {"another language", [](Fixture& f) { f.app->language = "de"; }},
        // The Inspector's toolbar and the Tools list's link.
        {"pointer on the bookmark options", [](Fixture& f) { f.h->move_to(button_centre(f, "Bookmark options")); }},
        {"the bookmark options opened, the pointer gone",
         [](Fixture& f) {
             f.h->click(button_centre(f, "Bookmark options"));
             f.h->move_to({600, 500});
         }},
        {"the Inspector's Layers chosen", [](Fixture& f) { f.app->right_panel = quorvant_ui::state::RightPanel::Layers; }},
        {"the whole tool list shown", [](Fixture& f) { f.h->click(f.h->get(qt::Role::Link, "View more").bounds.center()); }},
        {"the theme's menu opened, the pointer gone",
         [](Fixture& f) {
             const qt::AccessNode* theme = nullptr;
             for (const qt::AccessNode& n : f.h->tree().nodes()) {
                 if (n.role == qt::Role::Button && n.label.starts_with("Display theme")) theme = &n;
             }
             ASSERT_NE(theme, nullptr);
             f.h->click(theme->bounds.center(), qt::PointerButton::Secondary);
             f.h->move_to({600, 500});
         }},
    };
    // A case that switches the language leaves the thread's language as it found it.
    const quorvant_ui::i18n::ScopedLang language(quorvant_ui::i18n::CURRENT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture painted, repeated;
        qt::set_region_replay(painted.h->ctx(), false);
        idle::twenty(painted, 0);
        idle::twenty(repeated, 0);
        idle::outlined(painted);
        idle::outlined(repeated);
        if (c.before) {
            c.before(painted);
            c.before(repeated);
        }
        std::uint32_t replayed = 0;
        for (int pass = 0; pass < 8; ++pass) {
            if (pass == 3) {
                c.change(painted);
                c.change(repeated);
            }
            const idle::Shown a = idle::shown(painted, painted.step());
            const idle::Shown b = idle::shown(repeated, repeated.step());
            ASSERT_NO_FATAL_FAILURE(idle::expect_same(a, b, "pass " + std::to_string(pass), false));
            ASSERT_EQ(painted.h->tree().to_json(), repeated.h->tree().to_json()) << "pass " << pass;
            EXPECT_EQ(qt::last_replay_counts(painted.h->ctx()).replayed, 0u);
            replayed += qt::last_replay_counts(repeated.h->ctx()).replayed;
            if (pass == 3 && c.pictures) {
                painted.settle();
                repeated.settle();
            }
        }
        // The row of tabs, the mode bar, the Tools list and the bookmarks at least, in the
        // still passes.
        EXPECT_GE(replayed, 3u * 4u);
    }
}

}  // namespace strip_test
