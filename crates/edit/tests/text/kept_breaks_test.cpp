// A list whose entries are rows broken by their author (a list of references, each entry ending
// short of the measure): editing one entry keeps every other entry on a row of its own, read
// back by pdftotext.

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/rewrite.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "text_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kept_breaks_test {

namespace {

using namespace text_test;
namespace blocks = quorvant_edit::text::blocks;
namespace rewrite = quorvant_edit::text::rewrite;
namespace tk = quorvant_testkit;

std::optional<std::size_t> paragraph_with(const std::vector<blocks::TextBlock>& found,
                                          std::string_view marker) {
    for (std::size_t p = 0; p < found.size(); ++p)
        if (found[p].text.find(marker) != std::string::npos) return p;
    return std::nullopt;
}

TEST(KeptBreaks, EditingOneEntryOfAListKeepsTheOthersOnTheirRows) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    Doc doc = edit_test::open_bytes(tk::read_file((tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string()));
    const std::uint64_t page = 9;
    const auto before = blocks::text_blocks(doc, page);
    ASSERT_TRUE(before);
    const auto index = paragraph_with(*before, "ISO/IEC 8824-1:2002");
    ASSERT_TRUE(index);
    std::string text = (*before)[*index].text;
    // Four entries, each after a kept break.
    for (const char* entry : {"\nISO/IEC 10918-1:1994", "\nISO/IEC 11544:1993", "\nIEC/3WD 61966-2.1"})
        ASSERT_NE(text.find(entry), std::string::npos) << entry << " in " << text;
    const std::string old_words = "Specification of basic notation.";
    const auto at = text.find(old_words);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, old_words.size(), "Specification of the basic notation, as revised.");
    const auto done = rewrite::rewrite_block(doc, page, *index, text, blocks::BlockStyle{});
    ASSERT_TRUE(done) << done.error().message();

    tk::TempDir dir;
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string file = dir.file("edited.pdf");
    tk::write_file(file, std::string(bytes->begin(), bytes->end()));
    const std::string read = tk::run_tool({"pdftotext", "-f", "10", "-l", "10", file, "-"}).out;
    EXPECT_NE(read.find("as revised."), std::string::npos) << read;
    // Each entry still opens a row: the rewrite did not pour them into one another.
    for (const char* entry : {"\nISO/IEC 10918-1:1994", "\nISO/IEC 11544:1993", "\nIEC/3WD 61966-2.1"})
        EXPECT_NE(read.find(entry), std::string::npos) << entry << " in " << read;
}

} // namespace

} // namespace kept_breaks_test
