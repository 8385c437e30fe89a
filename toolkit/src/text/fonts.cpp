/*
 * Turns layout jobs into galleys through a cache, and keeps the faces, ICU iterators, bidi object
 * and shaping buffer that the layouter borrows. A job is hashed, looked up by that hash, compared
 * in full with the jobs found there, and laid out only on a miss. The cache maps a hash to an
 * iterator into a list ordered by last use, so the two must change together. A pass starts with
 * begin_pass, which installs pending definitions, takes the new scale and drops idle layouts
 * before the atlas starts its own pass. Changes to faces, scale or switches clear the cache,
 * because the job's hash covers none of them.
 */
#include "text/engine.hpp"

#include "quorvant_core/log.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace quorvant_toolkit::text {

LayoutJob LayoutJob::simple(std::string text, const FontId& font, Color32 color, float max_width) {
    LayoutJob job;
    job.text = std::move(text);
    LayoutSection s;
    s.begin = 0;
    // Read from job.text because the parameter has been moved from. Section ranges count UTF-8
    // bytes, so "é" gives an end of 2.
    s.end = static_cast<std::uint32_t>(job.text.size());
    s.format.font = font;
    s.format.color = color;
    job.sections.push_back(s);
    job.wrap.max_width = max_width;
    return job;
}

void LayoutJob::append(std::string_view more, float leading_space, const TextFormat& format) {
    LayoutSection s;
    // Taking the size before and after the append gives a range that starts where the text ended:
    // 5 bytes plus 3 gives [5, 8). Sections so added ascend, which section_at needs for its
    // bisection.
    s.begin = static_cast<std::uint32_t>(text.size());
    text.append(more);
    s.end = static_cast<std::uint32_t>(text.size());
    s.format = format;
    s.leading_space = leading_space;
    sections.push_back(std::move(s));
}

namespace {

// Eight bytes per step: every frame hashes each label it lays out, so a byte-wise hash is a
// visible part of an idle frame. Equal hashes are still compared in full.
struct Hasher {
    std::uint64_t h = 0xcbf29ce484222325ull;
    // A multiply carries bits upward only, so the shift folds the high half back into the low bits
    // before the next word is mixed in.
    void word(std::uint64_t w) {
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 32;
    }
    void bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (; n >= 8; n -= 8, b += 8) {
            std::uint64_t w;
            std::memcpy(&w, b, 8);
            word(w);
        }
        if (n > 0) {
            std::uint64_t w = 0;
            std::memcpy(&w, b, n);
            // A tail has 1 to 7 bytes. Its length goes into the top bits, so a short tail and the
            // same tail followed by zero bytes give different words.
            word(w ^ (std::uint64_t{n} << 59));
        }
    }
    void str(std::string_view s) {
        // The length goes first so that neighbouring strings cannot trade bytes: "ab" then "c"
        // differs from "a" then "bc".
        num(s.size());
        bytes(s.data(), s.size());
    }
    template <class T>
    void num(T v) {
        static_assert(sizeof v <= 8);
        // Zeroed first, since a value narrower than eight bytes fills only part of the word.
        std::uint64_t w = 0;
        std::memcpy(&w, &v, sizeof v);
        word(w);
    }
    void f(float v) { num(v == 0.f ? 0.f : v); } // -0 and +0 hash alike, as they compare equal
    void color(Color32 c) { num(std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a); }
    void stroke(const Stroke& s) {
        f(s.width);
        color(s.color);
    }
};

} // namespace

// Equal jobs must give equal hashes, or layout would miss an entry it already holds. A field added
// to the job and its comparison should be mixed in here too, or jobs that differ only there share
// one bucket.
std::uint64_t hash_job(const LayoutJob& job) {
    Hasher h;
    h.str(job.text);
    h.num(job.sections.size());
    for (const auto& s : job.sections) {
        h.num(s.begin);
        h.num(s.end);
        h.f(s.leading_space);
        const TextFormat& t = s.format;
        h.str(t.font.family);
        h.f(t.font.size);
        h.color(t.color);
        h.color(t.background);
        h.stroke(t.underline);
        h.stroke(t.strikethrough);
        h.f(t.italic_slant);
        h.f(t.letter_spacing);
        // Hashed apart from the value, so an unset line height and one of 0 differ.
        h.num(t.line_height.has_value());
        h.f(t.line_height.value_or(0.f));
    }
    h.f(job.wrap.max_width);
    h.num(job.wrap.max_rows);
    h.num(job.wrap.break_anywhere);
    h.str(job.wrap.overflow_character);
    h.num(std::to_underlying(job.align));
    h.num(std::to_underlying(job.direction));
    h.str(job.language);
    return h.h;
}

Fonts::Impl::Impl() {
    if (FT_Init_FreeType(&ft) != 0) throw std::runtime_error("FreeType cannot start");
    // ICU calls return at once when the code already holds a failure, so one check after both
    // calls covers them.
    UErrorCode err = U_ZERO_ERROR;
    graphemes.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
    lines.reset(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), err));
    if (U_FAILURE(err) || !graphemes || !lines) throw std::runtime_error("ICU break iterators are missing");
    bidi = ubidi_open();
    buffer = hb_buffer_create();
    // hb_buffer_create returns an inert buffer rather than null when memory runs out, so the
    // buffer itself has to be asked.
    if (!bidi || !hb_buffer_allocation_successful(buffer)) throw std::bad_alloc();
}

// Faces hold FreeType handles made from ft, so they go before FT_Done_FreeType, which discards the
// library they belong to.
Fonts::Impl::~Impl() {
    clear_cache();
    atlas.clear();
    faces.clear();
    if (buffer) hb_buffer_destroy(buffer);
    if (bidi) ubidi_close(bidi);
    if (ft) FT_Done_FreeType(ft);
}

const std::vector<FaceId>& Fonts::Impl::chain(std::string_view family) const {
    // Lets an unknown family return a reference like a known one; callers test for an empty chain.
    static const std::vector<FaceId> none;
    auto it = families.find(family);
    return it == families.end() ? none : it->second;
}

void Fonts::Impl::install(FontDefinitions defs) {
    // Cached galleys name faces by id, so they go together with the faces.
    clear_cache();
    atlas.clear();
    faces.clear();
    face_by_name.clear();
    families.clear();
    for (auto& [name, data] : defs.faces) {
        // The counter runs on across installs, so an id kept from an earlier set finds no face
        // instead of a different one. A face that fails to load still uses up its id.
        const FaceId id = next_face_id++;
        auto face = load_face(ft, id, name, data);
        if (!face) {
            QV_LOG_WARN("quorvant_toolkit::text", "face {} left out: {}", name, face.error().message());
            continue;
        }
        faces.emplace(id, std::move(*face));
        face_by_name.emplace(name, id);
    }
    for (auto& [family, names] : defs.families) {
        // The order of names is the order of fallback. Names without a loaded face are skipped; a
        // family left with none keeps an empty chain, which the layouter replaces with
        // kProportional.
        auto& chain = families[family];
        for (const auto& n : names)
            if (auto it = face_by_name.find(n); it != face_by_name.end()) chain.push_back(it->second);
    }
}

Fonts::Fonts() : Fonts(FontDefinitions::defaults()) {}

Fonts::Fonts(FontDefinitions defs) : impl_(std::make_unique<Impl>()) { impl_->install(std::move(defs)); }

Fonts::~Fonts() = default;

// Only stores the set; begin_pass installs it, so the faces do not change under layouts of the
// current pass. A second call before then replaces the first.
void Fonts::set_definitions(FontDefinitions defs) { impl_->pending = std::move(defs); }

// Takes effect at once, unlike set_definitions. The maps are touched only after the face has
// loaded.
quorvant_core::Result<FaceId, FaceError> Fonts::add_face(const std::string& name, FaceData data,
                                                         std::vector<std::string> families) {
    Impl& e = *impl_;
    if (e.face_by_name.contains(name)) return std::unexpected(FaceError{FaceError::Kind::Duplicate, name});
    const FaceId id = e.next_face_id++;
    auto face = QV_TRY(load_face(e.ft, id, name, std::move(data)));
    e.faces.emplace(id, std::move(face));
    e.face_by_name.emplace(name, id);
    // With no family named, the face becomes the last fallback of each existing family. A named
    // family that does not exist yet is created by the lookup.
    if (families.empty()) {
        for (auto& [family, chain] : e.families) chain.push_back(id);
    } else {
        for (const auto& f : families) e.families[f].push_back(id);
    }
    e.clear_cache(); // fallback may now choose the new face
    return id;
}

void Fonts::begin_pass(float pixels_per_point) {
    Impl& e = *impl_;
    if (e.pending) {
        e.install(std::move(*e.pending));
        e.pending.reset();
    }
    // NaN, infinity, zero and negative scales become 1. NaN would also compare unequal to itself
    // and clear the cache on each pass.
    if (!std::isfinite(pixels_per_point) || pixels_per_point <= 0) pixels_per_point = 1;
    if (pixels_per_point != e.pixels_per_point) e.clear_cache();
    e.pixels_per_point = pixels_per_point;
    ++e.pass;
    // Entries move to the front whenever they are used, so the oldest is at the back and the loop
    // can stop at the first one still fresh.
    while (!e.recent.empty() &&
           e.pass - e.recent.back().last_pass > static_cast<std::uint64_t>(kLayoutCacheIdlePasses)) {
        const auto last = std::prev(e.recent.end());
        // Different jobs may share a hash, so the map entry to erase is found by its list
        // iterator. It goes before the list node it points to.
        auto [lo, hi] = e.cache.equal_range(last->key);
        for (auto it = lo; it != hi; ++it) {
            if (it->second == last) {
                e.cache.erase(it);
                break;
            }
        }
        e.recent.pop_back();
    }
    e.atlas.begin_pass();
}

float Fonts::pixels_per_point() const { return impl_->pixels_per_point; }

std::shared_ptr<const Galley> Fonts::layout(const LayoutJob& job) {
    Impl& e = *impl_;
    const std::uint64_t key = hash_job(job);
    auto [lo, hi] = e.cache.equal_range(key);
    for (auto it = lo; it != hi; ++it) {
        const auto entry = it->second;
        // The galley carries its own copy of the job, so the comparison does not depend on the
        // caller's job living on.
        if (*entry->galley->job == job) {
            entry->last_pass = e.pass;
            // Splicing relinks the node without moving it, so the iterator stored in the map stays
            // valid.
            e.recent.splice(e.recent.begin(), e.recent, entry);
            return entry->galley;
        }
    }
    std::shared_ptr<const Galley> g = lay_out(e, job);
    e.recent.push_front(Impl::CacheEntry{g, key, e.pass});
    e.cache.emplace(key, e.recent.begin());
    return g;
}

std::shared_ptr<const Galley> Fonts::layout_uncached(const LayoutJob& job) { return lay_out(*impl_, job); }

const AtlasGlyph* Fonts::atlas_glyph(FaceId face, std::uint32_t glyph, float pixel_size,
                                     float subpixel_x, float slant) {
    const Face* f = impl_->face(face);
    // Also the result for an id retired by a later install.
    if (!f) return nullptr;
    return impl_->atlas.get(*f, glyph, pixel_size, subpixel_x, slant);
}

std::vector<AtlasUpload> Fonts::take_atlas_uploads() { return impl_->atlas.take_uploads(); }
std::shared_ptr<const std::vector<std::uint8_t>> Fonts::atlas_page_shared(std::uint32_t page) const {
    return impl_->atlas.page_shared(page);
}
std::uint64_t Fonts::atlas_epoch() const { return impl_->atlas.epoch(); }
void Fonts::touch_atlas_page(std::uint32_t page) { impl_->atlas.touch(page); }
std::uint64_t Fonts::layout_epoch() const { return impl_->layout_epoch; }
std::vector<Fonts::DirtyPage> Fonts::take_dirty_pages() { return impl_->atlas.take_dirty_pages(); }
std::vector<std::uint32_t> Fonts::take_dropped_pages() { return impl_->atlas.take_dropped(); }
void Fonts::set_atlas_budget(std::size_t bytes) { impl_->atlas.set_budget(bytes); }
int Fonts::atlas_page_size() const { return impl_->atlas.page_size(); }
std::span<const std::uint8_t> Fonts::atlas_page_pixels(std::uint32_t page) const {
    return impl_->atlas.page_pixels(page);
}

Fonts::FaceMetrics Fonts::face_metrics(FaceId face, float size) const {
    const Face* f = impl_->face(face);
    if (!f) return {};
    // The face's metrics are per unit of size: an ascent of 0.8 at size 20 gives 16.
    return {f->ascent * size, f->descent * size, f->line_gap * size, f->underline_position * size,
            f->underline_thickness * size};
}

FaceId Fonts::primary_face(std::string_view family) const {
    const auto& c = impl_->chain(family);
    // Unlike layout, this does not turn to kProportional when the family has no faces.
    return c.empty() ? kNoFace : c.front();
}

std::string Fonts::face_name(FaceId face) const {
    const Face* f = impl_->face(face);
    return f ? f->name : std::string();
}

void Fonts::set_switches(const EngineSwitches& s) {
    impl_->switches = s;
    // The cache key does not include the switches, so old layouts would still be found.
    impl_->clear_cache();
}

TextStats Fonts::stats() const {
    TextStats s;
    s.faces = impl_->faces.size();
    s.cached_layouts = impl_->cache.size();
    s.atlas_pages = impl_->atlas.pages();
    s.atlas_glyphs = impl_->atlas.glyphs();
    s.atlas_bytes = impl_->atlas.bytes();
    // Raised by each call to Layouter::shape, so a layout served from the cache adds nothing.
    s.shaping_calls = impl_->shaped;
    return s;
}

} // namespace quorvant_toolkit::text
