#pragma once
// Reading an attached file's bytes back from a document, and the text of one XML element found
// by a path of element names.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_render/inspect_core.hpp"

namespace quorvant_render::inspect {

// The content of `attachment` (as inspection listed it), read again from `bytes`: the decoded
// embedded file, or a text saying why it cannot be read.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> attachment_data(
    const core::SharedBytes& bytes, const std::optional<std::string>& password,
    const Attachment& attachment);

// The text of the element reached by `path` (each name a top-level element of the previous
// one's content; namespace prefixes ignored), trimmed; absent when it is not found, holds
// markup, or the text is not well nested on the way. Not an XML parser: no entity is decoded.
std::optional<std::string> xml_path_text(std::string_view xml,
                                         std::span<const std::string_view> path);

}  // namespace quorvant_render::inspect
