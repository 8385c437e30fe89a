#pragma once
// The document information dictionary (the trailer's Info, ISO 32000-1 §14.3.3) and its XMP
// counterparts: reading entries as text with XMP as the fallback, setting them from user text
// with the packet kept in step, and removing a PDF/A or PDF/X identification.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize {

enum class StandardId : std::uint8_t { PdfA, PdfX };

// Title, Author, Subject, Keywords, Creator, Producer, CreationDate, ModDate and Trapped;
// every other key is a custom one.
bool is_standard_key(std::string_view key);

// The entry as text when it is a string that is not blank (returned untrimmed), else the XMP
// counterpart's value for the six keys that have one; none otherwise. Never fails.
std::optional<std::string> info(const quorvant_cos::document::Document& doc,
                                std::string_view key);
// The custom entries with a string value that is not blank, trimmed, in dictionary order; at
// most 256.
std::vector<std::pair<std::string, std::string>> custom_info(
    const quorvant_cos::document::Document& doc);
// Whether `key` can name a custom property; Other with the reason why not.
quorvant_core::Result<void, OrganizeError> check_custom_key(std::string_view key);
// Sets the entry to the trimmed text (blank removes it) and the XMP counterpart to match.
// Errors: the key check for a custom key; set_info_entry's. XMP problems are not errors.
quorvant_core::Result<void, OrganizeError> set_info(quorvant_cos::document::Document& doc,
                                                    std::string_view key, std::string_view value);
// Sets the entry to `value` as given, or removes it (none), without touching XMP; an inline
// Info dictionary becomes an object of its own. Errors: Cos when the Info object cannot be
// changed.
quorvant_core::Result<void, OrganizeError> set_info_entry(
    quorvant_cos::document::Document& doc, std::string_view key,
    const std::optional<quorvant_cos::Object>& value);
// Removes the identification properties of the standard from the packet (and for PDF/X the
// GTS_PDFX entries of Info). Other "the document doesn't declare {}" when there was none.
quorvant_core::Result<void, OrganizeError> remove_standard_id(
    quorvant_cos::document::Document& doc, StandardId standard);

}  // namespace quorvant_organize
