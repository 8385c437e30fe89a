// Importing many pages that share their resources: every shared object comes over once, so the
// written result is about the size qpdf makes of the same pages, reads as the source does, and
// passes qpdf's check.

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace size_test {

namespace {

using namespace import_test;
namespace tk = quorvant_testkit;
namespace org_import = quorvant_organize::import;

Document open_path(const std::string& path) {
    const std::string bytes = tk::read_file(path);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << path;
    return doc ? std::move(*doc) : Document::new_empty();
}

std::string tool_out(const std::vector<std::string>& argv) {
    auto r = tk::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << argv.front() << ": " << r.err;
    return r.out;
}

// Every page of `source` inserted into a new document the way a file's pages are inserted,
// written out whole without object streams, next to qpdf's `--empty --pages source 1-z --`
// (which, its primary input being empty, writes no object streams either). Neither writer
// re-encodes stream data that is already compressed, so the two files hold the same stream
// bytes and differ in the layout of the objects: the cross-reference section, spacing, and
// annotation actions held directly in their annotations. Measured, ours comes within 2 % of
// qpdf's on these files; 10 % leaves room for writer changes, while one copy of a shared font,
// image or content stream per page multiplies the size (twentyfold for the repeated manual).
// The stream objects of `doc` (contents, fonts, images, forms), with their stored bytes; the
// object and cross-reference streams a file is stored in are not counted.
struct Streams {
    std::uint64_t count = 0;
    std::uint64_t bytes = 0;
};

Streams streams_of(const Document& doc) {
    Streams out;
    for (const std::uint32_t num : doc.object_numbers()) {
        const auto obj = doc.get(num);
        const auto* s = obj->as_stream();
        if (!s) continue;
        const auto type = s->dict.name("Type");
        if (type == "ObjStm" || type == "XRef") continue;
        ++out.count;
        out.bytes += s->data.size();
    }
    return out;
}

void expect_like_qpdf(const tk::TempDir& dir, const std::string& source_path) {
    SCOPED_TRACE(source_path);
    Document source = open_path(source_path);
    auto count = quorvant_organize::pages::page_count(source);
    ASSERT_TRUE(count);
    std::vector<std::uint64_t> all;
    for (std::uint64_t i = 0; i < *count; ++i) all.push_back(i);
    Document dest = Document::new_empty();
    auto done = org_import::insert_file_pages(dest, source, "source", all, 0, false);
    ASSERT_TRUE(done) << done.error().message();
    ASSERT_EQ(done->pages.size(), *count);
    auto bytes = quorvant_cos::writer::write_full(dest, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string ours = dir.file("ours.pdf");
    tk::write_file(ours, std::string(bytes->begin(), bytes->end()));
    const std::string theirs = dir.file("theirs.pdf");
    tool_out({"qpdf", "--empty", "--pages", source_path, "1-z", "--", theirs});
    const auto their_size = tk::read_file(theirs).size();
    // qpdf copies each shared object once: no more streams than it has, no more stream bytes.
    const Streams mine = streams_of(dest);
    const Streams peer = streams_of(open_path(theirs));
    std::cout << source_path << ": " << *count << " pages; ours " << bytes->size() << " bytes, "
              << mine.count << " streams; qpdf " << their_size << " bytes, " << peer.count
              << " streams\n";
    EXPECT_LE(static_cast<double>(bytes->size()), 1.10 * static_cast<double>(their_size));
    EXPECT_LE(mine.count, peer.count);
    EXPECT_LE(mine.bytes, peer.bytes);

    const auto check = tk::run_tool({"qpdf", "--check", ours});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(tool_out({"qpdf", "--show-npages", ours}), std::to_string(*count) + "\n");
    EXPECT_EQ(tool_out({"pdftotext", "-q", ours, "-"}),
              tool_out({"pdftotext", "-q", source_path, "-"}));
}

// The 2,000-page file: a 100-page manual twenty times over, as qpdf joins it, so that each
// content stream, font and image serves twenty pages.
std::string repeated_manual(const tk::TempDir& dir) {
    const std::string manual = (tk::corpus_dir() / "perf/abuild-manual-1-100.pdf").string();
    std::vector<std::string> argv{"qpdf", "--empty", "--pages"};
    for (int i = 0; i < 20; ++i) {
        argv.push_back(manual);
        argv.push_back("1-z");
    }
    const std::string out = dir.file("2000-pages.pdf");
    argv.insert(argv.end(), {"--", out});
    tool_out(argv);
    return out;
}

// A book whose 352 pages draw on a few shared fonts; the 2,000 repeated pages; and a long
// manual (1,321 pages, 10 MB). Each a test of its own: the long one takes a minute of peer
// tools.
class ImportSize : public testing::TestWithParam<const char*> {};

TEST_P(ImportSize, SharedResourcesComeOverOnce) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peer tools";
    tk::TempDir dir;
    const std::string which = GetParam();
    expect_like_qpdf(dir, which == "repeated" ? repeated_manual(dir)
                                              : (tk::corpus_dir() / which).string());
}

INSTANTIATE_TEST_SUITE_P(Files, ImportSize,
                         testing::Values("pdfjs/freeculture.pdf", "repeated",
                                         "long/pgfmanual.pdf"));

// The 2,000 pages inserted at the end of a file kept in object streams (the PDF reference's
// first 100 pages), written whole with object streams as the application writes a file, next
// to `qpdf reference --pages reference 2000-pages --`, which keeps the reference's object
// streams. Written without object streams, the reference's own objects alone come to 14 MB:
// that, not the import, is what a plain rewrite adds. Same bound as above.
TEST(ImportSizeInto, AFileInObjectStreamsStaysNearQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    tk::TempDir dir;
    const std::string added = repeated_manual(dir);
    const std::string into = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    Document dest = open_path(into);
    Document source = open_path(added);
    std::vector<std::uint64_t> all(2000);
    for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i;
    auto done = org_import::insert_file_pages(dest, source, "2000-pages", all, 100, false);
    ASSERT_TRUE(done) << done.error().message();
    quorvant_cos::writer::WriteOptions options;
    options.compact = true;
    auto bytes = quorvant_cos::writer::write_full(dest, options);
    ASSERT_TRUE(bytes) << bytes.error().message();
    const std::string ours = dir.file("ours.pdf");
    tk::write_file(ours, std::string(bytes->begin(), bytes->end()));
    const std::string theirs = dir.file("theirs.pdf");
    tool_out({"qpdf", into, "--pages", into, added, "--", theirs});
    const auto their_size = tk::read_file(theirs).size();
    std::cout << "2,000 pages into the reference: ours " << bytes->size() << " bytes, qpdf "
              << their_size << " bytes\n";
    EXPECT_LE(static_cast<double>(bytes->size()), 1.10 * static_cast<double>(their_size));
    const auto check = tk::run_tool({"qpdf", "--check", ours});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_EQ(tool_out({"qpdf", "--show-npages", ours}), "2100\n");
}

}  // namespace

}  // namespace size_test
