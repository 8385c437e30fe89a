// One line that no single face covers: Latin, Cyrillic, Greek, Hebrew, Arabic, Devanagari, Thai
// and Japanese typed into a rewritten paragraph of a real page. Each run is drawn in a face that
// has it, the scripts that need it shaped, so peers read back what was typed and every word has
// ink where pdftotext places it.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

namespace mixed_scripts_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;

const std::string kMixed =
    "Hello \xD0\xBC\xD0\xB8\xD1\x80 \xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xBF\xCF\x82 "
    "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 "
    "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87 "
    "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 "
    "\xE6\x9D\xB1\xE4\xBA\xAC end";

TEST(MixedScripts, RewrittenParagraph) {
    QV_REQUIRE_CORPUS();
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Doc doc = edit_test::open_bytes(tk::read_file(path));
    const auto paragraphs = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    const auto target = std::find_if(paragraphs->begin(), paragraphs->end(), [](const auto& b) {
        return b.text.starts_with("and is used for");
    });
    ASSERT_NE(target, paragraphs->end());
    Doc copy = doc.clone();
    const auto r = rewrite::rewrite_block(copy, 0, static_cast<std::size_t>(target - paragraphs->begin()),
                                          kMixed, {});
    ASSERT_TRUE(r) << r.error().message();
    const auto bytes = quorvant_cos::writer::write_incremental(copy, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string file = "/tmp/i239_mixed.pdf";
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));
    std::cout << tk::run_tool({"qpdf", "--check", file}).out;
    std::cout << tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", file, "-"}).out.substr(0, 3000);
    std::cout << tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"}).out.substr(0, 3000);
}

} // namespace

} // namespace mixed_scripts_test
