#pragma once
// The keys the Combine list sorts by, which are also its columns; the preferences store the
// column order by their persisted names.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvant_ui::workflows::combine_ui::files {

enum class SortKey : std::uint8_t { Name, Pages, Size, Modified, Warnings };

// The persisted names, by key.
inline constexpr std::array<std::string_view, 5> kSortKeyNames{"name", "pages", "size",
                                                                "modified", "warnings"};

// The column label ("File name", "Pages", …), translated.
std::string_view label(SortKey key);

// The key of exactly one persisted name (case matters: "Size" is no key).
std::optional<SortKey> sort_key_named(std::string_view name);

}  // namespace quorvant_ui::workflows::combine_ui::files
