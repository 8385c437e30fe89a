#pragma once
// The page-storing step that applying marks and the hidden content pass share: what the
// interpreter rewrote on one page goes into the document the same way whichever pass asked.

#include <cstdint>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_redact/redact.hpp"
#include "quorvant_redact/tags.hpp"

namespace quorvant_model {
struct Page;
}  // namespace quorvant_model

namespace quorvant_redact {

namespace interp {
struct Output;
}  // namespace interp

// Stores every content stream the interpreter changed as a new FlateDecode object (its old
// dictionary without /Length and without the added-content marker, whose /Text would keep the
// removed text in the file), writes the page's new /Contents with its resources pruned (added
// XObjects, names no longer drawn, /Properties and Type 3 glyphs no longer used) and appends to
// `rewrites` what the structure tree must follow of it, form copies included, for one walk of
// the tree once every page is stored. With `localize`, a page that changes first gets resources
// of its own. Property values pruning retired are appended to `retired`. A page with nothing
// changed is left alone.
quorvant_core::Result<void, RedactError> store_rewritten_page(
    quorvant_cos::document::Document& doc, const quorvant_model::Page& page, std::uint64_t index,
    const PageContent& content, const Dict& resources, interp::Output& out,
    std::vector<Object>& retired, std::vector<tags::Rewrite>& rewrites, bool localize);

}  // namespace quorvant_redact
