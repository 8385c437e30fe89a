#pragma once
// The small read-only questions the window asks one open document while it draws menus,
// panels and dialogs. The permission tests and can_unlock use the handler the document was
// opened with; security_summary alone looks at the protection the next save writes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::queries {

// How a document is protected: by the handler it was opened with, or (`pending`) by the one
// the next save writes.
struct SecuritySummary {
    // "RC4, 40-bit", "RC4, 128-bit", "AES, 128-bit", "AES, 256-bit" or "Attachments only".
    std::string method;
    std::uint32_t permissions = 0;
    bool owner = false;
    bool opened_with_owner_password = false;
    bool pending = false;
    friend bool operator==(const SecuritySummary&, const SecuritySummary&) = default;
};

bool allows_modification(const document::Document& doc);
// Without an editor: the rasteriser's own parse of the file decides (a parse per call).
bool allows_copying(const document::Document& doc);
// The refusal of "copying text and images" when allows_copying is false.
quorvant_core::Result<void, EditError> check_copying(const document::Document& doc);
bool allows_annotation(const document::Document& doc);
bool allows_assembly(const document::Document& doc);
bool allows_security_change(const document::Document& doc);
// Entering the owner password would lift a restriction.
bool can_unlock(const document::Document& doc);
std::optional<SecuritySummary> security_summary(const document::Document& doc);
bool has_info(const document::Document& doc, std::string_view key);
std::vector<std::string> repair_log(const document::Document& doc);
std::size_t redaction_marks(const document::Document& doc);
// Whether the inspected comment list has an entry.
bool has_comments(const document::Document& doc);
// The title when the file asks for it and it is a real one, else the name.
std::string display_name(const document::Document& doc);
// A drag in view units (y down) as a user-space offset on the page.
quorvant_core::Result<std::pair<double, double>, std::string> object_move_offset(
    const document::Document& doc, std::uint64_t page, std::pair<double, double> move);

}  // namespace quorvant_engine::queries
