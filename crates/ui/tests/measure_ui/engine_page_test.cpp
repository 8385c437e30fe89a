/*
 * Drives the measure tools against PDFs opened in a real application, from a pointer click to the
 * edit it produces. A click goes from user space through the page's view mapping to the screen,
 * and page_input turns it into sketch points, a live reading and, once the shape is complete, a
 * pending edit. The tests then check that edit, apply it, or read the saved file back with qpdf.
 * The later tests cover the conversion itself: a page's mapping is looked up once, reused for
 * further points, compared with the engine's own results, and dropped when the document changes.
 */
#include "quorvant_ui/tools/measure/engine_page.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <array>
#include <limits>
#include <span>
#include <memory>
#include <string>
#include <variant>

#include "built_surfaces.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_measure/service.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace engine_page_test {

namespace {

using namespace quorvant_ui::tools::measure_ui;
using quorvant_ui::app::QuorvantApp;

// A letter page with a 200 × 100-point rectangle stroked in its content.
std::string rectangle_pdf() {
    // The rectangle has its lower left corner at (100, 500), so its corners are (100, 500), (300,
    // 500), (300, 600) and (100, 600), which the snapping tests click near. The stream length is
    // taken from this string, so the drawing can be edited without counting bytes.
    const std::string content = "1 w 100 500 200 100 re S\n";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >> "
        "endobj\n4 0 obj << /Length " +
        std::to_string(content.size()) + " >> stream\n" + content +
        "endstream endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

std::unique_ptr<QuorvantApp> app_with_rectangle() {
    quorvant_ui::app::FrameServices s;
    ui_test::with_built_surfaces(s);
    auto app = std::make_unique<QuorvantApp>(std::move(s));
    const std::string bytes = rectangle_pdf();
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    const auto r = app->open_bytes_with_focus("r.pdf", data, true);
    // A failed open is reported here, but the application is still returned; the callers go on to
    // use its active tab.
    EXPECT_TRUE(r) << r.error();
    return app;
}

// Drives the real engine: the page's drawing, its view mapping and the measurement library.
struct RealTab {
    std::unique_ptr<QuorvantApp> app = app_with_rectangle();
    // The page is shown at two screen pixels to the point, unturned and with its corner at the
    // screen's origin. A click offset of 3 pixels is therefore 1.5 points on the page.
    PagePlacement placement{0, 0, 612 * 2, 792 * 2, 0, 612, 792};
    MeasureView view;
    // Together with the view this carries the state from one click to the next. It stays null
    // until a click completes a measurement.
    std::shared_ptr<const quorvant_engine::edit::Edit> pending_edit;

    // Takes a point in user space and clicks where it appears on screen, moved sideways by dx
    // pixels. The offset is added after the conversion, so it stays a screen distance whatever the
    // page's units.
    PageOutput click(Tool tool, Point user, double dx = 0) {
        // Built anew for each click from the tab's current document, so a click made after an
        // applied edit, such as a new scale, works on the changed page.
        const EnginePage page(app->session.services(), *app->tab_document(*app->active), true);
        const auto shown = page.to_view(0, user);
        EXPECT_TRUE(shown);
        FrameInput in;
        const Point s = placement.to_screen(*shown);
        in.pointer = Point{s.first + dx, s.second};
        in.clicked = true;
        return page_input(PageCall{view, pending_edit, page, 0, placement, in, tool,
                                   "Ann", quorvant_ui::persist::units::Unit::Inches});
    }
    // Null when no edit is pending or when it is of another kind. The pointer leads into the
    // pending edit, so it must not be used after a click that replaces that edit.
    const quorvant_measure::NewMeasurement* pending() {
        if (!pending_edit) return nullptr;
        const auto* add =
            std::get_if<quorvant_engine::edit::AddMeasurement>(&pending_edit->value);
        return add ? &add->measurement : nullptr;
    }
};

TEST(EnginePage, RealAreaSnapsToTheDrawnCornersAndSaves) {
    RealTab t;
    const Point corners[] = {{100, 500}, {300, 500}, {300, 600}, {100, 600}};
    // Each click lands 1.5 points to the right of its corner. The points below can only match the
    // corners to a thousandth if snapping pulled them back.
    for (const Point& c : corners) t.click(Tool::Area, c, 3);
    auto& view = t.view;
    ASSERT_EQ(view.points.size(), 4u) << view.message.value_or("");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(view.points[i].first, corners[i].first, 1e-3);
        EXPECT_NEAR(view.points[i].second, corners[i].second, 1e-3);
    }
    ASSERT_TRUE(view.reading);
    // 200 by 100 points is 20000 square points; divided by 72 * 72 = 5184 that is 3.858, shown as
    // 3.86.
    EXPECT_EQ(view.reading->text, "3.86 in^2");

    // A click close to the first corner ends the shape instead of adding a fifth point, so the
    // measurement still has four.
    t.click(Tool::Area, corners[0], 2);  // closes
    const auto* m = t.pending();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->points.size(), 4u);
    EXPECT_EQ(m->scale.area_unit, "in^2");
    // The pending edit is shared and const, so a copy is made for apply_edit to take over.
    auto edit = *t.pending_edit;
    EXPECT_EQ(edit.label().text, "Measure area");
    ASSERT_TRUE(t.app->apply_edit(std::move(edit)));
    // The document is looked up after the edit, and the newest undo entry must carry the same
    // label that the edit gave for itself.
    const auto* doc = t.app->tab_document(*t.app->active);
    ASSERT_TRUE(doc && doc->editor);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Measure area");
}

TEST(EnginePage, RealDistanceAndCalibration) {
    RealTab t;
    t.click(Tool::Distance, {100, 600}, 3);
    auto& view = t.view;
    ASSERT_EQ(view.points.size(), 1u);
    // The two clicks are moved inwards from the corners by 1.5 points each. Unsnapped they would
    // lie 197 points apart and read 2.74 in; snapped they are 200 points apart, and 200 / 72 gives
    // 2.78 in.
    t.click(Tool::Distance, {300, 600}, -3);
    const auto* m = t.pending();
    ASSERT_NE(m, nullptr);
    const auto r = quorvant_measure::reading(m->kind, m->points, m->scale);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, "2.78 in");

    // Two endpoints 144 points apart, paper unit "in".
    t.click(Tool::Calibrate, {100, 500}, 3);
    // The second click lies on the rectangle's lower edge with no offset. 144 points at 72 to the
    // inch are 2 inches; had the first click not snapped, the distance would be 142.5 / 72, about
    // 1.98.
    t.click(Tool::Calibrate, {244, 500});
    EXPECT_NEAR(view.page_distance, 2.0, 1e-9);
}

// The saved bytes as qpdf reads them: the one /Polygon annotation's dictionary.
nlohmann::json saved_polygon(QuorvantApp& app, const quorvant_testkit::TempDir& dir) {
    const auto bytes = app.session.save_bytes(app.docs[*app.active].doc);
    EXPECT_TRUE(bytes);
    if (!bytes) return {};
    const std::string path = dir.file("saved.pdf");
    quorvant_testkit::write_file(path, std::string((*bytes)->begin(), (*bytes)->end()));
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // With exceptions turned off, malformed output comes back as a discarded value, which the next
    // line catches.
    const auto json = nlohmann::json::parse(r.out, nullptr, false);
    if (json.is_discarded() || !json.contains("qpdf")) return {};
    nlohmann::json found;
    // The "qpdf" entry is a list whose header section holds plain values beside the section of
    // objects. The contains test is false for plain values, and streams carry no "value" key, so
    // only ordinary objects go on.
    for (const auto& section : json["qpdf"]) {
        if (!section.is_object()) continue;
        for (const auto& [key, obj] : section.items()) {
            if (!obj.contains("value") || !obj["value"].is_object()) continue;
            const auto& v = obj["value"];
            if (v.value("/Subtype", "") == "/Polygon") {
                // A second polygon fails the test but does not stop the scan, and the later one is
                // then returned.
                EXPECT_TRUE(found.is_null()) << "a second /Polygon: " << key;
                found = v;
            }
        }
    }
    return found;
}

TEST(EnginePage, SavedAreaIsAPolygonDimensionWithTheCornersAndTheAreaUnit) {
    // The check relies on an outside program, so it is skipped where that is not installed; the
    // tests above still cover the edit itself.
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    RealTab t;
    const Point corners[] = {{100, 500}, {300, 500}, {300, 600}, {100, 600}};
    // The same four offset clicks and the closing one as in the snapping test, this time followed
    // through to the saved file.
    for (const Point& c : corners) t.click(Tool::Area, c, 3);
    t.click(Tool::Area, corners[0], 2);
    ASSERT_TRUE(t.pending_edit);
    ASSERT_TRUE(t.app->apply_edit(*t.pending_edit));

    quorvant_testkit::TempDir dir;
    const nlohmann::json poly = saved_polygon(*t.app, dir);
    ASSERT_FALSE(poly.is_null()) << "no /Polygon in the saved file";
    EXPECT_EQ(poly.value("/IT", ""), "/PolygonDimension");
    ASSERT_TRUE(poly.contains("/Vertices"));
    const auto& v = poly["/Vertices"];
    // The vertices are one flat list of x and y in turn, so four corners make eight numbers.
    // Corner 2, at (300, 600), is found at places 4 and 5.
    ASSERT_EQ(v.size(), 8u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[2 * i].get<double>(), corners[i].first, 1e-3);
        EXPECT_NEAR(v[2 * i + 1].get<double>(), corners[i].second, 1e-3);
    }
    // The measure dictionary carries the area unit the reading was made in.
    ASSERT_TRUE(poly.contains("/Measure"));
    // The dictionary is searched as text, so the check does not depend on which nested entry holds
    // the unit.
    const std::string measure = poly["/Measure"].dump();
    EXPECT_NE(measure.find("in^2"), std::string::npos) << measure;
    EXPECT_NE(poly.dump().find("3.86"), std::string::npos) << poly.dump();
}

TEST(EnginePage, DistanceReadsInMetresAfterAOneToFiftyScale) {
    RealTab t;
    const auto* doc = t.app->tab_document(*t.app->active);
    ASSERT_NE(doc, nullptr);
    const auto& services = t.app->session.services();
    // One paper millimetre against fifty real ones, written in metres, over the whole page.
    const auto p0 = quorvant_engine::queries::measurement_to_user(services, *doc, 0, {0, 0});
    const auto p1 = quorvant_engine::queries::measurement_to_user(services, *doc, 0, {1, 0});
    ASSERT_TRUE(p0 && p1);
    // The ratio is 1 to 0.05: one millimetre on paper stands for 0.05 metres, which is 50
    // millimetres.
    auto scale = quorvant_measure::Scale::from_ratio(*p0, *p1, quorvant_measure::PageUnit::Mm,
                                                     "m", 1, 0.05, 2);
    ASSERT_TRUE(scale);
    // The scale has to be applied before the clicks, since a measurement takes the scale of the
    // document as it is when clicked. Its region is the full page, so both ends of the line lie
    // inside it.
    ASSERT_TRUE(t.app->apply_edit(quorvant_engine::edit::Edit{
        quorvant_engine::edit::SetMeasurementScale{"Drawing scale", *scale, 0, {0, 0, 612, 792}}}));

    t.click(Tool::Distance, {100, 600}, 3);
    t.click(Tool::Distance, {300, 600}, -3);
    const auto* m = t.pending();
    ASSERT_NE(m, nullptr) << t.view.message.value_or("");
    // The click helper still passes inches as its unit, so metres here show that the page's own
    // scale takes precedence.
    EXPECT_EQ(m->scale.unit, "m");
    const auto r = quorvant_measure::reading(m->kind, m->points, m->scale);
    ASSERT_TRUE(r);
    // 200 points are 70.56 paper millimetres, 3.53 real metres.
    EXPECT_EQ(r->text, "3.53 m");
}

TEST(EnginePage, ALevelDistanceOnATurnedPageReadsAlongThePageAsShown) {
    // 250 points level on screen, left to right, on pages turned each way: the live reading
    // shows X 3.47 in, Y 0 and an angle of 0 degrees.
    for (const int rotation : {0, 90, 180, 270}) {
        SCOPED_TRACE(rotation);
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        QuorvantApp app(std::move(s));
        const std::string bytes = quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " +
            std::to_string(rotation) +
            " >> endobj\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
            "{{startxref}}\n%%EOF\n");
        auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        ASSERT_TRUE(app.open_bytes_with_focus("turned.pdf", data, true));
        // A quarter turn swaps width and height: at 90 and 270 degrees the 612 by 792 page is
        // shown as 792 by 612, and the placement has to follow.
        const bool across = rotation % 180 != 0;
        // One screen pixel to the point, so the 250 pixels between the two frames below are 250
        // points on the page.
        const PagePlacement placement{0, 0, across ? 792.0 : 612.0, across ? 612.0 : 792.0, 0,
                                      across ? 792.0 : 612.0, across ? 612.0 : 792.0};
        MeasureView view;
        std::shared_ptr<const quorvant_engine::edit::Edit> pending_edit;
        // One source can serve both frames because the document does not change between them.
        const EnginePage page(app.session.services(), *app.tab_document(*app.active), true);
        // Runs one frame of the distance tool. The view is captured by reference, so the point set
        // by the first frame is still there in the second.
        const auto frame = [&](Point screen, bool click) {
            FrameInput in;
            in.pointer = screen;
            in.clicked = click;
            (void)page_input(PageCall{view, pending_edit, page, 0, placement, in, Tool::Distance,
                                      "Ann", quorvant_ui::persist::units::Unit::Inches});
        };
        frame({100, 300}, true);
        // The pointer only moves here. The reading is the live one towards the pointer, with no
        // second point placed.
        frame({350, 300}, false);
        ASSERT_TRUE(view.reading) << view.message.value_or("");
        EXPECT_EQ(view.reading->text, "3.47 in");
        // The components are in inches: 250 / 72 is about 3.4722, which the text above rounds to
        // 3.47. Both follow the page as shown, so they stay the same at each turn.
        EXPECT_NEAR(view.reading->delta.first, 250.0 / 72, 1e-9);
        EXPECT_NEAR(view.reading->delta.second, 0, 1e-9);
        EXPECT_NEAR(view.reading->angle, 0, 1e-9);
    }
}

// The page's mapping kept for a frame gives what the engine gives, on turned and shifted pages,
// and bad points still get the engine's error.
TEST(EnginePage, KeptMappingAgreesWithTheEngine) {
    // Each entry adds something the mapping must account for: a box that does not start at the
    // origin, a crop box smaller than the media box, a quarter or half turn, and a user unit other
    // than one.
    for (const char* page : {"/MediaBox [0 0 612 792]", "/MediaBox [10 20 622 812] /Rotate 90",
                             "/MediaBox [-50 0 250 400] /CropBox [0 10 200 300] /Rotate 270",
                             "/MediaBox [0 0 400 300] /Rotate 180 /UserUnit 2"}) {
        SCOPED_TRACE(page);
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        QuorvantApp app(std::move(s));
        const std::string bytes = quorvant_testkit::build_pdf(
            std::string("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
                        "3 0 obj << /Type /Page /Parent 2 0 R ") +
            page +
            " >> endobj\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n"
            "{{startxref}}\n%%EOF\n");
        auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        ASSERT_TRUE(app.open_bytes_with_focus("t.pdf", data, true));
        const auto& services = app.session.services();
        const auto& doc = *app.tab_document(*app.active);
        // One source serves all the points of a page, so the conversions after the first come from
        // the mapping it has kept.
        const EnginePage kept(services, doc, true);
        // The last point lies outside these pages. A conversion is plain arithmetic on the mapping
        // and is not limited to the page's area.
        for (const Point& p : {Point{0, 0}, Point{17.5, 230.25}, Point{300, 5}, Point{-40, 900}}) {
            const auto engine = quorvant_engine::queries::measurement_to_user(services, doc, 0, p);
            const auto ours = kept.to_user(0, p);
            ASSERT_TRUE(engine && ours);
            EXPECT_NEAR(ours->first, engine->first, 1e-9);
            EXPECT_NEAR(ours->second, engine->second, 1e-9);
            // The same numbers are now taken as a user point. This checks the opposite direction
            // on its own, not a round trip, in which two errors could cancel out.
            const auto back = quorvant_engine::queries::measurement_to_view(services, doc, 0, p);
            const auto ours_back = kept.to_view(0, p);
            ASSERT_TRUE(back && ours_back);
            EXPECT_NEAR(ours_back->first, back->first, 1e-9);
            EXPECT_NEAR(ours_back->second, back->second, 1e-9);
        }
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // By now the mapping of page 0 is kept, so plain arithmetic would give some result for
        // these. Not-a-number and a huge finite value must still be refused, and so must page 1,
        // since the only page has index 0.
        EXPECT_FALSE(kept.to_user(0, {nan, 1}));
        EXPECT_FALSE(kept.to_view(0, {1, 1e300}));
        EXPECT_FALSE(kept.to_user(1, {1, 1}));  // no such page
    }
}

// The measuring library, counting how often the page is looked up for a conversion.
class CountingMeasure final : public quorvant_measure::Service {
    using Doc = quorvant_measure::Doc;

public:
    // Shares ownership of the real service, so it stays alive as long as this wrapper does.
    explicit CountingMeasure(std::shared_ptr<quorvant_measure::Service> real)
        : real_(std::move(real)) {}
    // The test sets this back to 0 before each page.
    int lookups = 0;

    // Forwarded without counting, as are the two scale calls below: only conversions between view
    // and user space add to the count.
    quorvant_measure::Result<void> add(Doc& d, const quorvant_measure::NewMeasurement& m,
                                       const quorvant_annot::Meta& meta) override {
        return real_->add(d, m, meta);
    }
    quorvant_measure::Result<void> set_scale(Doc& d, std::uint64_t page,
                                             const std::array<double, 4>& vp,
                                             const std::string& name,
                                             const quorvant_measure::Scale& scale) override {
        return real_->set_scale(d, page, vp, name, scale);
    }
    quorvant_measure::Result<quorvant_measure::Scale> scale_at_or(const Doc& d, std::uint64_t page,
                                                                  Point p, const std::string& unit,
                                                                  double factor) override {
        return real_->scale_at_or(d, page, p, unit, factor);
    }
    quorvant_measure::Result<Point> view_to_user(const Doc& d, std::uint64_t page,
                                                 Point p) override {
        ++lookups;
        return real_->view_to_user(d, page, p);
    }
    quorvant_measure::Result<Point> user_to_view(const Doc& d, std::uint64_t page,
                                                 Point p) override {
        ++lookups;
        return real_->user_to_view(d, page, p);
    }
    // Counts once however many points are passed, so a caller that converts several points in a
    // single call pays for one look-up.
    quorvant_measure::Result<std::vector<Point>> view_to_user_points(
        const Doc& d, std::uint64_t page, std::span<const Point> points) override {
        ++lookups;
        return real_->view_to_user_points(d, page, points);
    }

private:
    std::shared_ptr<quorvant_measure::Service> real_;
};

// A frame's first conversion on a page of a long document finds the page in the page tree once
// (each look-up walks the tree from its front), and what it converts equals the engine's own
// conversion of each point, on every page of a tree whose pages inherit their box and turn.
TEST(EnginePage, APagesFirstConversionLooksThePageUpOnce) {
    quorvant_ui::app::FrameServices fs;
    ui_test::with_built_surfaces(fs);
    QuorvantApp app(std::move(fs));
    // The four pages differ in what they inherit. The first takes both box and turn from above,
    // the second replaces the turn with its own, the third adds a user unit and a turn to an
    // inherited crop box, and the fourth has the crop box alone.
    const std::string bytes = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 4 /MediaBox [0 0 500 800] >> endobj\n"
        "3 0 obj << /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 /Rotate 90 >> endobj\n"
        "4 0 obj << /Type /Pages /Parent 2 0 R /Kids [7 0 R 8 0 R] /Count 2 "
        "/CropBox [10 20 400 700] >> endobj\n"
        "5 0 obj << /Type /Page /Parent 3 0 R >> endobj\n"
        "6 0 obj << /Type /Page /Parent 3 0 R /Rotate 180 >> endobj\n"
        "7 0 obj << /Type /Page /Parent 4 0 R /UserUnit 2 /Rotate 270 >> endobj\n"
        "8 0 obj << /Type /Page /Parent 4 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    ASSERT_TRUE(app.open_bytes_with_focus("tree.pdf", data, true));
    const auto& doc = *app.tab_document(*app.active);
    // A copy, so replacing its measuring service below leaves the application's own set as it was.
    // The engine conversions used for comparison go through that set and do not add to the count.
    quorvant_engine::Services services = app.session.services();
    // The wrapper has to take the real service before the next line overwrites it.
    auto counting = std::make_shared<CountingMeasure>(services.measure);
    services.measure = counting;
    for (std::uint64_t page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        counting->lookups = 0;
        // A new source for each page and no mappings passed in, so nothing found for an earlier
        // page can hide a look-up.
        const EnginePage source(services, doc, true);
        std::vector<Point> ours;
        for (const Point& p : {Point{0, 0}, Point{17.5, 230.25}, Point{300, 5}}) {
            const auto u = source.to_user(page, p);
            ASSERT_TRUE(u);
            ours.push_back(*u);
            // Going back from the user point must use the mapping already found, although it runs
            // in the other direction.
            ASSERT_TRUE(source.to_view(page, *u));
        }
        // Three points converted each way are six conversions, yet the page may be looked up only
        // once.
        EXPECT_EQ(counting->lookups, 1);
        std::size_t i = 0;
        // The same points in the same order as above, so the running index pairs each with its
        // stored result.
        for (const Point& p : {Point{0, 0}, Point{17.5, 230.25}, Point{300, 5}}) {
            const auto engine = quorvant_engine::queries::measurement_to_user(
                app.session.services(), doc, page, p);
            ASSERT_TRUE(engine);
            EXPECT_NEAR(ours[i].first, engine->first, 1e-9);
            EXPECT_NEAR(ours[i].second, engine->second, 1e-9);
            ++i;
        }
    }
}

TEST(EnginePage, KeptMappingsHoldUntilTheDocumentChanges) {
    RealTab t;
    // Declared outside the page sources, which hold only a pointer to it, so the mappings outlast
    // the frame that found them.
    PageMappings mappings;
    const auto* doc = t.app->tab_document(*t.app->active);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(mappings.find(*doc, 0), nullptr);
    // The first source ends with this block. What can be found afterwards therefore lives in the
    // mappings and not in the source.
    const Point user = [&] {
        const EnginePage page(t.app->session.services(), *doc, true, &mappings);
        const auto u = page.to_user(0, {100, 200});
        EXPECT_TRUE(u);
        return u.value_or(Point{});
    }();
    ASSERT_NE(mappings.find(*doc, 0), nullptr);
    // Only the page that was converted has an entry, not its neighbour.
    EXPECT_EQ(mappings.find(*doc, 1), nullptr);
    // A later frame converts from the kept mapping to the same point.
    const EnginePage again(t.app->session.services(), *doc, true, &mappings);
    const auto u = again.to_user(0, {100, 200});
    ASSERT_TRUE(u);
    // Compared for exact equality, with no tolerance: the same mapping applied to the same point
    // leaves no room for rounding differences.
    EXPECT_EQ(*u, user);

    // Any applied edit ends the entry.
    t.click(Tool::Distance, {100, 600});
    t.click(Tool::Distance, {300, 600});
    ASSERT_TRUE(t.pending_edit);
    ASSERT_TRUE(t.app->apply_edit(*t.pending_edit));
    // Nothing here clears the mappings by hand. The look-up itself must notice that the tab's
    // document is no longer the one the entry was made for.
    EXPECT_EQ(mappings.find(*t.app->tab_document(*t.app->active), 0), nullptr);
}

}  // namespace

}  // namespace engine_page_test
