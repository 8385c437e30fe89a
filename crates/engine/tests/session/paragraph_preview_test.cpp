// The text-edit preview of a real page with the real editing library, checked with pdftotext;
// and a font file loaded for editing, saved, listed for the editor and undone.

#include "quorvant_edit/text/editor.hpp"
#include "quorvant_engine/previews.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace paragraph_preview_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_cos::Object;

// Runs two tests on the first page of one corpus paper, each through its own Session and each
// judged on bytes written to a temporary file. The first counts the page's words with pdftotext
// before and after the text-edit preview and expects the first paragraph's words to have gone. The
// second applies a font-loading edit, saves, reads the result with outside tools and a second
// Session, then undoes the edit in the first. The helpers turn pdftotext's bounding-box output
// into words and reach a session's open document.
struct Word {
    std::string text;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pdftotext's: y grows downwards
};

// Skips the name and the two characters =" to reach the value. In xMin="72.5" the value starts at
// 0 + 4 + 2 = 6 and the closing quote is at 10, so four characters are returned. An absent
// attribute gives an empty string, on which std::stod in bbox_words throws.
std::string attr(const std::string& line, const std::string& name) {
    const auto at = line.find(name + "=\"");
    if (at == std::string::npos) return {};
    const auto from = at + name.size() + 2;
    return line.substr(from, line.find('"', from) - from);
}

std::string unescape(std::string s) {
    // The ampersand entity must come last: &amp;lt; stands for the literal text &lt;, and decoding
    // &amp; first would turn it into <.
    const std::vector<std::pair<std::string, std::string>> entities = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities) {
        // The search resumes after the replacement, so a decoded character is not read again as
        // the start of another entity.
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
            s.replace(at, from.size(), to);
        }
    }
    return s;
}

// Pages count from 1 here, as pdftotext counts them, while the library calls in the tests count
// from 0.
std::vector<Word> bbox_words(const std::string& path, int page) {
    const auto r = tk::run_tool({"pdftotext", "-q", "-bbox", "-enc", "UTF-8", "-f",
                                 std::to_string(page), "-l", std::to_string(page), path, "-"});
    // An ASSERT cannot be used in a function that returns a value, so after a failure the loop
    // still parses whatever was printed.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Word> out;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // Relies on pdftotext writing each word element on a line of its own; page and header
        // lines are skipped.
        const auto open = line.find("<word ");
        if (open == std::string::npos) continue;
        const auto text_from = line.find('>', open) + 1;
        Word w;
        w.text = unescape(line.substr(text_from, line.find("</word>") - text_from));
        w.x0 = std::stod(attr(line, "xMin"));
        w.y0 = std::stod(attr(line, "yMin"));
        w.x1 = std::stod(attr(line, "xMax"));
        w.y1 = std::stod(attr(line, "yMax"));
        out.push_back(std::move(w));
    }
    return out;
}

// Characters of a text, NFKC, without white space and hyphens, counted.



const document::Document& working(Session& s, doc_state::DocId id) { return **s.find(id); }

TEST(ParagraphPreview, ThePreviewLacksTheParagraph) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const std::string bytes = tk::read_file(path);
    Session session;
    auto id = session.open("tracemonkey.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                           std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& doc = working(session, *id);
    const auto paragraphs = session.services().edit->text_blocks(doc.editor->doc, 0);
    ASSERT_TRUE(paragraphs) << paragraphs.error().message();
    // The title: its words are found nowhere else on the page.
    ASSERT_FALSE(paragraphs->empty());
    const auto& title = paragraphs->front();
    // The paragraph index must stay in step with paragraphs->front(), whose text is compared
    // below.
    const auto preview = text_preview::text_edit_preview(doc, session.services(), 0, 0);
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->page, 0u);
    tk::TempDir dir;
    const std::string file = dir.file("preview.pdf");
    tk::write_file(file, std::string(preview->bytes->begin(), preview->bytes->end()));
    std::map<std::string, int> before, after;
    for (const Word& w : bbox_words(path, 1)) ++before[w.text];
    for (const Word& w : bbox_words(file, 1)) ++after[w.text];
    std::istringstream words(title.text);
    std::size_t gone = 0;
    for (std::string w; words >> w;) {
        // Only a word found exactly once proves anything, since one repeated in the body would
        // rightly remain. A word that pdftotext splits differently counts 0 and is passed over.
        if (before[w] == 1) {
            EXPECT_EQ(after[w], 0) << w;
            ++gone;
        }
    }
    // Without at least three compared words, the loop could pass having checked nothing.
    EXPECT_GT(gone, 2u);
    // The working document itself is untouched.
    EXPECT_EQ(session.services().edit->text_blocks(doc.editor->doc, 0)->size(), paragraphs->size());
}

const char* kNoto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";

TEST(LoadDocumentFont, SavedListedAndUndone) {
    QV_REQUIRE_CORPUS();
    if (!std::ifstream(kNoto)) GTEST_SKIP() << "fonts-noto-core missing";
    for (const char* tool : {"qpdf", "pdffonts"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    const std::string noto_text = tk::read_file(kNoto);
    const std::vector<std::uint8_t> noto(noto_text.begin(), noto_text.end());
    const std::string bytes = tk::read_file((tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string());
    Session session;
    auto id = session.open("tracemonkey.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
                           std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& store = working(session, *id).editor->doc;
    const auto page = quorvant_model::pages(store)[0].id;
    // A copy, taken before the edit, because store refers to the session's live document.
    const Object before = *store.get(page.num);
    // The name the library gives the font on this document.
    auto probe = store.clone();
    const auto name = quorvant_edit::text::editor::register_text_font(probe, 0, noto);
    ASSERT_TRUE(name) << name.error().message();

    auto applied = session.apply(
        *id, edit::LoadDocumentFont{std::make_shared<const std::vector<std::uint8_t>>(noto), 0});
    ASSERT_TRUE(applied) << applied.error().message();
    auto saved = session.save_bytes(*id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    const std::string file = dir.file("font.pdf");
    tk::write_file(file, std::string((*saved)->begin(), (*saved)->end()));
    // qpdf exits with 3 for warnings alone, so these fail the test too.
    const auto check = tk::run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto fonts = tk::run_tool({"pdffonts", "-f", "1", "-l", "1", file});
    // A substring search, so a subset prefix before the font name would not matter.
    EXPECT_NE(fonts.out.find("NotoSans-Regular"), std::string::npos) << fonts.out;

    // A second session sees only the saved bytes, so the listing cannot come from state the first
    // one holds.
    Session reopened;
    auto again = reopened.open("font.pdf", {}, *saved, std::nullopt);
    ASSERT_TRUE(again) << again.error().message();
    const auto listed =
        reopened.services().edit->text_editor_fonts(working(reopened, *again).editor->doc, 0);
    ASSERT_TRUE(listed) << listed.error().message();
    const auto it = std::find_if(listed->begin(), listed->end(),
                                 [&](const auto& f) { return f.resource == *name; });
    ASSERT_NE(it, listed->end());
    // The editor must get back the whole font program, byte for byte, not a subset.
    EXPECT_EQ(it->program, noto);

    ASSERT_TRUE(session.undo(*id));
    // Looks the document up afresh after the undo and compares the page object by value with the
    // earlier copy.
    EXPECT_EQ(*working(session, *id).editor->doc.get(page.num), before);
}

}  // namespace

}  // namespace paragraph_preview_test
