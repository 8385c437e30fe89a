#pragma once
// What the redaction dialogs edit and the window keeps between their openings: the
// find-and-redact settings, the page choice and the hidden-information rows.

#include "quorvant_redact/types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::tools::redact_ui {

enum class FindMode : std::uint8_t { Phrase = 0, List = 1, Patterns = 2 };

struct RedactFind {
    std::optional<std::uint64_t> last_count;  // marks made by the last run; none until one ends
    std::string text;                         // the single word or phrase
    std::string list;                         // one word or phrase per line
    bool case_sensitive = false;
    bool whole_words = false;
    FindMode mode = FindMode::Phrase;
    std::uint8_t pattern = 0;  // index into kPatternLabels
};

// The patterns by index, as the dialog lists them; index i searches with the recogniser of
// kind i.
inline constexpr std::array<std::string_view, 5> kPatternLabels = {
    "Phone Numbers", "Email Addresses", "Credit Cards", "Social Security Numbers", "Dates"};

struct RedactPagesChoice {
    bool current_page = true;
    std::uint64_t from = 1, to = 1;  // one-based, inclusive
};

struct HiddenChoice {
    std::uint64_t count = 0;
    quorvant_redact::Hidden hidden = quorvant_redact::Hidden::Metadata;
    bool chosen = false;
};

}  // namespace quorvant_ui::tools::redact_ui
