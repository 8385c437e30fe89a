#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.hpp"

namespace quorvant_js {

namespace time_limits_test {

namespace {

using testing::field;
using testing::run_script;

constexpr std::uint64_t kDay = 86'400'000;
constexpr std::uint64_t kShortDeadlineMs = 20;

// A script that does the work of a native over and over, catching each error and going on.
struct Hostile {
    const char* name;
    const char* script;
};

const Hostile kHostile[] = {
    {"backtracking pattern",
     "for (;;) { try { /(a+)+b/.exec('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'); } catch (e) {} }"},
    {"string search",
     "var s = 'x'.repeat(1 << 22), n = 'x'.repeat(1 << 12) + 'y';"
     "for (;;) { try { s.indexOf(n); } catch (e) {} }"},
    {"split by a long separator",
     "var s = 'x'.repeat(1 << 22), n = 'x'.repeat(1 << 12) + 'y';"
     "for (;;) { try { s.split(n); } catch (e) {} }"},
    {"case mapping", "var s = 'x'.repeat(1 << 20); for (;;) { try { s.toUpperCase(); } catch (e) {} }"},
    {"repeat", "for (;;) { try { 'x'.repeat(1 << 25); } catch (e) {} }"},
    {"typed-array copy",
     "var a = new Uint8Array(1 << 22), b = new Uint8Array(1 << 22);"
     "for (;;) { try { a.set(b); } catch (e) {} }"},
    {"typed-array conversion",
     "var a = new Float64Array(1 << 20), b = new Uint8Array(1 << 20);"
     "for (;;) { try { a.set(b); } catch (e) {} }"},
    {"JSON", "var t = '[' + '0,'.repeat(1 << 20) + '0]'; for (;;) { try { JSON.parse(t); } catch (e) {} }"},
    {"comparison", "var a = 'x'.repeat(1 << 24) + 'a', b = 'x'.repeat(1 << 24) + 'b'; for (;;) { a < b; }"},
    {"trim", "var w = ' '.repeat(1 << 24); for (;;) { w.trim(); }"},
    {"character offsets",
     "var u = '\\u00e9'.repeat(1 << 22); for (;;) { u.charCodeAt(1 << 21); u.charCodeAt(1); }"},
    {"endless loop", "while (true) {}"},
    {"recursion past the limit", "function f() { try { f(); } catch (e) { f(); } } f()"},
    {"eval", "for (;;) { try { eval('1'); } catch (e) {} }"},
    {"Function", "for (;;) { try { new Function('return 1'); } catch (e) {} }"},
    {"string built by doubling", "var s = 'x'; for (;;) { try { s += s; } catch (e) {} }"},
};

model::Outcome run_with(const std::string& script, Limits limits, std::uint64_t budget) {
    testing::pin_zone();
    return run(script, testing::console_event(), testing::doc(), {}, {}, limits, budget);
}

// Every hostile script ends at its budget (or at the loop-iteration limit), whatever machine it
// runs on: a small budget stands in for the whole one, with no deadline in reach.
TEST(TimeLimits, TheBudgetStopsEveryHostileScript) {
    Limits limits;
    limits.time_ms = kDay;
    for (const auto& h : kHostile) {
        SCOPED_TRACE(h.name);
        const auto o = run_with(h.script, limits, 200'000);
        EXPECT_TRUE(o.stopped);
        ASSERT_TRUE(o.error.has_value());
        EXPECT_TRUE(*o.error == "RangeError: execution timeout" ||
                    o.error->starts_with("RangeError: loop iteration limit reached"))
            << *o.error;
    }
}

// The same scripts as document-level scripts, stopped by the budget and by the deadline: the
// field script after them is stopped too (compiling it charges as well), and the errors the
// interpreter builds while the run is spent end the run instead of nesting without end.
TEST(TimeLimits, HostileDocumentScriptsStopTheRunAfterThem) {
    const Hostile catching{"recursion that catches and fans out",
                           "function h(n) { try { return n ? h(n - 1) + h(n - 1) : 0; } catch (e) "
                           "{ return h(n - 1) + h(n - 1); } } h(40)"};
    std::vector<Hostile> all(std::begin(kHostile), std::end(kHostile));
    all.push_back(catching);
    Limits budget_only;
    budget_only.time_ms = kDay;
    // The deadline is burnt in full by every script (tenfold under the sanitizers): a short one
    // stops the same natives as the field events' own.
    Limits deadline;
    deadline.time_ms = kShortDeadlineMs;
    for (const auto& h : all) {
        SCOPED_TRACE(h.name);
        testing::pin_zone();
        const std::vector<std::string> doc_scripts{h.script};
        const std::string field_script = "event.rc = true; var later = [1, 2];";
        for (const auto& [limits, budget] : {std::pair{budget_only, std::uint64_t{200'000}},
                                             std::pair{deadline, UINT64_MAX}}) {
            const auto o = run(field_script, testing::console_event(), testing::doc(), {},
                               doc_scripts, limits, budget);
            EXPECT_TRUE(o.stopped);
            // A run past its loop limit alone still runs the field script.
            if (o.error) {
                EXPECT_TRUE(o.error->starts_with("RangeError: execution timeout")) << *o.error;
            }
            EXPECT_EQ(o.notes.size(), 1u);
        }
    }
}

// Scripts that would run for hours within their budget and loop limit end at their deadline.
TEST(TimeLimits, TheDeadlineStopsWhatTheBudgetAllows) {
    Limits limits;
    limits.time_ms = kShortDeadlineMs;
    for (const auto& h : kHostile) {
        const std::string name = h.name;
        if (name != "backtracking pattern" && name != "comparison" && name != "trim" &&
            name != "string search")
            continue;
        SCOPED_TRACE(h.name);
        const auto o = run_with(h.script, limits, UINT64_MAX);
        EXPECT_TRUE(o.stopped);
        EXPECT_EQ(o.error, "RangeError: execution timeout");
    }
}

// The user's stop ends a run that neither its budget nor its deadline would end for a day, as
// one past its time.
TEST(TimeLimits, TheStopFlagEndsARun) {
    std::atomic<bool> stop{true};
    Limits limits;
    limits.time_ms = kDay;
    limits.stop = &stop;
    const auto o = run_with(kHostile[0].script, limits, UINT64_MAX);
    EXPECT_TRUE(o.stopped);
    // The flag is seen before the first instruction or within it, on line 1.
    ASSERT_TRUE(o.error.has_value());
    EXPECT_TRUE(*o.error == "RangeError: execution timeout" ||
                *o.error == "RangeError: execution timeout (line 1)")
        << *o.error;
    // Unset, it changes nothing.
    stop = false;
    const auto ordinary = run_with("1 + 1", limits, UINT64_MAX);
    EXPECT_FALSE(ordinary.stopped);
    EXPECT_EQ(testing::value_of(ordinary), "2");
}

TEST(TimeLimits, OrdinaryRunsAreNotStopped) {
    for (const char* script : {"1", "for (var i = 0; i < 900000; i++) {} i",
                               "var s = 'ab'.repeat(1000); s.toUpperCase().indexOf('BA')",
                               "throw new Error('x')", "function f() { f(); } f()"}) {
        SCOPED_TRACE(script);
        EXPECT_FALSE(run_script(script).stopped);
    }
}

TEST(TimeLimits, OneStringHoldsAtMost64MiB) {
    EXPECT_EQ(testing::value_of(run_script("'x'.repeat(64 * 1024 * 1024).length")), "67108864");
    EXPECT_EQ(testing::value_of(run_script("'x'.repeat(64 * 1024 * 1024 + 1).length")),
              "error: RangeError: string too long");
    EXPECT_EQ(testing::value_of(run_script("var s = 'x'.repeat(32 * 1024 * 1024); (s + s + 'y').length")),
              "error: RangeError: result too long");
}

// A value longer than a field can show is refused, and nothing of it is kept: neither a field
// written by the script nor the event's value.
TEST(TimeLimits, ValuesLongerThanAFieldShowsAreRefused) {
    testing::Case c;
    c.fields = {field("a", 0, {"old"})};
    auto fits = run_script("getField('a').value = 'x'.repeat(1024 * 1024); 1", c);
    EXPECT_EQ(fits.error, std::nullopt);
    ASSERT_EQ(fits.fields.size(), 1u);
    EXPECT_EQ(fits.fields[0].value.at(0).size(), 1024u * 1024u);

    auto too_long = run_script("getField('a').value = 'x'.repeat(1024 * 1024 + 1); 1", c);
    EXPECT_EQ(too_long.error,
              "TypeError: the value is too long for a form field (1024 KiB; the limit is 1024 KiB)");
    EXPECT_TRUE(too_long.fields.empty());

    c.event = model::Event::field("Keystroke", "a", "typed");
    auto event = run_script("event.value = 'y'.repeat(3 * 1024 * 1024)", c);
    EXPECT_EQ(event.error,
              "TypeError: the value is too long for a form field (3072 KiB; the limit is 1024 KiB)");
    EXPECT_TRUE(event.value == "typed");  // not printed: a failure would print megabytes
}

}  // namespace

}  // namespace time_limits_test

}  // namespace quorvant_js
