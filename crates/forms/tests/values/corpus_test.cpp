// Calculations on real forms: values typed into the fields a form sums are carried through its
// calculated fields in one pass in calculation order, written, drawn through their number
// format, and a reset brings every default back and recalculates.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/tool.hpp"

#include "values_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace corpus_test {

namespace {

using namespace values_fixture;
using quorvant_forms::FieldValue;
using quorvant_forms::scripting::NoScripts;

Doc corpus_form(const std::string& rel) {
    auto doc = form_fixture::open_file(quorvant_testkit::corpus_dir() / rel);
    if (!doc) throw std::runtime_error(rel + " does not open");
    return std::move(*doc);
}

std::string first_value(const Doc& doc, const std::string& name) {
    const auto v = value_of(doc, name);
    return v.empty() ? "" : v.front();
}

std::uint32_t widget_of(const Doc& doc, const std::string& name) {
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* f = form_fixture::named(fields, name);
    return f && !f->widgets.empty() ? f->widgets.front().reference.num : 0;
}

TEST(RecalculateCorpus, TheTaxFormCarriesTwoValuesThroughItsTotalsInOnePass) {
    QV_REQUIRE_CORPUS();
    auto doc = corpus_form("pdfjs/160F-2019.pdf");
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "N.REM1", FieldValue::Text{"3000"}, none));
    // The interim sum is placed before T.COTDED, which it reads: it keeps the sum of the
    // earlier value until the next pass.
    const std::string interim = "X.minusinterCOTDED+10+11+12+13+14+17+18+19+21+22+23";
    EXPECT_EQ(first_value(doc, interim), "0");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "N.CASS", FieldValue::Text{"500"}, none));
    EXPECT_EQ(first_value(doc, "T.TOTREM"), "3000");
    EXPECT_EQ(first_value(doc, "T.COTDED"), "500");
    EXPECT_EQ(first_value(doc, "T.21"), "2500");
    EXPECT_EQ(first_value(doc, interim), "0");
    // The hidden totals are drawn through their number format.
    EXPECT_NE(appearance_text(doc, widget_of(doc, "T.TOTREM")).find("(3.000,00) Tj"), std::string::npos)
        << appearance_text(doc, widget_of(doc, "T.TOTREM"));
    EXPECT_NE(appearance_text(doc, widget_of(doc, "T.COTDED")).find("(500,00) Tj"), std::string::npos);
    EXPECT_NE(appearance_text(doc, widget_of(doc, "T.21")).find("(2.500,00) Tj"), std::string::npos);

    // Saved, the visible field shows its value to pdftotext.
    if (quorvant_testkit::tool_exists("pdftotext") && quorvant_testkit::tool_exists("qpdf")) {
        const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
        ASSERT_TRUE(bytes);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("160F.pdf"), std::string(bytes->begin(), bytes->end()));
        EXPECT_EQ(quorvant_testkit::run_tool({"qpdf", "--check", dir.file("160F.pdf")}).exit_code, 0);
        const auto text = quorvant_testkit::run_tool({"pdftotext", "-f", "1", "-l", "1", dir.file("160F.pdf"), "-"});
        EXPECT_NE(text.out.find("3.000,00"), std::string::npos);
        const auto shown = quorvant_testkit::run_tool(
            {"qpdf", "--show-object=" + std::to_string(widget_of(doc, "T.21")), dir.file("160F.pdf")});
        EXPECT_NE(shown.out.find("/V (2500)"), std::string::npos) << shown.out;
    }

    // Clearing the form brings the defaults back and recalculates.
    const auto cleared = quorvant_forms::values::reset(doc, std::nullopt);
    ASSERT_TRUE(cleared) << cleared.error().message();
    EXPECT_GE(*cleared, 2u);
    EXPECT_TRUE(value_of(doc, "N.REM1").empty());
    EXPECT_EQ(first_value(doc, "T.TOTREM"), "0");
    EXPECT_EQ(first_value(doc, "T.21"), "0");
}

TEST(RecalculateCorpus, SmallFormsSumAndMultiply) {
    QV_REQUIRE_CORPUS();
    NoScripts none;
    auto sum = corpus_form("pdfjs/issue15096.pdf");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(sum, "value1", FieldValue::Text{"1.5"}, none));
    ASSERT_TRUE(quorvant_forms::values::set_value_with(sum, "value2", FieldValue::Text{"2"}, none));
    EXPECT_EQ(first_value(sum, "total"), "3.5");
    EXPECT_NE(appearance_text(sum, widget_of(sum, "total")).find("(3.50) Tj"), std::string::npos);
    const auto cleared = quorvant_forms::values::reset(sum, std::nullopt);
    ASSERT_TRUE(cleared) << cleared.error().message();
    EXPECT_EQ(first_value(sum, "total"), "0");

    auto product = corpus_form("pdfjs/issue18561.pdf");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(product, "Text2", FieldValue::Text{"3"}, none));
    EXPECT_EQ(first_value(product, "Text4"), "300");
}

// An empty field counts as 0 in a simple calculation, as each form's own stored totals have it:
// recalculating an untouched form changes none of them, and a value typed elsewhere leaves the
// product over an empty factor at 0.
TEST(RecalculateCorpus, SimpleTotalsOverEmptyFieldsKeepTheStoredValues) {
    QV_REQUIRE_CORPUS();
    NoScripts none;
    for (const char* rel : {"pdfjs/160F-2019.pdf", "pdfjs/issue15096.pdf", "pdfjs/issue18561.pdf"}) {
        SCOPED_TRACE(rel);
        auto doc = corpus_form(rel);
        const auto before = quorvant_forms::read::fields_with_adopted(doc).fields;
        std::size_t simple = 0;
        for (const auto& f : before)
            simple += std::holds_alternative<quorvant_forms::af::Calculate::Simple>(f.actions.calculate);
        EXPECT_GT(simple, 0u);
        ASSERT_TRUE(quorvant_forms::values::recalculate_with(doc, none));
        const auto after = quorvant_forms::read::fields_with_adopted(doc).fields;
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!std::holds_alternative<quorvant_forms::af::Calculate::Simple>(before[i].actions.calculate))
                continue;
            SCOPED_TRACE(before[i].name);
            EXPECT_EQ(after[i].value, before[i].value);
        }
    }
    auto product = corpus_form("pdfjs/issue18561.pdf");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(product, "Text1", FieldValue::Text{"x"}, none));
    EXPECT_EQ(first_value(product, "Text4"), "0") << "Text2 is empty";
}

// A radio group whose kids are one named field and two bare widgets: the bare ones are the
// group's own buttons, so the group's name fills them, as qpdf reads the file.
TEST(SetValueCorpus, ARadioGroupsBareWidgetsBelongToIt) {
    QV_REQUIRE_CORPUS();
    NoScripts none;
    auto doc = corpus_form("qpdf/form-document-defaults.pdf");
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* r1 = form_fixture::named(fields, "r1");
    ASSERT_NE(r1, nullptr);
    ASSERT_EQ(r1->widgets.size(), 2u);
    EXPECT_EQ(r1->widgets[0].reference.num, 17u);
    EXPECT_EQ(r1->widgets[1].reference.num, 18u);
    ASSERT_NE(form_fixture::named(fields, "r1.choice1"), nullptr);
    const auto set = quorvant_forms::values::set_value_with(doc, "r1", FieldValue::Radio{"2"}, none);
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_EQ(value_of(doc, "r1"), std::vector<std::string>{"2"});
    EXPECT_EQ(name_entry(doc, 17, "AS"), "2");
    EXPECT_EQ(name_entry(doc, 18, "AS"), "Off");
}

// Check boxes of one field with states Yes1 … Yes4: naming the fourth turns on the fourth only.
TEST(SetValueCorpus, CheckBoxesWithTheirOwnStatesTurnOnTheOneNamed) {
    QV_REQUIRE_CORPUS();
    NoScripts none;
    auto doc = corpus_form("pdfjs/js-buttons.pdf");
    const auto set = quorvant_forms::values::set_value_with(doc, "Check5", FieldValue::Radio{"Yes4"}, none);
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_EQ(value_of(doc, "Check5"), std::vector<std::string>{"Yes4"});
    EXPECT_EQ(name_entry(doc, 90, "AS"), "Off");
    EXPECT_EQ(name_entry(doc, 93, "AS"), "Yes4");
}

} // namespace

}  // namespace corpus_test
