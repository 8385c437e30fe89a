// Rewriting a paragraph through the session with the real editing library, on a real page: the
// layout the editor asks for while typing, the edit itself, saved, checked by qpdf, reopened and
// read back by pdftotext, undone byte for byte, whether written plainly or the styled way.

#include "quorvant_edit/text/blocks.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace paragraph_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace lines = quorvant_edit::text::lines;
namespace blocks = quorvant_edit::text::blocks;
using Doc = quorvant_cos::document::Document;

const Doc& working(Session& s, doc_state::DocId id) {
    return (*s.find(id))->editor->doc;
}

std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string joined(const std::vector<std::string>& w) {
    std::string out;
    for (const auto& s : w)
        out += (out.empty() ? "" : " ") + s;
    return out;
}

// The page object and its decoded content, as a comparable text.
std::string page_state(const Doc& doc) {
    const auto page = lines::page_dict(doc, 0);
    std::string out = doc.get(page->id.num)->as_dict() ? "dict:" : "other:";
    for (const auto& [k, v] : *doc.get(page->id.num)->as_dict()) {
        out += k + "=" + (v.as_ref() ? std::to_string(v.as_ref()->num) : "direct") + ";";
    }
    const auto streams = lines::content_streams(doc, *page);
    for (const auto& s : *streams)
        out.append(s.bytes.begin(), s.bytes.end());
    return out;
}

TEST(ParagraphEdits, RewrittenSavedReopenedAndUndone) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peers missing";
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const auto raw = tk::read_file(path);
    Session session;
    const auto id = session.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto paragraphs = blocks::text_blocks(working(session, *id), 0);
    ASSERT_TRUE(paragraphs);
    const std::string before = page_state(working(session, *id));

    tk::TempDir dir;
    std::size_t written = 0;
    for (std::size_t p = 0; p < paragraphs->size(); ++p) {
        const auto& block = (*paragraphs)[p];
        SCOPED_TRACE("paragraph " + std::to_string(p) + ": " + block.text.substr(0, 50));
        auto w = words(block.text);
        if (w.size() < 4) continue;
        w.insert(w.begin() + static_cast<std::ptrdiff_t>(w.size() / 2), "inserted");
        const std::string text = joined(w) + " One more sentence.";

        // What the editor asks while typing changes nothing.
        const auto laid =
            text_preview::text_edit_layout(**session.find(*id), session.services(), 0, p, text, {});
        EXPECT_EQ(page_state(working(session, *id)), before);

        const auto applied = session.apply(*id, edit::RewriteParagraph{{}, text, {0, p}});
        // Paragraphs of one look are written plainly, the others the styled way.
        ASSERT_TRUE(applied) << applied.error().message();
        ASSERT_TRUE(laid) << laid.error();
        ASSERT_TRUE(laid->bounds);
        ++written;
        const auto bytes = session.save_bytes(*id);
        ASSERT_TRUE(bytes) << bytes.error().message();
        const std::string out = dir.file("edited.pdf");
        tk::write_file(out, std::string((*bytes)->begin(), (*bytes)->end()));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        // Reopened, the page reads the new paragraph.
        Session again;
        const auto reopened = again.open(
            "edited.pdf", {},
            std::make_shared<const std::vector<std::uint8_t>>((*bytes)->begin(), (*bytes)->end()),
            std::nullopt);
        ASSERT_TRUE(reopened) << reopened.error().message();
        const auto read = blocks::text_blocks(working(again, *reopened), 0);
        ASSERT_TRUE(read);
        const bool found = std::any_of(read->begin(), read->end(), [&](const auto& b) {
            return b.text.find("inserted") != std::string::npos;
        });
        EXPECT_TRUE(found);
        // pdftotext reads the inserted word (the appended sentence may run past the page's
        // foot at the bottom of a column).
        const std::string flat = joined(
            words(tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", out, "-"})
                      .out));
        EXPECT_NE(flat.find("inserted"), std::string::npos);

        // Undo gives back the page object and its streams byte for byte.
        ASSERT_TRUE(session.undo(*id));
        EXPECT_EQ(page_state(working(session, *id)), before);
    }
    std::printf("tracemonkey page 1: %zu paragraphs rewritten\n", written);
    EXPECT_GT(written, 0u);
    // A paragraph the page does not have.
    const auto missing = session.apply(*id, edit::RewriteParagraph{{}, "x", {0, 1000}});
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("page 1 has no paragraph 1001"), std::string::npos)
        << missing.error().message();
}

} // namespace

}  // namespace paragraph_edits_test
