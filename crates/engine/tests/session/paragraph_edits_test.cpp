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

#include <algorithm>
#include <memory>
#include <regex>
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


// A one-page document whose page draws `content` with Helvetica as /F1, a separation colour
// space /CS0 (a spot red over CMYK) and an RGB ICC space /CS1 (its profile unreadable, so read
// through its alternate).
std::string coloured_page(const std::string& content) {
    return tk::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> /ColorSpace << /CS0 [/Separation /SpotRed /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 1 0] /N 1 >>] /CS1 [/ICCBased 6 0 R] >> >> /Contents [5 0 R] >> endobj
4 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
5 0 obj << /Length {{len}} >>
stream
)" + content + R"(
endstream
endobj
6 0 obj << /N 3 /Alternate /DeviceRGB /Length 4 >>
stream
none
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// The fill-colour operators of a content text, each with its operands, in order. The writer
// leaves out the space between a delimiter and what follows ("Q0 g"), and strings go first so
// that their words are not read as operators.
std::vector<std::string> fill_ops(const std::string& content) {
    static const std::regex strings(R"(\((?:\\.|[^\\)])*\)|<[0-9A-Fa-f\s]*>)");
    static const std::regex token(R"((/[^\s/\[\]()<>{}%]+)|([-+]?(?:\d+\.?\d*|\.\d+))|([A-Za-z'"*]+)|(\S))");
    const std::string bare = std::regex_replace(content, strings, " ");
    std::vector<std::string> out;
    std::vector<std::string> operands;
    for (auto it = std::sregex_iterator(bare.begin(), bare.end(), token); it != std::sregex_iterator();
         ++it) {
        const std::smatch& m = *it;
        const std::string t = m.str();
        if (m[1].matched || m[2].matched) {
            operands.push_back(t);
        } else if (t == "g" || t == "rg" || t == "k" || t == "cs" || t == "sc" || t == "scn") {
            out.push_back(joined(operands) + " " + t);
            operands.clear();
        } else {
            operands.clear();
        }
    }
    return out;
}

TEST(ParagraphEdits, AnEditedParagraphKeepsTheFillItWasDrawnWith) {
    // Thin black letters measure grey when sampled from a render; coloured ones measure a blend
    // of ink and paper; a spot or calibrated colour has no device RGB of its own. Each paragraph
    // edited one word comes back in the fill operators it had, and in nothing else.
    struct Case {
        const char* name;
        const char* fill;
    };
    const Case cases[] = {
        {"black, small and thin", "0 g"},
        {"black as RGB", "0 0 0 rg"},
        {"coloured", "0.1 0.5 0.2 rg"},
        {"process CMYK", "0 0.2 1 0.1 k"},
        {"separation", "/CS0 cs 0.8 scn"},
        {"ICC based", "/CS1 cs 0.1 0.3 0.8 scn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string content = std::string(c.fill) +
                                    " BT /F1 5 Tf 100 700 Td (The debugger stops at each line) Tj "
                                    "0 -6 Td (and shows the values it holds) Tj ET";
        const std::string pdf = coloured_page(content);
        Session session;
        const auto id = session.open(
            "coloured.pdf", {}, std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end()),
            std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        const auto paragraphs = blocks::text_blocks(working(session, *id), 0);
        ASSERT_TRUE(paragraphs);
        ASSERT_EQ(paragraphs->size(), 1u);
        std::string text = (*paragraphs)[0].text;
        const auto at = text.find("debugger");
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, 8, "profiler");
        const auto applied = session.apply(*id, edit::RewriteParagraph{{}, text, {0, 0}});
        ASSERT_TRUE(applied) << applied.error().message();
        const std::string after = page_state(working(session, *id));
        EXPECT_NE(after.find("profiler"), std::string::npos);
        const auto want = fill_ops(c.fill);
        for (const std::string& op : fill_ops(after))
            EXPECT_NE(std::find(want.begin(), want.end(), op), want.end())
                << "the rewrite wrote \"" << op << "\"";
    }
}

} // namespace

}  // namespace paragraph_edits_test
