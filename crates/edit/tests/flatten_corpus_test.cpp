// Flattening real files: the saved result passes qpdf's check and its pages render as the
// original with its annotations, and as qpdf's own flattening of the same file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_edit/flatten.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace flatten_corpus_test {

namespace {

using namespace edit_test;
namespace tk = quorvant_testkit;
using quorvant_edit::flatten::FlattenWhich;

// The share of pixels (in percent) off by more than 24 grey levels between two renders of a page.
double off_share(const tk::TempDir& dir, const std::string& a, const std::string& b, int page) {
    // With -singlefile pdftoppm writes the stem plus .pgm and no page number, so the name to read
    // back is known whatever the page count. The two stems, a and b, keep the pictures of one
    // comparison apart.
    const auto render = [&](const std::string& file, const std::string& stem) {
        const std::string p = std::to_string(page);
        tk::run_tool({"pdftoppm", "-r", "72", "-f", p, "-l", p, "-gray", "-singlefile", file, dir.file(stem)});
        return tk::read_file(dir.file(stem + ".pgm"));
    };
    const std::string x = render(a, "a");
    const std::string y = render(b, "b");
    // The sizes are those of the whole PGM files, header included. An empty or differently sized
    // picture counts as 100 percent off, so a failed render breaks the 1.0 limit of the test
    // instead of passing for an equal page.
    if (x.empty() || x.size() != y.size()) return 100;
    std::size_t off = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Plain char may be signed, and then the grey levels 127 and 128 would read as 127 and
        // -128, a difference of 255. Through unsigned char they differ by 1.
        const int d = static_cast<unsigned char>(x[i]) - static_cast<unsigned char>(y[i]);
        if (d > 24 || d < -24) ++off;
    }
    return 100.0 * static_cast<double>(off) / static_cast<double>(x.size());
}

TEST(FlattenCorpus, PagesLookAsBeforeAndAsQpdfFlattensThem) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const struct {
        const char* path;
        bool fields;
        std::vector<int> pages;  // 1-based pages with annotations to compare
    } cases[] = {
        {"pdfjs/tracemonkey_with_editable_annotations.pdf", false, {13, 14}},
        {"qpdf/overlay-copy-annotations.pdf", true, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string in = (tk::corpus_dir() / c.path).string();
        Doc doc = open_bytes(tk::read_file(in));
        std::vector<std::uint64_t> pages(quorvant_model::pages(doc).size());
        // Flattening takes page indices from 0 and gets the whole document here, while the pages
        // in the table count from 1 as pdftoppm does.
        for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
        const auto drawn = quorvant_edit::flatten::flatten_which(doc, pages, FlattenWhich::Comments, c.fields);
        ASSERT_TRUE(drawn.has_value()) << drawn.error().message();
        // A flattening that drew nothing could leave the file looking as before and pass the
        // comparison with the original, so the count has to be above zero.
        EXPECT_GT(*drawn, 0u);
        const auto written = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(written.has_value()) << written.error().message();
        tk::TempDir dir;
        const std::string out = dir.file("flat.pdf");
        tk::write_file(out, std::string(written->begin(), written->end()));
        const auto check = tk::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const std::string peer = dir.file("peer.pdf");
        tk::run_tool({"qpdf", "--flatten-annotations=all", in, peer});
        for (int p : c.pages) {
            SCOPED_TRACE(p);
            EXPECT_LE(off_share(dir, in, out, p), 1.0);
            EXPECT_LE(off_share(dir, peer, out, p), 1.0);
        }
        // Nothing but links and attached files (with their files) may stay listed.
        Doc again = open_bytes(std::string(written->begin(), written->end()));
        // The lists are read from the written bytes opened afresh, so they show what a reader of
        // the saved file finds, not the state of doc in memory.
        for (const auto& page : quorvant_model::pages(again)) {
            const Object* a = page.dict.get("Annots");
            const auto list = a ? again.resolve(*a) : nullptr;
            if (!list || !list->as_array()) continue;
            for (const Object& e : *list->as_array()) {
                const auto d = again.dict(e);
                // An entry that is no dictionary or has no subtype gives an empty string here,
                // which is not Link, so it fails the check at the end of the loop.
                const std::string_view subtype = d ? d->name("Subtype").value_or("") : "";
                if (subtype == "FileAttachment") {
                    EXPECT_NE(d->get("FS"), nullptr);
                    continue;
                }
                EXPECT_EQ(subtype, "Link");
            }
        }
    }
}

}  // namespace

}  // namespace flatten_corpus_test
