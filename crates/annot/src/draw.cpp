// Storing appearances on an edit's working copy, and the display copy with missing
// appearances drawn in.

#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/display_update.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/document/kept_objects.hpp"
#include "quorvant_cos/document/origin.hpp"
#include "quorvant_cos/large_buffer.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_cos/writer/xref_out.hpp"
#include "quorvant_fonts/undrawn.hpp"

#include "quorvant_annot/appearance/covered.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <cmath>
#include <random>
#include <unordered_set>

namespace quorvant_annot {

namespace draw {
namespace {

namespace keys = types::keys;
using modify::n;
using quorvant_cos::Object;

constexpr double kMaxCoordinate = 10'000'000;
constexpr double kIconSize = 20;

std::uint64_t random_key() {
    std::random_device device;
    return (std::uint64_t{device()} << 32) ^ device();
}

// The dictionary of a value resolved in the document: a dictionary, or a stream's.
std::optional<Dict> resolved_dict(const Doc& doc, const Object* value) {
    if (value == nullptr) return std::nullopt;
    const auto object = doc.resolve(*value);
    const Dict* d = lookup::dict_of(*object);
    if (d == nullptr) return std::nullopt;
    return *d;
}

bool has_normal_appearance(const Doc& doc, const Dict& annot) {
    const auto ap = resolved_dict(doc, annot.get("AP"));
    return ap && ap->get("N") != nullptr;
}

struct FallbackStamp {
    std::string_view name;
    std::string_view label;
    Rgb color;
};

constexpr Rgb kGreen{0.13, 0.55, 0.13};
constexpr Rgb kBlue{0.1, 0.3, 0.7};
constexpr Rgb kRed{0.8, 0.1, 0.1};
constexpr FallbackStamp kFallbackStamps[] = {
    {"Approved", "APPROVED", kGreen},
    {"AsIs", "AS IS", kBlue},
    {"Confidential", "CONFIDENTIAL", kRed},
    {"Departmental", "DEPARTMENTAL", kBlue},
    {"Draft", "DRAFT", kBlue},
    {"Experimental", "EXPERIMENTAL", kBlue},
    {"Expired", "EXPIRED", kRed},
    {"Final", "FINAL", kGreen},
    {"ForComment", "FOR COMMENT", kBlue},
    {"ForPublicRelease", "FOR PUBLIC RELEASE", kBlue},
    {"NotApproved", "NOT APPROVED", kRed},
    {"NotForPublicRelease", "NOT FOR PUBLIC RELEASE", kRed},
    {"Sold", "SOLD", kGreen},
    {"TopSecret", "TOP SECRET", kRed},
};

// What a stamp made elsewhere shows when its own appearance is missing and the library's
// drawing does not know it: the standard stamp names as faces, anything else a grey crossed box.
std::optional<Stream> stamp_fallback(const Dict& original) {
    Dict annot = original;
    (void)annot.remove("AP");
    const Object* flag = annot.get(keys::kStamp);
    if (flag != nullptr && flag->as_bool() == true) return std::nullopt;
    if (annot.get(keys::kPicture) != nullptr || annot.get(keys::kOutline) != nullptr)
        return std::nullopt;
    if (annot.name("Subtype") != std::string_view("Stamp")) return std::nullopt;
    const auto r = appearance::nums(annot, "Rect");
    if (!r || r->size() != 4 ||
        !std::all_of(r->begin(), r->end(), [](double v) { return std::isfinite(v); }))
        return std::nullopt;
    const appearance::Box rect{std::fmin((*r)[0], (*r)[2]), std::fmin((*r)[1], (*r)[3]),
                               std::fmax((*r)[0], (*r)[2]), std::fmax((*r)[1], (*r)[3])};
    if (!(rect[2] - rect[0] >= 1) || !(rect[3] - rect[1] >= 1)) return std::nullopt;
    double opacity = 1;
    if (const Object* ca = annot.get("CA"))
        if (const auto v = ca->as_f64()) opacity = std::clamp(*v, 0.0, 1.0);
    const appearance::ColorEntry c = appearance::color(annot, "C");
    const std::optional<Rgb> given =
        c.kind == appearance::ColorEntry::Kind::Rgb ? std::optional(c.rgb) : std::nullopt;
    Dict resources;
    if (auto gs = appearance::ext_gstate(false, opacity))
        resources.set("ExtGState", Object(std::move(*gs)));

    const auto it = annot.name("IT");
    const auto name = annot.name("Name");
    std::optional<std::string_view> shown;
    if (!it || *it == "Stamp") {
        shown = name.value_or("Draft");
    } else {
        shown = name;
    }
    if (shown) {
        for (const FallbackStamp& s : kFallbackStamps) {
            if (s.name != *shown) continue;
            return appearance::symbols::stamp(s.label, false, rect, given.value_or(s.color),
                                              opacity, std::nullopt, std::move(resources));
        }
    }
    std::string content = opacity < 1 ? "/GS0 gs\n" : "";
    const double x0 = rect[0] + 0.5;
    const double y0 = rect[1] + 0.5;
    const double x1 = rect[2] - 0.5;
    const double y1 = rect[3] - 0.5;
    content += fmt::format("{}1 w\n{} {} {} {} re\n{} {} m {} {} l\n{} {} m {} {} l\nS\n",
                           appearance::rg_stroke({0.45, 0.45, 0.45}), n(x0), n(y0), n(x1 - x0),
                           n(y1 - y0), n(x0), n(y0), n(x1), n(y1), n(x0), n(y1), n(x1), n(y0));
    return appearance::form(rect, content, std::move(resources));
}

} // namespace

std::size_t AppearanceCache::Hasher::operator()(const ObjRef& r) const {
    // splitmix64 of the reference under the cache's key.
    std::uint64_t x = key ^ ((std::uint64_t{r.num} << 16) | r.generation);
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return static_cast<std::size_t>(x ^ (x >> 31));
}

AppearanceCache::AppearanceCache() : entries_(0, Hasher{random_key()}) {}

const Stream* AppearanceCache::find(ObjRef ref, const Dict& source) {
    if (entries_.empty()) return nullptr;
    const auto it = entries_.find(ref);
    if (it == entries_.end() || !(it->second.source == source)) return nullptr;
    ++hits_;
    return &it->second.stream;
}

const Stream* AppearanceCache::find_serial(ObjRef ref, std::uint64_t serial) {
    if (serial == 0 || entries_.empty()) return nullptr;
    const auto it = entries_.find(ref);
    if (it == entries_.end() || it->second.serial != serial) return nullptr;
    ++hits_;
    return &it->second.stream;
}

std::uint64_t AppearanceCache::serial(ObjRef ref) const {
    const auto it = entries_.find(ref);
    return it == entries_.end() ? 0 : it->second.serial;
}

std::uint64_t AppearanceCache::insert(ObjRef ref, const Dict& source, const Stream& stream) {
    // Shared by every cache, so that a number kept from one never names another's entry.
    static std::atomic<std::uint64_t> last_serial{0};
    ++builds_;
    if (const auto it = entries_.find(ref); it != entries_.end()) {
        cached_bytes_ -= std::min<std::uint64_t>(cached_bytes_, it->second.stream.data.size());
        entries_.erase(it);
    }
    if (entries_.size() >= kMaxEntries) clear();
    const std::uint64_t size = stream.data.size();
    const std::uint64_t total =
        cached_bytes_ > UINT64_MAX - size ? UINT64_MAX : cached_bytes_ + size;
    if (total > kMaxBytes) return 0;
    cached_bytes_ = total;
    const std::uint64_t serial = last_serial.fetch_add(1, std::memory_order_relaxed) + 1;
    entries_.insert_or_assign(ref, Entry{source, stream, serial});
    return serial;
}

void AppearanceCache::clear() {
    entries_ = std::unordered_map<ObjRef, Entry, Hasher>(0, Hasher{random_key()});
    cached_bytes_ = 0;
    hits_ = 0;
    builds_ = 0;
}

Result<void> set_appearance(Doc& doc, ObjRef annot) {
    const Dict dict = lookup::annot_dict(doc, annot);
    QV_TRY(modify::refuse_foreign_text(doc, dict));
    return draw_appearance(doc, annot);
}

Result<void> draw_appearance(Doc& doc, ObjRef annot) {
    const Dict dict = lookup::annot_dict(doc, annot);
    auto stream = build_appearance(doc, dict);
    if (!stream) {
        const auto subtype = dict.name("Subtype");
        return std::unexpected(AnnotError::not_restylable(
            subtype ? quorvant_core::utf8::lossy(*subtype) : std::string()));
    }
    return apply_appearance(doc, annot, dict, std::move(*stream));
}

Result<void> redraw_or_restore(Doc& doc, ObjRef annot, Dict before) {
    auto done = set_appearance(doc, annot);
    if (done) return done;
    // A stream object keeps its data: only its dictionary was the annotation's.
    Object restored = *doc.get(annot.num);
    if (auto* s = restored.as_stream_mut()) {
        s->dict = std::move(before);
    } else {
        restored = Object(std::move(before));
    }
    doc.set(annot.num, annot.generation, std::move(restored));
    return done;
}

std::optional<Stream> build_appearance(const Doc& doc, const Dict& annot) {
    auto stream = appearance::build(annot);
    if (!stream) return std::nullopt;
    if (annot.get(keys::kPicture) != nullptr) {
        if (const auto ap = resolved_dict(doc, annot.get("AP"))) {
            if (const Object* normal = ap->get("N")) {
                const auto old = doc.resolve(*normal);
                const auto* s = old->as_stream();
                if (const Object* matrix = s ? s->dict.get("Matrix") : nullptr)
                    stream->dict.set("Matrix", *matrix);
            }
        }
    }
    return stream;
}

Result<void> apply_appearance(Doc& doc, ObjRef annot, const Dict& dict, Stream stream) {
    std::optional<char32_t> undrawn;
    if (const auto u = appearance::undrawable_text(dict)) undrawn = u->character;
    QV_TRY(appearance::covered::embed_placeholders(doc, stream));
    const ObjRef added = doc.add(Object(std::move(stream)));
    Dict ap = resolved_dict(doc, dict.get("AP")).value_or(Dict());
    (void)ap.remove("D");
    (void)ap.remove("R");
    ap.set("N", Object(added));

    std::optional<appearance::Box> icon;
    const auto subtype = dict.name("Subtype");
    if (subtype == std::string_view("Text") || subtype == std::string_view("FileAttachment")) {
        const auto r = appearance::nums(dict, "Rect");
        if (r && r->size() == 4 && std::all_of(r->begin(), r->end(), [](double v) {
                return std::isfinite(v) && std::fabs(v) < kMaxCoordinate;
            })) {
            const double x0 = std::fmin((*r)[0], (*r)[2]);
            const double y1 = std::fmax((*r)[1], (*r)[3]);
            icon = appearance::Box{x0, y1 - kIconSize, x0 + kIconSize, y1};
        }
    }
    return doc.update_dict(annot.num, annot.generation, [&](Dict& target) {
        target.set("AP", Object(std::move(ap)));
        if (icon) {
            quorvant_cos::Array rect;
            for (const double v : *icon)
                rect.push_back(Object::real(v));
            target.set("Rect", Object(std::move(rect)));
        }
        (void)target.remove("AS");
        quorvant_fonts::set_undrawn_mark(target, undrawn);
    });
}

std::optional<Doc> with_missing_appearances(const Doc& doc) {
    AppearanceCache cache;
    return with_missing_appearances_cached(doc, cache);
}

AppearanceNeed appearance_need(const Doc& doc, ObjRef annot) {
    // Read in place: most annotations of a long file are links, and a copy of each dictionary
    // only to look at its /Subtype would cost more than the look.
    const auto object = doc.get(annot.num);
    const Dict* dict = lookup::dict_of(*object);
    if (dict == nullptr) return {};
    // As the kept display update passes annotations over (see DisplayUpdate::append).
    const auto subtype = dict->name("Subtype");
    if (!subtype || *subtype == "Popup" || *subtype == "Link" || *subtype == "Widget")
        return {.draws = false, .from_dict = true};
    if (!has_normal_appearance(doc, *dict)) return {.draws = true, .from_dict = false};
    // An appearance held in an object of its own may change without the dictionary.
    return {.draws = false, .from_dict = !dict->get("AP")->as_ref()};
}

bool needs_appearance(const Doc& doc, ObjRef annot) { return appearance_need(doc, annot).draws; }

std::optional<Doc> with_missing_appearances_cached(const Doc& doc, AppearanceCache& cache,
                                                   const AppearanceNeeds* known) {
    const auto pages = lookup::page_refs(doc);
    if (!pages) return std::nullopt;
    std::optional<Doc> copy;
    std::unordered_set<ObjRef> seen;
    for (const ObjRef page : *pages) {
        for (const Object& entry : lookup::annots(doc, page)) {
            const auto ref = entry.as_ref();
            if (!ref || !seen.insert(*ref).second) continue;
            if (known) {
                const auto found = known->find(*ref);
                if (found != known->end() && !found->second.draws) continue;
            }
            const Dict dict = lookup::annot_dict(doc, *ref);
            const auto subtype = dict.name("Subtype");
            if (!subtype || *subtype == "Popup" || *subtype == "Link" || *subtype == "Widget")
                continue;
            if (has_normal_appearance(doc, dict)) continue;
            std::optional<Stream> stream;
            if (const Stream* cached = cache.find(*ref, dict)) {
                stream = *cached;
            } else {
                stream = build_appearance(doc, dict);
                if (!stream) stream = stamp_fallback(dict);
                if (!stream) continue;
                cache.insert(*ref, dict, *stream);
            }
            if (!copy) copy = doc.clone();
            // A damaged object that cannot take the appearance stays as it is on display.
            (void)apply_appearance(*copy, *ref, dict, std::move(*stream));
        }
    }
    return copy;
}


// ---- the kept display update ----

namespace {

// The largest object number readers take (ISO 32000-1 Annex C lists 8,388,607).
constexpr std::uint64_t kMaxObjectNumber = 8'388'607;

// The offset after the last "startxref" of bytes this program wrote; none when unreadable.
std::optional<std::uint64_t> last_startxref(const std::vector<std::uint8_t>& file) {
    constexpr std::string_view kKey = "startxref";
    const std::size_t from = file.size() > 1024 ? file.size() - 1024 : 0;
    const std::string_view tail(reinterpret_cast<const char*>(file.data()) + from,
                                file.size() - from);
    const auto at = tail.rfind(kKey);
    if (at == std::string_view::npos) return std::nullopt;
    std::size_t i = at + kKey.size();
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\r' || tail[i] == '\n')) ++i;
    std::uint64_t value = 0;
    const auto r = std::from_chars(tail.data() + i, tail.data() + tail.size(), value);
    if (r.ec != std::errc() || r.ptr == tail.data() + i) return std::nullopt;
    return value;
}

// The trailer's /Size when it is a whole number.
std::uint64_t trailer_size(const Doc& doc) {
    const Object* v = doc.trailer().get("Size");
    if (v == nullptr) return 0;
    if (const auto i = v->as_int()) return *i > 0 ? static_cast<std::uint64_t>(*i) : 0;
    if (const auto d = v->as_f64(); d && std::isfinite(*d) && *d > 0)
        return *d >= 1e18 ? UINT64_MAX : static_cast<std::uint64_t>(*d);
    return 0;
}

}  // namespace

// Where a comment's dictionary was read (see ObjectOrigin): a later read that finds the same
// gives the same dictionary, without parsing it again.
using ReadFrom = quorvant_cos::document::ObjectOrigin;

struct DisplayUpdate::Impl {
    // One comment's share of the update.
    struct Part {
        ObjRef ref;
        // The dictionary it was drawn from, and where it was read.
        Dict source;
        ReadFrom from;
        // False when what shows depends on more than the dictionary (an /AP held in an object
        // of its own, a comment that is a stream): written anew every time.
        bool reusable = true;
        // The appearance cache's entry its drawing came from (0: none), which was found or kept
        // for `source`.
        std::uint64_t serial = 0;
        // The numbers the drawing added (the comment's own number aside).
        std::uint32_t first = 0;
        std::uint32_t end = 0;
        // The serialized objects, and where each starts in `bytes`.
        std::vector<std::uint8_t> bytes;
        std::vector<std::pair<ObjRef, std::size_t>> objects;
        // The last walk that listed it: parts the newest walk did not list are dropped after it.
        std::uint64_t walk = 0;
    };
    // Kept in place from one walk to the next, so that a refresh that writes one comment anew
    // moves none of the others' parts.
    std::unordered_map<ObjRef, Part> parts;
    // Annotations passed over for what their dictionary alone says (no subtype, a popup, link or
    // widget, an appearance given in the dictionary itself), where each was read, and the last
    // walk that listed it.
    struct Passed {
        ReadFrom from;
        std::uint64_t walk = 0;
    };
    std::unordered_map<ObjRef, Passed> passed;
    // The page tree's objects and the pages' /Annots arrays, which every walk reads.
    quorvant_cos::document::KeptObjects objects;
    std::uint64_t walk = 0;
    // The references of one walk, the parts it lists in order and their table rows: kept only
    // for their room.
    std::unordered_set<ObjRef> seen;
    std::vector<Part*> order;
    std::vector<Part*> previous;
    std::vector<std::pair<std::uint32_t, quorvant_cos::writer::TableRow>> rows;
    // The number the next drawing's objects start at; every kept part's numbers lie below it.
    std::uint32_t next = 0;
    std::size_t written = 0;
    std::size_t copied = 0;
    std::size_t read = 0;
};

DisplayUpdate::DisplayUpdate() : impl_(std::make_unique<Impl>()) {}
DisplayUpdate::~DisplayUpdate() = default;
DisplayUpdate::DisplayUpdate(const DisplayUpdate&) : DisplayUpdate() {}
DisplayUpdate& DisplayUpdate::operator=(const DisplayUpdate& other) {
    if (this != &other) clear();
    return *this;
}
DisplayUpdate::DisplayUpdate(DisplayUpdate&& other) noexcept
    : impl_(std::exchange(other.impl_, nullptr)) {}
DisplayUpdate& DisplayUpdate::operator=(DisplayUpdate&& other) noexcept {
    impl_ = std::exchange(other.impl_, nullptr);
    return *this;
}

std::size_t DisplayUpdate::written() const { return impl_ ? impl_->written : 0; }
std::size_t DisplayUpdate::copied() const { return impl_ ? impl_->copied : 0; }
std::size_t DisplayUpdate::read() const { return impl_ ? impl_->read : 0; }

void DisplayUpdate::clear() { impl_ = std::make_unique<Impl>(); }

DisplayUpdate::Result DisplayUpdate::append(const Doc& doc, AppearanceCache& cache,
                                            const std::vector<std::uint8_t>& file,
                                            const AppearanceNeeds* known) {
    if (!impl_) impl_ = std::make_unique<Impl>();
    Impl& kept = *impl_;
    kept.written = 0;
    kept.copied = 0;
    kept.read = 0;
    Result out;
    // The objects of an encrypted document would have to be encrypted; a rewritten whole file
    // numbers its objects anew; offsets counted from a shifted header are the writer's to get
    // right. Those draw a copy as before.
    const auto& original = doc.file();
    if (doc.read_handler() || doc.security_changed() || doc.content_removed() ||
        doc.revisions().empty() || doc.header_offset() != 0 ||
        doc.revisions().back().header_relative || !original ||
        file.size() < original->size())
        return out;
    // The bytes are the file as opened, or it with the document's changes appended.
    const bool same_file = file.data() == original->data() ||
                           (file.size() == original->size() &&
                            std::memcmp(file.data(), original->data(), file.size()) == 0);
    if (!same_file) {
        const std::size_t n = std::min<std::size_t>(64, original->size());
        const std::size_t at = original->size() - n;
        if (file.size() == original->size() ||
            std::memcmp(file.data() + at, original->data() + at, n) != 0)
            return out;
    }
    const auto& newest = doc.revisions().back();
    const auto prev = same_file ? std::optional<std::uint64_t>(newest.xref_offset)
                                : last_startxref(file);
    if (!prev) return out;

    // Every number the document or its written bytes may use lies below `floor`.
    const std::uint64_t floor = std::max<std::uint64_t>(doc.next_num(), trailer_size(doc));
    if (floor > kMaxObjectNumber) return out;
    kept.next = std::max<std::uint32_t>(kept.next, static_cast<std::uint32_t>(floor));

    const auto pages = lookup::page_refs(doc, kept.objects);
    if (!pages) {
        kept.objects.end_walk();
        out.outcome = Outcome::Nothing;
        return out;
    }
    const std::uint64_t walk = ++kept.walk;
    auto& order = kept.order;
    auto& seen = kept.seen;
    // The last walk's parts in its order; each is still kept until this walk ends.
    auto& previous = kept.previous;
    previous.swap(order);
    order.clear();
    seen.clear();
    std::size_t next_listed = 0;
    const auto pass = [&](ObjRef ref, ReadFrom from) {
        kept.passed.insert_or_assign(ref, Impl::Passed{std::move(from), walk});
    };
    const auto list_part = [&](Impl::Part& part) {
        part.walk = walk;
        order.push_back(&part);
    };
    std::optional<Doc> scratch;
    std::shared_ptr<const Object> holder;
    for (const ObjRef page : *pages) {
        for (const Object& entry : lookup::annots(doc, page, kept.objects, holder)) {
            const auto ref = entry.as_ref();
            if (!ref || !seen.insert(*ref).second) continue;
            if (known) {
                const auto found = known->find(*ref);
                if (found != known->end() && !found->second.draws) {
                    // Passed over for its dictionary alone: the verdict holds while the
                    // annotation reads as it does now, so a refresh told nothing ahead need
                    // not read it again.
                    if (found->second.from_dict) pass(*ref, ReadFrom::of(doc, ref->num));
                    continue;
                }
            }
            // The walks list the annotations in one order while the pages stay as they were:
            // the part the last walk listed next is most often this one's, found without a
            // look-up (a reference with a part has no verdict, and the other way round).
            Impl::Part* old = nullptr;
            // One skipped: the part of an annotation removed since.
            if (next_listed + 1 < previous.size() && previous[next_listed]->ref != *ref &&
                previous[next_listed + 1]->ref == *ref)
                ++next_listed;
            if (next_listed < previous.size() && previous[next_listed]->ref == *ref) {
                old = previous[next_listed++];
            } else {
                // An annotation that reads as it did is not parsed again: what it was passed
                // over for, or the dictionary its kept part was drawn from, still holds.
                if (const auto was = kept.passed.find(*ref);
                    was != kept.passed.end() && was->second.from.holds(doc, ref->num)) {
                    was->second.walk = walk;
                    continue;
                }
                if (const auto found = kept.parts.find(*ref); found != kept.parts.end())
                    old = &found->second;
            }
            const bool same_source = old != nullptr && old->from.holds(doc, ref->num);
            // A reusable part was drawn from a dictionary that alone says the comment lacks an
            // appearance and is drawn: while it reads as it did, so does that. Its numbers
            // must still be free, and its cache entry still the one it came from.
            if (same_source && old->reusable && old->first >= floor &&
                cache.find_serial(*ref, old->serial) != nullptr) {
                list_part(*old);
                ++kept.copied;
                continue;
            }
            Dict fresh;
            ReadFrom from;
            if (same_source) {
                from = old->from;
            } else {
                from = ReadFrom::of(doc, ref->num);
                fresh = lookup::annot_dict(doc, *ref);
                ++kept.read;
            }
            const Dict& dict = same_source ? old->source : fresh;
            const Object* ap = dict.get("AP");
            const auto subtype = dict.name("Subtype");
            if (!subtype || *subtype == "Popup" || *subtype == "Link" || *subtype == "Widget") {
                pass(*ref, std::move(from));
                continue;
            }
            if (has_normal_appearance(doc, dict)) {
                // An appearance held in an object of its own may change without the dictionary.
                if (!ap->as_ref()) pass(*ref, std::move(from));
                continue;
            }
            // A kept part serves while its comment reads as it did and its numbers are free.
            const bool serves = old != nullptr && old->reusable && old->first >= floor &&
                                (same_source || old->source == dict);
            std::optional<Stream> stream;
            const Stream* cached = cache.find(*ref, dict);
            std::uint64_t serial = 0;
            if (cached != nullptr) {
                serial = cache.serial(*ref);
                if (serves) {
                    old->serial = serial;
                    list_part(*old);
                    ++kept.copied;
                    continue;
                }
                stream = *cached;
            } else {
                stream = build_appearance(doc, dict);
                if (!stream) stream = stamp_fallback(dict);
                if (!stream) continue;
                serial = cache.insert(*ref, dict, *stream);
                // The same dictionary draws the same appearance: the kept bytes still hold.
                if (serves) {
                    old->serial = serial;
                    list_part(*old);
                    ++kept.copied;
                    continue;
                }
            }
            if (!scratch) scratch = doc.clone();
            // The drawing's objects take numbers above every kept part's.
            if (scratch->next_num() < kept.next) scratch->set(kept.next - 1, 0, Object());
            Impl::Part part;
            part.ref = *ref;
            part.source = dict;
            part.from = std::move(from);
            part.serial = serial;
            part.reusable = (ap == nullptr || !ap->as_ref()) && doc.get(ref->num)->as_dict() != nullptr;
            part.first = scratch->next_num();
            // A damaged object that cannot take the appearance stays as it is on display.
            const bool applied = apply_appearance(*scratch, *ref, dict, std::move(*stream)).has_value();
            part.end = scratch->next_num();
            if (part.end > kMaxObjectNumber) {
                // Out of numbers: everything is drawn afresh as a copy.
                kept.parts.clear();
                kept.order.clear();
                kept.previous.clear();
                kept.next = 0;
                return out;
            }
            kept.next = part.end;
            if (applied) {
                const auto put = [&](ObjRef r) {
                    part.objects.emplace_back(r, part.bytes.size());
                    quorvant_cos::writer::write_indirect(r.num, r.generation, *scratch->get(r.num),
                                                         part.bytes);
                };
                put(*ref);
                for (std::uint32_t n = part.first; n < part.end; ++n)
                    if (scratch->is_edited(n)) put(ObjRef{n, scratch->generation(n)});
            }
            list_part(kept.parts.insert_or_assign(*ref, std::move(part)).first->second);
            ++kept.written;
        }
    }
    previous.clear();
    kept.objects.end_walk();
    // A part or verdict the walk did not list belongs to an annotation no longer listed, or
    // to one that now reads otherwise (whose new part or verdict the walk made).
    std::erase_if(kept.parts, [walk](const auto& entry) { return entry.second.walk != walk; });
    std::erase_if(kept.passed, [walk](const auto& entry) { return entry.second.walk != walk; });
    std::size_t total = 0;
    for (const Impl::Part* part : order) total += part->bytes.size();
    if (total == 0) {
        out.outcome = Outcome::Nothing;
        return out;
    }

    namespace w = quorvant_cos::writer;
    std::vector<std::uint8_t>& bytes = out.bytes;
    bytes = quorvant_cos::bytes::large_buffer(file.size() + 1 + total + order.size() * 48 + 1024);
    bytes.insert(bytes.end(), file.begin(), file.end());
    if (bytes.empty() || (bytes.back() != '\n' && bytes.back() != '\r')) bytes.push_back('\n');
    auto& rows = kept.rows;
    rows.clear();
    for (const Impl::Part* part : order) {
        const std::size_t start = bytes.size();
        bytes.insert(bytes.end(), part->bytes.begin(), part->bytes.end());
        for (const auto& [r, at] : part->objects)
            rows.emplace_back(r.num, w::TableRow{start + at, r.generation, true});
    }
    // In order of number, the later of two rows for one number kept (as a map's would be).
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    {
        std::size_t put_at = 0;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i + 1 < rows.size() && rows[i + 1].first == rows[i].first) continue;
            rows[put_at++] = rows[i];
        }
        rows.resize(put_at);
    }
    Dict trailer = doc.trailer();
    w::ensure_id(trailer, w::kIdSeed, *original);
    trailer.set("Prev", Object::integer(static_cast<std::int64_t>(std::min<std::uint64_t>(*prev, INT64_MAX))));
    if (newest.is_stream) {
        w::Rows entries;
        for (const auto& [num, r] : rows)
            entries.emplace_hint(entries.end(), num, w::Row::InUse{r.generation, r.offset});
        w::write_xref_stream(bytes, 0, trailer, std::move(entries), kept.next);
    } else {
        trailer.set("Size", Object::integer(kept.next));
        const std::uint64_t x = bytes.size();
        w::write_xref_table(bytes, rows, false);
        const auto put = [&](std::string_view s) { bytes.insert(bytes.end(), s.begin(), s.end()); };
        put("trailer\n");
        w::write_dict(trailer, bytes);
        put("\nstartxref\n");
        put(std::to_string(x));
        put("\n%%EOF\n");
    }
    out.outcome = Outcome::Appended;
    return out;
}

} // namespace draw

namespace modify {

quorvant_core::Result<void, AnnotError> refuse_foreign_text(const quorvant_cos::document::Document& doc,
                                 const quorvant_cos::Dict& annot) {
    const quorvant_cos::Object* ap = annot.get("AP");
    const auto resolved = ap ? doc.resolve(*ap) : nullptr;
    const quorvant_cos::Dict* apd = resolved ? resolved->as_dict() : nullptr;
    if (apd == nullptr || apd->get("N") == nullptr) return {};
    if (quorvant_fonts::undrawn_mark(annot)) return {};
    const auto undrawable = appearance::undrawable_text(annot);
    if (!undrawable) return {};
    return std::unexpected(AnnotError::undrawable(fmt::format(
        "Quorvant can't redraw this comment: the standard fonts can't draw \"{}\" (U+{:04X}) in "
        "{}, which would then show as ? (the comment was left as it is)",
        quorvant_fonts::debug_escape(undrawable->character),
        static_cast<std::uint32_t>(undrawable->character), undrawable->words)));
}

} // namespace modify

} // namespace quorvant_annot
