// The scripts of laid-out XFA forms as the session runs them: at open, after a value is typed,
// for a button's click and after a data import, each as part of the edit that caused it.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/data/write.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

namespace xfa_scripts_test {

namespace {

using namespace quorvant_engine;
using quorvant_forms::FieldValue;
namespace tk = quorvant_testkit;

// The path is relative to tk::corpus_dir(), so the test that opens it first checks with
// QV_REQUIRE_CORPUS.
constexpr const char* kSumForm =
    "verapdf/PDF_A-2b_6.4_Interactive_forms_6.4.2_XFA_forms_veraPDF_test_suite_6-4-2-t01-fail-b.pdf";
// Compared as a whole string, count included. The one value is Sum, which is empty until the
// opening scripts set it to 3.
constexpr const char* kChanged =
    "This form's scripts changed it on opening (1 field value); saving keeps those changes";

// Copies the text byte for byte into a shared buffer that can't be changed, so several sessions
// can open the same bytes, as the sum form's test does.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Dereferences the lookup without a check, so `id` must be open in `s`. The tests call it again
// after an edit rather than hold the reference across one.
document::Document& doc_of(Session& s, doc_state::DocId id) { return **s.find(id); }

// The full name of the first field whose name holds `leaf`.
std::string field_named(const document::Document& doc, const std::string& leaf) {
    // This is a substring match and the first hit wins, so `leaf` must not also occur in the name
    // of an earlier field of the form.
    for (const auto& f : *doc.fields)
        if (f.name.find(leaf) != std::string::npos) return f.name;
    // With no match the caller gets `leaf` itself back. The order form's test relies on this to
    // tell that a hidden section's field is gone from the list.
    return leaf;
}

std::string value(const document::Document& doc, const std::string& leaf) {
    // The name is resolved once and then matched exactly, so the value comes from the same field
    // that fill() would type into.
    const auto name = field_named(doc, leaf);
    for (const auto& f : *doc.fields)
        if (f.name == name) return f.value.empty() ? std::string() : f.value.front();
    return "<none>";
}

// Matches a whole entry, not a part of one; a notice that differs by one character or by its count
// doesn't pass.
bool holds(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// The datasets packet of saved bytes.
std::string datasets_of(const doc_state::Bytes& bytes) {
    // Opens the bytes as a document of their own, so the result shows what was really written to
    // the file rather than what the session holds in memory.
    auto doc = quorvant_cos::document::Document::open_as(
                   bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit)
                   .value();
    // A file without a datasets stream gives an empty string, so a search for an element in it
    // then fails the test that asked.
    const auto ref = quorvant_xfa::data::write::datasets_stream_ref(doc);
    if (!ref) return {};
    std::vector<std::string> notes;
    auto packet = quorvant_xfa::data::write::packet_text(doc, *doc.get(ref->num), notes);
    return packet ? packet->first : std::string();
}

// Resolves `leaf` against `doc` as it stands now, because FillIn is given the field's full name.
// If rows were added or removed, pass the current document.
edit::Edit fill(const document::Document& doc, const std::string& leaf, const std::string& text) {
    return edit::Edit(edit::FillIn{field_named(doc, leaf), FieldValue::Text{text}});
}

}  // namespace

TEST(XfaScripts, TheSumFormCalculatesAtOpenAfterTypingAndAfterAnImport) {
    // Stands before the read, since the next line needs the corpus file on disk.
    QV_REQUIRE_CORPUS();
    const auto bytes = bytes_of(tk::read_file((tk::corpus_dir() / kSumForm).string()));
    Session session;
    auto id = session.open("sum.pdf", {}, bytes, std::nullopt).value();
    auto& doc = doc_of(session, id);
    ASSERT_TRUE(doc.form_template);
    // At open the form adds its two numbers: 1 + 2 = 3. The steps below bear this out, as 5 for
    // Number1 gives 7, so Number2 is 2.
    EXPECT_EQ(value(doc, "Sum"), "3");
    EXPECT_TRUE(holds(doc.info.notes, kChanged)) << ::testing::PrintToString(doc.info.notes);
    EXPECT_TRUE(holds(doc.form_notes, kChanged));

    ASSERT_TRUE(session.apply(id, fill(doc, "Number1", "5")));
    EXPECT_EQ(value(doc_of(session, id), "Sum"), "7");
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    // The typed number and the sum the script worked out from it must both be in the saved data,
    // not just in the field list.
    const auto data = datasets_of(*saved);
    EXPECT_NE(data.find("<Number1>5"), std::string::npos) << data;
    EXPECT_NE(data.find("<Sum>7"), std::string::npos) << data;
    // One undo takes back both the typed 5 and the recalculated 7. Were the calculation a step of
    // its own, Number1 would still be 5 after a single undo.
    auto undone = session.undo(id);
    ASSERT_TRUE(undone) << undone.error().message();
    EXPECT_EQ(value(doc_of(session, id), "Sum"), "3");

    // The imported data has no Sum element, so the 30 expected below can only come from the
    // calculation running after the import: 10 + 20.
    const std::string imported =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<xfa:data xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><form1>"
        "<Number1>10</Number1><Number2>20</Number2></form1></xfa:data>";
    auto r = session.apply(id, edit::Edit(edit::ImportFormData{"data.xml", bytes_of(imported)}));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(value(doc_of(session, id), "Sum"), "30");

    // With JavaScript off nothing runs and no template is kept.
    Session off;
    // Must be set before open(), because the opening scripts run inside it.
    off.javascript_off = true;
    auto quiet = off.open("sum.pdf", {}, bytes, std::nullopt).value();
    EXPECT_FALSE(doc_of(off, quiet).form_template);
    // An empty Sum also shows that the file stores no result, so the 3 seen in the first session
    // was the scripts' work.
    EXPECT_EQ(value(doc_of(off, quiet), "Sum"), "");
    EXPECT_FALSE(holds(doc_of(off, quiet).info.notes, kChanged));
}

namespace {

// A laid-out form: a text field and buttons whose click scripts set it, loop, outlast their
// time and call print from an exit script.
doc_state::Bytes button_form() {
    // The script goes into the XML as it is, without escaping, so it must not contain a less-than
    // sign or an ampersand. The name serves as both field name and caption.
    auto button = [](const std::string& name, const std::string& script) {
        return R"(<field name=")" + name + R"(" w="1in" h="0.3in"><ui><button/></ui>)"
               R"(<caption><value><text>)" + name + R"(</text></value></caption>)"
               R"(<event activity="click"><script contentType="application/x-javascript">)" +
               script + "</script></event></field>";
    };
    // The two runaway scripts differ on purpose. "loop" is a plain endless loop. "spin" spends its
    // time inside one regular expression call: 40 letters a with no b can be split in about 2^39
    // ways by a backtracking matcher. Its catch inside an endless loop also swallows errors a
    // script can catch, so such an error can't end it.
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="note" w="3in" h="0.3in"><ui><textEdit/></ui>
    <event activity="exit"><script contentType="application/x-javascript">xfa.host.print();</script></event></field>)" +
            button("go", "note.rawValue = 'clicked';") + button("loop", "while (true) {}") +
            button("spin",
                   "var r = /(a+)+b/, t = 'a'.repeat(40);"
                   "for (;;) { try { r.test(t); } catch (e) {} }") +
            "</subform>",
        "<form1><note/></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// A laid-out form whose text field holds "kept", by default or in the form's data, and a
// button whose click runs `script`.
doc_state::Bytes one_button_form(const std::string& script, bool by_default) {
    // With `by_default` the text "kept" sits in the template's value element. Otherwise the field
    // starts empty and the text is typed in below, so that it ends up in the data.
    const auto built = quorvant_xfa::testing::flowing_fields_pdf(
        R"(<field name="note" w="3in" h="0.3in"><ui><textEdit/></ui>)" +
        std::string(by_default ? "<value><text>kept</text></value>" : "") +
        R"(</field><field name="go" w="1in" h="0.3in"><ui><button/></ui>
    <event activity="click"><script contentType="application/x-javascript">)" +
        script + "</script></event></field>");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(built);
    if (by_default) return bytes;
    // The data variant is made by a real fill-in and save, so its datasets are in the form the
    // program itself writes.
    Session typed;
    const auto id = typed.open("one.pdf", {}, bytes, std::nullopt).value();
    EXPECT_TRUE(typed.apply(id, fill(doc_of(typed, id), "note", "kept")));
    const auto saved = typed.save_bytes(id).value();
    // Guards the setup: if the typed value did not reach the data, the "kept in the data" cases
    // would not test what their name says.
    EXPECT_NE(datasets_of(saved).find("<note>kept</note>"), std::string::npos) << datasets_of(saved);
    return saved;
}

}  // namespace

// A click is a step, and marks the document changed, only when its script left the form
// different: one that reads, writes the same value back or only shows a message leaves no step
// and nothing for a save to write, and still shows what it said; whether the field's value is
// its default or in the data (where the first click must not write the default), and on a
// worker's copy, as the window runs it, as in the session itself.
TEST(XfaScripts, AButtonWhoseScriptChangesNothingLeavesTheDocumentUnchanged) {
    // `changes` tells whether the clicks should leave the form different from how it opened. A
    // null `message` means that no message is checked for.
    struct Row {
        const char* name;
        const char* script;
        bool changes;
        const char* message;
    };
    // The form starts with "kept" in every variant, so setting the same text must count as no
    // change even though the script does assign a value.
    const Row rows[] = {
        {"a script that only reads", "var x = note.rawValue;", false, nullptr},
        {"a comment alone", "// nothing to do", false, nullptr},
        {"the value written back", "note.rawValue = note.rawValue;", false, nullptr},
        {"the same text set", "note.rawValue = 'kept';", false, nullptr},
        {"a message only", "xfa.host.messageBox('hello');", false, "hello"},
        {"a new value", "note.rawValue = 'clicked';", true, nullptr},
    };
    for (const Row& r : rows) {
        // The four variants cross two choices: 0 and 1 keep the value by default, 2 and 3 in the
        // data, and the odd ones run on a worker. Variant 2, for example, is in the data and in
        // the session itself.
        for (const int variant : {0, 1, 2, 3}) {
            const bool by_default = variant < 2, on_worker = variant % 2 == 1;
            SCOPED_TRACE(std::string(r.name) + (by_default ? ", kept by default" : ", kept in the data") +
                         (on_worker ? ", on a worker" : ""));
            // A fresh session for each case lets the undo list and the change count be compared
            // with exact numbers below.
            Session session;
            const auto form = one_button_form(r.script, by_default);
            auto id = session.open("one.pdf", {}, form, std::nullopt).value();
            ASSERT_TRUE(doc_of(session, id).form_template);
            // The baseline for the byte comparison at the end. It is taken before any click, and
            // the output left from opening is then dropped so that later output belongs to the
            // clicks.
            const auto unsaved = session.save_bytes(id);
            ASSERT_TRUE(unsaved) << unsaved.error().message();
            (void)session.take_js_output(id);
            // The return type is written out because the branches return different types, a result
            // and an std::unexpected, from which a lambda can't deduce one.
            const auto apply = [&](edit::Edit e) -> quorvant_core::Result<void, EditError> {
                if (!on_worker) return session.apply(id, std::move(e));
                // Read before the copy is made, so the number describes the state the worker
                // started from. adopt() is given it along with the edited copy.
                const std::uint64_t changes = doc_of(session, id).changes;
                auto copy = edit_copy::copy_without_history(session, id);
                if (!copy) return std::unexpected(copy.error());
                // The worker is a second session with the same services that holds just the copy.
                // The copy is found there under the same `id`, which is why the edit needs no
                // translation.
                Session worker(session.services());
                worker.documents.push_back(std::move(*copy));
                auto edited = edit_copy::apply(worker, id, std::move(e));
                if (!edited) return std::unexpected(edited.error());
                // The edit reaches the real session here and not before, so the checks below see a
                // worker's click exactly as they see a direct one.
                return edit_copy::adopt(session, id, std::move(*edited), changes);
            };
            // Twice: the second click of the changing script sets what is already there.
            for (int click = 0; click < 2; ++click) {
                SCOPED_TRACE(click);
                // RunFormScript wants the button's path in the form, not its field name, so
                // xfa_click translates it. It is asked again for each click, after the edit before
                // it.
                const auto som = session.xfa_click(id, field_named(doc_of(session, id), "go"));
                ASSERT_TRUE(som);
                auto applied = apply(edit::Edit(edit::RunFormScript{*som, "click"}));
                ASSERT_TRUE(applied) << applied.error().message();
                const auto& doc = doc_of(session, id);
                const auto out = session.take_js_output(id);
                EXPECT_TRUE(out.errors.empty()) << ::testing::PrintToString(out.errors);
                // The message is expected on both clicks, although neither leaves a step: what a
                // script says must not get lost because it changed nothing.
                if (r.message) {
                    ASSERT_FALSE(out.messages.empty());
                    EXPECT_EQ(out.messages.back(), r.message);
                }
                EXPECT_EQ(doc.modified, r.changes);
                // Checked after each click, so for the changing script the second click must leave
                // the count at 1: it sets "clicked" over "clicked".
                EXPECT_EQ(doc.editor->undo.size(), r.changes ? 1u : 0u);
                EXPECT_EQ(doc.changes, r.changes ? 1u : 0u);
                EXPECT_EQ(value(doc, "note"), r.changes ? "clicked" : "kept");
            }
            auto saved = session.save_bytes(id);
            ASSERT_TRUE(saved) << saved.error().message();
            if (!r.changes) {
                // The double dereference goes through the result and then the shared pointer, so
                // this compares the bytes. With one star it would compare two pointers, which
                // differ.
                EXPECT_EQ(**saved, **unsaved) << "a save writes nothing for the clicks";
                continue;
            }
            EXPECT_NE(datasets_of(*saved).find("<note>clicked</note>"), std::string::npos)
                << datasets_of(*saved);
            // One undo is enough to bring back "kept" even after two clicks, since the second left
            // no step.
            ASSERT_TRUE(session.undo(id));
            EXPECT_EQ(value(doc_of(session, id), "note"), "kept");
        }
    }
}

// A form whose opening scripts were cut short says so in its notices, not only in the console:
// the first initialize script outlasts its time, so the second is skipped.
TEST(XfaScripts, OpeningScriptsLeftUnrunAreSaidInTheNotices) {
    // Fields are laid down in the order of the calls, and the test depends on it: "spin" must come
    // before "later" for there to be a script left to skip.
    auto initialize = [](const std::string& name, const std::string& script) {
        return R"(<field name=")" + name + R"(" w="2in" h="0.3in"><ui><textEdit/></ui>)"
               R"(<event activity="initialize"><script contentType="application/x-javascript">)" +
               script + "</script></event></field>";
    };
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>)" +
            initialize("spin", "var r = /(a+)+b/, t = 'a'.repeat(40); for (;;) { try { r.test(t); } catch (e) {} }") +
            initialize("later", "this.rawValue = 'set';") + "</subform>",
        "<form1><spin/><later/></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto built = quorvant_xfa::testing::build_xfa_pdf(pdf);
    Session session;
    auto id = session.open("spin.pdf", {}, std::make_shared<const std::vector<std::uint8_t>>(built),
                           std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& doc = doc_of(session, *id);
    // The 1 counts the script of "later", the one still waiting when "spin" was stopped. Another
    // initialize field after it would change this text.
    constexpr const char* kStopped = "The form's scripts were stopped: one ran too long; 1 more were skipped";
    EXPECT_TRUE(holds(doc.info.notes, kStopped)) << ::testing::PrintToString(doc.info.notes);
    // The notice must be in both lists, the document's general notes and those kept for the form.
    EXPECT_TRUE(holds(doc.form_notes, kStopped)) << ::testing::PrintToString(doc.form_notes);
    EXPECT_NE(value(doc, "later"), "set");
}

// The layout notice of a form whose initialize script adds rows tells of the rows the scripts
// laid out, with the warning of a count the layout cut short, not of the layout before them.
TEST(XfaScripts, TheLayoutNoticeFollowsTheOpeningScriptsRelayout) {
    // `count` becomes the argument of setInstances, as in "_Row.setInstances(4);". The template
    // allows zero rows and sets no upper limit (max is -1), and the data holds one, so before the
    // scripts there are two fields: one Amount and the note.
    auto form = [](const std::string& count) {
        quorvant_xfa::testing::XfaPdf pdf;
        pdf.packets = quorvant_xfa::testing::standard_packets(
            R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <subform name="Row" layout="tb" w="8in"><occur min="0" max="-1" initial="1"/>
    <field name="Amount" w="2in" h="0.3in"><ui><numericEdit/></ui></field></subform>
  <field name="note" w="2in" h="0.3in"><ui><textEdit/></ui>
    <event activity="initialize"><script contentType="application/x-javascript">_Row.setInstances()" +
                count + R"();</script></event></field></subform>)",
            "<form1><Row><Amount>5</Amount></Row><note/></form1>");
        pdf.needs_rendering = quorvant_cos::Object::boolean(true);
        const auto built = quorvant_xfa::testing::build_xfa_pdf(pdf);
        return std::make_shared<const std::vector<std::uint8_t>>(built);
    };
    struct Case {
        const char* count;
        std::uint64_t fields;  // the rows' and the note's
        bool warned;
    };
    // The expected fields are the rows plus the note: 1 + 1 = 2, 4 + 1 = 5, and for a million rows
    // the 50 that are laid out + 1 = 51. A report from before the scripts would say 2 each time,
    // so the last two cases are the telling ones.
    for (const auto& c : {Case{"1", 2, false}, Case{"4", 5, false}, Case{"1000000", 51, true}}) {
        SCOPED_TRACE(c.count);
        Session session;
        auto id = session.open("rows.pdf", {}, form(c.count), std::nullopt);
        ASSERT_TRUE(id) << id.error().message();
        const auto& doc = doc_of(session, *id);
        ASSERT_TRUE(doc.xfa_report);
        EXPECT_EQ(doc.xfa_report->fields, c.fields);
        // The report's counts must agree with the document's own lists, or the notice would
        // describe a layout the user isn't looking at.
        EXPECT_EQ(doc.xfa_report->fields, doc.info.fields.size());
        EXPECT_EQ(doc.xfa_report->pages, doc.info.pages.size());
        const auto& w = doc.xfa_report->warnings;
        EXPECT_EQ(std::any_of(w.begin(), w.end(), [](const std::string& n) {
                      return n.find("only the first 50 are laid out") != std::string::npos;
                  }),
                  c.warned)
            << ::testing::PrintToString(w);
    }
}

// The clicks share one session and their order matters: "spin" must come last, because after it
// the form's scripts are off and no other button would run.
TEST(XfaScripts, ButtonClicksAreUndoStepsAndAScriptThatRunsTooLongTurnsTheScriptsOff) {
    Session session;
    auto id = session.open("buttons.pdf", {}, button_form(), std::nullopt).value();
    auto& doc = doc_of(session, id);
    ASSERT_TRUE(doc.xfa_report);
    ASSERT_TRUE(doc.form_template);
    const auto click = [&](const std::string& leaf) {
        const auto som = session.xfa_click(id, field_named(doc_of(session, id), leaf));
        EXPECT_TRUE(som) << leaf;
        // EXPECT does not stop the test, so if no path was found value_or sends the bare leaf on
        // and the edit can fail with a message, instead of an empty optional being dereferenced.
        return session.apply(id, edit::Edit(edit::RunFormScript{som.value_or(leaf), "click"}));
    };
    auto r = click("go");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(value(doc_of(session, id), "note"), "clicked");
    EXPECT_EQ(doc_of(session, id).editor->undo.back().label.text, "Run form script");
    EXPECT_EQ(doc_of(session, id).editor->undo.size(), 1u);

    // A field without a click script says so.
    r = session.apply(id, edit::Edit(edit::RunFormScript{"form1[0].note[0]", "click"}));
    // The note does have a script, but for exit, so the refusal is about the activity asked for
    // and not about a field without scripts.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "form1[0].note[0] has no click script");

    // An exit script may not print: the request is dropped and the console says so.
    (void)session.take_js_output(id);
    // Typing runs the field's exit script, which asks to print. The fill-in itself must still
    // succeed.
    ASSERT_TRUE(session.apply(id, fill(doc_of(session, id), "note", "typed")));
    auto out = session.take_js_output(id);
    EXPECT_TRUE(out.requests.empty());
    EXPECT_TRUE(holds(out.console,
                      "form1[0].note[0] (exit): a script may only print when a button is clicked; ignored"))
        << ::testing::PrintToString(out.console);

    // An endless loop ends at its limit; the form keeps working.
    r = click("loop");
    // A script that hits its limit does not fail the edit. The click returns success and the
    // trouble is told in the output's errors, under the field's path and activity.
    ASSERT_TRUE(r) << r.error().message();
    out = session.take_js_output(id);
    ASSERT_FALSE(out.errors.empty());
    EXPECT_NE(out.errors.front().find("form1[0].loop[0] (click): "), std::string::npos) << out.errors.front();
    EXPECT_FALSE(doc_of(session, id).scripts_off);

    // A script that outlasts its time is abandoned and turns the form's scripts off.
    r = click("spin");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(doc_of(session, id).scripts_off);
    // Dropping the template is what makes later clicks impossible, so both signs are checked, here
    // and after the reopening.
    EXPECT_FALSE(doc_of(session, id).form_template);
    out = session.take_js_output(id);
    ASSERT_FALSE(out.messages.empty());
    EXPECT_EQ(out.messages.back(), js::kScriptsAbandoned);
    // The same button worked at the start of this test, so the refusal now comes from the scripts
    // being off.
    r = session.apply(id, edit::Edit(edit::RunFormScript{"form1[0].go[0]", "click"}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "this is not a laid-out XFA form, or JavaScript is off");

    // Opened again, the form runs its scripts.
    auto saved = session.save_bytes(id);
    // Saving still works after the scripts are off. The bytes are then opened in a new session,
    // which shows that the off state belongs to the open document and is not stored in the file.
    ASSERT_TRUE(saved) << saved.error().message();
    Session again;
    auto reopened = again.open("buttons.pdf", {}, *saved, std::nullopt).value();
    EXPECT_TRUE(doc_of(again, reopened).form_template);
    EXPECT_FALSE(doc_of(again, reopened).scripts_off);
}

namespace {

// A dynamic order form: rows of amounts, a total, a notes section and the buttons that change
// them.
doc_state::Bytes order_form() {
    // FormCalc is the XFA default language, so a FormCalc button leaves out the content type and a
    // JavaScript one has to name it.
    auto button = [](const std::string& name, const std::string& script, bool formcalc) {
        return R"(<field name=")" + name + R"(" w="1.5in" h="0.3in"><ui><button/></ui>)"
               R"(<event activity="click"><script)" +
               std::string(formcalc ? "" : R"( contentType="application/x-javascript")") + ">" +
               script + "</script></event></field>";
    };
    // `_Row` in the scripts is the manager of the Row subform's instances, which is how XFA lets a
    // script add or remove them. The minimum of 0 permits removing even the last row. The data
    // starts with one row whose amount is 5.
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <subform name="Row" layout="tb" w="8in"><occur min="0" max="-1" initial="1"/>
    <field name="Amount" w="2in" h="0.3in"><ui><numericEdit/></ui></field></subform>
  <field name="Total" w="2in" h="0.3in"><ui><numericEdit/></ui></field>
  <subform name="Notes" layout="tb" w="8in">
    <field name="Remark" w="3in" h="0.3in"><ui><textEdit/></ui></field></subform>)" +
            button("AddRow", "_Row.addInstance();", false) +
            button("RemoveFirst", "_Row.removeInstance(0);", false) +
            button("Sum", "Total = Sum(Row[*].Amount)", true) +
            button("HideNotes", "Notes.presence = \"hidden\";", false) + "</subform>",
        "<form1><Row><Amount>5</Amount></Row><Total/><Notes><Remark>r</Remark></Notes></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto bytes = quorvant_xfa::testing::build_xfa_pdf(pdf);
    return std::make_shared<const std::vector<std::uint8_t>>(bytes);
}

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa". A tag such as "<Row>" can't overlap itself, so here it is a plain count.
std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(XfaScripts, OrderFormButtonsAddAndRemoveRowsTotalThemAndHideASection) {
    Session session;
    auto id = session.open("order.pdf", {}, order_form(), std::nullopt).value();
    ASSERT_TRUE(doc_of(session, id).form_template);
    const auto click = [&](const std::string& leaf) {
        const auto som = session.xfa_click(id, field_named(doc_of(session, id), leaf));
        EXPECT_TRUE(som) << leaf;
        auto r = session.apply(id, edit::Edit(edit::RunFormScript{som.value_or(leaf), "click"}));
        EXPECT_TRUE(r) << leaf << ": " << (r ? "" : r.error().message());
    };
    // Reads the names afresh at each call, because adding or removing a row changes the field list
    // and may change which row is first.
    const auto amounts = [&] {
        std::vector<std::string> out;
        for (const auto& f : *doc_of(session, id).fields)
            if (f.name.find("Amount") != std::string::npos) out.push_back(f.name);
        return out;
    };
    ASSERT_EQ(amounts().size(), 1u);
    click("AddRow");
    ASSERT_EQ(amounts().size(), 2u);
    // Uses the second row's full name directly. fill() would look for "Amount" and type into the
    // first row.
    ASSERT_TRUE(session.apply(id, edit::Edit(edit::FillIn{amounts()[1], FieldValue::Text{"7"}})));
    click("Sum");
    // 5 from the form's data plus the 7 just typed into the new row.
    EXPECT_EQ(value(doc_of(session, id), "Total"), "12");
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved);
    EXPECT_EQ(count_of(datasets_of(*saved), "<Row>"), 2u) << datasets_of(*saved);
    click("RemoveFirst");
    EXPECT_EQ(amounts().size(), 1u);
    click("HideNotes");
    // Getting the bare leaf back means no field's name contains it any more. A visible field would
    // give its longer full name.
    EXPECT_EQ(field_named(doc_of(session, id), "Remark"), "Remark");
    // Each click is one step of its own.
    std::size_t steps = 0;
    // Adds a true comparison as 1, so the fill-in's step in between is left out. The four are
    // AddRow, Sum, RemoveFirst and HideNotes.
    for (const auto& e : doc_of(session, id).editor->undo) steps += e.label.text == "Run form script";
    EXPECT_EQ(steps, 4u);

    // The hidden section stays hidden in the saved file, opened again.
    saved = session.save_bytes(id);
    ASSERT_TRUE(saved);
    Session again;
    auto reopened = again.open("order.pdf", {}, *saved, std::nullopt).value();
    const auto kept = quorvant_xfa::script::overrides(doc_of(again, reopened).editor->doc);
    // The size is checked first, because the loop below would pass on an empty list without
    // testing anything.
    EXPECT_EQ(kept.presence.size(), 1u);
    for (const auto& [som, presence] : kept.presence) EXPECT_EQ(presence, "hidden") << som;
    EXPECT_EQ(field_named(doc_of(again, reopened), "Remark"), "Remark");
    // Two rows were in the data at the first save. After RemoveFirst the saved data must have just
    // one, not merely one field fewer on the page.
    EXPECT_EQ(count_of(datasets_of(*saved), "<Row>"), 1u) << datasets_of(*saved);
}

// FormCalc scripts reach the form's JavaScript script objects, and its named texts, by name:
// they call the objects' functions and read their variables, values crossing as numbers, texts
// and nulls; what a function does to the form shows in the FormCalc script that called it.
TEST(XfaScripts, FormCalcCallsTheFormsJavaScriptObjectsAndReadsTheirVariables) {
    // No content type is given, so these scripts are FormCalc, where `$` is the field the script
    // belongs to. They run at open, and the results can be read without a click.
    auto field = [](const std::string& name, const std::string& script) {
        return R"(<field name=")" + name + R"(" w="2in" h="0.3in"><ui><textEdit/></ui>)"
               R"(<event activity="initialize"><script>)" + script + "</script></event></field>";
    };
    quorvant_xfa::testing::XfaPdf pdf;
    // The variables cover each thing a FormCalc script can reach here: a JavaScript object with
    // numbers, text, null and functions, a named text, and a FormCalc object, so that "read" mixes
    // both languages in one expression.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <variables><script name="JsUtil" contentType="application/x-javascript">
    var rate = 4, label = "four", nothing = null, calls = 0;
    function twice(n) { calls++; return 2 * n; }
    function kind(x) { return x === null ? "null" : typeof x; }
    function mark(v) { xfa.form.form1.marked.rawValue = v; return "done"; }
    function boom() { throw new Error("out of range"); }
  </script><text name="Greeting">hello</text>
  <script name="Fc" contentType="application/x-formcalc">func half(n) do return n / 2 endfunc</script>
  </variables>)" +
            field("call", "$.rawValue = JsUtil.twice(21)") +
            field("read", "$.rawValue = JsUtil.rate * 10 + Fc.half(JsUtil.twice(1))") +
            field("text", "$.rawValue = Concat(JsUtil.label, \"-\", Greeting.value)") +
            field("kinds", "$.rawValue = Concat(JsUtil.kind(1), JsUtil.kind(\"a\"), "
                           "JsUtil.kind(null), JsUtil.nothing == null, JsUtil.missing == null)") +
            field("state", "JsUtil.twice(1)\nJsUtil.twice(2)\n$.rawValue = JsUtil.calls") +
            field("effect", "$.rawValue = Concat(JsUtil.mark(\"yes\"), \":\", marked)") +
            R"(<field name="marked" w="2in" h="0.3in"><ui><textEdit/></ui></field>)" +
            field("error", "$.rawValue = JsUtil.boom()") + "</subform>",
        "<form1><call/><read/><text/><kinds/><state/><effect/><marked/><error/></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    const auto built = quorvant_xfa::testing::build_xfa_pdf(pdf);
    Session session;
    auto id = session.open("objects.pdf", {}, std::make_shared<const std::vector<std::uint8_t>>(built),
                           std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto& doc = doc_of(session, *id);
    // Worked results: "read" is 4 * 10 + half of twice(1) = 41, and "kinds" ends in 11 because
    // each true comparison with null gives 1. "state" is 2 although "call" and "read" also call
    // twice(), so the counter does not carry over from one field's script to the next. "error"
    // stays empty since boom() throws before the assignment.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"call", "42"}, {"read", "41"},          {"text", "four-hello"},
        {"kinds", "numberstringnull11"}, {"state", "2"}, {"effect", "done:yes"},
        {"marked", "yes"}, {"error", ""},
    };
    for (const auto& [name, expected] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(value(doc, name), expected);
    }
    // The JavaScript error is the FormCalc script's error, told in the console.
    const auto out = session.take_js_output(*id);
    // The text thrown in JavaScript has to come through inside the FormCalc error, so the author
    // of a form can see what went wrong.
    EXPECT_TRUE(std::any_of(out.errors.begin(), out.errors.end(), [](const std::string& e) {
        return e.find("out of range") != std::string::npos;
    })) << ::testing::PrintToString(out.errors);
}

// A real form's own scripts at open and after a fill-in: none stops the batch, scripts that call
// what the form's script objects would hold end as the interpreter's errors, and the typed value
// reaches well-formed datasets.
TEST(XfaScripts, TheImmigrationFormRunsItsScriptsAndKeepsItsDataWellFormed) {
    QV_REQUIRE_CORPUS();
    const auto bytes =
        bytes_of(tk::read_file((tk::corpus_dir() / "pdfjs/xfa_filled_imm1344e.pdf").string()));
    Session session;
    auto id = session.open("imm.pdf", {}, bytes, std::nullopt).value();
    ASSERT_TRUE(doc_of(session, id).form_template);
    auto out = session.take_js_output(id);
    // Errors as such are allowed, since some of this form's scripts do fail. Refused are two
    // kinds: the notice that the whole batch was stopped, and an internal error.
    for (const auto& e : out.errors) {
        EXPECT_EQ(e.find("The form's scripts were stopped"), std::string::npos) << e;
        EXPECT_EQ(e.find("internal error"), std::string::npos) << e;
    }
    const auto name = field_named(doc_of(session, id), "FamilyName");
    auto r = session.apply(id, edit::Edit(edit::FillIn{name, FieldValue::Text{"Kestrelson"}}));
    ASSERT_TRUE(r) << r.error().message();
    // Taken again after the fill-in, so the console lines checked next belong to that edit and not
    // to the opening.
    out = session.take_js_output(id);
    for (const auto& line : out.console) EXPECT_EQ(line.find("datasets"), std::string::npos) << line;
    auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const auto data = datasets_of(*saved);
    // The angle brackets make sure the name is the whole content of an element rather than part of
    // a longer text.
    EXPECT_NE(data.find(">Kestrelson<"), std::string::npos);
    // Without the tool the test ends here and passes on the checks above. The well-formedness
    // check runs just where xmllint is installed.
    if (!tk::tool_exists("xmllint")) return;
    tk::TempDir dir;
    const auto path = dir.file("datasets.xml");
    tk::write_file(path, data);
    const auto lint = tk::run_tool({"xmllint", "--noout", path});
    // xmllint exits with a non-zero code when it can't parse the file, and its error text is shown
    // to help find the spot.
    EXPECT_EQ(lint.exit_code, 0) << lint.err;
}

}  // namespace xfa_scripts_test
