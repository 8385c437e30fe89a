// The field helpers of the catalog reader, and the building of a language's catalog.

#include "quorvant_ui/i18n/catalog.hpp"

#include "quorvant_core/log.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace quorvant_ui::i18n::catalog {

// Sorted with repeats kept, so two texts compare equal when they use the same names equally often
// in any order: "{b} {a} {a}" gives a, a, b. An opening brace that is never closed ends the scan.
std::vector<std::string> placeholders(std::string_view text) {
    std::vector<std::string> names;
    while (true) {
        const auto open = text.find('{');
        if (open == std::string_view::npos) break;
        const auto close = text.find('}', open + 1);
        if (close == std::string_view::npos) break;
        names.emplace_back(text.substr(open + 1, close - open - 1));
        text.remove_prefix(close + 1);
    }
    std::sort(names.begin(), names.end());
    return names;
}

quorvant_core::Result<std::string, std::string> unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Must come before the read of the next character, which would otherwise run past the end
        // of the field.
        if (i + 1 == field.size()) {
            return std::unexpected(
                std::string("trailing backslash; use \\\\ for a literal backslash"));
        }
        const char next = field[++i];
        switch (next) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case '\\': out.push_back('\\'); break;
            default: {
                // The escaped character whole, when it starts a multi-byte UTF-8 sequence.
                std::size_t len = 1;
                const auto lead = static_cast<unsigned char>(next);
                if (lead >= 0xF0) len = 4;
                else if (lead >= 0xE0) len = 3;
                else if (lead >= 0xC0) len = 2;
                // `substr` stops at the end of the field, so a sequence that is cut short is still
                // read within bounds.
                const std::string_view ch = field.substr(i, len);
                return std::unexpected("unknown escape \\" + std::string(ch) +
                                       "; use \\n, \\t or \\\\");
            }
        }
    }
    return out;
}

// Finds the count by trying the rule on 0 to 1000: a rule that gives 0 for one and 1 for all else
// has 2 forms. A rule must therefore reach its highest form within that range.
std::size_t plural_forms(PluralRule rule) {
    std::size_t most = 0;
    for (std::uint64_t n = 0; n <= 1000; ++n) most = std::max(most, rule(n));
    return most + 1;
}

std::string quoted(std::string_view field) {
    std::string out = "\"";
    for (const char c : field) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += ::fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
    return out;
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Empty parts are kept and there is always at least one: "a||b" gives "a", "" and "b". The parts
// are views, so the text behind `text` must outlive them.
std::vector<std::string_view> split(std::string_view text, char at) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto cut = text.find(at);
        parts.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) return parts;
        text.remove_prefix(cut + 1);
    }
}

// An empty line counts as blank, and `parse` relies on that when it looks at `line.front()` next.
bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\v\f\r") == std::string_view::npos;
}

// The checks of one line after its fields are unescaped; the error text, or none.
std::optional<std::string> check(const Entry& e, std::size_t forms) {
    // Comes before the split by context, so it holds for `@plural` and `@id` entries too.
    if (e.source.empty() || e.translation.empty()) {
        return "source and translation must be nonempty";
    }
    if (e.context == "@plural") {
        const auto english = split(e.source, '|');
        if (english.size() != 2) return "plural source must be one|other";
        if (english[0].empty() || english[1].empty() ||
            placeholders(english[0]) != placeholders(english[1])) {
            return "English plural forms must be nonempty and have matching placeholders";
        }
        // The number of forms comes from the language, not from English: a language with three
        // needs "a|b|c" for a source of two.
        const auto translated = split(e.translation, '|');
        if (translated.size() != forms ||
            std::any_of(translated.begin(), translated.end(),
                        [](std::string_view f) { return f.empty(); })) {
            return ::fmt::format("expected {} nonempty plural forms", forms);
        }
        // Each translated form is held to the same placeholders, so with "{n} page|{n} pages" even
        // a form used only for one must contain {n}.
        const auto wanted = placeholders(english[1]);
        for (std::string_view f : translated) {
            if (placeholders(f) != wanted) return "plural placeholders differ from the English source";
        }
        return std::nullopt;
    }
    // Here the source is an id, not English text, so the placeholder and ellipsis comparisons
    // below do not apply.
    if (e.context == "@id") return std::nullopt;
    if (!e.context.empty() && e.context.front() == '@') {
        // Named in full: for a std::string, argument lookup would also find std::quoted.
        return ::fmt::format("unknown reserved context {}", catalog::quoted(e.context));
    }
    if (placeholders(e.source) != placeholders(e.translation)) {
        return "placeholders differ from the English source";
    }
    // Only the single character U+2026 counts; three full stops are not an ellipsis here.
    if (std::string_view(e.source).ends_with(kEllipsis) !=
        std::string_view(e.translation).ends_with(kEllipsis)) {
        return "trailing ellipsis differs from the English source";
    }
    return std::nullopt;
}

// `emplace` keeps an entry that is already there, but `parse` has dropped repeated keys before it
// calls this.
void store(Catalog& c, Entry e) {
    if (e.context.empty()) {
        c.plain_entries.emplace(std::move(e.source), std::move(e.translation));
    } else if (e.context == "@id") {
        c.id_entries.emplace(std::move(e.source), std::move(e.translation));
    } else if (e.context == "@plural") {
        std::vector<std::string> forms;
        // The parts point into `e.translation`, so they are copied into strings that outlast the
        // entry.
        for (std::string_view f : split(e.translation, '|')) forms.emplace_back(f);
        c.plural_entries.emplace(std::move(e.source), std::move(forms));
    } else {
        c.contextual_entries[e.context].emplace(std::move(e.source), std::move(e.translation));
    }
}

}  // namespace

// A faulty line adds one error and is left out, and the lines after it are still read. `forms` is
// the number of plural forms each `@plural` translation must have.
Parsed parse(std::string_view text, std::size_t forms) {
    Parsed out;
    std::vector<Entry> accepted;
    // (context, source) pairs already accepted; a NUL cannot occur in a field that is looked up
    // by a text of the program, so it separates the two.
    std::unordered_set<std::string> seen;
    std::size_t number = 0;
    const auto lines = split(text, '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Counts blank and comment lines too, so the numbers in the errors match the text's own
        // lines, from 1.
        ++number;
        // A carriage return goes only where a line feed follows it.
        if (i + 1 < lines.size() && line.ends_with('\r')) line.remove_suffix(1);
        if (blank(line) || line.front() == '#') continue;
        const auto fields = split(line, '\t');
        auto fail = [&](std::string_view why) {
            out.errors.push_back(fmt::format("line {}: {}", number, why));
        };
        // An entry without a context still needs its leading tab. A tab inside a text has to be
        // written as \t, because the line is split before the escapes are resolved.
        if (fields.size() != 3) {
            fail("expected `context<TAB>source<TAB>translation`");
            continue;
        }
        Entry e;
        std::string* into[] = {&e.context, &e.source, &e.translation};
        std::optional<std::string> bad;
        // Stops at the first bad field, so a line reports a single error.
        for (std::size_t k = 0; k < 3 && !bad; ++k) {
            auto field = unescape(fields[k]);
            if (!field) bad = std::move(field.error());
            else *into[k] = std::move(*field);
        }
        if (!bad) bad = check(e, forms);
        if (bad) {
            fail(*bad);
            continue;
        }
        // Without the separator, context "ab" with source "c" and context "a" with source "bc"
        // would give the same key.
        std::string key = e.context;
        key.push_back('\0');
        key += e.source;
        // Reached only by lines that passed the checks, so a faulty line does not block a later
        // correct one with the same key. Among correct ones the first wins.
        if (!seen.insert(std::move(key)).second) {
            out.errors.push_back(fmt::format("line {}: duplicate key {} / {}", number,
                                             catalog::quoted(e.context), catalog::quoted(e.source)));
            continue;
        }
        accepted.push_back(std::move(e));
    }
    for (Entry& e : accepted) store(out.catalog, std::move(e));
    return out;
}

Catalog load(const LangInfo& lang) {
    // A language without a catalog text gets an empty catalog and logs nothing.
    if (lang.source.empty()) return Catalog{};
    Parsed parsed = parse(lang.source, plural_forms(lang.plural));
    for (const std::string& error : parsed.errors) {
        QV_LOG_WARN("quorvant_ui::i18n", "{} interface catalog: {}; that entry shows in English",
                    lang.tag, error);
    }
    // A member of a local is not moved on return by itself; without `std::move` the whole catalog
    // would be copied.
    return std::move(parsed.catalog);
}

}  // namespace quorvant_ui::i18n::catalog
