#pragma once
// The order in which the keyboard visits a document's form widgets.

#include "quorvant_core/result.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_forms::tab_order {

// Gives every widget of `fields` its `tab_index`: 0 for the first widget in tab order,
// counting on across pages in page order; widgets on no page keep all ones. A page's own
// /Tabs, written directly as a one-letter name, picks rows (R) or columns (C), measured on the
// widgets' normalised rectangles; every other page follows its /Annots order (`positions`).
void rank_tabs(const read::Doc& doc, std::span<const quorvant_cos::ObjRef> pages,
               std::vector<Field>& fields, const read::AnnotIndex& positions);

template <class T>
using Result = quorvant_core::Result<T, FormError>;

// The order `set_tab_order` writes into a page's /Tabs: R, C, S, or none (the annotation
// list's order).
enum class TabOrder : std::uint8_t { Rows, Columns, Structure, Unspecified };

// The order an edit's byte names: 0 rows, 1 columns, 2 structure, 3 unspecified; none for
// any other byte.
std::optional<TabOrder> tab_order_of(std::uint8_t byte);

// Writes /Tabs of each listed page (0-based); fails on the first index past the last page.
Result<void> set_tab_order(read::Doc& doc, std::span<const std::uint64_t> pages, TabOrder order);

// Moves the field one place earlier or later among the fields of its first page: the page's
// whole current tab order is written into its /Annots with that one exchange applied (other
// annotations keep their slots) and /Tabs is removed, so the page follows its list from then on.
Result<void> move_in_tab_order(read::Doc& doc, std::string_view name, bool earlier);

} // namespace quorvant_forms::tab_order
