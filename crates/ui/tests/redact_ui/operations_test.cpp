// Find-and-redact and page redaction through the window's state, on real pages: the marks
// each operation makes, as one edit and one undo, checked against peer tools' view of the
// same pages; the hidden-information rows and the edit made of them.

#include "handlers/rig.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_redact/interp.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/device.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/tools/redact_ui/operations.hpp"

#include "quorvant_core/json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <cctype>
#include <cmath>

namespace operations_test {

namespace {

using handlers_test::Rig;
using nlohmann::json;
namespace e = quorvant_engine::edit;
namespace annot = quorvant_annot;
namespace redact_ui = quorvant_ui::tools::redact_ui;

// Reads in binary mode, so no byte is translated. A file that can't be opened gives an empty
// string and no error.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A rig whose document jobs run at once on the calling thread.
struct Search {
    Rig r;
    Search() {
        // With the work done inside the call, a test can read last_count and the marks as soon as
        // redact_search returns. Tests that need the steps in between put their own runner here.
        r.app->services().run_doc_job = [](std::function<void()> work) { work(); };
    }
    void open_corpus(const std::string& name) {
        r.open(std::filesystem::path(name).filename().string(),
               read_file(quorvant_testkit::corpus_dir() / name));
    }
    // The document in the first tab, so one must have been opened.
    const quorvant_engine::document::Document& doc() { return *r.app->tab_document(0); }
    // Counted in the document itself and not from the recorded edits, so it also falls again after
    // an undo or once the marks are applied.
    std::uint64_t marks() { return quorvant_engine::queries::redaction_marks(doc()); }
    // The marks the last edit handed over, as their requests.
    std::vector<annot::NewAnnotation> requests() {
        std::vector<annot::NewAnnotation> out;
        if (r.edits.empty()) return out;
        const e::Edit& last = r.edits.back();
        auto add = [&](const e::Edit& one) {
            if (const auto* a = std::get_if<e::AddAnnotation>(&one.value)) out.push_back(a->annotation);
        };
        // Several marks arrive as one Batch and a single mark as a bare AddAnnotation. Both give
        // the same kind of list, and edits of other kinds are left out.
        if (const auto* b = std::get_if<e::Batch>(&last.value)) {
            for (const auto& one : b->edits) add(one);
        } else {
            add(last);
        }
        return out;
    }
    // The document as saved, for the peer tools.
    std::string saved(const quorvant_testkit::TempDir& dir) {
        auto bytes = r.app->session.save_bytes(r.app->docs[0].doc);
        // An EXPECT, because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(bytes);
        // The name is fixed, so a second call with the same directory overwrites the file that the
        // first path points to. Read the first result before saving again.
        const std::string path = dir.file("saved.pdf");
        // The stream is a temporary, destroyed at the end of this statement. That flushes and
        // closes the file before a tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>((*bytes)->data()),
                   static_cast<std::streamsize>((*bytes)->size()));
        return path;
    }
};

// Throws std::bad_variant_access if the annotation has another shape. The result refers into `a`:
// using it on a temporary is fine within one expression, but it must not be kept longer than the
// annotation.
const std::vector<annot::Quad>& quads_of(const annot::NewAnnotation& a) {
    return std::get<annot::shape::Redaction>(a.shape).quads;
}

// x0, y0, x1, y1 of a quadrilateral.
std::array<double, 4> box_of(const annot::Quad& q) {
    // Even entries are x and odd ones y. Taking the least and greatest of each makes the box
    // independent of the order in which the corners are listed.
    return {std::min({q[0], q[2], q[4], q[6]}), std::min({q[1], q[3], q[5], q[7]}),
            std::max({q[0], q[2], q[4], q[6]}), std::max({q[1], q[3], q[5], q[7]})};
}

// The words of `pdftotext -bbox` per page, in user space (x0, y0, x1, y1) for pages whose
// media box starts at the origin.
struct Word {
    std::string text;
    std::array<double, 4> box;
};
// The number after `key="` in `tag`.
double attribute(std::string_view tag, std::string_view key) {
    const std::string k = std::string(key) + "=\"";
    const std::size_t at = tag.find(k);
    // A missing attribute reads as 0. Otherwise std::stod stops at the closing quote, so
    // xMin="72.5" gives 72.5.
    if (at == std::string_view::npos) return 0;
    return std::stod(std::string(tag.substr(at + k.size())));
}

// Cuts the tool's markup with plain string searches. The outer vector has one entry per page in
// document order, also for a page without words, so its index is the page index. One page height
// serves the whole document.
std::vector<std::vector<Word>> bbox_words(const std::string& path, double page_height) {
    const auto out = quorvant_testkit::run_tool({"pdftotext", "-bbox", path, "-"});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    std::vector<std::vector<Word>> pages;
    const std::string& t = out.out;
    for (std::size_t at = t.find("<page "); at != std::string::npos; at = t.find("<page ", at + 1)) {
        const std::size_t end = t.find("</page>", at);
        std::vector<Word> words;
        // The comparison with `end` also ends the loop when no word is left, since npos is the
        // largest value of its type.
        for (std::size_t w = t.find("<word ", at); w < end; w = t.find("<word ", w + 1)) {
            const std::size_t close = t.find('>', w), stop = t.find("</word>", close);
            const std::string_view tag(t.data() + w, close - w);
            // The tool measures y from the top of the page and user space from the bottom, so the
            // two y values swap roles. On a 792 point page, yMin 90 and yMax 100 become y0 692 and
            // y1 702.
            words.push_back({t.substr(close + 1, stop - close - 1),
                             {attribute(tag, "xMin"), page_height - attribute(tag, "yMax"),
                              attribute(tag, "xMax"), page_height - attribute(tag, "yMin")}});
        }
        pages.push_back(std::move(words));
    }
    return pages;
}

// Whether `text` holds "trace" in any case with no letter or digit on either side.
bool holds_trace(const std::string& text) {
    std::string lower = text;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 127 can be where char is signed.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Resumes one character further on after a rejected hit, so "traces-trace" still counts
    // through its second part. "trace-based" counts as well, while "traces" and "TraceMonkey"
    // don't.
    for (std::size_t at = lower.find("trace"); at != std::string::npos; at = lower.find("trace", at + 1)) {
        const bool before = at > 0 && std::isalnum(static_cast<unsigned char>(lower[at - 1]));
        const bool after = at + 5 < lower.size() && std::isalnum(static_cast<unsigned char>(lower[at + 5]));
        if (!before && !after) return true;
    }
    return false;
}

// Boxes are x0, y0, x1, y1 with the lower value first. The comparisons are strict, so boxes that
// only share an edge don't overlap.
bool overlaps(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// Checks the search three ways: against the viewer's own text finder, against the word boxes of
// pdftotext, and by undoing it.
TEST(RedactSearch, EveryWholeWordHitOnTheRealPagesIsMarkedAsOneUndoStep) {
    QV_REQUIRE_CORPUS();
    Search s;
    s.open_corpus("pdfjs/tracemonkey.pdf");
    auto& find = s.r.app->redact_find;
    find.text = "trace";
    find.whole_words = true;
    ASSERT_TRUE(s.r.app->redact_search());
    ASSERT_TRUE(find.last_count);
    const std::uint64_t n = *find.last_count;

    // As many marks as the finder of the view counts over the same page texts.
    quorvant_render::raster::PageRenderer renderer(s.doc().display_bytes, {});
    std::uint64_t found = 0;
    for (std::uint32_t p = 0; p < s.doc().info.pages.size(); ++p) {
        const auto text = renderer.filtered_text(p, {});
        ASSERT_TRUE(text);
        found += quorvant_render::text::SearchText(*text).find("trace", false, true,
                                                               quorvant_render::text::kNoLimit).size();
    }
    EXPECT_EQ(n, found);
    // Without a floor, two counts of zero would agree and the checks below would have nothing to
    // look at.
    ASSERT_GT(n, 200u);
    ASSERT_EQ(s.r.edits.size(), 1u);
    EXPECT_EQ(s.r.edits[0].label().text, "Mark for redaction");
    EXPECT_EQ(s.marks(), n);

    // Each mark lies on a word that holds "trace" as the peer tool sees the page, and almost
    // every such word is marked (the tools split a few hyphenated words differently).
    quorvant_testkit::TempDir dir;
    const auto pages = bbox_words(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", 792);
    const auto requests = s.requests();
    ASSERT_EQ(requests.size(), n);
    // Counts areas that lie on no matching word, which would mean that unrelated text had been
    // marked. The opposite direction, words without a mark, follows below.
    std::size_t unmatched = 0;
    for (const auto& a : requests) {
        // Guards the index into `pages` in the loop below, in case the tool reported fewer pages.
        ASSERT_LT(a.page, pages.size());
        for (const auto& q : quads_of(a)) {
            const auto box = box_of(q);
            const bool on_word = std::any_of(pages[a.page].begin(), pages[a.page].end(), [&](const Word& w) {
                return holds_trace(w.text) && overlaps(box, w.box);
            });
            unmatched += !on_word;
        }
    }
    EXPECT_EQ(unmatched, 0u);
    std::size_t words = 0, covered = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const Word& w : pages[p]) {
            if (!holds_trace(w.text)) continue;
            ++words;
            covered += std::any_of(requests.begin(), requests.end(), [&](const annot::NewAnnotation& a) {
                if (a.page != p) return false;
                return std::any_of(quads_of(a).begin(), quads_of(a).end(), [&](const annot::Quad& q) {
                    return overlaps(box_of(q), w.box);
                });
            });
        }
    }
    // Compares products so that no fraction is lost: of 200 words, 194 must be covered, as 194 *
    // 100 equals 200 * 97. It can't pass with no words at all, since the marks above were each
    // found to lie on one.
    EXPECT_GE(covered * 100, words * 97) << covered << " of " << words;
    // A word that is "trace" alone is marked from its left edge to its right edge, as the peer
    // tool measures them, to half a point.
    std::size_t alone = 0, edged = 0;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        for (const Word& w : pages[p]) {
            std::string lower = w.text;
            for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // Only the bare word qualifies. The tool's box for "trace," would take in the comma,
            // and its right edge would not be the mark's.
            if (lower != "trace") continue;
            ++alone;
            edged += std::any_of(requests.begin(), requests.end(), [&](const annot::NewAnnotation& a) {
                return a.page == p && std::any_of(quads_of(a).begin(), quads_of(a).end(), [&](const annot::Quad& q) {
                    const auto b = box_of(q);
                    // Only the left and right edges are compared. The height of a box depends on
                    // how each tool treats the font's ascent and descent, so for y an overlap is
                    // enough.
                    return overlaps(b, w.box) && std::abs(b[0] - w.box[0]) <= 0.5 &&
                           std::abs(b[2] - w.box[2]) <= 0.5;
                });
            });
        }
    }
    // Makes sure that the equality below compares a real number of words and not zero with zero.
    ASSERT_GT(alone, 20u);
    EXPECT_EQ(edged, alone);

    // One undo takes every mark away.
    s.r.app->undo();
    EXPECT_EQ(s.marks(), 0u);
}

TEST(RedactSearch, APhraseAcrossALineBreakIsOneMarkOfTwoAreas) {
    QV_REQUIRE_CORPUS();
    Search s;
    s.open_corpus("pdfjs/tracemonkey.pdf");
    s.r.app->redact_prefs.fill.reset();  // "No colour"
    s.r.app->comment_prefs.author = "Ada";
    s.r.app->redact_find.text = "and then generates";
    ASSERT_TRUE(s.r.app->redact_search());
    // One hit, though it spans two lines: the count is of marks, and the two areas are quads
    // within the one mark.
    EXPECT_EQ(s.r.app->redact_find.last_count, 1u);
    ASSERT_EQ(s.r.edits.size(), 1u);
    EXPECT_EQ(s.r.edits[0].label().text, "Mark for redaction");
    const auto requests = s.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(quads_of(requests[0]).size(), 2u);
    EXPECT_EQ(requests[0].author, "Ada");

    // A mark made with "No colour" is stored without an interior colour.
    quorvant_testkit::TempDir dir;
    const std::string saved = s.saved(dir);
    const auto out = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=qpdf", saved});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    // In qpdf's JSON the "qpdf" entry is an array whose second element maps object names to
    // objects.
    const json objects = json::parse(out.out)["qpdf"][1];
    int redacts = 0;
    for (const auto& [key, o] : objects.items()) {
        // Plain objects keep their content under "value". Stream objects have no such key; they
        // are looked at as they are, show no /Subtype at that level and are skipped.
        const json& v = o.contains("value") ? o["value"] : o;
        if (!v.is_object() || v.value("/Subtype", "") != "/Redact") continue;
        ++redacts;
        EXPECT_FALSE(v.contains("/IC"));
        // Eight numbers per quadrilateral, so 16 for the two lines.
        EXPECT_EQ(v["/QuadPoints"].size(), 16u);
    }
    EXPECT_EQ(redacts, 1);
}

// Tells two outcomes apart: with nothing to look for, redact_search returns false; with a run that
// finds nothing, it returns true. Both leave a count of 0, not an unset one, and make no edit.
TEST(RedactSearch, NothingToSearchForMakesNoEdit) {
    Search s;
    s.r.open_pages(2);
    auto& find = s.r.app->redact_find;
    // U+3000 is the ideographic space, so white space outside ASCII counts as blank too.
    find.text = " \t\u3000 ";
    EXPECT_FALSE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 0u);
    find.mode = redact_ui::FindMode::List;
    find.list = "\n  \n\t\n";
    // Cleared so that the 0 left by the first search can't satisfy the check after this one.
    find.last_count.reset();
    EXPECT_FALSE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 0u);
    // Pages without text: the run ends with no marks and no edit.
    find.mode = redact_ui::FindMode::Phrase;
    find.text = "anything";
    EXPECT_TRUE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 0u);
    EXPECT_TRUE(s.r.edits.empty());
    // Without a document.
    Search none;
    none.r.app->redact_find.text = "anything";
    EXPECT_FALSE(none.r.app->redact_search());
    EXPECT_EQ(none.r.app->redact_find.last_count, 0u);
}

// A one-page document whose page shows `lines` in Helvetica, one line each, 11 points.
std::string text_page(const std::vector<std::string>& lines) {
    // The ' operator moves down by the leading before it shows its text, so the first baseline is
    // at 740 - 14 = 726 and the next at 712.
    std::string content = "BT /F1 11 Tf 40 740 Td 14 TL\n";
    // The text goes into a PDF literal string as it stands, so a line must not hold a backslash or
    // an unbalanced parenthesis.
    for (const auto& l : lines) content += "(" + l + ") '\n";
    content += "ET\n";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n" + content + "endstream\nendobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Each pattern runs twice: directly through page_hits, which shows the exact text found, and then
// through the window's state, which shows the mark made from it.
TEST(RedactSearch, EachPatternMarksExactlyItsText) {
    Search s;
    s.r.open("p.pdf", text_page({"Call 555-123-4567 or mail jane.doe@example.org, card 4111 1111 1111 1111,",
                                 "SSN 123-45-6789, on 5 March 2024."}));
    const auto& doc = s.doc();
    quorvant_render::raster::PageRenderer renderer(doc.display_bytes, {});
    const auto text = renderer.filtered_text(0, {});
    ASSERT_TRUE(text);
    // The order is that of the pattern numbers, as `kind` indexes this list and selects the
    // pattern as well.
    const std::vector<std::string> expected = {"555-123-4567", "jane.doe@example.org",
                                               "4111 1111 1111 1111", "123-45-6789", "5 March 2024"};
    for (std::uint8_t kind = 0; kind < 5; ++kind) {
        SCOPED_TRACE(expected[kind]);
        redact_ui::SearchJob job;
        job.pattern = kind;
        const auto hits = redact_ui::page_hits(*text, job);
        ASSERT_EQ(hits.size(), 1u);
        EXPECT_EQ(text->text_of(hits[0].start, hits[0].end), expected[kind]);
        // Through the window's state: one mark, one batch.
        s.r.edits.clear();
        s.r.app->redact_find.mode = redact_ui::FindMode::Patterns;
        s.r.app->redact_find.pattern = kind;
        ASSERT_TRUE(s.r.app->redact_search());
        EXPECT_EQ(s.r.app->redact_find.last_count, 1u);
        ASSERT_EQ(s.requests().size(), 1u);
        EXPECT_EQ(quads_of(s.requests()[0]).size(), 1u);
    }
    // Only the recorded edits were cleared between the rounds, not the marks, so the document now
    // holds one for each pattern.
    EXPECT_EQ(s.marks(), 5u);
}

// The page's text as pdftotext reads it, with every white-space character taken out.
std::string packed_text(const std::string& path) {
    const auto out = quorvant_testkit::run_tool({"pdftotext", "-layout", path, "-"});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    std::string packed;
    for (char c : out.out) {
        if (!std::isspace(static_cast<unsigned char>(c))) packed.push_back(c);
    }
    return packed;
}

TEST(RedactSearch, AppliedPatternMarksTakeOutExactlyTheirText) {
    Search s;
    s.r.open("p.pdf", text_page({"Call 555-123-4567 or mail jane.doe@example.org, card 4111 1111 1111 1111,",
                                 "SSN 123-45-6789, on 5 March 2024."}));
    quorvant_testkit::TempDir dir;
    // Read before anything is marked, to show that the tool sees the whole text. Only then does
    // its absence at the end count as the effect of applying.
    EXPECT_EQ(packed_text(s.saved(dir)),
              "Call555-123-4567ormailjane.doe@example.org,card4111111111111111,SSN123-45-6789,on5March2024.");
    auto& find = s.r.app->redact_find;
    find.mode = redact_ui::FindMode::Patterns;
    for (std::uint8_t kind = 0; kind < 5; ++kind) {
        find.pattern = kind;
        ASSERT_TRUE(s.r.app->redact_search());
        EXPECT_EQ(find.last_count, 1u);
    }
    ASSERT_EQ(s.marks(), 5u);
    ASSERT_TRUE(s.r.app->services().commands.apply_edit(*s.r.app, e::ApplyRedactions{}));
    EXPECT_EQ(s.marks(), 0u);
    // The commas and the full stop that touched the removed text are still there, so no mark
    // reached beyond its match.
    EXPECT_EQ(packed_text(s.saved(dir)), "Callormail,card,SSN,on.");
}

// The grey levels of page 1 at 72 pixels per inch, as pdftoppm draws it, row by row from the
// top; `width` and `height` are set from the picture.
std::vector<std::uint8_t> grey_page(const std::string& path, int& width, int& height) {
    // At 72 pixels per inch one pixel is one point, so a position on the page can be used as a
    // pixel index once y is turned over.
    const auto out = quorvant_testkit::run_tool(
        {"pdftoppm", "-r", "72", "-gray", "-f", "1", "-l", "1", path});
    EXPECT_EQ(out.exit_code, 0) << out.err;
    // "P5\n<w> <h>\n255\n" and the samples.
    std::size_t at = 0;
    // Takes four words: the "P5" mark, stored as 0 because it isn't a number, then the width, the
    // height and the greatest sample value.
    std::vector<int> header;
    std::string t = out.out;
    while (header.size() < 4 && at < t.size()) {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
        std::size_t end = at;
        while (end < t.size() && !std::isspace(static_cast<unsigned char>(t[end]))) ++end;
        header.push_back(header.empty() ? 0 : std::stoi(t.substr(at, end - at)));
        at = end;
    }
    // Exactly one white-space byte parts the header from the samples. Skipping more would be
    // wrong, because a sample may itself have the value of a white-space character.
    ++at;
    EXPECT_EQ(header.size(), 4u);
    width = header.size() == 4 ? header[1] : 0;
    height = header.size() == 4 ? header[2] : 0;
    // The bound keeps the start within the string when the output is cut short, which gives an
    // empty picture.
    return {t.begin() + static_cast<std::ptrdiff_t>(std::min(at, t.size())), t.end()};
}

TEST(RedactSearch, AMarkWithNoColourLeavesTheAreaWhiteOnceApplied) {
    struct Case {
        bool no_colour;
        int lightest, darkest;  // expected over the inside of the marked area
    };
    // The two cases differ only in the fill: without one the area must end up pure white, with the
    // default one pure black.
    for (const Case c : {Case{true, 255, 255}, Case{false, 0, 0}}) {
        SCOPED_TRACE(c.no_colour ? "no colour" : "black");
        Search s;
        s.r.open("p.pdf", text_page({"Call 555-123-4567 or mail jane.doe@example.org today."}));
        if (c.no_colour) s.r.app->redact_prefs.fill.reset();
        s.r.app->redact_find.text = "jane.doe@example.org";
        ASSERT_TRUE(s.r.app->redact_search());
        const auto requests = s.requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto box = box_of(quads_of(requests[0]).at(0));
        quorvant_testkit::TempDir dir;
        int w = 0, h = 0;
        // Before applying, the text shows inside the area.
        auto grey = grey_page(s.saved(dir), w, h);
        auto inside = [&](const std::vector<std::uint8_t>& g) {
            // Starts from the reversed extremes. If no pixel were looked at, the result would be 0
            // and 255, which fails the expectations of both cases.
            int lightest = 0, darkest = 255;
            // Rows run from the top, so the box's upper edge is at 792 - box[3]. The margin of 1.5
            // leaves out the blended pixels along the edge: a box from y 700 to 712 is read from
            // row 82 to row 90.
            for (int y = static_cast<int>(std::ceil(792 - box[3] + 1.5)); y < 792 - box[1] - 1.5; ++y) {
                for (int x = static_cast<int>(std::ceil(box[0] + 1.5)); x < box[2] - 1.5; ++x) {
                    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                          static_cast<std::size_t>(x);
                    if (i >= g.size()) continue;
                    lightest = std::max<int>(lightest, g[i]);
                    darkest = std::min<int>(darkest, g[i]);
                }
            }
            return std::pair{lightest, darkest};
        };
        // The lambda steps from row to row by `w` and turns y over with 792, so the picture's size
        // has to be confirmed before it is first called.
        ASSERT_EQ(w, 612);
        ASSERT_EQ(h, 792);
        // At least one pixel is darker than middle grey, so the glyphs do lie within the area that
        // is looked at.
        EXPECT_LT(inside(grey).second, 128);
        ASSERT_TRUE(s.r.app->services().commands.apply_edit(*s.r.app, e::ApplyRedactions{}));
        grey = grey_page(s.saved(dir), w, h);
        const auto [lightest, darkest] = inside(grey);
        EXPECT_EQ(lightest, c.lightest);
        EXPECT_EQ(darkest, c.darkest);
        // The rest of the line is still there.
        EXPECT_EQ(packed_text(s.saved(dir)), "Call555-123-4567ormailtoday.");
    }
}

TEST(RedactSearch, AWordListMarksOverlappingHitsApartAndALineBreakIsASpaceToPatterns) {
    Search s;
    s.r.open("p.pdf", text_page({"a cat food bowl and a date of 5 March", "2024 on the next line."}));
    auto& find = s.r.app->redact_find;
    find.mode = redact_ui::FindMode::List;
    // Holds "cat" twice and an empty line. Two marks are expected, so neither the repeat nor the
    // blank line adds one, while "cat food" is marked as well although "cat" lies within it.
    find.list = "cat\ncat food\n\ncat\n";
    ASSERT_TRUE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 2u);
    const auto marks = s.requests();
    ASSERT_EQ(marks.size(), 2u);
    const auto a = box_of(quads_of(marks[0])[0]), b = box_of(quads_of(marks[1])[0]);
    EXPECT_NEAR(a[0], b[0], 0.01);  // both start at "cat"
    EXPECT_LT(a[2], b[2]);
    // A date broken over two lines is found, and marked line by line.
    find.mode = redact_ui::FindMode::Patterns;
    // The date pattern. "5 March" ends the first line and "2024" begins the second, so a match
    // needs the line break to count as a space.
    find.pattern = 4;
    ASSERT_TRUE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 1u);
    ASSERT_EQ(s.requests().size(), 1u);
    EXPECT_EQ(quads_of(s.requests()[0]).size(), 2u);
}

// `n` pages that all show the same line, through one shared content stream.
std::string same_line_pages(int n, const std::string& line) {
    std::string kids, objects;
    for (int i = 0; i < n; ++i) {
        // Pages are numbered from 6, after the shared objects: the content stream is 4 and the
        // font is 5. Sharing them keeps a document of 300 pages small.
        const std::string num = std::to_string(6 + i);
        kids += num + " 0 R ";
        objects += num + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
                         "/Resources << /Font << /F1 5 0 R >> >> >> endobj\n";
    }
    const std::string content = "BT /F1 11 Tf 40 740 Td (" + line + ") Tj ET\n";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >> endobj\n"
        "4 0 obj << /Length {{len}} >>\nstream\n" + content + "endstream\nendobj\n"
        "5 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >> endobj\n" +
        objects + "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// On a long document the marks are added on the document's job worker too: the frame takes
// the marked copy in with the one step, and the count follows.
TEST(RedactSearch, OnALongDocumentTheMarksAreAddedOnTheWorker) {
    Search s;
    s.r.open("long.pdf", same_line_pages(300, "Call 555-123-4567 today."));
    ASSERT_EQ(s.doc().info.pages.size(), 300u);
    auto& find = s.r.app->redact_find;
    find.mode = redact_ui::FindMode::Patterns;
    find.pattern = 0;
    ASSERT_TRUE(s.r.app->redact_search());
    EXPECT_EQ(find.last_count, 300u);
    EXPECT_EQ(s.marks(), 300u);
    EXPECT_TRUE(s.r.edits.empty()) << "not through the frame's edit path";
    EXPECT_EQ(s.r.undo_label(), "Mark for redaction");
    // All 300 marks are a single entry in the undo history, which is why the one undo below takes
    // them all away.
    EXPECT_EQ(s.doc().editor->undo.size(), 1u);
    s.r.app->undo();
    EXPECT_EQ(s.marks(), 0u);
}

// On a long document the progress shown counts the marking too: the search fills the bar up
// to its share, the marking job starts there, and the bar never falls back while the marks go in.
TEST(RedactSearch, OnALongDocumentTheProgressCountsTheMarkingStep) {
    Search s;
    // Jobs are kept here instead of being run, so the test can look at the state between handing a
    // job over and finishing it.
    std::vector<std::function<void()>> held;
    s.r.app->services().run_doc_job = [&](std::function<void()> work) { held.push_back(std::move(work)); };
    // A clock that moves only when the test says so, which makes whatever depends on elapsed time
    // repeatable.
    auto now = quorvant_ui::app::MonoClock::time_point(std::chrono::seconds(1000));
    s.r.app->clock = [&] { return now; };
    s.r.open("long.pdf", same_line_pages(300, "Call 555-123-4567 today."));
    auto& app = *s.r.app;
    auto& find = app.redact_find;
    find.mode = redact_ui::FindMode::Patterns;
    find.pattern = 0;
    ASSERT_TRUE(app.redact_search());
    ASSERT_EQ(held.size(), 1u);
    ASSERT_EQ(app.doc_jobs.size(), 1u);
    // Kept apart from the queue entry, so the fraction can still be read after the job has run.
    const auto search = app.doc_jobs.front().slot;
    // Empties the list before the job runs. The size of 1 checked later then stands for a new job
    // and not for this one.
    std::exchange(held, {}).front()();
    const float searched = search->fraction.load();
    EXPECT_GT(searched, 0.5f);
    EXPECT_LT(searched, 1.0f) << "the search alone is not the whole job";

    quorvant_toolkit::Context ctx;
    now += std::chrono::seconds(1);
    // Takes in the finished search and hands the marking over as a second job. Nothing is marked
    // yet, as the runner only keeps that job.
    app.doc_jobs_step(ctx);
    ASSERT_EQ(held.size(), 1u) << "the marks go to the worker";
    ASSERT_EQ(app.doc_jobs.size(), 1u);
    EXPECT_EQ(app.doc_jobs.front().kind, quorvant_ui::app::DocJobKind::RedactSearch);
    EXPECT_FLOAT_EQ(app.doc_jobs.front().slot->fraction.load(), searched) << "the marking starts where the search ended";
    now += std::chrono::seconds(1);
    // With the marking job still waiting, the progress shown must equal the share the search
    // reached. A bar starting again at 0 would fail the comparison.
    app.doc_jobs_step(ctx);
    ASSERT_TRUE(app.progress);
    EXPECT_EQ(app.progress->title, "Finding text to redact in long.pdf\u2026");
    EXPECT_FLOAT_EQ(app.progress->fraction, searched);

    std::exchange(held, {}).front()();
    // The worker has only prepared the marks by now; it is this step that ends the job, clears the
    // progress and puts the result in place.
    app.doc_jobs_step(ctx);
    EXPECT_TRUE(app.doc_jobs.empty());
    EXPECT_FALSE(app.progress);
    EXPECT_EQ(find.last_count, 300u);
    EXPECT_EQ(s.marks(), 300u);
}

TEST(RedactPages, PagesAreMarkedOverTheirVisibleBoxes) {
    QV_REQUIRE_CORPUS();
    Search s;
    s.open_corpus("pdfjs/tracemonkey.pdf");
    auto& choice = s.r.app->redact_pages_choice;
    // From 3 to 2: nothing.
    choice = {false, 3, 2};
    s.r.app->redact_pages();
    EXPECT_TRUE(s.r.edits.empty());
    // Pages 2 and 3: one batch.
    choice = {false, 2, 3};
    s.r.app->redact_pages();
    ASSERT_EQ(s.r.edits.size(), 1u);
    EXPECT_EQ(s.r.edits[0].label().text, "Mark pages for redaction");
    EXPECT_EQ(s.r.undo_label(), "Mark pages for redaction");
    // The choice counts pages from 1 and the marks from 0, so pages 2 and 3 come out as 1 and 2.
    const auto marks = s.requests();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].page, 1u);
    EXPECT_EQ(marks[1].page, 2u);
    quorvant_testkit::TempDir dir;
    const std::string saved = s.saved(dir);
    const auto out = quorvant_testkit::run_tool({"qpdf", "--json", saved});
    ASSERT_EQ(out.exit_code, 0) << out.err;
    const json j = json::parse(out.out);
    const json& objects = j["qpdf"][1];
    // Page 1 was not chosen and serves as the control. The check on /Annots relies on the first
    // three pages having no annotations of their own before the marking.
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        // The page list gives a reference such as "12 0 R", and the object map has the same text
        // as its key with "obj:" in front.
        const std::string page = j["pages"][p]["object"];
        const json& dict = objects["obj:" + page]["value"];
        const bool marked = p > 0;
        ASSERT_EQ(dict.contains("/Annots"), marked);
        if (!marked) continue;
        // A page without a crop box shows its whole media box.
        const json box = dict.contains("/CropBox") ? dict["/CropBox"] : dict["/MediaBox"];
        const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
        int redacts = 0;
        for (const auto& ref : dict["/Annots"]) {
            const json& a = objects["obj:" + ref.get<std::string>()]["value"];
            if (a.value("/Subtype", "") != "/Redact") continue;
            ++redacts;
            // The corners go top left, top right, bottom left, bottom right. A page of 612 by 792
            // at the origin gives 0 792 612 792 0 0 612 0.
            EXPECT_EQ(a["/QuadPoints"], json::array({x0, y1, x1, y1, x0, y0, x1, y0}));
            EXPECT_EQ(a["/IC"], json::array({0, 0, 0}));
        }
        EXPECT_EQ(redacts, 1);
    }
    // The current page alone: the plain mark edit; from 0 is from 1 and past the end stops
    // at the last page.
    s.r.app->undo();
    s.r.edits.clear();
    // Index 4, the fifth page. With the first field of the choice true, the range beside it is
    // ignored, so 1 to 14 still gives one mark.
    s.r.app->docs[0].page = 4;
    choice = {true, 1, 14};
    s.r.app->redact_pages();
    ASSERT_EQ(s.r.edits.size(), 1u);
    EXPECT_EQ(s.r.undo_label(), "Add redaction mark");
    EXPECT_EQ(s.requests().at(0).page, 4u);
    choice = {false, 0, 99};
    s.r.app->redact_pages();
    EXPECT_EQ(s.requests().size(), 14u);
    // The 14 new marks and the single one from before. The fifth page now has two, so marking a
    // page again adds to what is there.
    EXPECT_EQ(s.marks(), 15u);
}

TEST(RedactSelection, OneAreaIsOneMarkAndSeveralAreOneBatch) {
    Search s;
    s.r.open_pages(3);
    s.r.app->redact_prefs.outline = {0, 0, 1};
    // One entry is a page index and eight numbers per area, in the corner order top left, top
    // right, bottom left, bottom right.
    std::vector<quorvant_ui::app::SelectionQuads> selection{{1, {10, 30, 50, 30, 10, 20, 50, 20}}};
    auto one = redact_ui::mark_selection(*s.r.app, "Ann", selection);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->label().text, "Add redaction mark");
    const auto& a = std::get<e::AddAnnotation>(one->value).annotation;
    EXPECT_EQ(a.page, 1u);
    EXPECT_EQ(a.author, "Ann");
    // The outline preference becomes the annotation's colour.
    EXPECT_EQ(a.color, (annot::Rgb{0, 0, 1}));
    selection.push_back({2, {1, 2, 3, 2, 1, 0, 3, 0}});
    auto two = redact_ui::mark_selection(*s.r.app, "Ann", selection);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->label().text, "Mark for redaction");
    // An entry without coordinates gives no edit at all, rather than a mark with no area.
    EXPECT_FALSE(redact_ui::mark_selection(*s.r.app, "Ann", {{0, {}}}));
}

TEST(RedactToUser, TheCornersOfAPageMapToItsVisibleBox) {
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {10, 20, 610, 820};
    page.size = {600, 800};
    quorvant_ui::canvas::xform::PageXform xf;
    // A page of 600 by 800 shown in 300 by 400 screen units, so at half size. The visible box
    // doesn't start at the origin, so a mapping that forgot its offset would miss by 10 and 20.
    xf.screen = {{100, 50}, {400, 450}};
    xf.view_size = {600, 800};
    const std::vector<quorvant_render::inspect::PageInfo> pages{page};
    auto top_left = redact_ui::to_user(xf, pages, 0, {100, 50});
    auto bottom_right = redact_ui::to_user(xf, pages, 0, {400, 450});
    ASSERT_TRUE(top_left && bottom_right);
    EXPECT_NEAR((*top_left)[0], 10, 1e-3);
    EXPECT_NEAR((*top_left)[1], 820, 1e-3);
    EXPECT_NEAR((*bottom_right)[0], 610, 1e-3);
    EXPECT_NEAR((*bottom_right)[1], 20, 1e-3);
    // A page turned by its own /Rotate 90, view not turned: the top-left corner is (x0, y0).
    std::vector<quorvant_render::inspect::PageInfo> turned{page};
    turned[0].rotation = 90;
    // The size is that of the page as turned, so width and height swap along with the rotation,
    // while the visible box stays in unturned user space.
    turned[0].size = {800, 600};
    xf.view_size = {800, 600};
    auto corner = redact_ui::to_user(xf, turned, 0, {100, 50});
    ASSERT_TRUE(corner);
    EXPECT_NEAR((*corner)[0], 10, 1e-3);
    EXPECT_NEAR((*corner)[1], 20, 1e-3);
}

TEST(RemoveHidden, RowsComeFromTheScanAndTheEditTakesTheChosenRowsThatFoundSomething) {
    Search s;
    s.r.open_pages(2);
    // Each row is a count, a category and whether it is chosen. Two rows drop out: the attachments
    // are chosen but found nothing, and the comments found five but aren't chosen. That leaves 3 +
    // 2 = 5 items, in the order of the rows.
    s.r.app->hidden_choices = {{3, quorvant_redact::Hidden::Metadata, true},
                               {0, quorvant_redact::Hidden::FileAttachments, true},
                               {5, quorvant_redact::Hidden::Comments, false},
                               {2, quorvant_redact::Hidden::LinksActionsScripts, true}};
    auto edit = redact_ui::remove_hidden_edit(*s.r.app);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->second, 5u);
    const auto& kinds = std::get<e::RemoveHiddenInformation>(edit->first.value).kinds;
    EXPECT_THAT(kinds, testing::ElementsAre(quorvant_redact::Hidden::Metadata,
                                            quorvant_redact::Hidden::LinksActionsScripts));
    // Turns the choice round, so that only the row with a count of 0 is chosen. A choice that
    // would remove nothing makes no edit.
    for (auto& row : s.r.app->hidden_choices) row.chosen = row.count == 0;
    EXPECT_FALSE(redact_ui::remove_hidden_edit(*s.r.app));
}

TEST(RedactSearch, WordsBrokenAtAHyphenAreCountedApart) {
    QV_REQUIRE_CORPUS();
    Search s;
    s.open_corpus("pdfjs/tracemonkey.pdf");
    auto& find = s.r.app->redact_find;
    find.text = "Interpret";
    ASSERT_TRUE(s.r.app->redact_search());
    quorvant_engine::redact_find::Query query;
    query.terms = {"Interpret"};
    // Runs the finder directly on the same bytes, so that the numbers in the window's state can be
    // compared with the hits behind them.
    const auto hits = quorvant_engine::redact_find::find_hits(s.doc().display_bytes, nullptr,
                                                              s.doc().info.pages, query, nullptr);
    ASSERT_TRUE(hits);
    const auto broken = static_cast<std::uint64_t>(
        std::count_if(hits->begin(), hits->end(), [](const auto& h) { return h.hyphenated; }));
    // Needed for the comparison of last_hyphenated to mean something, as two zeros would agree as
    // well.
    EXPECT_GT(broken, 0u);
    // The total includes the hyphenated hits; last_hyphenated is a part of it and not an addition
    // to it.
    EXPECT_EQ(find.last_count, hits->size());
    EXPECT_EQ(find.last_hyphenated, broken);
}

TEST(RedactSnap, AHandDrawnAreaShowsExactlyTheGlyphsApplyingItRemoves) {
    // "ab cd" on one line (view y 100..112, user y 680..692) and "e" on the next below it.
    namespace text = quorvant_render::text;
    std::vector<text::TextGlyph> glyphs;
    // Takes both x values first and then both y values, while the box is stored as x0, y0, x1, y1.
    const auto glyph = [&](const char* t, float x0, float x1, float y0, float y1) {
        text::TextGlyph g;
        g.text = t;
        g.box = {x0, y0, x1, y1};
        glyphs.push_back(g);
    };
    glyph("a", 100, 110, 100, 112);
    glyph("b", 110, 120, 100, 112);
    glyph(" ", 120, 124, 100, 112);
    glyph("c", 124, 134, 100, 112);
    glyph("d", 134, 144, 100, 112);
    glyph("e", 100, 110, 114, 126);
    // Each list has one entry per glyph in the order above. Only "e" has a 1, as it stands on the
    // second line.
    const text::PageText page_text(glyphs, {0, 0, 0, 0, 0, 1}, {false, false, false, false, false, false});
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, 612, 792};
    page.size = {612, 792};
    using Box = std::array<double, 4>;
    struct Case {
        const char* name;
        Box drawn, want;
    };
    // The edge between leaving and taking a glyph is its middle. "c" spans 124 to 134: a right
    // edge at 125.5 covers 1.5 of 10 and draws back to 124, one at 130 covers 6 and moves out to
    // 134. From the right, 128 also covers 6 and moves to 124. "e" reaches up to y 678, so a
    // bottom at 677 rises to 678.
    const std::vector<Case> cases{
        // Applying as drawn would take "c" (1.5 units under the edge) though it seems outside.
        {"an edge grazing the next word stops before it", {99, 679, 125.5, 693}, {99, 679, 124, 693}},
        {"a glyph more than half under is covered whole", {99, 679, 130, 693}, {99, 679, 134, 693}},
        {"the line below grazed by the bottom edge is cut out", {99, 677, 121, 693}, {99, 678, 121, 693}},
        {"from the right", {128, 679, 150, 693}, {124, 679, 150, 693}},
        {"over no text it stays as drawn", {300, 300, 400, 400}, {300, 300, 400, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto& d = c.drawn;
        const auto snapped = redact_ui::snap_to_glyphs(
            page_text, page, {{d[0], d[3], d[2], d[3], d[0], d[1], d[2], d[1]}});
        ASSERT_EQ(snapped.size(), 1u);
        const auto& q = snapped[0];
        // The quad lists top left, top right, bottom left, bottom right, so entries 4 and 5 are
        // the lower left corner and 2 and 3 the upper right one.
        const Box got{q[4], q[5], q[2], q[3]};
        EXPECT_EQ(got, c.want);
        // Every glyph applying takes lies inside the outline.
        for (const auto& g : glyphs) {
            // A space shows nothing, so whether it lies within the outline makes no visible
            // difference.
            if (g.text == " ") continue;
            // View y grows downwards and user y upwards, so the glyph's y1 gives the lower edge:
            // 112 becomes 680.
            const quorvant_redact::Area user{static_cast<double>(g.box.x0),
                                             792.0 - static_cast<double>(g.box.y1),
                                             static_cast<double>(g.box.x1),
                                             792.0 - static_cast<double>(g.box.y0)};
            // Asks the function from the redaction code whether a glyph counts as covered, so the
            // outline on screen and the result of applying are held to one rule.
            if (quorvant_redact::interp::glyph_under(user, {got[0], got[1], got[2], got[3]})) {
                EXPECT_TRUE(user[0] >= got[0] && user[1] >= got[1] && user[2] <= got[2] &&
                            user[3] <= got[3])
                    << g.text;
            }
        }
    }
}

// One page reading "A secret plan", a bookmark and a document title holding "secret" and
// a bookmark and an author that don't.
std::string secret_pdf() {
    // The word stands in three places: the page text, one of two bookmarks and the document title.
    // The other bookmark and the author lack it, which lets a count by search text be told from a
    // count by category.
    const std::string content = "BT /F1 24 Tf 100 700 Td (A secret plan) Tj ET";
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> "
        ">> endobj\n"
        "4 0 obj << /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
        "\nendstream\nendobj\n"
        "5 0 obj << /Type /Outlines /First 6 0 R >> endobj\n"
        "6 0 obj << /Title (The secret plan) /Next 7 0 R /Dest [3 0 R /Fit] >> endobj\n"
        "7 0 obj << /Title (Contents) /Dest [3 0 R /Fit] >> endobj\n"
        "8 0 obj << /Title (Top secret) /Author (Someone) >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 8 0 R >>\nstartxref\n{{startxref}}\n"
        "%%EOF\n");
}

TEST(RedactApplyOffer, TheSearchedTextLeftOffThePagesIsCountedAndItsCategoriesOffered) {
    Search s;
    s.r.open("secret.pdf", secret_pdf());
    // Before any search there is nothing to count.
    (void)s.r.app->execute("redact.apply");
    EXPECT_FALSE(s.r.app->text_left);
    auto& find = s.r.app->redact_find;
    // The capital letter differs from the document's spelling, so the single hit also shows that
    // case is ignored by default.
    find.text = "Secret";
    ASSERT_TRUE(s.r.app->redact_search());
    ASSERT_EQ(find.last_count, 1u);
    // Cleared so that the name checked below can only come from the dialog this command opens.
    s.r.app->dialog.reset();
    ASSERT_TRUE(s.r.app->execute("redact.apply"));
    EXPECT_EQ(s.r.dialog(), "RedactApply");
    ASSERT_TRUE(s.r.app->text_left);
    ASSERT_TRUE(s.r.app->text_left->counts);
    // One bookmark and the title hold the word. The hit on the page itself isn't among these
    // counts, as the mark takes care of that one.
    EXPECT_EQ(*s.r.app->text_left->counts,
              (quorvant_engine::redact_find::LeftElsewhere{1, 0, 1}));
    // The dialog's offer: Remove hidden information with the bookmarks chosen and nothing else,
    // though the metadata and the other bookmark are found there too.
    s.r.app->dialog.reset();
    // Used up by the next opening of the dialog, which is why it is checked to be empty afterwards
    // and why the later opening falls back to the usual choice.
    s.r.app->hidden_preselect = std::vector{quorvant_redact::Hidden::Bookmarks};
    s.r.app->open_remove_hidden();
    EXPECT_EQ(s.r.dialog(), "RemoveHidden");
    EXPECT_FALSE(s.r.app->hidden_preselect);
    for (const auto& row : s.r.app->hidden_choices) {
        SCOPED_TRACE(static_cast<int>(row.hidden));
        if (row.hidden == quorvant_redact::Hidden::Bookmarks) {
            // Both bookmarks, although only one holds the searched word: a row counts its whole
            // category, and that is what removing it would take out.
            EXPECT_EQ(row.count, 2u);
        }
        if (row.hidden == quorvant_redact::Hidden::Metadata) {
            EXPECT_GT(row.count, 0u);
        }
        EXPECT_EQ(row.chosen, row.hidden == quorvant_redact::Hidden::Bookmarks);
    }
    // Opened again without an offer, every category that found something is chosen.
    s.r.app->dialog.reset();
    s.r.app->open_remove_hidden();
    // A category that found nothing stays unchosen.
    for (const auto& row : s.r.app->hidden_choices) EXPECT_EQ(row.chosen, row.count > 0);
}

}  // namespace

}  // namespace operations_test
