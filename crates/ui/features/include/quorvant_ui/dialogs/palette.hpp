#pragma once
// The command palette's rows and matching: how well a label answers what the user typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_ui::dialogs::palette {

// One candidate row of the palette, for one frame.
struct Hit {
    std::uint32_t score = 0;  // lower is a better match
    std::string label;
    std::string detail;
    std::string_view icon;
    std::optional<std::string_view> command;
    std::optional<std::string_view> tool;
    bool enabled = true;
};

// The match score of `label` for a `query` already folded by the caller (`fold_case`); smaller
// is better, none when it does not match. The label is folded here. An empty query scores 0; a
// substring of the folded label that begins a word scores the byte offset of that word (0 for
// a prefix), one inside a word scores kInsideWord plus its offset; in a right-to-left interface
// a query of several words matches when every word occurs, scoring the smallest of their
// offsets; the query's characters in order, not next to each other, score kInOrder.
inline constexpr std::uint32_t kInsideWord = 200;
inline constexpr std::uint32_t kInOrder = 400;
std::optional<std::uint32_t> score(std::string_view label, std::string_view query);

// The same, with the interface's direction given (the one above reads the current language).
std::optional<std::uint32_t> score_in(std::string_view label, std::string_view query, bool rtl);

}  // namespace quorvant_ui::dialogs::palette
