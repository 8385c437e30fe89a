#pragma once
// The form-field dialogs' bodies, each drawn once per frame in the host's modal frame.

#include "quorvant_ui/dialogs/dialog_parts.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvant_ui::dialogs {
struct DuplicateDraft;
struct FieldDrafts;
}  // namespace quorvant_ui::dialogs

namespace quorvant_ui::dialogs::fields {

// A panel the host draws into the body, and what the user did in it this frame.
using FieldPanel = std::function<PanelAnswer(quorvant_toolkit::Ui&)>;

// Field Properties: hosts the field properties panel; OK asks for the field-properties edit.
bool properties_body(quorvant_toolkit::Ui& ui, const FieldPanel& panel, Pending& pending);
// Shared Field Properties: hosts the shared-properties form; OK asks for the batch and leaves
// closing to its outcome.
bool bulk_properties_body(quorvant_toolkit::Ui& ui, const FieldPanel& panel, Pending& pending);
// Duplicate Field: all pages or a range of the active document (`page_count` pages, at least
// 1), on `drafts.duplicate_draft`; OK asks for one duplicate-field edit.
bool duplicate_body(quorvant_toolkit::Ui& ui, FieldDrafts& drafts, std::uint64_t page_count,
                    Pending& pending);
// The pages OK copies the field onto, 0-based and ascending, for a document of `n` pages.
std::vector<std::uint64_t> duplicate_targets(const DuplicateDraft& draft, std::uint64_t n);

}  // namespace quorvant_ui::dialogs::fields
