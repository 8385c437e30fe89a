// Built-in stamps and crops made by the page tools on a real file, saved and read back by qpdf:
// the stamp's /Name and /Rect, the same size at 100 % and 200 %, the by-line only on a dynamic
// stamp, and the crop's /CropBox.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "rig.hpp"

namespace saved_test {

namespace {

namespace tk = quorvant_testkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
namespace an = quorvant_annot;
using Json = nlohmann::json;

// Opens pdfjs/autoprint.pdf in an engine session, copies its first page into a rig, makes one edit
// there with mouse input, applies that edit to the session and reads the saved bytes back through
// qpdf's JSON. The rig shows its subject as page 1, so use_page puts the real page there and
// on_first_page turns the edit's page number back to 0 before it is applied. The checks look at
// what qpdf parsed, not at the engine's own state. Without the corpus or qpdf the tests are
// skipped.
std::shared_ptr<const std::vector<std::uint8_t>> corpus_bytes(const std::string& name) {
    const std::string text = tk::read_file((tk::corpus_dir() / name).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The dictionaries of qpdf's JSON of `bytes` (objects' values).
std::vector<Json> dictionaries(const std::vector<std::uint8_t>& bytes) {
    tk::TempDir dir;
    tk::write_file(dir.file("out.pdf"), std::string(bytes.begin(), bytes.end()));
    // qpdf exits with 3 when it has warnings and with 2 on errors, so asking for 0 also fails a
    // file that qpdf could repair while reading.
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("out.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    // Version 1 of the JSON is asked for by number because version 2 puts the objects under a key
    // other than "objects".
    const auto r = tk::run_tool({"qpdf", "--json=1", "--json-key=objects", dir.file("out.pdf")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Json> out;
    // With exceptions turned off, malformed output parses to a discarded value. That is not an
    // object, so the caller gets an empty list and fails on its own check.
    const Json j = Json::parse(r.out, nullptr, false);
    if (!j.is_object() || !j.contains("objects")) return out;
    for (const auto& [key, value] : j["objects"].items()) {
        const Json* d = &value;
        // A wrapped entry holds its object under "value". The name cannot clash with a PDF key,
        // since those keep their leading slash here.
        if (d->contains("value")) d = &(*d)["value"];
        if (d->is_object()) out.push_back(*d);
    }
    return out;
}

// The key must be present, as a const Json cannot add a missing one. Elements that a short array
// lacks stay 0.
std::array<double, 4> rect_of(const Json& d, const char* key) {
    std::array<double, 4> r{};
    const Json& a = d[key];
    for (std::size_t i = 0; i < 4 && i < a.size(); ++i) r[i] = a[i].get<double>();
    return r;
}

// The page tool's edit made on page 1 of the rig, moved to page 0 of the real document.
ed::Edit on_first_page(const ed::Edit& e) {
    // The rig shares its edits as const, so the page number is changed in a copy. Edits of other
    // kinds come back unchanged.
    ed::Edit copy = e;
    if (auto* add = std::get_if<ed::AddAnnotation>(&copy.value)) add->annotation.page = 0;
    if (auto* boxes = std::get_if<ed::SetPageBoxes>(&copy.value)) boxes->pages = {0};
    return copy;
}

// A rig whose page 1 is page 0 of `info` (its box, /Rotate and size).
void use_page(place_rig::Rig& rig, const quorvant_render::inspect::PageInfo& page, float zoom) {
    const auto& b = page.visible_box;
    rig.spec = place_rig::PageSpec{b.x0, b.y0, b.x1, b.y1, page.rotation, 0, zoom};
    rig.start();
    // This has to follow start(), which fills pages[1] from the spec and would overwrite the real
    // page's data.
    rig.info.pages[1] = page;
}

// Clicks a stamp of `kind` onto the middle of the letter page at `zoom`, saves, and gives the
// new Stamp dictionary.
Json placed_stamp(std::uint8_t kind, float zoom) {
    quorvant_engine::Session session;
    auto id = session.open("autoprint.pdf", {}, corpus_bytes("pdfjs/autoprint.pdf"), std::nullopt);
    // EXPECT with an early return stands in for ASSERT, which needs a function returning void. The
    // empty Json then fails the caller's is_object().
    EXPECT_TRUE(id);
    if (!id) return {};
    auto doc = session.find(*id);
    EXPECT_TRUE(doc);
    place_rig::Rig rig;
    rig.tool = cv::tool_kind::kStamp;
    rig.payload = kind;
    use_page(rig, (*doc)->info.pages.at(0), zoom);
    // The middle is given as fractions, so the same point of the page is hit at any zoom.
    rig.click(rig.at(0.5f, 0.5f));
    EXPECT_EQ(rig.edits.size(), 1u);
    if (rig.edits.size() != 1) return {};
    auto applied = session.apply(*id, on_first_page(*rig.edits[0]));
    EXPECT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    EXPECT_TRUE(saved);
    if (!saved) return {};
    for (const Json& d : dictionaries(**saved))
        if (d.value("/Subtype", "") == "/Stamp") return d;
    ADD_FAILURE() << "no stamp";
    return {};
}

TEST(SavedPlacing, AnApprovedStampKeepsItsNameCentreAndSizeAtEveryZoom) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf";
    const auto [w, h] = an::StampKind(an::StampKind::Approved).size();
    std::vector<std::array<double, 4>> rects;
    for (const float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        const Json d = placed_stamp(an::StampKind::Approved, zoom);
        ASSERT_TRUE(d.is_object());
        EXPECT_EQ(d.value("/Name", ""), "/" + std::string(an::StampKind(an::StampKind::Approved).name()));
        const auto r = rect_of(d, "/Rect");
        // The middle of a 612 × 792 page is (306, 396).
        EXPECT_NEAR((r[0] + r[2]) / 2, 306, 0.01);
        EXPECT_NEAR((r[1] + r[3]) / 2, 396, 0.01);
        EXPECT_NEAR(std::abs(r[2] - r[0]), w, 0.01);
        EXPECT_NEAR(std::abs(r[3] - r[1]), h, 0.01);
        EXPECT_FALSE(d.contains("/QVByLine"));
        rects.push_back(r);
    }
    ASSERT_EQ(rects.size(), 2u);
    // The two sizes are held to a much tighter tolerance than the nominal size above: a stamp
    // measured in screen units would come out half as large at 200 %.
    EXPECT_NEAR(rects[0][2] - rects[0][0], rects[1][2] - rects[1][0], 1e-6);
    EXPECT_NEAR(rects[0][3] - rects[0][1], rects[1][3] - rects[1][1], 1e-6);
}

TEST(SavedPlacing, TheDynamicApprovedStampCarriesItsText) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf";
    const Json d = placed_stamp(an::StampKind::DynApproved, 1);
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ(d.value("/Name", ""), "/" + std::string(an::StampKind(an::StampKind::DynApproved).name()));
    ASSERT_TRUE(d.contains("/QVByLine")) << d.dump();
    // The text is the rig's stamp_text. Searching the dumped value keeps the test independent of
    // how the by-line is wrapped.
    EXPECT_NE(d["/QVByLine"].dump().find("By Ann at 10:00"), std::string::npos) << d["/QVByLine"].dump();
}

TEST(SavedPlacing, ACropDragBecomesTheCropBox) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf";
    quorvant_engine::Session session;
    auto id = session.open("autoprint.pdf", {}, corpus_bytes("pdfjs/autoprint.pdf"), std::nullopt);
    ASSERT_TRUE(id);
    auto doc = session.find(*id);
    ASSERT_TRUE(doc);
    place_rig::Rig rig;
    rig.tool = cv::tool_kind::kCrop;
    use_page(rig, (*doc)->info.pages.at(0), 0.5f);  // (50, 50) – (356, 446)
    // The rig's drag first goes on to (310, 360) and then returns, so the crop must follow the
    // release point and not the farthest one.
    rig.drag({100, 150}, {300, 350});
    ASSERT_EQ(rig.edits.size(), 1u);
    auto applied = session.apply(*id, on_first_page(*rig.edits[0]));
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved);
    bool seen = false;
    for (const Json& d : dictionaries(**saved)) {
        if (d.value("/Type", "") != "/Page" || !d.contains("/CropBox")) continue;
        seen = true;
        // Screen (100, 150) – (300, 350) at 50 % is view (100, 200) – (500, 600).
        const auto r = rect_of(d, "/CropBox");
        // PDF counts y from the bottom of the page: the view's 600 becomes 792 - 600 = 192 and its
        // 200 becomes 792 - 200 = 592. The x values carry over as they are.
        const std::array<double, 4> want{100, 192, 500, 592};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r[i], want[i], 0.01) << i;
    }
    // Without this the test would pass when no page has a /CropBox, as the loop would then check
    // nothing.
    EXPECT_TRUE(seen);
}

}  // namespace

}  // namespace saved_test
