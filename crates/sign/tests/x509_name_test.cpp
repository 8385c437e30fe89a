// Distinguished names: reading, the two display forms, and building a new subject.

#include "quorvant_sign/x509.hpp"

#include "hex.hpp"

#include <gtest/gtest.h>

namespace x509_name_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::x509::Bytes;
using quorvant_sign::x509::Name;
using sign_test::bytes_of;

// The tag and the value are chosen separately, so a row can pair a string type with whatever
// content it wants to test.
Bytes attr(const std::string& oid, std::uint8_t tag, const std::string& value) {
    return der::seq({der::oid(oid), der::tlv(tag, bytes_of(value))});
}
// The attributes end up in encoding order, not argument order: with O=B passed before CN=A, both
// elements start 30 08 06 03 55 04, and the next byte, 03 for CN against 0A for O, puts CN first.
Bytes rdn(std::vector<Bytes> attrs) {
    return der::set_of(attrs);
}

// A failed parse is recorded and gives an empty Name, so the calling test can go on to its
// remaining rows.
Name parsed(const Bytes& bytes) {
    const auto t = der::Tlv::only(bytes, false);
    EXPECT_TRUE(t.has_value());
    auto n = Name::parse(*t);
    EXPECT_TRUE(n.has_value()) << n.error().message();
    return n ? *n : Name{};
}

// The rows fix how the short name is chosen: the first CN wins, even when its text is empty;
// without a CN the organization is used; with neither, the whole display text. Attribute types
// without a known abbreviation show their dotted OID.
TEST(Name, DisplayForms) {
    struct Row {
        const char* what;
        std::vector<Bytes> rdns;
        std::string display, short_name;
    };
    // Expected texts are UTF-8. The BMPString bytes 00 4A 00 FC are two 16-bit units, J and
    // U+00FC, and come out as 4A C3 BC; the single T61String byte FC is read as the same character
    // and also becomes C3 BC.
    const std::vector<Row> rows = {
        {"C, O, CN keep their order",
         {rdn({attr("2.5.4.6", 0x13, "CH")}), rdn({attr("2.5.4.10", 0x0C, "Org")}),
          rdn({attr("2.5.4.3", 0x0C, "Alice")})},
         "C=CH, O=Org, CN=Alice",
         "Alice"},
        {"two CN: the first is the short name",
         {rdn({attr("2.5.4.3", 0x0C, "First")}), rdn({attr("2.5.4.3", 0x0C, "Second")})},
         "CN=First, CN=Second",
         "First"},
        {"comma and equals are not escaped",
         {rdn({attr("2.5.4.3", 0x0C, "Doe, John=X")}), rdn({attr("2.5.4.7", 0x13, "Bern")}),
          rdn({attr("2.5.4.8", 0x13, "BE")}), rdn({attr("2.5.4.11", 0x0C, "Unit")}),
          rdn({attr("1.2.840.113549.1.9.1", 0x16, "a@b.ch")})},
         "CN=Doe, John=X, L=Bern, ST=BE, OU=Unit, E=a@b.ch",
         "Doe, John=X"},
        {"an attribute of three elements is skipped",
         {rdn({der::seq({der::oid("2.5.4.3"), der::tlv(0x0C, bytes_of("Hidden")), der::null()})}),
          rdn({attr("2.5.4.10", 0x0C, "Org")})},
         "O=Org",
         "Org"},
        {"a UniversalString value is empty, and still the short name",
         {rdn({attr("2.5.4.10", 0x0C, "Org")}), rdn({attr("2.5.4.3", 0x1C, "\0\0\0A")})},
         "O=Org, CN=",
         ""},
        {"BMPString and T61String values",
         {rdn({attr("2.5.4.3", 0x1E, std::string("\0J\0\xfc", 4))}),
          rdn({attr("2.5.4.7", 0x14, "Z\xfcrich")})},
         "CN=J\xc3\xbc, L=Z\xc3\xbcrich",
         "J\xc3\xbc"},
        {"only a street: the whole display",
         {rdn({attr("2.5.4.9", 0x0C, "Main St 1")})},
         "2.5.4.9=Main St 1",
         "2.5.4.9=Main St 1"},
        {"two attributes in one RDN, in encoding order",
         {rdn({attr("2.5.4.10", 0x0C, "B"), attr("2.5.4.3", 0x0C, "A")})},
         "CN=A, O=B",
         "A"},
        {"empty", {}, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto bytes = der::seq(row.rdns);
        const auto n = parsed(bytes);
        EXPECT_EQ(n.display(), row.display);
        EXPECT_EQ(n.display_name(), row.short_name);
        // Parsing must keep the encoding it was given byte for byte, including attributes that the
        // display skips.
        EXPECT_EQ(n.der, bytes);
    }
}

TEST(Name, ParseErrors) {
    struct Row {
        const char* what;
        Bytes bytes;
        // Left empty where only the error kind is checked, not the wording.
        std::string message;
    };
    // Each row breaks one level further in: the outer tag, an attribute's OID (a lone 0x80
    // announces a further byte that never comes), and an RDN. In 30 03 31 01 30 the SET holds the
    // single byte 30, a tag with no length after it.
    const std::vector<Row> rows = {
        {"a SET where the Name belongs", sign_test::hex("31 00"),
         "malformed data: Name: expected tag 0x30, found 0x31"},
        {"an attribute type that is no OID",
         der::seq({rdn({der::seq({der::tlv(0x06, Bytes{0x80}), der::tlv(0x0C, bytes_of("x"))})})}),
         ""},
        {"an RDN whose content does not read", sign_test::hex("30 03 31 01 30"), ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto t = der::Tlv::only(row.bytes, false);
        // The outer element is well formed in all rows, so the error has to come from Name::parse.
        ASSERT_TRUE(t.has_value());
        const auto n = Name::parse(*t);
        ASSERT_FALSE(n.has_value());
        EXPECT_EQ(n.error().kind, quorvant_sign::SignError::Kind::Malformed);
        if (!row.message.empty()) {
            EXPECT_EQ(n.error().message(), row.message);
        }
    }
}

TEST(Name, Build) {
    struct Row {
        const char* what;
        std::array<std::string, 5> fields; // CN, OU, O, E, C
        std::string display;
    };
    // The arguments come in the order CN, OU, O, E, C but are written as C, O, OU, CN, E. Trimming
    // comes before the length check on the country, so "  de " passes as two letters while
    // "Germany" is dropped.
    const std::vector<Row> rows = {
        {"all five: C, O, OU, CN, E",
         {"Alice", "Unit", "Org", "a@b.ch", "ch"},
         "C=CH, O=Org, OU=Unit, CN=Alice, E=a@b.ch"},
        {"country trimmed and upper-cased", {"Bob", "", "", "", "  de "}, "C=DE, CN=Bob"},
        {"a country of more than two letters is left out",
         {"Bob", "", "", "", "Germany"},
         "CN=Bob"},
        {"white space only is left out", {"   ", "", " Org ", "", ""}, "O=Org"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto& f = row.fields;
        const auto n = Name::build(f[0], f[1], f[2], f[3], f[4]);
        EXPECT_EQ(n.display(), row.display);
        // What is built reads back as the same name, one attribute per RDN.
        const auto back = parsed(n.der);
        EXPECT_EQ(back, n);
        const auto t = der::Tlv::only(n.der, false);
        // Attributes sharing an RDN would make the outer SEQUENCE hold fewer children than there
        // are attributes.
        EXPECT_EQ(t->children()->size(), n.attributes.size());
    }
    const auto all = Name::build("Alice", "Unit", "Org", "a@b.ch", "ch");
    const auto rdns = *der::Tlv::only(all.der, false)->children();
    // Walks from the RDN at `i` to its first attribute and takes the tag of the second child, the
    // value after the OID. With all five fields set, the indices are 0 for C, 1 for O, 2 for OU, 3
    // for CN and 4 for E.
    const auto tag_of = [&](std::size_t i) {
        return (*(*rdns[i].children())[0].children())[1].tag;
    };
    EXPECT_EQ(tag_of(0), 0x13); // PrintableString
    EXPECT_EQ(tag_of(1), 0x0C); // UTF8String
    EXPECT_EQ(tag_of(3), 0x0C);
    EXPECT_EQ(tag_of(4), 0x16); // IA5String
    // With nothing but blanks the result is still a valid Name, an empty SEQUENCE, not an empty
    // byte string.
    EXPECT_EQ(Name::build("", " ", "", "", "").der, sign_test::hex("30 00"));
    EXPECT_TRUE(Name::build("", "", "", "", "").attributes.empty());
}

} // namespace

}  // namespace x509_name_test
