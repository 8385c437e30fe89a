// The field objects' members, run through whole script runs: what each reads from the run's
// working field list, what each write leaves in the changed records, and what fails.

#include "glue.hpp"
#include "host_fixture.hpp"
#include "members.hpp"
#include "run_frame.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quorvant_js::model {

// Readable records in failure messages.
void PrintTo(const FieldState& f, std::ostream* os);
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of FieldState. kind goes through int because a stream would print a std::uint8_t as a character.
// default_value, options and max_len are not printed, so records that differ only there look alike
// in a message.
void PrintTo(const FieldState& f, std::ostream* os) {
    // The quotes keep an empty entry visible: a list with one empty text prints as [""], an empty
    // list as [].
    auto list = [&](const std::vector<std::string>& v) {
        *os << "[";
        for (std::size_t i = 0; i < v.size(); ++i)
            *os << (i ? ", " : "") << '"' << v[i] << '"';
        *os << "]";
    };
    *os << "{" << f.name << " kind " << int(f.kind) << " value ";
    list(f.value);
    *os << " read_only " << f.read_only << " required " << f.required << " display " << f.display;
    // A colour that is absent and one that is present but empty are different states, read by
    // scripts as ["T"] and []. Only the present one is printed, so the message tells them apart.
    if (f.text_color) {
        *os << " text ";
        list(*f.text_color);
    }
    if (f.fill_color) {
        *os << " fill ";
        list(*f.fill_color);
    }
    *os << "}";
}

}  // namespace quorvant_js::model

namespace quorvant_js {

namespace field_object_test {

namespace {

using model::FieldState;
using testing::Case;
using testing::run_script;
using testing::value_of;

using Options = std::vector<std::pair<std::string, std::string>>;

// Members not named here keep FieldState's defaults, so an expected record built from this one
// differs only where a test changes it.
FieldState text_field(std::string name, std::vector<std::string> value = {}) {
    return FieldState{.name = std::move(name), .kind = 0, .value = std::move(value)};
}

// The kind numbers follow the types table in the Reads test: 0 text, 1 check box, 2 radio button,
// 3 combo box, 4 list box, 5 button, 6 signature.
FieldState with_kind(std::string name, std::uint8_t kind, std::vector<std::string> value,
                     Options options = {}) {
    return FieldState{.name = std::move(name),
                      .kind = kind,
                      .value = std::move(value),
                      .options = std::move(options)};
}

// A check box or radio group's options: one pair per widget's on state.
Options on_states(std::initializer_list<const char*> states) {
    // The position in the list is the widget number that isBoxChecked and checkThisBox take: with
    // states A and B, widget 1 is the pair B, B.
    Options out;
    for (const char* s : states)
        out.emplace_back(s, s);
    return out;
}

// The first of each pair is the export value, which is also what a field's value holds; the second
// is the text shown to the user. The two differ so that a test can see which one was returned.
const Options kItems = {{"a", "Apple"}, {"b", "Banana"}, {"c", "Cherry"}};

// Takes the record by value and returns the edited copy, so one const record can serve both as a
// row's input and as the base of its expected result. The callable must take its parameter by
// reference, or the edit is lost.
template <class Change> FieldState changed(FieldState f, Change change) {
    change(f);
    return f;
}

// One script run with its input fields and both of its results. Leaving changed out is itself a
// check: the script must then mark no field as changed.
struct Row {
    std::vector<FieldState> fields;
    std::string script;
    std::string expected; // the completion value's text, or "error: " and the error
    std::vector<FieldState> changed = {};
};

// Each row gets a new Case, so no write reaches the next row. The changed records are compared
// whole and in order, which also catches a write that touches a member it should leave alone.
void run_rows(const std::vector<Row>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        Case c;
        c.fields = r.fields;
        auto o = run_script(r.script, c);
        EXPECT_EQ(value_of(o), r.expected);
        EXPECT_EQ(o.fields, r.changed);
    }
}

// A stored value is always text; the value getter turns it into a number only when the whole text,
// apart from white space around it, has an accepted numeric form. Otherwise the script gets the
// stored text as it is, with its spaces: " 12 kg " comes back untrimmed.
TEST(FieldObject, NumericText) {
    struct Text {
        const char* value;
        const char* json; // JSON of what `value` reads
    };
    // JSON tells a number from a text: 42 against "42" in quotes. Leading zeros depend on the
    // sign, as "-07" reads as -7 while "007" stays text. Some literals are split in two because a
    // hex escape takes in every hex digit after it, so "\xA0" written directly before 42 would
    // become one overlong escape.
    const Text rows[] = {
        {"0", "0"},
        {"0.25", "0.25"},
        {"-07", "-7"},
        {" 42 ", "42"},
        {"1e3", "1000"},
        {"7.50", "7.5"},
        {"5.", "5"},
        {".5", "0.5"},
        {"-.5", "-0.5"},
        {"0.", "0"},
        {"1E-2", "0.01"},
        {"2e+1", "20"},
        {"\t\n42\r\n", "42"},
        // White_Space beyond ASCII: no-break space, ideographic space, line separator.
        {"\xC2\xA0"
         "42\xE3\x80\x80",
         "42"},
        {"\xE2\x80\xA8"
         "3",
         "3"},
        // Below the smallest double a number reads as zero; above the largest it is no number.
        {"1e-400", "0"},
        {"", "\"\""},
        {"+5", "\"+5\""},
        {"007", "\"007\""},
        {"00.5", "\"00.5\""},
        {"0e5", "\"0e5\""},
        {"0x1A", "\"0x1A\""},
        {"1,5", "\"1,5\""},
        {"Infinity", "\"Infinity\""},
        {"inf", "\"inf\""},
        {"nan", "\"nan\""},
        {"-", "\"-\""},
        {".", "\".\""},
        {"1e", "\"1e\""},
        {"1e400", "\"1e400\""},
        {"12 kg", "\"12 kg\""},
        {" 12 kg ", "\" 12 kg \""},
        {"1 2", "\"1 2\""},
        // A zero-width space is not White_Space.
        {"\xE2\x80\x8B"
         "42",
         "\"\xE2\x80\x8B"
         "42\""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        // Text fields and combo boxes must read alike, so each row runs for both kinds. The casts
        // give the list the element type that with_kind takes.
        for (std::uint8_t kind : {std::uint8_t{0}, std::uint8_t{3}}) {
            Case c;
            c.fields = {with_kind("f", kind, {r.value})};
            EXPECT_EQ(value_of(run_script("JSON.stringify(getField('f').value)", c)), r.json);
        }
    }
    // No value at all reads the empty text.
    Case none;
    // Here the value list has no entry, unlike the row above that holds one empty text; a script
    // can't tell the two apart.
    none.fields = {text_field("f")};
    EXPECT_EQ(value_of(run_script("JSON.stringify(getField('f').value)", none)), "\"\"");
}

TEST(FieldObject, Reads) {
    // One record with every member set, so that each getter has something other than a default to
    // return. The values a and c stand at positions 0 and 2 of kItems, which gives
    // currentValueIndices [0,2]. The colour entry "x" is no number and reads as 0, and the empty
    // fill colour reads as [] and not as ["T"].
    FieldState full{.name = "all",
                    .kind = 4,
                    .value = {"a", "c"},
                    .default_value = {"b", "c"},
                    .options = kItems,
                    .max_len = 12,
                    .read_only = true,
                    .required = true,
                    .display = 2,
                    .text_color = std::vector<std::string>{"RGB", "1", "0.5", "x"},
                    .fill_color = std::vector<std::string>{}};
    // Several records differ in one point only. "cb1" and "lb1" both hold digits, but the check
    // box gives text and the list box a number. "cz" holds a value that is not among its options,
    // so it has no position. "t" is a text field with two values: value gives the first,
    // valueAsString joins both.
    const std::vector<FieldState> fields = {
        with_kind("cb", 1, {}, on_states({"Yes"})),
        with_kind("cb1", 1, {"1"}, on_states({"1"})),
        with_kind("r", 2, {"B"}, on_states({"A", "B"})),
        with_kind("lb2", 4, {"a", "b"}, kItems),
        with_kind("lb1", 4, {"3"}),
        with_kind("lb0", 4, {}),
        with_kind("cx", 3, {"b"}, kItems),
        with_kind("cz", 3, {"z"}, kItems),
        with_kind("hid", 0, {}),
        full,
        text_field("t", {"x", "y"}),
    };
    auto hidden = fields;
    // Index 8 is "hid" in the list above, so a record added before it moves this number. hidden is
    // true for display 1 only: "all" has display 2 and reads false.
    hidden[8].display = 1;
    struct Read {
        const char* script;
        const char* expected;
    };
    // Where a row puts typeof in front of the value, the joined text checks both at once:
    // "booleantrue" fails if readonly returns 1 or the text "true".
    const Read rows[] = {
        // Check boxes and radio buttons give their first value as text, or "Off".
        {"JSON.stringify(getField('cb').value)", "\"Off\""},
        {"getField('cb').valueAsString", "Off"},
        {"JSON.stringify(getField('cb').defaultValue)", "\"\""},
        {"JSON.stringify(getField('cb1').value)", "\"1\""},
        {"JSON.stringify(getField('r').value)", "\"B\""},
        // A list box of two or more values gives an array, of one its value as usual.
        {"JSON.stringify(getField('lb2').value)", "[\"a\",\"b\"]"},
        {"getField('lb2').valueAsString", "a,b"},
        {"JSON.stringify(getField('lb1').value)", "3"},
        {"JSON.stringify(getField('lb0').value)", "\"\""},
        {"JSON.stringify(getField('lb0').valueAsString)", "\"\""},
        {"JSON.stringify(getField('t').value)", "\"x\""},
        {"getField('t').valueAsString", "x,y"},
        // Every member of one record.
        {"JSON.stringify(getField('all').defaultValue)", "\"b\""},
        {"getField('all').name", "all"},
        {"typeof getField('all').readonly + getField('all').readonly", "booleantrue"},
        {"getField('all').required", "true"},
        {"typeof getField('all').display + getField('all').display", "number2"},
        {"getField('all').hidden", "false"},
        {"getField('hid').hidden", "false"},
        {"typeof getField('all').numItems + getField('all').numItems", "number3"},
        {"getField('all').charLimit", "12"},
        {"getField('t').charLimit", "0"},
        {"JSON.stringify(getField('all').exportValues)", "[\"a\",\"b\",\"c\"]"},
        {"JSON.stringify(getField('t').exportValues)", "[]"},
        {"JSON.stringify(getField('all').textColor)", "[\"RGB\",1,0.5,0]"},
        {"JSON.stringify(getField('all').fillColor)", "[]"},
        {"JSON.stringify(getField('t').textColor)", "[\"T\"]"},
        {"JSON.stringify(getField('t').fillColor)", "[\"T\"]"},
        // One position as a number, none or several as an array.
        {"JSON.stringify(getField('cx').currentValueIndices)", "1"},
        {"JSON.stringify(getField('all').currentValueIndices)", "[0,2]"},
        {"JSON.stringify(getField('cz').currentValueIndices)", "[]"},
        {"JSON.stringify(getField('lb0').currentValueIndices)", "[]"},
        // Each read is a fresh array.
        {"getField('all').exportValues === getField('all').exportValues", "false"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        Case c;
        c.fields = fields;
        auto o = run_script(r.script, c);
        EXPECT_EQ(value_of(o), r.expected);
        // A getter must not mark its field: a record listed here would reach the host as a change.
        EXPECT_TRUE(o.fields.empty());
    }
    Case c;
    c.fields = hidden;
    EXPECT_EQ(value_of(run_script("getField('hid').hidden", c)), "true");

    const char* types[] = {"text",    "checkbox", "radiobutton", "combobox",
                           "listbox", "button",   "signature"};
    // kind doubles as the index into types, so the order of the names above is part of the check.
    for (std::uint8_t kind = 0; kind < 7; ++kind) {
        SCOPED_TRACE(kind);
        Case k;
        k.fields = {with_kind("f", kind, {})};
        EXPECT_EQ(value_of(run_script("getField('f').type", k)), types[kind]);
    }
}

// A row's expected text is often the value of the assignment itself, which in JavaScript is the
// right-hand side and not what was stored. ['x', 'y'] assigned to a combo box therefore gives
// "x,y", while the changed record holds only "x". Rows that need the stored state read the member
// again.
TEST(FieldObject, Writes) {
    const FieldState t = text_field("t", {"old"});
    const FieldState cb = with_kind("cb", 1, {"Yes"}, on_states({"Yes"}));
    const FieldState r = with_kind("r", 2, {"A"}, on_states({"A", "B"}));
    const FieldState lb = with_kind("lb", 4, {"a"}, kItems);
    const FieldState co = with_kind("co", 3, {"a"}, kItems);
    // Replaces the value and nothing else, so the comparison of whole records also requires every
    // other member to be untouched.
    auto value = [](FieldState f, std::vector<std::string> v) {
        return changed(std::move(f), [&](FieldState& x) { x.value = v; });
    };
    // Built on t, so it fits only rows whose field is t; text_colour below has the same limit.
    auto display = [&](std::int32_t d) {
        return changed(t, [&](FieldState& x) { x.display = d; });
    };
    auto text_colour = [&](std::vector<std::string> c) {
        return changed(t, [&](FieldState& x) { x.text_color = c; });
    };
    // Conversion and storage are separate steps. The number 5 is stored as "5" and read back as a
    // number through the numeric reading. ['', 'Off', 'No', 'Yes'] on a check box skips two
    // entries and keeps "No", although "Yes" is its only on state. For display, 1e10 is first cut
    // to the 32-bit maximum and then to 3. required set to 1 and back to 0 ends equal to the
    // start, yet the record is still reported.
    const std::vector<Row> rows = {
        // Text fields and combo boxes keep the first entry, list boxes every entry.
        {{t}, "getField('t').value = ['x', 'y']; getField('t').value", "x", {value(t, {"x"})}},
        {{co}, "getField('co').value = ['x', 'y']", "x,y", {value(co, {"x"})}},
        {{lb},
         "var f = getField('lb'); f.value = ['x', 'y']; JSON.stringify(f.value)",
         "[\"x\",\"y\"]",
         {value(lb, {"x", "y"})}},
        {{t}, "getField('t').value = 5; typeof getField('t').value", "number", {value(t, {"5"})}},
        {{t}, "getField('t').value = [1, null, 2]", "1,,2", {value(t, {"1"})}},
        {{t},
         "getField('t').value = []; JSON.stringify(getField('t').value)",
         "\"\"",
         {value(t, {})}},
        {{lb}, "getField('lb').value = [null, undefined, 3]", ",,3", {value(lb, {"", "", "3"})}},
        // Check boxes and radio buttons keep the first entry that is neither empty nor "Off".
        {{cb}, "getField('cb').value = 'Off'; getField('cb').value", "Off", {value(cb, {})}},
        {{cb}, "getField('cb').value = ''", "", {value(cb, {})}},
        {{cb}, "getField('cb').value = ['Off', 'Yes']", "Off,Yes", {value(cb, {"Yes"})}},
        {{cb},
         "getField('cb').value = ['', 'Off', 'No', 'Yes']",
         ",Off,No,Yes",
         {value(cb, {"No"})}},
        {{r}, "getField('r').value = 'B'; getField('r').value", "B", {value(r, {"B"})}},
        // null and undefined empty the value of every kind.
        {{t},
         "getField('t').value = null; JSON.stringify(getField('t').value)",
         "\"\"",
         {value(t, {})}},
        {{lb}, "getField('lb').value = null", "", {value(lb, {})}},
        {{r}, "getField('r').value = undefined", "(none)", {value(r, {})}},
        // Flags take ToBoolean.
        {{t},
         "getField('t').readonly = 'yes'; getField('t').readonly",
         "true",
         {changed(t, [](FieldState& x) { x.read_only = true; })}},
        {{t},
         "getField('t').required = 1; getField('t').required = 0; getField('t').required",
         "false",
         {t}},
        // display: ToNumber truncated into the 32-bit range, then clamped to 0..3.
        {{t}, "getField('t').display = 7; getField('t').display", "3", {display(3)}},
        {{t}, "getField('t').display = -2; getField('t').display", "0", {display(0)}},
        {{t}, "getField('t').display = 2.9", "2.9", {display(2)}},
        {{t}, "getField('t').display = 'abc'", "abc", {display(0)}},
        {{t}, "getField('t').display = '1'", "1", {display(1)}},
        {{t}, "getField('t').display = 1e10", "10000000000", {display(3)}},
        {{t}, "getField('t').display = -1e10", "-10000000000", {display(0)}},
        {{t}, "getField('t').display = NaN", "NaN", {display(0)}},
        {{t}, "getField('t').display = Infinity", "Infinity", {display(3)}},
        {{t}, "getField('t').display = true", "true", {display(1)}},
        // hidden: true is 1, false clears any display, also 2 and 3.
        {{t},
         "var f = getField('t'); f.display = 2; f.hidden = false; f.display",
         "0",
         {display(0)}},
        {{t}, "var f = getField('t'); f.display = 3; f.hidden = 0; f.display", "0", {display(0)}},
        {{t},
         "var f = getField('t'); f.hidden = {}; f.display + ',' + f.hidden",
         "1,true",
         {display(1)}},
        // Colours are stored as converted, without a test.
        {{t},
         "var f = getField('t'); f.textColor = ['RGB', 1, 0, 0]; JSON.stringify(f.textColor)",
         "[\"RGB\",1,0,0]",
         {text_colour({"RGB", "1", "0", "0"})}},
        {{t},
         "var f = getField('t'); f.textColor = null; JSON.stringify(f.textColor)",
         "[]",
         {text_colour({})}},
        {{t},
         "var f = getField('t'); f.textColor = 'red'; JSON.stringify(f.textColor)",
         "[\"red\"]",
         {text_colour({"red"})}},
        {{t},
         "var f = getField('t'); f.textColor = color.cyan; JSON.stringify(f.textColor)",
         "[\"CMYK\",1,0,0,0]",
         {text_colour({"CMYK", "1", "0", "0", "0"})}},
        {{t},
         "var f = getField('t'); f.fillColor = ['G', 0.5, 'x']; JSON.stringify(f.fillColor) + "
         "JSON.stringify(f.textColor)",
         "[\"G\",0.5,0][\"T\"]",
         {changed(t,
                  [](FieldState& x) {
                      // The entry "x" is kept as written; it becomes 0 only when the getter builds
                      // its array, as the expected JSON shows. The text colour was never set and
                      // still reads ["T"].
                      x.fill_color = std::vector<std::string>{"G", "0.5", "x"};
                  })}},
        // A field written several times is reported once, with its last state; every record
        // written is reported in field-list order.
        {{t},
         "var f = getField('t'); f.value = 1; f.value = 2; f.value = 3; f.value",
         "3",
         {value(t, {"3"})}},
        {{r, t, cb},
         "getField('cb').value = 'Off'; getField('t').value = 'n'; getField('t').display = 1",
         "1",
         {changed(t,
                  [](FieldState& x) {
                      // The script writes cb before t, but t stands earlier in the field list {r,
                      // t, cb} and so comes first. r is never written and is left out. The two
                      // writes to t share one record.
                      x.value = {"n"};
                      x.display = 1;
                  }),
          value(cb, {})}},
        // Writing a value equal to the current one still marks the field changed.
        {{t}, "getField('t').value = 'old'", "old", {t}},
    };
    run_rows(rows);
    // An array past the host's length limit fails before anything changes.
    run_rows({
        {{t},
         "var a = []; a.length = 1048577; getField('t').value = a",
         "error: TypeError: array length exceeds 1048576"},
        {{t},
         "var a = []; a.length = 1048577; getField('t').fillColor = a",
         "error: TypeError: array length exceeds 1048576"},
    });
}

// A field object holds no copy of its field's state. Each member finds the record by name when it
// is used, so a write through one object shows at once through any other for the same name.
TEST(FieldObject, TwoObjectsForOneName) {
    const FieldState t = text_field("t", {"1"});
    run_rows({
        {{t},
         "var a = getField('t'), b = getField('t'); a.readonly = true; [a === b, "
         "b.readonly].join()",
         "false,true",
         {changed(t, [](FieldState& x) { x.read_only = true; })}},
    });
    // The event's target and a looked-up object are two objects for one field.
    Case c;
    c.fields = {t};
    c.event = model::Event::field("Keystroke", "t", "");
    // Writes through the looked-up object and reads through the event's target: "x" is the new
    // value and "t" the name. A target with its own copy would still give "1".
    auto o = run_script("getField('t').value = 'x'; event.target.value + event.target.name", c);
    EXPECT_EQ(value_of(o), "xt");
    // Stops the test here if the list is empty, since the next line reads its first entry.
    ASSERT_EQ(o.fields.size(), 1u);
    EXPECT_EQ(o.fields[0].value, std::vector<std::string>{"x"});
}

// The host passes its field list as a shared pointer to const records, and a run has to put its
// writes elsewhere. The test keeps its own pointer and looks at the list again after the run.
TEST(FieldObject, EngineListIsNeverWritten) {
    auto shared = std::make_shared<const std::vector<FieldState>>(
        std::vector<FieldState>{text_field("a", {"1"}), text_field("b", {"2"})});
    // A full copy of the records, not a second pointer: a pointer would follow any change and the
    // later comparison would hold whatever happened.
    const auto before = *shared;
    // The tests that start a run or a heap themselves, without run_script, call pin_zone first.
    testing::pin_zone();
    // Writes b and then reads a, so the untouched field must still be readable after the first
    // write.
    auto o = run_shared("getField('b').value = 'x'; getField('a').value", testing::console_event(),
                        testing::doc(), shared, {}, Limits{});
    EXPECT_EQ(value_of(o), "1");
    EXPECT_EQ(*shared, before);
    ASSERT_EQ(o.fields.size(), 1u);
    // Only b comes back, as a complete record with its new value; a was read and is not reported.
    EXPECT_EQ(o.fields[0], changed(before[1], [](FieldState& x) { x.value = {"x"}; }));
}

// The three methods treat an index outside the range differently: getItemAt counts a negative one
// as the last option and fails past the end, isBoxChecked answers false past the end, and
// checkThisBox fails there. For the last two, a negative index means position 0.
TEST(FieldObject, Methods) {
    const FieldState lb = with_kind("lb", 4, {"b"}, kItems);
    const FieldState none = with_kind("none", 3, {});
    const FieldState cb = with_kind("cb", 1, {"A"}, on_states({"A", "B"}));
    const FieldState r = with_kind("r", 2, {}, on_states({"A", "B"}));
    auto value = [](FieldState f, std::vector<std::string> v) {
        return changed(std::move(f), [&](FieldState& x) { x.value = v; });
    };
    // getItemAt tests the sign before it truncates, so -0.5 gives the last option "c" and not "a".
    // With no options a negative index has no last item to go to and is reported as item 0. Huge
    // numbers stop at 18446744073709551615, the largest 64-bit unsigned value. The second
    // argument's default depends on the argument count: an explicit undefined counts as false, so
    // getItemAt(0, undefined) gives "Apple" and checkThisBox(0, undefined) switches off.
    const std::vector<Row> rows = {
        // getItemAt: a negative index is the last option; one argument asks for the export value.
        {{lb}, "getField('lb').getItemAt(-1)", "c"},
        {{lb}, "getField('lb').getItemAt(-0.5)", "c"},
        {{lb}, "getField('lb').getItemAt()", "a"},
        {{lb}, "getField('lb').getItemAt(0, false)", "Apple"},
        {{lb}, "getField('lb').getItemAt(0, undefined)", "Apple"},
        {{lb}, "getField('lb').getItemAt(1, true)", "b"},
        {{lb}, "getField('lb').getItemAt(1, 'no')", "b"},
        {{lb}, "getField('lb').getItemAt(2.9, 0)", "Cherry"},
        {{lb}, "getField('lb').getItemAt('1')", "b"},
        {{lb}, "getField('lb').getItemAt(NaN)", "a"},
        {{lb}, "getField('lb').getItemAt(-Infinity)", "c"},
        {{lb}, "getField('lb').getItemAt(5)", "error: TypeError: lb has no item 5"},
        {{lb}, "getField('lb').getItemAt(3)", "error: TypeError: lb has no item 3"},
        {{lb},
         "getField('lb').getItemAt(1e30)",
         "error: TypeError: lb has no item 18446744073709551615"},
        {{lb},
         "getField('lb').getItemAt(Infinity)",
         "error: TypeError: lb has no item 18446744073709551615"},
        {{none}, "getField('none').getItemAt(-1)", "error: TypeError: none has no item 0"},
        {{none}, "getField('none').getItemAt()", "error: TypeError: none has no item 0"},
        // isBoxChecked never fails: negative and NaN test position 0, out of range is false.
        {{cb}, "getField('cb').isBoxChecked(-3)", "true"},
        {{cb}, "getField('cb').isBoxChecked()", "true"},
        {{cb}, "getField('cb').isBoxChecked(0.9)", "true"},
        {{cb}, "getField('cb').isBoxChecked(1)", "false"},
        {{cb}, "getField('cb').isBoxChecked(99)", "false"},
        {{cb}, "getField('cb').isBoxChecked(1e300)", "false"},
        {{r}, "getField('r').isBoxChecked(0)", "false"},
        {{none}, "getField('none').isBoxChecked(0)", "false"},
        // checkThisBox: on by default; off empties only the widget's own state; always marked.
        {{r}, "var f = getField('r'); f.checkThisBox(1); f.value", "B", {value(r, {"B"})}},
        {{r},
         "var f = getField('r'); f.checkThisBox(1); f.checkThisBox(0, false); var a = f.value;"
         " f.checkThisBox(1, false); a + ',' + f.value",
         "B,Off",
         {value(r, {})}},
        {{value(r, {"B"})}, "getField('r').checkThisBox(0, false)", "(none)", {value(r, {"B"})}},
        {{value(r, {"B"})}, "getField('r').checkThisBox(1, true)", "(none)", {value(r, {"B"})}},
        {{r}, "getField('r').checkThisBox(0, undefined); getField('r').value", "Off", {r}},
        {{r}, "getField('r').checkThisBox(-1); getField('r').value", "A", {value(r, {"A"})}},
        {{r}, "getField('r').checkThisBox(); getField('r').value", "A", {value(r, {"A"})}},
        {{r}, "getField('r').checkThisBox(2)", "error: TypeError: r has no widget 2"},
        {{r},
         "getField('r').checkThisBox(1e20, false)",
         "error: TypeError: r has no widget 18446744073709551615"},
        {{none}, "getField('none').checkThisBox(0)", "error: TypeError: none has no widget 0"},
        // A caught failure changes nothing and the script goes on.
        {{r},
         "try { getField('r').checkThisBox(7); } catch (e) { 'caught ' + (e instanceof TypeError) "
         "}",
         "caught true"},
    };
    run_rows(rows);
    // The declared lengths stay although the methods take any number of arguments.
    Case c;
    c.fields = {r};
    EXPECT_EQ(
        value_of(run_script("var f = getField('r'); [f.getItemAt.length, f.isBoxChecked.length,"
                            " f.checkThisBox.length, f.setFocus.length].join()",
                            c)),
        "2,1,2,0");
}

TEST(FieldObject, SetFocus) {
    Case c;
    c.fields = {text_field("t")};
    auto o =
        run_script("var f = getField('t'); [f.setFocus('ignored', 2), f.setFocus()].join('|')", c);
    // join writes undefined as empty text, so a lone "|" shows that both calls returned undefined.
    EXPECT_EQ(value_of(o), "|");
    // Two calls leave two equal requests; they are not merged.
    EXPECT_EQ(o.requests,
              (std::vector<model::Request>{model::SetFocus{"t"}, model::SetFocus{"t"}}));
    EXPECT_TRUE(o.fields.empty());
    // Past the host's request limit the requests are dropped, not reported to the script.
    auto many = run_script(
        "var f = getField('t'); for (var i = 0; i < 10001; i++) f.setFocus(); 'done'", c);
    EXPECT_EQ(value_of(many), "done");
    // 10001 calls are one more than is kept, which is why the console line speaks of 1 left out.
    EXPECT_EQ(many.requests.size(), 10'000u);
    // ElementsAre with one matcher requires exactly one console line. The leading :: picks
    // GoogleTest's namespace, because plain testing here is the one that holds Case and
    // run_script.
    EXPECT_THAT(many.console, ::testing::ElementsAre(::testing::HasSubstr("1 more were left out")));
}

// Each getter, setter and method carries the name of its own field and acts on that, whatever this
// is at the call. A member that used this instead would fail when called detached, and would reach
// the wrong field through call().
TEST(FieldObject, MembersIgnoreThis) {
    const FieldState t = text_field("t", {"7"});
    const FieldState u = text_field("u", {"8"});
    const FieldState r = with_kind("r", 2, {}, on_states({"A", "B"}));
    // In each row a second field, or none, stands in as this. With s.call(getField('u'), 'z') the
    // setter taken from t writes t, so u still reads 8 and the changed list holds t alone. A
    // member inherited through Object.create or copied by its descriptor keeps its field too.
    run_rows({
        {{t, u}, "var g = Object.getOwnPropertyDescriptor(getField('t'), 'value').get; g()", "7"},
        {{t, u},
         "var g = Object.getOwnPropertyDescriptor(getField('t'), 'name').get; "
         "g.call(getField('u'))",
         "t"},
        {{t, u},
         "var s = Object.getOwnPropertyDescriptor(getField('t'), 'value').set; "
         "s.call(getField('u'), 'z');"
         " getField('u').value",
         "8",
         {changed(t, [](FieldState& x) { x.value = {"z"}; })}},
        {{r, u},
         "var m = getField('r').checkThisBox; m(1); getField('r').value",
         "B",
         {changed(r, [](FieldState& x) { x.value = {"B"}; })}},
        {{t, u},
         "var o = {f: getField('u').getItemAt}; try { o.f(0); } catch (e) { e.message }",
         "u has no item 0"},
        // Copied onto another object, the members still act on their own field.
        {{t, u}, "var o = Object.create(getField('t')); o.value", "7"},
        {{t, u},
         "var c = {}, u = getField('u'); Object.getOwnPropertyNames(u).forEach(function (k) {"
         " Object.defineProperty(c, k, Object.getOwnPropertyDescriptor(u, k)); });"
         " c.readonly = true; getField('u').readonly",
         "true",
         {changed(u, [](FieldState& x) { x.read_only = true; })}},
    });
    Case c;
    c.fields = {t, u};
    // setFocus leaves its own field's name, u, in the request, although it is called on the object
    // for t.
    auto o = run_script("var f = getField('u').setFocus; f.call(getField('t'))", c);
    EXPECT_EQ(o.requests, std::vector<model::Request>{model::SetFocus{"u"}});
}

// Three kinds of assignment that never reach the field record, so no row lists a changed field.
// The second getField call in a row makes a new object, which shows that a property set on the
// first stays there.
TEST(FieldObject, PlainPropertiesAndGetterOnly) {
    const FieldState t = text_field("t", {"v"});
    run_rows({
        // Other names are plain properties of that object, with no effect on the field.
        {{t},
         "var f = getField('t'); f.strokeColor = ['RGB', 1, 0, 0]; f.textSize = 12;"
         " [f.strokeColor, f.textSize, typeof getField('t').textSize].join()",
         "RGB,1,0,0,12,undefined"},
        // Assigning a property that has only a getter changes nothing.
        {{t},
         "var f = getField('t'); f.type = 'x'; f.name = 'y'; f.numItems = 3; f.valueAsString = 'w';"
         " [f.type, f.name, f.numItems, f.valueAsString].join()",
         "text,t,0,v"},
        // ...and throws in strict code, as the language says.
        {{t},
         "(function () { 'use strict'; getField('t').type = 'x'; })()",
         "error: TypeError: setter undefined"},
        // Methods may be replaced, which only changes that object.
        {{t},
         "var f = getField('t'); f.setFocus = 1; typeof getField('t').setFocus + f.setFocus",
         "function1"},
    });
}

// A write converts its whole argument first and touches the record only afterwards. If the two
// steps were mixed, ['a', X] could leave "a" stored before X throws, and the field would be
// reported as changed.
TEST(FieldObject, FailedConversionChangesNothing) {
    const FieldState t = text_field("t", {"v"});
    const FieldState r = with_kind("r", 2, {"A"}, on_states({"A", "B"}));
    // Both methods throw, so the object fails whether a member asks for text or for a number.
    const char* kThrow = "{toString: function () { throw new Error('no'); },"
                         " valueOf: function () { throw new Error('no'); }}";
    // X marks the place where the throwing object goes.
    const std::string writes[] = {
        "getField('t').value = ['a', X]",
        "getField('t').value = X",
        "getField('t').textColor = ['RGB', X]",
        "getField('t').fillColor = X",
        "getField('t').display = X",
        "getField('r').checkThisBox(X)",
        "getField('r').checkThisBox(X, false)",
        "getField('r').getItemAt(X)",
        "getField('r').isBoxChecked(X)",
    };
    for (std::string w : writes) {
        // Replaces the first X only, so a script may hold no earlier capital X. w is a copy of the
        // array's entry, so the edit stays in this pass.
        w.replace(w.find('X'), 1, kThrow);
        SCOPED_TRACE(w);
        Case c;
        c.fields = {t, r};
        // Uncaught, the error is the conversion's own; caught, the script goes on and finds every
        // record as it was.
        auto o = run_script(w, c);
        EXPECT_EQ(value_of(o), "error: Error: no");
        EXPECT_TRUE(o.fields.empty());
        // The same write inside a try block, followed by a read of the members that the scripts
        // could have changed. The expected text is the starting state: value v, display 0, no text
        // colour and the radio value A.
        auto caught =
            run_script("try { " + w +
                           "; } catch (e) {} var t = getField('t'), r = getField('r');"
                           " [t.value, t.display, JSON.stringify(t.textColor), r.value].join('|')",
                       c);
        EXPECT_EQ(value_of(caught), "v|0|[\"T\"]|A");
        EXPECT_TRUE(caught.fields.empty());
    }
    // A write that succeeded before a failed one is kept.
    Case c;
    c.fields = {t, r};
    // The first statement succeeds and the second throws out of the script. An error ends the
    // script but does not undo earlier writes, so r is still reported and t is not.
    auto o =
        run_script(std::string("getField('r').value = 'B'; getField('t').value = ") + kThrow, c);
    EXPECT_EQ(value_of(o), "error: Error: no");
    EXPECT_EQ(o.fields,
              std::vector<FieldState>{changed(r, [](FieldState& x) { x.value = {"B"}; })});
    // A conversion may itself run members: they see the state before the write.
    auto nested = run_script("var t = getField('t'); t.value = {toString: function () {"
                             " t.readonly = true; return t.value + '2'; }}; t.value + t.readonly",
                             c);
    // During the conversion toString sets readonly and still reads the old value v, so it returns
    // "v2", which the outer write then stores.
    EXPECT_EQ(value_of(nested), "v2true");
    // Both writes end up in one record. An outer write that put back a copy taken before the
    // conversion would lose read_only.
    EXPECT_EQ(nested.fields, std::vector<FieldState>{changed(t, [](FieldState& x) {
                  x.value = {"v2"};
                  x.read_only = true;
              })});
}

TEST(FieldObject, HugeFormsEndInBoundedTime) {
    // Every member looks its field up and copies its record: on a huge form a script that
    // repeats that in a loop is stopped by the run's budget, not by its loop limit an hour on.
    Case names;
    // The shared prefix makes every name 32768 characters long with its digits, and the names
    // differ only in the last three, so comparing two of them has to run almost to the end.
    const std::string prefix(32'765, 'x');
    for (int i = 0; i < 200; ++i) {
        // Adding 1000 and dropping the first digit pads with zeros: 7 becomes "1007" and then
        // "007". All the names thus have the same length.
        std::string n = std::to_string(1000 + i).substr(1); // three digits
        names.fields.push_back(text_field(prefix + n, {"1"}));
    }
    Case items;
    Options many;
    for (int i = 0; i < 100'000; ++i)
        many.emplace_back("e", "d");
    // One field with 100000 options puts the cost in the record itself, where the other Case has
    // it in the names.
    items.fields = {with_kind("lb", 4, {"e"}, many)};
    struct Huge {
        // A pointer, so the large cases are not copied into the table; both must outlive it.
        const Case* c;
        const char* script;
    };
    // Position 199 is the last of the 200 fields. The loops have no exit, so the run can end only
    // by being stopped from outside the script.
    const Huge rows[] = {
        {&names, "var f = getField(getNthFieldName(199)); for (;;) f.value;"},
        {&names, "var n = getNthFieldName(199); for (;;) getField(n);"},
        {&names, "var f = getField(getNthFieldName(199)); for (;;) f.hidden = true;"},
        {&items, "var f = getField('lb'); for (;;) f.numItems;"},
        {&items, "var f = getField('lb'); for (;;) f.isBoxChecked(0);"},
    };
    testing::pin_zone();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        // A tenth of the engine's budget: the same stop, sooner.
        auto o = run(r.script, testing::console_event(), testing::doc(), r.c->fields, {}, Limits{},
                     kInstructionBudget / 10);
        // Only the error is checked and not the time taken, so a member whose cost is not bounded
        // shows up as a slow test.
        EXPECT_EQ(o.error, "RangeError: execution timeout");
    }
}

// A field object for a name that the run's list does not hold, and one outside any run.
void install_ghost(duk_context* ctx) {
    // Expects the object that is to receive the property on top of the stack, which is the global
    // object in this file. The push moves it to index -2, and duk_put_prop_string takes the field
    // object off again, so the stack ends as it began.
    document::push_field_object(ctx, "nobody");
    duk_put_prop_string(ctx, -2, "ghost");
}

// A field object can exist for a name that no record has, because it holds only the name. Its
// members then fail one by one when they are used, and the script can still reach the object
// itself.
TEST(FieldObject, MissingFieldAndNoHost) {
    testing::pin_zone();
    auto fields =
        std::make_shared<const std::vector<FieldState>>(std::vector<FieldState>{text_field("t")});
    struct Missing {
        const char* script;
        const char* expected;
    };
    // The row with the throwing toString fixes the order of the two failures: its own error comes
    // out, not the one about the missing field.
    const Missing rows[] = {
        {"ghost.value", "error: TypeError: no field named nobody"},
        {"ghost.name", "error: TypeError: no field named nobody"},
        {"ghost.value = 1", "error: TypeError: no field named nobody"},
        {"ghost.hidden = true", "error: TypeError: no field named nobody"},
        {"ghost.getItemAt(0)", "error: TypeError: no field named nobody"},
        {"ghost.isBoxChecked(0)", "error: TypeError: no field named nobody"},
        {"ghost.checkThisBox(0)", "error: TypeError: no field named nobody"},
        // The argument is converted before the field is looked up.
        {"ghost.value = {toString: function () { throw new Error('first'); }}",
         "error: Error: first"},
        // setFocus looks nothing up.
        {"ghost.setFocus()", "(none)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        // install_ghost is passed in as a hook that gives this run's scripts the extra global.
        auto o = frame::run_shared_with(r.script, testing::console_event(), testing::doc(), fields,
                                        {}, Limits{}, kInstructionBudget, install_ghost);
        EXPECT_EQ(value_of(o), r.expected);
        EXPECT_TRUE(o.fields.empty());
    }
    auto focus =
        frame::run_shared_with("ghost.setFocus()", testing::console_event(), testing::doc(), fields,
                               {}, Limits{}, kInstructionBudget, install_ghost);
    // The request carries the name unchecked, so the host can receive a SetFocus for a field that
    // is not in the list.
    EXPECT_EQ(focus.requests, std::vector<model::Request>{model::SetFocus{"nobody"}});

    // Outside a run the context carries no host.
    duk::Heap heap({1'000, 64, kInstructionBudget}, &frame::NoCodeFromStrings::check, nullptr);
    // Receives the reason when open gives back a null context; the assertion below prints it and
    // stops the test before ctx is used.
    std::string why;
    duk_context* ctx = heap.open(why);
    ASSERT_NE(ctx, nullptr) << why;
    // install_ghost needs the global object on top; the pop after it takes that object off again.
    duk_push_global_object(ctx);
    install_ghost(ctx);
    duk_pop(ctx);
    for (const char* script :
         {"ghost.value", "ghost.value = 1", "ghost.setFocus()", "ghost.getItemAt()"}) {
        SCOPED_TRACE(script);
        // duk_peval_string returns nonzero on an error and leaves the error value on top of the
        // stack, where the next line reads it at -1. The pop at the end of the loop keeps the
        // stack level for the next script.
        ASSERT_NE(duk_peval_string(ctx, script), 0);
        // The host is needed before the field is looked up, so the message is about the host and
        // not about "nobody". setFocus fails here too, although it looks up no field.
        EXPECT_EQ(duk::display_text(ctx, -1), "TypeError: the script host is not set up");
        duk_pop(ctx);
    }
}

}  // namespace

}  // namespace field_object_test

}  // namespace quorvant_js
