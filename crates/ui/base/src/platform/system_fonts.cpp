// The machine's interface faces, looked up once per slot through fontconfig.

#include "quorvant_ui/platform/system_fonts.hpp"

#include "quorvant_core/log.hpp"

#include <fontconfig/fontconfig.h>
#include <pthread.h>
#include <hb.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorvant_ui::platform::system_fonts {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kScriptCap = 32 * kMiB;
// Chinese faces are large collections.
constexpr std::uint64_t kChineseCap = 96 * kMiB;
// Bounds the work on a large collection: faces from index 16 on are not tried.
constexpr unsigned kMaxFaces = 16;
// Fontconfig lists every installed face by its coverage; the first few that cover the probe
// are enough.
constexpr std::size_t kMaxCandidates = 8;

// Reads the whole file or nothing. The size is checked against `cap` before the buffer is
// allocated, so an oversized font costs no memory, and the error-code overloads keep a missing
// file from throwing.
std::optional<std::vector<std::uint8_t>> read_file(const std::string& path, std::uint64_t cap) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > cap) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank after its size was taken gives a short read and is refused, not returned
    // with zeros at its end.
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) return std::nullopt;
    return bytes;
}

// True when face `index` of the blob parses, has a character map of at least 4 bytes, and maps
// `probe` to a glyph.
bool covers(hb_blob_t* blob, unsigned index, char32_t probe) {
    // HarfBuzz hands out empty objects instead of null, so an index or table that doesn't exist
    // shows up as a zero-length character map, and every object can be destroyed without a check.
    hb_face_t* face = hb_face_create(blob, index);
    bool ok = false;
    hb_blob_t* cmap = hb_face_reference_table(face, HB_TAG('c', 'm', 'a', 'p'));
    if (hb_blob_get_length(cmap) >= 4) {
        hb_font_t* font = hb_font_create(face);
        hb_codepoint_t glyph = 0;
        // Glyph 0 is the "missing character" box, so a mapping to it doesn't count as coverage.
        ok = hb_font_get_nominal_glyph(font, probe, &glyph) && glyph != 0;
        hb_font_destroy(font);
    }
    hb_blob_destroy(cmap);
    hb_face_destroy(face);
    return ok;
}

// Lists up to kMaxCandidates files that fontconfig says contain `probe`, best match first. This is
// only a claim from fontconfig's own data; `read` checks it against the font's bytes.
std::vector<Candidate> ask_fontconfig(char32_t probe, std::string_view lang) {
    static std::once_flag init;
    static bool ready = false;
    // Fontconfig is started once for the process, and a failed start is remembered too: every
    // later call then returns an empty list.
    std::call_once(init, [] {
#if defined(__SANITIZE_ADDRESS__)
        // Fontconfig loses a few bytes while it reads its configuration, once per process;
        // the leak check is not about the library's own start.
        __lsan_disable();
#endif
        ready = FcInit() == FcTrue;
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    });
    if (!ready) return {};
    std::vector<Candidate> out;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, static_cast<FcChar32>(probe));
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    if (!lang.empty()) {
        const std::string l(lang);
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(l.c_str()));
    }
    // An interface face: a sans-serif one where the script has several.
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before the sort: they add the configured aliases, such as what
    // "sans-serif" stands for, and the default values that matching relies on.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFalse turns trimming off, so a face stays in the list even when earlier ones already cover
    // all its characters.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    if (sorted != nullptr) {
        for (int i = 0; i < sorted->nfont && out.size() < kMaxCandidates; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            // The character set in the pattern only influences the order, so the sorted list also
            // holds faces without the probe; they are skipped here and don't count towards the
            // limit.
            if (FcPatternGetCharSet(font, FC_CHARSET, 0, &has) != FcResultMatch ||
                FcCharSetHasChar(has, static_cast<FcChar32>(probe)) != FcTrue ||
                FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) {
                continue;
            }
            // A pattern without an index means face 0. An index of 0x00020001 comes out below as
            // face 1.
            if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            // The upper half names an instance of a variable face; the face is the lower half.
            out.push_back({reinterpret_cast<const char*>(file),
                           static_cast<unsigned>(index) & 0xFFFFu});
        }
        FcFontSetDestroy(sorted);
    }
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return out;
}

// One slot's lookup result. After the lookup an empty `face` is an answer as well: nothing
// suitable was found, and it isn't searched for again.
struct Cell {
    std::once_flag once;
    std::optional<Face> face;
};

const std::optional<Face>& once(Cell& cell, const SlotSpec& slot) {
    // Concurrent callers wait here for the one that is searching. If the search throws, the flag
    // stays unset and the next call tries again; otherwise the result, and the environment switch
    // read with it, holds for the life of the process.
    std::call_once(cell.once, [&] {
        cell.face = find_face(slot, Lookup::system(), std::getenv("QUORVANT_SYSTEM_FONTS"));
    });
    return cell.face;
}

std::optional<Face> script_face(Script s) {
    static std::array<Cell, kScripts.size()> cells;
    // The enum value is the array index, so the values of Script must run from 0 and stay below
    // kScripts.size().
    return once(cells[static_cast<std::size_t>(s)], spec(s));
}

}  // namespace

std::string_view face_name(Script script) {
    switch (script) {
        case Script::Devanagari: return "system-devanagari-fallback";
        case Script::Telugu: return "system-telugu-fallback";
        case Script::Sinhala: return "system-sinhala-fallback";
        case Script::Tamil: return "system-tamil-fallback";
        case Script::Hebrew: return "system-hebrew-fallback";
        case Script::Hangul: return "system-hangul-fallback";
        case Script::Thai: return "system-thai-fallback";
        case Script::Lao: return "system-lao-fallback";
        case Script::Japanese: return "system-japanese-fallback";
    }
    return "system-fallback";
}

// Each script is probed with one of its own characters, which a face must map to be accepted. For
// Hangul it is U+D7A3, the last precomposed syllable, so a face that covers only the start of that
// block is passed over. An empty language leaves the language out of the fontconfig query.
SlotSpec spec(Script script) {
    switch (script) {
        case Script::Devanagari: return {U'\u0915', kScriptCap, {}};
        case Script::Telugu: return {U'\u0C15', kScriptCap, {}};
        case Script::Sinhala: return {U'\u0D9A', kScriptCap, {}};
        case Script::Tamil: return {U'\u0B95', kScriptCap, {}};
        case Script::Hebrew: return {U'\u05D0', kScriptCap, {}};
        case Script::Hangul: return {U'\uD7A3', kScriptCap, "ko"};
        case Script::Thai: return {U'\u0E01', kScriptCap, {}};
        case Script::Lao: return {U'\u0E81', kScriptCap, {}};
        case Script::Japanese: return {U'\u3042', kScriptCap, "ja"};
    }
    return {};
}

// The two Chinese flavours are probed with a simplified and a traditional form, so a face that has
// only the other form isn't taken. Every other flavour probes the Arabic letter alef.
SlotSpec fallback_spec(std::uint8_t flavour) {
    switch (flavour) {
        case 1: return {U'\u6B22', kChineseCap, "zh-cn"};
        case 2: return {U'\u8AAA', kChineseCap, "zh-tw"};
        default: return {U'\u0627', kScriptCap, {}};
    }
}

namespace {

// Slots that borrow from one collection (the CJK one serves four) share its bytes while any of
// them holds them.
std::shared_ptr<const std::vector<std::uint8_t>> shared_file(const std::string& path,
                                                            std::uint64_t cap) {
    static std::mutex m;
    // Weak pointers, so this map never keeps a font in memory; an expired entry is replaced at the
    // next read of that path.
    static std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>> held;
    {
        std::lock_guard lock(m);
        if (auto it = held.find(path); it != held.end()) {
            // The cap is checked again because the bytes may have been loaded under a larger one:
            // a 40 MiB collection held for a Chinese slot is still refused to a script slot, whose
            // cap is 32 MiB.
            if (auto bytes = it->second.lock(); bytes && bytes->size() <= cap) return bytes;
        }
    }
    // The lock isn't held while the disk is read. Two threads may therefore load the same file at
    // once; both copies are valid, and the map remembers the one stored last.
    auto bytes = read_file(path, cap);
    if (!bytes || bytes->empty()) return nullptr;
    auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    std::lock_guard lock(m);
    held[path] = shared;
    return shared;
}

}  // namespace

std::optional<Face> read(const std::string& path, char32_t probe, std::uint64_t cap,
                         unsigned first_index) {
    auto shared = shared_file(path, cap);
    if (!shared) return std::nullopt;
    // The blob borrows the shared bytes without copying them, so `shared` must outlive it; it is
    // destroyed before `shared` is moved into the result.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(shared->data()),
                                     static_cast<unsigned>(shared->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    const unsigned count = std::min(hb_face_count(blob), kMaxFaces);
    std::optional<unsigned> chosen;
    // The face fontconfig named goes first, then the others in ascending order. With four faces
    // and a `first_index` of 2, the order is 2, 0, 1, 3. Data without any face gives a count of 0
    // and no result.
    if (first_index < count && covers(blob, first_index, probe)) chosen = first_index;
    for (unsigned i = 0; !chosen && i < count; ++i) {
        if (i != first_index && covers(blob, i, probe)) chosen = i;
    }
    hb_blob_destroy(blob);
    if (!chosen) return std::nullopt;
    QV_LOG_INFO("quorvant_ui::platform::system_fonts", "interface font fallback: {} (face {})",
                path, *chosen);
    return Face{std::move(shared), *chosen};
}

Lookup Lookup::system() {
    return Lookup{ask_fontconfig, [](const Candidate& c, char32_t probe, std::uint64_t cap) {
                      return read(c.path, probe, cap, c.index);
                  }};
}

// Takes the first candidate that opens, so the order of the candidate list decides. Only the exact
// value "0" switches the lookup off; an unset variable or any other text leaves it on.
std::optional<Face> find_face(const SlotSpec& slot, const Lookup& lookup,
                              const char* switch_value) {
    if (switch_value != nullptr && std::string_view(switch_value) == "0") return std::nullopt;
    if (!lookup.candidates || !lookup.open) return std::nullopt;
    for (const Candidate& c : lookup.candidates(slot.probe, slot.lang)) {
        if (auto face = lookup.open(c, slot.probe, slot.cap)) return face;
    }
    return std::nullopt;
}

std::optional<Face> devanagari_fallback() { return script_face(Script::Devanagari); }
std::optional<Face> telugu_fallback() { return script_face(Script::Telugu); }
std::optional<Face> sinhala_fallback() { return script_face(Script::Sinhala); }
std::optional<Face> tamil_fallback() { return script_face(Script::Tamil); }
std::optional<Face> hebrew_fallback() { return script_face(Script::Hebrew); }
std::optional<Face> hangul_fallback() { return script_face(Script::Hangul); }
std::optional<Face> thai_fallback() { return script_face(Script::Thai); }
std::optional<Face> lao_fallback() { return script_face(Script::Lao); }
std::optional<Face> japanese_fallback() { return script_face(Script::Japanese); }

std::optional<Face> fallback(std::uint8_t flavour) {
    static std::array<Cell, 3> cells;
    // Folding unknown flavours to 0 keeps the index inside the three cells and agrees with the
    // default case of `fallback_spec`.
    if (flavour > 2) flavour = 0;
    return once(cells[flavour], fallback_spec(flavour));
}

struct Preload::Thread {
    std::thread handle;
};

// Fills the same cells the getters read, so a frame that asks during the preload waits for the
// search in progress instead of starting a second one.
Preload::Preload() : thread_(std::make_unique<Thread>()) {
    try {
        thread_->handle = std::thread([] {
            ::pthread_setname_np(::pthread_self(), "quorvant-fonts");
            // An exception that left the thread function would end the process.
            try {
                for (Script s : kScripts) (void)script_face(s);
                (void)fallback(0);
            } catch (...) {
                // The frame's own lookup reports nothing either: it finds the cell unset and
                // tries again.
            }
        });
    } catch (const std::system_error&) {
        // No thread: the first frame looks the faces up itself.
    }
}

// Waits for all remaining lookups. The handle isn't joinable when the thread couldn't be started.
Preload::~Preload() {
    if (thread_->handle.joinable()) thread_->handle.join();
}

Loaders Loaders::system() {
    return Loaders{script_face, [](std::uint8_t flavour) { return system_fonts::fallback(flavour); }};
}

}  // namespace quorvant_ui::platform::system_fonts
