/*
 * Turns one included list of credits into two compile-time tables, people and models, and supplies
 * the ordering and text for showing them. The list is read twice, with macros that keep one kind
 * of entry and drop the other. sorted() orders pointers into the people table by the key,
 * direction and name form held in a View, which choose_key() updates. The formatting helpers turn
 * counts, dates and shares into text, and Contributor::summary() joins several of them into one
 * sentence.
 */
#include "quorvant_ui/dialogs/credits.hpp"

#include "quorvant_ui/i18n/i18n.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace quorvant_ui::dialogs::credits {
namespace {

// __int128 is a compiler extension; the prefix keeps pedantic builds from warning about it.
__extension__ using UInt128 = unsigned __int128;

// Each entry expands to an initializer with its own trailing comma, which is why the sentinel can
// follow directly. The macro is variadic because the preprocessor splits arguments at commas
// inside braces.
#define CONTRIBUTOR(...) Contributor __VA_ARGS__,
#define MODEL(...)
constexpr Contributor kPeople[] = {
#include "table.inc"
    Contributor{}};  // a sentinel, so that an empty table still compiles; never listed
#undef CONTRIBUTOR
#undef MODEL
#define CONTRIBUTOR(...)
#define MODEL(...) ModelCredit __VA_ARGS__,
constexpr ModelCredit kModels[] = {
#include "table.inc"
    ModelCredit{}};
#undef CONTRIBUTOR
#undef MODEL

// Uses ICU's root locale, so the order does not depend on the user's language; under Turkish
// rules, for one, "I" would not become "i". The length is capped because ICU takes a 32-bit count.
std::string lower(std::string_view s) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(
        icu::StringPiece(s.data(), static_cast<std::int32_t>(std::min<std::size_t>(s.size(), INT32_MAX))));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

// The shown name as it sorts: every leading "@" removed, lower-cased.
std::string name_key(const Contributor& c, std::uint8_t name_shown) {
    std::string name = shown_name(c, name_shown);
    std::string_view v = name;
    while (v.starts_with('@')) v.remove_prefix(1);
    return lower(v);
}

// Plain byte order without any language rules. An empty string comes before every other.
std::strong_ordering bytes(std::string_view a, std::string_view b) {
    const int r = a.compare(b);
    return r < 0 ? std::strong_ordering::less
                 : r > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Widened before subtracting: 3 added and 5 deleted must give -2, while unsigned 64-bit arithmetic
// would wrap to a huge number.
Int128 delta(const Contributor& c) {
    return static_cast<Int128>(c.added) - static_cast<Int128>(c.deleted);
}

}  // namespace

// One less than the array's size, to leave out the sentinel.
std::span<const Contributor> contributors() { return {kPeople, std::size(kPeople) - 1}; }
std::span<const ModelCredit> models() { return {kModels, std::size(kModels) - 1}; }

std::uint64_t total_commits(std::span<const Contributor> people) {
    std::uint64_t n = 0;
    for (const auto& c : people) n += c.commits;
    return n;
}

// The largest single count, not the sum: rows of 5 and 9 give 9, and no rows give 0.
std::uint64_t model_commits(std::span<const ModelCredit> rows) {
    std::uint64_t n = 0;
    for (const auto& m : rows) n = std::max(n, m.commits);
    return n;
}

std::string group(std::uint64_t n) {
    const std::string digits = fmt::format("{}", n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the number of digits left is a multiple of three: 1234567 gets one
        // with six left and one with three left, giving 1,234,567. The i > 0 test keeps 123 from
        // starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Zero counts as positive and reads "+0". Negative numbers get a real minus sign, and adding 1
// before negating keeps even the lowest 128-bit value from overflowing: -5 becomes 4, then 5.
std::string signed_group(Int128 n) {
    if (n >= 0) return "+" + group(static_cast<std::uint64_t>(n));
    // Magnitudes here are differences of two 64-bit counts, so they fit 64 bits.
    const auto mag = static_cast<UInt128>(-(n + 1)) + 1;
    return "\u2212" + group(static_cast<std::uint64_t>(mag));
}

std::string date_text(std::string_view stamp) {
    // A stamp longer than ten bytes is cut to its first ten, unless the cut would split a UTF-8
    // character; then it is returned whole. The length test must come first, as it makes stamp[10]
    // valid.
    if (stamp.empty()) return "\u2014";
    if (stamp.size() <= 10 || (static_cast<unsigned char>(stamp[10]) & 0xC0) == 0x80)
        return std::string(stamp);
    return std::string(stamp.substr(0, 10));
}

// A form the person has no name for falls back to "@" and the login, so the result is never
// missing.
std::string shown_name(const Contributor& c, std::uint8_t name_shown) {
    if (name_shown == 1 && c.display_name) return std::string(*c.display_name);
    if (name_shown == 2 && c.real_name) return std::string(*c.real_name);
    return "@" + std::string(c.login);
}

// Always ascending; sorted() does any reversing. The case numbers are the keys choose_key()
// accepts as indexes into kSortKeys, so the two must stay in step. An unknown key calls everyone
// equal.
std::strong_ordering compare(const Contributor& a, const Contributor& b, std::uint8_t name_shown,
                             std::uint8_t sort_key) {
    switch (sort_key) {
    case 0: return bytes(name_key(a, name_shown), name_key(b, name_shown));
    case 1: return a.prs <=> b.prs;
    case 2: return a.commits <=> b.commits;
    case 3: return a.added <=> b.added;
    case 4: return a.deleted <=> b.deleted;
    case 5: return delta(a) <=> delta(b);
    case 6: return a.bin_added <=> b.bin_added;
    case 7: return a.bin_deleted <=> b.bin_deleted;
    case 8: return bytes(a.first, b.first);
    case 9: return bytes(a.last, b.last);
    default: return std::strong_ordering::equal;
    }
}

std::vector<const Contributor*> sorted(std::span<const Contributor> people, const View& view) {
    std::vector<const Contributor*> out;
    out.reserve(people.size());
    for (const auto& c : people) out.push_back(&c);
    std::stable_sort(out.begin(), out.end(), [&](const Contributor* a, const Contributor* b) {
        auto by_key = compare(*a, *b, view.name_shown, view.sort_key);
        // Only the chosen key is reversed, not the tie-breaks after it. With commits of 7, 7 and 3
        // in descending order, the two 7s come first, still by name from A to Z, then by login.
        if (view.direction == 0) by_key = 0 <=> by_key;
        if (by_key != 0) return by_key < 0;
        if (auto by_name = compare(*a, *b, view.name_shown, 0); by_name != 0) return by_name < 0;
        return a->login < b->login;
    });
    return out;
}

void choose_key(View& view, std::uint8_t key) {
    // An unknown key leaves the view as it was. A valid one also resets the direction to that
    // column's default, even if it was already chosen.
    if (key >= std::size(kSortKeys)) return;
    view.sort_key = key;
    view.direction = kSortKeys[key].ascending ? 1 : 0;
}

std::string share(std::uint64_t commits, std::uint64_t total, std::uint64_t handed) {
    // Dividing by the larger of the two totals, and by at least 1, rules out a division by zero:
    // 30 commits with a total of 40 and 120 handed in give 25 percent.
    const std::uint64_t d = std::max({total, handed, std::uint64_t{1}});
    const double v = static_cast<double>(commits) * 100.0 / static_cast<double>(d);
    return fmt::format("{}%", v);
}

std::string Contributor::summary() const {
    // Each number is formatted into a named local, so its text stays alive while i18n::fmt reads
    // it. The binary counts are printed without grouping.
    const std::string s_prs = group(prs), s_commits = group(commits), s_added = group(added),
                      s_deleted = group(deleted), s_delta = signed_group(delta(*this)),
                      s_bin_added = fmt::format("{}", bin_added),
                      s_bin_deleted = fmt::format("{}", bin_deleted), s_first = date_text(first),
                      s_last = date_text(last);
    return i18n::fmt(i18n::t("@{login}: {prs} PRs, {commits} commits, +{added} / \u2212{deleted} "
                             "lines (\u0394 {delta}), +{bin_added} / \u2212{bin_deleted} binary "
                             "assets, {first} \u2013 {last}"),
                     {{"login", login},
                      {"prs", s_prs},
                      {"commits", s_commits},
                      {"added", s_added},
                      {"deleted", s_deleted},
                      {"delta", s_delta},
                      {"bin_added", s_bin_added},
                      {"bin_deleted", s_bin_deleted},
                      {"first", s_first},
                      {"last", s_last}});
}

}  // namespace quorvant_ui::dialogs::credits
