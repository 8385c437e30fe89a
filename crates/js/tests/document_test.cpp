/*
 * Runs short scripts against a made-up document and checks what the document-level names give back
 * to the script and what the run leaves for the host. A test fills a Case with fields, page
 * numbers or an event, passes it to run_script, and compares value_of's text, the error, the
 * requests and the changed fields. Table rows share one assertion line, so SCOPED_TRACE is what
 * names the failing script. The rows stand alone: none relies on a write made by an earlier one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.hpp"

namespace quorvant_js {

namespace document_test {

namespace {

using testing::Case;
using testing::field;
using testing::run_script;
using testing::value_of;

// The order sets the positions that getNthFieldName counts: 0, 1 and 2. No field is called "a"; it
// exists only as the part before the dot in the first two names.
Case three_fields() {
    Case c;
    c.fields = {field("a.b"), field("a.c"), field("total")};
    return c;
}

TEST(Document, GetField) {
    struct Row {
        const char* script;
        const char* expected;
    };
    // getField('a') finds something because a field name starts with "a."; nothing starts with
    // "ab.", and 'a.b.x' asks for something below a field that has nothing under it. Two calls
    // give two objects, so the !== row is true.
    const Row rows[] = {
        {"String(getField('a') !== null)", "true"},
        {"getField('a') === null ? 'null' : 'found'", "found"},
        {"getField('a.b') === null", "false"},
        {"getField('a.b.x') === null", "true"},
        {"getField('ab') === null", "true"},
        {"getField('A.B') === null", "true"},
        {"getField() === null", "true"},
        {"getField('total') !== getField('total')", "true"},
        {"this.getField('total') === null", "false"},
        {"typeof getField('total')", "object"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_script(r.script, three_fields())), r.expected);
    }
    // "getField" with no argument looks up the empty name: a field whose name starts with a dot.
    Case dotted;
    // The empty name plus a dot is the start of ".x", just as "a" plus a dot is the start of
    // "a.b", so the call that gave null above now finds a field.
    dotted.fields = {field(".x")};
    EXPECT_EQ(value_of(run_script("getField() === null", dotted)), "false");
    // A throwing toString is returned to the script and nothing else happens.
    EXPECT_EQ(value_of(run_script("getField({toString: function () { throw new Error('n'); }})",
                                  three_fields())),
              "error: Error: n");
}

TEST(Document, FieldObjectShape) {
    auto c = three_fields();
    c.event = model::Event::field("Keystroke", "a.b", "");
    // The accessors are enumerable, in their table's order; the methods follow, not enumerable.
    EXPECT_EQ(value_of(run_script("Object.keys(getField('a')).join()", c)),
              "value,valueAsString,defaultValue,type,name,readonly,required,display,hidden,"
              "numItems,charLimit,exportValues,currentValueIndices,textColor,fillColor");
    // for-in also walks the prototype, so 15, the length of the list above, shows that nothing
    // enumerable is inherited.
    EXPECT_EQ(value_of(run_script("var n = []; for (var k in getField('a')) n.push(k); n.length", c)),
              "15");
    EXPECT_EQ(value_of(run_script("Object.getOwnPropertyNames(getField('a')).join()", c)),
              "value,valueAsString,defaultValue,type,name,readonly,required,display,hidden,"
              "numItems,charLimit,exportValues,currentValueIndices,textColor,fillColor,getItemAt,"
              "isBoxChecked,checkThisBox,setFocus");
    struct Row {
        const char* script;
        const char* expected;
    };
    // A property without a setter, such as type, shows "undefined" for p.set. "length||0" reads as
    // one own name on the method, none on the getter and no symbols on the setter.
    const Row rows[] = {
        {"var p = Object.getOwnPropertyDescriptor(getField('a'), 'value');"
         " [typeof p.get, typeof p.set, p.enumerable, p.configurable].join()",
         "function,function,true,true"},
        {"var p = Object.getOwnPropertyDescriptor(getField('a'), 'type');"
         " [typeof p.get, typeof p.set].join()",
         "function,undefined"},
        {"var f = getField('a'); [f.getItemAt.length, f.isBoxChecked.length,"
         " f.checkThisBox.length, f.setFocus.length].join()",
         "2,1,2,0"},
        {"var f = getField('a'); ['getItemAt', 'isBoxChecked', 'checkThisBox', 'setFocus'].map("
         "function (k) { var p = Object.getOwnPropertyDescriptor(f, k);"
         " return [typeof p.value, p.writable, p.enumerable, p.configurable].join(); }).join('|')",
         "function,true,false,true|function,true,false,true|function,true,false,true|"
         "function,true,false,true"},
        {"var p = Object.getOwnPropertyDescriptor(getField('a').getItemAt, 'length');"
         " [p.value, p.writable, p.enumerable, p.configurable].join()",
         "2,false,false,true"},
        {"Object.getPrototypeOf(getField('a')) === Object.prototype && Object.isExtensible(getField('a'))",
         "true"},
        // The captured name is no property a script can see or change.
        {"var f = getField('a'); var d = Object.getOwnPropertyDescriptor(f, 'value');"
         " [Object.getOwnPropertyNames(f.getItemAt), Object.getOwnPropertyNames(d.get),"
         " Object.getOwnPropertySymbols(d.set).length].join('|')",
         "length||0"},
        {"JSON.stringify(getField('a').value)", "\"\""},
        {"getField('a').setFocus()", "(none)"},
        {"event.target.name", "a.b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_script(r.script, c)), r.expected);
    }
}

TEST(Document, GetNthFieldName) {
    struct Row {
        const char* arg;
        const char* expected;
    };
    // The argument is truncated, and a negative number or NaN becomes 0: 2.9 gives position 2,
    // "total", and the empty row calls with no argument and gets position 0. A position past the
    // end gives null, which String turns into the expected text.
    const Row rows[] = {
        {"0", "a.b"},   {"-1", "a.b"},         {"NaN", "a.b"},  {"", "a.b"},
        {"1e30", "null"}, {"2.9", "total"},    {"3", "null"},   {"'1'", "a.c"},
        {"Infinity", "null"}, {"-Infinity", "a.b"}, {"null", "a.b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.arg);
        EXPECT_EQ(value_of(run_script(std::string("String(getNthFieldName(") + r.arg + "))",
                                      three_fields())),
                  r.expected);
    }
    EXPECT_EQ(value_of(run_script("numFields", three_fields())), "3");
}

TEST(Document, PageNum) {
    struct Row {
        const char* value;
        std::uint64_t page;
    };
    // The assigned number is truncated, then held between 0 and the last page, which is 9 here:
    // 3.7 gives 3, 1e9 gives 9, and 'x' converts to NaN and gives 0.
    const Row rows[] = {{"1e9", 9}, {"-5", 0}, {"'x'", 0}, {"3", 3}, {"3.7", 3}, {"'4'", 4},
                        {"NaN", 0}, {"Infinity", 9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        auto o = run_script(std::string("pageNum = ") + r.value + "; pageNum", Case{});
        EXPECT_EQ(value_of(o), std::to_string(r.page));
        // This must stop the test on failure, because the next check indexes the first request.
        ASSERT_EQ(o.requests.size(), 1u);
        EXPECT_EQ(std::get<model::GoToPage>(o.requests[0]).page, r.page);
    }
    Case empty;
    // Without pages there is no last page to hold the number to, and 5 must come back as 0.
    empty.doc.page_count = 0;
    auto o = run_script("pageNum = 5; pageNum", empty);
    EXPECT_EQ(value_of(o), "0");
    Case on_two;
    on_two.doc.page = 2;
    EXPECT_EQ(value_of(run_script("pageNum", on_two)), "2");
    // A conversion error changes nothing.
    auto bad = run_script("pageNum = {valueOf: function () { throw new Error('v'); }}", Case{});
    EXPECT_EQ(bad.error, "Error: v");
    EXPECT_TRUE(bad.requests.empty());
}

TEST(Document, Requests) {
    struct Row {
        const char* script;
        model::Request request;
    };
    // resetForm turns array entries into text, so 3 is stored as "3", and null means the same as
    // no argument. submitForm takes cURL from a plain object, or "" when it is missing, while an
    // array becomes its joined text "a,b".
    const Row rows[] = {
        {"resetForm()", model::ResetForm{}},
        {"resetForm('a')", model::ResetForm{{"a"}}},
        {"resetForm(['a', 'b', 3])", model::ResetForm{{"a", "b", "3"}}},
        {"resetForm(null)", model::ResetForm{}},
        {"print(true, false)", model::Print{}},
        {"submitForm({cURL: 'https://example.org/s', bEmpty: true})",
         model::SubmitForm{"https://example.org/s"}},
        {"submitForm({})", model::SubmitForm{""}},
        {"submitForm('mailto:x@example.org')", model::SubmitForm{"mailto:x@example.org"}},
        {"submitForm(['a', 'b'])", model::SubmitForm{"a,b"}},
        {"submitForm()", model::SubmitForm{""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        auto o = run_script(r.script);
        EXPECT_EQ(o.error, std::nullopt);
        EXPECT_EQ(o.requests, std::vector<model::Request>{r.request});
    }
    // Setting length makes a long array without filling it; 1048577 is one past the limit.
    auto big = run_script("var a = []; a.length = 1048577; resetForm(a)");
    EXPECT_EQ(big.error, "TypeError: array length exceeds 1048576");
    EXPECT_TRUE(big.requests.empty());
    // 'a' converts before the second entry throws, so a request added entry by entry would be left
    // behind half built.
    auto getter = run_script(
        "resetForm(['a', {toString: function () { throw new Error('t'); }}])");
    EXPECT_EQ(getter.error, "Error: t");
    EXPECT_TRUE(getter.requests.empty());
    // Nothing in the run changes: the field keeps its value.
    Case c;
    c.fields = {field("a", 0, {"1"})};
    auto reset = run_script("resetForm(['a'])", c);
    // fields lists changed records only, so an empty list shows that the reset is left to the host
    // as a request.
    EXPECT_TRUE(reset.fields.empty());
}

TEST(Document, NoOpsAndDirty) {
    struct Row {
        const char* script;
        const char* expected;
    };
    // dirty starts as a function but is an ordinary writable name, so a script's 5 replaces it.
    // The last row joins the text of four undefined results.
    const Row rows[] = {
        {"typeof dirty", "function"},
        {"dirty = 5; dirty", "5"},
        {"String(mailDoc(true)) + String(calculateNow()) + String(syncAnnotScan()) + String(dirty())",
         "undefinedundefinedundefinedundefined"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        auto o = run_script(r.script);
        EXPECT_EQ(value_of(o), r.expected);
        EXPECT_TRUE(o.requests.empty());
    }
}

}  // namespace

}  // namespace document_test

}  // namespace quorvant_js
