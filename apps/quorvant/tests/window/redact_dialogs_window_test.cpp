// The redaction dialogs in the real program's window under Xvfb, with the real engine and
// libraries: a phrase found and marked from "Find text and redact", whole pages marked from
// "Mark Page Range", both applied from "Apply redactions" and saved with Ctrl+S, the saved file
// read back by pdftotext; and the hidden-information rows with the scan's counts, removed, then
// the document sanitized. Widgets are found through the accessibility tree and driven with
// xdotool.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_redact/sanitize.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace redact_dialogs_window_test {

namespace {

using quorvant_test::Driver;
using namespace std::chrono_literals;
namespace qt = quorvant_toolkit;

// Truncates toward zero, so 412.7 becomes "412". The result is within a pixel of the centre it was
// given, which still lies inside a widget of ordinary size.
std::string num(float v) { return std::to_string(static_cast<int>(v)); }

// Clicks the centre of the first node of `role` labelled `label`, once it shows.
void click(Driver& d, qt::Role role, const std::string& label) {
    // The label must match in full, so "Apply" does not pick a node whose text merely contains
    // that word. The role matters as well, since two widgets of one dialog can share a label.
    const auto node = d.wait_label(role, [&](const std::string& l) { return l == label; }, 60s);
    // ASSERT leaves just this helper. The test is marked as failed, but the caller goes on to its
    // next step, so a missing widget can be followed by further failures that stem from it.
    ASSERT_TRUE(node) << "no \"" << label << "\"; seen: " << d.labels_seen();
    const qt::Vec2 c = node->bounds.center();
    d.xdotool({"mousemove", "--window", d.window(), num(c.x), num(c.y)});
    d.settle(2);
    // The click carries no position and lands wherever the pointer is, so the move above has to
    // come first.
    d.xdotool({"click", "1"});
    d.settle(3);
}

// Runs a command as its menu entry does.
void command(Driver& d, const char* id) {
    // The lambda holds the pointer, not a copy of the text, so `id` has to live until on_main
    // returns. The callers here pass string literals.
    ASSERT_TRUE(d.on_main([id](quorvant_ui::app::QuorvantApp& app) { app.execute(id); }));
    d.settle(3);
}

// Returns the outcome instead of asserting, so the caller reports it with EXPECT and still reaches
// its later steps, such as the save.
bool toast_seen(Driver& d, const std::string& text) {
    return d.wait_label_ever([&](const std::string& l) { return l == text; }, 120s);
}

// Gives 0 both for a document without marks and when no document is open. A wait for 0 therefore
// means "applied" only after a wait has seen the marks there, as the tests below do.
std::uint64_t marks_of(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    return doc ? quorvant_engine::queries::redaction_marks(*doc) : 0;
}

std::string pdftotext(const std::string& file, int first = 0, int last = 0) {
    std::vector<std::string> args{"pdftotext"};
    // `last` counts only together with `first`: with the defaults the whole file is read, while
    // (file, 2, 3) gives "-f 2 -l 3". Page numbers start at 1.
    if (first > 0) args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    args.insert(args.end(), {file, "-"});
    const auto r = quorvant_testkit::run_tool(args);
    // ASSERT cannot be used in a function that returns a value, so after a failed run the caller
    // still gets whatever was printed.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which the bytes of UTF-8 letters can be where char is signed.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A copy of a corpus file in the test's folder, which the program may save over.
std::string copy_of(const quorvant_testkit::TempDir& dir, const std::string& name) {
    // Only the file name is kept: "pdfjs/tracemonkey.pdf" lands directly in the folder as
    // "tracemonkey.pdf", with no subfolder to create.
    const std::string to = dir.file(std::filesystem::path(name).filename().string());
    std::filesystem::copy_file(quorvant_testkit::corpus_dir() / name, to,
                               std::filesystem::copy_options::overwrite_existing);
    // The corpus is read-only; its copy is the user's own file.
    std::filesystem::permissions(to, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    return to;
}

// Saves with Ctrl+S and waits until the file on disk changed.
void save(Driver& d, const std::string& file) {
    // Read before the key is sent. Read afterwards, a quick save could already have set the new
    // time, and the wait would run to its limit.
    const auto before = std::filesystem::last_write_time(file);
    d.xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(Driver::wait([&] { return std::filesystem::last_write_time(file) != before; }, 120s))
        << "the file was not saved; seen: " << d.labels_seen();
    d.settle(6);
}

}  // namespace

// Compares the file's words before and after the save as counts, not as a sequence, so text that
// pdftotext reads in another order does not fail the test.
TEST(RedactDialogsWindow, APhraseFoundInTheDialogIsMarkedAppliedAndGoneFromTheSavedFile) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const std::string file = copy_of(home.dir, "pdfjs/tracemonkey.pdf");
    // Taken before the program starts, because the save writes over this same file.
    const auto words_before = quorvant_test::words_of(pdftotext(file));
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "redact_dialogs");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        // Set before the dialog opens, so neither letter case nor word boundaries limit the
        // matches, whatever the defaults are.
        ASSERT_TRUE(d.on_main([](auto& app) {
            app.redact_find.whole_words = false;
            app.redact_find.case_sensitive = false;
        }));
        command(d, "redact.search");
        // The click puts the keyboard focus in the field; the typed text and Return that follow go
        // to whatever has the focus.
        click(d, qt::Role::TextField, "Text to find");
        d.xdotool({"type", "--delay", "30", "Haghighat"});
        d.settle(3);
        d.xdotool({"key", "Return"});
        // The author line, the e-mail address on page 1 and the bibliography entry.
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) { return l == "3 match(es) marked for redaction."; },
                                 120s))
            << "seen: " << d.labels_seen();
        (void)d.screenshot(shots + "/search.png");
        ASSERT_TRUE(d.wait_main([](auto& app) { return marks_of(app) == 3 && app.dialog.has_value(); }, 30s))
            << "the dialog stays open with three marks";
        // Cancel closes the search dialog but takes back no marks: the apply dialog opened next
        // must still speak of 3.
        click(d, qt::Role::Button, "Cancel");

        command(d, "redact.apply");
        ASSERT_TRUE(d.wait_label(qt::Role::Label,
                                 [](const std::string& l) {
                                     return l.starts_with("You are about to apply 3 redaction marks. ");
                                 },
                                 60s))
            << "seen: " << d.labels_seen();
        (void)d.screenshot(shots + "/apply.png");
        click(d, qt::Role::Button, "Apply");
        EXPECT_TRUE(toast_seen(d, "Applied 3 redaction marks. Save to remove the content from the file."))
            << "seen: " << d.labels_seen();
        // The save has to wait for this. Saved earlier, the file could still hold the marked text.
        ASSERT_TRUE(d.wait_main([](auto& app) { return marks_of(app) == 0; }, 60s));
        save(d, file);
    });
    // An ASSERT inside the lambda ends the lambda alone, so the checks from here on run even when
    // a step in the window failed.
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    // Nothing of the name is left in the saved file's text, and every other word is as it was.
    const std::string after = pdftotext(file);
    // A substring search on lower-cased text, so the name is also caught in capitals or inside a
    // longer word.
    EXPECT_EQ(lower(after).find("haghighat"), std::string::npos);
    // The authors' note marks ("∗") are read apart from their names once the line changed:
    // words are compared without them.
    auto bare = [](std::string w) {
        // The mark takes three bytes in UTF-8, hence the 3. The search repeats because a word can
        // carry several: "a∗∗" becomes "a".
        for (auto at = w.find("\u2217"); at != std::string::npos; at = w.find("\u2217")) w.erase(at, 3);
        return w;
    };
    std::map<std::string, int> left;
    for (const auto& w : quorvant_test::words_of(after)) ++left[bare(w)];
    std::vector<std::string> lost;
    for (const auto& w : words_before) {
        // Skips the redacted name, which is meant to go, and words made of note marks alone, which
        // are empty once stripped.
        if (w == "haghighat" || bare(w).empty()) continue;
        // Each earlier word uses up one later occurrence. A word found twice before and once after
        // sees 1, then 0, and the second is listed as lost. A word missing altogether starts at 0.
        // Words that are new in the saved file are not reported.
        if (left[bare(w)]-- <= 0) lost.push_back(w);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " words lost, first: " << (lost.empty() ? "" : lost[0])
                              << "\n" << after.substr(0, 600);
    // The loop above never lowers this entry, so it is still the plain count from the saved file.
    EXPECT_EQ(left["haghighat"], 0);
}

TEST(RedactDialogsWindow, PagesMarkedFromTheRangeAreEmptyOnceAppliedAndSaved) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "pdftotext");
    quorvant_test::WindowHome home;
    const std::string file = copy_of(home.dir, "pdfjs/tracemonkey.pdf");
    // Kept to show later that a page outside the range comes through unchanged.
    const std::string first_page = pdftotext(file, 1, 1);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "redact_dialogs");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        command(d, "redact.pages");
        click(d, qt::Role::RadioButton, "Pages from");
        // The two fields, typed into as a user would: a click, the number, Enter.
        for (const auto& [field, value] : {std::pair{"Pages from", "2"}, std::pair{"to", "3"}}) {
            // The radio button and the first number field are both labelled "Pages from"; the role
            // tells them apart.
            click(d, qt::Role::SpinButton, field);
            d.xdotool({"type", value});
            d.xdotool({"key", "Return"});
            d.settle(3);
        }
        ASSERT_TRUE(d.wait_main(
            [](auto& app) { return app.redact_pages_choice.from == 2 && app.redact_pages_choice.to == 3; }, 30s))
            << "the range was not taken";
        (void)d.screenshot(shots + "/pages.png");
        click(d, qt::Role::Button, "OK");
        // One mark for each whole page: 2 to 3 gives two.
        ASSERT_TRUE(d.wait_main([](auto& app) { return marks_of(app) == 2; }, 60s));
        command(d, "redact.apply");
        click(d, qt::Role::Button, "Apply");
        EXPECT_TRUE(toast_seen(d, "Applied 2 redaction marks. Save to remove the content from the file."))
            << "seen: " << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return marks_of(app) == 0; }, 60s));
        save(d, file);
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    const std::string two_three = pdftotext(file, 2, 3);
    // The lambda takes unsigned char so that std::isspace never gets a negative value. Blank pages
    // may still yield line ends and form feeds, hence no comparison with an empty string.
    EXPECT_TRUE(std::all_of(two_three.begin(), two_three.end(),
                            [](unsigned char c) { return std::isspace(c) || c == '\f'; }))
        << two_three.substr(0, 200);
    EXPECT_EQ(pdftotext(file, 1, 1), first_page);
}

TEST(RedactDialogsWindow, HiddenInformationRowsShowTheScanAndRemovingThenSanitizingSaySo) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = copy_of(home.dir, "pdfjs/personwithdog.pdf");
    // The counts the redaction library's scan gives the file, read apart from the window.
    std::vector<std::pair<quorvant_redact::Hidden, std::uint64_t>> counts;
    {
        auto bytes = quorvant_testkit::read_file(file);
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto doc = quorvant_cos::document::Document::open_as(buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
        ASSERT_TRUE(doc);
        // The scan's order is kept, since the check boxes are compared with it by index.
        for (const auto& [h, n] : quorvant_redact::sanitize::scan(*doc)) counts.emplace_back(h, n);
    }
    ASSERT_EQ(counts.size(), 9u);
    std::uint64_t found = 0;
    for (const auto& [h, n] : counts) found += n;
    // With nothing found there would be nothing to remove, and the later steps would have no
    // result to check.
    ASSERT_GT(found, 0u);

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "redact_dialogs");
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        command(d, "protect.remove_hidden");
        ASSERT_TRUE(d.wait_label(qt::Role::CheckBox, [](const std::string& l) { return l == "Metadata"; }, 120s))
            << "seen: " << d.labels_seen();
        d.settle(4);
        (void)d.screenshot(shots + "/hidden.png");
        // Nine rows in the scan's order, each with its count or "None found", enabled only
        // with something found.
        std::vector<qt::AccessNode> boxes;
        std::vector<std::string> labels;
        for (const auto& n : d.tree()) {
            if (n.role == qt::Role::CheckBox) boxes.push_back(n);
            if (n.role == qt::Role::Label) labels.push_back(n.label);
        }
        // Has to be an ASSERT: the loop below reads boxes[0] to boxes[8].
        ASSERT_EQ(boxes.size(), 9u) << d.labels_seen();
        std::size_t none = 0;
        for (std::size_t i = 0; i < 9; ++i) {
            SCOPED_TRACE(boxes[i].label);
            EXPECT_EQ(boxes[i].label, quorvant_redact::sanitize::label(counts[i].first));
            EXPECT_EQ(boxes[i].disabled, counts[i].second == 0);
            if (counts[i].second == 0) {
                ++none;
            } else {
                EXPECT_NE(std::find(labels.begin(), labels.end(), std::to_string(counts[i].second)), labels.end());
            }
        }
        // Matches the number of empty rows exactly: with counts in three of the nine rows, "None
        // found" must show six times.
        EXPECT_EQ(static_cast<std::size_t>(std::count(labels.begin(), labels.end(), "None found")), none);
        // No box is ticked first, yet the message must give the total of all rows, so the dialog
        // is expected to open with the rows that found something already selected.
        click(d, qt::Role::Button, "Remove");
        const std::string removed = found == 1 ? "Removed 1 hidden item. Save to remove them from the file."
                                               : "Removed " + std::to_string(found) +
                                                     " hidden items. Save to remove them from the file.";
        EXPECT_TRUE(toast_seen(d, removed)) << "seen: " << d.labels_seen();

        command(d, "redact.sanitize");
        ASSERT_TRUE(d.wait_label(qt::Role::Button, [](const std::string& l) { return l == "Sanitize"; }, 60s));
        (void)d.screenshot(shots + "/sanitize.png");
        click(d, qt::Role::Button, "Sanitize");
        EXPECT_TRUE(toast_seen(d, "Document sanitized. Save to finish: saving rewrites the whole file."))
            << "seen: " << d.labels_seen();
        // The removal and the sanitizing are one undo step each, which makes two, with the newest
        // at the back. The editor is tested first because the document may not have one.
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                const auto* doc = app.tab_document(*app.active);
                return doc->editor && doc->editor->undo.size() == 2 &&
                       doc->editor->undo.back().label.text == "Sanitize document";
            },
            60s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

}  // namespace redact_dialogs_window_test
