// Where the comment tools put what a click or a drag makes, in the application's own frame: at
// every zoom, layout and page mode, with the side panes open and closed, the saved comment
// lies on the page under the pointer and holds the pointer's point, as qpdf reads the file.

#include "app/app_fixture.hpp"

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <map>

namespace placement_test {

namespace {

using namespace app_test;
namespace cv = quorvant_ui::canvas;
namespace st = quorvant_ui::state;
using quorvant_ui::tools::comments::CommentTool;
using nlohmann::json;

// One combination of view settings to try. The zoom is a factor, so 1.0 is 100%.
struct Config {
    float zoom;
    cv::PageLayout layout;
    bool continuous;
    bool panes;
};

// Names the combination in failure traces. The added 0.5 rounds to the nearest percent, because
// the cast alone cuts off the fraction and could show 0.74 as 73%.
std::string describe(const Config& c) {
    return std::to_string(static_cast<int>(c.zoom * 100 + 0.5f)) + "% " +
           (c.layout == cv::PageLayout::TwoUp ? "two-up" : "single") +
           (c.continuous ? " continuous" : " one page") + (c.panes ? " panes open" : " panes closed");
}

// A page point of a screen point of an upright letter page drawn in `screen`.
std::array<double, 2> page_point(const qt::Rect& screen, qt::Vec2 p) {
    // Works on fractions of the page, so the zoom drops out. Screen y grows downwards and PDF y
    // grows upwards, hence the flip: a point a quarter across and a quarter down gives 153, 594 on
    // a page of 612 by 792.
    const double fx = (p.x - screen.min.x) / (screen.max.x - screen.min.x);
    const double fy = (p.y - screen.min.y) / (screen.max.y - screen.min.y);
    return {612 * fx, 792 * (1 - fy)};
}

// What one gesture must leave in the file.
struct Expect {
    std::string subtype;  // "/Text", "/FreeText", "/Caret", "/Square"
    std::uint64_t page;
    // A click gives one point and a drag gives both of its ends, so a rectangle that covers only
    // part of the drag fails.
    std::vector<std::array<double, 2>> inside;  // page points the /Rect holds
};

// Each page's comments of the saved file by /Subtype, in /Annots order.
std::map<std::uint64_t, std::vector<json>> saved_comments(const std::string& file) {
    // The result is keyed by page index from 0, and a page without comments has no entry. Stream
    // data is left out because only the dictionaries are read.
    const auto q = quorvant_testkit::run_tool(
        {"qpdf", "--json=2", "--json-key=pages", "--json-key=qpdf", "--json-stream-data=none", file});
    EXPECT_EQ(q.exit_code, 0) << q.err;
    const json j = json::parse(q.out, nullptr, false);
    // In this form of qpdf's output the second element of the "qpdf" array holds the objects. A
    // reference such as "3 0 R" is looked up there under "obj:3 0 R".
    const json& objects = j["qpdf"][1];
    std::map<std::uint64_t, std::vector<json>> out;
    std::uint64_t n = 0;
    for (const json& page : j["pages"]) {
        const json& dict = objects["obj:" + page["object"].get<std::string>()]["value"];
        if (dict.contains("/Annots")) {
            json annots = dict["/Annots"];
            // /Annots may be written in the page or be a reference to an array elsewhere. A
            // reference appears as a string and needs one more lookup.
            if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
            for (const json& ref : annots) {
                const json& a = objects["obj:" + ref.get<std::string>()]["value"];
                // A popup is an annotation of its own that goes with a comment. Counting it would
                // upset both the total and the matching by position.
                if (a.value("/Subtype", "") != "/Popup") out[n].push_back(a);
            }
        }
        // Counts pages without annotations too, so that n stays the page's index.
        ++n;
    }
    return out;
}

struct Window {
    Fixture f;
    // Refers to the application owned by the fixture. Members are initialised in the order they
    // are declared, so f has to stay above this one.
    QuorvantApp& app;
    explicit Window(const Config& c) : app(*f.app) {
        f.settle();
        f.open("a.pdf", 4);
        f.settle();
        // With the tool pinned, the test can frame a text box right after clicking one, without
        // choosing the tool again.
        app.comment_prefs.comment_tool_pinned = true;
        app.left_panel_open = c.panes;
        if (c.panes)
            app.choose_right_panel(st::RightPanel::Comments);
        else
            app.choose_right_panel(std::nullopt);
        cv::DocView& v = app.docs[0];
        // With no fit mode chosen, the zoom set on the next line is the one that counts.
        v.fit = cv::Fit::None;
        v.zoom = c.zoom;
        v.layout = c.layout;
        v.continuous = c.continuous;
        // The fields are written directly and not through commands, so the layout has to be marked
        // stale by hand.
        v.layout_dirty = true;
        // The new layout is settled before the jump, so that page index 1 is scrolled to by its
        // position at this zoom and not the earlier one.
        f.settle();
        v.go_to_page(1);
        f.settle();
    }
    const cv::DocView& view() const { return app.docs[0]; }
    void use(CommentTool::Value tool) {
        app.tool = st::ActiveTool{st::ActiveTool::Kind::Comment, tool};
        f.step();
    }
    // Each pointer event gets a frame of its own, and the pointer passes through the midpoint, so
    // the tool sees a press, movement and a release as separate steps. The last extra frame leaves
    // time for what the release brings about.
    void drag(qt::Vec2 a, qt::Vec2 b) {
        f.h->move_to(a);
        f.step();
        f.h->press(a);
        f.step();
        f.h->move_to({(a.x + b.x) / 2, (a.y + b.y) / 2});
        f.step();
        f.h->move_to(b);
        f.step();
        f.h->release(b);
        f.step();
        f.step();
    }
    void click(qt::Vec2 p) {
        f.h->move_to(p);
        f.step();
        f.h->click(p);
        f.step();
    }
    // Types into the open card and posts it.
    void post(std::string_view text) {
        f.step();
        f.h->type(text);
        f.step();
        // Enter with the command modifier posts the card. The frames before it let the card appear
        // and take in the typed text.
        f.h->key(qt::Key::Enter, qt::Modifiers::command_only());
        f.step();
        f.step();
    }
};

// The screen rectangle of page `page` this frame, when drawn.
std::optional<qt::Rect> drawn(const cv::DocView& v, std::uint64_t page) {
    // The list holds the pages drawn in the latest frame, so a page scrolled out of view gives no
    // rectangle.
    for (const auto& [p, xf] : v.page_xforms)
        if (p == page) return xf.screen;
    return std::nullopt;
}

// Rectangles that do not meet give a result whose min exceeds its max. The caller's check for a
// size above 100 rejects that as well.
qt::Rect intersect(const qt::Rect& a, const qt::Rect& b) {
    return {{std::max(a.min.x, b.min.x), std::max(a.min.y, b.min.y)},
            {std::min(a.max.x, b.max.x), std::min(a.max.y, b.max.y)}};
}

TEST(CommentPlacement, EveryToolPutsItsCommentUnderThePointerAtEveryZoomAndLayout) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    std::vector<Config> configs;
    // Seven zooms, two layouts, two scrolling modes and two pane states make 56 combinations.
    for (const float zoom : {0.5f, 0.74f, 0.8f, 1.0f, 1.25f, 1.5f, 2.0f})
        for (const auto layout : {cv::PageLayout::Single, cv::PageLayout::TwoUp})
            for (const bool continuous : {true, false})
                for (const bool panes : {true, false}) configs.push_back({zoom, layout, continuous, panes});
    for (const Config& c : configs) {
        SCOPED_TRACE(describe(c));
        // A new window for each combination, so the comments counted at the end are only those
        // made in this round.
        Window w(c);
        const auto page_rect = drawn(w.view(), 1);
        ASSERT_TRUE(page_rect) << "page 2 is not shown";
        // At high zoom part of the page lies outside the viewport, where the pointer could not
        // reach it. Gestures are therefore placed within the visible part.
        const qt::Rect vis = intersect(*page_rect, w.view().viewport);
        ASSERT_GT(vis.max.x - vis.min.x, 100);
        ASSERT_GT(vis.max.y - vis.min.y, 100);
        // Turns fractions of the visible part into a screen point: if it runs from 100, 50 to 500,
        // 350, then 0.2, 0.2 gives 180, 110.
        const auto at = [&](float fx, float fy) {
            return qt::Vec2{vis.min.x + fx * (vis.max.x - vis.min.x),
                            vis.min.y + fy * (vis.max.y - vis.min.y)};
        };
        // Measures from the whole page rectangle and not the visible part, because page
        // coordinates start at the page's own edges.
        const auto user = [&](qt::Vec2 p) { return page_point(*page_rect, p); };
        // Filled in the order the comments are made. The saved list is compared with it by
        // position, so a new gesture must add its entry in the same order.
        std::vector<Expect> expect;

        w.use(CommentTool::Note);
        const qt::Vec2 note = at(0.2f, 0.2f);
        w.click(note);
        ASSERT_TRUE(w.view().composer) << "the note's card";
        EXPECT_EQ(w.view().composer->page, 1u);
        w.post("note");
        expect.push_back({"/Text", 1, {user(note)}});

        w.use(CommentTool::FreeText);
        const qt::Vec2 box = at(0.7f, 0.2f);
        w.click(box);
        ASSERT_TRUE(w.view().composer) << "the text box's card";
        w.post("box");
        expect.push_back({"/FreeText", 1, {user(box)}});

        const qt::Vec2 b0 = at(0.15f, 0.45f), b1 = at(0.45f, 0.55f);
        w.drag(b0, b1);
        ASSERT_TRUE(w.view().composer) << "the framed text box's card";
        w.post("framed");
        expect.push_back({"/FreeText", 1, {user(b0), user(b1)}});

        w.use(CommentTool::Caret);
        const qt::Vec2 caret = at(0.7f, 0.5f);
        w.click(caret);
        ASSERT_TRUE(w.view().composer) << "the inserted text's card";
        w.post("ins");
        expect.push_back({"/Caret", 1, {user(caret)}});

        w.use(CommentTool::Square);
        const qt::Vec2 s0 = at(0.2f, 0.75f), s1 = at(0.6f, 0.9f);
        w.drag(s0, s1);
        expect.push_back({"/Square", 1, {user(s0), user(s1)}});

        // A click or a drag that starts on no page makes nothing.
        std::optional<qt::Vec2> off;
        const qt::Rect port = w.view().viewport;
        // Scans the viewport in steps of 3, keeping 5 away from its edges, and stops at the first
        // point that no drawn page holds. If pages cover every point tried, `off` stays empty and
        // the checks below are passed over.
        for (float y = port.min.y + 5; y < port.max.y - 5 && !off; y += 3)
            for (float x = port.min.x + 5; x < port.max.x - 5 && !off; x += 3) {
                const bool on_any = std::any_of(w.view().page_xforms.begin(), w.view().page_xforms.end(),
                                                [&](const auto& e) { return cv::page_map::holds(e.second, {x, y}); });
                if (!on_any) off = qt::Vec2{x, y};
            }
        const auto before = w.app.tab_document(0)->info.annotations.size();
        if (off) {
            w.use(CommentTool::Note);
            w.click(*off);
            EXPECT_FALSE(w.view().composer) << "a click between pages";
            w.use(CommentTool::Square);
            // Where the drag starts is what counts: its end, 40 further right and down, may well
            // lie on a page.
            w.drag(*off, {off->x + 40, off->y + 40});
            EXPECT_EQ(w.app.tab_document(0)->info.annotations.size(), before) << "a drag from between pages";
        }

        quorvant_testkit::TempDir dir;
        auto saved = w.app.session.save_bytes(w.app.docs[0].doc);
        ASSERT_TRUE(saved) << saved.error().message();
        const std::string out = dir.file("out.pdf");
        quorvant_testkit::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
        auto comments = saved_comments(out);
        std::size_t total = 0;
        for (const auto& [page, list] : comments) total += list.size();
        // The total covers every page, so a comment that landed on a neighbouring page shows up
        // here as well as one that is missing.
        EXPECT_EQ(total, expect.size()) << "comments on other pages or missing";
        // Indexing the map adds an empty list if the page has no comments, and the size check in
        // the loop then reports the failure before anything is read from it.
        const auto& on_page = comments[1];
        for (std::size_t i = 0; i < expect.size(); ++i) {
            SCOPED_TRACE(expect[i].subtype);
            ASSERT_LT(i, on_page.size());
            const json& a = on_page[i];
            EXPECT_EQ(a.value("/Subtype", ""), expect[i].subtype);
            const json& r = a["/Rect"];
            ASSERT_EQ(r.size(), 4u);
            // The corners of a /Rect may come in either order, so they are sorted first. Half a
            // unit of slack on each side allows for rounding between screen and page coordinates.
            const double x0 = std::min(r[0].get<double>(), r[2].get<double>()) - 0.5;
            const double x1 = std::max(r[0].get<double>(), r[2].get<double>()) + 0.5;
            const double y0 = std::min(r[1].get<double>(), r[3].get<double>()) - 0.5;
            const double y1 = std::max(r[1].get<double>(), r[3].get<double>()) + 0.5;
            for (const auto& p : expect[i].inside) {
                EXPECT_TRUE(p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1)
                    << "(" << p[0] << ", " << p[1] << ") outside " << r;
            }
        }
    }
}

}  // namespace

}  // namespace placement_test
