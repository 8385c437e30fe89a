/*
 * Checks the measurement panel at three depths: the helpers that turn texts and fields into
 * scales, the panel's controls drawn over a fake page, and the whole application with a real
 * engine and files on disk. The control tests run frames on a headless harness, click or type by
 * accessibility role and label, and then read the requests a frame left behind. The application
 * tests open a PDF, add distances as edits and look at the resulting CSV, undo list or saved file.
 * An edit or export asked for in one step takes effect in a later one, so frames are run or
 * pending edits processed before the result is checked. Page numbers count from zero in the code
 * and from one in the texts shown.
 */
#include "quorvant_ui/tools/measure/panel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

#include <unistd.h>

#include "quorvant_core/json.hpp"

#include "app/app_fixture.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/tools/measure/engine_page.hpp"
#include "quorvant_measure/measurement.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/app/measure_host.hpp"

namespace panel_test {

namespace {

namespace qt = quorvant_toolkit;
using namespace quorvant_ui::tools::measure_ui;
using quorvant_measure::PageUnit;
using quorvant_measure::Point;
using quorvant_measure::Scale;
using Unit = quorvant_ui::persist::units::Unit;

// Page height in points, used by both flips in FakePage. The letter page in the apply test writes
// the same 792 in its own mapping, so the two must change together.
constexpr double kPageH = 792;

// A letter page whose view is user space upside down, without a scale of its own.
struct FakePage : PageSource {
    // The panel compares this number to decide whether its saved list is stale; a test raises it
    // to 2 to force a second read.
    std::uint64_t rev = 1;
    // Makes to_user fail and nothing else: paths, to_view and scale_or go on succeeding, so a test
    // that sets it exercises the path where a corner or point can't be mapped.
    bool fails = false;
    bool may_measure() const override { return true; }
    std::uint64_t revision() const override { return rev; }
    quorvant_core::Result<quorvant_measure::Geometry, std::string> paths(std::uint64_t) const override {
        return quorvant_measure::Geometry{};
    }
    // The flip is its own inverse, which is why to_view does the same sum: view (10, 20) becomes
    // user (10, 772), and flipping that gives (10, 20) back.
    quorvant_core::Result<Point, std::string> to_user(std::uint64_t, Point v) const override {
        if (fails) return std::unexpected(std::string("the page can't be read"));
        return Point{v.first, kPageH - v.second};
    }
    quorvant_core::Result<Point, std::string> to_view(std::uint64_t, Point u) const override {
        return Point{u.first, kPageH - u.second};
    }
    // The page and the point are ignored and the scale is built from the caller's fallback unit
    // and factor, which is how a page with no scale of its own answers.
    quorvant_core::Result<Scale, std::string> scale_or(std::uint64_t, Point, const std::string& unit,
                                                       double factor) const override {
        auto s = Scale::make(unit, 2, factor);
        // The library reports an error object, while a page source answers with plain text, so the
        // message is taken out here.
        if (!s) return std::unexpected(s.error().message());
        return *s;
    }
};

TEST(MeasurePanel, RatioTextsAreReadAsOneToN) {
    // An empty second value means the text must be refused. A left side other than 1 is divided
    // out: "2:100" gives 50, "1,5:150" reads the comma as a decimal point and gives 150 / 1.5 =
    // 100, and "1000:1" gives 0.001. The upper bound is inclusive at 1e9, so 2000000000 is
    // refused, as are zero, negative and non-finite sides and trailing letters.
    const std::vector<std::pair<std::string, std::optional<double>>> cases{
        {"1:50", 50},         {"1/50", 50},   {"2:100", 50},     {"50", 50},    {"  1 : 50  ", 50},
        {"1,5:150", 100},     {"1:12.5", 12.5}, {"1:0", {}},     {"0:5", {}},   {"abc", {}},
        {"1:2000000000", {}}, {"", {}},        {"1:", {}},       {":5", {}},    {"1:50x", {}},
        {"1:-5", {}},         {"1:inf", {}},   {"1000:1", 0.001}, {"1:1e9", 1e9}, {"1:nan", {}},
    };
    // The doubles are compared exactly, so a change in how the division is done can fail a row by
    // one rounding step.
    for (const auto& [text, n] : cases) EXPECT_EQ(parse_ratio(text), n) << text;
    EXPECT_EQ(ratio_label(50), "1:50");
    EXPECT_EQ(ratio_label(12.5), "1:12.5");
}

// The ratio as the panel shows it: rounded, the stored text untouched.
TEST(MeasurePanel, ScalesAreShownRounded) {
    // The expected texts keep four decimals, more where a small number would lose its digits
    // (0.000123), and drop trailing zeros, so 12.999999 becomes 13. A number in exponent form
    // passes through, and the dot inside the unit "x.y" is not taken for part of a number.
    const std::pair<const char*, const char*> cases[] = {
        {"1 pt = 0.013888888888888888 in", "1 pt = 0.0139 in"},
        {"1 pt = 0.35277777777777775 mm", "1 pt = 0.3528 mm"},
        {"1 pt = 0.000123456 m", "1 pt = 0.000123 m"},
        {"2.5 mm = 1.25 m", "2.5 mm = 1.25 m"},
        {"1 mm = 0.5 m", "1 mm = 0.5 m"},
        {"1 pt = 1e-7 km", "1 pt = 1e-7 km"},
        {"1 pt = 12.999999 ft", "1 pt = 13 ft"},
        {"1 in = 2.54 cm", "1 in = 2.54 cm"},
        {"1 pt = 0.0000 x.y", "1 pt = 0 x.y"},
    };
    for (const auto& [stored, shown] : cases) EXPECT_EQ(shown_ratio(stored), shown) << stored;
    // Ties the first row of the table to the library: one inch per 72 points is written out in
    // full by Scale::make, and shortened for display alone.
    const auto s = Scale::make("in", 2, 1.0 / 72.0);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ratio, "1 pt = 0.013888888888888888 in");
    EXPECT_EQ(shown_ratio(s->ratio), "1 pt = 0.0139 in");
}

TEST(MeasurePanel, RatioTextFollowsTheCalibrationFields) {
    struct Case {
        std::string real_unit;
        std::optional<PageUnit> paper;
        double page, real;
        std::string text;
    };
    // The ratio is the real length over the paper length in one unit. 1 mm to 0.05 m is 50 mm, so
    // 1:50; 1 cm to 125 mm is 125 / 10 = 12.5. Without a paper unit, 1.27 m over one inch is 1270
    // / 25.4 = 50. The foot row expects an empty text although 50 ft is a whole 15240 mm.
    const std::vector<Case> cases{
        {"m", PageUnit::Mm, 1, 0.05, "1:50"},
        {" mm ", PageUnit::Mm, 2, 100, "1:50"},
        {"mm", PageUnit::Cm, 1, 125, "1:12.5"},
        {"m", PageUnit::In, 1, 1, ""},  // N ≈ 39.37: no short ratio
        {"ft", PageUnit::Mm, 1, 50, ""},
        {"m", PageUnit::Mm, 1, 5e9, ""},  // past 1e9
        {"mm", std::nullopt, 2, 100, "1:50"},  // no paper unit: the real unit names one
        {"m", std::nullopt, 1, 1.27, "1:50"},   // else the preference's inch
    };
    for (const auto& c : cases) {
        MeasureView v;
        // A wrong ratio and a set edited flag are planted first, so the checks prove that the text
        // is overwritten and the flag cleared even in the rows where no ratio results.
        v.ratio_text = "1:7";
        v.ratio_edited = true;
        v.real_unit = c.real_unit;
        v.page_unit = c.paper;
        v.page_distance = c.page;
        v.real_distance = c.real;
        sync_ratio_text(v, Unit::Inches);
        EXPECT_EQ(v.ratio_text, c.text) << c.real_unit << " " << c.real;
        EXPECT_FALSE(v.ratio_edited);
    }
}

TEST(MeasurePanel, SeededFieldsShowTheScaleInForce) {
    FakePage page;
    MeasureView v;
    v.ratio_text = "1:50";
    // The fake page hands back the preference's unit, so one paper inch equals one real inch. The
    // ratio text planted above must be cleared, because an inch scale is expected to show none.
    seed_fields(v, page, 1, Unit::Inches);
    EXPECT_EQ(v.seeded_page, 1u);
    EXPECT_EQ(v.page_distance, 1);
    // Compared with a tolerance because the value passes through 1/72, which has no exact double.
    EXPECT_NEAR(v.real_distance, 1, 1e-12);
    EXPECT_EQ(v.real_unit, "in");
    EXPECT_EQ(v.decimals, 2);
    EXPECT_FALSE(v.page_unit);
    EXPECT_EQ(v.ratio_text, "");

    // A failing page keeps the fields, but the ratio text is still rewritten from them.
    FakePage broken;
    broken.fails = true;
    MeasureView w;
    w.real_unit = "m";
    w.page_unit = PageUnit::Mm;
    // The page distance stays at its default here; with 1 mm on paper, 0.1 m is 100 mm, which
    // gives the 1:100 expected below.
    w.real_distance = 0.1;
    seed_fields(w, broken, 3, Unit::Millimetres);
    // The page is noted as seeded although reading it failed.
    EXPECT_EQ(w.seeded_page, 3u);
    EXPECT_EQ(w.real_unit, "m");
    EXPECT_EQ(w.ratio_text, "1:100");
}

// Gives null both for an empty slot and for an edit of another kind. The result points into the
// edit, so it must not be used after the slot has been given a new edit; the test below calls this
// again after the second apply.
const quorvant_engine::edit::SetMeasurementScale* scale_edit(
    const std::shared_ptr<const quorvant_engine::edit::Edit>& e) {
    return e ? std::get_if<quorvant_engine::edit::SetMeasurementScale>(&e->value) : nullptr;
}

TEST(MeasurePanel, ApplyMakesOneScaleEditForThePageOrTheViewport) {
    FakePage page;
    // Page 1, its size in points and the mapping from view to user space, which must flip the same
    // way as FakePage does.
    const ScalePage letter{1, {612, 792}, [](float x, float y) { return std::pair{x, 792 - y}; }};
    MeasureView v;
    // Accepting 1:50 fills the calibration fields as 1 mm on paper to 0.05 m in reality, which is
    // the form apply_scale works from.
    accept_ratio(v, 50);
    EXPECT_EQ(v.real_unit, "m");
    EXPECT_EQ(v.page_unit, PageUnit::Mm);
    EXPECT_EQ(v.real_distance, 0.05);
    EXPECT_EQ(v.ratio_text, "1:50");
    // The slot that apply_scale fills on success and leaves as it is on failure; the checks
    // further down rely on the second half.
    std::shared_ptr<const quorvant_engine::edit::Edit> pending;
    apply_scale(v, pending, page, letter, Unit::Inches);
    const auto* set = scale_edit(pending);
    ASSERT_TRUE(set);
    EXPECT_EQ(pending->label().text, "Set measurement scale");
    EXPECT_EQ(set->page, 1u);
    EXPECT_EQ(set->name, "Drawing scale");
    // The view corners (0, 0) and (612, 792) flip to (0, 792) and (612, 0), so the lower y has to
    // be put first again to get this array.
    EXPECT_EQ(set->viewport, (std::array<double, 4>{0, 0, 612, 792}));
    EXPECT_EQ(set->scale.unit, "m");
    EXPECT_FALSE(v.message);

    // A viewport of its own, corners ordered after the flip; a zero width is the library's to judge.
    v.entire_page = false;
    // The four numbers are x, y, width and height in view space. The y range 20 to 120 flips to
    // 772 and 672, and the zero width leaves both x values at 10, hence {10, 672, 10, 772}.
    v.viewport_rect = {10, 20, 0, 100};
    apply_scale(v, pending, page, letter, Unit::Inches);
    ASSERT_TRUE(scale_edit(pending));
    EXPECT_EQ(scale_edit(pending)->viewport, (std::array<double, 4>{10, 672, 10, 772}));

    // A ratio side that is no positive length is the library's error, and no edit replaces the last.
    const auto before = pending;
    v.real_distance = 0;
    apply_scale(v, pending, page, letter, Unit::Inches);
    EXPECT_EQ(pending, before);
    ASSERT_TRUE(v.message);
    EXPECT_FALSE(v.message->empty());

    FakePage broken;
    broken.fails = true;
    // The distance is made valid and the message cleared, so the text found afterwards can come
    // from the failing page and not from the previous step.
    v.real_distance = 1;
    v.message.reset();
    apply_scale(v, pending, broken, letter, Unit::Inches);
    EXPECT_EQ(v.message, "the page can't be read");
    EXPECT_EQ(pending, before);
}

// Builds a listing entry with zero-based page and index. The reading text is set by hand, so no
// points or scale are needed for a row to be drawn.
quorvant_measure::Measurement measurement(std::uint64_t page, std::uint64_t index, std::string text,
                                          std::string label) {
    quorvant_measure::Measurement m;
    m.page = page;
    m.index = index;
    m.reading.text = std::move(text);
    m.label = std::move(label);
    return m;
}

// The panel's controls on the headless harness over a fake page and listing.
struct PanelFrame {
    FakePage page;
    MeasureView view;
    std::optional<SavedList> saved;
    quorvant_measure::Listing listing;
    // Counts calls to the listing callback, which is how the tests tell a cached list from one
    // read again.
    int reads = 0;
    std::optional<Tool> active;
    bool may_annotate = true;
    // Holds the requests of the latest frame alone, since the frame function empties it first. A
    // test has to copy what it wants before it steps again.
    PanelRequests last;
    // The frame function uses the members above through this, so the harness is declared after
    // them and goes first on destruction. For the same reason a PanelFrame must stay where it was
    // built and not be copied or moved.
    qt::Harness h{[this](qt::Ui& ui) {
                      last = {};
                      PanelCall call{view, saved, page,
                                     [this]() -> quorvant_core::Result<quorvant_measure::Listing, std::string> {
                                         ++reads;
                                         return listing;
                                     },
                                     0, may_annotate, active, Unit::Inches};
                      tool_row(ui, active, last);
                      panel_controls(ui, call, last);
                  },
                  {420, 1400}};

    const qt::AccessNode* find(qt::Role role, std::string_view label) const { return h.tree().find(role, label); }
    const qt::AccessNode* unused(qt::Role role, std::string_view label) const {
        for (const auto& n : h.tree().nodes())
            if (n.role == role && n.label == label) return &n;
        return nullptr;
    }
};

TEST(MeasurePanel, TypingAScaleAndLeavingTheFieldAcceptsIt) {
    PanelFrame f;
    f.h.run(2);
    ASSERT_TRUE(f.find(qt::Role::TextField, "Scale"));
    // Leaving the field without typing reads nothing, even with a text that is no scale.
    f.view.ratio_text = "abc";
    // The first click gives the field the focus and the click on "Label" takes it away; losing the
    // focus is what makes the panel read the text.
    f.h.click_node(qt::Role::TextField, "Scale");
    f.h.step();
    f.h.click_node(qt::Role::TextField, "Label");
    f.h.run(2);
    EXPECT_FALSE(f.last.ratio);
    EXPECT_FALSE(f.view.message);

    // An empty number marks a text that must give the message instead of a request.
    const std::vector<std::pair<std::string, std::optional<double>>> typed{
        {"1:50", 50}, {"1,5:150", 100}, {"1:0", {}}, {"abc", {}}};
    for (const auto& [text, n] : typed) {
        // Typing adds to what the field holds, so it is emptied for each round. The message is
        // cleared too, since the loop below stops as soon as it sees one.
        f.view.ratio_text.clear();
        f.view.message.reset();
        f.h.click_node(qt::Role::TextField, "Scale");
        f.h.step();
        f.h.type(text);
        f.h.step();
        f.h.click_node(qt::Role::TextField, "Label");
        const qt::FullOutput& out = f.h.step();
        (void)out;
        // The frame the field lost the focus in carries the request.
        std::optional<double> seen = f.last.ratio;
        // Allows up to two more frames for the result and stops at the first request or message,
        // because a further frame would wipe the request from last.
        for (int i = 0; i < 2 && !seen && !f.view.message; ++i) {
            f.h.step();
            seen = f.last.ratio;
        }
        EXPECT_EQ(seen, n) << text;
        if (n) EXPECT_FALSE(f.view.message) << text;
        else EXPECT_EQ(f.view.message, "Enter a scale such as 1:50.") << text;
        // The flag is cleared for refused texts as well, so leaving the field again without typing
        // does not repeat the message.
        EXPECT_FALSE(f.view.ratio_edited);
    }
}

TEST(MeasurePanel, AccessibilityTreeShowsToolsScalesAndSavedList) {
    PanelFrame f;
    // The entry on page 0 must appear as "Page 1" and the one on page 1 as "Page 2". The second
    // number is the index on the page, which the row does not show.
    f.listing.measurements = {measurement(0, 2, "2.78 in", "Wall"), measurement(1, 0, "1.27 m", "")};
    // The text is followed by the zero-based page and an index; unsupported_lines turns page 2
    // into "Page 3" and leaves the index out.
    f.listing.unsupported = {{"the /Measure has no /X", 2, 4}};
    f.view.seeded_page = 0;  // the fields as typed, not reseeded
    f.view.real_unit = "m";
    f.view.page_unit = PageUnit::Mm;
    f.view.real_distance = 0.05;
    f.view.ratio_text = "1:50";
    f.active = Tool::Area;
    f.h.run(2);

    EXPECT_TRUE(f.find(qt::Role::Button, "Area")->selected);
    EXPECT_FALSE(f.find(qt::Role::Button, "Distance")->selected);
    EXPECT_TRUE(f.find(qt::Role::Label, "Saved measurements: 2"));
    EXPECT_TRUE(f.find(qt::Role::Label, "Unsupported measurements: 1"));
    EXPECT_TRUE(f.find(qt::Role::Button, "Page 1: 2.78 in Wall"));
    EXPECT_TRUE(f.find(qt::Role::Button, "Page 2: 1.27 m "));  // the empty label leaves its space
    EXPECT_TRUE(f.find(qt::Role::Label, "Click the first point to begin."));
    EXPECT_EQ(unsupported_lines(f.listing), "Page 3: the /Measure has no /X");
    // Two frames have been drawn and the listing was read once, so the second frame used the copy
    // kept in saved.
    EXPECT_EQ(f.reads, 1);

    // The listing is read again only when the revision moves.
    f.h.run(2);
    EXPECT_EQ(f.reads, 1);
    f.page.rev = 2;
    f.h.run(1);
    EXPECT_EQ(f.reads, 2);

    // A click on a row picks it; the common scale equal to the text shows selected.
    f.h.click_node(qt::Role::Button, "Page 2: 1.27 m ");
    // The click may already have drawn the frame that carries the request. It is looked for now
    // and once more after a further step, since each frame starts with empty requests.
    std::optional<quorvant_measure::Measurement> picked = f.last.picked;
    if (!picked) {
        f.h.step();
        picked = f.last.picked;
    }
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->page, 1u);
    f.h.click_node(qt::Role::ComboBox, "Common scales");
    f.h.run(2);
    ASSERT_TRUE(f.find(qt::Role::Button, "1:50"));
    EXPECT_TRUE(f.find(qt::Role::Button, "1:50")->selected);
    EXPECT_FALSE(f.find(qt::Role::Button, "1:100")->selected);
    f.h.click_node(qt::Role::Button, "1:100");
    std::optional<double> chosen = f.last.ratio;
    if (!chosen) {
        f.h.step();
        chosen = f.last.ratio;
    }
    EXPECT_EQ(chosen, 100);

    // A text that only reads as 1:50 selects no entry.
    f.view.ratio_text = "1:50.0";
    f.h.run(1);
    f.h.click_node(qt::Role::ComboBox, "Common scales");
    f.h.run(2);
    ASSERT_TRUE(f.find(qt::Role::Button, "1:50"));
    EXPECT_FALSE(f.find(qt::Role::Button, "1:50")->selected);

    // While calibrating none of the three tools shows selected.
    f.active = Tool::Calibrate;
    f.h.run(1);
    for (const auto* name : {"Distance", "Perimeter", "Area"}) EXPECT_FALSE(f.find(qt::Role::Button, name)->selected);
}

// The application over a real engine (edits are applied), with a preset file dialog.
struct RealApp {
    // Borrowed: the harness owns the application, so this pointer is good for as long as h is.
    app_test::QuorvantApp* app = nullptr;
    std::unique_ptr<qt::Harness> h;
    std::filesystem::path dir;

    RealApp() {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        auto owned = std::make_unique<app_test::QuorvantApp>(std::move(s));
        // The plain pointer has to be taken before the unique_ptr is moved into the harness;
        // afterwards owned is empty.
        app = owned.get();
        h = std::make_unique<qt::Harness>(std::move(owned), qt::Vec2{1000, 700});
        // The process id and the test's name keep the folders of parallel runs and of different
        // tests apart. A leftover with the same name is removed before the folder is made.
        dir = std::filesystem::temp_directory_path() /
              ("qv-mpanel-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    ~RealApp() {
        // Gives the owner full rights on the folder itself, so its entries can be removed.
        // Subfolders are not covered; a test that locks one has to unlock it.
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir);
    }
    // An ASSERT in a helper returns from the helper alone, so the test goes on after a failed
    // open. A path that can't be read yields an empty string, which the engine is then asked to
    // open.
    void open_file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        auto r = app->open_bytes_with_focus("doc.pdf", app_test::bytes_of(ss.str()), true);
        ASSERT_TRUE(r) << r.error();
    }
    // Applies the edit at once, with one inch per 72 points as the scale, so points 72 apart read
    // as 1.00 in and points 36 apart as half an inch.
    void add_distance(std::uint64_t page, Point a, Point b, std::string label) {
        quorvant_measure::NewMeasurement m;
        m.points = {a, b};
        m.scale = *Scale::make("in", 2, 1.0 / 72);
        m.page = page;
        m.label = std::move(label);
        ASSERT_TRUE(app->apply_edit(quorvant_engine::edit::AddMeasurement{m}));
    }
    // A missing file gives an empty string and no error, so callers compare the content or its
    // start.
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST(MeasurePanel, ExportWritesTheListedMeasurementsAsCsv) {
    RealApp r;
    r.open_file("/work/shared/corpus/pdfjs/tracemonkey_with_annotations.pdf");
    // The three lengths are 72, 144 and 36 points, which gives the values 1, 2 and 0.5 looked for
    // in the rows below.
    r.add_distance(0, {100, 100}, {172, 100}, "one");
    r.add_distance(0, {100, 200}, {100, 344}, "two");
    r.add_distance(1, {50, 50}, {86, 50}, "");
    const auto target = r.dir / "measurements.csv";

    // A cancelled dialog writes nothing.
    r.app->pickers.preset = std::vector<std::string>{};
    export_csv(*r.app);
    r.h->run(3);
    EXPECT_FALSE(std::filesystem::exists(target));

    r.app->pickers.preset = std::vector<std::string>{target.string()};
    export_csv(*r.app);
    // A later edit does not reach the file: the text was made when the export began.
    r.add_distance(1, {10, 10}, {20, 10}, "late");
    r.h->run(3);
    const std::string csv = RealApp::read(target);
    ASSERT_TRUE(csv.starts_with("Page,Index,Type,Value,Unit,Label,Author,Scale\r\n")) << csv;
    std::vector<std::string> lines;
    // Cuts the text at each CR LF and steps over both characters. A last line without its ending
    // fails the ASSERT and is not silently accepted.
    for (std::size_t at = 0; at < csv.size();) {
        const auto end = csv.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "every line ends in CR LF";
        lines.push_back(csv.substr(at, end - at));
        at = end + 2;
    }
    // The header and three rows; a fifth line would mean that the late edit had reached the file.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(lines[1].starts_with("1,")) << lines[1];
    EXPECT_NE(lines[1].find("distance,1"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("distance,2"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("2,")) << lines[3];
    EXPECT_NE(lines[3].find("distance,0.5"), std::string::npos) << lines[3];
    EXPECT_EQ(r.app->toast, "Saved measurements.");

    // The exported text is the library's, unchanged.
    const auto* doc = r.app->tab_document(*r.app->active);
    ASSERT_TRUE(doc && doc->editor);
    auto listing = quorvant_measure::list(doc->editor->doc);
    // Dropping the last entry works because the late distance was added last, on the last page
    // that has any.
    listing.measurements.pop_back();  // the late one
    EXPECT_EQ(csv, quorvant_measure::csv(listing.measurements));
}

TEST(MeasurePanel, ExportIntoAFolderThatCannotBeWrittenLeavesNoFile) {
    RealApp r;
    r.open_file("/work/shared/corpus/pdfjs/tracemonkey_with_annotations.pdf");
    // A read-only folder, and (for a user the permissions do not stop) a "folder" that is a file.
    const auto locked = r.dir / "locked";
    std::filesystem::create_directories(locked);
    // Read and execute without write: the folder can be entered and listed, but no file can be
    // created in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::ofstream(r.dir / "plain") << "x";
    for (const auto& target : {locked / "measurements.csv", r.dir / "plain" / "measurements.csv"}) {
        // Root is not held back by the permission bits, so the locked folder would accept the
        // file. The second target fails for root too, since a plain file can't have children.
        if (target.parent_path() == locked && ::geteuid() == 0) continue;
        // Cleared so that the message of the first target can't satisfy the checks for the second.
        r.app->toast.reset();
        r.app->pickers.preset = std::vector<std::string>{target.string()};
        export_csv(*r.app);
        r.h->run(3);
        EXPECT_FALSE(std::filesystem::exists(target)) << target;
        ASSERT_TRUE(r.app->toast) << target;
        EXPECT_NE(*r.app->toast, "Saved measurements.");
        EXPECT_FALSE(r.app->toast->empty());
    }
    // RealApp's destructor restores the rights of its own folder alone, so this one is unlocked
    // here before the tree is removed.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(MeasurePanel, TypedScaleBecomesThePagesViewportInTheSavedFile) {
    RealApp r;
    ASSERT_TRUE(r.app->open_bytes_with_focus("two.pdf", app_test::bytes_of(app_test::pdf_with_pages(2)), true));
    r.app->docs[0].page = 1;
    // A second harness draws just the panel over the same application. It holds r by reference, so
    // it is declared after r and is destroyed before it.
    qt::Harness panel([&](qt::Ui& ui) { panel_body(ui, *r.app); }, {420, 1400});
    panel.run(2);
    panel.click_node(qt::Role::TextField, "Scale");
    panel.step();
    panel.type("1:50");
    panel.step();
    panel.click_node(qt::Role::TextField, "Label");
    panel.run(2);
    // Leaving the field queues the edit on the tab; the document is unchanged until
    // process_pending_edits runs.
    ASSERT_TRUE(r.app->docs[0].pending_edit);
    ASSERT_TRUE(r.app->process_pending_edits());
    const auto* doc = r.app->tab_document(0);
    ASSERT_TRUE(doc && doc->editor);
    ASSERT_EQ(doc->editor->undo.size(), 1u);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Set measurement scale");

    // A distance of 72 points on that page reads 25.4 mm × 50.
    const EnginePage source(r.app->session.services(), *doc, true);
    // The fallback passed is inches, which would read "1.00 in". Getting 25.4 mm × 50 = 1270 mm,
    // or 1.27 m, shows that the page's own scale was found.
    auto scale = source.scale_or(1, {100, 100}, "in", 1.0 / 72);
    ASSERT_TRUE(scale) << scale.error();
    const std::array<Point, 2> pts{Point{100, 100}, Point{172, 100}};
    const auto reading = quorvant_measure::reading(quorvant_measure::MeasureKind::Distance, pts, *scale);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->text, "1.27 m");

    auto bytes = r.app->session.save_bytes(doc->id);
    ASSERT_TRUE(bytes);
    const auto file = r.dir / "scaled.pdf";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // qpdf opens the file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>((*bytes)->data()),
                                                static_cast<std::streamsize>((*bytes)->size()));
    // Errors go to the same file as the JSON, so the text printed when the command fails explains
    // why. qpdf also exits with a non-zero code on warnings, so a file it merely warns about fails
    // here too.
    const std::string cmd = "qpdf --json=2 --json-key=qpdf '" + file.string() + "' > '" +
                            (r.dir / "out.json").string() + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << RealApp::read(r.dir / "out.json");
    const auto json = nlohmann::json::parse(RealApp::read(r.dir / "out.json"));
    const auto& objects = json["qpdf"][1];
    // In qpdf's JSON a reference is a string such as "5 0 R", stored under "obj:5 0 R". Lookups go
    // through this because an entry may be written in place or as a reference; it follows one
    // step. The key must exist, since a const lookup of a missing key is undefined in
    // nlohmann::json, hence the contains check before /VP.
    const auto resolve = [&](const nlohmann::json& v) -> const nlohmann::json& {
        if (v.is_string() && v.get<std::string>().ends_with(" R")) return objects["obj:" + v.get<std::string>()]["value"];
        return v;
    };
    const auto& pages = resolve(resolve(objects["trailer"]["value"]["/Root"])["/Pages"])["/Kids"];
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_FALSE(resolve(pages[0]).contains("/VP"));
    const auto& page2 = resolve(pages[1]);
    ASSERT_TRUE(page2.contains("/VP")) << page2.dump();
    const auto& vps = resolve(page2["/VP"]);
    ASSERT_EQ(vps.size(), 1u);
    const auto& vp = resolve(vps[0]);
    // qpdf puts "u:" before text strings, so the name in the file is what follows it.
    EXPECT_EQ(vp["/Name"], "u:Drawing scale");
    EXPECT_EQ(vp["/BBox"], nlohmann::json::parse("[0, 0, 612, 792]"));
    const auto& measure = resolve(vp["/Measure"]);
    EXPECT_EQ(measure["/R"], "u:1 mm = 0.05 m") << measure.dump();
    EXPECT_EQ(resolve(resolve(measure["/D"])[0])["/U"], "u:m") << measure.dump();
}

// One letter page holding two dimension lines without a scale, which no reading can be made of.
std::string page_with_unscaled_lines() {
    // The line is marked as a dimension but has no /Measure entry, so it is counted among the
    // unsupported entries and gets no row.
    const std::string line = "<< /Type /Annot /Subtype /Line /IT /LineDimension /Rect [0 0 72 10] /L [0 0 72 0] >>";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >> endobj\n"
        "4 0 obj " + line + " endobj\n5 0 obj " + line + " endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(MeasurePanel, UnsupportedEntriesAreLeftOutAndABusyDialogQueuesTheExport) {
    RealApp r;
    ASSERT_TRUE(r.app->open_bytes_with_focus("lines.pdf", app_test::bytes_of(page_with_unscaled_lines()), true));
    r.add_distance(0, {100, 100}, {172, 100}, "door");
    const auto target = r.dir / "measurements.csv";
    r.app->pickers.preset = std::vector<std::string>{target.string()};

    // No dialog open: the unsupported-format toast first.
    export_csv(*r.app);
    // Checked right after the call, because the frames that follow replace this toast with the one
    // for the finished export.
    EXPECT_EQ(r.app->toast, "2 measurements use an unsupported format and are left out.");
    r.h->run(3);
    EXPECT_EQ(r.app->toast, "Saved measurements.");
    const std::string csv = RealApp::read(target);
    // Two line ends: the header and the "door" row, with neither of the unscaled lines.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;

    // A dialog on screen: the request waits, and the waiting toast replaces the other one.
    std::filesystem::remove(target);
    r.app->pickers.showing->store(true);
    export_csv(*r.app);
    ASSERT_EQ(r.app->pickers.waiting.size(), 1u);
    // Refers into the queue's front entry, so it is read before the flag is cleared and the frames
    // run that take the entry out.
    const auto& ask = r.app->pickers.waiting.front().ask;
    EXPECT_EQ(ask.kind, quorvant_ui::platform::pickers::AskKind::SaveFile);
    EXPECT_EQ(ask.file_name, "measurements.csv");
    EXPECT_EQ(ask.filters, (quorvant_ui::platform::pickers::Filters{{"CSV", {"csv"}}}));
    EXPECT_FALSE(ask.folder);
    EXPECT_FALSE(ask.title);
    EXPECT_EQ(r.app->toast, "Another file dialog is still open. This one will open when it closes.");
    r.h->run(2);
    EXPECT_FALSE(std::filesystem::exists(target));
    r.app->pickers.showing->store(false);
    r.h->run(4);
    EXPECT_TRUE(std::filesystem::exists(target));
}

namespace {

// Steps the panel until a label shows: the saved list is read on a worker.
bool await_label(qt::Harness& panel, std::string_view text) {
    for (int i = 0; i < 2000; ++i) {
        if (panel.tree().find(qt::Role::Label, text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        panel.step();
    }
    return false;
}

}  // namespace

// The saved list is read on a worker: the panel says so until it comes, an edit has it read
// again (the list before it showing meanwhile), and the list equals the one read on the frame.
TEST(MeasurePanel, TheSavedListIsReadOnAWorkerAfterEachChange) {
    RealApp r;
    ASSERT_TRUE(r.app->open_bytes_with_focus("two.pdf", app_test::bytes_of(app_test::pdf_with_pages(2)), true));
    r.add_distance(1, {100, 100}, {172, 100}, "door");
    qt::Harness panel([&](qt::Ui& ui) { panel_body(ui, *r.app); }, {420, 1400});
    panel.step();
    ASSERT_TRUE(await_label(panel, "Saved measurements: 1"));
    r.add_distance(0, {100, 100}, {136, 100}, "sill");
    panel.step();
    ASSERT_TRUE(await_label(panel, "Saved measurements: 2"));
    const auto* doc = r.app->tab_document(0);
    ASSERT_TRUE(doc && doc->editor);
    const auto listing = quorvant_measure::list(doc->editor->doc);
    // The labels come from row_label, so this compares the list's content and does not depend on
    // how a row is worded.
    for (const auto& m : listing.measurements) EXPECT_TRUE(panel.tree().find(qt::Role::Button, row_label(m)));

    // Closed while a listing is read: the worker's copy is freed on its own.
    r.add_distance(0, {10, 10}, {46, 10}, "gap");
    // One frame with the new revision asks for another reading, and the tab is closed straight
    // after, without waiting for the worker.
    panel.step();
    r.app->close_tab(0);
    panel.run(3);
    EXPECT_TRUE(panel.tree().find(qt::Role::Label, "Open a PDF to measure it."));
}

TEST(MeasurePanel, PickingASavedMeasurementShowsIt) {
    RealApp r;
    ASSERT_TRUE(r.app->open_bytes_with_focus("two.pdf", app_test::bytes_of(app_test::pdf_with_pages(2)), true));
    r.add_distance(1, {100, 100}, {172, 100}, "door");
    // Tool number 2 is Area, as the next check shows, and number 1 is Perimeter, as the last part
    // of the test shows.
    r.app->tool = quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::Measure, 2};
    qt::Harness panel([&](qt::Ui& ui) { panel_body(ui, *r.app); }, {420, 1400});
    panel.run(2);
    EXPECT_TRUE(panel.tree().find(qt::Role::Button, "Area")->selected);
    ASSERT_TRUE(await_label(panel, "Saved measurements: 1"));
    panel.click_node(qt::Role::Button, "Page 2: 1.00 in door");
    panel.run(2);
    const auto& tab = r.app->docs[0];
    EXPECT_EQ(tab.page, 1u);
    ASSERT_TRUE(tab.selected_comment);
    EXPECT_EQ(tab.selected_comment->page, 1u);
    EXPECT_EQ(tab.selected_comment->index, 0u);
    // Picking a row leaves the measuring tool, so that the picked measurement is the selected
    // comment under the Select tool.
    EXPECT_EQ(r.app->tool.kind, quorvant_ui::state::ActiveTool::Kind::Select);
    EXPECT_TRUE(panel.tree().find(qt::Role::Label, "1.00 in"));

    // A tool button cancels the sketch and makes its tool the active one.
    panel.click_node(qt::Role::Button, "Perimeter");
    panel.run(1);
    EXPECT_EQ(r.app->tool, (quorvant_ui::state::ActiveTool{quorvant_ui::state::ActiveTool::Kind::Measure, 1}));
    EXPECT_FALSE(tab_view(r.app->docs[0]).reading);
}

TEST(MeasurePanel, TheExportCommandWritesTheFile) {
    RealApp r;
    ASSERT_TRUE(r.app->open_bytes_with_focus("two.pdf", app_test::bytes_of(app_test::pdf_with_pages(2)), true));
    const auto target = r.dir / "measurements.csv";
    r.app->pickers.preset = std::vector<std::string>{target.string()};
    // Goes through the command table and not through export_csv directly, so it also covers the
    // link between the two.
    EXPECT_TRUE(r.app->execute("measure.export"));
    r.h->run(3);
    // No measurements: the header line alone.
    EXPECT_EQ(RealApp::read(target), "Page,Index,Type,Value,Unit,Label,Author,Scale\r\n");
}

TEST(MeasurePanel, ApplyIsDisabledWithoutTheRightToAnnotate) {
    PanelFrame f;
    f.may_annotate = false;
    f.h.run(2);
    ASSERT_TRUE(f.find(qt::Role::Button, "Apply scale"));
    EXPECT_TRUE(f.find(qt::Role::Button, "Apply scale")->disabled);
    // The right is read anew in each frame, so a single frame is enough for the button to follow
    // it.
    f.may_annotate = true;
    f.h.run(1);
    EXPECT_FALSE(f.find(qt::Role::Button, "Apply scale")->disabled);
}

TEST(MeasurePanel, ExportWithoutATabDoesNothing) {
    RealApp r;
    export_csv(*r.app);
    // With no active tab the export stops before it shows a toast or asks for a file name.
    EXPECT_FALSE(r.app->toast);
    EXPECT_TRUE(r.app->pickers.waiting.empty());
}

}  // namespace

}  // namespace panel_test
