// The measuring tool's page family in headless frames: the real engine page, this frame's
// pointer and keys from the toolkit, the preview painted and its reading in the tree.

#include "quorvant_ui/tools/measure/page_family.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "built_surfaces.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/page_input.hpp"

namespace family_test {

namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
using namespace quorvant_ui::tools::measure_ui;
using quorvant_ui::app::QuorvantApp;

// A letter page with a 200 × 100-point rectangle stroked in its content.
std::unique_ptr<QuorvantApp> app_with_rectangle() {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    auto app = std::make_unique<QuorvantApp>(std::move(s));
    // The operands are x, y, width and height, so the corners lie at (100, 500), (300, 500), (300,
    // 600) and (100, 600) in user space. The tests click on or near these points, so a change here
    // moves their expected numbers too.
    const std::string content = "1 w 100 500 200 100 re S\n";
    // The stream's /Length is computed from the content, line break included, so the drawing can
    // be edited without correcting the object by hand.
    const std::string bytes = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> "
        "endobj\n4 0 obj << /Length " +
        std::to_string(content.size()) + " >> stream\n" + content +
        "endstream endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const auto r = app->open_bytes_with_focus("r.pdf", data, true);
    // A fatal gtest assertion needs a function that returns void, so a failed open is only
    // recorded here and the app is still returned.
    EXPECT_TRUE(r) << r.error();
    return app;
}

// The page drawn at 100 % (4/3 screen points per page point) from the window's corner.
struct Frames {
    std::unique_ptr<QuorvantApp> app = app_with_rectangle();
    // Zero gives the distance tool, as the first test's edit label shows; a test sets another
    // before running its frames.
    std::uint8_t payload = 0;  // the tool
    bool may_annotate = true;
    bool taken = false;
    std::optional<qt::CursorIcon> cursor;
    // Declared last, so the app and the switches above exist before the harness that calls back
    // into them and outlive it. The callback holds this object's address, so a Frames must stay
    // where it was built.
    qt::Harness h{[this](qt::Ui& ui) { frame(ui); }, {900, 1100}};

    // Builds the routing facts anew from the harness's pointer and the switches above, so a switch
    // changed between runs counts from the next frame. The outcome is overwritten each time: after
    // several frames a test sees the last one's.
    void frame(qt::Ui& ui) {
        cv::DocView& view = app->docs[*app->active];
        cv::PaintCx cx;
        cx.frame.document = app->tab_document(*app->active);
        cx.frame.services = &app->session.services();
        cx.frame.comment_author = "Ann";
        cx.pointer_pos = ui.ctx().input().pointer.pos;
        cv::xform::PageXform xf;
        // 816 / 612 and 1056 / 792 are both 4/3, and the page fits inside the 900 × 1100 window.
        xf.screen = {{0, 0}, {816, 1056}};
        xf.view_size = {612, 792};
        cv::RouteFacts facts;
        facts.tool_kind = cv::tool_kind::kMeasure;
        facts.tool_payload = payload;
        facts.may_annotate = may_annotate;
        // The pointer is tested for presence first, since a frame may have none; such a frame
        // counts as off the page.
        facts.over_page = cx.pointer_pos && xf.screen.contains(*cx.pointer_pos);
        const auto r = cv::route_page_input(facts, cv::standard_families(),
                                            cv::PageCall{&ui, &view, &cx, &xf, nullptr, {}});
        taken = r.flags.input_taken;
        cursor = r.cursor;
    }
    // Where a user-space point of the page is on screen.
    qt::Vec2 screen(Point user) {
        const auto v = quorvant_engine::queries::measurement_to_view(
            app->session.services(), *app->tab_document(*app->active), 0, user);
        EXPECT_TRUE(v);
        // The factor repeats the 4/3 of the rectangle in frame(); change both together or the
        // clicks miss their corners.
        return {static_cast<float>(v->first * 4 / 3), static_cast<float>(v->second * 4 / 3)};
    }
    // Counts the last output's vertices of exactly this red, green and blue. Alpha is not
    // compared, so translucent vertices count as well.
    std::size_t painted(std::array<std::uint8_t, 3> rgb) const {
        std::size_t n = 0;
        for (const auto& v : h.output().primitives.vertices)
            n += v.color.r == rgb[0] && v.color.g == rgb[1] && v.color.b == rgb[2];
        return n;
    }
    MeasureView& measure() { return app->docs[*app->active].measure; }
    // Finds the label by role and id; null means that no reading is shown.
    const qt::AccessNode* reading() const {
        for (const auto& n : h.tree().nodes())
            if (n.role == qt::Role::Label && n.id == qt::Id::root().with("measure-reading")) return &n;
        return nullptr;
    }
};

TEST(MeasureFamily, ClickSnapsHoverPaintsTheReadingAndTheSecondClickQueuesTheEdit) {
    Frames f;
    // At 4/3 this is 15 points in from the page's left and top edges: over the page, but far from
    // the rectangle.
    f.h.move_to({20, 20});
    f.h.run(2);
    EXPECT_EQ(f.cursor, qt::CursorIcon::Crosshair);
    EXPECT_EQ(f.reading(), nullptr);  // nothing before the first click

    const qt::Vec2 a = f.screen({100, 600});
    // Three screen points are 2.25 page points, near enough to be pulled to the corner.
    f.h.click({a.x + 3, a.y});  // snapped to the corner
    f.h.run(2);
    ASSERT_EQ(f.measure().points.size(), 1u) << f.measure().message.value_or("");
    EXPECT_NEAR(f.measure().points[0].first, 100, 1e-3);
    EXPECT_NEAR(f.measure().points[0].second, 600, 1e-3);

    const qt::Vec2 b = f.screen({300, 600});
    // This spot lies on the rectangle's top edge, so the edge itself is nearer than the corner;
    // the reading below holds only if the corner wins.
    f.h.move_to({b.x - 3, b.y});
    f.h.run(2);
    const auto* r = f.reading();
    ASSERT_NE(r, nullptr);
    // 200 points / 72 = 2.777…, shown as 2.78. An unsnapped end would give 197.75 / 72 and read
    // 2.75.
    EXPECT_EQ(r->label, "2.78 in");
    // The line and dots in the tool's blue, the ring in its green.
    EXPECT_GT(f.painted({0, 120, 214}), 0u);
    EXPECT_GT(f.painted({46, 158, 92}), 0u);

    f.h.click({b.x - 3, b.y});
    f.h.run(1);
    ASSERT_TRUE(f.app->docs[*f.app->active].pending_edit);
    EXPECT_EQ(f.app->docs[*f.app->active].pending_edit->label().text, "Measure distance");
    // The vertices have gone into the queued edit, and the sketch is empty for the next
    // measurement.
    EXPECT_TRUE(f.measure().points.empty());
}

TEST(MeasureFamily, KeysFinishAndCancelAndAForbiddingDocumentTakesNothing) {
    Frames f;
    f.payload = Tool::Perimeter;
    // A perimeter does not finish by itself at the second click as a distance does, so all three
    // vertices stay in the sketch.
    for (const Point& p : {Point{100, 500}, Point{300, 500}, Point{300, 600}}) {
        const qt::Vec2 s = f.screen(p);
        f.h.click(s);
        f.h.run(1);
    }
    ASSERT_EQ(f.measure().points.size(), 3u);
    // Backspace takes back one vertex, while Escape below drops the whole sketch.
    f.h.key(qt::Key::Backspace);
    f.h.run(1);
    EXPECT_EQ(f.measure().points.size(), 2u);
    f.h.key(qt::Key::Escape);
    f.h.run(1);
    EXPECT_TRUE(f.measure().points.empty());

    for (const Point& p : {Point{100, 500}, Point{300, 500}}) {
        f.h.click(f.screen(p));
        f.h.run(1);
    }
    // Two vertices are the fewest a perimeter can finish with.
    f.h.key(qt::Key::Enter);
    f.h.run(1);
    ASSERT_TRUE(f.app->docs[*f.app->active].pending_edit);
    EXPECT_EQ(f.app->docs[*f.app->active].pending_edit->label().text, "Measure perimeter");

    // Without the right to add annotations the routing never reaches the tool.
    f.app->docs[*f.app->active].pending_edit.reset();
    f.may_annotate = false;
    // The same spot gave a vertex above, so the empty sketch below comes from the missing right
    // and not from the position.
    f.h.click(f.screen({100, 500}));
    f.h.run(1);
    EXPECT_FALSE(f.taken);
    EXPECT_TRUE(f.measure().points.empty());
}

}  // namespace

}  // namespace family_test
