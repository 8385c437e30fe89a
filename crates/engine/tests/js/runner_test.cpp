// The engine's field-script runner: over a host giving canned outcomes, and over the real host
// through a session filling in forms.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/script_stop.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

#include "../dispatch/xfa_fakes.hpp"

namespace runner_test {

namespace {

using namespace quorvant_engine;
using quorvant_cos::document::Document;
using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::FieldValue;
using quorvant_forms::Widget;
using quorvant_forms::scripting::FieldChange;
using quorvant_js::model::FieldState;
using quorvant_js::model::Outcome;
namespace model = quorvant_js::model;

// Wraps the given objects in a header, cross-reference table and trailer, with the placeholders
// left for build_pdf to fill in. Object 1 has to be the catalog, since the trailer's /Root points
// there; trailer_extra is pasted into the trailer dictionary, as small_form does to add its /Info.
Document doc_of(const std::string& objects, const std::string& trailer_extra = "") {
    const std::string text = quorvant_testkit::build_pdf("%PDF-1.7\n" + objects +
                                                         "\n{{xref}}trailer << /Size {{size}} /Root 1 0 R " +
                                                         trailer_extra +
                                                         " >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    // Throws instead of asserting: gtest's ASSERT macros need a function returning void, and this
    // one also runs inside Fixture's member initialisers. gtest reports the exception as a failure
    // of the running test.
    if (!doc) throw std::runtime_error(doc.error().message());
    return std::move(*doc);
}

// Copies the text into the shared, immutable buffer that Session::open takes, so the string passed
// in may be a temporary.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A host that answers every run with `answer` and records what it was given.
class HostFake : public quorvant_js::Service {
public:
    using Doc = quorvant_js::Doc;
    // The inputs of one run, held by value. The fields arrive behind a shared pointer and are
    // copied out of it, so a test can still look at them after the run is over.
    struct Call {
        model::Event event;
        model::DocInfo doc;
        std::vector<FieldState> fields;
        std::vector<std::string> doc_scripts;
        std::uint64_t budget = 0;
        std::uint64_t time_ms = 0;
    };
    std::vector<Call> calls;
    // Left empty, a run echoes the event's value with an Outcome otherwise at its defaults, which
    // the runner takes as accepted. A test that sets it must fill in Outcome::value itself, as the
    // echo is then skipped.
    std::function<Outcome(const Call&)> answer;

    model::Outcome run_shared(std::string_view, const model::Event& event, const model::DocInfo& doc,
                              model::SharedFields fields, const quorvant_js::DocScripts& doc_scripts,
                              quorvant_js::Limits limits, std::uint64_t budget) override {
        // Recorded before answering, so an answer that looks at `calls` counts the current run
        // too: the first run sees a size of 1, which OneEditOneBudget relies on. The reference
        // handed to `answer` lives in the vector and would dangle after the next push_back, so an
        // answer must not keep it.
        calls.push_back({event, doc, *fields, doc_scripts.texts(), budget, limits.time_ms});
        if (answer) return answer(calls.back());
        Outcome o;
        o.value = event.value;
        return o;
    }
    // Overriding this one overload hides the base class's other `run` overloads; the
    // using-declaration below brings them back. It answers with a default report.
    quorvant_js::Result<quorvant_js::ScriptReport> run(Doc&, const std::string&, const std::string&) override {
        return {};
    }
    using quorvant_js::Service::run;
};

// Two pages, an /Info with a string and a number, two document scripts, one text field with a
// widget flagged /F 6 and a check box whose two widgets have the on states Yes and No.
Document small_form() {
    // The name tree lists (b) before (a) on purpose, so a test can tell name order from file
    // order. Object 5 is field and widget in one, while object 6 is a field whose two widgets are
    // separate kids. /Ff 3 sets bits 1 and 2, read-only and required, and /Author is UTF-16 with a
    // byte order mark, so it needs decoding.
    return doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> "
        "/Names << /JavaScript << /Names [(b) 20 0 R (a) 21 0 R] >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 7 0 R 8 0 R] >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ann) /F 6 /Ff 3 /MaxLen 9 "
        "/Rect [0 0 50 20] /P 3 0 R >> endobj\n"
        "6 0 obj << /FT /Btn /T (ok) /Kids [7 0 R 8 0 R] >> endobj\n"
        "7 0 obj << /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 30 10 40] /P 3 0 R "
        "/AP << /N << /Yes 9 0 R /Off 9 0 R >> >> >> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Widget /Parent 6 0 R /Rect [0 50 10 60] /P 3 0 R "
        "/AP << /N << /No 9 0 R /Off 9 0 R >> >> >> endobj\n"
        "9 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >> stream\n\nendstream endobj\n"
        "10 0 obj << /Title (A Form) /Pages 2 /Author <FEFF00C4> >> endobj\n"
        "20 0 obj << /S /JavaScript /JS (var b = 2;) >> endobj\n"
        "21 0 obj << /S /JavaScript /JS (var a = 1;) >> endobj\n",
        "/Info 10 0 R");
}

// The member order matters, as C++ initialises members in the order they are declared: the lambda
// for `services` reads `host`, `fields` is read from `doc`, and `runner` is built from both
// `services` and `doc`. Moving one above what it uses would read an object not yet constructed.
// Each Fixture has one runner, so budget, stop flag and output carry over between its runs as
// within one edit.
struct Fixture {
    std::shared_ptr<HostFake> host = std::make_shared<HostFake>();
    Services services = [this] {
        auto s = Services::defaults();
        s.js = host;
        return s;
    }();
    Document doc = small_form();
    std::vector<Field> fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    js::JsRunner runner{services, doc, "form.pdf"};

    // Each run is for fields[0], the text field `name`. The script text is a dummy, since HostFake
    // ignores it and the outcome comes from `answer` alone.
    quorvant_forms::scripting::ScriptResult run(std::uint8_t event, const std::string& value = "v") {
        return runner.run(event, "script()", fields[0], value, fields);
    }
};

TEST(JsRunner, HandsTheHostTheDocumentTheEventAndTheFields) {
    Fixture f;
    ASSERT_EQ(f.fields.size(), 2u);
    // The index is the event code passed to the runner, so the order of the names pins the codes:
    // 0 is Keystroke, 1 Validate, 2 Calculate and 3 Format.
    const char* names[] = {"Keystroke", "Validate", "Calculate", "Format"};
    for (std::uint8_t code = 0; code < 4; ++code) {
        const auto r = f.run(code, "typed");
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.value, "typed");
        const auto& call = f.host->calls.back();
        EXPECT_EQ(call.event.name, names[code]);
        EXPECT_EQ(call.event.type, "Field");
        EXPECT_EQ(call.event.target_name, "name");
        EXPECT_EQ(call.event.value, "typed");
    }
    // What the host learns about the document and its fields is checked on the first of the four
    // calls only; the loop above checked what differs by event.
    const auto& call = f.host->calls.front();
    EXPECT_EQ(call.doc.file_name, "form.pdf");
    EXPECT_EQ(call.doc.page_count, 2u);
    EXPECT_EQ(call.doc.page, 0u);
    EXPECT_FALSE(call.doc.has_xfa);
    // Keys arrive in lower case and only text entries are passed on: /Pages 2 is a number and is
    // missing here. The bytes FE FF 00 C4 of /Author come out as the single letter Ä.
    EXPECT_EQ(call.doc.info, (std::vector<std::pair<std::string, std::string>>{{"title", "A Form"},
                                                                              {"author", "Ä"}}));
    // Sorted by name, although the file lists (b) first. The runner's script numbers follow this
    // order, so script 1 is "a" and script 2 is "b".
    EXPECT_EQ(call.doc_scripts, (std::vector<std::string>{"var a = 1;", "var b = 2;"}));
    ASSERT_EQ(call.fields.size(), 2u);
    EXPECT_EQ(call.fields[0].name, "name");
    EXPECT_EQ(call.fields[0].display, 1);  // /F 6: hidden
    // Both this and `required` come from /Ff 3: 1 is the read-only bit and 2 the required bit.
    EXPECT_TRUE(call.fields[0].read_only);
    EXPECT_TRUE(call.fields[0].required);
    EXPECT_EQ(call.fields[0].max_len, 9u);
    EXPECT_EQ(call.fields[0].value, std::vector<std::string>{"Ann"});
    EXPECT_EQ(call.fields[1].kind, 1);
    EXPECT_EQ(call.fields[1].display, 0);  // no /F: printed
    // The check box has no option list of its own, so its options are the on states of its widgets
    // in widget order, each serving as both parts of the pair. The state Off, present in both /AP
    // dictionaries, is left out.
    EXPECT_EQ(call.fields[1].options,
              (std::vector<std::pair<std::string, std::string>>{{"Yes", "Yes"}, {"No", "No"}}));
    // The display codes were read once and kept.
    EXPECT_EQ(f.runner.displays.size(), 2u);
    EXPECT_TRUE(f.runner.output.empty());
}

// Each row's result is checked on its own, but all rows share one runner, so its output piles up
// over the table and is checked once at the end. A new row that alerts or fails also changes those
// two final lists.
TEST(JsRunner, OutcomesBecomeResultsAndOutput) {
    Fixture f;
    struct Row {
        const char* what;
        std::function<Outcome(const HostFake::Call&)> answer;
        // In the order used by the rows below: the value, whether it was accepted, the changes to
        // other fields, and the message for a refusal.
        quorvant_forms::scripting::ScriptResult result;
    };
    const Row rows[] = {
        {"refused with alerts: the last one is the message",
         [](const HostFake::Call& c) {
             // Both alerts reach the runner's output, but only the last one, "Too big", becomes
             // the refusal's message.
             Outcome o;
             o.value = c.event.value;
             o.rc = false;
             o.messages = {"first", "Too big"};
             return o;
         },
         {"v", false, {}, "Too big"}},
        {"refused without an alert: the library's wording",
         [](const HostFake::Call&) {
             // With no alert to quote, the message stays nullopt. The session test below shows the
             // wording the user then gets: "The value entered is not valid for the field [ t ]".
             Outcome o;
             o.value = "v";
             o.rc = false;
             return o;
         },
         {"v", false, {}, std::nullopt}},
        {"accepted with an alert: no message",
         [](const HostFake::Call&) {
             Outcome o;
             o.value = "w";
             o.messages = {"hi"};
             return o;
         },
         {"w", true, {}, std::nullopt}},
        {"a failing script lets the value through",
         [](const HostFake::Call&) {
             // An error overrides everything else in the outcome. The value "changed", the refusal
             // and the new value for `name` are all dropped: the result is the "v" that went in,
             // accepted, with no changes.
             Outcome o;
             o.value = "changed";
             o.rc = false;
             o.error = "TypeError: x is undefined";
             FieldState s;
             s.name = "name";
             s.value = {"other"};
             o.fields = {s};
             return o;
         },
         {"v", true, {}, std::nullopt}},
        {"changed fields become changes",
         [](const HostFake::Call& c) {
             Outcome o;
             o.value = "v";
             // Starts from the state the host was given, so only the value and the display code
             // differ. The attributes left alone come out as nullopt in the FieldChange, which is
             // how a change says "keep what is there".
             FieldState s = c.fields[1];
             s.value = {"Yes"};
             s.display = 3;
             o.fields = {s};
             return o;
         },
         {"v", true, {FieldChange{"ok", std::vector<std::string>{"Yes"}, 3, std::nullopt, std::nullopt}}, std::nullopt}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        f.host->answer = row.answer;
        EXPECT_EQ(f.run(quorvant_forms::scripting::kValidate), row.result);
    }
    // Gathered from three rows in table order, accepted or not. The "hi" of the accepted row is
    // here too, although that row's result has no message.
    EXPECT_EQ(f.runner.output.messages, (std::vector<std::string>{"first", "Too big", "hi"}));
    EXPECT_EQ(f.runner.output.errors, std::vector<std::string>{"TypeError: x is undefined"});
}

TEST(JsRunner, FieldScriptsMayNotSaveOrShowPanelsAndNotesComeOnce) {
    Fixture f;
    f.host->answer = [](const HostFake::Call&) {
        Outcome o;
        o.value = "v";
        // SaveAs and ShowPanel are taken out and each leaves a line in the console, while SetFocus
        // and Beep pass through in their order. Over the two runs below that makes four console
        // lines and four requests.
        o.requests = {model::SaveAs{}, model::SetFocus{"next"}, model::ShowPanel{1}, model::Beep{}};
        o.notes = {"the document script 1 failed"};
        return o;
    };
    // Run twice with the same outcome to tell the two kinds of output apart: console lines and
    // requests repeat with each run, while the same note is put in `errors` only once.
    f.run(quorvant_forms::scripting::kKeystroke);
    f.run(quorvant_forms::scripting::kKeystroke);
    EXPECT_EQ(f.runner.output.console,
              (std::vector<std::string>{std::string(js::kFieldSaveAs), std::string(js::kFieldShowPanel),
                                        std::string(js::kFieldSaveAs), std::string(js::kFieldShowPanel)}));
    ASSERT_EQ(f.runner.output.requests.size(), 4u);
    EXPECT_EQ(f.runner.output.requests[0], model::Request(model::SetFocus{"next"}));
    EXPECT_EQ(f.runner.output.requests[1], model::Request(model::Beep{}));
    EXPECT_EQ(f.runner.output.errors, std::vector<std::string>{"the document script 1 failed"});
    // `reported` is the memory behind that: a note already listed there is not added to `errors`
    // again.
    EXPECT_EQ(f.runner.output.reported, std::vector<std::string>{"the document script 1 failed"});
}

// A document script's failure names the script, the field and the event it ran before.
TEST(JsRunner, ADocumentScriptsNoteNamesTheScriptAndTheEvent) {
    // The number in a note counts from 1 in name order, so "document script 2" is "b". The fixture
    // has just two scripts, so number 9 matches none and that note passes through word for word.
    // The second run adds nothing, as both notes have already been reported.
    Fixture f;
    f.host->answer = [](const HostFake::Call&) {
        Outcome o;
        o.value = "v";
        o.notes = {"document script 2: TypeError: x is undefined", "document script 9: other"};
        return o;
    };
    f.run(quorvant_forms::scripting::kValidate);
    f.run(quorvant_forms::scripting::kValidate);
    EXPECT_EQ(f.runner.output.errors,
              (std::vector<std::string>{"document script \"b\" (run before the validate script of "
                                        "name): TypeError: x is undefined",
                                        "document script 9: other"}));
}

// Uses the default services rather than HostFake, so the scripts are really compiled and run. Both
// runs go through one runner, which owns the compiled document scripts.
TEST(JsRunner, CompilesTheDocumentScriptsOnceForAllItsRuns) {
    const Services services = Services::defaults();
    const Document doc = small_form();
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    js::JsRunner runner(services, doc, "form.pdf");
    // Building the runner compiles nothing; the document scripts are compiled when the first field
    // script needs them.
    EXPECT_EQ(runner.scripts.compiled_count(), 0u);
    // The document scripts set a = 1 and b = 2, so the rows give 1 + 2 = 3 and 1 * 10 + 2 = 12.
    // The first script assigns a number and the second a string, and both come back as text.
    const std::pair<const char*, const char*> rows[] = {{"event.value = a + b;", "3"},
                                                        {"event.value = String(a * 10 + b);", "12"}};
    for (const auto& [script, expected] : rows) {
        SCOPED_TRACE(script);
        const auto ran =
            runner.run(quorvant_forms::scripting::kCalculate, script, fields[0], "", fields);
        EXPECT_TRUE(runner.output.errors.empty());
        EXPECT_EQ(ran.value, expected);
        // Two in both rounds: one for each document script after the first run, and no more after
        // the second. The calculation scripts themselves are not counted.
        EXPECT_EQ(runner.scripts.compiled_count(), 2u);
    }
}

// The runner keeps one instruction budget for all scripts of an edit and takes each run's
// instructions off it, so a chain of scripts cannot use more than a single script could.
TEST(JsRunner, OneEditOneBudget) {
    Fixture f;
    // The first run spends just over half, the second all it is given.
    f.host->answer = [&f](const HostFake::Call& c) {
        Outcome o;
        o.value = c.event.value;
        // The host records the call before answering, so a size of 1 means this is the first run.
        // Later runs report using exactly the budget they were given, which brings the runner to
        // zero.
        o.instructions = f.host->calls.size() == 1 ? c.budget / 2 + 1 : c.budget;
        return o;
    };
    EXPECT_EQ(f.run(quorvant_forms::scripting::kCalculate).value, "v");
    EXPECT_EQ(f.host->calls[0].budget, quorvant_js::kInstructionBudget);
    // The second run gets what the first left, and spends the rest.
    f.run(quorvant_forms::scripting::kCalculate);
    // With a budget of 100 the first run spends 100 / 2 + 1 = 51 and leaves 49, which is 100 / 2 -
    // 1. This holds for an even budget only: of 101 the first run would leave 50, while 101 / 2 -
    // 1 is 49.
    EXPECT_EQ(f.host->calls[1].budget, quorvant_js::kInstructionBudget / 2 - 1);
    EXPECT_EQ(f.runner.budget_left, 0u);
    // No further script starts; each counts as failing and its value passes.
    const auto third = f.run(quorvant_forms::scripting::kCalculate, "kept");
    // Still two: the runner turns the third script away itself and never asks the host.
    EXPECT_EQ(f.host->calls.size(), 2u);
    EXPECT_TRUE(third.accepted);
    EXPECT_EQ(third.value, "kept");
    // Just one error, from the third run. Using up the budget is no error in itself; only a script
    // that finds nothing left is reported.
    EXPECT_EQ(f.runner.output.errors, std::vector<std::string>{std::string(js::kRanTooLong)});
}

// A run stopped for its time ends its edit's scripts like a spent budget; so does the edit's
// own time.
TEST(JsRunner, AStoppedRunEndsTheEditsScripts) {
    Fixture f;
    f.host->answer = [](const HostFake::Call& c) {
        Outcome o;
        o.value = c.event.value;
        // The host sets both: `error` gives the text to report and lets the typed value through,
        // while `stopped` is what keeps the edit's later scripts from starting.
        o.error = "RangeError: execution timeout";
        o.stopped = true;
        return o;
    };
    EXPECT_EQ(f.run(quorvant_forms::scripting::kKeystroke, "typed").value, "typed");
    ASSERT_EQ(f.host->calls.size(), 1u);
    // The time limit handed to the host applies to a single run; the limit for the whole edit is
    // the runner's total_ms, tried at the end of this test.
    EXPECT_EQ(f.host->calls[0].time_ms, quorvant_js::kFieldEventMs);
    EXPECT_TRUE(f.runner.stopped);
    // A different event on the same runner, to show that the stop holds for the whole edit and not
    // just for the script that was stopped.
    const auto next = f.run(quorvant_forms::scripting::kFormat, "kept");
    EXPECT_EQ(f.host->calls.size(), 1u);
    EXPECT_TRUE(next.accepted);
    EXPECT_EQ(next.value, "kept");
    // The stopped run is reported in the host's own words, and the script that was then not
    // started as having run too long.
    EXPECT_EQ(f.runner.output.errors, (std::vector<std::string>{"RangeError: execution timeout",
                                                                std::string(js::kRanTooLong)}));

    Fixture spent;
    // With no time left for the edit, not even the first script starts, and the typed value is
    // kept as with a spent budget.
    spent.runner.total_ms = 0;
    EXPECT_EQ(spent.run(quorvant_forms::scripting::kKeystroke, "typed").value, "typed");
    EXPECT_TRUE(spent.host->calls.empty());
}

// The /F bits that count here are 2 for hidden, 4 for print and 32 for no view. Hidden gives 1
// even with print set (6 = 2 + 4), no view gives 3 with or without print (36 = 32 + 4), print
// alone gives 0 and no bit at all gives 2. A missing /F is not the same as /F 0: it counts as
// printed and gives 0. A whole number written as a real, 6.0, is read like 6, and a string gives
// the same code as no /F.
TEST(JsDisplay, CodesFromTheFirstWidgetsFlags) {
    const struct {
        const char* f;
        std::int32_t code;
    } rows[] = {
        {"", 0}, {"/F 4", 0}, {"/F 6", 1}, {"/F 32", 3}, {"/F 0", 2}, {"/F 36", 3},
        {"/F 6.0", 1}, {"/F 4.5", 0}, {"/F (x)", 0}, {"/F 99999999999999999999.0", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.f);
        const Document doc = doc_of(std::string("1 0 obj << /Type /Catalog >> endobj\n2 0 obj << /Subtype /Widget ") +
                                    row.f + " >> endobj\n3 0 obj << /Subtype /Widget /F 2 >> endobj\n");
        // The second widget is there to be ignored: its /F 2 alone would give 1, so a lookup that
        // went past the first widget would break the rows expecting another code.
        const std::vector<Widget> widgets{Widget{.reference = {2, 0}}, Widget{.reference = {3, 0}}};
        EXPECT_EQ(js::display(doc, widgets), row.code);
    }
    const Document doc = doc_of("1 0 obj << /Type /Catalog >> endobj\n");
    // A field without widgets has no flags to read and gets the same code as a widget without /F.
    EXPECT_EQ(js::display(doc, {}), 0);
}

TEST(JsChanges, OnlyWhatDiffersForNamesKnownBefore) {
    auto state = [](std::string name, std::vector<std::string> value, std::int32_t display = 0) {
        FieldState s;
        s.name = std::move(name);
        s.value = std::move(value);
        s.display = display;
        return s;
    };
    // The name "a" appears twice with different values. Had the last one counted, "1" would differ
    // from "other" and the unchanged "a" in `after` would be reported as a change.
    const std::vector<FieldState> before{state("a", {"1"}), state("b", {"x"}), state("a", {"other"})};
    // A second entry for "b" with its value untouched and only read_only set, so that the two
    // changes to "b" come from separate entries.
    auto b_flags = state("b", {"x"});
    b_flags.read_only = true;
    const std::vector<FieldState> after{state("a", {"1"}),   // the first "a" wins: no change
                                        state("b", {"x", "y"}, 2), b_flags,
                                        state("new", {"z"})};  // unknown before: skipped
    const auto out = js::changes(before, after);
    // One change for each entry that differs, not one for each name: the two entries for "b" are
    // compared with the earlier "b" separately and are not merged.
    ASSERT_EQ(out.size(), 2u);
    // Only what differs is filled in: the new value and display 2 are set, and the flags, the same
    // as before, stay nullopt.
    EXPECT_EQ(out[0], (FieldChange{"b", std::vector<std::string>{"x", "y"}, 2, std::nullopt, std::nullopt}));
    EXPECT_EQ(out[1], (FieldChange{"b", std::nullopt, std::nullopt, true, std::nullopt}));
    // A field missing from `after` counts as unchanged, so a host need return only the fields a
    // script touched.
    EXPECT_TRUE(js::changes(before, {}).empty());
}

// ---- the real host, through a session ----

// One text field `t` with the given /AA, and a document-level script.
std::string scripted_form(const std::string& aa, const std::string& doc_script = "var ready = true;") {
    // `doc_script` is pasted into a PDF literal string, and so are the scripts the callers put in
    // `aa`, so their parentheses are written with a backslash to keep one from ending the string
    // early. In /AA, /K is the keystroke script, /V the validation and /F the format. An empty
    // `aa` gives a field without scripts. The field has no /V, so it starts out with no value.
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /DA (/Helv 0 Tf 0 g) >> "
        "/Names << /JavaScript << /Names [(init) << /S /JavaScript /JS (" + doc_script + ") >>] >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (t) /DA (/Helv 12 Tf 0 g) "
        "/Rect [10 10 250 30] /P 3 0 R /AA << " + aa + " >> >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Reads the fields afresh from the session's current document on each call, so it sees the state
// after the latest edit or run. A missing field gives a marker text, to tell it from a field with
// no value, which gives an empty vector.
std::vector<std::string> value_of(Session& session, doc_state::DocId id, const std::string& name) {
    const auto& doc = *session.find(id).value();
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc.editor->doc).fields)
        if (f.name == name) return f.value;
    return {"<no field>"};
}

// The decoded normal appearance of the named field's first widget.
std::string appearance_of(Session& session, doc_state::DocId id, const std::string& name) {
    // Follows the widget's /AP to its /N stream and returns the decoded content. Each way this can
    // fail returns its own bracketed text instead of throwing, so a failed search in the result
    // shows where the lookup ended.
    const auto& doc = session.find(id).value()->editor->doc;
    for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields) {
        // A field that has the name but no widgets is passed over and the search goes on, so
        // reading front() below is valid.
        if (f.name != name || f.widgets.empty()) continue;
        const auto widget = doc.get(f.widgets.front().reference.num);
        const auto* d = widget->as_dict();
        const auto* ap = d != nullptr ? d->get("AP") : nullptr;
        // /AP may be a dictionary in place or a reference to one, so it is looked up through the
        // document; /N is resolved in the same way below.
        const auto ap_dict = ap != nullptr ? doc.dict(*ap) : std::nullopt;
        const auto* n = ap_dict ? ap_dict->get("N") : nullptr;
        if (n == nullptr) return "<no appearance>";
        const auto stream = doc.resolve(*n);
        if (stream->as_stream() == nullptr) return "<not a stream>";
        const auto data = stream->as_stream()->decoded_strict();
        return data ? std::string(data->begin(), data->end()) : "<undecodable>";
    }
    return "<no field>";
}

TEST(JsFieldScripts, ValidationRefusalsKeystrokeErrorsAndSaveAs) {
    struct Row {
        const char* aa;
        const char* error;   // the fill-in's refusal; empty: accepted
        const char* stored;  // the value afterwards
        const char* logged;  // a text in the output's errors or console; empty: none
    };
    // Each row fills in "9". In the first, 9 > 5 refuses it with the alert as message; in the
    // second, no alert leaves the library's wording. A keystroke script that throws or asks for
    // Save As does not hold the value back: "9" is stored and the complaint goes to the output.
    const Row rows[] = {
        {"/V << /S /JavaScript /JS (if \\(event.value > 5\\) { app.alert\\(\"Too big\"\\); event.rc = false; }) >>",
         "Too big", "", ""},
        {"/V << /S /JavaScript /JS (event.rc = false;) >>",
         "The value entered is not valid for the field [ t ]", "", ""},
        {"/K << /S /JavaScript /JS (throw new Error\\(\"broken\"\\);) >>", "", "9", "broken"},
        {"/K << /S /JavaScript /JS (app.execMenuItem\\(\"SaveAs\"\\);) >>", "", "9",
         "A field script asked to save the document as a new file; only a button may open Save As"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.aa);
        Session session;
        auto id = session.open("f.pdf", {}, bytes_of(scripted_form(row.aa)), std::nullopt).value();
        auto filled = session.apply(id, edit::FillIn{"t", FieldValue::Text{"9"}});
        // Tests the first character of the C string, so "" means the fill-in must be accepted.
        // `stored` and `logged` below work the same way.
        if (*row.error) {
            ASSERT_FALSE(filled);
            EXPECT_EQ(filled.error().message(), row.error);
        } else {
            ASSERT_TRUE(filled) << filled.error().message();
        }
        // After a refusal the field has no value at all, so the expected vector is empty rather
        // than holding one empty string.
        EXPECT_EQ(value_of(session, id, "t"),
                  *row.stored ? std::vector<std::string>{row.stored} : std::vector<std::string>{});
        const auto out = session.take_js_output(id);
        if (*row.logged) {
            std::string all;
            for (const auto& e : out.errors) all += e + "\n";
            for (const auto& c : out.console) all += c + "\n";
            EXPECT_NE(all.find(row.logged), std::string::npos) << all;
            // For the last row this shows that the Save As request was dropped as well as noted in
            // the console.
            EXPECT_TRUE(out.requests.empty());
        }
    }
}

TEST(JsFieldScripts, AFailingDocumentScriptIsReportedOncePerTake) {
    Session session;
    // The field's script merely accepts. It is there so that each fill runs a script, because the
    // failing document script runs ahead of it.
    const auto form = scripted_form("/K << /S /JavaScript /JS (event.rc = true;) >>",
                                    "undefinedFunction\\(\\);");
    auto id = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
    // Each fill is an edit of its own, yet the failure is listed once: the session gathers the
    // output over edits until it is taken, and the list of reported notes is gathered with it.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(session.apply(id, edit::FillIn{"t", FieldValue::Text{std::to_string(i)}}));
    auto out = session.take_js_output(id);
    ASSERT_EQ(out.errors.size(), 1u) << (out.errors.empty() ? "" : out.errors.back());
    EXPECT_EQ(out.reported, out.errors);
    // Taking the output clears it along with the list of reported notes, which is why the next
    // fill can report the same failure again.
    EXPECT_TRUE(session.take_js_output(id).empty());
    // After the take it is reported again.
    ASSERT_TRUE(session.apply(id, edit::FillIn{"t", FieldValue::Text{"x"}}));
    EXPECT_EQ(session.take_js_output(id).errors.size(), 1u);
    // With JavaScript off no script runs and nothing is left.
    session.javascript_off = true;
    ASSERT_TRUE(session.apply(id, edit::FillIn{"t", FieldValue::Text{"y"}}));
    EXPECT_TRUE(session.take_js_output(id).empty());
}

// The first script stopped for its time turns the form's scripts off: the console says so
// once, later fills run no script at all, and the next open runs them again.
TEST(JsFieldScripts, AScriptStoppedForItsTimeTurnsTheFormsScriptsOff) {
    const char* const endless = "while \\(true\\) {}";
    struct Row {
        std::string aa;
        std::string doc_script;
    };
    // The endless script sits in turn in the keystroke, validation, format and document scripts.
    // The last row needs no endless loop: h(40) calls itself twice at each level, some 2^41 calls
    // in all, and its catch block starts over on whatever error it is given, so the stop has to
    // get past the script's own error handling.
    const Row rows[] = {
        {std::string("/K << /S /JavaScript /JS (") + endless + ") >>", "var ready = true;"},
        {std::string("/V << /S /JavaScript /JS (") + endless + ") >>", "var ready = true;"},
        {std::string("/F << /S /JavaScript /JS (") + endless + ") >>", "var ready = true;"},
        {"/K << /S /JavaScript /JS (event.rc = true;) >>", endless},
        // Recursion that catches its error and recurses again.
        {"/K << /S /JavaScript /JS (event.rc = true;) >>",
         "function h\\(n\\) { try { return n ? h\\(n - 1\\) + h\\(n - 1\\) : 0; } catch \\(e\\) "
         "{ return h\\(n - 1\\) + h\\(n - 1\\); } } h\\(40\\);"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.aa + " / " + row.doc_script);
        const auto form = scripted_form(row.aa, row.doc_script);
        Session session;
        auto id = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
        // Being stopped is not a refusal: the fill-in succeeds and the value is stored, whichever
        // script ran out of time.
        ASSERT_TRUE(session.apply(id, edit::FillIn{"t", FieldValue::Text{"1"}}));
        EXPECT_EQ(value_of(session, id, "t"), std::vector<std::string>{"1"});
        EXPECT_TRUE(session.find(id).value()->scripts_off);
        auto out = session.take_js_output(id);
        const std::string note(js::kScriptsAbandoned);
        // Counted rather than just found, since the note must appear once even when further
        // scripts of the same edit are due after the stop.
        EXPECT_EQ(std::count(out.console.begin(), out.console.end(), note), 1);
        // No script runs: nothing fails and nothing is said.
        ASSERT_TRUE(session.apply(id, edit::FillIn{"t", FieldValue::Text{"2"}}));
        EXPECT_EQ(value_of(session, id, "t"), std::vector<std::string>{"2"});
        EXPECT_TRUE(session.take_js_output(id).empty());
        // Naming a field makes this a run on the form's behalf, so it is refused while the form's
        // scripts are off. A console run, with nullopt for the name, still works, as
        // AConsoleScriptStoppedForItsTimeTurnsTheFormsScriptsOff shows.
        EXPECT_EQ(session.run_javascript(id, "1", "t").error().message(), js::kScriptsAreOff);

        // The same bytes opened again in the same session, with the first document still open:
        // scripts_off belongs to the opened document, not to the file or the session.
        auto again = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
        EXPECT_FALSE(session.find(again).value()->scripts_off);
    }
}

// The user's stop, given while an edit's scripts run on a worker thread, ends them as a run
// past its time: the value is kept and the form's scripts are off.
TEST(JsFieldScripts, TheUsersStopEndsTheEditsScripts) {
    const auto form = scripted_form("/K << /S /JavaScript /JS (while \\(true\\) {}) >>",
                                    "var ready = true;");
    // Covers a stop already set when the edit begins and one that arrives while the script loops.
    // Both must end alike.
    for (const bool before : {true, false}) {
        SCOPED_TRACE(before ? "stopped before the edit" : "stopped while it runs");
        Session session;
        auto id = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
        // The worker thread uses this flag and `filled` by reference, so both have to outlive it;
        // the join below sees to that.
        std::atomic<bool> stop{before};
        quorvant_core::Result<void, EditError> filled;
        std::thread worker([&] {
            // Has to be created on the thread that applies the edit and to live until apply
            // returns, as the stop counts only within its scope.
            const quorvant_engine::js::StopScripts scope(&stop);
            filled = session.apply(id, edit::FillIn{"t", FieldValue::Text{"1"}});
        });
        if (!before) {
            // Gives the worker time to get into the loop. The result does not depend on it: if the
            // edit has not started by then, this becomes the case of a stop set beforehand, with
            // the same expectations.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop = true;
        }
        // Joined before `filled` is read: the worker writes it, and without the join the read
        // would race with that write.
        worker.join();
        ASSERT_TRUE(filled) << filled.error().message();
        EXPECT_EQ(value_of(session, id, "t"), std::vector<std::string>{"1"});
        EXPECT_TRUE(session.find(id).value()->scripts_off);
    }
    // Outside a StopScripts nothing is stopped.
    EXPECT_EQ(quorvant_engine::js::current_stop(), nullptr);
}

TEST(RunJavaScript, AConsoleScriptStoppedForItsTimeTurnsTheFormsScriptsOff) {
    Session session;
    auto id = session.open("f.pdf", {}, bytes_of(scripted_form("")), std::nullopt).value();
    // The inner loop sits in a try block inside an outer endless loop, so a stop the script could
    // catch would just start it over.
    auto ran =
        session.run_javascript(id, "for (;;) { try { for (;;) {} } catch (e) {} }", std::nullopt);
    // A stopped console run still returns a report rather than an error; that it was cut short
    // shows in `stopped`.
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_TRUE(ran->stopped);
    EXPECT_TRUE(session.find(id).value()->scripts_off);
    // The console still runs what the user types.
    auto typed = session.run_javascript(id, "1 + 1", std::nullopt);
    // scripts_off now holds for the document, yet a run with no field name goes ahead.
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->result, "2");
}

TEST(JsFieldScripts, KeystrokeAndFormatScriptsOfARealForm) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/issue15818.pdf";
    Session session;
    auto id = session.open("issue15818.pdf", path.string(),
                           bytes_of(quorvant_testkit::read_file(path.string())), std::nullopt)
                  .value();
    // Fills in through the normal edit path, which runs the form's own keystroke and format
    // scripts; the two effects are checked separately below.
    ASSERT_TRUE(session.apply(id, edit::FillIn{"Text10", FieldValue::Text{"ab"}}));
    const auto out = session.take_js_output(id);
    EXPECT_TRUE(out.errors.empty()) << out.errors.front();
    ASSERT_EQ(out.requests.size(), 1u);
    EXPECT_EQ(out.requests[0], model::Request(model::SetFocus{"Text11"}));
    // The format script changes only what is drawn: the stored value stays "ab", while the
    // appearance checked next shows "formatted".
    EXPECT_EQ(value_of(session, id, "Text10"), std::vector<std::string>{"ab"});
    // Its format script draws "formatted"; Text9's calls the document-level function foo.
    EXPECT_NE(appearance_of(session, id, "Text10").find("(formatted)"), std::string::npos)
        << appearance_of(session, id, "Text10");
    ASSERT_TRUE(session.apply(id, edit::FillIn{"Text9", FieldValue::Text{"x"}}));
    EXPECT_NE(appearance_of(session, id, "Text9").find("(hello world)"), std::string::npos)
        << appearance_of(session, id, "Text9");
}

TEST(JsFieldScripts, NativeCalculationsWithAndWithoutJavaScript) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/160F-2019.pdf";
    // The same numbers are expected with JavaScript on and off, so these calculations and number
    // formats must not depend on running a script.
    for (const bool off : {false, true}) {
        SCOPED_TRACE(off ? "JavaScript off" : "JavaScript on");
        Session session;
        session.javascript_off = off;
        auto id = session.open("160F-2019.pdf", path.string(),
                               bytes_of(quorvant_testkit::read_file(path.string())), std::nullopt)
                      .value();
        // 3000 and 500 feed the totals: T.TOTREM becomes 3000, T.COTDED 500 and T.21 their
        // difference, 2500. The stored values are plain digits; only the appearances carry the
        // format, with a point for thousands and a comma for decimals, as in "3.000,00".
        ASSERT_TRUE(session.apply(id, edit::FillIn{"N.REM1", FieldValue::Text{"3000"}}));
        ASSERT_TRUE(session.apply(id, edit::FillIn{"N.CASS", FieldValue::Text{"500"}}));
        EXPECT_EQ(value_of(session, id, "T.TOTREM"), std::vector<std::string>{"3000"});
        EXPECT_EQ(value_of(session, id, "T.COTDED"), std::vector<std::string>{"500"});
        EXPECT_EQ(value_of(session, id, "T.21"), std::vector<std::string>{"2500"});
        EXPECT_NE(appearance_of(session, id, "N.REM1").find("3.000,00"), std::string::npos);
        EXPECT_NE(appearance_of(session, id, "T.21").find("2.500,00"), std::string::npos);
        // As a peer reads the saved file.
        if (!quorvant_testkit::tool_exists("pdftotext")) continue;
        // Looks at the saved bytes with another program, so the formatted text has to be in the
        // file itself and not just in the open document.
        const auto saved = session.save_bytes(id);
        ASSERT_TRUE(saved) << saved.error().message();
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("saved.pdf"), std::string((*saved)->begin(), (*saved)->end()));
        const auto text = quorvant_testkit::run_tool({"pdftotext", dir.file("saved.pdf"), "-"});
        EXPECT_NE(text.out.find("3.000,00"), std::string::npos);
    }
}


// ---- console and button runs ----

const char* kButton3 =
    "var t = this.getField(\"Field1\");\r\nt.value = [this.getField(\"NoAct1\").value,\r\n"
    "           this.getField(\"Group2\").value].join(\";\");";

// Checks for an empty undo list first, since back() on an empty vector is undefined.
std::string last_label(Session& session, doc_state::DocId id) {
    const auto& undo = session.find(id).value()->editor->undo;
    return undo.empty() ? "<none>" : undo.back().label.text;
}

TEST(RunJavaScript, ButtonAndConsoleRunsAreOneUndoStepEach) {
    QV_REQUIRE_CORPUS();
    const auto path = quorvant_testkit::corpus_dir() / "pdfjs/js-buttons.pdf";
    Session session;
    auto id = session.open("js-buttons.pdf", path.string(),
                           bytes_of(quorvant_testkit::read_file(path.string())), std::nullopt)
                  .value();
    // Kept as a reference through all the runs below, so each check of the undo list sees its
    // current length.
    auto& doc = *session.find(id).value();
    auto ran = session.run_javascript(id, kButton3, "Button3");
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_FALSE(ran->error) << *ran->error;
    // The script joins the values of NoAct1 and Group2 with a semicolon, and both are Off in the
    // file. Once NoAct1 is ticked below, the same script gives "Yes;Off".
    EXPECT_EQ(value_of(session, id, "Field1"), std::vector<std::string>{"Off;Off"});
    EXPECT_EQ(doc.editor->undo.size(), 1u);
    EXPECT_EQ(last_label(session, id), "Run JavaScript");

    ASSERT_TRUE(session.apply(id, edit::FillIn{"NoAct1", FieldValue::Check{true}}));
    ASSERT_TRUE(session.run_javascript(id, kButton3, "Button3"));
    EXPECT_EQ(value_of(session, id, "Field1"), std::vector<std::string>{"Yes;Off"});
    // Three steps by now: the first run, the fill-in of NoAct1 and the second run.
    EXPECT_EQ(doc.editor->undo.size(), 3u);
    EXPECT_EQ(last_label(session, id), "Run JavaScript");

    // A console run that changes nothing adds no step.
    auto quiet = session.run_javascript(id, "var x = 1 + 1;", std::nullopt);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(doc.editor->undo.size(), 3u);

    // Resetting every field is one step, and the request is not handed back.
    auto reset = session.run_javascript(id, "this.resetForm();", std::nullopt);
    ASSERT_TRUE(reset) << reset.error().message();
    EXPECT_TRUE(reset->requests.empty());
    EXPECT_EQ(doc.editor->undo.size(), 4u);
    EXPECT_EQ(last_label(session, id), "Run JavaScript");
    // The reset leaves Field1 and NoAct1 with no value at all, not with an empty string or "Off".
    EXPECT_TRUE(value_of(session, id, "Field1").empty());
    EXPECT_TRUE(value_of(session, id, "NoAct1").empty());

    // The console may ask for Save As; a field script may not.
    auto save = session.run_javascript(id, "app.execMenuItem(\"SaveAs\");", std::nullopt);
    ASSERT_TRUE(save);
    ASSERT_EQ(save->requests.size(), 1u);
    // The session does not carry out Save As itself but hands the request back to the caller.
    // resetForm above is the opposite: it is carried out as part of the run and not handed back.
    EXPECT_EQ(save->requests[0], model::Request(model::SaveAs{}));

    session.javascript_off = true;
    EXPECT_EQ(session.run_javascript(id, "1", std::nullopt).error().message(),
              "JavaScript is turned off (Preferences \u25B8 JavaScript)");
    // Turned on again before the next check, so that the error there can only be about the unknown
    // document.
    session.javascript_off = false;
    EXPECT_EQ(session.run_javascript(doc_state::DocId{9999}, "1", std::nullopt).error().message(),
              "no such document");
}

// A live XFA form whose tree has a click event for the button `go` and an exit event for `other`.
class ClickForm : public dispatch_test::XfaFake {
public:
    std::vector<quorvant_xfa::ScriptEvent> script_events(const Doc&,
                                                         const quorvant_xfa::Template&) override {
        // The two entries differ in both path and event. A lookup that ignored the event name
        // would take `other` for a form button as well, because of its exit event.
        return {{"form1.p.other", "exit"}, {"form1.p.go", "click"}};
    }
    // A template is kept only with a layout of this program's.
    std::optional<quorvant_xfa::Report> existing_layout(const Doc&) override {
        return quorvant_xfa::Report{};
    }
};

TEST(RunJavaScript, AnXfaButtonIsTheFormsAndAnyOtherButtonRunsItsJavaScript) {
    // Three push buttons (/Ff 65536 is the push button bit). /QVSom holds a button's path in the
    // XFA form: `go` and `other` have one that matches script_events, and `plain` has none.
    const std::string form = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R] >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R 6 0 R] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (go) /QVSom (form1.p.go) "
        "/Rect [10 10 100 30] /P 3 0 R >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (other) /QVSom (form1.p.other) "
        "/Rect [10 50 100 70] /P 3 0 R >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Btn /Ff 65536 /T (plain) "
        "/Rect [10 90 100 110] /P 3 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto host = std::make_shared<HostFake>();
    auto services = Services::defaults();
    services.js = host;
    services.xfa = std::make_shared<ClickForm>();
    Session session(services);
    auto id = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
    auto& doc = *session.find(id).value();
    const auto script = "app.alert('as JavaScript');";

    // Without a live form every button runs its JavaScript.
    EXPECT_EQ(session.xfa_click(id, "go"), std::nullopt);
    auto ran = session.run_javascript(id, script, "go");
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_EQ(ran->messages, std::vector<std::string>{"as JavaScript"});

    // With one, the button with a click event for its path is the form's; the others, with no
    // click event for their path or no path at all, run their JavaScript.
    doc.form_template = dispatch_test::template_fake();
    // Returns the path from the button's /QVSom rather than the field name it was asked about.
    EXPECT_EQ(session.xfa_click(id, "go"), std::optional<std::string>("form1.p.go"));
    // Three ways of not being the form's button: `other` has a path with an exit event only,
    // `plain` has no path, and `missing` is not a field at all. The last is only looked up, as
    // there is no button to run a script for.
    for (const char* button : {"other", "plain", "missing"}) {
        SCOPED_TRACE(button);
        EXPECT_EQ(session.xfa_click(id, button), std::nullopt);
        if (std::string_view(button) == "missing") continue;
        ran = session.run_javascript(id, script, button);
        ASSERT_TRUE(ran) << ran.error().message();
        EXPECT_EQ(ran->messages, std::vector<std::string>{"as JavaScript"});
    }
    // An unknown document gives nullopt here, the same answer as for a button that is not the
    // form's, where run_javascript returns an error.
    EXPECT_EQ(session.xfa_click(doc_state::DocId{9999}, "go"), std::nullopt);
}

TEST(RunJavaScript, AResetNamingAFieldResetsItAndWhatLiesBelowIt) {
    // Object 5 is a child of `a`, so its full name is a.b, and it takes its field type from the
    // parent. The field `ab` shares the first letter but does not lie below `a`.
    const std::string form = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 6 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [5 0 R 6 0 R] >> endobj\n"
        "4 0 obj << /FT /Tx /T (a) /Kids [5 0 R] >> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Widget /Parent 4 0 R /T (b) /V (one) /Rect [10 10 100 30] /P 3 0 R >> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (ab) /V (two) /Rect [10 50 100 70] /P 3 0 R >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    Session session;
    auto id = session.open("f.pdf", {}, bytes_of(form), std::nullopt).value();
    // Names only the parent `a`, which has no value of its own; the value to be cleared is that of
    // a.b. Comparing names by their first characters alone would clear `ab` too, so a match has to
    // end at a dot or at the end of the name.
    ASSERT_TRUE(session.run_javascript(id, "this.resetForm([\"a\"]);", std::nullopt));
    EXPECT_TRUE(value_of(session, id, "a.b").empty());
    EXPECT_EQ(value_of(session, id, "ab"), std::vector<std::string>{"two"});
    // A name no field bears resets nothing, in a step of its own.
    const auto steps = session.find(id).value()->editor->undo.size();
    ASSERT_TRUE(session.run_javascript(id, "this.resetForm([\"zz\"]);", std::nullopt));
    EXPECT_EQ(value_of(session, id, "ab"), std::vector<std::string>{"two"});
    // A reset that finds no field still counts as a step, unlike the console run in
    // ButtonAndConsoleRunsAreOneUndoStepEach that merely set a variable and added none.
    EXPECT_EQ(session.find(id).value()->editor->undo.size(), steps + 1);
}

}  // namespace

}  // namespace runner_test
