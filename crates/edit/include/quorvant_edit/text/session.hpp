#pragma once
// Editing one paragraph in place: the paragraph as it was when editing began, where its new
// text will lie while the user types, and the rewrite when the user confirms, refused when the
// document changed in between.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/text/block_types.hpp"
#include "quorvant_edit/text/lines.hpp"
#include "quorvant_edit/text/session_layout.hpp"
#include "quorvant_edit/types.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_edit::text::session {

struct TextSession {
    // A copy taken at open: later changes of the caller's document do not show in it.
    quorvant_cos::document::Document document;
    // The caller's document as it read at open.
    quorvant_cos::document::ReadState read_state;
    std::vector<TextLine> lines;
    blocks::TextBlock block;
    std::uint64_t page = 0;
    std::size_t block_index = 0;

    // Reads the page's lines and takes paragraph `block_index` of their editing grouping.
    static Result<TextSession> open(const quorvant_cos::document::Document& doc, std::uint64_t page,
                                    std::size_t block_index);

    // Where the paragraph's lines lie after a rewrite with `text` (none keeps its own) and
    // `style`, worked out on a throw-away copy of the session's document.
    Result<SessionLayout> layout(const std::optional<std::string>& text,
                                 const blocks::BlockStyle& style) const;

    // Rewrites the paragraph in `doc`, the document the session was opened on, unless it no
    // longer reads as it did then. The label names a substitute font to report.
    Result<std::optional<std::string>> commit_with_limit(quorvant_cos::document::Document& doc,
                                                         const std::optional<std::string>& text,
                                                         const blocks::BlockStyle& style) const;
};

} // namespace quorvant_edit::text::session
