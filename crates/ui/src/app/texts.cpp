/*
 * Fills the named placeholders of message texts and matches a language preference to an interface
 * language. The language tags are copied once, on first use, from the engine's table of date
 * languages. A match is returned as an index that is valid in both tables.
 */
#include "texts.hpp"

#include "quorvant_engine/dates.hpp"

#include <array>

namespace quorvant_ui::app::texts {
namespace {

// Taken from the table's type at compile time, so a language added there gets its slot here.
constexpr std::size_t kLanguages =
    std::tuple_size_v<std::remove_cvref_t<decltype(quorvant_engine::dates::DATE_LANGUAGES)>>;

// The interface languages are the languages dates are written in, in the same order.
std::array<std::string_view, kLanguages> make_tags() {
    std::array<std::string_view, kLanguages> tags{};
    for (std::size_t i = 0; i < kLanguages; ++i) {
        tags[i] = quorvant_engine::dates::DATE_LANGUAGES[i].code;
    }
    return tags;
}

// Changes only A to Z, whatever the locale, and leaves other bytes alone.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string plain(std::string_view message) { return std::string(message); }

// Replaces each {key} that has a value in args; an unknown key or an unclosed brace stays as
// written. "{n} of {p}" with only n = 2 gives "2 of {p}". Values are not scanned again, so a file
// name containing "{e}" comes out intact. If a key is given twice, the first one wins.
std::string fill(std::string_view text,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> args) {
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '{') {
            auto close = text.find('}', i + 1);
            if (close != std::string_view::npos) {
                auto key = text.substr(i + 1, close - i - 1);
                bool done = false;
                for (const auto& [k, v] : args) {
                    if (k == key) {
                        out += v;
                        done = true;
                        break;
                    }
                }
                if (done) {
                    i = close + 1;
                    continue;
                }
            }
        }
        out += text[i++];
    }
    return out;
}

std::span<const std::string_view> language_tags() {
    static const auto tags = make_tags();
    return tags;
}

// The whole tag must match, apart from ASCII case: "EN" finds "en", but "en-US" doesn't, because
// the lengths differ.
std::optional<std::size_t> match_language(std::string_view pref) {
    auto tags = language_tags();
    for (std::size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].size() != pref.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < pref.size() && same; ++k) {
            same = ascii_lower(pref[k]) == ascii_lower(tags[i][k]);
        }
        if (same) return i;
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::texts
