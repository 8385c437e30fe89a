#pragma once
// Headers and footers, watermarks and backgrounds put on chosen pages, replaced and taken off.
// Every mark is one tagged content stream per page; it is recognised later only by its tag.
// All checks of an add run before any page changes; a failure after pages were written leaves
// them changed in the document handed in, which the caller then drops.

#include <cstdint>
#include <span>

#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_edit::apply {

using Doc = quorvant_cos::document::Document;
using PageList = std::span<const std::uint64_t>;

// Pages are zero-based indices, used in the given order; with `replace` the kind's earlier
// marks on these pages go first.
Result<void> add_header_footer(Doc& doc, PageList pages, const marks::HeaderFooter& spec,
                               bool replace, const marks::MarkDate& date);
Result<void> add_watermark(Doc& doc, PageList pages, const marks::Watermark& spec, bool replace);
Result<void> add_background(Doc& doc, PageList pages, const marks::Background& spec,
                            bool replace);
// The number of mark streams of the kind taken off the pages (wrappers left with nothing after
// them go too, uncounted). A page without the kind is left untouched.
Result<std::uint64_t> remove_marks(Doc& doc, PageList pages, added::MarkKind kind);

}  // namespace quorvant_edit::apply
