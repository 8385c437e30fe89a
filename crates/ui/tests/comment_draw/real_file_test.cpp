// Comments drawn on real files with the real annotation library: the page input's edit is
// applied through the session and saved, and qpdf reads the saved file back; undoing takes the
// comment away again. The eraser on a file of five strokes changes only the stroke it crosses.

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/page_input.hpp"
#include "quorvant_ui/tools/comments/input.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <cctype>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace real_file_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ci = quorvant_ui::tools::comments::input;
namespace st = quorvant_ui::tools::comments::state;
namespace qe = quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;
using T = quorvant_ui::tools::comments::CommentTool;
using quorvant_toolkit::Vec2;

// Drives the comment input with made-up pointer gestures on corpus files and checks the result in
// the saved PDF. Each test opens a file in a session, builds gestures from a page frame and steps
// them through the input code, which leaves a pending edit in the view. The test then applies that
// edit to the session itself and compares the new state, read through qpdf or from the session's
// own page info, with the screen positions mapped to user space. Page info has to be fetched again
// after an edit is applied, because the annotation list is replaced.
struct Open {
    qe::Session session;
    qe::doc_state::DocId id{};
    st::CommentPrefs prefs;
    // Holds out.pdf, which saved() writes again on each call, and the pictures made by mutool.
    tk::TempDir dir;

    explicit Open(const std::string& rel) {
        const std::string text = tk::read_file((tk::corpus_dir() / rel).string());
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
        auto opened = session.open("in.pdf", {}, bytes, std::nullopt);
        EXPECT_TRUE(opened);
        // An EXPECT does not stop the constructor, and a fatal assertion cannot be used in one, so
        // the result is tested again before it is dereferenced.
        if (opened) id = *opened;
        // The tests find their own comment among those already in the file by this author name.
        prefs.author = "Ann";
        prefs.styles = quorvant_ui::tools::comments::default_styles();
    }
    const quorvant_render::inspect::DocInfo& info() { return (*session.find(id))->info; }

    // Page 0 at `zoom` (1: 100 %) with its top-left corner at (0, 0).
    ci::Gestures frame(std::uint8_t tool, float zoom = 1) {
        // The frame points at the session's info and at this object's prefs, so it must not
        // outlive the Open, and a new one is needed after an applied edit.
        ci::Gestures g;
        const auto& p = info().pages.at(0);
        g.cx.xf.view_size = {p.size.first, p.size.second};
        g.cx.xf.screen = {{0, 0}, {p.size.first * zoom, p.size.second * zoom}};
        g.rect = g.cx.xf.screen;
        // This starts as a comment tool with the payload naming which one; the select tests change
        // tool_kind afterwards and pass 0 as the tool.
        g.cx.tool_kind = cv::tool_kind::kComment;
        g.cx.tool_payload = tool;
        g.cx.info = &info();
        g.cx.prefs = &prefs;
        g.cx.may_annotate = true;
        g.hovered = true;
        return g;
    }

    // The objects of the saved file (qpdf's JSON) whose /Subtype is `subtype`.
    std::vector<json> saved(const std::string& subtype) {
        auto bytes = session.save_bytes(id);
        EXPECT_TRUE(bytes);
        if (!bytes) return {};
        const std::string path = dir.file("out.pdf");
        tk::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
        const auto out = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", path}).out;
        // With exceptions turned off, output that is not JSON gives a discarded value. The result
        // is then an empty list, which the callers' counts have to catch.
        const json j = json::parse(out, nullptr, false);
        std::vector<json> found;
        if (j.is_discarded()) return found;
        // Element 1 of the "qpdf" array maps object names to objects. Streams have no "value" key
        // and become null here, so the is_object() test passes over them.
        for (const auto& [key, obj] : j["qpdf"][1].items()) {
            // The two branches differ in kind, so the result is a temporary copy, and binding it
            // to a const reference keeps it alive for the whole loop body.
            const json& v = obj.contains("value") ? obj["value"] : json();
            if (v.is_object() && v.value("/Subtype", "") == subtype) found.push_back(v);
        }
        return found;
    }
};

void drag(Open& o, cv::DocView& view, std::uint8_t tool, Vec2 a, Vec2 b) {
    ci::Gestures g = o.frame(tool);
    // The press origin stays at the starting point for the whole drag; only hover moves.
    g.cx.press_origin = g.cx.hover = a;
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    // Nine steps, both ends included: from x 60 to 150 the pointer moves 11.25 a step. The last
    // one has t = 1, so the release below happens exactly at b.
    for (int i = 0; i <= 8; ++i) {
        const float t = static_cast<float>(i) / 8;
        g.cx.hover = Vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        (void)ci::comment_step(g, view, out);
        // The start flag belongs to the first step alone; left on, each step would report a new
        // drag.
        g.drag_started = false;
    }
    // The release is a step of its own, with the button up and the pointer still at b.
    g.primary_down = g.primary_drag = false;
    g.drag_stopped = true;
    (void)ci::comment_step(g, view, out);
}

void click(Open& o, cv::DocView& view, std::uint8_t tool, Vec2 at, bool dbl = false) {
    // The gestures are built anew for each click, so the vertices of a shape made by several
    // clicks are carried from one call to the next by the view.
    ci::Gestures g = o.frame(tool);
    g.cx.hover = at;
    g.click = true;
    g.double_click = dbl;
    ci::Out out;
    (void)ci::comment_step(g, view, out);
}

bool rgb_is(const json& c, double r, double g, double b) {
    // The array and size tests come first so that the indexing after them stays in range; a grey
    // or missing colour gives false.
    return c.is_array() && c.size() == 3 && std::abs(c[0].get<double>() - r) < 1e-3 &&
           std::abs(c[1].get<double>() - g) < 1e-3 && std::abs(c[2].get<double>() - b) < 1e-3;
}

bool tools_present() {
    return tk::tool_exists("qpdf");
}

// Page 1 of `path` drawn by mutool at 72 dpi: width, height and RGB bytes (empty when it fails).
struct Picture {
    int w = 0, h = 0;
    std::string rgb;
};
Picture mutool_page(const tk::TempDir& dir, const std::string& path, const std::string& name) {
    const std::string out = dir.file(name);
    if (tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-F", "ppm", "-o", out, path, "1"})
            .exit_code != 0)
        return {};
    const std::string ppm = tk::read_file(out);
    // "P6\n<w> <h>\n255\n" then the pixels.
    Picture p;
    // Starts after the two letters "P6". The loop then reads width, height and the largest sample
    // value, in that order.
    std::size_t at = 2, fields = 0;
    int values[3] = {0, 0, 0};
    while (fields < 3 && at < ppm.size()) {
        // The cast is needed because isspace and isdigit are undefined for negative char values,
        // which bytes above 127 can be.
        while (at < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[at])))
            ++at;
        int v = 0;
        while (at < ppm.size() && std::isdigit(static_cast<unsigned char>(ppm[at])))
            v = v * 10 + (ppm[at++] - '0');
        values[fields++] = v;
    }
    // Exactly one whitespace byte ends the header. Skipping more would lose pixels, since a colour
    // byte can have the same value as a space.
    ++at;
    p.w = values[0];
    p.h = values[1];
    // Three bytes a pixel: 612 × 792 needs 1,454,112 bytes after the header. A shorter file gives
    // an empty picture, whose width of 0 fails the caller's check.
    if (ppm.size() < at + static_cast<std::size_t>(p.w) * p.h * 3) return {};
    p.rgb = ppm.substr(at, static_cast<std::size_t>(p.w) * p.h * 3);
    return p;
}

TEST(CommentRealFiles, RectangleSavedWhereItWasDraggedAndUndone) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "qpdf";
    for (const char* rel : {"pdfjs/annotation-square-circle.pdf", "pdfjs/rotated_ink.pdf"}) {
        SCOPED_TRACE(rel);
        Open o(rel);
        // The file may hold squares of its own, so the tests compare counts before and after.
        const std::size_t before = o.saved("/Square").size();
        cv::DocView view;
        const Vec2 a{60, 80}, b{150, 140};
        drag(o, view, T::Square, a, b);
        ASSERT_TRUE(view.pending_edit);
        // The expected box comes from the same mapping as the input, in the order x0, y0, x1, y1.
        // It is worked out before the edit is applied.
        const st::UserRect want = o.frame(T::Square).cx.rect_to_user({a, b});
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const auto squares = o.saved("/Square");
        ASSERT_EQ(squares.size(), before + 1);
        const json* made = nullptr;
        // qpdf's JSON marks text strings with "u:", so the author Ann reads as "u:Ann".
        for (const json& s : squares)
            if (s.value("/T", "") == "u:Ann") made = &s;
        ASSERT_NE(made, nullptr);
        const json& r = (*made)["/Rect"];
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i].get<double>(), want[i], 0.5) << i;
        // The red that the default styles give the rectangle tool, which shows that prefs.styles
        // reached the saved comment.
        EXPECT_TRUE(rgb_is((*made)["/C"], 0.89, 0.13, 0.13)) << (*made)["/C"].dump();
        if (tk::tool_exists("mutool")) {
            // The page changes only inside the dragged box grown by 3 points.
            const Picture was = mutool_page(o.dir, (tk::corpus_dir() / rel).string(), "was.ppm");
            // This reads the out.pdf left by the last saved() call, so it has to come after the
            // edit was saved and before the undo, whose saved() call overwrites that file.
            const Picture now = mutool_page(o.dir, o.dir.file("out.pdf"), "now.ppm");
            ASSERT_TRUE(was.w > 0 && was.w == now.w && was.h == now.h);
            const auto& vb = o.info().pages[0].visible_box;
            const double bx0 = vb.x0, by1 = vb.y1;
            // At 72 dpi a pixel is one point, so user x only needs the box's left edge taken off,
            // while y is flipped from its top. With a top edge at 792, a rectangle reaching up to
            // 712 gives a limit of 792 - 712 - 3 = 77.
            const double left = want[0] - bx0 - 3, right = want[2] - bx0 + 3;
            const double top = by1 - want[3] - 3, bottom = by1 - want[1] + 3;
            int changed = 0, outside = 0;
            for (int y = 0; y < was.h; ++y)
                for (int x = 0; x < was.w; ++x) {
                    // Rows run from the top with three bytes a pixel, and the two sizes were
                    // checked to be equal, so one index serves both pictures.
                    const std::size_t i = (static_cast<std::size_t>(y) * was.w + x) * 3;
                    if (was.rgb.compare(i, 3, now.rgb, i, 3) == 0) continue;
                    ++changed;
                    // Pixel x covers x to x + 1, so it counts as outside only when it lies wholly
                    // beyond the limit.
                    if (x + 1 < left || x > right || y + 1 < top || y > bottom) ++outside;
                }
            // Without this, two equal pictures would pass, as a rectangle that was never drawn
            // changes nothing outside the box either.
            EXPECT_GT(changed, 100);
            EXPECT_EQ(outside, 0);
        }
        ASSERT_TRUE(o.session.undo(o.id));
        EXPECT_EQ(o.saved("/Square").size(), before);
    }
}

TEST(CommentRealFiles, InkArrowAndCloud) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "qpdf";
    {
        Open o("pdfjs/rotated_ink.pdf");
        const std::size_t before = o.saved("/Ink").size();
        cv::DocView view;
        drag(o, view, T::Ink, {30, 40}, {90, 70});
        ASSERT_TRUE(view.pending_edit);
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const auto inks = o.saved("/Ink");
        ASSERT_EQ(inks.size(), before + 1);
        const json* made = nullptr;
        for (const json& s : inks)
            if (s.value("/T", "") == "u:Ann") made = &s;
        ASSERT_NE(made, nullptr);
        // A stroke is a flat list x0, y0, x1, y1 and so on, so entries 0 and 1 are the point where
        // the drag began.
        const json& stroke = (*made)["/InkList"][0];
        const st::UserPoint first = o.frame(T::Ink).cx.to_user({30, 40});
        EXPECT_NEAR(stroke[0].get<double>(), first[0], 0.5);
        EXPECT_NEAR(stroke[1].get<double>(), first[1], 0.5);
        ASSERT_TRUE(o.session.undo(o.id));
        EXPECT_EQ(o.saved("/Ink").size(), before);
    }
    {
        Open o("pdfjs/annotation-line.pdf");
        const std::size_t before = o.saved("/Line").size();
        cv::DocView view;
        drag(o, view, T::Arrow, {60, 80}, {200, 120});
        ASSERT_TRUE(view.pending_edit);
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const auto lines = o.saved("/Line");
        ASSERT_EQ(lines.size(), before + 1);
        bool arrow = false;
        for (const json& s : lines)
            if (s.value("/T", "") == "u:Ann")
                arrow = s["/LE"] == json::array({"/None", "/OpenArrow"});
        EXPECT_TRUE(arrow);
        ASSERT_TRUE(o.session.undo(o.id));
        EXPECT_EQ(o.saved("/Line").size(), before);
    }
    {
        Open o("pdfjs/annotation-square-circle.pdf");
        cv::DocView view;
        click(o, view, T::Cloud, {60, 80});
        click(o, view, T::Cloud, {160, 80});
        click(o, view, T::Cloud, {110, 160});
        // (62, 82) is about 2.8 from (60, 80), near enough to close the shape and add no vertex.
        // That leaves three vertices, hence the 6 numbers in /Vertices.
        click(o, view, T::Cloud, {62, 82}); // closes at the first vertex
        ASSERT_TRUE(view.pending_edit);
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const auto polys = o.saved("/Polygon");
        ASSERT_EQ(polys.size(), 1u);
        EXPECT_EQ(polys[0].value("/IT", ""), "/PolygonCloud");
        EXPECT_EQ(polys[0]["/Vertices"].size(), 6u);
        ASSERT_TRUE(o.session.undo(o.id));
        EXPECT_TRUE(o.saved("/Polygon").empty());
    }
}

TEST(CommentRealFiles, EraserChangesOnlyTheStrokeItCrosses) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "qpdf";
    Open o("pdfjs/inks_basic.pdf");
    const auto before = o.saved("/Ink");
    ASSERT_EQ(before.size(), 5u);
    cv::DocView view;
    // Across the stroke in [104, 621.5, 169.75, 701.5]: user y 660 is screen y 132.
    drag(o, view, T::Eraser, {90, 132}, {185, 132});
    ASSERT_TRUE(view.pending_edit);
    // std::get throws for any other kind of edit, which fails the test. The eraser puts its work
    // in a batch, and one entry means that one comment was touched.
    const auto& batch = std::get<qe::edit::Batch>(view.pending_edit->value);
    EXPECT_EQ(batch.edits.size(), 1u);
    ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
    const auto after = o.saved("/Ink");
    // Strokes are compared as the text of their point lists, so an untouched one must come back
    // digit for digit. Multisets leave out the order of the objects in the file and keep equal
    // strokes apart.
    std::multiset<std::string> kept_before, kept_after;
    for (const json& s : before)
        if (s["/Rect"][0].get<double>() > 110 || s["/Rect"][1].get<double>() < 600)
            kept_before.insert(s["/InkList"].dump());
    for (const json& s : after)
        kept_after.insert(s["/InkList"].dump());
    for (const std::string& k : kept_before)
        EXPECT_TRUE(kept_after.contains(k)) << k;
    const auto undone = o.session.undo(o.id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Erase");
    // After the undo all five are compared, the crossed one included, and the sets must be equal
    // in both directions.
    std::multiset<std::string> all_before, all_undone;
    for (const json& s : before)
        all_before.insert(s["/InkList"].dump());
    for (const json& s : o.saved("/Ink"))
        all_undone.insert(s["/InkList"].dump());
    EXPECT_EQ(all_before, all_undone);
}

TEST(CommentRealFiles, MoveOnTurnedPagesByTheMappedOffset) {
    QV_REQUIRE_CORPUS();
    if (!tools_present()) GTEST_SKIP() << "qpdf";
    for (const char* rel : {"qpdf/annotations-rotated-180.pdf", "pdfjs/annotation-line.pdf"}) {
        SCOPED_TRACE(rel);
        Open o(rel);
        const auto& info = o.info();
        // A copy, because the list it comes from is replaced when the move is applied. The loop
        // does not stop at the first match, so the last fitting comment on page 0 is used.
        std::optional<quorvant_render::inspect::Annotation> target;
        for (const auto& a : info.annotations)
            if (a.page == 0 && !a.in_reply_to && !a.state && a.subtype != "Popup" &&
                a.subtype != "Link" && a.subtype != "Widget" && !a.locked && a.rect.x1 > a.rect.x0)
                target = a;
        ASSERT_TRUE(target);
        const std::uint16_t rotation = info.pages[0].rotation;
        ci::Gestures g = o.frame(0);
        g.cx.tool_kind = cv::tool_kind::kSelect;
        const auto screen = g.cx.user_to_screen(target->shown_rect(rotation));
        const Vec2 mid{(screen.min.x + screen.max.x) / 2, (screen.min.y + screen.max.y) / 2};
        // A travel of 1 is too short to count as a move and must leave no edit; 30 must give one.
        // Each round has a new view and its own copy of the gestures, so nothing carries over.
        for (const float travel : {1.0f, 30.0f}) {
            SCOPED_TRACE(travel);
            cv::DocView view;
            view.selected_comment = cv::SelectedComment{0, target->index};
            ci::Gestures d = g;
            d.cx.press_origin = d.cx.hover = mid;
            d.primary_down = d.primary_drag = d.drag_started = true;
            ci::Out out;
            (void)ci::comment_step(d, view, out);
            d.drag_started = false;
            // The pointer moves and the button goes up in the same step, so the whole distance has
            // to be taken from the release.
            d.cx.hover = Vec2{mid.x + travel, mid.y};
            d.primary_down = d.primary_drag = false;
            d.drag_stopped = true;
            (void)ci::comment_step(d, view, out);
            if (travel < 2) {
                EXPECT_FALSE(view.pending_edit);
                continue;
            }
            ASSERT_TRUE(view.pending_edit);
            const auto& m = std::get<qe::edit::MoveComment>(view.pending_edit->value);
            // The offset is in user space, so its sign follows the page's rotation: on a page
            // turned by 180°, 30 to the right on screen is -30 in user x.
            const st::UserPoint u0 = g.cx.to_user(mid), u1 = g.cx.to_user({mid.x + travel, mid.y});
            EXPECT_NEAR(m.offset.first, u1[0] - u0[0], 0.5);
            EXPECT_NEAR(m.offset.second, u1[1] - u0[1], 0.5);
            ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
            const auto& moved = o.info();
            const quorvant_render::inspect::Annotation* now = nullptr;
            // The comment keeps its index through the move, which is how it is found in the new
            // list.
            for (const auto& a : moved.annotations)
                if (a.page == 0 && a.index == target->index) now = &a;
            ASSERT_NE(now, nullptr);
            EXPECT_NEAR(now->rect.x0 - target->rect.x0, m.offset.first, 0.5);
            EXPECT_NEAR(now->rect.y0 - target->rect.y0, m.offset.second, 0.5);
        }
    }
}

// A press at `from` dragged by `by` with the select tool on page 0, `index` selected.
void select_drag(Open& o, cv::DocView& view, std::uint64_t index, Vec2 from, Vec2 by,
                 float zoom = 1) {
    view.selected_comment = cv::SelectedComment{0, index};
    ci::Gestures g = o.frame(0, zoom);
    g.cx.tool_kind = cv::tool_kind::kSelect;
    g.cx.press_origin = g.cx.hover = from;
    g.primary_down = g.primary_drag = g.drag_started = true;
    ci::Out out;
    (void)ci::comment_step(g, view, out);
    g.drag_started = false;
    g.cx.hover = Vec2{from.x + by.x, from.y + by.y};
    g.primary_down = g.primary_drag = false;
    g.drag_stopped = true;
    (void)ci::comment_step(g, view, out);
}

const quorvant_render::inspect::Annotation* find(Open& o, const char* subtype) {
    // The pointer leads into the session's list and is good only until the next applied edit.
    // Replies are passed over, and null means that page 0 has no such comment.
    for (const auto& a : o.info().annotations)
        if (a.page == 0 && a.subtype == subtype && !a.in_reply_to) return &a;
    return nullptr;
}

TEST(CommentRealFiles, ReshapeAndResizeReachTheFile) {
    QV_REQUIRE_CORPUS();
    {
        Open o("pdfjs/annotation-line.pdf");
        const auto* line = find(o, "Line");
        ASSERT_TRUE(line && line->vertices.size() == 2);
        const std::uint64_t index = line->index;
        const auto v0 = line->vertices[0], v1 = line->vertices[1]; // the list goes with the edit
        const st::PageCx cx = o.frame(0).cx;
        const Vec2 at = cx.to_screen({v0.first, v0.second});
        cv::DocView view;
        select_drag(o, view, index, at, {30, 12});
        ASSERT_TRUE(view.pending_edit);
        // Only the pressed end moves, by (30, 12) on screen; the other end is checked against its
        // old place further down.
        const st::UserPoint want = cx.to_user({at.x + 30, at.y + 12});
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const auto* now = find(o, "Line");
        ASSERT_TRUE(now && now->vertices.size() == 2);
        EXPECT_NEAR(now->vertices[0].first, want[0], 0.5);
        EXPECT_NEAR(now->vertices[0].second, want[1], 0.5);
        EXPECT_NEAR(now->vertices[1].first, v1.first, 0.5);
    }
    {
        Open o("qpdf/annotations-rotated-180.pdf");
        const auto* box = find(o, "FreeText");
        ASSERT_NE(box, nullptr);
        const std::uint64_t index = box->index;
        // At 200 % the 20 × 10 box is big enough for its right edge's grip to stand apart
        // from its corners: only the width follows the pointer.
        const st::PageCx cx = o.frame(0, 2).cx;
        const auto s = cx.user_to_screen(box->shown_rect(o.info().pages[0].rotation));
        cv::DocView view;
        select_drag(o, view, index, {s.max.x, (s.min.y + s.max.y) / 2}, {30, 20}, 2);
        ASSERT_TRUE(view.pending_edit);
        const auto& rz = std::get<qe::edit::ResizeComment>(view.pending_edit->value);
        // The drag also goes 20 down, but an edge grip follows one direction, so only max.x grows.
        // At zoom 2 the box becomes 15 points wider, not 30.
        const st::UserRect want = cx.rect_to_user({s.min, {s.max.x + 30, s.max.y}});
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(rz.rect[i], want[i], 0.5) << i;
        ASSERT_TRUE(o.session.apply(o.id, *view.pending_edit));
        const quorvant_render::inspect::Annotation* now = nullptr;
        // The list is fetched again here because the `box` pointer belongs to the one before the
        // edit; the index copied earlier still finds the comment.
        for (const auto& a : o.info().annotations)
            if (a.page == 0 && a.index == index) now = &a;
        ASSERT_NE(now, nullptr);
        EXPECT_NEAR(now->rect.x0, want[0], 0.5);
        EXPECT_NEAR(now->rect.y0, want[1], 0.5);
        EXPECT_NEAR(now->rect.x1, want[2], 0.5);
        EXPECT_NEAR(now->rect.y1, want[3], 0.5);
    }
}

} // namespace

}  // namespace real_file_test
