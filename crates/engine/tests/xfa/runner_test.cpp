// The engine's XFA runner on forms laid out by our own layout: scripts in FormCalc and
// JavaScript run under the batch limits, and their effects reach the AcroForm fields, the
// datasets and the overrides of the document.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/edit_run.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/xfa_runner.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/types.hpp"
#include "quorvant_xfa/data/path.hpp"
#include "quorvant_xfa/data/values.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

namespace xfa_runner_test {

namespace {

using namespace quorvant_engine;
using quorvant_cos::document::Document;
using quorvant_engine::xfa::Changes;
using quorvant_engine::xfa::Runner;
using quorvant_engine::xfa::XfaCtx;
using ::testing::HasSubstr;
namespace model = quorvant_js::xfa::model;

const char* kPage = R"(<pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>)";

// A dynamic form of `body` inside form1, laid out as an open does.
Document laid_out(const std::string& body, const std::string& data) {
    quorvant_xfa::testing::XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(
        std::string(R"(<subform name="form1" layout="tb">)") + kPage + body + "</subform>",
        "<form1>" + data + "</form1>");
    pdf.needs_rendering = quorvant_cos::Object::boolean(true);
    auto doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    auto report = quorvant_xfa::default_service()->render_into(doc);
    EXPECT_TRUE(report) << (report ? "" : report.error().message());
    return doc;
}

// One batch's surroundings: the document, its template and the context.
struct Batch {
    Document doc;
    std::shared_ptr<const quorvant_xfa::Template> tmpl;
    quorvant_js::JsOutput out;
    XfaCtx ctx;

    Batch(const std::string& body, const std::string& data) : doc(laid_out(body, data)) {
        tmpl = xfa::scripted_template(doc);
        if (!tmpl) {
            auto parsed = quorvant_xfa::script::template_of(doc);
            if (parsed) tmpl = std::make_shared<const quorvant_xfa::Template>(std::move(*parsed));
        }
        ctx.output = &out;
        ctx.page_count = 1;
    }
    Runner runner(std::uint64_t budget = 3000) { return Runner(doc, *tmpl, ctx, budget); }

    std::string field(const std::string& leaf) const {
        for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields)
            if (f.name == leaf || f.name.ends_with("." + leaf) || f.name.ends_with(leaf + "[0]"))
                return f.value.empty() ? std::string("<none>") : f.value.front();
        return "<no field>";
    }
    std::vector<std::string> values(const std::string& leaf) const {
        for (const auto& f : quorvant_forms::read::fields_with_adopted(doc).fields)
            if (f.name == leaf || f.name.ends_with("." + leaf) || f.name.ends_with(leaf + "[0]"))
                return f.value;
        return {"<no field>"};
    }
    std::string data_at(const std::string& som) const {
        const auto data = quorvant_xfa::script::data_of(doc);
        if (!data) return "<no data>";
        return data->text_at(quorvant_xfa::data::path::data_path(*tmpl, som)).value_or("<none>");
    }
    std::uint64_t data_count(const std::string& parent_som, const std::string& name) const {
        const auto data = quorvant_xfa::script::data_of(doc);
        if (!data) return 0;
        return data->count(quorvant_xfa::data::path::data_path(*tmpl, parent_som), name);
    }
};

xfa::ScriptEvent script(std::string som, std::string activity, std::string text, bool js) {
    xfa::ScriptEvent e;
    e.som = std::move(som);
    e.activity = std::move(activity);
    e.script = std::move(text);
    e.language = js ? 1 : 0;
    return e;
}

const std::string kSumForm = R"(
  <field name="Number1" w="2in" h="0.3in"><ui><numericEdit/></ui></field>
  <field name="Number2" w="2in" h="0.3in"><ui><numericEdit/></ui></field>
  <field name="Sum" w="2in" h="0.3in"><ui><numericEdit/></ui>
    <calculate><script contentType="application/x-formcalc">Number1 + Number2</script></calculate></field>)";

}  // namespace

TEST(XfaRunner, DescribeCountsTheChanges) {
    struct Row {
        Changes c;
        std::string text;
    };
    const std::vector<Row> rows = {
        {{1, 0, 2}, "1 field value, 2 shown, hidden or locked objects"},
        {{0, 0, 0}, ""},
        {{2, 1, 1}, "2 field values, 1 added or removed row, 1 shown, hidden or locked object"},
        {{0, 3, 0}, "3 added or removed rows"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.c.describe(), r.text);
}

TEST(XfaRunner, PlainSomsAndResetExpressions) {
    EXPECT_EQ(xfa::plain_som("a.b[2].c[0]"), "a.b.c");
    EXPECT_EQ(xfa::plain_som("a[1"), "a");
    struct Row {
        std::string expr, som;
        bool match;
    };
    const std::vector<Row> rows = {
        {"$form.order.item", "form1[0].order[0].item[0].qty[0]", true},
        {" xfa.form.form1 ", "form1[0].order[0].item[0].qty[0]", true},
        {"order.qty", "form1[0].order[0].item[0].qty[0]", false},
        {"item[3].qty", "form1[0].order[0].item[0].qty[0]", true},
        {"", "form1[0].a[0]", false},
        {"xfa.form.", "form1[0].a[0]", false},
        {"a.b.c", "a.b", false},
    };
    for (const auto& r : rows) EXPECT_EQ(xfa::reset_matches(r.expr, r.som), r.match) << r.expr;
}

// The sum form's calculation fills Sum at the end of the batch; the data and the AcroForm
// value both hold it, and the batch counts one field value.
TEST(XfaRunner, CalculationsWriteTheirResults) {
    Batch b(kSumForm, "<Number1>1</Number1><Number2>2</Number2><Sum/>");
    ASSERT_TRUE(b.tmpl);
    auto r = b.runner();
    ASSERT_TRUE(r.calculates());
    EXPECT_EQ(r.runs(), 1u);
    auto changes = std::move(r).finish();
    ASSERT_TRUE(changes) << changes.error();
    EXPECT_EQ(changes->describe(), "1 field value");
    EXPECT_EQ(b.field("Sum"), "3");
    EXPECT_EQ(b.data_at("form1.Sum"), "3");
    EXPECT_TRUE(b.out.errors.empty()) << b.out.errors.front();
}

// A calculation that sets its own field keeps that value; its result is not written over it.
TEST(XfaRunner, ACalculationThatSetsItsOwnFieldKeepsThatValue) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"><calculate><script contentType="application/x-javascript">this.rawValue = "9"; "5"</script></calculate></field>)",
            "<a/>");
    auto r = b.runner();
    ASSERT_TRUE(r.calculates());
    ASSERT_TRUE(std::move(r).finish());
    EXPECT_EQ(b.field("a"), "9");
    EXPECT_EQ(b.data_at("form1.a"), "9");
}

// Requests only a click may make: from "change" a console line, from "click" the request;
// a beep and a message from either.
TEST(XfaRunner, PrintOnlyFromAClick) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"/>)", "<a/>");
    auto r = b.runner();
    const std::string src = "xfa.host.print(); xfa.host.beep(); xfa.host.messageBox('hi')";
    ASSERT_TRUE(r.run(script("form1[0].a[0]", "change", src, true), "x"));
    ASSERT_EQ(b.out.console.size(), 1u);
    EXPECT_EQ(b.out.console[0],
              "form1[0].a[0] (change): a script may only print when a button is clicked; ignored");
    ASSERT_EQ(b.out.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<quorvant_js::model::Beep>(b.out.requests[0]));
    ASSERT_TRUE(r.run(script("form1[0].a[0]", "click", src, true), ""));
    ASSERT_EQ(b.out.requests.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<quorvant_js::model::Print>(b.out.requests[1]));
    EXPECT_EQ(b.out.messages, (std::vector<std::string>{"hi", "hi"}));
    ASSERT_TRUE(std::move(r).finish());
}

// Check boxes follow their on state without regard to case; a multi-select list takes the
// non-blank trimmed lines.
TEST(XfaRunner, CheckBoxAndMultiSelectValues) {
    Batch b(R"(<field name="c" w="0.3in" h="0.3in"><ui><checkButton/></ui>
      <items><text>Yes</text><text>Off</text></items></field>
    <field name="l" w="2in" h="1in"><ui><choiceList open="multiSelect"/></ui>
      <items><text>A</text><text>B</text><text>C</text></items></field>)",
            "<c/><l/>");
    auto r = b.runner();
    const auto& names = r.by_som();
    std::string c_som, l_som;
    for (const auto& [som, name] : names) {
        if (som.find(".c[") != std::string::npos) c_som = som;
        if (som.find(".l[") != std::string::npos) l_som = som;
    }
    ASSERT_FALSE(c_som.empty());
    ASSERT_FALSE(l_som.empty());
    ASSERT_TRUE(r.set_value(c_som, "yes"));
    EXPECT_EQ(r.changes().field_values, 1u);
    ASSERT_TRUE(r.set_value(c_som, "yes"));  // on again: nothing changes
    EXPECT_EQ(r.changes().field_values, 1u);
    ASSERT_TRUE(r.set_value(l_som, "A\n\n  B "));
    EXPECT_EQ(r.changes().field_values, 2u);
    ASSERT_TRUE(r.flush());
    EXPECT_EQ(b.values("c"), std::vector<std::string>{"Yes"});
    EXPECT_EQ(b.values("l"), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(b.data_at("form1.c"), "Yes");
    ASSERT_TRUE(r.set_value(c_som, "x"));
    ASSERT_TRUE(std::move(r).finish());
    EXPECT_EQ(b.values("c"), std::vector<std::string>{});
}

// Three fields bound to the same data node all take a value set on one of them, and the data
// is written once; a value the data already holds still reaches a field that differs.
TEST(XfaRunner, FieldsOnOneDataNodeTakeTheValueTogether) {
    std::string body;
    for (int i = 0; i < 3; ++i) body += "<area name=\"x" + std::to_string(i) + "\" x=\"0in\" y=\"" + std::to_string(i) + "in\"><field name=\"a\" w=\"2in\" h=\"0.3in\"/></area>";
    Batch b(body, "<a>old</a>");
    auto r = b.runner();
    std::vector<std::string> soms;
    for (const auto& [som, name] : r.by_som())
        if (som.ends_with(".a[0]")) soms.push_back(som);
    ASSERT_EQ(soms.size(), 3u);
    ASSERT_TRUE(r.set_value(soms[1], "new"));
    EXPECT_EQ(r.changes().field_values, 1u);
    ASSERT_TRUE(r.flush());
    std::size_t holding = 0;
    for (const auto& f : quorvant_forms::read::fields_with_adopted(b.doc).fields)
        holding += f.value == std::vector<std::string>{"new"} ? 1 : 0;
    EXPECT_EQ(holding, 3u);
    EXPECT_EQ(b.data_at("form1.a"), "new");
    // The data holds "new" already; nothing further changes.
    ASSERT_TRUE(r.set_value(soms[0], "new"));
    EXPECT_EQ(r.changes().field_values, 1u);
    ASSERT_TRUE(std::move(r).finish());
}

// A reset names fields by a run of SOM parts; a list that names none resets nothing and an
// empty list resets every field. The data follows the reset fields.
TEST(XfaRunner, ResetsFollowTheirExpressions) {
    const std::string body = R"(<subform name="order" layout="tb"><subform name="item" layout="tb">
        <field name="qty" w="1in" h="0.3in"/></subform></subform><field name="other" w="1in" h="0.3in"/>)";
    const std::string data = "<order><item><qty>3</qty></item></order><other>x</other>";
    const model::XfaEvent ev{"click", "form1[0].b[0]", "", ""};
    struct Row {
        std::vector<std::string> names;
        std::string qty, other;
    };
    const std::vector<Row> rows = {
        {{"$form.order.item"}, "", "x"},
        {{"nothing.here"}, "3", "x"},
        {{}, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.names));
        Batch b(body, data);
        auto r = b.runner();
        const std::vector<model::XfaEffect> fx = {model::effect::ResetData{row.names}};
        ASSERT_TRUE(r.apply(ev, fx));
        ASSERT_TRUE(std::move(r).finish());
        EXPECT_EQ(b.data_at("form1.order.item.qty"), row.qty);
        EXPECT_EQ(b.data_at("form1.other"), row.other);
        EXPECT_EQ(b.field("qty"), row.qty.empty() ? "<none>" : row.qty);
    }
}

// Adding form1.list.row[3] to two rows ensures four in the data; removing row[0] of three
// leaves two.
TEST(XfaRunner, InstanceEffectsChangeTheRowsOfTheData) {
    const std::string body = R"(<subform name="list" layout="tb"><subform name="row" layout="tb">
        <occur min="1" max="-1"/><field name="qty" w="1in" h="0.3in"/></subform></subform>)";
    {
        Batch b(body, "<list><row><qty>1</qty></row><row><qty>2</qty></row></list>");
        auto r = b.runner();
        const model::XfaEvent ev{"click", "form1[0].b[0]", "", ""};
        const std::vector<model::XfaEffect> fx = {model::effect::AddInstance{"form1[0].list[0].row[3]"}};
        ASSERT_TRUE(r.apply(ev, fx));
        EXPECT_EQ(r.relayouts(), 1u);
        auto changes = std::move(r).finish();
        ASSERT_TRUE(changes);
        EXPECT_EQ(changes->rows, 1u);
        EXPECT_EQ(b.data_count("form1.list", "row"), 4u);
    }
    {
        Batch b(body, "<list><row><qty>1</qty></row><row><qty>2</qty></row><row><qty>3</qty></row></list>");
        auto r = b.runner();
        const model::XfaEvent ev{"click", "form1[0].b[0]", "", ""};
        const std::vector<model::XfaEffect> fx = {model::effect::RemoveInstance{"form1[0].list[0].row[0]"}};
        ASSERT_TRUE(r.apply(ev, fx));
        ASSERT_TRUE(std::move(r).finish());
        EXPECT_EQ(b.data_count("form1.list", "row"), 2u);
        EXPECT_EQ(b.data_at("form1.list.row[0].qty"), "2");
    }
}

// The order form's buttons through `on_event`: a JavaScript click adds a row, a FormCalc click
// sums the rows, another hides a section; each batch ends with the data and overrides written.
TEST(XfaRunner, ButtonsOfAnOrderForm) {
    const std::string body = R"(<subform name="List" layout="tb">
      <field name="Add" w="1in" h="0.3in"><ui><button/></ui><event activity="click">
        <script contentType="application/x-javascript">_Row.addInstance();</script></event></field>
      <field name="Sum" w="1in" h="0.3in"><ui><button/></ui><event activity="click">
        <script contentType="application/x-formcalc">Total = Sum(Row[*].Amount)</script></event></field>
      <field name="Hide" w="1in" h="0.3in"><ui><button/></ui><event activity="click">
        <script contentType="application/x-javascript">Notes.presence = "hidden";</script></event></field>
      <field name="Total" w="1in" h="0.3in"><ui><numericEdit/></ui></field>
      <subform name="Notes" layout="tb"><field name="n" w="2in" h="0.3in"/></subform>
      <subform name="Row" layout="tb"><occur min="1" max="-1"/><field name="Amount" w="1in" h="0.3in"/></subform>
    </subform>)";
    Batch b(body, "<List><Total/><Notes><n/></Notes><Row><Amount>4</Amount></Row><Row><Amount>5</Amount></Row></List>");
    ASSERT_TRUE(b.tmpl);
    auto add = xfa::on_event(b.doc, *b.tmpl, "form1[0].List[0].Add[0]", "click", b.ctx);
    ASSERT_TRUE(add) << add.error();
    EXPECT_EQ(b.data_count("form1.List", "Row"), 3u);
    auto sum = xfa::on_event(b.doc, *b.tmpl, "form1[0].List[0].Sum[0]", "click", b.ctx);
    ASSERT_TRUE(sum) << sum.error();
    EXPECT_EQ(b.data_at("form1.List.Total"), "9");
    EXPECT_EQ(b.field("Total"), "9");
    auto hide = xfa::on_event(b.doc, *b.tmpl, "form1[0].List[0].Hide[0]", "click", b.ctx);
    ASSERT_TRUE(hide) << hide.error();
    EXPECT_EQ(quorvant_xfa::script::overrides(b.doc).presence.at("form1[0].List[0].Notes[0]"), "hidden");
    EXPECT_TRUE(b.out.errors.empty()) << ::testing::PrintToString(b.out.errors);
}

// A presence override is stored once; the same text again changes nothing.
TEST(XfaRunner, PresenceOverridesAreStoredWhenTheyChange) {
    Batch b(R"(<subform name="notes" layout="tb"><field name="n" w="2in" h="0.3in"/></subform>)", "<notes><n/></notes>");
    auto r = b.runner();
    const model::XfaEvent ev{"click", "form1[0].b[0]", "", ""};
    const std::vector<model::XfaEffect> fx = {model::effect::SetPresence{"form1[0].notes[0]", "hidden"},
                                              model::effect::SetPresence{"form1[0].notes[0]", "hidden"}};
    ASSERT_TRUE(r.apply(ev, fx));
    auto changes = std::move(r).finish();
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->objects, 1u);
    EXPECT_EQ(quorvant_xfa::script::overrides(b.doc).presence.at("form1[0].notes[0]"), "hidden");
}

// The 51st relayout lays nothing out and gives its notice once; finish lays the form out.
TEST(XfaRunner, TheFiftyFirstRelayoutWaitsForFinish) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"/>)", "<a/>");
    auto r = b.runner();
    for (int i = 0; i < 52; ++i) ASSERT_TRUE(r.relayout());
    EXPECT_EQ(r.relayouts(), 50u);
    EXPECT_TRUE(r.relayout_pending());
    ASSERT_EQ(b.out.errors.size(), 1u);
    EXPECT_EQ(b.out.errors[0],
              "The form's scripts asked to lay it out again more than 50 times; the form is laid "
              "out once more when they finish");
    ASSERT_TRUE(std::move(r).finish());
    EXPECT_EQ(b.out.errors.size(), 1u);
}

// The closing notices: the run cap, the budget and an abandoned script.
TEST(XfaRunner, ClosingNoticesGiveTheReason) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"/>)", "<a/>");
    const auto one = script("form1[0].a[0]", "calculate", "1", false);
    {
        auto r = b.runner(1'000'000);
        for (int i = 0; i < 2001; ++i) ASSERT_TRUE(r.run(one, ""));
        EXPECT_EQ(r.runs(), 2000u);
        ASSERT_TRUE(std::move(r).finish());
        ASSERT_FALSE(b.out.errors.empty());
        EXPECT_EQ(b.out.errors.back(),
                  "The form's scripts were stopped: more than 2000 scripts ran; 1 more were skipped");
    }
    {
        auto r = b.runner(3000);
        std::this_thread::sleep_for(std::chrono::milliseconds(3010));
        auto skipped = r.run(one, "");
        ASSERT_TRUE(skipped);
        EXPECT_FALSE(*skipped);
        ASSERT_TRUE(std::move(r).finish());
        EXPECT_EQ(b.out.errors.back(),
                  "The form's scripts were stopped: the scripts took more than 3 seconds; 1 more "
                  "were skipped");
    }
    {
        auto r = b.runner();
        const auto slow = script("form1[0].a[0]", "calculate",
                                 "var r = /(a+)+b/, t = 'a'.repeat(40), n = 0; for (;;) { try { r.test(t); } catch (e) { n++; } }", true);
        auto out = r.run(slow, "");
        ASSERT_TRUE(out);
        ASSERT_TRUE(*out);
        EXPECT_TRUE((*out)->abandoned);
        EXPECT_TRUE(b.ctx.stopped);
        EXPECT_THAT(b.out.errors.back(), HasSubstr("form1[0].a[0] (calculate): the script ran longer than 1.0 s"));
        ASSERT_TRUE(r.run(one, ""));
        ASSERT_TRUE(std::move(r).finish());
        EXPECT_EQ(b.out.errors.back(),
                  "The form's scripts were stopped: one ran too long; 1 more were skipped");
    }
}

// With the time factor 2 a calculate script may run 2 s before it is abandoned.
TEST(XfaRunner, TheTimeFactorStretchesTheScriptLimit) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"/>)", "<a/>");
    b.ctx.time_factor = 2;
    auto r = b.runner(xfa::kBatchMs * 2);
    const auto slow = script("form1[0].a[0]", "calculate",
                             "var r = /(a+)+b/, t = 'a'.repeat(40), n = 0; for (;;) { try { r.test(t); } catch (e) { n++; } }", true);
    auto out = r.run(slow, "");
    ASSERT_TRUE(out && *out);
    EXPECT_TRUE((*out)->abandoned);
    EXPECT_EQ(b.out.errors.back(), "form1[0].a[0] (calculate): the script ran longer than 2.0 s and was abandoned");
}

// An error line past the hundredth is dropped and counted; the batch's closing notice gives
// the count, outside the limit. Effects recorded before the error still apply.
TEST(XfaRunner, ErrorLinesPastTheLimitAreCounted) {
    Batch b(R"(<field name="a" w="2in" h="0.3in"/>)", "<a/>");
    for (int i = 0; i < 100; ++i) b.out.errors.push_back("earlier " + std::to_string(i));
    auto r = b.runner();
    ASSERT_TRUE(r.run(script("form1[0].a[0]", "click", "this.rawValue = 'set'; throw new Error('no')", true), ""));
    EXPECT_EQ(r.left_out(), 1u);
    ASSERT_TRUE(std::move(r).finish());
    ASSERT_EQ(b.out.errors.size(), 101u);
    EXPECT_EQ(b.out.errors.back(),
              "The form's scripts produced too much output; 1 more messages were left out");
    EXPECT_EQ(b.field("a"), "set");
}

// After an XFA data import into a form with scripts, the form is laid out again and its
// calculations run on the imported values.
TEST(XfaRunner, AnImportRunsTheCalculations) {
    Batch b(kSumForm, "<Number1>1</Number1><Number2>2</Number2><Sum/>");
    const auto services = Services::defaults();
    edit::run::EditCtx ctx;
    ctx.services = &services;
    ctx.xfa_template = b.tmpl;
    ctx.page_count = 1;
    const std::string data = "<form1><Number1>10</Number1><Number2>20</Number2></form1>";
    const edit::Edit e = edit::ImportFormData{"data.xml", std::make_shared<const std::vector<std::uint8_t>>(data.begin(), data.end())};
    auto r = edit::run::run_edit(b.doc, e, ctx);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(b.field("Sum"), "30");
    EXPECT_EQ(b.data_at("form1.Sum"), "30");
    EXPECT_FALSE(ctx.scripts_abandoned);
    EXPECT_TRUE(ctx.js_output.errors.empty()) << ::testing::PrintToString(ctx.js_output.errors);
}

// A user event without a script of that activity fails and runs no calculation.
TEST(XfaRunner, AnEventWithoutScriptsFails) {
    Batch b(kSumForm, "<Number1>1</Number1><Number2>2</Number2><Sum/>");
    auto r = xfa::on_event(b.doc, *b.tmpl, "form1[0].Sum[0]", "click", b.ctx);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "form1[0].Sum[0] has no click script");
    EXPECT_EQ(b.field("Sum"), "<none>");
}

}  // namespace xfa_runner_test
