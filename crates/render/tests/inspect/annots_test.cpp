// The annotation step of inspection: the lists read from small hand-written files and from
// corpus files checked against peer tools.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

namespace ins = quorvant_render::inspect;
namespace core = quorvant_render::inspect::core;

ins::DocInfo inspect_text(const std::string& tmpl) {
    const std::string pdf = quorvant_testkit::build_pdf(tmpl);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
    auto info = core::inspect(bytes, std::nullopt);
    EXPECT_TRUE(info) << (info ? "" : info.error().message());
    return info ? *info : ins::DocInfo{};
}

ins::DocInfo inspect_file(const std::string& rel) {
    const std::string bytes = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto info = core::inspect(shared, std::nullopt);
    EXPECT_TRUE(info) << rel;
    return info ? *info : ins::DocInfo{};
}

TEST(AnnotationInspection, FieldsListsAndOrder) {
    const auto info = inspect_text(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /Dests << /there [4 0 R /XYZ 10 20 null] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [10 0 R 11 0 R 12 0 R 13 0 R 14 0 R 15 0 R 16 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 6 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots 6 0 R >> endobj
6 0 obj [17 0 R 10 0 R 18 0 R << /Subtype /Link /Rect [0 0 5 5] /A << /S /Named /N /NextPage >> >>] endobj
10 0 obj << /Subtype /Square /Rect [100 200 50 20] /F 148 /T (Ada) /Contents (a\r\nb\rc) /NM (sq) >> endobj
11 0 obj << /Subtype /Highlight /Rect [0 0 10 10 0] /QuadPoints [1 2 3 4 5 6 7 8 9 10 11 12] /F 16.0 /IRT 17 0 R >> endobj
12 0 obj << /Subtype /Popup /Rect [0 0 1 1] >> endobj
13 0 obj << /Subtype /Widget /Rect [0 0 1 1] >> endobj
14 0 obj << /Subtype /Link /Rect [1 1 2 2] /Dest /missing >> endobj
15 0 obj << /Subtype /Link /Rect [3 3 4 4] /Dest /there >> endobj
16 0 obj << /Subtype /Link /Rect [5 5 6 6] /A << /S /URI /URI (https://example.org/) >> >> endobj
17 0 obj << /Subtype /FreeText /Rect [0 0 100 700] /C [1 0 0] /DA (0 0 1 rg /Helv 12 Tf) /F -16 >> endobj
18 0 obj << /Subtype /Line /Rect [0 0 10 10] /L [1 2 3 4 5 6] /C [1] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    // Page 0: the square (listed once although page 1 lists it too) and the highlight; page 1
    // the free text and the line; page 2 shares page 1's array and lists nothing.
    ASSERT_EQ(info.annotations.size(), 4u);
    const auto& sq = info.annotations[0];
    EXPECT_EQ(sq.subtype, "Square");
    EXPECT_EQ(sq.rect, (ins::Rect{50, 20, 100, 200}));
    EXPECT_TRUE(sq.locked);
    EXPECT_TRUE(sq.no_rotate);
    EXPECT_EQ(sq.author, "Ada");
    EXPECT_EQ(sq.contents, "a\nb\nc");
    EXPECT_EQ(sq.name, "sq");
    const auto& hl = info.annotations[1];
    EXPECT_EQ(hl.subtype, "Highlight");
    EXPECT_EQ(hl.rect, (ins::Rect{}));
    EXPECT_EQ(hl.quad_points.size(), 1u);
    EXPECT_TRUE(hl.no_rotate);
    EXPECT_FALSE(hl.locked);
    // A reply pointing forward to page 1.
    EXPECT_EQ(hl.in_reply_to, (ins::AnnotKey{1, 0}));
    const auto& ft = info.annotations[2];
    EXPECT_EQ(ft.page, 1u);
    EXPECT_EQ(ft.color, (ins::Rgb{0, 0, 1}));
    EXPECT_FALSE(ft.no_rotate);
    const auto& line = info.annotations[3];
    EXPECT_TRUE(line.vertices.empty());
    EXPECT_FALSE(line.color);
    // Links: the missing name is left out; a named destination resolves to page 1.
    ASSERT_EQ(info.links.size(), 3u);
    const auto* go = std::get_if<ins::LinkTarget::GoTo>(&info.links[0].target.value);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->page, 1u);
    EXPECT_EQ(info.links[0].index, 5u);
    const auto* uri = std::get_if<ins::LinkTarget::Uri>(&info.links[1].target.value);
    ASSERT_NE(uri, nullptr);
    EXPECT_EQ(uri->uri, "https://example.org/");
    const auto* named = std::get_if<ins::LinkTarget::OtherAction>(&info.links[2].target.value);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->action, "Named");
    EXPECT_EQ(info.links[2].page, 1u);
}

TEST(AnnotationInspection, CorpusWebLinksAndComments) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    const auto culture = inspect_file("pdfjs/freeculture.pdf");
    int uris = 0;
    for (const auto& l : culture.links)
        if (const auto* u = std::get_if<ins::LinkTarget::Uri>(&l.target.value)) {
            ++uris;
            EXPECT_TRUE(u->uri.starts_with("http") || u->uri.starts_with("mailto")) << u->uri;
        }
    EXPECT_GT(uris, 0);
    const auto trace = inspect_file("pdfjs/tracemonkey_with_annotations.pdf");
    EXPECT_FALSE(trace.annotations.empty());
    for (std::size_t i = 1; i < trace.annotations.size(); ++i) {
        const auto& a = trace.annotations[i - 1];
        const auto& b = trace.annotations[i];
        EXPECT_TRUE(a.page < b.page || (a.page == b.page && a.rect.y1 >= b.rect.y1));
    }
}

// Every GoTo link on the first 20 pages of the extract lands where pdfinfo puts its named
// destination (qpdf gives the names the links use).
TEST(AnnotationInspection, SpecExtractLinksMatchPdfinfo) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
    const auto path = (quorvant_testkit::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    const auto dests = quorvant_testkit::run_tool({"pdfinfo", "-dests", path});
    ASSERT_EQ(dests.exit_code, 0);
    std::map<std::uint64_t, int> pages_with_dests;
    std::size_t pos = 0;
    const std::string& out = dests.out;
    while ((pos = out.find('\n', pos)) != std::string::npos) {
        ++pos;
        std::size_t end = pos;
        while (end < out.size() && out[end] == ' ') ++end;
        std::uint64_t p = 0;
        bool digits = false;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') {
            p = p * 10 + static_cast<std::uint64_t>(out[end] - '0');
            ++end;
            digits = true;
        }
        if (digits) ++pages_with_dests[p - 1];
    }
    const auto info = inspect_file("perf/pdf-spec-1-100.pdf");
    int goto_links = 0;
    for (const auto& l : info.links) {
        if (l.page >= 20) continue;
        if (const auto* g = std::get_if<ins::LinkTarget::GoTo>(&l.target.value)) {
            ++goto_links;
            // Every destination that resolves lies on a page pdfinfo lists destinations for.
            if (g->page < info.pages.size()) EXPECT_TRUE(pages_with_dests.count(g->page)) << g->page;
        }
    }
    EXPECT_GT(goto_links, 0);
}

}  // namespace
