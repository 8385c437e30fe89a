/*
 * Exercises measurement arithmetic, geometry limits, annotation writing and listing, from a bare
 * list of points up to a PDF that other tools open. The Reading and Geometry tests need no
 * document. The Add fixture first probes whether dimension annotations can be drawn, then sends
 * each measurement through a fake service that creates a plain annotation for the library to
 * extend. Tests then look the annotation up by page and position, or write the document out and
 * reopen it. The expected numbers rest on 72 user units to the inch, so a line of 72 units reads
 * 1.00 in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "docs.hpp"
#include "plain_annotations.hpp"
#include "quorvant_annot/appearance.hpp"
#include "quorvant_measure/listing.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_measure/viewport.hpp"

namespace measurement_test {

namespace {

using namespace measure_test;
using quorvant_measure::MeasureKind;
using quorvant_measure::NewMeasurement;
using quorvant_measure::Point;
using quorvant_measure::Scale;
using Points = std::vector<Point>;

// Shared by the NaN reading and the table rows for coordinates that are too large or infinite and
// for too many vertices. Tests compare the whole message, so a changed limit or wording shows up
// here.
const std::string kGeometry =
    "measurement geometry must be finite, within 1e9 user units, and have at most 2048 vertices";

// One user unit is 1/72 inch with two decimals. The result is dereferenced unchecked, so these
// arguments have to stay within what Scale::make accepts.
Scale inches() { return *Scale::make("in", 2, 1.0 / 72); }

// The delta is in scaled units, not user units: 72 units across become 1. The angle is in degrees
// and signed, so a line going straight down from (0, 0) to (0, -10) reads -90 and not 270.
TEST(Reading, DistanceAngleAndText) {
    auto r = quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {72, 0}}, inches());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value, 1);
    EXPECT_EQ(r->text, "1.00 in");
    EXPECT_EQ(r->unit, "in");
    EXPECT_EQ(r->delta, (Point{1, 0}));
    EXPECT_EQ(r->angle, 0);
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {0, -10}}, inches())
                  ->angle,
              -90);
}

// Unequal factors show that each axis is scaled before lengths and areas are taken. The square of
// 100 becomes 50 by 200, so its area is 10000. Its length is open: 50 + 200 + 50 = 300, without
// the closing side of 200.
TEST(Reading, SquareAreaAndOpenLength) {
    Scale s = *Scale::make("m", 2, 1);
    s.x_factor = 0.5;
    s.y_factor = 2;
    const Points square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    auto r = quorvant_measure::reading(MeasureKind::Area, square, s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->area, 10000);
    EXPECT_EQ(r->value, 10000);
    EXPECT_EQ(r->length, 300);
    EXPECT_EQ(r->unit, "m^2");
    // Walking the boundary the other way flips the sign of a signed area sum; the reading has to
    // stay positive.
    const Points clockwise(square.rbegin(), square.rend());
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Area, clockwise, s)->area, 10000);
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Perimeter, square, s)->value, 300);
    // A reading of no points is 0 and not an error, although validate_geometry asks an area for at
    // least three points.
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Area, Points{}, s)->value, 0);
}

TEST(Reading, TextHasExactlyThePrecision) {
    // The precision is exact, neither a maximum nor a minimum: 12.6 rounds to 13 with no decimals
    // and is padded with zeros to 12.600000 with six.
    for (auto [precision, text] : {std::pair{0, "13 mm"}, {6, "12.600000 mm"}, {2, "12.60 mm"}}) {
        Scale s = *Scale::make("mm", static_cast<std::uint8_t>(precision), 1);
        EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {12.6, 0}}, s)
                      ->text,
                  text);
    }
    // 0.125 is exact in binary: the tie goes to even; 0.15 is a little below its decimal.
    Scale s = *Scale::make("mm", 2, 1);
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {0.125, 0}}, s)->text,
              "0.12 mm");
    s.precision = 1;
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {0.15, 0}}, s)->text,
              "0.1 mm");
    // A reading checks its coordinates too, so NaN comes back as an error and never reaches the
    // text.
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{0, 0}, {NAN, 0}}, s)
                  .error()
                  .message(),
              kGeometry);
}

// Rows sit on both sides of each rule. The boundary (0,0) (10,10) (10,0) (0,10) crosses itself at
// (5,5), and the one ending in (5,-5) cuts its first side near x = 6.67. Repeating the first
// vertex at the end is accepted, and so is an area that runs out and back with no surface, which
// add refuses later. The 2049 equal points must report the vertex limit and not the equal
// neighbours, which fixes the order of those two checks.
TEST(Geometry, ValidateTable) {
    struct Row {
        MeasureKind kind;
        Points points;
        std::string expected;
    } rows[] = {
        {MeasureKind::Distance, {{0, 0}, {1, 1}}, "ok"},
        {MeasureKind::Distance, {{0, 0}, {1, 1}, {2, 2}}, "distance needs exactly two points"},
        {MeasureKind::Perimeter, {{0, 0}}, "perimeter needs at least two points"},
        {MeasureKind::Perimeter, {{3, 3}, {3, 3}}, "adjacent measurement vertices must be distinct"},
        {MeasureKind::Area, {{0, 0}, {1, 1}}, "area needs at least three points"},
        {MeasureKind::Area, {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, "ok"},
        {MeasureKind::Area, {{0, 0}, {10, 0}, {0, 0}}, "ok"},
        {MeasureKind::Area, {{0, 0}, {10, 10}, {10, 0}, {0, 10}},
         "area boundary must not intersect itself"},
        {MeasureKind::Area, {{0, 0}, {10, 0}, {10, 10}, {5, -5}},
         "area boundary must not intersect itself"},
        {MeasureKind::Area, {{0, 0}, {10, 0}, {20, 0}, {10, 10}}, "ok"},  // parallel pair skipped
        {MeasureKind::Distance, {{0, 0}, {1e9 + 1, 0}}, kGeometry},
        {MeasureKind::Distance, {{0, 0}, {INFINITY, 0}}, kGeometry},
        {MeasureKind::Perimeter, Points(2049, Point{1, 1}), kGeometry},
    };
    for (const auto& row : rows) {
        // Several rows share a message, so the number of points is added to tell them apart when
        // one fails.
        SCOPED_TRACE(row.expected + " " + std::to_string(row.points.size()));
        auto v = quorvant_measure::validate_geometry(row.kind, row.points);
        EXPECT_EQ(v ? std::string("ok") : v.error().message(), row.expected);
    }
}

// Whether the annotation library draws dimension lines, polylines and polygons with their value.
bool dimensions_drawn() {
    for (const char* subtype : {"Line", "PolyLine", "Polygon"}) {
        quorvant_cos::Dict d;
        d.set("Subtype", quorvant_cos::Object::name(subtype));
        d.set("Rect", quorvant_measure::nums({0, 0, 100, 100}));
        quorvant_cos::Array points;
        // These are the points (10,10), (90,10) and (90,90). A Line takes only two points, so the
        // next step cuts the list to its first four numbers, which leaves the level side.
        for (double v : {10.0, 10.0, 90.0, 10.0, 90.0, 90.0}) points.push_back(quorvant_cos::Object::real(v));
        if (std::string_view(subtype) == "Line") points.resize(4);
        d.set(std::string_view(subtype) == "Line" ? "L" : "Vertices", quorvant_cos::Object(points));
        d.set("Measure", quorvant_cos::Object(*inches().dictionary()));
        d.set("C", quorvant_cos::Object(quorvant_cos::Array{quorvant_cos::Object::real(0),
                                                            quorvant_cos::Object::real(0),
                                                            quorvant_cos::Object::real(1)}));
        d.set("IT", quorvant_cos::Object::name("LineDimension"));
        d.set("QVMeasureValue", quorvant_cos::Object(quorvant_cos::PdfString::text("1.00 in")));
        // One subtype that cannot be built is enough to answer false, since the fixture's tests
        // use lines, polylines and polygons alike.
        if (!quorvant_annot::appearance::build(d)) return false;
    }
    return true;
}

// Tests that need a complete dimension annotation. GoogleTest builds a new fixture object for each
// test, so the fake service is not shared between them.
class Add : public ::testing::Test {
protected:
    // A skip raised in SetUp also keeps the test body from running, so the tests below need no
    // check of their own.
    void SetUp() override {
        if (!dimensions_drawn())
            GTEST_SKIP() << "the annotation library draws no dimension annotations yet";
    }

    // A level line of 72 units, which reads 1.00 in. Tests change single fields of the copy they
    // get, so several expected values below depend on these points, the label and the author.
    NewMeasurement distance() {
        NewMeasurement m;
        m.kind = MeasureKind::Distance;
        m.points = {{100, 100}, {172, 100}};
        m.scale = inches();
        m.label = "door";
        m.author = "Ana";
        return m;
    }
    // Gives each annotation the name m1, also when one test adds several. Tests therefore find
    // them by position and not by name.
    quorvant_measure::Result<std::uint64_t> add(Document& doc, const NewMeasurement& m) {
        return quorvant_measure::add(doc, m, {"m1", std::nullopt}, *annots_);
    }
    std::shared_ptr<quorvant_annot::testing::FakeService> annots_ = plain_annotations();
};

// The service supplies the line and its rectangle. The checks here cover what the library adds on
// top: intent, subject, caption settings, arrow ends, the scale dictionary, its own value and
// label entries, and an appearance.
TEST_F(Add, DistanceBecomesALineDimension) {
    auto doc = one_page("");
    auto at = add(doc, distance());
    ASSERT_TRUE(at) << at.error().message();
    // The result is the annotation's position in the page's /Annots, counted from 0. It is the
    // number that annot takes after the page index.
    EXPECT_EQ(*at, 0u);
    auto made = quorvant_measure::annot(doc, 0, 0);
    ASSERT_TRUE(made);
    const auto& d = made->second;
    EXPECT_EQ(d.name("IT"), "LineDimension");
    EXPECT_EQ(quorvant_measure::text(d, "Subj"), "distance");
    EXPECT_EQ(quorvant_measure::text(d, "Contents"), "1.00 in");
    EXPECT_EQ(quorvant_measure::text(d, "QVMeasureValue"), "1.00 in");
    EXPECT_EQ(quorvant_measure::text(d, "QVMeasureLabel"), "door");
    EXPECT_EQ(d.get("Cap")->as_bool(), true);
    EXPECT_EQ(d.name("CP"), "Top");
    EXPECT_EQ(quorvant_cos::object::names_of(*d.get("LE")->as_array()),
              (std::vector<std::string_view>{"OpenArrow", "OpenArrow"}));
    EXPECT_EQ(d.get("Measure")->as_dict()->name("Subtype"), "RL");
    ASSERT_NE(d.get("AP"), nullptr);
    // The plain line's rectangle [95.5 95.5 176.5 104.5] grows for a 7-byte caption: 42 wide
    // at least, so only upwards.
    EXPECT_EQ(quorvant_cos::object::f64s_of(*d.get("Rect")->as_array()),
              (std::vector<double>{95.5, 95.5, 176.5, 120.5}));
}

TEST_F(Add, CaptionWidensANarrowRectangle) {
    auto doc = one_page("");
    auto m = distance();
    m.points = {{100, 100}, {100, 172}};  // vertical: the plain rectangle is 9 wide
    ASSERT_TRUE(add(doc, m));
    // The caption "1.00 in" has 7 bytes at 6 units each, 42 in all. Centred on x = 100 that spans
    // 79 to 121, while the top rises by 16 from 176.5 to 192.5.
    EXPECT_EQ(quorvant_cos::object::f64s_of(*quorvant_measure::annot(doc, 0, 0)->second.get("Rect")
                                          ->as_array()),
              (std::vector<double>{79, 95.5, 121, 192.5}));
    m.scale = *Scale::make("in", 6, 1.0 / 72);  // "1.000000 in": 11 bytes, 66 wide
    ASSERT_TRUE(add(doc, m));
    // The second annotation is at position 1. Its 66 units, centred on the same line, span 67 to
    // 133; the height does not depend on the length of the caption.
    EXPECT_EQ(quorvant_cos::object::f64s_of(*quorvant_measure::annot(doc, 0, 1)->second.get("Rect")
                                          ->as_array()),
              (std::vector<double>{67, 95.5, 133, 192.5}));
}

// The longest label that is accepted; the next test refuses 513 bytes. Reading the size back shows
// that nothing was cut off.
TEST_F(Add, LabelOf512BytesIsWritten) {
    auto doc = one_page("");
    auto m = distance();
    m.label = std::string(512, 'l');
    ASSERT_TRUE(add(doc, m));
    EXPECT_EQ(quorvant_measure::text(quorvant_measure::annot(doc, 0, 0)->second, "QVMeasureLabel")
                  .size(),
              512u);
}

// Refusals that come before the annotation is created.
TEST(AddChecks, RefusedBeforeCreating) {
    auto annots = plain_annotations();
    // Fails the test if the service is called even once, so each refusal below has to happen
    // before anything is added to the document.
    EXPECT_CALL(*annots, add_annotation).Times(0);
    auto doc = one_page("");
    const auto add = [&](const NewMeasurement& m) {
        return quorvant_measure::add(doc, m, {}, *annots);
    };
    NewMeasurement m;
    m.points = {{0, 0}, {72, 0}};
    m.scale = inches();
    m.label = std::string(513, 'l');
    EXPECT_EQ(add(m).error().message(), "measurement label and author must be at most 512 bytes");
    // Each fault is undone before the next is set, so the message that comes back can only belong
    // to the field under test.
    m.label.clear();
    m.author = std::string(513, 'a');
    EXPECT_EQ(add(m).error().message(), "measurement label and author must be at most 512 bytes");
    m.author.clear();
    // Written straight into the field, past the check in Scale::make. It shows that add validates
    // the scale it is handed.
    m.scale.precision = 9;
    EXPECT_EQ(add(m).error().message(), "precision must be between 0 and 6 decimal places");
    NewMeasurement area;
    area.kind = MeasureKind::Area;
    // Out to x = 10 and back again: validate_geometry accepts this boundary, and its length is 20,
    // but an area is judged by its surface, which is 0.
    area.points = {{0, 0}, {10, 0}, {0, 0}};
    area.scale = inches();
    EXPECT_EQ(add(area).error().message(), "measurement must have a positive length or area");
    area.points = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    EXPECT_EQ(add(area).error().message(), "area boundary must not intersect itself");
}

// Each lookup stops at a different stage: no /Annots, no such page, position past the end, an
// entry that is no reference, and a reference to something that is no dictionary.
TEST(AddChecks, AnnotLookup) {
    EXPECT_EQ(quorvant_measure::annot(one_page(""), 0, 0).error().message(),
              "page has no annotations");
    EXPECT_EQ(quorvant_measure::annot(one_page(""), 1, 0).error().message(),
              "measurement page does not exist");
    EXPECT_EQ(quorvant_measure::annot(one_page("/Annots [4 0 R]", "4 0 obj << /Subtype /Line >> endobj\n"), 0, 1)
                  .error()
                  .message(),
              "measurement annotation does not exist");
    // The lookup returns an object reference along with the dictionary. A dictionary written
    // directly inside /Annots has no reference to return.
    EXPECT_EQ(quorvant_measure::annot(one_page("/Annots [<< /Subtype /Line >>]"), 0, 0)
                  .error()
                  .message(),
              "inline measurement annotations cannot be edited yet");
    EXPECT_EQ(quorvant_measure::annot(one_page("/Annots [4 0 R]", "4 0 obj 5 endobj\n"), 0, 0)
                  .error()
                  .message(),
              "invalid annotation dictionary");
    // Here /Annots is itself a reference to an array, object 5. The lookup has to follow it and
    // still answer with the annotation's own reference, 4 0.
    auto found = quorvant_measure::annot(
        one_page("/Annots 5 0 R", "4 0 obj << /Subtype /Line >> endobj\n5 0 obj [4 0 R] endobj\n"),
        0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, (quorvant_cos::ObjRef{4, 0}));
}

// Measurements written into a real file, checked by peer tools and read back.
TEST_F(Add, WrittenToARealFileAndReadBack) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("mutool") ||
        !quorvant_testkit::tool_exists("python3"))
        GTEST_SKIP() << "peer tools";
    auto doc = open_file("perf/pdf-spec-1-100.pdf");
    // Taken before the first add, so that the end of the test can show that measurements added to
    // doc do not appear in a clone made earlier.
    const Document original = doc.clone();
    auto m = distance();
    // GoogleTest evaluates the streamed message only when the check fails, so the second call to
    // add does not run in a passing test.
    ASSERT_TRUE(add(doc, m)) << add(doc, m).error().message();
    NewMeasurement perimeter = m;
    perimeter.kind = MeasureKind::Perimeter;
    // Two sides of 144 and 72 units make 216, which is 3 in.
    perimeter.points = {{100, 300}, {244, 300}, {244, 372}};
    // A spreadsheet would take a leading equals sign for a formula. The CSV check below expects an
    // apostrophe in front of it.
    perimeter.label = "=SUM(A1)";
    NewMeasurement area = perimeter;
    area.kind = MeasureKind::Area;
    // A square of 72 units is 2.54 cm on a side, so its area is 6.4516 and reads 6.45 cm^2.
    area.points = {{300, 300}, {372, 300}, {372, 372}, {300, 372}};
    area.scale = *Scale::make("cm", 2, 2.54 / 72);
    // The comma and the quotes make the CSV field need quoting; Python's csv reader has to give
    // the label back unchanged.
    area.label = "room, \"east\"";
    ASSERT_TRUE(add(doc, perimeter));
    ASSERT_TRUE(add(doc, area));
    // Gives a region of the page its own scale. It ends up as a viewport under /VP, which the
    // script below prints, and must not count as a fourth measurement.
    ASSERT_TRUE(quorvant_measure::set_scale(doc, 0, {50, 50, 400, 400}, "plan", inches()));

    quorvant_testkit::TempDir dir;
    const auto path = dir.file("measured.pdf");
    auto written = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    quorvant_testkit::write_file(path, std::string(written->begin(), written->end()));
    // qpdf checks and lists the measured page cut out of the file: the bytes before the update
    // are the reference's, and the cut reads the update's cross-reference chain and every object
    // the measurements wrote, where the whole file's check and JSON read a hundred untouched
    // pages and their structure tree. qpdf takes pages from a file it had to repair with a
    // warning only: none may come.
    const auto cut = dir.file("measured-page.pdf");
    const auto made =
        quorvant_testkit::run_tool({"qpdf", "--empty", "--pages", path, "1", "--", cut});
    EXPECT_EQ(made.exit_code, 0) << made.out << made.err;
    EXPECT_EQ(made.err, "") << "qpdf repaired the measured file";
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", cut});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    // The script prints one line for each dictionary with an /IT entry, giving the keys of its
    // scale and of the first X format, and one line for a page with /VP. The array may be direct
    // or a reference, so res looks it up when the value ends in " R".
    const auto json = quorvant_testkit::run_tool(
        {"python3", "-c",
         "import json,subprocess,sys\n"
         "j=json.loads(subprocess.run(['qpdf','--json',sys.argv[1]],"
         "capture_output=True).stdout)\n"
         "objs=j['qpdf'][1]\n"
         "def res(v):\n"
         "  return objs['obj:'+v]['value'] if isinstance(v,str) and v.endswith(' R') else v\n"
         "for k,o in objs.items():\n"
         "  v=o.get('value') if isinstance(o,dict) else None\n"
         "  if isinstance(v,dict) and v.get('/IT'):\n"
         "    m=v['/Measure']\n"
         "    print(v['/IT'],m['/Type'],m['/Subtype'],','.join(k for k in m),"
         "','.join(k for k in m['/X'][0]))\n"
         "  if isinstance(v,dict) and '/VP' in v:\n"
         "    vp=res(v['/VP'])\n"
         "    print('VP',len(vp),vp[-1]['/Type'],vp[-1]['/Name'],vp[-1]['/BBox'])\n",
         cut});
    // qpdf lists keys sorted: this checks which entries there are; their order is our own test's.
    EXPECT_NE(json.out.find("/LineDimension /Measure /RL /A,/D,/R,/Subtype,/Type,/X "
                            "/C,/D,/F,/FD,/SS,/Type,/U"),
              std::string::npos)
        << json.out << json.err;
    EXPECT_NE(json.out.find("/PolyLineDimension"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("/PolygonDimension"), std::string::npos) << json.out;
    // In qpdf's JSON a text string carries the prefix u:, hence u:plan for the name passed to
    // set_scale.
    EXPECT_NE(json.out.find("VP 1 /Viewport u:plan [50, 50, 400, 400]"), std::string::npos)
        << json.out;

    // Text is taken from the page as drawn, so this finds the captions only if the appearances
    // really show them. It reads the whole file, not the page cut out above.
    const auto text =
        quorvant_testkit::run_tool({"mutool", "draw", "-F", "txt", "-o", "-", path, "1"});
    for (const char* label : {"1.00 in", "3.00 in", "6.45 cm^2"})
        EXPECT_NE(text.out.find(label), std::string::npos) << label << "\n" << text.out;

    const auto reopened = open_path(path);
    const auto listing = quorvant_measure::list(reopened);
    EXPECT_FALSE(listing.truncated);
    EXPECT_TRUE(listing.unsupported.empty());
    ASSERT_EQ(listing.measurements.size(), 3u);
    const auto before = quorvant_measure::list(doc);
    // Compares the complete listings, so any listed field that is lost or changed by writing and
    // reopening fails here, also one that is not checked singly below.
    EXPECT_EQ(before, listing);
    EXPECT_EQ(listing.measurements[0].reading.text, "1.00 in");
    EXPECT_EQ(listing.measurements[1].reading.value, 3);
    EXPECT_EQ(listing.measurements[2].reading.text, "6.45 cm^2");
    EXPECT_EQ(listing.measurements[0].name, "m1");
    EXPECT_EQ(quorvant_measure::list(original).measurements.size(), 0u);

    const auto csv_path = dir.file("m.csv");
    quorvant_testkit::write_file(csv_path, quorvant_measure::csv(listing.measurements));
    const auto rows = quorvant_testkit::run_tool(
        {"python3", "-c",
         "import csv,sys\n"
         "for r in csv.reader(open(sys.argv[1],newline='')): print(len(r),'|'.join(r))\n",
         csv_path});
    // The listing counts positions from 0 and the CSV from 1. The position is computed because the
    // page may already have annotations of its own in front.
    const auto index = std::to_string(listing.measurements[0].index + 1);
    // The Value column holds the plain number and not the rounded text: 1 instead of 1.00. The
    // area goes through shortest because 2.54 squared need not come out as exactly 6.4516 in
    // binary.
    EXPECT_EQ(rows.out,
              "8 Page|Index|Type|Value|Unit|Label|Author|Scale\n"
              "8 1|" + index + "|distance|1|in|door|Ana|1 pt = 0.013888888888888888 in\n"
              "8 1|" + std::to_string(listing.measurements[1].index + 1) +
              "|perimeter|3|in|'=SUM(A1)|Ana|1 pt = 0.013888888888888888 in\n"
              "8 1|" + std::to_string(listing.measurements[2].index + 1) + "|area|" +
              shortest(listing.measurements[2].reading.value) +
              "|cm^2|room, \"east\"|Ana|1 pt = 0.035277777777777776 cm\n")
        << rows.err;
}

TEST(Reading, DeltaAndAngleInTheAxesOfThePageAsShown) {
    // A line drawn level, left to right on screen, on a page turned each way: its user-space
    // points, and the delta the panel shows.
    struct Row {
        int rotation;
        Points points;
    };
    // With the page turned by 90, user-space up points right on screen, so (300,100) to (300,172)
    // gives the delta (1, 0). At 180 the line runs towards smaller x, and at 270 towards smaller
    // y.
    const Row rows[] = {
        {0, {{100, 300}, {172, 300}}},
        {90, {{300, 100}, {300, 172}}},
        {180, {{172, 300}, {100, 300}}},
        {270, {{300, 172}, {300, 100}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rotation);
        const auto r =
            quorvant_measure::reading(MeasureKind::Distance, row.points, inches(), row.rotation);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->delta, (Point{1, 0}));
        EXPECT_EQ(r->angle, 0);
        EXPECT_EQ(r->text, "1.00 in");
    }
    // Going up on screen reads 90 degrees whichever way the page is turned.
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{300, 100}, {372, 100}},
                                        inches(), 90)
                  ->angle,
              -90);
    EXPECT_EQ(quorvant_measure::reading(MeasureKind::Distance, Points{{300, 172}, {228, 172}},
                                        inches(), 90)
                  ->angle,
              90);
}

// The characters of one line of MuPDF's structured text, its direction on the page as drawn
// and its box (top-left origin).
struct StextLine {
    std::string text;
    double dx = 0, dy = 0;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Finds lines by plain text search and not with an XML parser. Character references such as &amp;
// stay as they are written, which does not matter for captions made of digits, letters and a
// point.
std::vector<StextLine> stext_lines(const std::string& xml) {
    std::vector<StextLine> out;
    std::size_t at = 0;
    while ((at = xml.find("<line ", at)) != std::string::npos) {
        const std::size_t end = xml.find("</line>", at);
        // A line without its closing tag ends the scan; the lines collected so far are still
        // returned.
        if (end == std::string::npos) break;
        const std::string line = xml.substr(at, end - at);
        StextLine l;
        // Takes the first match, which for dir and bbox is the one in the line's own tag, ahead of
        // the nested elements. The 2 steps over the equals sign and the opening quote. A missing
        // attribute gives an empty string.
        const auto attr = [&](const char* name) {
            const std::size_t p = line.find(std::string(name) + "=\"");
            if (p == std::string::npos) return std::string();
            const std::size_t q = line.find('"', p + std::strlen(name) + 2);
            return line.substr(p + std::strlen(name) + 2, q - p - std::strlen(name) - 2);
        };
        // With an empty string sscanf stores nothing, so the fields keep their initial 0.
        std::sscanf(attr("dir").c_str(), "%lf %lf", &l.dx, &l.dy);
        std::sscanf(attr("bbox").c_str(), "%lf %lf %lf %lf", &l.x0, &l.y0, &l.x1, &l.y1);
        // Each character element carries its character in the attribute c. The leading space keeps
        // names that merely end in c from matching, and the 4 skips the space, the c, the equals
        // sign and the quote.
        for (std::size_t c = line.find(" c=\""); c != std::string::npos;
             c = line.find(" c=\"", c + 1)) {
            const std::size_t q = line.find('"', c + 4);
            l.text += line.substr(c + 4, q - c - 4);
        }
        out.push_back(std::move(l));
        at = end;
    }
    return out;
}

TEST_F(Add, TheValueReadsLeftToRightAboveALevelLineOnTurnedPages) {
    for (const char* tool : {"qpdf", "mutool", "pdftotext"})
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " is not installed";
    // 250 pt level on screen, 300 pt from the top of the page as shown, left to right.
    struct Row {
        int rotation;
        Points points;
    };
    // The points fit a page of 612 by 792. Unturned, y = 492 is 300 below the top; turned by 90
    // the left edge is on top, so x = 300; turned by 270 the right edge is, so x = 612 - 300 =
    // 312.
    const Row rows[] = {
        {0, {{100, 492}, {350, 492}}},
        {90, {{300, 100}, {300, 350}}},
        {180, {{512, 300}, {262, 300}}},
        {270, {{312, 692}, {312, 442}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rotation);
        auto doc = one_page("/Rotate " + std::to_string(row.rotation));
        auto m = distance();
        m.points = row.points;
        ASSERT_TRUE(add(doc, m));
        const auto made = quorvant_measure::annot(doc, 0, 0);
        ASSERT_TRUE(made);
        // Only a turned page is asked for this entry; the unturned row makes no claim about it.
        if (row.rotation != 0) {
            EXPECT_EQ(made->second.integer("QVTextRotate"), row.rotation);
        }

        quorvant_testkit::TempDir dir;
        const auto path = dir.file("measured.pdf");
        auto written = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(written);
        quorvant_testkit::write_file(path, std::string(written->begin(), written->end()));
        // Set this variable to a directory to keep the PDFs for a look by eye; the temporary
        // directory does not outlast the row.
        if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
            quorvant_testkit::write_file(std::string(keep) + "/turned-" +
                                             std::to_string(row.rotation) + ".pdf",
                                         quorvant_testkit::read_file(path));
        const auto xml = quorvant_testkit::run_tool(
            {"mutool", "draw", "-q", "-F", "stext", "-o", "-", path, "1"});
        ASSERT_EQ(xml.exit_code, 0) << xml.err;
        const auto lines = stext_lines(xml.out);
        // The line of 250 units is 250 / 72 = 3.472 in, so its caption is 3.47 in. The whole text
        // line has to match.
        const auto label = std::find_if(lines.begin(), lines.end(), [](const StextLine& l) {
            return l.text == "3.47 in";
        });
        ASSERT_NE(label, lines.end()) << xml.out;
        // Left to right on the page as drawn, and above the line (300 pt from the top).
        EXPECT_NEAR(label->dx, 1, 1e-6);
        EXPECT_NEAR(label->dy, 0, 1e-6);
        // The y axis runs downwards here, so y1 is the lower edge of the text. It may pass the
        // line at 300 by half a point at most, and y0 keeps the caption within 20 points of it.
        EXPECT_LT(label->y1, 300.5);
        EXPECT_GT(label->y0, 280);
        // The line runs from x = 100 to 350 on screen, so its middle is 225.
        EXPECT_NEAR((label->x0 + label->x1) / 2, 225, 2);

        // Poppler draws the same text once the comment is part of the page: a word wider than
        // tall, above the line.
        const auto flat = dir.file("flat.pdf");
        ASSERT_EQ(quorvant_testkit::run_tool({"qpdf", "--flatten-annotations=all", path, flat})
                      .exit_code,
                  0);
        const auto words =
            quorvant_testkit::run_tool({"pdftotext", "-q", "-bbox", flat, "-"}).out;
        // Poppler splits the caption at the space, so only the number is searched for. The search
        // then goes back to the start of that word's tag, where its box is.
        const std::size_t w = words.find(">3.47</word>");
        ASSERT_NE(w, std::string::npos) << words;
        const std::size_t open = words.rfind("<word", w);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        ASSERT_EQ(std::sscanf(words.c_str() + open,
                              "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0,
                              &y0, &x1, &y1),
                  4);
        // Four characters side by side are clearly wider than tall. Text turned by 90 degrees
        // would have the proportions the other way round.
        EXPECT_GT(x1 - x0, 1.5 * (y1 - y0));
        EXPECT_LT(y1, 300.5);
    }
}

}  // namespace

}  // namespace measurement_test
