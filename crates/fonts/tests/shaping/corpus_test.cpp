// The corpus's own embedded TrueType and OpenType programs as text rewriting meets them: a
// program that `covers` a line must shape it with every glyph found and the cluster texts giving
// the line back; any other program shapes or fails with one of the stated messages, never
// crashing or producing a glyph 0, a non-finite advance or an unbounded run.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/embedding.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_fonts/source_shaping.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace corpus_test {

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
namespace tk = quorvant_testkit;
namespace ss = quorvant_fonts::source_shaping;

bool known_message(const std::string& m) {
    static const std::set<std::string> kKnown = {
        "the source subset has no contextual substitution tables; select its full font",
        "the full font lacks a required contextual glyph; choose the complete source face",
        "shaped row exceeds its geometry budget",
    };
    return kKnown.contains(m) || m.find("not a TrueType or OpenType font") != std::string::npos;
}

TEST(ShapingCorpus, EmbeddedProgramsShapeWhatTheyCover) {
    QV_REQUIRE_CORPUS();
    const std::vector<std::string> lines = {
        "Text rewriting keeps the document's own font",      "e\u0301te\u0301 \u00e0 la plage",
        "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", "abc \u05E9\u05DC\u05D5\u05DD 123",
        "\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645",
    };
    std::set<std::vector<std::uint8_t>> seen;
    std::size_t programs = 0;
    std::size_t covered = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:") || f.bytes > 30'000'000) continue;
        if (f.features.find("TrueType") == std::string::npos &&
            f.features.find("CIDFontType2") == std::string::npos &&
            f.features.find("OpenType") == std::string::npos)
            continue;
        SCOPED_TRACE(f.rel);
        const std::string bytes = tk::read_file(f.path.string());
        auto doc = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            Credentials{}, Document::kMaxDecodeLimit);
        if (!doc) continue;
        const auto numbers = doc->object_numbers();
        for (std::size_t i = 0; i < numbers.size() && i < 8192; ++i) {
            const auto obj = doc->get(numbers[i]);
            const auto* dict = obj ? obj->as_dict() : nullptr;
            if (!dict || !dict->get("Type") || !dict->get("Type")->as_name() ||
                *dict->get("Type")->as_name() != "Font")
                continue;
            const auto program = quorvant_fonts::pdf::embedded_sfnt(*doc, *dict);
            if (!program || !seen.insert(*program).second) continue;
            ++programs;
            for (std::size_t li = 0; li < lines.size(); ++li) {
                const std::string& line = lines[li];
                SCOPED_TRACE(line);
                const auto run = ss::shape(*program, line);
                if (!run) {
                    EXPECT_TRUE(known_message(run.error())) << run.error();
                    continue;
                }
                EXPECT_TRUE(std::isfinite(run->advance));
                EXPECT_LT(run->glyphs.size(), 65'535u);
                std::string texts;
                for (const auto& g : run->glyphs) {
                    EXPECT_NE(g.glyph, 0u);
                    texts += g.text;
                }
                // The first two lines are one left-to-right run each: the cluster texts in order
                // are the line itself.
                if (li < 2) {
                    EXPECT_EQ(texts, line);
                }
            }
            // The first line needs no contextual forms, so a program that maps all of it
            // shapes it.
            if (quorvant_fonts::embedding::covers(*program, lines[0])) {
                ++covered;
                EXPECT_TRUE(ss::shape(*program, lines[0])) << "covers but does not shape";
            }
        }
    }
    EXPECT_GT(programs, 20u);
    EXPECT_GT(covered, 0u);
}

} // namespace

}  // namespace corpus_test
