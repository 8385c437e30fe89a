/*
 * Runs short scripts against the app, console and color objects and checks what the script sees
 * and what the run records. Scripts go through run_script, whose outcome carries the completion
 * value, an error, and the lists of messages, console lines and requests; value_of folds value and
 * error into one string. Most tests are tables whose rows run separately, so a script's changes to
 * the globals do not reach the next row. The recording limits show up in the outcome as one extra
 * console line, not as an error in the script.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host_fixture.hpp"

namespace quorvant_js {

namespace globals_test {

namespace {

using testing::run_script;
using testing::value_of;

// An alert returns 1 and records one message, even if its text is empty.
TEST(App, Alert) {
    struct Row {
        const char* script;
        const char* message;
    };
    // The message is the argument's text, or its cMsg when an object is passed. cMsg is read as an
    // ordinary property, so inherited values and getters count. A missing argument, null and an
    // object without cMsg all give an empty message.
    const Row rows[] = {
        {"app.alert()", ""},
        {"app.alert('Hello')", "Hello"},
        {"app.alert({cMsg: 'Hi', nIcon: 1})", "Hi"},
        {"app.alert({})", ""},
        {"app.alert(['a', 'b'])", "a,b"},
        {"app.alert(12.5)", "12.5"},
        {"app.alert(null)", ""},
        {"app.alert(Object.create({cMsg: 'inherited'}))", "inherited"},
        {"app.alert({get cMsg() { return 'got'; }})", "got"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        auto o = run_script(r.script);
        EXPECT_EQ(value_of(o), "1");
        EXPECT_EQ(o.messages, std::vector<std::string>{r.message});
    }
    auto fn = run_script("app.alert(function f() { return 1; })");
    ASSERT_EQ(fn.messages.size(), 1u);
    // A function is turned into its source text and not searched for cMsg. Just a part is matched,
    // because the exact text of a function is up to the engine.
    EXPECT_THAT(fn.messages[0], ::testing::HasSubstr("function f"));
    auto thrown = run_script("app.alert({get cMsg() { throw new Error('cmsg'); }})");
    EXPECT_EQ(thrown.error, "Error: cmsg");
    // The getter runs before anything is recorded, so its exception reaches the outcome and leaves
    // no message behind.
    EXPECT_TRUE(thrown.messages.empty());
}

// Messages stop at 100 and console lines at 1000. What goes beyond is counted, and a single
// closing console line reports the number.
TEST(App, RecordingLimits) {
    auto alerts = run_script("var r = []; for (var i = 0; i < 101; i++) r.push(app.alert('m' + i)); r[100]");
    // The 101st alert is dropped from the record but still returns 1, so a script cannot tell that
    // the limit was reached.
    EXPECT_EQ(value_of(alerts), "1");
    EXPECT_EQ(alerts.messages.size(), 100u);
    EXPECT_EQ(alerts.messages.back(), "m99");
    EXPECT_EQ(alerts.console,
              std::vector<std::string>{"the script's messages, console lines and requests passed "
                                       "their limits; 1 more were left out"});

    auto lines = run_script("for (var i = 0; i < 1002; i++) console.println(i);");
    // 1002 lines leave 1000 kept and 2 dropped. The notice comes on top of the limit, hence 1001
    // entries.
    ASSERT_EQ(lines.console.size(), 1001u);
    EXPECT_EQ(lines.console[999], "999");
    EXPECT_EQ(lines.console[1000],
              "the script's messages, console lines and requests passed their limits; 2 more "
              "were left out");

    // Clearing makes room for "again" but does not reset the count of dropped lines, so the notice
    // still speaks of 1.
    auto cleared = run_script(
        "for (var i = 0; i < 1001; i++) console.println(i); console.clear(); console.println('again');");
    EXPECT_EQ(cleared.console,
              (std::vector<std::string>{"again",
                                        "the script's messages, console lines and requests "
                                        "passed their limits; 1 more were left out"}));

}

// The cut counts code points. An emoji is two UTF-16 units in the script and four bytes in the
// outcome, yet 4096 whole emoji are kept; counting units would keep 2048, counting bytes 1024.
TEST(App, ConsoleLineIsCut) {
    auto o = run_script(
        "var e = '\\uD83D\\uDE00'; var s = ''; for (var i = 0; i < 10000; i++) s += e;"
        " console.println(s);");
    ASSERT_EQ(o.console.size(), 1u);
    std::string expected;
    for (int i = 0; i < 4096; ++i) expected += "\xF0\x9F\x98\x80";
    // The ellipsis is added after the 4096 characters and is not counted among them.
    expected += "\xE2\x80\xA6";
    EXPECT_EQ(o.console[0], expected);
    auto plain = run_script("var s = ''; for (var i = 0; i < 4096; i++) s += 'a'; console.println(s);");
    // Exactly 4096 characters pass unchanged, without an ellipsis.
    EXPECT_EQ(plain.console[0], std::string(4096, 'a'));
}

// These calls do not act at once; they leave entries in the outcome's list of requests.
TEST(App, Requests) {
    struct Row {
        const char* script;
        std::vector<model::Request> requests;
    };
    // Menu names must match exactly: 'print' and ' Print' yield nothing. Names without a match are
    // ignored without an error. 'Save' and 'SaveAs' lead to the same request, and the arguments of
    // beep and the second one of launchURL leave no trace in it.
    const Row rows[] = {
        {"app.beep(3)", {model::Beep{}}},
        {"app.launchURL({cURL: 'x'}, true)", {model::LaunchUrl{"x"}}},
        {"app.launchURL()", {model::LaunchUrl{""}}},
        {"app.launchURL('https://example.org/', false)", {model::LaunchUrl{"https://example.org/"}}},
        {"app.execMenuItem('Print')", {model::Print{}}},
        {"app.execMenuItem('Save')", {model::SaveAs{}}},
        {"app.execMenuItem('SaveAs')", {model::SaveAs{}}},
        {"app.execMenuItem('print')", {}},
        {"app.execMenuItem(' Print')", {}},
        {"app.execMenuItem('ShowHideBookmarks')", {model::ShowPanel{0}}},
        {"app.execMenuItem('ShowHideThumbnails')", {model::ShowPanel{1}}},
        {"app.execMenuItem('ShowHideFileAttachment')", {model::ShowPanel{2}}},
        {"app.execMenuItem('ShowHideSignatures')", {model::ShowPanel{3}}},
        {"app.execMenuItem('ShowHideOptCont')", {model::ShowPanel{4}}},
        {"app.execMenuItem({})", {}},
        {"app.execMenuItem('Quit')", {}},
        {"app.response('Name?'); app.clearTimeOut(1); app.clearInterval(); console.show(); console.hide()", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        auto o = run_script(r.script);
        EXPECT_EQ(o.error, std::nullopt);
        EXPECT_EQ(o.requests, r.requests);
    }
    std::string long_url(5000, 'u');
    // Addresses are cut like console lines: of 5000 letters 4096 remain, followed by the ellipsis.
    auto clipped = run_script("app.launchURL('" + long_url + "')");
    ASSERT_EQ(clipped.requests.size(), 1u);
    EXPECT_EQ(std::get<model::LaunchUrl>(clipped.requests[0]).url,
              std::string(4096, 'u') + "\xE2\x80\xA6");
}

TEST(App, ValuesAndShape) {
    // d writes a property as its writable, enumerable and configurable flags and then its value. A
    // function is shown by its parameter count, so alert gives "true false true function 1"; other
    // values are shown as JSON, which keeps the quotes around texts.
    const char* kDescribe =
        "function d(o, n) { var p = Object.getOwnPropertyDescriptor(o, n);"
        " return [p.writable, p.enumerable, p.configurable, typeof p.value === 'function' ?"
        " 'function ' + p.value.length : JSON.stringify(p.value)].join(' '); } ";
    struct Row {
        const char* expr;
        const char* expected;
    };
    // The joined name lists pin the order of the properties too. Methods can be replaced or
    // deleted by a script, while the constants are fixed: assigning to viewerVersion has no effect
    // in sloppy code and throws a TypeError in strict code. A timer call gives a new empty object,
    // and its function has not run when the script reads ran, even with a delay of 0.
    const Row rows[] = {
        {"Object.getOwnPropertyNames(app).join()",
         "alert,beep,response,launchURL,execMenuItem,setTimeOut,setInterval,clearTimeOut,"
         "clearInterval,viewerType,viewerVariation,viewerVersion,formsVersion,platform,language"},
        {"d(app, 'alert')", "true false true function 1"},
        {"d(app, 'beep')", "true false true function 0"},
        {"d(app, 'response')", "true false true function 1"},
        {"d(app, 'launchURL')", "true false true function 2"},
        {"d(app, 'execMenuItem')", "true false true function 1"},
        {"d(app, 'setTimeOut')", "true false true function 2"},
        {"d(app, 'setInterval')", "true false true function 2"},
        {"d(app, 'clearTimeOut')", "true false true function 1"},
        {"d(app, 'clearInterval')", "true false true function 1"},
        {"d(app, 'viewerType')", "false false false \"Exchange-Pro\""},
        {"d(app, 'viewerVariation')", "false false false \"Full\""},
        {"d(app, 'viewerVersion')", "false false false 24"},
        {"d(app, 'formsVersion')", "false false false 24"},
        {"d(app, 'platform')", "false false false \"UNIX\""},
        {"d(app, 'language')", "false false false \"ENU\""},
        {"Object.getOwnPropertyNames(console).join()", "println,show,hide,clear"},
        {"d(console, 'println')", "true false true function 1"},
        {"d(console, 'show')", "true false true function 0"},
        {"d(console, 'hide')", "true false true function 0"},
        {"d(console, 'clear')", "true false true function 0"},
        {"app.viewerVersion = 25; app.viewerVersion", "24"},
        {"(function () { 'use strict'; try { app.viewerVersion = 25; } catch (e) { return e.name; } })()",
         "TypeError"},
        {"String(app.response('Name?'))", "null"},
        {"var ran = false; var t = app.setTimeOut(function () { ran = true; }, 0);"
         " typeof t + ' ' + Object.keys(t).length + ' ' + (Object.getPrototypeOf(t) === Object.prototype) + ' ' + ran",
         "object 0 true false"},
        {"app.setInterval('x()', 10) !== app.setInterval('x()', 10)", "true"},
        {"app.alert = 5; app.alert", "5"},
        {"delete app.beep; typeof app.beep", "undefined"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expr);
        // The helper is a function declaration and has no completion value of its own, so the
        // result is that of the row's expression.
        EXPECT_EQ(value_of(run_script(std::string(kDescribe) + r.expr)), r.expected);
    }
}

// A colour is an array with the name of its space first and then its components: none for "T", one
// for "G", three for "RGB" and four for "CMYK".
TEST(Color, Arrays) {
    struct Row {
        const char* name;
        const char* json;
    };
    const Row rows[] = {
        {"transparent", "[\"T\"]"},          {"black", "[\"G\",0]"},
        {"white", "[\"G\",1]"},              {"red", "[\"RGB\",1,0,0]"},
        {"green", "[\"RGB\",0,1,0]"},        {"blue", "[\"RGB\",0,0,1]"},
        {"cyan", "[\"CMYK\",1,0,0,0]"},      {"magenta", "[\"CMYK\",0,1,0,0]"},
        {"yellow", "[\"CMYK\",0,0,1,0]"},    {"dkGray", "[\"G\",0.25]"},
        {"gray", "[\"G\",0.5]"},             {"ltGray", "[\"G\",0.75]"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(value_of(run_script(std::string("JSON.stringify(color.") + r.name + ")")), r.json);
        // Array.isArray(p.value) also proves a plain data property, because the descriptor of a
        // getter has no value.
        EXPECT_EQ(value_of(run_script(std::string(
                      "var p = Object.getOwnPropertyDescriptor(color, '") + r.name +
                      "'); [p.writable, p.enumerable, p.configurable, Array.isArray(p.value)].join()")),
                  "true,true,true,true");
    }
    // The keys are compared in order, so the sequence in which the colours are defined matters.
    EXPECT_EQ(value_of(run_script("Object.keys(color).join()")),
              "transparent,black,white,red,green,blue,cyan,magenta,yellow,dkGray,gray,ltGray");
    EXPECT_EQ(value_of(run_script("typeof color.convert + ' ' + (Object.getPrototypeOf(color) === Object.prototype)")),
              "undefined true");
    // Each run starts with its own arrays.
    EXPECT_EQ(value_of(run_script("color.red[1] = 0.5; color.red.push(9); JSON.stringify(color.red)")),
              "[\"RGB\",0.5,0,0,9]");
    EXPECT_EQ(value_of(run_script("JSON.stringify(color.red)")), "[\"RGB\",1,0,0]");
    // Reading a colour twice gives the same array. Were it built anew on each read, a script's
    // change to color.red[1] would be lost at once.
    EXPECT_EQ(value_of(run_script("color.red === color.red && color.red !== color.green")), "true");
}

}  // namespace

}  // namespace globals_test

}  // namespace quorvant_js
