#include "quorvant_fonts/morvo.hpp"

#include "sfnt.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace document_faces_test {

namespace {

namespace qf = quorvant_fonts;

struct Expected {
    const char* family;
    std::vector<std::string_view> scripts;
    char32_t sample; // a character of the face's script that must reach a glyph
    const char* file;
};

const std::vector<Expected>& expected_faces() {
    static const std::vector<Expected> rows = {
        {"Noto Naskh Arabic", {"Arab"}, U'\u0628', "truetype/noto/NotoNaskhArabic-Regular.ttf"},
        {"Noto Sans Hebrew", {"Hebr"}, U'\u05D0', "truetype/noto/NotoSansHebrew-Regular.ttf"},
        {"Noto Sans Thai", {"Thai"}, U'\u0E01', "truetype/noto/NotoSansThai-Regular.ttf"},
        {"IPAex Mincho", {"Jpan", "Hani"}, U'\u65E5', "opentype/ipaexfont-mincho/ipaexm.ttf"},
    };
    return rows;
}

TEST(DocumentFaces, ListsTheFallbackFacesInOrder) {
#ifndef QV_FALLBACK_FACES_FROM_MANIFEST
    GTEST_SKIP() << "this build takes its fallback faces from its own MORVO_FONTS_DIR";
#endif
    const auto faces = qf::morvo::document_faces();
    // The default build takes the faces from this machine's font packages (scripts/setup),
    // leaving out any that are absent.
    std::vector<const Expected*> present;
    for (const auto& e : expected_faces())
        if (std::filesystem::exists(std::filesystem::path("/usr/share/fonts") / e.file))
            present.push_back(&e);
    ASSERT_EQ(faces.size(), present.size());
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto& e = *present[i];
        SCOPED_TRACE(e.family);
        const auto& f = *faces[i];
        EXPECT_EQ(f.family, e.family);
        EXPECT_EQ(f.style, "Regular");
        EXPECT_EQ(std::vector<std::string_view>(f.scripts.begin(), f.scripts.end()), e.scripts);
        // The compiled-in bytes are the whole file, and it opens as a face covering its script.
        EXPECT_EQ(f.data.size(),
                  std::filesystem::file_size(std::filesystem::path("/usr/share/fonts") / e.file));
        const auto sfnt = qf::detail::Sfnt::open(f.data);
        ASSERT_TRUE(sfnt);
        EXPECT_NE(sfnt->unicode_glyph(e.sample), 0u);
    }
}

TEST(DocumentFaces, InterIsNeverAFallbackFace) {
    for (const auto* f : qf::morvo::document_faces()) {
        EXPECT_NE(f, &qf::morvo::INTER_REGULAR_FACE);
        EXPECT_NE(f, &qf::morvo::INTER_SEMIBOLD_FACE);
        EXPECT_NE(f->family, "Inter");
    }
    // Still present as the always-compiled-in faces.
    EXPECT_FALSE(qf::morvo::INTER_REGULAR_FACE.data.empty());
    EXPECT_FALSE(qf::morvo::INTER_SEMIBOLD_FACE.data.empty());
}

TEST(DocumentFaces, FirstJapaneseFaceIsAMinchoFace) {
    // Page rendering answers a Mincho query with the first face declaring Jpan or Hani.
    for (const auto* f : qf::morvo::document_faces()) {
        for (auto s : f->scripts) {
            if (s == "Jpan" || s == "Hani") {
                EXPECT_EQ(f->family, "IPAex Mincho");
                return;
            }
        }
    }
}

} // namespace

}  // namespace document_faces_test
