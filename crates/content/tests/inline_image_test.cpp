#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"

#include "test_util.hpp"

#include <gtest/gtest.h>

namespace inline_image_test {

namespace {

using quorvant_content::ContentLexer;
using quorvant_content::end_of_image;
using quorvant_content::inline_image;
using quorvant_content::NullContentLexer;
using quorvant_cos::Object;
using namespace quorvant_content::testing;

// Every case is read with the null lexer, so the program's own rules decide.
struct ImageCase {
    const char* name;
    std::string content;             // starts with "BI"
    std::optional<std::string> data; // nothing: no image
    std::string after;               // the content after the image's end
    bool by_fallback = true;
};

void check(const ImageCase& c) {
    SCOPED_TRACE(c.name);
    const auto bytes = as_bytes(c.content);
    const auto read = inline_image(bytes, 0, 2, NullContentLexer{});
    ASSERT_EQ(read.image.has_value(), c.data.has_value());
    if (c.data) {
        EXPECT_EQ(to_str(read.image->data), *c.data);
    }
    ASSERT_LE(read.end, c.content.size());
    EXPECT_EQ(c.content.substr(read.end), c.after);
    EXPECT_EQ(read.by_fallback, c.by_fallback);
}

TEST(InlineImage, FallbackRules) {
    using namespace std::string_literals;
    const std::vector<ImageCase> cases = {
        // Rule A: the computed length, even with "EI" inside the data.
        {"EI as data", "BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q", "EI", " Q"},
        {"spaced EI inside data", "BI /W 6 /H 1 /BPC 8 /CS /G ID x EI y\nEI Q", "x EI y", " Q"},
        {"rgb rows rounded up", "BI /W 3 /H 2 /BPC 1 /CS /RGB ID abcd\nEI", "abcd", ""},
        {"indexed", "BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000ffffff>] ID \x01\x00 EI"s,
         "\x01\x00"s, ""},
        {"image mask", "BI /W 9 /H 2 /IM true ID \xff\x80\xff\x80 EI Q"s, "\xff\x80\xff\x80"s,
         " Q"},
        {"same key twice takes the later value", "BI /W 9 /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q", "EI",
         " Q"},
        // Rule B: the declared length, when rule A cannot compute one.
        {"named colour space with /L", "BI /W 6 /H 1 /BPC 8 /CS /Cs1 /L 6 ID x EI y EI Q", "x EI y",
         " Q"},
        {"filtered with /Length", "BI /F /Fl /Length 5 ID \x78\x9c EI EI q"s, "\x78\x9c EI"s, " q"},
        // Rule C: the search for "EI".
        {"hex end marker", "BI /F /AHx /W 1 /H 1 /BPC 8 /CS /G ID 41>EI Q", "41>", " Q"},
        {"hex marker in a filter array", "BI /F [/AHx /Fl] ID 78>EI Q", "78>", " Q"},
        {"ascii85 end marker", "BI /Filter /ASCII85Decode /W 1 /H 1 ID 87cURD]i,\"Ebo80~>EI Q",
         "87cURD]i,\"Ebo80~>", " Q"},
        {"calrgb without /L", "BI /W 1 /H 1 /BPC 8 /CS /CalRGB ID abc EI Q", "abc", " Q"},
        {"both W and Width", "BI /W 10 /Width 20 /H 1 /BPC 8 /CS /G ID xy EI Q", "xy", " Q"},
        {"image mask with BPC 8", "BI /W 1 /H 1 /IM true /BPC 8 ID xy EI Q", "xy", " Q"},
        {"/L at the very end", "BI /L 5 ID abcEI", "abcEI", ""},
        {"binary EI inside data", "BI /F /Fl ID \x80\x81 EI \x90\x91 EI Q"s,
         "\x80\x81 EI \x90\x91"s, " Q"},
        {"binary gap holding an image start", "BI /F /Fl ID \x80\x81 EI \x90 BI /W 1 EI Q"s,
         "\x80\x81"s, " \x90 BI /W 1 EI Q"s},
        {"no EI after ID", "BI /F /Fl ID \x80\x81 no end"s, "\x80\x81 no end"s, ""},
        {"EI right after ID", "BI /F /Fl ID EI Q", "", " Q"},
        {"EI needs a delimiter after it", "BI /F /Fl ID a EIx b EI/Q", "a EIx b", "/Q"},
        // The dictionary cannot be read.
        {"non-name key", "BI 5 ID xx EI Q", std::nullopt, " Q"},
        {"unreadable value", "BI /W ) ID xx EI Q", std::nullopt, " Q"},
        {"non-name key, no EI", "BI 5 ID xx", std::nullopt, ""},
        // Ends inside the dictionary, between entries: read as far as it goes.
        {"content ends inside the dictionary", "BI /W 1 /H 1 ", "", "", false},
    };
    for (const auto& c : cases)
        check(c);
}

TEST(InlineImage, DictionaryKeepsKeysAsWritten) {
    const std::string content = "BI /W 2 /H 1 /BPC 8 /CS /G /D [1 0] ID ab EI";
    const auto read = inline_image(as_bytes(content), 0, 2, NullContentLexer{});
    ASSERT_TRUE(read.image.has_value());
    std::vector<std::string> keys;
    for (const auto& [k, v] : read.image->dict)
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"W", "H", "BPC", "CS", "D"}));
    EXPECT_EQ(*read.image->dict.get("CS"), Object::name("G"));
}

TEST(InlineImage, EndOfImage) {
    struct Case {
        std::string bytes;
        std::size_t start;
        std::string marker;
        std::optional<std::pair<std::size_t, std::size_t>> want;
    };
    const std::vector<Case> cases = {
        {"E", 0, "", std::nullopt},
        {"EI", 0, "", std::pair{0, 2}},
        {"EI Q", 0, "", std::pair{0, 2}},
        {"ab EI", 0, "", std::pair{2, 5}},
        {"abEI EI", 0, "", std::pair{4, 7}}, // "EI" must follow white space
        {"ab>EI", 0, ">", std::pair{3, 5}},  // or the marker, which stays data
        {"ab>EI", 0, "", std::nullopt},
        {"ab~>EI", 0, "~>", std::pair{4, 6}},
        {"~>EI", 1, "~>", std::nullopt}, // the marker must lie after the start
        {"ab EIc EI", 0, "", std::pair{6, 9}},
        {"xx EI", 5, "", std::nullopt},
        {"xx EI", 9, "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes + " from " + std::to_string(c.start));
        EXPECT_EQ(end_of_image(as_bytes(c.bytes), c.start, c.marker), c.want);
    }
}

// Answers what a rasteriser would: the data's slice and the position after "EI".
class FakeLexer final : public ContentLexer {
  public:
    std::size_t data_start = 0, data_len = 0, position = 0;
    bool inline_image = true;
    bool foreign_data = false;
    std::optional<Instruction>
    first_instruction(std::span<const std::uint8_t> from_bi) const override {
        static const std::uint8_t elsewhere[4] = {};
        if (foreign_data) return Instruction{inline_image, {elsewhere, 2}, position};
        return Instruction{inline_image, from_bi.subspan(data_start, data_len), position};
    }
};

TEST(InlineImage, RasteriserAnswerDecidesWhenUsable) {
    // "EI" inside the data: the rasteriser knows better than the search.
    const std::string content = "q BI /F /Fl ID ab EI cd\nEI  Q";
    const std::size_t bi = 2;
    FakeLexer lexer;
    lexer.data_start = 13; // relative to "BI": "ab EI cd"
    lexer.data_len = 8;
    lexer.position = 26; // after "EI" and the spaces: moved back to just after "EI"
    auto read = inline_image(as_bytes(content), bi, bi + 2, lexer);
    ASSERT_TRUE(read.image.has_value());
    EXPECT_EQ(to_str(read.image->data), "ab EI cd");
    EXPECT_EQ(content.substr(read.end), "  Q");
    EXPECT_FALSE(read.by_fallback);

    // Data that took in the separating white space before "EI" gives it back.
    lexer.data_len = 9;
    read = inline_image(as_bytes(content), bi, bi + 2, lexer);
    ASSERT_TRUE(read.image.has_value());
    EXPECT_EQ(to_str(read.image->data), "ab EI cd");

    // Unusable answers: not an image, data from elsewhere, a position not after "EI".
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        FakeLexer bad = lexer;
        bad.data_len = 8;
        if (variant == 0) bad.inline_image = false;
        if (variant == 1) bad.foreign_data = true;
        if (variant == 2) bad.position = 20;
        read = inline_image(as_bytes(content), bi, bi + 2, bad);
        EXPECT_TRUE(read.by_fallback);
        ASSERT_TRUE(read.image.has_value());
        EXPECT_EQ(to_str(read.image->data), "ab"); // the search stops at the first "EI"
    }
}

TEST(InlineImage, Tokenizer) {
    // Pending operands before "BI" are dropped without being counted; the range covers them.
    const std::string content = "q 1 2 BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q";
    const auto parsed = parse(content);
    ASSERT_EQ(names(parsed.ops), "q BI Q");
    EXPECT_EQ(parsed.skipped, 0u);
    EXPECT_EQ(parsed.uncertain_images, 1u);
    const auto& bi = parsed.ops[1];
    EXPECT_TRUE(bi.operands.empty());
    ASSERT_TRUE(bi.image.has_value());
    EXPECT_EQ(to_str(bi.image->data), "EI");
    EXPECT_EQ(content.substr(bi.range.start, bi.range.end - bi.range.start),
              "1 2 BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI");

    // An unreadable dictionary: the bytes up to the "EI" found are skipped.
    const auto bad = parse("q BI 5 ID xx EI Q");
    EXPECT_EQ(names(bad.ops), "q Q");
    EXPECT_EQ(bad.skipped, std::string("BI 5 ID xx EI").size());
    EXPECT_EQ(bad.uncertain_images, 1u);

    // Ending inside the dictionary is not a fallback.
    const auto cut = parse("q BI /W 1 /H 1");
    ASSERT_EQ(names(cut.ops), "q BI");
    EXPECT_EQ(cut.uncertain_images, 0u);
    EXPECT_EQ(cut.ops[1].image->dict.size(), 2u);
    EXPECT_TRUE(cut.ops[1].image->data.empty());
}

TEST(InlineImage, InstalledLexerIsUsedByTheTokenizer) {
    static FakeLexer lexer;
    lexer.data_start = 13; // "BI /F /Fl ID ab EI cd EI Q": "ab EI cd"
    lexer.data_len = 8;
    lexer.position = 24; // just after the second "EI"
    quorvant_content::set_content_lexer(&lexer);
    const auto parsed = parse("BI /F /Fl ID ab EI cd EI Q");
    quorvant_content::set_content_lexer(nullptr);
    ASSERT_EQ(names(parsed.ops), "BI Q");
    EXPECT_EQ(to_str(parsed.ops[0].image->data), "ab EI cd");
    EXPECT_EQ(parsed.uncertain_images, 0u);
}

} // namespace

}  // namespace inline_image_test
