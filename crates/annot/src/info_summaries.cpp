// The comment summaries of a whole document, for the comment list.

#include "quorvant_annot/info.hpp"
#include "quorvant_annot/kept_summaries.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/kept_objects.hpp"
#include "quorvant_cos/document/origin.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <utility>

namespace quorvant_annot::info {
namespace {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Key = std::pair<std::size_t, std::size_t>;

float narrow(double v) {
    // Values beyond the float range become infinities, as a cast of a finite double would be
    // undefined there.
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    constexpr double kMax = std::numeric_limits<float>::max();
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// Every element resolved as a number (0 when it is none); empty when the key is no array.
std::vector<float> numbers(const Doc& doc, const Dict& dict, std::string_view key) {
    std::vector<float> out;
    const Object* value = dict.get(key);
    if (value == nullptr) return out;
    const auto resolved = doc.resolve(*value);
    const Array* array = resolved->as_array();
    if (array == nullptr) return out;
    out.reserve(array->size());
    for (const Object& item : *array)
        out.push_back(narrow(doc.resolve(item)->as_f64().value_or(0.0)));
    return out;
}

std::string line_feeds(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}

// The colour a text box's /DA sets with its first "rg", when that stands far enough in to have
// three operands.
std::optional<std::array<float, 3>> da_color(const Doc& doc, const Dict& dict) {
    const auto da = text_value(doc, dict, "DA");
    if (!da) return std::nullopt;
    std::vector<std::string_view> tokens;
    std::string_view rest = *da;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < rest.size()) {
        const bool white = rest[pos] == ' ' || rest[pos] == '\t' || rest[pos] == '\n' ||
                           rest[pos] == '\r' || rest[pos] == '\f' || rest[pos] == '\v';
        if (white) {
            if (start != std::string_view::npos) tokens.push_back(rest.substr(start, pos - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = pos;
        }
        ++pos;
    }
    if (start != std::string_view::npos) tokens.push_back(rest.substr(start));
    const auto rg = std::find(tokens.begin(), tokens.end(), std::string_view("rg"));
    if (rg == tokens.end() || rg - tokens.begin() < 3) return std::nullopt;
    std::array<float, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string_view t = *(rg - 3 + static_cast<std::ptrdiff_t>(i));
        float v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        c[i] = ec == std::errc() && end == t.data() + t.size() ? v : 0.0f;
    }
    return c;
}

// The annotation object an entry stands for: a reference followed to the end of its chain.
std::shared_ptr<const Object> target_of(const Doc& doc, const Object& entry) {
    if (const auto ref = entry.as_ref()) return doc.get(final_ref(doc, *ref).num);
    return doc.resolve(entry);
}

// Where each listed reference is first listed. Only a reply's row looks there, so the table of
// every entry (tens of thousands of links on a long manual) is made on the first look.
class FirstListings {
  public:
    void reserve(std::size_t n) { order_.reserve(n); }
    void add(ObjRef ref, Key at) { order_.emplace_back(ref, at); }
    std::optional<Key> find(ObjRef ref) {
        if (!made_) {
            made_ = true;
            table_.reserve(order_.size());
            for (const auto& [listed, at] : order_) table_.try_emplace(listed, at);
        }
        if (const auto it = table_.find(ref); it != table_.end()) return it->second;
        return std::nullopt;
    }

  private:
    std::vector<std::pair<ObjRef, Key>> order_;
    std::unordered_map<ObjRef, Key> table_;
    bool made_ = false;
};

// What a reply's row says of its parent: the parent's /NM, and where the parent is listed.
void reply_fields(const Doc& doc, const Object& irt, FirstListings& listed, Summary& s) {
    s.reply_to_nm.reset();
    s.reply_to.reset();
    const auto target = target_of(doc, irt);
    if (const Dict* d = lookup::dict_of(*target)) s.reply_to_nm = text_value(doc, *d, "NM");
    if (const auto ref = irt.as_ref()) {
        if (const auto at = listed.find(final_ref(doc, *ref))) s.reply_to = *at;
    }
}

bool upright(const Doc& doc, const Dict& dict) {
    const Object* f = dict.get("F");
    if (f == nullptr) return false;
    const auto value = doc.resolve(*f);
    const double raw = value->as_f64().value_or(0.0);
    const double v = std::isnan(raw) ? 0.0 : std::trunc(raw);
    if (!(v >= 0 && v <= 4294967295.0)) return false;
    return (static_cast<std::uint64_t>(v) & 16) != 0;
}

Summary row(const Doc& doc, const Dict& dict, std::string_view subtype, std::size_t page,
            std::size_t index, FirstListings& listed) {
    Summary s;
    s.page = page;
    s.index = index;
    s.subtype = quorvant_core::utf8::lossy(subtype);
    if (const auto r = numbers(doc, dict, "Rect"); r.size() == 4)
        s.rect = {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]),
                  std::max(r[1], r[3])};
    if (const auto c = numbers(doc, dict, "C"); c.size() == 3) s.color = {{c[0], c[1], c[2]}};
    s.author = text_value(doc, dict, "T");
    if (auto contents = text_value(doc, dict, "Contents"))
        s.contents = line_feeds(std::move(*contents));
    s.modified = text_value(doc, dict, "M");
    s.nm = text_value(doc, dict, "NM");
    if (const Object* irt = dict.get("IRT")) reply_fields(doc, *irt, listed, s);
    s.grouped = dict.name("RT") == std::string_view("Group");
    s.state = text_value(doc, dict, "State");
    if (const Object* it = dict.get("IT")) {
        if (doc.resolve(*it)->as_name()) s.intent = text_value(doc, dict, "IT");
    }
    const auto quads = numbers(doc, dict, "QuadPoints");
    for (std::size_t i = 0; i + 8 <= quads.size(); i += 8) {
        std::array<float, 8> q{};
        std::copy_n(quads.begin() + static_cast<std::ptrdiff_t>(i), 8, q.begin());
        s.quads.push_back(q);
    }
    if (subtype == "Polygon" || subtype == "PolyLine") {
        const auto v = numbers(doc, dict, "Vertices");
        for (std::size_t i = 0; i + 2 <= v.size(); i += 2)
            s.points.push_back({v[i], v[i + 1]});
    } else if (subtype == "Line") {
        if (const auto l = numbers(doc, dict, "L"); l.size() == 4)
            s.points = {{l[0], l[1]}, {l[2], l[3]}};
    }
    std::int64_t f = 0;
    if (const Object* flags = dict.get("F")) f = doc.resolve(*flags)->as_int().value_or(0);
    s.locked = (f & 128) != 0;
    s.upright = upright(doc, dict);
    s.fill_sign = lookup::is_fill_sign(doc, dict);
    if (subtype == "FreeText") {
        if (const auto c = da_color(doc, dict)) s.color = c;
    }
    return s;
}

// Whether a sorts before b: larger tops first, by the total order of floats (NaN tops with the
// sign bit clear first, then +∞, …, -∞, then negative NaN).
bool higher(float a, float b) {
    auto key = [](float v) {
        std::int32_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof bits);
        // Negative floats order backwards in their bits.
        return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
    };
    return key(a) > key(b);
}

// By page, then from the top of the page down; rows with the same top keep their order.
void in_list_order(std::vector<Summary>& rows) {
    const auto before = [](const Summary& a, const Summary& b) {
        if (a.page != b.page) return a.page < b.page;
        return higher(a.rect[3], b.rect[3]);
    };
    // Most pages list their comments from the top down already; moving thousands of rows
    // through a merge buffer that leaves them where they are costs more than the look.
    if (std::is_sorted(rows.begin(), rows.end(), before)) return;
    std::stable_sort(rows.begin(), rows.end(), before);
}

// Keys whose values `row` never reads: the page, the pop-up, the appearance and a pop-up's
// parent. The reply link is read afresh for every list.
bool outside_row(std::string_view key) {
    return key == "P" || key == "Popup" || key == "AP" || key == "Parent" || key == "IRT";
}

constexpr unsigned kMaxKeptDepth = 32;

bool holds_reference(const Object& value, unsigned depth) {
    if (depth > kMaxKeptDepth) return true;
    if (value.as_ref()) return true;
    if (const Array* array = value.as_array()) {
        for (const Object& item : *array)
            if (holds_reference(item, depth + 1)) return true;
        return false;
    }
    if (const Dict* dict = lookup::dict_of(value)) {
        for (const auto& [key, item] : *dict)
            if (holds_reference(item, depth + 1)) return true;
    }
    return false;
}

// Whether a comment's row (its reply fields aside) follows from its dictionary alone: no value
// it reads holds a reference, whose object could change while the dictionary stays the same.
bool row_from_dict_alone(const Dict& dict) {
    for (const auto& [key, value] : dict) {
        if (outside_row(key)) continue;
        if (holds_reference(value, 0)) return false;
    }
    return true;
}

} // namespace

std::vector<Summary> summaries(const Doc& doc) {
    std::vector<Summary> out;
    const auto pages = lookup::page_refs(doc);
    if (!pages) return out;

    // Each page's entries are read once, and the object each one stands for is kept for the
    // second pass, so no chain is followed twice.
    std::vector<std::vector<std::shared_ptr<const Object>>> lists;
    lists.reserve(pages->size());
    FirstListings listed;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::vector<Object> entries = lookup::annots(doc, (*pages)[p]);
        auto& objects = lists.emplace_back();
        objects.reserve(entries.size());
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (const auto ref = entries[i].as_ref()) {
                const ObjRef last = final_ref(doc, *ref);
                listed.add(last, Key{p, i});
                objects.push_back(doc.get(last.num));
            } else {
                objects.push_back(doc.resolve(entries[i]));
            }
        }
    }

    for (std::size_t p = 0; p < lists.size(); ++p) {
        const auto& objects = lists[p];
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto& object = objects[i];
            const Dict* dict = lookup::dict_of(*object);
            const auto subtype = dict ? dict->name("Subtype") : std::nullopt;
            if (!subtype || !is_comment_subtype(*subtype)) continue;
            out.push_back(row(doc, *dict, *subtype, p, i, listed));
        }
        lists[p] = {};
    }
    in_list_order(out);
    return out;
}

// ---- kept between reads ----

struct KeptSummaries::Impl {
    // What was made of one listed reference whose object is no bare reference.
    struct Kept {
        quorvant_cos::document::ObjectOrigin origin;
        // A dictionary (or stream) with a comment subtype; the others give no row.
        bool comment = false;
        // The row follows from the object alone, its position and reply fields aside; when
        // false only the verdict `comment` is kept and the row is read every time.
        bool reusable = false;
        // The /IRT value of a reusable reply, whose parent is looked up afresh.
        std::optional<Object> irt;
        Summary row;
        std::uint64_t walk = 0;
    };
    std::unordered_map<ObjRef, Kept> kept;
    // The page tree's objects and the pages' /Annots arrays, which every read walks.
    quorvant_cos::document::KeptObjects objects;
    std::uint64_t walk = 0;
    std::size_t reused = 0;
    std::size_t fresh = 0;
};

KeptSummaries::KeptSummaries() : impl_(std::make_unique<Impl>()) {}
KeptSummaries::~KeptSummaries() = default;
KeptSummaries::KeptSummaries(const KeptSummaries&) : KeptSummaries() {}
KeptSummaries& KeptSummaries::operator=(const KeptSummaries& other) {
    if (this != &other) clear();
    return *this;
}
KeptSummaries::KeptSummaries(KeptSummaries&& other) noexcept
    : impl_(std::exchange(other.impl_, nullptr)) {}
KeptSummaries& KeptSummaries::operator=(KeptSummaries&& other) noexcept {
    impl_ = std::exchange(other.impl_, nullptr);
    return *this;
}

std::size_t KeptSummaries::reused() const { return impl_ ? impl_->reused : 0; }
std::size_t KeptSummaries::fresh() const { return impl_ ? impl_->fresh : 0; }
void KeptSummaries::clear() { impl_ = std::make_unique<Impl>(); }

std::vector<Summary> KeptSummaries::read(const Doc& doc) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    Impl& k = *impl_;
    k.reused = 0;
    k.fresh = 0;
    const std::uint64_t walk = ++k.walk;
    std::vector<Summary> out;
    const auto pages = lookup::page_refs(doc, k.objects);
    if (!pages) {
        k.kept.clear();
        k.objects.end_walk();
        return out;
    }

    // As `summaries` reads them: every entry once, the reference followed to the end of its
    // chain. An entry whose kept row still holds is not fetched at all, and one kept as giving
    // no row (most of a long file's: links) is only listed.
    struct Item {
        std::size_t index = 0;
        Impl::Kept* kept = nullptr;
        ObjRef ref{};
        std::shared_ptr<const Object> object;
        std::optional<ObjRef> keep_as;
        quorvant_cos::document::ObjectOrigin origin;
    };
    std::vector<std::vector<Item>> lists;
    lists.reserve(pages->size());
    FirstListings listed;
    listed.reserve(k.kept.size());
    std::shared_ptr<const Object> holder;
    for (std::size_t p = 0; p < pages->size(); ++p) {
        const std::span<const Object> entries =
            lookup::annots(doc, (*pages)[p], k.objects, holder);
        auto& items = lists.emplace_back();
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const auto ref = entries[i].as_ref();
            if (!ref) {
                Item& item = items.emplace_back();
                item.index = i;
                item.object = doc.resolve(entries[i]);
                continue;
            }
            if (const auto it = k.kept.find(*ref);
                it != k.kept.end() && it->second.origin.holds(doc, ref->num)) {
                it->second.walk = walk;
                listed.add(*ref, Key{p, i});
                if (!it->second.comment) continue;
                Item& item = items.emplace_back();
                item.index = i;
                item.kept = &it->second;
                item.ref = *ref;
                continue;
            }
            Item& item = items.emplace_back();
            item.index = i;
            // Only an object that is no reference itself is kept: it ends its own chain.
            auto got = doc.try_get(ref->num);
            if (got && !(*got)->as_ref()) {
                item.origin = quorvant_cos::document::ObjectOrigin::of(doc, ref->num);
                item.keep_as = *ref;
                item.object = std::move(*got);
                listed.add(*ref, Key{p, i});
                continue;
            }
            const ObjRef last = final_ref(doc, *ref);
            listed.add(last, Key{p, i});
            item.object = doc.get(last.num);
        }
    }

    // Room for every row at once (each item may give one): a list of thousands grown row by
    // row moves every row many times over.
    std::size_t item_count = 0;
    for (const auto& items : lists) item_count += items.size();
    out.reserve(item_count);
    for (std::size_t p = 0; p < lists.size(); ++p) {
        auto& items = lists[p];
        for (Item& item : items) {
            const std::size_t i = item.index;
            if (item.kept != nullptr) {
                Impl::Kept& kept = *item.kept;
                if (kept.reusable) {
                    ++k.reused;
                    Summary& s = out.emplace_back(kept.row);
                    s.page = p;
                    s.index = i;
                    if (kept.irt) reply_fields(doc, *kept.irt, listed, s);
                    continue;
                }
                // Read again, as the values it refers to may have changed; the object is still
                // the one kept, so it is no bare reference.
                item.object = doc.get(item.ref.num);
            }
            ++k.fresh;
            const Dict* dict = lookup::dict_of(*item.object);
            const auto subtype = dict ? dict->name("Subtype") : std::nullopt;
            const bool comment = subtype && is_comment_subtype(*subtype);
            if (comment) out.push_back(row(doc, *dict, *subtype, p, i, listed));
            if (!item.keep_as) continue;
            Impl::Kept kept;
            kept.origin = std::move(item.origin);
            kept.comment = comment;
            kept.walk = walk;
            if (comment && row_from_dict_alone(*dict)) {
                kept.reusable = true;
                kept.row = out.back();
                if (const Object* irt = dict->get("IRT")) kept.irt = *irt;
            }
            k.kept.insert_or_assign(*item.keep_as, std::move(kept));
        }
        items = {};
    }
    std::erase_if(k.kept, [walk](const auto& entry) { return entry.second.walk != walk; });
    k.objects.end_walk();
    in_list_order(out);
    return out;
}

} // namespace quorvant_annot::info
