// The document information dictionary: reading entries, custom properties, setting and
// removing entries, and removing a standard's identification.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_organize/info.hpp"
#include "quorvant_organize/xmp.hpp"
#include "support.hpp"

namespace info_test {

namespace {

using namespace organize_test;
namespace qo = quorvant_organize;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Object 9 is left free for the information dictionary, which the tests add along with the trailer
// entry that points to it.
const std::string kCatalog = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                             "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                             "3 0 obj << /Type /Page >> endobj\n";

// The second argument goes into the trailer; its closing blank keeps it apart from whatever
// follows there.
Document with_info(const std::string& info_dict) {
    return open_body(kCatalog + "9 0 obj " + info_dict + " endobj\n", "/Info 9 0 R ");
}

// A value counts only if it is a string with something other than blanks in it. There is no XMP
// packet in this document, so whatever fails that test reads as absent.
TEST(Info, ReadsStringsThatAreNotBlank) {
    auto doc = with_info("<< /Title (\\000 Report \\000) /Author (   ) /Subject 42 /Keywords 10 0 R"
                         " /Creator <FEFF00E9> /Custom (x) >>");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. The ten bytes are two zeros, two spaces and "Report".
    EXPECT_EQ(qo::info(doc, "Title"), std::string("\0 Report \0", 10));  // untrimmed
    EXPECT_EQ(qo::info(doc, "Author"), std::nullopt);
    // A number is not converted to text, even though 42 could be printed.
    EXPECT_EQ(qo::info(doc, "Subject"), std::nullopt);
    EXPECT_EQ(qo::info(doc, "Keywords"), std::nullopt);  // a missing object
    // FEFF marks the string as big-endian UTF-16, so 00E9 is é, which comes back as the two UTF-8
    // bytes C3 A9.
    EXPECT_EQ(qo::info(doc, "Creator"), "\xc3\xa9");
    EXPECT_EQ(qo::info(doc, "Custom"), "x");
    EXPECT_EQ(qo::info(doc, "Producer"), std::nullopt);
    // An Info that is no dictionary reads as none.
    auto broken = open_body(kCatalog + "9 0 obj [(Title) (x)] endobj\n", "/Info 9 0 R ");
    EXPECT_EQ(qo::info(broken, "Title"), std::nullopt);
    EXPECT_TRUE(qo::custom_info(broken).empty());
}

TEST(Info, CustomEntriesAreTrimmedStringsInOrder) {
    auto doc = with_info("<< /Title (T) /Zeta ( word\\t) /Empty () /Blank (  ) /Number 7"
                         " /Alpha (a) /Trapped (True) /Bad#FFKey (b) >>");
    // Zeta before Alpha shows file order, not sorted order. Title and Trapped are standard keys;
    // Empty, Blank and Number hold no usable text. The name byte FF is not valid UTF-8 and comes
    // back as the replacement character EF BF BD.
    EXPECT_EQ(qo::custom_info(doc),
              (Pairs{{"Zeta", "word"}, {"Alpha", "a"}, {"Bad\xef\xbf\xbdKey", "b"}}));
    std::string many = "<<";
    for (int i = 0; i < 300; ++i) many += " /K" + std::to_string(i) + " (v)";
    // Of 300 valid entries only 256 are returned, so a huge dictionary cannot make the list grow
    // without limit.
    EXPECT_EQ(qo::custom_info(with_info(many + " >>")).size(), 256u);
}

TEST(Info, CustomKeyNames) {
    // A row without a message is a name that must be accepted.
    struct Row {
        std::string key;
        std::optional<std::string> message;
    };
    const std::string cant = "a custom property name can't contain ";
    // Standard names are compared with case, so "title" is free to use. The limit is in bytes: 127
    // pass, 128 do not. Blanks and control characters are refused beyond ASCII too: C2 A0 is
    // U+00A0 and C2 85 is U+0085. The last literal is split because the "f" would otherwise be
    // read as part of the hex escape before it.
    const Row rows[] = {
        {"", "a custom property needs a name"},
        {"Title", "Title is a standard document property, not a custom one"},
        {"title", std::nullopt},
        {"Trapped", "Trapped is a standard document property, not a custom one"},
        {std::string(127, 'a'), std::nullopt},
        {std::string(128, 'a'), "a custom property name is at most 127 bytes"},
        {"Project name", cant + "' '"},
        {"a#b", cant + "'#'"},
        {"a/b", cant + "'/'"},
        {"tab\there", cant + "'\\t'"},
        {"line\nfeed", cant + "'\\n'"},
        {"cr\r", cant + "'\\r'"},
        {std::string("nul\0", 4), cant + "'\\0'"},
        {"bell\x07", cant + "'\\u{7}'"},
        {"nbsp\xc2\xa0", cant + "'\\u{a0}'"},
        {"c1\xc2\x85", cant + "'\\u{85}'"},
        {"ideographic\xe3\x80\x80space", cant + "'\\u{3000}'"},
        {"Pr\xc3\xbc" "fer", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        auto r = qo::check_custom_key(row.key);
        if (row.message) {
            // This must stop the row, since reading the error of a successful result would not be
            // valid.
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message(), *row.message);
        } else {
            EXPECT_TRUE(r);
        }
    }
}

TEST(SetInfo, SetsTrimmedTextAndRemovesBlankValues) {
    auto doc = with_info("<< /Title (Old) /Author (A) >>");
    // Blanks and line ends around the value are dropped before it is stored, unlike on reading,
    // where info returns the text untrimmed.
    ASSERT_TRUE(qo::set_info(doc, "Title", "  New title \n"));
    EXPECT_EQ(*dict(doc, 9).get("Title"), Object::string("New title"));
    // A value of nothing but blanks is a request to remove the key, not to store an empty string.
    ASSERT_TRUE(qo::set_info(doc, "Author", " \t "));
    EXPECT_EQ(dict(doc, 9).get("Author"), nullptr);
    ASSERT_TRUE(qo::set_info(doc, "Subject", "\xc3\xa9t\xc3\xa9"));
    // Text beyond ASCII is stored as UTF-16 with its byte order mark: FE FF, then 00 E9, 00 74, 00
    // E9. The length of 8 is needed because of the zero bytes inside.
    EXPECT_EQ(*dict(doc, 9).get("Subject"),
              Object::string(std::string("\xfe\xff\x00\xe9\x00t\x00\xe9", 8)));
    EXPECT_EQ(qo::info(doc, "Subject"), "\xc3\xa9t\xc3\xa9");
    // A refused custom key changes nothing.
    auto before = doc.edits().size();
    EXPECT_EQ(qo::set_info(doc, "Bad key", "x").error().message(),
              "a custom property name can't contain ' '");
    EXPECT_EQ(doc.edits().size(), before);
    ASSERT_TRUE(qo::set_info(doc, "Project", "Q"));
    // The list holds Project alone, so the refused "Bad key" was not stored either.
    EXPECT_EQ(qo::custom_info(doc), (Pairs{{"Project", "Q"}}));
}

TEST(SetInfoEntry, WhereTheDictionaryLives) {
    // An inline dictionary becomes an object; a removal that finds nothing leaves it inline.
    auto inline_info = open_body(kCatalog, "/Info << /Title (T) >> ");
    // An empty optional asks for removal. Author is not there, so the trailer must keep its inline
    // dictionary and no object may be written.
    ASSERT_TRUE(qo::set_info_entry(inline_info, "Author", std::nullopt));
    EXPECT_TRUE(inline_info.trailer().get("Info")->as_dict());
    EXPECT_TRUE(inline_info.edits().empty());
    ASSERT_TRUE(qo::set_info(inline_info, "Author", "Ann"));
    // The first real change moves the dictionary into an object of its own, and the trailer must
    // refer to it; the old Title has to come along.
    auto made = inline_info.trailer().reference("Info");
    ASSERT_TRUE(made);
    EXPECT_EQ(*dict(inline_info, made->num).get("Title"), Object::string("T"));
    EXPECT_EQ(*dict(inline_info, made->num).get("Author"), Object::string("Ann"));

    // A referenced dictionary is stored under its own number, even when a removal found
    // nothing; any value is stored as given.
    auto referenced = with_info("<< /Title (T) >>");
    ASSERT_TRUE(qo::set_info_entry(referenced, "Nothing", std::nullopt));
    EXPECT_TRUE(referenced.is_edited(9));
    // Trapped is stored as a name, not a string. This function takes any object, while set_info
    // turns text into a string.
    ASSERT_TRUE(qo::set_info_entry(referenced, "Trapped", Object::name("False")));
    EXPECT_EQ(*dict(referenced, 9).get("Trapped"), Object::name("False"));

    // No usable Info: a removal does nothing, a set makes a new dictionary and leaves the
    // unusable object as it was.
    for (const std::string trailer : {"", "/Info 9 0 R ", "/Info 5 "}) {
        SCOPED_TRACE(trailer);
        // The three trailers give no Info at all, a reference to an array, and a plain number.
        // Object 9 exists in all of them, so reusing its number would overwrite the array.
        auto doc = open_body(kCatalog + "9 0 obj [1 2] endobj\n", trailer);
        ASSERT_TRUE(qo::set_info_entry(doc, "Title", std::nullopt));
        EXPECT_TRUE(doc.edits().empty());
        ASSERT_TRUE(qo::set_info(doc, "Title", "T"));
        auto ref = doc.trailer().reference("Info");
        ASSERT_TRUE(ref);
        EXPECT_NE(ref->num, 9u);
        // One entry means the new dictionary starts empty and holds only the Title just set.
        EXPECT_EQ(dict(doc, ref->num).size(), 1u);
        EXPECT_FALSE(doc.is_edited(9));
    }
}

// The declaration is found in the information dictionary alone, as this document has no XMP
// packet. Asking for the wrong standard is an error that edits nothing.
TEST(RemoveStandardId, PdfXEntriesOfInfo) {
    auto doc = with_info("<< /Title (T) /GTS_PDFXVersion (PDF/X-1:2001) >>");
    EXPECT_EQ(qo::remove_standard_id(doc, qo::StandardId::PdfA).error().message(),
              "the document doesn't declare PDF/A");
    EXPECT_TRUE(doc.edits().empty());
    ASSERT_TRUE(qo::remove_standard_id(doc, qo::StandardId::PdfX));
    EXPECT_EQ(dict(doc, 9).get("GTS_PDFXVersion"), nullptr);
    EXPECT_EQ(*dict(doc, 9).get("Title"), Object::string("T"));
    // Asking again must fail, which shows that no trace of the declaration was left behind.
    EXPECT_EQ(qo::remove_standard_id(doc, qo::StandardId::PdfX).error().message(),
              "the document doesn't declare PDF/X");
}

// A packet with a title and a three-item creator list, the middle one blank.
Document with_packet(const std::string& info_dict) {
    // With one Info dictionary and one packet in the same document, a test can make either source
    // blank and see which one answers.
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
        "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/"
        "elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Word</rdf:li>"
        "</rdf:Alt></dc:title><dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li> </rdf:li>"
        "<rdf:li>Bob</rdf:li></rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta>";
    return open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                     "3 0 obj << /Type /Page >> endobj\n"
                     "4 0 obj << /Type /Metadata /Subtype /XML /Length {{len}} >>\nstream\n" +
                         packet + "\nendstream endobj\n9 0 obj " + info_dict + " endobj\n",
                     "/Info 9 0 R ");
}

TEST(RemoveStandardId, PdfAPropertiesLeaveThePacket) {
    // The PDF/A properties come in both forms XMP allows: part and conformance as attributes, amd
    // as an element. The element stands in a second Description that does not declare the pdfaid
    // prefix itself, and must go all the same.
    const std::string packet =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
        "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/"
        "pdfa/ns/id/\" pdfaid:part=\"2\" pdfaid:conformance=\"B\"/><rdf:Description "
        "rdf:about=\"\"><pdfaid:amd>2005</pdfaid:amd><dc:format>application/pdf</dc:format>"
        "</rdf:Description></rdf:RDF></x:xmpmeta>";
    auto doc = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R /Metadata 4 0 R >> endobj\n"
                         "2 0 obj << /Type /Pages /Kids [3 0 R] >> endobj\n"
                         "3 0 obj << /Type /Page >> endobj\n"
                         "4 0 obj << /Type /Metadata /Subtype /XML /Length {{len}} >>\nstream\n" +
                         packet + "\nendstream endobj\n");
    EXPECT_EQ(qo::remove_standard_id(doc, qo::StandardId::PdfX).error().message(),
              "the document doesn't declare PDF/X");
    ASSERT_TRUE(qo::remove_standard_id(doc, qo::StandardId::PdfA));
    auto data = doc.get(4)->as_stream()->decoded_within(1 << 20);
    // The packet is compared in full, so everything but the three properties must be unchanged.
    // The xmlns:pdfaid declaration stays, and the Description that held the attributes remains as
    // an empty element.
    EXPECT_EQ(std::string(data->begin(), data->end()),
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/"
              "22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/"
              "pdfa/ns/id/\"/><rdf:Description rdf:about=\"\"><dc:format>application/pdf"
              "</dc:format></rdf:Description></rdf:RDF></x:xmpmeta>");
    // The namespace declaration left in the packet must not count as declaring PDF/A.
    EXPECT_EQ(qo::remove_standard_id(doc, qo::StandardId::PdfA).error().message(),
              "the document doesn't declare PDF/A");
}

// The packet answers for a key whose Info value is blank or not a string; here Title is spaces and
// Author is a number.
TEST(Info, FallsBackToTheXmpPacket) {
    auto doc = with_packet("<< /Title (   ) /Author 3 /CreationDate () >>");
    EXPECT_EQ(qo::info(doc, "Title"), "Word");
    // The creator list is joined with "; " and its blank middle item is dropped, so there is no
    // empty name between the two.
    EXPECT_EQ(qo::info(doc, "Author"), "Ann; Bob");
    // The Info string is empty and the packet has no date either, so there is nothing to fall back
    // to.
    EXPECT_EQ(qo::info(doc, "CreationDate"), std::nullopt);
    // Setting mirrors into the packet, which stays one unfiltered stream in its object.
    ASSERT_TRUE(qo::set_info(doc, "Title", "New"));
    EXPECT_EQ(qo::info(with_packet("<< >>"), "Title"), "Word");
    EXPECT_TRUE(doc.is_edited(4));
    EXPECT_EQ(qo::xmp::get_property(doc, "Title"), "New");
    // A blank value must remove the title from the packet as well; otherwise the fallback would
    // bring it back on the next read.
    ASSERT_TRUE(qo::set_info(doc, "Title", "  "));
    EXPECT_EQ(qo::xmp::get_property(doc, "Title"), std::nullopt);
}

}  // namespace

}  // namespace info_test
