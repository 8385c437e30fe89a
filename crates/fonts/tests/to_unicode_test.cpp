#include "quorvant_fonts/pdf/to_unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace to_unicode_test {

using namespace quorvant_fonts::pdf;

namespace {

Unicode parse(std::string_view text) {
    Unicode u;
    parse_to_unicode(text, u);
    return u;
}

} // namespace

TEST(ToUnicode, EdgeCases) {
    struct Row {
        const char* cmap;
        std::uint32_t code;
        std::optional<std::string> text;
    };
    const Row rows[] = {
        // Bad sources skip the bfchar entry only.
        {"2 beginbfchar <> <0041> <0042> <0042> endbfchar", 0x42, "B"},
        {"2 beginbfchar <123> <0041> <0042> <0042> endbfchar", 0x42, "B"},
        // A bad bfrange bound ends the section.
        {"2 beginbfrange <> <0010> <0041> <0020> <0021> <0041> endbfrange", 0x20, std::nullopt},
        {"2 beginbfrange <123> <0010> <0041> <0020> <0021> <0041> endbfrange", 0x21, std::nullopt},
        // ... and the next section is read again.
        {"1 beginbfrange <1> <2> <41> endbfrange 1 beginbfchar <05> <0043> endbfchar", 5, "C"},
        // Codes are numbers.
        {"1 beginbfchar <41> <0061> endbfchar", 0x41, "a"},
        {"1 beginbfchar <0041> <0061> endbfchar", 0x41, "a"},
        {"1 beginbfchar <0102030405> <0061> endbfchar", 33752069, "a"},
        {"1 beginbfchar <0102030405> <0061> endbfchar", 0x05, std::nullopt},
        // Range limits.
        {"1 beginbfrange <0000> <FFFF> <0041> endbfrange", 0xFFFF, "@"}, // 0x41 + 0xFFFF wraps
        {"1 beginbfrange <0000> <10000> <0041> endbfrange", 0, std::nullopt},
        {"1 beginbfrange <0005> <0004> <0041> endbfrange", 4, std::nullopt},
        {"1 beginbfrange <0041> <0041> <0061> endbfrange", 0x41, "a"},
        // Arrays are explicit mappings; non-strings advance the code.
        {"1 beginbfrange <0010> <0012> [<0041> /x <0043> <0044>] endbfrange", 16, "A"},
        {"1 beginbfrange <0010> <0012> [<0041> /x <0043> <0044>] endbfrange", 17, std::nullopt},
        {"1 beginbfrange <0010> <0012> [<0041> /x <0043> <0044>] endbfrange", 18, "C"},
        {"1 beginbfrange <0010> <0012> [<0041> /x <0043> <0044>] endbfrange", 19, std::nullopt},
        {"1 beginbfrange <0012> <0010> [<0041>] <0020> <0020> <0042> endbfrange", 0x20, "B"},
        // Last mapping wins between bfchar and bfrange.
        {"1 beginbfchar <0011> <0058> endbfchar 1 beginbfrange <0010> <0012> <0041> endbfrange",
         0x11, "B"},
        {"1 beginbfrange <0010> <0012> <0041> endbfrange 1 beginbfchar <0011> <0058> endbfchar",
         0x11, "X"},
        {"2 beginbfrange <0010> <0020> <0041> <0015> <0016> <0061> endbfrange", 0x16, "b"},
        {"2 beginbfrange <0010> <0020> <0041> <0015> <0016> <0061> endbfrange", 0x17, "H"},
        // Unit arithmetic on the last unit.
        {"1 beginbfrange <0020> <0021> <00FF> endbfrange", 33, "\xC4\x80"},
        {"1 beginbfrange <0020> <0021> <FFFF> endbfrange", 33, std::string("\0", 1)},
        {"1 beginbfrange <0020> <0021> <D835DFFF> endbfrange", 33, "\xEF\xBF\xBD\xEE\x80\x80"},
        {"1 beginbfrange <0020> <0021> <D835DC00> endbfrange", 33, "\xF0\x9D\x90\x81"},
        // Odd destination bytes.
        {"1 beginbfchar <01> <004100> endbfchar", 1, std::string("A\0", 2)},
        // Ligature text.
        {"1 beginbfchar <01> <006600660069> endbfchar", 1, "ffi"},
        // Codes above 65,535 use the stretch search.
        {"1 beginbfrange <00010000> <00010002> <0041> endbfrange", 0x10002, "C"},
        {"1 beginbfchar <00010000> <0041> endbfchar", 0x10000, "A"},
        // Nothing but a codespace.
        {"1 begincodespacerange <0000> <FFFF> endcodespacerange", 0x41, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cmap << " code " << r.code);
        EXPECT_EQ(parse(r.cmap).text(r.code), r.text);
    }
}

TEST(ToUnicode, LongDestinationKeeps256Units) {
    std::string cmap = "1 beginbfchar <01> <";
    for (int i = 0; i < 300; ++i)
        cmap += "0041";
    cmap += "> endbfchar";
    EXPECT_EQ(parse(cmap).text(1), std::string(256, 'A'));
}

TEST(ToUnicode, EncodingTextsOnlyWhereTheCMapIsSilent) {
    Unicode u;
    u.encoding_texts = {{0x41, "A"}, {0x42, "B"}};
    parse_to_unicode("1 beginbfchar <41> <0078> endbfchar", u);
    EXPECT_EQ(u.text(0x41), "x");
    EXPECT_EQ(u.text(0x42), "B");
}

TEST(ToUnicode, AllowanceStopsTheParse) {
    // 1,048,576 single mappings exhaust the allowance; the next mapping is not taken.
    std::string cmap;
    cmap.reserve(1048577 * 20);
    cmap += "beginbfchar\n";
    for (std::uint32_t i = 0; i < 1048577; ++i) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "<%06X> <0041>\n", i);
        cmap.append(buf, static_cast<std::size_t>(n));
    }
    cmap += "endbfchar";
    const Unicode u = parse(cmap);
    EXPECT_EQ(u.text(1048575), "A");
    EXPECT_EQ(u.text(1048576), std::nullopt);

    // With one unit left a range no longer fits.
    std::string almost = "beginbfchar\n";
    for (std::uint32_t i = 0; i < 1048575; ++i) {
        char buf[32];
        const int n = std::snprintf(buf, sizeof buf, "<%06X> <0041>\n", i);
        almost.append(buf, static_cast<std::size_t>(n));
    }
    almost += "endbfchar beginbfrange <FFFF00> <FFFF01> <0042> endbfrange";
    EXPECT_EQ(parse(almost).text(0xFFFF00), std::nullopt);
}

TEST(ToUnicode, Utf16Leniency) {
    EXPECT_EQ(utf16("\xD8\x3D\xDE\x00"), "\xF0\x9F\x98\x80");
    // An unpaired high surrogate gives U+FFFD and the next unit is read by itself.
    EXPECT_EQ(utf16(std::string("\xD8\x3D\x00\x41", 4)), "\xEF\xBF\xBD"
                                                         "A");
    EXPECT_EQ(utf16("\xDC\x00"), "\xEF\xBF\xBD");
    EXPECT_EQ(code_units("\x12"), (std::vector<std::uint16_t>{0x1200}));
}

}  // namespace to_unicode_test
