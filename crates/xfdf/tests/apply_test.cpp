#include "quorvant_xfdf/xfdf.hpp"

#include <gtest/gtest.h>

#include "quorvant_xfdf/common.hpp"

#include "support.hpp"

namespace apply_test {

namespace {

using quorvant_xfdf::Report;
using quorvant_xfdf::Values;
using xfdf_test::SetCall;

// Each case pairs the entries given with the exact calls expected, in order. An entry that must be
// passed over has no call in its want list.
TEST(ApplyValues, BuildsEachKindsValue) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        Values entries;
        std::vector<SetCall> want;
    };
    // Check box words match exactly: "off" switches the box on, and only "Off", an empty text or
    // an empty list switch it off. For the multiple-selection list, ", Red, , Blue, " splits into
    // "", "Red", "", "Blue" and "", and the empty pieces are dropped. multi2 has an option
    // exported as "Red, Blue", so there the same text stays one item. A group name such as "a"
    // takes no value.
    const std::vector<Case> cases = {
        {"a text, spaces kept", {{"t", V{"  x  "}}}, {{"t", "text:  x  "}}},
        {"an empty list sets the empty text", {{"t", V{}}}, {{"t", "text:"}}},
        {"only the first value of a text counts", {{"t", V{"1", "2"}}}, {{"t", "text:1"}}},
        {"check box words",
         {{"cb", V{"Yes"}}, {"cb", V{"On"}}, {"cb", V{"1"}}, {"cb", V{"off"}}, {"cb", V{"Off"}},
          {"cb", V{}}, {"cb", V{""}}},
         {{"cb", "check:on"},
          {"cb", "check:on"},
          {"cb", "check:on"},
          {"cb", "check:on"},
          {"cb", "check:off"},
          {"cb", "check:off"},
          {"cb", "check:off"}}},
        {"a radio: an export value, Off, nothing",
         {{"rg", V{"B"}}, {"rg", V{"Off"}}, {"rg", V{}}},
         {{"rg", "radio:B"}, {"rg", "radio:Off"}, {"rg", "radio:Off"}}},
        {"a multiple-selection list splits one value at \", \"",
         {{"multi", V{"Red, Blue"}}, {"multi", V{", Red, , Blue, "}}},
         {{"multi", "choice:Red|Blue"}, {"multi", "choice:Red|Blue"}}},
        {"unless an option's export value is that value",
         {{"multi2", V{"Red, Blue"}}}, {{"multi2", "choice:Red, Blue"}}},
        {"two values are two items, empty ones left out",
         {{"multi", V{"Red", "", "Blue"}}}, {{"multi", "choice:Red|Blue"}}},
        {"the export value of an option, not its text",
         {{"multi", V{"g, Green"}}}, {{"multi", "choice:g|Green"}}},
        {"a single-selection list takes the value whole",
         {{"single", V{"Red, Blue"}}}, {{"single", "choice:Red, Blue"}}},
        {"a combo box", {{"combo", V{"x", "", "z"}}, {"combo", V{}}},
         {{"combo", "choice:x|z"}, {"combo", "choice:"}}},
        {"a full dotted name", {{"a.b", V{"in"}}, {"a", V{"group"}}}, {{"a.b", "text:in"}}},
        {"a name given twice is set twice", {{"t", V{"1"}}, {"t", V{"2"}}},
         {{"t", "text:1"}, {"t", "text:2"}}},
        {"a name twice in the form is set once", {{"dup", V{"d"}}}, {{"dup", "text:d"}}},
        {"names match byte for byte",
         {{"case", V{"x"}}, {"Case ", V{"x"}}, {"Case", V{"y"}}}, {{"Case", "text:y"}}},
        {"push buttons, signatures and unknown names are passed over",
         {{"pb", V{"x"}}, {"sig", V{"x"}}, {"nothing", V{"x"}}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Form, recorder and report are new for each case, so neither counts nor field values
        // carry over to the next.
        auto doc = xfdf_test::small_form();
        xfdf_test::RecordingForms forms;
        Report report;
        quorvant_xfdf::xfdf::apply_values(doc, c.entries, report, forms);
        EXPECT_EQ(forms.calls, c.want);
        // Nothing is refused here, so the count equals the number of calls; entries passed over
        // are not counted.
        EXPECT_EQ(report.values, c.want.size());
        EXPECT_TRUE(report.refused.empty());
    }
}

// The count is added to, not reset: 2 from before plus the one accepted "t" makes 3. Each refusal
// is listed separately, so "combo" appears twice, while the push button "pb" is neither counted
// nor listed.
TEST(ApplyValues, CountsWhatIsSetAndListsWhatIsRefused) {
    auto doc = xfdf_test::small_form();
    xfdf_test::RecordingForms forms;
    forms.refuse = {"combo"};
    Report report;
    report.values = 2;  // a report already holding another branch's count
    quorvant_xfdf::xfdf::apply_values(
        doc, {{"combo", {"q"}}, {"t", {"v"}}, {"combo", {"r"}}, {"pb", {"x"}}}, report, forms);
    EXPECT_EQ(report.values, 3u);
    EXPECT_EQ(report.refused, (std::vector<std::string>{"combo", "combo"}));
    EXPECT_EQ(report.comments, 0u);
}

// Object 5 is the read-only field "ro" with Ff = 1, and object 4 is a writable field that has no
// Ff.
TEST(ApplyValues, ReachesReadOnlyFieldsAndPutsTheirFlagBack) {
    auto doc = xfdf_test::small_form();
    xfdf_test::RecordingForms forms;
    std::vector<std::int64_t> seen;
    // The hook reads the flag of object 5 each time it runs. A value that is not an integer would
    // be noted as -1 and fail the comparison below.
    forms.during = [&](xfdf_test::Document& d, const std::string&) {
        seen.push_back(d.get(5)->as_dict()->get("Ff")->as_int().value_or(-1));
    };
    Report report;
    quorvant_xfdf::xfdf::apply_values(doc, {{"ro", {"kept"}}, {"t", {"x"}}}, report, forms);
    EXPECT_EQ(forms.calls, (std::vector<SetCall>{{"ro", "text:kept"}, {"t", "text:x"}}));
    // The second 0 belongs to "t": the flag of "ro" is still lifted then, so it comes back after
    // the whole batch and not after its own value.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 0}));  // lifted while the values are set
    EXPECT_EQ(doc.get(5)->as_dict()->get("Ff")->as_int(), 1);
    EXPECT_EQ(doc.get(4)->as_dict()->get("Ff"), nullptr);  // a writable field is not touched
    EXPECT_EQ(report.values, 2u);

    // A refused value still gets the flag back.
    forms.refuse = {"ro"};
    // The report is the one from the first call. Nothing had been refused there, so the single
    // "ro" comes from this call.
    quorvant_xfdf::xfdf::apply_values(doc, {{"ro", {"no"}}}, report, forms);
    EXPECT_EQ(doc.get(5)->as_dict()->get("Ff")->as_int(), 1);
    EXPECT_EQ(report.refused, std::vector<std::string>{"ro"});
}

// An XFDF file written by hand: its `fields` tree read and set on the form.
TEST(ApplyValues, SetsTheFieldsTreeOfAnXfdfFile) {
    // Six fields here carry a value, but the form has no "absent", so five are set. The sample
    // also covers a nested name, a decoded reference and spaces that must survive around a value.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">
  <fields>
    <field name="a"><field name="b"><value>nested &amp; named</value></field></field>
    <field name="multi"><value>Red, Blue</value></field>
    <field name="rg"><value>Off</value></field>
    <field name="cb"><value>Yes</value></field>
    <field name="ro"><value> spaced </value></field>
    <field name="absent"><value>x</value></field>
  </fields>
  <annots/>
</xfdf>
)";
    auto tree = quorvant_platform::xml::parse(text, {});
    ASSERT_TRUE(tree.has_value());
    const auto root = tree->root();
    const auto kids = tree->elements(root);
    ASSERT_EQ(tree->name(kids.at(0)), "fields");
    Values entries;
    // The walk starts with an empty name prefix at depth 0; field b inside a is therefore entered
    // as "a.b".
    ASSERT_TRUE(quorvant_xfdf::common::walk_xfdf(*tree, kids[0], "", entries, 0).has_value());

    auto doc = xfdf_test::small_form();
    xfdf_test::RecordingForms forms;
    Report report;
    quorvant_xfdf::xfdf::apply_values(doc, entries, report, forms);
    EXPECT_EQ(forms.calls, (std::vector<SetCall>{{"a.b", "text:nested & named"},
                                                 {"multi", "choice:Red|Blue"},
                                                 {"rg", "radio:Off"},
                                                 {"cb", "check:on"},
                                                 {"ro", "text: spaced "}}));
    EXPECT_EQ(report.values, 5u);
    EXPECT_EQ(doc.get(5)->as_dict()->get("Ff")->as_int(), 1);
}

// The values go to the form library in one call: set one by one, each value read the whole form
// again, and a form of thousands of fields took minutes to import.
TEST(ApplyValues, HandsTheFormLibraryEveryValueAtOnce) {
    // Notes the size of each batch and then hands it to the base class, so the single calls are
    // still recorded too.
    struct Batches : xfdf_test::RecordingForms {
        std::vector<std::size_t> sizes;
        quorvant_forms::Result<std::vector<quorvant_forms::Result<void>>> set_values(
            xfdf_test::Document& doc,
            const std::vector<std::pair<std::string, quorvant_forms::FieldValue>>& values) override {
            sizes.push_back(values.size());
            return RecordingForms::set_values(doc, values);
        }
    };
    auto doc = xfdf_test::small_form();
    Batches forms;
    Report report;
    quorvant_xfdf::xfdf::apply_values(doc, {{"t", {"1"}}, {"nothing", {"x"}}, {"cb", {"Yes"}}, {"t", {"2"}}},
                                      report, forms);
    // One batch of three: "nothing" is dropped before the call, and both values for "t" go in, in
    // their order.
    EXPECT_EQ(forms.sizes, std::vector<std::size_t>{3});
    EXPECT_EQ(forms.calls, (std::vector<SetCall>{{"t", "text:1"}, {"cb", "check:on"}, {"t", "text:2"}}));
    EXPECT_EQ(report.values, 3u);

    // Nothing to set: the form library is not asked.
    quorvant_xfdf::xfdf::apply_values(doc, {{"nothing", {"x"}}, {"pb", {"x"}}}, report, forms);
    // Still only the first batch. A call with an empty list would have added a 0 here.
    EXPECT_EQ(forms.sizes, std::vector<std::size_t>{3});
}

}  // namespace

}  // namespace apply_test
