#pragma once
// What the redaction dialogs edit and the window keeps between their openings: the
// find-and-redact settings, the page choice and the hidden-information rows.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_redact/types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::tools::redact_ui {

enum class FindMode : std::uint8_t { Phrase = 0, List = 1, Patterns = 2 };

struct RedactFind {
    std::optional<std::uint64_t> last_count;  // marks made by the last run; none until one ends
    std::uint64_t last_hyphenated = 0;        // of them, words broken at a line-final hyphen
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

// What find-and-redact searched one document for, in the runs that marked something. Applying
// marks changes only the pages, so the Apply dialog says where else that text still is.
struct SearchedText {
    quorvant_engine::doc_state::DocId doc;
    std::vector<quorvant_engine::redact_find::Query> queries;
};

// The Apply dialog's count of what still holds the searched text, for one document as it
// stood at one change count; no counts while the count runs.
struct TextLeft {
    quorvant_engine::doc_state::DocId doc;
    std::uint64_t changes = 0;
    std::optional<quorvant_engine::redact_find::LeftElsewhere> counts;
};

}  // namespace quorvant_ui::tools::redact_ui
