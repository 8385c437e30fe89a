// Inline images read through the rasteriser's own content lexer: where it can read an image the
// tokenizer ends the image where the displayed page does, and where it cannot the tokenizer's
// own rules decide as before.

#include "quorvant_content/inline_image.hpp"
#include "quorvant_content/pieces.hpp"
#include "quorvant_render/content_lexer.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace content_lexer_test {

namespace {

using quorvant_content::inline_image;
using quorvant_content::NullContentLexer;
using quorvant_render::rasteriser_content_lexer;

std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string to_str(std::span<const std::uint8_t> b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::string deflate(const std::string& raw, int level = Z_DEFAULT_COMPRESSION) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                        level),
              Z_OK);
    out.resize(size);
    return out;
}

struct ImageCase {
    const char* name;
    std::string content;             // starts with "BI"
    std::optional<std::string> data; // nothing: no image
    std::string after;               // the content after the image's end
    bool by_fallback;
};

void check(const ImageCase& c) {
    SCOPED_TRACE(c.name);
    const auto read = inline_image(as_bytes(c.content), 0, 2, rasteriser_content_lexer());
    ASSERT_EQ(read.image.has_value(), c.data.has_value());
    if (c.data) {
        EXPECT_EQ(to_str(read.image->data), *c.data);
    }
    ASSERT_LE(read.end, c.content.size());
    EXPECT_EQ(c.content.substr(read.end), c.after);
    EXPECT_EQ(read.by_fallback, c.by_fallback);
}

TEST(RasteriserContentLexer, EndsImagesWhereTheRasteriserDoes) {
    using namespace std::string_literals;
    const std::string pixels = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"s;
    const std::string flate = deflate(pixels);
    const std::vector<ImageCase> cases = {
        // The rasteriser reads the computed length, as the tokenizer's rule A would.
        {"EI as data", "BI /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q", "EI", " Q", false},
        {"spaced EI inside data", "BI /W 6 /H 1 /BPC 8 /CS /G ID x EI y\nEI Q", "x EI y", " Q",
         false},
        // Cases the tokenizer's own rules get wrong or cannot read.
        {"calibrated colour space", "BI /W 2 /H 1 /BPC 8 /CS [/CalRGB <<>>] ID x EI y\nEI Q",
         "x EI y", " Q", false},
        {"CR LF after ID", "BI /W 2 /H 1 /BPC 8 /CS /G ID\r\nab\nEI Q", "ab", " Q", false},
        {"deflated data", "BI /W 4 /H 4 /BPC 8 /CS /G /F /Fl ID " + flate + "\nEI Q", flate, " Q",
         false},
        {"hex end marker", "BI /F /AHx /W 1 /H 1 /BPC 8 /CS /G ID 41>EI Q", "41>", " Q", false},
        // Damaged data is read as far as it goes, like the rasteriser shows it.
        {"broken deflate data", "BI /W 2 /H 2 /F /Fl /CS /G /BPC 8 ID \x80\x81 EI Q"s, "\x80\x81"s,
         " Q", false},
        // The rasteriser cannot read these: the tokenizer's rules decide.
        {"named colour space resource", "BI /W 6 /H 1 /BPC 8 /CS /Cs1 /L 6 ID x EI y EI Q",
         "x EI y", " Q", true},
        {"non-name key", "BI 5 ID xx EI Q", std::nullopt, " Q", true},
        {"data shorter than its size", "BI /W 4 /H 4 /BPC 8 /CS /G ID ab EI Q", "ab", " Q", true},
        {"no EI after the data", "BI /W 1 /H 1 /BPC 8 /CS /G ID a", "a", "", true},
        // Never asked: the content ends inside the dictionary.
        {"content ends inside the dictionary", "BI /W 1 /H 1 ", "", "", false},
    };
    for (const auto& c : cases)
        check(c);
}

// The tokenizer's own cases: where the rasteriser reads the image it ends it where the own rules
// do, and where it cannot the own rules decide alone.
TEST(RasteriserContentLexer, AgreesWithTheOwnRulesOnTheirCases) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string content;
        bool read_by_rasteriser;
    };
    const std::vector<Case> cases = {
        {"rgb rows rounded up", "BI /W 3 /H 2 /BPC 1 /CS /RGB ID abcd\nEI", true},
        {"indexed", "BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <000000ffffff>] ID \x01\x00 EI"s, true},
        {"image mask", "BI /W 9 /H 2 /IM true ID \xff\x80\xff\x80 EI Q"s, true},
        {"same key twice", "BI /W 9 /W 2 /H 1 /BPC 8 /CS /G ID EI EI Q", true},
        {"ascii85 end marker", "BI /Filter /ASCII85Decode /W 1 /H 1 ID 87cURD]i,\"Ebo80~>EI Q",
         true},
        {"image mask with BPC 8", "BI /W 1 /H 1 /IM true /BPC 8 ID xy EI Q", true},
        {"filtered with /Length", "BI /F /Fl /Length 5 ID \x78\x9c EI EI q"s, false},
        {"hex marker in a filter array", "BI /F [/AHx /Fl] ID 78>EI Q", false},
        {"calrgb name without /L", "BI /W 1 /H 1 /BPC 8 /CS /CalRGB ID abc EI Q", false},
        {"both W and Width", "BI /W 10 /Width 20 /H 1 /BPC 8 /CS /G ID xy EI Q", false},
        {"/L at the very end", "BI /L 5 ID abcEI", false},
        {"binary EI inside data", "BI /F /Fl ID \x80\x81 EI \x90\x91 EI Q"s, false},
        {"binary gap holding an image start", "BI /F /Fl ID \x80\x81 EI \x90 BI /W 1 EI Q"s, false},
        {"no EI after ID", "BI /F /Fl ID \x80\x81 no end"s, false},
        {"EI right after ID", "BI /F /Fl ID EI Q", false},
        {"EI needs a delimiter after it", "BI /F /Fl ID a EIx b EI/Q", false},
        {"unreadable value", "BI /W ) ID xx EI Q", false},
        {"non-name key, no EI", "BI 5 ID xx", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = as_bytes(c.content);
        const auto read = inline_image(bytes, 0, 2, rasteriser_content_lexer());
        const auto own = inline_image(bytes, 0, 2, NullContentLexer{});
        EXPECT_EQ(read.by_fallback, !c.read_by_rasteriser);
        EXPECT_EQ(read.image, own.image);
        EXPECT_EQ(read.end, own.end);
    }
}

TEST(RasteriserContentLexer, InstalledOnce) {
    quorvant_render::install_content_lexer();
    EXPECT_EQ(&quorvant_content::content_lexer(), &rasteriser_content_lexer());
}

TEST(RasteriserContentLexer, TokenizerUsesIt) {
    // Stored deflate blocks keep the pixels as they are, so the data holds "EI" and "BI" tokens
    // as the search sees them.
    const std::string flate = deflate(" EI BI " + std::string(57, 'z'), 0);
    const std::string content = "q BI /W 8 /H 8 /BPC 8 /CS /G /F /Fl ID " + flate +
                                "\nEI Q BI /W 1 /H 1 /BPC 8 /CS /G ID x EI";
    quorvant_content::set_content_lexer(nullptr);
    const auto null_read = quorvant_content::parse_pieces(as_bytes(content), {});
    quorvant_content::set_content_lexer(&rasteriser_content_lexer());
    const auto parsed = quorvant_content::parse_pieces(as_bytes(content), {});
    ASSERT_EQ(parsed.ops.size(), 4u);
    EXPECT_EQ(parsed.ops[1].name, "BI");
    EXPECT_EQ(to_str(parsed.ops[1].image->data), flate);
    EXPECT_EQ(parsed.ops[2].name, "Q");
    EXPECT_EQ(to_str(parsed.ops[3].image->data), "x");
    EXPECT_EQ(parsed.uncertain_images, 0u);
    EXPECT_EQ(parsed.skipped, 0u);
    // The program's own rules alone cut the deflated image short.
    EXPECT_NE(to_str(null_read.ops[1].image->data), flate);
}

TEST(RasteriserContentLexer, HostileImagesFallBackWithoutHarm) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"deeply nested dictionary value", "BI /D " + std::string(100000, '[') + " ID x EI"},
        {"deeply nested dictionaries", "BI /D " + std::string(50000, '<') + " ID x EI"},
        // Decoding would need a pixmap of 2^32 pixels for a few bytes of data.
        {"huge image", "BI /W 65536 /H 65536 /BPC 8 /CS /G /F /Fl ID " + deflate("ab") + " EI"},
        {"huge run-length image", "BI /W 60000 /H 60000 /CS /RGB /BPC 8 /F /RL ID \x81\x00 EI"s},
        {"bad dimensions", "BI /W -1 /H 99999999999 /BPC 8 /CS /G ID x EI"},
        {"unterminated string in the dictionary", "BI /A (never closed ID x EI"},
        {"no BI at all", "BX /W 1 ID x EI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = as_bytes(c.content);
        const auto answer = rasteriser_content_lexer().first_instruction(bytes);
        EXPECT_FALSE(answer && answer->is_inline_image && !answer->data.empty());
        const auto read = inline_image(bytes, 0, 2, rasteriser_content_lexer());
        EXPECT_LE(read.end, bytes.size());
    }
}

TEST(RasteriserContentLexer, ThreadsReadIndependently) {
    const std::string content = "BI /W 2 /H 1 /BPC 8 /CS [/CalRGB <<>>] ID x EI y\nEI Q";
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < wrong.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const auto read = inline_image(as_bytes(content), 0, 2, rasteriser_content_lexer());
                if (!read.image || to_str(read.image->data) != "x EI y" || read.by_fallback) {
                    ++wrong[t];
                }
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace

}  // namespace content_lexer_test
