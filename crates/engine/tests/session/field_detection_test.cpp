// Field detection through the session on real files: a drawn tax form without its fields gets
// them back as one undoable edit that qpdf reads, the same form with its fields gets nothing
// over them, a scan of it (upright and turned) counts as scanned and gets turned widgets, text
// recognition labels what it reads, and the batch action step adds the same fields. Small made
// pages show which pictures make a page a scan.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/images.hpp"
#include "quorvant_engine/actions.hpp"
#include "quorvant_engine/detect_frame.hpp"
#include "quorvant_engine/field_detection.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "session/opened.hpp"

namespace field_detection_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace fd = quorvant_engine::field_detection;
using StoreDoc = quorvant_cos::document::Document;
using quorvant_cos::Object;
using Json = nlohmann::json;
using Rect = std::array<double, 4>;
using Kind = quorvant_forms::detect::CandidateKind;

// Relative to the corpus directory; the tests that read it call QV_REQUIRE_CORPUS() first.
constexpr const char* kForm = "pdfjs/prefilled_f1040.pdf";

// Copies the text into a shared, immutable buffer, the form in which StoreDoc::open_as takes a
// file here.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The file without its form: the catalog's /AcroForm and every widget annotation removed.
std::string stripped(const std::string& original) {
    auto store = StoreDoc::open_as(bytes_of(original), {}, StoreDoc::kMaxDecodeLimit);
    // gtest's ASSERT_ macros return without a value, so they don't compile in a function returning
    // a string. The helpers record the failure with EXPECT_ and return an empty string where they
    // cannot go on.
    EXPECT_TRUE(store);
    if (!store) return {};
    const auto root = store->root();
    EXPECT_TRUE(store->update_dict(root->num, root->generation, [](quorvant_cos::Dict& d) { d.remove("AcroForm"); }));
    for (const auto& page : quorvant_model::pages(*store)) {
        auto dict = store->dict(Object(page.id));
        if (!dict || !dict->get("Annots")) continue;
        // /Annots may be an indirect reference to the array, so it is resolved before being read
        // as one. If it resolves to something other than an array, nothing is kept and the entry
        // is removed below.
        const auto annots = store->resolve(*dict->get("Annots"));
        quorvant_cos::Array kept;
        if (annots && annots->as_array())
            for (const auto& a : *annots->as_array()) {
                const auto d = store->dict(a);
                // Links, notes and other annotations stay, and so does an entry whose dictionary
                // cannot be read. Only the page's reference to a widget goes; the widget object
                // itself is not deleted here.
                if (!d || d->name("Subtype") != "Widget") kept.push_back(a);
            }
        // The filtered list is written back as a direct array, even where the page had a reference
        // to one. A page left with no annotations loses the entry instead of keeping an empty
        // array.
        EXPECT_TRUE(store->update_dict(page.id.num, page.id.generation, [&](quorvant_cos::Dict& d) {
            if (kept.empty()) d.remove("Annots");
            else d.set("Annots", Object(kept));
        }));
    }
    const auto written = quorvant_cos::writer::write_full(*store, {});
    EXPECT_TRUE(written);
    return written ? std::string(written->begin(), written->end()) : std::string();
}

// Passing false for exceptions makes malformed output a discarded JSON value instead of a throw.
// Only standard output is parsed, so messages qpdf prints to its error stream cannot spoil the
// JSON.
Json qpdf_json(const std::string& bytes) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    return Json::parse(tk::run_tool({"qpdf", "--json=2", "--json-key=acroform", "--json-key=pages",
                                     "--json-key=qpdf", dir.file("f.pdf")})
                           .out,
                       nullptr, false);
}

// qpdf exits with 0 only when it has neither errors nor warnings to report, so comparing with 0
// also rejects a file that qpdf can read but complains about.
int qpdf_check(const std::string& bytes) {
    tk::TempDir dir;
    tk::write_file(dir.file("f.pdf"), bytes);
    return tk::run_tool({"qpdf", "--check", dir.file("f.pdf")}).exit_code;
}

// A saved field as qpdf lists it: its name, page (from 1) and widget rectangle.
struct Listed {
    std::string name;
    int page = 0;
    Rect rect{};
};
// Joins two parts of qpdf's output: the form summary gives name, page and the widget's object
// reference, and the object table gives the rectangle. qpdf lists one entry per widget, so a field
// with two widgets would appear twice under one name.
std::vector<Listed> listed_fields(const std::string& bytes) {
    const auto json = qpdf_json(bytes);
    // In version 2 of qpdf's JSON, the "qpdf" entry is a pair: a header first, then the table of
    // objects.
    const auto& objects = json["qpdf"][1];
    std::vector<Listed> out;
    for (const auto& f : json["acroform"]["fields"]) {
        Listed l{f["fullname"].get<std::string>(), f["pageposfrom1"].get<int>(), {}};
        // The table's keys are the reference with a prefix: a widget given as "12 0 R" is found
        // under "obj:12 0 R".
        const auto key = "obj:" + f["annotation"]["object"].get<std::string>();
        const auto& rect = objects[key]["value"]["/Rect"];
        // A /Rect with fewer than four numbers leaves the remaining corners at 0 instead of
        // reading past its end.
        for (std::size_t i = 0; i < 4 && i < rect.size(); ++i) l.rect[i] = rect[i].get<double>();
        out.push_back(l);
    }
    return out;
}

// Each side is clamped by itself, so an inverted rectangle has area 0. Without that, two negative
// sides would multiply to a positive area, and common() would report an overlap for rectangles
// that lie diagonally apart.
double area(const Rect& r) { return std::max(0.0, r[2] - r[0]) * std::max(0.0, r[3] - r[1]); }
// Builds the intersection without testing whether there is one. For [0 0 10 10] and [20 0 30 10]
// it is [20 0 10 10], whose width of -10 is clamped by area(), giving 0.
double common(const Rect& a, const Rect& b) {
    return area({std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])});
}
// Shared area divided by the area of the union, from 0 for disjoint to 1 for equal rectangles. Two
// 10 × 10 squares shifted by 5 share 50 of 150, which gives a third. Two empty rectangles give
// 0/0, a NaN, which fails the >= and > comparisons used in the tests.
double iou(const Rect& a, const Rect& b) {
    const double both = common(a, b);
    return both / (area(a) + area(b) - both);
}
// Both directions must overlap by more than one unit, so neighbours that share an edge or a border
// line do not count. Spans 0 to 100 and 99.5 to 200 overlap by 0.5 and pass as separate.
bool overlap_beyond_a_point(const Rect& a, const Rect& b) {
    return std::min(a[2], b[2]) - std::max(a[0], b[0]) > 1 && std::min(a[3], b[3]) - std::max(a[1], b[1]) > 1;
}

using session_test::Opened;

// Inside the page box, give or take the rounding of its 32-bit corners.
template <class Box>
bool inside(const Rect& r, const Box& box) {
    // Near 600 points, neighbouring 32-bit floats lie about 0.00006 apart, so this slack covers
    // the rounding while staying far below anything visible on a page.
    constexpr double e = 1e-3;
    return r[0] >= static_cast<double>(box.x0) - e && r[1] >= static_cast<double>(box.y0) - e &&
           r[2] <= static_cast<double>(box.x1) + e && r[3] <= static_cast<double>(box.y1) + e;
}

bool have_tools() {
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) return false;
    return true;
}

// Strips the form, detects on what is left, saves, and compares qpdf's listing of the result with
// the listing of the original. The authored widgets thus serve as the expected answer, which the
// detector never gets to see.
TEST(FieldDetection, DrawnFormGetsItsFieldsBackAsOneUndoStep) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftoppm missing";
    const auto original = tk::read_file((tk::corpus_dir() / kForm).string());
    const auto bare = stripped(original);
    // Checks the starting point first: a damaged strip, or one with fields left in it, would make
    // the checks on the detected result meaningless.
    ASSERT_EQ(qpdf_check(bare), 0);
    ASSERT_TRUE(listed_fields(bare).empty());
    // Setting this variable to a path keeps the stripped form for looking at by hand;
    // QV_KEEP_DETECTED does the same for the result.
    if (const char* keep = std::getenv("QV_KEEP_STRIPPED")) tk::write_file(keep, bare);

    Opened doc(bare);
    const auto names = fd::auto_detect_fields(doc.session, doc.id, {});
    ASSERT_TRUE(names) << names.error().message();
    ASSERT_GT(names->size(), 20u);
    const auto& undo = (*doc.session.find(doc.id))->editor->undo;
    // All the fields must share a single undo entry, which is what lets the one undo() at the end
    // take them away together.
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo.back().label.text, "Detect form fields");

    const auto saved = doc.saved();
    if (const char* keep = std::getenv("QV_KEEP_DETECTED")) tk::write_file(keep, saved);
    EXPECT_EQ(qpdf_check(saved), 0);
    const auto fields = listed_fields(saved);
    // Each returned name must stand for exactly one saved widget, because qpdf lists widgets.
    ASSERT_EQ(fields.size(), names->size());
    std::set<std::string> unique;
    std::set<int> pages;
    const auto& info = (*doc.session.find(doc.id))->info.pages;
    for (const auto& f : fields) {
        unique.insert(f.name);
        pages.insert(f.page);
        // Must come before the lookup: page 0 minus 1, converted to size_t, would become a huge
        // index into the page list, which counts from 0 while qpdf counts from 1.
        ASSERT_GE(f.page, 1);
        const auto& box = info[static_cast<std::size_t>(f.page - 1)].visible_box;
        EXPECT_TRUE(inside(f.rect, box)) << f.name;
    }
    // A set drops repeats, so equal sizes mean that no two fields share a name.
    EXPECT_EQ(unique.size(), fields.size());
    EXPECT_EQ(pages, (std::set<int>{1, 2}));
    // Each pair is compared once, and only within a page, since rectangles on different pages may
    // have the same coordinates.
    for (std::size_t i = 0; i < fields.size(); ++i)
        for (std::size_t j = i + 1; j < fields.size(); ++j)
            if (fields[i].page == fields[j].page) {
                EXPECT_FALSE(overlap_beyond_a_point(fields[i].rect, fields[j].rect))
                    << fields[i].name << " and " << fields[j].name;
            }

    // How many of the author's widgets a detected field finds, and the other way round.
    const auto authored = listed_fields(original);
    // Counted in both directions because the two answer different questions: found drops when
    // authored widgets are overlooked, matching drops when fields are invented. A detected field
    // covering exactly half of an authored one, with nothing outside it, scores 50 / (50 + 100 -
    // 50) = 0.5 and still counts.
    std::size_t found = 0, matching = 0;
    for (const auto& a : authored)
        found += std::any_of(fields.begin(), fields.end(),
                             [&](const Listed& f) { return f.page == a.page && iou(f.rect, a.rect) >= 0.5; });
    for (const auto& f : fields)
        matching += std::any_of(authored.begin(), authored.end(),
                                [&](const Listed& a) { return f.page == a.page && iou(f.rect, a.rect) >= 0.5; });
    std::printf("detected %zu fields; %zu of %zu authored widgets matched, %zu detected fields match one\n",
                fields.size(), found, authored.size(), matching);
    // The limits are loose on purpose of the comparison: more than a quarter of the widgets found,
    // more than half of the detections matching. Integer division rounds the limit down, so for 10
    // widgets it is 2 and 3 must be found.
    EXPECT_GT(found, authored.size() / 4);
    EXPECT_GT(matching, fields.size() / 2);

    // One undo takes every field away again.
    ASSERT_TRUE(doc.session.undo(doc.id));
    // Saved again rather than read from the session, so the check covers the file a user would get
    // after the undo.
    const auto undone = doc.saved();
    EXPECT_EQ(qpdf_check(undone), 0);
    EXPECT_TRUE(listed_fields(undone).empty());
}

// The proposals are compared with the session's own list of existing fields. detect_fields_turned
// only proposes, so that list stays as it was opened throughout the loop.
TEST(FieldDetection, FormWithItsFieldsGetsNothingOverThem) {
    QV_REQUIRE_CORPUS();
    Opened doc(tk::read_file((tk::corpus_dir() / kForm).string()));
    const auto& fields = *(*doc.session.find(doc.id))->fields;
    // Guards against an empty pass: without existing fields, neither the name check nor the
    // overlap check would test anything.
    ASSERT_GT(fields.size(), 100u);
    std::set<std::string> names;
    for (const auto& f : fields) names.insert(f.name);
    for (const auto& p : fd::detect_fields_turned(doc.session, doc.id, {})) {
        EXPECT_FALSE(names.contains(p.candidate.name)) << p.candidate.name;
        for (const auto& f : fields)
            for (const auto& w : f.widgets)
                if (w.page == p.page) {
                    // Uses the detector's own overlap rule, not the one-unit tolerance of
                    // overlap_beyond_a_point above.
                    EXPECT_FALSE(quorvant_forms::detect::overlap(w.rect, p.candidate.rect))
                        << p.candidate.name << " over " << f.name;
                }
    }
}

TEST(FieldDetection, PagesAreChosenInTheirGivenOrderAndReadOnlyDocumentsGiveNothing) {
    QV_REQUIRE_CORPUS();
    Opened doc(stripped(tk::read_file((tk::corpus_dir() / kForm).string())));
    // An empty page list means the whole document, which the size comparison with {1, 0} below
    // confirms. Page numbers here count from 0.
    const auto all = fd::detect_fields_turned(doc.session, doc.id, {});
    // Index 7 contributes nothing and raises no error; the proposals for page 1 are still
    // returned.
    const auto second = fd::detect_fields_turned(doc.session, doc.id, {1, 7});
    const auto reversed = fd::detect_fields_turned(doc.session, doc.id, {1, 0});
    ASSERT_FALSE(second.empty());
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](const fd::Proposal& p) { return p.page == 1; }));
    ASSERT_EQ(reversed.size(), all.size());
    // Proposals follow the order of the request, not of the document: page 1 was asked for first,
    // so its fields lead and those of page 0 close the list.
    EXPECT_EQ(reversed.front().page, 1u);
    EXPECT_EQ(reversed.back().page, 0u);
    // An id the session does not know yields an empty list, not an error.
    EXPECT_TRUE(fd::detect_fields_turned(doc.session, doc_state::DocId{999}, {}).empty());
    // Nothing found: no edit, nothing to undo.
    EXPECT_TRUE(fd::auto_detect_fields(doc.session, doc.id, {9})->empty());
    EXPECT_TRUE((*doc.session.find(doc.id))->editor->undo.empty());
    (*doc.session.find(doc.id))->editor.reset();
    // Without its editor the document is read-only, and the same call that found fields above now
    // returns none. This has to be the last step, because the undo check before it reads through
    // the editor.
    EXPECT_TRUE(fd::detect_fields_turned(doc.session, doc.id, {}).empty());
}

// A fixed name and page index, "F" and 2, so the batch test can look for both in the edits while
// its rows vary the rest.
fd::Proposal proposal(Kind kind, Rect rect, std::int64_t rotation) {
    return {{kind, "F", rect}, 2, rotation};
}

TEST(FieldDetection, BatchAddsEachProposalWithItsProperties) {
    using quorvant_forms::FieldProps;
    using quorvant_forms::NewField;
    // The proposal going in, and the kind of field and the properties expected in the two edits
    // coming out.
    struct Row {
        fd::Proposal p;
        NewField field;
        FieldProps props;
    };
    // A comb's cell count is expected as the maximum length, together with one flag bit switched
    // on; the field itself is added as ordinary text.
    FieldProps comb;
    comb.max_len = std::optional<std::uint64_t>(8);
    comb.flag_changes = {{1u << 24, true}};
    FieldProps turned;
    // For a turned proposal the rectangle is expected a second time, next to the rotation. Upright
    // rows expect empty properties, since adding the field already gives it its rectangle.
    turned.rect = std::pair<std::uint64_t, Rect>{0, {10, 10, 40.5, 200}};
    turned.rotation = std::pair<std::uint64_t, std::int64_t>{0, 90};
    FieldProps upside_down;
    upside_down.rect = std::pair<std::uint64_t, Rect>{0, {0, 0, 200, 30.5}};
    upside_down.rotation = std::pair<std::uint64_t, std::int64_t>{0, 180};
    FieldProps turned_short = turned;
    turned_short.rect->second = {10, 10, 30, 200};
    // The text rows sit on both sides of a limit: a height of exactly 30 still gives Text{false},
    // 30.5 gives Text{true}. At 180 degrees the height still decides. At 90 it is the width: 40.5
    // - 10 = 30.5 gives true and 30 - 10 = 20 gives false, although both boxes are 190 high.
    const std::vector<Row> rows{
        {proposal(Kind::text(), {0, 0, 200, 30}, 0), NewField::Text{false}, {}},
        {proposal(Kind::text(), {0, 0, 200, 30.5}, 0), NewField::Text{true}, {}},
        {proposal(Kind::text(), {0, 0, 200, 30.5}, 180), NewField::Text{true}, upside_down},
        // Turned a quarter, the text runs up the page: its width decides.
        {proposal(Kind::text(), {10, 10, 40.5, 200}, 90), NewField::Text{true}, turned},
        {proposal(Kind::text(), {10, 10, 30, 200}, 90), NewField::Text{false}, turned_short},
        {proposal(Kind::check_box(), {0, 0, 12, 12}, 0), NewField::CheckBox{}, {}},
        {proposal(Kind::comb(8), {0, 0, 160, 20}, 0), NewField::Text{false}, comb},
    };
    for (const auto& row : rows) {
        // The span views the row's single proposal in place, so batch_of is tested without a
        // document or a session.
        const auto batch = fd::batch_of(std::span(&row.p, 1));
        const auto* b = std::get_if<edit::Batch>(&batch.value);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->label, "Detect form fields");
        // Two edits per proposal even when there are no properties to change. Their order matters:
        // the second addresses the field by its name, so the first must have added it.
        ASSERT_EQ(b->edits.size(), 2u);
        const auto* add = std::get_if<edit::AddField>(&b->edits[0].value);
        const auto* change = std::get_if<edit::ChangeFieldProperties>(&b->edits[1].value);
        ASSERT_TRUE(add && change);
        EXPECT_EQ(add->name, "F");
        EXPECT_EQ(add->page, 2u);
        EXPECT_EQ(add->rect, row.p.candidate.rect);
        EXPECT_EQ(add->field, row.field);
        EXPECT_EQ(change->field, "F");
        EXPECT_EQ(change->props, row.props);
    }
}

// The document with its first page's /Rotate set.
std::string turned_first_page(StoreDoc doc, int rotate) {
    const auto page = quorvant_model::pages(doc).front();
    EXPECT_TRUE(doc.update_dict(page.id.num, page.id.generation,
                                [&](quorvant_cos::Dict& d) { d.set("Rotate", Object(std::int64_t{rotate})); }));
    const auto written = quorvant_cos::writer::write_full(doc, {});
    EXPECT_TRUE(written);
    return written ? std::string(written->begin(), written->end()) : std::string();
}

// Page 1 of the form without fields as a scan at 150 dpi: upright, or scanned sideways and
// turned back by the page's /Rotate.
std::string scan_of_page_one(const std::string& bare, int rotate) {
    tk::TempDir dir;
    if (rotate) {
        auto doc = StoreDoc::open_as(bytes_of(bare), {}, StoreDoc::kMaxDecodeLimit);
        EXPECT_TRUE(doc);
        // The two turns cancel out: for 90, the source page is rendered at 360 - 90 = 270, giving
        // a sideways picture, and the scan's own /Rotate of 90 brings it to 360, upright again for
        // the reader.
        tk::write_file(dir.file("in.pdf"), turned_first_page(std::move(*doc), 360 - rotate));
    } else {
        tk::write_file(dir.file("in.pdf"), bare);
    }
    // With -singlefile the output is named page.png, without the page number pdftoppm would
    // otherwise append; the read below depends on that name.
    const auto ran = tk::run_tool({"pdftoppm", "-r", "150", "-f", "1", "-l", "1", "-png", "-singlefile",
                                   dir.file("in.pdf"), dir.file("page")});
    EXPECT_EQ(ran.exit_code, 0) << ran.err;
    const auto png = tk::read_file(dir.file("page.png"));
    const std::vector<std::uint8_t> bytes(png.begin(), png.end());
    // The same 150 as in the rendering, so the scan keeps the size of the original page: 1275
    // pixels become 1275 × 72 / 150 = 612 points.
    auto made = quorvant_create::from_images_with_resolution({{"page.png", bytes}}, 150.0);
    EXPECT_TRUE(made);
    if (!made) return {};
    return turned_first_page(std::move(*made), rotate);
}

// Steps answering the same words, in user space, for every selected page of a job, and a
// recognizer behind them that is never asked (the steps are the fake's).
struct FixedWords {
    // Holds the answer to give and records what was asked: how often the job step ran and with
    // which jobs.
    std::vector<quorvant_ocr::PlacedWord> words;
    int runs = 0;
    std::vector<ocr::OcrJob> jobs;
};

ocr::Recognition fixed_recognition(const std::shared_ptr<FixedWords>& fixed) {
    // Static, so one idle engine is built and shared by every recognition made here. Its callback
    // would return no lines if it were called.
    static const auto idle = std::make_shared<const quorvant_ocr::Ocr>(quorvant_ocr::Ocr::with_lines(
        [](auto, auto, auto, auto) { return std::vector<quorvant_ocr::Line>{}; }));
    ocr::Recognition recognition;
    // Any value here reports models as present, so detection goes on to load_engine, which ignores
    // the two names and hands back the idle engine.
    recognition.find_models = [] { return quorvant_ocr::Models{"d", "r"}; };
    recognition.load_engine = [] {
        return quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>(idle);
    };
    // The lambda holds its own share of the fake, so the counts it writes are visible to the test
    // through the same pointer, however often the recognition is copied.
    recognition.run_job = [fixed](const quorvant_ocr::Ocr&, const ocr::OcrJob& job) {
        ++fixed->runs;
        fixed->jobs.push_back(job);
        std::vector<ocr::OcrPage> out;
        // One result per selected page, each with the same words, whichever page it is.
        for (const auto page : job.selected) out.push_back({fixed->words, std::nullopt, page, 0});
        return out;
    };
    return recognition;
}

// Detection as it was before any recognizer: no models.
ocr::Recognition no_models() {
    ocr::Recognition recognition;
    recognition.find_models = [] { return std::optional<quorvant_ocr::Models>(); };
    return recognition;
}

// Detects on the same page scanned upright and sideways, then compares the proposals pair by pair.
// This relies on both runs giving them in the same order, which holds only if the order comes from
// the page as seen and not from user space.
TEST(FieldDetection, ScannedFormUprightAndTurnedGetsTheSameFields) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftoppm missing";
    const auto bare = stripped(tk::read_file((tk::corpus_dir() / kForm).string()));
    Opened upright(scan_of_page_one(bare, 0));
    Opened turned(scan_of_page_one(bare, 90));
    const auto straight = fd::detect_fields_turned(upright.session, upright.id, {}, no_models());
    const auto quarter = fd::detect_fields_turned(turned.session, turned.id, {}, no_models());
    ASSERT_GT(straight.size(), 10u);
    // Stops the test on a mismatch, because the loops below index both lists with one counter.
    ASSERT_EQ(quarter.size(), straight.size());
    // Without recognition models the fields come unlabelled.
    for (std::size_t i = 0; i < straight.size(); ++i) {
        EXPECT_TRUE(straight[i].candidate.name.starts_with("Text") ||
                    straight[i].candidate.name.starts_with("Check Box"))
            << straight[i].candidate.name;
        EXPECT_EQ(straight[i].rotation, 0);
        EXPECT_EQ(quarter[i].rotation, 90);
    }
    const auto& upright_frame = (*upright.session.find(upright.id))->info.pages[0];
    const auto& turned_frame = (*turned.session.find(turned.id))->info.pages[0];
    const auto& box = turned_frame.visible_box;
    for (std::size_t i = 0; i < straight.size(); ++i) {
        const auto& r = quarter[i].candidate.rect;
        EXPECT_TRUE(inside(r, box));
        // Seen as the user sees each page, the two fields lie on the same spot of the form:
        // the turned scan shows the same picture upright, to within the rendering's rounding.
        const auto a = detect_frame::user_to_upright(upright_frame, straight[i].candidate.rect);
        const auto b = detect_frame::user_to_upright(turned_frame, r);
        // The conversion can come back without a rectangle, so both results are checked before
        // they are dereferenced.
        ASSERT_TRUE(a && b);
        EXPECT_GT(iou(*a, *b), 0.8) << straight[i].candidate.name;
    }

    // Applied, every turned widget carries the page's turn.
    const auto applied = fd::auto_detect_fields(turned.session, turned.id, {}, no_models());
    ASSERT_TRUE(applied) << applied.error().message();
    const auto saved = turned.saved();
    EXPECT_EQ(qpdf_check(saved), 0);
    const auto json = qpdf_json(saved);
    std::size_t widgets = 0;
    for (const auto& f : json["acroform"]["fields"]) {
        const auto& annot = json["qpdf"][1]["obj:" + f["annotation"]["object"].get<std::string>()]["value"];
        ASSERT_TRUE(annot.contains("/MK")) << f["fullname"];
        // /MK may be written inside the widget or as an object of its own. qpdf shows a reference
        // as a string, which is then looked up in the object table like the widget itself.
        const auto& mk = annot["/MK"].is_string() ? json["qpdf"][1]["obj:" + annot["/MK"].get<std::string>()]["value"]
                                                  : annot["/MK"];
        EXPECT_EQ(mk["/R"], 90) << f["fullname"];
        ++widgets;
    }
    // Also keeps the loop above from passing on an empty field list.
    EXPECT_EQ(widgets, quarter.size());
}

TEST(FieldDetection, RecognisedWordsLabelAScanWithoutText) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftoppm missing";
    const auto bare = stripped(tk::read_file((tk::corpus_dir() / kForm).string()));
    Opened doc(scan_of_page_one(bare, 0));
    const auto unlabelled = fd::detect_fields_turned(doc.session, doc.id, {}, no_models());
    ASSERT_FALSE(unlabelled.empty());
    // A word just left of the first text proposal, on its baseline, as a recogniser places it.
    const auto first = std::find_if(unlabelled.begin(), unlabelled.end(), [](const fd::Proposal& p) {
        // A text field is needed because the word placed beside it is expected to become its name.
        return p.candidate.kind == Kind::text();
    });
    ASSERT_NE(first, unlabelled.end());
    const auto& r = first->candidate.rect;
    // Each word has a start point, a vector along the text and one up the letters. The first
    // starts 50 left of the field and runs 46, ending 4 points short of its edge. Using the
    // detected rectangle keeps the word in place even if detection shifts slightly.
    auto engine = std::make_shared<FixedWords>(FixedWords{{
        {"Surname:", {r[0] - 50, r[1] + 2}, {46, 0}, {0, 9}},
        {"speck", {r[0] - 50, r[3] + 40}, {20, 0}, {0, 3}},  // under 4 points tall
    }});
    auto recognition = fixed_recognition(engine);
    const auto labelled = fd::detect_fields_turned(doc.session, doc.id, {}, recognition);
    // The recognizer is asked once for the page, not once for each field.
    EXPECT_EQ(engine->runs, 1);
    // One job of the one page, with the default settings.
    ASSERT_EQ(engine->jobs.size(), 1u);
    EXPECT_EQ(engine->jobs[0].selected, (std::vector<std::uint64_t>{0}));
    EXPECT_EQ(engine->jobs[0].settings, ocr::OcrSettings{});
    ASSERT_EQ(labelled.size(), unlabelled.size());
    // Looked up by rectangle rather than by position in the list. Exact equality works because
    // both runs read the same page and the words change names, not geometry.
    const auto named = std::find_if(labelled.begin(), labelled.end(),
                                    [&](const fd::Proposal& p) { return p.candidate.rect == r; });
    ASSERT_NE(named, labelled.end());
    // The colon printed after the label does not become part of the name.
    EXPECT_EQ(named->candidate.name, "Surname");
    // No engine, or a failing one: the page keeps its unlabelled fields.
    recognition.load_engine = [] {
        return quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>(
            std::unexpected(std::string("no engine")));
    };
    // Compares complete proposals, so a failed engine must give the very result of having no
    // models, with no error passed on to the caller.
    EXPECT_EQ(fd::detect_fields_turned(doc.session, doc.id, {}, recognition), unlabelled);
}

// With the system recognizer, the scan's fields take their printed labels' names, upright and
// turned alike.
TEST(FieldDetection, ScannedFormFieldsAreNamedAfterTheirRecognisedLabels) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftoppm missing";
    if (!ocr::available()) GTEST_SKIP() << "no recognizer data";
    const auto bare = stripped(tk::read_file((tk::corpus_dir() / kForm).string()));
    // Each turn opens a fresh document, and the trace adds the angle to any failure message.
    for (const int turn : {0, 90}) {
        SCOPED_TRACE(turn);
        Opened doc(scan_of_page_one(bare, turn));
        // Used only for the printed comparison; the checks below apply to the recognized run.
        const auto unnamed = fd::detect_fields_turned(doc.session, doc.id, {}, no_models());
        const auto named = fd::detect_fields_turned(doc.session, doc.id, {});
        // Words also tell labels from boxes, so the count of fields may change.
        ASSERT_GT(named.size(), 10u);
        std::size_t labelled = 0;
        // Counts names without the two fallback prefixes. A printed label that itself begins with
        // "Text" is counted as unlabelled, so the figure can come out too low but not too high.
        for (const auto& p : named)
            labelled += !p.candidate.name.starts_with("Text") && !p.candidate.name.starts_with("Check Box");
        std::cout << "turned " << turn << ": " << labelled << " of " << named.size()
                  << " fields named after a printed label (" << unnamed.size() << " unnamed without recognition)\n";
        EXPECT_GE(labelled, named.size() / 2);
    }
}

// Feeds words straight into the mapping, without a file or an engine. The frame is a 600 × 800
// page shown turned by 90 degrees, hence 800 × 600 as seen.
TEST(FieldDetection, RecognisedWordsAreMappedIntoTheUprightFrame) {
    quorvant_render::inspect::PageInfo frame;
    frame.visible_box = {0, 0, 600, 800};
    frame.size = {800, 600};
    frame.rotation = 90;
    // "up" runs 50 up the page with its letters pointing left; turned clockwise it reads to the
    // right, 50 wide and 10 tall. "flat" runs to the right and ends up running down the page.
    const ocr::OcrPage page{{{"up", {100, 100}, {0, 50}, {-10, 0}},
                             {"flat", {100, 100}, {50, 0}, {0, 3.9}},
                             {"nan", {NAN, 100}, {50, 0}, {0, 10}}},
                            std::nullopt,
                            0,
                            0};
    const auto words = ocr::recognized_words(page, frame);
    // Turned a quarter, a word written up the user-space page reads across the upright one; the
    // word whose letters are 3.9 points tall there is dropped, and so is the NaN.
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0].text, "up");
    EXPECT_NEAR(words[0].rect[2] - words[0].rect[0], 50, 1e-9);
    EXPECT_NEAR(words[0].rect[3] - words[0].rect[1], 10, 1e-9);
    EXPECT_EQ(words[1].text, "flat");  // 50 tall across, 3.9 wide
}

// Two separate sessions on the same bytes: in a shared one, the command's fields would already
// cover the boxes when the step came to look for them.
TEST(FieldDetection, TheActionStepAddsWhatTheCommandAdds) {
    QV_REQUIRE_CORPUS();
    if (!have_tools()) GTEST_SKIP() << "qpdf or pdftoppm missing";
    const auto bare = stripped(tk::read_file((tk::corpus_dir() / kForm).string()));
    Opened command(bare);
    const auto names = fd::auto_detect_fields(command.session, command.id, {});
    ASSERT_TRUE(names);
    Opened step(bare);
    std::vector<std::string> log;
    const auto ran = actions::apply_step(step.session, step.id, {actions::Step::Kind::DetectFormFields, ""}, log);
    ASSERT_TRUE(ran) << ran.error().message();
    // Two levels are checked: the step succeeded, and the optional it returned on success is
    // empty.
    EXPECT_FALSE(ran->has_value());
    EXPECT_EQ(log, (std::vector<std::string>{"Detect form fields: " + std::to_string(names->size())}));
    const auto fields = listed_fields(step.saved());
    ASSERT_EQ(fields.size(), names->size());
    // Compares in order, so the step must both find the same fields and save them in the sequence
    // in which the command reports its names.
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].name, (*names)[i]);
}

// A one-page document of the given size drawing the given content with the given resources.
std::string made_page(double w, double h, const std::string& content, const std::string& resources,
                      const std::vector<std::string>& extra = {}) {
    // An object's number is its place in this list plus one: catalog 1, page tree 2, page 3,
    // content 4. The extras therefore start at 5, which callers rely on when they write references
    // such as "5 0 R" in the resources.
    std::vector<std::string> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " + std::to_string(h) +
            "] /Contents 4 0 R /Resources " + resources + " >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
    };
    objects.insert(objects.end(), extra.begin(), extra.end());
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it is the position of the object's first byte,
        // as the cross-reference table needs.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const auto xref = out.size();
    // The count includes the free entry for object 0, so four objects give "0 5".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const auto o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes long, including the space before the
        // line break: 10 digits, a space, 5 digits, a space, the letter, a space and the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A gray picture, w × h pixels, white with a black 2-pixel frame at (x, y) of fw × fh pixels
// (top-left origin) when fw > 0.
std::string gray_image(int w, int h, int x, int y, int fw, int fh) {
    // One byte per pixel, rows from the top, starting all white. For a frame at (20, 20) of 160 ×
    // 30, rows 20, 21, 48 and 49 become black across the frame, and the rows between only in its
    // two outermost columns on each side.
    std::string px(static_cast<std::size_t>(w * h), '\xff');
    for (int r = y; r < y + fh && fw > 0; ++r)
        for (int c = x; c < x + fw; ++c)
            if (r < y + 2 || r >= y + fh - 2 || c < x + 2 || c >= x + fw - 2)
                px[static_cast<std::size_t>(r * w + c)] = '\0';
    // The pixels are stored uncompressed, so /Length is simply their count. Joining std::string
    // values keeps the zero bytes of black pixels, which would end a C string.
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(px.size()) +
           " >>\nstream\n" + px + "\nendstream";
}

// The framed box is drawn in every row, so whether fields are found depends only on whether the
// page counts as a scan.
TEST(FieldDetection, WhichPicturesMakeAPageAScan) {
    // A 200 × 200 page: the framed picture (object 5) covers the bottom 80 points; a second
    // picture (object 6) the rest when drawn. The page is a scan when the pictures cover half.
    const std::string framed = gray_image(200, 80, 20, 20, 160, 30);
    // At this scale one pixel is one point, so the frame lies from 20 to 180 across and, counted
    // from the bottom, from 30 to 60.
    const std::string frame_only = "q 200 0 0 80 0 0 cm /A Do Q";
    const std::string both = frame_only + " q 200 0 0 120 0 80 cm /B Do Q";
    const std::string res = "<< /XObject << /A 5 0 R /B 6 0 R >> >>";
    struct Row {
        const char* what;
        std::string content;
        std::string second;
        bool scan;
    };
    // Of the page's 40000 square points, the framed picture alone covers 200 × 80 = 16000, or 40
    // per cent. Stretched to 100 high it reaches exactly half, which is enough. The second picture
    // would fill the page, but adds nothing when it is one pixel wide or sits inside a form.
    const std::vector<Row> rows{
        {"40 per cent", frame_only, gray_image(2, 2, 0, 0, 0, 0), false},
        {"exactly half", "q 200 0 0 100 0 0 cm /A Do Q", gray_image(2, 2, 0, 0, 0, 0), true},
        {"with a 2 x 2 picture", both, gray_image(2, 2, 0, 0, 0, 0), true},
        {"with a 1-pixel-wide picture", both, gray_image(1, 2, 0, 0, 0, 0), false},
        {"with a picture in form artwork",
         frame_only + " q 200 0 0 120 0 80 cm /B Do Q",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /I 7 0 R >> >> /Length 8 "
         ">>\nstream\n/I Do   \nendstream",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Object 7 is always supplied, although only the form artwork row refers to it.
        Opened doc(made_page(200, 200, row.content, res, {framed, row.second, gray_image(2, 2, 0, 0, 0, 0)}));
        const auto found = fd::detect_fields_turned(doc.session, doc.id, {});
        EXPECT_EQ(!found.empty(), row.scan);
        // The pictures contain no lettering, so the fields found must carry the fallback name.
        for (const auto& p : found) EXPECT_EQ(p.candidate.name.substr(0, 4), "Text");
    }
}

TEST(FieldDetection, UnlabelledBoxesOnTwoPagesGetTwoNames) {
    // Two drawn pages, each with one empty box and no words.
    const std::string content = "1 w 50 100 200 20 re S";
    std::string doc2 = made_page(300, 300, content, "<< >>");
    // Made as one page; a second page of the same content through the session's own edit.
    Opened doc(doc2);
    // Copies page 0, so both pages hold a box with identical coordinates and only the page index
    // tells the proposals apart.
    ASSERT_TRUE(doc.session.apply(doc.id, edit::DuplicatePages{std::nullopt, {0}}));
    const auto found = fd::detect_fields_turned(doc.session, doc.id, {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].candidate.name, "Text1");
    // Numbering continues across pages instead of restarting, because field names must be unique
    // in the whole document.
    EXPECT_EQ(found[1].candidate.name, "Text2");
    EXPECT_EQ(found[0].page, 0u);
    EXPECT_EQ(found[1].page, 1u);
    const auto names = fd::auto_detect_fields(doc.session, doc.id, {});
    ASSERT_TRUE(names);
    // The same names come out again because the earlier detection only proposed fields. Had it
    // added them, Text1 and Text2 would already be taken.
    EXPECT_EQ(*names, (std::vector<std::string>{"Text1", "Text2"}));
}

}  // namespace

}  // namespace field_detection_test
