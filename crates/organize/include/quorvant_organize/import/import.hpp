#pragma once
// Bringing pages of one document (the source) into another (the destination): each page with
// everything it uses, placed as one block into the destination's page tree, links between the
// imported pages pointing at the new pages. Document-level entries of the source (named
// destinations, page labels, structure, article threads) stay behind; bookmarks and attachments
// come along only where the caller carries them (import/carry.hpp).

#include <cstdint>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/import/fields.hpp"

namespace quorvant_organize::import {

// What an import made.
struct ImportedPages {
    // The destination page made for each requested index, in request order.
    std::vector<ObjRef> pages;
    // Fields given new names to keep full names apart; empty with keep_field_names.
    std::vector<fields::RenamePair> renames;
    // Source page → the destination page made from its first request (plus any seeded pairs).
    RefMap page_map;
    // The import copier's map of every copied source object.
    RefMap object_map;
};

// Imports the source pages `pages` (zero-based, order kept, repeats allowed) as one block at
// min(`at`, page count) of `dest`, then writes the page tree back flat. Every index is checked
// before anything is written (NoSuchPage for the first bad one). Pages imported twice share
// their contents and resources but get annotations of their own. Copied fields are renamed
// apart from the destination's unless `keep_field_names`, and listed in its form; copied layers
// join its optional-content configuration. On failure the destination keeps partial work
// (reserved and copied objects): callers work on a copy or use import_pages_with.
Result<ImportedPages> import_pages_mapped(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names);

// The same, with the page map seeded: destinations on the imported pages that go to a seeded
// source page go to its seeded destination page. A document importing a copy of itself seeds
// each page it does not import with itself, so that links to the rest of the document hold.
Result<ImportedPages> import_pages_mapped(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages);

// The objects `doc` has now that `before` (object numbers taken earlier) lacks, each with its
// current generation, in the store's order.
std::vector<ObjRef> added_objects(const Doc& doc, const std::unordered_set<std::uint32_t>& before);

// The object numbers of `doc` now, for added_objects.
std::unordered_set<std::uint32_t> object_number_set(const Doc& doc);

// The pages and renames of an import.
struct PagesAndRenames {
    std::vector<ObjRef> pages;
    std::vector<fields::RenamePair> renames;
};

// import_pages_mapped that frees every object it added when it fails, and merges structurally
// equal resources among them when it succeeds.
Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names);
Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages);
// The same, with objects of the source that the copies share with the destination: each maps
// to itself and is not copied (a document duplicating its own pages passes the fields its
// widgets belong to, so that the copies' widgets stay in those fields).
Result<PagesAndRenames> import_pages_with(Doc& dest, const Doc& source,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names, const RefMap& seed_pages,
                                          const RefSet& shared_objects);

// Imports a file's pages (all of them when `pages` is none), merges duplicate resources, and,
// when pages came in and the source has bookmarks, adds one closed bookmark titled `title`
// opening the first new page, holding the source's bookmarks (those whose page stayed behind
// keep their title without a target). It goes among the top-level bookmarks before the first one whose page follows the inserted block.
// Frees nothing on failure (the caller drops its copy).
Result<PagesAndRenames> insert_file_pages(Doc& dest, const Doc& source, const std::string& title,
                                          std::span<const std::uint64_t> pages, std::uint64_t at,
                                          bool keep_field_names);

}  // namespace quorvant_organize::import
