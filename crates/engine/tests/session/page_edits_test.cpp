// Page and document-information edits through the session with the real page-organization
// library, saved and read back by peer tools.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace page_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// Opens `bytes`, applies `edit`, saves incrementally and writes the result into `dir`.
std::string edit_and_save(const doc_state::Bytes& bytes, const Edit& edit, const tk::TempDir& dir,
                          const std::optional<std::string>& password = std::nullopt) {
    Session session;
    auto id = session.open("in.pdf", {}, bytes, password);
    EXPECT_TRUE(id) << id.error().message();
    if (!id) return {};
    auto applied = session.apply(*id, edit);
    EXPECT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    EXPECT_TRUE(saved) << saved.error().message();
    if (!saved) return {};
    const auto path = dir.file("out.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    return path;
}

// The value of one `pdfinfo` line ("Title:   value"), or none.
std::optional<std::string> pdfinfo_field(const std::string& out, const std::string& name) {
    const auto at = out.find(name + ":");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return std::nullopt;
    auto from = out.find_first_not_of(' ', at + name.size() + 1);
    auto to = out.find('\n', from);
    return out.substr(from, to - from);
}

TEST(InfoEdits, ATitleWithoutAPacketMakesNone) {
    if (!tk::tool_exists("pdfinfo") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "peer tools";
    // The Info dictionary is inline in the trailer; the edit makes it an object.
    const auto file = tk::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info << /Producer (P) >> >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    tk::TempDir dir;
    const auto out =
        edit_and_save(as_bytes(file), edit::SetInfoEntry{"Title", " Quarterly \xc3\xa9 "}, dir);
    ASSERT_FALSE(out.empty());
    const auto info = tk::run_tool({"pdfinfo", out}).out;
    EXPECT_EQ(pdfinfo_field(info, "Title"), "Quarterly \xc3\xa9");
    EXPECT_EQ(pdfinfo_field(info, "Producer"), "P");
    EXPECT_EQ(tk::run_tool({"pdfinfo", "-meta", out}).out, "");
    const auto trailer = tk::run_tool({"qpdf", "--show-object=trailer", out}).out;
    EXPECT_NE(trailer.find("/Info 4 0 R"), std::string::npos) << trailer;
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
}

TEST(InfoEdits, ATitleReachesThePacket) {
    QV_REQUIRE_CORPUS();
    tk::TempDir dir;
    for (const char* rel : {"pdfjs/form_two_pages.pdf", "qpdf/V4-aes-clearmeta.pdf"}) {
        SCOPED_TRACE(rel);
        const auto bytes = as_bytes(tk::read_file(corpus(rel)));
        const auto out = edit_and_save(bytes, edit::SetInfoEntry{"Title", "Report"}, dir);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(pdfinfo_field(tk::run_tool({"pdfinfo", out}).out, "Title"), "Report");
        // pdfinfo decrypts a packet that the file leaves unencrypted (EncryptMetadata false),
        // already in the original; qpdf reads the stored bytes as they are.
        const auto catalog =
            tk::run_tool({"qpdf", "--show-object=trailer", out}).out;
        const auto root_at = catalog.find("/Root ");
        ASSERT_NE(root_at, std::string::npos);
        const auto root = catalog.substr(root_at + 6, catalog.find(" R", root_at) - root_at - 6);
        const auto shown = tk::run_tool({"qpdf", "--show-object=" + root, out}).out;
        const auto meta_at = shown.find("/Metadata ");
        ASSERT_NE(meta_at, std::string::npos) << shown;
        const auto meta_ref = shown.substr(meta_at + 10, shown.find(" R", meta_at) - meta_at - 10);
        const auto raw = tk::run_tool({"qpdf", "--show-object=" + meta_ref, "--raw-stream-data", out}).out;
        EXPECT_NE(raw.find("<rdf:li xml:lang=\"x-default\">Report</rdf:li>"), std::string::npos)
            << raw;
        if (std::string(rel) == "pdfjs/form_two_pages.pdf") {
            const auto meta = tk::run_tool({"pdfinfo", "-meta", out}).out;
            EXPECT_NE(meta.find("<rdf:li xml:lang=\"x-default\">Report</rdf:li>"),
                      std::string::npos)
                << meta;
        }
    }
}

// ---- deleting pages ----

// `keys` limits the output to those top-level members; none gives all of them.
json qpdf_json(const std::string& path, const std::vector<std::string>& keys = {}) {
    std::vector<std::string> argv{"qpdf", "--json"};
    for (const auto& key : keys) argv.push_back("--json-key=" + key);
    argv.push_back(path);
    auto r = tk::run_tool(argv);
    return json::parse(r.out, nullptr, false);
}

// qpdf's whole JSON of a file cut by python to what the deletion test reads: the pages, their
// objects and direct /Annots' objects, the bookmarks and their objects, the page labels, the
// trailer and catalog, and every object with a /Names array. The long manual's JSON is 29 MB
// and 124,000 objects, which python reads in a fraction of the time a parse here takes.
constexpr std::string_view kDeletionView = R"PY(
import json, subprocess, sys
p = subprocess.run(["qpdf", "--json", sys.argv[1]], capture_output=True, text=True)
j = json.loads(p.stdout)
objs = j["qpdf"][1]
kept = {"trailer": objs["trailer"]}
def keep(ref):
    if isinstance(ref, str) and "obj:" + ref in objs:
        kept["obj:" + ref] = objs["obj:" + ref]
def walk(items):
    for item in items:
        keep(item["object"])
        walk(item.get("kids", []))
walk(j["outlines"])
for page in j["pages"]:
    keep(page["object"])
    value = objs.get("obj:" + page["object"], {}).get("value")
    annots = value.get("/Annots") if isinstance(value, dict) else None
    if isinstance(annots, list):
        for a in annots:
            keep(a)
keep(objs["trailer"]["value"].get("/Root"))
for key, entry in objs.items():
    value = entry.get("value") if isinstance(entry, dict) else None
    if isinstance(value, dict) and isinstance(value.get("/Names"), list):
        kept[key] = entry
j["qpdf"][1] = kept
json.dump(j, sys.stdout)
)PY";

json deletion_view(const std::string& path) {
    const tk::TempDir dir;
    tk::write_file(dir.file("view.py"), kDeletionView);
    return json::parse(tk::run_tool({"python3", dir.file("view.py"), path}).out, nullptr, false);
}

// A member of a JSON object, or null when it has none (a const json's [] asserts instead).
const json& at(const json& j, const std::string& key) {
    static const json none;
    if (!j.is_object()) return none;
    auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// The value of object "N G R" in `qpdf --json` output.
const json& object_of(const json& doc, const std::string& ref) {
    return at(at(doc.at("qpdf").at(1), "obj:" + ref), "value");
}

void flatten_outlines(const json& items, std::vector<const json*>& out) {
    if (!items.is_array()) return;
    for (const auto& item : items) {
        out.push_back(&item);
        flatten_outlines(at(item, "kids"), out);
    }
}

// Whether the JSON text of `value` names one of the references.
bool names_any(const json& value, const std::vector<std::string>& refs) {
    const std::string text = value.dump();
    for (const auto& r : refs)
        if (text.find("\"" + r + "\"") != std::string::npos) return true;
    return false;
}

// (index, /S or "", /P or "", /St) of each range qpdf lists.
using Listed = std::vector<std::tuple<int, std::string, std::string, int>>;
Listed listed_labels(const std::string& path, const std::string& password = {});

TEST(DeleteEdits, PagesOfADocumentWithBookmarksLabelsAndLinks) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto original = corpus("perf/pdf-spec-1-100.pdf");
    const auto bytes = as_bytes(tk::read_file(original));
    // Of the original only its pages and bookmarks are read: the objects are not needed.
    const json before = qpdf_json(original, {"pages", "outlines"});
    ASSERT_FALSE(before.is_discarded());

    Session session;
    auto id = session.open("spec.pdf", {}, bytes, std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    std::vector<std::uint64_t> gone;
    for (std::uint64_t i = 2; i < 12; ++i) gone.push_back(i);
    auto applied = session.apply(*id, edit::DeletePages{gone});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(session.find(*id).value()->info.pages.size(), 90u);
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    const auto out = dir.file("out.pdf");
    tk::write_file(out, std::string((*saved)->begin(), (*saved)->end()));
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);

    // The decimal range began at page 9: six deleted pages lay before it.
    EXPECT_EQ(listed_labels(original), (Listed{{0, "/r", "", 1}, {8, "/D", "", 1}}));
    EXPECT_EQ(listed_labels(out), (Listed{{0, "/r", "", 1}, {2, "/D", "", 1}}));

    const json after = deletion_view(out);
    ASSERT_FALSE(after.is_discarded());
    ASSERT_EQ(after.at("pages").size(), 90u);
    std::vector<std::string> freed;
    for (auto i : gone) freed.push_back(before.at("pages").at(i).at("object").get<std::string>());

    // Every bookmark is still listed; none names a deleted page.
    std::vector<const json*> was, now;
    flatten_outlines(at(before, "outlines"), was);
    flatten_outlines(at(after, "outlines"), now);
    EXPECT_EQ(now.size(), was.size());
    EXPECT_GE(now.size(), 31u);
    int lost = 0;
    for (const json* item : now) {
        EXPECT_FALSE(names_any(object_of(after, item->at("object")), freed)) << item->dump();
        if (at(*item, "destpageposfrom1").is_null()) ++lost;
    }
    EXPECT_GT(lost, 0);
    // Links on the pages that stay, the open action and the named destinations.
    int links = 0;
    for (const auto& page : after.at("pages")) {
        const json& annots = at(object_of(after, page.at("object")), "/Annots");
        if (!annots.is_array()) continue;
        for (const auto& a : annots) {
            if (!a.is_string()) continue;
            const json& annot = object_of(after, a);
            if (at(annot, "/Subtype") != "/Link") continue;
            ++links;
            EXPECT_FALSE(names_any(annot, freed)) << a;
        }
    }
    EXPECT_GT(links, 100);
    const std::string root = after.at("qpdf").at(1).at("trailer").at("value").at("/Root");
    EXPECT_FALSE(names_any(at(object_of(after, root), "/OpenAction"), freed));
    for (const auto& [key, entry] : after.at("qpdf").at(1).items()) {
        const json& value = at(entry, "value");
        const json& names = at(value, "/Names");
        if (names.is_array()) {
            EXPECT_FALSE(names_any(names, freed)) << key;
        }
    }

    // The decimal range began at index 8: six of the deleted pages came before it.
    {
        const json& ranges = at(after, "pagelabels");
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges.at(0).at("index"), 0);
        EXPECT_EQ(ranges.at(0).at("label").at("/S"), "/r");
        EXPECT_EQ(ranges.at(1).at("index"), 2);
        EXPECT_EQ(ranges.at(1).at("label").at("/S"), "/D");
    }

    // Undone, the document is the file as opened.
    ASSERT_TRUE(session.undo(*id));
    auto back = session.save_bytes(*id);
    ASSERT_TRUE(back);
    EXPECT_EQ(**back, *bytes);
}

TEST(DeleteEdits, FieldsWhoseWidgetsWereAllOnTheDeletedPageLeaveTheForm) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const auto original = corpus("pdfjs/form_two_pages.pdf");
    tk::TempDir dir;
    const auto out = edit_and_save(as_bytes(tk::read_file(original)), edit::DeletePages{{1}}, dir);
    ASSERT_FALSE(out.empty());
    // The deleted page lived in an object stream that other objects still use: qpdf warns that
    // its entry is now free, which is no error.
    auto checked = tk::run_tool({"qpdf", "--check", out});
    EXPECT_NE(checked.exit_code, 2) << checked.out << checked.err;
    auto field_names = [](const json& doc, bool only_first_page) {
        std::set<std::string> names;
        for (const auto& f : doc.at("acroform").at("fields"))
            if (!only_first_page || f.at("pageposfrom1") == 1)
                names.insert(f.at("fullname").get<std::string>());
        return names;
    };
    const json before = qpdf_json(original);
    const json after = qpdf_json(out);
    const auto kept = field_names(before, true);
    EXPECT_LT(kept.size(), field_names(before, false).size());
    EXPECT_EQ(field_names(after, false), kept);
}

TEST(DeleteEdits, EveryPageIsRefused) {
    const auto file = tk::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    Session session;
    auto id = session.open("two.pdf", {}, as_bytes(file), std::nullopt);
    ASSERT_TRUE(id);
    auto refused = session.apply(*id, edit::DeletePages{{0, 1}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "a document must keep at least one page");
    const auto& doc = *session.find(*id).value();
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_TRUE(doc.editor->doc.edits().empty());
    EXPECT_EQ(doc.info.pages.size(), 2u);
}

// ---- numbering pages ----

Listed listed_labels(const std::string& path, const std::string& password) {
    std::vector<std::string> argv{"qpdf", "--json", "--json-key=pagelabels", path};
    if (!password.empty()) argv.insert(argv.begin() + 1, "--password=" + password);
    const json j = json::parse(tk::run_tool(argv).out, nullptr, false);
    Listed out;
    for (const auto& entry : at(j, "pagelabels")) {
        const json& label = entry.at("label");
        const json& s = at(label, "/S");
        const json& p = at(label, "/P");
        const json& st = at(label, "/St");
        out.emplace_back(entry.at("index").get<int>(), s.is_string() ? s.get<std::string>() : "",
                         p.is_string() ? p.get<std::string>() : "",
                         st.is_number() ? st.get<int>() : 1);
    }
    return out;
}

TEST(NumberPagesEdits, RangesAsQpdfListsThem) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    const auto twenty = as_bytes(tk::read_file(corpus("qpdf/20-pages.pdf")));
    // Indices 3-5 in lower-case roman: the pages after go on from 7.
    auto out = edit_and_save(twenty, edit::NumberPages{"", 3, 5, 1, 2}, dir, "user");
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(listed_labels(out, "user"),
              (Listed{{0, "/D", "", 1}, {3, "/r", "", 1}, {6, "/D", "", 7}}));
    EXPECT_EQ(tk::run_tool({"qpdf", "--password=user", "--check", out}).exit_code, 0);
    // Decimal from 4 is what the pages had: nothing is left to say.
    const auto numbered = as_bytes(tk::read_file(out));
    out = edit_and_save(numbered, edit::NumberPages{"", 3, 5, 4, 0}, dir, "user");
    ASSERT_FALSE(out.empty());
    EXPECT_TRUE(listed_labels(out, "user").empty());
    const auto trailer =
        tk::run_tool({"qpdf", "--password=user", "--show-object=trailer", out}).out;
    const auto at_root = trailer.find("/Root ");
    ASSERT_NE(at_root, std::string::npos) << trailer;
    const auto catalog = std::to_string(std::stoi(trailer.substr(at_root + 6)));
    const auto shown = tk::run_tool({"qpdf", "--password=user", "--show-object=" + catalog, out});
    EXPECT_EQ(shown.out.find("/PageLabels"), std::string::npos) << shown.out;

    // A manual labelled page by page with prefixes alone.
    const auto manual_path = corpus("perf/abuild-manual-1-100.pdf");
    const auto was = listed_labels(manual_path);
    ASSERT_EQ(was.size(), 100u);
    out = edit_and_save(as_bytes(tk::read_file(manual_path)),
                        edit::NumberPages{"A-", 2, 4, 1, 3}, dir);
    ASSERT_FALSE(out.empty());
    auto want = was;
    want.erase(want.begin() + 2, want.begin() + 5);
    want.insert(want.begin() + 2, {2, "/A", "u:A-", 1});
    EXPECT_EQ(listed_labels(out), want);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
}

// The PNG's width and height in pixels.
std::pair<int, int> png_size(const std::string& path) {
    const std::string head = tk::read_file(path).substr(16, 8);
    const auto be = [&](std::size_t at) {
        int v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = v * 256 + static_cast<unsigned char>(head[at + i]);
        return v;
    };
    return {be(0), be(4)};
}

TEST(DocumentSettingsEdits, InitialViewAsMutoolShowsIt) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "tools missing";
    tk::TempDir dir;
    Session session;
    auto id = session.open("spec.pdf", {},
                           as_bytes(tk::read_file(corpus("perf/pdf-spec-1-100.pdf"))),
                           std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    auto view = session.services().organize->initial_view((*session.find(*id))->editor->doc);
    // The file opens on page 1 at its own zoom, with the bookmarks.
    EXPECT_EQ(view.open_page, 0u);
    EXPECT_EQ(view.navigation, quorvant_organize::Navigation::Bookmarks);
    view.open_page = 2;
    view.magnification = quorvant_organize::Magnification::of(
        quorvant_organize::Magnification::Kind::FitPage);
    view.page_layout = quorvant_organize::InitialLayout::TwoColumnLeft;
    auto applied = session.apply(*id, edit::SetInitialView{view});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto out = dir.file("view.pdf");
    tk::write_file(out, std::string((*saved)->begin(), (*saved)->end()));

    const std::string root = tk::run_tool({"mutool", "show", out, "trailer/Root"}).out;
    const std::string pages = tk::run_tool({"mutool", "show", out, "pages"}).out;
    const auto third = pages.find("page 3 = ");
    ASSERT_NE(third, std::string::npos) << pages;
    const std::string page_ref = pages.substr(third + 9, pages.find('\n', third) - third - 9);
    EXPECT_NE(root.find("/OpenAction [ " + page_ref + " /Fit ]"), std::string::npos) << root;
    EXPECT_NE(root.find("/PageMode /UseOutlines"), std::string::npos) << root;
    EXPECT_NE(root.find("/PageLayout /TwoColumnLeft"), std::string::npos) << root;
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);

    // Reopened, the file reads the view it was given.
    Session again;
    auto reopened = again.open("view.pdf", {}, as_bytes(tk::read_file(out)), std::nullopt);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(again.services().organize->initial_view((*again.find(*reopened))->editor->doc),
              view);
}

TEST(DocumentSettingsEdits, CropMarginsAsPdfinfoAndMutoolSeeThem) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool") || !tk::tool_exists("pdfinfo")) GTEST_SKIP() << "tools missing";
    tk::TempDir dir;
    const auto original = corpus("perf/pdf-spec-1-100.pdf");
    auto out = edit_and_save(as_bytes(tk::read_file(original)),
                             edit::SetPageBoxes{quorvant_organize::BoxChange::margins(36, 36, 36, 36),
                                                {0}, 1},
                             dir);
    ASSERT_FALSE(out.empty());
    const auto info = tk::run_tool({"pdfinfo", "-box", "-f", "1", "-l", "1", out}).out;
    // The media box is 595.22 × 842 points: the crop box keeps 36 points from each edge.
    EXPECT_NE(info.find("Page    1 CropBox:      36.00    36.00   559.22   806.00"),
              std::string::npos)
        << info;
    const auto before = dir.file("before.png");
    const auto after = dir.file("after.png");
    tk::run_tool({"mutool", "draw", "-r", "72", "-o", before, original, "1"});
    tk::run_tool({"mutool", "draw", "-r", "72", "-o", after, out, "1"});
    const auto [w0, h0] = png_size(before);
    const auto [w1, h1] = png_size(after);
    // The old crop box was 595 points wide; the new one 523.22, which rounds out to a pixel.
    EXPECT_NEAR(w0 - w1, 72, 1);
    EXPECT_EQ(h0 - h1, 72);
}

}  // namespace

}  // namespace page_edits_test
