/*
 * Checks the value-level helpers of the forms model on hand-built data: name escaping in both
 * directions, the text a field shows, the widget state picked for a value, and the script runner
 * that runs nothing. Most tests walk a table of rows and put the row into a scoped trace, so a
 * failure says which row broke. The escaping table is backed by a random round trip, since its
 * main rule is that bytes survive being turned into text and back. The field tests build their
 * fields through with_options and radio, which vary the kind while the options stay alike.
 */
#include "quorvant_forms/scripting.hpp"
#include "quorvant_forms/types.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace model_test {

namespace {

using quorvant_forms::Field;
using quorvant_forms::FieldKind;
using quorvant_forms::Widget;

// The "#" is escaped in valid UTF-8 too, because a bare "#23" in the text would otherwise be read
// back as an escape. In invalid input the ASCII letters stay: FF followed by "A" gives "#FFA".
TEST(NameCodecs, TextAndBytes) {
    struct Row {
        std::string bytes;
        std::string text;
    };
    const Row rows[] = {
        {"A#B", "A#23B"},
        {"\xFF"
         "A",
         "#FFA"},
        {"Off", "Off"},
        {"caf\xC3\xA9 #1", "caf\xC3\xA9 #231"}, // valid UTF-8 keeps its space
        {"a b\x01", "a b\x01"},                 // valid UTF-8 as well: only "#" escaped
        {std::string("x\0y", 3), std::string("x\0y", 3)},
        {"\xC3", "#C3"},               // a cut-off sequence is not UTF-8
        {"\xED\xA0\x80", "#ED#A0#80"}, // nor is an encoded surrogate
        {"", ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(quorvant_forms::name_text(r.bytes), r.text);
        EXPECT_EQ(quorvant_forms::name_bytes(quorvant_forms::name_text(r.bytes)), r.bytes);
    }
    struct Back {
        std::string text;
        std::string bytes;
    };
    // Texts for decoding alone. An escape needs two hex digits of either case: "#4a#4A" gives
    // "JJ", while "A#4" (one digit) and "#G1" (not hex) stay as they are.
    const Back backs[] = {
        {"A#4", "A#4"}, {"A#41", "AA"}, {"#4a#4A", "JJ"}, {"#", "#"}, {"#G1", "#G1"}, {"a#", "a#"},
    };
    for (const auto& b : backs) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(quorvant_forms::name_bytes(b.text), b.bytes);
    }
}

TEST(NameCodecs, BytesComeBackForRandomStrings) {
    // The fixed seed repeats the same sequence on each run, so a failing round can be found again
    // by its number.
    std::mt19937 gen(144);
    std::uniform_int_distribution<int> length(0, 24);
    // Bytes drawn mostly from a few that matter ("#", hex digits, high bytes), so that valid
    // UTF-8 and near-escapes both come up often.
    const std::string interesting = "#AF0a9 \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF\x80";
    // The upper bound is inclusive, so pick can return one more than the last index. That extra
    // value is the signal for a byte from the whole range 0 to 255, and it has to be tested before
    // the string is indexed.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(interesting.size()));
    std::uniform_int_distribution<int> any(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        const int len = length(gen);
        for (int i = 0; i < len; ++i) {
            const int p = pick(gen);
            bytes.push_back(p == static_cast<int>(interesting.size())
                                ? static_cast<char>(any(gen))
                                : interesting[static_cast<std::size_t>(p)]);
        }
        ASSERT_EQ(quorvant_forms::name_bytes(quorvant_forms::name_text(bytes)), bytes) << round;
    }
}

// Gives the same two options to whichever kind is asked for, so differences in the shown text come
// from the kind and the value.
Field with_options(FieldKind kind, std::vector<std::string> value) {
    Field f;
    f.kind = kind;
    f.value = std::move(value);
    f.options = {{"1", "One"}, {"2", "Two"}};
    return f;
}

TEST(FieldDisplayValue, ChoicesShowTheirOptionTexts) {
    struct Row {
        FieldKind kind;
        std::vector<std::string> value;
        std::string shown;
    };
    // In the first row "2" has an option and shows as "Two", while "3" has none and shows as
    // itself; the parts are joined with ", ".
    const Row rows[] = {
        {FieldKind::List, {"2", "3"}, "Two, 3"},
        {FieldKind::Combo, {"1"}, "One"},
        {FieldKind::Text, {"a", "b"}, "a, b"},
        {FieldKind::Text, {"1"}, "1"}, // only choice fields look at their options
        {FieldKind::Radio, {"2"}, "2"},
        {FieldKind::List, {}, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.shown);
        EXPECT_EQ(with_options(r.kind, r.value).display_value(), r.shown);
    }
}

// Makes one widget per entry of on_states, an empty entry giving a widget without a state. Each
// option gets the same text for both of its halves.
Field radio(std::vector<std::optional<std::string>> on_states, std::vector<std::string> exports) {
    Field f;
    f.kind = FieldKind::Radio;
    for (auto& s : on_states) {
        Widget w;
        w.on_state = std::move(s);
        f.widgets.push_back(std::move(w));
    }
    for (auto& e : exports)
        f.options.emplace_back(e, e);
    return f;
}

TEST(FieldStateFor, OnStatesFirstThenParallelOptions) {
    struct Row {
        const char* what;
        Field field;
        std::string value;
        std::optional<std::string> state;
    };
    Field check = radio({"0", "1"}, {"Yes", "No"});
    check.kind = FieldKind::CheckBox;
    Field text = radio({"0", "1"}, {"Yes", "No"});
    text.kind = FieldKind::Text;
    // By position, "No" is the second option, so it gives the second widget's state "1". Pairing
    // needs as many options as widgets and a state on each widget. Where the states are "No" and
    // "Yes", position would give "Yes" for "No", which is why the direct match has to come first.
    const Row rows[] = {
        {"two options: by position", radio({"0", "1"}, {"Yes", "No"}), "No", "1"},
        {"two options: an on-state itself", radio({"0", "1"}, {"Yes", "No"}), "0", "0"},
        {"three options do not pair up", radio({"0", "1"}, {"Yes", "No", "Maybe"}), "No",
         std::nullopt},
        {"a widget without an on-state", radio({"0", std::nullopt}, {"Yes", "No"}), "No",
         std::nullopt},
        {"an on-state wins over the options", radio({"No", "Yes"}, {"Yes", "No"}), "No", "No"},
        {"check boxes pair up too", check, "Yes", "0"},
        {"other kinds do not", text, "Yes", std::nullopt},
        {"no match", radio({"0", "1"}, {"Yes", "No"}), "Off", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.field.state_for(r.value), r.state);
    }
}

TEST(NoScripts, GivesTheValueBackAccepted) {
    quorvant_forms::scripting::NoScripts none;
    const Field field;
    const std::vector<Field> all(2);
    // The script asks for a rejection, so the accepted result shows that it was not run.
    const auto r =
        none.run(quorvant_forms::scripting::kValidate, "event.rc = false;", field, "typed", all);
    EXPECT_EQ(r, (quorvant_forms::scripting::ScriptResult{"typed", true, {}, std::nullopt}));
}

} // namespace

}  // namespace model_test
