// Committing values on small forms written as PDF text: the kind tests and their messages,
// check-box and radio states, choice values and the list's top index, fields of the same name,
// the custom scripts in event order, script changes, the /Parent chain, and an emptied value
// whose parent holds one.

#include "quorvant_forms/read.hpp"
#include "quorvant_forms/values.hpp"

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_testkit/tool.hpp"

#include "values_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace write_test {

namespace {

using namespace values_fixture;
using quorvant_forms::FieldValue;
using quorvant_forms::scripting::FieldChange;
using quorvant_forms::scripting::NoScripts;
using quorvant_forms::scripting::ScriptResult;

constexpr const char* kWidget = "/Type /Annot /Subtype /Widget /P 4 0 R /Rect [0 0 100 20]";

std::string text_field(const std::string& name, const std::string& extra = "") {
    return std::string("<< ") + kWidget + " /FT /Tx /T (" + name + ") " + extra + " >>";
}

// A check box or radio widget whose normal appearance has the on state `on` and Off.
std::string button_widget(const std::string& on, const std::string& extra = "") {
    return std::string("<< ") + kWidget + " /AP << /N << /" + on + " 90 0 R /Off 90 0 R >> >> /AS /Off " + extra +
           " >>";
}

constexpr const char* kBlank = "90 0 obj << /Subtype /Form /BBox [0 0 1 1] /Length 0 >> stream\n\nendstream endobj\n";

TEST(WriteText, TheValueIsCheckedWrittenAndDrawn) {
    struct Row {
        const char* what;
        FieldValue value;
        std::string error;  // empty: accepted
    };
    const std::vector<Row> rows = {
        {"three accented letters", FieldValue::Text{"\xC3\xA9\xC3\xA8\xC3\xAA"}, ""},
        {"four letters", FieldValue::Text{"abcd"}, "\"f\" takes at most 3 characters"},
        {"a check", FieldValue::Check{true}, "\"f\" is a Text field and can't take Check(true)"},
        {"no radio", FieldValue::Radio{}, "\"f\" is a Text field and can't take Radio(None)"},
        {"a radio", FieldValue::Radio{"x\"y"}, "\"f\" is a Text field and can't take Radio(Some(\"x\\\"y\"))"},
        {"a list", FieldValue::Choice{{"a", "b"}}, "\"f\" is a Text field and can't take Choice([\"a\", \"b\"])"},
    };
    for (const auto& row : rows) {
        auto doc = form({text_field("f", "/MaxLen 3 /V (old) /RV (<b>old</b>)")});
        NoScripts none;
        const auto r = quorvant_forms::values::set_value_with(doc, "f", row.value, none);
        if (row.error.empty()) {
            ASSERT_TRUE(r) << row.what << ": " << r.error().message();
            EXPECT_EQ(value_of(doc, "f"), std::vector<std::string>{"\xC3\xA9\xC3\xA8\xC3\xAA"});
            EXPECT_FALSE(entry(doc, 10, "RV"));
            EXPECT_NE(appearance_text(doc, 10).find("Tj"), std::string::npos);
        } else {
            ASSERT_FALSE(r) << row.what;
            EXPECT_EQ(r.error().kind, quorvant_forms::FormError::Kind::Message) << row.what;
            EXPECT_EQ(r.error().message(), row.error) << row.what;
        }
    }
}

TEST(WriteText, TheStandardChecksRefuseInTheirOwnVariants) {
    auto doc = form({text_field("n", "/AA << /F << /JS (AFNumber_Format\\(2, 0, 0, 0, \"\", true\\);) >> "
                                     "/K << /JS (AFNumber_Keystroke\\(2, 0, 0, 0, \"\", true\\);) >> "
                                     "/V << /JS (AFRange_Validate\\(true, 0, true, 10\\);) >> >>")});
    NoScripts none;
    auto r = quorvant_forms::values::set_value_with(doc, "n", FieldValue::Text{"abc"}, none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, quorvant_forms::FormError::Kind::Refused);
    r = quorvant_forms::values::set_value_with(doc, "n", FieldValue::Text{"12"}, none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, quorvant_forms::FormError::Kind::Message);
    EXPECT_EQ(r.error().message(), "Invalid value: must be greater than or equal to 0 and less than or equal to 10.");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "n", FieldValue::Text{"7"}, none));
    EXPECT_EQ(value_of(doc, "n"), std::vector<std::string>{"7"});
}

// Removing an emptied value would let the parent's value show again.
TEST(WriteText, AnEmptiedValueStaysEmptyWhenTheParentHoldsOne) {
    auto doc = form_with("10 0 R", "10 0 obj << /T (p) /FT /Tx /V (inherited) /Kids [11 0 R] >> endobj\n"
                                   "11 0 obj << " + std::string(kWidget) + " /Parent 10 0 R /T (c) /V (own) >> endobj\n"
                                   "12 0 obj << " + std::string(kWidget) + " /FT /Tx /T (plain) /V (x) >> endobj\n",
                         "11 0 R 12 0 R");
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "p.c", FieldValue::Text{""}, none));
    EXPECT_TRUE(value_of(doc, "p.c").empty());
    ASSERT_TRUE(entry(doc, 11, "V"));
    EXPECT_EQ(entry(doc, 11, "V")->as_string()->bytes, "");
    // Without a value above, the entry goes.
    auto plain = form({text_field("plain", "/V (x)")});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(plain, "plain", FieldValue::Text{""}, none));
    EXPECT_FALSE(entry(plain, 10, "V"));

    // Saved and opened again, and as qpdf reads it.
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes);
    auto again = form_fixture::open_bytes(std::string(bytes->begin(), bytes->end()));
    EXPECT_TRUE(value_of(again, "p.c").empty());
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("cleared.pdf"), std::string(bytes->begin(), bytes->end()));
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", dir.file("cleared.pdf")});
    ASSERT_TRUE(json.exit_code == 0 || json.exit_code == 3) << json.err;
    EXPECT_NE(json.out.find("\"fullname\": \"p.c\""), std::string::npos);
    EXPECT_EQ(json.out.find("inherited"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"value\": \"u:\""), std::string::npos) << json.out;
}

TEST(WriteCheckBox, WordsAndStatesTurnItOnOrOff) {
    struct Row {
        FieldValue value;
        const char* state;  // null: refused
    };
    const std::vector<Row> rows = {
        {FieldValue::Text{" yes\xE2\x80\x83"}, "Yes"}, {FieldValue::Text{"TRUE"}, "Yes"},
        {FieldValue::Text{"x"}, "Yes"},                {FieldValue::Text{"Yes"}, "Yes"},
        {FieldValue::Text{"CHECKED"}, "Yes"},          {FieldValue::Radio{"Yes"}, "Yes"},
        {FieldValue::Check{true}, "Yes"},              {FieldValue::Text{"Off"}, "Off"},
        {FieldValue::Text{"0"}, "Off"},                {FieldValue::Text{""}, "Off"},
        {FieldValue::Radio{}, "Off"},                  {FieldValue::Check{false}, "Off"},
        {FieldValue::Text{"2"}, nullptr},              {FieldValue::Choice{{"Yes"}}, nullptr},
    };
    for (const auto& row : rows) {
        auto doc = form({"<< /FT /Btn /T (c) /Kids [11 0 R 12 0 R] >>"},
                        "11 0 obj " + button_widget("Yes", "/Parent 10 0 R") + " endobj\n12 0 obj " +
                            button_widget("Yes", "/Parent 10 0 R") + " endobj\n" + kBlank);
        NoScripts none;
        const auto r = quorvant_forms::values::set_value_with(doc, "c", row.value, none);
        const auto shown = quorvant_forms::values::debug_text(row.value);
        if (row.state == nullptr) {
            ASSERT_FALSE(r) << shown;
            EXPECT_EQ(r.error().message(), "\"c\" is a check box: use true or false");
            continue;
        }
        ASSERT_TRUE(r) << shown << ": " << r.error().message();
        EXPECT_EQ(name_entry(doc, 10, "V"), row.state) << shown;
        EXPECT_EQ(name_entry(doc, 11, "AS"), row.state) << shown;
        EXPECT_EQ(name_entry(doc, 12, "AS"), row.state) << shown;
    }
}

TEST(WriteCheckBox, TwoWidgetsTakeTheNamedOnStateAndABareWidgetGetsAppearances) {
    auto doc = form({"<< /FT /Btn /T (c) /Kids [11 0 R 12 0 R] >>"},
                    "11 0 obj " + button_widget("A", "/Parent 10 0 R") + " endobj\n12 0 obj " +
                        button_widget("B", "/Parent 10 0 R") + " endobj\n" + kBlank);
    NoScripts none;
    // A state named turns on the box that has it, and only that one.
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "c", FieldValue::Text{"B"}, none));
    EXPECT_EQ(name_entry(doc, 10, "V"), "B");
    EXPECT_EQ(name_entry(doc, 11, "AS"), "Off");
    EXPECT_EQ(name_entry(doc, 12, "AS"), "B");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "c", FieldValue::Radio{"A"}, none));
    EXPECT_EQ(name_entry(doc, 10, "V"), "A");
    EXPECT_EQ(name_entry(doc, 11, "AS"), "A");
    EXPECT_EQ(name_entry(doc, 12, "AS"), "Off");
    // Any other "on" takes the first widget's state.
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "c", FieldValue::Check{false}, none));
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "c", FieldValue::Text{"yes"}, none));
    EXPECT_EQ(name_entry(doc, 10, "V"), "A");
    EXPECT_EQ(name_entry(doc, 12, "AS"), "Off");

    auto bare = form({std::string("<< ") + kWidget + " /FT /Btn /T (b) >>"});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(bare, "b", FieldValue::Check{true}, none));
    EXPECT_EQ(name_entry(bare, 10, "AS"), "Yes");
    const auto ap = entry(bare, 10, "AP");
    ASSERT_TRUE(ap);
    const auto* n = ap->as_dict()->get("N");
    ASSERT_NE(n, nullptr);
    EXPECT_NE(n->as_dict()->get("Yes"), nullptr);
    EXPECT_NE(n->as_dict()->get("Off"), nullptr);
}

TEST(WriteRadio, NoToggleToOffOptionsAndParallelOpt) {
    const auto group = [](const std::string& extra) {
        return form({"<< /FT /Btn /Ff 49152 /T (r) /Kids [11 0 R 12 0 R] " + extra + " >>"},
                    "11 0 obj " + button_widget("a", "/Parent 10 0 R") + " endobj\n12 0 obj " +
                        button_widget("b", "/Parent 10 0 R") + " endobj\n" + kBlank);
    };
    NoScripts none;
    auto off = group("");
    EXPECT_TRUE(quorvant_forms::values::set_value_with(off, "r", FieldValue::Radio{}, none));
    EXPECT_EQ(name_entry(off, 10, "V"), "Off");
    auto on = group("/V /b");
    auto r = quorvant_forms::values::set_value_with(on, "r", FieldValue::Radio{}, none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "\"r\" must keep one option selected");
    r = quorvant_forms::values::set_value_with(on, "r", FieldValue::Check{true}, none);
    EXPECT_EQ(r.error().message(), "\"r\" is a radio group: choose one of its options");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(on, "r", FieldValue::Text{"a"}, none));
    EXPECT_EQ(name_entry(on, 11, "AS"), "a");
    EXPECT_EQ(name_entry(on, 12, "AS"), "Off");
    // A reset writes past NoToggleToOff.
    const auto count = quorvant_forms::values::reset(on, std::nullopt);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 1u);
    EXPECT_EQ(name_entry(on, 10, "V"), "Off");

    auto opt = group("/Opt [(First) (Second)]");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(opt, "r", FieldValue::Text{"Second"}, none));
    EXPECT_EQ(name_entry(opt, 12, "AS"), "b");
    r = quorvant_forms::values::set_value_with(opt, "r", FieldValue::Text{"Third"}, none);
    EXPECT_EQ(r.error().message(), "\"r\" has no option \"Third\" (options: First, Second)");
    auto plain = group("");
    r = quorvant_forms::values::set_value_with(plain, "r", FieldValue::Radio{" a"}, none);
    EXPECT_EQ(r.error().message(), "\"r\" has no option \" a\" (options: a, b)");
}

TEST(WriteChoice, ItemsOptionsAndSelectedPositions) {
    NoScripts none;
    auto single = form({text_field("l", "/FT /Ch /Opt [(A) (B) (C)]")});
    auto r = quorvant_forms::values::set_value_with(single, "l", FieldValue::Choice{{"C", "A"}}, none);
    EXPECT_EQ(r.error().message(), "\"l\" takes a single value");
    auto multi = form({text_field("l", "/FT /Ch /Ff 2097152 /Opt [(A) (B) (C)]")});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(multi, "l", FieldValue::Choice{{"C", "A"}}, none));
    EXPECT_EQ(value_of(multi, "l"), (std::vector<std::string>{"C", "A"}));
    EXPECT_EQ(integers(entry(multi, 10, "I")), (std::vector<std::int64_t>{0, 2}));

    // The export text comes before the display text of one option.
    auto combo = form({text_field("c", "/FT /Ch /Ff 131072 /Opt [[(1) (One)] [(One) (Two)]]")});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(combo, "c", FieldValue::Text{"One"}, none));
    EXPECT_EQ(value_of(combo, "c"), std::vector<std::string>{"1"});
    EXPECT_EQ(integers(entry(combo, 10, "I")), std::vector<std::int64_t>{0});
    auto plain = form({text_field("c", "/FT /Ch /Ff 131072 /Opt [[(1) (One)]] /I [0]")});
    r = quorvant_forms::values::set_value_with(plain, "c", FieldValue::Text{"Two"}, none);
    EXPECT_EQ(r.error().message(), "\"c\" has no option \"Two\" (options: One)");
    auto editable = form({text_field("c", "/FT /Ch /Ff 393216 /Opt [[(1) (One)]] /I [0]")});
    ASSERT_TRUE(quorvant_forms::values::set_value_with(editable, "c", FieldValue::Text{"Two"}, none));
    EXPECT_EQ(value_of(editable, "c"), std::vector<std::string>{"Two"});
    EXPECT_FALSE(entry(editable, 10, "I"));
    EXPECT_NE(appearance_text(editable, 10).find("(Two) Tj"), std::string::npos);
}

TEST(WriteChoice, TheTopIndexFollowsTheSelection) {
    std::string opts;
    for (int i = 0; i < 20; ++i) opts += "(o" + std::to_string(i) + ") ";
    struct Row {
        std::vector<std::string> pick;
        std::optional<std::int64_t> ti;  // none: /TI stays as written (0)
    };
    const std::vector<Row> rows = {{{"o12"}, 8}, {{"o1", "o3"}, std::nullopt}, {{"o19"}, 15}};
    for (const auto& row : rows) {
        // Five rows of 13.8 under a 2-point inset: 71 points high.
        auto doc = form({"<< /FT /Ch /Ff 2097152 /T (l) /TI 0 /DA (/Helv 12 Tf 0 g) /Opt [" + opts +
                         "] /Kids [11 0 R 12 0 R] >>"},
                        "11 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /Parent 10 0 R /Rect [0 0 100 71] >> endobj\n"
                        "12 0 obj << /Type /Annot /Subtype /Widget /P 4 0 R /Parent 10 0 R /Rect [0 100 100 171] /TI 0 >> endobj\n");
        NoScripts none;
        ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "l", FieldValue::Choice{row.pick}, none));
        EXPECT_EQ(entry(doc, 10, "TI")->as_int(), row.ti.value_or(0)) << row.pick[0];
        EXPECT_EQ(entry(doc, 12, "TI")->as_int(), row.ti.value_or(0)) << row.pick[0];
    }
}

TEST(WriteByName, TwinsOfTheSameKindFollow) {
    // Two text fields named A, and beside them a check box of that name.
    auto doc = form_with("10 0 R 11 0 R 12 0 R",
                         "10 0 obj " + text_field("A") + " endobj\n11 0 obj " + text_field("A", "/V (old) /RV (r)") +
                             " endobj\n12 0 obj << " + kWidget +
                             " /FT /Btn /T (A) /AP << /N << /Yes 90 0 R /Off 90 0 R >> >> /AS /Off >> endobj\n" +
                             kBlank,
                         "10 0 R 11 0 R 12 0 R");
    NoScripts none;
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "A", FieldValue::Text{"both"}, none));
    EXPECT_EQ(entry(doc, 10, "V")->as_string()->to_text(), "both");
    EXPECT_EQ(entry(doc, 11, "V")->as_string()->to_text(), "both");
    EXPECT_FALSE(entry(doc, 11, "RV"));
    EXPECT_NE(appearance_text(doc, 11).find("(both) Tj"), std::string::npos);
    EXPECT_FALSE(entry(doc, 12, "V"));
    EXPECT_EQ(name_entry(doc, 12, "AS"), "Off");

    // Check boxes of one name follow by state, each with its own on state.
    auto boxes = form_with("10 0 R 11 0 R",
                           "10 0 obj << " + std::string(kWidget) +
                               " /FT /Btn /T (B) /AP << /N << /Yes 90 0 R /Off 90 0 R >> >> >> endobj\n"
                               "11 0 obj << " + kWidget +
                               " /FT /Btn /T (B) /AP << /N << /On 90 0 R /Off 90 0 R >> >> >> endobj\n" + kBlank,
                           "10 0 R 11 0 R");
    ASSERT_TRUE(quorvant_forms::values::set_value_with(boxes, "B", FieldValue::Check{true}, none));
    EXPECT_EQ(name_entry(boxes, 10, "AS"), "Yes");
    EXPECT_EQ(name_entry(boxes, 11, "AS"), "On");

    auto read_only = form({text_field("R", "/Ff 1")});
    const auto r = quorvant_forms::values::set_value_with(read_only, "R", FieldValue::Text{"x"}, none);
    EXPECT_EQ(r.error().message(), "\"R\" is read-only");
    EXPECT_EQ(quorvant_forms::values::set_value_with(read_only, "nope", FieldValue::Text{"x"}, none).error().message(),
              "there is no field named \"nope\"");
    auto empty = form_with("", "", "");
    EXPECT_EQ(quorvant_forms::values::set_value_with(empty, "x", FieldValue::Text{"x"}, none).error().kind,
              quorvant_forms::FormError::Kind::NoFields);
}

TEST(WriteByName, FormFontsBecomeObjectsUnlessASignatureIsSigned) {
    const std::string fonts = "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    NoScripts none;
    auto doc = form({text_field("t")}, "", fonts);
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "t", FieldValue::Text{"x"}, none));
    const auto dr = entry(doc, 3, "DR");
    ASSERT_TRUE(dr);
    EXPECT_TRUE(dr->as_dict()->get("Font")->as_dict()->get("Helv")->as_ref());

    auto signed_doc = form({text_field("t"), "<< /FT /Sig /T (s) /V 30 0 R >>"},
                           "30 0 obj << /Type /Sig >> endobj\n", fonts);
    const auto before = *signed_doc.get(3);
    ASSERT_TRUE(quorvant_forms::values::set_value_with(signed_doc, "t", FieldValue::Text{"x"}, none));
    EXPECT_EQ(*signed_doc.get(3), before);
}

TEST(WriteScripts, EventsRunInOrderOnFreshSnapshots) {
    auto doc = form({text_field("Name", "/AA << /K << /JS (keystroke) >> /V << /JS (validate) >> /F << /JS (format) >> >>"),
                     text_field("other", "/V (before)")});
    Recorder scripts;
    scripts.answer = [](const Call& c) {
        ScriptResult r{c.value, true, {}, std::nullopt};
        if (c.event == 0) r.value = "typed " + c.value;  // the keystroke rewrites the value
        if (c.event == 1) r.changes.push_back(FieldChange{"other", std::vector<std::string>{"after"}, {}, {}, {}});
        if (c.event == 3) r.value = "shown";
        return r;
    };
    ASSERT_TRUE(quorvant_forms::values::set_value_with(doc, "Name", FieldValue::Text{"v"}, scripts));
    ASSERT_EQ(scripts.calls.size(), 3u);
    EXPECT_EQ(scripts.calls[0].event, 0);
    EXPECT_EQ(scripts.calls[0].script, "keystroke");
    EXPECT_EQ(scripts.calls[0].value, "v");
    EXPECT_EQ(scripts.calls[1].event, 1);
    EXPECT_EQ(scripts.calls[1].value, "typed v");
    EXPECT_EQ(scripts.calls[1].other_value, "before");
    EXPECT_EQ(scripts.calls[2].event, 3);
    EXPECT_EQ(scripts.calls[2].value, "typed v");
    EXPECT_EQ(scripts.calls[2].other_value, "after");  // read again before the format script
    EXPECT_EQ(value_of(doc, "Name"), std::vector<std::string>{"typed v"});
    EXPECT_EQ(value_of(doc, "other"), std::vector<std::string>{"after"});
    EXPECT_NE(appearance_text(doc, 10).find("(shown) Tj"), std::string::npos);
}

TEST(WriteScripts, RefusalsCarryTheScriptsMessageOrTheStandardOne) {
    struct Row {
        std::uint8_t refusing;
        std::optional<std::string> message;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {0, std::nullopt, "The value entered does not match the format of the field [ Name ]"},
        {1, std::nullopt, "The value entered is not valid for the field [ Name ]"},
        {1, "Too big", "Too big"},
    };
    for (const auto& row : rows) {
        auto doc = form({text_field("Name", "/V (old) /AA << /K << /JS (k) >> /V << /JS (v) >> >>"),
                         text_field("other", "/V (before)")});
        Recorder scripts;
        scripts.answer = [&](const Call& c) {
            ScriptResult r{c.value, c.event != row.refusing, {}, std::nullopt};
            r.changes.push_back(FieldChange{"other", std::vector<std::string>{"changed"}, {}, {}, {}});
            if (!r.accepted) r.message = row.message;
            return r;
        };
        const auto r = quorvant_forms::values::set_value_with(doc, "Name", FieldValue::Text{"new"}, scripts);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, quorvant_forms::FormError::Kind::Message);
        EXPECT_EQ(r.error().message(), row.expected);
        EXPECT_EQ(value_of(doc, "Name"), std::vector<std::string>{"old"});
        EXPECT_EQ(value_of(doc, "other"), std::vector<std::string>{"changed"});
    }
}

TEST(ApplyChanges, ValuesFlagsAndDisplay) {
    auto doc = form({text_field("src", "/V (mine) /F 4"), text_field("t", "/Ff 1 /F 4"),
                     std::string("<< ") + kWidget + " /FT /Btn /Ff 65536 /T (push) /F 4 >>"});
    const std::vector<FieldChange> changes = {
        FieldChange{"src", std::vector<std::string>{"other"}, {}, {}, true},
        FieldChange{"t", std::vector<std::string>{"written"}, 1, false, {}},
        FieldChange{"push", std::vector<std::string>{"x"}, 1, {}, {}},
        FieldChange{"missing", std::vector<std::string>{"x"}, {}, {}, {}},
    };
    ASSERT_TRUE(quorvant_forms::scripting::apply_changes(doc, changes, "src"));
    EXPECT_EQ(value_of(doc, "src"), std::vector<std::string>{"mine"});
    EXPECT_EQ(entry(doc, 10, "Ff")->as_int(), 2);
    EXPECT_EQ(value_of(doc, "t"), std::vector<std::string>{"written"});  // read-only written too
    EXPECT_EQ(entry(doc, 11, "Ff")->as_int(), 0);
    EXPECT_EQ(entry(doc, 11, "F")->as_int(), 6);
    EXPECT_EQ(entry(doc, 12, "F")->as_int(), 4);

    struct Row {
        std::int64_t before;
        std::uint32_t code;
        std::int64_t after;
    };
    for (const Row row : {Row{4, 1, 6}, Row{4, 2, 0}, Row{4, 3, 36}, Row{2, 0, 4}, Row{4, 9, 4}}) {
        auto d = form({text_field("t", "/F " + std::to_string(row.before))});
        ASSERT_TRUE(quorvant_forms::scripting::apply_changes(d, std::vector<FieldChange>{FieldChange{"t", {}, row.code, {}, {}}}, ""));
        EXPECT_EQ(entry(d, 10, "F")->as_int(), row.after) << row.before << " " << row.code;
    }
}

TEST(FieldChain, LoopsEndAndLongChainsAreCut) {
    auto loop = form_with("", "10 0 obj << /Parent 11 0 R >> endobj\n11 0 obj << /Parent 12 0 R >> endobj\n"
                              "12 0 obj << /Parent 10 0 R >> endobj\n", "");
    const auto chain = quorvant_forms::values::field_chain(loop, {10, 0});
    EXPECT_EQ(chain, (std::vector<quorvant_cos::ObjRef>{{10, 0}, {11, 0}, {12, 0}}));
    std::string deep;
    for (int i = 10; i < 110; ++i) deep += std::to_string(i) + " 0 obj << /Parent " + std::to_string(i + 1) + " 0 R >> endobj\n";
    auto long_chain = form_with("", deep, "");
    const auto cut = quorvant_forms::values::field_chain(long_chain, {10, 0});
    ASSERT_EQ(cut.size(), 64u);
    EXPECT_EQ(cut.back(), (quorvant_cos::ObjRef{73, 0}));
}

} // namespace

}  // namespace write_test
