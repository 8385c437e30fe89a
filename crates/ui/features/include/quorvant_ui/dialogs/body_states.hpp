#pragma once
// The state of the dialog bodies that reach the application only through what they are handed:
// each body's own type, defined by the dialog and owned by the application, which holds this
// bundle as a base so the fields keep their names for the code and tests that read them.

#include "quorvant_ui/dialogs/properties.hpp"
#include "quorvant_ui/dialogs/protect.hpp"
#include "quorvant_ui/dialogs/summarize.hpp"
#include "quorvant_ui/dialogs/updates.hpp"
#include "quorvant_ui/tools/fill_sign/saved.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quorvant_ui::dialogs {

// The signature dialog's draft, and the saved signature and initials its Apply stores.
struct SignatureDrafts {
    std::optional<tools::fill_sign::SavedSig> saved_signature, saved_initials;
    tools::fill_sign::SigDraft sig_draft;
};

// The Duplicate Field dialog's choice: the field's full name and the pages (counted from 1) to
// copy it onto, the whole document or a range.
struct DuplicateDraft {
    std::string field;
    bool all_pages = true;
    std::uint64_t from = 1, to = 1;
};

// The form-field dialogs' state.
struct FieldDrafts {
    // The Duplicate Field dialog's choice while it is open; the host clears it on closing.
    std::optional<DuplicateDraft> duplicate_draft;
};

struct BodyStates : SummarizeOptions,
                    PropertiesDrafts,
                    SignatureDrafts,
                    FieldDrafts,
                    protect::ProtectState,
                    platform::updates::UpdaterState {};

}  // namespace quorvant_ui::dialogs
