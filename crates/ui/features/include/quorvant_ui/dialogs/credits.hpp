#pragma once
// The About dialog's credits: the compiled-in tables of contributors and of the models credited
// with commits, and how the Contributors tab orders and words them.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::dialogs::credits {

// Line deltas: the difference of two 64-bit counts needs 65 bits.
__extension__ using Int128 = __int128;

struct Contributor {
    std::string_view login;  // the handle on the code-hosting service, without "@"
    std::string_view first;  // first commit, "2025-01-31T12:00:00Z"
    std::string_view last;   // last commit, same form
    std::optional<std::string_view> display_name;
    std::optional<std::string_view> real_name;
    std::uint64_t prs = 0, commits = 0, added = 0, deleted = 0, bin_added = 0, bin_deleted = 0;

    // The hover line: "@{login}: {prs} PRs, {commits} commits, +{added} / −{deleted} lines
    // (Δ {delta}), +{bin_added} / −{bin_deleted} binary assets, {first} – {last}", translated.
    std::string summary() const;
};

struct ModelCredit {
    std::string_view company, model, version;
    std::uint64_t commits = 0, added = 0, deleted = 0;
};

// How the Contributors tab is shown; kept in the toolkit's temporary memory.
struct View {
    std::uint8_t direction = 1;   // 1 ascending, 0 descending
    std::uint8_t layout = 0;      // 0 flowing names, 1 table
    std::uint8_t name_shown = 0;  // 0 username, 1 display name, 2 real name
    std::uint8_t sort_key = 8;    // 0–9 (kSortKeys)
    friend bool operator==(const View&, const View&) = default;
};

struct SortKey {
    std::string_view combo;   // the combo box's label
    std::string_view header;  // the table column's header
    bool ascending;           // the direction set when the key is chosen
};
inline constexpr SortKey kSortKeys[10] = {
    {"Name (A\u2013Z)", "Name", true},
    {"Merged PRs", "PRs", false},
    {"Commits", "Commits", false},
    {"Lines added", "+LOC", false},
    {"Lines deleted", "\u2212LOC", false},
    {"Line delta", "\u0394LOC", false},
    {"Binary assets added", "+Bin", false},
    {"Binary assets removed", "\u2212Bin", false},
    {"First commit", "First", true},
    {"Last commit", "Last", true},
};

// The built-in tables (empty in a copy built without credit data) and their totals.
std::span<const Contributor> contributors();
std::span<const ModelCredit> models();
// The sum of the contributors' commits.
std::uint64_t total_commits(std::span<const Contributor> people);
// The commit count the Models tab is given: its largest row.
std::uint64_t model_commits(std::span<const ModelCredit> rows);

// Digits with "," every three from the right, whatever the language: 1234567 → "1,234,567".
std::string group(std::uint64_t n);
// "+" or "−" (U+2212) and `group` of the magnitude; 0 is "+0".
std::string signed_group(Int128 n);
// A timestamp's date: its first ten characters; a text of ten or fewer, or one whose eleventh
// byte is inside a character, whole; an empty one "—".
std::string date_text(std::string_view stamp);
// The name shown for `c` in mode `name_shown` (0–2): the chosen name when it has one, else "@"
// and the login.
std::string shown_name(const Contributor& c, std::uint8_t name_shown);
// Orders two contributors by one sort key (0–9), ascending.
std::strong_ordering compare(const Contributor& a, const Contributor& b, std::uint8_t name_shown,
                             std::uint8_t sort_key);
// The contributors in the tab's order: the key in the view's direction, then the shown name and
// the login ascending. Stable.
std::vector<const Contributor*> sorted(std::span<const Contributor> people, const View& view);
// Chooses `key` with its own default direction.
void choose_key(View& view, std::uint8_t key);
// A model's share of `total` commits, in the shortest form that reads back exactly, with "%":
// 452 of 627 → "72.08931419457736%". The divisor is never below `handed`, nor below 1.
std::string share(std::uint64_t commits, std::uint64_t total, std::uint64_t handed);

}  // namespace quorvant_ui::dialogs::credits
