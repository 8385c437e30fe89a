#pragma once
// How a document asks to be opened: the catalog's /PageMode, /PageLayout, /ViewerPreferences,
// /OpenAction and /Lang (ISO 32000-1 §7.7.2, §12.2, §12.3.2), read into one InitialView and
// written back touching only what that value describes.

#include <utility>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize::view {

using Doc = quorvant_cos::document::Document;
template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;

// The catalog's reference and a copy of its dictionary (a stream's dictionary counts).
// NoPageTree unless the trailer's /Root is a reference to a dictionary or stream.
Result<std::pair<quorvant_cos::ObjRef, quorvant_cos::Dict>> catalog(const Doc& doc);

// The document's open settings. Never fails: values of the wrong kind count as absent and an
// unreachable catalog gives the default view. An open page named by a number is taken as it
// is, even past the last page.
InitialView initial_view(const Doc& doc);

// Writes `view` into the catalog. /OpenAction changes only when the open page or zoom differs
// from what `initial_view` reads, and only then is the open page checked against the page
// count; an action of another kind stays when the new view has no destination.
// /NonFullScreenPageMode is never written. Errors, all before any change: NoPageTree,
// NoSuchPage for an open page past the end.
Result<void> set_initial_view(Doc& doc, const InitialView& view);

// Whether the catalog's /ViewerPreferences /DisplayDocTitle is true; false for anything
// unreadable.
bool displays_doc_title(const Doc& doc);

}  // namespace quorvant_organize::view
