#pragma once
// The store of added text boxes and images. Each item is an indirect content stream of its page
// tagged "Added" with its /QVAdded properties, so the store keeps nothing of its own: it finds
// the items by scanning the document. An item's position is (page index, index among that
// page's items in /Contents order); positions move down when an earlier item goes.
//
// Every function works on the document it is handed, on the caller's thread. The checks of
// `write` change nothing; a later failure may leave new objects (fonts of shaped text) or the
// page's resources stored, so callers edit a working copy they drop when the edit fails.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_edit/added/draw.hpp"
#include "quorvant_edit/added/layout.hpp"
#include "quorvant_edit/added/read.hpp"
#include "quorvant_edit/added/types.hpp"
#include "quorvant_edit/types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_edit::added::store {

using Doc = quorvant_cos::document::Document;

// The bound on an item stream's decoded data when its fonts are read.
inline constexpr std::size_t kMaxOwnFontsData = std::size_t{1} << 30;

using added::scan_markers;

// The added items of `scan_markers`.
std::vector<Added> list_added(const Doc& doc);

// The item at the position, or "page {} has no added item {}" (both counted from 1).
Result<Added> find(const Doc& doc, std::uint64_t page, std::uint64_t item);

// Writes a new item on top of the page; its index on the page.
Result<std::uint64_t> add_content(Doc& doc, std::uint64_t page, const Content& content,
                                  const layout::Faces& faces = layout::compiled_faces());

// Rewrites the item's stream object in place (same number, same place in /Contents); an item
// does not change between text and image.
Result<void> update_content(Doc& doc, std::uint64_t page, std::uint64_t item,
                            const Content& content,
                            const layout::Faces& faces = layout::compiled_faces());

// Unlinks the item's stream from the page's /Contents (the object stays, unreferenced) and
// drops the shaped-text fonts it used from a direct /Resources.
Result<void> delete_content(Doc& doc, std::uint64_t page, std::uint64_t item);

// Leaves the page showing only the item: /Contents holds its stream alone, /Annots goes.
Result<void> isolate_content(Doc& doc, std::uint64_t page, std::uint64_t item);

// Checks the content, draws it and stores it: as a new stream on top of the page, or under
// `replace`, the stream of the item it replaces. The stream's reference.
Result<quorvant_cos::ObjRef> write(Doc& doc, std::uint64_t page, const Content& content,
                                   std::optional<quorvant_cos::ObjRef> replace,
                                   const layout::Faces& faces = layout::compiled_faces(),
                                   const draw::GlyphSource& glyphs = draw::compiled_glyphs());

// The "/QVAr…" font names the stream's decoded data uses, without the slash, in order with
// repeats; empty when the object is not a stream or does not decode within kMaxOwnFontsData.
std::vector<std::string> own_fonts(const Doc& doc, quorvant_cos::ObjRef stream);

// Removes the names from a direct copy of the resources' /Font; a missing or non-dictionary
// /Font, or no names, leaves the resources unchanged.
void drop_fonts(const Doc& doc, quorvant_cos::Dict& resources,
                const std::vector<std::string>& names);

} // namespace quorvant_edit::added::store
