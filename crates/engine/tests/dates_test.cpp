/*
 * Checks date patterns, the table of month and day names, and the session's clock and date
 * settings. Most session tests fix the time through at(), which installs hooks in place of the
 * system clock, so the expected texts hold on any day and machine. A pattern is checked and split
 * into runs of equal letters, and each run is then written with one language's names. Weekdays are
 * compared with ICU's calendar over 801 years.
 */
#include <gtest/gtest.h>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>

#include <string>

#include "quorvant_engine/dates.hpp"
#include "quorvant_engine/session.hpp"

namespace dates_test {

namespace {

namespace dates = quorvant_engine::dates;
using quorvant_engine::Session;

// The first number is midnight UTC on 5 March 2026. Twelve hours more puts the time at noon.
constexpr std::int64_t kMarch5th2026Noon = 1772668800 + 12 * 3600;  // a Thursday, UTC

// The hooks capture their values by copy, since they are called after this function has returned.
// The offset is in seconds; without one, the session's offset hook stays unset.
Session at(std::int64_t secs, std::optional<std::int32_t> offset = std::nullopt) {
    Session s;
    s.clock = [secs] { return secs; };
    if (offset) s.utc_offset = [o = *offset] { return o; };
    return s;
}

TEST(Dates, TodayTextInLanguages) {
    Session s = at(kMarch5th2026Noon);
    struct Row {
        const char* format;
        const char* language;
        const char* text;
    };
    // Czech shows why two sets of month names exist: "březen" stands alone, but next to a day
    // number it becomes "března". Catalan keeps the preposition in the name, giving "5 de març". A
    // backslash shows the next character as it is, and " EN " is trimmed and matched without
    // regard to case.
    const Row rows[] = {
        {"d mmmm yyyy", "cs", "5 března 2026"},
        {"mmmm yyyy", "cs", "březen 2026"},
        {"dddd, mmmm d", "en", "Thursday, March 5"},
        {"dddd, mmmm d", "xx", "Thursday, March 5"},  // an unknown explicit language: English
        {"ddd dd.mm.yy", "de", "Do. 05.03.26"},
        {"mmm", "de", "März"},
        {"d mmmm", "ca", "5 de març"},
        {"yyyy mmmm d ddd", "ja", "2026 3月 5 木"},
        {"m/d/yyyy \\h \\\\", "en", "3/5/2026 h \\"},
        {"d-mm...yyyy", " EN ", "5-03...2026"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.format);
        EXPECT_EQ(s.today_text(std::string(r.format), std::string(r.language)).value(), r.text);
    }
    // With neither argument given, the session's own settings apply; unset, they give m/d/yyyy.
    EXPECT_EQ(s.today_text(std::nullopt, std::nullopt).value(), "3/5/2026");
    ASSERT_TRUE(s.set_date_language(std::string("cs")).has_value());
    ASSERT_TRUE(s.set_date_format("d mmmm yyyy").has_value());
    EXPECT_EQ(s.today_text(std::nullopt, std::nullopt).value(), "5 března 2026");
    // A pattern passed in is checked as well, and its error is returned in place of a text.
    EXPECT_EQ(s.today_text(std::string("yyy"), std::nullopt).error(),
              "`yyy` is not a date code; use yy or yyyy");
}

TEST(Dates, TheRowsWrittenOutByOurTexts) {
    const auto* en = dates::find_language("en");
    ASSERT_NE(en, nullptr);
    // Month arrays start with January and day arrays with Sunday, both at index 0.
    EXPECT_EQ(en->months[0], "January");
    EXPECT_EQ(en->months[11], "December");
    EXPECT_EQ(en->short_months[8], "Sep");
    EXPECT_EQ(en->days[0], "Sunday");
    EXPECT_EQ(en->short_days[6], "Sat");
    EXPECT_FALSE(en->has_genitive());
    const auto* de = dates::find_language("de");
    const std::array<std::string_view, 12> de_short = {"Jan.", "Feb.", "März", "Apr.", "Mai", "Juni",
                                                        "Juli", "Aug.", "Sept.", "Okt.", "Nov.", "Dez."};
    EXPECT_EQ(de->short_months, de_short);
    const std::array<std::string_view, 7> de_days = {"So.", "Mo.", "Di.", "Mi.", "Do.", "Fr.", "Sa."};
    EXPECT_EQ(de->short_days, de_days);
    const auto* cs = dates::find_language("cs");
    const std::array<std::string_view, 12> cs_months = {"leden", "únor", "březen", "duben", "květen", "červen",
        "červenec", "srpen", "září", "říjen", "listopad", "prosinec"};
    const std::array<std::string_view, 12> cs_gen = {"ledna", "února", "března", "dubna", "května", "června",
        "července", "srpna", "září", "října", "listopadu", "prosince"};
    EXPECT_EQ(cs->months, cs_months);
    EXPECT_EQ(cs->genitive_months, cs_gen);
    const auto* ja = dates::find_language("ja");
    EXPECT_EQ(ja->months[0], "1月");
    EXPECT_EQ(ja->short_months[11], "12月");
    EXPECT_EQ(ja->days[0], "日曜日");
    EXPECT_EQ(ja->days[6], "土曜日");
    const std::array<std::string_view, 7> ja_short = {"日", "月", "火", "水", "木", "金", "土"};
    EXPECT_EQ(ja->short_days, ja_short);
    const auto* ca = dates::find_language("ca");
    EXPECT_EQ(ca->genitive_months[0], "de gener");
    EXPECT_EQ(ca->genitive_months[1], "de febrer");
    EXPECT_EQ(ca->genitive_months[2], "de març");
    EXPECT_EQ(ca->genitive_months[3], "d'abril");
    EXPECT_EQ(ca->genitive_months[11], "de desembre");

    // Collects the codes in table order, so the comparison below fixes their order as well as
    // which languages have separate genitive names.
    std::string with_genitive;
    for (const auto& row : dates::DATE_LANGUAGES) {
        SCOPED_TRACE(std::string(row.code));
        for (auto n : row.months) EXPECT_FALSE(n.empty());
        for (auto n : row.short_months) EXPECT_FALSE(n.empty());
        for (auto n : row.days) EXPECT_FALSE(n.empty());
        for (auto n : row.short_days) EXPECT_FALSE(n.empty());
        if (row.has_genitive()) with_genitive += std::string(row.code) + " ";
    }
    EXPECT_EQ(with_genitive, "cs ru uk pl sl el lt vi fi ca ");
}

TEST(Dates, CheckDateFormatMessages) {
    struct Row {
        std::string text;
        std::string result;  // the trimmed pattern, or the message
        bool ok;
    };
    // Upper-case D and Y are plain text, so "DD/YY" shows no date at all, while M is refused as a
    // time letter. The 65-character pattern also holds a run of 61 d's, so its message shows that
    // length is checked before the codes. The last row is trimmed of a no-break space and an
    // ideographic space.
    const Row rows[] = {
        {"", "the date format is empty", false},
        {"   ", "the date format is empty", false},
        {std::string(65, 'd').replace(0, 4, "yyyy"), "the date format is longer than 64 characters", false},
        {"dd/mm/yyyy hh", "`h` is a time letter (H h M s t); put \\ before it to show it as is", false},
        {"DD/MM", "`M` is a time letter (H h M s t); put \\ before it to show it as is", false},
        {"DD/YY", "the date format shows no year (y), month (m) or day (d)", false},
        {"\\d\\m\\y", "the date format shows no year (y), month (m) or day (d)", false},
        {"yyy", "`yyy` is not a date code; use yy or yyyy", false},
        {"d y", "`y` is not a date code; use yy or yyyy", false},
        {"ddddd", "`ddddd` is not a date code; use d, dd, ddd or dddd", false},
        {"mmmmm yyyy", "`mmmmm` is not a date code; use m, mm, mmm or mmmm", false},
        {" dd.mm.yyyy ", "dd.mm.yyyy", true},
        {"dd/mm/yyyy \\h", "dd/mm/yyyy \\h", true},
        {"\u00a0d mmmm\u3000", "d mmmm", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        auto got = dates::check_date_format(r.text);
        ASSERT_EQ(got.has_value(), r.ok);
        EXPECT_EQ(r.ok ? *got : got.error(), r.result);
    }
    // 64 characters pass the length rule (here with two-byte characters).
    std::string sixty_four = "d";
    // One "d" and 63 two-byte letters make 64 characters but 127 bytes, so a limit counted in
    // bytes would refuse this.
    for (int i = 0; i < 63; ++i) sixty_four += "é";
    EXPECT_TRUE(dates::check_date_format(sixty_four).has_value());
    EXPECT_EQ(dates::check_date_format(sixty_four + "é").error(),
              "the date format is longer than 64 characters");
}

TEST(Dates, RunsTokenizer) {
    using R = dates::DateRun;
    // Each run holds a count, a character and whether it was escaped. Case separates runs, an
    // escaped d doesn't join the d after it, and a backslash at the very end stands for itself.
    EXPECT_EQ(dates::runs("ddMm\\dd\\"),
              (std::vector<R>{{2, U'd', false}, {1, U'M', false}, {1, U'm', false}, {1, U'd', true},
                              {1, U'd', false}, {1, U'\\', true}}));
    EXPECT_EQ(dates::runs("éé"), (std::vector<R>{{2, U'é', false}}));
}

TEST(Dates, FormatDayFallbacks) {
    const auto& en = dates::english();
    // There is no month 13 and no weekday for such a date, so both names fall back to the plain
    // numbers.
    EXPECT_EQ(dates::format_day("dddd mmmm", {2026, 13, 40}, en), "40 13");
    // The two-digit year wraps upwards, so -7 gives 93, while the four-digit year is held between
    // 0 and 9999.
    EXPECT_EQ(dates::format_day("yy yyyy", {-7, 1, 1}, en), "93 0000");
    EXPECT_EQ(dates::format_day("yy yyyy", {123456, 1, 1}, en), "56 9999");
    // Year 0 gets no weekday name either, only the day number.
    EXPECT_EQ(dates::format_day("ddd", {0, 1, 1}, en), "1");
}

TEST(Dates, WeekdayAgreesWithTheGregorianCalendar) {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone it is given, so it gets a clone of ICU's shared GMT
    // zone. GMT has no clock changes, so adding a day always lands on the next date.
    icu::GregorianCalendar cal(icu::TimeZone::getGMT()->clone(), status);
    ASSERT_TRUE(U_SUCCESS(status));
    cal.setGregorianChange(-1e300, status);  // proleptic Gregorian throughout
    cal.set(1600, UCAL_JANUARY, 1);
    int checked = 0;
    while (true) {
        const int y = cal.get(UCAL_YEAR, status);
        if (y > 2400) break;
        // ICU counts months from 0, dates::weekday from 1.
        const auto m = static_cast<std::uint32_t>(cal.get(UCAL_MONTH, status) + 1);
        const auto d = static_cast<std::uint32_t>(cal.get(UCAL_DATE, status));
        const int expected = cal.get(UCAL_DAY_OF_WEEK, status) - 1;  // Sunday = 1 in ICU
        if (dates::weekday(y, m, d) != expected) {
            ADD_FAILURE() << y << "-" << m << "-" << d;
            // Stops at the first mismatch, as one wrong rule could otherwise report thousands of
            // days. The count after the loop then fails too.
            break;
        }
        ++checked;
        cal.add(UCAL_DATE, 1, status);
    }
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_EQ(checked, 292560);  // 801 years with 195 leap days
}

TEST(Dates, SetFormatAndLanguage) {
    Session s;
    ASSERT_TRUE(s.set_date_format("  m/d/yyyy ").has_value());
    // Setting the default pattern, after trimming, stores nothing, so the session stays on the
    // default.
    EXPECT_FALSE(s.date_format.has_value());
    ASSERT_TRUE(s.set_date_format(" dd.mm.yyyy").has_value());
    EXPECT_EQ(s.date_format, "dd.mm.yyyy");
    EXPECT_EQ(s.set_date_format("hh").error(),
              "`h` is a time letter (H h M s t); put \\ before it to show it as is");
    // A refused pattern leaves the earlier one in place.
    EXPECT_EQ(s.date_format, "dd.mm.yyyy");

    ASSERT_TRUE(s.set_date_language(std::string("FR")).has_value());
    // Codes are stored trimmed and in lower case.
    EXPECT_EQ(s.date_language, "fr");
    ASSERT_TRUE(s.set_date_language(std::string("PT-BR ")).has_value());
    EXPECT_EQ(s.date_language, "pt-br");
    EXPECT_EQ(s.set_date_language(std::string("xx")).error(),
              "unknown date language \"xx\" (use one of en, ja, zh-hans, zh-hant, cs, pt-br, de, "
              "es, fr, ru, kk, bg, te, hu, uk, it, ar, ckb, fa, pl, sl, el, tr, lt, id, vi, fi, "
              "sq, th, ca, ro, lo, hi, ko, nb)");
    // The message quotes the input untrimmed, with the quote and the line break escaped.
    EXPECT_TRUE(s.set_date_language(std::string(" a\"b\n"))
                    .error()
                    .starts_with("unknown date language \" a\\\"b\\n\" (use one of en, ja,"));
    EXPECT_EQ(s.date_language, "pt-br");
    ASSERT_TRUE(s.set_date_language(std::nullopt).has_value());
    EXPECT_FALSE(s.date_language.has_value());
}

TEST(Dates, ClockOffsetsAndTheByLine) {
    // A clock without an offset callback means UTC.
    EXPECT_EQ(at(1772668800 - 1).today(), (quorvant_engine::session::CalendarDate{2026, 3, 4}));
    EXPECT_EQ(at(1772668800 - 1, 3600).today(), (quorvant_engine::session::CalendarDate{2026, 3, 5}));
    EXPECT_EQ(at(kMarch5th2026Noon).now_secs(), kMarch5th2026Noon);

    const std::int64_t jan5 = 1767571200;  // 2026-01-05 00:00 UTC
    // 15:07 on the 24-hour clock becomes 3:07 pm, and the name is trimmed. A blank name drops the
    // "By" part, and both noon and midnight are written as 12.
    EXPECT_EQ(at(jan5 + 15 * 3600 + 7 * 60).stamp_by_line("  Reviewer "),
              "By Reviewer at 3:07 pm, Jan 05, 2026");
    EXPECT_EQ(at(jan5 + 12 * 3600).stamp_by_line("  "), "at 12:00 pm, Jan 05, 2026");
    EXPECT_EQ(at(jan5).stamp_by_line(""), "at 12:00 am, Jan 05, 2026");

    // Without hooks: the system clock and the local offset.
    Session live;
    const auto t = live.today();
    // Only lower bounds can be checked here, because the real clock keeps moving.
    EXPECT_GE(t.year, 2024);
    EXPECT_GE(live.now_secs(), 1700000000);
}

TEST(Dates, TextForPdf) {
    Session s = at(kMarch5th2026Noon);
    // The pattern itself is valid; it is the resulting text that can't be written, and the message
    // names the character at fault.
    EXPECT_EQ(s.today_text_for_pdf(std::string("mmmm"), std::string("ja")).error(),
              "\"3月\" can't be written into the PDF yet: Fill & Sign text is Western European "
              "only (月); pick a numeric format such as dd.mm.yyyy");
    for (const auto& row : dates::DATE_LANGUAGES) {
        SCOPED_TRACE(std::string(row.code));
        // The default pattern gives digits and slashes only, so it can be written in every
        // language of the table.
        EXPECT_EQ(s.today_text_for_pdf(std::nullopt, std::string(row.code)).value(), "3/5/2026");
    }
    EXPECT_EQ(s.today_text_for_pdf(std::string("d mmmm yyyy"), std::string("de")).value(),
              "5 März 2026");
    // Returns each character that can't be written once, in order of first appearance: 月 occurs
    // twice but is listed once. The accented letter, the euro sign and a literal question mark all
    // pass.
    EXPECT_EQ(dates::unwritable("aé€?月ж月"), "月ж");
}

}  // namespace

}  // namespace dates_test
