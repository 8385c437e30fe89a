#pragma once
// One language's parsed catalog: the four read-only maps the lookups read, keyed by the English
// text, and the field helpers the catalog parser uses.

#include "quorvant_core/result.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorvant_ui::i18n {

// A plural entry's key as the lookup has it: the English singular and plural, which the map
// holds joined by "|".
struct PluralKey {
    std::string_view one, other;
};

// Hashes a borrowed text (or the two halves of a plural key as if joined), so that a map keyed
// by std::string is searched without making a string.
struct TextHash {
    using is_transparent = void;
    static constexpr std::uint64_t kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
    static std::uint64_t feed(std::uint64_t h, std::string_view s) noexcept {
        for (const char c : s) h = (h ^ static_cast<unsigned char>(c)) * kPrime;
        return h;
    }
    std::size_t operator()(std::string_view s) const noexcept {
        return static_cast<std::size_t>(feed(kBasis, s));
    }
    std::size_t operator()(const std::string& s) const noexcept {
        return (*this)(std::string_view(s));
    }
    std::size_t operator()(PluralKey k) const noexcept {
        return static_cast<std::size_t>(feed(feed(feed(kBasis, k.one), "|"), k.other));
    }
};
struct TextEq {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    bool operator()(std::string_view a, PluralKey k) const noexcept {
        return a.size() == k.one.size() + 1 + k.other.size() && a.starts_with(k.one) &&
               a[k.one.size()] == '|' && a.ends_with(k.other);
    }
    bool operator()(PluralKey k, std::string_view a) const noexcept { return (*this)(a, k); }
};
template <class V>
using TextMap = std::unordered_map<std::string, V, TextHash, TextEq>;

struct Catalog {
    // English text → translation (entries without a context).
    TextMap<std::string> plain_entries;
    // Context → (English text → translation).
    TextMap<TextMap<std::string>> contextual_entries;
    // Command id → menu text.
    TextMap<std::string> id_entries;
    // English singular, "|", English plural → the forms in the order of the plural rule.
    TextMap<std::vector<std::string>> plural_entries;

    bool empty() const {
        return plain_entries.empty() && contextual_entries.empty() && id_entries.empty() &&
               plural_entries.empty();
    }
    // Exact (byte-wise) lookups; none when the catalog has no entry. The views live as long as
    // the catalog.
    std::optional<std::string_view> plain(std::string_view english) const;
    std::optional<std::string_view> contextual(std::string_view context,
                                               std::string_view english) const;
    std::optional<std::string_view> id(std::string_view command_id) const;
    // The forms of the plural entry of singular and plural; null when there is none.
    const std::vector<std::string>* plural(std::string_view singular,
                                           std::string_view plural) const;
};

namespace catalog {

// The names of the placeholders of `text` (for each "{", the text up to the next "}"), sorted
// byte-wise, duplicates kept; an unclosed "{" ends the scan.
std::vector<std::string> placeholders(std::string_view text);

// One catalog field with its escapes resolved: "\n" a line feed, "\t" a tab, "\\" a backslash.
// Any other escape, and a backslash at the very end, fail with a text for the catalog's reader.
quorvant_core::Result<std::string, std::string> unescape(std::string_view field);

// One accepted catalog line, its fields unescaped.
struct Entry {
    std::string context;
    std::string source;
    std::string translation;
};

// The number of plural forms of a rule: the largest form index it gives for the counts 0 to
// 1000, plus one.
std::size_t plural_forms(PluralRule rule);

// A catalog text read line by line, and the rejected lines as "line N: why", in line order.
struct Parsed {
    Catalog catalog;
    std::vector<std::string> errors;
};

// Parses a catalog text (UTF-8; lines of context TAB source TAB translation; "#" as the first
// byte makes a comment) for a language of `forms` plural forms. A rejected line is left out;
// the first of two lines with the same context and source wins.
Parsed parse(std::string_view text, std::size_t forms);

// The text a field is quoted as in an error line: in double quotes, with backslash, double
// quote and control characters escaped.
std::string quoted(std::string_view field);

// Builds a language's catalog from its compiled-in text, logging every rejected line once as a
// warning. English, and a language whose catalog is not compiled in, have an empty one.
Catalog load(const LangInfo& lang);

// The languages the interface can be shown in: English and every language whose catalog is
// compiled in, in table order. Tests may stand a fixture set in (`testing::ScopedLanguages`).
std::vector<Lang> available_languages();

}  // namespace catalog

namespace testing {

// Stands `catalog` in for `lang`'s own catalog while the guard lives (tests: the program ships
// English only, so other languages are proven with small catalogs made in the test). The
// catalog must outlive the guard; guards of one language must not overlap.
class ScopedCatalog {
public:
    ScopedCatalog(Lang lang, const Catalog& catalog);
    ~ScopedCatalog();
    ScopedCatalog(const ScopedCatalog&) = delete;
    ScopedCatalog& operator=(const ScopedCatalog&) = delete;

private:
    Lang lang_;
};

// Stands `languages` in for the answer of available_languages while the guard lives.
class ScopedLanguages {
public:
    explicit ScopedLanguages(std::vector<Lang> languages);
    ~ScopedLanguages();
    ScopedLanguages(const ScopedLanguages&) = delete;
    ScopedLanguages& operator=(const ScopedLanguages&) = delete;
};

}  // namespace testing

}  // namespace quorvant_ui::i18n
