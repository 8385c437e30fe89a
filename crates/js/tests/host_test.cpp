/*
 * Tests how the host records a script's effects within limits, copies the shared field list on a
 * write, and converts script values. The recording tests build a Host directly and read its lists
 * and counters, without running a script. The conversions need an engine context, so small native
 * functions expose them as globals and probe runs a script that calls them. Plain helpers for
 * clipping, month lengths and number texts are checked through tables.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "quorvant_js/formcalc/dates.hpp"
#include "quorvant_js/host.hpp"
#include "quorvant_js/xfa/model.hpp"

#include "host_fixture.hpp"
#include "run_frame.hpp"
#include "script.hpp"

namespace quorvant_js {

namespace host_test {

namespace {

using host::Host;
using testing::field;

// There is no field list behind this host; the tests that use it just record messages, console
// lines and requests.
Host empty_host() { return Host(testing::doc(), nullptr); }

// The three lists have separate count limits, and one entry too many in each makes left_out 3.
TEST(Host, CountLimits) {
    Host h = empty_host();
    for (int i = 0; i < 10'001; ++i) h.request(model::Print{});
    EXPECT_EQ(h.requests.size(), 10'000u);
    EXPECT_EQ(h.left_out, 1u);
    for (int i = 0; i < 101; ++i) h.message("m");
    EXPECT_EQ(h.messages.size(), 100u);
    for (int i = 0; i < 1'001; ++i) h.console_line("c");
    EXPECT_EQ(h.console.size(), 1'000u);
    EXPECT_EQ(h.left_out, 3u);
    // 100 messages and 1'000 console lines of one byte each make 1'100. Print costs nothing, and
    // dropped entries are not charged.
    EXPECT_EQ(h.total, 1'100u);
    // Clearing empties the console list but gives no bytes back. Otherwise a script could print
    // and clear in a loop and never use up its budget.
    h.clear_console();
    EXPECT_TRUE(h.console.empty());
    EXPECT_EQ(h.total, 1'100u);
    EXPECT_EQ(h.left_out, 3u);
    h.console_line("again");
    EXPECT_EQ(h.console, std::vector<std::string>{"again"});
}

TEST(Host, ByteBudget) {
    Host h = empty_host();
    // This leaves 10 bytes. The text of 11 is dropped whole and uncharged, so the text of 10 after
    // it still fits.
    h.message(std::string(host::kByteBudget - 10, 'a'));
    h.message(std::string(11, 'b'));  // one byte too many
    EXPECT_EQ(h.messages.size(), 1u);
    h.message(std::string(10, 'c'));  // exactly to the budget
    EXPECT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.total, host::kByteBudget);
    // With the budget used up, even one byte is too much: these three join the earlier message and
    // bring left_out to 4.
    h.console_line("d");
    h.request(model::LaunchUrl{"e"});
    h.request(model::ResetForm{{"f"}});
    EXPECT_EQ(h.left_out, 4u);
    // Requests without texts cost nothing and are limited by their count alone.
    h.request(model::Print{});
    h.request(model::Beep{});
    h.request(model::SaveAs{});
    h.request(model::GoToPage{3});
    h.request(model::ShowPanel{2});
    h.request(model::ResetForm{});
    // An empty message costs 0 and is still recorded, even with a full budget.
    h.message("");
    EXPECT_EQ(h.requests.size(), 6u);
    EXPECT_EQ(h.messages.size(), 3u);
    EXPECT_EQ(h.left_out, 4u);
}

// A request is charged for its texts as kept, after clipping: 5000 letters become 4096 plus a
// three-byte ellipsis, so 4099. Each name in a reset costs 24 more, so "abc" and "defgh" make 3 +
// 5 + 2 * 24 = 56.
TEST(Host, RequestCosts) {
    struct Row {
        const char* what;
        model::Request request;
        std::uint64_t cost;
        model::Request kept;
    };
    const std::string long_url(5000, 'u');
    const std::string clipped = std::string(4096, 'u') + "\xE2\x80\xA6";
    const Row rows[] = {
        {"reset without names", model::ResetForm{}, 0, model::ResetForm{}},
        {"reset with 3 and 5 bytes", model::ResetForm{{"abc", "defgh"}}, 56,
         model::ResetForm{{"abc", "defgh"}}},
        {"launch", model::LaunchUrl{"https://x"}, 9, model::LaunchUrl{"https://x"}},
        {"long launch address", model::LaunchUrl{long_url}, 4099, model::LaunchUrl{clipped}},
        {"submit", model::SubmitForm{long_url}, 4099, model::SubmitForm{clipped}},
        {"focus", model::SetFocus{"a.b"}, 3, model::SetFocus{"a.b"}},
        {"reset with a long name", model::ResetForm{{long_url}}, 4099 + 24, model::ResetForm{{clipped}}},
        {"page", model::GoToPage{4}, 0, model::GoToPage{4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Host h = empty_host();
        h.request(r.request);
        EXPECT_EQ(h.total, r.cost);
        EXPECT_EQ(h.requests, std::vector<model::Request>{r.kept});
    }
}

TEST(Host, WritesCopyTheSharedList) {
    auto shared = std::make_shared<const std::vector<model::FieldState>>(
        std::vector<model::FieldState>{field("a", 0, {"1"}), field("b")});
    Host h(testing::doc(), shared);
    // Until the first write the host uses the caller's list itself, with no copy made.
    EXPECT_EQ(h.fields.get(), shared.get());
    // write gives access to a field in the host's own copy and notes its index. Two writes to
    // field 1 leave one entry in changed, and the caller's list keeps its empty value.
    h.write(1).value = {"2"};
    h.write(1).value = {"3"};
    EXPECT_NE(h.fields.get(), shared.get());
    EXPECT_EQ((*shared)[1].value, std::vector<std::string>{});
    EXPECT_EQ((*h.fields)[1].value, std::vector<std::string>{"3"});
    EXPECT_EQ(h.changed, (std::set<std::size_t>{1}));
}

TEST(Host, Clip) {
    struct Row {
        const char* what;
        std::string in;
        std::string out;
    };
    std::string emoji;
    for (int i = 0; i < 4096; ++i) emoji += "\xF0\x9F\x98\x80";
    // The limit is in code points: 4096 emoji take 16384 bytes and pass unchanged, while one more
    // is replaced by the ellipsis.
    const Row rows[] = {
        {"empty", "", ""},
        {"4096 letters", std::string(4096, 'a'), std::string(4096, 'a')},
        {"4097 letters", std::string(4097, 'a'), std::string(4096, 'a') + "\xE2\x80\xA6"},
        {"4096 emoji", emoji, emoji},
        {"4097 emoji", emoji + "\xF0\x9F\x98\x80", emoji + "\xE2\x80\xA6"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(xfa::model::clip(r.in), r.out);
    }
}

TEST(Host, DaysIn) {
    struct Row {
        std::int32_t year;
        std::uint32_t month;
        std::uint32_t days;
    };
    // Century years are leap years only when divisible by 400, and the rule holds for negative
    // years too: -400 has 29 days in February, -100 has 28. A month outside 1 to 12 gives 31
    // instead of failing.
    const Row rows[] = {{2024, 2, 29}, {1900, 2, 28}, {2000, 2, 29}, {2023, 13, 31}, {2023, 0, 31},
                        {2023, 4, 30}, {2023, 12, 31}, {-4, 2, 29},  {-100, 2, 28}, {-400, 2, 29},
                        {2023, 2, 28}, {2023, 11, 30}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.year) + "-" + std::to_string(r.month));
        EXPECT_EQ(formcalc::dates::days_in(r.year, r.month), r.days);
    }
}

// Unlike parse_num of FormCalc, read_number takes the whole text or nothing, and white space at
// either end makes it fail. It accepts the words for infinity, and "1e999" overflows to infinity
// rather than to no value.
TEST(Host, ReadNumber) {
    struct Row {
        const char* text;
        std::optional<double> value;
    };
    const Row rows[] = {
        {"1", 1.0},       {"0.5", 0.5},    {"-2", -2.0},    {"+3", 3.0},    {"1.", 1.0},
        {".5", 0.5},      {"1e3", 1000.0}, {"1E-1", 0.1},   {"2e+2", 200.0}, {"x", std::nullopt},
        {"1 ", std::nullopt}, {" 1", std::nullopt}, {"", std::nullopt}, {"1..2", std::nullopt},
        {"1e", std::nullopt}, {".", std::nullopt}, {"0x10", std::nullopt},
        {"inf", INFINITY}, {"-Infinity", -INFINITY}, {"1e999", INFINITY},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(host::read_number(r.text), r.value);
    }
    // NaN stands apart from the table because it is unequal to itself, so a row expecting it would
    // always fail.
    auto nan = host::read_number("NaN");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

// Natives that expose the host's conversions to a script.
duk_ret_t index_of(duk_context* ctx) {
    // An unknown name ends the call here with a TypeError, so the push is reached only with an
    // index that was found.
    std::size_t i = host::field_index(ctx, 0);
    duk_push_number(ctx, static_cast<double>(i));
    return 1;
}

duk_ret_t strings_of(duk_context* ctx) {
    auto list = host::strings(ctx, 0);
    // The count comes first so that an empty list, "0", differs from a list holding one empty
    // text, "1|".
    std::string out = std::to_string(list.size());
    for (const auto& s : list) out += "|" + s;
    host::push_text(ctx, out);
    return 1;
}

duk_ret_t colour_of(duk_context* ctx) {
    // An undefined argument stands for no colour, which comes back as ["T"]. Anything else is
    // first turned into a list of texts.
    if (duk_is_undefined(ctx, 0)) {
        host::push_colour(ctx, std::nullopt);
    } else {
        host::push_colour(ctx, host::strings(ctx, 0));
    }
    return 1;
}

// The target object must be on top of the stack. A pushed function lies above it, which makes the
// object -2, and storing the property pops the function again. The argument count of 1 makes index
// 0 valid in the natives even when a script passes nothing.
void install_probes(duk_context* ctx) {
    duk_push_c_function(ctx, index_of, 1);
    duk_put_prop_string(ctx, -2, "indexOfField");
    duk_push_c_function(ctx, strings_of, 1);
    duk_put_prop_string(ctx, -2, "stringsOf");
    duk_push_c_function(ctx, colour_of, 1);
    duk_put_prop_string(ctx, -2, "colourOf");
}

std::string probe(const std::string& script) {
    testing::pin_zone();
    // The name "dup" occurs twice, at 1 and 2, to show that a lookup finds the first.
    auto fields = std::make_shared<const std::vector<model::FieldState>>(
        std::vector<model::FieldState>{field("a.b"), field("dup"), field("dup"), field("x")});
    auto o = frame::run_shared_with(script, testing::console_event(), testing::doc(), fields, {},
                                    Limits{}, kInstructionBudget, install_probes);
    return testing::value_of(o);
}

TEST(Host, ScriptConversions) {
    struct Row {
        const char* script;
        const char* expected;
    };
    // A field name must match in full and in case, so 'a' does not find "a.b". An array's length
    // is checked against 1048576, and holes and null become empty texts. An object that merely has
    // a length is one text. Errors thrown by toString or a getter arrive unchanged. Colour
    // components that are not numbers become 0; the NaN row uses String because JSON would write
    // null.
    const Row rows[] = {
        {"indexOfField('a.b')", "0"},
        {"indexOfField('dup')", "1"},
        {"indexOfField('A.B')", "error: TypeError: no field named A.B"},
        {"indexOfField('a')", "error: TypeError: no field named a"},
        {"stringsOf('s')", "1|s"},
        {"stringsOf(undefined)", "0"},
        {"stringsOf(null)", "0"},
        {"stringsOf(['a', 2, null])", "3|a|2|"},
        {"stringsOf([])", "0"},
        {"var a = []; a.length = 1048577; stringsOf(a)", "error: TypeError: array length exceeds 1048576"},
        {"var a = []; a.length = 3; stringsOf(a)", "3|||"},
        {"stringsOf([{toString: function () { throw new Error('e'); }}])", "error: Error: e"},
        {"var a = [1]; Object.defineProperty(a, 0, {get: function () { throw 'g'; }}); stringsOf(a)",
         "error: g"},
        {"stringsOf({length: 2})", "1|[object Object]"},
        {"JSON.stringify(colourOf(undefined))", "[\"T\"]"},
        {"JSON.stringify(colourOf(['RGB', '1', '0.5', 'x']))", "[\"RGB\",1,0.5,0]"},
        {"JSON.stringify(colourOf(['G', '1 ']))", "[\"G\",0]"},
        {"JSON.stringify(colourOf([]))", "[]"},
        {"String(colourOf(['G', 'nan'])[1])", "NaN"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(probe(r.script), r.expected);
    }
}

}  // namespace

}  // namespace host_test

}  // namespace quorvant_js
