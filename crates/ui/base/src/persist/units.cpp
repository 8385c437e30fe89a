/*
 * Chooses inches or millimetres from the locale variables of the environment. system_unit passes
 * std::getenv as the lookup to unit_from_env, which has unit_for_tag turn each usable value into a
 * unit and ends at inches when none decides. The lookup is a parameter, so the choice can also be
 * run on made-up values.
 */
#include "quorvant_ui/persist/units.hpp"

#include <cstdlib>
#include <string>

namespace quorvant_ui::persist::units {

namespace {

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The lead byte gives the sequence length, and each byte after it must have the form 10xxxxxx. A
// sequence cut off by the end of the text fails: a lone 0xC3 gives a length of 2 in a text of 1.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

}  // namespace

std::optional<Unit> unit_for_tag(std::string_view tag) {
    // Drops the charset and modifier first, so "en_US.UTF-8" is searched as "en_US" and gives
    // inches.
    if (const auto cut = tag.find_first_of("@."); cut != std::string_view::npos)
        tag = tag.substr(0, cut);
    // Subtags after the first separator; the last one of exactly two letters is the region
    // ("sr_Latn_RS", "ca_ES_VALENCIA").
    std::optional<std::string> region;
    std::size_t start = tag.find_first_of("_-");
    while (start != std::string_view::npos) {
        const std::size_t end = tag.find_first_of("_-", start + 1);
        const std::string_view sub = tag.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        if (sub.size() == 2 && ascii_letter(sub[0]) && ascii_letter(sub[1]))
            region = std::string{upper(sub[0]), upper(sub[1])};
        start = end;
    }
    if (region) {
        if (*region == "US" || *region == "LR" || *region == "MM") return Unit::Inches;
        return Unit::Millimetres;
    }
    return std::nullopt;
}

Unit unit_from_env(const std::function<std::optional<std::string_view>(const char*)>& env) {
    for (const char* name : {"LC_ALL", "LC_MEASUREMENT"}) {
        const auto v = env(name);
        if (!v || v->empty() || !valid_utf8(*v)) continue;
        // A value without a region, such as "C", settles nothing here and the next variable is
        // asked.
        if (const auto u = unit_for_tag(*v)) return *u;
    }
    if (const auto v = env("LANG"); v && !v->empty() && valid_utf8(*v))
        return unit_for_tag(*v).value_or(Unit::Inches);
    return Unit::Inches;
}

Unit system_unit() {
    // Read once: a change of the environment takes effect at the next start.
    static const Unit unit = unit_from_env([](const char* name) -> std::optional<std::string_view> {
        const char* v = std::getenv(name);
        if (!v) return std::nullopt;
        return std::string_view(v);
    });
    return unit;
}

}  // namespace quorvant_ui::persist::units
