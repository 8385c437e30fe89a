#pragma once
// What an applied edit redraws, and the one edit of a paste from the page clipboard: pure
// functions of their inputs, kept apart from the editing seams so that only the code that
// applies edits and pastes pages reads them.

#include "quorvant_ui/editing/editing.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace quorvant_ui::editing {

// What an applied edit redraws in its view: the whole view, or these pages, with the form
// widgets whose field changed (for the pages' painting).
struct ViewRefresh {
    bool whole = true;
    std::set<std::uint64_t> pages;
    WidgetPages widgets;
};
// The refresh of `refresh_scope` made concrete: a form edit compares the field lists before
// and after it with `form_edit_pages`; when the pages cannot be told the whole view is redrawn.
ViewRefresh plan_refresh(
    const Edit& edit, const RefreshFacts& facts, const Fields& before, const Fields& after,
    const std::function<std::optional<WidgetPages>(const Fields&, const Fields&)>& form_edit_pages);

// ---- the page clipboard ----

// Where pasted pages go: after the highest selected page, else after the current page.
std::uint64_t paste_position(const std::set<std::uint64_t>& selected, std::uint64_t current);
// Whether the clipboard's pages may be pasted into `target`: always back into their own
// document (rearranging it), into another only when the source allows copying.
bool may_paste_into(const PageClipboard& clip, DocId target);
// The one edit of a paste: the clipboard's bytes shared, its password handed on.
quorvant_engine::edit::InsertPagesFromFile paste_edit(const PageClipboard& clip, DocId target,
                                                      std::uint64_t at);

}  // namespace quorvant_ui::editing
