// The per-document cache of digests, signed revisions and document-timestamp positions.

#include "quorvant_sign/pdf/cache.hpp"

#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <unordered_map>
#include <variant>

namespace quorvant_sign::pdf::cache {

namespace {

using quorvant_cos::Object;

constexpr std::size_t kMaxDigests = 64;
// Revisions and their facts: enough for every signature of a heavily signed file, the least
// recently used going first.
constexpr std::size_t kMaxRevisions = 64;
constexpr std::size_t kMaxFingerprints = 256;
constexpr std::size_t kMaxModifications = 256;
// Beyond this many changed objects or candidates the search is not incremental.
constexpr std::size_t kMaxTracked = 4096;

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

std::uint64_t hash_words(std::uint64_t seed, std::span<const std::uint64_t> words,
                         const Fingerprint& fp) {
    std::uint64_t h = mix(seed);
    for (std::uint64_t w : words) h = mix(h ^ w);
    for (std::size_t i = 0; i < fp.size(); i += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, fp.data() + i, 8);
        h = mix(h ^ w);
    }
    return h;
}

} // namespace

// The state's parts: members of DigestCache::State, so outside the file's own namespace.
struct DigestKey {
    std::uint64_t first_end = 0;
    std::uint64_t second_start = 0;
    std::uint64_t end = 0;
    std::uint8_t alg = 0;
    Fingerprint print{};
    bool operator==(const DigestKey&) const = default;
};

struct RevisionKey {
    std::uint64_t end = 0;
    Fingerprint print{};
    bool operator==(const RevisionKey&) const = default;
};

struct SeededHash {
    std::uint64_t seed = 0;
    std::size_t operator()(const DigestKey& k) const {
        const std::uint64_t w[4] = {k.first_end, k.second_start, k.end, k.alg};
        return static_cast<std::size_t>(hash_words(seed, w, k.print));
    }
    std::size_t operator()(const RevisionKey& k) const {
        const std::uint64_t w[1] = {k.end};
        return static_cast<std::size_t>(hash_words(seed, w, k.print));
    }
};

struct Record {
    std::vector<std::uint32_t> changed;
    std::vector<ObjRef> candidates;
    std::weak_ptr<const std::vector<std::uint8_t>> file;
    // The image's cross-reference sections, oldest first: a later image that appends updates
    // to it starts with the same ones.
    std::vector<quorvant_cos::document::Revision> revisions;
};

// The cross-reference entries of one file image.
struct EntriesRecord {
    std::weak_ptr<const std::vector<std::uint8_t>> file;
    std::shared_ptr<const quorvant_cos::document::EntryMap> entries;
};

// A stored value with the stamp of its last use.
template <class T>
struct Used {
    T value;
    std::uint64_t used = 0;
};

// The file image a listing runs over, held weakly: while it lives its address names its bytes,
// so what was worked out from them is found again by address.
struct HeldImage {
    std::weak_ptr<const std::vector<std::uint8_t>> image;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool is(std::span<const std::uint8_t> bytes) const {
        if (!data || bytes.data() != data || bytes.size() != size) return false;
        const auto held = image.lock();
        return held && held->data() == data && held->size() == size;
    }
};

struct PrintRecord {
    std::uint64_t end = 0;
    Fingerprint print{};
};

struct PrintMemo {
    HeldImage held;
    std::vector<PrintRecord> prints;
    void clear() { *this = {}; }
};

struct ModificationRecord {
    quorvant_cos::document::ReadState state;
    HeldImage held;
    std::uint64_t end = 0;
    bool certified = false;
    std::uint8_t level = 0;
    types::Modification modification;
};

// The failure a test asks for, thrown where an unexpected one would be.
struct InjectedFailure : std::runtime_error {
    InjectedFailure() : std::runtime_error("injected cache failure") {}
};

template <class Map>
struct Guarded {
    mutable std::mutex mutex;
    Map map;
    bool broken = false;
    bool fail_next = false;
};

namespace {

const quorvant_cos::Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

bool is_candidate(const quorvant_cos::Dict& d) {
    return listing::is_doc_timestamp(d) && d.get("ByteRange") != nullptr;
}

bool same_image(const Record& r, const Doc& doc) {
    const auto held = r.file.lock();
    return held && held == doc.file();
}

struct Scan {
    std::vector<ObjRef> found;
    bool complete = true;
};

Scan full_scan(const Doc& doc, std::uint64_t& reads) {
    Scan out;
    for (std::uint32_t n : doc.object_numbers()) {
        ++reads;
        auto obj = doc.try_get(n);
        if (!obj) {
            out.complete = false;
            continue;
        }
        if (const auto* d = dict_of(**obj); d && is_candidate(*d))
            out.found.push_back({n, doc.generation(n)});
    }
    return out;
}

// The numbers the sections appended since the recorded image name, when `doc` reads that image
// with updates appended: a saved edit. An object none of them names reads as it read there.
std::optional<std::vector<std::uint32_t>> appended_numbers(const Record& r, const Doc& doc) {
    const auto old = r.file.lock();
    const auto& now = doc.file();
    if (!old || !now || now->size() <= old->size() || r.revisions.empty()) return std::nullopt;
    const auto& revisions = doc.revisions();
    const std::size_t added = revisions.size() - std::min(revisions.size(), r.revisions.size());
    if (added == 0 || !std::equal(r.revisions.begin(), r.revisions.end(), revisions.begin()))
        return std::nullopt;
    for (std::size_t i = r.revisions.size(); i < revisions.size(); ++i)
        if (revisions[i].header_relative || revisions[i].xref_offset < old->size())
            return std::nullopt;
    // Sections newest first, one per revision; the merged map form keeps no sections apart.
    const auto* sections = std::get_if<quorvant_cos::document::XrefIndex::Sections>(&doc.xref().value);
    if (!sections || sections->sections.size() != revisions.size()) return std::nullopt;
    if (!std::equal(old->begin(), old->end(), now->begin())) return std::nullopt;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < added; ++i) {
        const auto& s = sections->sections[i];
        s.section.extend_numbers(out);
        if (s.xref_stm) s.xref_stm->extend_numbers(out);
        if (out.size() > kMaxTracked) return std::nullopt;
    }
    return out;
}

bool cacheable(const Doc& doc, std::size_t modified) {
    return doc.repair_notes().empty() && !doc.revisions().empty() && !doc.security_changed() &&
           modified <= kMaxTracked;
}

} // namespace

Fingerprint fingerprint(std::span<const std::uint8_t> prefix) {
    const std::uint64_t n = prefix.size();
    const std::uint64_t s = n >= 1024 ? n - 1024 : 0;
    std::vector<keys::View> parts;
    parts.reserve(65);
    for (std::uint64_t k = 0; k < 64; ++k) {
        // k * s cannot overflow: s is a memory size and k below 64.
        const std::uint64_t start = k * s / 63;
        const std::uint64_t stop = std::min<std::uint64_t>(start + 1024, n);
        parts.push_back(prefix.subspan(static_cast<std::size_t>(start),
                                       static_cast<std::size_t>(stop - start)));
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
    parts.push_back(keys::View(length, 8));
    const auto d = keys::DigestAlg(keys::DigestAlg::Sha256).digest(parts);
    Fingerprint out{};
    if (d.size() == out.size()) std::copy(d.begin(), d.end(), out.begin());
    return out;
}

std::optional<std::vector<ObjRef>> changed_timestamp_candidates(
    const Doc& doc, std::span<const std::uint32_t> numbers, std::uint64_t* reads) {
    const auto count = [&] {
        if (reads) ++*reads;
    };
    // Each object is judged as the full scan judges it: by its dictionary, a stream's included
    // (a comment's appearance or an edited content stream), anything else holding none. So
    // an edit that adds streams keeps the search incremental. An object stream is the
    // exception: the objects it holds are read through it, so they may read otherwise now.
    for (std::uint32_t n : numbers) {
        count();
        auto obj = doc.try_get(n);
        if (!obj) return std::nullopt;
        const Object& o = **obj;
        if (const auto* s = o.as_stream()) {
            const auto type = s->dict.name("Type");
            if (type && *type == "ObjStm") return std::nullopt;
        }
        if (!o.is_null()) continue;
        // A new number undone, or one never in the file: nothing there. A null where the
        // file has an object is a deletion the search cannot see through.
        const auto e = doc.xref().lookup(n, doc.file_bytes());
        if (e && !e->is_free()) return std::nullopt;
    }
    std::vector<ObjRef> out;
    for (std::uint32_t n : numbers) {
        count();
        auto obj = doc.try_get(n);
        if (!obj) return std::nullopt;
        if (const auto* d = dict_of(**obj); d && is_candidate(*d))
            out.push_back({n, doc.generation(n)});
    }
    return out;
}

struct DigestCache::State {
    SeededHash hash;
    Guarded<std::unordered_map<DigestKey, std::vector<std::uint8_t>, SeededHash>> digests;
    Guarded<std::unordered_map<RevisionKey, Used<Doc>, SeededHash>> revisions;
    // Kept apart from the revisions so that a revision handed out never waits for its facts.
    Guarded<std::unordered_map<RevisionKey, Used<std::shared_ptr<const changes::SignedFacts>>,
                               SeededHash>>
        facts;
    // Fingerprints of the prefixes of the images seen, by image and length: a listing asks
    // for the same prefix once per step and per signature.
    Guarded<PrintMemo> prints;
    Guarded<std::vector<ModificationRecord>> modifications;
    std::atomic<std::uint64_t> clock{0}; // use stamps of revisions and facts
    Guarded<std::optional<EntriesRecord>> entries;
    Guarded<std::optional<Record>> candidates;
    std::atomic<std::uint64_t> digests_computed{0};
    std::atomic<std::uint64_t> revisions_opened{0};
    std::atomic<std::uint64_t> candidate_reads{0};
    std::atomic<std::uint64_t> full_scans{0};
    std::atomic<std::uint64_t> facts_read{0};

    State()
        : hash{std::random_device{}() ^ (std::uint64_t{std::random_device{}()} << 32)},
          digests{{}, decltype(digests.map)(0, hash), false, false},
          revisions{{}, decltype(revisions.map)(0, hash), false, false},
          facts{{}, decltype(facts.map)(0, hash), false, false} {}

    // Drops the least recently used entry of a full map.
    template <class Map>
    static void make_room(Map& map) {
        if (map.size() < kMaxRevisions) return;
        auto oldest = map.begin();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        map.erase(oldest);
    }

    Fingerprint print_of(std::span<const std::uint8_t> bytes, std::uint64_t end);

    // Runs `fn` under the member's lock; false when the member is broken or `fn` failed, which
    // breaks it for good: from then on the caller computes without the cache.
    template <class G, class Fn>
    static bool locked(G& g, Fn&& fn) {
        std::lock_guard lock(g.mutex);
        if (g.broken) return false;
        try {
            if (g.fail_next) {
                g.fail_next = false;
                throw InjectedFailure();
            }
            fn(g.map);
            return true;
        } catch (...) {
            g.broken = true;
            g.map.clear();
            return false;
        }
    }

    std::vector<ObjRef> candidates_locked(const Doc& doc);
};

DigestCache::DigestCache() : state_(std::make_unique<State>()) {}
DigestCache::~DigestCache() = default;

std::vector<std::uint8_t> DigestCache::digest(keys::DigestAlg alg,
                                              std::span<const std::uint8_t> bytes,
                                              std::uint64_t first_end, std::uint64_t second_start,
                                              std::uint64_t end) {
    const DigestKey key{first_end, second_start, end, static_cast<std::uint8_t>(alg.index()),
                        fingerprint(bytes.first(static_cast<std::size_t>(end)))};
    std::optional<std::vector<std::uint8_t>> hit;
    const bool usable = State::locked(state_->digests, [&](auto& map) {
        if (auto it = map.find(key); it != map.end()) hit = it->second;
    });
    if (hit) return *hit;
    auto value = alg.digest(
        {bytes.first(static_cast<std::size_t>(first_end)),
         bytes.subspan(static_cast<std::size_t>(second_start),
                       static_cast<std::size_t>(end - second_start))});
    state_->digests_computed.fetch_add(1, std::memory_order_relaxed);
    if (usable) {
        State::locked(state_->digests, [&](auto& map) {
            if (map.size() > kMaxDigests) map.clear();
            map.insert_or_assign(key, value);
        });
    }
    return value;
}

std::optional<Doc> DigestCache::revision(const Doc& doc, std::span<const std::uint8_t> bytes,
                                         std::uint64_t end) {
    const auto prefix = bytes.first(static_cast<std::size_t>(end));
    const RevisionKey key{end, state_->print_of(bytes, end)};
    std::optional<Doc> hit;
    const bool usable = State::locked(state_->revisions, [&](auto& map) {
        if (auto it = map.find(key); it != map.end()) {
            it->second.used = ++state_->clock;
            hit = it->second.value.clone();
        }
    });
    if (hit) return hit;
    auto buffer = std::make_shared<const std::vector<std::uint8_t>>(prefix.begin(), prefix.end());
    auto opened = doc.open_with_same_credentials(std::move(buffer));
    state_->revisions_opened.fetch_add(1, std::memory_order_relaxed);
    if (!opened) return std::nullopt;
    if (usable) {
        State::locked(state_->revisions, [&](auto& map) {
            State::make_room(map);
            map.insert_or_assign(key, Used<Doc>{opened->clone(), ++state_->clock});
        });
    }
    return std::move(*opened);
}

std::shared_ptr<const changes::SignedFacts>
DigestCache::signed_facts(const Doc& revision, std::span<const std::uint8_t> bytes,
                          std::uint64_t end) {
    const RevisionKey key{end, state_->print_of(bytes, end)};
    std::shared_ptr<const changes::SignedFacts> hit;
    const bool usable = State::locked(state_->facts, [&](auto& map) {
        if (auto it = map.find(key); it != map.end()) {
            it->second.used = ++state_->clock;
            hit = it->second.value;
        }
    });
    if (hit) return hit;
    // Read through caches of their own: the walk over every signed page would otherwise leave
    // the revision kept here holding the decoded object streams of the whole file. The facts
    // are what later listings need; they read only the few objects that changed.
    const quorvant_cos::document::ObjectReader reader(revision);
    auto read =
        std::make_shared<const changes::SignedFacts>(changes::signed_facts(reader.document()));
    state_->facts_read.fetch_add(1, std::memory_order_relaxed);
    if (usable) {
        State::locked(state_->facts, [&](auto& map) {
            State::make_room(map);
            map.insert_or_assign(key, Used<std::shared_ptr<const changes::SignedFacts>>{
                                          read, ++state_->clock});
        });
    }
    return read;
}

Fingerprint DigestCache::State::print_of(std::span<const std::uint8_t> bytes, std::uint64_t end) {
    std::optional<Fingerprint> hit;
    bool held = false;
    locked(prints, [&](PrintMemo& memo) {
        held = memo.held.is(bytes);
        if (!held) return;
        for (const auto& r : memo.prints)
            if (r.end == end) hit = r.print;
    });
    if (hit) return *hit;
    const Fingerprint print = fingerprint(bytes.first(static_cast<std::size_t>(end)));
    if (held) {
        locked(prints, [&](PrintMemo& memo) {
            if (!memo.held.is(bytes)) return;
            if (memo.prints.size() >= kMaxFingerprints) memo.prints.erase(memo.prints.begin());
            memo.prints.push_back({end, print});
        });
    }
    return print;
}

void DigestCache::hold_image(const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
    if (!bytes) return;
    State::locked(state_->prints, [&](PrintMemo& memo) {
        if (memo.held.is(*bytes)) return;
        memo.held = HeldImage{bytes, bytes->data(), bytes->size()};
        memo.prints.clear();
    });
}

std::optional<types::Modification> DigestCache::modification(const Doc& doc,
                                                             std::span<const std::uint8_t> bytes,
                                                             std::uint64_t end, bool certified,
                                                             std::uint8_t level) {
    std::optional<types::Modification> hit;
    State::locked(state_->modifications, [&](auto& list) {
        for (const auto& r : list)
            if (r.end == end && r.certified == certified && r.level == level &&
                r.held.is(bytes) && r.state.matches(doc))
                hit = r.modification;
    });
    return hit;
}

void DigestCache::remember_modification(const Doc& doc, std::span<const std::uint8_t> bytes,
                                        std::uint64_t end, bool certified, std::uint8_t level,
                                        const types::Modification& modification) {
    // A repaired index or changed security is not the file's own (see `entries`).
    if (!doc.repair_notes().empty() || doc.security_changed()) return;
    std::optional<HeldImage> held;
    State::locked(state_->prints, [&](PrintMemo& memo) {
        if (memo.held.is(bytes)) held = memo.held;
    });
    if (!held) return;
    State::locked(state_->modifications, [&](auto& list) {
        // Only the document as it reads now is asked again: older states go.
        std::erase_if(list, [&](const ModificationRecord& r) {
            return !r.held.is(bytes) || !r.state.matches(doc);
        });
        if (list.size() >= kMaxModifications) list.erase(list.begin());
        list.push_back({doc.read_state(), *held, end, certified, level, modification});
    });
}

std::shared_ptr<const quorvant_cos::document::EntryMap> DigestCache::entries(const Doc& doc) {
    // A repaired index or changed security is not the file's own: read it afresh.
    const bool can_cache = doc.repair_notes().empty() && !doc.security_changed() && doc.file();
    auto& member = state_->entries;
    if (can_cache) {
        std::lock_guard lock(member.mutex);
        if (member.map && member.map->file.lock() == doc.file()) return member.map->entries;
    }
    auto read = std::make_shared<const quorvant_cos::document::EntryMap>(
        doc.xref().to_map(doc.file_bytes()));
    if (can_cache) {
        std::lock_guard lock(member.mutex);
        member.map = EntriesRecord{doc.file(), read};
    }
    return read;
}

std::vector<ObjRef> DigestCache::State::candidates_locked(const Doc& doc) {
    if (candidates.fail_next) {
        candidates.fail_next = false;
        throw InjectedFailure();
    }
    std::optional<Record> stored = std::move(candidates.map);
    candidates.map.reset();
    const std::weak_ptr<const std::vector<std::uint8_t>> token = doc.file();
    const auto modified = doc.modified_objects();
    const bool can_cache = cacheable(doc, modified.size());
    std::uint64_t reads = 0;
    struct Flush {
        std::atomic<std::uint64_t>& total;
        std::uint64_t& counted;
        ~Flush() { total.fetch_add(counted, std::memory_order_relaxed); }
    } flush{candidate_reads, reads};

    // The record holds for this image, or for the image it appends updates to: a save.
    std::optional<std::vector<std::uint32_t>> since;
    if (can_cache && stored) {
        if (same_image(*stored, doc))
            since = std::vector<std::uint32_t>{};
        else
            since = appended_numbers(*stored, doc);
    }
    if (since) {
        std::vector<std::uint32_t> merged = std::move(*since);
        merged.insert(merged.end(), stored->changed.begin(), stored->changed.end());
        merged.insert(merged.end(), modified.begin(), modified.end());
        std::sort(merged.begin(), merged.end());
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
        if (merged.size() <= kMaxTracked) {
            if (auto fresh = changed_timestamp_candidates(doc, merged, &reads)) {
                std::vector<ObjRef> result;
                for (const ObjRef& r : stored->candidates)
                    if (!std::binary_search(merged.begin(), merged.end(), r.num))
                        result.push_back(r);
                result.insert(result.end(), fresh->begin(), fresh->end());
                std::stable_sort(result.begin(), result.end(),
                                 [](const ObjRef& a, const ObjRef& b) { return a.num < b.num; });
                if (result.size() <= kMaxTracked)
                    candidates.map = Record{modified, result, token, doc.revisions()};
                return result;
            }
        }
    }

    full_scans.fetch_add(1, std::memory_order_relaxed);
    Scan scan = full_scan(doc, reads);
    if (can_cache && scan.complete && scan.found.size() <= kMaxTracked &&
        changed_timestamp_candidates(doc, modified, &reads))
        candidates.map = Record{modified, scan.found, token, doc.revisions()};
    return std::move(scan.found);
}

std::vector<ObjRef> DigestCache::timestamp_candidates(const Doc& doc) {
    auto& member = state_->candidates;
    std::lock_guard lock(member.mutex);
    if (!member.broken) {
        try {
            return state_->candidates_locked(doc);
        } catch (...) {
            member.broken = true;
            member.map.reset();
        }
    }
    state_->full_scans.fetch_add(1, std::memory_order_relaxed);
    std::uint64_t reads = 0;
    auto found = full_scan(doc, reads).found;
    state_->candidate_reads.fetch_add(reads, std::memory_order_relaxed);
    return found;
}

DigestCache::Counts DigestCache::counts() const {
    return {state_->digests_computed.load(), state_->revisions_opened.load(),
            state_->candidate_reads.load(), state_->full_scans.load(), state_->facts_read.load()};
}

std::size_t DigestCache::stored(Member member) const {
    switch (member) {
    case Member::Digests: {
        std::lock_guard lock(state_->digests.mutex);
        return state_->digests.map.size();
    }
    case Member::Revisions: {
        std::lock_guard lock(state_->revisions.mutex);
        return state_->revisions.map.size();
    }
    case Member::Candidates: {
        std::lock_guard lock(state_->candidates.mutex);
        return state_->candidates.map ? state_->candidates.map->candidates.size() : 0;
    }
    }
    return 0;
}

bool DigestCache::broken(Member member) const {
    switch (member) {
    case Member::Digests: {
        std::lock_guard lock(state_->digests.mutex);
        return state_->digests.broken;
    }
    case Member::Revisions: {
        std::lock_guard lock(state_->revisions.mutex);
        return state_->revisions.broken;
    }
    case Member::Candidates: {
        std::lock_guard lock(state_->candidates.mutex);
        return state_->candidates.broken;
    }
    }
    return false;
}

void DigestCache::fail_next_for_testing(Member member) {
    switch (member) {
    case Member::Digests: {
        std::lock_guard lock(state_->digests.mutex);
        state_->digests.fail_next = true;
        break;
    }
    case Member::Revisions: {
        std::lock_guard lock(state_->revisions.mutex);
        state_->revisions.fail_next = true;
        break;
    }
    case Member::Candidates: {
        std::lock_guard lock(state_->candidates.mutex);
        state_->candidates.fail_next = true;
        break;
    }
    }
}

} // namespace quorvant_sign::pdf::cache
