// The reading for export and the editor's fonts on real files: table-of-contents entries against
// the lines `pdftotext -layout` shows, a page whose text `qpdf --overlay` moved into a form, and
// the listed font programs against the streams `qpdf` decodes.

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/editor.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "text_support.hpp"

namespace reading_corpus_test {

namespace {

using namespace text_test;
using quorvant_cos::ObjRef;
namespace blocks = quorvant_edit::text::blocks;
namespace editor = quorvant_edit::text::editor;
namespace lines = quorvant_edit::text::lines;
namespace tk = quorvant_testkit;

Doc open_corpus(const std::string& rel) {
    return edit_test::open_bytes(tk::read_file((tk::corpus_dir() / rel).string()));
}

// NFKC, then without white space, dots, ellipses and hyphens: what a leader or a line break may
// change is left out of the comparison.
std::string key_of(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    const auto in = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    icu::UnicodeString norm = U_SUCCESS(status) ? nfkc->normalize(in, status) : in;
    icu::UnicodeString out;
    for (std::int32_t i = 0; i < norm.length(); i = norm.moveIndex32(i, 1)) {
        const UChar32 c = norm.char32At(i);
        if (interp::is_white(static_cast<char32_t>(c)) || c == '.' || c == 0x2026 || c == '-') {
            continue;
        }
        out.append(c);
    }
    std::string s;
    out.toUTF8String(s);
    return s;
}

std::vector<std::string> layout_lines(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-layout", "-enc", "UTF-8", "-f",
                                 std::to_string(page), "-l", std::to_string(page), path, "-"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A line ending in a page number (digits, or lower-case Roman letters) after a leader of at
// least three dots, with a letter before the leader.
bool leader_entry(std::string_view line) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r'; };
    while (!line.empty() && space(line.back())) line.remove_suffix(1);
    const auto digits = line.find_last_not_of("0123456789");
    std::size_t number = digits == std::string_view::npos ? 0 : digits + 1;
    if (number == line.size()) {
        const auto roman = line.find_last_not_of("ivxlcdm");
        number = roman == std::string_view::npos ? 0 : roman + 1;
    }
    if (number == line.size() || number == 0) return false;
    std::size_t dots = 0;
    std::size_t at = number;
    while (at > 0 && (line[at - 1] == '.' || space(line[at - 1]))) dots += line[--at] == '.';
    return dots >= 3 && std::any_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(at),
                                    [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
}

TEST(ReadingCorpus, ContentsEntriesAreParagraphsOfTheirOwn) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    struct Row {
        const char* file;
        int first, last;  // 1-based pages
    };
    const std::vector<Row> rows = {{"perf/pdf-spec-1-100.pdf", 3, 3}, {"long/pgfmanual.pdf", 5, 7}};
    for (const auto& row : rows) {
        const std::string path = (tk::corpus_dir() / row.file).string();
        const Doc doc = open_corpus(row.file);
        for (int page = row.first; page <= row.last; ++page) {
            SCOPED_TRACE(std::string(row.file) + " page " + std::to_string(page));
            const auto read = blocks::reading_blocks_checked(doc, static_cast<std::uint64_t>(page - 1));
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_FALSE(read->truncated);
            std::vector<std::string> keys;
            std::string all_blocks;
            for (const auto& b : read->blocks) {
                keys.push_back(key_of(b.text));
                all_blocks += keys.back();
            }
            std::size_t entries = 0, split = 0;
            for (const auto& line : layout_lines(path, page)) {
                if (!leader_entry(line)) continue;
                ++entries;
                const std::string key = key_of(line);
                if (std::count(keys.begin(), keys.end(), key) == 1) continue;
                // The raised "A" of the LaTeX logo lies off the baseline by more than the line
                // groups allow, so such an entry comes as consecutive paragraphs of its own
                // text, still apart from the lines around it.
                bool apart = false;
                for (std::size_t i = 0; i < keys.size() && !apart; ++i) {
                    std::string joined;
                    for (std::size_t j = i; j < keys.size() && joined.size() < key.size(); ++j) {
                        joined += keys[j];
                        if (joined == key && j > i) apart = true;
                    }
                }
                EXPECT_TRUE(apart && line.find("LATEX") != std::string::npos) << line;
                ++split;
            }
            EXPECT_GT(entries, 10u);
            // Nothing else is lost or doubled: the paragraphs hold the page's lines in order.
            std::string all_lines;
            const auto page_lines = lines::text_lines(doc, static_cast<std::uint64_t>(page - 1));
            ASSERT_TRUE(page_lines);
            for (const auto& l : *page_lines) all_lines += key_of(l.text);
            EXPECT_EQ(all_blocks, all_lines);
            std::printf("%s page %d: %zu entries (%zu split at a raised letter), %zu paragraphs\n",
                        row.file, page, entries, split, read->blocks.size());
        }
    }
}

std::vector<std::string> block_texts(const blocks::ReadingBlocks& read) {
    std::vector<std::string> out;
    for (const auto& b : read.blocks) out.push_back(b.text);
    return out;
}

TEST(ReadingCorpus, TextInsideAFormReadsAsThePage) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    const std::string source = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    ASSERT_EQ(tk::run_tool({"qpdf", "--empty", "--pages", source, "1", "--", dir.file("one.pdf")})
                  .exit_code, 0);
    tk::write_file(dir.file("blank.pdf"), tk::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    const auto overlaid = tk::run_tool({"qpdf", dir.file("blank.pdf"), "--overlay",
                                        dir.file("one.pdf"), "--", dir.file("overlaid.pdf")});
    ASSERT_EQ(overlaid.exit_code, 0) << overlaid.err;

    const Doc original = open_corpus("pdfjs/tracemonkey.pdf");
    Doc doc = edit_test::open_bytes(tk::read_file(dir.file("overlaid.pdf")));
    // The page's own content draws no text: it is all inside the form.
    EXPECT_TRUE(lines::text_lines(doc, 0)->empty());
    const auto want = blocks::reading_blocks_checked(original, 0);
    const auto got = blocks::reading_blocks_checked(doc, 0);
    ASSERT_TRUE(want && got);
    EXPECT_GT(want->blocks.size(), 10u);
    EXPECT_EQ(block_texts(*got), block_texts(*want));
    EXPECT_FALSE(got->truncated);

    // The page's content made a form behind 49 more: the form of tracemonkey's text, which
    // that content paints, is 51 forms deep and left out.
    const auto page = quorvant_model::pages(doc)[0];
    const auto streams = lines::content_streams(doc, page);
    ASSERT_TRUE(streams);
    const auto joined = lines::join(*streams);
    const Dict page_res = doc.dict(*page.dict.get("Resources")).value();
    Dict first = dict("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>");
    first.set("Resources", Object(page_res));
    ObjRef inner = doc.add(Object(quorvant_cos::Stream::from_raw(std::move(first), joined.bytes)));
    const auto wrapping = [&](ObjRef form) {
        return "<< /XObject << /W " + std::to_string(form.num) + " 0 R >> >>";
    };
    for (int i = 0; i < 49; ++i) {
        inner = edit_test::add_stream(
            doc, "/W Do",
            dict("<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources " +
                 wrapping(inner) + " >>"));
    }
    ASSERT_TRUE(doc.update_dict(page.id.num, page.id.generation, [&](Dict& d) {
        d.set("Resources", Object(dict(wrapping(inner))));
        d.set("Contents", Object(edit_test::add_stream(doc, "/W Do")));
    }));
    const auto deep = blocks::reading_blocks_checked(doc, 0);
    ASSERT_TRUE(deep);
    EXPECT_TRUE(deep->truncated);
    EXPECT_TRUE(deep->blocks.empty());
}

// The decoded data of object `num` as qpdf gives it.
std::vector<std::uint8_t> qpdf_stream(const std::string& path, std::uint32_t num) {
    const auto r = tk::run_tool({"qpdf", "--show-object=" + std::to_string(num),
                                 "--filtered-stream-data", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

TEST(ReadingCorpus, EditorFontsAreTheEmbeddedPrograms) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    struct Row {
        const char* file;
        std::uint64_t page;
    };
    // The first two pages draw only Type 1 programs from their own /Font (freeculture's
    // TrueType face there is a form's); the others embed TrueType programs, one of them
    // composite.
    std::size_t listed_in_all = 0;
    for (const Row row : {Row{"pdfjs/tracemonkey.pdf", 0}, Row{"pdfjs/freeculture.pdf", 19},
                          Row{"pdfjs/160F-2019.pdf", 0}, Row{"pdfjs/Test-plusminus.pdf", 0}}) {
        SCOPED_TRACE(row.file);
        const std::string path = (tk::corpus_dir() / row.file).string();
        const Doc doc = open_corpus(row.file);
        const auto got = editor::text_editor_fonts(doc, row.page);
        ASSERT_TRUE(got) << got.error().message();
        const auto page = quorvant_model::pages(doc)[row.page];
        const auto fonts = doc.dict(*doc.dict(*page.dict.get("Resources"))->get("Font"));
        ASSERT_TRUE(fonts);
        std::size_t page_fonts = 0, type1 = 0;
        for (const auto& [key, value] : *fonts) {
            auto font = doc.dict(value);
            ASSERT_TRUE(font);
            if (const Object* d = font->get("DescendantFonts")) {
                font = doc.dict(doc.resolve(*d)->as_array()->front());
            }
            const auto descriptor = doc.dict(*font->get("FontDescriptor"));
            const auto listed = std::find_if(got->begin(), got->end(),
                                             [&](const auto& f) { return f.resource == key; });
            const Object* file2 = descriptor ? descriptor->get("FontFile2") : nullptr;
            const Object* file3 = descriptor ? descriptor->get("FontFile3") : nullptr;
            if (file3 && doc.resolve(*file3)->as_stream()->dict.name("Subtype") != "OpenType") {
                file3 = nullptr;
            }
            if (!file2 && !file3) {
                // Type 1 and bare CFF programs are not for the editor.
                type1 += descriptor && (descriptor->get("FontFile") || descriptor->get("FontFile3"));
                EXPECT_EQ(listed, got->end()) << key;
                continue;
            }
            ASSERT_NE(listed, got->end()) << key;
            ++page_fonts;
            const ObjRef stream = *(file2 ? file2 : file3)->as_ref();
            EXPECT_EQ(listed->program, qpdf_stream(path, stream.num)) << key;
        }
        listed_in_all += page_fonts;
        std::printf("%s page %llu: %zu listed (%zu of the page's own), %zu Type 1 left out\n",
                    row.file, static_cast<unsigned long long>(row.page + 1), got->size(),
                    page_fonts, type1);
    }
    EXPECT_GT(listed_in_all, 0u);
}

}  // namespace

}  // namespace reading_corpus_test
