// The date functions of the "util" object, through real scripts, under two pinned time zones
// whose daylight-saving days differ; and "printf" against the C library's own.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host_fixture.hpp"
#include "quorvant_js/format.hpp"

namespace quorvant_js {

namespace util_dates_test {

namespace {

using testing::value_of;

// TZ belongs to the whole process, so a pin lasts until the next call. The tzset call is needed
// because localtime_r is not required to read a changed TZ by itself.
void pin(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
}

// Runs on the real host without the fixture's own zone pin.
model::Outcome run_in_zone(const std::string& script, std::vector<std::string> doc_scripts = {}) {
    // The fifth argument carries scripts that run besides the main one. Limits{} leaves the run on
    // its default limits.
    return run(script, testing::console_event(), testing::doc(), {}, doc_scripts, Limits{});
}

// An uncaught error comes back as text too, in the form "error: TypeError: ...", so one string
// comparison covers results and failures alike.
std::string value_in_zone(const std::string& script) { return value_of(run_in_zone(script)); }

// The name does double duty: it is the value put into TZ, and its part after the slash becomes the
// suffix of the test's name.
struct Zone {
    const char* name;
    // Berlin's summer time is two hours ahead of UTC, 2 * 3600 = 7200; New York's is four hours
    // behind, -4 * 3600 = -14400.
    long july_offset;  // seconds east of UTC on 1 July 2024
};

// One zone lies east of UTC and one west, so an offset applied with the wrong sign cannot pass
// under both.
constexpr Zone kZones[] = {{"Europe/Berlin", 7200}, {"America/New_York", -14400}};

// Tests written with TEST_P on this class run once for each zone. SetUp proves that the zone is
// really in force before the body starts, and TearDown puts the process back on UTC.
class UtilDates : public ::testing::TestWithParam<Zone> {
protected:
    // A failed ASSERT here keeps the test body from running, so missing zone data shows up as one
    // clear message and not as a page of wrong dates. TearDown still runs afterwards.
    void SetUp() override {
        pin(GetParam().name);
        // Without its data the C library runs the zone as UTC, silently: fail, never skip.
        std::time_t t = 1719835200;  // 2024-07-01 12:00 UTC
        std::tm tm{};
        ASSERT_NE(::localtime_r(&t, &tm), nullptr);
        // tm_gmtoff counts seconds east of UTC, the same unit and sign as july_offset. A zone that
        // fell back to UTC would give 0 here, which neither entry of kZones has.
        ASSERT_EQ(tm.tm_gmtoff, GetParam().july_offset)
            << "the time-zone data for " << GetParam().name << " is missing (install tzdata)";
        // The C library being right does not prove that the interpreter reads the same zone, so a
        // script is asked as well. Month 6 is July. getTimezoneOffset gives minutes with the
        // opposite sign: Berlin yields -120, and -120 * -60 is 7200.
        ASSERT_EQ(value_in_zone("new Date(Date.UTC(2024, 6, 1, 12)).getTimezoneOffset() * -60"),
                  std::to_string(GetParam().july_offset));
    }
    // Tests that run later in this process would otherwise inherit the zone of the last parameter.
    void TearDown() override { pin("UTC"); }
};

// The rule goes by length in bytes: a text of exactly three bytes is compared with the first three
// of a name, and a text of another length must equal the whole name.
TEST(UtilNames, ThreeBytesNameABeginningAnythingElseTheWholeName) {
    constexpr std::string_view kMonthNames[] = {"January", "February", "March", "April",
                                                "May",     "June",     "July",  "August",
                                                "September", "October", "November", "December"};
    // An empty index stands for "no name matches", which is different from index 0, the first
    // name.
    struct Case {
        std::string_view text;
        std::optional<std::size_t> index;
    };
    // "Sept" and "Mar." have four bytes and "Ju" has two, so they would have to be whole names and
    // match nothing. "May" is both a beginning and a whole name and gives 4 either way. The last
    // text shows that bytes count, not letters: it has three letters but five bytes.
    for (const auto& c : std::vector<Case>{
             {"Mar", 2}, {"mar", 2}, {"MAR", 2}, {"March", 2}, {"mARCH", 2}, {"Sep", 8},
             {"Sept", std::nullopt}, {"Mar.", std::nullopt}, {"Ma", std::nullopt},
             {"", std::nullopt}, {"Marc", std::nullopt}, {"Ju", std::nullopt}, {"jun", 5},
             {"May", 4}, {"\u00e9t\u00e9", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format::named(kMonthNames, c.text), c.index);
    }
    // Lower-casing is the full Unicode one, for the text and for the names.
    constexpr std::string_view kOdd[] = {"STRASSE", "\u00c9T\u00c9"};
    EXPECT_EQ(format::named(kOdd, "strasse"), 0u);
    // Five bytes, so this goes through the comparison with the whole name, where the capital E
    // with its accent has to be lowered too; an ASCII-only lowering would leave the two sides
    // different.
    EXPECT_EQ(format::named(kOdd, "\u00e9t\u00e9"), 1u);
    EXPECT_EQ(format::named(kOdd, "\u00c9t"), 1u);  // three bytes: a beginning
}

INSTANTIATE_TEST_SUITE_P(Zones, UtilDates, ::testing::ValuesIn(kZones),
                         [](const auto& p) {
                             // gtest accepts only letters, digits and underscores in such names,
                             // so the slash has to go: "America/New_York" becomes "New_York". A
                             // name without a slash would be kept whole, because npos + 1 wraps
                             // round to 0.
                             std::string n = p.param.name;
                             return n.substr(n.find('/') + 1);
                         });

// The script's last expression is its value, and that value as text is what gets compared with the
// expected string.
struct Row {
    const char* script;
    std::string expected;
};

// Each script sees `d`, 2024-03-05 14:07:09 local time, and `s`, which writes a Date (or null)
// in full.
const char* kPrelude =
    "var d = new Date(2024, 2, 5, 14, 7, 9);"
    "function s(x) { return x === null ? 'null' : util.printd('yyyy-mm-dd HH:MM:ss', x); }"
    "function fake(v) { var o = {}; var names = ['getFullYear', 'getMonth', 'getDate', 'getDay',"
    "  'getHours', 'getMinutes', 'getSeconds'];"
    "  names.forEach(function (n, i) { o[n] = function () { return v[i]; }; }); return o; }\n";

// The prelude is put in front of each row and each row is a run of its own, so rows may redefine
// d, s or even Date. In fake(v) the seven values stand in the order year, month, day, weekday,
// hours, minutes, seconds, and those left out read as undefined.
void run_rows(const std::vector<Row>& rows) {
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(value_in_zone(std::string(kPrelude) + r.script), r.expected);
    }
}

// Expected when the value lacks one of the seven getters as a function. An ordinary text such as
// '2024-03-05' falls under this as well, since it is not parsed.
const std::string kNeedsDate = "error: TypeError: util.printd needs a Date";
// Expected when the getters are there but one of them gives NaN, even if the format never uses
// that field.
const std::string kInvalid = "error: TypeError: invalid date";

// Only a primitive number selects a numbered format. It is cut toward zero, so 0.9, -0.9 and NaN
// all select 0, and a number other than 0 and 1 gives the short form. 4294967296 is 2^32, which
// would turn into 0 if it were reduced to 32 bits. Other values are format texts: true reads as
// "true", whose t becomes the p of "pm" at 14:07 while "rue" stays, hence "prue".
TEST_P(UtilDates, PrintdNumberedFormats) {
    run_rows({
        {"util.printd(0, d)", "D:20240305140709"},
        {"util.printd(1, d)", "2024.03.05 14:07:09"},
        {"util.printd(2, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(7, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(-1, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(Infinity, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(-Infinity, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(4294967296, d)", "3/5/24 2:07:09 pm"},
        {"util.printd(0.9, d)", "D:20240305140709"},
        {"util.printd(-0.9, d)", "D:20240305140709"},
        {"util.printd(1.5, d)", "2024.03.05 14:07:09"},
        {"util.printd(NaN, d)", "D:20240305140709"},
        {"util.printd('0', d)", "0"},
        {"util.printd(new Number(1), d)", "1"},
        {"util.printd(true, d)", "prue"},
    });
}

// A run of one letter is one token, and its length picks the form; a length without a form of its
// own takes a neighbouring one, so yyy reads as yy and yyyyy as yyyy. On the twelve-hour clock 0
// and 12 both show 12, and 23 shows 11. A backslash makes the next character literal, and one at
// the very end stands for itself. The setFullYear rows are needed because the Date constructor
// would turn year 5 into 1905.
TEST_P(UtilDates, PrintdTokens) {
    run_rows({
        {"util.printd('dddd, mmmm d, yyyy', d)", "Tuesday, March 5, 2024"},
        {"util.printd('ddd mmm', d)", "Tue Mar"},
        {"util.printd('yy|y|yyy|yyyyy', d)", "24|24|24|2024"},
        {"util.printd('m|mm|mmm|mmmm|mmmmm', d)", "3|03|Mar|March|March"},
        {"util.printd('d|dd|ddd|dddd', d)", "5|05|Tue|Tuesday"},
        {"util.printd('H|HH|HHH|h|hh|hhh', d)", "14|14|14|2|02|02"},
        {"util.printd('M|MM|s|ss|sss', d)", "7|07|9|09|09"},
        {"util.printd('t|tt|ttt', d)", "p|pm|pm"},
        {"util.printd('h tt', new Date(2024, 0, 1, 0))", "12 am"},
        {"util.printd('h tt', new Date(2024, 0, 1, 12))", "12 pm"},
        {"util.printd('h tt', new Date(2024, 0, 1, 23))", "11 pm"},
        {"util.printd('\\\\m\\\\\\\\', d)", "m\\"},
        {"util.printd('D T Y S', d)", "D T Y S"},
        {"util.printd('\\u00e4 \\\\\\u00e9 \\ud83d\\ude00', d)", "\u00e4 \u00e9 \U0001F600"},
        {"util.printd('yyyy\\\\', d)", "2024\\"},
        {"util.printd('', d)", ""},
        {"var y = new Date(2024, 0, 1); y.setFullYear(999); util.printd('yyyy', y)", "0999"},
        {"var y = new Date(2024, 0, 1); y.setFullYear(5); util.printd('yy yyyy', y)", "05 0005"},
    });
}

// The seven getters are called once each, in a fixed order and on the object itself, before the
// format is looked at; that is why an empty format logs them and still rejects NaN. Padding counts
// the sign, so -5 under yyyy is "-005". Infinity is held at the 64-bit limit, and the month then
// adds one: -9223372036854775808 + 1. Month -1 and weekday -1 come out as if read unsigned: 2^64 -
// 1 leaves 3 modulo 12, April, and 1 modulo 7, Monday.
TEST_P(UtilDates, PrintdReadsAnyObjectWithTheSevenMethods) {
    run_rows({
        {"var log = []; var o = {}; ['getFullYear', 'getMonth', 'getDate', 'getDay', 'getHours',"
         " 'getMinutes', 'getSeconds'].forEach(function (n) {"
         " o[n] = function () { log.push(n + (this === o)); return 1; }; });"
         "util.printd('', o); log.join()",
         "getFullYeartrue,getMonthtrue,getDatetrue,getDaytrue,getHourstrue,getMinutestrue,"
         "getSecondstrue"},
        {"util.printd('yyyy|yy|h|hh|HH|mm', fake([-5, 0, 1, 0, -5, 0, 0]))", "-005|-5|-5|-5|-5|01"},
        {"util.printd('h', fake([2024, 0, 1, 0, -12, 0, 0]))", "12"},
        {"util.printd('yyyy mmm ddd', fake([12345, -1, 1, -1, 0, 0, 0]))", "12345 Apr Mon"},
        {"util.printd('yyyy m', fake([Infinity, -Infinity, 1, 0, 0, 0, 0]))",
         "9223372036854775807 -9223372036854775807"},
        {"util.printd('d', fake([2024, 0, '7', 0, 0, 0, 0]))", "7"},
        {"util.printd('d dd', fake([2024, 0, 7.9, 0, 0, 0, 0]))", "7 07"},
        {"util.printd('', fake([2024, 0, 1, 0, 0, NaN, 0]))", kInvalid},
        {"util.printd('yyyy', new Date(NaN))", kInvalid},
        {"util.printd('', new Date(NaN))", kInvalid},
        {"util.printd('yyyy', '2024-03-05')", kNeedsDate},
        {"util.printd('yyyy')", kNeedsDate},
        {"util.printd('yyyy', {})", kNeedsDate},
        {"var o = fake([2024, 0, 1, 0, 0, 0, 0]); o.getDay = 3; util.printd('yyyy', o)", kNeedsDate},
        {"var o = fake([2024, 0, 1, 0, 0, 0, 0]);"
         "Object.defineProperty(o, 'getHours', {get: function () { throw new Error('getter'); }});"
         "util.printd('yyyy', o)",
         "error: Error: getter"},
        {"util.printd('yyyy', fake([{valueOf: function () { throw new RangeError('num'); }}]))",
         "error: RangeError: num"},
        // A text longer than the run's whole heap fails as the interpreter's allocations do.
        {"util.printd('HM'.repeat(1 << 23), fake([0, 0, 1, 0, -1e18, -1e18, 0]))",
         "error: Error: alloc failed"},
        // The format's text is taken before the date is looked at.
        {"util.printd({toString: function () { throw new Error('format'); }}, 'x')",
         "error: Error: format"},
    });
}

// Separators stand for one another, so '/', '-' and a space all fit the same format, but nothing
// may be left over at either end. Units written without a separator share one run of digits, as in
// yyyymmdd. In 'mmdd yyyy' the token 315 is too short for the four digits of mmdd and so counts as
// month 315, which does not exist. Two-digit years turn at 50: 49 is 2049 and 50 is 1950. A later
// field replaces an earlier one, so '2023 2024' is 2024, and a month or day of 0 counts as 1. A
// weekday must be a real name but is not compared with the date: 15 March 2024 was a Friday, yet
// 'Monday' is accepted.
TEST_P(UtilDates, ScandReadsDates) {
    run_rows({
        {"s(util.scand('mm/dd/yyyy', '03/15/2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '3-15-2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '3 15 2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '03/15/24'))", "null"},
        {"s(util.scand('yyyymmdd', '20240315'))", "2024-03-15 00:00:00"},
        {"s(util.scand('yyyymmdd', '2024031'))", "null"},
        {"s(util.scand('yyyymmddHHMMss', '20240315103059'))", "2024-03-15 10:30:59"},
        {"s(util.scand('mmdd yyyy', '0315 2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mmdd yyyy', '315 2024'))", "null"},
        // A token shorter than its packed group is the first unit's value alone.
        {"s(util.scand('mmdd yyyy', '3 15 2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mm/dd/yy', '1/2/49'))", "2049-01-02 00:00:00"},
        {"s(util.scand('mm/dd/yy', '1/2/50'))", "1950-01-02 00:00:00"},
        {"s(util.scand('mm/dd/yy', '1/2/5'))", "2005-01-02 00:00:00"},
        {"s(util.scand('dd mmm yyyy', '5 MAR 2024'))", "2024-03-05 00:00:00"},
        {"s(util.scand('dd mmm yyyy', '5 march 2024'))", "2024-03-05 00:00:00"},
        {"s(util.scand('dd mmm yyyy', '5 Mar. 2024'))", "2024-03-05 00:00:00"},
        {"s(util.scand('dd mmm yyyy', '5 Sept 2024'))", "null"},
        {"s(util.scand('dd mmm yyyy', '5 Marc 2024'))", "null"},
        {"s(util.scand('dd mmm yyyy', '5 3 2024'))", "null"},
        {"s(util.scand('mmm yyyy', 'March 2024'))", "2024-03-01 00:00:00"},
        {"s(util.scand('dddd mm/dd/yyyy', 'Monday 03/15/2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('dddd mm/dd/yyyy', 'Mon 03/15/2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('dddd mm/dd/yyyy', 'Someday 03/15/2024'))", "null"},
        {"s(util.scand('dddd mm/dd/yyyy', '1 03/15/2024'))", "null"},
        {"s(util.scand('yyyy yyyy', '2023 2024'))", "2024-01-01 00:00:00"},
        {"s(util.scand('yyyy', '24'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '02/30/2024'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '02/29/2024'))", "2024-02-29 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '02/29/2023'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '02/29/1900'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '02/29/2000'))", "2000-02-29 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '00/00/2024'))", "2024-01-01 00:00:00"},
        {"s(util.scand('mm/dd/yyyy', '13/01/2024'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '04/31/2024'))", "null"},
        {"s(util.scand('mm/dd/yyyy', ' 03/15/2024'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '03/15/2024 '))", "null"},
        {"s(util.scand('mm/dd/yyyy', '03/15/2024.'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '03/15/2024 10'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '03/15'))", "null"},
        {"s(util.scand('mm/dd/yyyy', '\\uff10\\uff13/15/2024'))", "null"},
        // Long formats and texts are read part by part and token by token.
        {"s(util.scand('y-'.repeat(1 << 20), '1-'.repeat(1 << 20).slice(0, -1)))",
         "2001-01-01 00:00:00"},
        {"s(util.scand('yyyy' + 'M'.repeat(1 << 20), '2024'))", "null"},
        {"s(util.scand('yyyy' + 'Hs'.repeat(1 << 20), '2024' + '0'.repeat(3 << 20)))", "null"},
        {"s(util.scand('yyyy\\u5e74mm\\u6708dd\\u65e5', '2024\\u5e7403\\u670815\\u65e5'))",
         "2024-03-15 00:00:00"},
    });
}

// With tt the hour must fit the twelve-hour clock: 12 am is 0, 12 pm stays 12, 2 PM is 14, and 13
// pm gives null. Without an hour, pm alone means 0 + 12, noon. A time without any date field gives
// null. A literal letter in the format must appear in the text in either case, so T accepts t but
// not a space. In 'at' the t would be the am/pm token, so it needs a backslash to be literal; an
// escaped slash still works as a separator.
TEST_P(UtilDates, ScandReadsTimes) {
    run_rows({
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 2:30 PM'))", "2024-03-15 14:30:00"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 12:05 am'))", "2024-03-15 00:05:00"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 12:05 pm'))", "2024-03-15 12:05:00"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 13:00 pm'))", "null"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 2:30 p'))", "2024-03-15 14:30:00"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 2:30 noon'))", "null"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 2:30 10'))", "null"},
        {"s(util.scand('mm/dd/yyyy h:MM tt', '03/15/2024 2:30'))", "null"},
        {"s(util.scand('yyyy htt', '2024 10PM'))", "2024-01-01 22:00:00"},
        {"s(util.scand('yyyy hhMM tt', '2024 1030 pm'))", "2024-01-01 22:30:00"},
        {"s(util.scand('mm/dd/yyyy tt', '03/15/2024 pm'))", "2024-03-15 12:00:00"},
        {"s(util.scand('mm/dd/yyyy hh', '03/15/2024 12'))", "2024-03-15 12:00:00"},
        {"s(util.scand('mm/dd/yyyy HH:MM:ss', '03/15/2024 23:59:59'))", "2024-03-15 23:59:59"},
        {"s(util.scand('mm/dd/yyyy HH:MM:ss', '03/15/2024 24:00:00'))", "null"},
        {"s(util.scand('mm/dd/yyyy HH:MM:ss', '03/15/2024 23:60:00'))", "null"},
        {"s(util.scand('mm/dd/yyyy HH:MM:ss', '03/15/2024 23:59:60'))", "null"},
        {"s(util.scand('HH:MM', '10:30'))", "null"},
        {"s(util.scand('HH:MM', ''))", "null"},
        {"s(util.scand('', ''))", "null"},
        {"s(util.scand('yyyy-mm-ddTHH:MM', '2024-03-15T10:30'))", "2024-03-15 10:30:00"},
        {"s(util.scand('yyyy-mm-ddTHH:MM', '2024-03-15t10:30'))", "2024-03-15 10:30:00"},
        {"s(util.scand('yyyy-mm-ddTHH:MM', '2024-03-15 10:30'))", "null"},
        {"s(util.scand('mm/dd/yyyy at HH:MM', '03/15/2024 at 10:30'))", "null"},
        {"s(util.scand('mm/dd/yyyy a\\\\t HH:MM', '03/15/2024 at 10:30'))", "2024-03-15 10:30:00"},
        {"s(util.scand('mm/dd/yyyy\\\\', '03/15/2024'))", "2024-03-15 00:00:00"},
        {"s(util.scand('mm\\\\/dd/yyyy', '03 15 2024'))", "2024-03-15 00:00:00"},
    });
}

// An empty text means today at noon when the format holds a date, and a format without a year
// takes the current one. The second argument must be a primitive text; for a number, a Date or a
// String object the answer is null before the format is even converted, so a format whose toString
// throws does no harm beside 5 but throws beside '1/1/2024'.
TEST_P(UtilDates, ScandResultsAndNonTexts) {
    run_rows({
        {"var e = util.scand('mm/dd/yyyy', '03/15/2024');"
         "[e instanceof Date, e.getMilliseconds(), e === util.scand('mm/dd/yyyy', '03/15/2024')].join()",
         "true,0,false"},
        {"var e = util.scand('mm/dd/yyyy', ''); var n = new Date();"
         "[e.getFullYear() === n.getFullYear(), e.getMonth() === n.getMonth(),"
         " e.getDate() === n.getDate(), e.getHours(), e.getMinutes(), e.getSeconds(),"
         " e.getMilliseconds()].join()",
         "true,true,true,12,0,0,0"},
        {"var e = util.scand('mm/dd', '03/15');"
         "[e.getFullYear() === new Date().getFullYear(), e.getMonth(), e.getDate()].join()",
         "true,2,15"},
        {"String(util.scand('mm/dd/yyyy', 20240315))", "null"},
        {"String(util.scand('mm/dd/yyyy', new Date()))", "null"},
        {"String(util.scand('mm/dd/yyyy', new String('03/15/2024')))", "null"},
        {"String(util.scand('mm/dd/yyyy'))", "null"},
        {"String(util.scand('mm/dd/yyyy', Symbol('03/15/2024')))", "null"},
        {"String(util.scand({toString: function () { throw new Error('format'); }}, 5))", "null"},
        {"util.scand({toString: function () { throw new Error('format'); }}, '1/1/2024')",
         "error: Error: format"},
        {"util.scand({toString: function () { return 'yyyy'; }}, '2024').getFullYear()", "2024"},
        // A script that replaces the Date built-ins later changes nothing of what scand makes.
        {"Date.prototype.setHours = function () { throw new Error('replaced'); };"
         "Date = function () {}; s(util.scand('mm/dd/yyyy HH:MM', '03/15/2024 10:30'))",
         "2024-03-15 10:30:00"},
    });
}

// The clock times read here, 01:59, 03:30 and 23:30, occur exactly once on their days, so each has
// a single right answer. The distance from midnight to noon shows the change itself: 11 hours in
// spring and 13 in autumn. The two UTC instants are the moments of change: 01:00 UTC on 31 March
// jumps to 03:00 in Berlin, and 07:00 UTC on 10 March jumps to 03:00 in New York.
TEST_P(UtilDates, DaylightSavingDays) {
    // Wrapped in a string_view because comparing two const char* values would compare addresses,
    // not the texts.
    const bool berlin = std::string_view(GetParam().name) == "Europe/Berlin";
    // The last Sunday of March (Berlin) and the second Sunday of March (New York) start summer
    // time; the last Sunday of October and the first Sunday of November end it.
    const std::string spring = berlin ? "03/31/2024" : "03/10/2024";
    const std::string autumn = berlin ? "10/27/2024" : "11/03/2024";
    // The expected text is put together from the same date: in "03/31/2024", substr(0, 2) is "03"
    // and substr(3, 2) is "31", which gives "2024-03-31". These rows are std::string pairs because
    // a Row holds only a pointer and these scripts are built at run time.
    for (const auto& [script, expected] : std::vector<std::pair<std::string, std::string>>{
             {"s(util.scand('mm/dd/yyyy HH:MM', '" + spring + " 01:59'))",
              "2024-" + spring.substr(0, 2) + "-" + spring.substr(3, 2) + " 01:59:00"},
             {"s(util.scand('mm/dd/yyyy HH:MM', '" + spring + " 03:30'))",
              "2024-" + spring.substr(0, 2) + "-" + spring.substr(3, 2) + " 03:30:00"},
             {"s(util.scand('mm/dd/yyyy HH:MM', '" + autumn + " 23:30'))",
              "2024-" + autumn.substr(0, 2) + "-" + autumn.substr(3, 2) + " 23:30:00"},
             {"var e = util.scand('mm/dd/yyyy', '" + spring + "'); var f = util.scand('mm/dd/yyyy "
              "HH:MM', '" + spring + " 12:00'); (f - e) / 3600000",
              "11"},
             {"var e = util.scand('mm/dd/yyyy', '" + autumn + "'); var f = util.scand('mm/dd/yyyy "
              "HH:MM', '" + autumn + " 12:00'); (f - e) / 3600000",
              "13"},
             {"util.printd('yyyy-mm-dd HH:MM', new Date(Date.UTC(2024, 2, 31, 1)))",
              berlin ? "2024-03-31 03:00" : "2024-03-30 21:00"},
             {"util.printd('yyyy-mm-dd HH:MM', new Date(Date.UTC(2024, 2, 10, 7)))",
              berlin ? "2024-03-10 08:00" : "2024-03-10 03:00"},
         }) {
        SCOPED_TRACE(script);
        EXPECT_EQ(value_in_zone(std::string(kPrelude) + script), expected);
    }
}

// Seconds from 1901 to 2099, with the hours around the zone's changes of 2024 and of 2099.
std::vector<std::int64_t> timestamps() {
    // The seed is fixed, so each call returns the same list and a failure can be repeated.
    std::mt19937_64 rng(163163);
    // Both ends are included: they are the first second of 1901 and the last second of 2099, in
    // UTC. In local time the list reaches a little further, for example to 00:59:59 on 1 January
    // 2100 in Berlin.
    std::uniform_int_distribution<std::int64_t> any(-2177452800, 4102444799);
    std::vector<std::int64_t> out;
    for (std::int64_t edge : {1711846800LL, 1729990800LL, 1710054000LL, 1730613600LL, 4078429200LL, 4096573200LL, 4076636400LL, 4097196000LL}) {
        // Half-hour steps up to two hours on both sides give 9 times for an edge, 72 for the
        // eight. With the two ends below that makes 74, and random times fill the list up to 1000.
        // Both zones get all the edges, so one zone's change is an ordinary hour in the other.
        for (std::int64_t d = -7200; d <= 7200; d += 1800) out.push_back(edge + d);
    }
    // The ends are put in by hand because a random draw would hardly ever hit them.
    out.push_back(-2177452800);
    out.push_back(4102444799);
    while (out.size() < 1000) out.push_back(any(rng));
    return out;
}

// Writes a JavaScript array literal. Date wants milliseconds, hence the factor of 1000; the
// largest, about 4.1e12, is far below 2^53, so the script reads each number exactly.
std::string ms_array(const std::vector<std::int64_t>& ts) {
    std::string s = "[";
    for (std::size_t i = 0; i < ts.size(); ++i) {
        if (i > 0) s += ',';
        s += std::to_string(ts[i] * 1000);
    }
    return s + "]";
}

// A newline at the end adds no empty line, while an empty line in the middle is kept. That lets
// the output of a command, which ends in a newline, and a text made with join, which does not,
// give the same count.
std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        // The last line may lack its newline; it then ends at the end of the text, and start moves
        // past the size and stops the loop.
        if (end == std::string::npos) end = s.size();
        out.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Returns what the command wrote to its standard output, or an empty text if no pipe could be
// opened. The caller notices that through its count of lines.
std::string command_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

// Prints the same instants with the system's date command and with util.printd, then compares them
// line by line. The date command has its own way to the zone rules, so an error on the util side
// cannot hide in the expected values.
TEST_P(UtilDates, PrintdAgreesWithTheDateCommand) {
    auto ts = timestamps();
    // The process id keeps test processes that run at the same time from writing to each other's
    // file.
    auto file = std::filesystem::temp_directory_path() /
                ("quorvant-printd-" + std::to_string(::getpid()) + ".txt");
    {
        // The inner block closes the stream, which flushes it, before the command reads the file.
        // The '@' tells date that the number is seconds since 1970.
        std::ofstream f(file);
        for (auto t : ts) f << '@' << t << '\n';
    }
    // TZ and LC_ALL are set for the child process alone. The C locale gives English names, and %-d
    // drops the padding so that it matches the single d of the util format.
    std::string expected = command_output(std::string("TZ=") + GetParam().name +
                                          " LC_ALL=C date -f " + file.string() +
                                          " +'%Y-%m-%d %H:%M:%S|%A, %B %-d'");
    // Removed before the first assertion, so that a failing one does not leave the file behind.
    std::filesystem::remove(file);
    auto want = lines(expected);
    // The loop below indexes want and ts together, so a short or empty output has to stop the test
    // here.
    ASSERT_EQ(want.size(), ts.size());

    // One script formats the whole list, so a single run serves all 1000 instants.
    auto out = run_in_zone("var t = " + ms_array(ts) +
                           "; t.map(function (ms) { var d = new Date(ms);"
                           " return util.printd('yyyy-mm-dd HH:MM:ss', d) + '|' +"
                           " util.printd('dddd, mmmm d', d); }).join('\\n')");
    ASSERT_FALSE(out.error) << *out.error;
    auto got = lines(*out.result);
    ASSERT_EQ(got.size(), ts.size());
    int mismatches = 0;
    for (std::size_t i = 0; i < ts.size(); ++i) {
        // The count goes up on each difference, but only the first ten are reported; the check
        // after the loop still sees the full number.
        if (got[i] != want[i] && ++mismatches <= 10) {
            ADD_FAILURE() << "@" << ts[i] << ": util " << got[i] << ", date " << want[i];
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Writes each instant with printd, reads the text back with scand and compares only the fields
// that the format keeps. Instants themselves are not compared: in the repeated hour of autumn one
// clock time belongs to two of them. For 'mmmm d' the year read back is the current one, so 29
// February must give null when this year has no such day.
TEST_P(UtilDates, ScandReadsBackWhatPrintdWrote) {
    auto ts = timestamps();
    // Each format with the fields it keeps: Y year, M month, D day, h hours, m minutes,
    // s seconds; a leading 2 limits it to the years 1950 to 2049.
    auto out = run_in_zone(
        "var t = " + ms_array(ts) +
        ";\n"
        "var F = [['mm/dd/yyyy', 'YMD'], ['yyyymmdd', 'YMD'], ['dd mmm yyyy', 'YMD'],"
        " ['mmmm d', 'MD'], ['yyyy h:MM tt', 'Yhm'], ['yyyy-mm-dd\\\\THH:MM', 'YMDhm'],"
        " ['mm/dd/yyyy HH:MM:ss', 'YMDhms'], ['mm/dd/yy', '2YMD']];\n"
        "var get = {Y: 'getFullYear', M: 'getMonth', D: 'getDate', h: 'getHours',"
        " m: 'getMinutes', s: 'getSeconds'};\n"
        "var thisYear = new Date().getFullYear();"
        "var leap = new Date(thisYear, 1, 29).getMonth() === 1;\n"
        "var bad = []; var checked = 0;\n"
        "t.forEach(function (ms) { var d = new Date(ms);\n"
        "  F.forEach(function (f) { var keep = f[1];\n"
        "    if (keep[0] === '2') { var y = d.getFullYear(); if (y < 1950 || y > 2049) return;"
        "      keep = keep.slice(1); }\n"
        "    var text = util.printd(f[0], d); var e = util.scand(f[0], text); checked++;\n"
        "    if (keep === 'MD' && !leap && d.getMonth() === 1 && d.getDate() === 29) {\n"
        "      if (e !== null) bad.push(f[0] + ' ' + text + ': not null'); return; }\n"
        "    if (e === null) { bad.push(f[0] + ' ' + text + ': null'); return; }\n"
        "    if (keep === 'MD' && e.getFullYear() !== thisYear) bad.push(f[0] + ' ' + text + ': year');\n"
        "    for (var i = 0; i < keep.length; i++) { var g = get[keep[i]];\n"
        "      if (e[g]() !== d[g]()) { bad.push(f[0] + ' ' + text + ': ' + g + ' ' + e[g]()); break; } }\n"
        "  }); });\n"
        "checked + ' ' + bad.length + '\\n' + bad.slice(0, 10).join('\\n')");
    ASSERT_FALSE(out.error) << *out.error;
    // The first line holds two numbers, checked and failed, such as "7650 0". From the first space
    // on it must read " 0", that is, no failures; the lines after it carry up to ten examples for
    // the message.
    EXPECT_EQ(lines(*out.result).at(0).substr(lines(*out.result).at(0).find(' ')), " 0")
        << *out.result;
    // atoi stops at the space and so reads the first number. Seven formats are checked for each of
    // the 1000 instants, which makes 7000; only the two-digit year skips some. A total above 7000
    // proves that this eighth format was tried too, and that the script did not pass by checking
    // nothing.
    EXPECT_GT(std::atoi(out.result->c_str()), 7000) << *out.result;
}

}  // namespace

}  // namespace util_dates_test

}  // namespace quorvant_js
