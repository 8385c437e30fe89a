// Hostile pages read as stated, in bounded memory: deep saves, a flood of runs without text, a
// page of more text than allowed, and a font whose encoding chain runs in a circle.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "quorvant_edit/text/lines.hpp"
#include "text_support.hpp"

namespace hostile_text_test {

namespace {

using namespace text_test;
namespace lines = quorvant_edit::text::lines;

// The resources go into the page dictionary when the document is built; the content is then added
// as a stream of its own and set as the page's single content stream.
Doc page_with(const std::string& content, const std::string& res = resources()) {
    Doc doc = edit_test::one_page("/Resources " + res);
    edit_test::set_contents(doc, {edit_test::add_stream(doc, content)});
    return doc;
}

// The process's peak resident size in KiB (0 when unknown).
long peak_kib() {
    // VmHWM is a high-water mark that does not fall when memory is freed, so a caller must compare
    // two readings. Reading word by word lets the number be taken right after its key, leaving the
    // unit unread.
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long v = 0;
            in >> v;
            return v;
        }
    }
    // Where the file cannot be opened, the loop never runs and the result is 0, which callers must
    // treat as unknown.
    return 0;
}

std::string repeated(std::string_view piece, std::size_t n) {
    std::string out;
    // One reservation keeps the larger inputs from growing by reallocation, which would add to the
    // measured peak: 1,000,001 pieces of 6 bytes take 6,000,006 bytes at once.
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// The saves are never restored, so depth alone is tested: 10,000 open saves still give the one
// line, and one more fails the whole page.
TEST(HostileText, DeepSavesFail) {
    const Doc ok = page_with(repeated("q ", 10'000) + "BT /F1 10 Tf (a) Tj ET");
    const auto fine = lines::text_lines(ok, 0);
    ASSERT_TRUE(fine) << fine.error().message();
    EXPECT_EQ(fine->size(), 1u);

    const Doc deep = page_with(repeated("q ", 10'001) + "BT /F1 10 Tf (a) Tj ET");
    const auto got = lines::text_lines(deep, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "the page's graphics states are nested too deeply to read");
}

TEST(HostileText, RunsWithoutTextAreCounted) {
    // A Type 3 font whose glyph name gives no text: every run is recorded without text.
    const std::string t3 =
        "/T3 << /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 1 1] "
        "/CharProcs << >> /Encoding << /Differences [97 /g1] >> /FirstChar 97 /LastChar 97 "
        "/Widths [500] >>";
    // Taken before the page is built, so the difference below includes the document as well as the
    // reading.
    const long before = peak_kib();
    // The single glyph gives no characters, so a limit on text length would never trigger here.
    // The error has to come from counting the runs themselves.
    const Doc doc = page_with("BT /T3 1 Tf " + repeated("(a)Tj ", 1'000'001) + "ET", resources(t3));
    const auto got = lines::text_lines(doc, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "the page's text is too large to read");
    const long after = peak_kib();
    std::printf("peak resident size: %ld MiB before, %ld MiB after\n", before / 1024, after / 1024);
    // Sanitizer bookkeeping included; a million runs that copied their states would pass it.
    if (before > 0) {
        // Both readings are in KiB, so the bound is 3 GiB.
        EXPECT_LT(after - before, 3L * 1024 * 1024);
    }
}

TEST(HostileText, TextBeyondTheBudgetFails) {
    const std::size_t limit = 16'777'216;
    // Exactly 2^24 characters in one string must still come back whole, as one line.
    const Doc at = page_with("BT /F1 1 Tf (" + std::string(limit, 'a') + ") Tj ET");
    const auto fine = lines::text_lines(at, 0);
    ASSERT_TRUE(fine) << fine.error().message();
    ASSERT_EQ(fine->size(), 1u);
    EXPECT_EQ(fine->front().text.size(), limit);

    // The limit covers the sum over all runs: 16,777,215 characters and then 2 more make
    // 16,777,217, though neither string is too long alone.
    const Doc over = page_with("BT /F1 1 Tf (" + std::string(limit - 1, 'a') + ") Tj (bb) Tj ET");
    const auto got = lines::text_lines(over, 0);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "the page's text is too large to read");
}

TEST(HostileText, CyclicEncodingIsTheFontsProblem) {
    Doc doc = edit_test::one_page();
    // A circle needs both object numbers beforehand, so this stream starts as an empty placeholder
    // that the second one can refer to.
    const auto a = edit_test::add_stream(doc, "");
    const auto b = edit_test::add_stream(
        doc, "", dict("<< /UseCMap " + std::to_string(a.num) + " 0 R >>"));
    // Replacing the placeholder under its own number closes the circle: a uses b, and b uses a.
    doc.set(a.num, 0,
            Object(quorvant_cos::Stream::from_raw(
                dict("<< /UseCMap " + std::to_string(b.num) + " 0 R >>"), edit_test::bytes_of(""))));
    // The string ends at /ToUnicode because that stream's number is known only once it has been
    // added; the resources line appends it and closes the font dictionary.
    const std::string font =
        "/C << /Type /Font /Subtype /Type0 /BaseFont /Cyc /Encoding " + std::to_string(a.num) +
        " 0 R /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Cyc /DW 1000 "
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>] "
        "/ToUnicode " ;
    // This map alone gives the text: the four bytes <00010001> are two codes 0001, each mapped to
    // U+0041, hence "AA".
    const auto to_unicode = edit_test::add_stream(
        doc, "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfchar "
             "<0001> <0041> endbfchar endcmap");
    const std::string res = resources(font + std::to_string(to_unicode.num) + " 0 R >>");
    edit_test::set_contents(doc, {edit_test::add_stream(doc, "BT /C 10 Tf <00010001> Tj ET")});
    // Object 3 is the page. Its resources are set last, since the font names objects that had to
    // be added first.
    ASSERT_TRUE(doc.update_dict(3, 0, [&](Dict& d) { d.set("Resources", Object(dict(res))); }));
    const auto got = lines::text_lines(doc, 0);
    // The reading must succeed: a broken encoding is reported on the line through font_problem and
    // does not cost the page its text.
    ASSERT_TRUE(got) << got.error().message();
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ(got->front().text, "AA");
    EXPECT_EQ(got->front().font_problem, std::optional<std::string>("the text encoding is cyclic"));
}

}  // namespace

}  // namespace hostile_text_test
