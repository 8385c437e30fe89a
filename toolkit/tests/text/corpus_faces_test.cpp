// Every embedded font program of the corpus, added as a run-time face, lays out a sample line
// and rasterises its glyphs, or is refused with an error.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/text.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corpus_faces_test {

namespace {

namespace qt = quorvant_toolkit::text;
namespace tk = quorvant_testkit;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;

// Success here means getting through the corpus without a fault. A refusal only adds to a count,
// so a program the engine rejects does not fail the test.
TEST(TextCorpusFaces, EmbeddedProgramsLayOutOrAreRefused) {
    QV_REQUIRE_CORPUS();
    // Shared by all files, so a program embedded in several documents is tried once.
    std::set<std::size_t> seen;
    std::size_t laid_out = 0, refused = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        const std::string bytes = tk::read_file(f.path.string());
        auto doc = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            Credentials{}, Document::kMaxDecodeLimit);
        // A file that does not open is passed over and enters neither count.
        if (!doc) continue;
        SCOPED_TRACE(f.rel);
        // One engine per file, as a document's faces come and go with it.
        qt::FontDefinitions defs;
        defs.families[std::string(qt::kProportional)] = {};
        qt::Fonts fonts(std::move(defs));
        fonts.begin_pass(1.25f);
        const auto numbers = doc->object_numbers();
        // The cap bounds the work per file; objects past the first 20000 are not looked at.
        for (std::size_t i = 0; i < numbers.size() && i < 20000; ++i) {
            const auto obj = doc->get(numbers[i]);
            const auto* d = obj ? obj->as_dict() : nullptr;
            if (!d || d->name("Type") != "Font") continue;
            auto program = quorvant_fonts::pdf::embedded_sfnt(*doc, *d);
            if (!program) continue;
            // Hashed in place, before the bytes are moved into the face below.
            const std::size_t h = std::hash<std::string_view>{}(std::string_view(
                reinterpret_cast<const char*>(program->data()), program->size()));
            if (!seen.insert(h).second) continue;
            // Object 12 gives "doc12". Numbers differ within a file and the engine is new for each
            // file, so no name is refused as a duplicate.
            const std::string family = "doc" + std::to_string(numbers[i]);
            auto id = fonts.add_face(family, qt::FaceData::from_owned(std::move(*program)), {family});
            if (!id) {
                ++refused;
                continue;
            }
            // Mixes ligature candidates, Greek and right-to-left Arabic, in a width of only ten
            // times the font size.
            auto job = qt::LayoutJob::simple("Sample line 0123, fi ffl — Ωμέγα «ملف»",
                                             qt::FontId{family, 12}, {}, 120);
            const auto g = fonts.layout(job);
            ASSERT_FALSE(g->rows.empty());
            // The results are dropped because a null glyph is acceptable here. Size 15 takes a
            // half-pixel offset, while 300 exercises large outlines.
            for (const auto& row : g->rows)
                for (const auto& gl : row.glyphs) {
                    (void)fonts.atlas_glyph(gl.face, gl.glyph, 15, 0.5f);
                    (void)fonts.atlas_glyph(gl.face, gl.glyph, 300, 0);
                }
            ++laid_out;
        }
        (void)fonts.take_atlas_uploads();
    }
    std::printf("embedded programs laid out: %zu, refused: %zu\n", laid_out, refused);
    // Keeps the test from passing when nearly every program was skipped or refused: 10 fails, 11
    // passes.
    EXPECT_GT(laid_out, 10u);
}

} // namespace

}  // namespace corpus_faces_test
