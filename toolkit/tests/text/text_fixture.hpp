/*
 * Builds the font set and the small helpers that the text tests share. script_faces is the single
 * list behind both the presence check and the fallback chain, so a face added there is required
 * and loaded alike. A test runs QV_REQUIRE_FACES before it calls definitions, because loading
 * itself does not report a missing file. Layout jobs from job then ask for the proportional
 * family, which definitions maps to Inter followed by the script faces.
 */
#pragma once
// Fonts over real font files for the text tests: Inter first, then one face per script, so
// each script's text falls back to a known file that a peer tool can be handed too.

#include "quorvant_fonts/morvo.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace text_test {

namespace qt = quorvant_toolkit::text;

inline const std::string kNoto = "/usr/share/fonts/truetype/noto/";

struct ScriptFace {
    std::string name;
    std::string file;
};

// The faces behind Inter, in chain order.
inline const std::vector<ScriptFace>& script_faces() {
    static const std::vector<ScriptFace> faces = {
        {"Naskh", kNoto + "NotoNaskhArabic-Regular.ttf"},
        {"Hebrew", kNoto + "NotoSansHebrew-Regular.ttf"},
        {"Devanagari", kNoto + "NotoSansDevanagari-Regular.ttf"},
        {"Telugu", kNoto + "NotoSansTelugu-Regular.ttf"},
        {"Thai", kNoto + "NotoSansThai-Regular.ttf"},
    };
    return faces;
}

// A file that cannot be opened gives an empty vector, not an error. Stream buffer iterators copy
// raw bytes, so whitespace in the font data is kept.
inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Inter's bytes as a file, for peer tools.
inline const std::string& inter_file() {
    // The lambda runs once per process, on the first call. The temporary stream closes at the end
    // of its statement, so the file is complete before the path is handed out.
    static const std::string path = [] {
        auto dir = std::filesystem::temp_directory_path() / "quorvant-text-tests";
        std::filesystem::create_directories(dir);
        const auto p = (dir / "Inter-Regular.ttf").string();
        const auto& d = quorvant_fonts::morvo::INTER_REGULAR_FACE.data;
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        return p;
    }();
    return path;
}

inline bool faces_present() {
    for (const auto& f : script_faces())
        if (!std::filesystem::exists(f.file)) return false;
    return true;
}

// A macro rather than a function because FAIL and GTEST_SKIP return from the function they stand
// in, which must be the test body itself. With CI set, missing fonts fail the test instead of
// skipping it.
#define QV_REQUIRE_FACES()                                                                  \
    do {                                                                                    \
        if (!::text_test::faces_present()) {                                                \
            if (std::getenv("CI")) FAIL() << "fonts-noto-core is missing";                  \
            GTEST_SKIP() << "fonts-noto-core is missing";                                   \
        }                                                                                   \
    } while (0)

inline qt::FontDefinitions definitions() {
    qt::FontDefinitions d;
    d.faces["Inter"] = qt::FaceData::from_static(quorvant_fonts::morvo::INTER_REGULAR_FACE.data);
    std::vector<std::string> chain{"Inter"};
    for (const auto& f : script_faces()) {
        d.faces[f.name] = qt::FaceData::from_owned(read_bytes(f.file));
        chain.push_back(f.name);
    }
    d.families[std::string(qt::kProportional)] = chain;
    return d;
}

inline qt::LayoutJob job(std::string text, float size = 16,
                         float width = std::numeric_limits<float>::infinity()) {
    return qt::LayoutJob::simple(std::move(text), qt::FontId{std::string(qt::kProportional), size},
                                 qt::Color32{}, width);
}

// Byte offset of each code point, plus the end.
inline std::vector<std::uint32_t> code_point_offsets(std::string_view s) {
    std::vector<std::uint32_t> out;
    // UTF-8 continuation bytes have the top bits 10 and are passed over. "aé" is the bytes 61 C3
    // A9, so the result is 0, 1 and the end, 3; an empty text gives just 0.
    for (std::uint32_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) out.push_back(i);
    out.push_back(static_cast<std::uint32_t>(s.size()));
    return out;
}

} // namespace text_test
