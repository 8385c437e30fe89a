// The measuring tool in the real program's window under Xvfb, driven with xdotool: started from
// the command line's quick tool option, a first click on a corpus page and a hover near a drawn
// endpoint show the blue line, the green snap ring and the reading; the second click leaves a
// distance measurement that the next render of the page shows.

#include "quorvant_engine/page_queries.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace measure_window_test {

namespace {

using quorvant_test::Driver;
namespace qt = quorvant_toolkit;

// How many pixels in a square of half-size `r` around `c` are close to `rgb`.
int pixels_like(const qt::Screenshot& img, qt::Vec2 c, int r, std::array<int, 3> rgb) {
    // Counts over a square of (2r + 1) by (2r + 1) pixels: 49 for r = 3 and 289 for r = 8. The
    // thresholds in the tests are to be read against those totals.
    int n = 0;
    for (int y = static_cast<int>(c.y) - r; y <= static_cast<int>(c.y) + r; ++y) {
        for (int x = static_cast<int>(c.x) - r; x <= static_cast<int>(c.x) + r; ++x) {
            // A square that reaches over the edge of the image is clipped, so a point near the
            // border gives a lower count and no read outside the buffer.
            if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
            // Rows follow each other without padding, four bytes to a pixel. The cast comes first
            // so that the product is computed in std::size_t.
            const std::uint8_t* p = img.rgba->data() + (static_cast<std::size_t>(y) * img.width + x) * 4;
            // The three channel differences are added up, which lets antialiased edges count.
            // Against {0, 120, 214}, a pixel of (30, 140, 230) differs by 30 + 20 + 16 = 66 and is
            // counted; white differs by 255 + 135 + 41 = 431 and is not.
            if (std::abs(p[0] - rgb[0]) + std::abs(p[1] - rgb[1]) + std::abs(p[2] - rgb[2]) < 90) ++n;
        }
    }
    return n;
}

// Rounds to the nearest pixel, so a target is missed by at most half a pixel on each axis; the
// snap and length checks depend on that small error.
void move(Driver& d, qt::Vec2 p) {
    d.xdotool({"mousemove", "--window", d.window(), std::to_string(static_cast<int>(std::lround(p.x))),
               std::to_string(static_cast<int>(std::lround(p.y)))});
}

}  // namespace

TEST(MeasureWindow, DistanceFromTheToolOptionSnapsReadsAndLeavesAMeasurement) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/160F-2019.pdf").string();

    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"quick", "measure-distance"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "measure");
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        using namespace std::chrono_literals;
        // The test of app.active must come first, since the index dereferences it.
        ASSERT_TRUE(d.wait_main([](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s))
            << "the document never showed";
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "page 1 never showed";

        // A drawn endpoint of page 1 well inside the window, and a start point left of it.
        std::optional<qt::Vec2> start, end;
        // Gathers what the search saw, purely for the failure message; the length check further
        // down stops it growing on a page with many endpoints.
        std::string seen;
        bool measuring = false;
        ASSERT_TRUE(d.on_main([&](auto& app) {
            measuring = app.tool.kind == quorvant_ui::state::ActiveTool::Kind::Measure &&
                        app.tool.payload == 0;
            const auto* doc = app.tab_document(*app.active);
            if (!doc) return;
            const auto& services = app.session.services();
            // Endpoints come in the page's measuring coordinates. They are turned into view
            // coordinates for the range test, and from there into window coordinates for the
            // pointer.
            const auto geometry = quorvant_engine::queries::measurement_paths(services, *doc, 0);
            if (!geometry) return;
            seen = std::to_string(geometry->endpoints.size()) + " endpoints";
            for (const auto& e : geometry->endpoints) {
                const auto v = quorvant_engine::queries::measurement_to_view(services, *doc, 0, e);
                if (v && seen.size() < 400)
                    seen += " (" + std::to_string(v->first) + "," + std::to_string(v->second) + ")";
                // Leaves room for the start point, which is 150 to the left and 40 further along
                // y: with x at least 200 it stays at 50 or more, and y ends between 100 and 440.
                if (!v || v->first < 200 || v->second < 60 || v->second > 400) continue;
                const auto a = quorvant_test::page_to_window(app, 0, v->first - 150, v->second + 40);
                const auto b = quorvant_test::page_to_window(app, 0, v->first, v->second);
                // Both ends must map into the window; otherwise the search goes on. The first
                // endpoint that fits is taken and the lambda returns at once.
                if (a && b) {
                    start = a;
                    end = b;
                    return;
                }
            }
        }));
        EXPECT_TRUE(measuring) << "the quick tool option did not choose the distance tool";
        // Stops here because everything below dereferences both points.
        ASSERT_TRUE(start && end) << "no drawn endpoint on page 1: " << seen;

        move(d, *start);
        d.settle(2);
        d.xdotool({"click", "1"});
        d.settle(3);
        // Three screen points off the endpoint: the ring shows where the vertex would land.
        move(d, {end->x + 3, end->y + 2});
        // The space before "in" keeps out labels that merely end in those letters, such as
        // "Margin". Waiting for the reading also shows that the first click was taken before any
        // pixels are counted.
        const auto reading = d.wait_label(
            qt::Role::Label, [](const std::string& l) { return l.ends_with(" in"); }, 30s);
        ASSERT_TRUE(reading) << d.labels_seen();
        d.settle(4);
        const auto hover = d.screenshot(shots + "/hover.png");
        ASSERT_TRUE(hover);
        const qt::Vec2 middle{(start->x + end->x) / 2, (start->y + end->y) / 2};
        // The midpoint is taken towards the snapped endpoint, not towards the pointer, which is
        // about 3.6 pixels off; the 7 by 7 square absorbs the slight difference. At least 3 of its
        // 49 pixels must be blue.
        EXPECT_GT(pixels_like(*hover, middle, 3, {0, 120, 214}), 2) << "no blue line";
        // The ring of radius 6 around the snapped point, not its centre.
        EXPECT_GT(pixels_like(*hover, *end, 8, {46, 158, 92}), 8) << "no green snap ring";

        // The pointer has not moved since the hover, so this click falls beside the endpoint as
        // well and relies on the snap.
        d.xdotool({"click", "1"});
        // The measurement is recognised by the label of the newest undo step, so an earlier edit
        // of another kind cannot satisfy the wait.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc && doc->editor && !doc->editor->undo.empty() &&
                       doc->editor->undo.back().label.text == "Measure distance";
            },
            60s))
            << "the second click made no measurement";
        // Away from the page, the sketch and ring are gone: the line left is the annotation's.
        move(d, {5, 5});
        bool drawn = false;
        // The page's render can arrive many frames after the edit, so the picture is taken again,
        // up to 100 times, until the line shows. Each round writes the same file, which leaves the
        // last picture for inspection.
        for (int i = 0; i < 100 && !drawn; ++i) {
            d.settle(3);
            const auto after = d.screenshot(shots + "/measured.png");
            drawn = after && pixels_like(*after, middle, 3, {0, 120, 214}) > 2;
        }
        EXPECT_TRUE(drawn) << "the measurement is not in the page's render";
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// The same tool driven through quorvant-cli: two clicks on page 1 leave a measurement, which
// the state report tells (the document has changed), with no screenshot or sleep.
TEST(MeasureWindow, DistanceThroughTheControlChannel) {
    using namespace std::chrono_literals;
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    using nlohmann::json;
    const std::string file = (quorvant_testkit::corpus_dir() / "pdfjs/160F-2019.pdf").string();
    quorvant_test::ControlledProgram p(x.display(), {file, "--quick", "measure-distance"});
    ASSERT_TRUE(p.ready()) << p.log();
    // The order of the conditions matters: "active" must be an object and the page list must hold
    // an entry before either is indexed. Pages count from 1 in this report, unlike the 0 passed to
    // the page queries above.
    const json s = p.wait_state([](const json& st) {
        const json& a = st["active"];
        return a.is_object() && !a["pages_on_screen"].empty() && a["pages_on_screen"][0]["page"] == 1 &&
               st["quick_tool"] == "measure-distance";
    }, 120s);
    ASSERT_FALSE(s.is_null()) << p.log() << p.state().dump();
    // The baseline for the later wait: a document that was already dirty would make the second
    // click look successful without a measurement.
    EXPECT_EQ(s["documents"][0]["dirty"], false);
    // The four numbers are left, top, right and bottom, as the width taken from r[2] - r[0] below
    // shows.
    const auto r = s["active"]["pages_on_screen"][0]["rect"].get<std::array<double, 4>>();
    // Two points well inside what shows of page 1.
    const double y = std::max(r[1], 0.0) + 150;
    // For a page from 100 to 700 the clicks land at 280 and 460, clear of both side edges.
    const double x0 = r[0] + (r[2] - r[0]) * 0.3, x1 = r[0] + (r[2] - r[0]) * 0.6;
    auto run = [&](const std::string& command, const std::vector<std::string>& args) {
        const auto out = p.run(command, args);
        EXPECT_EQ(out.status, 0) << command << ": " << out.err;
    };
    run("click", {std::to_string(x0), std::to_string(y)});
    run("move", {std::to_string((x0 + x1) / 2), std::to_string(y)});
    run("move", {std::to_string(x1), std::to_string(y)});
    run("click", {std::to_string(x1), std::to_string(y)});
    // A timeout comes back as a null state, so "not null" means the change was seen.
    EXPECT_FALSE(p.wait_state([](const json& st) { return st["documents"][0]["dirty"] == true; }, 60s)
                     .is_null())
        << "the second click made no measurement";
    // The tool stays chosen after a finished measurement, ready for the next one.
    EXPECT_EQ(p.state()["quick_tool"], "measure-distance");
}

namespace {

// Reads a number and the word after it, at most three letters so that it fits the four-byte buffer
// with its terminator. "8.81 m" and "8.83 m" pass; "8.82 mm" fails on the unit, and text that does
// not start with a number fails the count of 2.
bool metres_near_8_82(const std::string& text) {
    double v = 0;
    char unit[4] = {};
    return std::sscanf(text.c_str(), "%lf %3s", &v, unit) == 2 && std::string(unit) == "m" &&
           std::fabs(v - 8.82) <= 0.015;
}

// The pause between move and click lets the window handle the new pointer position first, so the
// click meets the widget or point under it.
void click_at(Driver& d, qt::Vec2 p) {
    move(d, p);
    d.settle(2);
    d.xdotool({"click", "1"});
    d.settle(2);
}

} // namespace

// A scale typed into the panel, taken with Enter and applied, then a 250-point distance: the
// live reading and the saved measurement give the scaled length, and the page's viewport says
// the typed scale.
TEST(MeasureWindow, ATypedScaleIsAppliedToTheReadingAndTheSavedFile) {
    using namespace std::chrono_literals;
    using nlohmann::json;
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("plan.pdf");
    // The page is 612 by 792 points and has no content, so there is no drawn line for the clicks
    // to snap to and the length depends on the two chosen points alone. The builder fills in the
    // placeholders for the cross-reference table, its size and its offset.
    quorvant_testkit::write_file(
        file,
        quorvant_testkit::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n"));
    quorvant::Launch launch;
    launch.files = {file};
    launch.view_options = {{"quick", "measure-distance"}};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "measure");
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            ASSERT_TRUE(d.wait_main(
                [](auto& app) { return app.active && app.docs[*app.active].laid_out; }, 120s));
            d.on_main([](auto& app) {
                app.left_panel = quorvant_ui::state::LeftPanel::of_tool("measure");
                app.left_panel_open = true;
            });
            const auto field = d.wait_label(
                qt::Role::TextField, [](const std::string& l) { return l == "Scale"; }, 60s);
            ASSERT_TRUE(field) << d.labels_seen();
            click_at(d, field->bounds.center());
            // Selects what the field already holds, so that the typed scale replaces it.
            d.xdotool({"key", "ctrl+a"});
            d.xdotool({"type", "--delay", "30", "1:100"});
            d.xdotool({"key", "Return"});
            d.settle(4);
            const auto apply = d.wait_label(
                qt::Role::Button, [](const std::string& l) { return l == "Apply scale"; }, 10s);
            ASSERT_TRUE(apply);
            click_at(d, apply->bounds.center());
            // Measuring must wait until the scale is in the document; a first click made earlier
            // could still be read with the old scale.
            ASSERT_TRUE(d.wait_main(
                [](auto& app) {
                    const auto* doc = app.tab_document(*app.active);
                    return doc && doc->editor && !doc->editor->undo.empty() &&
                           doc->editor->undo.back().label.text == "Set measurement scale";
                },
                60s))
                << "the typed scale was not applied";
            d.screenshot(shots + "/scale-applied.png");

            std::optional<qt::Vec2> a, b, hover;
            // Both points have y = 300, so the line is level and its length is simply 350 - 100 =
            // 250 points.
            d.on_main([&](auto& app) {
                a = quorvant_test::page_to_window(app, 0, 100, 300);
                b = quorvant_test::page_to_window(app, 0, 350, 300);
                hover = quorvant_test::page_to_window(app, 0, 350, 300);
            });
            ASSERT_TRUE(a && b);
            click_at(d, *a);
            move(d, *hover);
            // 250 points are 88.19 paper millimetres, 8.82 real metres at 1:100 (the clicks land on
            // whole pixels: a hundredth either way).
            const auto reading = d.wait_label(qt::Role::Label, metres_near_8_82, 30s);
            EXPECT_TRUE(reading) << d.labels_seen();
            d.screenshot(shots + "/scaled-reading.png");
            d.xdotool({"click", "1"});
            // The newest undo step was "Set measurement scale" until now, so the changed label
            // shows that the second click added its own step.
            ASSERT_TRUE(d.wait_main(
                [](auto& app) {
                    const auto* doc = app.tab_document(*app.active);
                    return doc && doc->editor && !doc->editor->undo.empty() &&
                           doc->editor->undo.back().label.text == "Measure distance";
                },
                60s));
            d.xdotool({"key", "ctrl+s"});
            // The save finishes some time after the key press. Leaving before the unsaved state
            // clears could hand qpdf the old file.
            ASSERT_TRUE(
                d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 90s));
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    const auto q = quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    ASSERT_EQ(q.exit_code, 0) << q.err;
    // In qpdf's version 2 JSON the second element of the "qpdf" array maps names such as "obj:3 0
    // R" to the objects.
    const json objects = json::parse(q.out)["qpdf"][1];
    // A dictionary entry can be stored in place or as a reference such as "7 0 R". This follows
    // one reference and returns anything else as it is, so the checks hold for either way of
    // writing.
    const auto resolve = [&](const json& v) -> json {
        if (v.is_string() && v.get<std::string>().ends_with(" R"))
            return objects["obj:" + v.get<std::string>()]["value"];
        return v;
    };
    std::optional<json> line, page;
    for (const auto& [key, v] : objects.items()) {
        // Stream objects carry "stream" in place of "value"; they become null here and are
        // skipped.
        const json value = v.contains("value") ? v["value"] : json();
        if (!value.is_object()) continue;
        if (value.value("/Subtype", "") == "/Line") line = value;
        if (value.value("/Type", "") == "/Page") page = value;
    }
    ASSERT_TRUE(line && page);
    const std::string contents = line->value("/Contents", "");
    // qpdf marks text strings with "u:", which has to come off before the number can be read.
    EXPECT_TRUE(contents.starts_with("u:") && metres_near_8_82(contents.substr(2))) << contents;
    // At 1:100, one millimetre on paper stands for 100 mm, which is 0.1 m.
    EXPECT_EQ(resolve((*line)["/Measure"])["/R"], "u:1 mm = 0.1 m");
    ASSERT_TRUE(page->contains("/VP")) << page->dump();
    // Resolved twice because the array and its first entry can each be a reference.
    const json vp = resolve(resolve((*page)["/VP"])[0]);
    EXPECT_EQ(resolve(vp["/Measure"])["/R"], "u:1 mm = 0.1 m") << vp.dump();
}

}  // namespace measure_window_test
