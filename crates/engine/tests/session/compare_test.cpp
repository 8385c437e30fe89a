// Comparing two open versions of a real paper: the changes a removed page and a free-text
// comment make, the report PDF as Poppler and qpdf read it, the comments that mark the changes,
// the regions where rendered pages differ (upright and turned), the copy permission, and the
// snapshot form run on another thread.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <optional>
#include <cmath>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_create/text_pdf.hpp"
#include "quorvant_engine/compare.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace compare_test {

namespace {

using namespace quorvant_engine;
using quorvant_compare::ChangeKind;
using doc_state::DocId;
namespace tk = quorvant_testkit;

// The page ranges given to qpdf below, such as "1-4,6-14", rely on this paper having 14 pages.
const char* kPaper = "pdfjs/tracemonkey.pdf";
// The same paper with comments on page 1. The text comparison sees just one of them, a free text;
// the visual one must see four.
const char* kAnnotated = "pdfjs/tracemonkey_with_annotations.pdf";
// It opens without a password here, but its permissions refuse the copying of text.
const char* kNoCopy = "pdfjs/issue17215.pdf";

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string text_of(const doc_state::Bytes& bytes) { return {bytes->begin(), bytes->end()}; }

// Returns a bool instead of skipping by itself: GTEST_SKIP leaves just the function it stands in,
// so it has to be in the test body.
bool have_tools(std::initializer_list<const char*> tools) {
    return std::all_of(tools.begin(), tools.end(), [](const char* t) { return tk::tool_exists(t); });
}

// The pages of the file that qpdf keeps ("1-4,6-14").
std::string made_with_qpdf(const tk::TempDir& dir, const std::string& name, const std::string& rel,
                           const std::string& pages) {
    // `name` is the file's name inside the temporary directory. The caller gets the content back,
    // so the file isn't needed once this returns.
    const std::string out = dir.file(name);
    const auto r = tk::run_tool({"qpdf", "--empty", "--pages", corpus(rel), pages, "--", out});
    // EXPECT and not ASSERT, as gtest's ASSERT macros return void and can't stand in a function
    // that gives back a value.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out);
}

std::string rotated(const tk::TempDir& dir, const std::string& name, const std::string& rel) {
    const std::string out = dir.file(name);
    // The plus sign adds 90 degrees to each page's own rotation. Only the page's /Rotate entry
    // changes; the content keeps its user-space coordinates, which the visual test relies on when
    // it compares boxes.
    const auto r = tk::run_tool({"qpdf", "--rotate=+90", corpus(rel), out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return tk::read_file(out);
}

DocId open_text(Session& session, const std::string& name, const std::string& text) {
    auto id = session.open(name, {}, bytes_of(text), {});
    // The streamed message is evaluated only when the check fails, so error() isn't called on a
    // successful result.
    EXPECT_TRUE(id) << id.error().message();
    return *id;
}

DocId open_corpus(Session& session, const std::string& rel) {
    // The document is named by what follows the last slash, which the report test expects to find
    // as "tracemonkey.pdf". Without a slash, npos + 1 wraps to 0 and the whole path is the name.
    return open_text(session, rel.substr(rel.rfind('/') + 1), tk::read_file(corpus(rel)));
}

// Joins the words of one zero-based page with single spaces, in the order of the list. That is the
// form a change's text has, so the two can be compared as strings.
std::string joined_page(const std::vector<quorvant_compare::Word>& words, std::size_t page) {
    std::string out;
    for (const auto& w : words) {
        if (w.page != page) continue;
        if (!out.empty()) out += ' ';
        out += w.text;
    }
    return out;
}

// The page must have at least one word. The result refers into `words`, so the caller has to keep
// that vector alive while using it.
const quorvant_compare::Word& first_on(const std::vector<quorvant_compare::Word>& words,
                                       std::size_t page) {
    return *std::find_if(words.begin(), words.end(),
                         [&](const auto& w) { return w.page == page; });
}

// Every page's annotation dictionaries as qpdf reads the saved file.
std::vector<std::vector<nlohmann::json>> annotations(const tk::TempDir& dir,
                                                     const doc_state::Bytes& bytes) {
    // The name is fixed, so a second call with the same directory overwrites the first file.
    const auto path = dir.file("saved.pdf");
    tk::write_file(path, text_of(bytes));
    // Both keys are needed: "pages" gives the pages in order with their object references, "qpdf"
    // gives the objects these point to.
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    // In qpdf's JSON version 2 the first element of "qpdf" is a header and the second maps names
    // such as "obj:12 0 R" to objects.
    const auto& objects = json["qpdf"][1];
    std::vector<std::vector<nlohmann::json>> out;
    for (const auto& page : json["pages"]) {
        std::vector<nlohmann::json> list;
        const auto& value = objects["obj:" + page["object"].get<std::string>()]["value"];
        if (value.contains("/Annots")) {
            auto annots = value["/Annots"];
            // An indirect reference is a plain string such as "12 0 R" in this JSON. The array
            // itself may be one, and so may each of its entries, so both are resolved.
            if (annots.is_string()) annots = objects["obj:" + annots.get<std::string>()]["value"];
            for (const auto& entry : annots)
                list.push_back(entry.is_string() ? objects["obj:" + entry.get<std::string>()]["value"]
                                                 : entry);
        }
        // Pages without annotations get an empty list, so the position in the result is still the
        // page index.
        out.push_back(std::move(list));
    }
    return out;
}

// Picks out the annotations whose author is "Compare", so that comments the file already had don't
// count. The "u:" is qpdf's prefix for text strings, not part of the author's name.
std::vector<nlohmann::json> made_by_compare(const std::vector<nlohmann::json>& page) {
    std::vector<nlohmann::json> out;
    for (const auto& a : page)
        if (a.contains("/T") && a["/T"] == "u:Compare") out.push_back(a);
    return out;
}

// A fixed clock, so that two writes of one report give the same bytes.
void fix_clock(Session& session) { session.clock = [] { return std::int64_t{1'800'000'000}; }; }

TEST(SessionCompare, RemovedPageIsOneDeletionMarkedWithANote) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id = open_corpus(session, kPaper);
    // Leaving out page 5 moves the later pages up by one: old page 6 becomes new page 5, index 4.
    const DocId new_id =
        open_text(session, "without-5.pdf", made_with_qpdf(dir, "w5.pdf", kPaper, "1-4,6-14"));

    auto compared = session.compare(old_id, new_id);
    ASSERT_TRUE(compared) << compared.error().message();
    ASSERT_EQ(compared->changes.size(), 1u);
    const auto& change = compared->changes[0];
    EXPECT_EQ(change.kind, ChangeKind::Deleted);
    // Kept as local variables because `neighbour` below refers into the new list.
    const auto old_words = session.find(old_id).value()->words();
    const auto new_words = session.find(new_id).value()->words();
    EXPECT_EQ(compared->old_words, old_words.size());
    EXPECT_EQ(compared->new_words, new_words.size());
    // The whole page is one change, its text being all the words of page index 4 in order.
    EXPECT_EQ(change.old_side.text, joined_page(old_words, 4));
    EXPECT_EQ(change.old_side.page, 4u);
    // The new document has nothing of the deleted text, so its side names a place instead: page
    // index 4, where the old page 6 now stands, at the first word there.
    EXPECT_EQ(change.new_side.page, 4u);
    ASSERT_TRUE(change.new_side.at);
    const auto& neighbour = first_on(new_words, 4);
    EXPECT_EQ(*change.new_side.at, neighbour.rect);

    auto marked = session.mark_differences(old_id, new_id);
    ASSERT_TRUE(marked) << marked.error().message();
    EXPECT_EQ(*marked, 1u);
    auto saved = session.save_bytes(new_id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto pages = annotations(dir, *saved);
    // The 14 pages less the removed one.
    ASSERT_EQ(pages.size(), 13u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const auto mine = made_by_compare(pages[p]);
        if (p != 4) {
            EXPECT_TRUE(mine.empty());
            continue;
        }
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_EQ(mine[0]["/Subtype"], "/Text");
        EXPECT_EQ(mine[0]["/Name"], "/Note");
        // The annotation is read back as qpdf shows it, with "u:" before the text and the deleted
        // words in quotation marks.
        EXPECT_EQ(mine[0]["/Contents"], "u:Deleted: \"" + change.old_side.text + "\"");
        const nlohmann::json rect = mine[0]["/Rect"];
        // Only the left and top edges are compared: the note's upper-left corner sits at the
        // word's, while its icon has a size of its own.
        EXPECT_NEAR(rect[0].get<double>(), neighbour.rect[0], 0.01);
        EXPECT_NEAR(rect[3].get<double>(), neighbour.rect[3], 0.01);
    }
}

// y grows upwards, so y0 is the bottom edge and y1 the top.
struct Box {
    double x0, y0, x1, y1;  // user space
};

// Poppler's word boxes of one page, turned into user space of a 792-point page.
std::vector<Box> poppler_words(const std::string& pdf, int page) {
    // pdftotext counts pages from 1, so page index 4 is passed in as 5. With the same number for
    // -f and -l just that page is read.
    const auto p = std::to_string(page);
    const auto r = tk::run_tool({"pdftotext", "-f", p, "-l", p, "-bbox", pdf, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Box> out;
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">)re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), word);
         it != std::sregex_iterator(); ++it) {
        const auto& m = *it;
        // Poppler measures y down from the top edge, so the axis is flipped and yMin and yMax
        // change places: yMin 90 and yMax 100 become y0 = 692 and y1 = 702.
        out.push_back({std::stod(m[1]), 792 - std::stod(m[4]), std::stod(m[3]), 792 - std::stod(m[2])});
    }
    return out;
}

// The union of the words whose middle lies inside the box.
std::optional<Box> union_within(const std::vector<Box>& words, const Box& box) {
    std::optional<Box> out;
    for (const auto& w : words) {
        const double cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
        // A word belongs to the box by its middle, not its edges. One that reaches slightly beyond
        // the box still counts, and one of a neighbouring line that merely touches it doesn't.
        if (cx < box.x0 || cx > box.x1 || cy < box.y0 || cy > box.y1) continue;
        // The first word found starts the union; merging it with itself in the next statement
        // changes nothing. If no word fits, the result stays empty and the caller's assertion
        // fails.
        if (!out) out = w;
        out = Box{std::min(out->x0, w.x0), std::min(out->y0, w.y0), std::max(out->x1, w.x1),
                  std::max(out->y1, w.y1)};
    }
    return out;
}

TEST(SessionCompare, AddedPageIsOneInsertionHighlightedLineByLine) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf", "pdftotext"})) GTEST_SKIP() << "qpdf or pdftotext missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id =
        open_text(session, "without-5.pdf", made_with_qpdf(dir, "w5.pdf", kPaper, "1-4,6-14"));
    // The same two files as in the deletion test with their roles exchanged, so the missing page
    // now counts as inserted.
    const DocId new_id = open_corpus(session, kPaper);
    auto compared = session.compare(old_id, new_id);
    ASSERT_TRUE(compared) << compared.error().message();
    ASSERT_EQ(compared->changes.size(), 1u);
    const auto& change = compared->changes[0];
    EXPECT_EQ(change.kind, ChangeKind::Inserted);
    EXPECT_EQ(change.new_side.page, 4u);

    // The marks are computed from the comparison alone, so they can be examined here before any
    // document is changed.
    const auto marks = compare::marks(*compared);
    ASSERT_EQ(marks.size(), 1u);
    const auto* markup = std::get_if<quorvant_annot::types::shape::Markup>(&marks[0].shape);
    ASSERT_NE(markup, nullptr);
    EXPECT_EQ(markup->kind, quorvant_annot::MarkupKind::Highlight);
    EXPECT_EQ(marks[0].page, 4u);
    EXPECT_EQ(marks[0].author, "Compare");
    EXPECT_EQ(marks[0].color, (quorvant_annot::types::Rgb{0.2, 0.75, 0.3}));
    // One quadrilateral for each box of the change.
    ASSERT_EQ(markup->quads.size(), change.new_side.boxes.size());

    // Each quadrilateral spans Poppler's words of its line. Left, right and bottom edges agree
    // within a point; the text layer's glyph boxes reach 0.12 em higher than Poppler's (and
    // lower than MuPDF's), so the top is allowed a point and a half.
    const auto poppler = poppler_words(corpus(kPaper), 5);
    // Without this an empty answer from Poppler would show up later as a confusing failure on the
    // first line.
    ASSERT_FALSE(poppler.empty());
    std::size_t matched = 0;
    for (const auto& q : markup->quads) {
        // Upper-left, upper-right, lower-left, lower-right.
        EXPECT_EQ(q[0], q[4]);
        EXPECT_EQ(q[1], q[3]);
        EXPECT_EQ(q[2], q[6]);
        EXPECT_EQ(q[5], q[7]);
        // The equalities above make the quadrilateral an upright rectangle, so two opposite
        // corners describe it: the lower-left at q[4], q[5] and the upper-right at q[2], q[3]. For
        // {5, 8, 7, 8, 5, 6, 7, 6} the box is 5, 6, 7, 8.
        const Box box{q[0], q[5], q[2], q[1]};
        const auto line = union_within(poppler, box);
        ASSERT_TRUE(line) << box.x0 << " " << box.y0;
        SCOPED_TRACE(std::to_string(box.x0) + " " + std::to_string(box.y0));
        EXPECT_NEAR(box.x0, line->x0, 1.0);
        EXPECT_NEAR(box.x1, line->x1, 1.0);
        EXPECT_NEAR(box.y0, line->y0, 1.0);
        EXPECT_NEAR(box.y1, line->y1, 1.5);
        ++matched;
    }
    EXPECT_EQ(matched, markup->quads.size());

    auto marked = session.mark_differences(old_id, new_id);
    ASSERT_TRUE(marked) << marked.error().message();
    // The count is of comments, not of lines: one highlight with many quadrilaterals is 1.
    EXPECT_EQ(*marked, 1u);
}

TEST(SessionCompare, FreeTextCommentIsTheOnlyChangeAndIsMarked) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id = open_corpus(session, kPaper);
    const DocId new_id = open_corpus(session, kAnnotated);
    auto compared = session.compare(old_id, new_id);
    ASSERT_TRUE(compared) << compared.error().message();
    ASSERT_EQ(compared->changes.size(), 1u);
    const auto& change = compared->changes[0];
    EXPECT_EQ(change.kind, ChangeKind::Inserted);
    EXPECT_EQ(change.new_side.text, "Hello World");
    EXPECT_EQ(change.new_side.page, 0u);

    // Read before marking, for the check of the change counter at the end.
    const auto before = session.find(new_id).value()->changes;
    auto marked = session.mark_differences(old_id, new_id);
    ASSERT_TRUE(marked) << marked.error().message();
    EXPECT_EQ(*marked, 1u);
    auto saved = session.save_bytes(new_id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto pages = annotations(dir, *saved);
    ASSERT_EQ(pages.size(), 14u);
    // Starts at 1, as page 0 is the one that carries the mark and is examined on its own below.
    for (std::size_t p = 1; p < pages.size(); ++p) EXPECT_TRUE(made_by_compare(pages[p]).empty());
    const auto mine = made_by_compare(pages[0]);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine[0]["/Subtype"], "/Highlight");
    EXPECT_EQ(mine[0]["/Contents"], "u:Inserted: \"Hello World\"");
    // Three components make it an RGB colour; they are compared with a tolerance because they have
    // been written to the file as decimals and parsed again.
    ASSERT_EQ(mine[0]["/C"].size(), 3u);
    EXPECT_NEAR(mine[0]["/C"][0].get<double>(), 0.2, 1e-6);
    EXPECT_NEAR(mine[0]["/C"][1].get<double>(), 0.75, 1e-6);
    EXPECT_NEAR(mine[0]["/C"][2].get<double>(), 0.3, 1e-6);

    auto undone = session.undo(new_id);
    ASSERT_TRUE(undone) << undone.error().message();
    // Undo returns the step's label. One undo is enough to take all of the marking back, which the
    // saved file confirms.
    EXPECT_EQ(undone->text, "Mark differences");
    auto after_undo = session.save_bytes(new_id);
    ASSERT_TRUE(after_undo);
    EXPECT_TRUE(made_by_compare(annotations(dir, *after_undo)[0]).empty());
    // The counter goes up with an undo too. It doesn't return to its earlier value although the
    // content does.
    EXPECT_GT(session.find(new_id).value()->changes, before);
}

TEST(SessionCompare, ReportOfTheRemovedPageReadsBack) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf", "pdftotext", "pdfinfo"})) GTEST_SKIP() << "poppler or qpdf missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id = open_corpus(session, kPaper);
    const DocId new_id =
        open_text(session, "without-5.pdf", made_with_qpdf(dir, "w5.pdf", kPaper, "1-4,6-14"));
    auto report = session.compare_report(old_id, new_id);
    ASSERT_TRUE(report) << report.error().message();
    const auto path = dir.file("report.pdf");
    tk::write_file(path, text_of(*report));
    // -layout keeps the text of a printed line together, so the searches below can look for whole
    // lines.
    const auto text = tk::run_tool({"pdftotext", "-layout", path, "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // Page 5 sets "fi" and "fl" as ligature glyphs; the words spell them out, as Poppler and
    // MuPDF do, so every character of the report is one Helvetica draws.
    EXPECT_TRUE(text.out.starts_with("Compare Report")) << text.out.substr(0, 300);
    // No escape at all, so no character of the page fell outside what the font draws.
    EXPECT_EQ(text.out.find("[U+"), std::string::npos);
    // A word that the paper sets with the "fi" ligature, here found spelled out.
    EXPECT_NE(text.out.find("first"), std::string::npos);
    EXPECT_NE(text.out.find("Old file: tracemonkey.pdf"), std::string::npos);
    EXPECT_NE(text.out.find("New file: without-5.pdf"), std::string::npos);
    // The wording is the same for one change as for many, hence "1 changes".
    EXPECT_NE(text.out.find("1 changes: 0 replaced, 0 inserted, 1 deleted."), std::string::npos);
    // The report counts pages from 1, so index 4 on either side is printed as 5.
    EXPECT_NE(text.out.find("1. Deleted (old page 5, new page 5)"), std::string::npos);
    // Given a page range, pdfinfo prints a size line for each page instead of one for the
    // document. The end only has to lie beyond the report's last page.
    const auto info = tk::run_tool({"pdfinfo", "-f", "1", "-l", "100", path});
    ASSERT_EQ(info.exit_code, 0) << info.err;
    EXPECT_NE(info.out.find("Title:           Compare Report"), std::string::npos) << info.out;
    std::size_t sizes = 0;
    // The newline before "Page" and the space after it limit the search to the lines about single
    // pages; "Pages:" doesn't match.
    for (std::size_t at = info.out.find("\nPage "); at != std::string::npos;
         at = info.out.find("\nPage ", at + 1)) {
        // The text from after the newline at `at` up to the next one, without either of them.
        const auto line = info.out.substr(at + 1, info.out.find('\n', at + 1) - at - 1);
        // Passes over the other lines that pdfinfo prints for a page, such as its rotation.
        if (line.find(" size:") == std::string::npos) continue;
        ++sizes;
        EXPECT_NE(line.find("612 x 792 pts"), std::string::npos) << line;
    }
    EXPECT_GE(sizes, 2u);  // page 5's words fill more than one page
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST(SessionCompare, ReportEscapesWhatTheStandardFontCannotDraw) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"pdftotext"})) GTEST_SKIP() << "pdftotext missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id = open_corpus(session, kPaper);
    // The content is the same as the old document's; only the name has letters outside the
    // standard font.
    const DocId new_id =
        open_text(session, "Отчёт.pdf", tk::read_file(corpus(kPaper)));
    auto old_source = compare::source(session, old_id).value();
    auto new_source = compare::source(session, new_id).value();
    quorvant_compare::Comparison c;
    // A comparison made by hand, as the two files have the same text. Each side holds text, page,
    // boxes and place; the old side is empty because the change is an insertion. The report is
    // then written from it without comparing the documents.
    c.changes.push_back({{"", 0, {}, {}}, {"Привет", 0, {}, {}}, ChangeKind::Inserted});
    auto report = compare::report_of(c, old_source, new_source, compare::writer(session));
    ASSERT_TRUE(report) << report.error().message();
    const auto path = dir.file("report.pdf");
    tk::write_file(path, text_of(*report));
    const auto text = tk::run_tool({"pdftotext", path, "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // Once something is escaped the report opens with this explanation, ahead of its title. The
    // report in the test before has nothing to escape and starts with "Compare Report".
    EXPECT_TRUE(text.out.starts_with(
        "Characters Helvetica can't draw are written as [U+XXXX] code points."))
        << text.out.substr(0, 200);
    // Escaping works character by character: the five Cyrillic letters become five code points,
    // while ".pdf" stays as it is.
    EXPECT_NE(text.out.find("New file: [U+041E][U+0442][U+0447][U+0451][U+0442].pdf"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("New: [U+041F][U+0440][U+0438][U+0432][U+0435][U+0442]"),
              std::string::npos)
        << text.out;
}

TEST(SessionCompare, SameDocumentHasNoChangeReportsIdenticalAndMarksNothing) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"pdftotext"})) GTEST_SKIP() << "pdftotext missing";
    tk::TempDir dir;
    Session session;
    const DocId id = open_corpus(session, kAnnotated);
    auto compared = session.compare(id, id);
    ASSERT_TRUE(compared) << compared.error().message();
    EXPECT_TRUE(compared->changes.empty());
    // Shows that the text was really read. Two empty word lists would have no changes either.
    EXPECT_GT(compared->old_words, 1000u);
    auto report = session.compare_report(id, id);
    ASSERT_TRUE(report) << report.error().message();
    tk::write_file(dir.file("r.pdf"), text_of(*report));
    const auto text = tk::run_tool({"pdftotext", dir.file("r.pdf"), "-"});
    EXPECT_NE(text.out.find("The documents' text is identical."), std::string::npos) << text.out;
    const auto changes = session.find(id).value()->changes;
    auto marked = session.mark_differences(id, id);
    ASSERT_TRUE(marked) << marked.error().message();
    // Zero marks is a success, and it must not leave an empty step: the change counter and the
    // undo list are checked for that.
    EXPECT_EQ(*marked, 0u);
    EXPECT_EQ(session.find(id).value()->changes, changes);
    EXPECT_TRUE(session.find(id).value()->editor->undo.empty());
}

TEST(SessionCompare, CopyPermissionIsCheckedOldFirstExceptForPixels) {
    QV_REQUIRE_CORPUS();
    Session session;
    const DocId locked = open_corpus(session, kNoCopy);
    const DocId open_doc = open_corpus(session, kPaper);
    const std::string refusal =
        "the document's security settings don't allow copying text and images; open it with the "
        "owner password to make this change";
    // The protected document as the old one, as both and as the new one: either side is enough for
    // a refusal, and its message doesn't say which side it was.
    for (const auto& [old_id, new_id] : {std::pair{locked, open_doc}, std::pair{locked, locked},
                                         std::pair{open_doc, locked}}) {
        auto compared = session.compare(old_id, new_id);
        ASSERT_FALSE(compared);
        EXPECT_EQ(compared.error().message(), refusal);
        auto report = session.compare_report(old_id, new_id);
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error().message(), refusal);
        auto marked = session.mark_differences(old_id, new_id);
        ASSERT_FALSE(marked);
        EXPECT_EQ(marked.error().message(), refusal);
    }
    // The visual comparison gives back regions and no text, so the protected document doesn't stop
    // it.
    auto visual = session.compare_visual(locked, open_doc, 36);
    ASSERT_TRUE(visual) << visual.error().message();
    EXPECT_FALSE(visual->empty());
    // A document that is not open: "no such document", the old one looked up first.
    const DocId missing{999};
    // The first pair shows the order of the checks: the new document there is the protected one,
    // so if it were examined first, the text operations would answer with the copy refusal. In the
    // second pair the old document passes and the new one is missing.
    for (const auto& [old_id, new_id] : {std::pair{missing, locked}, std::pair{open_doc, missing}}) {
        EXPECT_EQ(session.compare(old_id, new_id).error().message(), "no such document");
        EXPECT_EQ(session.compare_visual(old_id, new_id, 72).error().message(), "no such document");
        EXPECT_EQ(session.compare_report(old_id, new_id).error().message(), "no such document");
        EXPECT_EQ(session.mark_differences(old_id, new_id).error().message(), "no such document");
    }
}

// Every point of the rectangle lies in some region grown by `margin`.
bool covered(const std::array<double, 4>& rect, const std::vector<compare::VisualDifference>& d,
             double margin) {
    // The rectangle is sampled in steps of one unit from its lower-left corner. A width from
    // 448.39 to 506.04 gives 58 columns, the last at 505.39.
    for (double x = rect[0]; x <= rect[2]; x += 1)
        for (double y = rect[1]; y <= rect[3]; y += 1) {
            // Each sample may lie in a different region, so several regions can cover one
            // rectangle between them.
            const bool in = std::any_of(d.begin(), d.end(), [&](const auto& v) {
                return x >= v.box[0] - margin && x <= v.box[2] + margin &&
                       y >= v.box[1] - margin && y <= v.box[3] + margin;
            });
            if (!in) return false;
        }
    return true;
}

TEST(SessionCompareVisual, CommentsShowOnPageOneUprightAndTurned) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    const DocId old_id = open_corpus(session, kPaper);
    const DocId new_id = open_corpus(session, kAnnotated);
    // At 72 dpi one pixel is one point, so the tolerances below can be read as either.
    auto upright = session.compare_visual(old_id, new_id, 72);
    ASSERT_TRUE(upright) << upright.error().message();
    ASSERT_FALSE(upright->empty());
    for (const auto& d : *upright) EXPECT_EQ(d.page, 0u);
    // Where the four comments stand on page 1, as left, bottom, right and top in user space.
    const std::array<std::array<double, 4>, 4> comments{{
        {448.39, 523.61, 506.04, 543.25},
        {376.05, 442.3, 436.19, 509.63},
        {145.66, 390.3, 205.33, 403.05},
        {52.3, 510.98, 156.62, 544.98},
    }};
    for (const auto& rect : comments) {
        SCOPED_TRACE(rect[0]);
        // The margin of 8 points allows for a rectangle larger than what is drawn in it, since
        // only changed pixels make a region.
        EXPECT_TRUE(covered(rect, *upright, 8));
    }

    const DocId old_turned = open_text(session, "t1.pdf", rotated(dir, "t1.pdf", kPaper));
    const DocId new_turned = open_text(session, "t2.pdf", rotated(dir, "t2.pdf", kAnnotated));
    // Makes sure the pages really are turned; otherwise the comparison below would hold without
    // testing anything.
    ASSERT_EQ(session.find(new_turned).value()->info.pages[0].rotation, 90);
    auto turned = session.compare_visual(old_turned, new_turned, 72);
    ASSERT_TRUE(turned) << turned.error().message();
    // The order in which regions are found may change when the page is turned, so both lists are
    // sorted by page, left and bottom edge before they are matched up by position.
    auto sorted = [](std::vector<compare::VisualDifference> v) {
        std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
            return std::tie(a.page, a.box[0], a.box[1]) < std::tie(b.page, b.box[0], b.box[1]);
        });
        return v;
    };
    const auto a = sorted(*upright), b = sorted(*turned);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].page, b[i].page);
        // The boxes are in user space, which turning a page leaves alone, so the same regions must
        // come back. One point, a pixel at this resolution, is allowed for rounding.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(a[i].box[k], b[i].box[k], 1.0) << k;
    }
}

TEST(SessionCompareVisual, OnlyTheCommonPagesAreCompared) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    // The first two pages are the same in both files. The third is the paper's page 3 in one and
    // its page 4 in the other, so index 2 is where differences show. The longer file's last two
    // pages have no partner, whichever file is the old one.
    const DocId three = open_text(session, "3.pdf", made_with_qpdf(dir, "3.pdf", kPaper, "1-3"));
    const DocId five = open_text(session, "5.pdf", made_with_qpdf(dir, "5.pdf", kPaper, "1,2,4-6"));
    for (const auto& [old_id, new_id] : {std::pair{three, five}, std::pair{five, three}}) {
        // 10 dpi renders as 18.
        auto found = session.compare_visual(old_id, new_id, 10);
        ASSERT_TRUE(found) << found.error().message();
        ASSERT_FALSE(found->empty());
        for (const auto& d : *found) EXPECT_EQ(d.page, 2u);
    }
    // The resolution is clamped to 18…150 dpi.
    EXPECT_EQ(session.compare_visual(three, five, 10).value(),
              session.compare_visual(three, five, 18).value());
    EXPECT_EQ(session.compare_visual(three, five, 300).value(),
              session.compare_visual(three, five, 150).value());
    // Without this the two equalities above would also hold if the resolution had no effect at
    // all.
    EXPECT_NE(session.compare_visual(three, five, 18).value(),
              session.compare_visual(three, five, 150).value());
}

// Ten pages of distinct lines, without the pages in `skip`; `changed` has its first word
// replaced.
std::string ten_pages(Session& session, std::initializer_list<int> skip, int changed) {
    // The pages keep their numbers when others are skipped: without page 6, the sixth page still
    // says "Section 7". That is what lets the comparison recognise a page that has moved.
    std::string text;
    for (int p = 1; p <= 10; ++p) {
        if (std::find(skip.begin(), skip.end(), p) != skip.end()) continue;
        // A form feed starts a new page in the text. It is put in front of every page but the
        // first one written, so skipping pages leaves no blank ones.
        if (!text.empty()) text += '\f';
        for (int line = 1; line <= 12; ++line) {
            // Pages count from 1, so a `changed` of 0 matches none of them and nothing is altered.
            text += p == changed && line == 1 ? "Altered" : "Section";
            text += " " + std::to_string(p) + " line " + std::to_string(line) +
                    " holds words of page number " + std::to_string(p * 100 + line) + "\n";
        }
    }
    // Pages of 612 by 792 points, which is US Letter.
    auto made = quorvant_create::from_text("Pages", text, 612, 792, 11);
    EXPECT_TRUE(made);
    // The session lends its services and clock for the writing. The document isn't opened in it;
    // the caller does that with the returned bytes.
    auto bytes = Session::write_new_with(session.services(), session.clock, *made);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return text_of(*bytes);
}

// A page taken out or put in moves the pages after it: each page is compared with the page
// that shows it, so the only change is the page itself, and a real change after it is found
// on its own page.
TEST(SessionCompareVisual, PagesArePairedByTheirWords) {
    QV_REQUIRE_CORPUS();
    if (!have_tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    Session session;
    const DocId all = open_text(session, "all.pdf", ten_pages(session, {}, 0));
    const DocId without_6 = open_text(session, "w6.pdf", ten_pages(session, {6}, 0));
    const DocId without_6_edited = open_text(session, "w6e.pdf", ten_pages(session, {6}, 9));
    const DocId paper = open_corpus(session, kPaper);
    // A real paper beside the made-up pages, also without its page 6, so that one mapping of pages
    // holds for all cases.
    const DocId paper_without_6 =
        open_text(session, "p6.pdf", made_with_qpdf(dir, "p6.pdf", kPaper, "1-5,7-14"));
    struct Case {
        DocId old_id, new_id;
        ChangeKind kind;
        // Counts the old document's pages, so it is the larger number for a deletion and the
        // smaller one for an insertion.
        std::size_t pages;  // of the old document
    };
    for (const Case& c : {Case{all, without_6, ChangeKind::Deleted, 10},
                          Case{without_6, all, ChangeKind::Inserted, 9},
                          Case{paper, paper_without_6, ChangeKind::Deleted, 14},
                          Case{paper_without_6, paper, ChangeKind::Inserted, 13}}) {
        SCOPED_TRACE(c.pages);
        auto text = session.compare(c.old_id, c.new_id);
        ASSERT_TRUE(text) << text.error().message();
        ASSERT_EQ(text->changes.size(), 1u);
        EXPECT_EQ(text->changes[0].kind, c.kind);
        // Every page but the one taken out or put in is paired, the later ones one apart.
        EXPECT_EQ(text->pages.size(), c.pages - (c.kind == ChangeKind::Deleted ? 1 : 0));
        // With page 6, index 5, on one side only, indexes 0 to 4 pair with themselves and later
        // ones are shifted: the shorter document's index 5 goes with 6 in the longer one. There
        // are 9 pairs for the ten pages and 13 for the paper, in both directions.
        for (const auto& [o, n] : text->pages) {
            if (c.kind == ChangeKind::Deleted)
                EXPECT_EQ(o, n < 5 ? n : n + 1) << n;
            else
                EXPECT_EQ(n, o < 5 ? o : o + 1) << o;
        }
        // Only paired pages are rendered against each other. The page that was taken out or put in
        // has no partner, so it yields no region, and with right pairs the rest are equal.
        auto visual = session.compare_visual(c.old_id, c.new_id, 72);
        ASSERT_TRUE(visual) << visual.error().message();
        EXPECT_TRUE(visual->empty()) << visual->size() << " regions, the first on page "
                                     << (visual->empty() ? 0 : visual->front().page + 1);
    }
    // The word changed on old page 9, new page 8: that page only, beside old page 9.
    auto edited = session.compare(all, without_6_edited);
    ASSERT_TRUE(edited);
    // Looks for the one replacement among the changes, as the missing page 6 is a change as well.
    // Without page 6, page 9 is the eighth page, index 7.
    EXPECT_TRUE(std::any_of(edited->changes.begin(), edited->changes.end(), [](const auto& c) {
        return c.kind == ChangeKind::Replaced && c.new_side.text == "Altered" && c.new_side.page == 7;
    }));
    auto visual = session.compare_visual(all, without_6_edited, 72);
    ASSERT_TRUE(visual) << visual.error().message();
    ASSERT_FALSE(visual->empty());
    // `page` is the index in the new document and `old_page` that of its partner in the old one;
    // they are one apart behind the missing page.
    for (const auto& d : *visual) {
        EXPECT_EQ(d.page, 7u);
        EXPECT_EQ(d.old_page, 8u);
    }
}

// The marks of each kind of change, and none for a change with no place on the new document
// (a deletion when the new document has no words).
TEST(CompareMarks, EachChangeGetsItsShapeColourAndText) {
    namespace shape = quorvant_annot::types::shape;
    // Built by hand, so this test needs neither the corpus nor a session.
    quorvant_compare::Comparison c;
    // The sides have different pages and boxes on purpose: the mark must take its page, 3, and its
    // position from the new side, not from where the text stood in the old document.
    c.changes.push_back({{"old words", 2, {{1, 2, 3, 4}}, {}},
                         {"", 3, {}, quorvant_compare::Rect{10, 20, 30, 40}},
                         ChangeKind::Deleted});
    // Two boxes on the new side, which must become two quadrilaterals of one markup and not two
    // comments.
    c.changes.push_back({{"a", 0, {{1, 2, 3, 4}}, {}},
                         {"b c", 1, {{5, 6, 7, 8}, {50, 60, 70, 80}}, {}},
                         ChangeKind::Replaced});
    // The new side has neither boxes nor a place, so this change is left out and three changes
    // give two marks.
    c.changes.push_back({{"gone", 4, {{1, 2, 3, 4}}, {}}, {"", 0, {}, {}}, ChangeKind::Deleted});
    const auto marks = compare::marks(c);
    ASSERT_EQ(marks.size(), 2u);

    EXPECT_EQ(marks[0].page, 3u);
    EXPECT_EQ(marks[0].contents, "Deleted: \"old words\"");
    EXPECT_EQ(marks[0].color, (quorvant_annot::types::Rgb{0.9, 0.25, 0.25}));
    const auto* note = std::get_if<shape::Note>(&marks[0].shape);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->icon, quorvant_annot::types::NoteIcon::Note);
    // The left and top of the place 10, 20, 30, 40, so the note hangs from its upper-left corner.
    EXPECT_EQ(note->position, (quorvant_annot::types::Point{10, 40}));

    EXPECT_EQ(marks[1].page, 1u);
    EXPECT_EQ(marks[1].contents, "Replaced: \"a\" with \"b c\"");
    EXPECT_EQ(marks[1].color, (quorvant_annot::types::Rgb{0.2, 0.45, 0.95}));
    const auto* markup = std::get_if<shape::Markup>(&marks[1].shape);
    ASSERT_NE(markup, nullptr);
    // A box of left 5, bottom 6, right 7, top 8 becomes the corners (5, 8), (7, 8), (5, 6) and (7,
    // 6), the upper edge first.
    EXPECT_EQ(markup->quads, (std::vector<quorvant_annot::types::Quad>{
                                 {5, 8, 7, 8, 5, 6, 7, 6}, {50, 80, 70, 80, 50, 60, 70, 60}}));
    for (const auto& m : marks) {
        EXPECT_EQ(m.author, "Compare");
        EXPECT_FALSE(m.fill);
        EXPECT_EQ(m.opacity, 1);
        EXPECT_EQ(m.width, 1);
    }
}

// The snapshot form, run on another thread, gives what the session's operations give.
TEST(SessionCompareSnapshot, AnotherThreadGivesTheSameResults) {
    QV_REQUIRE_CORPUS();
    Session session;
    // Set before any report is written, because the two reports are compared byte for byte below
    // and a moving clock could make them differ.
    fix_clock(session);
    const DocId old_id = open_corpus(session, kPaper);
    const DocId new_id = open_corpus(session, kAnnotated);
    // The sources and the writer are taken from the session on this thread. The worker then uses
    // them and doesn't touch the session.
    const auto old_source = compare::source(session, old_id).value();
    const auto new_source = compare::source(session, new_id).value();
    const auto writer = compare::writer(session);

    // Both results start out as errors, so if the worker failed to set one, the assertions below
    // would notice.
    quorvant_core::Result<quorvant_compare::Comparison, EditError> comparison =
        std::unexpected(EditError::cancelled());
    quorvant_core::Result<doc_state::Bytes, EditError> report = std::unexpected(EditError::cancelled());
    std::vector<compare::VisualDifference> regions;
    // The worker writes to local variables by reference, so they must outlive it and may not be
    // read before join().
    std::thread worker([&] {
        comparison = compare::comparison(old_source, new_source);
        report = compare::report(old_source, new_source, writer);
        regions = compare::visual(old_source, new_source, 72);
    });
    // Joined before the first ASSERT: a failing one returns from the test, and destroying a thread
    // that is still joinable ends the program.
    worker.join();

    ASSERT_TRUE(comparison) << comparison.error().message();
    EXPECT_EQ(*comparison, session.compare(old_id, new_id).value());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(text_of(*report), text_of(session.compare_report(old_id, new_id).value()));
    EXPECT_EQ(regions, session.compare_visual(old_id, new_id, 72).value());
    // Marks change a document, so they are applied through the session, back on this thread and
    // after the comparisons above, which need the new document unmarked.
    auto applied = compare::apply_marks(session, new_id, compare::marks(*comparison));
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(*applied, 1u);
}

}  // namespace

}  // namespace compare_test
