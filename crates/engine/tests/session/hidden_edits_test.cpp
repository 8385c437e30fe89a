// Removing hidden information and sanitizing as the user does it: one edit on a real file, the
// engine's save, and the saved file read by peer tools. The save after such an edit writes the
// whole file, so nothing removed survives in an earlier revision; an edit that finds nothing
// fails and leaves the document as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace hidden_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_redact::Hidden;

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

bool tools(std::initializer_list<const char*> names) {
    if (!tk::corpus_available()) return false;
    return std::all_of(names.begin(), names.end(), [](const char* n) { return tk::tool_exists(n); });
}

std::size_t occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

struct Opened {
    Session session{Services::defaults()};
    doc_state::DocId id{};
    tk::TempDir dir;
    std::string original;

    explicit Opened(const std::string& rel) {
        original = tk::read_file(corpus(rel));
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(original.begin(), original.end());
        auto opened = session.open(rel, {}, std::move(bytes), std::nullopt);
        EXPECT_TRUE(opened);
        if (opened) id = *opened;
    }
    std::string saved() {
        auto bytes = session.save_bytes(id);
        EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
        const auto file = dir.file("saved.pdf");
        if (bytes) tk::write_file(file, std::string(bytes.value()->begin(), bytes.value()->end()));
        return file;
    }
};

TEST(HiddenEdits, SanitizeWritesTheWholeFileWithoutWhatWasHidden) {
    if (!tools({"qpdf", "pdfinfo", "pdftotext"})) GTEST_SKIP() << "corpus or peer tools missing";
    // A scanned page with an invisible text layer, metadata and a producer.
    Opened o("pdfjs/issue5747.pdf");
    ASSERT_GT(occurrences(o.original, "%%EOF"), 0u);
    auto done = o.session.apply(o.id, edit::SanitizeDocument{});
    ASSERT_TRUE(done) << done.error().message();
    const auto path = o.saved();
    const std::string bytes = tk::read_file(path);
    EXPECT_EQ(occurrences(bytes, "%%EOF"), 1u);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
    const auto info = tk::run_tool({"pdfinfo", path}).out;
    EXPECT_EQ(info.find("Producer:"), std::string::npos) << info;
    EXPECT_NE(info.find("Metadata Stream: no"), std::string::npos) << info;
    const auto text = tk::run_tool({"pdftotext", path, "-"}).out;
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c == '\f' || c == '\n' || c == ' '; }))
        << text;
}

TEST(HiddenEdits, RemovingByCategoryKeepsTheRest) {
    if (!tools({"qpdf"})) GTEST_SKIP() << "corpus or peer tools missing";
    Opened o("qpdf/good17.pdf");
    auto done = o.session.apply(o.id, edit::RemoveHiddenInformation{{Hidden::Bookmarks}});
    ASSERT_TRUE(done) << done.error().message();
    const auto path = o.saved();
    const auto outlines = tk::run_tool({"qpdf", "--json=2", "--json-key=outlines", path}).out;
    EXPECT_NE(outlines.find("\"outlines\": []"), std::string::npos) << outlines;
    EXPECT_EQ(occurrences(tk::read_file(path), "%%EOF"), 1u);
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
}

TEST(HiddenEdits, NothingFoundFailsAndChangesNothing) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus missing";
    // No bookmarks, attachments or scripts in this file.
    Opened o("pdfjs/tracemonkey.pdf");
    auto done = o.session.apply(
        o.id, edit::RemoveHiddenInformation{{Hidden::Bookmarks, Hidden::FileAttachments,
                                             Hidden::LinksActionsScripts}});
    ASSERT_FALSE(done);
    EXPECT_FALSE(done.error().message().empty());
    EXPECT_FALSE(o.session.find(o.id).value()->editor->doc.content_removed());
    EXPECT_EQ(tk::read_file(o.saved()), o.original);
}

}  // namespace

}  // namespace hidden_edits_test
