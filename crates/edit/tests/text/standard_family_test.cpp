// Choosing a standard family for a real paragraph of several looks (a heading run above body
// text, italic words): each run keeps its size, weight and slant in the family's matching face,
// and the words keep their order, read back by the program and by pdftotext.

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text/chars.hpp"
#include "text_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace standard_family_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace chars = quorvant_edit::text::chars;
namespace fallback = quorvant_edit::text::fallback;
namespace lines = quorvant_edit::text::lines;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;
using blocks::BlockStyle;
using blocks::StandardFace;
using quorvant_edit::text::TextLine;
using quorvant_edit::added::types::Family;

// One visible character of a paragraph with the look it is drawn in.
struct Mark {
    char32_t ch = 0;
    double size = 0;
    bool bold = false;
    bool italic = false;
    std::string font;
};

// Without white space, since word gaps may be drawn as moves rather than spaces; a Latin ligature
// as its letters, which is how a standard face writes it.
std::vector<Mark> marks_of(const blocks::TextBlock& b, std::span<const TextLine> page_lines) {
    static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::vector<Mark> out;
    for (const auto& row : b.rows) {
        for (std::size_t i : row) {
            if (i >= page_lines.size()) continue;
            const TextLine& l = page_lines[i];
            const Mark look{0, l.size, fallback::source_bold(l.bold, l.base_font), l.italic,
                            l.base_font};
            for (char32_t c : chars::decode(l.text).chars) {
                if (c == U' ' || c == U'\n' || c == U'\t' || c == 0xA0) continue;
                if (c >= 0xFB00 && c <= 0xFB06) {
                    for (char letter : kLetters[c - 0xFB00]) {
                        out.push_back(look);
                        out.back().ch = static_cast<char32_t>(letter);
                    }
                    continue;
                }
                out.push_back(look);
                out.back().ch = c;
            }
        }
    }
    return out;
}

// A Latin ligature as its letters, which is how a standard face writes it.
std::string spelled_out(std::string_view text) {
    static constexpr std::string_view kLetters[] = {"ff", "fi", "fl", "ffi", "ffl", "st", "st"};
    std::string out;
    for (char32_t c : chars::decode(text).chars) {
        if (c >= 0xFB00 && c <= 0xFB06)
            out += kLetters[c - 0xFB00];
        else
            quorvant_core::utf8::append(out, c);
    }
    return out;
}

// The words of a text in order. A word hyphenated at a row's end is one word without its hyphen:
// rows may break elsewhere once the paragraph is set in another face.
std::vector<std::string> words_of(std::string_view text) {
    static constexpr std::string_view kWhite = " \t\r\n\f";
    std::vector<std::string> out;
    bool joining = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t b = text.find_first_not_of(kWhite, i);
        if (b == std::string_view::npos) break;
        const std::size_t e = std::min(text.find_first_of(kWhite, b), text.size());
        std::string word(text.substr(b, e - b));
        if (joining)
            out.back() += word;
        else
            out.push_back(std::move(word));
        joining = out.back().size() > 1 && out.back().back() == '-' && e < text.size() &&
                  text[e] == '\n';
        if (joining) out.back().pop_back();
        i = e;
    }
    return out;
}

// pdftotext's words of a file's first page.
std::vector<std::string> peer_words(const std::string& file) {
    return words_of(spelled_out(
        tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}).out));
}

// The words of `all` from the first place where `head` starts, as many as hold `ink`
// characters other than white space and hyphens; empty when `head` is not found.
std::vector<std::string> paragraph_words(const std::vector<std::string>& all,
                                         const std::vector<std::string>& head, std::size_t ink) {
    const auto letters = [](const std::string& w) {
        return static_cast<std::size_t>(
            std::ranges::count_if(chars::decode(w).chars, [](char32_t c) { return c != U'-'; }));
    };
    for (std::size_t at = 0; at + head.size() <= all.size(); ++at) {
        if (!std::equal(head.begin(), head.end(), all.begin() + static_cast<std::ptrdiff_t>(at)))
            continue;
        std::vector<std::string> out;
        std::size_t seen = 0;
        for (std::size_t k = at; k < all.size() && seen < ink; ++k) {
            out.push_back(all[k]);
            seen += letters(all[k]);
        }
        return out;
    }
    return {};
}

// The paragraph of page 1 whose text holds `marker`.
std::optional<std::size_t> paragraph_with(const std::vector<blocks::TextBlock>& found,
                                          std::string_view marker) {
    for (std::size_t p = 0; p < found.size(); ++p)
        if (found[p].text.find(marker) != std::string::npos) return p;
    return std::nullopt;
}

TEST(StandardFamily, EachRunOfAMixedParagraphKeepsItsSizeAndStyleInTimes) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    struct Case {
        const char* file;
        const char* marker; // words of the paragraph, to find it before and after
        // Whether pdftotext reads the same words: bug1815476's raised footnote numbers are
        // written a gap after the dots they touched, so the peer splits "……2," in two.
        bool same_words = true;
    };
    for (const Case& c : {
             // Bold run-in leads, then the 9 pt text.
             Case{"pdfjs/tracemonkey.pdf", "Categories and Subject Descriptors"},
             Case{"pdfjs/bug1815476.pdf", "Que he superado el NIVEL", false},
         }) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.marker);
        Doc doc = edit_test::open_bytes(tk::read_file((tk::corpus_dir() / c.file).string()));
        const auto before_lines = lines::text_lines(doc, 0);
        const auto before = blocks::text_blocks(doc, 0);
        ASSERT_TRUE(before_lines && before);
        const auto index = paragraph_with(*before, c.marker);
        ASSERT_TRUE(index);
        const blocks::TextBlock block = (*before)[*index];
        const std::vector<Mark> old_marks = marks_of(block, *before_lines);
        // The case holds more than one size or weight: the fault it guards against is that the
        // whole paragraph took its first line's.
        ASSERT_TRUE(std::ranges::any_of(old_marks, [&](const Mark& m) {
            return std::fabs(m.size - old_marks.front().size) > 0.5 ||
                   m.bold != old_marks.front().bold;
        }));

        BlockStyle times;
        times.standard = StandardFace{block.bold, Family::Times, block.italic};
        const auto done = rewrite::rewrite_block(doc, 0, *index, block.line_text, times);
        ASSERT_TRUE(done) << done.error().message();

        const auto after_lines = lines::text_lines(doc, 0);
        const auto after = blocks::text_blocks(doc, 0);
        ASSERT_TRUE(after_lines && after);
        const auto moved = paragraph_with(*after, c.marker);
        ASSERT_TRUE(moved);
        const std::vector<Mark> new_marks = marks_of((*after)[*moved], *after_lines);
        ASSERT_EQ(new_marks.size(), old_marks.size());
        for (std::size_t k = 0; k < old_marks.size(); ++k) {
            const Mark& o = old_marks[k];
            const Mark& n = new_marks[k];
            ASSERT_EQ(n.ch, o.ch) << "character " << k;
            EXPECT_NEAR(n.size, o.size, o.size * 0.01) << "character " << k;
            EXPECT_EQ(n.bold, o.bold) << "character " << k << " in " << n.font;
            EXPECT_EQ(n.italic, o.italic) << "character " << k << " in " << n.font;
            const std::string face(quorvant_edit::added::types::base_font(Family::Times, o.bold, o.italic));
            EXPECT_EQ(n.font, face) << "character " << k;
            if (::testing::Test::HasFailure()) break;
        }

        // Read by a peer, the words with the gaps between them: the same as in the original
        // file, where some rows draw their word gaps as moves rather than spaces.
        tk::TempDir dir;
        auto bytes = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(bytes) << bytes.error().message();
        const std::string file = dir.file("times.pdf");
        tk::write_file(file, std::string(bytes->begin(), bytes->end()));
        const auto ink = static_cast<std::size_t>(
            std::ranges::count_if(old_marks, [](const Mark& m) { return m.ch != U'-'; }));
        std::vector<std::string> head = words_of(c.marker);
        head.resize(std::min<std::size_t>(head.size(), 3));
        const auto want =
            paragraph_words(peer_words((tk::corpus_dir() / c.file).string()), head, ink);
        const auto got = paragraph_words(peer_words(file), head, ink);
        ASSERT_FALSE(want.empty());
        if (!c.same_words) continue;
        std::size_t same = 0;
        while (same < want.size() && same < got.size() && got[same] == want[same])
            ++same;
        EXPECT_EQ(same, want.size()) << "differs at word " << same << ": want \""
                                     << (same < want.size() ? want[same] : "") << "\", got \""
                                     << (same < got.size() ? got[same] : "") << "\"";
        EXPECT_EQ(got.size(), want.size());
    }
}

} // namespace

}  // namespace standard_family_test
