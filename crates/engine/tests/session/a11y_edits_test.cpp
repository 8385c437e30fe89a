// The accessibility edits through the engine on real files: run on a copy, saved incrementally,
// then read back with peer tools.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_a11y/alt.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace a11y_edits_test {
namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using StoreDoc = quorvant_cos::document::Document;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;

// Runs accessibility edits on sample PDFs through a Session and judges them by the saved file
// rather than by the session's own state. Edited opens the bytes, its apply turns an edit into an
// error string where "" means success, and its save writes the current state to a temporary file.
// That file is inspected with command-line tools or parsed again with reopen, then compared with
// the bytes the test started from. The object numbers in the corpus tests belong to those exact
// files, so a replaced sample needs new numbers.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}
std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }
std::string text_of(const doc_state::Bytes& b) { return std::string(b->begin(), b->end()); }

// Parses the bytes outside any Session, so a check on the result sees what the file holds and not
// the engine's working document.
StoreDoc reopen(const std::string& bytes) {
    auto d = StoreDoc::open_as(as_bytes(bytes), {}, StoreDoc::kMaxDecodeLimit);
    EXPECT_TRUE(d.has_value());
    return std::move(*d);
}

// One open document together with what a test compares it to: original keeps the input bytes
// untouched by edits, and dir holds every file that save writes.
struct Edited {
    Session session;
    doc_state::DocId id{};
    std::string original;
    tk::TempDir dir;

    // Only bytes are handed to the session and "a.pdf" is just a name, so the corpus file itself
    // is not opened for editing. The id is set in the body because it comes from the session
    // member.
    explicit Edited(const std::string& bytes) : original(bytes) {
        id = session.open("a.pdf", {}, as_bytes(bytes), {}).value();
    }
    // The edit's failure as the shell shows it, or "" on success.
    std::string apply(edit::Edit e) {
        // The label is copied before the edit is moved into session.apply, since e can't be relied
        // on after that move.
        const std::string label = e.label().text;
        auto r = session.apply(id, std::move(e));
        return r ? "" : label + " failed: " + r.error().message();
    }
    // Saves whatever state the session is in and leaves it open, so a test can alternate edits and
    // saves. Each save in a test takes its own name, which keeps the earlier results readable.
    std::string save(const std::string& name) {
        auto saved = session.save_bytes(id);
        EXPECT_TRUE(saved) << saved.error().message();
        const auto path = dir.file(name);
        tk::write_file(path, text_of(*saved));
        return path;
    }
};

// Asks qpdf for one object by number. For a stream object the plain form prints its dictionary,
// with entries such as /Filter, while stream = true prints the decoded data instead.
std::string show(const std::string& file, const std::string& what, bool stream = false) {
    std::vector<std::string> args{"qpdf", "--show-object=" + what};
    if (stream) args.push_back("--filtered-stream-data");
    args.push_back(file);
    return tk::run_tool(args).out;
}

bool tools(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (!tk::tool_exists(n)) return false;
    return true;
}

// Sets three texts in turn on the same figure, object 39, and saves after each: plain ASCII, a
// text with an accent, and a blank one. The undo at the end depends on that order.
TEST(A11yEdits, SetAltTextOnAFigure) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf"})) GTEST_SKIP() << "qpdf missing";
    Edited e(tk::read_file(corpus("pdfjs/issue12706.pdf")));
    ASSERT_EQ(e.apply(edit::SetAltText{"Check box illustration", 39}), "");
    const auto first = e.save("alt.pdf");
    EXPECT_NE(show(first, "39").find("/Alt (Check box illustration)"), std::string::npos)
        << show(first, "39");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", first}).exit_code, 0);
    // An incremental save: the original bytes come first, unchanged.
    EXPECT_EQ(tk::read_file(first).compare(0, e.original.size(), e.original), 0);

    // The escapes are the UTF-8 bytes of an e with an acute accent, a character that takes the
    // text out of ASCII.
    ASSERT_EQ(e.apply(edit::SetAltText{"Sch\xC3\xA9ma", 39}), "");
    const auto second = e.save("alt2.pdf");
    // The text is now stored as UTF-16BE: feff is the byte order mark, then 0053 0063 0068 are S,
    // c and h. Only this prefix is compared.
    EXPECT_NE(show(second, "39").find("/Alt <feff005300630068"), std::string::npos) << show(second, "39");

    // A text of nothing but spaces removes the /Alt key altogether; it does not store an empty
    // string.
    ASSERT_EQ(e.apply(edit::SetAltText{"   ", 39}), "");
    EXPECT_EQ(show(e.save("alt3.pdf"), "39").find("/Alt"), std::string::npos);

    // Undo takes back only the blank text, so the accented one returns, not the first text and not
    // a missing key.
    auto undone = e.session.undo(e.id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Set alternate text");
    EXPECT_NE(show(e.save("undone.pdf"), "39").find("/Alt <feff"), std::string::npos);
}

TEST(A11yEdits, MarkDecorativeKeepsThePageLooking) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "mutool"})) GTEST_SKIP() << "a peer tool is missing";
    const std::string rel = corpus("pdfjs/chrome-text-selection-markedContent.pdf");
    Edited e(tk::read_file(rel));
    // Parsed from the original bytes, separately from the session, so it still shows the state
    // before the edit when the two are compared below.
    const auto before = reopen(e.original);
    const auto page = before.get(6);
    ASSERT_TRUE(page && page->as_dict());
    const Object contents_before = *page->as_dict()->get("Contents");
    const auto parent_before = before.get(70)->as_dict()->get("K");
    ASSERT_TRUE(parent_before);

    ASSERT_EQ(e.apply(edit::MarkDecorative{496}), "");
    const auto path = e.save("decorative.pdf");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
    const auto after = reopen(tk::read_file(path));
    const Object contents_after = *after.get(6)->as_dict()->get("Contents");
    // Exactly one stream object changed; the others kept their references.
    const auto* a = contents_before.as_array();
    const auto* b = contents_after.as_array();
    std::vector<ObjRef> changed;
    if (a && b) {
        // Equal sizes are needed before indexing both arrays together. A rewritten stream shows up
        // as a different reference at the same position.
        ASSERT_EQ(a->size(), b->size());
        for (std::size_t i = 0; i < a->size(); ++i)
            if (!((*a)[i] == (*b)[i])) changed.push_back(*(*b)[i].as_ref());
    } else {
        ASSERT_TRUE(contents_after.as_ref());
        // With a single /Contents reference there are no neighbours to compare, so that stream is
        // taken as the changed one and its data is checked below.
        changed.push_back(*contents_after.as_ref());
    }
    ASSERT_EQ(changed.size(), 1u);
    const auto data = show(path, std::to_string(changed[0].num), true);
    // BMC takes no property list, so turning the tag's BDC into /Artifact BMC also drops its MCID
    // 180 from the page.
    EXPECT_NE(data.find("/Artifact BMC"), std::string::npos);
    EXPECT_EQ(data.find("/P <</MCID 180>> BDC"), std::string::npos);
    EXPECT_NE(show(path, std::to_string(changed[0].num)).find("/FlateDecode"), std::string::npos);
    // Out of its parent; null in the parent tree.
    EXPECT_EQ(show(path, "70").find("496 0 R"), std::string::npos);
    // One entry fewer in /K means the child was taken out, not replaced by a null.
    EXPECT_EQ(after.get(70)->as_dict()->get("K")->as_array()->size() + 1,
              parent_before->as_array()->size());
    EXPECT_EQ(quorvant_a11y::alt::figures(before).size(), 10u);
    EXPECT_EQ(quorvant_a11y::alt::figures(after).size(), 9u);
    // The page draws the same pixels.
    const auto draw = [&](const std::string& file, const std::string& out) {
        // Both files are drawn with the same resolution and page, so equal output bytes mean equal
        // pixels.
        tk::run_tool({"mutool", "draw", "-r", "96", "-o", e.dir.file(out), file, "1"});
        return tk::read_file(e.dir.file(out));
    };
    const auto px_before = draw(rel, "before.pnm");
    // Two drawings that both failed would be empty and compare equal, so the first must have
    // content.
    ASSERT_FALSE(px_before.empty());
    EXPECT_TRUE(px_before == draw(path, "after.pnm"));
}

TEST(A11yEdits, MarkArtifactOnALeafTag) {
    QV_REQUIRE_CORPUS();
    if (!tools({"qpdf", "mutool", "pdftotext"})) GTEST_SKIP() << "a peer tool is missing";
    const std::string rel = corpus("pdfjs/issue12706.pdf");
    Edited e(tk::read_file(rel));
    const auto before = reopen(e.original);
    const Object tree_before = *before.get(24);

    // Object 15 is the parent of tag 26, which is marked further down. The refusal leaves the
    // session usable for that edit.
    EXPECT_EQ(e.apply(edit::MarkArtifact{{15, 0}}),
              "Mark content as artifact failed: the tag has child structure elements; mark a leaf "
              "tag instead");
    // Object 44 is the page, not a tag. Only the end of the message is compared, and the size
    // check comes first because the subtraction in substr would wrap round on a shorter message.
    const std::string not_tag = e.apply(edit::MarkArtifact{{44, 0}});
    const std::string tail = "object 44 is not a reachable indirect structure tag";
    ASSERT_GE(not_tag.size(), tail.size());
    EXPECT_EQ(not_tag.substr(not_tag.size() - tail.size()), tail);

    ASSERT_EQ(e.apply(edit::MarkArtifact{{26, 0}}), "");
    const auto path = e.save("artifact.pdf");
    EXPECT_EQ(tk::run_tool({"qpdf", "--check", path}).exit_code, 0);
    const auto after = reopen(tk::read_file(path));
    const Object contents = *after.get(44)->as_dict()->get("Contents");
    ASSERT_TRUE(contents.as_ref());
    EXPECT_NE(show(path, std::to_string(contents.as_ref()->num)).find("/FlateDecode"),
              std::string::npos);
    // The link is cut on both sides: the tag loses /P, and its old parent no longer lists it.
    EXPECT_FALSE(after.get(26)->as_dict()->get("P"));
    EXPECT_EQ(show(path, "15").find("26 0 R"), std::string::npos);
    const auto* old_tree = tree_before.as_array();
    const auto* new_tree = after.get(24)->as_array();
    ASSERT_TRUE(old_tree && new_tree);
    ASSERT_EQ(old_tree->size(), new_tree->size());
    for (std::size_t i = 0; i < old_tree->size(); ++i) {
        // Slot 1 belonged to the marked tag. It becomes null and is not erased, because
        // marked-content ids index this array and erasing would shift every later one.
        if (i == 1) {
            EXPECT_TRUE((*new_tree)[i].is_null());
        } else {
            EXPECT_EQ((*new_tree)[i], (*old_tree)[i]) << i;
        }
    }
    // Marking content as an artifact changes its tagging, not its text operators, so the extracted
    // text must match exactly.
    EXPECT_EQ(tk::run_tool({"pdftotext", rel, "-"}).out, tk::run_tool({"pdftotext", path, "-"}).out);
    const auto draw = [&](const std::string& file, const std::string& out) {
        tk::run_tool({"mutool", "draw", "-r", "96", "-o", e.dir.file(out), file, "1"});
        return tk::read_file(e.dir.file(out));
    };
    const auto px = draw(rel, "before.pnm");
    ASSERT_FALSE(px.empty());
    EXPECT_TRUE(px == draw(path, "after.pnm"));
}

TEST(A11yEdits, MarkArtifactRefusesAPageWithAStreamItCannotRead) {
    // Tag 8 owns MCID 0 in stream 5, which has no filter. Stream 6 on the same page names a filter
    // that doesn't exist, so the edit is refused over a stream the tag doesn't use.
    const std::string pdf = tk::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /StructTreeRoot 4 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents [5 0 R 6 0 R] /StructParents 0 >> endobj
4 0 obj << /Type /StructTreeRoot /K 7 0 R /ParentTree 9 0 R >> endobj
5 0 obj << /Length {{len}} >> stream
/P <</MCID 0>> BDC 0 0 10 10 re f EMC
endstream endobj
6 0 obj << /Filter /NoSuchDecode /Length {{len}} >> stream
20 20 10 10 re f
endstream endobj
7 0 obj << /S /Sect /P 4 0 R /Pg 3 0 R /K [8 0 R] >> endobj
8 0 obj << /S /P /P 7 0 R /K 0 >> endobj
9 0 obj << /Nums [0 [8 0 R]] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    Edited e(pdf);
    EXPECT_EQ(e.apply(edit::MarkArtifact{{8, 0}}),
              "Mark content as artifact failed: the page has more content than can be edited");
    const auto saved = reopen(tk::read_file(e.save("same.pdf")));
    const auto original = reopen(pdf);
    // Objects 1 to 9 are all the objects of the file above. Each must equal its original, so a
    // refused edit leaves nothing behind in a later save.
    for (std::uint32_t n = 1; n <= 9; ++n) EXPECT_EQ(*saved.get(n), *original.get(n)) << n;
}

}  // namespace
}  // namespace a11y_edits_test
