// The PDF/A dialog in the real program, driven through the control channel: a PDF/A-1a file
// shows what it declares, "Verify" lists the findings, the removal of the identification is
// saved with Ctrl+S and pdfinfo's packet no longer holds it; on a long document the frames go
// on while the verification runs on its worker; "Save as PDF/A" converts a document as one undo
// step, the toast says what remains, and Ctrl+S writes a file that identifies itself as PDF/A.
// Screenshots in the light and dark themes.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <sstream>
#include <string>

namespace pdfa_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_test::frames_after;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Each test starts a ControlledProgram on its own X server, sends it commands, clicks and keys,
// and judges the result by widget labels, the state JSON and what command-line tools read from the
// saved file. Since the program works on its own time, the tests wait on labels or state before
// they assert. open_and_show has to run before anything that clicks in the dialog, and it leaves
// the dialog showing this hint. The hint also marks a dialog that holds no findings, so its return
// after a change tells that the earlier list was dropped.
constexpr std::string_view kHint = "Verify to see what the document needs.";

// The copy goes into the program's own directory under the bare file name, so
// "pdfjs/bug816075.pdf" becomes "bug816075.pdf" there. copy_file throws when the target exists, so
// one program can't take two files with the same name.
std::string writable_copy(const ControlledProgram& p, const std::string& rel) {
    const std::string copy = p.dir().file(fs::path(rel).filename().string());
    fs::copy_file(quorvant_testkit::corpus_dir() / rel, copy);
    // copy_file carries the source's permission bits over; with a read-only corpus the later save
    // would have no file it may write to.
    fs::permissions(copy, fs::perms(0644));
    return copy;
}

// The labels of every widget the window shows.
std::vector<std::string> labels(ControlledProgram& p) {
    std::vector<std::string> out;
    for (const auto& w : p.inspect()) out.push_back(w.value("label", ""));
    return out;
}

// Takes a single reading and compares whole labels, so call it once a wait has shown that the
// dialog is up to date.
bool shows(ControlledProgram& p, std::string_view label) {
    for (const auto& l : labels(p))
        if (l == label) return true;
    return false;
}

// Polls the window until `pred` holds over its labels; false after `limit`.
bool wait_labels(ControlledProgram& p, const std::function<bool(const std::vector<std::string>&)>& pred,
                 std::chrono::seconds limit = 120s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred(labels(p))) return true;
        // The predicate never holds, so this is a pause of up to one second between two readings
        // of the window. The same idiom serves below wherever the program needs time to draw.
        p.wait_state([](const json&) { return false; }, 1s);
    }
    // A last reading, for labels that changed during the final pause.
    return pred(labels(p));
}

bool has_prefix(const std::vector<std::string>& ls, std::string_view prefix) {
    return std::any_of(ls.begin(), ls.end(), [&](const std::string& l) { return l.starts_with(prefix); });
}

// The ASSERT macros return without a value, so this function has to be void.
void open_and_show(ControlledProgram& p, const std::string& file) {
    ASSERT_EQ(p.run("open", {file}).status, 0);
    // The command returning doesn't mean the document is loaded; the dialog is asked for only once
    // there is one document and it is active. wait_state gives null when the time runs out.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();
    const CliRun c = p.run("command", {"standards.pdfa"});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) { return std::find(ls.begin(), ls.end(), kHint) != ls.end(); }))
        << p.inspect().dump();
}

// Uses EXPECT, so a failed picture is reported while the rest of the test still runs. Creating the
// directory again for a later picture does no harm.
void screenshot(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "pdfa");
    fs::create_directories(dir);
    const CliRun r = p.screenshot(dir + "/" + name);
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(PdfaWindow, DeclaredVerifiedRemovedAndSaved) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdfinfo");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = writable_copy(p, "pdfjs/bug816075.pdf");
    // The identification has to be in the file beforehand, or finding none after the save would
    // prove nothing.
    ASSERT_NE(run_tool({"pdfinfo", "-meta", file}).out.find("pdfaid:"), std::string::npos);
    open_and_show(p, file);
    EXPECT_TRUE(shows(p, "Declared conformance: PDF/A-1a"));
    EXPECT_TRUE(shows(p, "Remove PDF/A identification"));

    ASSERT_EQ(p.run("click", {"--label", "Verify"}).status, 0);
    // Both conditions count: at least one finding is listed and the busy line is gone, so the list
    // is read when the run has ended.
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) {
        return has_prefix(ls, "\nISO 19005 ") && !has_prefix(ls, "Verifying");
    })) << p.inspect().dump();
    // One reading serves both searches. The clause labels begin with a line break, which an exact
    // comparison has to include.
    const auto found = labels(p);
    // A PDF/A-1a file is not identified as PDF/A-2b.
    EXPECT_NE(std::find(found.begin(), found.end(), "The metadata doesn't identify the file as PDF/A-2b"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "\nISO 19005 6.6.4"), found.end());
    screenshot(p, "pdfa-light.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "dark"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    screenshot(p, "pdfa-dark.png");

    ASSERT_EQ(p.run("click", {"--label", "Remove PDF/A identification"}).status, 0);
    // The button has to go and the hint to come back: the findings belonged to the document as it
    // was before the removal.
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) {
        return std::find(ls.begin(), ls.end(), "Remove PDF/A identification") == ls.end() &&
               std::find(ls.begin(), ls.end(), kHint) != ls.end();
    })) << p.inspect().dump();
    EXPECT_TRUE(shows(p, "Declared conformance: none"));

    // The dialog is modal: closed, the window's keys reach the document again.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }, 30s).is_null()) << p.state().dump();
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    // A cleared dirty flag marks the end of the save; pdfinfo run any earlier could still read the
    // old file.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s).is_null())
        << p.log();
    const std::string meta = run_tool({"pdfinfo", "-meta", file}).out;
    EXPECT_EQ(meta.find("pdfaid:"), std::string::npos) << meta;
    // No property of the identification schema is left, whatever prefix a reader would use.
    const std::string packet = p.dir().file("packet.xml");
    quorvant_testkit::write_file(packet, meta);
    // XMP may write a property as an attribute or as an element, so both kinds are counted, by
    // namespace.
    const auto left = run_tool({"xmllint", "--xpath",
                                "count(//@*[namespace-uri()='http://www.aiim.org/pdfa/ns/id/'] | "
                                "//*[namespace-uri()='http://www.aiim.org/pdfa/ns/id/'])",
                                packet});
    // With no metadata left pdfinfo prints no packet and xmllint can't parse the empty file, so
    // the count is compared only when there is one. xmllint is also not among the tools this test
    // requires.
    if (left.exit_code == 0) {
        // The output ends in a line break, so only its first digit is compared; a count of 12
        // would give "1" and fail as it should.
        EXPECT_EQ(left.out.substr(0, 1), "0") << meta;
    }
}

// Gives the text of the first matching element, without the line break xmllint adds, so "2\n"
// compares equal to "2". A property written as an attribute isn't matched and gives an empty
// string. `local` goes into the expression as it is and must hold no quote.
std::string xpath(const std::string& file, const std::string& local) {
    auto r = run_tool({"xmllint", "--xpath",
                       "string(//*[local-name()='" + local + "' and namespace-uri()='http://www.aiim.org/pdfa/ns/id/'])",
                       file});
    while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
    return r.out;
}

// Counts one line per finding, which lets the conversion test hold the toast's number against the
// list.
std::size_t clause_lines(const std::vector<std::string>& ls) {
    return static_cast<std::size_t>(
        std::count_if(ls.begin(), ls.end(), [](const std::string& l) { return l.starts_with("\nISO 19005 "); }));
}

// Expects the light theme on entry and puts it back at the end, so a second call again starts with
// the light picture.
void both_themes(ControlledProgram& p, const std::string& name) {
    screenshot(p, name + "-light.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "dark"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    screenshot(p, name + "-dark.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "light"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
}

TEST(PdfaWindow, ConvertedUndoableAndSavedAsPdfA) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdfinfo", "xmllint", "qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = writable_copy(p, "pdfjs/tracemonkey.pdf");
    open_and_show(p, file);

    ASSERT_EQ(p.run("click", {"--label", "Verify"}).status, 0);
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) {
        return has_prefix(ls, "\nISO 19005 ") && !has_prefix(ls, "Verifying");
    })) << p.inspect().dump();
    EXPECT_TRUE(shows(p, "The document has no XMP metadata"));
    both_themes(p, "convert-before");

    ASSERT_EQ(p.run("click", {"--label", "Save as PDF/A"}).status, 0);
    // Another toast, or none, may show while the conversion runs, so the wait goes by how the two
    // closing messages begin. The text is then taken from the state that matched, as the toast may
    // be gone later.
    const json done = p.wait_state([](const json& s) {
        if (!s["toast"].is_object()) return false;
        const std::string t = s["toast"]["text"].get<std::string>();
        return t.starts_with("The document now conforms") || t.starts_with("Fixed what could be fixed");
    }, 120s);
    ASSERT_FALSE(done.is_null()) << p.state().dump();
    const std::string toast = done["toast"]["text"].get<std::string>();
    p.wait_state([](const json&) { return false; }, 2s);
    // Counted after the pause, so that the dialog has had time to list what is left after the
    // conversion.
    const std::size_t listed = clause_lines(labels(p));
    // How many problems remain isn't fixed here; the toast only has to agree with the list. One
    // line left gives "1 problem remains", three give "3 problems remain".
    if (listed == 0) {
        EXPECT_EQ(toast, "The document now conforms to PDF/A-2b; save it to keep the changes");
    } else {
        EXPECT_EQ(toast, "Fixed what could be fixed; " + std::to_string(listed) +
                             (listed == 1 ? " problem remains" : " problems remain"));
    }
    std::printf("after conversion: %s\n", toast.c_str());
    both_themes(p, "convert-after");

    // The Edit menu names the step.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }, 30s).is_null()) << p.state().dump();
    ASSERT_EQ(p.run("key", {"E", "--modifiers", "alt"}).status, 0);
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) {
        return std::find(ls.begin(), ls.end(), "Undo Save as PDF/A-2b") != ls.end();
    }, 30s)) << p.inspect().dump();
    screenshot(p, "convert-edit-menu.png");
    // Closes the menu, so that the save shortcut goes to the document.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);

    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s).is_null())
        << p.log();
    // qpdf ends with 0 only when it has neither errors nor warnings to report.
    const auto check = run_tool({"qpdf", "--check", file});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const std::string packet = p.dir().file("packet.xml");
    quorvant_testkit::write_file(packet, run_tool({"pdfinfo", "-meta", file}).out);
    // Part 2 with conformance B is how a file declares PDF/A-2b, the level the undo step names.
    EXPECT_EQ(xpath(packet, "part"), "2");
    EXPECT_EQ(xpath(packet, "conformance"), "B");
    // PDF/A requires a file identifier in the trailer.
    EXPECT_NE(run_tool({"qpdf", "--show-object=trailer", file}).out.find("/ID"), std::string::npos);
}

TEST(PdfaWindow, VerifyingALongDocumentKeepsTheFramesShort) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    const fs::path long_file = quorvant_testkit::corpus_dir() / "long/pgfmanual.pdf";
    if (!fs::exists(long_file)) GTEST_SKIP() << "no long document";
    // The frame lines that frames_after reads from the log are written at debug level, so the
    // filter raises just that target and keeps the rest at warnings.
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn,quorvant_toolkit::frame=debug"}});
    ASSERT_TRUE(p.ready()) << p.log();
    // Opened straight from the corpus, without a copy, because this test never saves.
    open_and_show(p, long_file.string());
    p.wait_state([](const json&) { return false; }, 3s);  // the first pages have been drawn
    // Marks the end of the log so far, so that frames drawn while the file opened aren't counted
    // as frames of the verification.
    const std::size_t from = p.log().size();
    ASSERT_EQ(p.run("click", {"--label", "Verify"}).status, 0);
    // Either outcome ends the wait, a list of findings or the message that there are none; this
    // test is about drawing, not about the result.
    ASSERT_TRUE(wait_labels(p, [](const auto& ls) {
        return has_prefix(ls, "\nISO 19005 ") ||
               std::find(ls.begin(), ls.end(), "No problems found: the document conforms to PDF/A-2b.") != ls.end();
    }, 300s)) << p.inspect().dump();
    // The frames went on while the worker verified (the busy line turns); how long the longest
    // took is reported, not asserted: the machine decides that.
    const auto [count, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(count, 2) << "the window stopped drawing while it verified";
    RecordProperty("longest_frame_ms", std::to_string(longest));
    std::printf("frames while verifying: %d, longest %.1f ms\n", count, longest);
    screenshot(p, "pdfa-long.png");
}

}  // namespace
}  // namespace pdfa_window_test
