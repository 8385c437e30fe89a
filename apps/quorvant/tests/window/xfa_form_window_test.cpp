// XFA forms in the real program's window under Xvfb: a value typed into a static XFA form's
// field and saved reaches the form's XFA data, which stays byte for byte as it was elsewhere,
// so that other viewers show it too; flattening a form laid out at open says what the XFA took
// with it, and undoing brings the XFA back.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/testing/fixture.hpp"
#include "quorvant_testkit/fixture.hpp"

#include "app_driver.hpp"
#include "control_driver.hpp"
#include "stand_in_zenity.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace xfa_form_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_test::Driver;
using App = quorvant_ui::app::QuorvantApp;
using namespace std::chrono_literals;

// Gives null while no tab is active, as during start, so the wait predicates test the result
// before they use it. The callers here ask within on_main or wait_main callbacks and keep no
// pointer from one callback to the next.
const quorvant_engine::document::Document* active_doc(App& app) {
    return app.active ? app.tab_document(*app.active) : nullptr;
}

std::string value_of(App& app, const std::string& name) {
    const auto* doc = active_doc(app);
    if (!doc || !doc->fields) return "<none>";
    for (const auto& f : *doc->fields)
        if (f.name == name) return f.value.empty() ? std::string() : f.value.front();
    return "<none>";
}

// The decoded datasets packet of the file.
std::string datasets_of(const std::string& file) {
    // Reads the file from disk and not from the running program, so it shows what a save has
    // written. Tests call it before the run and after a save and compare the two texts byte for
    // byte.
    const auto text = quorvant_testkit::read_file(file);
    auto doc = quorvant_cos::document::Document::open_as(
                   std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), {},
                   quorvant_cos::document::Document::kMaxDecodeLimit)
                   .value();
    // A file without a datasets stream gives an empty string, as does a packet whose text cannot
    // be had. The notes gathered on the way are dropped.
    const auto ref = quorvant_xfa::data::write::datasets_stream_ref(doc);
    if (!ref) return {};
    std::vector<std::string> notes;
    auto packet = quorvant_xfa::data::write::packet_text(doc, *doc.get(ref->num), notes);
    return packet ? packet->first : std::string();
}

// Window positions go to xdotool as whole pixels, rounded to the nearest: 12.6 becomes "13".
std::string str(float v) { return std::to_string(static_cast<int>(std::lround(v))); }

// The key goes to the program's own window by its id, in xdotool's notation such as "ctrl+s".
void key(Driver& d, const std::string& k) { d.xdotool({"key", "--window", d.window(), k}); }

// This also holds for a document that was never changed. A wait for it therefore means a finished
// save only when the test has seen an edit arrive first.
bool saved(App& app) {
    const auto* doc = active_doc(app);
    return doc && !doc->modified;
}

// The saved text values by qpdf: full name to qpdf's "value" ("u:…"), "" for a field without one.
std::map<std::string, std::string> saved_texts(const std::string& file) {
    // The file is read by qpdf, a reader independent of the program, so the map shows what another
    // tool finds in the saved form. Names are full field names, such as
    // "formulier1[0].#subform[0].Tekstveld1[0]".
    std::map<std::string, std::string> out;
    const auto j = nlohmann::json::parse(
        quorvant_testkit::run_tool({"qpdf", "--json=2", "--json-key=acroform", file}).out, nullptr, false);
    // The parse is told not to throw. Output that is no JSON becomes a discarded value, which is
    // not an object, and the map comes back empty.
    if (!j.is_object()) return out;
    for (const auto& f : j["acroform"]["fields"])
        out[f.value("fullname", "")] = f["value"].is_string() ? f["value"].get<std::string>() : "";
    return out;
}


// A copy of the corpus file `rel` the program may write, as `name` in the test's home.
std::string writable_copy(const quorvant_test::WindowHome& home, const std::string& rel,
                          const std::string& name) {
    // The copy lies in the test's own home, so saving in place never touches the corpus. The name
    // must be new there, as copy_file refuses to write over an existing file.
    const std::string file = home.dir.file(name);
    fs::copy_file(quorvant_testkit::corpus_dir() / rel, file);
    // A copy can take over the read-only mode of its source. The call replaces the mode with read
    // and write for the owner, without which the save could not write the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
}

// Clicks the middle of the first widget of the field `name` on page 1, by its /Rect.
void click_field(Driver& d, const std::string& name) {
    // The rect starts as zeros and keeps them when no field with a widget has the name, which the
    // width check below turns into a failure. A failed assertion here leaves this function alone;
    // the caller goes on to its next step.
    std::array<double, 4> rect{};
    d.on_main([&](App& app) {
        for (const auto& f : *active_doc(app)->fields)
            if (f.name == name && !f.widgets.empty()) rect = f.widgets.front().rect;
    });
    ASSERT_GT(rect[2], rect[0]) << name;
    std::optional<qt::Vec2> p;
    d.on_main([&](App& app) {
        const double page_h = active_doc(app)->info.pages[0].size.second;
        // A PDF rect counts y from the bottom of the page, while the position handed over counts
        // from the top. On a page 792 high, a rect from y 100 to 120 has its middle at 110, which
        // becomes 682.
        p = quorvant_test::page_to_window(app, 0, static_cast<float>((rect[0] + rect[2]) / 2),
                                          static_cast<float>(page_h - (rect[1] + rect[3]) / 2));
    });
    ASSERT_TRUE(p) << name;
    // One xdotool call moves the pointer and presses the first button, so nothing the test does
    // can come between the two.
    d.xdotool({"mousemove", "--window", d.window(), str(p->x), str(p->y), "click", "1"});
}

}  // namespace

// The value is followed through four places: the field in the running program, the same field
// after the save, the field as qpdf reads it from the file, and the datasets packet. The last
// check also guards the rest of the packet, since it compares the whole text.
TEST(XfaFormWindow, ATypedValueReachesTheXfaDataOfTheSavedFile) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = writable_copy(home, "pdfjs/annotation-text-widget.pdf", "text-widget.pdf");
    // Taken before the program starts, because the save goes into this same file and the old
    // packet would then be gone.
    const std::string before = datasets_of(file);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-form");
    // Tekstveld5, the empty field, is read-only; the first one takes typing.
    const std::string name = "formulier1[0].#subform[0].Tekstveld1[0]";
    const std::string old = "Lorem ipsum dolor sit amet, consectetur adipiscing elit.";
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << d.labels_seen();
        click_field(d, name);
        // The keys go to whatever holds the focus, so the test waits until the clicked field has
        // it. Typing straight after the click could reach the page instead.
        ASSERT_TRUE(d.wait_main([&](App& app) {
            return app.active && app.docs[*app.active].forms.focus &&
                   app.docs[*app.active].forms.focus->field_name == name;
        }, 30s));
        // Selects the text already in the field so that typing replaces it; without this the new
        // word would be joined to the old sentence.
        key(d, "ctrl+a");
        d.xdotool({"type", "--window", d.window(), "--delay", "20", "Kestrel"});
        // Leaving the field hands its text over to the document. The wait after it looks in the
        // document's field list, not at the text on the screen.
        key(d, "Tab");
        ASSERT_TRUE(d.wait_main([&](App& app) { return value_of(app, name) == "Kestrel"; }, 60s));
        d.settle(6);
        d.screenshot(shots + "/typed.png");
        key(d, "Escape");
        d.settle(2);
        key(d, "ctrl+s");
        // The typed value was seen in the document just before, so an unmodified document now
        // means that the save is done.
        ASSERT_TRUE(d.wait_main(saved, 60s));
        // After the save the document is the file: the field still reads Kestrel.
        d.on_main([&](App& app) { EXPECT_EQ(value_of(app, name), "Kestrel"); });
    });
    // An ASSERT inside the callback leaves the callback and not the test, so the lines from here
    // on are reached in that case too. These two checks tell a program that did not start from a
    // run that ended with an error.
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;

    EXPECT_EQ(saved_texts(file)[name], "u:Kestrel");
    // The data node holds the value; every other byte of the packet is as it was.
    std::string want = before;
    // The ">" before and the closing tag after tie the match to the text of Tekstveld1, so the
    // same sentence elsewhere is passed over. The position found is that of the ">", hence the
    // replacement one further on: ">Lorem…</Tekstveld1" becomes ">Kestrel</Tekstveld1".
    const auto at = want.find(">" + old + "</Tekstveld1");
    ASSERT_NE(at, std::string::npos);
    want.replace(at + 1, old.size(), "Kestrel");
    EXPECT_EQ(datasets_of(file), want);
}

// Follows a click the way the typed value is followed above, but with a box whose data is a single
// digit: the field turns to "1", and the packet may differ from the old one in that digit alone.
TEST(XfaFormWindow, AClickedCheckBoxReachesTheXfaDataOfTheSavedFile) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = writable_copy(home, "pdfjs/annotation-button-widget.pdf", "button-widget.pdf");
    const std::string before = datasets_of(file);
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-check-box");
    const std::string name = "formulier1[0].#subform[0].Selectievakje1[0]";
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // A click needs the field's rect, so the wait goes on until the field list is there and
        // holds something, not just until a document is open.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->fields && !doc->fields->empty();
        }, 120s)) << d.labels_seen();
        d.settle(6);
        click_field(d, name);
        // On a failed wait the value is read once more on the main thread, so that the report
        // names what the box holds. The return then leaves the callback, and the save is not
        // tried.
        if (!d.wait_main([&](App& app) { return value_of(app, name) == "1"; }, 60s)) {
            d.on_main([&](App& app) { ADD_FAILURE() << "the check box reads " << value_of(app, name); });
            return;
        }
        d.settle(6);
        d.screenshot(shots + "/checked.png");
        key(d, "ctrl+s");
        ASSERT_TRUE(d.wait_main(saved, 60s));
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;

    // qpdf writes a PDF name with its slash, so the button's on state 1 reads "/1", where a text
    // value would begin with "u:".
    EXPECT_EQ(saved_texts(file)[name], "/1");
    // The check box's data node is on; every other byte of the packet is as it was (the other
    // boxes' 0 and 1 and the radio group's 2 already read as their buttons stand).
    const std::string after = datasets_of(file);
    std::string want = before;
    // The match begins at the ">" before the digit, so the digit is one further on. One character
    // takes the place of one, and the packet keeps its length.
    const auto at = want.find(">0</Selectievakje1");
    ASSERT_NE(at, std::string::npos);
    want.replace(at + 1, 1, "1");
    EXPECT_EQ(after, want);
}

// Buttons whose clicks are XFA scripts are marked clickable at open; a click runs the button's
// scripts as one step on the edit worker, never on the frame.
TEST(XfaFormWindow, ClickingAnXfaScriptButtonRunsItsScriptsAsOneStep) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const std::string file = writable_copy(home, "pdfjs/xfa_filled_imm1344e.pdf", "imm.pdf");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-click");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The field list alone is not enough here: xfa_report is waited for as well, since the
        // buttons are marked by the XFA work done at open.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->xfa_report && doc->fields && !doc->fields->empty();
        }, 180s)) << d.labels_seen();
        d.settle(10);
        std::string name;
        std::uint64_t notices = 0;
        d.on_main([&](App& app) {
            for (const auto& f : *active_doc(app)->fields) {
                // A marked button is a push button whose action is the JavaScript kind. The
                // field's action is optional, so the value compared with is wrapped the same way,
                // and a button without an action does not match.
                const bool marked = f.kind == quorvant_forms::FieldKind::PushButton &&
                                    f.button == std::optional<quorvant_forms::af::ButtonAction>(
                                                    quorvant_forms::af::ButtonAction::JavaScript{});
                // The click helper aims at the first widget, on page 1, and needs a rect with some
                // width. The same widget is tested for these things here, and the first button
                // that passes is taken.
                if (marked && !f.widgets.empty() && f.widgets.front().page == 0u &&
                    f.widgets.front().rect[2] > f.widgets.front().rect[0]) {
                    name = f.name;
                    break;
                }
            }
            notices = app.notices_shown;
        });
        ASSERT_FALSE(name.empty()) << "no marked button on the first page";
        click_field(d, name);
        // The wait below can also be met before the click has been taken up, so some frames go by
        // first to let the button's job begin.
        d.settle(20);
        d.screenshot(shots + "/clicked.png");
        (void)notices;
        ASSERT_TRUE(d.wait_main([&](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->editor && !app.doc_busy(app.docs[*app.active].doc);
        }, 60s));
        d.on_main([&](App& app) {
            const auto* doc = active_doc(app);
            // One click may give one undo step or none, as a script can leave the form as it was.
            // Two steps would mean that the scripts of a single click had been split up.
            ASSERT_LE(doc->editor->undo.size(), 1u) << name;
            if (!doc->editor->undo.empty()) {
                EXPECT_EQ(doc->editor->undo.back().label.text, "Run form script") << name;
            }
        });
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
}

// The flattening is followed from the notes in the program to the saved file and back: the notes
// name what went, the file keeps no trace of the XFA, and the undo after the save restores the
// layout's record.
TEST(XfaFormWindow, FlatteningALaidOutFormSaysWhatTheXfaTook) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    quorvant_test::WindowHome home;
    const std::string file = writable_copy(
        home, "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf",
        "formcalc.pdf");
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-flatten");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        // The report is the sign that the layout done at open has ended, so the flattening starts
        // from the laid-out form.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->xfa_report;
        }, 120s)) << d.labels_seen();
        d.settle(6);
        ASSERT_TRUE(d.on_main([](App& app) { app.run_command("form.flatten"); }));
        // The flattening must arrive as exactly one undo step, so that the single undo further
        // down takes all of it back.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->editor && doc->editor->undo.size() == 1;
        }, 60s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(shots + "/flattened.png");
        d.on_main([](App& app) {
            const auto* doc = active_doc(app);
            // Checked before the loop, because a loop over an empty list would pass without having
            // looked at a note.
            ASSERT_FALSE(doc->form_notes.empty());
            for (const auto& n : doc->form_notes) EXPECT_TRUE(n.starts_with("XFA removed: ")) << n;
        });
        key(d, "ctrl+s");
        ASSERT_TRUE(d.wait_main(saved, 60s));
        // qpdf's JSON lists all objects of the file, so searching its text finds a key wherever it
        // stands. The two QV names must be gone along with the XFA itself.
        const std::string json = quorvant_testkit::run_tool({"qpdf", "--json=2", file}).out;
        EXPECT_EQ(json.find("/XFA"), std::string::npos);
        EXPECT_EQ(json.find("/QVXfa"), std::string::npos);
        EXPECT_EQ(json.find("/QVSom"), std::string::npos);
        // Undone, the XFA is back and so is its layout's record; the notices go.
        key(d, "ctrl+z");
        // The undo history outlives the save, so the flattening can still be taken back although
        // the file on disk already has it.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->xfa_report;
        }, 60s));
        // Other notes may stay after the undo; just those about the removal must have gone.
        d.on_main([](App& app) {
            for (const auto& n : active_doc(app)->form_notes)
                EXPECT_FALSE(n.starts_with("XFA removed: ")) << n;
        });
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
}

// The same flattening driven through the control channel: the window itself shows the notice,
// and undoing takes it away.
TEST(XfaFormWindow, TheFlatteningNoticeShowsInTheWindow) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    using nlohmann::json;
    quorvant_test::ControlledProgram p(x.display(), {});
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(
        p, "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf",
        "formcalc.pdf");
    quorvant_test::open_doc(p, file);
    // Collects the labels of such notices now in the window. The query narrows the search, and the
    // test on the beginning of the label drops a widget that merely has the words somewhere
    // inside.
    const auto removed = [&] {
        std::vector<std::string> out;
        for (const json& w : p.inspect({"--query", "XFA removed: ", "--limit", "50"}))
            if (w.value("label", "").starts_with("XFA removed: ")) out.push_back(w.value("label", ""));
        return out;
    };
    // Waits for the notices to appear or to vanish, as asked. With true it ends once the list is
    // not empty, with false once it is. It looks 300 times with a tenth of a second between, so it
    // gives up after at least 30 seconds.
    const auto wait_for = [&](bool shown) {
        for (int i = 0; i < 300; ++i) {
            if (removed().empty() != shown) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    };
    // The layout at open runs first; the flattening waits for it.
    std::this_thread::sleep_for(2s);
    // Shows that no such notice stands before the command, so one seen later comes from the
    // flattening.
    EXPECT_TRUE(removed().empty());
    ASSERT_EQ(p.run("command", {"form.flatten"}).status, 0);
    // The document turning dirty tells that the flattening was applied; the window may show the
    // notice a little later, which is why it is polled for next.
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; }, 120s).is_null());
    EXPECT_TRUE(wait_for(true)) << p.inspect({"--role", "label", "--limit", "200"}).dump();
    p.screenshot(quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-flatten") + "/notice.png");
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    // The undo is sent without a save before it, and the wait now asks for the notices to be gone.
    // The labels still showing are printed on failure.
    EXPECT_TRUE(wait_for(false)) << ::testing::PrintToString(removed());
    EXPECT_EQ(p.quit(), 0);
}


// Checks that an edit which makes the form longer does not hold up the frame: the edit is handed
// over, it is seen in the job list at once, and the second page arrives later. The PDF is built in
// the test, so no corpus is needed.
TEST(XfaFormWindow, LinesTypedIntoAGrowingFieldLayTheFormOutOnTheWorker) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    // The PDF text below has placeholders in double braces for the stream lengths and the
    // cross-reference table, which build_pdf fills in, so a packet can be edited without counting
    // bytes. NeedsRendering and the field's minH without a fixed h let the layout grow with the
    // text.
    const std::string file = home.dir.file("growing.pdf");
    // One growing multi-line field in a content area of about fifteen lines, laid out at open.
    quorvant_testkit::write_file(file, quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /NeedsRendering true /AcroForm << /Fields [] /NeedsRendering true
  /XFA [(preamble) 4 0 R (template) 5 0 R (datasets) 6 0 R (postamble) 7 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj
4 0 obj << /Length {{len}} >>
stream
<xdp:xdp xmlns:xdp="http://ns.adobe.com/xdp/">
endstream
endobj
5 0 obj << /Length {{len}} >>
stream
<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="form1" layout="tb">
<pageSet><pageArea name="P"><contentArea x="0.5in" y="0.5in" w="7in" h="2.5in"/>
<medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
<field name="story" w="6in" minH="0.4in"><ui><textEdit multiLine="1"/></ui></field></subform></template>
endstream
endobj
6 0 obj << /Length {{len}} >>
stream
<xfa:datasets xmlns:xfa="http://www.xfa.org/schema/xfa-data/1.0/"><xfa:data><form1><story/></form1></xfa:data></xfa:datasets>
endstream
endobj
7 0 obj << /Length {{len}} >>
stream
</xdp:xdp>
endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-grow");
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->xfa_report && doc->fields && !doc->fields->empty();
        }, 120s)) << d.labels_seen();
        std::string lines;
        for (int i = 0; i < 30; ++i) lines += (i ? "\n" : "") + std::string("line ") + std::to_string(i);
        bool on_worker = false;
        // The edit and the look at the job list share one callback on the main thread. Split over
        // two, the job might already have ended before the test looked for it.
        d.on_main([&](App& app) {
            const auto* doc = active_doc(app);
            // One page is the starting point; without it the later count of more than one would
            // not show that the form had grown.
            EXPECT_EQ(doc->info.pages.size(), 1u);
            const auto field = doc->fields->front().name;
            // The text goes in as an edit and not by keystrokes, so the thirty lines arrive as a
            // single change.
            ASSERT_TRUE(app.apply_edit_to(doc->id, quorvant_engine::edit::Edit(quorvant_engine::edit::FillIn{
                                                       field, quorvant_forms::FieldValue::Text{lines}})));
            // The frame went on: the edit is the document's worker's.
            on_worker = std::any_of(app.doc_jobs.begin(), app.doc_jobs.end(),
                                    [&](const auto& j) { return j.doc == doc->id; });
        });
        EXPECT_TRUE(on_worker);
        // A second page alone does not end the wait: the job list must be empty too, so that the
        // picture shows the finished layout.
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->info.pages.size() > 1 && app.doc_jobs.empty();
        }, 120s));
        d.settle(6);
        d.screenshot(shots + "/grown.png");
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
}


// Two kinds of import are set side by side. XFA data replaces the form's data, so a field it
// leaves out becomes empty; an XFDF file sets the fields it names and leaves the others alone.
TEST(XfaFormWindow, ImportingXfaDataFillsTheFormAndEmptiesWhatItLeavesOut) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf");
    using nlohmann::json;
    quorvant_test::StandInZenity zenity("data.xml");
    quorvant_test::ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, "pdfjs/annotation-text-widget.pdf", "text-widget.pdf");
    const std::string f1 = "formulier1[0].#subform[0].Tekstveld1[0]";
    const std::string f2 = "formulier1[0].#subform[0].Tekstveld2[0]";
    const std::string f3 = "formulier1[0].#subform[0].Tekstveld3[0]";
    // Tekstveld3 has to hold text in the file beforehand, or finding it empty after the import
    // would prove nothing.
    ASSERT_FALSE(saved_texts(file)[f3].empty() || saved_texts(file)[f3] == "u:");
    // Data for the form's own data nodes; Tekstveld3, which holds text, is left out.
    quorvant_testkit::write_file(
        zenity.answer,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xfa:data xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><formulier1>"
        "<Tekstveld1>Imported</Tekstveld1><Tekstveld2>Also</Tekstveld2></formulier1></xfa:data>");
    quorvant_test::open_doc(p, file);
    p.run("command", {"view.fit_one_page"});
    // Waits until the program reports a change to the document. It comes before each save, because
    // the wait in the save ends at once on a document without changes.
    const auto dirty = [&] {
        return !p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; }, 120s).is_null();
    };
    // Sends the key and waits until the document is no longer dirty, so the file is not read
    // before it has been written.
    const auto save = [&] {
        EXPECT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
        return !p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s).is_null();
    };
    ASSERT_EQ(p.run("command", {"form.import_data"}).status, 0);
    ASSERT_TRUE(dirty()) << p.state().dump();
    EXPECT_TRUE(zenity.called());
    std::this_thread::sleep_for(1s);
    p.screenshot(quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-import") + "/imported.png");
    // The console says how many values the data gave.
    ASSERT_EQ(p.run("key", {"J", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"] == "JsConsole"; }).is_null());
    std::vector<std::string> lines;
    // Looks up to a hundred times and stops at the first round that finds a label, so the list
    // holds the lines of one look and no line twice from two looks.
    for (int i = 0; i < 100 && lines.empty(); ++i) {
        for (const json& w : p.inspect({"--query", "taken from the imported data", "--role", "label"}))
            lines.push_back(w.value("label", ""));
        if (lines.empty()) std::this_thread::sleep_for(100ms);
    }
    // The data names Tekstveld1 and Tekstveld2, which makes 2. The emptied Tekstveld3 is not
    // counted as a value taken.
    EXPECT_EQ(lines, std::vector<std::string>{"2 field value(s) taken from the imported data"});
    p.screenshot(quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-import") + "/console.png");
    // The console is closed, and seen to be closed, before the save key is sent, so that the key
    // goes to the document and not to the dialog.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["dialog"].is_null(); }).is_null());
    ASSERT_TRUE(save());
    auto values = saved_texts(file);
    EXPECT_EQ(values[f1], "u:Imported");
    EXPECT_EQ(values[f2], "u:Also");
    // An emptied field may be saved without a value or with an empty string; the map gives "" for
    // the first and "u:" for the second.
    EXPECT_TRUE(values[f3].empty() || values[f3] == "u:") << values[f3];

    // An XFDF file goes to the general import, field by field.
    zenity.answer_with(zenity.dir.file("data.xfdf"));
    // Written after the new answer is set, since zenity.answer now names the .xfdf path and the
    // earlier data file stays as it is.
    quorvant_testkit::write_file(zenity.answer,
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
                                 "<fields><field name=\"" + f1 + "\"><value>By XFDF</value></field></fields></xfdf>");
    ASSERT_EQ(p.run("command", {"form.import_data"}).status, 0);
    // The import may ask before it replaces values or may go straight ahead, so the wait ends at
    // either. The document was saved just before, so a dirty state here can only come from this
    // import.
    const json asked = p.wait_state([](const json& s) {
        return s["dialog"] == "ReplaceValues" || s["documents"][0]["dirty"] == true;
    }, 120s);
    ASSERT_FALSE(asked.is_null());
    // The question shows when the program chose to ask; the click agrees to the replacement.
    // Without it the wait for a change below would run out.
    if (asked["dialog"] == "ReplaceValues") {
        ASSERT_EQ(p.run("click", {"--label", "Replace"}).status, 0);
    }
    ASSERT_TRUE(dirty());
    ASSERT_TRUE(save());
    values = saved_texts(file);
    EXPECT_EQ(values[f1], "u:By XFDF");
    // The XFDF file names Tekstveld1 alone, so Tekstveld2 keeps the value that the first import
    // gave it.
    EXPECT_EQ(values[f2], "u:Also");
    EXPECT_EQ(p.quit(), 0);
}


namespace {

// The form has two numbers and a calculated Sum. It opens with 3, and typing 5 for Number1 gives
// 7, so the numbers in the file are 1 and 2.
constexpr const char* kSumForm =
    "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf";

// The page's text field whose label holds `leaf`, as the window's tree gives it (null when none).
nlohmann::json page_field(quorvant_test::ControlledProgram& p, const std::string& leaf) {
    // The query may match more than the label, so the label is tested again. A rect is asked for
    // because the click helper needs it, and the first match is taken.
    for (const auto& w : p.inspect({"--role", "text field", "--query", leaf, "--limit", "100"}))
        if (w.value("label", "").find(leaf) != std::string::npos && w.contains("rect")) return w;
    return nullptr;
}

std::string shown_value(quorvant_test::ControlledProgram& p, const std::string& leaf) {
    const auto w = page_field(p, leaf);
    return w.is_null() ? "<none>" : w.value("value", "");
}

// Waits until the field shows `want`; false after a minute.
bool shows(quorvant_test::ControlledProgram& p, const std::string& leaf, const std::string& want) {
    // Makes 600 looks a tenth of a second apart; the time each look takes comes on top. It
    // compares the whole value, so "30" is not taken for "3".
    for (int i = 0; i < 600; ++i) {
        if (shown_value(p, leaf) == want) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// What pdftotext reads inside the first widget of the saved field whose full name holds `leaf`:
// the value the field's appearance draws for other viewers, "<none>" without such a widget.
std::string drawn_text(const std::string& file, const std::string& leaf) {
    using nlohmann::json;
    const json j = json::parse(quorvant_testkit::run_tool({"qpdf", "--json=2", file}).out, nullptr, false);
    if (!j.is_object()) return "<none>";
    // In this JSON form of qpdf the "qpdf" entry is a pair: a header first, then the objects,
    // keyed by names such as "obj:12 0 R".
    const json& objects = j["qpdf"][1];
    for (const json& f : j["acroform"]["fields"]) {
        if (f.value("fullname", "").find(leaf) == std::string::npos) continue;
        const int page = f.value("pageposfrom1", 0);
        // The field's annotation gives its object as "12 0 R", so putting "obj:" before it makes
        // the key of the widget in the object table.
        const json& r = objects["obj:" + f["annotation"].value("object", "")]["value"]["/Rect"];
        // A field whose widget has no page, or no rect of four numbers, is passed over, and the
        // search goes on with the next field whose name matches.
        if (page < 1 || !r.is_array() || r.size() != 4) continue;
        const json& box = objects["obj:" + j["pages"][page - 1].value("object", "")]["value"]["/MediaBox"];
        // A page without a box of its own written as four numbers is taken to be 792 points high,
        // the height of a letter page.
        const double top = box.is_array() && box.size() == 4 ? box[3].get<double>() : 792.0;
        // The corners of a PDF rect may come in either order, so the smaller and the larger value
        // are picked for each side.
        const double x0 = std::min(r[0].get<double>(), r[2].get<double>());
        const double x1 = std::max(r[0].get<double>(), r[2].get<double>());
        const double y1 = std::max(r[1].get<double>(), r[3].get<double>());
        const double h = y1 - std::min(r[1].get<double>(), r[3].get<double>());
        const auto px = [](double v) { return std::to_string(static_cast<int>(std::lround(v))); };
        // pdftotext measures from the top left corner, and at its default resolution a pixel is a
        // point. A rect of 36 700 136 720 on a page 792 high becomes x 36, y 72, width 100 and
        // height 20.
        std::string text = quorvant_testkit::run_tool({"pdftotext", "-f", std::to_string(page), "-l",
                                                       std::to_string(page), "-x", px(x0), "-y",
                                                       px(top - y1), "-W", px(x1 - x0), "-H", px(h),
                                                       file, "-"}).out;
        // Takes out the spaces, line breaks and the form feed that ends a page, so "7" compares as
        // it is. Words would run together, which does no harm to a number.
        std::erase_if(text, [](char c) { return c == '\n' || c == '\f' || c == ' '; });
        return text;
    }
    return "<none>";
}

// Written without its full stop; the test that compares the whole bar adds one. The one changed
// value is Sum, which the calculation fills in at open.
constexpr const char* kOpenedNote =
    "This form's scripts changed it on opening (1 field value); saving keeps those changes";

// The label of the notice bar that holds `part`, "" when none shows within ten seconds.
std::string notice_bar(quorvant_test::ControlledProgram& p, const std::string& part) {
    // A bar can come some time after the document has opened, so the search is made up to a
    // hundred times before it is given up.
    for (int i = 0; i < 100; ++i) {
        for (const auto& w : p.inspect({"--role", "group", "--query", part, "--limit", "50"}))
            if (w.value("label", "").find(part) != std::string::npos) return w.value("label", "");
        std::this_thread::sleep_for(100ms);
    }
    return "";
}

// The rect holds two corners, left and top before right and bottom, and the click goes to its
// middle: corners 10, 20 and 110, 40 give 60, 30. The caller makes sure that the widget is not
// null.
void click_widget(quorvant_test::ControlledProgram& p, const nlohmann::json& w) {
    const auto& r = w["rect"];
    const double cx = (r[0].get<double>() + r[2].get<double>()) / 2;
    const double cy = (r[1].get<double>() + r[3].get<double>()) / 2;
    ASSERT_EQ(p.run("click", {std::to_string(cx), std::to_string(cy)}).status, 0);
}

}  // namespace

// The calculated Sum of a FormCalc form fills in at open, follows a typed value, is saved into
// the fields and the data, and goes back with an undo.
TEST(XfaFormWindow, TheSumFormCalculatesAtOpenAndAfterTyping) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("qpdf", "pdftotext");
    using nlohmann::json;
    quorvant_test::ControlledProgram p(x.display(), {}, 120s);
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, kSumForm, "sum.pdf");
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-sum");
    quorvant_test::open_doc(p, file);
    // Waiting for the first total also means that the calculation at open is over, so the rect
    // taken below is that of the finished layout.
    ASSERT_TRUE(shows(p, "Sum", "3")) << shown_value(p, "Sum");
    // The scripts' change at open is told in a bar of its own, beside the layout's notice.
    EXPECT_EQ(notice_bar(p, "changed it on opening"), std::string(kOpenedNote) + ".")
        << p.inspect({"--role", "group", "--limit", "200"}).dump();
    EXPECT_TRUE(notice_bar(p, "Dynamic XFA form laid out").starts_with("Dynamic XFA form laid out"));
    p.screenshot(shots + "/opened.png");

    const auto number1 = page_field(p, "Number1");
    ASSERT_FALSE(number1.is_null());
    click_widget(p, number1);
    // The click's status does not tell that the field has the focus yet, so a short pause comes
    // before the keys.
    std::this_thread::sleep_for(500ms);
    // Selecting everything first makes the 5 replace the old number; without it the digits would
    // be joined and the total would differ.
    ASSERT_EQ(p.run("key", {"A", "--modifiers", "cmd"}).status, 0);
    ASSERT_EQ(p.run("type", {"5"}).status, 0);
    ASSERT_EQ(p.run("key", {"Tab"}).status, 0);
    // Number2 keeps its 2, so 5 and 2 make 7. Leaving the field with Tab is what starts the
    // calculation.
    ASSERT_TRUE(shows(p, "Sum", "7")) << shown_value(p, "Sum");
    p.screenshot(shots + "/typed.png");
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);
    ASSERT_EQ(p.run("key", {"S", "--modifiers", "cmd"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == false; }, 120s).is_null());
    const auto values = saved_texts(file);
    // The map is keyed by full names, so the field is found by a part of its name.
    std::string sum;
    for (const auto& [name, v] : values)
        if (name.find("Sum") != std::string::npos) sum = v;
    EXPECT_EQ(sum, "u:7");
    // The typed number and the calculated one must both be in the data, or the next opening would
    // start from old values.
    const auto data = datasets_of(file);
    EXPECT_NE(data.find("<Number1>5"), std::string::npos) << data;
    EXPECT_NE(data.find("<Sum>7"), std::string::npos) << data;
    // Other viewers draw the saved total in the Sum field itself.
    EXPECT_EQ(drawn_text(file, "Sum"), "7");

    // One undo takes back the typed number along with the total that came from it, though both
    // have been saved: the field shows 3 again.
    ASSERT_EQ(p.run("key", {"Z", "--modifiers", "cmd"}).status, 0);
    ASSERT_TRUE(shows(p, "Sum", "3")) << shown_value(p, "Sum");
}

// With JavaScript off in Preferences the form's scripts do not run at open: Sum stays empty and
// nothing tells of a change.
TEST(XfaFormWindow, TheSumFormRunsNoScriptWithJavaScriptOff) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    quorvant_test::WindowHome home;
    const std::string file = writable_copy(home, kSumForm, "sum.pdf");
    {
        // The setting is written to disk and the store is gone at the end of this block, before
        // the program opens the same directory. The program then reads it at start, ahead of
        // opening the form.
        quorvant_toolkit::Store store(home.dir.file("settings"));
        store.set("quorvant", nlohmann::json{{"javascript", false}}.dump());
        ASSERT_TRUE(store.flush());
    }
    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](App& app) {
            const auto* doc = active_doc(app);
            return doc && doc->xfa_report && doc->fields && !doc->fields->empty();
        }, 120s)) << d.labels_seen();
        d.settle(6);
        d.screenshot(quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-sum-off") + "/opened.png");
        d.on_main([](App& app) {
            EXPECT_TRUE(app.session.javascript_off);
            const auto* doc = active_doc(app);
            std::string sum = "<none>";
            for (const auto& f : *doc->fields)
                if (f.name.find("Sum") != std::string::npos) sum = f.value.empty() ? "" : f.value.front();
            EXPECT_EQ(sum, "");
            EXPECT_FALSE(doc->form_template);
            for (const auto& n : doc->form_notes) EXPECT_EQ(n.find("changed it on opening"), std::string::npos) << n;
        });
        // The notes checked above are the document's own record. The window's tree is searched as
        // well, so a bar shown by another way would be noticed.
        for (const auto& n : d.tree()) EXPECT_EQ(n.label.find("changed it on opening"), std::string::npos) << n.label;
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
}

// Imported XFA data runs the form's calculations: Sum follows the imported numbers.
TEST(XfaFormWindow, TheSumFormCalculatesAfterADataImport) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    using nlohmann::json;
    quorvant_test::StandInZenity zenity("data.xml");
    quorvant_test::ControlledProgram p(x.display(), {}, 120s, zenity.env());
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = quorvant_test::corpus_copy(p, kSumForm, "sum.pdf");
    quorvant_testkit::write_file(
        zenity.answer,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xfa:data xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><form1>"
        "<Number1>10</Number1><Number2>20</Number2></form1></xfa:data>");
    quorvant_test::open_doc(p, file);
    // The total from the file is awaited first, so the 30 seen later must come from the import and
    // not from the opening.
    ASSERT_TRUE(shows(p, "Sum", "3")) << shown_value(p, "Sum");
    ASSERT_EQ(p.run("command", {"form.import_data"}).status, 0);
    ASSERT_FALSE(p.wait_state([](const json& s) { return s["documents"][0]["dirty"] == true; }, 120s).is_null());
    EXPECT_TRUE(zenity.called());
    // The document can turn dirty before the window shows the new total, so the value is polled:
    // 10 and 20 make 30.
    EXPECT_TRUE(shows(p, "Sum", "30")) << shown_value(p, "Sum");
    p.screenshot(quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-sum-import") + "/imported.png");
}

namespace {

// A laid-out form with a text field and three buttons (the window names each by its caption): one sets the field, one loops without
// end, one outlasts its time.
std::string button_form(const std::string& path) {
    // Builds one button whose caption equals its name, since the window labels the button by the
    // caption and the tests look for it by that label.
    auto button = [](const std::string& name, const std::string& script) {
        return R"(<field name=")" + name + R"(" w="1.5in" h="0.4in"><ui><button/></ui>)"
               R"(<caption><value><text>)" + name + R"(</text></value></caption>)"
               R"(<event activity="click"><script contentType="application/x-javascript">)" +
               script + "</script></event></field>";
    };
    quorvant_xfa::testing::XfaPdf pdf;
    // Loop never ends but does nothing else. Spin is harder to stop: its nested repeat makes the
    // match on forty letters without a "b" try a huge number of splits, so a single call hardly
    // returns, and the catch inside the endless loop swallows what is thrown at it.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="note" w="3in" h="0.4in"><ui><textEdit/></ui></field>)" +
            button("Go", "note.rawValue = 'clicked'; xfa.host.messageBox('Done');") +
            button("Loop", "while (true) {}") +
            button("Spin", "var r = /(a+)+b/, t = 'a'.repeat(40);"
                           "for (;;) { try { r.test(t); } catch (e) {} }") +
            "</subform>",
        "<form1><note/></form1>");
    // Marks the file as a form to be laid out from its template, since the fields are described
    // there and not on a finished page.
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    quorvant_testkit::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Compares the whole label, as a short name such as "Go" can also be part of another label. It
// looks for some ten seconds and then gives null.
nlohmann::json button_widget(quorvant_test::ControlledProgram& p, const std::string& leaf) {
    for (int i = 0; i < 100; ++i) {
        for (const auto& w : p.inspect({"--role", "button", "--query", leaf, "--limit", "100"}))
            if (w.value("label", "") == leaf && w.contains("rect"))
                return w;
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

}  // namespace

// A click runs the button's scripts as one undo step; an endless loop ends at its limit; a
// script that outlasts its time is abandoned and turns the form's scripts off, while the window
// keeps answering.
TEST(XfaFormWindow, ButtonScriptsRunOnTheWorkerWithinTheirLimits) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    using nlohmann::json;
    quorvant_test::ControlledProgram p(x.display(), {}, 120s);
    ASSERT_TRUE(p.ready()) << p.log();
    const std::string file = button_form(p.dir().file("buttons.pdf"));
    const std::string shots = quorvant_test::screenshot_dir(p.dir().file("shots"), "xfa-buttons");
    quorvant_test::open_doc(p, file);
    const auto go = button_widget(p, "Go");
    ASSERT_FALSE(go.is_null()) << p.inspect({"--role", "button", "--limit", "100"}).dump();
    click_widget(p, go);
    // The script sets the field first and shows its message second; the test checks both effects,
    // the value in the field and the notice.
    ASSERT_TRUE(shows(p, "note", "clicked")) << shown_value(p, "note");
    ASSERT_FALSE(p.wait_state([](const json& s) { return quorvant_test::notice_of(s) == "Done"; }, 60s).is_null())
        << p.state().dump();
    p.screenshot(shots + "/clicked.png");

    click_widget(p, button_widget(p, "Loop"));
    ASSERT_EQ(p.run("key", {"J", "--modifiers", "cmd"}).status, 0);
    // The error line names the button and the event, as in "Loop[0] (click): ", so an error of
    // another script does not count. It must also begin with "Error: ".
    bool limited = false;
    for (int i = 0; i < 300 && !limited; ++i) {
        for (const json& w : p.inspect({"--query", "Loop[0] (click): ", "--role", "label"}))
            limited = limited || w.value("label", "").starts_with("Error: ");
        if (!limited) std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(limited);
    // Closes the console, which would otherwise lie over the form when the next button is clicked.
    ASSERT_EQ(p.run("key", {"Escape"}).status, 0);

    // The abandoned script: the window answers while it runs, and then says the scripts are off.
    click_widget(p, button_widget(p, "Spin"));
    // Asks for the state ten times, 200 ms apart, so for about two seconds while the script is
    // still busy. An answer each time shows that the script does not hold up the window.
    for (int i = 0; i < 10; ++i) {
        EXPECT_FALSE(p.state().is_null());
        std::this_thread::sleep_for(200ms);
    }
    const std::string off =
        "A script of this form ran too long and was abandoned; the form's scripts are off for "
        "this document (reopen it to run them again)";
    // The whole text is compared, so the notice must also say that reopening the document brings
    // the scripts back.
    ASSERT_FALSE(p.wait_state([&](const json& s) { return quorvant_test::notice_of(s) == off; }, 120s).is_null())
        << p.state().dump();
    p.screenshot(shots + "/abandoned.png");
}

}  // namespace xfa_form_window_test

namespace xfa_form_window_test {

namespace {

// A dynamic order form: rows of amounts, a total, a notes section whose remark may not print
// when left, and the buttons, each named by its caption, that change them.
std::string order_form(const std::string& path) {
    // A script without a contentType is FormCalc, the default of XFA, so the attribute is written
    // for JavaScript alone. Name and caption are given apart here, as the tests find these buttons
    // by field name.
    auto button = [](const std::string& name, const std::string& caption, const std::string& script,
                     bool formcalc) {
        return R"(<field name=")" + name + R"(" w="1.5in" h="0.3in"><ui><button/></ui>)"
               R"(<caption><value><text>)" + caption + R"(</text></value></caption>)"
               R"(<event activity="click"><script)" +
               std::string(formcalc ? "" : R"( contentType="application/x-javascript")") + ">" + script +
               "</script></event></field>";
    };
    quorvant_xfa::testing::XfaPdf pdf;
    // Row may occur from zero times up to any number, since a max of -1 sets no limit, and starts
    // with one. The scripts reach its instances through _Row, the instance manager that XFA names
    // after the subform. The data gives the first row the amount 5.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <subform name="Row" layout="tb" w="8in"><occur min="0" max="-1" initial="1"/>
    <field name="Amount" w="2in" h="0.3in"><ui><numericEdit/></ui></field></subform>
  <field name="Total" w="2in" h="0.3in"><ui><numericEdit/></ui></field>
  <subform name="Notes" layout="tb" w="8in">
    <field name="Remark" w="3in" h="0.3in"><ui><textEdit/></ui>
      <event activity="exit"><script contentType="application/x-javascript">xfa.host.print();</script></event>
    </field></subform>)" +
            button("AddRow", "Add row", "_Row.addInstance();", false) +
            button("RemoveFirst", "Remove first", "_Row.removeInstance(0);", false) +
            button("TotalIt", "Total", "Total = Sum(Row[*].Amount)", true) +
            button("ResetTotal", "Reset total", "xfa.host.resetData(\"xfa.form.form1.Total\");", false) +
            button("HideNotes", "Hide notes", "Notes.presence = \"hidden\";", false) +
            button("Hello", "Hello", "xfa.host.messageBox(\"Done\");", false) +
            button("PrintIt", "Print", "xfa.host.print();", false) + "</subform>",
        "<form1><Row><Amount>5</Amount></Row><Total/><Notes><Remark>r</Remark></Notes></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    quorvant_testkit::write_file(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// The names of the fields that hold `leaf` and have a widget, in the document's order.
std::vector<std::string> fields_named(App& app, const std::string& leaf) {
    // Matches a part of the name, so "Total" also finds the buttons TotalIt and ResetTotal. The
    // Total field stands before them in the form, which is why the callers take the first match.
    // Fields without a widget are left out.
    std::vector<std::string> out;
    if (const auto* doc = active_doc(app); doc && doc->fields)
        for (const auto& f : *doc->fields)
            if (f.name.find(leaf) != std::string::npos && !f.widgets.empty()) out.push_back(f.name);
    return out;
}

// Whether the window's tree shows a text field labelled with `leaf` (a hidden one is not drawn).
bool shows_text_field(Driver& d, const std::string& leaf) {
    for (const auto& n : d.tree())
        if (n.role == qt::Role::TextField && n.label.find(leaf) != std::string::npos) return true;
    return false;
}

// Counts the undo steps that scripts made, by their label. Typed values make steps too, but those
// have other labels and do not disturb the count.
std::size_t script_steps(App& app) {
    std::size_t n = 0;
    if (const auto* doc = active_doc(app); doc && doc->editor)
        for (const auto& e : doc->editor->undo) n += e.label.text == "Run form script";
    return n;
}

// True once the document can be edited and neither it nor any other job is being worked on. The
// tests join it to a second condition, as it also holds before a click has been taken up.
bool idle(App& app) {
    const auto* doc = active_doc(app);
    return doc && doc->editor && !app.doc_busy(app.docs[*app.active].doc) && app.doc_jobs.empty();
}

// The search goes on one character after each match, so overlapping matches would count too; for
// "<Row>" there are none.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

// The order form's buttons in the window: rows added and removed, the total and its reset, a
// section hidden for good, a message, the Print dialog; an exit script may not print. Each
// click that changes the form is one step; a message or a print asked for is none.
TEST(XfaFormWindow, TheOrderFormsButtonsChangeTheFormOneStepEach) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = order_form(home.dir.file("order.pdf"));
    const std::string shots = quorvant_test::screenshot_dir(home.dir.file("shots"), "xfa-order");
    quorvant::Launch launch;
    launch.files = {file};
    // Held outside the callback, so that it can be checked once more after the run has ended.
    std::size_t steps = 0;
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        const bool opened =
            d.wait_main([](App& app) { return fields_named(app, "AddRow").size() == 1 && idle(app); }, 120s);
        if (!opened) {
            // Lists the fields found and whether work was still going on, so a failed opening
            // tells a form without its fields from one that was still busy.
            d.on_main([](App& app) {
                std::string names;
                if (const auto* doc = active_doc(app); doc && doc->fields)
                    for (const auto& f : *doc->fields) names += f.name + " ";
                ADD_FAILURE() << "fields: " << names << " idle " << idle(app);
            });
            return;
        }
        d.settle(6);
        d.screenshot(shots + "/opened.png");
        // Clicks the first field whose name holds the text. For a click that changes the form it
        // waits for exactly one more script step and then counts it; with false it returns after
        // the click, and the caller waits for the effect itself.
        const auto click = [&](const std::string& leaf, bool changes = true) {
            std::string name;
            d.on_main([&](App& app) {
                const auto names = fields_named(app, leaf);
                if (!names.empty()) name = names.front();
            });
            ASSERT_FALSE(name.empty()) << leaf;
            click_field(d, name);
            if (!changes) return;
            ASSERT_TRUE(d.wait_main([&](App& app) { return script_steps(app) == steps + 1 && idle(app); }, 60s))
                << leaf;
            ++steps;
            d.settle(4);
        };
        click("AddRow");
        d.on_main([](App& app) { EXPECT_EQ(fields_named(app, "Amount").size(), 2u); });
        d.screenshot(shots + "/row-added.png");
        // The new row's amount typed, then totalled.
        std::string second;
        // A new row goes after the ones already there, so the last Amount is the new one. Its full
        // name is kept, because the number of rows changes later.
        d.on_main([&](App& app) { second = fields_named(app, "Amount").back(); });
        click_field(d, second);
        ASSERT_TRUE(d.wait_main([&](App& app) {
            return app.docs[*app.active].forms.focus && app.docs[*app.active].forms.focus->field_name == second;
        }, 30s));
        d.xdotool({"type", "--window", d.window(), "--delay", "20", "7"});
        key(d, "Tab");
        ASSERT_TRUE(d.wait_main([&](App& app) { return value_of(app, second) == "7" && idle(app); }, 60s));
        key(d, "Escape");
        click("TotalIt");
        // The first row's 5 from the data and the 7 just typed make 12.
        d.on_main([&](App& app) { EXPECT_EQ(value_of(app, fields_named(app, "Total").front()), "12"); });
        d.screenshot(shots + "/totalled.png");
        key(d, "ctrl+s");
        ASSERT_TRUE(d.wait_main(saved, 60s));
        EXPECT_EQ(count_of(datasets_of(file), "<Row>"), 2u) << datasets_of(file);

        // The layout gives a one-call reset a reset of the whole form for other viewers; the
        // form's own script resets the total alone.
        click("ResetTotal");
        // Total is empty again while the amounts keep their 5 and 7, so the reset reached the one
        // field that its script names.
        d.on_main([&](App& app) {
            EXPECT_EQ(value_of(app, fields_named(app, "Total").front()), "");
            EXPECT_EQ(value_of(app, fields_named(app, "Amount").front()), "5");
            EXPECT_EQ(value_of(app, second), "7");
        });

        click("RemoveFirst");
        // Two rows less one leave one. The script removes instance 0, which is the row with the 5.
        d.on_main([](App& app) { EXPECT_EQ(fields_named(app, "Amount").size(), 1u); });

        // The remark's exit script asks to print: only a click may, so the console says so.
        const std::string remark = [&] {
            // The name is fetched on the main thread and copied out, since it is needed for the
            // click and again for the focus check.
            std::string n;
            d.on_main([&](App& app) { n = fields_named(app, "Remark").front(); });
            return n;
        }();
        click_field(d, remark);
        ASSERT_TRUE(d.wait_main([&](App& app) {
            return app.docs[*app.active].forms.focus && app.docs[*app.active].forms.focus->field_name == remark;
        }, 30s));
        // The exit script runs when the focus leaves the field, so a letter is typed and Tab then
        // moves on.
        d.xdotool({"type", "--window", d.window(), "--delay", "20", "s"});
        key(d, "Tab");
        ASSERT_TRUE(d.wait_main([&](App& app) {
            return std::ranges::any_of(app.js_console.output, [](const std::string& l) {
                return l.ends_with("(exit): a script may only print when a button is clicked; ignored");
            });
        }, 60s));
        // No Print dialog may have opened. The message reads the dialog, but gtest evaluates it
        // when the check fails, and then there is one.
        d.on_main([](App& app) { EXPECT_FALSE(app.dialog) << quorvant_ui::state::debug_text(*app.dialog); });
        key(d, "Escape");
        ASSERT_TRUE(d.wait_main(idle, 60s));
        // The count is read afresh, since the exit script ran without the helper. The check for
        // five further down shows that it added no step.
        d.on_main([&](App& app) { steps = script_steps(app); });

        // The remark must show before the section is hidden, or its absence afterwards would say
        // nothing.
        EXPECT_TRUE(shows_text_field(d, "Remark"));
        click("HideNotes");
        ASSERT_TRUE(d.wait_main([&](App&) { return !shows_text_field(d, "Remark"); }, 30s));
        d.screenshot(shots + "/notes-hidden.png");

        // A message or the Print dialog asked for leaves the form as it was: the clicks are
        // no steps, and the document's changes stay those of the clicks before.
        std::uint64_t changes = 0;
        // The document's own change counter is kept as well, because a change made without an undo
        // step would not show in the step count.
        d.on_main([&](App& app) { changes = active_doc(app)->changes; });
        click("Hello", false);
        ASSERT_TRUE(d.wait_main([](App& app) {
            return idle(app) && app.current_notice().value_or("") == "Done";
        }, 60s));
        click("PrintIt", false);
        ASSERT_TRUE(d.wait_main([](App& app) {
            return app.dialog && quorvant_ui::state::debug_text(*app.dialog) == "Print";
        }, 60s));
        d.settle(4);
        d.screenshot(shots + "/print.png");
        key(d, "Escape");
        // Waits for the dialog to close and the work to end, so that the counts below are final.
        ASSERT_TRUE(d.wait_main([](App& app) { return !app.dialog && idle(app); }, 30s));
        d.on_main([&](App& app) {
            EXPECT_EQ(script_steps(app), steps);
            EXPECT_EQ(active_doc(app)->changes, changes);
        });
        // Add row, Total, Reset total, Remove first and Hide notes, one step each.
        EXPECT_EQ(steps, 5u);
        key(d, "ctrl+s");
        ASSERT_TRUE(d.wait_main(saved, 60s));
    });
    ASSERT_TRUE(run.started) << run.error;
    ASSERT_TRUE(run.error.empty()) << run.error;
    // Checked again outside the callback: one that stopped early at an assertion leaves the count
    // below five.
    EXPECT_EQ(steps, 5u);
    // Two rows were in the file after the first save; the second save came after one was removed,
    // so the data must now hold one.
    EXPECT_EQ(count_of(datasets_of(file), "<Row>"), 1u) << datasets_of(file);
    // In qdf form without object streams the file is written out uncompressed, so the key can be
    // found as plain text. The entry has to be in the file for the hidden section to last beyond
    // this run.
    EXPECT_NE(quorvant_testkit::run_tool({"qpdf", "--qdf", "--object-streams=disable", file, "-"}).out.find(
                  "/QVXfaOverrides"),
              std::string::npos);

    // Opened again, the section stays hidden.
    auto again = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](App& app) { return fields_named(app, "AddRow").size() == 1 && idle(app); },
                                120s)) << d.labels_seen();
        d.settle(6);
        // Total is looked for first: it shows that the text fields are drawn, so the missing
        // Remark means a hidden section and not an empty window.
        EXPECT_TRUE(shows_text_field(d, "Total"));
        EXPECT_FALSE(shows_text_field(d, "Remark"));
        d.screenshot(shots + "/reopened.png");
    });
    ASSERT_TRUE(again.started) << again.error;
    ASSERT_TRUE(again.error.empty()) << again.error;
}

}  // namespace xfa_form_window_test
