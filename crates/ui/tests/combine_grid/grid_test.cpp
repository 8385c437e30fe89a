// The Combine grid, its cards, the page-size controls and the page preview: the ladder, name
// shortening and page geometry as tables, then headless frames of the grid with corpus files
// staged through the application (scripted drags and pinches, a settable input clock), checked
// on the queued row action, the zoom, the zoom anchor and the accessibility tree.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/drag_drop.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/combine_grid/card.hpp"
#include "quorvant_ui/workflows/combine_grid/grid.hpp"
#include "quorvant_ui/workflows/combine_ui/checks.hpp"
#include "quorvant_ui/workflows/combine_ui/view.hpp"

#include "gl_util.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace grid_test {

namespace {

namespace qt = quorvant_toolkit;
namespace qa = quorvant_ui::app;
namespace cg = quorvant_ui::workflows::combine_grid;
namespace cu = quorvant_ui::workflows::combine_ui;
namespace card = cg::card;
namespace files = cu::files;
using qt::Role;
using qt::Vec2;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class T> const T* action_as(const std::optional<files::RowAction>& a) {
    return a ? std::get_if<T>(&*a) : nullptr;
}

files::CombineFile entry(std::uint64_t id, std::string name, std::uint64_t pages) {
    files::CombineFile f;
    f.id = id;
    f.source = id;
    f.name = std::move(name);
    f.page_count = pages;
    f.bytes = std::make_shared<const std::vector<std::uint8_t>>(100, std::uint8_t{'x'});
    f.file_bytes = f.bytes;
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        pages, std::pair{612.0f, 792.0f});
    return f;
}

TEST(CombineZoomStep, TheLadderWithItsTolerance) {
    struct Row {
        bool up;
        float z;
        float want;
    } rows[] = {
        {true, 1.0f, 1.25f},    {false, 1.0f, 0.8f},    {true, 1.3f, 1.5f}, {false, 1.3f, 1.25f},
        {true, 0.6005f, 0.8f},  {true, 4.9995f, 5.0f},  {true, 7.0f, 5.0f}, {false, 0.3f, 0.6f},
        {true, 0.9995f, 1.25f}, {false, 1.0005f, 0.8f}, {true, 5.0f, 5.0f}, {false, 0.6f, 0.6f},
        {true, kNaN, 5.0f},     {false, kNaN, 0.6f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.up ? "up from " : "down from ") << r.z);
        EXPECT_FLOAT_EQ(cg::zoom_step(r.up, r.z), r.want);
    }
    EXPECT_FLOAT_EQ(cg::shown_zoom(0.5f), 0.6f);
    EXPECT_FLOAT_EQ(cg::shown_zoom(7.0f), 5.0f);
    EXPECT_FLOAT_EQ(cg::shown_zoom(kNaN), 1.0f);
    EXPECT_FLOAT_EQ(cg::shown_zoom(std::numeric_limits<float>::infinity()), 1.0f);
}

TEST(CombineFitName, ShortensTheStemAndKeepsAShortExtension) {
    // Fits when at most `n` characters (code points).
    auto within = [](std::size_t n) {
        return [n](std::string_view s) {
            std::size_t chars = 0;
            for (unsigned char c : s)
                chars += (c & 0xC0) != 0x80;
            return chars <= n;
        };
    };
    struct Row {
        std::string name;
        std::size_t room;
        std::string want;
    } rows[] = {
        {"short.pdf", 20, "short.pdf"},
        {"Quarterly report final version.pdf", 18, "Quarterly rep\u2026.pdf"},
        {"archive.backup-old", 10, "archive.b\u2026"}, // ".backup-old" is longer than 6 bytes
        {".pdf", 3, ".p\u2026"},                       // a leading dot is no extension
        {"photo.jpeg", 7, "p\u2026.jpeg"},
        {"abc.pdf", 2, "\u2026.pdf"}, // not even one character: "…" and the tail
        {"\u00e9t\u00e9 \u00e0 Paris.pdf", 9,
         "\u00e9t\u00e9 \u2026.pdf"}, // cut by characters, not bytes
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(cg::fit_name(r.name, within(r.room)), r.want);
    }
    // A hostile name costs one measurement of itself and one binary search.
    const std::string huge(10000, 'a');
    int calls = 0;
    const std::string out = cg::fit_name(huge + ".pdf", [&](std::string_view s) {
        ++calls;
        return s.size() <= 40;
    });
    EXPECT_LE(calls, 16);
    EXPECT_EQ(out, std::string(33, 'a') + "\u2026.pdf");
}

TEST(CombineCardGeometry, PageSizesFitsAndPixelSizes) {
    auto f = entry(1, "a.pdf", 3);
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        std::vector<std::pair<float, float>>{{792, 612}, {0, 792}, {kNaN, 100}});
    const Vec2 box{132, 172};
    // A landscape page sits 132 × 102 in the portrait box.
    const auto [land, ok] = card::page_size(f, 0, box);
    EXPECT_TRUE(ok);
    const Vec2 fit = card::fitted(land, box);
    EXPECT_FLOAT_EQ(fit.x, 132);
    EXPECT_NEAR(fit.y, 102, 0.01);
    // Sizes nobody can use stand in as a letter page, flagged.
    for (std::optional<std::size_t> page :
         {std::optional<std::size_t>{1}, std::optional<std::size_t>{2},
          std::optional<std::size_t>{3}, std::optional<std::size_t>{}}) {
        const auto [s, usable] = card::page_size(f, page, box);
        EXPECT_FALSE(usable);
        EXPECT_EQ(s, (Vec2{612, 792}));
    }
    // Whole pixels, then multiples of 16; never 0.
    EXPECT_EQ(card::pixel_size({612, 792}, 0.25f),
              (std::pair<std::uint32_t, std::uint32_t>{160, 208}));
    EXPECT_EQ(card::pixel_size({612, 792}, 1e-9f),
              (std::pair<std::uint32_t, std::uint32_t>{16, 16}));
    EXPECT_EQ(card::fitted({612, 792}, {kNaN, 10}).y, 10);
}

TEST(CombineCardStatus, FirstMatchWinsAndTheBadgeOnlyWithoutOne) {
    card::Card c;
    c.checked = std::pair<std::uint64_t, std::uint64_t>{3, 0};
    c.thumb_box = {132, 172};
    auto f = entry(1, "a.pdf", 3);
    f.warnings = {"Repaired"};
    EXPECT_FALSE(card::status_before_image(c, f));
    EXPECT_TRUE(card::warning_badge(c, f, std::nullopt));

    f.lock = files::Lock::Locked;
    f.problem = "broken";
    auto s = card::status_before_image(c, f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->icon, "lock");
    EXPECT_EQ(s->message, "Password-protected");
    EXPECT_FALSE(card::warning_badge(c, f, s));

    f.lock = files::Lock::Ready;
    EXPECT_EQ(card::status_before_image(c, f)->message, "broken");
    f.problem.reset();
    c.checked = std::unexpected(std::string("Page 20 is past the end"));
    EXPECT_EQ(card::status_before_image(c, f)->icon, "circle-x");
    // A page without a usable size: "No preview", and the badge still shows.
    c.checked = std::pair<std::uint64_t, std::uint64_t>{1, 0};
    f.page_sizes =
        std::make_shared<const std::vector<std::pair<float, float>>>(1, std::pair{0.0f, -5.0f});
    s = card::status_before_image(c, f);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->message, "No preview");
    EXPECT_TRUE(card::warning_badge(c, f, s));
}

TEST(CombineCardMenu, EntriesByCardAndState) {
    auto names = [](const std::vector<card::Entry>& es) {
        std::vector<std::string> out;
        for (const auto& e : es)
            out.push_back(e.label);
        return out;
    };
    card::Card page;
    page.page_card = true;
    page.pos = 2;
    auto f = entry(7, "scan.pdf", 10);
    EXPECT_EQ(names(card::menu(page, f, false)),
              (std::vector<std::string>{"Collapse", "Remove page", "Preview"}));
    EXPECT_EQ(names(card::menu(page, f, true)),
              (std::vector<std::string>{"Collapse", "Remove page"}));
    const auto entries = card::menu(page, f, false);
    const auto* pp = std::get_if<files::row::PreviewPage>(&entries[2].action);
    ASSERT_NE(pp, nullptr);
    EXPECT_EQ(pp->page, 2u);

    card::Card file;
    file.checked = std::pair<std::uint64_t, std::uint64_t>{10, 0};
    EXPECT_EQ(names(card::menu(file, f, false)),
              (std::vector<std::string>{"Expand", "Remove scan.pdf", "Preview"}));
    file.checked = std::pair<std::uint64_t, std::uint64_t>{2001, 0};
    EXPECT_EQ(names(card::menu(file, f, false)),
              (std::vector<std::string>{"Remove scan.pdf", "Preview"}));
    file.checked = std::pair<std::uint64_t, std::uint64_t>{1, 0};
    EXPECT_EQ(names(card::menu(file, f, false)),
              (std::vector<std::string>{"Remove scan.pdf", "Preview"}));
    file.checked = std::unexpected(std::string("bad range"));
    EXPECT_EQ(names(card::menu(file, f, true)), (std::vector<std::string>{"Remove scan.pdf"}));

    // Page texts: position against the file's page count.
    page.page = 4;
    EXPECT_EQ(card::pages_text(page, f), "Page 5 of 10");
    f.page_count = 1;
    EXPECT_EQ(card::pages_text(file, f), "1 page");
}

TEST(CombineCells, ItemsCountTakenPagesOnlyForGoodFilesAndSaturate) {
    std::vector<files::CombineFile> list{entry(1, "a.pdf", 5), entry(2, "b.pdf", 5),
                                         entry(3, "c.pdf", 5), entry(4, "d.pdf", 4)};
    list[1].lock = files::Lock::Locked;
    list[3].range = "2-4";
    cu::CombineTab tab;
    tab.expanded = {4};
    const std::vector<files::RangeResult> ranges{std::pair<std::uint64_t, std::uint64_t>{5, 0},
                                                 std::pair<std::uint64_t, std::uint64_t>{5, 0},
                                                 std::unexpected(std::string("bad")),
                                                 std::pair<std::uint64_t, std::uint64_t>{3, 1}};
    const cg::Cells c = cg::build_cells(list, tab, &ranges);
    EXPECT_EQ(c.items, (std::vector<std::size_t>{5, 1, 1, 3}));
    ASSERT_EQ(c.cells.size(), 6u); // three file cells, three page cells
    const auto* p = std::get_if<cg::PageCell>(&c.cells[4]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->pos, 1u);
    EXPECT_EQ(p->page, 2u);
    EXPECT_EQ(p->of, 3u);
    EXPECT_EQ(c.first, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(c.starts, (std::vector<std::size_t>{0, 5, 6, 7, 8, 9}));
    EXPECT_EQ(c.total, 10u);

    const std::uint64_t huge = std::numeric_limits<std::uint64_t>::max();
    const std::vector<files::RangeResult> big{std::pair<std::uint64_t, std::uint64_t>{huge, 0},
                                              std::pair<std::uint64_t, std::uint64_t>{huge, 0}};
    std::vector<files::CombineFile> two{entry(1, "a.pdf", 5), entry(2, "b.pdf", 5)};
    cu::CombineTab none;
    const cg::Cells s = cg::build_cells(two, none, &big);
    EXPECT_EQ(s.starts[1], std::numeric_limits<std::size_t>::max());
    EXPECT_EQ(s.total, std::numeric_limits<std::size_t>::max());

    // An expanded file taking 2,001 pages stays one card.
    std::vector<files::CombineFile> long_one{entry(9, "long.pdf", 2001)};
    cu::CombineTab expanded;
    expanded.expanded = {9};
    EXPECT_EQ(cg::build_cells(long_one, expanded, nullptr).cells.size(), 1u);
}

TEST(CombinePreviewGeometry, FitCapAndBadSizes) {
    auto f = entry(1, "a.pdf", 2);
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        std::vector<std::pair<float, float>>{{792, 612}, {1e30f, 1e30f}});
    const auto [size, ok] = card::preview_page_size(f, 0, {600, 500});
    ASSERT_TRUE(ok);
    const float s = std::min(592.0f / 792, 492.0f / 612);
    EXPECT_NEAR(s, 0.7475, 1e-4);
    const Vec2 shown = size * s;
    EXPECT_NEAR(shown.x, 592, 0.01);
    EXPECT_NEAR(shown.y, 457.5, 0.2);
    // Twice as many pixels as points: 1184 × 914.9 before rounding each side up.
    EXPECT_EQ(card::pixel_size(size, card::preview_scale(size, shown, 2, 2048)),
              (std::pair<std::uint32_t, std::uint32_t>{1184, 928}));
    // However large the screen, the longer side stays within the largest side.
    const auto capped = card::pixel_size(size, card::preview_scale(size, shown * 10, 8, 2048));
    EXPECT_EQ(capped.first, 2048u);
    EXPECT_LE(capped.second, 2048u);
    // Huge pages stay bounded; missing pages and unusable areas show no preview.
    const auto [huge, huge_ok] = card::preview_page_size(f, 1, {600, 500});
    EXPECT_TRUE(huge_ok);
    EXPECT_EQ(card::pixel_size(huge, card::preview_scale(huge, {500, 500}, 2, 2048)),
              (std::pair<std::uint32_t, std::uint32_t>{1008, 1008}));
    EXPECT_FALSE(card::preview_page_size(f, 2, {600, 500}).second);
    EXPECT_FALSE(card::preview_page_size(f, 0, {kNaN, 500}).second);
}

// ---- headless frames ----

std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

// The application with files staged from the corpus, and the grid drawn into a content area of
// the whole window each frame, fed as the tab's page feeds it.
struct Grid {
    std::unique_ptr<qa::QuorvantApp> app;
    std::optional<files::RowAction> action; // this frame's
    std::optional<files::RowAction> last;
    std::vector<files::RangeResult> ranges;
    std::vector<bool> dups;
    bool render = false; // hand the frame's wants to the real cache
    qt::Harness h;

    explicit Grid(Vec2 size = {1000, 1200}) : h([this](qt::Ui& ui) { draw(ui); }, size) {
        qa::FrameServices s;
        s.run_file_job = [](std::function<void()> work) { work(); };
        app = std::make_unique<qa::QuorvantApp>(std::move(s));
    }
    void stage(const std::vector<std::string>& rels) {
        std::vector<files::Incoming> in;
        for (const auto& rel : rels) {
            files::Incoming f;
            f.read_from = corpus_path(rel);
            in.push_back(std::move(f));
        }
        app->stage_combine_with(std::move(in));
        app->poll_file_jobs(nullptr);
    }
    void draw(qt::Ui& ui) {
        ranges.clear();
        for (auto& f : app->combine_files)
            ranges.push_back(f.checked_range());
        cu::table::PerFile per{&ranges, nullptr, &dups, nullptr};
        action.reset();
        cg::grid(ui, app->combine_files, app->combine_tab, app->combine_zoom, app->combine_thumbs,
                 per, action);
        if (action) last = action;
        if (render) {
            app->combine_thumbs_frame(ui.ctx());
        } else {
            app->combine_thumbs.wants.clear();
        }
    }
    const qt::AccessNode& node(std::string_view label) const {
        return h.get(Role::ListItem, label);
    }
    Vec2 centre(std::string_view label) const { return node(label).bounds.center(); }
    std::vector<std::string> labels(Role role) const {
        std::vector<std::string> out;
        for (const auto* n : h.tree().find_all(role))
            out.push_back(n->label);
        return out;
    }
    // Presses on `from`, moves far enough to start a drag, then to `to`, and releases there.
    void drag(Vec2 from, Vec2 to) {
        h.move_to(from);
        h.step();
        h.press(from);
        h.step();
        h.move_to(from + Vec2{20, 0});
        h.step();
        h.move_to(to);
        h.step();
        h.release(to);
        h.step();
    }
};

TEST(CombineGridFrames, ColumnsCentringAndZoomBounds) {
    QV_REQUIRE_CORPUS();
    {
        Grid g({150, 600}); // narrower than one cell
        g.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        g.h.run(2);
        EXPECT_EQ(g.app->combine_tab.grid_columns, 1u);
        const qt::Rect r = g.node("tracemonkey.pdf").bounds;
        EXPECT_FLOAT_EQ(r.min.x, 4); // left offset 0, card inset 4
        EXPECT_FLOAT_EQ(r.min.y, 12 + 4);
        EXPECT_EQ(g.app->combine_tab.grid_cells, (std::vector<std::size_t>{0, 1}));
    }
    struct Row {
        float zoom;
        float shown;
    } rows[] = {{0.5f, 0.6f}, {7.0f, 5.0f}, {kNaN, 1.0f}, {1.25f, 1.25f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.zoom);
        Grid g({2000, 1200});
        g.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
        g.app->combine_zoom = row.zoom;
        g.h.run(2);
        const qt::Rect r = g.node("tracemonkey.pdf").bounds;
        EXPECT_NEAR(r.width(), cg::cell_width(row.shown) - 8, 0.01);
        EXPECT_NEAR(r.height(), cg::cell_height(row.shown) - 8, 0.01);
        // The scroll bar keeps its width beside the content.
        const float w = 2000 - g.h.ctx().style().spacing.scroll_bar_width;
        const std::size_t columns =
            static_cast<std::size_t>(std::floor((w - 16) / cg::cell_width(row.shown)));
        EXPECT_EQ(g.app->combine_tab.grid_columns, std::max<std::size_t>(columns, 1));
        // Two cards in one row, centred.
        const float left = (w - static_cast<float>(columns) * cg::cell_width(row.shown)) / 2;
        EXPECT_NEAR(r.min.x, std::max(0.0f, left) + 4, 0.01);
    }
}

TEST(CombineGridFrames, CardLabelsDescriptionsAndExpansion) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    g.h.run(2);
    EXPECT_EQ(g.node("tracemonkey.pdf").description, "14 pages");
    EXPECT_FALSE(g.node("tracemonkey.pdf").selected);
    g.app->combine_tab.expanded = {g.app->combine_files[0].id};
    g.app->combine_tab.selected_pages = {{g.app->combine_files[0].id, 2}};
    g.h.run(2);
    EXPECT_EQ(g.h.tree().find_all(Role::ListItem).size(), 15u);
    const auto& p3 = g.node("Page 3 \u00b7 tracemonkey.pdf");
    EXPECT_EQ(p3.description, "Page 3 of 14");
    EXPECT_TRUE(p3.selected);
    EXPECT_EQ(g.app->combine_tab.grid_cells.size(), 15u);
    // A click on a page card selects through the tab's page click.
    g.h.click(g.centre("Page 5 \u00b7 tracemonkey.pdf"));
    g.h.step();
    const auto* click = action_as<files::row::ClickPage>(g.last);
    ASSERT_NE(click, nullptr);
    EXPECT_EQ(click->id, g.app->combine_files[0].id);
    EXPECT_EQ(click->pos, 4u);
    // A page card's context menu lists its entries from last to first.
    g.h.click(g.centre("Page 5 \u00b7 tracemonkey.pdf"), qt::PointerButton::Secondary);
    g.h.run(2);
    EXPECT_EQ(g.labels(Role::MenuItem),
              (std::vector<std::string>{"Preview", "Remove page", "Collapse"}));
    g.h.click_node(Role::MenuItem, "Remove page");
    g.h.step();
    const auto* remove = action_as<files::row::RemovePages>(g.last);
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->single);
    EXPECT_EQ(remove->pos, 4u);
    // Its hover toolbar shows them the other way round, left to right.
    g.h.move_to(g.centre("Page 5 \u00b7 tracemonkey.pdf"));
    g.h.run(2);
    const float collapse = g.h.get(Role::Button, "Collapse").bounds.min.x;
    const float remove_x = g.h.get(Role::Button, "Remove page").bounds.min.x;
    const float preview = g.h.get(Role::Button, "Preview").bounds.min.x;
    EXPECT_LT(collapse, remove_x);
    EXPECT_LT(remove_x, preview);
    EXPECT_FLOAT_EQ(remove_x - collapse, 28);
    // The focused card is the tab's, by file id and page position.
    g.h.act(g.node("Page 9 \u00b7 tracemonkey.pdf").id, qt::AccessAction::Focus);
    g.h.run(2);
    EXPECT_EQ(g.app->combine_tab.focused_card, g.node("Page 9 \u00b7 tracemonkey.pdf").id.value());
    EXPECT_EQ(g.app->combine_tab.focused_page,
              (std::optional<cu::PageRef>{{g.app->combine_files[0].id, 8}}));
}

TEST(CombineGridFrames, RangeErrorAndLockedCards) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.stage({"pdfjs/tracemonkey.pdf", "qpdf/20-pages.pdf"});
    ASSERT_EQ(g.app->combine_files.size(), 2u);
    ASSERT_EQ(g.app->combine_files[1].lock, files::Lock::Locked);
    g.app->combine_files[0].range = "2-4, 20";
    g.h.run(2);
    const std::string error = g.app->combine_files[0].checked_range().error();
    EXPECT_EQ(g.node("tracemonkey.pdf").description, "14 pages. " + error);
    EXPECT_EQ(g.node("20-pages.pdf").description,
              "0 pages. Password-protected"); // unread until unlocked

    // Hovering shows the card's toolbar: only removal for the bad range.
    g.h.move_to(g.centre("tracemonkey.pdf"));
    g.h.run(2);
    EXPECT_NE(g.h.tree().find(Role::Button, "Remove tracemonkey.pdf"), nullptr);
    EXPECT_EQ(g.h.tree().find(Role::Button, "Expand"), nullptr);
    EXPECT_EQ(g.h.tree().find(Role::Button, "Preview"), nullptr);
    g.h.click_node(Role::Button, "Remove tracemonkey.pdf");
    g.h.step();
    ASSERT_NE(action_as<files::row::Remove>(g.last), nullptr);

    // The locked file's menu ends with "Unlock…", which asks at the card's lower-left corner.
    const qt::Rect locked = g.node("20-pages.pdf").bounds;
    g.h.click(locked.center(), qt::PointerButton::Secondary);
    g.h.run(2);
    EXPECT_EQ(g.labels(Role::MenuItem),
              (std::vector<std::string>{"Remove 20-pages.pdf", "Unlock\u2026"}));
    g.h.click_node(Role::MenuItem, "Unlock\u2026");
    g.h.step();
    const auto* unlock = action_as<files::row::Unlock>(g.last);
    ASSERT_NE(unlock, nullptr);
    EXPECT_TRUE(unlock->has_row);
    EXPECT_EQ(unlock->row, 1u);
    EXPECT_FLOAT_EQ(unlock->at.first, locked.min.x - 4);
    EXPECT_FLOAT_EQ(unlock->at.second, locked.max.y + 4);
}

TEST(CombineGridFrames, PageDropsGiveItemGaps) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    const std::uint64_t a = g.app->combine_files[0].id;
    g.app->combine_tab.expanded = {a};
    g.app->combine_tab.revision = 7;
    g.h.run(2);
    // Page 1 onto the right half of the last card (the two-page file): the total, 16.
    const qt::Rect last = g.node("form_two_pages.pdf").bounds;
    g.drag(g.centre("Page 1 \u00b7 tracemonkey.pdf"), {last.max.x - 10, last.center().y});
    const auto* move = action_as<files::row::MovePages>(g.last);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->gap, 16u);
    EXPECT_EQ(move->revision, 7u);
    EXPECT_EQ(move->id, a);
    EXPECT_EQ(move->pos, 0u);
    EXPECT_FALSE(qt::has_drag_payload(g.h.ctx()));
    // Onto the left half of page 4: the item before it.
    g.last.reset();
    const qt::Rect p4 = g.node("Page 4 \u00b7 tracemonkey.pdf").bounds;
    g.drag(g.centre("Page 2 \u00b7 tracemonkey.pdf"), {p4.min.x + 10, p4.center().y});
    move = action_as<files::row::MovePages>(g.last);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->gap, 3u);
    EXPECT_EQ(move->pos, 1u);
}

TEST(CombineGridFrames, FileDropsTargetTheNearerHalfOfAnExpandedFile) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.stage({"pdfjs/form_two_pages.pdf", "pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf"});
    ASSERT_EQ(g.app->combine_files.size(), 3u);
    auto& files = g.app->combine_files;
    files[1].range = "1-4";
    g.app->combine_tab.expanded = {files[1].id};
    // Five files selected elsewhere: the dragged one is not among them.
    g.app->combine_tab.selected = {files[2].id, 100, 101, 102, 103};
    g.h.run(2);
    const qt::Rect third = g.node("Page 3 \u00b7 tracemonkey.pdf").bounds;
    const qt::Rect second = g.node("Page 2 \u00b7 tracemonkey.pdf").bounds;
    const Vec2 first_card = g.h.tree().find_all(Role::ListItem).front()->bounds.center();

    // Over the left half of the third of four pages: after the file.
    g.h.move_to(first_card);
    g.h.step();
    g.h.press(first_card);
    g.h.step();
    g.h.move_to(first_card + Vec2{20, 0});
    g.h.step();
    g.h.move_to({third.min.x + 8, third.center().y});
    g.h.step();
    // The badge counts the dragged file alone.
    EXPECT_NE(g.h.tree().find(Role::Label, "1 file"), nullptr);
    g.h.release({third.min.x + 8, third.center().y});
    g.h.step();
    const auto* drop = action_as<files::row::DropAtGap>(g.last);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->gap, 2u);
    EXPECT_EQ(drop->id, files[0].id);

    // Over the left half of the second: before it.
    g.last.reset();
    g.drag(first_card, {second.min.x + 8, second.center().y});
    drop = action_as<files::row::DropAtGap>(g.last);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->gap, 1u);

    // A release outside the content area queues nothing.
    g.last.reset();
    g.drag(first_card, {second.min.x + 8, 5000});
    EXPECT_FALSE(g.last);
}

TEST(CombineGridFrames, PinchesKeepOneAnchorForHalfASecond) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.stage({"pdfjs/tracemonkey.pdf", "pdfjs/form_two_pages.pdf", "pdfjs/tracemonkey.pdf"});
    g.app->combine_tab.expanded = {g.app->combine_files[0].id};
    g.h.run(2);
    const Vec2 over = g.centre("Page 7 \u00b7 tracemonkey.pdf");
    const float top = g.node("Page 7 \u00b7 tracemonkey.pdf").bounds.min.y - 4;
    g.h.move_to(over);
    g.h.step();
    g.h.push(qt::event::Zoom{1.25f});
    g.h.step();
    EXPECT_FLOAT_EQ(g.app->combine_zoom, 1.25f);
    ASSERT_TRUE(g.app->combine_tab.zoom_anchor);
    const cu::ZoomAnchor first = *g.app->combine_tab.zoom_anchor;
    EXPECT_EQ(first.file, g.app->combine_files[0].id);
    EXPECT_EQ(first.pos, 6u);
    EXPECT_FLOAT_EQ(first.offset, top);
    g.h.step();

    // A second pinch within half a second keeps the anchor, wherever the pointer is now.
    g.h.move_to({5, 5});
    g.h.step();
    g.h.move_to(over);
    g.h.push(qt::event::Zoom{1.2f});
    g.h.step();
    EXPECT_FLOAT_EQ(g.app->combine_zoom, 1.5f);
    ASSERT_TRUE(g.app->combine_tab.zoom_anchor);
    EXPECT_EQ(g.app->combine_tab.zoom_anchor->pos, 6u);
    EXPECT_FLOAT_EQ(g.app->combine_tab.zoom_anchor->offset, first.offset);
    g.h.run(2);
    // The anchor card's top is where it was.
    EXPECT_NEAR(g.node("Page 7 \u00b7 tracemonkey.pdf").bounds.min.y - 4, top, 0.5);

    // After a pause the card under the pointer anchors.
    g.h.advance(1.0);
    const qt::Rect other = g.node("Page 8 \u00b7 tracemonkey.pdf").bounds;
    ASSERT_GT(other.min.y, 0);
    g.h.move_to(other.center());
    g.h.step();
    g.h.push(qt::event::Zoom{0.8f});
    g.h.step();
    ASSERT_TRUE(g.app->combine_tab.zoom_anchor);
    EXPECT_EQ(g.app->combine_tab.zoom_anchor->pos, 7u);
    EXPECT_FLOAT_EQ(g.app->combine_tab.zoom_anchor->offset, other.min.y - 4);

    // A zoom request while a card is dragged is dropped; zoom_to is taken either way.
    qt::set_drag_payload(g.h.ctx(), cg::GridDrag{cg::DraggedFile{1}, 0});
    g.app->combine_tab.zoom_to = 3.0f;
    const float before = g.app->combine_zoom;
    g.h.move_to(other.center());
    g.h.step();
    EXPECT_FLOAT_EQ(g.app->combine_zoom, before);
    EXPECT_FALSE(g.app->combine_tab.zoom_to);
}

TEST(CombineGridFrames, ScrollToAndHiddenRowsRequestNothing) {
    QV_REQUIRE_CORPUS();
    Grid g({1000, 600});
    std::vector<std::string> many(30, "pdfjs/form_two_pages.pdf");
    g.stage(many);
    ASSERT_EQ(g.app->combine_files.size(), 30u);
    g.h.run(2);
    // Five columns, six rows of 262: rows 0–2 meet the 600-point view, one spare below.
    EXPECT_EQ(g.h.tree().find_all(Role::ListItem).size(), 20u);
    g.app->combine_tab.scroll_to = g.app->combine_files[29].id;
    g.h.run(3);
    EXPECT_FALSE(g.app->combine_tab.scroll_to);
    const auto cards = g.h.tree().find_all(Role::ListItem);
    ASSERT_FALSE(cards.empty());
    EXPECT_LE(cards.back()->bounds.max.y, 600.0f + 4);
}

TEST(CombineGridFrames, DraggingNearAnEdgeScrollsTwelvePointsAFrame) {
    QV_REQUIRE_CORPUS();
    Grid g({1000, 600});
    g.stage(std::vector<std::string>(30, "pdfjs/form_two_pages.pdf"));
    g.h.run(2);
    auto offset = [&] { return g.h.tree().find_all(Role::ScrollArea).front()->value.value_or(-1); };
    const Vec2 start = g.h.tree().find_all(Role::ListItem).front()->bounds.center();
    g.h.move_to(start);
    g.h.step();
    g.h.press(start);
    g.h.step();
    g.h.move_to({start.x + 20, 590}); // in the bottom band
    g.h.run(2);
    const double before = offset();
    g.h.run(3);
    EXPECT_DOUBLE_EQ(offset() - before, 36);
    g.h.move_to({start.x + 20, 300}); // out of both bands
    g.h.run(2);
    const double still = offset();
    g.h.run(2);
    EXPECT_DOUBLE_EQ(offset(), still);
    g.h.move_to({start.x + 20, 10}); // the top band
    g.h.run(2);
    EXPECT_LT(offset(), still);
    g.h.release({start.x + 20, 10});
    g.h.step();
}

// Thumbnails the cache rendered for the cards equal the pages as mutool draws them at the same
// pixel size. (pdftoppm is no oracle at this size: its anti-aliasing and its drawing of the
// charts differ, leaving only half of the pixels within two levels.)
TEST(CombineGridFrames, ThumbnailsMatchAPeerRenderer) {
    QV_REQUIRE_CORPUS();
    Grid g;
    g.render = true;
    g.h.ctx().textures().set_max_side(8192);
    g.stage({"pdfjs/tracemonkey.pdf"});
    const auto& f = g.app->combine_files.at(0);
    g.app->combine_tab.expanded = {f.id};
    std::map<std::uint64_t, qt::ImageData> uploads;
    using Kind = cg::thumbs::ThumbState::Kind;
    auto all_ready = [&] {
        for (std::size_t p = 0; p < 14; ++p) {
            if (g.app->combine_thumbs.state({f.source, p}).kind != Kind::Ready) return false;
        }
        return true;
    };
    for (int i = 0; i < 4000 && !all_ready(); ++i) {
        g.h.step();
        for (const auto& u : g.h.output().textures.set)
            uploads[u.id.value] = u.image;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    g.h.step();
    for (const auto& u : g.h.output().textures.set)
        uploads[u.id.value] = u.image;
    ASSERT_TRUE(all_ready());
    EXPECT_EQ(g.h.tree().find_all(Role::ListItem).size(), 14u);

    quorvant_testkit::TempDir dir;
    const auto addr = reinterpret_cast<std::uintptr_t>(f.bytes.get());
    for (std::size_t p = 0; p < 14; ++p) {
        SCOPED_TRACE(p);
        const auto texture =
            g.app->combine_thumbs.look({f.source, p}, {addr, f.auth, p, 0, 0}).texture;
        ASSERT_TRUE(texture);
        ASSERT_TRUE(uploads.contains(texture.id().value));
        const qt::ImageData& img = uploads[texture.id().value];
        // The card's size at zoom 1: a letter page 132 points wide, one pixel a point.
        EXPECT_EQ(img.width, 132);
        EXPECT_EQ(img.height, 171);
        const std::string base = dir.file("page" + std::to_string(p));
        const auto peer = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-o", base + ".png", "-w", std::to_string(img.width), "-h",
             std::to_string(img.height), "-F", "png", "-c", "rgb",
             corpus_path("pdfjs/tracemonkey.pdf"), std::to_string(p + 1)});
        ASSERT_EQ(peer.exit_code, 0) << peer.err;
        int w = 0, h = 0;
        const auto ref = gltest::read_png_rgba(base + ".png", w, h);
        ASSERT_TRUE(ref);
        ASSERT_EQ(w, img.width);
        ASSERT_EQ(h, img.height);
        const gltest::Diff d = gltest::compare(*img.rgba, *ref, 2);
        EXPECT_GE(d.within, 0.99) << "worst channel difference " << d.worst;
    }

    // At twice the size the old image stays, stretched, while the new one is drawn.
    const auto old_texture =
        g.app->combine_thumbs.look({f.source, 0}, {addr, f.auth, 0, 0, 0}).texture;
    g.app->combine_zoom = 2.0f;
    g.h.step();
    const auto& batches = g.h.output().primitives.batches;
    EXPECT_TRUE(std::ranges::any_of(
        batches, [&](const qt::ClippedBatch& b) { return b.texture == old_texture.id(); }));
}

// ---- the page-size controls and the preview's buttons ----

struct Controls {
    float z = 1.0f;
    std::optional<float> zoom_to;
    std::uint64_t slider = 0;
    qt::Harness h{[this](qt::Ui& ui) {
                      ui.put(qt::Rect::from_min_size({0, 0}, {400, 30}), [&](qt::Ui& area) {
                          qt::Ui rtl = area.child_ui(area.max_rect(), qt::Flow::RightToLeft,
                                                     area.id().with("z"));
                          cu::view::zoom_controls(rtl, z, zoom_to, slider,
                                                  quorvant_ui::theme::Tokens::get(ui.ctx()));
                      });
                  },
                  {400, 100}};
};

TEST(CombineZoomControls, ButtonsPercentageAndSlider) {
    Controls c;
    c.h.run(2);
    EXPECT_NE(c.slider, 0u);
    const auto& slider = c.h.get(Role::Slider, "Page size");
    EXPECT_EQ(slider.value, 100);
    // Right to left: "Larger pages" is rightmost, "Smaller pages" leftmost.
    EXPECT_GT(c.h.get(Role::Button, "Larger pages").bounds.min.x,
              c.h.get(Role::Button, "100%").bounds.min.x);
    EXPECT_GT(c.h.get(Role::Button, "100%").bounds.min.x, slider.bounds.min.x);
    EXPECT_GT(slider.bounds.min.x, c.h.get(Role::Button, "Smaller pages").bounds.min.x);
    c.h.click_node(Role::Button, "Larger pages");
    c.h.step();
    EXPECT_EQ(c.zoom_to, 1.25f);
    c.h.click_node(Role::Button, "Smaller pages");
    c.h.step();
    EXPECT_EQ(c.zoom_to, 0.8f);
    c.zoom_to.reset();
    c.h.click_node(Role::Button, "100%");
    c.h.step();
    EXPECT_EQ(c.zoom_to, 1.0f); // even at 100 %

    c.z = 5.0f;
    c.h.run(2);
    EXPECT_TRUE(c.h.get(Role::Button, "Larger pages").disabled);
    EXPECT_FALSE(c.h.get(Role::Button, "Smaller pages").disabled);
    c.z = 0.6f;
    c.zoom_to.reset();
    c.h.run(2);
    EXPECT_TRUE(c.h.get(Role::Button, "Smaller pages").disabled);
    EXPECT_NE(c.h.tree().find(Role::Button, "60%"), nullptr);
    c.h.click_node(Role::Button, "Smaller pages");
    c.h.step();
    EXPECT_FALSE(c.zoom_to);
    c.z = 2.5f;
    c.h.run(2);
    EXPECT_NE(c.h.tree().find(Role::Button, "250%"), nullptr);
    c.z = 1.2345f;
    c.h.run(2);
    EXPECT_EQ(c.h.get(Role::Slider, "Page size").value, 123);
    // Pressing on the slider asks for the value under the pointer; no frame without a change asks.
    c.zoom_to.reset();
    const qt::Rect track = c.h.get(Role::Slider, "Page size").bounds;
    c.h.click({track.max.x - 1, track.center().y});
    c.h.step();
    ASSERT_TRUE(c.zoom_to);
    EXPECT_NEAR(*c.zoom_to, 5.0f, 0.01);
}

struct PreviewRig {
    files::CombineFile file = entry(1, "scan.pdf", 5);
    card::PreviewIn in;
    card::PreviewOut out;
    cg::thumbs::Thumbs thumbs;
    qt::Harness h{[this](qt::Ui& ui) {
                      out = {};
                      in.file = &file;
                      card::preview(ui, in, out, thumbs);
                  },
                  {800, 700}};
};

TEST(CombinePreviewFrames, PlaceButtonsAndItsOneRequest) {
    PreviewRig r;
    r.in.width = 600;
    r.in.page_height = 500;
    r.in.count = 5;
    r.h.run(2);
    EXPECT_NE(r.h.tree().find(Role::Label, "Page 1 of 5"), nullptr);
    EXPECT_TRUE(r.h.get(Role::Button, "Previous page").disabled);
    EXPECT_FALSE(r.h.get(Role::Button, "Next page").disabled);
    ASSERT_EQ(r.thumbs.wants.size(), 2u); // one a frame, nothing took them
    EXPECT_EQ(r.thumbs.wants[0].key, cg::thumbs::kPreviewKey);
    EXPECT_TRUE(r.thumbs.wants[0].visible);
    r.thumbs.wants.clear();
    r.h.click_node(Role::Button, "Next page");
    r.h.step();
    EXPECT_EQ(r.out.step, 1);
    r.h.click_node(Role::Button, "Close");
    r.h.step();
    EXPECT_TRUE(r.out.close);

    r.in.position = 4;
    r.in.page = 4;
    r.h.run(2);
    EXPECT_NE(r.h.tree().find(Role::Label, "Page 5 of 5"), nullptr);
    EXPECT_TRUE(r.h.get(Role::Button, "Next page").disabled);
    EXPECT_FALSE(r.h.get(Role::Button, "Previous page").disabled);

    // A page past the size list asks for no image.
    r.thumbs.wants.clear();
    r.in.page = 9;
    r.h.run(1);
    EXPECT_TRUE(r.thumbs.wants.empty());
}

} // namespace

}  // namespace grid_test
