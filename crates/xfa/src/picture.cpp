/*
 * Rewrites a date typed in one of a field's alternative edit patterns into the field's main
 * pattern. The picture is split into alternatives, each is reduced to its date letters, and the
 * first that the text matches exactly supplies an ISO date that is then written out again. An
 * empty result means there is nothing to replace.
 */
#include "quorvant_xfa/picture.hpp"

#include "quorvant_xfa/data/dates.hpp"
#include "quorvant_xfa/data/path.hpp"

#include "text.hpp"

#include <vector>

namespace quorvant_xfa::picture {

namespace dates = data::dates;

namespace {

bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (low(a[i]) != low(b[i])) return false;
    return true;
}

// The date the text holds when it is written exactly as the pattern writes that date.
std::optional<std::string> fitting(std::string_view typed, std::string_view pattern) {
    // Parsing alone is not enough: the date is written back and must equal the trimmed text apart
    // from letter case, so loosely read input is refused.
    auto iso = dates::pattern_to_iso(typed, pattern);
    if (!iso) return std::nullopt;
    if (!same_ignoring_ascii_case(dates::iso_to_pattern(*iso, pattern), text::trim(typed)))
        return std::nullopt;
    return iso;
}

// The alternatives of a picture: split at each "|" outside quotes and braces.
std::vector<std::string_view> alternatives(std::string_view picture) {
    // "date{a|b}|c" gives "date{a|b}" and "c". An empty picture still gives one empty piece.
    std::vector<std::string_view> out;
    bool quoted = false;
    std::uint64_t braces = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (c == '\'')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == '{')
            ++braces;
        else if (c == '}' && braces > 0)
            --braces;
        else if (c == '|' && braces == 0) {
            out.push_back(picture.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(picture.substr(start));
    return out;
}

} // namespace

std::optional<std::string> typed_date(const model::Template& form, std::string_view som,
                                      std::string_view typed) {
    const auto* field = data::path::template_field(form, som);
    if (!field || field->ui != model::UiKind::DateTimeEdit || !field->edit_picture)
        return std::nullopt;
    const std::string main = dates::date_letters(*field->edit_picture).value_or("yyyy-mm-dd");
    // Text that already fits the main pattern needs no rewriting.
    if (fitting(typed, main)) return std::nullopt;
    const auto alts = alternatives(*field->edit_picture);
    for (std::size_t k = 1; k < alts.size(); ++k) {
        const auto alt = text::trim(alts[k]);
        // An alternative with a category before its brace or parenthesis counts only if that
        // category is "date"; one without either is tried as it stands.
        if (const auto cut = alt.find_first_of("{("); cut != std::string_view::npos) {
            if (!same_ignoring_ascii_case(text::trim(alt.substr(0, cut)), "date")) continue;
        }
        const auto pattern = dates::date_letters(alt);
        if (!pattern) continue;
        const auto iso = fitting(typed, *pattern);
        if (!iso) continue;
        auto written = dates::iso_to_pattern(*iso, main);
        // The rewritten text must read back as the same day, which rules out a main pattern that
        // loses part of the date.
        if (dates::pattern_to_iso(written, main) == *iso) return written;
    }
    return std::nullopt;
}

} // namespace quorvant_xfa::picture
