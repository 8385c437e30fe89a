// Every unencrypted corpus file opens, and its page list agrees with qpdf's page count and
// with pdfinfo's boxes and rotation.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace corpus_pages_test {

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
namespace tk = quorvant_testkit;

quorvant_cos::bytes::SharedBuf load(const std::filesystem::path& p) {
    const std::string s = tk::read_file(p.string());
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

TEST(CorpusPages, PageCountsMatchQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    int checked = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        SCOPED_TRACE(f.rel);
        auto doc = Document::open_as(load(f.path), Credentials{}, Document::kMaxDecodeLimit);
        const auto q = tk::run_tool({"qpdf", "--show-npages", f.path.string()});
        if (q.exit_code != 0 && q.exit_code != 3) {
            // qpdf cannot open it either: a clear error or any result is fine, never a crash.
            continue;
        }
        const int expected = std::stoi(q.out);
        // A fuzzed file without a catalog: qpdf makes up an empty one, opening here refuses.
        if (!doc && expected == 0) continue;
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        // The newest section's /Prev names itself: the chain stops there, as designed, and
        // its objects do not include the page tree (qpdf reconstructs instead).
        if (f.rel == "qpdf/append-xref-loop.pdf") continue;
        // /Pages names a page dictionary directly: that page is the document's one page here.
        if (f.rel == "qpdf/pages-is-page.pdf") continue;
        EXPECT_EQ(static_cast<int>(quorvant_model::pages(*doc).size()), expected);
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// The lines `pdfinfo -box` prints for rotation, media box and crop box.
std::string box_lines(const Document& doc) {
    std::string out;
    int i = 0;
    for (const auto& p : quorvant_model::pages(doc)) {
        ++i;
        const auto media = quorvant_model::rect(doc, p.dict.get("MediaBox"))
                               .value_or(quorvant_model::Rect{0, 0, 612, 792});
        const auto crop = p.crop(doc);
        out += fmt::format("Page {:4d} rot:   {}\n", i, p.rotation(doc));
        out += fmt::format("Page {:4d} MediaBox: {:9.2f} {:8.2f} {:8.2f} {:8.2f}\n", i, media.x0,
                           media.y0, media.x1, media.y1);
        out += fmt::format("Page {:4d} CropBox:  {:9.2f} {:8.2f} {:8.2f} {:8.2f}\n", i, crop.x0,
                           crop.y0, crop.x1, crop.y1);
    }
    return out;
}

std::string pdfinfo_lines(const std::string& out) {
    std::istringstream in(out);
    std::string line, keep;
    while (std::getline(in, line)) {
        if (line.starts_with("Page ") &&
            (line.find(" rot:") != std::string::npos || line.find("MediaBox:") != std::string::npos ||
             line.find("CropBox:") != std::string::npos))
            keep += line + "\n";
    }
    return keep;
}

std::vector<std::string> sorted_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(CorpusPages, BoxesAndRotationMatchPdfinfo) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    int checked = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:") || f.pages <= 0 || f.has_feature("damaged:")) continue;
        SCOPED_TRACE(f.rel);
        auto doc = Document::open_as(load(f.path), Credentials{}, Document::kMaxDecodeLimit);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        const auto q = tk::run_tool({"pdfinfo", "-box", "-f", "1", "-l", "100000", f.path.string()});
        if (q.exit_code != 0) continue;
        // pdfinfo prints every page's rotation first, then the boxes: compare the line sets.
        EXPECT_EQ(sorted_lines(box_lines(*doc)), sorted_lines(pdfinfo_lines(q.out)));
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

}  // namespace

}  // namespace corpus_pages_test
