// The Protect Using Password and Set Page Boxes dialogs in the real program, driven through the
// control channel: a password typed through standard input at each compatibility level, saved
// with Ctrl+S and read back with qpdf; a permissions password with chosen restrictions; the
// metadata left in clear; a restricted file asking for its permissions password first; an inset
// CropBox on four pages read back with pdfinfo, undone, and a TrimBox removed. Screenshots of
// both dialogs in the light and dark themes. The page marks dialog: a typed watermark, Bates
// numbers on every page read back with pdftotext, a footer on a long manual while the frames go
// on, and each kind with its preview in both themes.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "folder_answer.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>

namespace protect_boxes_window_test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quorvant_test::CliRun;
using quorvant_test::ControlledProgram;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// Compared letter for letter with what notice() returns, so a change to the program's wording has
// to be made here too.
constexpr std::string_view kApplied = "Password protection will be applied when you save";

// The widget of this role and label in the window, or null.
json widget(ControlledProgram& p, std::string_view role, std::string_view label) {
    // The match is exact on both role and label, and the first hit wins when two widgets share
    // them. The result is a copy, so it keeps describing the window as it was at the time of the
    // look.
    for (const auto& w : p.inspect()) {
        if (w.value("role", "") == role && w.value("label", "") == label) return w;
    }
    return nullptr;
}

json wait_widget(ControlledProgram& p, std::string_view role, std::string_view label,
                 std::chrono::seconds limit = 60s) {
    // Uses the steady clock, so a change of the system time can't stretch or cut the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (json w = widget(p, role, label); !w.is_null()) return w;
        // A condition that is never true turns wait_state into a plain pause of up to one second.
        // The same idiom is used throughout these tests to let the window settle.
        p.wait_state([](const json&) { return false; }, 1s);
    }
    // One last look after the deadline catches a widget that appeared during the final pause. If
    // it is still absent the caller gets null, so the result has to be tested before its fields
    // are read.
    return widget(p, role, label);
}

// Waits for the widget itself, so callers can click something that an earlier click is still
// bringing up. A failed ASSERT leaves just this function: the caller goes on to its next step, and
// the test is marked as failed.
void click(ControlledProgram& p, std::string_view role, std::string_view label) {
    const json w = wait_widget(p, role, label);
    ASSERT_FALSE(w.is_null()) << role << " " << label << "\n" << p.inspect().dump();
    // The click goes by the id found in the snapshot, not by label, so it reaches the very widget
    // that was matched by role and label.
    const CliRun r = p.run("click", {"--id", w.value("id", "")});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    p.wait_state([](const json&) { return false; }, 1s);
}

void choose(ControlledProgram& p, std::string_view combo, std::string_view entry) {
    click(p, "combo box", combo);
    // The entry is looked up as a menu item after the combo box has been clicked, and the wait
    // inside click() covers the time the list takes to open.
    click(p, "menu item", entry);
}

// Types `text` into the drag field of this label and commits it.
void set_number(ControlledProgram& p, std::string_view label, const std::string& text) {
    // The click comes first so that the typed text lands in this field, and Enter then commits it
    // before the next field is touched.
    click(p, "spin button", label);
    ASSERT_EQ(p.run("type", {text}).status, 0);
    ASSERT_EQ(p.run("key", {"Enter"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
}

void open_document(ControlledProgram& p, const std::string& file) {
    ASSERT_EQ(p.run("open", {file}).status, 0);
    // Expects exactly one open document, so a test that opens several files in turn has to close
    // each one before the next call. The active entry must be an object too, which a mere entry in
    // the list doesn't prove.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();
}

void save(ControlledProgram& p) {
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    // The wait ends at once if the first document has no unsaved change, so the edit must have
    // reached the document before save() is called. Once the flag clears, the outside tools can
    // read the file from disk.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s)
                     .is_null())
        << p.log();
}

void screenshot(ControlledProgram& p, const std::string& name) {
    const std::string dir = quorvant_test::screenshot_dir(p.dir().file("shots"), "protect_boxes");
    fs::create_directories(dir);
    const CliRun r = p.run("screenshot", {"--out", dir + "/" + name});
    // An EXPECT, not an ASSERT: a missing picture is reported but doesn't stop the steps that
    // follow.
    EXPECT_EQ(r.status, 0) << r.err;
}

void both_themes(ControlledProgram& p, const std::string& stem) {
    // Taken without setting a theme first, so it counts on the light theme being active on entry.
    // The light theme is put back at the end, which keeps that true for the next call.
    screenshot(p, stem + "-light.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "dark"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    screenshot(p, stem + "-dark.png");
    ASSERT_EQ(p.run("call", {"ui.set", json{{"key", "theme"}, {"value", "light"}}.dump()}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
}

// Opens the dialog, types the password twice through standard input, and applies.
void protect(ControlledProgram& p, const std::string& password, const std::function<void()>& choices) {
    // The command opens the dialog without going through the menus. `choices` runs once both
    // password fields are filled and before Apply, so it can work on the open dialog but must
    // leave it open.
    const CliRun c = p.run("command", {"protect.password"});
    ASSERT_EQ(c.status, 0) << c.out << c.err;
    click(p, "text field", "Type Password");
    // The password goes through standard input instead of the argument list, which keeps it out of
    // the command line.
    ASSERT_EQ(p.run("type", {"--stdin"}, password).status, 0);
    click(p, "text field", "Re-type Password");
    ASSERT_EQ(p.run("type", {"--stdin"}, password).status, 0);
    choices();
    click(p, "button", "Apply");
}

std::string notice(ControlledProgram& p) {
    // Either form of message ends the wait, and the notice wins if both are present. A timeout
    // gives an empty string, which then shows up as a plain mismatch in the caller's EXPECT_EQ.
    const json s = p.wait_state([](const json& st) { return st["notice"].is_string() || st["toast"].is_object(); }, 30s);
    if (s.is_null()) return {};
    if (s["notice"].is_string()) return s["notice"].get<std::string>();
    return s["toast"].value("text", "");
}

TEST(ProtectWindow, EachLevelIsWrittenAsQpdfReportsIt) {
    QV_REQUIRE_CORPUS();
    // Declared before the program so that it outlives it: locals are destroyed in reverse order,
    // and the program draws on this display until it ends.
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    // `entry` is the label in the Compatibility list, `r` the revision text looked for in qpdf's
    // encryption report, and `method` the name expected in its JSON form.
    struct Level {
        std::string_view entry;
        std::string r, method;
    };
    const Level levels[] = {
        {"PDF 1.7 extension level 3 and later (AES-256)", "R = 6", "AESv3"},
        {"PDF 1.6 and later (AES-128)", "R = 4", "AESv2"},
        {"PDF 1.4 and later (RC4 128-bit)", "R = 3", "RC4"},
        {"PDF 1.1 and later (RC4 40-bit)", "R = 2", "RC4"},
    };
    const std::string password = "Kestrel-42ab";  // 12 characters
    // Screenshots are taken in the first round only, since the dialog differs between rounds just
    // by the chosen level.
    bool shot = false;
    for (const Level& level : levels) {
        SCOPED_TRACE(std::string(level.entry));
        // substr(4) drops "R = " and keeps the digit: "R = 6" gives level-6.pdf. Each round thus
        // works on its own fresh, unencrypted copy.
        const std::string file = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "level-" + level.r.substr(4) + ".pdf");
        open_document(p, file);
        protect(p, password, [&] {
            // The arrow is part of the label, and the match is exact. The button is clicked before
            // choose() because the Compatibility list belongs to the advanced options.
            click(p, "button", "Advanced Options \u2304");
            choose(p, "Compatibility", level.entry);
            if (!shot) {
                both_themes(p, "protect-advanced");
                shot = true;
            }
        });
        EXPECT_EQ(notice(p), kApplied);
        save(p);
        // qpdf exits with 0 here when a password is needed to open the file, so 0 means that the
        // file is locked, not merely that the command ran.
        EXPECT_EQ(run_tool({"qpdf", "--requires-password", file}).exit_code, 0);
        const auto shown = run_tool({"qpdf", "--show-encryption", "--password=" + password, file});
        EXPECT_NE(shown.out.find(level.r), std::string::npos) << shown.out;
        // Tells the two kinds of password apart: the one typed must be the one that opens the
        // file, not the one that lifts restrictions.
        EXPECT_NE(shown.out.find("Supplied password is user password"), std::string::npos) << shown.out;
        // The RC4 revisions have no method lines in that report; its JSON form names them all.
        const auto described =
            run_tool({"qpdf", "--password=" + password, "--json", "--json-key=encrypt", file});
        EXPECT_NE(described.out.find("\"method\": \"" + level.method + "\""), std::string::npos)
            << described.out;
        ASSERT_EQ(p.run("key", {"W", "--modifiers", "cmd"}).status, 0);
        // Without this wait the next open_document() could be satisfied by the old document, which
        // would still be the single one in the list.
        ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }, 60s).is_null()) << p.log();
    }
    // Checked after the loop, so one search covers all four levels.
    EXPECT_EQ(p.log().find(password), std::string::npos) << "the password reached the log";
}

TEST(ProtectWindow, PermissionsPasswordAndMetadataInClear) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string owner = "Owner-Only-7x";
    {
        const std::string file = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "editing.pdf");
        open_document(p, file);
        protect(p, owner, [&] {
            // Switches the dialog from an opening password to a permissions password. The same two
            // password fields, already filled by protect(), now hold the owner password.
            click(p, "radio button", "Editing");
            click(p, "button", "Advanced Options \u2304");
            choose(p, "Printing allowed", "Low Resolution (150 dpi)");
            choose(p, "Changes allowed", "Inserting, deleting, and rotating pages");
            click(p, "check box", "Enable copying of text, images, and other content");
        });
        EXPECT_EQ(notice(p), kApplied);
        save(p);
        // The reverse of the check for an opening password: a file with just a permissions
        // password is encrypted but opens without one, and qpdf then exits with a code other than
        // 0.
        EXPECT_NE(run_tool({"qpdf", "--requires-password", file}).exit_code, 0) << "opens without a password";
        const std::string shown = run_tool({"qpdf", "--show-encryption", file}).out;
        // -2348 is 0xFFFFF6D4 as 32 bits. Counting from 1, bits 3, 5, 10 and 11 are set: print,
        // copy, extract for accessibility, assemble. Bits 4, 6, 9 and 12 are clear: other changes,
        // annotations, form filling, high resolution printing. The lines checked next say the same
        // in words.
        EXPECT_NE(shown.find("P = -2348"), std::string::npos) << shown;
        for (std::string_view line : {"extract for accessibility: allowed", "extract for any purpose: allowed",
                                      "print low resolution: allowed", "print high resolution: not allowed",
                                      "modify document assembly: allowed", "modify forms: not allowed",
                                      "modify annotations: not allowed", "modify other: not allowed"}) {
            EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
        }
        ASSERT_EQ(p.run("key", {"W", "--modifiers", "cmd"}).status, 0);
        ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].empty(); }, 60s).is_null());
    }
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "metadata.pdf");
    open_document(p, file);
    protect(p, owner, [&] {
        click(p, "button", "Advanced Options \u2304");
        // Fixes the level so that the "R = 4" check below has a known answer.
        choose(p, "Compatibility", "PDF 1.6 and later (AES-128)");
        click(p, "radio button", "All document contents except metadata");
    });
    save(p);
    // The encryption dictionary, found through the trailer.
    const std::string trailer = run_tool({"qpdf", "--password=" + owner, "--show-object=trailer", file}).out;
    // The match holds iterators into `trailer`, so that string has to stay alive and unchanged for
    // as long as m is read.
    std::smatch m;
    // The dictionary is expected as an indirect object of generation 0: "/Encrypt 12 0 R" would
    // capture 12, which is then passed to --show-object.
    ASSERT_TRUE(std::regex_search(trailer, m, std::regex("/Encrypt (\\d+) 0 R"))) << trailer;
    const std::string dict = run_tool({"qpdf", "--password=" + owner, "--show-object=" + m[1].str(), file}).out;
    // The entry counts as true when it is absent, so metadata left in clear has to be written out
    // explicitly.
    EXPECT_NE(dict.find("/EncryptMetadata false"), std::string::npos) << dict;
    EXPECT_NE(run_tool({"qpdf", "--show-encryption", "--password=" + owner, file}).out.find("R = 4"),
              std::string::npos);
    EXPECT_EQ(p.log().find(owner), std::string::npos) << "the password reached the log";
}

TEST(ProtectWindow, SoftHyphensFailTheEditAndARestrictedFileAsksFirst) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    {
        const std::string file = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "hyphens.pdf");
        open_document(p, file);
        // Two soft hyphens make the fields non-empty, so this reaches the rule about ignored
        // characters and not the plain check for an empty password. The empty lambda leaves the
        // other choices as they are.
        protect(p, "\u00ad\u00ad", [] {});
        EXPECT_EQ(notice(p), "Protect with password failed: passwords can't be empty or made only of characters "
                             "that passwords ignore, such as soft hyphens");
        const json s = p.state();
        // A refused password must leave the document untouched, with nothing to save.
        EXPECT_EQ(s["documents"][0]["dirty"], false) << s.dump();
        ASSERT_EQ(p.run("key", {"W", "--modifiers", "cmd"}).status, 0);
        ASSERT_FALSE(p.wait_state([](const json& st) { return st["documents"].empty(); }, 60s).is_null());
    }
    // Opened with its user password, the file keeps its restrictions: the permissions password
    // is asked for before the dialog shows.
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/print_protection.pdf", "restricted.pdf");
    // open_document() doesn't fit here: it waits for a loaded document, and this file stops at a
    // password prompt first.
    ASSERT_EQ(p.run("open", {file}).status, 0);
    click(p, "text field", "Password");
    ASSERT_EQ(p.run("type", {"--stdin"}, "password").status, 0);
    // Enter confirms (the window's own "Open" button shares the label).
    ASSERT_EQ(p.run("key", {"Enter"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"].size() == 1 && s["active"].is_object(); },
                              180s)
                     .is_null())
        << p.log();
    ASSERT_EQ(p.run("command", {"protect.password"}).status, 0);
    ASSERT_FALSE(wait_widget(p, "button", "Unlock").is_null()) << p.inspect().dump();
    // This looks once, without waiting, and so means something only after the Unlock button has
    // been seen. The next line checks the same from the program's own state.
    EXPECT_TRUE(widget(p, "text field", "Type Password").is_null()) << "the unlock comes first";
    EXPECT_TRUE(p.state()["dialog"].is_null()) << p.state().dump();
}

TEST(PageBoxesWindow, InsetCropBoxOnFourPagesThenUndoAndATrimBoxRemoved) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdfinfo", "qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "perf/abuild-manual-1-100.pdf", "manual.pdf");
    // Pages 1 to 6 take in one page on either side of the range 2 to 5, so a box that spills over
    // the range is noticed.
    const std::string before = run_tool({"pdfinfo", "-box", "-f", "1", "-l", "6", file}).out;
    open_document(p, file);
    ASSERT_EQ(p.run("command", {"page.boxes"}).status, 0);
    ASSERT_FALSE(wait_widget(p, "combo box", "Box").is_null()) << p.inspect().dump();
    // The unit is set before any margin is typed, so that 36 means 36 points, the unit in which
    // pdfinfo reports boxes.
    choose(p, "Units", "pt");
    // No box is chosen first: the test relies on the dialog starting with the CropBox, which is
    // the one read back below.
    for (const char* field : {"Top", "Bottom", "Left", "Right"}) set_number(p, field, "36");
    // The range: the first number, then the second, each committed with Enter.
    set_number(p, "From", "2");
    set_number(p, "to", "5");
    both_themes(p, "page-boxes");
    click(p, "button", "OK");
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null() && s["documents"][0]["dirty"] == true; },
                              60s)
                     .is_null())
        << p.state().dump();
    save(p);
    const std::string after = run_tool({"pdfinfo", "-box", "-f", "1", "-l", "6", file}).out;
    // The numbers after "Page    N <box>:" in a pdfinfo -box report.
    auto box_of = [](const std::string& report, int page, std::string_view box) {
        std::istringstream in(report);
        std::string line;
        // Rebuilds pdfinfo's padded page column: page 3 gives "Page    3 CropBox:", and page 10
        // takes one space less. Numbers of three digits would need another case, but the pages
        // asked for here are 1 to 6.
        const std::string key = "Page" + std::string(page < 10 ? "    " : "   ") + std::to_string(page) + " " +
                                std::string(box) + ":";
        while (std::getline(in, line))
            if (line.rfind(key, 0) == 0) return line.substr(key.size());
        // An empty string stands for a page or box that the report doesn't list.
        return std::string();
    };
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        std::istringstream media(box_of(after, page, "MediaBox")), crop(box_of(after, page, "CropBox"));
        double m[4] = {}, c[4] = {};
        for (double& v : m) media >> v;
        for (double& v : c) crop >> v;
        // The four numbers are left, bottom, right and top, so the inset is added to the first two
        // and taken from the last two. A MediaBox of 0 0 612 792 would need a CropBox of 36 36 576
        // 756 on pages 2 to 5, and an equal one on pages 1 and 6.
        const double inset = page >= 2 && page <= 5 ? 36 : 0;
        EXPECT_NEAR(c[0], m[0] + inset, 0.01) << after;
        EXPECT_NEAR(c[1], m[1] + inset, 0.01);
        EXPECT_NEAR(c[2], m[2] - inset, 0.01);
        EXPECT_NEAR(c[3], m[3] - inset, 0.01);
    }
    // The Edit menu names the step; Ctrl+Z takes it back.
    click(p, "menu item", "Edit");
    EXPECT_FALSE(wait_widget(p, "menu item", "Undo Crop pages", 20s).is_null()) << p.inspect().dump();
    // Closes the menu opened for the look at its entry, so that Ctrl+Z goes to the document.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    p.wait_state([](const json&) { return false; }, 1s);
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    save(p);
    // Compares the report text as it stands, so undo has to bring back the same box as before the
    // edit, not just a similar one.
    EXPECT_EQ(box_of(run_tool({"pdfinfo", "-box", "-f", "1", "-l", "6", file}).out, 3, "CropBox"),
              box_of(before, 3, "CropBox"));

    // The file gives every page a TrimBox: zero margins remove those of the pages still chosen
    // (2 to 5), after a TrimBox of their own was set there.
    auto trim_boxes = [&] {
        const std::string objects = run_tool({"qpdf", "--json", "--json-key=qpdf", file}).out;
        std::size_t n = 0;
        // Counts each occurrence of the name in the JSON text. Only differences between two counts
        // matter below, so it needn't be an exact number of pages.
        for (std::size_t at = objects.find("/TrimBox"); at != std::string::npos; at = objects.find("/TrimBox", at + 1)) ++n;
        return n;
    };
    const std::size_t trims = trim_boxes();
    ASSERT_GE(trims, 100u);
    ASSERT_EQ(p.run("command", {"page.boxes"}).status, 0);
    choose(p, "Box", "TrimBox");
    for (const char* field : {"Top", "Bottom", "Left", "Right"}) set_number(p, field, "10");
    click(p, "button", "OK");
    save(p);
    // The count stays the same because the new box replaces the one that each chosen page already
    // had.
    EXPECT_EQ(trim_boxes(), trims);
    ASSERT_EQ(p.run("command", {"page.boxes"}).status, 0);
    ASSERT_FALSE(wait_widget(p, "combo box", "Box").is_null());
    EXPECT_EQ(widget(p, "combo box", "Box").value("value", ""), "TrimBox") << "the draft keeps the box";
    click(p, "button", "Set to zero");
    click(p, "button", "OK");
    save(p);
    // Pages 2 to 5 are four pages, and each loses one entry. A larger drop would mean that pages
    // outside the range were touched.
    EXPECT_EQ(trim_boxes(), trims - 4);
    const std::string boxes = run_tool({"pdfinfo", "-box", "-f", "1", "-l", "6", file}).out;
    // A page without a TrimBox reports its CropBox in its place.
    for (int page = 2; page <= 5; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(box_of(boxes, page, "TrimBox"), box_of(boxes, page, "CropBox"));
    }
}

// Frames until the dialog is gone and the document holds the change (the edit runs on the
// document's worker).
void applied(ControlledProgram& p, std::chrono::seconds limit = 120s) {
    // Both conditions are needed: the dialog can close before the worker has finished, and the
    // dirty flag shows that the edit has arrived. The flag tells this only for a document that was
    // unchanged before.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null() && s["documents"][0]["dirty"] == true; },
                              limit)
                     .is_null())
        << p.state().dump();
}

TEST(MarksWindow, TypedWatermarkAndBatesNumbersOnEveryPage) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftotext", "qpdf");
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "qpdf/good17.pdf", "bates.pdf");
    open_document(p, file);
    ASSERT_EQ(p.run("command", {"edit.watermark"}).status, 0);
    click(p, "text field", "Text");
    ASSERT_EQ(p.run("type", {"DRAFT"}).status, 0);
    p.wait_state([](const json&) { return false; }, 2s);
    both_themes(p, "marks-watermark");
    click(p, "button", "OK");
    applied(p);
    ASSERT_EQ(p.run("command", {"edit.bates"}).status, 0);
    ASSERT_FALSE(wait_widget(p, "text field", "Right Footer Text").is_null()) << p.inspect().dump();
    // The field is expected to come filled in, and the test accepts it as it stands. The numbers
    // read back below, 000001 onwards, are what this text has to produce.
    EXPECT_EQ(wait_widget(p, "text field", "Right Footer Text").value("value", ""), "<<Bates Number#6#1##>>");
    both_themes(p, "marks-bates");
    click(p, "button", "OK");
    p.wait_state([](const json& s) { return s["dialog"].is_null(); }, 60s);
    save(p);
    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const std::string text = run_tool({"pdftotext", file, "-"}).out;
    // The document is expected to have 30 pages, one number each: n = 7 is searched for as
    // "000007". The check for 000031 after the loop shows that the numbering stops there.
    for (int n = 1; n <= 30; ++n) {
        char bates[16];
        std::snprintf(bates, sizeof bates, "%06d", n);
        EXPECT_NE(text.find(bates), std::string::npos) << bates;
    }
    EXPECT_EQ(text.find("000031"), std::string::npos);
    // The turned watermark comes out a letter or two a line.
    std::string first = run_tool({"pdftotext", "-f", "1", "-l", "1", file, "-"}).out;
    // With all white space removed, letters spread over several lines join up to "DRAFT" again.
    // The cast matters because isspace is undefined for negative char values, which bytes of
    // non-ASCII text can be.
    std::erase_if(first, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
    EXPECT_NE(first.find("DRAFT"), std::string::npos) << first;
}

TEST(MarksWindow, FooterOnALongManualKeepsTheFramesGoing) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("pdftotext");
    // Turns on debug lines for the frame log target, since the frames are counted from the
    // program's log further down.
    ControlledProgram p(x.display(), {}, 120s, {{"QUORVANT_LOG", "warn,quorvant_toolkit::frame=debug"}});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "long/pgfmanual.pdf", "manual.pdf");
    open_document(p, file);
    ASSERT_EQ(p.run("command", {"edit.header_footer"}).status, 0);
    click(p, "text field", "Center Footer Text");
    ASSERT_EQ(p.run("type", {"Page "}).status, 0);
    // The style is picked before the button inserts the token, so the footer reads "Page "
    // followed by the number and the total.
    choose(p, "Page number token", "1 of n");
    click(p, "button", "Insert Page Number");
    click(p, "check box", "Shrink the page content to make room for the header and footer");
    p.wait_state([](const json&) { return false; }, 3s);  // the preview's thumbnail
    both_themes(p, "marks-header-footer");
    // Marks the end of the log just before OK, so frames drawn for the dialog and its screenshots
    // aren't counted.
    const std::size_t from = p.log().size();
    click(p, "button", "OK");
    applied(p, 600s);
    // The frames went on while the worker placed the footers; the longest is reported, not
    // asserted: the machine decides that.
    const auto [count, longest] = quorvant_test::frames_after(p.log(), from);
    EXPECT_GT(count, 2) << "the window stopped drawing while the marks were placed";
    RecordProperty("longest_frame_ms", std::to_string(longest));
    std::printf("frames while placing: %d, longest %.1f ms\n", count, longest);
    save(p);
    const std::string page = run_tool({"pdftotext", "-f", "100", "-l", "100", file, "-"}).out;
    // Page 100 shows that the number follows the page. The total after "of" is left out, so the
    // check doesn't depend on the length of the manual.
    EXPECT_NE(page.find("Page 100 of"), std::string::npos) << page;
}

TEST(MarksWindow, BackgroundKindWithItsPreview) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    open_document(p, quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "background.pdf"));
    ASSERT_EQ(p.run("command", {"edit.background"}).status, 0);
    ASSERT_FALSE(wait_widget(p, "image", "Page preview").is_null()) << p.inspect().dump();
    p.wait_state([](const json&) { return false; }, 3s);
    both_themes(p, "marks-background");
    click(p, "button", "OK");
    // The test ends with the change in the document: the file is neither saved nor read back.
    applied(p);
}

// A picture watermark chosen through the real file dialog path (a stand-in zenity answers).
TEST(MarksWindow, PictureWatermarkThroughTheFileDialog) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("convert", "pdfimages", "qpdf");
    quorvant_testkit::TempDir dir;
    const std::string png = dir.file("stamp.png");
    ASSERT_EQ(run_tool({"convert", "-size", "120x60", "xc:#2060c0", png}).exit_code, 0);
    const quorvant_test::FolderAnswer answer(dir, png);
    ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/tracemonkey.pdf", "picture.pdf");
    // Runs pdfimages afresh on each call, so the same lambda gives the list for page 1 before the
    // edit and after the save.
    const auto images = [&] { return run_tool({"pdfimages", "-list", "-f", "1", "-l", "1", file}).out; };
    const std::string before = images();
    open_document(p, file);
    ASSERT_EQ(p.run("command", {"edit.watermark"}).status, 0);
    click(p, "radio button", "File");
    click(p, "button", "Browse\u2026");
    // The file name showing as a label proves that the answer came back to the dialog. OK pressed
    // earlier could come before the picture was chosen.
    ASSERT_FALSE(wait_widget(p, "label", "stamp.png").is_null()) << p.inspect().dump() << p.log();
    screenshot(p, "marks-picture-light.png");
    click(p, "button", "OK");
    applied(p);
    save(p);
    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const std::string after = images();
    // Compares the length of the two listings: pdfimages prints a row for each image, so the added
    // picture makes the text longer.
    EXPECT_GT(after.size(), before.size()) << after;
}

}  // namespace
}  // namespace protect_boxes_window_test
