#pragma once
// What the rasteriser reads in place of a long cross-reference chain. A file saved as updates
// over updates (a page reorganisation repeats the entries of many unchanged objects) lists far
// more entries than it has objects, and the rasteriser's parser reads every section of the chain
// on every open: the refresh after each later edit opened it again. The document store has read
// the chain and knows each object's current entry, so the rasteriser is handed the same bytes
// followed by one cross-reference stream listing every current entry once, with no /Prev. The
// user's file never changes: only what the rasteriser reads does, and every offset into the body
// stays valid since the appended part comes after it. A long cross-reference stream, even alone,
// is replaced the same way: its rows cost the parser more to decode than the index's to read.

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_render::raster {

using SolidTail = std::shared_ptr<const std::vector<std::uint8_t>>;

// When a chain is worth replacing: several sections whose entries together pass `min_ratio`
// times the numbers they span (0 to the highest listed), and at least `min_entries` of them (a
// short chain costs the parser nothing worth saving); or, however few its sections, at least
// `min_stream_entries` entries listed by cross-reference streams. The parser decodes a stream's
// rows through its filter and predictor a byte at a time, about 70 ns a row (9 ms for a file of
// 124,000 objects), on every open and again for each copy of the document a render pool opens;
// the index's rows are unfiltered, and the store has decoded the stream already. That holds
// only while the chain spans at most `most_stream_numbers` numbers: the index and its building
// cost memory in proportion, which a file of few bytes can make large, and past it the file keeps
// its own chain as it always did. Decided from the sections' shape before any entry is read.
struct SolidPolicy {
    std::uint64_t min_entries = 4096;
    double min_ratio = 1.25;
    std::uint64_t min_stream_entries = 16384;
    std::uint64_t most_stream_numbers = 262144;
    bool never = false;  // open every file through its own chain
};

// The policy in force for this process (the default one unless a test set another).
SolidPolicy solid_policy();
// For tests: replaces the policy in force until the returned scope ends.
class SolidPolicyScope {
public:
    explicit SolidPolicyScope(const SolidPolicy& policy);
    ~SolidPolicyScope();
    SolidPolicyScope(const SolidPolicyScope&) = delete;
    SolidPolicyScope& operator=(const SolidPolicyScope&) = delete;

private:
    SolidPolicy previous_;
};

// Whether the chain of `bytes` may be long enough for a solid index, judged from its shape
// alone (no entry decoded): false only when the shape is known and short, so that most files
// open without waiting for the store. solid_tail decides.
bool may_read_solid(const std::vector<std::uint8_t>& bytes,
                    const SolidPolicy& policy = solid_policy());

// The bytes to read after `store`'s file: a newline, one unfiltered cross-reference stream of
// every object's current entry (and its own), with the newest trailer's other keys, and the
// startxref naming it. `store` is freshly opened over exactly the bytes the rasteriser reads.
// Null when the policy keeps the file's own chain or the store's index cannot stand in for the
// chain (see quorvant_cos::document::resolved_index). Throws only bad_alloc.
SolidTail solid_tail(const quorvant_cos::document::Document& store,
                     const SolidPolicy& policy = solid_policy());

}  // namespace quorvant_render::raster
