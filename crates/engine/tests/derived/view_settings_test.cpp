// Comment and layer visibility with their pool rebuilds, the font refresh, address proposals
// from the page text (a stand-in matcher, the boxes checked against pdftotext's word boxes),
// and form data exports by format.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_annot/service.hpp"
#include "quorvant_annot/testing/fake.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "quorvant_xfdf/testing/fake.hpp"

namespace view_settings_test {

namespace {

using namespace quorvant_engine;
using ::testing::_;
using ::testing::NiceMock;
using quorvant_render::inspect::LayerOp;
using quorvant_render::inspect::ObjId;

// The buffer is const and shared, so the session can hold on to it after the string it came from
// is gone.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Page 1: an address broken over two lines; page 2: an address under a link.
std::string two_pages() {
    // The names in double braces are left for build_pdf to fill in, so the text can be edited
    // without recounting lengths and offsets. The baselines on page 1 are 300 and, after the move
    // of -20, 280; the box checks further down rely on them, on the 12-point size and on the left
    // edge at 50.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >> endobj
3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Courier >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >> /Contents 5 0 R >> endobj
5 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf 50 300 Td (see http://exam) Tj 0 -20 Td (ple.com/x today) Tj ET
endstream
endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Resources << /Font << /F1 3 0 R >> >> /Contents 7 0 R >> endobj
7 0 obj << /Length {{len}} >>
stream
BT /F1 12 Tf 50 300 Td (at http://covered.org now) Tj ET
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// Finds the listed addresses literally, as the address matcher would.
std::vector<quorvant_annot::UrlMatch> find_needles(std::u32string_view text,
                                                   const std::vector<std::u32string>& needles) {
    std::vector<quorvant_annot::UrlMatch> out;
    for (const auto& n : needles) {
        // Searching on from at + 1 finds repeated and overlapping occurrences too.
        for (auto at = text.find(n); at != std::u32string_view::npos; at = text.find(n, at + 1)) {
            std::string url;
            for (char32_t c : n)
                if (c != U' ') url.push_back(static_cast<char>(c));
            // Positions count char32_t characters and the end is exclusive. The narrowing to char
            // above holds for ASCII needles, the kind used here.
            out.push_back({at, at + n.size(), url});
        }
    }
    // The needles are searched one after another, so matches come out grouped by needle; sorting
    // puts them in text order.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.start < b.start; });
    return out;
}

// A session with one open document and fake annotation and form data services, which a test can
// give new actions after construction. The document is opened as form.pdf, a name the export tests
// look for.
struct Viewing {
    std::shared_ptr<NiceMock<quorvant_annot::testing::FakeService>> annot =
        std::make_shared<NiceMock<quorvant_annot::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_xfdf::testing::FakeService>> xfdf =
        std::make_shared<NiceMock<quorvant_xfdf::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;

    explicit Viewing(const std::string& pdf, std::vector<std::u32string> needles = {}) {
        auto services = Services::defaults();
        services.annot = annot;
        services.xfdf = xfdf;
        // needles is captured by value because the action runs long after the constructor's
        // parameter is gone.
        ON_CALL(*annot, find_urls).WillByDefault([needles](std::u32string_view text) {
            return find_needles(text, needles);
        });
        session = std::make_unique<Session>(services);
        id = session->open("form.pdf", {}, as_bytes(pdf), {}).value();
    }
    // Looks the document up again on each call; both dereferences take for granted that the id is
    // still open.
    document::Document& doc() { return **session->find(id); }
};

// Hiding comments counts as a change of the document, unlike the layer choices below: changes goes
// up by one and the pool is replaced. Asking for the state already set, or naming an unknown
// document, returns false, and the repeated request leaves changes as it was.
TEST(ViewSettings, HideCommentsRebuildsOnlyOnAChange) {
    Viewing v(two_pages());
    const auto before = v.doc().changes;
    const auto* pool = v.doc().pool.get();
    EXPECT_TRUE(session::set_hide_comments(*v.session, v.id, true));
    EXPECT_TRUE(v.doc().render_config.hide_comments);
    EXPECT_EQ(v.doc().changes, before + 1);
    EXPECT_NE(v.doc().pool.get(), pool);
    EXPECT_FALSE(session::set_hide_comments(*v.session, v.id, true));
    EXPECT_EQ(v.doc().changes, before + 1);
    EXPECT_FALSE(session::set_hide_comments(*v.session, doc_state::DocId{999}, false));
}

// Three layers A, B, C in one radio-button group, and D outside it.
void give_layers(document::Document& doc, std::vector<bool> visible) {
    // Written straight into the inspection result, since the test PDF has no layers itself. A to D
    // become objects 20 to 23, and visible must have four entries because it is read by index.
    doc.info.layers.clear();
    for (std::uint32_t i = 0; i < 4; ++i) {
        quorvant_render::inspect::Layer layer;
        layer.id = {20 + i, 0};
        layer.visible = visible[i];
        doc.info.layers.push_back(layer);
    }
    doc.info.layer_groups = {{ObjId{20, 0}, ObjId{21, 0}, ObjId{22, 0}}};
}

std::vector<bool> shown(const document::Document& doc) {
    std::vector<bool> out;
    for (const auto& l : doc.info.layers) out.push_back(l.visible);
    return out;
}

// Runs lists of layer operations from a given start and compares the visibility, the return value,
// the pool and the render configuration. Turning a layer on hides the others of its radio group
// when preserve is set; turning one off leaves them alone.
TEST(ViewSettings, LayerStatesWithRadioGroups) {
    const ObjId a{20, 0}, b{21, 0}, d{23, 0}, missing{99, 0};
    struct Row {
        const char* what;
        std::vector<bool> start;
        std::vector<std::pair<LayerOp, ObjId>> ops;
        // Whether the radio-button rule applies. Without it, turning A on leaves B and C as they
        // were.
        bool preserve;
        std::vector<bool> want;
        // Says whether the final state differs from the start, not whether an operation ran: On
        // followed by Off of a hidden layer gives false.
        bool changed;
    };
    // The flags stand for A, B, C, D. In the first row A goes on, so its group mates B and C go
    // off, while D, outside the group, stays on. In the last row B is shown already, yet A is
    // still turned off, so the row counts as changed.
    const Row rows[] = {
        {"on hides the group", {false, true, true, true}, {{LayerOp::On, a}}, true,
         {true, false, false, true}, true},
        {"on without the rule", {false, true, true, true}, {{LayerOp::On, a}}, false,
         {true, true, true, true}, true},
        {"toggle off leaves the group", {true, true, true, true}, {{LayerOp::Toggle, a}}, true,
         {false, true, true, true}, true},
        {"toggle on applies the rule", {false, true, false, true}, {{LayerOp::Toggle, a}}, true,
         {true, false, false, true}, true},
        {"off outside any group", {true, true, true, true}, {{LayerOp::Off, d}}, true,
         {true, true, true, false}, true},
        {"on then off cancels out", {false, false, false, false},
         {{LayerOp::On, a}, {LayerOp::Off, a}}, false, {false, false, false, false}, false},
        {"unknown references are skipped", {true, true, true, true}, {{LayerOp::Off, missing}},
         true, {true, true, true, true}, false},
        {"on of a shown layer still hides its mates", {true, true, false, false},
         {{LayerOp::On, b}}, true, {false, true, false, false}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Viewing v(two_pages());
        give_layers(v.doc(), row.start);
        const auto changes = v.doc().changes;
        // Compared by address afterwards: the same pointer means the pool was kept, as it must be
        // when nothing changed.
        const auto* pool = v.doc().pool.get();
        EXPECT_EQ(session::set_layer_state(*v.session, v.id, row.ops, row.preserve), row.changed);
        EXPECT_EQ(shown(v.doc()), row.want);
        // A layer is a way of viewing the document, not a change to it: the revision that a
        // save in flight and an open file dialog hold the document to stays.
        EXPECT_EQ(v.doc().changes, changes);
        if (!row.changed) {
            EXPECT_EQ(v.doc().pool.get(), pool);
            continue;
        }
        // The render configuration carries every layer's state in inspection order.
        ASSERT_TRUE(v.doc().render_config.layers);
        const auto& choices = *v.doc().render_config.layers;
        ASSERT_EQ(choices.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i) {
            // Choices are keyed by the layer's object number, 20 to 23, and not by its place in
            // the list.
            EXPECT_EQ(choices[i].num, static_cast<std::int32_t>(20 + i));
            EXPECT_EQ(choices[i].visible, row.want[i]);
        }
    }
}

TEST(ViewSettings, LayerVisibleByIndex) {
    Viewing v(two_pages());
    give_layers(v.doc(), {true, true, true, true});
    const auto changes = v.doc().changes;
    const auto* pool = v.doc().pool.get();
    // Four layers have indexes 0 to 3, so 4 is the first one out of range; it is refused and the
    // pool stays.
    EXPECT_FALSE(session::set_layer_visible(*v.session, v.id, 4, false));  // index == count
    EXPECT_FALSE(session::set_layer_visible(*v.session, v.id, 1, true));   // already so
    EXPECT_EQ(v.doc().pool.get(), pool);
    EXPECT_TRUE(session::set_layer_visible(*v.session, v.id, 1, false));
    // Index 1 is B. Turning it off leaves its group mates A and C shown.
    EXPECT_EQ(shown(v.doc()), (std::vector<bool>{true, false, true, true}));
    EXPECT_NE(v.doc().pool.get(), pool) << "pictures drawn with the old choices are dropped";
    EXPECT_EQ(v.doc().changes, changes);
    // The new choice must be in the render configuration too, or the new pool would draw the layer
    // as before.
    EXPECT_FALSE((*v.doc().render_config.layers)[1].visible);
}

TEST(ViewSettings, FontsAreReadAgainOnlyWhenStale) {
    Viewing v(two_pages());
    auto& doc = v.doc();
    // Inspects the same bytes directly, to have the list that a refresh should arrive at.
    const auto fresh = quorvant_render::inspect::core::inspect(doc.display_bytes, std::nullopt);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->fonts.size(), 1u);
    EXPECT_EQ(fresh->fonts[0].name, "Courier");
    // A name the file doesn't have. As long as it is in the list, the fonts haven't been read
    // again.
    quorvant_render::inspect::FontInfo old;
    old.name = "Old";
    doc.info.fonts = {old};
    session::refresh_fonts(*v.session, v.id);
    ASSERT_EQ(doc.info.fonts.size(), 1u);  // not stale: nothing is read
    EXPECT_EQ(doc.info.fonts[0].name, "Old");
    // This flag is what makes refresh_fonts read the file; the call clears it once the fonts are
    // taken in.
    doc.index_stale = true;
    session::refresh_fonts(*v.session, v.id);
    EXPECT_EQ(doc.info.fonts, fresh->fonts);
    EXPECT_FALSE(doc.index_stale);
    // Bytes that no longer read keep the list.
    doc.info.fonts = {old};
    doc.display_bytes = as_bytes("not a pdf");
    doc.index_stale = true;
    session::refresh_fonts(*v.session, v.id);
    ASSERT_EQ(doc.info.fonts.size(), 1u);
    EXPECT_EQ(doc.info.fonts[0].name, "Old");
    // Cleared after a failed read as well, so unreadable bytes aren't read again on the next call.
    EXPECT_FALSE(doc.index_stale);
}

TEST(FindUrls, TwoLinesGiveTwoBoxesAndALinkedAddressNone) {
    // The first needle runs over the line break on page 1, the second lies under the link on page
    // 2, so one find is expected for two matches.
    Viewing v(two_pages(), {U"http://exam ple.com/x", U"http://covered.org"});
    // The link on page 2 covers its address (x from 50 + 3 × 7.2, baseline 300).
    ON_CALL(*v.annot, list_links).WillByDefault([](const auto&) {
        // Page 1 counted from zero. The address has 18 characters and runs from 71.6 to 71.6 + 18
        // × 7.2 = 201.2, while the link ends at 200: a link hides an address without covering it
        // to the last point.
        return std::vector<quorvant_annot::LinkItem>{{1, 9, 0, {60, 295, 200, 312}}};
    });
    const auto found = session::find_urls(*v.session, v.id);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].page, 0u);
    // The space that joined the two lines is not part of the address.
    EXPECT_EQ(found[0].url, "http://example.com/x");
    ASSERT_EQ(found[0].boxes.size(), 2u);
    // Courier at 12 points: 7.2 points a character. "see " comes before the address.
    const auto& first = found[0].boxes[0];
    const auto& second = found[0].boxes[1];
    EXPECT_NEAR(first[0], 50 + 4 * 7.2, 1.0);
    EXPECT_NEAR(first[2], 50 + 15 * 7.2, 1.0);
    EXPECT_NEAR(second[0], 50, 1.0);
    // "ple.com/x" has 9 characters, which puts the right edge at 114.8, before " today".
    EXPECT_NEAR(second[2], 50 + 9 * 7.2, 1.0);
    // Each baseline must lie inside its own box. The last check keeps the second box from reaching
    // more than 10 points below its baseline.
    EXPECT_LT(first[1], 300);
    EXPECT_GT(first[3], 300);
    EXPECT_LT(second[1], 280);
    EXPECT_GT(second[3], 280);
    EXPECT_GT(second[1], 270);
}

TEST(FindUrls, BoxesCoverTheAddressOnACorpusPage) {
    const auto file = quorvant_testkit::corpus_dir() / "qpdf" / "fields-split-1.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    Viewing v(quorvant_testkit::read_file(file.string()), {U"https://www.qbilt.org"});
    const auto found = session::find_urls(*v.session, v.id);
    ASSERT_EQ(found.size(), 1u);
    ASSERT_EQ(found[0].boxes.size(), 1u);
    // pdftotext's word box, turned to user space (page height 792).
    auto bbox = quorvant_testkit::run_tool({"pdftotext", "-bbox", "-l", "1", file.string(), "-"});
    ASSERT_EQ(bbox.exit_code, 0);
    // The angle brackets make the address the whole word, not a part of a longer one.
    const auto at = bbox.out.find(">https://www.qbilt.org<");
    ASSERT_NE(at, std::string::npos);
    // Cuts out the word's opening tag, from the last "<word" before the match up to the match, so
    // that value() can't read a neighbour's numbers.
    const auto line = bbox.out.substr(bbox.out.rfind("<word", at), at - bbox.out.rfind("<word", at));
    auto value = [&](const char* key) {
        // Steps over the key and the two characters =" to the first digit: for xMin="72.0" p
        // points at the 7.
        const auto p = line.find(key) + std::string(key).size() + 2;
        return std::stod(line.substr(p, line.find('"', p) - p));
    };
    const auto& box = found[0].boxes[0];
    EXPECT_NEAR(box[0], value("xMin"), 1.5);
    EXPECT_NEAR(box[2], value("xMax"), 1.5);
    // The box spans the word's line (fonts differ in how tall they call a line).
    EXPECT_LT(box[1], 792 - value("yMax") + 6);
    // pdftotext measures y downwards from the top of the page and the box upwards from the bottom,
    // hence 792 - y, which also turns yMin into the upper edge.
    EXPECT_GT(box[3], 792 - value("yMin") - 6);
}

// The real address search and links: once the file's own link is gone, what the search finds
// becomes one link per box, which qpdf reads back with the address and the box; the search
// then finds nothing, and undo takes the new links away.
TEST(FindUrls, TheLibraryMakesLinksOfWhatItFinds) {
    const auto file = quorvant_testkit::corpus_dir() / "qpdf" / "fields-split-1.pdf";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    auto services = Services::defaults();
    // Puts the library's service in place before the session is built, so the search and the link
    // edits below are real ones.
    services.annot = quorvant_annot::library_service();
    Session session(services);
    const auto id = session.open("form.pdf", {}, as_bytes(quorvant_testkit::read_file(file.string())),
                                 {})
                        .value();
    // The file links its address already: the search leaves it out until that link goes.
    EXPECT_TRUE(session::find_urls(session, id).empty());
    // Has to come before the search: an address under a link isn't proposed.
    ASSERT_TRUE(session.apply(id, edit::RemoveAllLinks{}));
    const auto found = session::find_urls(session, id);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].url, "https://www.qbilt.org");
    edit::CreateLinks create;
    std::vector<std::pair<std::string, std::array<double, 4>>> expected;
    for (const auto& f : found) {
        // One entry carries all the boxes of an address, but expected gets one pair per box,
        // because that is how many link annotations are to be written.
        create.links.push_back({f.page, f.boxes, f.url});
        for (const auto& box : f.boxes)
            expected.emplace_back(f.url, box);
    }
    create.style.colour = quorvant_annot::Rgb{0, 0, 1};
    ASSERT_TRUE(session.apply(id, create));
    // The new links now cover what was found, which also keeps a second run from making the same
    // links twice.
    EXPECT_TRUE(session::find_urls(session, id).empty());

    const auto bytes = session.save_bytes(id);
    ASSERT_TRUE(bytes.has_value());
    quorvant_testkit::TempDir dir;
    const std::string saved = dir.file("linked.pdf");
    quorvant_testkit::write_file(saved, std::string((*bytes)->begin(), (*bytes)->end()));
    EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", saved}).exit_code, 0);
    const auto out = quorvant_testkit::run_tool(
        {"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", saved});
    ASSERT_EQ(out.exit_code, 0);
    const auto parsed = nlohmann::json::parse(out.out);
    // In qpdf's JSON version 2 the first element is a header and the second holds the objects,
    // under keys such as "obj:4 0 R".
    const auto& objects = parsed["qpdf"][1];
    // The links the first page lists (the removed one stays in the file, unreferenced).
    const auto& page = objects["obj:" + parsed["pages"][0]["object"].get<std::string>()]["value"];
    auto annots = page.value("/Annots", nlohmann::json::array());
    // /Annots may be an array in the page or a reference to one; a reference shows up as a string
    // and is followed once.
    if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
    std::vector<std::pair<std::string, std::array<double, 4>>> links;
    for (const auto& entry : annots) {
        const auto& v = objects["obj:" + entry.get<std::string>()]["value"];
        // Leaves out form fields and other annotations, and links without an action, which have no
        // /URI to read.
        if (!v.is_object() || v.value("/Subtype", "") != "/Link" || !v.contains("/A")) continue;
        const auto& r = v["/Rect"];
        // qpdf puts "u:" before a text string, and substr(2) takes it off.
        links.emplace_back(v["/A"]["/URI"].get<std::string>().substr(2),
                           std::array<double, 4>{r[0].get<double>(), r[1].get<double>(),
                                                 r[2].get<double>(), r[3].get<double>()});
    }
    ASSERT_EQ(links.size(), expected.size());
    for (const auto& [url, box] : expected) {
        SCOPED_TRACE(url);
        // Matches by address and box, not by order, with half a point of slack on each coordinate
        // for rounding in the saved numbers.
        const auto match = std::find_if(links.begin(), links.end(), [&](const auto& l) {
            bool near = true;
            for (std::size_t k = 0; k < 4; ++k)
                near = near && std::abs(l.second[k] - box[k]) <= 0.5;
            return l.first == url && near;
        });
        EXPECT_NE(match, links.end());
    }

    ASSERT_TRUE(session.undo(id));
    // One undo takes back the CreateLinks edit and no more: if the removal before it were undone
    // too, the file's own link would be back and the search would find nothing.
    EXPECT_EQ(session::find_urls(session, id), found);
}

// A change of look alone keeps a target the library would never write: the saved file holds
// the launch action and the script object byte for byte as they were.
TEST(Links, AStyleChangeKeepsForeignActionsByteForByte) {
    // The two targets are stored differently on purpose: launch is a dictionary inside its link,
    // script an object of its own that the second link refers to.
    const std::string launch = "<< /S /Launch /F (run.exe) /NewWindow true >>";
    const std::string script = "6 0 obj\n<< /S /JavaScript /JS (app.alert\\(1\\)) >>\nendobj";
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] /Annots [4 0 R 5 0 R] >> "
        "endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A " + launch + " >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Link /Rect [0 60 50 110] /A 6 0 R >> endobj\n" +
        script + "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n"
                 "%%EOF\n");
    auto services = Services::defaults();
    services.annot = quorvant_annot::library_service();
    Session session(services);
    const auto id = session.open("links.pdf", {}, as_bytes(pdf), {}).value();
    quorvant_annot::LinkStyle red;
    red.colour = quorvant_annot::Rgb{1, 0, 0};
    red.border_width = 2;
    // Sets a style and an index but no target, so the edit has no say about where the link leads.
    edit::ChangeLink first;
    first.style = red;
    first.index = 0;
    ASSERT_TRUE(session.apply(id, first));
    // The same style for the second link; only the index differs.
    edit::ChangeLink second = first;
    second.index = 1;
    ASSERT_TRUE(session.apply(id, second));
    const auto bytes = session.save_bytes(id);
    ASSERT_TRUE(bytes.has_value());
    const std::string saved((*bytes)->begin(), (*bytes)->end());
    // The launch action is written again inside the changed link with every entry as it was;
    // the script object is not written again at all.
    const auto update = saved.substr(pdf.size());
    EXPECT_NE(update.find("/A <</S /Launch/F (run.exe)/NewWindow true>>/BS <</W 2/S /S>>"),
              std::string::npos)
        << update;
    // The second link is written again with its reference, so it still leads to the untouched
    // object 6.
    EXPECT_NE(update.find("/A 6 0 R"), std::string::npos) << update;
    EXPECT_EQ(update.find("JavaScript"), std::string::npos);
    EXPECT_EQ(saved.substr(0, pdf.size()), pdf);
}

// A window reads a document's page list first and its whole inspection later: an XFA form's
// data exports as XFA data before that, since the document's own /XFA entry decides.
TEST(ExportData, AnXfaFormsDataExportsBeforeItsInspectionIsTakenIn) {
    quorvant_xfa::testing::XfaPdf form;
    form.packets = quorvant_xfa::testing::standard_packets("<subform name=\"f\"/>", "<f><a>1</a></f>");
    form.fields = {"a"};
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(form);
    Session session(Services::defaults());
    // Must be set before open, so that the exports below run while the inspection hasn't been
    // taken in.
    session.defer_inspection = true;
    const auto id =
        session.open("form.pdf", {}, as_bytes(std::string(bytes.begin(), bytes.end())), {}).value();
    const std::string ns = "http://www.xfa.org/schema/xfa-data/1.0/";
    // The two flags are comments and fields, in that order.
    auto xml = session::export_data(session, id, quorvant_xfdf::Format::Xml, false, true);
    ASSERT_TRUE(xml) << xml.error().message();
    // The XML is the data of the form itself, with a declaration in front, the xfa namespace added
    // to its root element and a newline at the end.
    EXPECT_EQ(std::string(xml->begin(), xml->end()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<f xmlns:xfa=\"" + ns + "\"><a>1</a></f>\n");
    auto xdp = session::export_data(session, id, quorvant_xfdf::Format::Xdp, false, true);
    ASSERT_TRUE(xdp) << xdp.error().message();
    // The XDP refers to the PDF by the name the document was opened under.
    EXPECT_NE(std::string(xdp->begin(), xdp->end()).find("<pdf href=\"form.pdf\""), std::string::npos);
}

TEST(ExportData, FormatsGoToTheirExporters) {
    Viewing v(two_pages());
    std::string named;
    ON_CALL(*v.xfdf, export_xfdf)
        .WillByDefault([&](const auto&, bool comments, bool fields, const std::string& name) {
            named = name;
            // Two bytes spell out the flags received: comments false and fields true give "-f".
            // Flags passed on in the wrong order would give "c-".
            return quorvant_xfdf::Result<std::vector<std::uint8_t>>(
                std::vector<std::uint8_t>{comments ? std::uint8_t{'c'} : std::uint8_t{'-'},
                                          fields ? std::uint8_t{'f'} : std::uint8_t{'-'}});
        });
    ON_CALL(*v.xfdf, export_data).WillByDefault([](const auto&, quorvant_xfdf::Format) {
        return quorvant_xfdf::Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'x'});
    });
    auto xfdf = session::export_data(*v.session, v.id, quorvant_xfdf::Format::Xfdf, false, true);
    ASSERT_TRUE(xfdf);
    EXPECT_EQ(*xfdf, (std::vector<std::uint8_t>{'-', 'f'}));
    EXPECT_EQ(named, "form.pdf");
    // XDP is refused for a document without XFA data, and the error names the formats that do
    // work.
    auto xdp = session::export_data(*v.session, v.id, quorvant_xfdf::Format::Xdp, false, true);
    ASSERT_FALSE(xdp);
    EXPECT_EQ(xdp.error().message(),
              "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)");
    // XML of an ordinary form goes to the exporter's export_data, whose action answers with the
    // single byte x.
    auto xml = session::export_data(*v.session, v.id, quorvant_xfdf::Format::Xml, true, true);
    ASSERT_TRUE(xml);
    EXPECT_EQ(*xml, (std::vector<std::uint8_t>{'x'}));
    EXPECT_EQ(session::export_data(*v.session, doc_state::DocId{999}, quorvant_xfdf::Format::Csv,
                                   false, true)
                  .error()
                  .kind,
              EditError::Kind::NoSuchDocument);
}

TEST(ExportData, FdfFailureShowsTheDataErrorUnchanged) {
    Viewing v(two_pages());
    // Fails in the exporter itself. The error must come through with the kind Data and the full
    // sentence made from the limit's text, with nothing put before or after it.
    ON_CALL(*v.xfdf, export_fdf).WillByDefault([](const auto&, bool, bool, const std::string&) {
        return quorvant_xfdf::Result<std::vector<std::uint8_t>>(
            std::unexpected(quorvant_xfdf::DataError::export_limit("100,000 comments")));
    });
    auto fdf = session::export_data(*v.session, v.id, quorvant_xfdf::Format::Fdf, true, false);
    ASSERT_FALSE(fdf);
    EXPECT_EQ(fdf.error().kind, EditError::Kind::Data);
    EXPECT_EQ(fdf.error().message(),
              "FDF export exceeds the 100,000 comments limit; no data was exported");
}

}  // namespace

}  // namespace view_settings_test
