// Recalculation in calculation order, values by name in batches, resets, the calculation
// change filter, and the redraw of widgets (format scripts, /AP merging, password streams,
// and the request that other viewers redraw).

#include "quorvant_forms/af/calc.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include "quorvant_fonts/undrawn.hpp"

#include "values_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace recalc_test {

namespace {

using namespace values_fixture;
using quorvant_forms::FieldValue;
using quorvant_forms::scripting::FieldChange;
using quorvant_forms::scripting::NoScripts;
using quorvant_forms::scripting::ScriptResult;

constexpr const char* kWidget = "/Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 100 20]";

std::string field(const std::string& name, const std::string& extra = "") {
    return std::string("<< ") + kWidget + " /FT /Tx /T (" + name + ") " + extra + " >>";
}

std::string sum_of(const std::string& names) {
    return "/AA << /C << /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(" + names + "\\)\\);) >> >>";
}

TEST(Recalculate, RunsOncePerFieldInCalculationOrder) {
    // /CO lists C then B; A calculates too but is not listed. C reads B.
    auto doc = form({field("x", "/V (1)"), field("A", sum_of("\"B\"")), field("B", sum_of("\"x\"")),
                     field("C", sum_of("\"B\""))},
                    "", "/CO [13 0 R 12 0 R]");
    NoScripts none;
    auto count = quorvant_forms::values::recalculate_with(doc, none);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 3u);  // C read B before B changed, so it holds the sum of nothing
    EXPECT_EQ(value_of(doc, "B"), std::vector<std::string>{"1"});
    EXPECT_EQ(value_of(doc, "A"), std::vector<std::string>{"1"});
    EXPECT_EQ(value_of(doc, "C"), std::vector<std::string>{"0"});
    // A second pass: C catches up, nothing else changes.
    count = quorvant_forms::values::recalculate_with(doc, none);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(value_of(doc, "C"), std::vector<std::string>{"1"});
}

TEST(Recalculate, ANameReadsTheFieldsBelowItOnly) {
    auto doc = form_with("10 0 R 13 0 R 14 0 R",
                         "10 0 obj << /T (Total) /FT /Tx /Kids [11 0 R 12 0 R] >> endobj\n"
                         "11 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /T (0) /V (2) >> endobj\n"
                         "12 0 obj << " + kWidget + " /Parent 10 0 R /T (1) /V (3) >> endobj\n"
                         "13 0 obj " + field("Totals", "/V (100)") + " endobj\n"
                         "14 0 obj " + field("S", sum_of("\"Total\"")) + " endobj\n",
                         "11 0 R 12 0 R 13 0 R 14 0 R");
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::recalculate_with(doc, none));
    EXPECT_EQ(value_of(doc, "S"), std::vector<std::string>{"5"});
}

TEST(Recalculate, FormsWithoutCalculationsAndUnchangedResultsWriteNothing) {
    NoScripts none;
    auto plain = form({field("a", "/V (1)")});
    EXPECT_EQ(*quorvant_forms::values::recalculate_with(plain, none), 0u);
    EXPECT_TRUE(plain.modified_objects().empty());
    auto same = form({field("a", "/V (4)"), field("s", "/V (4) " + sum_of("\"a\""))});
    EXPECT_EQ(*quorvant_forms::values::recalculate_with(same, none), 0u);
    EXPECT_TRUE(same.modified_objects().empty());
}

TEST(Recalculate, ScriptsRefusalsListsAndEmptyResults) {
    auto doc = form({field("other", "/V (a)"), field("refuser", "/V (keep) /AA << /C << /JS (refuse) >> >>"),
                     field("list", "/FT /Ch /Opt [(p) (q)] /AA << /C << /JS (list) >> >>"),
                     field("empty", "/V (was) /AA << /C << /JS (empty) >> >>")});
    Recorder scripts;
    scripts.answer = [](const Call& c) {
        ScriptResult r{"", true, {}, std::nullopt};
        if (c.script == "refuse") {
            r.accepted = false;
            r.value = "ignored";
            r.changes.push_back(FieldChange{"other", std::vector<std::string>{"b"}, {}, {}, {}});
        } else if (c.script == "list") {
            r.value = "q";
            r.changes.push_back(FieldChange{"other", std::vector<std::string>{"c"}, {}, {}, {}});
        }
        return r;
    };
    const auto count = quorvant_forms::values::recalculate_with(doc, scripts);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(value_of(doc, "refuser"), std::vector<std::string>{"keep"});
    EXPECT_TRUE(value_of(doc, "list").empty());
    EXPECT_EQ(value_of(doc, "other"), std::vector<std::string>{"c"});
    ASSERT_TRUE(entry(doc, 13, "V"));
    EXPECT_EQ(entry(doc, 13, "V")->as_string()->bytes, "");
    // The list's script saw the snapshot read again after the refuser's change.
    ASSERT_EQ(scripts.calls.size(), 3u);
    EXPECT_EQ(scripts.calls[1].other_value, "b");
    EXPECT_EQ(scripts.calls[2].other_value, "c");
}

TEST(Recalculate, FormatScriptsSeeEveryValueCalculatedSoFar) {
    // "other" calculates from x, "s" from other; both have a format script.
    auto doc = form({field("x", "/V (2)"),
                     field("other", "/AA << /C << /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"x\"\\)\\);) >> "
                                    "/F << /JS (fmt) >> >>"),
                     field("s", "/AA << /C << /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"other\"\\)\\);) >> "
                                "/F << /JS (fmt) >> >>")});
    Recorder scripts;
    ASSERT_TRUE(quorvant_forms::values::recalculate_with(doc, scripts));
    ASSERT_EQ(scripts.calls.size(), 2u);
    // The format of "other" sees its own new value, and so does the format of "s" after it.
    EXPECT_EQ(scripts.calls[0].field, "other");
    EXPECT_EQ(scripts.calls[0].other_value, "2");
    EXPECT_EQ(scripts.calls[1].field, "s");
    EXPECT_EQ(scripts.calls[1].value, "2");
    EXPECT_EQ(scripts.calls[1].other_value, "2");
    EXPECT_EQ(value_of(doc, "s"), std::vector<std::string>{"2"});
}

TEST(SetValues, ABatchSeesItsOwnEarlierWritesAndRecalculatesOnce) {
    auto doc = form({field("a"), field("b", "/MaxLen 1"), field("s", sum_of("\"a\", \"b\""))});
    const std::vector<std::pair<std::string, FieldValue>> pairs = {
        {"a", FieldValue::Text{"1"}}, {"b", FieldValue::Text{"long"}}, {"a", FieldValue::Text{"2"}},
        {"nope", FieldValue::Text{"x"}}, {"b", FieldValue::Text{"3"}}};
    const auto results = quorvant_forms::values::set_values(doc, pairs);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 5u);
    EXPECT_TRUE((*results)[0]);
    EXPECT_EQ((*results)[1].error().message(), "\"b\" takes at most 1 characters");
    EXPECT_TRUE((*results)[2]);
    EXPECT_EQ((*results)[3].error().kind, quorvant_forms::FormError::Kind::NoSuchField);
    EXPECT_TRUE((*results)[4]);
    EXPECT_EQ(value_of(doc, "a"), std::vector<std::string>{"2"});
    EXPECT_EQ(value_of(doc, "s"), std::vector<std::string>{"5"});

    auto empty = form_with("", "", "");
    const auto none = quorvant_forms::values::set_values(empty, pairs);
    ASSERT_TRUE(none);
    ASSERT_EQ(none->size(), 5u);
    for (const auto& r : *none) EXPECT_EQ(r.error().kind, quorvant_forms::FormError::Kind::NoFields);
}

TEST(Reset, DefaultsComeBackThroughTheStandardFormatThenRecalculation) {
    auto doc = form({field("a", "/V (5) /DV (1.5) /AA << /F << /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> "
                                "/K << /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> >>"),
                     field("b", "/V (x) /Ff 1"), field("c", "/V (same) /DV (same)"), field("s", "/V (5) " + sum_of("\"a\""))});
    const auto count = quorvant_forms::values::reset(doc, std::nullopt);
    ASSERT_TRUE(count) << count.error().message();
    EXPECT_EQ(*count, 3u);  // a, the read-only b and s; c is at its default already
    EXPECT_EQ(value_of(doc, "a"), std::vector<std::string>{"1.5"});
    EXPECT_NE(appearance_text(doc, 10).find("(1.50) Tj"), std::string::npos);
    EXPECT_TRUE(value_of(doc, "b").empty());
    EXPECT_EQ(value_of(doc, "s"), std::vector<std::string>{"1.5"});

    auto named = form({field("a", "/V (5)"), field("b", "/V (6)")});
    const auto some = quorvant_forms::values::reset(named, std::vector<std::string>{"b"});
    ASSERT_TRUE(some);
    EXPECT_EQ(*some, 1u);
    EXPECT_EQ(value_of(named, "a"), std::vector<std::string>{"5"});
    const auto missing = quorvant_forms::values::reset(named, std::vector<std::string>{"a", "zz", "yy"});
    EXPECT_EQ(missing.error().message(), "there is no field named \"zz\"");
    EXPECT_EQ(value_of(named, "a"), std::vector<std::string>{"5"});
}

TEST(CalculationsChanged, OnlyChangedCalculationsOfKnownFieldsAreListed) {
    auto before_doc = form({field("a"), field("s", sum_of("\"a\"")), field("t", sum_of("\"a\"")), field("u")});
    auto after_doc = form({field("b"), field("s", sum_of("\"b\"")), field("t", sum_of("\"a\"")),
                           field("u", "/AA << /C << /JS (custom) >> >>"), field("new", sum_of("\"b\""))});
    const auto before = quorvant_forms::read::fields_with_adopted(before_doc).fields;
    const auto after = quorvant_forms::read::fields_with_adopted(after_doc).fields;
    EXPECT_EQ(quorvant_forms::values::calculations_changed(before, after), (std::vector<std::string>{"s", "u"}));
    EXPECT_EQ(quorvant_forms::af::calc::changed_calculations(after, after), std::vector<std::string>{});
}

TEST(Redraw, TheFormatScriptShowsOneValueOnly) {
    auto doc = form({field("n", "/AA << /F << /JS (fmt) >> >>"),
                     field("l", "/FT /Ch /Ff 2097152 /Opt [(a) (b)] /AA << /F << /JS (fmt) >> >>")});
    Recorder scripts;
    scripts.answer = [](const Call&) { return ScriptResult{"1,234.50", false, {}, std::nullopt}; };
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "n", FieldValue::Text{"1234.5"}, scripts));
    EXPECT_EQ(value_of(doc, "n"), std::vector<std::string>{"1234.5"});
    EXPECT_NE(appearance_text(doc, 10).find("(1,234.50) Tj"), std::string::npos);
    scripts.calls.clear();
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "l", FieldValue::Choice{{"a", "b"}}, scripts));
    EXPECT_TRUE(scripts.calls.empty());
}

TEST(Redraw, OldAppearancesGoAndTheStateIsRemoved) {
    auto doc = form({field("t", "/AP << /N 20 0 R /D 20 0 R /R 20 0 R /X 20 0 R >> /AS /N")},
                    "20 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >> stream\n\nendstream endobj\n");
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "t", FieldValue::Text{"v"}, none));
    const auto ap = entry(doc, 10, "AP");
    ASSERT_TRUE(ap);
    std::vector<std::string> keys;
    for (const auto& [k, v] : *ap->as_dict()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"N", "X"}));
    EXPECT_NE(ap->as_dict()->get("N")->as_ref(), (std::optional<quorvant_cos::ObjRef>{{20, 0}}));
    EXPECT_FALSE(entry(doc, 10, "AS"));
}

TEST(Redraw, APasswordFieldKeepsOneAppearanceObject) {
    auto doc = form({field("pw", "/Ff 8192")});
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "pw", FieldValue::Text{"abc"}, none));
    const auto first = entry(doc, 10, "AP")->as_dict()->get("N")->as_ref();
    const auto objects = doc.object_numbers().size();
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "pw", FieldValue::Text{"abcdef"}, none));
    EXPECT_EQ(entry(doc, 10, "AP")->as_dict()->get("N")->as_ref(), first);
    EXPECT_EQ(doc.object_numbers().size(), objects);
    const auto text = appearance_text(doc, 10);
    EXPECT_NE(text.find("(******) Tj"), std::string::npos) << text;
    EXPECT_EQ(text.find("abc"), std::string::npos);
    // An ordinary text field gets a new object for each drawing.
    auto plain = form({field("t")});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(plain, "t", FieldValue::Text{"a"}, none));
    const auto once = entry(plain, 10, "AP")->as_dict()->get("N")->as_ref();
    ASSERT_TRUE(quorvant_forms::values::set_value_with(plain, "t", FieldValue::Text{"b"}, none));
    EXPECT_NE(entry(plain, 10, "AP")->as_dict()->get("N")->as_ref(), once);
}

TEST(Redraw, AnUndrawableCharacterIsMarkedAndOtherViewersAskedUnlessPdfA) {
    const std::string xmp = "<x:xmpmeta><rdf:Description pdfaid:part=\"2\" pdfaid:conformance=\"B\"/></x:xmpmeta>";
    const std::string metadata = "30 0 obj << /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                                 " >> stream\n" + xmp + "\nendstream endobj\n";
    for (const bool pdfa : {false, true}) {
        auto doc = form({field("t", "/DA (/Helv 0 Tf 0 g)")}, metadata);
        if (pdfa) {
            auto catalog = *doc.get(1);
            catalog.as_dict_mut()->set("Metadata", quorvant_cos::Object(quorvant_cos::ObjRef{30, 0}));
            doc.set(1, 0, std::move(catalog));
        }
        NoScripts none;
        // A covering face draws Ω; an unassigned code point no face has.
        ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "t", FieldValue::Text{"\xCE\xA9\xCD\xB8"}, none));
        const auto widget = doc.get(10);
        EXPECT_EQ(quorvant_fonts::undrawn_mark(*widget->as_dict()), std::optional<char32_t>(U'\u0378'));
        const auto need = entry(doc, 3, "NeedAppearances");
        EXPECT_EQ(need.has_value(), !pdfa);
        if (need) {
            EXPECT_EQ(need->as_bool(), std::optional<bool>(true));
        }
        // A drawable value clears the mark.
        ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "t", FieldValue::Text{"A"}, none));
        EXPECT_FALSE(quorvant_fonts::undrawn_mark(*doc.get(10)->as_dict()));
    }
}

TEST(AskViewersToRedraw, FormsWrittenInTheCatalogAndBrokenForms) {
    auto inline_form = form_fixture::doc_of("1 0 obj << /Type /Catalog /AcroForm << /Fields [] >> >> endobj\n");
    ASSERT_TRUE(quorvant_forms::values::ask_viewers_to_redraw(inline_form));
    EXPECT_EQ(entry(inline_form, 1, "AcroForm")->as_dict()->get("NeedAppearances")->as_bool(),
              std::optional<bool>(true));
    auto broken = form_fixture::doc_of("1 0 obj << /Type /Catalog /AcroForm 3 0 R >> endobj\n3 0 obj 7 endobj\n");
    const auto r = quorvant_forms::values::ask_viewers_to_redraw(broken);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "object 3 0 R is not a dictionary");
    auto none = form_fixture::doc_of("1 0 obj << /Type /Catalog >> endobj\n");
    EXPECT_TRUE(quorvant_forms::values::ask_viewers_to_redraw(none));
    EXPECT_TRUE(none.modified_objects().empty());
}

} // namespace

}  // namespace recalc_test
