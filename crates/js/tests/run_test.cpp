/*
 * Runs short scripts through the interpreter host and compares the outcome they leave: result or
 * error, event values, console lines, messages, requests and notes. Most tests fill a Case with
 * event, fields, document, limits or document scripts, hand it to run_script, and flatten the
 * outcome with value_of, which gives the result, "(none)" when there is none, or "error: " and the
 * error text. Tests that need their own instruction budget, a reused DocScripts or extra native
 * functions call run, run_shared or frame::run_shared_with instead, after testing::pin_zone.
 * Tables of rows carry the script as a trace, so a failure names the row it came from.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.hpp"
#include "run_frame.hpp"

namespace quorvant_js {

namespace run_test {

namespace {

using testing::Case;
using testing::field;
using testing::run_script;
using testing::value_of;

TEST(Run, CompletionValues) {
    struct Row {
        const char* script;
        const char* expected;
    };
    // An undefined completion value leaves no result, while null gives an empty one, so a caller
    // can tell them apart. Arrays and objects go through the language's own string conversion: [1,
    // 'x', null] joins to "1,x," because null is an empty element. The Date row gives 12 only
    // while local time has no offset from UTC on that day.
    const Row rows[] = {
        {"1 + 1", "2"},
        {"undefined", "(none)"},
        {"var x = 1;", "(none)"},
        {"null", ""},
        {"'a' + 'b'", "ab"},
        {"[1, 'x', null]", "1,x,"},
        {"({})", "[object Object]"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"this === (function () { return this; })()", "true"},
        {"typeof doc", "undefined"},
        {"typeof util", "object"},
        {"this.getField === getField", "true"},
        {"typeof Duktape + typeof CBOR + typeof TextEncoder + typeof TextDecoder + typeof performance",
         "undefinedundefinedundefinedundefinedundefined"},
        {"typeof Proxy + ' ' + typeof Reflect", "function object"},
        {"throw new Error('x')", "error: Error: x"},
        {"throw 5", "error: 5"},
        {"(", "error: SyntaxError: parse error (line 1, end of input)"},
        {"new Date(2020, 0, 1, 12).getUTCHours()", "12"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_of(run_script(r.script)), r.expected);
    }
}

// Each row starts from value "v" and change "c". The properties are converted as the language does
// it: rc by truthiness, so 'no' is true and '' is false; the texts to strings, so 12 becomes "12"
// and null becomes "". A script that throws has its event edits dropped, rc included. Binding the
// global event to another object has no effect, because the original object is the one read, and a
// deleted rc counts as false.
TEST(Run, EventReadBack) {
    struct Row {
        const char* script;
        bool rc;
        const char* value;
        const char* change;
    };
    const Row rows[] = {
        {"1", true, "v", "c"},
        {"event.rc = 0", false, "v", "c"},
        {"event.rc = 'no'", true, "v", "c"},
        {"event.rc = ''", false, "v", "c"},
        {"event.value = 12; event.change = null", true, "12", ""},
        {"event.rc = false; throw 1", true, "v", "c"},
        {"event.value = 'a'; event.rc = false; event = {value: 'b', rc: true}", false, "a", "c"},
        {"event.value = 'x'; event.change = 'y'; delete event.rc", false, "x", "y"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        Case c;
        c.event.value = "v";
        c.event.change = "c";
        auto o = run_script(r.script, c);
        EXPECT_EQ(o.rc, r.rc);
        EXPECT_EQ(o.value, r.value);
        EXPECT_EQ(o.change, r.change);
    }
}

TEST(Run, EventObject) {
    Case c;
    c.fields = {field("name"), field("total")};
    c.event = model::Event::field("Keystroke", "total", "12");
    c.event.change = "3";
    // Joining turns each property into text, so the expected string is compared position by
    // position. The changeEx slot repeats the 3 assigned to change above, and the final 14 is the
    // number of enumerable properties.
    auto o = run_script(
        "[event.name, event.type, event.value, event.change, event.changeEx, event.willCommit,"
        " event.rc, typeof event.target, event.targetName, event.selStart, event.selEnd,"
        " event.commitKey, event.modifier, event.shift, Object.keys(event).length].join('|')",
        c);
    EXPECT_EQ(value_of(o), "Keystroke|Field|12|3|3|true|true|object|total|0|0|0|false|false|14");
    // Key order is compared as well, since a script can observe it through Object.keys or for-in.
    auto keys = run_script("Object.keys(event).join()", c);
    EXPECT_EQ(value_of(keys),
              "name,type,value,change,changeEx,willCommit,rc,target,targetName,selStart,selEnd,"
              "commitKey,modifier,shift");

    // With the default event there is no target: target is null, not undefined, and targetName is
    // an empty string.
    Case none;
    auto o2 = run_script("String(event.target) + '|' + event.targetName + '|' + event.type", none);
    EXPECT_EQ(value_of(o2), "null||Console");
}

// Console lines, alerts and requests are kept as they happen, so they survive a later throw. The
// event is different: the script sets value to 'w', but the outcome still has "v", since edits are
// taken over only from a script that finished.
TEST(Run, FailureKeepsWhatWasRecorded) {
    Case c;
    c.event.value = "v";
    auto o = run_script(
        "console.println('a'); app.alert('m'); app.beep(); event.value = 'w'; throw new "
        "TypeError('late')",
        c);
    EXPECT_EQ(o.error, "TypeError: late");
    EXPECT_EQ(o.value, "v");
    EXPECT_TRUE(o.rc);
    EXPECT_EQ(o.result, std::nullopt);
    EXPECT_EQ(o.console, std::vector<std::string>{"a"});
    EXPECT_EQ(o.messages, std::vector<std::string>{"m"});
    // ASSERT stops the test here on a wrong size; the next check indexes the first element.
    ASSERT_EQ(o.requests.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<model::Beep>(o.requests[0]));
}

// The script itself finishes with 7, and the getter throws only when the host reads the event
// back. Result and rc are already taken by then and stay, whereas a throw inside the script would
// leave no result and rc true.
TEST(Run, ReadBackErrorKeepsEarlierResults) {
    Case c;
    c.event.value = "v";
    auto o = run_script(
        "event.rc = false; Object.defineProperty(event, 'value', {get: function () { throw new "
        "Error('no value'); }}); 7",
        c);
    EXPECT_EQ(o.error, "Error: no value");
    EXPECT_EQ(o.result, "7");
    EXPECT_FALSE(o.rc);
}

TEST(Run, RefusedScriptRunsNothing) {
    Case c;
    c.event.value = "v";
    c.event.change = "c";
    // The unclosed parentheses would also be a syntax error, so the expected message shows that
    // the nesting check comes before the parser. Event value, change and rc return as they went
    // in.
    auto o = run_script(std::string(70, '(') + "console.println(1)", c);
    EXPECT_EQ(o.error, "the script is nested too deeply to run safely");
    EXPECT_EQ(o.value, "v");
    EXPECT_EQ(o.change, "c");
    EXPECT_TRUE(o.rc);
    EXPECT_TRUE(o.console.empty());
}

TEST(Run, DocumentScripts) {
    Case c;
    // The scripts share one global scope and run in order. Numbers 2, 3 and 5 fail in different
    // ways (refused, thrown, loop limit), and each leaves a note with its position counted from 1.
    // None of them stops the ones after it: script 4 still calls the function of script 1, and the
    // field script still runs after the endless loop.
    c.doc_scripts = {
        "function callback() { return 'cb'; }",
        std::string(65, '['),
        "throw new Error('second')",
        "var later = callback() + '!';",
        "for (;;) {}",
    };
    auto o = run_script("typeof callback + ' ' + later", c);
    EXPECT_EQ(value_of(o), "function cb!");
    EXPECT_THAT(o.notes,
                ::testing::ElementsAre("document script 2: the script is nested too deeply to run safely",
                                       "document script 3: Error: second",
                                       "document script 5: RangeError: loop iteration limit reached (1000000)"));
}

// The first run compiles each document script and keeps its bytecode; later runs load it into
// their own fresh interpreter. Each run must see exactly what running the texts gives.
TEST(Run, DocumentScriptsCompiledOnceRunAfreshEveryTime) {
    testing::pin_zone();
    // Several texts probe what could get lost between compiling and loading: the line number
    // inside a function, the inner name f of a function expression, and a function with an
    // extended prototype. The runs counter probes for globals carried over from an earlier run.
    const DocScripts scripts(std::vector<std::string>{
        "function where() {\n  return new Error('w').lineNumber;\n}",
        "var fact = function f(n) { return n <= 1 ? 1 : n * f(n - 1); };",
        "var runs = (typeof runs === 'undefined' ? 0 : runs) + 1;",
        "function broken( {",
        std::string(65, '['),
        "throw new TypeError('third of ' + runs)",
        "for (;;) {}",
        "function Shape() {} Shape.prototype.sides = 4;",
    });
    const char* script = "where() + ' ' + fact(5) + ' ' + runs + ' ' + new Shape().sides + ' ' + typeof broken";
    const std::vector<std::string> notes{
        "document script 4: SyntaxError: expected identifier (line 1, end of input)",
        "document script 5: the script is nested too deeply to run safely",
        "document script 6: TypeError: third of 1",
        "document script 7: RangeError: loop iteration limit reached (1000000)",
    };
    // The first round compiles and the later ones reuse the same DocScripts. If globals were
    // carried over, runs would read 2 in the second round, and the note of script 6 would change
    // with it.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        auto o = run(script, testing::console_event(), testing::doc(), {}, scripts, Limits{});
        EXPECT_EQ(value_of(o), "2 120 1 4 undefined");
        EXPECT_EQ(o.notes, notes);
        // Six compiled; the syntax error and the refused text are kept as their notes.
        EXPECT_EQ(scripts.compiled_count(), 6u);
    }
    // A plain list of texts is compiled for its one run.
    Case c;
    c.doc_scripts = scripts.texts();
    auto once = run_script(script, c);
    EXPECT_EQ(value_of(once), "2 120 1 4 undefined");
    EXPECT_EQ(once.notes, notes);
}

// Without XFA the global xfa_installed does not exist at all, instead of being false, so the
// script has to ask with typeof; a bare read would throw a ReferenceError. The version is defined
// either way.
TEST(Run, XfaGlobals) {
    Case plain;
    EXPECT_EQ(value_of(run_script("typeof xfa_installed + ' ' + xfa_version", plain)), "undefined 3.5");
    Case xfa;
    xfa.doc.has_xfa = true;
    EXPECT_EQ(value_of(run_script("xfa_installed + ' ' + xfa_version", xfa)), "true 3.5");
}

// The attributes of each global as "writable enumerable configurable kind".
TEST(Run, GlobalsAndAttributes) {
    // Builds a one-line description of a property. An accessor has no writable attribute, and join
    // prints undefined as nothing, which is why the accessor rows begin with a space: " false true
    // accessor". For functions the declared parameter count follows, as in "function 1".
    const char* kDescribe =
        "function d(o, n) { var p = Object.getOwnPropertyDescriptor(o, n); if (!p) return 'absent';"
        " var kind = p.get || p.set ? 'accessor' + (p.set ? ' set' : '') : typeof p.value;"
        " if (typeof p.value === 'function') kind += ' ' + p.value.length;"
        " return [p.writable, p.enumerable, p.configurable, kind].join(' '); } ";
    struct Row {
        const char* expr;
        const char* expected;
    };
    // Assigning to a property that is not writable is ignored without an error in non-strict code,
    // so numPages still reads 10 after numPages = 3. The constants on display are not configurable
    // either, so a script can't redefine them, and they don't show up in Object.keys.
    const Row rows[] = {
        {"d(this, 'getField')", "true false true function 1"},
        {"d(this, 'getNthFieldName')", "true false true function 1"},
        {"d(this, 'resetForm')", "true false true function 1"},
        {"d(this, 'print')", "true false true function 1"},
        {"d(this, 'submitForm')", "true false true function 1"},
        {"d(this, 'mailDoc')", "true false true function 1"},
        {"d(this, 'calculateNow')", "true false true function 0"},
        {"d(this, 'syncAnnotScan')", "true false true function 0"},
        {"d(this, 'dirty')", "true false true function 0"},
        {"d(this, 'numFields')", " false true accessor"},
        {"d(this, 'pageNum')", " false true accessor set"},
        {"d(this, 'numPages')", "false false true number"},
        {"d(this, 'documentFileName')", "false false true string"},
        {"d(this, 'info')", "false false true object"},
        {"d(this, 'xfa_version')", "false false true number"},
        {"d(this, 'xfa_installed')", "absent"},
        {"d(this, 'app')", "false false true object"},
        {"d(this, 'util')", "false false true object"},
        {"d(this, 'console')", "false false true object"},
        {"d(this, 'display')", "false false true object"},
        {"d(this, 'color')", "false false true object"},
        {"d(this, 'event')", "true true true object"},
        {"d(this, 'doc')", "absent"},
        {"d(display, 'visible') + ' ' + display.visible", "false false false number 0"},
        {"d(display, 'hidden') + ' ' + display.hidden", "false false false number 1"},
        {"d(display, 'noPrint') + ' ' + display.noPrint", "false false false number 2"},
        {"d(display, 'noView') + ' ' + display.noView", "false false false number 3"},
        {"Object.keys(display).length", "0"},
        {"d(info, 'Title')", "true true true string"},
        {"info.Title + ' ' + info.Author", "Second Ann"},
        {"Object.keys(info).join()", "Title,Author"},
        {"numPages + ' ' + documentFileName", "10 form.pdf"},
        {"numPages = 3; documentFileName = 'x'; numPages + ' ' + documentFileName", "10 form.pdf"},
    };
    Case c;
    // Title is given twice: the later text wins, but the key keeps its first position, hence
    // "Second Ann" and the key list "Title,Author".
    c.doc.info = {{"Title", "First"}, {"Author", "Ann"}, {"Title", "Second"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.expr);
        EXPECT_EQ(value_of(run_script(std::string(kDescribe) + r.expr, c)), r.expected);
    }
    // The order of installation.
    auto order = run_script(
        "var ours = ['getField', 'getNthFieldName', 'resetForm', 'print', 'submitForm', 'mailDoc',"
        " 'calculateNow', 'syncAnnotScan', 'dirty', 'numFields', 'pageNum', 'numPages',"
        " 'documentFileName', 'info', 'xfa_version', 'xfa_installed', 'app', 'console',"
        " 'display', 'color', 'event'];"
        "Object.getOwnPropertyNames(this).filter(function (n) { return ours.indexOf(n) >= 0; })"
        ".join() === ours.filter(function (n) { return n !== 'xfa_installed'; }).join()",
        c);
    EXPECT_EQ(value_of(order), "true");
}

TEST(Run, LoopLimit) {
    struct Row {
        const char* script;
        const char* expected;
        std::uint64_t limit;  // 0: the engine's own, 1,000,000
    };
    // The engine's limit on either side once; the other rows meet a limit set lower, which
    // counts the same way with a thousandth of the iterations.
    const Row rows[] = {
        {"for (var i = 0; i < 999999; i++) {} i", "999999", 0},
        {"for (var i = 0; i < 1000001; i++) {} i",
         "error: RangeError: loop iteration limit reached (1000000)", 0},
        {"var i = 0; while (i < 999) i++; i", "999", 1000},
        {"var i = 0; do { i++; } while (i < 1001); i",
         "error: RangeError: loop iteration limit reached (1000)", 1000},
        {"var n = 0; for (var i = 0; i < 999; i++) { n += 1; } n", "999", 1000},
        // All loops of a run count together.
        {"for (var i = 0; i < 600; i++) {} for (var j = 0; j < 600; j++) {} j",
         "error: RangeError: loop iteration limit reached (1000)", 1000},
        {"for (var k in {a: 1, b: 2}) {} k", "b", 0},
    };
    // The row with two loops of 600 passes 1,000 only in its second loop, which a count kept per
    // loop would let through.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        Case c;
        // Zero leaves the limit that Case starts with.
        if (r.limit != 0) c.limits.loop_limit = r.limit;
        EXPECT_EQ(value_of(run_script(r.script, c)), r.expected);
    }
    // Every kind of loop counts its iterations exactly: ten pass a limit of 10, eleven do not.
    const char* kinds[] = {
        "for (var i = 0; i < N; i++) {} i",
        "var n = 0; for (var i = 0; i < N; i++) { n += i; } i",
        "var i = 0; for (; i < N;) { i++; } i",
        "for (var i = 0; i < N; i++) { if (i % 2) continue; } i",
        "var i = 0; while (i < N) { i++; } i",
        "var i = 0; while (true) { if (i++ === N - 1) break; } i",
        "var i = 0; while (i < N) { i++; continue; } i",
        "var i = 0; do { i++; } while (i < N); i",
        "var i = 0; do { i++; if (i < N) continue; } while (i < N); i",
        "var i = 0; for (var key in 'abcdefghijkl'.split('').slice(0, N)) { i++; } i",
        "var i = 0; outer: while (i < N) { i++; continue outer; } i",
        "var i = 0; for (var j = 0; j < N; j++) { try { i++; } finally { } } i",
        "var i = 0; for (var j = 0; j < N; j++) { try { i++; continue; } finally { } } i",
    };
    // The templates leave the loop body in different ways: falling through, continue, labelled
    // continue, break, and through a finally block. A path that skipped the count or counted twice
    // would show up as a wrong outcome at one of the two limits. The for-in template has twelve
    // letters to slice from, so N can't exceed 12 there.
    for (const char* k : kinds) {
        SCOPED_TRACE(k);
        // Puts the number in place of every capital N, turning "i < N" into "i < 10". A template
        // therefore can't use that letter for anything else. The search goes on behind the
        // replaced position.
        auto with = [&](int n) {
            std::string s = k;
            for (std::size_t p = s.find('N'); p != std::string::npos; p = s.find('N', p + 1)) {
                s.replace(p, 1, std::to_string(n));
            }
            return s;
        };
        Case small;
        small.limits.loop_limit = 10;
        EXPECT_EQ(value_of(run_script(with(10), small)), "10");
        // The same ten iterations run again, now with one fewer allowed, so the two checks pin the
        // limit to the exact iteration.
        Case smaller;
        smaller.limits.loop_limit = 9;
        EXPECT_EQ(value_of(run_script(with(10), smaller)),
                  "error: RangeError: loop iteration limit reached (9)");
    }
}

TEST(Run, RecursionLimit) {
    // f(n) nests n + 1 calls and returns n, so the result also confirms the depth reached.
    const char* kDepth = "function f(n) { return n ? f(n - 1) + 1 : 0; } ";
    EXPECT_EQ(value_of(run_script(std::string(kDepth) + "f(255)")), "255");  // 256 calls of f
    EXPECT_EQ(value_of(run_script(std::string(kDepth) + "f(256)")),
              "error: RangeError: callstack limit");
    // A script that catches the limit error goes on.
    EXPECT_EQ(value_of(run_script(std::string(kDepth) +
                                  "var r; try { f(1000); } catch (e) { r = e.name; } r")),
              "RangeError");
    // A lower setting behaves the same way: f(63) makes 64 nested calls and passes, f(64) makes 65
    // and fails.
    Case shallow;
    shallow.limits.recursion_limit = 64;
    EXPECT_EQ(value_of(run_script(std::string(kDepth) + "f(63)", shallow)), "63");
    EXPECT_EQ(value_of(run_script(std::string(kDepth) + "f(64)", shallow)),
              "error: RangeError: callstack limit");
}

TEST(Run, NoCodeFromStrings) {
    const char* kRefusal = "error: TypeError: scripts can't compile code from strings (eval, Function)";
    // The rows reach the compiler by different routes: eval called directly, indirectly and under
    // another name, Function with and without new, and Function found through a function's
    // constructor property. Each has to end in the same error.
    const char* scripts[] = {
        "eval('1 + 1')",
        "(0, eval)('1 + 1')",
        "var e = eval; e('1')",
        "new Function('return 1')",
        "Function('a', 'return a')",
        "(function () {}).constructor('x')",
        "(function () { return eval('2'); })()",
    };
    for (const char* s : scripts) {
        SCOPED_TRACE(s);
        EXPECT_EQ(value_of(run_script(s)), kRefusal);
    }
    // The refusal is an ordinary TypeError of the language, so a script can catch it and continue.
    EXPECT_EQ(value_of(run_script("var r; try { eval('1 + 1'); } catch (e) { r = e instanceof "
                                  "TypeError; } 'went on ' + r")),
              "went on true");
    // eval of a value that is not a string returns it unchanged, as the language says.
    EXPECT_EQ(value_of(run_script("eval(42)")), "42");
}

// Faults that the two limits alone let through: each ends the run with the interpreter's error,
// keeps what was recorded and leaves no memory behind.
// Under the address sanitizer freed blocks wait in its quarantine; hand them back first, so that
// what is measured is what the run kept.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

// Gives the resident memory of the process in whole MiB, rounded down. The first two numbers in
// statm are total and resident size in pages, so 25600 pages of 4096 bytes give 100. Trimming
// first hands freed heap memory back to the system, which would otherwise still count. The weak
// symbol is null in builds without the sanitizer, hence the test before the call.
long resident_mib() {
    if (__sanitizer_purge_allocator != nullptr) __sanitizer_purge_allocator();
    malloc_trim(0);
    std::ifstream f("/proc/self/statm");
    long size = 0;
    long resident = 0;
    f >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

TEST(Run, RunsEndInBoundedTimeAndMemory) {
    // A tenth of the whole budget stops the same natives (each charges as it goes); the string
    // join, whose result grows while it runs, keeps the whole budget, so that what a whole
    // run leaves behind is measured once.
    constexpr std::uint64_t kTenth = kInstructionBudget / 10;
    struct Row {
        const char* script;
        const char* error;
        std::uint64_t budget;
    };
    // Which error ends a row depends on what it exhausts first. Doubling a string meets the length
    // limit long before the budget. The function g turns the loop limit's error into ever deeper
    // calls, so the call limit ends it; h catches errors and branches again, which leaves the
    // budget to stop it.
    const Row rows[] = {
        {"function f(n) { return n ? f(n - 1) + f(n - 1) : 0; } f(60)",
         "RangeError: execution timeout", kTenth},
        {"var s = 'x'; for (;;) s += s;", "RangeError: result too long", kInstructionBudget},
        {"/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')",
         "RangeError: regexp step limit", kInstructionBudget},
        {"new Array(4294967295).join().length", "RangeError: execution timeout", kInstructionBudget},
        {"new Array(2147483647).indexOf(1)", "RangeError: execution timeout", kTenth},
        {"new Array(2147483647).sort()", "RangeError: execution timeout", kTenth},
        {"JSON.stringify(new Array(4294967295)).length", "RangeError: execution timeout", kTenth},
        {"function g() { try { for (;;) {} } catch (e) { g(); } } g()", "RangeError: callstack limit",
         kInstructionBudget},
        {"function h(n) { try { return n ? h(n - 1) + h(n - 1) : 0; } catch (e) { return h(n - 1) + h(n - 1); } } h(40)",
         "RangeError: execution timeout", kTenth},
    };
    // Taken once before the first row, so the 400 MiB checked below cover the growth over all rows
    // so far, and small leftovers add up.
    long start = resident_mib();
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        testing::pin_zone();
        auto o = run(std::string("console.println('before'); ") + r.script, testing::console_event(),
                     testing::doc(), {}, {}, Limits{}, r.budget);
        EXPECT_EQ(o.error, r.error);
        EXPECT_EQ(o.console, std::vector<std::string>{"before"});
        EXPECT_LT(resident_mib() - start, 400);
    }
}

TEST(Run, ReportsInstructionsUsed) {
    auto small = run_script("1");
    // 900,000 iterations stay under the loop limit of 1,000,000, so the loop completes here, and
    // below only the budget can stop it.
    auto loop = run_script("for (var i = 0; i < 900000; i++) {} i");
    EXPECT_GT(loop.instructions, small.instructions);
    EXPECT_GT(loop.instructions, 900'000u);
    // A smaller budget stops the same loop.
    testing::pin_zone();
    auto stopped = run(std::string("for (var i = 0; i < 900000; i++) {} i"), testing::console_event(),
                       testing::doc(), {}, {}, Limits{}, 1'000'000);
    EXPECT_EQ(stopped.error, "RangeError: execution timeout");
}

// The native function receives nothing but the interpreter context, so it hands the list to the
// test through this global, which is read after the run has returned.
std::string g_threads;

// Collects the names of all threads in the process while the script is running, one per line, and
// returns the calling thread's own name to the script. If the directory can't be opened, the list
// stays empty and the test's substring check fails.
duk_ret_t read_thread_names(duk_context* ctx) {
    std::string names;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string comm;
            std::getline(f, comm);
            names += comm + "\n";
        }
        closedir(d);
    }
    g_threads = names;
    // The thread-self entry resolves to whichever thread opens it, here the one executing the
    // script.
    std::ifstream self("/proc/thread-self/comm");
    std::string comm;
    std::getline(self, comm);
    duk_push_string(ctx, comm.c_str());
    // Tells Duktape that the value on top of the stack is the function's return value.
    return 1;
}

// Expects the target object on top of the stack. Pushing the function moves that object to index
// -2, and storing the property pops the function again, so the stack ends as it began.
void install_thread_names(duk_context* ctx) {
    duk_push_c_function(ctx, read_thread_names, 0);
    duk_put_prop_string(ctx, -2, "threadName");
}

TEST(Run, RunsOnItsOwnThread) {
    testing::pin_zone();
    std::vector<std::string> none;
    auto o = frame::run_shared_with("threadName()", testing::console_event(), testing::doc(),
                                    nullptr, none, Limits{}, kInstructionBudget,
                                    install_thread_names);
    EXPECT_EQ(value_of(o), "quorvant-js");
    EXPECT_THAT(g_threads, ::testing::HasSubstr("quorvant-js\n"));
    // Deep native recursion of the interpreter itself fits the run thread's stack.
    auto deep = run_script("var a = []; for (var i = 0; i < 900; i++) a = [a]; JSON.stringify(a).length");
    // The empty array is wrapped 900 times, giving 901 pairs of brackets, or 1802 characters.
    EXPECT_EQ(value_of(deep), "1802");
}

duk_ret_t fatal(duk_context* ctx) {
    // duk_fatal does not return; the return after it only satisfies the signature.
    duk_fatal(ctx, "test fatal error");
    return 0;
}

void install_fatal(duk_context* ctx) {
    duk_push_c_function(ctx, fatal, 0);
    duk_put_prop_string(ctx, -2, "fatal");
}

TEST(Run, FatalErrorIsAnInternalError) {
    testing::pin_zone();
    model::Event e = testing::console_event();
    e.value = "v";
    std::vector<std::string> none;
    // Inside try/catch and a protected call alike, the heap is left alone and freed.
    for (const char* script : {"console.println('x'); fatal()", "try { fatal(); } catch (e) { 1 }"}) {
        SCOPED_TRACE(script);
        auto o = frame::run_shared_with(script, e, testing::doc(), nullptr, none, Limits{},
                                        kInstructionBudget, install_fatal);
        // A fatal error can't be caught by the script's own try. Unlike after a thrown error, the
        // recorded console line is gone too; the outcome carries the event's original value and rc
        // true.
        EXPECT_EQ(o.error, "the script stopped with an internal error");
        EXPECT_EQ(o.value, "v");
        EXPECT_TRUE(o.rc);
        EXPECT_TRUE(o.console.empty());
    }
}

TEST(Run, Strings) {
    Case c;
    // These four bytes are one character outside the BMP in UTF-8. Scripts see it as the surrogate
    // pair D83D DE00, so its length is 2, and it comes back as the same four bytes.
    c.doc.info = {{"title", "\xF0\x9F\x98\x80"}};
    EXPECT_EQ(value_of(run_script("info.title.length", c)), "2");
    EXPECT_EQ(value_of(run_script("info.title", c)), "\xF0\x9F\x98\x80");
    EXPECT_EQ(value_of(run_script("info.title.charCodeAt(0).toString(16)", c)), "d83d");
    // Half of a surrogate pair has no UTF-8 form, so it is returned as visible escape text with
    // lower-case hex digits. A complete pair written with escapes is joined into one character.
    EXPECT_EQ(value_of(run_script("'\\uD800'")), "\\ud800");
    EXPECT_EQ(value_of(run_script("'a\\uDE00b'")), "a\\ude00b");
    EXPECT_EQ(value_of(run_script("'\\uD83D\\uDE00'")), "\xF0\x9F\x98\x80");
    // A non-BMP character in the script's own text is two code units, as in the language.
    EXPECT_EQ(value_of(run_script("'\xF0\x9F\x98\x80'.length")), "2");
    EXPECT_EQ(value_of(run_script("'\xC3\xA9t\xC3\xA9'")), "\xC3\xA9t\xC3\xA9");
}

TEST(Run, FieldListIsNeverWritten) {
    auto fields = std::make_shared<const std::vector<model::FieldState>>(
        std::vector<model::FieldState>{field("a", 0, {"1"})});
    testing::pin_zone();
    auto o = run_shared("getField('a') === null", testing::console_event(), testing::doc(),
                        fields, {}, Limits{});
    EXPECT_EQ(value_of(o), "false");
    EXPECT_TRUE(o.fields.empty());
    // The caller holds the only reference again, so the run has let go of the shared list by the
    // time it returns.
    EXPECT_EQ(fields.use_count(), 1);
    EXPECT_EQ((*fields)[0].value, std::vector<std::string>{"1"});
}

TEST(Run, RunsSideBySide) {
    // Sized up front so that each thread writes only its own element and the vector never
    // reallocates; no lock is needed.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The index is captured by value because the loop changes it while earlier threads are
        // running.
        threads.emplace_back([t, &results] {
            Case c;
            c.fields = {field("f" + std::to_string(t))};
            auto o = run_script(
                "var n = 0; for (var i = 0; i < 20000; i++) n += i; console.println(getNthFieldName(0)); n",
                c);
            results[static_cast<std::size_t>(t)] = value_of(o) + " " + (o.console.empty() ? "" : o.console[0]);
        });
    }
    // All threads must be joined before the results are read, and before the thread objects are
    // destroyed.
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) {
        // The sum of 0 to 19999 is 19999 * 20000 / 2 = 199990000. The field name differs per
        // thread, so fields mixed up between runs would show.
        EXPECT_EQ(results[static_cast<std::size_t>(t)], "199990000 f" + std::to_string(t));
    }
}

}  // namespace

}  // namespace run_test

}  // namespace quorvant_js
