#pragma once
// Storing generated appearances in a document, and filling in missing ones on a copy for
// display. The storing operations change the caller's working copy of an edit; the display
// operations never change the document they are given.

#include "quorvant_annot/appearance_need.hpp"
#include "quorvant_annot/error.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/object.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace quorvant_cos::document {
class Document;
} // namespace quorvant_cos::document

namespace quorvant_annot::draw {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using quorvant_cos::ObjRef;
using quorvant_cos::Stream;
template <class T> using Result = quorvant_core::Result<T, AnnotError>;

// Generated display appearances by annotation reference, each kept with the dictionary it was
// drawn from. A generated appearance depends on nothing but that dictionary, so an entry serves
// exactly while the annotation's dictionary is the same: after an edit, an undo or a redo the
// annotations that did not change are not drawn again, and a number that names another
// annotation (or a changed one) misses and is drawn anew. The owner need not empty it.
class AppearanceCache {
  public:
    static constexpr std::size_t kMaxEntries = 1'000'000;
    static constexpr std::uint64_t kMaxBytes = 64ULL << 20;

    AppearanceCache();

    // The stream drawn for `ref` from a dictionary equal to `source`, counting a hit; null when
    // absent or drawn from another dictionary. Valid until the next change.
    const Stream* find(ObjRef ref, const Dict& source);
    // The stream of the entry for `ref` while it is still the entry numbered `serial`, counting
    // a hit as `find` does; null otherwise. For a caller that knows the dictionary is the one
    // that entry was found or kept for, without comparing the two again.
    const Stream* find_serial(ObjRef ref, std::uint64_t serial);
    // The number of the entry for `ref`, unique among every cache's entries for the life of
    // the program; 0 (no entry's number) when there is none.
    std::uint64_t serial(ObjRef ref) const;
    // Counts a build and keeps a copy of the stream (in place of any earlier one for `ref`)
    // within the limits: at kMaxEntries the cache is emptied first; a stream that would take
    // the data past kMaxBytes is not kept. The entry's number, or 0 when not kept.
    std::uint64_t insert(ObjRef ref, const Dict& source, const Stream& stream);
    // Drops every entry and zeroes the counters; the hash keys are chosen anew.
    void clear();

    std::size_t size() const { return entries_.size(); }
    std::uint64_t cached_bytes() const { return cached_bytes_; }
    std::uint64_t hits() const { return hits_; }
    std::uint64_t builds() const { return builds_; }

  private:
    struct Hasher {
        std::uint64_t key = 0;
        std::size_t operator()(const ObjRef& r) const;
    };
    struct Entry {
        Dict source;
        Stream stream;
        std::uint64_t serial = 0;
    };
    std::unordered_map<ObjRef, Entry, Hasher> entries_;
    std::uint64_t cached_bytes_ = 0;
    std::uint64_t hits_ = 0;
    std::uint64_t builds_ = 0;
};

// Regenerates and stores the annotation's normal appearance, unless that would replace text
// made elsewhere by "?" (`modify::refuse_foreign_text`): then fails with Undrawable and changes
// nothing.
Result<void> set_appearance(Doc& doc, ObjRef annot);
// The same without the refusal. Fails with NotRestylable when no appearance can be drawn, or
// with the document error when the object is no dictionary.
Result<void> draw_appearance(Doc& doc, ObjRef annot);
// `set_appearance` after an edit; on failure the annotation gets `before` back (its dictionary
// as it was), so its data and look stay together, and the failure is returned.
Result<void> redraw_or_restore(Doc& doc, ObjRef annot, Dict before);
// The appearance of the dictionary; a picture stamp keeps the /Matrix of its earlier one.
std::optional<Stream> build_appearance(const Doc& doc, const Dict& annot);
// Adds the stream as a new object and makes it the annotation's /AP /N (/D and /R of the old
// /AP dropped, /AS removed, the undrawn mark set or cleared; notes and attachments get their
// 20 x 20 icon rectangle at the top left of the old one).
Result<void> apply_appearance(Doc& doc, ObjRef annot, const Dict& dict, Stream stream);

// A copy of the document in which every indirect annotation without /AP /N (links, pop-ups and
// widgets aside) has a generated one; nothing when none was drawn, and then no copy was made.
std::optional<Doc> with_missing_appearances(const Doc& doc);
// What the walk below makes of annotations, by reference, as `appearance_need` answers for the
// same document. Worked out ahead (on several threads, say), it spares the walk reading each
// annotation again; a reference it lacks is read as usual.
using AppearanceNeeds = std::unordered_map<ObjRef, AppearanceNeed>;
// Whether the walk below draws an appearance for the indirect annotation `annot`, and whether
// it passes the annotation over for its dictionary alone.
AppearanceNeed appearance_need(const Doc& doc, ObjRef annot);
// Whether the walk below draws an appearance for the indirect annotation `annot`: it is no
// link, pop-up or widget and has no /AP /N.
bool needs_appearance(const Doc& doc, ObjRef annot);
// `known`, when given, must describe `doc` as it is now.
std::optional<Doc> with_missing_appearances_cached(const Doc& doc, AppearanceCache& cache,
                                                   const AppearanceNeeds* known = nullptr);

} // namespace quorvant_annot::draw
