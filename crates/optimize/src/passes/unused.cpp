// Removal of unused XObject entries. A reference walk from the trailer counts every reference
// and notes which objects are used other than as XObjects; the pages' own XObject dictionaries
// give the candidate names; every reachable stream is decoded and scanned for name tokens; only
// after the whole scan are the names no stream mentions deleted.

#include "quorvant_optimize/unused.hpp"

#include "quorvant_cos/document/document.hpp"
#include "quorvant_filters/filters.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quorvant_optimize::unused {

namespace {

using quorvant_cos::CosError;
using quorvant_cos::object::Array;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

// Counts decoded bytes summed over the scanned streams. Once the sum is above this, the pass stops
// and removes nothing.
constexpr std::uint64_t kMaxScanned = 2'147'483'648; // 2 GiB
constexpr std::uint64_t kProgressStep = 67'108'864;  // 64 MiB

// For one reference, different kinds give different hashes, as 3h + k changes with k.
struct PlaceHash {
    std::size_t operator()(const Place& p) const noexcept {
        return std::hash<ObjRef>{}(p.ref) * 3 + static_cast<std::size_t>(p.kind);
    }
};

const Dict* dict_in(const Object& o) {
    if (const Dict* d = o.as_dict()) return d;
    if (const Stream* s = o.as_stream()) return &s->dict;
    return nullptr;
}

Dict* dict_in_mut(Object& o) {
    if (Dict* d = o.as_dict_mut()) return d;
    if (Stream* s = o.as_stream_mut()) return &s->dict;
    return nullptr;
}

// The parent's use is asked first: inside an XObject dictionary a value is an XObject whatever its
// key. Elsewhere the key decides. From a page, Resources gives Other, the XObject entry in it
// gives XObjectDict, and Im0 in that gives XObject.
Use child_use(Use parent, std::string_view key) {
    if (parent == Use::XObjectDict) return Use::XObject;
    if (key == "Mask" || key == "Image" || key == "Thumb" || key == "SMask") return Use::XObject;
    if (key == "XObject") return Use::XObjectDict;
    return Use::Other;
}

// The reference walk from the trailer: reference counts and the other-use set.
struct Graph {
    // References met on the walk, by object number. The keys are the objects a reference from the
    // trailer leads to, and remove_unused takes its scan list from them.
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    // Objects referred to at least once as something other than an XObject. judge reads it to tell
    // a plain image from a stream that may also serve as content.
    std::unordered_set<std::uint32_t> other_use;

    std::uint64_t count(std::uint32_t num) const {
        const auto it = counts.find(num);
        return it == counts.end() ? 0 : it->second;
    }

    // Walks depth first with an explicit list. An object's contents are walked on the first
    // reference to it, under the use of that reference; later references just add to its count
    // and, where it applies, to `other_use`.
    void build(const Doc& doc) {
        // The fetched objects stay alive for the walk: the list points into them.
        std::vector<quorvant_cos::document::ObjectPtr> held;
        std::vector<std::pair<const Object*, Use>> work;
        auto push_dict = [&](const Dict& d, Use parent) {
            // Reversed, so that entries come off the list in entry order.
            for (auto it = d.entries().rbegin(); it != d.entries().rend(); ++it)
                work.emplace_back(&it->second, child_use(parent, it->first));
        };
        auto push_array = [&](const Array& a, Use use) {
            for (auto it = a.rbegin(); it != a.rend(); ++it)
                work.emplace_back(&*it, use);
        };
        push_dict(doc.trailer(), Use::Other);
        // The trailer's own values all carry Use::Other, whatever their keys.
        for (auto& item : work)
            item.second = Use::Other;
        while (!work.empty()) {
            const auto [value, use] = work.back();
            work.pop_back();
            if (const Array* a = value->as_array()) {
                push_array(*a, use);
            } else if (const Dict* d = value->as_dict()) {
                push_dict(*d, use);
            } else if (const auto r = value->as_ref()) {
                // Comes before the first-visit test, so that a second reference with another use
                // is noted as well.
                if (use != Use::XObject) other_use.insert(r->num);
                // Counts and ends cycles in one step: a page's Parent leads back to a node whose
                // count then becomes 2, and its contents are not pushed again.
                if (++counts[r->num] != 1) continue;
                auto obj = doc.get(r->num);
                if (const Array* arr = obj->as_array())
                    push_array(*arr, use);
                else if (const Dict* od = dict_in(*obj))
                    push_dict(*od, use);
                // Moving the pointer does not move the object, so the entries just pushed from it
                // stay valid.
                held.push_back(std::move(obj));
            }
        }
    }
};

// A dictionary that may be edited and the names in it that may go. After the scan, `names` is cut
// down to those no stream mentions.
struct Candidate {
    Place place;
    std::vector<std::string> names;
};

// The XObject dictionary of `page` the pass may edit, with its place.
std::optional<std::pair<Place, Dict>> editable(const Doc& doc, const Graph& graph, ObjRef page) {
    // Gives none whenever deleting a name here could change something besides this page. The place
    // is the object that has to be rewritten: the XObject dictionary if it is an object of its
    // own, else the Resources object, else the page.
    const auto obj = doc.get(page.num);
    const Dict* d = dict_in(*obj);
    if (!d) return std::nullopt;
    const Object* type = d->get("Type");
    if (!type || type->as_name() != "Page" || d->get("Kids")) return std::nullopt;
    const Object* res = d->get("Resources");
    if (!res) return std::nullopt;
    Place place;
    Dict resources;
    if (const auto r = res->as_ref()) {
        // A count above 1 means that something else uses the same resources, so they are left
        // alone. The XObject dictionary gets the same test below.
        if (graph.count(r->num) != 1) return std::nullopt;
        const auto res_obj = doc.get(r->num);
        const Dict* rd = dict_in(*res_obj);
        if (!rd) return std::nullopt;
        resources = *rd;
        place = {Place::Kind::Resources, *r};
    } else if (const Dict* rd = res->as_dict()) {
        resources = *rd;
        place = {Place::Kind::Page, page};
    } else {
        return std::nullopt;
    }
    const Object* x = resources.get("XObject");
    if (!x) return std::nullopt;
    // A direct dictionary has no number of its own, so `place` stays the resources object or page
    // that contains it.
    if (const Dict* xd = x->as_dict()) return std::make_pair(place, *xd);
    const auto r = x->as_ref();
    if (!r || graph.count(r->num) != 1) return std::nullopt;
    const auto x_obj = doc.get(r->num);
    const Dict* xd = dict_in(*x_obj);
    if (!xd) return std::nullopt;
    return std::make_pair(Place{Place::Kind::XObjects, *r}, *xd);
}

// The white space and delimiter bytes of PDF syntax, which end a name token. The slash is among
// them, so in /A/B the first name ends where the second begins.
bool is_delimiter(std::uint8_t c) {
    switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

int hex_value(std::uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every name token of `data` that is a candidate goes into `found`.
void find_names(std::span<const std::uint8_t> data, const std::unordered_set<std::string>& wanted,
                std::size_t longest, std::unordered_set<std::string>& found) {
    std::string name;
    std::size_t i = 0;
    const std::size_t n = data.size();
    while (i < n) {
        // Jumps from slash to slash without parsing what lies between, so slashes inside strings
        // or binary data are read as names too. That can only add to `found`, and so keeps an
        // entry rather than removing one.
        const auto* slash =
            static_cast<const std::uint8_t*>(std::memchr(data.data() + i, '/', n - i));
        if (!slash) return;
        i = static_cast<std::size_t>(slash - data.data()) + 1;
        name.clear();
        bool too_long = false;
        while (i < n && !is_delimiter(data[i])) {
            std::uint8_t byte = data[i];
            // A # with two hex digits stands for one byte: in /Im#31 the digits give 3 * 16 + 1 =
            // 49, the character 1, and the name is Im1. Without two digits the # is taken as it
            // is; `i + 2 < n` keeps both reads inside the data.
            if (byte == '#' && i + 2 < n && hex_value(data[i + 1]) >= 0 &&
                hex_value(data[i + 2]) >= 0) {
                byte =
                    static_cast<std::uint8_t>(hex_value(data[i + 1]) * 16 + hex_value(data[i + 2]));
                i += 3;
            } else {
                ++i;
            }
            if (too_long) continue;
            // A name longer than the longest candidate cannot match, so its bytes are no longer
            // stored. The loop still runs to the delimiter: with `longest` 3, Im10 is given up at
            // its fourth byte and then passed over.
            if (name.size() == longest) {
                too_long = true;
                continue;
            }
            name.push_back(static_cast<char>(byte));
        }
        if (!too_long && wanted.contains(name)) found.insert(name);
    }
}

// True for an empty dictionary. A reference fails even if it leads to an integer, as nothing is
// resolved here.
bool integer_values(const Dict& d) {
    return std::all_of(d.begin(), d.end(), [](const auto& e) {
        return std::holds_alternative<std::int64_t>(e.second.value);
    });
}

bool jpeg_like(std::string_view f) {
    return f == "DCTDecode" || f == "DCT" || f == "JPXDecode" || f == "JBIG2Decode" ||
           f == "CCITTFaxDecode" || f == "CCF";
}

// Scan means decode the stream and search it, Skip means pass over this one stream, and GiveUp
// ends the whole pass with nothing removed.
enum class Verdict : std::uint8_t { Scan, Skip, GiveUp };

// Rules 1–6 of the scan for one reachable stream.
Verdict judge(const Dict& d, std::uint32_t num, const Graph& graph, bool encrypted,
              bool metadata_clear) {
    const auto type = d.name("Type");
    if (type == "XRef" && encrypted) return Verdict::GiveUp;
    if (type == "Metadata" && metadata_clear) return Verdict::GiveUp;
    // F says that the data is in another file, so the bytes stored here would not tell which names
    // are used.
    if (d.get("F") || d.get("DP")) return Verdict::GiveUp;
    const Object* filter = d.get("Filter");
    const Object* parms = d.get("DecodeParms");
    if ((filter && filter->as_ref()) || (parms && parms->as_ref())) return Verdict::GiveUp;
    std::vector<std::string_view> filters;
    if (filter) {
        if (const auto name = filter->as_name()) {
            filters.push_back(*name);
        } else if (const Array* arr = filter->as_array()) {
            const auto names = quorvant_cos::object::names_strict(*arr);
            if (!names) return Verdict::GiveUp;
            filters = *names;
        } else {
            return Verdict::GiveUp;
        }
    }
    // Tested before the image filters, so that a chain with both Crypt and DCTDecode gives up and
    // is not skipped as an image.
    for (const auto f : filters)
        if (f == "Crypt") return Verdict::GiveUp;
    for (const auto f : filters)
        if (jpeg_like(f)) {
            // An image used purely as an XObject holds pixels, not operators that name other
            // XObjects. With some other use as well, it might be read as content, so skipping it
            // could miss a name.
            if (d.name("Subtype") == "Image" && !graph.other_use.contains(num))
                return Verdict::Skip;
            return Verdict::GiveUp;
        }
    if (!parms) return Verdict::Scan;
    // A lone null or dictionary is accepted for exactly one filter; with none or several it is
    // unclear what it belongs to.
    if (parms->is_null()) return filters.size() == 1 ? Verdict::Scan : Verdict::GiveUp;
    if (const Dict* pd = parms->as_dict())
        return filters.size() == 1 && integer_values(*pd) ? Verdict::Scan : Verdict::GiveUp;
    if (const Array* arr = parms->as_array()) {
        // An array has to pair up with the filters: two filters accept [null, dictionary], but not
        // a single element.
        if (arr->size() != filters.size()) return Verdict::GiveUp;
        for (const Object& e : *arr) {
            if (e.is_null()) continue;
            const Dict* ed = e.as_dict();
            if (!ed || !integer_values(*ed)) return Verdict::GiveUp;
        }
        return Verdict::Scan;
    }
    return Verdict::GiveUp;
}

} // namespace

namespace {

// Whether some page's resources name a form or an image at all: without one there is nothing
// to remove, and the reference walk over the whole document can be spared.
bool any_candidate(const Doc& doc, std::span<const ObjRef> pages) {
    // Looser than editable: it resolves references and ignores sharing. So false means that
    // editable would give no names either, while true merely lets the full walk begin.
    for (const ObjRef page : pages) {
        const auto obj = doc.get(page.num);
        const Dict* d = dict_in(*obj);
        if (!d || d->get("Kids")) continue;
        const Object* res = d->get("Resources");
        if (!res) continue;
        const auto res_obj = doc.resolve(*res);
        const Dict* rd = dict_in(*res_obj);
        if (!rd) continue;
        const Object* x = rd->get("XObject");
        if (!x) continue;
        const auto x_obj = doc.resolve(*x);
        const Dict* xd = dict_in(*x_obj);
        if (!xd) continue;
        for (const auto& [key, value] : *xd) {
            const auto target = doc.resolve(value);
            const Stream* st = target->as_stream();
            if (!st) continue;
            const auto subtype = st->dict.name("Subtype");
            if (subtype == "Form" || subtype == "Image") return true;
        }
    }
    return false;
}

} // namespace

// Returns the number of entries deleted. The give-up and cancel exits all come before the first
// Document::set, so they leave the document as it was.
Result<std::uint64_t> remove_unused(Doc& doc, std::span<const ObjRef> pages, Progress& progress) {
    if (!any_candidate(doc, pages)) return std::uint64_t{0};
    Graph graph;
    graph.build(doc);

    std::vector<Candidate> candidates;
    std::unordered_set<Place, PlaceHash> seen;
    for (const ObjRef page : pages) {
        auto found = editable(doc, graph, page);
        // A place is taken once, even if a page is listed twice, so its names are not handled
        // twice.
        if (!found || !seen.insert(found->first).second) continue;
        Candidate c{found->first, {}};
        for (const auto& [key, value] : found->second) {
            const auto target = doc.resolve(value);
            const Stream* s = target->as_stream();
            if (!s) continue;
            const auto subtype = s->dict.name("Subtype");
            if (subtype == "Form" || subtype == "Image") c.names.push_back(key);
        }
        if (!c.names.empty()) candidates.push_back(std::move(c));
    }

    std::unordered_set<std::string> wanted;
    std::size_t longest = 0;
    for (const auto& c : candidates)
        for (const auto& name : c.names) {
            // Names from all pages share one set, so a mention in one stream protects that name
            // everywhere: if page 5 draws Im1, an unused Im1 on page 3 stays too.
            wanted.insert(name);
            longest = std::max(longest, name.size());
        }
    const Dict& trailer = doc.trailer();
    const bool encrypted = trailer.get("Encrypt") != nullptr;
    bool metadata_clear = false;
    if (const Object* e = trailer.get("Encrypt")) {
        const auto resolved = doc.resolve(*e);
        if (const Dict* ed = dict_in(*resolved))
            if (const Object* m = ed->get("EncryptMetadata"))
                metadata_clear = m->as_bool() == false;
    }

    std::vector<std::uint32_t> numbers;
    numbers.reserve(graph.counts.size());
    for (const auto& [num, count] : graph.counts)
        numbers.push_back(num);
    // The map has no fixed order; sorting makes the scan, and the points where it stops or
    // reports, the same for the same document.
    std::sort(numbers.begin(), numbers.end());
    std::unordered_set<std::string> found;
    std::uint64_t total = 0, mark = kProgressStep;
    for (const std::uint32_t num : numbers) {
        // With every candidate already seen there is nothing left to delete. This also covers an
        // empty candidate list, where 0 equals 0 on the first round.
        if (found.size() == wanted.size()) return std::uint64_t{0};
        const auto obj = doc.get(num);
        const Stream* s = obj->as_stream();
        if (!s) continue;
        const Verdict v = judge(s->dict, num, graph, encrypted, metadata_clear);
        if (v == Verdict::GiveUp) return std::uint64_t{0};
        if (v == Verdict::Skip) continue;
        auto data = s->decoded_strict();
        // A stream that cannot be decoded might mention any of the names, so nothing may be
        // removed.
        if (!data) return std::uint64_t{0};
        total += data->size();
        if (total > kMaxScanned) return std::uint64_t{0};
        if (total >= mark) {
            if (!progress.report(Stage::cleaning_up()))
                return std::unexpected(OptimizeError::cancelled());
            // Counted from the present total, not from the old mark: after one stream of 200 MiB
            // the next report is due at 264 MiB, not at once.
            mark = total + kProgressStep;
        }
        find_names(*data, wanted, longest, found);
    }
    // The loop tests this at the start of a round, so names completed by the last stream are
    // caught here.
    if (found.size() == wanted.size()) return std::uint64_t{0};

    std::uint64_t removed = 0;
    for (auto& c : candidates) {
        std::erase_if(c.names, [&](const std::string& n) { return found.contains(n); });
        if (c.names.empty()) continue;
        Object copy = *doc.get(c.place.ref.num);
        Dict* d = dict_in_mut(copy);
        if (!d)
            return std::unexpected(OptimizeError::from_cos(CosError::not_dictionary(c.place.ref)));
        // Found again inside `copy`, following the place's kind, because the dictionary editable
        // returned is a separate copy and changes to it would not reach the document.
        Dict* x = nullptr;
        if (c.place.kind == Place::Kind::XObjects) {
            x = d;
        } else if (c.place.kind == Place::Kind::Resources) {
            if (Object* v = d->get_mut("XObject")) x = v->as_dict_mut();
        } else if (Object* r = d->get_mut("Resources")) {
            if (Dict* rd = r->as_dict_mut())
                if (Object* v = rd->get_mut("XObject")) x = v->as_dict_mut();
        }
        if (!x) continue;
        std::uint64_t gone = 0;
        for (const auto& name : c.names)
            if (x->remove(name)) ++gone;
        doc.set(c.place.ref.num, c.place.ref.generation, std::move(copy));
        removed += gone;
    }
    return removed;
}

} // namespace quorvant_optimize::unused
