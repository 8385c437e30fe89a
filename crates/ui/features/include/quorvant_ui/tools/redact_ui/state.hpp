#pragma once
// What the redaction dialogs edit and the window keeps between their openings: the
// find-and-redact settings, the page choice and the hidden-information rows, bundled with the
// marks' properties as the redaction tool's state, which the application owns.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/redact_find.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_ui/tools/redact_ui/prefs.hpp"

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

// The redaction tool's state: a base of the application, so the fields keep their names.
struct RedactState {
    // The working properties new marks are made from, and the stored defaults the settings
    // save under "redact_prefs"; both are read from the settings at start.
    RedactPrefs redact_prefs;
    RedactPrefs redact_defaults;
    // The working properties as the properties dialog found them, for its "Cancel".
    std::optional<RedactPrefs> redact_props_backup;
    RedactPagesChoice redact_pages_choice;
    RedactFind redact_find;
    // The hidden-information dialog's rows, replaced each time it opens.
    std::vector<HiddenChoice> hidden_choices;
    // The categories the next opening of that dialog chooses (those with something found);
    // none: every category with something found. Taken by that opening.
    std::optional<std::vector<quorvant_redact::Hidden>> hidden_preselect;
    // What find-and-redact searched each document for, and the Apply dialog's count of the
    // bookmark titles, destination names and metadata entries still holding it.
    std::vector<SearchedText> redact_searched;
    std::optional<TextLeft> text_left;
};

}  // namespace quorvant_ui::tools::redact_ui
