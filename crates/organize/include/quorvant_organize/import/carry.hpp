#pragma once
// What a derived document carries over from its sources besides pages: the embedded-files name
// tree, written as one flat leaf.

#include "quorvant_core/result.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_organize::import::carry {

// Writes `attachments` (key bytes, file specification) as the document's /EmbeddedFiles tree:
// names made unique as "{} ({})" counting from 2 over their decoded text, sorted by key bytes,
// one new leaf object; the previous tree is left unreferenced. An empty list changes nothing.
// Errors: "the document has no page tree"; "object {} is not a dictionary" for the catalog.
Result<void> set_attachments(Doc& doc, NameEntries attachments);

}  // namespace quorvant_organize::import::carry
