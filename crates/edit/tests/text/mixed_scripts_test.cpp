// Text in scripts the paragraph's font lacks, one script at a time and all on one line, typed
// into a rewritten paragraph of a real page. Each run is drawn in a face that has it, the
// scripts that need it shaped (Arabic joined, Hebrew and Arabic right to left, Thai and
// Devanagari clusters), so peers read back the typed words, no "?" appears, every word has ink
// where pdftotext places it and qpdf finds nothing wrong.

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_fonts/utf8.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "peer_words.hpp"
#include "text_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mixed_scripts_test {

namespace {

using namespace text_test;
using namespace peer_words;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;

std::u32string chars_of(const std::string& s) {
    return quorvant_fonts::detail::chars_of(s);
}

std::string utf8_of(const std::u32string& chars) {
    std::string out;
    for (char32_t c : chars)
        quorvant_core::utf8::append(out, c);
    return out;
}

bool right_to_left(const std::string& word) {
    return std::ranges::any_of(chars_of(word), [](char32_t c) {
        return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF);
    });
}

// A word as a peer gives it back: as typed, or for a right-to-left word in the order its
// glyphs stand on the page (Poppler and MuPDF differ in which they give).
std::vector<std::string> readings(const std::string& word) {
    std::vector<std::string> out{word};
    if (right_to_left(word)) {
        std::u32string c = chars_of(word);
        std::ranges::reverse(c);
        out.push_back(utf8_of(c));
    }
    return out;
}

// Whether some stretch of `text` has exactly the characters of `word`, in any order.
bool holds_characters(const std::string& text, const std::string& word) {
    const std::u32string t = chars_of(text);
    std::u32string w = chars_of(word);
    std::ranges::sort(w);
    for (std::size_t i = 0; i + w.size() <= t.size(); ++i) {
        std::u32string part = t.substr(i, w.size());
        std::ranges::sort(part);
        if (part == w) return true;
    }
    return false;
}

std::string squeezed(const std::string& s) {
    std::string out;
    for (const char32_t c : chars_of(s))
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != 0x202B && c != 0x202C &&
            c != 0x200F && c != 0x200E && c != '\f')
            out += utf8_of(std::u32string(1, c));
    return out;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text + " ") {
        if (c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w += c;
        }
    }
    return out;
}

TEST(MixedScripts, EveryScriptAndAllOfThemOnOneLineShowAsTyped) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool", "qpdf"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const struct {
        const char* label;
        std::string text;
    } rows[] = {
        {"Polish", "Zażółć gęślą jaźń w Łodzi"},
        {"Greek", "Καλημέρα κόσμε"},
        {"Cyrillic", "Привет мир"},
        {"Hebrew", "שלום עולם"},
        {"Arabic", "مرحبا بالعالم"},
        {"Devanagari", "नमस्ते दुनिया"},
        {"Thai", "สวัสดีครับ"},
        {"Japanese", "東京 タワー"},
        {"emoji", "ok \U0001F600"},
        {"one line of eight scripts",
         "Hello мир κόσμος שלום مرحبا नमस्ते สวัสดี 東京 end"},
    };
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    const auto target = std::find_if(paragraphs->begin(), paragraphs->end(), [](const auto& b) {
        return b.text.starts_with("and is used for");
    });
    ASSERT_NE(target, paragraphs->end());
    const auto index = static_cast<std::size_t>(target - paragraphs->begin());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Doc copy = doc.clone();
        const auto r = rewrite::rewrite_block(copy, 0, index, row.text, {});
        ASSERT_TRUE(r) << r.error().message();
        const auto bytes = quorvant_cos::writer::write_incremental(copy, {});
        ASSERT_TRUE(bytes) << bytes.error().message();
        tk::TempDir dir;
        const std::string file = dir.file("edited.pdf");
        tk::write_file(file, std::string(bytes->begin(), bytes->end()));
        const auto check = tk::run_tool({"qpdf", "--check", file});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        const std::string poppler = squeezed(
            tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}).out);
        const std::string mupdf = squeezed(
            tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"}).out);
        EXPECT_EQ(poppler.find('?'), std::string::npos);
        EXPECT_EQ(mupdf.find('?'), std::string::npos);
        const Grey page = grey(file, dir.file("page"));
        const auto found = words_of(file);
        for (const std::string& word : words(row.text)) {
            SCOPED_TRACE(word);
            const auto ways = readings(word);
            const auto read_in = [&](const std::string& out) {
                return std::ranges::any_of(ways, [&](const std::string& w) {
                    return out.find(w) != std::string::npos;
                });
            };
            EXPECT_TRUE(read_in(poppler)) << poppler.substr(0, 600);
            // MuPDF reads a shaped word's glyphs in the order they stand, a vowel sign drawn
            // before its consonant first: the same characters, in some order.
            EXPECT_TRUE(read_in(mupdf) || holds_characters(mupdf, word)) << mupdf.substr(0, 600);
            // Where pdftotext places the word, Poppler draws it: a gap would have no ink.
            const auto w = std::ranges::find_if(found, [&](const Word& x) {
                return std::ranges::find(ways, x.text) != ways.end();
            });
            if (w == found.end()) continue; // joined with its neighbour by pdftotext
            EXPECT_GT(ink(page, *w), 12u * chars_of(word).size());
        }
    }
}

} // namespace

} // namespace mixed_scripts_test
