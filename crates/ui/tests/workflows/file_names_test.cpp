// The names the workflows give files the user does not name one by one.

#include "quorvant_ui/workflows/file_names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace file_names_test {

namespace {

using namespace quorvant_ui::workflows::files;

// Pins down the naming rules by tables of inputs and exact results: a check that a name is plain,
// two cleaners for typed and stored names, the builder of split-part names and the numbering of
// repeats. The cleaners differ on purpose-built cases: a typed name loses its extension and may
// come out empty, while an attachment keeps its extension and falls back to a default. Length
// limits count bytes, so the long cases use two- and three-byte letters to show that no character
// is cut in half.
TEST(PlainFileName, Table) {
    // A single letter before the colon reads as a drive and is refused, while a digit there is
    // accepted. A control character is accepted too, and "CON" counts for nothing at the end of a
    // longer stem.
    const struct {
        const char* name;
        bool plain;
    } cases[] = {
        {"Report (pages 1-2) [final].pdf", true},
        {"", false},
        {"a/b.pdf", false},
        {"a\\b.pdf", false},
        {"C:report.pdf", false},
        {"z:", false},
        {"1:report.pdf", true},
        {"report.", false},
        {"report ", false},
        {"\x01 control and CON.pdf", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_plain_file_name(c.name), c.plain);
    }
}

TEST(FileStemFromUser, Table) {
    const std::string letters300(300, 'a');
    // 199 ASCII bytes and then a two-byte character that the 200-byte cut would split.
    const std::string split_char = std::string(199, 'b') + "\u00E9" + "tail";
    // Surrounding blanks go before the extension is looked for, or "?.PDF  " would keep it, and
    // only one ".pdf" is removed. A device name is recognised by the part before the dot, hence
    // "_Lpt1.notes". The control-character literal is split because "\x01b" would be read as one
    // longer escape.
    const struct {
        std::string typed;
        std::string stem;
    } cases[] = {
        {"  My: report?.PDF  ", "My_ report_"},
        {".pdf", ""},
        {"   \t ", ""},
        {". . ..", ""},
        {"con", "_con"},
        {"Lpt1.notes", "_Lpt1.notes"},
        {"COM10", "COM10"},
        {"LPT0", "LPT0"},
        {letters300, std::string(200, 'a')},
        {split_char, std::string(199, 'b')},
        {"a\x01" "b\x7F" "c\u0085d", "a_b_c_d"},
        {"x<y>z|w*\"q\"\\", "x_y_z_w__q__"},
        {"\u3000name.pdf\u00A0", "name"},
        {"name.pdf.pdf", "name.pdf"},
        {"trailing... . ", "trailing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(file_stem_from_user(c.typed), c.stem);
    }
}

TEST(AttachmentFileName, Table) {
    // Control and direction characters are dropped here, where the typed-name cleaner puts "_" for
    // a control character; separators and colons still become "_". Superscript digits count as
    // device digits. The last row gives its length because a plain literal would end at the NUL.
    const struct {
        std::string stored;
        std::string name;
    } cases[] = {
        {"", "attachment"},
        {"...", "attachment"},
        {"notes.txt . .", "notes.txt"},
        {"evil\u202Etxt.exe", "eviltxt.exe"},
        {"tab\there.pdf", "tabhere.pdf"},
        {"LPT\u00B2.txt", "_LPT\u00B2.txt"},
        {"com\u00B9", "_com\u00B9"},
        {"nul .txt", "_nul .txt"},
        {"COM10.txt", "COM10.txt"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"C:\\data\\a.pdf", "C__data_a.pdf"},
        {"  \u200Fname\u2066.csv\r\n", "name.csv"},
        {std::string("a\0b", 3), "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const std::string got = attachment_file_name(c.stored);
        EXPECT_EQ(got, c.name);
        // Ties the cleaner to the checker, for the fallback name as well.
        EXPECT_TRUE(is_plain_file_name(got));
    }
}

TEST(SplitNames, StemsTitlesAndPages) {
    EXPECT_EQ(document_stem("Report.pdf"), "Report");
    EXPECT_EQ(document_stem("Report.PDF"), "Report");
    // Only the all-lower and all-upper spellings are taken off; a mixed one stays in the stem.
    EXPECT_EQ(document_stem("scan.Pdf"), "scan.Pdf");
    EXPECT_EQ(document_stem("a.pdf.pdf"), "a.pdf");

    EXPECT_EQ(title_for_name("Part 1: Intro/Overview (draft), v1.2_b-c"),
              "Part 1_ Intro_Overview (draft), v1.2_b-c");
    // Letters and numerals of other scripts are kept, even the Roman numeral and the fraction.
    EXPECT_EQ(title_for_name("Глава ٣ 第二章 Ⅻ ½"), "Глава ٣ 第二章 Ⅻ ½");
    EXPECT_EQ(title_for_name("a?b*c\tz"), "a_b_c_z");

    EXPECT_EQ(split_part_name("Report", nullptr, 5, 5), "Report (page 5).pdf");
    EXPECT_EQ(split_part_name("Report", nullptr, 3, 4), "Report (pages 3-4).pdf");
    const std::string title = "Intro";
    // A title takes the place of the page numbers, so 1 and 9 do not appear.
    EXPECT_EQ(split_part_name("Report", &title, 1, 9), "Report - Intro.pdf");
}

TEST(SplitNames, LongNamesAreFittedAtCharacterBoundaries) {
    // A 400-character title of two-byte letters: the title gives way, the stem stays.
    std::string title;
    for (int i = 0; i < 400; ++i) title += "\u00E9";
    const std::string long_title = split_part_name("Manual", &title, 1, 10);
    EXPECT_LE(long_title.size(), kMaxNameBytes);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(long_title.rfind("Manual - ", 0), 0u);
    EXPECT_TRUE(long_title.ends_with("\u00E9.pdf"));

    // A long stem with page numbers: the stem is cut, the numbers and extension stay.
    const std::string stem(300, 's');
    const std::string pages = split_part_name(stem, nullptr, 1000, 2000);
    // One-byte letters can be cut to fill the limit exactly; with wider letters the name may end a
    // little short of it.
    EXPECT_EQ(pages.size(), kMaxNameBytes);
    EXPECT_TRUE(pages.ends_with(" (pages 1000-2000).pdf"));

    // A stem of three-byte characters is never cut inside one.
    std::string wide;
    for (int i = 0; i < 100; ++i) wide += "\u4E2D";
    const std::string wide_name = split_part_name(wide, nullptr, 1, 2);
    EXPECT_LE(wide_name.size(), kMaxNameBytes);
    // What is left without the suffix must be whole three-byte letters.
    EXPECT_EQ((wide_name.size() - std::string(" (pages 1-2).pdf").size()) % 3, 0u);

    // A name that fits is left alone, even at the limit.
    const std::string suffix = " (pages 1-2).pdf";
    const std::string exact(kMaxNameBytes - suffix.size(), 'n');
    EXPECT_EQ(split_part_name(exact, nullptr, 1, 2), exact + suffix);
    // The 10 are the stem's bytes and the 7 are " - " and ".pdf", so the name lands exactly on the
    // limit.
    const std::string short_title(kMaxNameBytes - 10 - 7, 't');
    EXPECT_EQ(split_part_name("0123456789", &short_title, 1, 2),
              "0123456789 - " + short_title + ".pdf");
}

TEST(UniqueNames, NumbersRepeatsByUnicodeLowerCase) {
    UniqueNames names;
    EXPECT_EQ(names.take("Book - Straße.pdf"), "Book - Straße.pdf");
    // Lower-casing keeps "ß" apart from "ss", so this is a new name. The next two do match the
    // first and become (2) and (3), each in its own spelling.
    EXPECT_EQ(names.take("Book - STRASSE.pdf"), "Book - STRASSE.pdf");  // full folding differs
    EXPECT_EQ(names.take("book - straße.pdf"), "book - straße (2).pdf");
    EXPECT_EQ(names.take("BOOK - STRAßE.pdf"), "BOOK - STRAßE (3).pdf");
    EXPECT_EQ(names.take("Ελλάδα.pdf"), "Ελλάδα.pdf");
    EXPECT_EQ(names.take("ΕΛΛΆΔΑ.pdf"), "ΕΛΛΆΔΑ (2).pdf");
    // A numbered name that would pass the limit is cut before its number.
    const std::string full = std::string(kMaxNameBytes - 4, 'x') + ".pdf";
    EXPECT_EQ(names.take(full), full);
    const std::string again = names.take(full);
    EXPECT_LE(again.size(), kMaxNameBytes);
    EXPECT_TRUE(again.ends_with(" (2).pdf"));
}

}  // namespace

}  // namespace file_names_test
