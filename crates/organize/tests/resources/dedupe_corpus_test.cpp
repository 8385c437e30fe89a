// Merging on real files: two copies of one document put together by qpdf hold every font and
// image twice. After merging and a full rewrite the file must pass qpdf's check, draw every
// page to the same pixels with mutool, list each font once with pdffonts, and merge nothing on
// a second run.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "render_compare.hpp"

namespace dedupe_corpus_test {

namespace {

using quorvant_cos::document::Document;
using quorvant_organize::dedupe::ObjRef;
using quorvant_testkit::run_tool;

Document open_file(const std::string& path) {
    const std::string bytes = quorvant_testkit::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << path;
    return std::move(*doc);
}

std::vector<ObjRef> all_objects(const Document& doc) {
    std::vector<ObjRef> out;
    for (std::uint32_t n : doc.object_numbers()) out.push_back({n, doc.generation(n)});
    return out;
}

// Font name → how many font objects pdffonts lists under it.
std::map<std::string, int> fonts_of(const std::string& path) {
    auto listed = run_tool({"pdffonts", path});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    std::map<std::string, int> out;
    std::istringstream lines(listed.out);
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(lines, line); ++skip) {
    }
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name) ++out[name];
    }
    return out;
}

// Puts two copies of one corpus file together under different names.
std::string doubled(const quorvant_testkit::TempDir& dir, const std::string& rel) {
    const auto source = quorvant_testkit::corpus_dir() / rel;
    std::filesystem::copy_file(source, dir.file("a.pdf"));
    std::filesystem::copy_file(source, dir.file("b.pdf"));
    auto joined = run_tool({"qpdf", "--empty", "--pages", dir.file("a.pdf"), dir.file("b.pdf"),
                            "--", dir.file("two.pdf")});
    EXPECT_EQ(joined.exit_code, 0) << joined.err;
    return dir.file("two.pdf");
}

TEST(DedupeCorpus, TwoCopiesOfAFileBecomeOne) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(rel);
        quorvant_testkit::TempDir dir;
        const std::string two = doubled(dir, rel);
        Document doc = open_file(two);
        const std::size_t before = doc.object_numbers().size();
        const auto merged = quorvant_organize::dedupe::dedupe_resources(doc, all_objects(doc), false);
        EXPECT_GT(merged, 0u);
        EXPECT_EQ(doc.object_numbers().size() + merged, before);
        EXPECT_EQ(quorvant_organize::dedupe::dedupe_resources(doc, all_objects(doc), false), 0u);

        auto bytes = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(bytes) << bytes.error().message();
        const std::string out = dir.file("merged.pdf");
        quorvant_testkit::write_file(out, std::string(bytes->begin(), bytes->end()));
        auto check = run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        EXPECT_EQ(quorvant_organize::testing::pages_differing(dir, two, out), 0);

        // Every font of the source, listed twice before, once after.
        const auto fonts_before = fonts_of(two);
        const auto fonts_after = fonts_of(out);
        ASSERT_FALSE(fonts_before.empty());
        for (const auto& [name, count] : fonts_before) {
            SCOPED_TRACE(name);
            EXPECT_EQ(count % 2, 0);
            EXPECT_EQ(fonts_after.count(name) ? fonts_after.at(name) : 0, count / 2);
        }
    }
}

}  // namespace

}  // namespace dedupe_corpus_test
