// The lookups every visible text goes through, and the language a preference or a system
// locale names.

#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <vector>

namespace quorvant_ui::i18n {
namespace {

// Changes A to Z only, whatever the C locale is; bytes of non-ASCII characters pass through.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

// Compares whole tags, so "de-at" finds no row here; cutting a tag down to its language is the
// work of lang_from_tag.
std::optional<std::size_t> row_of_tag(std::string_view tag) {
    for (std::size_t i = 0; i < LANGUAGES.size(); ++i) {
        if (equal_ignoring_ascii_case(tag, LANGUAGES[i].tag)) return i;
    }
    return std::nullopt;
}

}  // namespace

// ---- the catalog's maps ----

std::optional<std::string_view> Catalog::plain(std::string_view english) const {
    // No entry is reported as nullopt and not as the English text, because command_label and
    // upper_label act differently when a translation is missing. The returned view points into
    // this catalog.
    if (plain_entries.empty()) return std::nullopt;
    const auto it = plain_entries.find(english);
    if (it == plain_entries.end()) return std::nullopt;
    return std::string_view(it->second);
}

std::optional<std::string_view> Catalog::contextual(std::string_view context,
                                                    std::string_view english) const {
    if (contextual_entries.empty()) return std::nullopt;
    // The context is matched first, then the English text within it; an entry under another
    // context is not used.
    const auto in = contextual_entries.find(context);
    if (in == contextual_entries.end()) return std::nullopt;
    const auto it = in->second.find(english);
    if (it == in->second.end()) return std::nullopt;
    return std::string_view(it->second);
}

std::optional<std::string_view> Catalog::id(std::string_view command_id) const {
    if (id_entries.empty()) return std::nullopt;
    const auto it = id_entries.find(command_id);
    if (it == id_entries.end()) return std::nullopt;
    return std::string_view(it->second);
}

const std::vector<std::string>* Catalog::plural(std::string_view singular,
                                                std::string_view plural) const {
    if (plural_entries.empty()) return nullptr;
    // Both English forms make up the key, so a call must pass exactly the pair that the catalog
    // was written with.
    const auto it = plural_entries.find(PluralKey{singular, plural});
    return it == plural_entries.end() ? nullptr : &it->second;
}

// ---- lookups ----

std::string_view t(std::string_view english) {
    // The view belongs either to the catalog or, without an entry, to the caller's own text; it
    // must not be kept longer than that text.
    return CURRENT->catalog().plain(english).value_or(english);
}

std::string_view tc(std::string_view context, std::string_view english) {
    // Without an entry for the context the result is English, even if plain has a translation of
    // the same text.
    return CURRENT->catalog().contextual(context, english).value_or(english);
}

std::string fmt(std::string_view text, std::initializer_list<Arg> args) {
    return fmt(text, std::span<const Arg>(args.begin(), args.size()));
}

// Fills placeholders in one pass from left to right. "Delete {n} fields" with n = 5 appends
// "Delete ", then "5", then goes on with " fields". Inserted values are not searched for further
// placeholders.
std::string fmt(std::string_view text, std::span<const Arg> args) {
    std::string out;
    out.reserve(text.size());
    while (true) {
        const auto open = text.find('{');
        if (open == std::string_view::npos) {
            out.append(text);
            return out;
        }
        out.append(text.substr(0, open));
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos) {
            // A brace that is never closed is ordinary text, copied with all that follows it.
            out.append(text.substr(open));
            return out;
        }
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const Arg* found = nullptr;
        for (const Arg& a : args) {
            // The first argument of a name wins if it is given twice.
            if (a.first == name) {
                found = &a;
                break;
            }
        }
        if (found != nullptr) {
            out.append(found->second);
        } else {
            // An unknown placeholder stays in the text, braces included, so a misspelt name in a
            // translation shows up on screen and loses nothing else.
            out.append(text.substr(open, close - open + 1));
        }
        text.remove_prefix(close + 1);
    }
}

std::string trn(Lang lang, std::uint64_t n, std::string_view singular, std::string_view plural) {
    // The English choice stands when the catalog has no entry for the pair, or an entry without
    // forms.
    std::string_view form = n == 1 ? singular : plural;
    if (const auto* forms = lang->catalog().plural(singular, plural); forms && !forms->empty()) {
        // A translation may hold fewer forms than the language's rule can return: index 3 with two
        // forms uses the last one, index 1, instead of reading past the end.
        const std::size_t index = std::min(lang->plural(n), forms->size() - 1);
        form = (*forms)[index];
    }
    // The largest 64-bit number has 20 digits, so to_chars always has room and its error code need
    // not be checked.
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), n).ptr;
    return fmt(form, {{"n", std::string_view(digits, static_cast<std::size_t>(end - digits))}});
}

std::string trn(std::uint64_t n, std::string_view singular, std::string_view plural) {
    return trn(CURRENT, n, singular, plural);
}

// ---- languages ----

std::optional<std::string_view> normalize_pref(std::string_view pref) {
    if (equal_ignoring_ascii_case(pref, "auto")) return std::string_view("auto");
    // Returns the table's own spelling, "DE" becoming "de"; the view never points into `pref`.
    if (auto row = row_of_tag(pref)) return LANGUAGES[*row].tag;
    return std::nullopt;
}

std::optional<Lang> lang_of_pref(std::string_view pref) {
    if (auto row = row_of_tag(pref)) return Lang(*row);
    return std::nullopt;
}

Lang frame_lang(std::string_view pref) {
    if (auto lang = lang_of_pref(pref)) return *lang;
    // Reached for "auto", which has no row, and equally for a preference that names no known
    // language.
    return system_lang::SYSTEM;
}

// Turns a locale name into a list of candidate tags and returns the first that has a row.
// "de_AT.UTF-8" loses its encoding, becomes "de-at", and gives the candidates "de-at" and "de";
// the second one matches.
std::optional<Lang> lang_from_tag(std::string_view tag) {
    // 1–3. The locale's language part, in lower case, cut into its subtags.
    tag = tag.substr(0, tag.find_first_of(".@"));
    // The parts below are views into this string, so it must stay unchanged while they are in use.
    std::string lowered(tag);
    for (char& c : lowered) c = c == '_' ? '-' : ascii_lower(c);
    std::vector<std::string_view> parts;
    for (std::string_view rest = lowered; !rest.empty();) {
        const auto dash = rest.find('-');
        const std::string_view part = rest.substr(0, dash);
        // Empty subtags are dropped: "zh__TW" reads like "zh_TW".
        if (!part.empty()) parts.push_back(part);
        if (dash == std::string_view::npos) break;
        rest.remove_prefix(dash + 1);
    }
    if (parts.empty()) return std::nullopt;
    // 4. The candidates, longest first.
    std::vector<std::string> candidates;
    // The full tag comes first and the bare language last: "zh-hant-tw", "zh-hant", "zh". The
    // steps below rely on that order.
    for (std::size_t k = parts.size(); k >= 1; --k) {
        std::string c(parts[0]);
        for (std::size_t i = 1; i < k; ++i) c.append("-").append(parts[i]);
        candidates.push_back(std::move(c));
    }
    const auto has_part = [&](std::string_view p) {
        return std::find(parts.begin(), parts.end(), p) != parts.end();
    };
    const auto insert_before_last = [&](std::string c) {
        // In front of the bare language but behind the more exact tags. There is at least one
        // candidate, so end() - 1 is valid.
        candidates.insert(candidates.end() - 1, std::move(c));
    };
    // 5. Chinese without a script subtag: the script of the region.
    if (parts[0] == "zh" && !has_part("hans") && !has_part("hant")) {
        bool traditional = false;
        for (std::string_view p : parts) {
            traditional = traditional || (p.size() == 2 && (p == "tw" || p == "hk" || p == "mo"));
        }
        // "zh_TW" gives "zh-tw", "zh-hant", "zh". A bare "zh" has no row of its own and is matched
        // only through the "zh-hans" added here.
        insert_before_last(traditional ? "zh-hant" : "zh-hans");
    }
    // 6. Portuguese of any region reads the Brazilian catalog.
    if (parts[0] == "pt" &&
        std::find(candidates.begin(), candidates.end(), "pt-br") == candidates.end()) {
        // "pt_PT" gives "pt-pt", "pt-br", "pt"; the test above avoids a second "pt-br" when the
        // tag already led to one.
        insert_before_last("pt-br");
    }
    // 7. Norwegian (and Nynorsk) read Bokmål.
    if (parts[0] == "no" || parts[0] == "nn") candidates.emplace_back("nb");
    // 8. The C locale is English.
    if (candidates.front() == "c" || candidates.front() == "posix") return Lang{};
    // 9.
    for (const std::string& c : candidates) {
        // Order decides: "nn_NO" tries "nn-no" and "nn" before it reaches the added "nb".
        if (auto row = row_of_tag(c)) return Lang(*row);
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::i18n
