// Storing appearances on an edit's working copy, and the display copy with missing
// appearances drawn in.

#include "quorvant_annot/draw.hpp"

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/appearance/symbols.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_annot/modify.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/undrawn.hpp"

#include "quorvant_annot/appearance/covered.hpp"

#include <fmt/core.h>

#include <algorithm>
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

void AppearanceCache::insert(ObjRef ref, const Dict& source, const Stream& stream) {
    ++builds_;
    if (const auto it = entries_.find(ref); it != entries_.end()) {
        cached_bytes_ -= std::min<std::uint64_t>(cached_bytes_, it->second.stream.data.size());
        entries_.erase(it);
    }
    if (entries_.size() >= kMaxEntries) clear();
    const std::uint64_t size = stream.data.size();
    const std::uint64_t total =
        cached_bytes_ > UINT64_MAX - size ? UINT64_MAX : cached_bytes_ + size;
    if (total > kMaxBytes) return;
    cached_bytes_ = total;
    entries_.insert_or_assign(ref, Entry{source, stream});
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

bool needs_appearance(const Doc& doc, ObjRef annot) {
    // Read in place: most annotations of a long file are links, and a copy of each dictionary
    // only to look at its /Subtype would cost more than the look.
    const auto object = doc.get(annot.num);
    const Dict* dict = lookup::dict_of(*object);
    if (dict == nullptr) return false;
    const auto subtype = dict->name("Subtype");
    if (!subtype || *subtype == "Popup" || *subtype == "Link" || *subtype == "Widget")
        return false;
    return !has_normal_appearance(doc, *dict);
}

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
                if (found != known->end() && !found->second) continue;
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
