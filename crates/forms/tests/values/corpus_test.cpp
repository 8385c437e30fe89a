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

} // namespace

}  // namespace corpus_test
