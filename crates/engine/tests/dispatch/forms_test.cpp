// The form, script and form-data rows of the dispatch table.

#include <gtest/gtest.h>

#include "common.hpp"
#include "create_fake.hpp"
#include "forms_fake.hpp"
#include "xfa_fakes.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

namespace forms_test_file {

namespace {

using namespace quorvant_engine::edit;
using dispatch_test::CreateFake;
using dispatch_test::FormsFake;
using dispatch_test::Harness;
using dispatch_test::XfaFake;
using Kind = quorvant_engine::EditError::Kind;
using Calls = std::vector<std::string>;

// Builds the Text alternative of FieldValue from a plain string, so that the FillIn edits below
// stay on one line.
quorvant_forms::FieldValue text(std::string t) {
    return quorvant_forms::FieldValue::Text{std::move(t)};
}

// A push button whose action imports its icon: the picture field of an XFA form.
quorvant_forms::Field button(std::string name, std::optional<quorvant_forms::af::ButtonAction> action) {
    quorvant_forms::Field f;
    f.name = std::move(name);
    f.kind = quorvant_forms::FieldKind::PushButton;
    // An absent action leaves the button with none, which the picture test uses as a button that
    // must not count as a picture field.
    f.button = std::move(action);
    return f;
}

// Each row is dispatched twice, first with a fake that succeeds and then with one that fails. The
// first pass pins the arguments as the form library receives them, the second pins how its error
// reaches the caller: the kind becomes Form and the text stays unchanged.
TEST(Dispatch, FormRowsCallTheirOperationAndFailAsForm) {
    struct Row {
        quorvant_engine::Edit edit;
        // Expected recordings in order. The first is the edit's own operation; a second one is
        // follow-up work that is expected only when the first succeeded.
        Calls calls;
    };
    // Absent values show up as placeholders in the recorded text: a radio value with no choice is
    // "Off", a missing page list is 999, and a missing new name or script is "-". Lists are
    // joined, so the choice {"a", "b"} is recorded as "a|b".
    std::vector<Row> rows = {
        {FillIn{"name", text("Jo")}, {"set_value_with name Jo"}},
        {FillIn{"agree", quorvant_forms::FieldValue::Check{true}}, {"set_value_with agree on"}},
        {FillIn{"size", quorvant_forms::FieldValue::Radio{std::nullopt}}, {"set_value_with size Off"}},
        {FillIn{"pick", quorvant_forms::FieldValue::Choice{{"a", "b"}}}, {"set_value_with pick a|b"}},
        {ClearForm{std::nullopt}, {"reset 999"}},
        {AddField{"f1", {}, 2, {0, 0, 40, 20}}, {"add_field 2 40 0 f1"}},
        {ChangeFieldProperties{"f1", {}}, {"set_props f1 -"}},
        {ChangeFieldProperties{"f1", {.name = "f2"}}, {"set_props f1 f2"}},
        {DuplicateField{"f1", {1, 2}}, {"duplicate_field f1 [1, 2]"}},
        {DeleteField{"f1"}, {"delete_field f1"}},
        {SetTabOrder{{0}, 2}, {"set_tab_order [0] 2"}},
        {SetDocumentScript{"init", std::nullopt}, {"set_document_script init -"}},
        // A field script recalculates afterwards; so does a new calculation order.
        {SetFieldScript{"f1", "K", "x()"}, {"set_field_script f1 K x()", "recalculate_with"}},
        {RunJavaScript{{{"a"}, {"b.c", {{"1"}}, 1, true, false}}}, {"apply_script_changes 2 a,b.c"}},
        {MoveInTabOrder{"f1", false}, {"move_in_tab_order f1 false"}},
        {SetCalculationOrder{{"a", "b"}}, {"set_calculation_order [\"a\", \"b\"]", "recalculate_with"}},
    };
    for (const Row& row : rows) {
        const std::string name(kind_name(row.edit));
        for (bool failing : {false, true}) {
            // A fresh harness and fake for each pass, so that neither recorded calls nor the
            // failure text carry over from one pass to the next.
            Harness run;
            auto fake = std::make_shared<FormsFake>();
            if (failing) fake->fail = "form trouble";
            run.services.forms = fake;
            auto r = run(row.edit);
            // A failing operation is still recorded, but nothing may follow it. For SetFieldScript
            // the expected list shrinks from two entries to one, because a script that was not
            // stored must not trigger recalculate_with.
            EXPECT_EQ(fake->calls, failing ? Calls{row.calls[0]} : row.calls) << name;
            if (failing) {
                // This has to be an ASSERT, since the next lines read error(), which is only
                // meaningful when the result holds no value.
                ASSERT_FALSE(r.has_value()) << name;
                EXPECT_EQ(r.error().kind, Kind::Form) << name;
                EXPECT_EQ(r.error().message(), "form trouble") << name;
            } else {
                EXPECT_TRUE(r.has_value()) << name;
            }
        }
    }
    Harness run;
    auto fake = std::make_shared<FormsFake>();
    // No failure text is set here, so the error comes from the dispatch row itself: a duplication
    // that reports zero new widgets is turned into a Form error naming the field, not into a
    // silent success.
    fake->duplicated = 0;
    run.services.forms = fake;
    auto r = run(DuplicateField{"Sig", {0}});
    EXPECT_EQ(r.error().kind, Kind::Form);
    EXPECT_EQ(r.error().message(), "Sig is already on those pages");
}

// Follows a refused value through its second chance. The field name is mapped to its XFA path, the
// template field found there supplies the date pictures, and a text that one of them reads is
// written again in the first picture. For example, 2026-03-05 matches YYYY-MM-DD and is sent again
// as 03/05/2026, the MM/DD/YYYY form.
TEST(Dispatch, FillInRetriesThroughTheTypedDateOnlyOnAKeystrokeRefusal) {
    using FE = quorvant_forms::FormError;
    struct Case {
        // The error that the first attempt to set the value meets. Its category, not its text,
        // decides whether a retry is considered.
        FE first;
        std::string typed;
        std::string result;
        // Two entries mean that a retry took place, one means that the first answer stood.
        Calls forms_calls;
    };
    // Built with refused(), unlike the message_of() and read_only() errors in the last two rows.
    // Those rows use the same readable date, so only the category of the error can explain why
    // they are not retried.
    const FE plain = FE::refused("not a date");
    std::vector<Case> cases = {
        // An alternative picture of the date field is rewritten into its main one.
        {plain, "2026-03-05", "ok", {"set_value_with when 2026-03-05", "set_value_with when 03/05/2026"}},
        // A text no picture reads stays refused.
        {plain, "5 March", "not a date", {"set_value_with when 5 March"}},
        // Any other failure stands without asking for a date.
        {FE::message_of("bad value"), "2026-03-05", "bad value", {"set_value_with when 2026-03-05"}},
        {FE::read_only("when"), "2026-03-05", "\"when\" is read-only", {"set_value_with when 2026-03-05"}},
    };
    // The picture holds two alternatives separated by a bar. The order matters: the first is the
    // one a retried value is written in, the second is only accepted as input.
    auto parsed = quorvant_xfa::parse::parse(
        R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/"><subform name="form1">)"
        R"(<field name="when"><ui><dateTimeEdit/><picture>date{MM/DD/YYYY}|date{YYYY-MM-DD}</picture></ui></field>)"
        R"(</subform></template>)");
    // Stops the test here because the next line dereferences the parse result.
    ASSERT_TRUE(parsed);
    // Parsed once and shared as const, so the cases all read the same template and none can change
    // it for the next.
    const auto form = std::make_shared<const quorvant_xfa::Template>(std::move(parsed->first));
    for (const auto& c : cases) {
        // Three rows type the same text, so the expected result is added to tell them apart in a
        // failure message.
        SCOPED_TRACE(c.typed + " " + c.result);
        Harness run;
        auto forms = std::make_shared<FormsFake>();
        auto xfa = std::make_shared<XfaFake>();
        // An unrelated field comes first, so a lookup that took the first entry instead of
        // matching the name "when" would end at a path the template does not have.
        xfa->soms = {{"other", "form1[0].other[0]"}, {"when", "form1[0].when[0]"}};
        // Holds a single error, so only the first attempt fails. That is what lets the retry in
        // the first row end in "ok".
        forms->value_errors = {c.first};
        run.services.forms = forms;
        run.services.xfa = xfa;
        run.ctx.xfa_template = form;
        EXPECT_EQ(run.text(FillIn{"when", text(c.typed)}), c.result);
        EXPECT_EQ(forms->calls, c.forms_calls);
    }
    // A field no XFA field maps to, and a form whose template cannot be read, keep the refusal.
    for (const bool mapped : {false, true}) {
        Harness run;
        auto forms = std::make_shared<FormsFake>();
        auto xfa = std::make_shared<XfaFake>();
        // No template is put into the context in either round, so even the mapped field has no
        // pictures to read the date with: knowing the XFA path alone is not enough for a retry.
        if (mapped) xfa->soms = {{"when", "form1[0].when[0]"}};
        forms->value_errors = {plain};
        run.services.forms = forms;
        run.services.xfa = xfa;
        EXPECT_EQ(run.text(FillIn{"when", text("2026-03-05")}), "not a date");
    }
}

// Unlike the tests around it, this one runs a real XFA document through the harness's own services
// after a first refusal without a template. The order is fixed: open the document, lay it out,
// take its scripted template, and only then run the script.
TEST(Dispatch, FormScriptRunsOnlyWithATemplateAndKeepsTheDataState) {
    Harness run;
    EXPECT_EQ(run.text(RunFormScript{"n", "click"}),
              "this is not a laid-out XFA form, or JavaScript is off");
    // A laid-out form whose button's click writes a field, in FormCalc.
    quorvant_xfa::testing::XfaPdf pdf;
    // The script element names no content type, which in XFA means FormCalc. The text written into
    // the note joins two strings with Concat, so finding it later shows that the script was really
    // evaluated.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="note" w="3in" h="0.3in"><ui><textEdit/></ui></field>
  <field name="go" w="1in" h="0.3in"><ui><button/></ui>
    <event activity="click"><script>note = Concat("from ", "FormCalc")</script></event></field>
</subform>)",
        "<form1><note/></form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    run.doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    // Layout must come before the script, since the field values are read back from the form
    // fields of the laid-out document. A failure here would make the later expectations
    // meaningless, hence the ASSERT.
    ASSERT_TRUE(run.services.xfa->render_into(run.doc));
    // The template is what separates this run from the refused one at the top of the test.
    run.ctx.xfa_template = quorvant_engine::xfa::scripted_template(run.doc);
    ASSERT_TRUE(run.ctx.xfa_template);
    run.ctx.page_count = 1;
    EXPECT_EQ(run.text(RunFormScript{"form1[0].go[0]", "click"}), "ok");
    std::string note;
    // Reads the result back through the form service, not from the XFA data, so it also covers the
    // step that carries the script's value into the form field. The name is searched for as a
    // substring because the full field name includes its parents; if no match has a value, the
    // note stays empty and the check below fails.
    for (const auto& f : run.services.forms->fields_with_adopted(run.doc).fields)
        if (f.name.find("note") != std::string::npos && !f.value.empty()) note = f.value.front();
    EXPECT_EQ(note, "from FormCalc");
    // The datasets writer's state comes back for the next write.
    EXPECT_TRUE(run.ctx.xfa_data_state);
    EXPECT_FALSE(run.ctx.scripts_abandoned);
    // The note field exists but has no event, so the answer names the missing script and differs
    // from the refusal of a document without a template.
    EXPECT_EQ(run.text(RunFormScript{"form1[0].note[0]", "click"}),
              "form1[0].note[0] has no click script");
}

quorvant_engine::doc_state::Bytes bytes_of(std::string_view s) {
    // Copies by iterator range, so the view's length decides where the data ends and bytes above
    // 0x7F pass through unchanged.
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Every row is imported under the name data.xml, even the FDF one, so the route can only depend on
// the content and on whether the document has XFA. Data bound for XFA is first converted to UTF-8,
// and an encoding that cannot be converted stops the import before the XFA service is called.
TEST(Dispatch, FormDataGoesToXfaOrToTheFieldImportByItsBytes) {
    struct Case {
        std::string data;
        bool xfa;
        std::string result;
        Calls xfa_calls;
    };
    // The bytes C3 A9 are one character in UTF-8 but two in the declared encoding. The import
    // therefore has to receive C3 83 C2 A9, each byte encoded on its own; passing the bytes
    // through would ignore the declaration.
    const std::string l1 = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?><d>\xC3\xA9</d>";
    // The refused rows cover different causes: l1 again but behind a UTF-8 byte order mark, a
    // declared encoding outside the supported set, and an undeclared lone E9 byte, which is not
    // valid UTF-8.
    std::vector<Case> cases = {
        // FDF always goes to the field import, which cannot open this one.
        {"%FDF-1.2 ...", true, "the file can't be read: not a PDF file (no %PDF- header)", {}},
        // Without XFA packets XML goes to the field import, whose reader refuses the prefix.
        {"<xfa:data/>", false, "the file can't be read: unbound prefix at line 1, column 1", {}},
        {"<xfa:data/>", true, "ok", {"import_data <xfa:data/> form1 2"}},
        // Declared Latin-1: each byte is one character.
        {l1, true, "ok",
         {"import_data <?xml version=\"1.0\" encoding=\"Windows-1252\"?><d>\xC3\x83\xC2\xA9</d> form1 2"}},
        {"\xEF\xBB\xBF" + l1, true,
         "the data file's encoding \"windows-1252\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)",
         {}},
        {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><d/>", true,
         "the data file's encoding \"shift_jis\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)",
         {}},
        {"<d>\xE9</d>", true, "the data file is not UTF-8, UTF-16 or ISO-8859-1 text", {}},
    };
    for (const auto& c : cases) {
        Harness run;
        auto xfa = std::make_shared<XfaFake>();
        xfa->xfa = c.xfa;
        run.services.xfa = xfa;
        run.ctx.xfa_template = dispatch_test::template_fake();
        // Chosen to differ from the {5, 6} expected after the import, so a new state that was not
        // stored in the context would be noticed.
        run.ctx.xfa_data_state = {2, 0};
        EXPECT_EQ(run.text(ImportFormData{"data.xml", bytes_of(c.data)}), c.result) << c.data;
        EXPECT_EQ(xfa->calls, c.xfa_calls) << c.data;
        // An empty list means the XFA import was never reached, so there is no console output or
        // new state to check.
        if (!c.xfa_calls.empty()) {
            EXPECT_EQ(run.ctx.js_output.messages, Calls{"Imported XFA data: 3 node(s)"});
            // The import's own messages are errors for the console, not requests; then the
            // script runner's relayout, which this document without real XFA refuses, says so
            // as an error line without failing the import.
            EXPECT_EQ(run.ctx.js_output.errors,
                      (Calls{"imported", "the document is not an XFA form"}));
            EXPECT_TRUE(run.ctx.js_output.requests.empty());
            EXPECT_EQ(run.ctx.xfa_data_state, (std::pair<std::uint32_t, std::uint32_t>{5, 6}));
        }
    }
    // An XFA error is a write failure.
    Harness run;
    auto xfa = std::make_shared<XfaFake>();
    xfa->fail = "bad data";
    run.services.xfa = xfa;
    auto r = run(ImportFormData{"d.xml", bytes_of("<xfa:data/>")});
    // Form errors pass their text on unchanged, but here the kind adds its own sentence in front
    // of the library's "bad data".
    EXPECT_EQ(r.error().kind, Kind::WriteFailed);
    EXPECT_EQ(r.error().message(), "the edited document could not be written: bad data");
}

// The picture goes onto the button in each successful row. It is also written into the XFA data
// only when all conditions hold together: the document has XFA, the field is a push button with
// the edited name, and its action is exactly an icon import.
TEST(Dispatch, ButtonImageOfAnXfaPictureFieldAlsoGoesIntoTheData) {
    // Starts with the eight-byte PNG signature, which is enough to be recognized as image/png; the
    // rest is filler. The line feed after \x1a also ends that escape, which would otherwise
    // swallow the zeros as hex digits.
    const std::string png = "\x89PNG\r\n\x1a\n0000000000000000";
    using Action = quorvant_forms::af::ButtonAction;
    const auto picture = button("photo", Action::ImportIcon{});
    auto text_field = picture;
    text_field.kind = quorvant_forms::FieldKind::Text;
    struct Case {
        bool xfa;
        quorvant_forms::Field field;
        std::string image;
        std::string result;
        Calls xfa_calls;
    };
    // The first five rows each take away one condition and expect no data write. In the script
    // row, importing the icon is only part of what the script does, so it does not count as an
    // icon import. The last row meets all conditions but has bytes of no known picture type.
    std::vector<Case> cases = {
        {false, picture, png, "ok", {}},
        {true, button("photo", std::nullopt), png, "ok", {}},
        {true, button("photo", Action::JavaScript{"event.target.buttonImportIcon();x()"}), png, "ok", {}},
        {true, button("other", Action::ImportIcon{}), png, "ok", {}},
        {true, text_field, png, "ok", {}},
        {true, picture, png, "ok", {"write_data_image bound:form1.page1.photo image/png"}},
        {true, picture, "not a picture",
         "photo: an XFA form keeps a PNG, JPEG, GIF, BMP or TIFF picture; choose one of those", {}},
    };
    for (const auto& c : cases) {
        Harness run;
        auto forms = std::make_shared<FormsFake>();
        auto xfa = std::make_shared<XfaFake>();
        xfa->xfa = c.xfa;
        forms->field_list = {c.field};
        run.services.forms = forms;
        run.services.xfa = xfa;
        run.services.create = std::make_shared<CreateFake>();
        run.ctx.xfa_template = dispatch_test::template_fake();
        // The edit names "photo" in each row, so in the row whose only field is "other" no listed
        // field matches it.
        EXPECT_EQ(run.text(SetButtonImage{"photo", bytes_of(c.image)}), c.result);
        EXPECT_EQ(xfa->calls, c.xfa_calls);
        if (c.result == "ok") { EXPECT_EQ(forms->calls, Calls{"set_button_icon photo 50 1 1"}); }
        if (!c.xfa_calls.empty()) {
            // The write returns a new data state, which must replace the one in the context just
            // as a form data import does.
            EXPECT_EQ(run.ctx.xfa_data_state, (std::pair<std::uint32_t, std::uint32_t>{7, 8}));
        }
    }
    Harness run;
    auto xfa = std::make_shared<XfaFake>();
    // The fake reports no error but also no written node. That has to count as a failure, or the
    // button would show a picture that the form's data lacks.
    xfa->nodes = 0;
    auto forms = std::make_shared<FormsFake>();
    forms->field_list = {button("photo", quorvant_forms::af::ButtonAction::ImportIcon{})};
    run.services.forms = forms;
    run.services.xfa = xfa;
    run.services.create = std::make_shared<CreateFake>();
    auto r = run(SetButtonImage{"photo", bytes_of(png)});
    EXPECT_EQ(r.error().kind, Kind::WriteFailed);
    // Compares text(), which gives the bare reason, without the general sentence that message()
    // puts in front of a write failure.
    EXPECT_EQ(r.error().text(), "photo: the picture could not be written into the form's data");
}

TEST(Dispatch, StaticFormNeedsALaidOutXfaForm) {
    struct Case {
        // Empty when the document is not an XFA form at all, which gets its own message.
        std::optional<quorvant_xfa::XfaShape> shape;
        std::string result;
    };
    // No flag decides alone. {false, true, false} is accepted, yet changing either its first or
    // its second flag gives one of the refused rows.
    std::vector<Case> cases = {
        {std::nullopt, "this document is not an XFA form"},
        {quorvant_xfa::XfaShape{true, true, false},
         "this dynamic XFA form was not laid out, so there is no static form to keep"},
        {quorvant_xfa::XfaShape{false, false, false},
         "this dynamic XFA form was not laid out, so there is no static form to keep"},
        {quorvant_xfa::XfaShape{true, false, true}, "ok"},
        {quorvant_xfa::XfaShape{false, true, false}, "ok"},
    };
    for (const auto& c : cases) {
        Harness run;
        auto xfa = std::make_shared<XfaFake>();
        xfa->shape = c.shape;
        run.services.xfa = xfa;
        EXPECT_EQ(run.text(ConvertToStaticForm{}), c.result);
        // A refused conversion must not have called strip, since the XFA would then be gone
        // although the user was told that nothing could be kept.
        EXPECT_EQ(xfa->calls, c.result == "ok" ? Calls{"strip"} : Calls{});
    }
}

}  // namespace

}  // namespace forms_test_file
