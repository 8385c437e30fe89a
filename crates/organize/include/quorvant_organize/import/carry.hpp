#pragma once
// What a derived document carries over from its sources besides pages: bookmarks, read with
// their destinations pointed at the pages brought over and written under another outline, and
// the embedded-files name tree, written as one flat leaf.
//
// Source outlines are read without trusting them: at most kMaxOutlineItems items over all
// levels, levels below kMaxOutlineLevel dropped, each sibling chain ending at a repeated item.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_organize::import::carry {

// Items read from one source outline, over all levels together.
inline constexpr std::uint64_t kMaxOutlineItems = 10'000;
// The deepest level read (the top level is 0).
inline constexpr std::uint32_t kMaxOutlineLevel = 32;

// One source bookmark, prepared for the target: its title, colour and style as the source has
// them (references resolved), its destination mapped to the target's pages (none when it had
// none, or when its page did not come along: such a bookmark is read only as the parent of
// others), its children, and whether it was shown open.
struct OutlineNode {
    std::optional<quorvant_cos::Object> title;
    std::optional<quorvant_cos::Object> color;
    std::optional<quorvant_cos::Object> style;
    std::optional<quorvant_cos::Object> dest;
    // A web address the bookmark opens instead of a page (a URI action, rebuilt with only its
    // address), so a combined copy's web links still work.
    std::optional<quorvant_cos::Object> action;
    std::vector<OutlineNode> children;
    bool open = false;
};

// One top-level bookmark of a combined document: its title, the source bookmarks beneath it,
// and the target page it opens.
struct Mark {
    std::string title;
    std::vector<OutlineNode> nodes;
    ObjRef page;
};

// The first and last item written at one level and how many.
struct LevelSpan {
    ObjRef first;
    ObjRef last;
    std::uint64_t count = 0;
};

// The source's bookmarks with destinations mapped through `page_map` (source page → target
// page). Never fails: a missing or malformed outline gives what could be read.
std::vector<OutlineNode> source_outline(const Doc& source, RefMap page_map);

// Only the bookmarks that lead to a page, and those holding such a bookmark (kept without a
// destination of their own), order kept.
std::vector<OutlineNode> kept_bookmarks(std::vector<OutlineNode> nodes);

// Writes `nodes` as a chain of new items under `parent` (each item's "Count" is its number of
// children, negative when closed: callers recount afterwards). None for an empty list. Fails
// with NotDictionary when a just-written item cannot be read back as a dictionary.
quorvant_core::Result<std::optional<LevelSpan>, quorvant_cos::CosError> write_outline_level(
    Doc& doc, ObjRef parent, const std::vector<OutlineNode>& nodes);

// Replaces the document's outline with one closed top-level bookmark per mark, each opening its
// page with /Fit and holding its nodes, sets /PageMode /UseOutlines and recounts. An empty list
// changes nothing. Errors: "the document has no page tree"; "object {} is not a dictionary".
Result<void> add_outline(Doc& doc, const std::vector<Mark>& marks);

// Appends (key bytes, copied file specification) for every entry of the source's embedded-files
// tree to `out`, in tree order, copied into `target` with one copier. A source without such a
// tree adds nothing. The first copy failure ends the call; entries appended before it stay.
Result<void> collect_attachments(Doc& target, const Doc& source, NameEntries& out);

// Writes `attachments` (key bytes, file specification) as the document's /EmbeddedFiles tree:
// names made unique as "{} ({})" counting from 2 over their decoded text, sorted by key bytes,
// one new leaf object; the previous tree is left unreferenced. An empty list changes nothing.
// Errors: "the document has no page tree"; "object {} is not a dictionary" for the catalog.
Result<void> set_attachments(Doc& doc, NameEntries attachments);

}  // namespace quorvant_organize::import::carry
