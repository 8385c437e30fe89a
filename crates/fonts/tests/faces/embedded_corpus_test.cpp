// Embedded TrueType and OpenType programs of the corpus, judged against pdffonts: every font it
// lists as embedded TrueType or OpenType gives a program that FreeType opens and whose character
// map reaches glyphs.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_fonts/pdf/embedded.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "sfnt.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace embedded_corpus_test {

namespace {

using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
namespace tk = quorvant_testkit;

struct Listed {
    std::string name;
    std::string type;
    std::uint32_t num = 0;
};

// pdffonts rows (name, type, encoding, emb, sub, uni, object number, generation) whose font is
// embedded with a TrueType or OpenType program. The type may hold spaces, so the row is read
// from the right.
std::vector<Listed> embedded_sfnt_fonts(const std::string& out) {
    std::vector<Listed> rows;
    std::istringstream in(out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (n++ < 2) continue; // heading and rule
        std::vector<std::string> words;
        std::istringstream w(line);
        for (std::string s; w >> s;)
            words.push_back(s);
        if (words.size() < 8) continue;
        const std::size_t k = words.size();
        if (words[k - 5] != "yes") continue; // emb
        std::string type;
        for (std::size_t i = 1; i + 6 < k; ++i)
            type += (type.empty() ? "" : " ") + words[i];
        // Everything but the encoding column, which is one word.
        type = type.substr(0, type.rfind(' '));
        if (type.find("TrueType") == std::string::npos && type.find("(OT)") == std::string::npos)
            continue;
        Listed l{words[0], type, 0};
        const auto& num = words[k - 2];
        std::from_chars(num.data(), num.data() + num.size(), l.num);
        rows.push_back(l);
    }
    return rows;
}

// The decoded /FontFile2 (else /FontFile3) of the font's descriptor, found without the code
// under test: through the first descendant of a Type0 font.
std::vector<std::uint8_t> stored_program(const Document& doc,
                                         const quorvant_cos::object::Dict& font) {
    auto holder = std::optional<quorvant_cos::object::Dict>(font);
    if (const auto* arr = font.get("DescendantFonts")) {
        const auto a = doc.resolve(*arr);
        if (a && a->as_array() && !a->as_array()->empty())
            holder = doc.dict(a->as_array()->front());
    }
    if (!holder || !holder->get("FontDescriptor")) return {};
    const auto desc = doc.dict(*holder->get("FontDescriptor"));
    if (!desc) return {};
    for (const char* key : {"FontFile2", "FontFile3"}) {
        const auto* v = desc->get(key);
        const auto s = v ? doc.resolve(*v) : nullptr;
        if (!s || !s->as_stream()) continue;
        if (auto d = s->as_stream()->decoded_within(16777216)) return *d;
    }
    return {};
}

TEST(EmbeddedSfntCorpus, ProgramsOfEmbeddedTrueTypeAndOpenTypeFonts) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdffonts")) GTEST_SKIP() << "pdffonts (poppler-utils) missing";
    std::size_t listed = 0;
    std::size_t rebuilt = 0;
    for (const auto& f : tk::corpus_files()) {
        if (f.has_feature("enc:")) continue;
        if (f.features.find("TrueType") == std::string::npos &&
            f.features.find("CIDFontType2") == std::string::npos &&
            f.features.find("OpenType") == std::string::npos)
            continue;
        SCOPED_TRACE(f.rel);
        const auto fonts = tk::run_tool({"pdffonts", f.path.string()});
        if (fonts.exit_code != 0) continue;
        const std::string bytes = tk::read_file(f.path.string());
        auto doc = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()),
            Credentials{}, Document::kMaxDecodeLimit);
        if (!doc) continue;
        for (const auto& l : embedded_sfnt_fonts(fonts.out)) {
            SCOPED_TRACE(l.name + " " + l.type);
            const auto obj = doc->get(l.num);
            const auto* dict = obj ? obj->as_dict() : nullptr;
            ASSERT_TRUE(dict);
            ++listed;
            const auto program = quorvant_fonts::pdf::embedded_sfnt(*doc, *dict);
            EXPECT_TRUE(program);
            if (!program) continue;
            if (*program != stored_program(*doc, *dict)) {
                ++rebuilt;
                // The whole file sums to the magic number through head.checkSumAdjustment.
                std::uint32_t sum = 0;
                for (std::size_t i = 0; i + 4 <= program->size(); i += 4)
                    sum += (static_cast<std::uint32_t>((*program)[i]) << 24) |
                           (static_cast<std::uint32_t>((*program)[i + 1]) << 16) |
                           (static_cast<std::uint32_t>((*program)[i + 2]) << 8) | (*program)[i + 3];
                EXPECT_EQ(sum, 0xB1B0AFBAu);
                EXPECT_EQ(program->size() % 4, 0u);
            }
            const auto face = quorvant_fonts::detail::Sfnt::open(*program);
            ASSERT_TRUE(face);
            EXPECT_GT(face->glyph_count(), 0u);
            EXPECT_TRUE(face->maps_any_unicode());
        }
    }
    EXPECT_GT(listed, 150u);
    // Many corpus programs carry only a Macintosh character map and are rebuilt.
    EXPECT_GT(rebuilt, 50u);
}

} // namespace

}  // namespace embedded_corpus_test
