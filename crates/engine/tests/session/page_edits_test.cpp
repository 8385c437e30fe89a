// Page and document-information edits through the session with the real page-organization
// library, saved and read back by peer tools.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/session.hpp"
#include "quorvant_organize/xmp.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

// Opens `bytes`, applies `edit`, saves incrementally and writes the result into `dir`.
std::string edit_and_save(const doc_state::Bytes& bytes, const Edit& edit, const tk::TempDir& dir,
                          const std::optional<std::string>& password = std::nullopt) {
    Session session;
    auto id = session.open("in.pdf", {}, bytes, password);
    EXPECT_TRUE(id) << id.error().message();
    if (!id) return {};
    auto applied = session.apply(*id, edit);
    EXPECT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    EXPECT_TRUE(saved) << saved.error().message();
    if (!saved) return {};
    const auto path = dir.file("out.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    return path;
}

// The value of one `pdfinfo` line ("Title:   value"), or none.
std::optional<std::string> pdfinfo_field(const std::string& out, const std::string& name) {
    const auto at = out.find(name + ":");
    if (at == std::string::npos || (at > 0 && out[at - 1] != '\n')) return std::nullopt;
    auto from = out.find_first_not_of(' ', at + name.size() + 1);
    auto to = out.find('\n', from);
    return out.substr(from, to - from);
}

bool xmp_built() { return quorvant_organize::xmp::property("Title").has_value(); }

TEST(InfoEdits, ATitleWithoutAPacketMakesNone) {
    if (!tk::tool_exists("pdfinfo") || !tk::tool_exists("qpdf")) GTEST_SKIP() << "peer tools";
    // The Info dictionary is inline in the trailer; the edit makes it an object.
    const auto file = tk::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info << /Producer (P) >> >>\n"
        "startxref\n{{startxref}}\n%%EOF\n");
    tk::TempDir dir;
    const auto out =
        edit_and_save(as_bytes(file), edit::SetInfoEntry{"Title", " Quarterly \xc3\xa9 "}, dir);
    ASSERT_FALSE(out.empty());
    const auto info = tk::run_tool({"pdfinfo", out}).out;
    EXPECT_EQ(pdfinfo_field(info, "Title"), "Quarterly \xc3\xa9");
    EXPECT_EQ(pdfinfo_field(info, "Producer"), "P");
    EXPECT_EQ(tk::run_tool({"pdfinfo", "-meta", out}).out, "");
    const auto trailer = tk::run_tool({"qpdf", "--show-object=trailer", out}).out;
    EXPECT_NE(trailer.find("/Info 4 0 R"), std::string::npos) << trailer;
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
}

TEST(InfoEdits, ATitleReachesThePacket) {
    QV_REQUIRE_CORPUS();
    if (!xmp_built()) GTEST_SKIP() << "XMP properties are not edited yet";
    tk::TempDir dir;
    for (const char* rel : {"pdfjs/form_two_pages.pdf", "qpdf/V4-aes-clearmeta.pdf"}) {
        SCOPED_TRACE(rel);
        const auto bytes = as_bytes(tk::read_file(corpus(rel)));
        const auto out = edit_and_save(bytes, edit::SetInfoEntry{"Title", "Report"}, dir);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(pdfinfo_field(tk::run_tool({"pdfinfo", out}).out, "Title"), "Report");
        const auto meta = tk::run_tool({"pdfinfo", "-meta", out}).out;
        EXPECT_NE(meta.find("<rdf:li xml:lang=\"x-default\">Report</rdf:li>"), std::string::npos)
            << meta;
    }
}

}  // namespace
