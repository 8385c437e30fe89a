// Inserting, replacing and duplicating pages through the session on corpus files, saved as an
// update and read back by peer tools; undo gives back the bytes before each edit.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <array>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace import_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

doc_state::Bytes read_corpus(const std::string& rel) {
    const std::string text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// The two tools that the insert, replace and duplicate tests can't do without. mutool isn't among
// them: the insert test leaves out its drawing check where it is missing.
bool peers() {
    return tk::tool_exists("qpdf") && tk::tool_exists("pdftotext");
}

struct Opened {
    Session session;
    doc_state::DocId id{};
    doc_state::Bytes original;

    explicit Opened(const std::string& rel) : original(read_corpus(rel)) {
        auto opened = session.open("in.pdf", {}, original, std::nullopt);
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }

    // Saved as an update into `dir`; its path (empty when the save failed).
    std::string save(const tk::TempDir& dir, const std::string& name) {
        auto saved = session.save_bytes(id);
        EXPECT_TRUE(saved) << saved.error().message();
        if (!saved) return {};
        const auto path = dir.file(name);
        tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
        return path;
    }

    // A failed ASSERT returns from this function and not from the test, which is marked failed and
    // runs on.
    void apply(Edit edit) {
        auto applied = session.apply(id, std::move(edit));
        ASSERT_TRUE(applied) << applied.error().message();
    }
};

// qpdf finds nothing wrong (exit 0, or 3 for warnings only when the original has them too).
void expect_checks(const std::string& path) {
    // Warnings count as failure too, since qpdf reports them with exit code 3. The output is cut
    // to 2,000 characters a stream to keep a failure readable.
    const auto checked = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(checked.exit_code, 0) << checked.out.substr(0, 2000) << checked.err.substr(0, 2000);
}

std::string npages(const std::string& path) {
    return tk::run_tool({"qpdf", "--show-npages", path}).out;
}

// first and last count from 1 and are both included, while the edits in these tests count pages
// from 0: index 4 in an edit is page 5 here.
std::string text_of(const std::string& path, int first, int last) {
    return tk::run_tool({"pdftotext", "-f", std::to_string(first), "-l", std::to_string(last),
                         "-layout", path, "-"})
        .out;
}

std::vector<std::string> field_names(const std::string& path) {
    const auto out = tk::run_tool({"qpdf", "--json", "--json-key=acroform", path}).out;
    std::vector<std::string> names;
    const json j = json::parse(out, nullptr, false);
    if (j.is_discarded()) return names;
    for (const auto& f : j["acroform"]["fields"]) names.push_back(f.value("fullname", ""));
    return names;
}

// A saved file with the time of its save taken out of the Info dictionary's /ModDate.
std::string without_mod_date(std::string bytes) {
    const std::string key = "/ModDate (D:";
    for (auto at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const auto end = bytes.find(')', at);
        if (end == std::string::npos) break;
        bytes.erase(at + key.size(), end - at - key.size());
    }
    return bytes;
}

// The share of pixels two PPM renderings of one size hold within ±2 in every channel; 0 when
// their headers differ.
double same_pixels(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    // The header ends after the third line ("P6", "w h", "255").
    std::size_t at = 0;
    // Leaves at just past the third line end, on the first pixel byte. The header is then compared
    // as text, which makes sure that width and height agree before pixels are paired.
    for (int lines = 0; lines < 3 && at < a.size(); ++at)
        if (a[at] == '\n') ++lines;
    if (a.compare(0, at, b, 0, at) != 0) return 0;
    std::size_t same = 0, total = 0;
    for (std::size_t p = at; p + 2 < a.size(); p += 3, ++total) {
        bool close = true;
        for (std::size_t c = 0; c < 3; ++c) {
            // char may be signed; 127 and 128 would then read as 127 and -128, which are 255
            // apart. The casts give the true difference of 1.
            const int d = static_cast<unsigned char>(a[p + c]) - static_cast<unsigned char>(b[p + c]);
            close = close && d >= -2 && d <= 2;
        }
        // A pixel counts as a whole: one channel off by 3 is enough to lose it.
        same += close ? 1 : 0;
    }
    return total ? static_cast<double>(same) / static_cast<double>(total) : 0;
}

// At 72 dots an inch one pixel is one point. page counts from 1.
std::string drawn(const tk::TempDir& dir, const std::string& path, int page, const std::string& name) {
    const auto out = dir.file(name);
    tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o", out, path,
                  std::to_string(page)});
    return tk::read_file(out);
}

// Inserts a two-page form after the first page, then the same file again at the same place, and
// looks at the text, the drawing and the field names. The second insert is what makes the names
// clash.
TEST(InsertEdits, AFormFileGoesInWithItsTextAndRenamedFieldsTheSecondTime) {
    QV_REQUIRE_CORPUS();
    if (!peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    Opened doc("perf/abuild-manual-1-100.pdf");
    const auto source = read_corpus("pdfjs/form_two_pages.pdf");
    doc.apply(edit::InsertPagesFromFile{"form_two_pages.pdf", std::nullopt, source, 1, false, {}});
    const auto once = doc.save(dir, "once.pdf");
    ASSERT_FALSE(once.empty());
    expect_checks(once);
    // 100 pages and 2 more. Position 1 is after the first page, so the new pages are 2 and 3.
    EXPECT_EQ(npages(once), "102\n");
    EXPECT_EQ(text_of(once, 2, 3), text_of(corpus("pdfjs/form_two_pages.pdf"), 1, 2));
    if (tk::tool_exists("mutool")) {
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(p);
            const auto ours = drawn(dir, once, p + 2, "ours.ppm");
            const auto theirs_page = drawn(dir, corpus("pdfjs/form_two_pages.pdf"), p + 1, "theirs.ppm");
            EXPECT_GE(same_pixels(ours, theirs_page), 0.999);
        }
    }
    const auto theirs = field_names(corpus("pdfjs/form_two_pages.pdf"));
    ASSERT_FALSE(theirs.empty());

    doc.apply(edit::InsertPagesFromFile{"form_two_pages.pdf", std::nullopt, source, 1, false, {}});
    const auto twice = doc.save(dir, "twice.pdf");
    expect_checks(twice);
    EXPECT_EQ(npages(twice), "104\n");
    const auto second = field_names(twice);
    const std::set<std::string> all(second.begin(), second.end());
    for (const auto& name : theirs) {
        SCOPED_TRACE(name);
        // The fields of the first copy must still have their own names; the newcomers are the ones
        // that give way.
        EXPECT_TRUE(all.contains(name));
        // The second copy's top-level names carry "-1".
        const auto dot = name.find('.');
        // The suffix goes on the first part of a dotted name, since renaming the top field changes
        // the full names of those below it: a becomes a-1 and a.b becomes a-1.b.
        const std::string renamed = dot == std::string::npos
                                        ? name + "-1"
                                        : name.substr(0, dot) + "-1" + name.substr(dot);
        EXPECT_TRUE(all.contains(renamed)) << renamed;
    }

    // Undo gives back the bytes before the second insert.
    ASSERT_TRUE(doc.session.undo(doc.id));
    auto after_undo = doc.session.save_bytes(doc.id);
    ASSERT_TRUE(after_undo);
    EXPECT_EQ(without_mod_date(tk::read_file(once)),
              without_mod_date(std::string((*after_undo)->begin(), (*after_undo)->end())));
}

json outlines_of(const std::string& path) {
    const auto out = tk::run_tool({"qpdf", "--json", "--json-key=outlines", path}).out;
    return json::parse(out, nullptr, false);
}

TEST(InsertEdits, LinksAmongInsertedPagesAndTheFileBookmark) {
    QV_REQUIRE_CORPUS();
    if (!peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    Opened doc("perf/abuild-manual-1-100.pdf");
    edit::Pages wanted;
    // Indexes 4 to 14, eleven pages, put in at position 100, the end of the document: 111 pages,
    // the new ones from index 100 on.
    for (std::uint64_t p = 4; p < 15; ++p) wanted.push_back(p);
    doc.apply(edit::InsertPagesFromFile{"pdf-spec-1-100.pdf", wanted,
                                        read_corpus("perf/pdf-spec-1-100.pdf"), 100, false, {}});
    const auto out = doc.save(dir, "out.pdf");
    ASSERT_FALSE(out.empty());
    expect_checks(out);
    EXPECT_EQ(npages(out), "111\n");

    // Every link on the new pages goes to one of the new pages or nowhere.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        [&] { auto t = tk::read_file(out); return std::vector<std::uint8_t>(t.begin(), t.end()); }());
    auto saved = quorvant_cos::document::Document::open_as(bytes, {}, 1ull << 30);
    ASSERT_TRUE(saved);
    auto list = quorvant_organize::pages::walk(*saved);
    ASSERT_TRUE(list);
    // The references of the new pages are collected before the links are looked at, since a link
    // may point forward to a later page.
    std::set<ObjRef> fresh;
    for (std::size_t i = 100; i < list->size(); ++i) fresh.insert((*list)[i].page);
    std::size_t links = 0, pointing = 0;
    for (std::size_t i = 100; i < list->size(); ++i) {
        const auto page = saved->dict(Object((*list)[i].page));
        const Object* annots = page ? page->get("Annots") : nullptr;
        const auto arr = annots ? saved->resolve(*annots) : nullptr;
        if (!arr || !arr->as_array()) continue;
        for (const Object& a : *arr->as_array()) {
            const auto d = saved->dict(a);
            if (!d || d->name("Subtype") != "Link") continue;
            ++links;
            const Object* dest = d->get("Dest");
            // Declared outside the if because dest may come to point into it; a dictionary local
            // to the branch would be gone when dest is used.
            std::optional<quorvant_cos::Dict> action;
            if (!dest && d->get("A")) {
                action = saved->dict(*d->get("A"));
                if (action && action->name("S") == "GoTo") dest = action->get("D");
            }
            if (!dest) continue;
            const auto target = saved->resolve(*dest);
            // What remains has to be an explicit destination, an array led by the page reference;
            // a named one fails here.
            ASSERT_TRUE(target->as_array());
            ASSERT_TRUE(fresh.contains(*target->as_array()->front().as_ref()));
            ++pointing;
        }
    }
    // The inserted pages' links name their targets; those targets outside the inserted block
    // lose them.
    EXPECT_GT(links, 0u);
    (void)pointing;

    const json j = outlines_of(out);
    ASSERT_FALSE(j.is_discarded());
    bool found = false;
    for (const auto& item : j["outlines"]) {
        // The inserted file gets a bookmark of its own at the top level, titled with the file name
        // without .pdf, with further bookmarks beneath it.
        if (item.value("title", "") != "pdf-spec-1-100") continue;
        found = true;
        // The fallbacks are picked to fail: a missing "open" reads as true, and a missing page
        // number below reads as 0.
        EXPECT_FALSE(item.value("open", true));
        EXPECT_FALSE(item["kids"].empty());
        EXPECT_EQ(item.value("destpageposfrom1", 0), 101);
    }
    EXPECT_TRUE(found);
}

TEST(InsertEdits, PagesOfAProtectedFileReadBackInAnOpenDocument) {
    QV_REQUIRE_CORPUS();
    if (!peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    Opened doc("pdfjs/freeculture.pdf");
    // Indexes 4 and 5 are pages 5 and 6 for pdftotext. Put in at position 0, they become pages 1
    // and 2 of the result.
    doc.apply(edit::InsertPagesFromFile{"20-pages.pdf", edit::Pages{4, 5},
                                        read_corpus("qpdf/20-pages.pdf"), 0, false,
                                        quorvant_crypt::SecretBytes::from_text("user")});
    const auto out = doc.save(dir, "out.pdf");
    expect_checks(out);
    // The expected text is read straight from the protected file with the same password, so the
    // engine takes no part in it.
    const auto want = tk::run_tool({"pdftotext", "-upw", "user", "-f", "5", "-l", "6", "-layout",
                                    corpus("qpdf/20-pages.pdf"), "-"})
                          .out;
    // Two failed extractions would both be empty and compare equal.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(text_of(out, 1, 2), want);
}

TEST(ReplaceEdits, APageKeepsItsPlaceItsBookmarksAndItsLinks) {
    QV_REQUIRE_CORPUS();
    if (!peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    Opened doc("perf/abuild-manual-1-100.pdf");
    // Saved before the edit: the bookmarks and the undone bytes are both compared with this file.
    const auto original_out = doc.save(dir, "before.pdf");
    // Index 2 of the document is replaced by index 0 of the other file, so page 3 must read like
    // that file's page 1 and the count stay at 100.
    doc.apply(edit::ReplacePages{{2}, "freeculture.pdf", {0}, read_corpus("pdfjs/freeculture.pdf")});
    const auto out = doc.save(dir, "out.pdf");
    expect_checks(out);
    EXPECT_EQ(npages(out), "100\n");
    EXPECT_EQ(text_of(out, 3, 3), text_of(corpus("pdfjs/freeculture.pdf"), 1, 1));
    // Outline items keep their pages.
    EXPECT_EQ(outlines_of(out)["outlines"].dump(), outlines_of(original_out)["outlines"].dump());
    // Undo gives back the bytes before the replacement.
    ASSERT_TRUE(doc.session.undo(doc.id));
    auto undone = doc.session.save_bytes(doc.id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(without_mod_date(tk::read_file(original_out)),
              without_mod_date(std::string((*undone)->begin(), (*undone)->end())));
}

// The copy of index 2 goes in right after it, at index 3; the links of these two pages are
// compared by the page index they lead to.
TEST(DuplicateEdits, LinksOnTheCopyGoWhereTheOriginalsGo) {
    QV_REQUIRE_CORPUS();
    if (!peers()) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    Opened doc("perf/pdf-spec-1-100.pdf");
    // The contents pages link to the rest of the document.
    doc.apply(edit::DuplicatePages{std::nullopt, {2}});
    const auto out = doc.save(dir, "out.pdf");
    expect_checks(out);
    EXPECT_EQ(npages(out), "101\n");

    auto text = tk::read_file(out);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto saved = quorvant_cos::document::Document::open_as(bytes, {}, 1ull << 30);
    ASSERT_TRUE(saved);
    auto list = quorvant_organize::pages::walk(*saved);
    ASSERT_TRUE(list);
    quorvant_organize::outline::Targets targets;
    // Turns page references into positions in the saved document, so links are compared by where
    // they lead and not by how they are written.
    for (std::size_t i = 0; i < list->size(); ++i) targets.pages[(*list)[i].page] = i;
    // One entry for each link, in the order of /Annots. A link that leads to no page of the
    // document still adds an empty entry, so the two lists stay in step.
    auto link_pages = [&](ObjRef page) {
        std::vector<std::optional<std::uint64_t>> out_pages;
        const auto d = saved->dict(Object(page));
        const Object* annots = d ? d->get("Annots") : nullptr;
        const auto arr = annots ? saved->resolve(*annots) : nullptr;
        if (!arr || !arr->as_array()) return out_pages;
        for (const Object& a : *arr->as_array()) {
            const auto ad = saved->dict(a);
            if (!ad || ad->name("Subtype") != "Link") continue;
            const Object* dest = ad->get("Dest");
            std::optional<quorvant_cos::Dict> action;
            if (!dest && ad->get("A")) {
                action = saved->dict(*ad->get("A"));
                if (action && action->name("S") == "GoTo") dest = action->get("D");
            }
            std::optional<std::uint64_t> at;
            if (dest)
                if (auto e = quorvant_organize::outline::explicit_dest(*saved, targets, *dest, 0))
                    at = quorvant_organize::outline::page_of_explicit(targets.pages, *e);
            out_pages.push_back(at);
        }
        return out_pages;
    };
    const auto original = link_pages((*list)[2].page);
    const auto copy = link_pages((*list)[3].page);
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(copy, original);
    // Fails if no link resolved to a page; otherwise two lists of empty entries would pass the
    // comparison above.
    EXPECT_NE(std::count(original.begin(), original.end(), std::nullopt),
              static_cast<std::ptrdiff_t>(original.size()));
}


// An RGB pixel of a binary PPM (P6, maxval 255) as mutool writes it.
std::array<int, 3> pixel(const std::string& ppm, int x, int y) {
    // Header: "P6\n<w> <h>\n255\n".
    std::size_t at = 0;
    int fields[3] = {0, 0, 0};
    at = ppm.find('\n') + 1;
    for (int& f : fields) {
        while (at < ppm.size() && (ppm[at] == ' ' || ppm[at] == '\n')) ++at;
        while (at < ppm.size() && ppm[at] >= '0' && ppm[at] <= '9') f = f * 10 + (ppm[at++] - '0');
    }
    // Exactly one byte separates the header from the pixels. Skipping further white space would
    // swallow pixel bytes that happen to be 10 or 32.
    ++at;
    // Rows run from the top, three bytes a pixel. In an image 200 wide, (75, 100) lies (100 × 200
    // + 75) × 3 = 60,225 bytes past the header.
    const std::size_t p = at + (static_cast<std::size_t>(y) * fields[0] + x) * 3;
    // A position past the end of the picture gives -1 in each channel. The test below allows a
    // difference of 2, so 0 would still match, but each colour it expects has some channel at 255,
    // and that one fails.
    if (p + 2 >= ppm.size()) return {-1, -1, -1};
    return {static_cast<unsigned char>(ppm[p]), static_cast<unsigned char>(ppm[p + 1]),
            static_cast<unsigned char>(ppm[p + 2])};
}

TEST(StampEdits, APageOfAnotherPdfIsDrawnWhereTheStampIsPlaced) {
    if (!tk::tool_exists("mutool") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "peer tools";
    const auto page = [](const std::string& box, const std::string& content) {
        const std::string text = tk::build_pdf(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
            "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox " + box + " /Contents 4 0 R >> endobj\n"
            "4 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n"
            "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
        return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    };
    // The picture: a red left half and a blue right half, so a turned or mirrored form shows.
    const auto picture = page("[0 0 100 100]", "1 0 0 rg 0 0 50 100 re f 0 0 1 rg 50 0 50 100 re f");
    Session session;
    auto id = session.open("in.pdf", {}, page("[0 0 200 200]", ""), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    // A 100 by 100 picture goes into a 100 by 100 rectangle from (50, 50), so its size is kept and
    // the line between red and blue falls at x = 100.
    auto applied = session.apply(
        *id, edit::AddPictureStamp{"Red", {"red.pdf", picture, 0}, "", 0, {50, 50, 150, 150}});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved);
    tk::TempDir dir;
    tk::write_file(dir.file("out.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    expect_checks(dir.file("out.pdf"));
    const auto drawn = tk::run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-o",
                                     dir.file("out.ppm"), dir.file("out.pdf"), "1"});
    ASSERT_EQ(drawn.exit_code, 0) << drawn.err;
    const std::string ppm = tk::read_file(dir.file("out.ppm"));
    // One point inside each half, and two outside the stamp that must still be white. At 72 dots
    // an inch the page is 200 by 200 pixels, one for each unit, and y = 100 is the middle
    // whichever way y runs.
    const struct {
        int x, y;
        std::array<int, 3> rgb;
    } rows[] = {{75, 100, {255, 0, 0}}, {125, 100, {0, 0, 255}}, {20, 20, {255, 255, 255}},
                {180, 100, {255, 255, 255}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
        const auto got = pixel(ppm, row.x, row.y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], row.rgb[c], 2);
    }
}

}  // namespace

}  // namespace import_edits_test
