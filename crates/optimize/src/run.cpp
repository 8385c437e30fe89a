// The optimizer run. The large passes live in their own sources; this file orders them and does
// the small ones. Every change is a copy stored back under the object's own number, so that a
// full save of the caller's copy leaves out whatever a step merely unlinked.

#include "quorvant_optimize/run.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/fragments.hpp"
#include "quorvant_optimize/images.hpp"
#include "quorvant_optimize/links.hpp"
#include "quorvant_optimize/unused.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <zlib.h>

namespace quorvant_optimize {

namespace streams {

namespace {

using quorvant_cos::object::Array;
using quorvant_cos::object::Dict;
using quorvant_filters::Filter;
using quorvant_filters::Params;

bool is_lzw(std::string_view name) {
    return name == "LZWDecode" || name == "LZW";
}

// The /Filter names: a name is a list of one; an array must hold names only.
std::optional<std::vector<std::string>> filter_names(const Dict& dict) {
    const Object* f = dict.get("Filter");
    if (f == nullptr) return std::nullopt;
    if (const auto n = f->as_name()) return std::vector<std::string>{std::string(*n)};
    // A reference is neither a name nor an array, so an indirect Filter gives none and the stream
    // is left alone.
    const Array* a = f->as_array();
    if (a == nullptr) return std::nullopt;
    const auto names = quorvant_cos::object::names_strict(*a);
    if (!names) return std::nullopt;
    return std::vector<std::string>(names->begin(), names->end());
}

// One optional parameter dictionary per filter; none when /DecodeParms has another shape
// (a reference, an array of the wrong length or with other elements, a dictionary for a chain).
std::optional<std::vector<std::optional<Dict>>> parameter_dicts(const Dict& dict,
                                                                std::size_t filters) {
    std::vector<std::optional<Dict>> out(filters);
    const Object* p = dict.get("DecodeParms");
    if (p == nullptr || p->is_null()) return out;
    if (const Dict* d = p->as_dict()) {
        // A bare dictionary belongs to a single filter; for a chain there is no telling which one
        // is meant.
        if (filters != 1) return std::nullopt;
        out[0] = *d;
        return out;
    }
    const Array* a = p->as_array();
    if (a == nullptr || a->size() != filters) return std::nullopt;
    for (std::size_t i = 0; i < filters; ++i) {
        const Object& e = (*a)[i];
        if (e.is_null()) continue;
        const Dict* d = e.as_dict();
        if (d == nullptr) return std::nullopt;
        out[i] = *d;
    }
    return out;
}

// An empty dictionary passes. A reference or a boolean fails, which makes lzw_to_flate leave the
// stream unchanged.
bool integers_only(const Dict& dict) {
    return std::all_of(dict.begin(), dict.end(), [](const auto& entry) {
        return entry.second.kind() == Object::Kind::Integer;
    });
}

bool type_is(const Dict& dict, std::string_view key, std::string_view name) {
    const auto n = dict.name(key);
    return n && *n == name;
}

// Reads a single digit and expects one there: "1.7" gives major 1, and minor_of below takes the
// third character, 7. Text too short for the digit gives 0.
int major_of(std::string_view v) {
    return v.empty() ? 0 : v[0] - '0';
}
int minor_of(std::string_view v) {
    return v.size() < 3 ? 0 : v[2] - '0';
}

} // namespace

// Gives the lowest version the encryption can be written with, or none if it sets no limit.
// Revision 5 and up or an AesV3 filter needs 1.7; revision 4 needs 1.6 with an AesV2 filter and
// 1.5 without; lower revisions ask for nothing.
std::optional<std::string> required_version(const Doc& doc) {
    // After a security change the write handler counts, because that is the encryption the next
    // save will use.
    const auto& handler = doc.security_changed() ? doc.write_handler() : doc.read_handler();
    if (!handler) return std::nullopt;
    const std::int64_t r = handler->dict().r;
    bool aes128 = false;
    bool aes256 = false;
    for (const auto& [name, method] : handler->filters()) {
        aes128 = aes128 || method == quorvant_crypt::Method::AesV2;
        aes256 = aes256 || method == quorvant_crypt::Method::AesV3;
    }
    if (r >= 5 || aes256) return "1.7";
    if (r < 4) return std::nullopt;
    return aes128 ? "1.6" : "1.5";
}

// Undoes the filters from the first up to the last LZW and puts one Flate layer in their place.
// With [ASCII85Decode LZWDecode DCTDecode] the LZW index is 1, so two filters are undone and the
// result is [FlateDecode DCTDecode]. Whatever does not fit the expected shapes gives none, and the
// stream stays as it is.
std::optional<Stream> lzw_to_flate(const Object& object) {
    const Stream* s = object.as_stream();
    if (s == nullptr) return std::nullopt;
    const Dict& dict = s->dict;
    if (dict.get("F") != nullptr || type_is(dict, "Type", "ObjStm") ||
        type_is(dict, "Type", "XRef"))
        return std::nullopt;

    const auto names = filter_names(dict);
    if (!names || names->empty()) return std::nullopt;
    if (std::find(names->begin(), names->end(), "Crypt") != names->end()) return std::nullopt;
    const auto last = std::find_if(names->rbegin(), names->rend(), is_lzw);
    if (last == names->rend()) return std::nullopt;
    // Turns the reverse position into a forward index: with 3 names and the LZW in the middle, the
    // reverse distance is 1 and 3 - 1 - 1 = 1.
    const std::size_t i = names->size() - 1 - static_cast<std::size_t>(last - names->rbegin());

    const auto parms = parameter_dicts(dict, names->size());
    if (!parms) return std::nullopt;
    // The check stops at the LZW filter, as later filters are not decoded and their parameters are
    // carried over unchanged.
    for (std::size_t j = 0; j <= i; ++j)
        if ((*parms)[j] && !integers_only(*(*parms)[j])) return std::nullopt;

    // With the shapes checked, the stream's own chain pairs each filter with its parameters.
    auto chain = s->filters();
    // `i` was found in `names` but is used on `chain`, so the two must have the same length to
    // mean the same filter.
    if (chain.size() != names->size()) return std::nullopt;
    chain.resize(i + 1);
    auto decoded = quorvant_filters::decode(chain, s->data.view(), kMaxLzwDecoded);
    if (!decoded) return std::nullopt;

    // The predictor settings of the LZW filter are kept, so encode applies the same prediction
    // again and the remaining parameters still describe the data. EarlyChange has a meaning for
    // LZW alone, so it goes back to its default of 1.
    Params flate_params = chain[i].second;
    flate_params.early_change = 1;
    auto encoded = quorvant_filters::encode(Filter::FlateDecode, flate_params, *decoded);
    if (!encoded) return std::nullopt;
    const std::array<quorvant_filters::ChainEntry, 1> check{{{Filter::FlateDecode, flate_params}}};
    const auto again = quorvant_filters::decode(check, *encoded, 2 * decoded->size() + 1);
    // The new data replaces the old only if it decodes to the very same bytes.
    if (!again || *again != *decoded) return std::nullopt;

    std::optional<Dict> new_parms;
    // Predictor 1 means no prediction, and then columns and colours say nothing, so the dictionary
    // is dropped. From 2 up it is needed to decode and is kept without EarlyChange.
    if ((*parms)[i] && chain[i].second.predictor >= 2) {
        new_parms = *(*parms)[i];
        new_parms->remove("EarlyChange");
    }
    Dict out = dict;
    // The old Length describes the old bytes, not the new ones.
    out.remove("Length");
    if (i + 1 == names->size()) {
        out.set("Filter", Object::name("FlateDecode"));
        if (new_parms)
            out.set("DecodeParms", Object(std::move(*new_parms)));
        else
            out.remove("DecodeParms");
    } else {
        // Filters remain after the LZW, so both entries become arrays in step with each other,
        // null standing for a filter without parameters. `any` records whether one element is a
        // dictionary; an array of nulls alone is not written.
        Array filter{Object::name("FlateDecode")};
        Array params;
        bool any = new_parms.has_value();
        params.push_back(new_parms ? Object(std::move(*new_parms)) : Object::null());
        for (std::size_t j = i + 1; j < names->size(); ++j) {
            filter.push_back(Object::name((*names)[j]));
            any = any || (*parms)[j].has_value();
            params.push_back((*parms)[j] ? Object(*(*parms)[j]) : Object::null());
        }
        out.set("Filter", Object(std::move(filter)));
        if (any)
            out.set("DecodeParms", Object(std::move(params)));
        else
            out.remove("DecodeParms");
    }
    return Stream::from_raw(std::move(out), std::move(*encoded));
}

// A stream without a filter is deflated. One with a filter can at most lose an ASCII layer in
// front, through strip_ascii_wrapper.
std::optional<Stream> flate_unencoded(const Object& object) {
    const Stream* s = object.as_stream();
    if (s == nullptr) return std::nullopt;
    if (type_is(s->dict, "Type", "Metadata") || type_is(s->dict, "Type", "XRef") ||
        s->data.size() < kMinFlateInput)
        return std::nullopt;
    if (s->dict.get("Filter") != nullptr) return strip_ascii_wrapper(*s);
    Dict dict = s->dict;
    dict.remove("Length");
    Stream deflated = Stream::flate(std::move(dict), s->data.view());
    // Equal size counts as no gain: 100 bytes that deflate to 100 stay unencoded.
    if (deflated.data.size() >= s->data.size()) return std::nullopt;
    return deflated;
}

// Compresses in one call. zlib counts in uInt, so `data` must fit in one; recompress_flate checks
// that before it calls.
std::vector<std::uint8_t> deflate_best(std::span<const std::uint8_t> data) {
    z_stream z{};
    // Window bits of 15 give the zlib header and checksum that FlateDecode expects; a negative
    // value would write raw deflate data.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    // deflateBound gives the largest size the output can have, which is what lets a single
    // Z_FINISH call reach the end of the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
    // NOLINTNEXTLINE: zlib never writes through next_in
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t written = out.size() - z.avail_out;
    // Called before `rc` is looked at, so the throw below does not leave zlib's state allocated.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::logic_error("quorvant_optimize: deflate did not finish");
    out.resize(written);
    return out;
}

std::optional<Stream> recompress_flate(const Object& object) {
    const Stream* s = object.as_stream();
    if (s == nullptr) return std::nullopt;
    const Dict& dict = s->dict;
    if (dict.get("F") != nullptr || type_is(dict, "Type", "ObjStm") ||
        type_is(dict, "Type", "XRef") || s->data.size() < kMinFlateInput)
        return std::nullopt;
    const auto names = filter_names(dict);
    // Exactly one filter is accepted. In a longer chain the Flate layer might lie beneath others
    // and could not be inflated on its own.
    if (!names || names->size() != 1 || (*names)[0] != "FlateDecode") return std::nullopt;
    // Only the Flate layer: the predictor bytes, if any, stay as they are under the same
    // DecodeParms.
    const std::array<quorvant_filters::ChainEntry, 1> inflate{
        {{Filter::FlateDecode, Params{}}}};
    auto decoded = quorvant_filters::decode(inflate, s->data.view(), kMaxLzwDecoded);
    // Half of the uInt range, 2,147,483,647 for 32 bits, leaves room for deflateBound, whose
    // result is a little larger than the input and must fit in avail_out.
    if (!decoded || decoded->size() > std::numeric_limits<uInt>::max() / 2) return std::nullopt;
    auto encoded = deflate_best(*decoded);
    if (encoded.size() >= s->data.size()) return std::nullopt;
    // The limit is one byte above the expected size, so it is not zero even for empty data.
    const auto again = quorvant_filters::decode(inflate, encoded, decoded->size() + 1);
    if (!again || *again != *decoded) return std::nullopt;
    Dict out = dict;
    out.remove("Length");
    return Stream::from_raw(std::move(out), std::move(encoded));
}

// Takes off a leading ASCIIHexDecode or ASCII85Decode when another filter follows: [ASCII85Decode
// FlateDecode] becomes [FlateDecode]. The rest of the chain is not decoded.
std::optional<Stream> strip_ascii_wrapper(const Stream& stream) {
    const Dict& dict = stream.dict;
    // With DecodeParms present, the parameters would have to move along with the filters, so such
    // streams are left as they are.
    if (dict.get("DecodeParms") != nullptr || type_is(dict, "Type", "ObjStm") ||
        type_is(dict, "Subtype", "Image"))
        return std::nullopt;
    const Object* f = dict.get("Filter");
    const Array* a = f != nullptr ? f->as_array() : nullptr;
    if (a == nullptr || a->size() < 2) return std::nullopt;
    const auto names = quorvant_cos::object::names_strict(*a);
    if (!names) return std::nullopt;
    if ((*names)[0] != "ASCIIHexDecode" && (*names)[0] != "ASCII85Decode") return std::nullopt;
    if (std::find(names->begin() + 1, names->end(), "Crypt") != names->end()) return std::nullopt;

    auto decoded = stream.decoded_first_filter_strict(stream.data.size());
    if (!decoded) return std::nullopt;
    Dict out = dict;
    out.remove("Length");
    out.set("Filter", Object(Array(a->begin() + 1, a->end())));
    Stream candidate = Stream::from_raw(std::move(out), std::move(*decoded));
    const auto before = stored_len(stream);
    const auto after = stored_len(candidate);
    // Compares dictionary and data together, since the Filter entry and the digits of Length
    // change as well as the data. An equal size is refused.
    if (!before || !after || *after >= *before) return std::nullopt;
    return candidate;
}

// The bytes of the dictionary text, with Length set to the true data size, plus the data itself.
// The keywords around the data are left out, being the same on both sides of the comparison.
std::optional<std::uint64_t> stored_len(const Stream& stream) {
    Dict dict = stream.dict;
    const std::uint64_t raw = stream.data.size();
    if (raw > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    dict.set("Length", Object::integer(static_cast<std::int64_t>(raw)));
    std::vector<std::uint8_t> text;
    quorvant_cos::writer::serialize(Object(std::move(dict)), text);
    const std::uint64_t written = text.size();
    // Tests the sum by subtraction, before the addition could wrap around.
    if (written > std::numeric_limits<std::uint64_t>::max() - raw) return std::nullopt;
    return written + raw;
}

} // namespace streams

namespace {

using quorvant_cos::ObjRef;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using quorvant_annot::lookup::dict_of;

constexpr std::array<std::string_view, 7> kPrintKeys{
    "PrintScaling", "Duplex", "PickTrayByPDFSize", "PrintPageRange",
    "NumCopies",    "PrintArea", "PrintClip"};

std::uint64_t remove_print_keys(Dict& prefs) {
    std::uint64_t removed = 0;
    for (const std::string_view key : kPrintKeys)
        if (prefs.remove(key)) ++removed;
    return removed;
}

// Whether the encryption allows `chosen`; the required version when it does not.
std::optional<std::string> version_refused(const Doc& doc, std::string_view chosen) {
    const auto required = streams::required_version(doc);
    if (!required) return std::nullopt;
    const int want_major = streams::major_of(*required);
    const int have_major = streams::major_of(chosen);
    if (have_major > want_major) return std::nullopt;
    // Minor versions matter only when the majors are equal. If 1.6 is required, 2.0 and 1.6 pass,
    // while 1.5 is refused and "1.6" is returned.
    if (have_major == want_major && streams::minor_of(chosen) >= streams::minor_of(*required))
        return std::nullopt;
    return required;
}

// Whether object `num` may be a stream. An unchanged object read from an object stream never
// is one (streams cannot sit in an object stream), so the stream steps need not load it: in a
// file of a hundred thousand small objects that is most of the walk.
bool may_be_stream(const Doc& doc, std::uint32_t num) {
    // Asked first because the cross-reference entry still describes the object as the file had it,
    // while an edited object may have become a stream.
    if (doc.is_edited(num)) return true;
    const auto entry = doc.xref().lookup(num, doc.file_bytes());
    // Without a matching compressed entry the answer is true, which costs one needless load at
    // worst; a wrong false would make the stream steps miss a stream.
    return !(entry && entry->compressed() && doc.entry_reads(num, *entry));
}

// Shared by the key sorting and the null removal. The object itself is at depth 0, so values down
// to depth 64 are looked at.
constexpr int kMaxSortDepth = 64;

// Whether every dictionary in `o` has its keys in byte order; none when `o` nests too deep.
std::optional<bool> keys_sorted(const Object& o, int depth) {
    if (depth > kMaxSortDepth) return std::nullopt;
    const Dict* d = o.as_dict();
    if (const Stream* s = o.as_stream()) d = &s->dict;
    if (d) {
        // Finding a wrong order does not end the walk: the rest must still be checked for depth,
        // because sorted_copy recurses without a limit and relies on this answer. The callers read
        // an empty result as sorted and leave the object alone.
        bool sorted = true;
        for (std::size_t i = 0; i < d->entries().size(); ++i) {
            if (i > 0 && !(d->entries()[i - 1].first < d->entries()[i].first)) sorted = false;
            const auto inner = keys_sorted(d->entries()[i].second, depth + 1);
            if (!inner) return std::nullopt;
            sorted = sorted && *inner;
        }
        return sorted;
    }
    if (const auto* a = o.as_array()) {
        bool sorted = true;
        for (const Object& item : *a) {
            const auto inner = keys_sorted(item, depth + 1);
            if (!inner) return std::nullopt;
            sorted = sorted && *inner;
        }
        return sorted;
    }
    return true;
}

Dict sorted_dict(const Dict& d);

// Has no depth limit, so call it only once keys_sorted has returned a value for the same object.
// Array elements keep their order; just the dictionaries inside them are sorted.
Object sorted_copy(const Object& o) {
    if (const Dict* d = o.as_dict()) return Object(sorted_dict(*d));
    if (const Stream* s = o.as_stream()) {
        Stream copy = *s; // shares the data
        copy.dict = sorted_dict(s->dict);
        return Object(std::move(copy));
    }
    if (const auto* a = o.as_array()) {
        quorvant_cos::object::Array out;
        out.reserve(a->size());
        for (const Object& item : *a)
            out.push_back(sorted_copy(item));
        return Object(std::move(out));
    }
    return o;
}

// Sorts pointers and copies each entry once at the end, calling sorted_copy for nested values. It
// relies on Dict::set adding new keys at the end.
Dict sorted_dict(const Dict& d) {
    std::vector<const Dict::Entry*> order;
    order.reserve(d.size());
    for (const auto& e : d.entries())
        order.push_back(&e);
    std::sort(order.begin(), order.end(),
              [](const Dict::Entry* a, const Dict::Entry* b) { return a->first < b->first; });
    Dict out;
    for (const Dict::Entry* e : order)
        out.set(e->first, sorted_copy(e->second));
    return out;
}

// Which references name nothing: an object that reads as null, is missing, or whose generation
// is not the reference's. The objects of the document are learnt as a walk in number order
// reaches them (saw), so that nothing is read ahead of its turn; a number the document does not
// list is read once, as the reader would. An object that fails to read is not taken for null,
// so its references stay as they are.
class NullTargets {
  public:
    // Keeps references to both arguments, which must outlive it. `listed` must be ascending, as
    // names_nothing searches it by halves.
    NullTargets(const Doc& doc, const std::vector<std::uint32_t>& listed)
        : doc_(doc), listed_(listed), generations_(listed.size(), kUnread) {}

    void saw_null(std::uint32_t num) { nulls_.insert(num); }
    bool any_null() const { return !nulls_.empty(); }

    // As far as the walk has learnt.
    bool names_nothing(const Object& value) {
        // A listed number names nothing if the generation differs or saw_null was called for it.
        // So the answer for one reference can turn from false to true as the walk goes on, which
        // is why tidy_values may need a second pass.
        const auto r = value.as_ref();
        if (!r) return false;
        const auto at = std::lower_bound(listed_.begin(), listed_.end(), r->num);
        if (at != listed_.end() && *at == r->num) {
            // Each listed number's generation looked up once: a large file holds many times more
            // references than objects.
            std::int32_t& generation = generations_[static_cast<std::size_t>(at - listed_.begin())];
            if (generation == kUnread) generation = doc_.generation(r->num);
            if (r->generation != generation) return true;
            return !nulls_.empty() && nulls_.contains(r->num);
        }
        if (r->generation != doc_.generation(r->num)) return true;
        if (const auto it = unlisted_.find(r->num); it != unlisted_.end()) return it->second;
        const auto got = doc_.try_get(r->num);
        const bool null = got && (*got)->is_null();
        unlisted_.emplace(r->num, null);
        return null;
    }

  private:
    const Doc& doc_;
    // Works as a marker because generation numbers start at 0.
    static constexpr std::int32_t kUnread = -1;
    const std::vector<std::uint32_t>& listed_; // ascending
    std::vector<std::int32_t> generations_;     // beside listed_
    std::unordered_set<std::uint32_t> nulls_;
    std::unordered_map<std::uint32_t, bool> unlisted_;
};

// Whether without_nulls would change `o`: a walk that copies nothing, for the many objects that
// hold no null.
bool holds_nulls(const Object& o, NullTargets& nulls, int depth) {
    if (depth > kMaxSortDepth) return false;
    const Dict* d = o.as_dict();
    if (const Stream* s = o.as_stream()) d = &s->dict;
    if (d != nullptr) {
        for (const Dict::Entry& entry : d->entries())
            if (entry.second.is_null() || nulls.names_nothing(entry.second) ||
                holds_nulls(entry.second, nulls, depth + 1))
                return true;
        return false;
    }
    if (const auto* a = o.as_array()) {
        // A null already in an array is no reason to change it, unlike one in a dictionary: array
        // elements have positions, and taking one out would shift those after it.
        for (const Object& item : *a)
            if (nulls.names_nothing(item) || holds_nulls(item, nulls, depth + 1)) return true;
    }
    return false;
}

// `d` without its entries whose value is null or names nothing, with the same done inside its
// values; none when nothing changes.
std::optional<Dict> dict_without_nulls(const Dict& d, NullTargets& nulls, int depth);

// `o` with null entries gone from its dictionaries and references that name nothing in its
// arrays written as null; none when nothing changes or `o` nests deeper than 64 levels (then
// left as it is).
std::optional<Object> without_nulls(const Object& o, NullTargets& nulls, int depth) {
    if (depth > kMaxSortDepth) return std::nullopt;
    if (const Dict* d = o.as_dict()) {
        auto out = dict_without_nulls(*d, nulls, depth);
        if (!out) return std::nullopt;
        return Object(std::move(*out));
    }
    if (const Stream* s = o.as_stream()) {
        auto out = dict_without_nulls(s->dict, nulls, depth);
        if (!out) return std::nullopt;
        Stream copy = *s; // shares the data
        copy.dict = std::move(*out);
        return Object(std::move(copy));
    }
    const auto* a = o.as_array();
    if (a == nullptr) return std::nullopt;
    std::optional<quorvant_cos::object::Array> out;
    for (std::size_t i = 0; i < a->size(); ++i) {
        const Object& item = (*a)[i];
        std::optional<Object> changed;
        // Replaced and not dropped, so the array keeps its length and later elements their index.
        if (nulls.names_nothing(item))
            changed = Object::null();
        else
            changed = without_nulls(item, nulls, depth + 1);
        if (!changed) {
            if (out) out->push_back(item);
            continue;
        }
        // The copy is started at the first change. For [a b x c] where x names nothing, i is 2: a
        // and b are copied, null is added, and c is appended in the next round.
        if (!out) {
            out.emplace();
            out->reserve(a->size());
            out->insert(out->end(), a->begin(), a->begin() + static_cast<std::ptrdiff_t>(i));
        }
        out->push_back(std::move(*changed));
    }
    if (!out) return std::nullopt;
    return Object(std::move(*out));
}

// Notes the entries to keep along with any changed value, and builds the new dictionary only if
// something did change. The entries that stay keep their order.
std::optional<Dict> dict_without_nulls(const Dict& d, NullTargets& nulls, int depth) {
    bool changed = false;
    std::vector<std::pair<const Dict::Entry*, std::optional<Object>>> kept;
    kept.reserve(d.size());
    for (const Dict::Entry& entry : d.entries()) {
        const Object& value = entry.second;
        // In PDF an entry whose value is null means the same as no entry, so it can go entirely.
        if (value.is_null() || nulls.names_nothing(value)) {
            changed = true;
            continue;
        }
        auto inner = without_nulls(value, nulls, depth + 1);
        changed = changed || inner.has_value();
        kept.emplace_back(&entry, std::move(inner));
    }
    if (!changed) return std::nullopt;
    Dict out;
    for (auto& [entry, inner] : kept)
        out.set(entry->first, inner ? std::move(*inner) : entry->second);
    return out;
}

// Each object number's replacement from `step`, stored under the number's current generation;
// the number of replacements.
template <class Step>
std::uint64_t replace_streams(Doc& doc, Step&& step) {
    std::uint64_t replaced = 0;
    // The numbers are listed once before the loop, and replacements go back under numbers that
    // already exist.
    for (const std::uint32_t num : doc.object_numbers()) {
        if (!may_be_stream(doc, num)) continue;
        const auto object = doc.get(num);
        auto replacement = step(*object);
        if (!replacement) continue;
        doc.set(num, doc.generation(num), Object(std::move(*replacement)));
        ++replaced;
    }
    return replaced;
}

// Sets the version, then drops tags, then print settings. The catalog is fetched again for each
// step because update_dict may have replaced it. An error returns at once and leaves the earlier
// steps in `doc`.
Result<void> catalog_steps(Doc& doc, const OptimizeOptions& options,
                           const std::vector<ObjRef>& pages, OptimizeReport& report) {
    const auto root = doc.root();
    if (const auto chosen = version_text(options.version)) {
        doc.set_version(std::string(*chosen));
        if (root) {
            const Dict* catalog = dict_of(*doc.get(root->num));
            // A Version in the catalog can override the one in the file header, so it has to go
            // for the chosen version to hold.
            if (catalog != nullptr && catalog->get("Version") != nullptr) {
                auto updated = doc.update_dict(root->num, root->generation,
                                               [](Dict& d) { d.remove("Version"); });
                if (!updated) return std::unexpected(OptimizeError::from_cos(updated.error()));
            }
        }
    }
    if (!root) return {};

    if (options.discard_tags) {
        const Dict* catalog = dict_of(*doc.get(root->num));
        if (catalog != nullptr && catalog->get("StructTreeRoot") != nullptr) {
            auto updated = doc.update_dict(root->num, root->generation, [](Dict& d) {
                d.remove("StructTreeRoot");
                d.remove("MarkInfo");
            });
            if (!updated) return std::unexpected(OptimizeError::from_cos(updated.error()));
            for (const ObjRef page : pages) {
                const Dict* p = dict_of(*doc.get(page.num));
                // StructParents is a key into the structure tree's lookup table, which means
                // nothing once the tree is gone.
                if (p == nullptr || p->get("StructParents") == nullptr) continue;
                auto done = doc.update_dict(page.num, page.generation,
                                            [](Dict& d) { d.remove("StructParents"); });
                if (!done) return std::unexpected(OptimizeError::from_cos(done.error()));
            }
            report.tags_removed = true;
        }
    }

    if (options.discard_print_settings) {
        const Dict* catalog = dict_of(*doc.get(root->num));
        const Object* prefs = catalog != nullptr ? catalog->get("ViewerPreferences") : nullptr;
        std::uint64_t removed = 0;
        quorvant_core::Result<void, quorvant_cos::CosError> updated;
        // The preferences are either a dictionary inside the catalog or an object of their own,
        // and the one that holds them is updated. Without preferences `updated` keeps its initial
        // success and `removed` stays 0.
        if (prefs != nullptr && prefs->as_dict() != nullptr) {
            updated = doc.update_dict(root->num, root->generation, [&](Dict& d) {
                if (Object* inner = d.get_mut("ViewerPreferences"))
                    if (Dict* p = inner->as_dict_mut()) removed = remove_print_keys(*p);
            });
        } else if (const auto ref = prefs != nullptr ? prefs->as_ref() : std::nullopt) {
            updated = doc.update_dict(ref->num, ref->generation,
                                      [&](Dict& d) { removed = remove_print_keys(d); });
        }
        if (!updated) return std::unexpected(OptimizeError::from_cos(updated.error()));
        report.print_settings_removed += removed;
    }
    return {};
}

class Run final : public Service {
  public:
    Result<OptimizeReport> optimize_with_progress(Doc& doc, const OptimizeOptions& options,
                                                  Progress& progress) override {
        // The qualified name picks the free function; unqualified, the call would find this member
        // and recurse without end.
        return quorvant_optimize::optimize_with_progress(doc, options, progress);
    }
};

} // namespace

// Refuses a version the encryption cannot have, and a document without a page list, before it
// changes anything. After that the steps work directly on `doc`, and an error or a cancel does not
// undo those already done.
Result<OptimizeReport> optimize_with_progress(Doc& doc, const OptimizeOptions& options,
                                              Progress& progress) {
    OptimizeReport report;
    if (const auto chosen = version_text(options.version)) {
        if (auto required = version_refused(doc, *chosen))
            return std::unexpected(
                OptimizeError::encryption_needs_version(std::move(*required), std::string(*chosen)));
    }
    auto listed = quorvant_annot::lookup::page_refs(doc);
    if (!listed) return std::unexpected(OptimizeError::no_page_tree());
    // Taken once and handed to every step that works by page, so the steps must keep pages under
    // their own numbers.
    const std::vector<ObjRef> pages = std::move(*listed);

    if (options.merge_fragments) {
        for (const ObjRef page : pages) {
            auto merged = fragments::merge_page(doc, page, report, progress);
            if (!merged) return std::unexpected(std::move(merged).error());
            report.merged_fragments += *merged;
        }
    }
    if (auto images = images::run(doc, pages, options, report, progress); !images)
        return std::unexpected(std::move(images).error());
    if (!progress.report(Stage::cleaning_up())) return std::unexpected(OptimizeError::cancelled());
    auto unused = unused::remove_unused(doc, pages, progress);
    if (!unused) return std::unexpected(std::move(unused).error());
    report.xobjects_removed = *unused;

    // Nothing below asks the callback: the rest is quick and cannot be cancelled.
    if (options.discard_thumbnails) {
        for (const ObjRef page : pages) {
            const auto object = doc.get(page.num);
            const Dict* d = dict_of(*object);
            if (d == nullptr || d->get("Thumb") == nullptr) continue;
            Object copy = *object;
            Dict* target = copy.as_dict_mut();
            // dict_of found a dictionary in this object, so if the copy is not a plain dictionary
            // it has to be a stream.
            if (target == nullptr) target = &copy.as_stream_mut()->dict;
            target->remove("Thumb");
            doc.set(page.num, page.generation, std::move(copy));
            ++report.thumbnails_removed;
        }
    }
    if (options.discard_alternates) {
        report.alternates_removed = replace_streams(doc, [](const Object& o) -> std::optional<Stream> {
            const Stream* s = o.as_stream();
            if (s == nullptr || !streams::type_is(s->dict, "Subtype", "Image") ||
                s->dict.get("Alternates") == nullptr)
                return std::nullopt;
            Stream copy = *s;
            copy.dict.remove("Alternates");
            return copy;
        });
    }
    if (auto done = catalog_steps(doc, options, pages, report); !done)
        return std::unexpected(std::move(done).error());

    if (options.remove_invalid_links) {
        auto removed = links::remove_invalid(doc, pages);
        if (!removed) return std::unexpected(OptimizeError::from_cos(removed.error()));
        report.links_removed = removed->first;
        report.bookmarks_cleared = removed->second;
    }
    if (options.remove_unreferenced_dests) {
        auto removed = links::remove_unreferenced_dests(doc);
        if (!removed) return std::unexpected(OptimizeError::from_cos(removed.error()));
        report.destinations_removed = *removed;
    }
    // LZW to Flate, then Flate for unencoded streams, in one walk: a stream the first step
    // replaced begins with FlateDecode, which the second leaves as it is, so each object sees
    // the same steps as in two walks.
    if (options.convert_lzw || options.flate_unencoded || options.recompress_flate) {
        for (const std::uint32_t num : doc.object_numbers()) {
            if (!may_be_stream(doc, num)) continue;
            const auto object = doc.get(num);
            if (options.convert_lzw) {
                if (auto converted = streams::lzw_to_flate(*object)) {
                    doc.set(num, doc.generation(num), Object(std::move(*converted)));
                    ++report.lzw_converted;
                    // `object` still holds the stream as it was before the set. Going on would let
                    // the next steps work from the LZW data and store over the conversion.
                    continue;
                }
            }
            if (options.flate_unencoded) {
                if (auto deflated = streams::flate_unencoded(*object)) {
                    doc.set(num, doc.generation(num), Object(std::move(*deflated)));
                    ++report.streams_reencoded;
                    continue;
                }
            }
            if (!options.recompress_flate) continue;
            if (auto smaller = streams::recompress_flate(*object)) {
                doc.set(num, doc.generation(num), Object(std::move(*smaller)));
                ++report.flate_recompressed;
            }
        }
    }
    return report;
}

// Null removal without key sorting; returns the number of objects changed.
std::uint64_t drop_null_values(Doc& doc) {
    return tidy_values(doc, false);
}

// Visits the objects in number order, dropping nulls and, if asked, sorting keys. Returns how many
// objects changed, counting an object once even if both passes altered it.
std::uint64_t tidy_values(Doc& doc, bool sort_keys) {
    std::optional<std::uint32_t> encrypt;
    if (const auto r = doc.trailer().reference("Encrypt")) encrypt = r->num;
    // The encryption dictionary is written as it was read; the object and cross-reference
    // streams are the writer's to make again.
    const auto keeps_nulls = [&](std::uint32_t num, const Object& object) {
        const Stream* s = object.as_stream();
        return (encrypt && *encrypt == num) ||
               (s != nullptr && (streams::type_is(s->dict, "Type", "ObjStm") ||
                                 streams::type_is(s->dict, "Type", "XRef")));
    };
    const std::vector<std::uint32_t> numbers = doc.object_numbers();
    NullTargets nulls(doc, numbers);
    std::vector<std::uint32_t> changed; // ascending
    for (const std::uint32_t num : numbers) {
        const auto object = doc.try_get(num);
        // An object that cannot be read is passed over and stays as it is, without ending the
        // walk.
        if (!object) continue;
        if ((*object)->is_null()) {
            // The null object itself is not changed; it is noted so that references to it count as
            // naming nothing from here on.
            nulls.saw_null(num);
            continue;
        }
        std::optional<Object> replacement;
        if (!keeps_nulls(num, **object) && holds_nulls(**object, nulls, 0))
            replacement = without_nulls(**object, nulls, 0);
        if (sort_keys) {
            // Sorting starts from the object with its nulls already gone, so both changes are
            // stored together.
            const Object& now = replacement ? *replacement : **object;
            if (!keys_sorted(now, 0).value_or(true)) replacement = sorted_copy(now);
        }
        if (!replacement) continue;
        doc.set(num, doc.generation(num), std::move(*replacement));
        changed.push_back(num);
    }
    std::uint64_t count = changed.size();
    // A reference met before the walk reached its null object: once more, now that every null
    // object is known. Files without null objects, nearly all, skip this.
    if (nulls.any_null()) {
        // If object 5 refers to 9 and 9 is null, the first pass reaches 5 too early and keeps the
        // reference; here 9 is known and it goes.
        for (const std::uint32_t num : numbers) {
            const auto object = doc.try_get(num);
            if (!object || (*object)->is_null() || keeps_nulls(num, **object) ||
                !holds_nulls(**object, nulls, 0))
                continue;
            auto replacement = without_nulls(**object, nulls, 0);
            if (!replacement) continue;
            doc.set(num, doc.generation(num), std::move(*replacement));
            // `changed` was filled in ascending order, as the search requires. An object already
            // counted in the first pass is not added again.
            if (!std::binary_search(changed.begin(), changed.end(), num)) ++count;
        }
    }
    return count;
}

// Key sorting by itself, leaving nulls in place. Objects already in order, or nested too deep to
// judge, are not stored again and not counted.
std::uint64_t sort_dictionary_keys(Doc& doc) {
    std::uint64_t changed = 0;
    for (const std::uint32_t num : doc.object_numbers()) {
        const auto object = doc.get(num);
        if (keys_sorted(*object, 0).value_or(true)) continue;
        doc.set(num, doc.generation(num), sorted_copy(*object));
        ++changed;
    }
    return changed;
}

std::shared_ptr<Service> run_service() {
    return std::make_shared<Run>();
}

} // namespace quorvant_optimize
