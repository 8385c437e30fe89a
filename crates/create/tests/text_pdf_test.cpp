// New documents of blank and text pages, what a source file is, and text decoding.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_create/text_pdf.hpp"
#include "quorvant_testkit/tool.hpp"

namespace text_pdf_test {

namespace {

using quorvant_cos::Object;
using quorvant_create::SourceKind;

// Copies the characters as they are. A view made from a literal ends at its first NUL, so inputs
// holding zero bytes use the list overload below.
std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// Takes ints so that character literals and values above 127 can stand in one list; each is cut to
// a byte.
std::vector<std::uint8_t> bytes_of(std::initializer_list<int> list) {
    std::vector<std::uint8_t> out;
    for (int b : list) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// The page dictionaries of a new document, in page order.
std::vector<quorvant_cos::Dict> pages_of(const quorvant_create::NewDoc& doc) {
    // Follows the trailer's Root to the catalog, then Pages and its Kids. It goes one level deep,
    // so it relies on a flat tree where each kid is a page.
    std::vector<quorvant_cos::Dict> out;
    const auto catalog = doc.dict(Object(*doc.trailer().reference("Root")));
    const auto tree = doc.dict(Object(*catalog->reference("Pages")));
    for (const Object& kid : *tree->get("Kids")->as_array()) out.push_back(*doc.dict(kid));
    return out;
}

std::string content_of(const quorvant_create::NewDoc& doc, const quorvant_cos::Dict& page) {
    // Contents must lead to a single stream, not an array of them. The strings compared in these
    // tests are the decoded operators.
    const auto stream = doc.resolve(*page.get("Contents"));
    auto data = stream->as_stream()->decoded_strict();
    return {data->begin(), data->end()};
}

TEST(SourceKind, FirstBytesAndNames) {
    std::string junk(2000, 'x');
    std::string at1019 = junk, at1020 = junk;
    // The five-byte marker must lie wholly within the first 1024 bytes: from 1019 it ends at index
    // 1023 and counts, from 1020 its last byte is index 1024 and it doesn't.
    at1019.replace(1019, 5, "%PDF-");
    at1020.replace(1020, 5, "%PDF-");
    // Offset 14 of a bitmap holds the little-endian size of its info header. Only that byte
    // differs between the two samples, so "BM" alone doesn't make an image.
    std::vector<std::uint8_t> bmp64 = bytes_of({'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 0, 0});
    std::vector<std::uint8_t> bmp40 = bmp64;
    bmp40[14] = 40;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::optional<SourceKind> kind;
    };
    // Recognised bytes win over the name, as with a JPEG start in a.txt. Otherwise the last
    // extension decides, in either case of letters: an empty a.txt is text, while a.txt.pdf and a
    // bare txt are nothing.
    const std::vector<Case> cases = {
        {"a", bytes_of(at1019), SourceKind::Pdf},
        {"a", bytes_of(at1020), std::nullopt},
        {"a", bytes_of("%PDF-"), SourceKind::Pdf},
        {"a", bytes_of("%PDF"), std::nullopt},
        {"notes.txt", bytes_of("%PDF-1.7"), SourceKind::Pdf},
        {"a.txt", bytes_of({0xFF, 0xD8}), SourceKind::Image},
        {"a", bytes_of({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}), SourceKind::Image},
        {"a", bytes_of("GIF89a"), SourceKind::Image},
        {"a", bytes_of({0x4D, 0x4D, 0x00, 0x2A}), SourceKind::Image},
        {"a", bytes_of({0xFF, 0x4F, 0xFF, 0x51}), SourceKind::Image},
        {"a", bmp40, SourceKind::Image},
        {"a", bmp64, std::nullopt},
        {"a.txt", {}, SourceKind::Text},
        {"A.TXT", bytes_of("hi"), SourceKind::Text},
        {"b.Text", bytes_of("hi"), SourceKind::Text},
        {"a.txt.pdf", bytes_of("hi"), std::nullopt},
        {"txt", bytes_of("hi"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quorvant_create::source_kind(c.name, c.bytes), c.kind) << c.name << " " << c.bytes.size();
}

TEST(DecodeText, MarksUtf8AndTheTwoCodePages) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // A leading mark fixes the encoding and is dropped; a later one stays. After a mark, bad input
    // becomes U+FFFD instead of falling back to a code page: a stray 0xFF, half a UTF-16 unit or a
    // lone surrogate. The little-endian units D83D DE00 join into U+1F600. Without a mark, bytes
    // that aren't valid UTF-8 are read as a code page, where the undefined 0x81 becomes U+0081.
    const std::vector<Case> cases = {
        {bytes_of({0xEF, 0xBB, 0xBF}), ""},
        {bytes_of({0xFF, 0xFE}), ""},
        {bytes_of({0xEF, 0xBB, 0xBF, 'h', 0xFF}), "h\xEF\xBF\xBD"},
        {bytes_of({0xFF, 0xFE, 'h', 0, 0x3D, 0xD8, 0x00, 0xDE}), "h\xF0\x9F\x98\x80"},
        {bytes_of({0xFE, 0xFF, 0, 'h', 0xD8}), "h\xEF\xBF\xBD"},
        {bytes_of({0xFE, 0xFF, 0xDC, 0x00}), "\xEF\xBF\xBD"},
        {bytes_of("caf\xC3\xA9 \xEF\xBB\xBF"), "caf\xC3\xA9 \xEF\xBB\xBF"},
        // Dotless i without any acute vowel: Turkish.
        {bytes_of({0x48, 0x69, 0xFD}), "Hi\xC4\xB1"},
        // The same byte beside an acute vowel: Western.
        {bytes_of({0x48, 0xFD, 0xE1}), "H\xC3\xBD\xC3\xA1"},
        {bytes_of({0x80}), "\xE2\x82\xAC"},
        {bytes_of({0x81, 0x8E}), "\xC2\x81\xC5\xBD"},
    };
    for (const auto& c : cases) EXPECT_EQ(quorvant_create::decode_text(c.bytes), c.text);
}

TEST(BlankPages, LimitsOfSizeAndCount) {
    // The largest count and page sides are themselves accepted; one page more is refused below.
    auto most = quorvant_create::blank(10000, 14400, 14400);
    ASSERT_TRUE(most) << most.error().message();
    EXPECT_EQ(pages_of(*most).size(), 10000u);
    EXPECT_EQ(most->trailer().get("Info"), nullptr);
    // Each row has one bad value, so a refusal can be traced to it. NaN needs its own row because
    // it compares false with both limits. The first tuple gives the braced rows their type.
    for (auto [count, w, h] : {std::tuple{10001u, 612.0, 792.0}, {1u, 2.9, 792.0},
                               {1u, 612.0, std::nan("")}, {0u, 612.0, 792.0}}) {
        auto r = quorvant_create::blank(count, w, h);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "invalid page size or count");
    }
}

TEST(TextPages, FirstLineAndLayoutNumbers) {
    auto doc = quorvant_create::from_text("Clipboard", "Hello (world)\\", 612, 792, 11);
    ASSERT_TRUE(doc) << doc.error().message();
    const auto pages = pages_of(*doc);
    ASSERT_EQ(pages.size(), 1u);
    // Leading is 1.25 times the size, 11 × 1.25 = 13.75, and the first baseline is 792 − 72 − 11 =
    // 709. Parentheses and backslashes are escaped, or they would end or alter the PDF string.
    EXPECT_EQ(content_of(*doc, pages[0]),
              "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n(Hello \\(world\\)\\\\) Tj T*\nET\n");
    const auto info = doc->dict(*doc->trailer().get("Info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("Title")->as_string()->to_text(), "Clipboard");
    EXPECT_EQ(info->get("Producer")->as_string()->to_text(), "Kestrelon PDF");

    // Font sizes: out of range or not a number.
    for (auto [given, head] : {std::pair{0.0, "BT /F1 11 Tf"}, {-5.0, "BT /F1 11 Tf"},
                               {2.0, "BT /F1 4 Tf"}, {100.0, "BT /F1 72 Tf"},
                               {10.5, "BT /F1 10.5 Tf 13.125 TL"},
                               {std::numeric_limits<double>::infinity(), "BT /F1 11 Tf"}}) {
        // Zero, negative and infinite sizes fall back to 11, while 2 and 100 are clamped to 4 and
        // 72. A fractional size keeps its fraction: 10.5 × 1.25 = 13.125.
        auto d = quorvant_create::from_text("t", "x", 612, 792, given);
        ASSERT_TRUE(d);
        // With position 0, rfind can match only at the start, which makes this a prefix test.
        EXPECT_EQ(content_of(*d, pages_of(*d)[0]).rfind(head, 0), 0u) << given;
    }
}

TEST(TextPages, EmptyTextFormFeedsAndPageBreaks) {
    // EXPECT is used because ASSERT returns without a value and can't stand in a lambda that
    // returns one. A failed document counts as 0 pages.
    auto count_pages = [](std::string_view text) {
        auto d = quorvant_create::from_text("t", text, 612, 792, 11);
        EXPECT_TRUE(d);
        return d ? pages_of(*d).size() : 0u;
    };
    auto empty = quorvant_create::from_text("t", "", 612, 792, 11);
    ASSERT_TRUE(empty);
    // Empty text still gives one page, with one empty line drawn on it.
    EXPECT_EQ(content_of(*empty, pages_of(*empty)[0]),
              "BT /F1 11 Tf 13.750 TL 72 709.000 Td\n() Tj T*\nET\n");
    // A form feed opens a new page even when nothing follows it.
    EXPECT_EQ(count_pages("a\f"), 2u);
    auto three = quorvant_create::from_text("t", "a\f\fb", 612, 792, 11);
    ASSERT_TRUE(three);
    ASSERT_EQ(pages_of(*three).size(), 3u);
    EXPECT_NE(content_of(*three, pages_of(*three)[1]).find("() Tj T*"), std::string::npos);

    // 47 lines of 11-point type fit a 792-point page; the 48th starts page 2.
    std::string lines;
    // The 47th baseline is at 709 − 46 × 13.75 = 76.5; a 48th would be at 62.75, inside a bottom
    // margin of 72.
    for (int i = 0; i < 47; ++i) lines += "line\n";
    EXPECT_EQ(count_pages(lines.substr(0, lines.size() - 1)), 1u);
    EXPECT_EQ(count_pages(lines + "more"), 2u);

    // Tabs become four spaces; a lone carriage return ends a line.
    auto tabs = quorvant_create::from_text("t", "a\tb\rc", 612, 792, 11);
    ASSERT_TRUE(tabs);
    const auto text = content_of(*tabs, pages_of(*tabs)[0]);
    EXPECT_NE(text.find("(a    b) Tj T*\n(c) Tj T*"), std::string::npos) << text;
}

TEST(TextPages, NarrowPagesWrapAtThirtySixPoints) {
    // Two 72-point margins would leave 100 − 144 = −44 points, so the line width falls back to a
    // minimum. In Helvetica at 11 points "one two" is about 38.5 points wide, just over 36.
    auto d = quorvant_create::from_text("t", "one two three four", 100, 792, 11);
    ASSERT_TRUE(d);
    const auto text = content_of(*d, pages_of(*d)[0]);
    // Each word alone on its line: 36 points hold no two of them at 11 points.
    EXPECT_NE(text.find("(one) Tj T*\n(two) Tj T*\n(three) Tj T*\n(four) Tj T*"), std::string::npos) << text;
}

TEST(TextPages, UndrawableCharactersRefusedOrEscaped) {
    // The literal is split because the e after \x96 is a hex digit and would be read as part of
    // the escape.
    const std::string text = "one\ntwo\nthr\xD0\x96" "e \xE2\x82\xAC";
    auto refused = quorvant_create::from_text("t", text, 612, 792, 11);
    ASSERT_FALSE(refused);
    // Lines count from 1, and the message names the character both as itself and by code point.
    EXPECT_EQ(refused.error().message(),
              "the standard fonts can't draw \"\xD0\x96\" (U+0416) in the text (line 3); only Western "
              "European characters can be written there for now");
    auto escaped = quorvant_create::from_text_escaped("t", text, 612, 792, 11);
    ASSERT_TRUE(escaped) << escaped.error().message();
    // The euro sign isn't counted: it has a code in the font's encoding, the single byte 0x80
    // checked below.
    EXPECT_EQ(escaped->escapes, 1u);
    const auto content = content_of(escaped->doc, pages_of(escaped->doc)[0]);
    // The note and an empty line come before the caller's text, so escaping pushes the text down
    // two lines.
    EXPECT_NE(content.find("(Characters Helvetica can't draw are written as [U+XXXX] code points.) Tj T*\n"
                           "() Tj T*\n(one) Tj T*"),
              std::string::npos)
        << content;
    EXPECT_NE(content.find("(thr[U+0416]e \x80) Tj T*"), std::string::npos) << content;
    // Nothing to escape: no note.
    auto plain = quorvant_create::from_text_escaped("t", "plain", 612, 792, 11);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->escapes, 0u);
    EXPECT_EQ(content_of(plain->doc, pages_of(plain->doc)[0]).find("Characters"), std::string::npos);
}

TEST(TextPages, TheServiceWritesAFileThatPeerToolsRead) {
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdftotext"))
        GTEST_SKIP() << "qpdf or pdftotext missing";
    auto service = quorvant_create::default_service();
    std::string text = "Summary of Comments on r\xC3\xA9sum\xC3\xA9.pdf\n\nPage 1\n";
    // With the note, its empty line and three heading lines, the 60 notes make 65 lines, which
    // need two pages at 47 a page.
    for (int i = 0; i < 60; ++i) text += "Note " + std::to_string(i) + " by \xD0\x96" "enya\n";
    auto bytes = service->from_text_escaped("Summary of Comments on r\xC3\xA9sum\xC3\xA9.pdf", text, 612, 792, 11);
    ASSERT_TRUE(bytes) << bytes.error().message();
    quorvant_testkit::TempDir dir;
    const auto file = dir.file("summary.pdf");
    quorvant_testkit::write_file(file, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // qpdf exits with a nonzero code for warnings as well as errors, so 0 requires a file it has
    // no complaint about.
    auto check = quorvant_testkit::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    auto info = quorvant_testkit::run_tool({"pdfinfo", file});
    EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Producer:        Kestrelon PDF"), std::string::npos) << info.out;
    // Only page 1 is extracted, to standard output. Note 0 is the sixth line, so it must be there.
    auto words = quorvant_testkit::run_tool({"pdftotext", "-l", "1", file, "-"});
    EXPECT_NE(words.out.find("Summary of Comments on r\xC3\xA9sum\xC3\xA9.pdf"), std::string::npos) << words.out;
    EXPECT_NE(words.out.find("Note 0 by [U+0416]enya"), std::string::npos) << words.out;

    // Text files: "%PDF-" decides before the name; a text file decodes by its bytes.
    auto txt = std::make_shared<const std::vector<std::uint8_t>>(bytes_of("plain"));
    EXPECT_EQ(service->source_kind("notes.txt", txt), SourceKind::Text);
    EXPECT_EQ(service->decode_text(txt), "plain");
}

}  // namespace

}  // namespace text_pdf_test
