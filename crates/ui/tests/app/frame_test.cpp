// The drawing pass and the window hooks: the title, full-screen mode, the command palette, the
// toast, the wheel scaling of the raw-input hook and the save hook.

#include "app_fixture.hpp"

#include "app/widgets.hpp"
#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_ui/app/first_page.hpp"
#include "quorvant_ui/app/render_collection.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string_view>

namespace frame_test {

namespace {

using namespace app_test;
using Kind = qt::WindowCommand::Kind;
using quorvant_ui::app::PaletteHit;

TEST(Title, FollowsTheActiveTabAndIsSentOnlyWhenItChanges) {
    Fixture f;
    f.settle();
    EXPECT_EQ(f.app->window_title, "Kestrelon PDF");
    EXPECT_EQ(f.h->tree().root()->label, "Kestrelon PDF");
    f.open("a.pdf");
    const auto& out = f.step();
    const auto* c = Fixture::find(out, Kind::Title);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "a.pdf \u2014 Kestrelon PDF");
    EXPECT_EQ(f.h->tree().root()->label, "a.pdf \u2014 Kestrelon PDF");
    EXPECT_EQ(Fixture::count(f.step(), Kind::Title), 0);
    f.app->active.reset();
    f.app->combine_tab.open = f.app->combine_tab.active = true;
    EXPECT_EQ(f.app->title(), "Combine files \u2014 Kestrelon PDF");
}

TEST(FullScreen, EnteringTwiceKeepsTheFirstToolAndLeavingRestoresIt) {
    Fixture f;
    f.open("a.pdf");
    f.app->tool.kind = quorvant_ui::state::ActiveTool::Kind::Hand;
    f.app->docs[0].zoom = 1.5f;
    f.app->docs[0].continuous = true;
    f.app->apply_full_screen(true);
    EXPECT_EQ(f.app->tool.kind, quorvant_ui::state::ActiveTool::Kind::Select);
    EXPECT_FALSE(f.app->docs[0].continuous);
    EXPECT_EQ(f.app->docs[0].fit, quorvant_ui::canvas::Fit::Page);
    f.app->apply_full_screen(true);
    // A tab opened while full screen is prepared as entering it prepares every tab, and leaving
    // gives it back the settings it opened with.
    f.open("b.pdf");
    EXPECT_FALSE(f.app->docs[1].continuous);
    EXPECT_EQ(f.app->docs[1].fit, quorvant_ui::canvas::Fit::Page);
    f.app->docs[1].zoom = 2.0f;
    f.app->apply_full_screen(false);
    EXPECT_EQ(f.app->tool.kind, quorvant_ui::state::ActiveTool::Kind::Hand);
    EXPECT_FALSE(f.app->full_screen);
    EXPECT_FLOAT_EQ(f.app->docs[0].zoom, 1.5f);
    EXPECT_TRUE(f.app->docs[0].continuous);
    EXPECT_FALSE(f.app->docs[0].saved_view);
    EXPECT_FLOAT_EQ(f.app->docs[1].zoom, 1.0f);
    EXPECT_TRUE(f.app->docs[1].continuous);
    EXPECT_EQ(f.app->docs[1].fit, quorvant_ui::canvas::Fit::Width);
    EXPECT_FALSE(f.app->docs[1].saved_view);
}

TEST(FullScreen, SetFullScreenTellsTheWindow) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    f.h->ctx().begin_pass({});
    f.app->set_full_screen(f.h->ctx(), true);
    const auto out = f.h->ctx().end_pass();
    EXPECT_TRUE(f.app->full_screen);
    const auto* c = Fixture::find(out, Kind::Fullscreen);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->flag);
}

TEST(RawInput, CommandWheelLinesAreScaledByTheLineSpeed) {
    struct Row {
        quorvant_ui::canvas::scroll_speed::ScrollSpeed speed;
        bool command;
        float want;
    };
    using S = quorvant_ui::canvas::scroll_speed::ScrollSpeed;
    const Row rows[] = {{S::Slow, true, 2}, {S::Normal, true, 1}, {S::Fast, true, 0.5f},
                        {S::Slow, false, 1}};
    for (const auto& r : rows) {
        Fixture f;
        f.app->scroll_speed = r.speed;
        qt::RawInput raw;
        qt::event::Wheel w;
        w.unit = qt::WheelUnit::Line;
        w.delta = {0, 1};
        if (r.command) w.modifiers = qt::Modifiers::command_only();
        raw.events.push_back(w);
        qt::event::Wheel points = w;
        points.unit = qt::WheelUnit::Point;
        raw.events.push_back(points);
        f.app->raw_input_hook(f.h->ctx(), raw);
        EXPECT_FLOAT_EQ(std::get<qt::event::Wheel>(raw.events[0]).delta.y, r.want);
        EXPECT_FLOAT_EQ(std::get<qt::event::Wheel>(raw.events[1]).delta.y, 1) << "points stay";
    }
}

TEST(SaveHook, MinimisedKeepsTheLastWindowStateOrRemovesIt) {
    quorvant_testkit::TempDir dir;
    Fixture f;
    f.settle();
    qt::Store store(dir.path());
    store.set("window", "{\"x\":5}");
    f.app->save(store);
    EXPECT_EQ(f.app->window_state, "{\"x\":5}");

    auto facts = f.h->ctx().window();
    facts.mode = qt::WindowMode::Minimized;
    f.h->ctx().set_window_facts(facts);
    store.set("window", "{\"minimised\":1}");
    f.app->save(store);
    EXPECT_EQ(store.get("window"), "{\"x\":5}");

    f.app->window_state.reset();
    f.app->save(store);
    EXPECT_FALSE(store.get("window"));
    // Each save stores the preferences as they are now; the former id's key is never written.
    EXPECT_EQ(store.get("quorvant"), f.app->persist());
    EXPECT_FALSE(store.get("ferrovista"));
}

TEST(Toast, ShowsForThreeAndAHalfSecondsFromItsFirstDisplay) {
    Fixture f;
    f.settle();
    f.app->notify_tr("Hello");
    const auto& shown = f.step();
    EXPECT_GT(f.app->toast_age, 0);
    ASSERT_TRUE(shown.repaint_after);
    EXPECT_LE(*shown.repaint_after, std::chrono::milliseconds(101));
    EXPECT_TRUE(f.h->tree().find(qt::Role::Label, "Hello"));
    f.h->advance(3.4);
    f.step();
    EXPECT_TRUE(f.app->toast);
    f.h->advance(0.2);
    f.step();
    EXPECT_FALSE(f.app->toast);
}

TEST(Toast, LongTextsWrapToThreeRowsAndEndAfterAWholeWord) {
    Fixture f;
    f.settle();
    qt::LabelPainter& labels = f.h->ctx().labels();
    qt::LabelFont font;
    font.size = 13;
    const float width = 540;
    const float row = labels.measure("Ag", font, 0).y;
    const std::string long_sentence =
        "Couldn't open poppler-395-0-fuzzed.pdf: the file has no readable page tree or "
        "cross-reference table, and repairing it found no page either; every object that was "
        "looked at is damaged, so nothing of it can be shown, printed or saved again. Try "
        "another copy of the file, or ask whoever sent it for one that opens elsewhere.";
    const std::string path_word = "Couldn't read /" + std::string(400, 'x') + ".pdf";
    std::string cyrillic;
    for (int i = 0; i < 60; ++i) cyrillic += "\u0444\u0430\u0439\u043b ";
    struct Row {
        const char* name;
        std::string text;
        bool whole;
    };
    const Row rows[] = {
        {"short", "Saved report.pdf", true},
        {"a long sentence", long_sentence, false},
        {"one word longer than every row", path_word, false},
        {"two-byte letters", cyrillic, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string shown = quorvant_ui::widgets::fit_rows(labels, r.text, font, width, 3);
        EXPECT_LE(labels.measure(shown, font, width).y, 3 * row + 0.5f * row);
        if (r.whole) {
            EXPECT_EQ(shown, r.text);
            continue;
        }
        ASSERT_TRUE(shown.ends_with("\u2026"));
        const std::string head = shown.substr(0, shown.size() - 3);
        ASSERT_TRUE(r.text.starts_with(head));
        if (r.text.find(' ') > head.size()) continue;  // cut inside the first word
        // After a whole word, and the longest run of whole words that fits.
        const std::size_t next = r.text.find_first_not_of(" ,;", head.size());
        EXPECT_NE(r.text.find_first_of(" ,;", head.size()), std::string::npos);
        EXPECT_TRUE(head.size() == r.text.size() || r.text[head.size()] == ' ' ||
                    r.text[head.size()] == ',' || r.text[head.size()] == ';');
        const std::size_t after = r.text.find(' ', next);
        const std::string longer = r.text.substr(0, after) + "\u2026";
        EXPECT_GT(labels.measure(longer, font, width).y, 3 * row + 0.5f * row);
    }
}

TEST(Toast, AnUnreadableFileSaysSoInWholeWordsAndKeepsTheWholeTextInTheTree) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"qpdf/issue-101.pdf", "pdfjs/poppler-395-0-fuzzed.pdf"}) {
        SCOPED_TRACE(rel);
        Fixture f;
        // Before the first frame an open happens at once, and its failure goes to the toast.
        f.app->open_path((quorvant_testkit::corpus_dir() / rel).string());
        ASSERT_TRUE(f.app->toast);
        const std::string text = *f.app->toast;
        EXPECT_TRUE(text.starts_with("Couldn't open ")) << text;
        f.step();
        f.step();
        EXPECT_TRUE(f.h->tree().find(qt::Role::Label, text)) << "the tree holds the whole text";
        const qt::AccessNode* node = f.h->tree().find(qt::Role::Label, text);
        ASSERT_TRUE(node);
        qt::LabelFont font;
        font.size = 13;
        const float row = f.h->ctx().labels().measure("Ag", font, 0).y;
        EXPECT_LE(node->bounds.height(), 3 * row + 0.5f * row);
    }
}

TEST(Palette, ScoresCommandsGroupsAndItems) {
    Fixture f;
    // Every label matches with score 0: ids never come into play.
    f.app->services().palette_score = [](std::string_view, std::string_view) {
        return std::optional<std::uint32_t>(0);
    };
    auto hits = f.app->palette_hits("  ");
    ASSERT_EQ(hits.size(), 12u) << "cut to twelve";
    EXPECT_EQ(hits[0].command, quorvant_engine::commands::table()[0].id) << "registry order";
    EXPECT_EQ(hits[0].score, 0u);

    // A command matching only by its id scores that plus 1000: after every title.
    f.app->services().palette_score = [](std::string_view q,
                                         std::string_view label) -> std::optional<std::uint32_t> {
        if (label == q) return 3;
        return std::nullopt;
    };
    hits = f.app->palette_hits("FILE.SAVE_AS");  // folded to lower case first
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].command, "file.save_as");
    EXPECT_EQ(hits[0].score, 1003u);
    EXPECT_EQ(hits[0].detail, "Ctrl+Shift+S");
}

TEST(Palette, CatalogueItemsWithARegistryCommandAreListedOnce) {
    Fixture f;
    const auto& groups = quorvant_engine::catalog::groups();
    EXPECT_EQ(groups.size(), 23u);
    // Find an item whose command is a registry command, and score only its label.
    std::string_view label, command;
    for (const auto& g : groups) {
        for (const auto& s : g.sections) {
            for (const auto& i : s.items) {
                if (!i.command.empty() && quorvant_engine::commands::command(i.command) &&
                    label.empty()) {
                    label = i.label;
                    command = i.command;
                }
            }
        }
    }
    ASSERT_FALSE(label.empty());
    const auto* spec = quorvant_engine::commands::command(command);
    f.app->services().palette_score = [&](std::string_view,
                                          std::string_view l) -> std::optional<std::uint32_t> {
        if (l == label || l == spec->label) return 0;
        return std::nullopt;
    };
    int with_command = 0;
    for (const auto& h : f.app->palette_hits("x")) with_command += h.command == command;
    EXPECT_EQ(with_command, 1);
}

TEST(Palette, ArrowsClampAndANewQueryResetsTheSelection) {
    Fixture f;
    f.settle();
    f.app->palette_open = true;
    f.app->palette_query = "";  // every row matches
    f.step();
    auto selected = [&] {
        return f.h->ctx().memory().get_temp_or<std::size_t>(
            qt::Id::root().with("palette_selected"), 99);
    };
    EXPECT_EQ(selected(), 0u);
    f.h->key(qt::Key::ArrowUp);
    f.step();
    EXPECT_EQ(selected(), 0u);
    for (int i = 0; i < 15; ++i) {
        f.h->key(qt::Key::ArrowDown);
        f.step();
    }
    EXPECT_EQ(selected(), 11u) << "stays on the last of twelve";
    f.app->palette_query = "save";
    f.step();
    EXPECT_EQ(selected(), 0u);
    // Escape closes it and keeps the query.
    f.h->key(qt::Key::Escape);
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "save");
}

// The text kept from the last opening is selected when the palette opens again: what is
// typed replaces it.
TEST(Palette, TypingReplacesTheKeptQuery) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    f.app->palette_open = true;
    f.step();
    f.h->type("rotate");
    f.step();
    f.h->key(qt::Key::Escape);
    f.step();
    ASSERT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.app->palette_query, "rotate");
    f.app->palette_open = true;
    f.step();
    f.step();
    f.h->type("save as");
    f.step();
    EXPECT_EQ(f.app->palette_query, "save as");
}

// Typing goes to the field from the frame the palette opens, without a click on it, and Enter
// then runs what was typed for.
TEST(Palette, TakesTypingAsSoonAsItOpens) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    f.app->palette_open = true;
    f.step();
    f.h->type("save as");
    f.step();
    EXPECT_EQ(f.app->palette_query, "save as");
    f.h->key(qt::Key::Enter);
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"file.save_as"});
}

TEST(Palette, ReturnRunsTheSelectedCommand) {
    Fixture f;
    f.open("a.pdf");
    f.settle();
    f.app->palette_open = true;
    f.app->palette_query = "save as";
    f.step();
    f.h->key(qt::Key::Enter);
    f.step();
    EXPECT_FALSE(f.app->palette_open);
    EXPECT_TRUE(f.app->palette_query.empty());
    EXPECT_EQ(f.seen.executed, std::vector<std::string>{"file.save_as"});
}

// A still view goes idle: once every visible page is sharp and nothing is left to render, the
// frame asks for no further frame, neither right after the document opened nor after a zoom
// (whose settle time wakes the window only when it held back a slow page's render).
TEST(Idle, AStillViewAsksForNoFrameOnceItsPagesAreSharp) {
    Fixture f;
    f.open("a.pdf", 3);
    auto sharp = [&] {
        if (f.app->docs.empty()) return false;
        const auto& c = f.app->docs[0].render;
        if (!c.render_queue.empty() || c.visible_pages.empty()) return false;
        // Nothing left to render: every visible page has its picture or tiles at the scale.
        return std::ranges::all_of(c.visible_pages, [&](std::uint32_t p) {
            auto t = c.tiles.lower_bound({p, 0, 0, 0});
            return c.pages.contains(p) || (t != c.tiles.end() && t->first.page == p);
        });
    };
    // The pool's workers render on their own threads; the window's clock moves a millisecond a
    // frame meanwhile, so the view is usually sharp within the zoom's settle time.
    f.h->set_step_seconds(0.001);
    auto until_sharp = [&] {
        for (int i = 0; i < 2000 && !sharp(); ++i) {
            f.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(sharp()) << "the view never became sharp";
    };
    f.step(); // the fonts
    for (const float zoom : {0.0f, 2.5f, 0.5f}) {
        SCOPED_TRACE(zoom);
        if (zoom > 0) {
            auto& v = f.app->docs[0];
            v.zoom_at(zoom, v.viewport_anchor());
            f.step(); // the frame that applies it
        }
        until_sharp();
        // A poll for results asked while they were still coming may be due once more; after it
        // nothing asks for a frame (the zoom's settle time included).
        f.h->advance(std::chrono::duration<double>(quorvant_ui::app::kQueuePollDelay).count());
        const auto& out = f.step();
        EXPECT_FALSE(out.repaint_after) << "a sharp view woke the window";
        EXPECT_TRUE(sharp());
        const auto queue = f.app->docs[0].render.render_queue;
        // Three seconds later nothing has changed and nothing asks for a frame.
        f.h->advance(3);
        const auto& later = f.step();
        EXPECT_FALSE(later.repaint_after);
        EXPECT_EQ(f.app->docs[0].render.render_queue, queue);
    }
}

// A file of two letter-size pages, with `catalog`'s entries added to its catalog, `first`'s to
// its first page and the `objects` after them.
std::string two_pages(std::string_view catalog, std::string_view first = "",
                      std::string_view objects = "") {
    return quorvant_testkit::build_pdf(
        fmt::format("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R {} >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                    "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] {} >> endobj\n"
                    "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
                    "{}{{{{xref}}}}trailer << /Size {{{{size}}}} /Root 1 0 R >>\nstartxref\n"
                    "{{{{startxref}}}}\n%%EOF\n",
                    catalog, first, objects));
}

// A file whose catalog names its opening zoom or layout has its view's settings changed as it
// opens, before the view was ever laid out: the first drawn frame lays the pages out with them,
// and its plan is the one the pool gets (dropped, it would also stop the pool on the opening page
// it is drawing already, and the page would come a frame and a whole render later).
TEST(FirstFrame, AFileOpeningAtAZoomOrLayoutOfItsOwnHandsThePoolItsFirstPlan) {
    struct Row {
        const char* what;
        const char* catalog;  // entries added to the catalog
    };
    const Row rows[] = {
        {"fit page", "/OpenAction [3 0 R /Fit]"},
        {"fit width", "/OpenAction [3 0 R /FitH null]"},
        {"fit height", "/OpenAction [3 0 R /FitV null]"},
        {"two pages with a cover", "/PageLayout /TwoPageRight"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        const std::string pdf = two_pages(row.catalog);
        auto opened = f.app->open_bytes_with_focus("own.pdf", bytes_of(pdf), true);
        ASSERT_TRUE(opened) << opened.error();
        ASSERT_EQ(f.app->docs.size(), 1u);
        // The open changed the new view's settings.
        EXPECT_TRUE(f.app->docs[0].layout_dirty);
        f.step();  // the fonts
        f.step();  // the first drawn frame
        const auto& v = f.app->docs[0];
        EXPECT_FALSE(v.layout_dirty);
        ASSERT_FALSE(v.render.render_queue.empty()) << "the first drawn frame's plan was dropped";
        // The opening page came in time for that frame, or it is what the plan asks for first.
        EXPECT_TRUE(v.render.pages.contains(0) || v.render.render_queue.front().page_index == 0u);
    }
}

// The picture the open asks for before the window exists is the one the first drawn frame
// plans, for a file whose comments or bookmarks open a panel beside the page as for one with
// neither: a guess that missed the panel drew the page at a scale no frame shows.
TEST(FirstFrame, TheOpeningGuessIsTheFirstFramesPlan) {
    struct Row {
        const char* what;
        const char* catalog;  // entries added to the catalog
        const char* page;     // entries added to the first page
        const char* objects;  // objects added to the file
    };
    const Row rows[] = {
        {"neither", "", "", ""},
        {"a comment", "", "/Annots [5 0 R]",
         "5 0 obj << /Type /Annot /Subtype /Text /Rect [100 100 120 120] /Contents (Hi) >> "
         "endobj\n"},
        {"bookmarks", "/Outlines 6 0 R", "",
         "6 0 obj << /Type /Outlines /First 7 0 R /Last 7 0 R /Count 1 >> endobj\n"
         "7 0 obj << /Title (One) /Parent 6 0 R /Dest [3 0 R /Fit] >> endobj\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Fixture f;
        const std::string pdf = two_pages(row.catalog, row.page, row.objects);
        auto opened = f.app->open_bytes_with_focus("panel.pdf", bytes_of(pdf), true);
        ASSERT_TRUE(opened) << opened.error();
        // The pass that installs the fonts plans the opening page from the window it is given,
        // as the first drawn frame lays it out.
        f.step();
        const auto& v = f.app->docs[0];
        ASSERT_FALSE(v.render.render_queue.empty());
        const quorvant_render::raster::RenderRequest& plan = v.render.render_queue.front();
        auto found = f.app->session.find(v.doc);
        ASSERT_TRUE(found);
        const auto& info = (*found)->info;
        const auto guess = quorvant_ui::app::guess_first_page(
            info, nullptr, {!info.outline.empty(), !info.annotations.empty()},
            {.width = 1000, .height = 700, .pixels_per_point = 1});
        ASSERT_TRUE(guess);
        EXPECT_EQ(guess->page_index, plan.page_index);
        EXPECT_FLOAT_EQ(guess->scale, plan.scale);
    }
}

}  // namespace

}  // namespace frame_test
