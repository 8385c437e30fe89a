/*
 * Reads release version strings, ranks them and prints them back. parse tidies loose input and
 * passes it to parse_strict, which wants three numeric parts with optional pre-release and build
 * parts; a core of two parts gets a second try with ".0" added. Bad input gives nullopt at every
 * stage. precedence leaves the build part out, so two versions can rank equal and still print
 * differently through text().
 */
#include "morvo_update/version.hpp"

#include "unicode_text.hpp"

#include <charconv>

namespace morvo_update::version {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

bool identifier_chars(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_digit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-') {
            return false;
        }
    }
    return true;
}

// A leading zero is refused, so "0" passes and "01" doesn't. A value past 64 bits makes from_chars
// report an error and is refused too, not wrapped.
std::optional<std::uint64_t> number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// `s` split at every `sep`; empty parts kept.
std::vector<std::string_view> split(std::string_view s, char sep) {
    // The parts are views into the caller's text. "1..2" gives "1", "" and "2", and empty input
    // gives one empty part, which the callers' checks then refuse.
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = s.find(sep);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

std::optional<Version> parse_strict(std::string_view s) {
    Version v;
    // The build part is cut off before the search for '-', because it may hold hyphens itself: in
    // "1.0.0+a-b" there is no pre-release.
    if (const auto plus = s.find('+'); plus != std::string_view::npos) {
        const auto build = s.substr(plus + 1);
        for (auto id : split(build, '.')) {
            if (!identifier_chars(id)) return std::nullopt;
        }
        v.build = std::string(build);
        s = s.substr(0, plus);
    }
    if (const auto dash = s.find('-'); dash != std::string_view::npos) {
        for (auto id : split(s.substr(dash + 1), '.')) {
            if (!identifier_chars(id)) return std::nullopt;
            if (all_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
            v.pre.emplace_back(id);
        }
        s = s.substr(0, dash);
    }
    const auto core = split(s, '.');
    if (core.size() != 3) return std::nullopt;
    const auto major = number(core[0]);
    const auto minor = number(core[1]);
    const auto patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    return v;
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    // Digits are compared as text, without conversion, so their length can't overflow anything:
    // "9" ranks below "10" by size.
    const bool an = all_digits(a);
    const bool bn = all_digits(b);
    if (an && bn) {
        // Numeric identifiers have no leading zeros, so the longer one is the greater.
        if (a.size() != b.size()) return a.size() <=> b.size();
        return a.compare(b) <=> 0;
    }
    if (an) return std::strong_ordering::less;
    if (bn) return std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

} // namespace

std::string Version::text() const {
    std::string out =
        std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre.size(); ++i) {
        out += i == 0 ? "-" : ".";
        out += pre[i];
    }
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering precedence(const Version& a, const Version& b) {
    if (const auto c = a.major <=> b.major; c != 0) return c;
    if (const auto c = a.minor <=> b.minor; c != 0) return c;
    if (const auto c = a.patch <=> b.patch; c != 0) return c;
    // A release ranks above its own pre-releases: 1.0.0 comes after 1.0.0-rc.1.
    if (a.pre.empty() != b.pre.empty()) {
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    for (std::size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i) {
        if (const auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    }
    // With all shared identifiers equal, the longer list is the greater: alpha ranks below
    // alpha.1.
    return a.pre.size() <=> b.pre.size();
}

std::optional<Version> parse(std::string_view text) {
    std::string_view s = text::trim_unicode(text);
    if (!s.empty() && (s[0] == 'v' || s[0] == 'V')) s.remove_prefix(1);
    if (s.empty() || s.size() > 64) return std::nullopt;
    std::string work(s);
    if (work.find('~') != std::string::npos) {
        // The text is cut at the first '-' before '~' becomes '-', so "1.2.3~rc1-2" is read as
        // "1.2.3-rc1".
        work = work.substr(0, work.find('-'));
        for (char& c : work) {
            if (c == '~') c = '-';
        }
    }
    if (auto v = parse_strict(work)) return v;
    // Only the text before the first '-' or '+' is counted, so dots in the tail don't matter:
    // "1.2-rc.1" becomes "1.2.0-rc.1".
    const auto cut = work.find_first_of("-+");
    const std::string_view core = std::string_view(work).substr(0, cut);
    const std::string_view tail =
        cut == std::string::npos ? std::string_view{} : std::string_view(work).substr(cut);
    const auto parts = split(core, '.');
    if (parts.size() != 2 || !all_digits(parts[0]) || !all_digits(parts[1])) return std::nullopt;
    return parse_strict(std::string(core) + ".0" + std::string(tail));
}

} // namespace morvo_update::version
