// FormCalc programs run without a form: their values, their errors, and the budgets that stop
// hostile ones.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "formcalc_fixture.hpp"

namespace quorvant_js::formcalc {

namespace formcalc_interp_test {

namespace {

using testing::Limits;
using testing::result;
using testing::run;

// A row's value is the text that result shows for the script's last value. Texts keep their quotes
// there, so "big" in quotes is a text while a bare 7 is a number.
TEST(FormCalcInterp, Programs) {
    struct Row {
        const char* script;
        const char* value;
    };
    // Some rows differ by one rule only. "10" > "9" is 1 because both read as numbers, whereas 12
    // < "12abc" compares as text, though "12abc" + 1 takes the leading 12. In the loop giving 310,
    // setting i to 10 in the body does not shorten the loop: n reaches 3 and i stays 10, so 3 *
    // 100 + 10. The downto row runs with i = 3 and 1 and ends at 2 * 10 + 1 = 21.
    const Row rows[] = {
        // Arithmetic and nulls.
        {"1 + 2 * 3", "7"},
        {"7 / 2 - 1", "2.5"},
        {"null + null", "null"},
        {"null * null", "null"},
        {"null + 1", "1"},
        {"1 - null", "1"},
        {"-null", "null"},
        {"-\"3\"", "-3"},
        {"\"12abc\" + 1", "13"},
        {"\"abc\" * 2", "0"},
        {"1 / nan", "nan"},
        {"1e308 * 10", "inf"},
        // Comparisons.
        {"null == null", "1"},
        {"null >= null", "1"},
        {"null == 0", "0"},
        {"null < 0", "0"},
        {"null <> 0", "1"},
        {"\"10\" > \"9\"", "1"},
        {"\"abc\" < \"abd\"", "1"},
        {"\"abc\" < \"abcd\"", "1"},
        {"\"abcd\" > \"abc\"", "1"},
        {"10 == \"10.0\"", "1"},
        {"\" 5 \" == 5", "1"},
        {"10 < \"x\"", "1"},
        {"12 < \"12abc\"", "1"},
        {"\"\xC3\xA9\" > \"z\"", "1"},
        {"nan == nan", "0"},
        {"nan <> nan", "1"},
        {"nan < 1", "0"},
        {"1 lt 2 eq 1", "1"},
        // Logic: 1 or 0, the right side only when needed.
        {"1 | (1 / 0)", "1"},
        {"0 & (1 / 0)", "0"},
        {"0 | 0", "0"},
        {"2 & 3", "1"},
        {"\"abc\" | 0", "0"},
        {"\" 2.5 \" & \"-3\"", "1"},
        {"not \"0\"", "1"},
        {"not 5", "0"},
        {"!null", "1"},
        // Variables and statements.
        {"var x = 1 x = x + 1 x", "2"},
        {"var x var y = x y", "null"},
        {"var x = 5 if x > 3 then \"big\" else \"small\" endif", "\"big\""},
        {"if 0 then 1 endif", "null"},
        {"7 if 0 then 1 endif", "7"},
        {"if 0 then 1 elseif 1 then 2 else 3 endif", "2"},
        {"do 4 end", "4"},
        {"var s = 0 for i = 1 upto 3 do s = s + i endfor s", "6"},
        {"for i = 1 upto 3 do endfor i", "3"},
        {"for i = 3 upto 1 do endfor i", "3"},
        {"var n = 0 for i = 1 upto 2 step -1 do n = n + 1 endfor n", "2"},
        {"var n = 0 for i = 3 downto 1 step 2 do n = n + 1 endfor n * 10 + i", "21"},
        {"var n = 0 for i = 1 upto 3 do i = 10 n = n + 1 endfor n * 100 + i", "310"},
        {"var n = 0 for i = 0 upto 1 step 0.25 do n = n + 1 endfor n", "5"},
        {"var n = 0 while n < 5 do n = n + 1 if n == 3 then break endif endwhile n", "3"},
        {"var s = 0 for i = 1 upto 5 do if i == 3 then continue endif s = s + i endfor s", "12"},
        {"var s = 0 foreach v in (1, 2, null, 3) do s = s + v endfor s", "6"},
        {"foreach v in () do endfor v", "null"},
        {"while 1 do var z = 4 break endwhile z", "4"},
        // User functions.
        {"func add(a, b) do a + b endfunc add(2, 3)", "5"},
        {"func f(a, b) do b endfunc f(1)", "null"},
        {"func f(a) do a endfunc f(1, 2, 3)", "1"},
        {"func f() do return 7 8 endfunc f()", "7"},
        {"func f() do return\nendfunc f()", "null"},
        {"func f() do 1 2 endfunc f()", "2"},
        {"func f() do 1 while 1 do break endwhile endfunc f()", "1"},
        {"FUNC Sq(x) DO x * x ENDFUNC sq(4) + SQ(1)", "17"},
        {"func f(n) do if n <= 1 then 1 else n * f(n - 1) endif endfunc f(5)", "120"},
        {"var x = 1 func f() do x endfunc f()", "1"},
        {"func f() do 1 endfunc func f() do 2 endfunc f()", "2"},
        {"func f(x) do x = x + 1 x endfunc var x = 5 f(x) + x", "11"},
        // Text.
        {"\"a\" + 1", "1"},
        {"var t = \"x\" t", "\"x\""},
    };
    for (const auto& r : rows) {
        // All rows share one expectation, so the trace is what tells which script failed.
        SCOPED_TRACE(r.script);
        // A failing script comes back as a text that starts with "error: ", so an unexpected error
        // shows up as a plain mismatch with its message.
        EXPECT_EQ(result(r.script), r.value);
    }
}

TEST(FormCalcInterp, Errors) {
    struct Row {
        const char* script;
        const char* error;
    };
    // Several rows fix the order of evaluation. A function exists once its declaration has run, so
    // f(1) before func f is unknown. In 0 | (0 & x) | y the error names y, which proves x was
    // skipped; in 0 | x | y it names x, since operands are read from the left and the first error
    // ends the run. An assignment needs an earlier var, and a variable declared in a function is
    // gone after the call.
    const Row rows[] = {
        {"1 / 0", "division by zero"},
        {"1 / -0", "division by zero"},
        {"1 / \"abc\"", "division by zero"},
        {"1 / null", "division by zero"},
        {"x", "unknown name x"},
        {"x = 1", "unknown name x"},
        {"$nothing", "unknown name $nothing"},
        {"summe(1, 2)", "unknown function summe"},
        {"f(1) func f(a) do a endfunc", "unknown function f"},
        {"func f() do var y = 2 y endfunc f() y", "unknown name y"},
        {"null.m()", "no object to call m on"},
        {"(5).Len()", "5 has no method Len"},
        {"\"s\".len()", "s has no method len"},
        {"var l = 1 l.x", "1 has no property x"},
        {"null.x", "no object to take x from"},
        {"(1)(2)", "not a function"},
        {"1 = 2", "cannot assign to that"},
        {"-a = 2", "cannot assign to that"},
        {"for i = 1 upto 3 step 0 do endfor", "bad for loop bounds"},
        {"for i = 1 upto 1e308 * 10 do endfor", "bad for loop bounds"},
        {"for i = -infinity upto 3 do endfor", "bad for loop bounds"},
        {"for i = 1 upto nan do endfor", "bad for loop bounds"},
        {"for i = 1 upto 3 step nan do endfor", "bad for loop bounds"},
        {"throw \"oops\"", "oops"},
        {"throw 1 + 1", "2"},
        {"throw null", ""},
        {"0 | (0 & x) | y", "unknown name y"},
        {"0 | x | y", "unknown name x"},
        {"1 & x", "unknown name x"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(result(r.script), std::string("error: ") + r.error);
    }
    // A thrown text is clipped as the host clips messages.
    const std::string long_text(5'000, 'x');
    // 5,000 characters are cut to the first 4,096, and the three bytes that follow are the UTF-8
    // form of the ellipsis, which is added on top of the limit.
    EXPECT_EQ(result("throw \"" + long_text + "\""),
              "error: " + long_text.substr(0, 4'096) + "\xE2\x80\xA6");
}

TEST(FormCalcInterp, FlowAtTheTopAndInFunctions) {
    // `exit` in a function: the call returns, its statement completes, then the script stops.
    auto o = run("var a = 1 func f() do 5 exit 6 endfunc a = f() + 10 a = 99");
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.flow, Flow::Kind::Exit);
    // The call yields 5, the last value before exit, and the statement finishes as 5 + 10. A
    // result of 16 would mean that 6 still ran, and 99 that the next statement did.
    EXPECT_EQ(testing::show(o.last), "15");
    // The script stops even when the call sits deep in a loop and a branch.
    o = run("func f() do exit endfunc var n = 0 while 1 do n = n + 1 if n == 3 then f() endif "
            "endwhile");
    // The loop condition is constantly true, so if the exit in the third pass did not get through
    // the branch and the loop, the run would end in a budget error here.
    ASSERT_FALSE(o.error) << *o.error;
    EXPECT_EQ(o.flow, Flow::Kind::Exit);

    // A top-level return, break or continue ends the list; a returned value is not the last.
    struct Row {
        const char* script;
        Flow::Kind flow;
        const char* last;
    };
    // The last value comes from the last statement that completed. In the final row the if is cut
    // short by its return, so the 7 inside it does not count and the 6 before it stays.
    const Row rows[] = {
        {"1 return 5 7", Flow::Kind::Return, "1"},
        {"2 break 3", Flow::Kind::Break, "2"},
        {"continue 3", Flow::Kind::Continue, "null"},
        {"4 exit 5", Flow::Kind::Exit, "4"},
        {"6 if 1 then 7 return 8 endif 9", Flow::Kind::Return, "6"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        auto out = run(r.script);
        ASSERT_FALSE(out.error) << *out.error;
        EXPECT_EQ(out.flow, r.flow);
        EXPECT_EQ(testing::show(out.last), r.last);
    }
}

// Builds n unary minuses before a 1, each adding one nested evaluation. An even n leaves the value
// 1; an odd one would give -1.
std::string negations(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "- ";
    return s + "1";
}

// Builds a function that calls itself until its argument reaches 0, so n means n + 1 calls and the
// value is 0. Each further call nests through the if, its body and the call's own evaluation, so
// the depth grows faster than n.
std::string recursion(int n) {
    return "func f(n) do if n > 0 then f(n - 1) else 0 endif endfunc f(" + std::to_string(n) +
           ")";
}

TEST(FormCalcInterp, Nesting) {
    // The limit 3 gives 8 levels: the script's list, then seven nested evaluations.
    const Limits eight{100'000, 3};
    // Six signs and the 1 make seven nested evaluations, which together with the list fill the
    // eight levels. A seventh sign needs a ninth.
    EXPECT_EQ(result(negations(6), eight), "1");
    EXPECT_EQ(result(negations(7), eight), "error: the script is nested too deeply");
    EXPECT_EQ(result(recursion(1), eight), "0");
    EXPECT_EQ(result(recursion(2), eight), "error: the script is nested too deeply");
    // 256 gives 128, and so does anything larger.
    for (std::uint64_t limit : {256u, 100'000u}) {
        SCOPED_TRACE(limit);
        const Limits deep{100'000, limit};
        // The results on both sides of the limit fit three levels for each further call: 41 of
        // them take 123, leaving room for the outer levels within 128, and one more goes past it.
        EXPECT_EQ(result(recursion(41), deep), "0");
        EXPECT_EQ(result(recursion(42), deep), "error: the script is nested too deeply");
    }
    // With the default limits, a million calls must end in an error that the script can report,
    // before the native stack runs out.
    EXPECT_EQ(result(recursion(1'000'000), {}), "error: the script is nested too deeply");
    // A chain of a thousand operators is evaluated without nesting.
    std::string sum = "0";
    // 1,000 operators is also the longest chain that the parser accepts in one expression. Running
    // it under the eight-level limit shows that the left operand is not evaluated by recursion,
    // which would need a level for each operator.
    for (int i = 0; i < 1'000; ++i) sum += " + 1";
    EXPECT_EQ(result(sum, eight), "1000");
}

TEST(FormCalcInterp, LoopBudget) {
    const Limits hundred_thousand{100'000, 64};
    // A pass costs one unit and the final test of the condition costs none, so exactly 100,000
    // passes fit. The next script asks for one more and fails.
    EXPECT_EQ(result("var n = 0 while n < 100000 do n = n + 1 endwhile n", hundred_thousand),
              "100000");
    EXPECT_EQ(result("var n = 0 while n < 100001 do n = n + 1 endwhile n", hundred_thousand),
              "error: the script looped too many times");
    // One budget for every loop of the run, function calls included.
    EXPECT_EQ(result("for i = 1 upto 60000 do endfor func f() do for j = 1 upto 60000 do endfor "
                     "endfunc f()",
                     hundred_thousand),
              "error: the script looped too many times");
    EXPECT_EQ(result("while 1 do endwhile", {0, 64}), "error: the script looped too many times");
    // An empty foreach takes no pass; the first pass of a loop needs one.
    auto o = run("foreach v in () do endfor for i = 2 upto 1 do endfor while 0 do endwhile", {0, 64});
    // With a budget of 0, a single pass would already be an error, so success shows that none of
    // the three loops charged for just testing its bounds or condition.
    EXPECT_FALSE(o.error);
    EXPECT_EQ(o.loops_left, 0u);
    // Past the loop budget the step budget stops an endless loop.
    EXPECT_EQ(result("while 1 do endwhile", {UINT64_MAX, 64}), "error: the script ran too long");
}

TEST(FormCalcInterp, StepAndTimeBudgets) {
    // The third value is the time allowed. The loop budget is put out of reach so that only steps
    // or time can stop the script.
    Limits ms{UINT64_MAX, 64, std::chrono::milliseconds(1)};
    auto o = run("var i = 0 while 1 do i = i + 1 endwhile", ms);
    EXPECT_EQ(o.error, std::string("the script ran too long"));
    // The deadline, not the step limit, ended it.
    EXPECT_LT(o.steps, kMaxSteps);
    // A deadline already past ends a run at its first check.
    o = run("var i = 0 while i < 1000 do i = i + 1 endwhile", {UINT64_MAX, 64, std::chrono::nanoseconds(-1)});
    EXPECT_EQ(o.error, std::string("the script ran too long"));
    // The clock is read at intervals, not at each step. The bound pins the first reading to fewer
    // than 512 steps, while the loop's 1,000 passes would need more.
    EXPECT_LT(o.steps, 512u);

    // Texts cost their size: a 1 MiB literal is 4,096 steps each time it is read.
    const std::string mib = "\"" + std::string(1 << 20, 'x') + "\"";
    o = run("var s = " + mib + "\ns");
    ASSERT_FALSE(o.error) << *o.error;
    // 4,096 steps for 1 MiB is one step for 256 bytes. The two statements must be charged for the
    // text at least four times, 16,384 steps in all.
    EXPECT_GE(o.steps, 4u * 4'096);
    o = run("var s = " + mib + "\nwhile 1 do s endwhile", {UINT64_MAX, 64});
    EXPECT_EQ(o.error, std::string("the script ran too long"));

    // Lists above 100,000 items.
    std::string items = "foreach v in (";
    // The first item has no comma before it, and the count runs to 100,001, one past the limit.
    for (int i = 0; i < 100'001; ++i) items += i ? ",1" : "1";
    EXPECT_EQ(result(items + ") do endfor", {UINT64_MAX, 64}), "error: a list is too long");
}

TEST(FormCalcInterp, LimitTexts) {
    // A limit text must be recognised as a whole. Anyone who adds a new budget message should add
    // it here and to is_limit.
    for (auto t : {kListTooLong, kStringTooLong, kRanTooLong, kNestedTooDeeply, kFunctionsTooDeep,
                   kLoopedTooOften}) {
        EXPECT_TRUE(is_limit(t)) << t;
    }
    // The third text differs from a real limit message only by its final period, so a match by
    // prefix would fail here.
    for (auto t : {"division by zero", "unknown name x", "the script ran too long.", ""}) {
        EXPECT_FALSE(is_limit(t)) << t;
    }
}

TEST(FormCalcInterp, ArgumentsAndOperatorsForBuiltIns) {
    auto tree = parser::parse("f(1 + 1, \"7x\", null, g)\nf(1, null, \"a\")");
    ASSERT_TRUE(tree) << tree.error();
    // The span points into the parsed tree, so tree has to outlive every use of it. The index
    // picks the statement, which must be a plain call, or std::get throws.
    auto args = [&](std::size_t stmt) -> std::span<const ast::Expr> {
        return std::get<ast::Expr::Call>(std::get<ast::Stmt::Eval>((*tree)[stmt].v).expr.v).args;
    };
    xfa::host::XHost host(xfa::model::XfaNode{}, "", {});
    // No time limit is set, so a slow machine cannot change the results.
    Interp in(host, {}, 100, 64, std::chrono::nanoseconds::max());
    EXPECT_EQ(testing::show(*in.arg(args(0), 0)), "2");
    EXPECT_EQ(*in.arg_num(args(0), 1), 7);
    EXPECT_EQ(*in.arg_str(args(0), 2), "");
    // Reading past the last argument is not an error: index 9 of four arguments gives null, and 0
    // as a number.
    EXPECT_EQ(testing::show(*in.arg(args(0), 9)), "null");
    EXPECT_EQ(*in.arg_num(args(0), 9), 0);
    EXPECT_EQ(in.arg(args(0), 3).error(), "unknown name g");
    // Collecting from index 0 evaluates each argument in turn, so the unknown g fails the whole
    // list.
    EXPECT_EQ(in.arg_values_keeping(args(0), 0, false).error(), "unknown name g");
    auto kept = in.arg_values_keeping(args(1), 0, true);
    ASSERT_TRUE(kept);
    EXPECT_EQ(testing::show(Val::list(*kept)), "[1, \"a\"]");
    // Starting at index 1 leaves out the 1, and the null is dropped, as it was above with the
    // other flag.
    auto from_one = in.arg_values_keeping(args(1), 1, false);
    ASSERT_TRUE(from_one);
    EXPECT_EQ(testing::show(Val::list(*from_one)), "[\"a\"]");

    // Lists and host objects through the operators.
    const Val empty = Val::list({});
    // An empty list acts as null in arithmetic: two of them add up to null, and one plus 2 is 2.
    EXPECT_EQ(testing::show(*in.binary(ast::BinOp::Add, empty, empty)), "null");
    EXPECT_EQ(testing::show(*in.binary(ast::BinOp::Add, empty, 2.0)), "2");
    EXPECT_EQ(testing::show(*in.binary(ast::BinOp::Lt, Val::list({3.0}), 4.0)), "1");
    EXPECT_EQ(testing::show(*in.binary(ast::BinOp::Eq, Val(value::Host{}), 0.0)), "1");
    // Called directly, binary gives 0 even for 1 | 1, whereas the script 1 | (1 / 0) gives 1. The
    // logic operators are therefore not worked out through this call.
    EXPECT_EQ(testing::show(*in.binary(ast::BinOp::Or, 1.0, 1.0)), "0");
    EXPECT_EQ(in.binary(ast::BinOp::Div, 1.0, empty).error(), "division by zero");

    // The conversions of values that are not numbers or texts.
    EXPECT_EQ(in.to_str(Val(value::Host{})), "host");
    EXPECT_EQ(in.to_str(Val(value::InstanceManager{value::Text("row"), 1})), "instanceManager");
    EXPECT_EQ(in.to_str(Val(value::Undefined{})), "");
    EXPECT_TRUE(in.truthy(Val(value::Undefined{})));
    // A text is true by its number, not by its length: "abc" reads as 0 and is false, while " 2.5
    // " is true.
    EXPECT_FALSE(in.truthy(Val::str("abc")));
    EXPECT_TRUE(in.truthy(Val::str(" 2.5 ")));
    EXPECT_FALSE(in.truthy(Val::str("0")));
    EXPECT_TRUE(in.is_null(empty));
    EXPECT_FALSE(in.is_null(Val(value::Xfa{})));
    // A list converts through its first item, and so on inwards: the outer list gives the inner
    // one, which gives 5.
    EXPECT_EQ(in.to_num(Val::list({Val::list({5.0}), 1.0})), 5);
    // Nodes outside the table read as null.
    EXPECT_TRUE(in.is_null(Val(value::Node{99})));
    // Dereferencing reaches into lists and keeps their length, so the missing node leaves a null
    // in its place.
    EXPECT_EQ(testing::show(in.deref(Val::list({value::Node{99}, 1.0}))), "[null, 1]");
}

std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    // The file gives sizes in pages, the total first and the resident part second, so the first
    // number has to be read to reach the other. If reading fails, the result is 0.
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

TEST(FormCalcInterp, SharedTextsKeepAFanOutSmall) {
    // A 1 MiB text listed 1,200 times: each item shares the one text.
    std::string script = "var s = \"" + std::string(1 << 20, 'y') + "\"\nforeach v in (s";
    // The script already holds one s, so starting at 1 gives 1,200 items. Separate copies would
    // take about 1,200 MiB.
    for (int i = 1; i < 1'200; ++i) script += ", s";
    script += ") do endfor";
    auto tree = parser::parse(script);
    ASSERT_TRUE(tree) << tree.error();

    // Measured after parsing, so the script text and its tree do not count as growth.
    const std::uint64_t start = resident_bytes();
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> peak{start};
    std::thread watch([&] {
        while (!done) {
            // Only this thread writes peak until it is joined, so the separate load and store
            // cannot lose an update.
            peak = std::max<std::uint64_t>(peak, resident_bytes());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    xfa::host::XHost host(xfa::model::XfaNode{}, "", {});
    Interp in(host, {}, 100'000, 64, std::chrono::nanoseconds::max());
    auto r = in.block(*tree);
    // This has to come before the join, or the watcher would never leave its loop.
    done = true;
    watch.join();
    // One more sample after the join covers a run too short for the watcher, while the interpreter
    // and its result are still alive.
    peak = std::max<std::uint64_t>(peak, resident_bytes());
    // Checked only after the join, because leaving the test with a running thread object would
    // terminate the program.
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(in.loops_left(), 100'000u - 1'200u);
    // peak starts at start and never goes down, so the unsigned difference cannot wrap.
    EXPECT_LT(peak - start, std::uint64_t{64} << 20);
}

}  // namespace

}  // namespace formcalc_interp_test

}  // namespace quorvant_js::formcalc
