#pragma once
// The form-field dialogs' bodies, each drawn once per frame in the host's modal frame.

#include "quorvant_ui/dialogs/dialogs.hpp"

#include <cstdint>
#include <vector>

namespace quorvant_ui::app {
struct DuplicateDraft;
}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs::fields {

// Field Properties: hosts the field properties panel; OK asks for the field-properties edit.
bool properties_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
// Shared Field Properties: hosts the shared-properties form; OK asks for the batch and leaves
// closing to its outcome.
bool bulk_properties_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
// Duplicate Field: all pages or a range of the active document, on the application's
// `duplicate_draft`; OK asks for one duplicate-field edit.
bool duplicate_body(quorvant_toolkit::Ui& ui, QuorvantApp& app, Pending& pending);
// The pages OK copies the field onto, 0-based and ascending, for a document of `n` pages.
std::vector<std::uint64_t> duplicate_targets(const app::DuplicateDraft& draft, std::uint64_t n);

}  // namespace quorvant_ui::dialogs::fields
