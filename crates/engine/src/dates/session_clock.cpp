// The session's clock: the present moment, today's date and the texts made from it.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include <fmt/core.h>

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_engine/dates.hpp"
#include "quorvant_engine/session.hpp"
#include "utf8.hpp"

namespace quorvant_engine::session {

namespace {

// The system time in whole seconds, or none before the epoch.
std::optional<std::int64_t> system_secs() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (s < 0) return std::nullopt;
    return static_cast<std::int64_t>(s);
}

// Seconds to add to UTC for local time at that very moment, so daylight saving is included; UTC+2
// gives 7200. If the conversion fails, the time is treated as UTC.
std::int32_t platform_offset(std::int64_t seconds) {
    const auto t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

// A decimal group of the PDF date text; a leading "+" is accepted.
std::optional<std::int64_t> group(const std::string& text, std::size_t at, std::size_t len) {
    // A text too short for the group gives none instead of a partial number.
    if (at + len > text.size()) return std::nullopt;
    std::string_view s(text.data() + at, len);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Each part is optional on its own, so callers decide what a missing one means: today gives up
// without a year, month or day, while stamp_by_line puts 0 in its place.
struct LocalFields {
    std::optional<std::int64_t> year, month, day, hour, minute;
};

// None when the system clock is used and lies before the epoch.
std::optional<LocalFields> local_now(const Session& s) {
    std::int64_t seconds = 0;
    // A clock set on the session takes the place of the system time.
    if (s.clock) {
        seconds = s.clock();
    } else if (auto now = system_secs()) {
        seconds = *now;
    } else {
        return std::nullopt;
    }
    // With a session clock but no utc_offset the offset stays 0, so the result doesn't depend on
    // the time zone of the machine.
    std::int64_t offset = 0;
    if (s.utc_offset) offset = s.utc_offset();
    else if (!s.clock) offset = platform_offset(seconds);
    std::int64_t local = 0;
    // A sum that doesn't fit is held at the nearest limit. Overflow needs both numbers to have the
    // same sign, so the sign of the offset tells which limit.
    if (__builtin_add_overflow(seconds, offset, &local))
        local = offset > 0 ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
    // The offset is added beforehand so that the text shows local time. In "D:20240301143000" the
    // groups start after the two-character prefix and give 2024, 3, 1, 14 and 30.
    const std::string text = quorvant_cos::writer::pdf_date(local);
    return LocalFields{group(text, 2, 4), group(text, 6, 2), group(text, 8, 2),
                       group(text, 10, 2), group(text, 12, 2)};
}

// Rust-style debug quoting: the text in double quotes with the usual escapes.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char32_t c : utf8::decode(text)) {
        switch (c) {
        case U'"': out += "\\\""; break;
        case U'\\': out += "\\\\"; break;
        case U'\n': out += "\\n"; break;
        case U'\r': out += "\\r"; break;
        case U'\t': out += "\\t"; break;
        case U'\0': out += "\\0"; break;
        default:
            // Remaining control characters are written as hex in braces, so the escape character
            // 0x1B ends in u{1b}.
            if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
            else out += utf8::encode(c);
        }
    }
    return out + "\"";
}

// A given code wins over the session's language. If it is unknown, English is used and the
// session's language is not tried.
const dates::DateLanguage& language_of(const Session& s, const std::optional<std::string>& given) {
    const auto& code = given ? given : s.date_language;
    if (code)
        if (const auto* row = dates::find_language(*code)) return *row;
    return dates::english();
}

}  // namespace

// Plain seconds without the local offset. A system time before the epoch gives 0, while a session
// clock's value is returned as it is.
std::int64_t Session::now_secs() const {
    if (clock) return clock();
    return system_secs().value_or(0);
}

// Returns a default CalendarDate when a part of the date is missing. The casts lose nothing, as
// the parts come from two-digit groups without a minus sign.
CalendarDate Session::today() const {
    const auto f = local_now(*this);
    if (!f || !f->year || !f->month || !f->day) return {};
    return {*f->year, static_cast<std::uint32_t>(*f->month), static_cast<std::uint32_t>(*f->day)};
}

// A format given here is checked and can fail; otherwise the session's format or the default is
// used without a check. The language never causes an error, because language_of falls back to
// English.
quorvant_core::Result<std::string, std::string> Session::today_text(
    const std::optional<std::string>& format, const std::optional<std::string>& language) const {
    std::string pattern;
    if (format) pattern = QV_TRY(dates::check_date_format(*format));
    else pattern = date_format.value_or(std::string(dates::kDefaultFormat));
    const CalendarDate t = today();
    return dates::format_day(pattern, {t.year, t.month, t.day}, language_of(*this, language));
}

// Refuses the whole text if one character can't be encoded, and names those characters, so no
// question marks slip into the PDF in their place.
quorvant_core::Result<std::string, std::string> Session::today_text_for_pdf(
    const std::optional<std::string>& format, const std::optional<std::string>& language) const {
    std::string text = QV_TRY(today_text(format, language));
    const std::string bad = dates::unwritable(text);
    if (!bad.empty())
        return std::unexpected(fmt::format(
            "\"{}\" can't be written into the PDF yet: Fill & Sign text is Western European "
            "only ({}); pick a numeric format such as dd.mm.yyyy",
            text, bad));
    return text;
}

// The check comes before any change, so a bad format leaves the old one in force. The default is
// stored as no format at all, even when typed with blanks around it.
quorvant_core::Result<void, std::string> Session::set_date_format(std::string_view text) {
    std::string pattern = QV_TRY(dates::check_date_format(text));
    if (pattern == dates::kDefaultFormat) date_format.reset();
    else date_format = std::move(pattern);
    return {};
}

quorvant_core::Result<void, std::string> Session::set_date_language(
    const std::optional<std::string>& code) {
    if (!code) {
        date_language.reset();
        return {};
    }
    if (const auto* row = dates::find_language(*code)) {
        // Stores the table's spelling of the code, not the user's letter case or blanks.
        date_language = std::string(row->code);
        return {};
    }
    // An unknown code leaves the current language as it was and lists the codes that can be used.
    std::string codes;
    for (const auto& row : dates::DATE_LANGUAGES) {
        if (!codes.empty()) codes += ", ";
        codes += row.code;
    }
    return std::unexpected(
        fmt::format("unknown date language {} (use one of {})", debug_quoted(*code), codes));
}

// At 14:05 on 1 March 2024 the author "Editor" gives "By Editor at 2:05 pm, Mar 01, 2024". A blank
// author drops the "By" part. Month names are English whatever the date language is.
std::string Session::stamp_by_line(std::string_view author) const {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Without a usable time all parts are 0, and the line reads "at 12:00 am, Jan 00, 0" instead
    // of failing.
    const auto f = local_now(*this).value_or(LocalFields{0, 0, 0, 0, 0});
    const std::int64_t hour = f.hour.value_or(0);
    const std::int64_t minute = f.minute.value_or(0);
    const std::int64_t month = f.month.value_or(0);
    const std::int64_t day = f.day.value_or(0);
    const std::int64_t year = f.year.value_or(0);

    std::string prefix;
    const std::string_view who = utf8::trim(author);
    if (!who.empty()) prefix = fmt::format("By {} ", who);
    // Twelve-hour dial: 0 and 12 both show 12, and 13 shows 1.
    const std::int64_t dial = hour % 12 == 0 ? 12 : hour % 12;
    const char* half = hour < 12 ? "am" : "pm";
    // The clamp keeps the index within the twelve names; a missing month, 0, shows as Jan.
    const auto m = static_cast<std::size_t>(std::clamp<std::int64_t>(month, 1, 12) - 1);
    return fmt::format("{}at {}:{:02} {}, {} {:02}, {}", prefix, dial, minute, half, kMonths[m],
                       day, year);
}

}  // namespace quorvant_engine::session
