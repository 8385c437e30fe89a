// Replacing one line's text through the session with the real editing library, on a real page:
// kept in its own font, set in the standard face its family names, or in Type 3 fallback fonts;
// saved, checked by qpdf, read back by pdftotext, and undone.

#include "quorvant_edit/text/fallback.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_fonts/pdf/metrics.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace text_line_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace lines = quorvant_edit::text::lines;
namespace fallback = quorvant_edit::text::fallback;
using Doc = quorvant_cos::document::Document;

// Edits one line of a real page three times in a single session, each time comparing the saved
// page's extracted text with the replacement and then undoing. Since the cases share the session
// and one line index found at the start, each relies on the previous undo having restored the
// page. Text from the library and from pdftotext passes through the same word splitting, so line
// breaks and ligatures cannot cause false differences. Growth of the page's font dictionary shows
// whether a replacement needed a new font.
const Doc& working(Session& s, doc_state::DocId id) {
    return (*s.find(id))->editor->doc;
}

// The words of a text, the Latin ligatures spelled out as pdftotext spells them.
std::vector<std::string> words(std::string text) {
    // Each ligature is three bytes in UTF-8, which is why the loop below replaces exactly three:
    // the single character for "fi" followed by "nd" becomes "find".
    const std::pair<const char*, const char*> ligatures[] = {{"\xef\xac\x80", "ff"},
                                                             {"\xef\xac\x81", "fi"},
                                                             {"\xef\xac\x82", "fl"},
                                                             {"\xef\xac\x83", "ffi"},
                                                             {"\xef\xac\x84", "ffl"}};
    for (const auto& [from, to] : ligatures) {
        // Searching on from the same position is fine, as the inserted plain letters can never
        // match a ligature again.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at))
            text.replace(at, 3, to);
    }
    std::vector<std::string> out;
    std::istringstream in(text);
    // Extraction skips spaces, line ends and form feeds alike, so no empty word is ever produced.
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

std::string page_text(const std::string& path) {
    // Page 1 here is the page with index 0 in the library calls, and the final "-" sends the text
    // to standard output.
    return tk::run_tool({"pdftotext", "-q", "-enc", "UTF-8", "-f", "1", "-l", "1", path, "-"}).out;
}

// Counts the names in the first page's Font resources; the page must have Resources with a Font
// entry.
std::size_t font_count(const Doc& doc) {
    const auto page = lines::page_dict(doc, 0);
    const auto res = doc.dict(*page->dict.get("Resources"));
    const auto fonts = doc.dict(*res->get("Font"));
    return fonts ? fonts->size() : 0;
}

TEST(TextLineEdits, ReplacedSavedAndUndone) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("pdftotext")) GTEST_SKIP() << "peers missing";
    const std::string path = (tk::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const auto raw = tk::read_file(path);
    Session session;
    const auto id = session.open(
        "tracemonkey.pdf", {},
        std::make_shared<const std::vector<std::uint8_t>>(raw.begin(), raw.end()), std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto page_lines = lines::text_lines(working(session, *id), 0);
    ASSERT_TRUE(page_lines);
    // The abstract's first line: plain words in one font.
    std::size_t line = page_lines->size();
    for (std::size_t i = 0; i < page_lines->size(); ++i) {
        if ((*page_lines)[i].text.starts_with("Dynamic languages such as")) line = i;
    }
    // The index starts at the list's size as a "not found" mark, so this stops the test if the
    // expected line is missing.
    ASSERT_LT(line, page_lines->size());
    const auto w = words((*page_lines)[line].text);
    // Printable ASCII characters the line's font cannot show.
    std::string lacking;
    {
        const Doc& doc = working(session, *id);
        const auto page = lines::page_dict(doc, 0);
        const auto res = doc.dict(*page->dict.get("Resources"));
        const auto fonts = doc.dict(*res->get("Font"));
        // A line's font key is the name of its font in the page's Font resources.
        const auto font = doc.dict(*fonts->get((*page_lines)[line].font_key));
        const auto m = quorvant_fonts::pdf::Metrics::from_dict(doc, *font);
        // Collects at most three characters. Stopping at '~' (126) keeps the increment within a
        // signed char.
        for (char ch = '!'; ch <= '~' && lacking.size() < 3; ++ch) {
            if (ch != '?' && !m.encode(std::string(1, ch))) lacking.push_back(ch);
        }
    }
    // Without a missing character the second case would have no reason to add a font.
    ASSERT_FALSE(lacking.empty());
    const std::string original_text = page_text(path);
    // Both baselines must be taken before the first edit, since each undo is measured against
    // them.
    const std::size_t fonts_before = font_count(working(session, *id));

    struct Case {
        const char* name;
        std::string text;
        bool adds_font;
    };
    // Reversing the line's own words changes the text but uses only characters its font already
    // shows, so the font count must stay the same.
    const Case cases[] = {
        {"its own characters", joined({w.rbegin(), w.rend()}), false},
        {"letters its subset lacks", w[0] + " " + lacking, true},
        {"Cyrillic and Greek",
         "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xce\xb1\xce\xb2 " + w[0], true},
    };
    tk::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto applied = session.apply(*id, edit::EditTextLine{c.text, {0, line}});
        ASSERT_TRUE(applied) << applied.error().message();
        EXPECT_EQ(font_count(working(session, *id)) > fonts_before, c.adds_font);
        const auto bytes = session.save_bytes(*id);
        ASSERT_TRUE(bytes) << bytes.error().message();
        const std::string out = dir.file("edited.pdf");
        tk::write_file(out, std::string((*bytes)->begin(), (*bytes)->end()));
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        // The padding spaces make the search match whole words only: "art" would otherwise be
        // found inside "part".
        const std::string flat = " " + joined(words(page_text(out))) + " ";
        EXPECT_NE(flat.find(" " + joined(words(c.text)) + " "), std::string::npos)
            << joined(words(c.text)) << " in " << flat;
        // Undo gives the page back.
        ASSERT_TRUE(session.undo(*id));
        // The added font has to go as well, or the next case would start with a larger count and
        // its comparison would mislead.
        EXPECT_EQ(font_count(working(session, *id)), fonts_before);
        const auto undone = session.save_bytes(*id);
        ASSERT_TRUE(undone);
        tk::write_file(out, std::string((*undone)->begin(), (*undone)->end()));
        // Compares extracted text, not bytes, because a saved file need not be identical to the
        // one opened.
        EXPECT_EQ(page_text(out), original_text);
    }
    // A line the page no longer has is refused with the library's message.
    const auto stale = session.apply(*id, edit::EditTextLine{"x", {0, 100000}});
    ASSERT_FALSE(stale);
    EXPECT_NE(stale.error().message().find("page 1 has no line 100001"), std::string::npos)
        << stale.error().message();
}

} // namespace

}  // namespace text_line_edits_test
