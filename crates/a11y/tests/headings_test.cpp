// Headings of built structure trees with their levels, titles and pages, and the text of marked
// content as the page's glyphs place it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_a11y/headings.hpp"
#include "quorvant_model/page_tree.hpp"
#include "support.hpp"

namespace a11y_test {
namespace {

namespace hd = quorvant_a11y::headings;

// Builds the large inputs below. Reserving the full size first keeps a million repetitions from
// growing the string step by step; n = 0 gives an empty string.
std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

// MCID 0 to 3 on page 10, each in its own BT.
const std::string kPage = "/H <</MCID 0>> BDC BT /F1 12 Tf 10 150 Td (Intro) Tj ET EMC\n"
                          "/H <</MCID 1>> BDC BT /F1 12 Tf 10 130 Td (Ch. 1) Tj ET EMC\n"
                          "/H <</MCID 2>> BDC BT /F1 12 Tf 10 110 Td (   ) Tj ET EMC\n"
                          "/H <</MCID 3>> BDC BT /F1 12 Tf 14 TL 10 90 Td (Chapter   one) ' (intro) ' ET EMC";

// page counts from zero. element stays empty for a heading written directly inside its parent's
// /K, which has no object number to report.
struct Want {
    unsigned level;
    std::string title;
    std::uint64_t page;
    std::optional<std::uint32_t> element;
};

TEST(Headings, LevelsTitlesAndPages) {
    struct Case {
        const char* name;
        std::string structure;
        std::vector<Want> want;
    };
    // Every case adds its own object 30 as the root's only kid. The role map makes /Title1 an H1
    // and /Chapter a Sect, so the cases can check that types are mapped before they are judged.
    const std::string root = "4 0 obj << /Type /StructTreeRoot /K 30 0 R /RoleMap << /Title1 /H1 /Chapter /Sect >> >> endobj\n";
    // A plain H takes its level from the Art and Sect elements around it, at least 1: object 33
    // lies in Art 31 and in Chapter 32, which maps to Sect, so it gets 2. A title is the first of
    // ActualText, marked text, Alt and T that is not blank. Object 33 of the third case has only
    // the blank MCID 2 and the absent 9, so it is dropped. The cut at 256 counts characters: \351
    // is é, two bytes in UTF-8, which leaves 512 bytes.
    const Case cases[] = {
        {"H in a Sect of the Document takes level 1 and its marked text",
         root + "30 0 obj << /S /Document /K 31 0 R >> endobj\n"
                "31 0 obj << /S /Sect /P 30 0 R /K 32 0 R >> endobj\n"
                "32 0 obj << /S /H /P 31 0 R /Pg 10 0 R /K 0 >> endobj",
         {{1, "Intro", 0, 32}}},
        {"section depth: H in Sect in Art is 2, at the root 1; H3 is 3 anywhere",
         root + "30 0 obj << /S /Document /K [31 0 R 34 0 R << /S /H3 /Pg 10 0 R /K 0 >>] >> endobj\n"
                "31 0 obj << /S /Art /K 32 0 R >> endobj\n"
                "32 0 obj << /S /Chapter /K 33 0 R >> endobj\n"
                "33 0 obj << /S /H /Pg 10 0 R /K 0 >> endobj\n"
                "34 0 obj << /S /H /Pg 10 0 R /K 1 >> endobj",
         {{2, "Intro", 0, 33}, {1, "Ch. 1", 0, 34}, {3, "Intro", 0, std::nullopt}}},
        {"ActualText wins over marked text; blank marked text falls to Alt; nothing else is left out",
         root + "30 0 obj << /S /Document /K [31 0 R 32 0 R 33 0 R 34 0 R] >> endobj\n"
                "31 0 obj << /S /H1 /Pg 10 0 R /ActualText (Chapter 1) /K 1 >> endobj\n"
                "32 0 obj << /S /H1 /Pg 10 0 R /Alt (Summary) /T (Title) /K 2 >> endobj\n"
                "33 0 obj << /S /H1 /Pg 10 0 R /K [2 9] >> endobj\n"
                "34 0 obj << /S /H2 /Pg 10 0 R /ActualText (  ) /T (From T) >> endobj",
         {{1, "Chapter 1", 0, 31}, {1, "Summary", 0, 32}, {2, "From T", 0, 34}}},
        {"the page comes from an MCR; no page anywhere leaves the heading out",
         root + "30 0 obj << /S /Document /K [31 0 R 32 0 R] >> endobj\n"
                "31 0 obj << /S /H1 /K << /Type /MCR /Pg 13 0 R /MCID 0 >> >> endobj\n"
                "32 0 obj << /S /H1 /T (Lost) /K 0 >> endobj",
         {{1, "Page four", 3, 31}}},
        {"headings inside headings are not listed; a heading reached twice is listed once",
         root + "30 0 obj << /S /Document /K [31 0 R 31 0 R << /S /Sect /K 31 0 R >>] >> endobj\n"
                "31 0 obj << /S /H1 /Pg 10 0 R /K [0 32 0 R] >> endobj\n"
                "32 0 obj << /S /H2 /Pg 10 0 R /K 1 >> endobj",
         {{1, "Intro Ch. 1", 0, 31}}},
        {"white space collapses; a role-mapped Title1 is an H1",
         root + "30 0 obj << /S /Title1 /Pg 10 0 R /K 3 >> endobj", {{1, "Chapter one intro", 0, 30}}},
        {"the title is cut after 256 characters",
         root + "30 0 obj << /S /H4 /Pg 10 0 R /ActualText (" + repeat("\\351", 300) + ") >> endobj",
         {{4, repeat("\xC3\xA9", 256), 0, 30}}},
        {"headings nested in a cycle end at the first repeated element",
         root + "30 0 obj << /S /Sect /K [31 0 R] >> endobj\n"
                "31 0 obj << /S /Sect /K [30 0 R 32 0 R] >> endobj\n"
                "32 0 obj << /S /H /Pg 10 0 R /K [0 30 0 R 31 0 R 32 0 R] >> endobj",
         {{2, "Intro", 0, 32}}},
    };
    // The page objects run from 10, so the /Pg 13 0 R above is the fourth page, index 3. MCID 0
    // also occurs on the first page, so text taken from the wrong page would show up as "Intro".
    const std::vector<std::string> pages{kPage, "", "", "/X <</MCID 0>> BDC BT /F1 12 Tf (Page four) Tj ET EMC"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = open_bytes(text_pdf(pages, c.structure));
        const auto got = hd::headings(doc);
        // This must stop the test on a mismatch, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(got.size(), c.want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].level, c.want[i].level) << i;
            EXPECT_EQ(got[i].title, c.want[i].title) << i;
            EXPECT_EQ(got[i].page, c.want[i].page) << i;
            EXPECT_EQ(got[i].element ? std::optional(got[i].element->num) : std::nullopt, c.want[i].element) << i;
        }
    }
}

TEST(Headings, LimitsHoldOnHostileTrees) {
    // 20,000 headings in one array stop at 10,000; a chain of 400 nested Sects stops at depth
    // 256 without deepening the call stack.
    std::string many = "4 0 obj << /Type /StructTreeRoot /K [" + repeat("<< /S /H1 /Pg 10 0 R /T (x) >> ", 20000) + "] >> endobj";
    // The titles come from /T, so the page can stay empty and only the limit on the list decides
    // the count.
    EXPECT_EQ(hd::headings(open_bytes(text_pdf({""}, many))).size(), hd::kMaxHeadings);

    std::string deep = "4 0 obj << /Type /StructTreeRoot /K 30 0 R >> endobj\n";
    // Makes objects 30 to 429, each the only kid of the one before; the last one points to 430,
    // the heading that lies too deep.
    for (int i = 0; i < 400; ++i)
        deep += std::to_string(30 + i) + " 0 obj << /S /Sect /K " + std::to_string(31 + i) + " 0 R >> endobj\n";
    deep += "430 0 obj << /S /H1 /Pg 10 0 R /T (Deep) >> endobj\n";
    deep += "500 0 obj << /S /H1 /Pg 10 0 R /T (Shallow) >> endobj";
    // Only the root has exactly this /K, so the replacement adds object 500 beside the chain and
    // changes no link inside it.
    replace_all(deep, "/K 30 0 R", "/K [30 0 R 500 0 R]");
    const auto got = hd::headings(open_bytes(text_pdf({""}, deep)));
    // Reaching the depth limit drops what lies below it but does not end the walk: the sibling
    // after the chain is still listed.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].title, "Shallow");
}

TEST(McidTexts, SpacingLinesFontsAndStates) {
    struct Case {
        const char* name;
        std::string content;
        hd::McidTexts want;
    };
    // 300 is 44 more than the 256 states that are kept, so the excess is counted without being
    // saved.
    const std::string q300 = repeat("q ", 300);
    const std::string Q300 = repeat("Q ", 300);
    // A gap is measured in em: -300 in TJ is 0.3 em and parts words, -50 is 0.05 em and does not.
    // In the q case /F9 is a missing font, so a letter shows only while /F1 is set. A returns
    // after 300 balanced pairs. The 44 excess Q leave /F1 in force, so B shows; the 10 excess Q
    // leave /F9 in force, so C is lost; the last 256 Q bring /F1 back for D.
    const Case cases[] = {
        {"TJ at -300 is a word gap, at -50 is not",
         "/P <</MCID 1>> BDC BT /F1 12 Tf [(Hello) -300 (World)] TJ ET EMC "
         "/P <</MCID 2>> BDC BT /F1 12 Tf [(Hello) -50 (World)] TJ ET EMC",
         {{1, "Hello World"}, {2, "HelloWorld"}}},
        {"a new line through Td is a space; a jump back by more than an em too",
         "/P <</MCID 1>> BDC BT /F1 12 Tf 10 100 Td (Hello) Tj 0 -14 Td (World) Tj ET EMC "
         "/P /P7 BDC BT /F1 12 Tf 100 50 Td (B) Tj -60 0 Td (A) Tj ET EMC",
         {{1, "Hello World"}, {7, "B A"}}},
        {"text outside marked content, in a missing font and in a form gives nothing; "
         "a missing font does not move the text either",
         "BT /F1 12 Tf (Outside) Tj ET /P <</MCID 1>> BDC BT /F1 12 Tf (ab) Tj /F9 12 Tf "
         "(hidden text here) Tj /F1 12 Tf (cd) Tj ET /Fm Do EMC /Artifact BMC BT /F1 12 Tf (x) Tj ET EMC",
         {{1, "abcd"}}},
        {"BMC inherits the MCID, a missing property list none",
         "/P <</MCID 1>> BDC /Span BMC BT /F1 12 Tf (in) Tj ET EMC EMC /P /Nope BDC BT /F1 12 Tf (out) Tj ET EMC",
         {{1, "in"}}},
        {"300 q and 300 Q restore the state; Q beyond 256 saved states only uncount the excess q",
         "/P <</MCID 1>> BDC BT /F1 12 Tf " + q300 + "/F9 12 Tf " + Q300 + "(A) Tj " +
             repeat("q ", 256) + "/F9 12 Tf " + repeat("q ", 44) + "/F1 12 Tf " + repeat("Q ", 44) +
             "(B) Tj " + repeat("Q ", 256) + repeat("q ", 256) + "/F9 12 Tf " + repeat("q ", 10) +
             repeat("Q ", 10) + "(C) Tj " + repeat("Q ", 256) + "(D) Tj ET EMC",
         {{1, "ABD"}}},
        {"quote operators move to the next line first; the double quote sets Tw and Tc",
         "/P <</MCID 1>> BDC BT /F1 12 Tf 14 TL 10 100 Td (one) Tj (two) ' 5 1 (three) \" ET EMC "
         "/P <</MCID 2>> BDC BT /F1 12 Tf 20 Tw (a b) Tj ET EMC",
         {{1, "one two three"}, {2, "a b"}}},
        {"horizontal scaling and a scaled CTM keep the gap test in em",
         "/P <</MCID 1>> BDC q 3 0 0 3 0 0 cm BT /F1 4 Tf 50 Tz [(ab) -300 (cd)] TJ ET Q EMC",
         {{1, "ab cd"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree root has no kids: the texts are gathered from the page's content alone and need
        // no tags.
        const auto doc = open_bytes(text_pdf({c.content}, "4 0 obj << /Type /StructTreeRoot >> endobj"));
        const auto pages = quorvant_model::pages(doc);
        ASSERT_EQ(pages.size(), 1u);
        // The whole map is compared, so text filed under an unexpected MCID fails as well, and an
        // MCID without text must have no entry.
        EXPECT_EQ(hd::mcid_texts(doc, pages[0].dict), c.want);
    }
}

TEST(McidTexts, BoundedOnHugeContent) {
    // 100,000 MCIDs, a TJ of a million numbers and an MCID whose text would grow past the cap.
    std::string content;
    // These sequences are all empty and must leave nothing in the result, which is why one entry
    // is expected below.
    for (int i = 0; i < 100000; ++i) content += "/P <</MCID " + std::to_string(i) + ">> BDC EMC ";
    // MCID 5 is used a second time, now with text. The 400 strings of 8 letters offer 3,200 bytes
    // after the "x", enough to pass the cap.
    content += "/P <</MCID 5>> BDC BT /F1 12 Tf [" + repeat("1 ", 1000000) + "(x)] TJ " +
               repeat("(abcdefgh) Tj ", 400) + "ET EMC";
    const auto doc = open_bytes(text_pdf({content}, "4 0 obj << /Type /StructTreeRoot >> endobj"));
    const auto texts = hd::mcid_texts(doc, quorvant_model::pages(doc)[0].dict);
    ASSERT_EQ(texts.size(), 1u);
    const auto& t = texts.at(5);
    // The cap is not an exact cut: the text may run past it by up to 16 bytes, so callers must not
    // take kMaxMarkedBytes as the largest possible size.
    EXPECT_GT(t.size(), hd::kMaxMarkedBytes);
    EXPECT_LE(t.size(), hd::kMaxMarkedBytes + 16);
    // The million small TJ moves come before any text of this MCID, so they must not put a space
    // in front of the "x".
    EXPECT_EQ(t.substr(0, 9), "xabcdefgh");
}

}  // namespace
}  // namespace a11y_test
