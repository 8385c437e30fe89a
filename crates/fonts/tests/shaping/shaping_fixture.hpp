#pragma once
// Fonts from the Debian font packages the project installs, and hb-shape (the shaping engine's
// own command-line tool) as the oracle for glyph ids, clusters, advances and offsets.

#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shaping_test {

inline const std::string kNoto = "/usr/share/fonts/truetype/noto/";
inline const std::string kHebrewFont = kNoto + "NotoSansHebrew-Regular.ttf";
inline const std::string kArabicFont = kNoto + "NotoSansArabic-Regular.ttf";
inline const std::string kThaiFont = kNoto + "NotoSansThai-Regular.ttf";
// Latin, Hebrew and Arabic in one face, for lines that mix directions.
inline const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::vector<std::uint8_t> load(const std::string& path) {
    const std::string s = quorvant_testkit::read_file(path);
    return {s.begin(), s.end()};
}

// Skips the calling test when a font package or hb-shape is missing (scripts/setup installs
// them).
#define SHAPING_REQUIRE(path)                                                                      \
    do {                                                                                           \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "missing font " << (path);             \
        if (!quorvant_testkit::tool_exists("hb-shape")) GTEST_SKIP() << "missing hb-shape";        \
    } while (0)

struct HbGlyph {
    std::uint32_t glyph = 0;
    std::uint32_t cluster = 0; // UTF-8 byte offset
    std::int64_t dx = 0;
    std::int64_t dy = 0;
    std::int64_t ax = 0;
};

// Shapes every line of `lines` in one hb-shape run; one glyph list per line.
inline std::vector<std::vector<HbGlyph>> hb_shape(const std::string& font,
                                                  const std::vector<std::string>& lines,
                                                  const std::vector<std::string>& options) {
    quorvant_testkit::TempDir dir;
    std::string text;
    for (const auto& l : lines)
        text += l + "\n";
    quorvant_testkit::write_file(dir.file("lines.txt"), text);
    std::vector<std::string> argv = {"hb-shape",
                                     "--no-glyph-names",
                                     "--utf8-clusters",
                                     "-O",
                                     "json",
                                     "--text-file=" + dir.file("lines.txt")};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(font);
    const auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::vector<HbGlyph>> out;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t end = r.out.find('\n', start);
        if (end == std::string::npos) end = r.out.size();
        const std::string line = r.out.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::vector<HbGlyph> glyphs;
        for (const auto& g : nlohmann::json::parse(line)) {
            glyphs.push_back(HbGlyph{g.at("g").get<std::uint32_t>(),
                                     g.at("cl").get<std::uint32_t>(),
                                     g.at("dx").get<std::int64_t>(), g.at("dy").get<std::int64_t>(),
                                     g.at("ax").get<std::int64_t>()});
        }
        out.push_back(std::move(glyphs));
    }
    EXPECT_EQ(out.size(), lines.size()) << r.out;
    return out;
}

} // namespace shaping_test
