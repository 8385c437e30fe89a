// Calendar arithmetic, PDF dates and the DER form of `Time`.

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "quorvant_sign/der.hpp"

namespace quorvant_sign::der {

namespace {

// The proleptic Gregorian calendar covers these years; outside them a day counts as
// 1970-01-01.
constexpr std::int64_t kMinYear = -262143;
constexpr std::int64_t kMaxYear = 262142;

// Century years count only when divisible by 400: 2000 is a leap year, 1900 isn't.
bool leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m indexes the table, so it must already be known to lie in 1 to 12.
std::int64_t month_days(std::int64_t y, std::int64_t m) {
    static constexpr std::int64_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a valid date (H. Hinnant's days_from_civil).
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March, which puts the leap day at the end; January and February
    // belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down and keep
    // yoe in 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A 400-year era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01.
    // For 1970-01-01, era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

struct Civil {
    std::int64_t y, m, d;
};

// The inverse of days_from_civil. Day 0 gives era 4, yoe 369 and doy 306, hence mp 10 and d 1;
// that is January of a March-based 1969, which the last line turns into 1970.
Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = yoe + era * 400;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    return {m <= 2 ? y + 1 : y, m, d};
}

// Digits only, all there: the value; else nothing.
std::optional<std::uint32_t> number(std::string_view s) {
    std::uint32_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        // Callers here pass at most four digits, so this can't overflow.
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return v;
}

// A sum can only overflow when both operands have the same sign, so the sign of b tells which
// limit to return.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return r;
}

}  // namespace

Time Time::from_unix(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t of_day = seconds % 86400;
    // Division truncates toward zero, so times before 1970 need a step back: -1 gives day 0 and
    // second -1, corrected to day -1 and second 86399, which is 1969-12-31 23:59:59.
    if (of_day < 0) {
        of_day += 86400;
        --days;
    }
    Time t;
    t.hour = static_cast<std::uint32_t>(of_day / 3600);
    t.minute = static_cast<std::uint32_t>(of_day / 60 % 60);
    t.second = static_cast<std::uint32_t>(of_day % 60);
    // Far beyond the calendar's years the day count alone says so; this also keeps the
    // conversion below from overflowing.
    constexpr std::int64_t kDayLimit = 262144LL * 366;
    Civil c{1970, 1, 1};
    if (days > -kDayLimit && days < kDayLimit) {
        c = civil_from_days(days);
        if (c.y < kMinYear || c.y > kMaxYear) c = {1970, 1, 1};
    }
    t.year = static_cast<std::uint32_t>(c.y);
    t.month = static_cast<std::uint32_t>(c.m);
    t.day = static_cast<std::uint32_t>(c.d);
    return t;
}

Time Time::add_seconds(std::int64_t seconds) const {
    std::int64_t days = 0;
    const auto y = static_cast<std::int64_t>(year);
    const auto m = static_cast<std::int64_t>(month);
    const auto d = static_cast<std::int64_t>(day);
    // An impossible date leaves `days` at 0, so it counts as 1970-01-01 with its time of day kept.
    // The month test must come before month_days, which uses m as an index.
    if (y <= kMaxYear && m >= 1 && m <= 12 && d >= 1 && d <= month_days(y, m)) {
        days = days_from_civil(y, m, d);
    }
    std::int64_t total = days * 86400 + std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 +
                         std::int64_t{second};
    total = saturating_add(total, seconds);
    return from_unix(total);
}

// Reads the PDF form YYYYMMDDHHmmSS with an optional offset and returns UTC. Only the year is
// required: "D:2024" gives midnight on 2024-01-01.
std::optional<Time> Time::from_pdf(std::string_view text) {
    if (text.starts_with("D:")) text.remove_prefix(2);
    // A field that is all there must be a number; one cut off takes its default.
    const auto field = [&](std::size_t at, std::size_t len,
                           std::uint32_t fallback) -> std::optional<std::uint32_t> {
        if (at + len > text.size()) return fallback;
        return number(text.substr(at, len));
    };
    if (text.size() < 4) return std::nullopt;
    Time t;
    const auto y = field(0, 4, 0), mo = field(4, 2, 1), d = field(6, 2, 1), h = field(8, 2, 0),
               mi = field(10, 2, 0), s = field(12, 2, 0);
    if (!y || !mo || !d || !h || !mi || !s || *y == 0) return std::nullopt;
    t = {*y, *mo, *d, *h, *mi, *s};
    if (text.size() <= 14) return t;
    const char mark = text[14];
    // Without a signed offset, as with a plain Z, the fields are taken as UTC as they stand.
    if (mark != '+' && mark != '-') return t;
    const auto part = [&](std::size_t at) -> std::int64_t {
        if (at + 2 > text.size()) return 0;
        return number(text.substr(at, 2)).value_or(0);
    };
    // In +02'00' the hours start at 15 and the minutes at 18, past the apostrophe. Local time is
    // ahead of UTC for a plus sign, so the offset is subtracted: 01:00 at +02'00' is 23:00 the day
    // before.
    const std::int64_t offset = part(15) * 3600 + part(18) * 60;
    return t.add_seconds(mark == '+' ? -offset : offset);
}

std::vector<std::uint8_t> Time::encode() const {
    std::string s;
    std::uint8_t tag = 0x18;
    // X.509 and CMS use UTCTime for 1950 to 2049 and GeneralizedTime elsewhere. The range must
    // agree with the pivot in Tlv::time, or a two-digit year would read back in the wrong century.
    if (year >= 1950 && year <= 2049) {
        tag = 0x17;
        s = fmt::format("{:02}", year % 100);
    } else {
        s = fmt::format("{:04}", year);
    }
    s += fmt::format("{:02}{:02}{:02}{:02}{:02}Z", month, day, hour, minute, second);
    return tlv(tag, View(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::string Time::to_string() const {
    return fmt::format("{:04}.{:02}.{:02} {:02}:{:02}:{:02} UTC", year, month, day, hour, minute,
                       second);
}

}  // namespace quorvant_sign::der
