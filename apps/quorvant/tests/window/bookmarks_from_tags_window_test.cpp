// New bookmarks from structure in the real program under Xvfb: the headings of a tagged file
// become an "Untitled" tree on the document's worker, the Bookmarks pane shows it, and the saved
// file holds it as qpdf reads it.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "control_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace bookmarks_from_tags_window_test {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::ControlledProgram;
using namespace std::chrono_literals;

// Titles in document order below `node`, each with its 1-based page.
void titles_below(const json& node, std::vector<std::pair<std::string, int>>& out) {
    // A parent is added before its own kids, so nested titles come out in reading order; an empty
    // "kids" array ends the recursion.
    for (const json& kid : node["kids"]) {
        // An absent page reads as 0, which can't equal a 1-based page, so a bookmark without a
        // destination fails the comparison.
        out.emplace_back(kid.value("title", ""), kid.value("destpageposfrom1", 0));
        titles_below(kid, out);
    }
}

TEST(BookmarksFromTagsWindow, HeadingsBecomeBookmarksAndAreSaved) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_testkit::TempDir dir;
    const std::string file = dir.file("tagged.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/issue12706.pdf", file);
    // The copy takes over the corpus file's permissions, and the save below writes to this same
    // path, so a read-only original must not leave it read-only.
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
    ControlledProgram p(x.display(), {file});
    ASSERT_TRUE(p.ready()) << p.log();
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["active"].is_object(); }, 120s).is_null());

    ASSERT_EQ(p.run("command", {"bookmark.from_structure"}).status, 0) << p.log();
    // The tree is built on a worker, so all three must hold together: "progress" alone could also
    // be null before the work starts.
    const json after = p.wait_state([](const json& s) {
        return s["right_panel"] == "Bookmarks" && s["documents"][0].value("dirty", false) && s["progress"].is_null();
    });
    ASSERT_FALSE(after.is_null()) << p.log();
    for (const char* title : {"Creating a Radio Check Box AcroForm Sample", "Radio CheckBoxes:", "Ordinary Radio Buttons:"}) {
        SCOPED_TRACE(title);
        EXPECT_FALSE(p.inspect({"--query", title, "--role", "tree item"}).empty());
    }
    EXPECT_EQ(p.screenshot(dir.file("pane.png")).status, 0);

    ASSERT_EQ(p.run("command", {"file.save"}).status, 0);
    // The default is true here and false in the wait above: in both, a missing "dirty" keeps the
    // wait going instead of ending it early.
    ASSERT_FALSE(p.wait_state([](const json& s) { return !s["documents"][0].value("dirty", true); }).is_null())
        << p.log();
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=outlines", file});
    const json outlines = json::parse(r.out, nullptr, false)["outlines"];
    ASSERT_TRUE(outlines.is_array() && !outlines.empty()) << r.out;
    EXPECT_EQ(outlines[0]["title"], "Untitled");
    // The walk starts below "Untitled", so that root is checked by itself and is not in this list.
    // The list is flat: it fixes titles, order and pages, but not how deep each heading sits.
    std::vector<std::pair<std::string, int>> below;
    titles_below(outlines[0], below);
    EXPECT_EQ(below, (std::vector<std::pair<std::string, int>>{
                         {"Creating a Radio Check Box AcroForm Sample", 1}, {"Radio CheckBoxes:", 1},
                         {"Ordinary Radio Buttons:", 1}}));
}

}  // namespace

}  // namespace bookmarks_from_tags_window_test
