#pragma once
// What validating one document keeps between listings: digests of signed byte ranges, the
// signed revisions (the document parsed from a signed prefix of its bytes) and where its
// document timestamps are.
//
// A cache belongs to one document, whose saved bytes only ever grow by appended updates. Keys
// sample only 64 KiB of a prefix (and its length), which is sound only under that rule: never
// share a cache between documents, and give a reloaded or newly opened file a new one.
//
// Threads: each of the three members has its own lock. Digests and revisions are computed
// outside it (two threads may compute the same value; the later store replaces the earlier);
// the timestamp-candidate search holds its lock for its whole run.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/pdf/types.hpp"

namespace quorvant_sign::pdf::changes {
struct SignedFacts;
}

namespace quorvant_sign::pdf::cache {

using quorvant_cos::ObjRef;
using Doc = quorvant_cos::document::Document;
using Fingerprint = std::array<std::uint8_t, 32>;

// SHA-256 over 64 windows of up to 1024 bytes spread evenly over the prefix (the first at 0,
// the last ending at its end), then its length as 8 big-endian bytes.
Fingerprint fingerprint(std::span<const std::uint8_t> prefix);

// The document-timestamp dictionaries (with /ByteRange) among `numbers`, in their order, each
// object judged by its dictionary (a stream's included) as a full scan judges it; none when
// they cannot be judged one by one: an object that fails to read, is an object stream, or is
// null although the file's own cross-reference data has it in use. `reads`, when given, counts the objects read.
std::optional<std::vector<ObjRef>> changed_timestamp_candidates(
    const Doc& doc, std::span<const std::uint32_t> numbers, std::uint64_t* reads = nullptr);

class DigestCache {
public:
    enum class Member : std::uint8_t { Digests, Revisions, Candidates };
    // What the cache did, for tests and benchmarks.
    struct Counts {
        std::uint64_t digests_computed = 0;
        std::uint64_t revisions_opened = 0;
        std::uint64_t candidate_reads = 0; // objects the candidate search read
        std::uint64_t full_scans = 0;
        std::uint64_t facts_read = 0; // signed revisions whose facts were read
    };

    DigestCache();
    ~DigestCache();
    DigestCache(const DigestCache&) = delete;
    DigestCache& operator=(const DigestCache&) = delete;

    // The digest of bytes[0, first_end) followed by bytes[second_start, end). The caller
    // guarantees first_end <= second_start <= end <= bytes.size().
    std::vector<std::uint8_t> digest(keys::DigestAlg alg, std::span<const std::uint8_t> bytes,
                                     std::uint64_t first_end, std::uint64_t second_start,
                                     std::uint64_t end);
    // bytes[0, end) opened with the credentials of `doc`; none when that prefix does not open.
    std::optional<Doc> revision(const Doc& doc, std::span<const std::uint8_t> bytes,
                                std::uint64_t end);
    // What the change classifier reads from the signed revision bytes[0, end) before judging
    // any object; `revision` is that revision, as `revision` gave it. Read once per revision.
    std::shared_ptr<const changes::SignedFacts> signed_facts(const Doc& revision,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::uint64_t end);
    // The cross-reference entries of `doc`'s file, read once per file image.
    std::shared_ptr<const quorvant_cos::document::EntryMap> entries(const Doc& doc);
    // The image the listing that follows runs over. While it lives, prefix fingerprints and
    // judged changes of its bytes are kept by address; spans of other bytes work uncached.
    void hold_image(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes);
    // What the changes after bytes[0, end) were judged to be for `doc` as it reads now (its
    // edits and trailer the same objects), under that certification; none when not judged.
    // Only the held image's judgements are kept.
    std::optional<types::Modification> modification(const Doc& doc,
                                                    std::span<const std::uint8_t> bytes,
                                                    std::uint64_t end, bool certified,
                                                    std::uint8_t level);
    void remember_modification(const Doc& doc, std::span<const std::uint8_t> bytes,
                               std::uint64_t end, bool certified, std::uint8_t level,
                               const types::Modification& modification);
    // The document-timestamp dictionaries (with /ByteRange) of `doc`, ascending by number.
    std::vector<ObjRef> timestamp_candidates(const Doc& doc);

    Counts counts() const;
    // Entries the member holds now (for the candidates: the stored record's candidates).
    std::size_t stored(Member member) const;
    // Whether the member failed inside its lock and now works without caching.
    bool broken(Member member) const;
    // Makes the member's next locked step fail as an unexpected internal error would.
    void fail_next_for_testing(Member member);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace quorvant_sign::pdf::cache
