// The inspection value model, the shared reading defaults of a Structure, and the lazy structure
// over the document store.

#include "quorvant_render/inspect/structure.hpp"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "quorvant_core/processors.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "memory/fresh_memory.hpp"

namespace quorvant_render::inspect {

namespace {

constexpr unsigned kStructureMaxDepth = 100;
constexpr int kMaxReferences = 127;
constexpr unsigned kMaxPageTreeDepth = 256;
constexpr std::size_t kIndexFrom = 12;

std::string id_text(ObjId id) { return std::to_string(id.num) + " " + std::to_string(id.gen); }

}  // namespace

// ---- errors ----

InspError InspError::not_found(ObjId id) {
    return {Kind::ObjectNotFound, "object ID " + id_text(id) + " not found"};
}
InspError InspError::wrong_type(std::string_view expected, std::string_view found) {
    return {Kind::ObjectType, "object has wrong type; expected type " + std::string(expected) +
                                  " but found type " + std::string(found)};
}
InspError InspError::missing_key(std::string_view key) {
    return {Kind::DictKey, "missing required dictionary key \"" + std::string(key) + "\""};
}
InspError InspError::reference_limit() {
    return {Kind::ReferenceLimit, "dereferencing object reached limit, may indicate a reference cycle"};
}
InspError InspError::reference_cycle(ObjId id) {
    return {Kind::ReferenceCycle, "reference cycle with object ID " + id_text(id)};
}
InspError InspError::recursion_limit() {
    return {Kind::RecursionLimit,
            "object graph traversal reached the nesting-depth limit, may indicate a reference cycle"};
}
InspError InspError::decompress() { return {Kind::Decompress, "couldn't decompress stream"}; }
InspError InspError::other(std::string text) { return {Kind::Other, std::move(text)}; }

// ---- dictionaries and values ----

InspDict::InspDict() = default;
InspDict::InspDict(const InspDict& o) : entries_(o.entries_) {}
InspDict::InspDict(InspDict&& o) noexcept : entries_(std::move(o.entries_)) { o.index_.reset(); }
InspDict& InspDict::operator=(const InspDict& o) {
    if (this != &o) {
        entries_ = o.entries_;
        index_.reset();
    }
    return *this;
}
InspDict& InspDict::operator=(InspDict&& o) noexcept {
    entries_ = std::move(o.entries_);
    index_.reset();
    o.index_.reset();
    return *this;
}
InspDict::~InspDict() = default;

namespace {

// Small dictionaries are scanned; larger ones keep a hashed index of their keys.
template <class Entries>
std::size_t scan(const Entries& entries, std::string_view key) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].first == key) return i;
    return entries.size();
}

}  // namespace

const InspObject* InspDict::get(std::string_view key) const {
    if (entries_.size() < kIndexFrom) {
        const std::size_t i = scan(entries_, key);
        return i < entries_.size() ? &entries_[i].second : nullptr;
    }
    if (!index_) {
        index_ = std::make_unique<std::unordered_map<std::string, std::size_t>>();
        index_->reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) index_->emplace(entries_[i].first, i);
    }
    const auto it = index_->find(std::string(key));
    return it == index_->end() ? nullptr : &entries_[it->second].second;
}

void InspDict::set(std::string key, InspObject value) {
    // get builds the index once the dictionary is large, so a dictionary of many keys is built
    // in linear time.
    if (const InspObject* found = get(key)) {
        *const_cast<InspObject*>(found) = std::move(value);
        return;
    }
    if (index_) index_->emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
}

InspDict InspDict::from_unique(std::vector<Entry> entries) {
    InspDict out;
    out.entries_ = std::move(entries);
    return out;
}

const InspDict* InspObject::dict_or_stream() const {
    if (const auto* d = as_dict()) return d;
    if (const auto* s = as_stream()) return &s->dict;
    return nullptr;
}

std::optional<float> InspObject::number() const {
    if (const auto* i = as_int()) return static_cast<float>(*i);
    if (const auto* r = as_real()) return *r;
    return std::nullopt;
}

std::string_view InspObject::type_name() const {
    static constexpr std::string_view kNames[] = {"Null", "Boolean", "Integer",    "Real",
                                                  "Name", "String",  "Array",      "Dictionary",
                                                  "Stream", "Reference"};
    return kNames[value.index()];
}

// ---- decoding ----

namespace {

// Filter parameters are small: anything deeper than this is not a parameter.
constexpr unsigned kParamDepth = 8;

quorvant_cos::Object to_cos(const InspObject& v, unsigned depth) {
    using quorvant_cos::Object;
    if (depth > kParamDepth) return Object::null();
    return std::visit(
        [&](const auto& x) -> Object {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>) return Object::boolean(x);
            else if constexpr (std::is_same_v<T, std::int64_t>) return Object::integer(x);
            else if constexpr (std::is_same_v<T, float>) return Object::real(x);
            else if constexpr (std::is_same_v<T, InspName>) return Object::name(x.bytes);
            else if constexpr (std::is_same_v<T, InspString>) return Object::string(x.bytes, x.hex);
            else if constexpr (std::is_same_v<T, std::vector<InspObject>>) {
                quorvant_cos::Array a;
                a.reserve(x.size());
                for (const auto& e : x) a.push_back(to_cos(e, depth + 1));
                return Object(std::move(a));
            } else if constexpr (std::is_same_v<T, InspDict>) {
                quorvant_cos::Dict d;
                for (const auto& [k, e] : x.entries()) d.set(k, to_cos(e, depth + 1));
                return Object(std::move(d));
            } else {
                return Object::null();
            }
        },
        v.value);
}

}  // namespace

InspResult<std::vector<std::uint8_t>> decode_within(const InspStream& stream, std::uint64_t limit) {
    const std::size_t cap = static_cast<std::size_t>(
        std::min<std::uint64_t>(limit, quorvant_cos::document::Document::kMaxDecodeLimit));
    const InspObject* filter = stream.dict.get("Filter");
    const bool filtered = filter && !filter->is_null() &&
                          !(filter->as_array() && filter->as_array()->empty());
    if (!filtered) {
        if (stream.data.size() > limit) return std::unexpected(InspError::decompress());
        return stream.data;
    }
    quorvant_cos::Dict d;
    d.set("Filter", to_cos(*filter, 0));
    if (const InspObject* p = stream.dict.get("DecodeParms")) d.set("DecodeParms", to_cos(*p, 0));
    const quorvant_cos::Stream s =
        quorvant_cos::Stream::from_raw(std::move(d), std::vector<std::uint8_t>(stream.data));
    auto out = s.decoded_within(cap);
    if (!out) return std::unexpected(InspError::decompress());
    return std::move(*out);
}

// ---- shared reading defaults ----

Structure::~Structure() = default;

InspResult<Structure::Deref> Structure::dereference(const InspObject& value) {
    const ObjId* ref = value.as_ref();
    if (!ref) return Deref{std::nullopt, &value};
    ObjId current = *ref;
    for (int fetched = 1;; ++fetched) {
        auto got = get_object(current);
        if (!got) return std::unexpected(InspError::not_found(current));
        if (fetched > kMaxReferences) return std::unexpected(InspError::reference_limit());
        const ObjId* next = (*got)->as_ref();
        if (!next) return Deref{current, *got};
        current = *next;
    }
}

void Structure::prefetch(std::span<const ObjId>) {}
void Structure::prefetch_trees(std::span<const ObjId>) {}

InspResult<const InspDict*> Structure::get_dictionary(ObjId id) {
    auto obj = get_object(id);
    if (!obj) return std::unexpected(obj.error());
    auto d = dereference(**obj);
    if (!d) return std::unexpected(d.error());
    if (const InspDict* dict = d->value->as_dict()) return dict;
    return std::unexpected(InspError::wrong_type("Dictionary", d->value->type_name()));
}

InspResult<const InspDict*> Structure::catalog() {
    const InspObject* root = trailer().get("Root");
    if (!root) return std::unexpected(InspError::missing_key("Root"));
    if (const ObjId* r = root->as_ref()) return get_dictionary(*r);
    return std::unexpected(InspError::wrong_type("Reference", root->type_name()));
}

std::vector<ObjId> Structure::page_ids() {
    std::vector<ObjId> out;
    auto cat = catalog();
    if (!cat) return out;
    const InspObject* pages = (*cat)->get("Pages");
    if (!pages || !pages->as_ref()) return out;
    std::vector<std::pair<ObjId, unsigned>> stack{{*pages->as_ref(), 0}};
    std::unordered_set<ObjId, ObjIdHash> visited;
    while (!stack.empty()) {
        const auto [id, depth] = stack.back();
        stack.pop_back();
        if (depth > kMaxPageTreeDepth || !visited.insert(id).second) continue;
        auto node = get_dictionary(id);
        if (!node) continue;
        const InspObject* type = (*node)->get("Type");
        const InspName* kind = type ? type->as_name() : nullptr;
        if (!kind) continue;
        if (kind->bytes == "Pages") {
            const InspObject* kids = (*node)->get("Kids");
            if (!kids) continue;
            auto arr = dereference(*kids);
            if (!arr) continue;
            const auto* list = arr->value->as_array();
            if (!list) continue;
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                if (const ObjId* kid = it->as_ref()) stack.emplace_back(*kid, depth + 1);
        } else if (kind->bytes == "Page") {
            if (out.size() >= 4294967295ULL) break;
            out.push_back(id);
        }
    }
    return out;
}

InspResult<std::map<std::string, const InspDict*>> Structure::get_page_fonts(ObjId page) {
    std::vector<const InspDict*> resources;
    std::unordered_set<ObjId, ObjIdHash> visited;
    ObjId node = page;
    for (;;) {
        if (!visited.insert(node).second) return std::unexpected(InspError::reference_cycle(node));
        if (visited.size() > 100) return std::unexpected(InspError::recursion_limit());
        auto d = get_dictionary(node);
        if (!d) return std::unexpected(d.error());
        if (const InspObject* res = (*d)->get("Resources")) {
            if (const ObjId* r = res->as_ref()) {
                if (auto rd = get_dictionary(*r)) resources.push_back(*rd);
            } else if (const InspDict* inline_res = res->as_dict(); inline_res && node == page) {
                resources.push_back(inline_res);
            }
        }
        const InspObject* parent = (*d)->get("Parent");
        if (!parent || !parent->as_ref()) break;
        node = *parent->as_ref();
    }
    std::map<std::string, const InspDict*> out;
    for (const InspDict* res : resources) {
        const InspObject* font = res->get("Font");
        if (!font) continue;
        auto fd = dereference(*font);
        if (!fd) continue;
        const InspDict* fonts = fd->value->as_dict();
        if (!fonts) continue;
        for (const auto& [name, value] : fonts->entries()) {
            const InspDict* found = nullptr;
            if (value.as_ref()) {
                auto v = dereference(value);
                if (v) found = v->value->as_dict();
            } else {
                found = value.as_dict();
            }
            if (found) out.try_emplace(name, found);
        }
    }
    return out;
}

// ---- the lazy structure ----

namespace {

float nearest_float(double d) {
    if (std::isnan(d)) return static_cast<float>(d);
    // Values past the largest float by more than half a step round to infinity.
    constexpr double kRoundsToMax = 3.4028235677973366e38;
    if (std::fabs(d) >= kRoundsToMax) return d < 0 ? -HUGE_VALF : HUGE_VALF;
    if (std::fabs(d) > static_cast<double>(FLT_MAX)) return d < 0 ? -FLT_MAX : FLT_MAX;
    return static_cast<float>(d);
}

InspResult<InspDict> convert_dict(const quorvant_cos::Dict& d, unsigned depth);

InspResult<InspObject> convert(const quorvant_cos::Object& v, unsigned depth) {
    using quorvant_cos::Object;
    if (depth > kStructureMaxDepth) return std::unexpected(InspError::recursion_limit());
    switch (v.kind()) {
    case Object::Kind::Null:
        return InspObject{InspNull{}};
    case Object::Kind::Boolean:
        return InspObject{*v.as_bool()};
    case Object::Kind::Integer:
        return InspObject{std::get<std::int64_t>(v.value)};
    case Object::Kind::Real:
        return InspObject{nearest_float(std::get<double>(v.value))};
    case Object::Kind::String:
        return InspObject{InspString{v.as_string()->bytes, v.as_string()->hex}};
    case Object::Kind::Name:
        return InspObject{InspName{std::string(*v.as_name())}};
    case Object::Kind::Array: {
        std::vector<InspObject> out;
        out.reserve(v.as_array()->size());
        for (const Object& e : *v.as_array()) {
            auto c = convert(e, depth + 1);
            if (!c) return std::unexpected(c.error());
            out.push_back(std::move(*c));
        }
        return InspObject{std::move(out)};
    }
    case Object::Kind::Dictionary: {
        auto d = convert_dict(*v.as_dict(), depth + 1);
        if (!d) return std::unexpected(d.error());
        return InspObject{std::move(*d)};
    }
    case Object::Kind::Stream: {
        const auto& s = *v.as_stream();
        auto d = convert_dict(s.dict, depth + 1);
        if (!d) return std::unexpected(d.error());
        const auto view = s.data.view();
        InspStream out{std::move(*d), std::vector<std::uint8_t>(view.begin(), view.end())};
        out.dict.set("Length", InspObject{static_cast<std::int64_t>(out.data.size())});
        return InspObject{std::move(out)};
    }
    case Object::Kind::Reference: {
        const auto r = *v.as_ref();
        return InspObject{ObjId{r.num, r.generation}};
    }
    }
    return InspObject{};
}

InspResult<InspDict> convert_dict(const quorvant_cos::Dict& d, unsigned depth) {
    if (depth > kStructureMaxDepth) return std::unexpected(InspError::recursion_limit());
    // The store's dictionaries hold each key once.
    std::vector<InspDict::Entry> entries;
    entries.reserve(d.size());
    for (const auto& [k, v] : d) {
        auto c = convert(v, depth + 1);
        if (!c) return std::unexpected(c.error());
        entries.emplace_back(k, std::move(*c));
    }
    return InspDict::from_unique(std::move(entries));
}

}  // namespace

namespace {
// Each object is converted once and its parsed form is not read again, so loading goes
// through a reader whose object-stream cache is held to a long read-only pass's budget: room
// for the streams of a long manual (hundreds), since the walk over its annotations reads them
// in page order, not stream order, and each stream dropped is inflated again.
constexpr quorvant_cos::document::ReaderBudgets kReaderBudgets{.objstm_entries = 1024,
                                                              .objstm_bytes = 32u << 20};
}  // namespace

struct LazyStructure::State {
    enum class Cell : std::uint8_t { Empty, Filled, Absent };
    quorvant_cos::document::Document doc;
    InspDict trailer;
    std::vector<std::uint32_t> numbers;  // ascending
    std::vector<Cell> cells;
    std::vector<std::unique_ptr<InspObject>> values;
    bool failed = false;
    // The generation each filled slot was read under: a hit needs no cross-reference lookup.
    std::vector<std::uint16_t> generations;
    quorvant_cos::document::ObjectReader reader{doc, kReaderBudgets};
    // The readers of the reads ahead, kept from one bulk read to the next: each object stream
    // goes to one of them always, so each is inflated by one reader only. Once they exist the
    // walk's own reads go through them too, to the reader that holds the object's stream.
    std::vector<std::unique_ptr<quorvant_cos::document::ObjectReader>> lanes;

    // More lanes than threads: the threads take lanes one at a time until none is left, so a
    // thread the machine leaves waiting holds back a sixteenth of the read, not a quarter,
    // and lanes of unlike sizes even out.
    static constexpr unsigned kLanes = 16;
    void open_lanes() {
        const unsigned count = kLanes;
        // Each lane sees its share of the streams: the lanes together keep what one reader would.
        const quorvant_cos::document::ReaderBudgets share{
            .objstm_entries = kReaderBudgets.objstm_entries / count,
            .objstm_bytes = kReaderBudgets.objstm_bytes / count};
        while (lanes.size() < count)
            lanes.push_back(std::make_unique<quorvant_cos::document::ObjectReader>(doc, share));
    }
    std::size_t lane_of(std::uint32_t num) const {
        const auto entry = doc.xref().lookup(num, doc.file_bytes());
        // Objects outside object streams go by runs of neighbouring numbers.
        const std::uint32_t key = entry && entry->compressed() ? entry->compressed()->stream : num / 64;
        return (std::uint64_t{key} * 2654435761u >> 16) % lanes.size();
    }
    const quorvant_cos::document::ObjectReader& reader_for(std::uint32_t num) const {
        return lanes.empty() ? reader : *lanes[lane_of(num)];
    }
};

InspResult<std::unique_ptr<LazyStructure>> LazyStructure::build(
    quorvant_cos::document::Document doc) {
    auto trailer = convert_dict(doc.trailer(), 0);
    if (!trailer) return std::unexpected(trailer.error());
    auto numbers = doc.object_numbers();
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    const std::size_t n = numbers.size();
    auto state = std::unique_ptr<State>(new State{std::move(doc), std::move(*trailer),
                                                  std::move(numbers),
                                                  std::vector<State::Cell>(n, State::Cell::Empty),
                                                  std::vector<std::unique_ptr<InspObject>>(n), false,
                                                  std::vector<std::uint16_t>(n)});
    return std::unique_ptr<LazyStructure>(new LazyStructure(std::move(state)));
}

LazyStructure::LazyStructure(std::unique_ptr<State> state) : state_(std::move(state)) {}
LazyStructure::~LazyStructure() {
    // On a long file the converted objects are hundreds of thousands of small blocks, most of
    // them made by the threads that read ahead: a few threads free them faster than one.
    constexpr std::size_t kParallelFrom = 16384;
    constexpr std::size_t kMaxThreads = 4;
    if (!state_ || state_->values.size() < kParallelFrom) return;
    auto& values = state_->values;
    auto release = [&values](std::size_t from, std::size_t to) noexcept {
        for (std::size_t i = from; i < to; ++i) values[i].reset();
    };
    const std::size_t parts =
        std::min<std::size_t>(kMaxThreads, quorvant_core::usable_processors());
    const std::size_t block = (values.size() + parts - 1) / parts;
    std::vector<std::thread> threads;
    std::size_t from = block;  // the first block is this thread's
    try {
        threads.reserve(parts);
        for (; from < values.size(); from += block)
            threads.emplace_back(release, from, std::min(values.size(), from + block));
    } catch (...) {
        // No more threads to be had: this thread frees the rest.
    }
    release(0, std::min(block, values.size()));
    if (from < values.size()) release(from, values.size());
    for (auto& t : threads) t.join();
    // What the reading threads allocated is free now but held by their malloc arenas, where the
    // next allocations of other threads do not find it: hand it back.
    (void)memory::release_free_memory();
}

const InspDict& LazyStructure::trailer() const { return state_->trailer; }

bool LazyStructure::encrypted() const {
    return state_->doc.read_handler() != nullptr || state_->trailer.contains("Encrypt");
}

bool LazyStructure::failed() const { return state_->failed; }

InspResult<const InspObject*> LazyStructure::get_object(ObjId id) {
    State& s = *state_;
    const auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), id.num);
    if (it == s.numbers.end() || *it != id.num) return std::unexpected(InspError::not_found(id));
    const auto slot = static_cast<std::size_t>(it - s.numbers.begin());
    if (s.cells[slot] == State::Cell::Filled) {
        if (s.generations[slot] != id.gen) return std::unexpected(InspError::not_found(id));
        return s.values[slot].get();
    }
    if (s.doc.generation(id.num) != id.gen) return std::unexpected(InspError::not_found(id));
    if (s.cells[slot] == State::Cell::Empty) {
        // Filled once, with the value or with absent; a failure sends inspection to the
        // fallback reader.
        s.cells[slot] = State::Cell::Absent;
        if (auto loaded = s.reader_for(id.num).try_get(id.num); loaded && *loaded) {
            if (auto c = convert(**loaded, 0)) {
                s.values[slot] = std::make_unique<InspObject>(std::move(*c));
                s.cells[slot] = State::Cell::Filled;
                s.generations[slot] = id.gen;
            }
        }
        if (s.cells[slot] == State::Cell::Absent) s.failed = true;
    }
    if (s.cells[slot] == State::Cell::Absent) return std::unexpected(InspError::not_found(id));
    return s.values[slot].get();
}

namespace {
// Below this many objects the threads cost more than they save.
constexpr std::size_t kParallelFrom = 512;
}  // namespace

void LazyStructure::prefetch(std::span<const ObjId> ids) {
    if (ids.size() < kParallelFrom) return;
    fill_ahead(ids, false);
}

void LazyStructure::prefetch_trees(std::span<const ObjId> roots) {
    State& s = *state_;
    // The value a slot holds already, without loading it.
    auto held = [&s](ObjId id) -> const InspObject* {
        const auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), id.num);
        if (it == s.numbers.end() || *it != id.num) return nullptr;
        const auto slot = static_cast<std::size_t>(it - s.numbers.begin());
        if (s.cells[slot] != State::Cell::Filled || s.generations[slot] != id.gen) return nullptr;
        return s.values[slot].get();
    };
    std::vector<ObjId> level(roots.begin(), roots.end());
    std::unordered_set<ObjId, ObjIdHash> seen(level.begin(), level.end());
    for (unsigned depth = 0; depth <= kMaxPageTreeDepth && !level.empty(); ++depth) {
        fill_ahead(level, true);
        std::vector<ObjId> next;
        for (const ObjId& id : level) {
            const InspObject* node = held(id);
            const InspDict* d = node ? node->as_dict() : nullptr;
            const InspObject* kids = d ? d->get("Kids") : nullptr;
            if (!kids) continue;
            if (const ObjId* r = kids->as_ref()) kids = held(*r);
            const auto* list = kids ? kids->as_array() : nullptr;
            if (!list) continue;
            for (const InspObject& kid : *list)
                if (const ObjId* r = kid.as_ref(); r && seen.insert(*r).second) next.push_back(*r);
        }
        level = std::move(next);
    }
}

void LazyStructure::fill_ahead(std::span<const ObjId> ids, bool any_size) {
    // The fewest objects worth a thread of their own.
    constexpr std::size_t kRun = 256;
    // The threads of one read ahead, the calling one among them.
    constexpr std::size_t kMaxReadThreads = 4;
    State& s = *state_;
    std::vector<std::size_t> slots;
    slots.reserve(ids.size());
    for (const ObjId& id : ids) {
        const auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), id.num);
        if (it == s.numbers.end() || *it != id.num) continue;
        const auto slot = static_cast<std::size_t>(it - s.numbers.begin());
        if (s.cells[slot] != State::Cell::Empty || s.doc.generation(id.num) != id.gen) continue;
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    if (slots.empty() || (!any_size && slots.size() < kParallelFrom)) return;
    auto fill = [&s](std::size_t slot, const quorvant_cos::document::ObjectReader& reader) {
        const std::uint32_t num = s.numbers[slot];
        auto loaded = reader.try_get(num);
        if (!loaded || !*loaded) return;
        auto c = convert(**loaded, 0);
        if (!c) return;
        s.values[slot] = std::make_unique<InspObject>(std::move(*c));
        s.generations[slot] = s.doc.generation(num);
        s.cells[slot] = State::Cell::Filled;
    };
    // Each slot is written by one thread only, and read by none until all have joined. A slot
    // is filled only with what get_object would put there; anything else stays empty. Each
    // lane reads through a reader of its own (no lock is shared) and takes the objects of the
    // object streams that fall to it; a thread takes whole lanes, so however many threads a
    // read gets, each stream is inflated by one reader only.
    s.open_lanes();
    const std::size_t count = s.lanes.size();
    std::vector<std::vector<std::size_t>> lanes(count);
    for (std::size_t slot : slots) lanes[s.lane_of(s.numbers[slot])].push_back(slot);
    // The longest lanes first, so that the last lane taken is a short one.
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&lanes](std::size_t a, std::size_t b) {
        return lanes[a].size() > lanes[b].size();
    });
    const std::size_t threads_wanted =
        std::min<std::size_t>(kMaxReadThreads, quorvant_core::usable_processors());
    const std::size_t parts = std::clamp<std::size_t>(slots.size() / kRun, 1, threads_wanted);
    std::atomic<std::size_t> next{0};
    auto work = [&](std::size_t) noexcept {
        for (std::size_t taken = next++; taken < count; taken = next++) {
            const std::size_t lane = order[taken];
            try {
                for (std::size_t slot : lanes[lane]) fill(slot, *s.lanes[lane]);
            } catch (...) {
                // Out of memory: what is left stays for the reads to load.
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(parts);
    std::size_t part = 1;  // part 0 is the calling thread's
    for (; part < parts; ++part) {
        try {
            threads.emplace_back(work, part);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the calling thread reads the rest
        }
    }
    // Without all the threads asked for, the calling thread takes the lanes left to it.
    work(0);
    for (auto& t : threads) t.join();
}

// ---- the in-memory structure ----

MemoryStructure::MemoryStructure(InspDict trailer, std::map<ObjId, InspObject> objects,
                                 bool encrypted)
    : trailer_(std::move(trailer)), objects_(std::move(objects)), encrypted_(encrypted) {}

InspResult<const InspObject*> MemoryStructure::get_object(ObjId id) {
    const auto it = objects_.find(id);
    if (it == objects_.end()) return std::unexpected(InspError::not_found(id));
    return &it->second;
}

}  // namespace quorvant_render::inspect
