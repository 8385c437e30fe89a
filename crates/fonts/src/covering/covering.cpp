// The covering-face lookup: compiled-in faces first, then installed faces through fontconfig.
// Faces are opened through HarfBuzz, which reads collections and both outline formats.

#include "quorvant_fonts/covering.hpp"

#include "quorvant_fonts/morvo.hpp"
#include "quorvant_fonts/std14.hpp"
#include "quorvant_fonts/utf8.hpp"

#include "shaping/engine.hpp"

#include <hb.h>

#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

namespace quorvant_fonts::covering {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// East Asian faces come as large collections; anything bigger is no face to read in whole.
constexpr std::uint64_t kFileCap = 96 * kMiB;
// Fontconfig sorts every installed face; the first few that cover the character are enough.
constexpr std::size_t kMaxCandidates = 8;
// Installed faces kept open at most; past that a character no open face maps goes without.
constexpr std::size_t kMaxInstalledFaces = 32;
// Characters fontconfig is asked about, at most, in a run of the program (about a millisecond
// each): a text of many distinct characters no compiled-in face has cannot stall the drawing.
constexpr std::size_t kMaxInstalledQueries = 4096;
// Answers kept, at most; past that a character is looked up again each time.
constexpr std::size_t kMaxAnswers = 65536;
// fsType bits that forbid embedding: restricted, preview and print, bitmap only.
constexpr unsigned kForbiddenEmbedding = 0x0206;

struct Entry {
    Face face;
    hb_font_t* font = nullptr;
    double upem = 1000;
    std::vector<std::uint8_t> owned; // the file of an installed face
};

struct Registry {
    std::mutex lock;
    bool compiled_in_loaded = false;
    std::deque<Entry> entries; // stable addresses
    std::vector<Entry*> compiled_in;
    std::size_t installed = 0;
    std::size_t queries = 0;
    std::map<char32_t, const Face*> answers; // nullptr: nothing covers it
    std::map<std::string, Entry*, std::less<>> by_path;
};

// Never destroyed: the faces live as long as the program, and a leak check at exit sees them
// still reachable.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

unsigned be16(const char* p) {
    return (static_cast<unsigned>(static_cast<unsigned char>(p[0])) << 8) |
           static_cast<unsigned char>(p[1]);
}

// Opens the face; nothing when it has no character map, is variable or forbids embedding.
hb_font_t* open(std::span<const std::uint8_t> file, unsigned index) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(file.data()),
                                     static_cast<unsigned>(file.size()), HB_MEMORY_MODE_READONLY,
                                     nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    bool usable = hb_face_get_glyph_count(face) > 0;
    hb_blob_t* fvar = hb_face_reference_table(face, HB_TAG('f', 'v', 'a', 'r'));
    if (hb_blob_get_length(fvar) > 0) usable = false;
    hb_blob_destroy(fvar);
    hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(os2, &length);
    if (length >= 10 && (be16(data + 8) & kForbiddenEmbedding) != 0) usable = false;
    hb_blob_destroy(os2);
    hb_font_t* font = usable ? hb_font_create(face) : nullptr;
    hb_face_destroy(face);
    return font;
}

bool maps(const Entry& e, char32_t c) {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(e.font, c, &g) && g != 0;
}

Entry* add(Registry& r, Face face, std::vector<std::uint8_t> owned) {
    Entry e;
    e.owned = std::move(owned);
    if (!e.owned.empty()) face.file = e.owned;
    e.face = std::move(face);
    e.font = open(e.face.file, e.face.index);
    if (e.font == nullptr) return nullptr;
    e.upem = hb_face_get_upem(hb_font_get_face(e.font));
    if (!(e.upem > 0)) e.upem = 1000;
    r.entries.push_back(std::move(e));
    Entry* added = &r.entries.back();
    // The moved vector keeps its buffer, but the span must name the entry's own copy.
    if (!added->owned.empty()) added->face.file = added->owned;
    return added;
}

void load_compiled_in(Registry& r) {
    if (r.compiled_in_loaded) return;
    r.compiled_in_loaded = true;
    if (Entry* e = add(r, Face{"inter", "Inter", morvo::INTER_REGULAR_FACE.data, 0}, {}))
        r.compiled_in.push_back(e);
    for (const morvo::MorvoFont* f : morvo::document_faces()) {
        std::string family(f->family);
        if (Entry* e = add(
                r, Face{"faces:" + family + "/" + std::string(f->style), family, f->data, 0}, {}))
            r.compiled_in.push_back(e);
    }
}

std::optional<std::vector<std::uint8_t>> read_file(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec) || ec) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0 || size > kFileCap) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

bool fontconfig_ready() {
    static std::once_flag init;
    static bool ready = false;
    std::call_once(init, [] {
#if defined(__SANITIZE_ADDRESS__)
        // Fontconfig keeps a few bytes of its configuration for good, once per process.
        __lsan_disable();
#endif
        ready = FcInit() == FcTrue;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    });
    return ready;
}

struct Candidate {
    std::string path;
    unsigned index = 0;
    std::string family;
};

std::vector<Candidate> installed_candidates(char32_t c) {
    std::vector<Candidate> out;
    if (!fontconfig_ready()) return out;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, c);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    if (set != nullptr) {
        for (int i = 0; i < set->nfont && out.size() < kMaxCandidates; ++i) {
            FcPattern* font = set->fonts[i];
            FcCharSet* has = nullptr;
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
                !FcCharSetHasChar(has, c))
                continue;
            FcChar8* file = nullptr;
            int index = 0;
            FcChar8* family = nullptr;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) continue;
            (void)FcPatternGetInteger(font, FC_INDEX, 0, &index);
            // Named instances of variable faces carry their instance in the high bits.
            if (index < 0 || index > 0xFFFF) continue;
            (void)FcPatternGetString(font, FC_FAMILY, 0, &family);
            out.push_back({reinterpret_cast<const char*>(file), static_cast<unsigned>(index),
                           family ? reinterpret_cast<const char*>(family) : "Fallback"});
        }
        FcFontSetDestroy(set);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return out;
}

const Face* installed_face(Registry& r, char32_t c) {
    for (Candidate& cand : installed_candidates(c)) {
        const std::string id = "file:" + cand.path + "#" + std::to_string(cand.index);
        auto known = r.by_path.find(id);
        if (known != r.by_path.end()) {
            if (known->second != nullptr && maps(*known->second, c)) return &known->second->face;
            continue;
        }
        if (r.installed >= kMaxInstalledFaces) return nullptr;
        auto bytes = read_file(cand.path);
        Entry* e = nullptr;
        if (bytes) {
            ++r.installed;
            e = add(r, Face{id, std::move(cand.family), {}, cand.index}, std::move(*bytes));
        }
        r.by_path.emplace(id, e);
        if (e != nullptr && maps(*e, c)) return &e->face;
    }
    return nullptr;
}

const Entry* entry_of(const Face& face) {
    Registry& r = registry();
    for (const Entry& e : r.entries)
        if (&e.face == &face) return &e;
    return nullptr;
}

} // namespace

const Face* face_for(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return nullptr;
    Registry& r = registry();
    std::scoped_lock guard(r.lock);
    if (auto it = r.answers.find(c); it != r.answers.end()) return it->second;
    load_compiled_in(r);
    const Face* found = nullptr;
    for (const Entry* e : r.compiled_in) {
        if (maps(*e, c)) {
            found = &e->face;
            break;
        }
    }
    if (found == nullptr && r.queries < kMaxInstalledQueries) {
        ++r.queries;
        found = installed_face(r, c);
    }
    if (r.answers.size() < kMaxAnswers) r.answers.emplace(c, found);
    return found;
}

const Face* face_by_id(std::string_view id) {
    Registry& r = registry();
    std::scoped_lock guard(r.lock);
    for (const Entry& e : r.entries)
        if (e.face.id == id) return &e.face;
    return nullptr;
}

std::optional<Glyph> glyph(const Face& face, char32_t c) {
    Registry& r = registry();
    std::scoped_lock guard(r.lock);
    const Entry* e = entry_of(face);
    if (e == nullptr) return std::nullopt;
    hb_codepoint_t g = 0;
    if (!hb_font_get_nominal_glyph(e->font, c, &g) || g == 0) return std::nullopt;
    const double advance = static_cast<double>(hb_font_get_glyph_h_advance(e->font, g)) / e->upem;
    return Glyph{g, advance};
}

std::optional<std::vector<ShapedGlyph>> shape(const Face& face, std::string_view run, bool rtl) {
    constexpr std::size_t kMaxRunBytes = 65536;
    if (run.size() > kMaxRunBytes || run.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    std::vector<ShapedGlyph> out;
    if (run.empty()) return out;
    // Cluster texts are slices of the run, so it must be well-formed UTF-8.
    const std::string text = detail::lossy_utf8(run);
    Registry& r = registry();
    std::scoped_lock guard(r.lock);
    const Entry* e = entry_of(face);
    if (e == nullptr) return std::nullopt;
    shaping_engine::Request req;
    req.rtl = rtl;
    // Marks keep clusters of their own, so each glyph's code extracts as its own characters.
    req.cluster_level = HB_BUFFER_CLUSTER_LEVEL_CHARACTERS;
    const auto glyphs = shaping_engine::shape_text(e->font, text, req);
    if (!glyphs) return std::nullopt;
    const std::vector<std::uint32_t> clusters = shaping_engine::sorted_clusters(*glyphs);
    std::vector<bool> named(clusters.size(), false);
    out.reserve(glyphs->size());
    for (const shaping_engine::RawGlyph& g : *glyphs) {
        if (g.glyph == 0) return std::nullopt;
        ShapedGlyph& sg = out.emplace_back();
        sg.id = g.glyph;
        sg.cluster = g.cluster;
        const auto at = static_cast<std::size_t>(
            std::lower_bound(clusters.begin(), clusters.end(), g.cluster) - clusters.begin());
        if (!named[at]) {
            named[at] = true;
            sg.text = shaping_engine::cluster_text(text, clusters, g.cluster);
        }
        sg.advance = g.x_advance / e->upem;
        sg.width = static_cast<double>(hb_font_get_glyph_h_advance(e->font, g.glyph)) / e->upem;
        sg.x_offset = g.x_offset / e->upem;
        sg.y_offset = g.y_offset / e->upem;
    }
    return out;
}

double text_width(std::string_view text, double size) {
    const auto helvetica_draws = [](char32_t c) {
        return c == U'\t' || c == U'\n' || c == U'\r' || std14::win_ansi_byte(c).has_value();
    };
    double w = 0;
    std::size_t run = 0; // start of the characters Helvetica measures
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t at = pos;
        const char32_t c = detail::next_char(text, pos);
        if (helvetica_draws(c)) continue;
        w += std14::helvetica_width(text.substr(run, at - run), size);
        run = pos;
        const Face* face = face_for(c);
        const auto g = face ? glyph(*face, c) : std::nullopt;
        w += g ? g->advance * size : std14::helvetica_width("?", size);
    }
    return w + std14::helvetica_width(text.substr(run), size);
}

} // namespace quorvant_fonts::covering
