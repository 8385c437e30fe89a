#pragma once
// New documents made of the pages of others: combining whole files (or chosen pages of them)
// into one, extracting pages into a new file, and the page ranges of a split.
//
// Everything runs on the caller's thread over documents the caller owns or borrows for the
// call; nothing here keeps state between calls. A failure discards the partly built document.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/import/copy.hpp"
#include "quorvant_organize/pdfx.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_organize::import::combine {

struct CombineOutcome {
    Doc document;
    Renames renames;  // in import order
};

// What one page import hands to the steps after it.
struct Imported {
    std::vector<ObjRef> pages;  // the new page of each requested index, in request order
    Renames renames;
    RefMap page_map;    // source page → the new page of its first request
    RefMap object_map;  // every copied source object → its copy
};

// The page import and the bookmark and attachment carry-over as one combine, extract or split
// uses them. One object serves one operation: it gathers the bookmarks and attachments of the
// sources added so far and writes them at the end.
class CarrySteps {
public:
    virtual ~CarrySteps() = default;
    // Imports `pages` of `source` into `dest` at page position `at`. Errors: NoSuchPage for the
    // first index not below the source's page count, before anything is written.
    virtual Result<Imported> import_pages(Doc& dest, const Doc& source, const Pages& pages,
                                          std::uint64_t at, bool keep_field_names) = 0;
    // Remembers one top-level bookmark titled `title` opening `page` of the new document, with
    // the source's bookmarks (mapped through `page_map`) beneath it. Never fails.
    virtual void mark(const Doc& source, const RefMap& page_map, std::string title,
                      ObjRef page) = 0;
    // Copies the source's embedded files into `dest` and remembers them.
    virtual Result<void> collect_attachments(Doc& dest, const Doc& source) = 0;
    // The remembered bookmarks as `dest`'s outline (opened in the bookmarks panel).
    virtual Result<void> write_outline(Doc& dest) = 0;
    // The remembered attachments as `dest`'s embedded files, names made unique.
    virtual Result<void> write_attachments(Doc& dest) = 0;
    // The source's bookmarks that still lead to an imported page (or hold one that does),
    // under `dest`'s outline root, linked and counted.
    virtual Result<void> write_kept_bookmarks(Doc& dest, const Doc& source,
                                              const RefMap& page_map) = 0;
};

// The library's own steps for one operation.
std::unique_ptr<CarrySteps> library_steps();

// Appends sources one at a time: create, `add` once per source in the order wanted, then
// `finish_with_renames` once. After a failed `add` the combiner is in a partial state and is to
// be dropped.
class Combiner {
public:
    Combiner();
    explicit Combiner(std::unique_ptr<CarrySteps> steps);
    Combiner(Combiner&&) noexcept;
    Combiner& operator=(Combiner&&) noexcept;
    ~Combiner();

    // Appends the pages (none: every page in order) at the end. Errors: NoSuchPage for the first
    // index not below the source's page count (nothing imported), NoPageTree, and the import's
    // and carry-over's own.
    Result<void> add(const std::string& title, const Doc& source,
                     const std::optional<Pages>& pages);
    // The combined document: the first source's PDF/X identification when every source shares
    // it, resources merged, one bookmark per source that gave pages, the attachments of all.
    Result<CombineOutcome> finish_with_renames() &&;

    // Same-named fields of different sources are left alone (and no renames reported).
    bool keep_field_names = false;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// One document of the items' pages in item order; each group's source is imported once with all
// its items' pages. Every explicit page list is checked before anything is imported. No items
// give a document with an empty page tree.
Result<CombineOutcome> combine_grouped_with(const std::vector<CombineItem>& items,
                                            bool keep_field_names);
Result<CombineOutcome> combine_grouped_with(const std::vector<CombineItem>& items,
                                            bool keep_field_names, CarrySteps& steps);

// A new document holding `pages` of `source` in list order, with the bookmarks that still lead
// to them, the source's Title, Author, Subject and Keywords, its PDF/X identification, and no
// XObject that no content of the kept pages draws. No page labels, attachments or other catalog
// entries come across.
Result<Doc> extract_pages(const Doc& source, const Pages& pages);
Result<Doc> extract_pages(const Doc& source, const Pages& pages, CarrySteps& steps);

}  // namespace quorvant_organize::import::combine
