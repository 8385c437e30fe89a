#pragma once
// Reason-code sets: named lists of codes a mark's overlay text may be made of.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"

namespace quorvant_redact::codes {

struct CodeSet {
    std::string_view key;    // stored in preferences
    std::string_view title;  // shown to the user
    std::span<const std::string_view> codes;

    // The chosen codes in the set's order, each once, joined with ", "; the error is the first
    // chosen code the set does not hold.
    quorvant_core::Result<std::string, std::string> overlay(
        std::span<const std::string> chosen) const;
};

extern const std::array<CodeSet, 2> CODE_SETS;

}  // namespace quorvant_redact::codes
