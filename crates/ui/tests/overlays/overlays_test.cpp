// The page overlays through a recording painter: the order of the steps and the palette's
// bytes, the picked image, selections turned into markups and redaction requests, comment
// outlines and frames, link and comment labels, compare shading and the find flash.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "canvas/view_fixtures.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/tools/page/overlays.hpp"
#include "quorvant_ui/canvas/selection.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

namespace overlays_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace ov = quorvant_ui::canvas::overlays;
namespace ins = quorvant_render::inspect;
namespace rt = quorvant_render::text;
namespace tk = quorvant_toolkit;
namespace st = quorvant_ui::tools::comments::state;

struct Shape {
    std::string what;  // "rect", "circle" or "step N"
    tk::Rect rect;
    float corner = 0;
    cv::Rgba fill{};
    float width = 0;
    cv::Rgba stroke{};
    ov::Place place = ov::Place::Outside;
};

struct Recorder final : ov::OverlayPainter {
    std::vector<Shape> shapes;
    void rect(tk::Rect r, float corner, cv::Rgba fill, float w, cv::Rgba stroke,
              ov::Place place) override {
        shapes.push_back({"rect", r, corner, fill, w, stroke, place});
    }
    void circle(tk::Vec2 c, float radius, cv::Rgba fill, float w, cv::Rgba stroke) override {
        shapes.push_back({"circle", {c, c}, radius, fill, w, stroke, ov::Place::Middle});
    }
};

struct Seams final : ov::OverlaySeams {
    Recorder* rec = nullptr;
    bool record_steps = false;  // the later steps' calls go into the recording
    std::optional<FoundImage> image;
    int image_lookups = 0;
    int gestures = 0, points = 0;
    std::optional<FoundImage> image_at(const cv::PaintCx&, std::uint64_t,
                                       std::array<double, 2>) override {
        ++image_lookups;
        return image;
    }
    void paint_points(ov::OverlayPainter&, const st::PageCx&, const ins::Annotation&,
                      std::optional<tk::Vec2>, bool) override {
        ++points;
    }
    void paint_gesture(ov::OverlayPainter&, cv::DocView&, const st::PageCx&) override {
        ++gestures;
    }
    void later_step(int step, ov::OverlayPainter&, cv::DocView&, cv::PaintCx&,
                    const cv::xform::PageXform&) override {
        if (record_steps) rec->shapes.push_back({"step " + std::to_string(step), {}, 0, {}, 0, {}, {}});
    }
};

ins::Annotation annot(std::uint64_t index, ins::Rect r, std::string subtype) {
    ins::Annotation a;
    a.index = index;
    a.rect = r;
    a.subtype = std::move(subtype);
    return a;
}

// Two lines of text on the page's top left, as the selection tests lay them out.
std::shared_ptr<const rt::PageText> layer() {
    std::vector<rt::TextGlyph> g;
    auto glyph = [&](const char* t, float x, float y) {
        g.push_back(rt::TextGlyph{t, {x, y, x + 10, y + 20}, {}, {1, 0}});
    };
    glyph("a", 10, 10);
    glyph("b", 20, 10);
    glyph("c", 10, 40);
    return std::make_shared<const rt::PageText>(std::move(g), std::vector<std::uint32_t>{0, 0, 1},
                                                std::vector<bool>{false, false, false});
}

// One 612 × 792 page on screen 1:1 at (100, 50): screen x = user x + 100, y = 842 − user y.
struct Fixture {
    ins::DocInfo info = canvas_test::doc(2);
    cv::DocView view = canvas_test::view(info);
    cv::PaintCx cx;
    cv::xform::PageXform xf;
    Recorder rec;
    Seams seams;
    ov::Clicks clicks;
    ov::OverlayOut out;
    bool input_taken = false, area_drag_shown = false;
    const st::CommentPrefs* prefs = nullptr;

    Fixture() {
        xf.screen = {{100, 50}, {712, 842}};
        xf.view_size = {612, 792};
        cx.frame.info = &info;
        cx.frame.page_pointer = true;
        cx.frame.may_annotate = true;
        cx.frame.may_modify = true;
        cx.frame.changes = 7;
        seams.rec = &rec;
    }
    void point(tk::Vec2 p) {
        cx.pointer_pos = p;
        cx.pointer.hover = p;
    }
    void run() {
        rec.shapes.clear();
        out = {};
        ov::page_overlays(rec, view, cx, xf, input_taken, area_drag_shown, clicks, seams, out,
                          prefs);
    }
    std::vector<std::string> order() const {
        std::vector<std::string> o;
        for (const auto& s : rec.shapes) o.push_back(s.what);
        return o;
    }
};

TEST(PageOverlays, StepsPaintInOrderWithThePalettesBytes) {
    Fixture f;
    // A redaction mark (two lines of QuadPoints) under the pointer, a selected resizable square,
    // a picked image, an area being marked, compare shading and a find flash, all on page 0.
    auto redact = annot(0, {100, 600, 300, 700}, "Redact");
    redact.quad_points = {{100, 700, 300, 700, 100, 680, 300, 680},
                          {100, 620, 200, 620, 100, 600, 200, 600}};
    f.info.annotations.push_back(redact);
    f.info.annotations.push_back(annot(1, {400, 100, 500, 200}, "Square"));
    f.view.selected_comment = cv::SelectedComment{0, 1};
    f.view.picked_image = cv::PickedImage{0, 3, {10, 10, 20, 20}, 7};
    f.view.area_drag = cv::AreaDrag{0, {110, 60}};
    f.area_drag_shown = true;
    f.view.compare_shading.push_back({{0, 0, 50, 50}, 0, {200, 100, 50, 255}});
    f.view.find_flash = cv::FindFlash{true, 0, {300, 300, 350, 320}, 0};
    f.cx.now = 5;
    f.cx.frame.redaction_hover = {1, 0.5, 0};
    f.cx.frame.redaction_opacity = 0.5;
    f.seams.record_steps = true;
    f.point({250, 152});
    f.run();
    const std::vector<std::string> expected{
        "rect", "rect",                                   // 2 picked image: fill, outline
        "rect",                                           // 5 area being marked
        "rect", "rect",                                   // 6 redaction areas, one per quad
        "rect",                                           // 7a hover outline of the mark
        "rect", "circle", "circle", "circle", "circle",   // 7b frame and eight handles
        "circle", "circle", "circle", "circle",
        // 8–9 added content and tool boxes: nothing editable, no camera or link tool
        "step 10", "step 11",  // 12–13 form marks: the page has no fields
        "rect",    // 16 compare shading
        "rect",    // 17 find flash
        "step 18"};
    ASSERT_EQ(f.order(), expected);
    const auto& s = f.rec.shapes;
    EXPECT_EQ(s[0].fill, (cv::Rgba{11, 24, 47, 50}));
    EXPECT_EQ(s[1].stroke, (cv::Rgba{58, 123, 240, 255}));
    EXPECT_EQ(s[1].width, 2.0f);
    EXPECT_EQ(s[1].rect, (tk::Rect{{110, 822}, {120, 832}}));
    EXPECT_EQ(s[2].fill, (cv::Rgba{27, 4, 4, 31}));
    EXPECT_EQ(s[2].stroke, (cv::Rgba{227, 34, 34, 255}));
    EXPECT_EQ(s[2].place, ov::Place::Inside);
    EXPECT_EQ(s[2].width, 1.5f);
    EXPECT_EQ(s[2].rect, (tk::Rect{{110, 60}, {250, 152}}));
    // (1, 0.5, 0) at 0.5: bytes (255, 127, 0, 127), premultiplied with rounding.
    EXPECT_EQ(s[3].fill, (cv::Rgba{127, 63, 0, 127}));
    EXPECT_EQ(s[3].rect, (tk::Rect{{200, 142}, {400, 162}}));
    EXPECT_EQ(s[4].rect, (tk::Rect{{200, 222}, {300, 242}}));
    EXPECT_EQ(s[5].stroke, (cv::Rgba{14, 81, 161, 179}));
    EXPECT_EQ(s[5].corner, 2);
    EXPECT_EQ(s[5].rect, (tk::Rect{{198, 140}, {402, 244}}));
    EXPECT_EQ(s[6].stroke, (cv::Rgba{20, 115, 230, 255}));
    EXPECT_EQ(s[6].place, ov::Place::Middle);
    EXPECT_EQ(s[6].rect, (tk::Rect{{498, 640}, {602, 744}}));
    EXPECT_EQ(s[7].fill, (cv::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(s[7].corner, 4.5f);
    EXPECT_EQ(s[7].rect.min, (tk::Vec2{498, 640}));
    // 0.28 of (200, 100, 50, 255), halves up.
    EXPECT_EQ(s[17].fill, (cv::Rgba{56, 28, 14, 71}));
    EXPECT_EQ(s[17].corner, 2);
    EXPECT_EQ(s[18].stroke, (cv::Rgba{27, 99, 224, 255}));
    EXPECT_EQ(s[18].width, 2.5f);
    EXPECT_EQ(s[18].corner, 3);
    EXPECT_EQ(s[18].rect, (tk::Rect{{396, 518}, {454, 546}}));
    EXPECT_EQ(f.seams.gestures, 1);
}

TEST(PageOverlays, PreferenceColoursClampTruncateAndPremultiplyOnce) {
    EXPECT_EQ(ov::pref_color({1, 1, 1}, 1), (cv::Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ov::pref_color({2, -1, 0.5}, 1), (cv::Rgba{255, 0, 127, 255}));
    // Opacity 0 is transparent, not skipped.
    EXPECT_EQ(ov::pref_color({1, 0, 0}, 0), (cv::Rgba{0, 0, 0, 0}));
    EXPECT_EQ(ov::pref_color({std::nan(""), 1, 1}, 0.2), (cv::Rgba{0, 51, 51, 51}));
    EXPECT_EQ(ov::scaled({255, 255, 255, 255}, 0.28), (cv::Rgba{71, 71, 71, 71}));
}

TEST(PageOverlays, FindFlashFadesOnTheToolkitsClockAndSwitchesOff) {
    Fixture f;
    f.view.find_flash = cv::FindFlash{true, 0, {300, 300, 350, 320}, 0};
    f.cx.now = 1;
    f.run();  // first painted frame: full strength, start set
    ASSERT_EQ(f.rec.shapes.size(), 1u);
    EXPECT_EQ(f.rec.shapes[0].stroke, (cv::Rgba{27, 99, 224, 255}));
    EXPECT_EQ(f.view.find_flash.start, 1);
    EXPECT_TRUE(f.out.repaint);
    f.cx.now = 1.8;
    f.run();  // half way: alpha 127, premultiplied
    ASSERT_EQ(f.rec.shapes.size(), 1u);
    EXPECT_EQ(f.rec.shapes[0].stroke, (cv::Rgba{13, 49, 112, 127}));
    f.cx.now = 2.6;
    f.run();
    EXPECT_TRUE(f.rec.shapes.empty());
    EXPECT_FALSE(f.view.find_flash.on);
    EXPECT_FALSE(f.out.repaint);
    // A flash the find left in displayed page points is taken into user space once.
    f.view.find_flash = cv::FindFlash{true, 0, {300, 472, 350, 492}, 0, true};
    f.run();
    ASSERT_EQ(f.rec.shapes.size(), 1u);
    EXPECT_EQ(f.rec.shapes[0].rect, (tk::Rect{{396, 518}, {454, 546}}));
    EXPECT_FALSE(f.view.find_flash.view_space);
    EXPECT_EQ(f.view.find_flash.rect, (std::array<float, 4>{300, 300, 350, 320}));
    // A flash of another page paints nothing here.
    f.view.find_flash = cv::FindFlash{true, 1, {300, 300, 350, 320}, 0};
    f.run();
    EXPECT_TRUE(f.rec.shapes.empty());
    EXPECT_EQ(f.view.find_flash.start, 0);
}

TEST(PageOverlays, ImagePickingWithTheSelectTool) {
    Fixture f;
    f.seams.image = ov::OverlaySeams::FoundImage{2, {10, 10, 20, 20}};
    f.point({120, 830});
    // No click: no look-up.
    f.run();
    EXPECT_EQ(f.seams.image_lookups, 0);
    EXPECT_FALSE(f.view.picked_image);
    // Another tool took the press: not picked.
    f.clicks.clicked = f.clicks.primary_click = true;
    f.input_taken = true;
    f.run();
    EXPECT_EQ(f.seams.image_lookups, 0);
    f.input_taken = false;
    f.run();
    ASSERT_TRUE(f.view.picked_image);
    EXPECT_EQ(*f.view.picked_image, (cv::PickedImage{0, 2, {10, 10, 20, 20}, 7}));
    EXPECT_EQ(f.rec.shapes.size(), 2u);
    // A double click clears it rather than making it.
    f.clicks.double_click = true;
    f.run();
    EXPECT_FALSE(f.view.picked_image);
    EXPECT_EQ(f.seams.image_lookups, 1);
    // Picked again; then any edit of the document drops it.
    f.clicks.double_click = false;
    f.run();
    ASSERT_TRUE(f.view.picked_image);
    f.clicks = {};
    f.cx.frame.changes = 8;
    f.run();
    EXPECT_FALSE(f.view.picked_image);
    EXPECT_TRUE(f.rec.shapes.empty());
    // A drag start clears it; a click on no image clears it.
    f.view.picked_image = cv::PickedImage{0, 2, {10, 10, 20, 20}, 8};
    f.clicks.drag_started = true;
    f.run();
    EXPECT_FALSE(f.view.picked_image);
    f.view.picked_image = cv::PickedImage{0, 2, {10, 10, 20, 20}, 8};
    f.clicks = {};
    f.clicks.clicked = true;
    f.clicks.simulated = true;
    f.seams.image.reset();
    f.run();
    EXPECT_FALSE(f.view.picked_image);
    // The hand tool never picks.
    f.seams.image = ov::OverlaySeams::FoundImage{2, {10, 10, 20, 20}};
    f.cx.frame.tool_kind = 1;
    f.run();
    EXPECT_FALSE(f.view.picked_image);
}

TEST(PageOverlays, SelectionBecomesOneMarkupOrARedactionRequest) {
    Fixture f;
    f.view.render.text_layers[0] = layer();
    f.view.render.text_layers[1] = layer();
    f.cx.frame.tool_kind = 2;  // comment, underline
    f.cx.frame.tool_payload = 3;
    f.cx.frame.comment_author = "Ada";
    f.view.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, 3}};
    f.clicks.drag_stopped = true;
    f.run();
    ASSERT_TRUE(f.view.pending_edit);
    const auto* add = std::get_if<quorvant_engine::edit::AddAnnotation>(&f.view.pending_edit->value);
    ASSERT_NE(add, nullptr);
    const auto& markup = std::get<quorvant_annot::shape::Markup>(add->annotation.shape);
    EXPECT_EQ(markup.kind, quorvant_annot::MarkupKind::Underline);
    EXPECT_EQ(markup.quads.size(), 2u);  // two lines
    EXPECT_EQ(add->annotation.author, "Ada");
    EXPECT_FALSE(f.view.selection);
    // A selection on another page is left alone.
    f.view.pending_edit.reset();
    f.view.selection = cv::selection::Selection{cv::selection::Selection::Text{1, 0, 3}};
    f.run();
    EXPECT_FALSE(f.view.pending_edit);
    EXPECT_TRUE(f.view.selection);
    // Replace: the composer opens at the last quadrilateral's top right (the second line's).
    f.view.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, 2}};
    f.cx.frame.tool_payload = 16;
    f.run();
    ASSERT_TRUE(f.view.composer);
    EXPECT_EQ(f.view.composer->kind, cv::Composer::Kind::ReplaceText);
    EXPECT_NEAR(f.view.composer->point[0], 20, 1e-3);
    EXPECT_NEAR(f.view.composer->point[1], 752, 1e-3);
    EXPECT_EQ(f.view.replace_quads.size(), 2u);
    // Redaction: a request, except while an area drag is active.
    f.cx.frame.tool_kind = 8;
    f.view.selection = cv::selection::Selection{cv::selection::Selection::Text{0, 0, 2}};
    f.view.area_drag = cv::AreaDrag{0, {0, 0}};
    f.run();
    EXPECT_FALSE(f.view.quad_mark_request);
    f.view.area_drag.reset();
    f.run();
    ASSERT_TRUE(f.view.quad_mark_request);
    EXPECT_EQ(f.view.quad_mark_request->page, 0u);
    EXPECT_FALSE(f.view.selection);
}

TEST(PageOverlays, SelectedCommentFramesHandlesAndVertices) {
    Fixture f;
    auto hl = annot(0, {100, 600, 300, 700}, "Highlight");
    hl.quad_points = {{100, 700, 300, 700, 100, 680, 300, 680},
                      {100, 620, 200, 620, 100, 600, 200, 600}};
    f.info.annotations.push_back(hl);
    f.info.annotations.push_back(annot(1, {400, 100, 500, 200}, "Square"));
    auto poly = annot(2, {50, 50, 90, 90}, "Polygon");
    poly.vertices = {{50, 50}, {90, 50}, {70, 90}};
    f.info.annotations.push_back(poly);
    const auto count = [&](const char* what) {
        return std::count_if(f.rec.shapes.begin(), f.rec.shapes.end(),
                             [&](const Shape& s) { return s.what == what; });
    };
    // A selected highlight: one frame per quadrilateral, no handles.
    f.view.selected_comment = cv::SelectedComment{0, 0};
    f.run();
    EXPECT_EQ(count("rect"), 2);
    EXPECT_EQ(count("circle"), 0);
    // Hovering the selected comment: no hover outline, only the frame.
    f.point({250, 152});
    f.run();
    EXPECT_EQ(count("rect"), 2);
    f.cx.pointer_pos.reset();
    f.cx.pointer.hover.reset();
    // A selected square without the annotation permission: frame, no handles.
    f.view.selected_comment = cv::SelectedComment{0, 1};
    f.cx.frame.may_annotate = false;
    f.run();
    EXPECT_EQ(count("rect"), 1);
    EXPECT_EQ(count("circle"), 0);
    // A polygon: vertex handles, and no gesture call.
    f.cx.frame.may_annotate = true;
    f.view.selected_comment = cv::SelectedComment{0, 2};
    f.seams.gestures = 0;
    f.run();
    EXPECT_EQ(f.seams.points, 1);
    EXPECT_EQ(f.seams.gestures, 0);
    EXPECT_EQ(count("rect"), 0);
    // … but not while the comment tool draws (ink): then its frame.
    f.cx.frame.tool_kind = 2;
    f.cx.frame.tool_payload = 6;
    f.run();
    EXPECT_EQ(f.seams.points, 1);
    EXPECT_EQ(count("rect"), 1);
    EXPECT_EQ(f.seams.gestures, 1);
    // Hidden comments: nothing selected is framed.
    f.cx.frame.selected_comment_hidden = true;
    f.run();
    EXPECT_EQ(count("rect"), 0);
}

TEST(PageOverlays, HoverOutlineByTool) {
    Fixture f;
    f.info.annotations.push_back(annot(0, {100, 600, 300, 700}, "Square"));
    auto mark = annot(1, {400, 600, 500, 700}, "FreeText");
    mark.fill_sign = true;
    f.info.annotations.push_back(mark);
    f.point({250, 152});
    f.run();
    EXPECT_EQ(f.rec.shapes.size(), 1u);
    // Fill and sign: only its marks are outlined.
    f.cx.frame.tool_kind = 6;
    f.run();
    EXPECT_TRUE(f.rec.shapes.empty());
    f.point({550, 152});
    f.run();
    EXPECT_EQ(f.rec.shapes.size(), 1u);
    // Another tool: none.
    f.cx.frame.tool_kind = 1;
    f.run();
    EXPECT_TRUE(f.rec.shapes.empty());
}

TEST(PageOverlays, LinkLabelsAndClicks) {
    Fixture f;
    f.info.pages[1].label = "ii";
    auto link = [&](std::uint64_t i, ins::Rect r, ins::LinkTarget t) {
        f.info.links.push_back(ins::Link{0, i, r, std::move(t)});
    };
    link(0, {100, 600, 300, 700}, {ins::LinkTarget::GoTo{1, {}}});
    link(1, {200, 600, 400, 700}, {ins::LinkTarget::Uri{"https://example.org/<b>"}});
    link(2, {0, 0, 50, 50}, {ins::LinkTarget::GoTo{9, {}}});
    f.point({250, 152});  // only link 0
    f.run();
    ASSERT_TRUE(f.cx.out.hover_label);
    EXPECT_EQ(f.cx.out.hover_label->text, "Go to page ii");
    EXPECT_TRUE(f.out.pointing_hand);
    EXPECT_FALSE(f.cx.out.clicked_link);
    // Two links under the pointer: the later one labels and is followed.
    f.point({350, 152});
    f.clicks.clicked = f.clicks.primary_click = true;
    f.run();
    EXPECT_EQ(f.cx.out.hover_label->text, "https://example.org/<b>");
    ASSERT_TRUE(f.cx.out.clicked_link);
    EXPECT_TRUE(std::holds_alternative<ins::LinkTarget::Uri>(f.cx.out.clicked_link->value));
    // Past the page count: "?".
    f.cx.out = {};
    f.point({120, 822});
    f.run();
    EXPECT_EQ(f.cx.out.hover_label->text, "Go to page ?");
    // Not followed with the hand tool or while another tool took the press; the label stays.
    f.cx.out = {};
    f.cx.frame.tool_kind = 1;
    f.run();
    EXPECT_FALSE(f.cx.out.clicked_link);
    EXPECT_TRUE(f.cx.out.hover_label);
    f.cx.frame.tool_kind = 0;
    f.input_taken = true;
    f.run();
    EXPECT_FALSE(f.cx.out.clicked_link);
    f.input_taken = false;
    // Fill and sign: neither label nor click.
    f.cx.out = {};
    f.cx.frame.tool_kind = 6;
    f.run();
    EXPECT_FALSE(f.cx.out.hover_label);
    EXPECT_FALSE(f.cx.out.clicked_link);
    // A link with a non-finite rectangle is neither labelled nor hit.
    f.cx.frame.tool_kind = 0;
    f.info.links = {ins::Link{0, 0, {100, 600, std::numeric_limits<float>::quiet_NaN(), 700},
                              {ins::LinkTarget::Uri{"x"}}}};
    f.point({250, 152});
    f.run();
    EXPECT_FALSE(f.cx.out.hover_label);
    EXPECT_FALSE(f.cx.out.clicked_link);
}

// The links by page are those a walk of the whole list finds, in list order, for a list not in
// page order, after it grew, and for the list that replaces it.
TEST(PageOverlays, LinksOnAPageAreThoseTheWholeListHolds) {
    auto walked = [](const ins::SharedList<ins::Link>& links, std::uint64_t page) {
        std::vector<const ins::Link*> out;
        for (const ins::Link& l : links)
            if (l.page == page) out.push_back(&l);
        return out;
    };
    ins::SharedList<ins::Link> links;
    EXPECT_TRUE(ov::links_on_page(links, 0).empty());
    std::vector<ins::Link> made;
    for (std::uint64_t i = 0; i < 3000; ++i)
        made.push_back(ins::Link{(i * 7919) % 23, i, {0, 0, 10, 10}, {ins::LinkTarget::GoTo{1, {}}}});
    links = made;
    for (const int round : {0, 1, 2, 3}) {
        SCOPED_TRACE(round);
        for (std::uint64_t page = 0; page < 25; ++page) EXPECT_EQ(ov::links_on_page(links, page), walked(links, page));
        EXPECT_EQ(ov::links_on_page(links, 1'000'000'000), walked(links, 1'000'000'000));
        if (round == 0) {
            links.push_back(ins::Link{4, 3000, {0, 0, 1, 1}, {ins::LinkTarget::GoTo{2, {}}}});
        } else if (round == 2) {
            // A damaged file's link on a page far past any other.
            links.push_back(ins::Link{1'000'000'000, 1, {0, 0, 1, 1}, {ins::LinkTarget::GoTo{2, {}}}});
        } else {
            made.erase(made.begin() + 500, made.end());
            for (auto& l : made) l.page = 24 - l.page;
            links = made;
        }
    }
}

TEST(PageOverlays, LinkLabelTexts) {
    const auto pages = canvas_test::doc(3).pages;
    using T = ins::LinkTarget;
    EXPECT_EQ(ov::link_label({T::GoTo{2, {}}}, pages), "Go to page 3");
    EXPECT_EQ(ov::link_label({T::GoTo{3, {}}}, pages), "Go to page ?");
    EXPECT_EQ(ov::link_label({T::SetLayers{}}, pages), "Set layer visibility");
    EXPECT_EQ(ov::link_label({T::Remote{"other.pdf", {}, false, {}}}, pages), "other.pdf");
    EXPECT_EQ(ov::link_label({T::OtherAction{"JavaScript"}}, pages), "JavaScript action");
    EXPECT_EQ(ov::link_label({T::OtherAction{"{s}"}}, pages), "{s} action");
}

TEST(PageOverlays, CommentLabels) {
    Fixture f;
    auto note = annot(3, {100, 600, 300, 700}, "Text");
    note.author = "Ada";
    note.contents = "Look\nhere";
    auto hl = annot(1, {100, 600, 300, 700}, "Highlight");
    auto reply = annot(5, {100, 600, 300, 700}, "Text");
    reply.in_reply_to = ins::AnnotKey{0, 3};
    reply.contents = "a reply";
    f.info.annotations = {note, hl, reply};
    f.point({250, 152});
    f.run();
    // The greatest index with a text wins (the reply has none).
    ASSERT_TRUE(f.cx.out.hover_label);
    EXPECT_EQ(f.cx.out.hover_label->text, "Ada\nLook\nhere");
    // The highlight alone: its heading, or nothing with hide_empty_highlight_hover.
    f.info.annotations = {hl};
    f.cx.out = {};
    f.run();
    EXPECT_EQ(f.cx.out.hover_label->text, "Highlight");
    st::CommentPrefs prefs;
    prefs.hide_empty_highlight_hover = true;
    f.prefs = &prefs;
    f.cx.out = {};
    f.run();
    EXPECT_FALSE(f.cx.out.hover_label);
    // A link under the pointer suppresses comment labels.
    f.info.annotations = {note};
    f.info.links.push_back(ins::Link{0, 0, {100, 600, 300, 700}, {ins::LinkTarget::Uri{"u"}}});
    f.run();
    EXPECT_EQ(f.cx.out.hover_label->text, "u");
    // No labels while the ink tool or the eraser is on.
    f.info.links.clear();
    f.cx.out = {};
    f.cx.frame.tool_kind = 2;
    f.cx.frame.tool_payload = 18;
    f.run();
    EXPECT_FALSE(f.cx.out.hover_label);
}

TEST(PageOverlays, ThousandsOfAnnotationsStayCheapAndCompareShadingMapsEachEntry) {
    Fixture f;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        const float x = static_cast<float>(i % 60) * 10, y = static_cast<float>(i / 60) * 9;
        f.info.annotations.push_back(annot(i, {x, y, x + 8, y + 8}, "Square"));
    }
    f.point({105, 838});
    f.run();
    ASSERT_TRUE(f.cx.out.hover_label);
    EXPECT_EQ(f.cx.out.hover_label->text, "Square");
    f.view.compare_shading = {{{0, 0, 10, 10}, 0, {10, 20, 30, 40}},
                              {{0, 0, 10, 10}, 1, {10, 20, 30, 40}}};
    f.cx.pointer_pos.reset();
    f.cx.pointer.hover.reset();
    f.run();
    ASSERT_EQ(f.rec.shapes.size(), 1u);
    EXPECT_EQ(f.rec.shapes[0].rect, (tk::Rect{{98.5f, 830.5f}, {111.5f, 843.5f}}));
    EXPECT_EQ(f.rec.shapes[0].fill, (cv::Rgba{3, 6, 8, 11}));
}

}  // namespace

}  // namespace overlays_test
