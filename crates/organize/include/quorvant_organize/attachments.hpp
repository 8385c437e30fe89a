#pragma once
// Files embedded in the document (the catalog's /Names /EmbeddedFiles tree): listing, adding,
// deleting, and a MIME type guessed from a file name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_organize::attachments {

// The tree's (name bytes, file specification) pairs in tree order. Never fails.
import::NameEntries entries(const import::Doc& doc);

// Embeds `data` under the last piece of `name` after "/" or "\", trimmed, made unique as
// "name (2)", "name (3)", …; returns the name used. Errors: "the attachment needs a file name",
// "the document has no page tree", "object {} is not a dictionary".
quorvant_core::Result<std::string, OrganizeError> add_attachment(
    import::Doc& doc, std::string_view name, std::span<const std::uint8_t> data,
    const std::optional<std::string>& description, const std::optional<std::string>& mime_type,
    const std::optional<std::string>& date);

// Removes every attachment whose decoded name is `name`; the last one takes /EmbeddedFiles
// (and a /Names left empty) with it. Error: "there is no attachment named {}" and the above.
quorvant_core::Result<void, OrganizeError> delete_attachment(import::Doc& doc,
                                                             std::string_view name);

// The MIME type of a file name's extension (ASCII case ignored); none for unknown ones.
std::optional<std::string_view> mime_for_name(std::string_view name);

}  // namespace quorvant_organize::attachments
