/*
 * Words a point in time as a distance from now, in the current language, and switches to a plain
 * UTC date once a week has passed. ago reads the system clock and hands it to ago_at, which does
 * all the choosing from its arguments and so gives repeatable results for a fixed now. Dates come
 * from utc_stamp, cut to their first ten characters.
 */
#include "quorvant_ui/i18n/time_ago.hpp"

#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>

namespace quorvant_ui::i18n {

std::string ago_at(std::int64_t seconds, std::uint32_t nanos, std::int64_t now_seconds,
                   std::uint32_t now_nanos) {
    std::int64_t d = 0;
    // The times can lie far enough apart that a plain subtraction would overflow, which is
    // undefined for signed numbers.
    const bool overflow = __builtin_sub_overflow(now_seconds, seconds, &d);
    if (overflow) {
        // Only a time far in the future or the past gets here.
        if (now_seconds < seconds) return std::string(i18n::t("just now"));
        return utc_stamp(seconds, nanos).substr(0, 10);
    }
    if (now_nanos < nanos) --d;  // whole seconds, the part of a second below counted down
    // A time in the future gives a negative d and ends here as well.
    if (d < 60) return std::string(i18n::t("just now"));
    if (d < 3600) return i18n::fmt(i18n::t("{n} min ago"), {{"n", std::to_string(d / 60)}});
    if (d < 86400) return i18n::fmt(i18n::t("{n} h ago"), {{"n", std::to_string(d / 3600)}});
    if (d < 172800) return std::string(i18n::t("yesterday"));
    if (d < 604800) return i18n::fmt(i18n::t("{n} days ago"), {{"n", std::to_string(d / 86400)}});
    return utc_stamp(seconds, nanos).substr(0, 10);
}

std::string ago(std::int64_t seconds, std::uint32_t nanos) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // floor, unlike a cast, rounds down before the epoch too, so the nanoseconds left over are
    // never negative.
    const auto s = std::chrono::floor<std::chrono::seconds>(now);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - s);
    return ago_at(seconds, nanos, s.count(), static_cast<std::uint32_t>(ns.count()));
}

std::string utc_stamp(std::int64_t seconds, std::uint32_t) {
    using namespace std::chrono;
    // Before the epoch counts as the epoch; past the calendar's last year, its last day.
    constexpr std::int64_t kLastDay =
        sys_days{year{32767} / December / 31}.time_since_epoch().count();
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    std::int64_t day = s / 86400;
    std::int64_t rest = s % 86400;
    if (day > kLastDay) {
        day = kLastDay;
        // The last second of the day, shown as 23:59.
        rest = 86399;
    }
    const year_month_day ymd{sys_days{days{day}}};
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02} UTC", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                       rest / 3600, rest % 3600 / 60);
}

} // namespace quorvant_ui::i18n
