// Rewriting a paragraph set in a subset font with letters the subset dropped: the font's
// encoding still maps them, but its program has no glyph for them, so they must come from
// another face, one character at a time. Peers read the typed words, and every typed word has
// ink where pdftotext places it.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "peer_words.hpp"
#include "text_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace subset_letters_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;
using namespace peer_words;

TEST(SubsetLetters, DroppedLettersAreDrawnByAnotherFace) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftotext", "pdftoppm", "mutool", "qpdf"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    // The labels of this page are set in a Computer Modern subset that kept 17 glyphs, with
    // the program's own encoding and a width for every code from "1" to "w".
    const std::string path = (tk::corpus_dir() / "pdfjs/issue11473.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    const auto label = std::find_if(paragraphs->begin(), paragraphs->end(), [](const auto& b) {
        return b.text.starts_with("crosshatch");
    });
    ASSERT_NE(label, paragraphs->end());
    const std::size_t index = static_cast<std::size_t>(label - paragraphs->begin());

    // The subset kept a c d e g h i l n o p r s t w: "buff", "muff" and "jumbuk" have none of
    // their letters (though /Widths gives each a width), so a gap where they should be has no
    // ink at all.
    const std::vector<std::string> typed = {"crosshatch", "buff", "muff", "jumbuk", "pattern:"};
    std::string text;
    for (const auto& w : typed) text += (text.empty() ? "" : " ") + w;
    Doc copy = doc.clone();
    const auto r = rewrite::rewrite_block(copy, 0, index, text, {});
    ASSERT_TRUE(r) << r.error().message();
    const auto bytes = quorvant_cos::writer::write_incremental(copy, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    tk::TempDir dir;
    const std::string file = dir.file("edited.pdf");
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));
    const auto check = tk::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

    const auto mutool = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"});
    EXPECT_NE(mutool.out.find(text), std::string::npos) << mutool.out.substr(0, 400);
    const Grey page = grey(file, dir.file("page"));
    const auto words = words_of(file);
    for (const auto& want : typed) {
        SCOPED_TRACE(want);
        const auto w = std::find_if(words.begin(), words.end(),
                                    [&](const Word& x) { return x.text == want; });
        ASSERT_NE(w, words.end()) << "pdftotext does not read it";
        // A gap where the letters should be has no dark pixel; a drawn word has many.
        EXPECT_GT(ink(page, *w), 20u * want.size());
    }
}

} // namespace

} // namespace subset_letters_test
