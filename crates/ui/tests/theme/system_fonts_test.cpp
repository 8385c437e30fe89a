// The faces borrowed from the machine: the switch, the file checks, the choice of face inside a
// collection, and every script slot against what fontconfig names.

#include "quorvant_ui/platform/system_fonts.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace system_fonts_test {

namespace {

namespace sf = quorvant_ui::platform::system_fonts;
namespace fs = std::filesystem;

const std::string kCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 4096> buf{};
    std::size_t n = 0;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) out.append(buf.data(), n);
    ::pclose(pipe);
    return out;
}

TEST(SystemFonts, SwitchedOffNothingIsAskedAndNoFileOpened) {
    int asked = 0, opened = 0;
    sf::Lookup counting{[&](char32_t, std::string_view) {
                            ++asked;
                            return std::vector<sf::Candidate>{{kThai, 0}};
                        },
                        [&](const sf::Candidate& c, char32_t probe, std::uint64_t cap) {
                            ++opened;
                            return sf::read(c.path, probe, cap, c.index);
                        }};
    const sf::SlotSpec thai = sf::spec(sf::Script::Thai);
    EXPECT_FALSE(sf::find_face(thai, counting, "0"));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(opened, 0);
    // Any other value, or none, borrows.
    for (const char* value : {static_cast<const char*>(nullptr), "1", "false", "", "00"}) {
        SCOPED_TRACE(value == nullptr ? "(unset)" : value);
        EXPECT_TRUE(sf::find_face(thai, counting, value));
    }
    EXPECT_EQ(asked, 5);
    EXPECT_EQ(opened, 5);
}

TEST(SystemFonts, AFolderAndAFileOverItsCapArePassedOver) {
    const fs::path dir = fs::temp_directory_path() / "qv-system-fonts-test";
    fs::create_directories(dir / "folder.ttf");
    const sf::SlotSpec thai = sf::spec(sf::Script::Thai);
    const auto size = fs::file_size(kThai);
    EXPECT_FALSE(sf::read((dir / "folder.ttf").string(), thai.probe, thai.cap));
    EXPECT_FALSE(sf::read(kThai, thai.probe, size - 1));
    EXPECT_TRUE(sf::read(kThai, thai.probe, size));
    EXPECT_FALSE(sf::read((dir / "missing.ttf").string(), thai.probe, thai.cap));
    // A file that is no font, and a font without the probe character.
    std::ofstream(dir / "junk.ttf") << "not a font at all";
    EXPECT_FALSE(sf::read((dir / "junk.ttf").string(), thai.probe, thai.cap));
    EXPECT_FALSE(sf::read(kThai, U'\u0E81', thai.cap));
    // The next candidate is tried.
    sf::Lookup listed{[&](char32_t, std::string_view) {
                          return std::vector<sf::Candidate>{{(dir / "folder.ttf").string(), 0},
                                                            {(dir / "junk.ttf").string(), 0},
                                                            {kThai, 0}};
                      },
                      sf::Lookup::system().open};
    const auto face = sf::find_face(thai, listed, nullptr);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->bytes->size(), size);
    fs::remove_all(dir);
}

TEST(SystemFonts, TheProbeChoosesTheFaceOfACollection) {
    // Face 0 of the CJK collection is the Japanese one; each face covers the probe, so the face
    // fontconfig names is kept, and a face index past the collection falls back to the first.
    const sf::SlotSpec hans = sf::fallback_spec(1);
    const auto named = sf::read(kCjk, hans.probe, hans.cap, 2);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->index, 2u);
    const auto past = sf::read(kCjk, hans.probe, hans.cap, 40);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->index, 0u);
}

TEST(SystemFonts, EveryScriptSlotLoadsOnThisMachine) {
    const sf::Lookup system = sf::Lookup::system();
    for (sf::Script s : {sf::Script::Devanagari, sf::Script::Telugu, sf::Script::Hebrew,
                         sf::Script::Hangul, sf::Script::Thai, sf::Script::Lao,
                         sf::Script::Japanese}) {
        SCOPED_TRACE(std::string(sf::face_name(s)));
        const auto face = sf::find_face(sf::spec(s), system, nullptr);
        ASSERT_TRUE(face);
        EXPECT_FALSE(face->bytes->empty());
    }
    ASSERT_TRUE(sf::find_face(sf::fallback_spec(0), system, nullptr));  // Arabic
    // The Chinese fallbacks take the face of their region from the CJK collection, as fc-match
    // names it.
    for (std::uint8_t flavour : {std::uint8_t{1}, std::uint8_t{2}}) {
        const sf::SlotSpec slot = sf::fallback_spec(flavour);
        SCOPED_TRACE(std::string(slot.lang));
        const auto face = sf::find_face(slot, system, nullptr);
        ASSERT_TRUE(face);
        const std::string want = run("fc-match -f '%{index}' :lang=" + std::string(slot.lang));
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(std::to_string(face->index), want);
        EXPECT_EQ(face->bytes->size(), fs::file_size(kCjk));
    }
}

TEST(SystemFonts, ThePreloadFindsTheFacesTheFrameWouldFind) {
    // Several preloads at once, and the frame asking while they run: each slot is still looked
    // up once, and what the window gets is what a fresh lookup of the slot gives. (The lookups
    // decide once per run: this holds for a process whose first lookups are these, as ctest
    // runs each test.)
    std::optional<sf::Face> asked_meanwhile;
    {
        sf::Preload first;
        sf::Preload second;
        asked_meanwhile = sf::tamil_fallback();
    }
    const sf::Lookup system = sf::Lookup::system();
    const std::array<std::optional<sf::Face> (*)(), 9> kept{
        sf::devanagari_fallback, sf::telugu_fallback, sf::sinhala_fallback,
        sf::tamil_fallback,      sf::hebrew_fallback, sf::hangul_fallback,
        sf::thai_fallback,       sf::lao_fallback,    sf::japanese_fallback};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const sf::Script s = sf::kScripts[i];
        SCOPED_TRACE(std::string(sf::face_name(s)));
        const auto fresh =
            sf::find_face(sf::spec(s), system, std::getenv("QUORVANT_SYSTEM_FONTS"));
        const auto face = kept[i]();
        ASSERT_EQ(face.has_value(), fresh.has_value());
        if (!face) continue;
        EXPECT_EQ(face->index, fresh->index);
        EXPECT_EQ(*face->bytes, *fresh->bytes);
        // Kept for the run: the same bytes every time.
        EXPECT_EQ(kept[i]()->bytes, face->bytes);
    }
    ASSERT_TRUE(asked_meanwhile.has_value() == sf::tamil_fallback().has_value());
    if (asked_meanwhile) {
        EXPECT_EQ(asked_meanwhile->bytes, sf::tamil_fallback()->bytes);
    }
    const auto fresh =
        sf::find_face(sf::fallback_spec(0), system, std::getenv("QUORVANT_SYSTEM_FONTS"));
    const auto general = sf::fallback(0);
    ASSERT_EQ(general.has_value(), fresh.has_value());
    if (general) {
        EXPECT_EQ(*general->bytes, *fresh->bytes);
    }
}

}  // namespace

}  // namespace system_fonts_test
