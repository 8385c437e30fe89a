// The word counter: counts of one text, the segmenter beside Unicode's own boundary tests, the
// structure walk's exclusions and limits on generated tagged files, the counting run's order,
// errors and cancel, and real files beside pdftotext.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "quorvant_engine/word_count.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace word_count_test {
namespace {

namespace wc = quorvant_engine::word_count;
using quorvant_engine::export_job::ExportSource;
using Bytes = quorvant_engine::doc_state::Bytes;

// Copies the text byte for byte into a shared, immutable buffer, so a source and its copies can
// refer to the same bytes after the string is gone.
Bytes bytes_of(std::string_view text) { return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()); }

// Builds what a run needs from raw bytes. The password goes both to the source's config and to the
// inspection, because the pages of an encrypted file can only be listed once it is open.
ExportSource source_of(const Bytes& bytes, std::optional<std::string> password = std::nullopt) {
    ExportSource s;
    s.bytes = bytes;
    if (password) s.config.password = std::make_shared<const std::string>(*password);
    auto info = quorvant_render::inspect::core::inspect(bytes, password);
    // If the inspection fails, page_count keeps its default and nothing is reported here. A test
    // that wants a file which can't be parsed therefore sets page_count itself.
    if (info) s.page_count = info->pages.size();
    return s;
}

// Page numbers in a run are zero-based: for n = 2 this gives {0, 1}, and for 0 an empty list.
std::vector<std::uint64_t> all_pages(std::uint64_t n) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t i = 0; i < n; ++i) out.push_back(i);
    return out;
}

// What one run leaves behind: its result or error, the last progress value it stored, and how
// often it asked for a repaint.
struct Counted {
    wc::Outcome outcome;
    std::uint64_t progress = 0;
    int repaints = 0;
};

// Runs the counter once on the calling thread. Leaving `pages` out means every page, while an
// empty vector is passed on as it is and means no page at all. `cancel_first` sets the cancel flag
// before the run starts.
Counted count(const ExportSource& source, wc::ExclusionOptions options,
              std::optional<std::vector<std::uint64_t>> pages = std::nullopt, bool cancel_first = false) {
    // 99 is a marker that no two-page run would store. If it is still there afterwards, the run
    // never touched its progress; a run that started and was cancelled at once shows 0 instead.
    std::atomic<std::uint64_t> progress{99};
    std::atomic<bool> cancel{cancel_first};
    int repaints = 0;
    wc::Run run;
    run.source = source;
    run.page_count = source.page_count;
    run.pages = pages ? *pages : all_pages(source.page_count);
    run.options = options;
    // The run holds pointers to locals of this function, and the repaint callback refers to
    // another, so none of them may be used after wc::count returns.
    run.progress = &progress;
    run.cancel = &cancel;
    run.repaint = [&] { ++repaints; };
    auto outcome = wc::count(run);
    return {std::move(outcome), progress.load(), repaints};
}

// ---- counts of one text ----

TEST(WordCounts, OfOneText) {
    // The expected counts are words, characters, and characters without whitespace, in that order.
    // "Hello, world!" gives {2, 13, 12}: thirteen characters, one of them a space.
    struct Row {
        std::string_view text;
        wc::Counts want;
    };
    // Characters are code points, neither bytes nor clusters. The second Thai row has six code
    // points, two of them marks that join the letter before, hence 4 words but 6 characters. A
    // segment without a letter or number is no word, so the emoji row has 0 words, though four of
    // its six characters are not spaces.
    const Row rows[] = {
        {"", {0, 0, 0}},
        {"don't", {1, 5, 5}},
        {"3.14", {1, 4, 4}},
        {"e-mail", {2, 6, 6}},
        {"Hello, world!", {2, 13, 12}},
        {"\U0001F600 \u2014 !?", {0, 6, 4}},  // emoji and punctuation alone
        {"one\ntwo", {2, 7, 6}},               // a line break is a character and a space
        {"a\u00a0b\u3000c", {3, 5, 3}},       // no-break and ideographic spaces
        {"\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", {7, 7, 7}},  // Thai: one word a letter cluster
        {"\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35", {4, 6, 6}},        // ... marks join their letter
        {"\u65e5\u672c\u8a9e", {3, 3, 3}},    // one word an ideograph
        {"\u2167 \u00bd", {2, 3, 2}},         // Nl and No count as numbers
        {"hyphen-\nated", {2, 12, 11}},       // nothing is joined across a line
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(wc::Counts::of(r.text), r.want);
    }
}

// Every line of Unicode's word-boundary tests (the Unicode version of the ICU in use).
TEST(WordCounts, SegmentsMatchUnicodesWordBreakTest) {
    const char* path = "/usr/share/unicode/auxiliary/WordBreakTest.txt";
    std::ifstream in(path);
    if (!in) {
        // On CI a missing data file is a failure, so the check can't drop out unnoticed behind a
        // skip; elsewhere the test is skipped.
        if (std::getenv("CI")) FAIL() << path << " missing (package unicode-data)";
        GTEST_SKIP() << path << " missing (package unicode-data)";
    }
    std::string line;
    std::size_t cases = 0, failed = 0;
    while (std::getline(in, line)) {
        // Cuts the trailing comment. Without a '#', find returns npos and substr keeps the whole
        // line.
        line = line.substr(0, line.find('#'));
        // Blank and comment-only lines hold no division sign, so they are not counted as cases.
        if (line.find("\u00f7") == std::string::npos) continue;
        std::u32string text;
        std::vector<std::size_t> want;
        std::istringstream tokens(line);
        std::string token;
        while (tokens >> token) {
            // A division sign marks a boundary at the current length of the text, a multiplication
            // sign marks none, and any other token is a code point in hex. "÷ 0061 × 0062 ÷" gives
            // a text of two code points and the boundaries {0, 2}, so word_boundaries has to
            // report both the start and the end.
            if (token == "\u00f7") want.push_back(text.size());
            else if (token != "\u00d7") text.push_back(static_cast<char32_t>(std::stoul(token, nullptr, 16)));
        }
        ++cases;
        const auto got = wc::word_boundaries(text);
        // The counter goes up only on a mismatch, since && stops at the first false operand. Ten
        // lines at most are printed, while the rest are still counted for the check below.
        if (got != want && ++failed <= 10) ADD_FAILURE() << "line: " << line;
    }
    // Without this floor, a file that was empty or in another format would pass with no case
    // tested.
    EXPECT_GT(cases, 1800u);
    EXPECT_EQ(failed, 0u);
}

// Each field must stop at the maximum by itself. The second one would otherwise wrap: max - 5 plus
// 10 comes to 4 in 64 bits. The first reaches the maximum exactly and must stay there when 5 more
// are added.
TEST(WordCounts, TotalsSaturate) {
    wc::Report r;
    const auto max = std::numeric_limits<std::uint64_t>::max();
    r.add(0, {max - 1, max - 5, 3});
    r.add(1, {1, 10, 4});
    r.add(2, {5, 1, max});
    EXPECT_EQ(r.totals, (wc::Counts{max, max, max}));
    EXPECT_EQ(r.pages.size(), 3u);
}

// ---- generated tagged files ----

// A line of text in its own marked-content sequence; `props` the property list ("" none).
std::string mc(std::string_view tag, std::string_view props, std::string_view text, int y) {
    // A sequence without properties opens with BMC, one with properties with BDC. The text goes
    // unescaped into a PDF string, so it must hold no backslash or unbalanced parenthesis.
    return "/" + std::string(tag) + " " + (props.empty() ? std::string("BMC") : std::string(props) + " BDC") +
           " BT /F1 12 Tf 72 " + std::to_string(y) + " Td (" + std::string(text) + ") Tj ET EMC\n";
}
// The id is what a structure element's /K refers to, so it must be unique within its page. The tag
// given here is separate from the role of that element.
std::string with_id(std::string_view tag, int id, std::string_view text, int y) {
    return mc(tag, "<< /MCID " + std::to_string(id) + " >>", text, y);
}

// The variable parts of a generated file. Tests start from two_pages and replace single fields, so
// the fields are inserted as raw PDF syntax and must be valid where `build` puts them.
struct Tagged {
    std::vector<std::string> contents;  // one content stream a page
    std::string tree;                   // the structure tree root's entries; none when empty
    std::string objects;                // further objects, numbered from 6
    std::string resources;              // extra entries of every page's resources
    std::string first_page_resources;   // extra entries of the first page's resources
};

// Object 1 catalog, 2 pages, 3 the font, 4 a form XObject, 5 the tree root, 10 + i page i
// and 40 + i its contents.
std::string build(const Tagged& t) {
    // The numbering has room for 30 pages, as the 31st page object would take number 40, that of
    // the first contents. Further objects must stay within 6 to 9 or lie above the contents in
    // use, as the array chain from 100 does.
    std::string kids;
    for (std::size_t i = 0; i < t.contents.size(); ++i) kids += std::to_string(10 + i) + " 0 R ";
    std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R " +
                       std::string(t.tree.empty() ? "" : "/StructTreeRoot 5 0 R ") + ">> endobj\n" +
                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(t.contents.size()) +
                       " >> endobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj\n"
                       "4 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length {{len}} >>\nstream\n"
                       "\nendstream\nendobj\n";
    if (!t.tree.empty()) text += "5 0 obj << /Type /StructTreeRoot " + t.tree + " >> endobj\n";
    text += t.objects;
    for (std::size_t i = 0; i < t.contents.size(); ++i) {
        text += std::to_string(10 + i) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                "/Resources << /Font << /F1 3 0 R >> " + t.resources + (i == 0 ? t.first_page_resources : "") +
                " >> /Contents " + std::to_string(40 + i) + " 0 R >> endobj\n";
    }
    for (std::size_t i = 0; i < t.contents.size(); ++i)
        text += std::to_string(40 + i) + " 0 obj << /Length {{len}} >>\nstream\n" + t.contents[i] + "\nendstream\nendobj\n";
    // The markers in double braces are left for build_pdf to fill in, so lengths and offsets
    // follow whatever a test puts into the file.
    text += "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(text);
}

// Page 1: "kept words here" (MCID 0, a paragraph) and "table cell text" (MCID 1, under the
// element of `role`). Page 2: "second page" outside the tree.
Tagged two_pages(std::string_view role, std::string tree_extra = "", std::string kid_extra = "") {
    // The file counts 3 + 3 + 2 = 8 words, or 5 when the text of id 1 is left out. That sequence
    // is tagged Span in the content, so only the tree can tie it to `role`. `tree_extra` adds
    // entries to the tree root, `kid_extra` adds kids after id 1.
    Tagged t;
    t.contents = {with_id("P", 0, "kept words here", 700) + with_id("Span", 1, "table cell text", 680),
                  mc("P", "", "second page", 700)};
    t.tree = "/K [6 0 R 7 0 R] " + tree_extra;
    t.objects = "6 0 obj << /Type /StructElem /S /P /P 5 0 R /Pg 10 0 R /K 0 >> endobj\n"
                "7 0 obj << /Type /StructElem /S /" + std::string(role) + " /P 5 0 R /Pg 10 0 R /K [1 " + kid_extra +
                "] >> endobj\n";
    return t;
}

// The switches are in the order tables, code, images.
constexpr wc::ExclusionOptions kTables{true, false, false};


// The plain path: all pages without exclusions, then the same source with the tables switch.
TEST(WordCountRun, ListsTotalsAndProgress) {
    const auto src = source_of(bytes_of(build(two_pages("Table"))));
    const Counted all = count(src, {});
    ASSERT_TRUE(all.outcome) << all.outcome.error();
    // Page 1 has two lines of 15 characters and the break between them, 31 in all; page 2 has 11.
    // The six whitespace characters are five spaces and that line break. Nothing is added between
    // pages.
    EXPECT_EQ(all.outcome->totals, (wc::Counts{8, 31 + 11, 31 + 11 - 6}));
    ASSERT_EQ(all.outcome->pages.size(), 2u);
    EXPECT_EQ(all.outcome->pages[1], (std::pair<std::uint64_t, wc::Counts>{1, {2, 11, 10}}));
    EXPECT_FALSE(all.outcome->incomplete);
    EXPECT_EQ(all.progress, 2u);
    EXPECT_EQ(all.repaints, 4) << "at the start, before each page and at the end";

    const Counted tables = count(src, kTables);
    ASSERT_TRUE(tables.outcome) << tables.outcome.error();
    EXPECT_EQ(tables.outcome->totals.words, 5u);
    EXPECT_FALSE(tables.outcome->incomplete);
}

// Pages come back in the order first listed, and repeats are dropped: {1, 1, 0, 1} gives pages 1
// and 0 and 8 words, not 12.
TEST(WordCountRun, EmptyListTwiceListedAndBlankPages) {
    Tagged t = two_pages("Table");
    t.contents.push_back("");
    // A page that shows only spaces counts as one without text, just like the page above with an
    // empty content stream.
    t.contents.push_back(mc("P", "", "   ", 700));
    const auto src = source_of(bytes_of(build(t)));

    const Counted none = count(src, kTables, std::vector<std::uint64_t>{});
    ASSERT_TRUE(none.outcome);
    EXPECT_TRUE(none.outcome->pages.empty());
    EXPECT_EQ(none.outcome->totals, wc::Counts{});
    EXPECT_EQ(none.outcome->pages_without_text, 0u);
    EXPECT_FALSE(none.outcome->incomplete);

    const Counted twice = count(src, {}, std::vector<std::uint64_t>{1, 1, 0, 1});
    ASSERT_TRUE(twice.outcome);
    ASSERT_EQ(twice.outcome->pages.size(), 2u);
    EXPECT_EQ(twice.outcome->pages[0].first, 1u);
    EXPECT_EQ(twice.outcome->pages[1].first, 0u);
    EXPECT_EQ(twice.outcome->totals.words, 8u);

    const Counted blank = count(src, {}, std::vector<std::uint64_t>{2, 3});
    ASSERT_TRUE(blank.outcome);
    ASSERT_EQ(blank.outcome->pages.size(), 2u);
    EXPECT_EQ(blank.outcome->pages[0].second, wc::Counts{});
    EXPECT_EQ(blank.outcome->totals.words, 0u);
    EXPECT_EQ(blank.outcome->pages_without_text, 2u);
}

TEST(WordCountRun, OutOfRangeCancelAndPageErrors) {
    const auto src = source_of(bytes_of(build(two_pages("Table"))));
    // Page 0 is valid and 2 is one past the end. The whole list is refused before page 0 is
    // counted.
    const Counted out = count(src, {}, std::vector<std::uint64_t>{0, 2});
    ASSERT_FALSE(out.outcome);
    EXPECT_EQ(out.outcome.error(), wc::kOutOfBounds);
    EXPECT_EQ(out.repaints, 0) << "the bounds are checked before anything else";
    EXPECT_EQ(out.progress, 99u);

    // The flag is seen only after the run has reset its progress to 0 and asked for its first
    // repaint.
    const Counted cancelled = count(src, kTables, std::nullopt, true);
    ASSERT_FALSE(cancelled.outcome);
    EXPECT_EQ(cancelled.outcome.error(), wc::kCancelled);
    EXPECT_EQ(cancelled.progress, 0u);
    EXPECT_EQ(cancelled.repaints, 1);

    // A cancel between pages: the second page is never read.
    std::atomic<std::uint64_t> progress{0};
    std::atomic<bool> cancel{false};
    wc::Run run;
    run.source = src;
    run.page_count = 2;
    run.pages = {0, 1};
    run.progress = &progress;
    run.cancel = &cancel;
    // Progress reaches 1 once the first page is done, so the flag is set by the repaint just
    // before the second page. The run must look at the flag after that repaint and before it reads
    // the page; otherwise progress would end at 2.
    run.repaint = [&] {
        if (progress.load() == 1) cancel.store(true);
    };
    const auto mid = wc::count(run);
    ASSERT_FALSE(mid);
    EXPECT_EQ(mid.error(), wc::kCancelled);
    EXPECT_EQ(progress.load(), 1u);

    // A replacement-text span holding excluded and kept glyphs fails its page.
    Tagged mixed = two_pages("Table");
    // The replacement text "both" stands for the glyphs (a), inside the Table sequence, and (b),
    // outside it. It can't be divided between them, so the run reports an error rather than a
    // wrong count. Index 1 appears as "page 2" in the message.
    mixed.contents[1] = "/Span << /ActualText (both) >> BDC BT /F1 12 Tf 72 700 Td /Table BMC (a) Tj EMC (b) Tj ET EMC\n";
    const Counted failed = count(source_of(bytes_of(build(mixed))), kTables);
    ASSERT_FALSE(failed.outcome);
    EXPECT_EQ(failed.outcome.error(), "page 2: a replacement text span mixes included and excluded content; "
                                      "disable the exclusions to count this page");

    // page_count is set by hand so that page 0 passes the bounds check and the failure comes from
    // the parsing itself.
    ExportSource junk;
    junk.bytes = bytes_of("not a pdf at all");
    junk.page_count = 1;
    const Counted unparsed = count(junk, {});
    ASSERT_FALSE(unparsed.outcome);
    EXPECT_EQ(unparsed.outcome.error(), "page 1: the document could not be parsed");
    const Counted unopened = count(junk, kTables);
    ASSERT_FALSE(unopened.outcome);
    // The message of the run without exclusions doesn't contain "PDF", so this check also tells
    // the two errors apart.
    EXPECT_NE(unopened.outcome.error().find("PDF"), std::string::npos) << unopened.outcome.error();
}

TEST(WordCountExclusions, WithoutATree) {
    // The sequence tagged as a table is left out by its own tag; invisible text with images.
    Tagged t;
    // Three lines of two words each. The last is drawn in text render mode 3, which is invisible.
    // The mode outlasts ET, so this line must stay last or the ones after it would be invisible
    // too.
    t.contents = {mc("P", "", "plain words", 700) + mc("Table", "", "tagged table", 680) +
                  "BT 3 Tr /F1 12 Tf 72 660 Td (invisible ocr) Tj ET\n"};
    const auto src = source_of(bytes_of(build(t)));
    // Without a tree, the tables and code switches can't account for everything and give an
    // incomplete result, even when code finds nothing to leave out. The images switch drops the
    // invisible text and stays complete.
    struct Row {
        wc::ExclusionOptions options;
        std::uint64_t words;
        bool incomplete;
    } rows[] = {
        {{}, 6, false},
        {{true, false, false}, 4, true},
        {{false, true, false}, 6, true},
        {{false, false, true}, 4, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.options.tables) + std::to_string(r.options.code) + std::to_string(r.options.images));
        const Counted c = count(src, r.options);
        ASSERT_TRUE(c.outcome) << c.outcome.error();
        EXPECT_EQ(c.outcome->totals.words, r.words);
        EXPECT_EQ(c.outcome->incomplete, r.incomplete);
    }
}

// Each row: the file, the words counted with the tables switch (8 when nothing is left out,
// 5 when the table element's text is) and whether the result is incomplete.
TEST(WordCountExclusions, TreeEdgeCases) {
    struct Row {
        std::string name;
        Tagged t;
        std::uint64_t words;
        bool incomplete;
    };
    std::vector<Row> rows;
    rows.push_back({"table", two_pages("Table"), 5, false});
    rows.push_back({"role map", two_pages("MyTable", "/RoleMap << /MyTable /Table >>"), 5, false});
    // A maps to B, and B to object 8, a name stored as an object of its own. Both steps must be
    // followed to reach TD, which counts as part of a table.
    rows.push_back({"role chain", two_pages("A", "/RoleMap << /A /B /B 8 0 R >>"), 5, false});
    // Adds to the row just pushed, so it must directly follow that push.
    rows.back().t.objects += "8 0 obj /TD endobj\n";
    // The lookup must end although the map leads back to A. No table role is reached, so all 8
    // words stay and nothing is reported as incomplete.
    rows.push_back({"role loop", two_pages("A", "/RoleMap << /A /B /B /A >>"), 8, false});
    rows.push_back({"lower case", two_pages("table"), 8, false});
    rows.push_back({"code role", two_pages("Code"), 8, false});
    {
        // /Stm says that the id belongs to another stream than the page's contents. It must not be
        // applied to id 1 of the page, so the text stays and the result is incomplete.
        Tagged t = two_pages("Table");
        t.objects = "6 0 obj << /S /P /Pg 10 0 R /K 0 >> endobj\n"
                    "7 0 obj << /S /Table /Pg 10 0 R /K << /Type /MCR /Stm 9 0 R /MCID 1 >> >> endobj\n";
        rows.push_back({"stm", t, 8, true});
    }
    // The valid id 1 comes before the bad one and is still left out, hence 5 words; the bad id
    // only makes the result incomplete.
    rows.push_back({"mcid -1", two_pages("Table", "", "-1"), 5, true});
    // One more than the largest 32-bit signed integer, the type in which ids are kept.
    rows.push_back({"mcid 2^31", two_pages("Table", "", "2147483648"), 5, true});
    // An id written as a real number is accepted. Id 1 is listed beside it, so the word count
    // would be 5 in any case and only the incomplete flag tests this.
    rows.push_back({"real mcid", two_pages("Table", "", "<< /MCID 1.0 >>"), 5, false});
    {
        // Neither the table element nor its kid names a page, so id 1 can't be placed and its text
        // stays in.
        Tagged t = two_pages("Table");
        t.objects = "6 0 obj << /S /P /Pg 10 0 R /K 0 >> endobj\n7 0 obj << /S /Table /K [1] >> endobj\n";
        rows.push_back({"no page", t, 8, true});
    }
    {
        // The table element has no /Pg, but the row below it does, which is enough to place id 1.
        // The elements here also lack /Type and /P, and the walk does without them.
        Tagged t = two_pages("Table");
        t.objects = "6 0 obj << /S /P /Pg 10 0 R /K 0 >> endobj\n"
                    "7 0 obj << /S /Table /K << /S /TR /Pg 10 0 R /K 1 >> >> endobj\n";
        rows.push_back({"page from below", t, 5, false});
    }
    {
        // /Pg leads to the font object.
        Tagged t = two_pages("Table");
        t.objects = "6 0 obj << /S /P /Pg 10 0 R /K 0 >> endobj\n7 0 obj << /S /Table /Pg 3 0 R /K [1] >> endobj\n";
        rows.push_back({"not a page", t, 8, true});
    }
    {
        // Listing a form in the page's resources is enough, though the contents never draw it: the
        // ids of that page are no longer applied, and the result is incomplete.
        Tagged t = two_pages("Table");
        t.first_page_resources = "/XObject << /Fm0 4 0 R >>";
        rows.push_back({"form on the page", t, 8, true});
    }
    {
        Tagged t = two_pages("Table");
        t.contents[1] = with_id("P", 0, "second page", 700);
        t.objects += "8 0 obj << /S /P /Pg 11 0 R /K 0 >> endobj\n";
        t.tree = "/K [6 0 R 7 0 R 8 0 R]";
        t.resources = "";
        // The form is on the second page, which has no excluded ids: nothing is dropped.
        rows.push_back({"form elsewhere", t, 5, false});
    }
    {
        // The second visit adds nothing to the excluded ids but makes the result incomplete.
        Tagged t = two_pages("Table");
        t.tree = "/K [6 0 R 7 0 R 7 0 R]";
        rows.push_back({"met twice", t, 5, true});
    }
    {
        // More than the walk takes: the table element comes first, its id still applies.
        Tagged t = two_pages("Table");
        // Two arrays of 60,000 make 120,000 items in all, while each stays below the length that
        // the next row uses for a single overlong array. That way the two limits are tested apart.
        std::string filler;
        for (int i = 0; i < 60'000; ++i) filler += "0 ";
        t.tree = "/K [[" + filler + "] [" + filler + "] 7 0 R 6 0 R]";
        rows.push_back({"100,001 items", t, 5, true});
    }
    {
        Tagged t = two_pages("Table");
        std::string filler;
        // Only the overlong array is given up. The table element after it is still visited, so id
        // 1 is left out.
        for (int i = 0; i < 100'001; ++i) filler += "0 ";
        t.tree = "/K [6 0 R [" + filler + "] 7 0 R]";
        rows.push_back({"array too long", t, 5, true});
    }
    {
        Tagged t = two_pages("Table");
        // A chain of arrays, one object each (the parser nests no deeper than 128 in one
        // object): its last element, an id, lies `n` levels down.
        const auto chain = [](Tagged& tagged, int n) {
            // For n = 128 this writes objects 100 to 227: each array points to the next object,
            // and the last one is the id 0. That id lies under no excluded element, so its missing
            // page does not make the result incomplete.
            for (int i = 0; i < n; ++i)
                tagged.objects += std::to_string(100 + i) + " 0 obj " +
                                  (i + 1 < n ? "[" + std::to_string(101 + i) + " 0 R]" : std::string("0")) + " endobj\n";
            tagged.tree = "/K [100 0 R 7 0 R 6 0 R]";
        };
        chain(t, 129);
        rows.push_back({"depth 129", t, 5, true});
        // Starts from a fresh file, because `chain` appends to the objects and a second call on
        // `t` would define the same numbers twice.
        Tagged ok = two_pages("Table");
        chain(ok, 128);
        rows.push_back({"depth 128", ok, 5, false});
    }
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Counted c = count(source_of(bytes_of(build(r.t))), kTables);
        ASSERT_TRUE(c.outcome) << c.outcome.error();
        EXPECT_EQ(c.outcome->totals.words, r.words);
        EXPECT_EQ(c.outcome->incomplete, r.incomplete);
    }
}

// The map goes from the zero-based page to its excluded ids. Id 0, under the paragraph, must not
// appear, and a page with nothing to exclude has no entry, so with the tables switch the map is
// empty.
TEST(WordCountExclusions, MapHoldsOnlyIdsUnderExcludedElements) {
    Tagged t = two_pages("Figure");
    const auto src = source_of(bytes_of(build(t)));
    const auto found = wc::exclusions(src, {false, false, true});
    ASSERT_TRUE(found);
    ASSERT_EQ(found->pages.size(), 1u);
    EXPECT_EQ(found->pages.at(0), (std::set<std::int32_t>{1}));
    const Counted figures = count(src, {false, false, true});
    ASSERT_TRUE(figures.outcome);
    EXPECT_EQ(figures.outcome->totals.words, 5u);
    const auto tables = wc::exclusions(src, kTables);
    ASSERT_TRUE(tables);
    EXPECT_TRUE(tables->pages.empty());
    EXPECT_FALSE(tables->incomplete);
}

// ---- real files ----

std::string corpus(const std::string& rel) { return (quorvant_testkit::corpus_dir() / rel).string(); }

// The file is read without checking that it is there, so tests call QV_NEED_CORPUS first.
ExportSource corpus_source(const std::string& rel, std::optional<std::string> password = std::nullopt) {
    const std::string text = quorvant_testkit::read_file(corpus(rel));
    return source_of(bytes_of(text), std::move(password));
}

// GTEST_SKIP returns from the function it stands in. This has to be a macro used in the test body,
// since a helper function would return only from itself and the test would run on.
#define QV_NEED_CORPUS()                                                         \
    do {                                                                        \
        if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus"; \
    } while (0)

TEST(WordCountFiles, TracemonkeyBesidePdftotext) {
    QV_NEED_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftotext")) {
        if (std::getenv("CI")) FAIL() << "pdftotext missing";
        GTEST_SKIP() << "pdftotext missing";
    }
    const auto peer = quorvant_testkit::run_tool({"pdftotext", "-q", "-raw", "-enc", "UTF-8",
                                                  corpus("pdfjs/tracemonkey.pdf"), "-"});
    ASSERT_EQ(peer.exit_code, 0);
    // The peer's text goes through the same counter, so a difference comes from the text
    // extraction and not from how words are split.
    const std::uint64_t want = wc::Counts::of(peer.out).words;
    const Counted c = count(corpus_source("pdfjs/tracemonkey.pdf"), {});
    ASSERT_TRUE(c.outcome) << c.outcome.error();
    EXPECT_EQ(c.outcome->pages.size(), 14u);
    const double ours = static_cast<double>(c.outcome->totals.words);
    // Keeps the comparison from passing on two nearly empty results.
    EXPECT_GT(want, 5000u);
    std::printf("tracemonkey: %llu words counted, %llu in pdftotext -raw\n",
                static_cast<unsigned long long>(c.outcome->totals.words), static_cast<unsigned long long>(want));
    // Three percent either way: a peer count of 8,000 would allow a difference of 240.
    EXPECT_NEAR(ours, static_cast<double>(want), 0.03 * static_cast<double>(want)) << "pdftotext: " << want;
}

// A file without text is a successful run with a count of zero, not an error; the page is reported
// through pages_without_text.
TEST(WordCountFiles, AScanHasNoCountableText) {
    QV_NEED_CORPUS();
    const Counted c = count(corpus_source("pdfjs/issue1985.pdf"), {});
    ASSERT_TRUE(c.outcome) << c.outcome.error();
    EXPECT_EQ(c.outcome->totals.words, 0u);
    EXPECT_EQ(c.outcome->pages_without_text, 1u);
}

TEST(WordCountFiles, TaggedTablesAndFiguresCountFewer) {
    QV_NEED_CORPUS();
    struct Row {
        std::string file;
        wc::ExclusionOptions options;
    } rows[] = {
        {"pdfjs/160F-2019.pdf", {true, false, false}},
        {"pdfjs/chrome-text-selection-markedContent.pdf", {true, false, false}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file + (r.options.images ? " images" : " tables"));
        const auto src = corpus_source(r.file);
        const Counted all = count(src, {});
        const Counted fewer = count(src, r.options);
        ASSERT_TRUE(all.outcome) << all.outcome.error();
        ASSERT_TRUE(fewer.outcome) << fewer.outcome.error();
        // The two bounds together rule out a switch that drops everything and one that drops
        // nothing.
        EXPECT_GT(fewer.outcome->totals.words, 0u);
        EXPECT_LT(fewer.outcome->totals.words, all.outcome->totals.words);
    }
    // The ten figures of this file are drawn with paths alone: leaving them out leaves every
    // word in, and nothing is unaccounted for.
    const auto src = corpus_source("pdfjs/chrome-text-selection-markedContent.pdf");
    const auto figures = wc::exclusions(src, {false, false, true});
    ASSERT_TRUE(figures);
    // Sums the ids over all pages. Finding ten shows that the equal word counts below don't come
    // from an empty map.
    std::size_t ids = 0;
    for (const auto& [page, set] : figures->pages) ids += set.size();
    EXPECT_EQ(ids, 10u);
    EXPECT_FALSE(figures->incomplete);
    const Counted all = count(src, {});
    const Counted images = count(src, {false, false, true});
    ASSERT_TRUE(all.outcome && images.outcome);
    EXPECT_EQ(images.outcome->totals.words, all.outcome->totals.words);
}

}  // namespace
}  // namespace word_count_test
