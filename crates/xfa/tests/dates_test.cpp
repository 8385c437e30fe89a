// Date patterns between ISO data, XFA pictures and AcroForm date formats.
#include "quorvant_xfa/data/dates.hpp"
#include "quorvant_xfa/picture.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace dates_test {

namespace {

using namespace quorvant_xfa::data::dates;
using Opt = std::optional<std::string>;

} // namespace

// Letters that carry a date meaning join into one token when they repeat, whatever their case, so
// "Yyyy" is a single "yyyy" token. Every other character stands alone with its case kept: "Mm jX
// d" yields "j" and "X" as two tokens.
TEST(DateTokens, FoldCaseOfDateLettersOnly) {
    EXPECT_EQ(date_tokens("MM/dd/Yyyy"), (std::vector<std::string>{"mm", "/", "dd", "/", "yyyy"}));
    EXPECT_EQ(date_tokens("Mm jX d"), (std::vector<std::string>{"mm", " ", "j", "X", " ", "d"}));
    EXPECT_TRUE(date_tokens("").empty());
}

// A picture is accepted as date{...}, as date(locale){...}, or bare with outer spaces trimmed.
// Both E and D become "d", so EEEE turns into "dddd" and D into "d". An unclosed brace, an empty
// body, lower-case letters or quoted text gives nullopt, not a partial pattern.
TEST(DateLetters, Table) {
    const std::vector<std::pair<std::string, Opt>> cases = {
        {"date{MM/DD/YYYY}", "mm/dd/yyyy"},
        {"date(en_US){MM/DD/YYYY}", "mm/dd/yyyy"},
        {"date{EEEE, MMMM D, YYYY}", "dddd, mmmm d, yyyy"},
        {"  YYYY-MM-DD ", "yyyy-mm-dd"},
        {"date{E.J}", "d.j"},
        {"date{MM/DD/YYYY", std::nullopt},
        {"mm/dd/yyyy", std::nullopt},
        {"date{}", std::nullopt},
        {"date{YYYY'x'}", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [picture, pattern] : cases)
        EXPECT_EQ(date_letters(picture), pattern) << picture;
}

// Data pictures pass only when year, month and day are all there as numbers: YYYY-MM has no day
// and MMM asks for a month name, so both give nullopt. Separators aren't needed, as YYMD shows.
TEST(DataDateLetters, OnlyNumericDates) {
    // A null argument leaves data_picture untouched, which stands for a field that has no data
    // picture.
    const auto with = [](const char* picture) {
        quorvant_xfa::model::Field f;
        if (picture) f.data_picture = picture;
        return data_date_letters(f);
    };
    EXPECT_EQ(with("date{YYYY-MM-DD}"), "yyyy-mm-dd");
    EXPECT_EQ(with("date{YYMD}"), "yymd");
    EXPECT_EQ(with("date{YYYY-MMM-DD}"), std::nullopt);
    EXPECT_EQ(with("date{YYYY-MM}"), std::nullopt);
    EXPECT_EQ(with("num{99}"), std::nullopt);
    EXPECT_EQ(with(nullptr), std::nullopt);
}

// When a date can't be written in the pattern, the input comes back unchanged, outer spaces
// included. Month 13 still prints as a number under "mm" but has no name for "mmm", so that row
// returns its input. Year 12 is padded to "0012", and 4294967296, one past the largest unsigned
// 32-bit number, isn't read as a year.
TEST(IsoToPattern, Table) {
    struct Case {
        std::string iso, pattern, text;
    };
    const std::vector<Case> cases = {
        {"2024-03-05", "mm/dd/yyyy", "03/05/2024"},
        {"2024-03-05", "d mmm yy", "5 Mar 24"},
        {"2024-03-05", "dddd", "Tuesday"},
        {"2024-03-05", "ddd, mmmm d", "Tue, March 5"},
        {"2024-03-05", "yyy", "2024-03-05"},
        {" 2024-03-05 ", "yyy", " 2024-03-05 "},
        {" +2024-3-5 ", "m/d/yyyy", "3/5/2024"},
        {"2024-03", "mm/dd/yyyy", "2024-03"},
        {"2024-03-05-01", "mm/dd/yyyy", "2024-03-05-01"},
        {"2024-13-05", "mm/dd/yyyy", "13/05/2024"},
        {"2024-13-05", "mmm", "2024-13-05"},
        {"12-01-02", "yyyy", "0012"},
        {"12345-01-02", "yyyy", "12345"},
        {"2024-x-05", "yyyy", "2024-x-05"},
        {"4294967296-01-01", "yyyy", "4294967296-01-01"},
        {"2024-03-05", "on dd.mm.", "on 05.03."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iso_to_pattern(c.iso, c.pattern), c.text) << c.iso << " " << c.pattern;
}

// Doubled "mm" and "dd" need two digits, while single letters take one or two. Two-digit years
// turn at 50: "50" is 1950 and "49" is 2049. A weekday name must agree with the date, so "Wed" is
// refused for 5 March 2024, a Tuesday. A repeated part is overwritten by the later one:
// "1/2/3/2024" under "d/d/m/yyyy" ends with day 2.
TEST(PatternToIso, Table) {
    struct Case {
        std::string text, pattern;
        Opt iso;
    };
    const std::vector<Case> cases = {
        {"3/5/24", "m/d/yy", "2024-03-05"},
        {"03/05/50", "mm/dd/yy", "1950-03-05"},
        {"03/05/49", "mm/dd/yy", "2049-03-05"},
        {"3/5/24", "mm/dd/yy", std::nullopt},
        {"Tue, Mar 5, 2024", "ddd, mmm d, yyyy", "2024-03-05"},
        {"Wed, Mar 5, 2024", "ddd, mmm d, yyyy", std::nullopt},
        {"tuesday march 5 2024", "dddd mmmm d yyyy", "2024-03-05"},
        {"02/30/2024", "mm/dd/yyyy", "2024-02-30"},
        {"13/01/2024", "mm/dd/yyyy", std::nullopt},
        {"00/01/2024", "mm/dd/yyyy", std::nullopt},
        {"01/32/2024", "mm/dd/yyyy", std::nullopt},
        {"03/05/2024 ", "mm/dd/yyyy", "2024-03-05"},
        {"03/05/2024x", "mm/dd/yyyy", std::nullopt},
        {"03/05/24", "mm/dd/yyyy", "0024-03-05"},
        {"123/05/2024", "m/dd/yyyy", std::nullopt},
        {"2024-03-05", "yyyy-mm-dd", "2024-03-05"},
        {"2024-3-5", "yyyy-mm-dd", std::nullopt},
        {"05.03.2024", "dd.mm.yyyy", "2024-03-05"},
        {"5j3j2024", "djmjyyyy", "2024-03-05"},
        {"5J3J2024", "djmjyyyy", std::nullopt},
        {"2024", "yyy", std::nullopt},
        {"2024-03-05", "", std::nullopt},
        {"03/2024", "mm/yyyy", std::nullopt},
        {"1/2/3/2024", "d/d/m/yyyy", "2024-03-02"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pattern_to_iso(c.text, c.pattern), c.iso) << c.text << " " << c.pattern;
}

// The result is a zero-based index, then the number of characters matched, so "Mayday" gives {4,
// 3} for May. Matching ignores case and looks only at the start of the text. The flag picks
// three-letter names, and the days count from Sunday, which puts "thu" at 4.
TEST(NameAt, FullAndAbbreviated) {
    using R = std::optional<std::pair<std::size_t, std::size_t>>;
    EXPECT_EQ(name_at("Mayday", MONTH_NAMES, false), (R{{4, 3}}));
    EXPECT_EQ(name_at("Ma", MONTH_NAMES, true), R{});
    EXPECT_EQ(name_at("mAR", MONTH_NAMES, true), (R{{2, 3}}));
    EXPECT_EQ(name_at("SEPTEMBER 1", MONTH_NAMES, false), (R{{8, 9}}));
    EXPECT_EQ(name_at("Sept", MONTH_NAMES, false), R{});
    EXPECT_EQ(name_at("thu", DAY_NAMES, true), (R{{4, 3}}));
}

// The part before the first bar is the main picture, and a date typed in one of the later pictures
// is rewritten into it. Here "05.03.2024" is read by the bare DD.MM.YYYY and comes out as
// "03/05/2024".
TEST(TypedDate, AlternativesRewrittenIntoTheMainPicture) {
    const auto p = xfa_test::parse_body(R"(
      <subform name="form1">
        <field name="d"><ui><dateTimeEdit/>
          <picture>date{MM/DD/YYYY}|date{YYYY-MM-DD}|text{X}|{YYYY}|DD.MM.YYYY</picture></ui>
        </field>
        <field name="one"><ui><dateTimeEdit/><picture>date{MM/DD/YYYY}</picture></ui></field>
        <field name="t"><ui><textEdit/><picture>date{MM/DD/YYYY}|date{YYYY-MM-DD}</picture></ui></field>
      </subform>)");
    using quorvant_xfa::picture::typed_date;
    const auto& form = p.form;
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", "2024-03-05"), "03/05/2024");
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", " 2024-03-05 "), "03/05/2024");
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", "05.03.2024"), "03/05/2024");
    // Text already in the main picture gives nullopt, meaning there is nothing to rewrite. Text
    // that no alternative can read as a full date gives the same answer.
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", "03/05/2024"), std::nullopt);
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", "5 March"), std::nullopt);
    EXPECT_EQ(typed_date(form, "form1[0].d[0]", "2024"), std::nullopt);
    // The last three calls cover a field with a single picture, a text field whose picture has
    // alternatives, and a path that names no field.
    EXPECT_EQ(typed_date(form, "form1[0].one[0]", "2024-03-05"), std::nullopt);
    EXPECT_EQ(typed_date(form, "form1[0].t[0]", "2024-03-05"), std::nullopt);
    EXPECT_EQ(typed_date(form, "form1[0].none[0]", "2024-03-05"), std::nullopt);
}

} // namespace dates_test
