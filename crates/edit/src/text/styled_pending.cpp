// The styled rewrite is not built yet: paragraphs that need it are refused, never written in
// one font instead. The styled rewrite's own source replaces this file.

#include "quorvant_edit/text/rewrite.hpp"

namespace quorvant_edit::text::rewrite {

Result<std::optional<std::string>> rewrite_styled_block(quorvant_cos::document::Document&,
                                                        std::uint64_t, const blocks::TextBlock&,
                                                        std::span<const TextLine>,
                                                        const std::optional<std::string>&,
                                                        const blocks::BlockStyle&) {
    return std::unexpected(EditError::unavailable());
}

} // namespace quorvant_edit::text::rewrite
