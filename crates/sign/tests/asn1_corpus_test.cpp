// The reader against openssl asn1parse over real signatures and certificates: the same
// elements at the same offsets, with the same header and content lengths and OID texts.

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>

#include <charconv>
#include <ostream>
#include <string>
#include <vector>

#include "quorvant_sign/der.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "samples.hpp"

namespace asn1_corpus_test {

namespace {

using quorvant_sign::der::Tlv;
using quorvant_sign::der::View;

// One element in the form to which both openssl's output and our own walk are reduced. Equality
// covers every field, so a field that one side cannot know must be levelled out before comparing.
struct Line {
    std::size_t offset = 0;
    int depth = 0;
    std::size_t header = 0;
    std::optional<std::size_t> length;  // absent: indefinite
    bool constructed = false;
    std::string type;   // "SEQUENCE", "cont [ 0 ]"
    std::string value;  // after the colon, trailing spaces removed (the OID's name)

    friend bool operator==(const Line&, const Line&) = default;
    friend void PrintTo(const Line& l, std::ostream* os) {
        *os << l.offset << ":d=" << l.depth << " hl=" << l.header << " l="
            << (l.length ? std::to_string(*l.length) : "inf") << (l.constructed ? " cons " : " prim ")
            << l.type << " :" << l.value;
    }
};

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    return s.substr(i);
}

// Leading spaces are skipped because from_chars does not accept them, and it stops at the first
// character that is no digit. The text must hold something other than spaces, or substr throws.
std::size_t number(std::string_view s) {
    s = s.substr(s.find_first_not_of(' '));
    std::size_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// "   4:d=1  hl=2 l=   9 prim:  OBJECT            :pkcs7-signedData"
std::vector<Line> parse_asn1parse(const std::string& out) {
    std::vector<Line> lines;
    std::size_t at = 0;
    while (at < out.size()) {
        auto nl = out.find('\n', at);
        if (nl == std::string::npos) nl = out.size();
        const std::string text = out.substr(at, nl - at);
        at = nl + 1;
        // Lines without a depth mark, such as messages, describe no element.
        const auto colon = text.find(":d=");
        if (colon == std::string::npos) continue;
        Line l;
        l.offset = number(text.substr(0, colon));
        const auto hl = text.find("hl=");
        // The leading space keeps the search from matching the end of "hl=".
        const auto len = text.find(" l=", hl);
        // In the sample line above, colon is 4 and hl is 10, so three characters from position 7
        // are taken, "1" and two spaces, which read as 1.
        l.depth = static_cast<int>(number(text.substr(colon + 3, hl - colon - 3)));
        l.header = number(text.substr(hl + 3, len - hl - 3));
        // Finds the start of "cons" or "prim". The length before it is digits or "inf", neither of
        // which contains a c or a p.
        const auto kind = text.find_first_of("cp", len + 3);
        const std::string lentext = trim(text.substr(len + 3, kind - len - 3));
        // An indefinite length leaves the optional empty, as walk does on its side.
        if (lentext != "inf") l.length = number(lentext);
        l.constructed = text.compare(kind, 5, "cons:") == 0;
        // "cons:" and "prim:" are both five characters long.
        const auto rest = text.substr(kind + 5);
        // Without a colon this is npos, and the substr below then takes the whole rest as the
        // type.
        const auto value = rest.find(':');
        l.type = trim(rest.substr(0, value));
        // openssl puts this marker before the colon when it dumps content as hex. It is cut off
        // because it is not part of the type.
        if (const auto dump = l.type.find("[HEX DUMP]"); dump != std::string::npos) {
            l.type = trim(l.type.substr(0, dump));
        }
        if (value != std::string::npos) l.value = trim(rest.substr(value + 1));
        if (l.type == "EOC") continue;  // our walk has no element for the end marker
        lines.push_back(l);
    }
    return lines;
}

// The class bits are looked at first, and the constructed bit is ignored: 0xA0 has class 0x80 and
// number 0, so it gives "cont [ 0 ]". A universal number not listed gives an empty string, which
// compare takes as a sign to adopt openssl's type.
std::string type_name(std::uint8_t tag) {
    const unsigned number = tag & 0x1Fu;
    switch (tag & 0xC0) {
    case 0x80: return "cont [ " + std::to_string(number) + " ]";
    case 0x40: return "appl [ " + std::to_string(number) + " ]";
    case 0xC0: return "priv [ " + std::to_string(number) + " ]";
    default: break;
    }
    switch (number) {
    case 1: return "BOOLEAN";
    case 2: return "INTEGER";
    case 3: return "BIT STRING";
    case 4: return "OCTET STRING";
    case 5: return "NULL";
    case 6: return "OBJECT";
    case 10: return "ENUMERATED";
    case 12: return "UTF8STRING";
    case 16: return "SEQUENCE";
    case 17: return "SET";
    case 19: return "PRINTABLESTRING";
    case 20: return "T61STRING";
    case 22: return "IA5STRING";
    case 23: return "UTCTIME";
    case 24: return "GENERALIZEDTIME";
    case 30: return "BMPSTRING";
    default: return {};
    }
}

// The name openssl prints for a dotted OID: its long name when it knows one.
std::string openssl_name(const std::string& dotted) {
    // The 1 accepts only dotted numbers, so the text is never looked up as a name. The object
    // belongs to the caller and is freed below.
    ASN1_OBJECT* obj = OBJ_txt2obj(dotted.c_str(), 1);
    if (!obj) return "?";
    char buf[256];
    // The 0 asks for a name where openssl has one, and for the dotted form otherwise.
    OBJ_obj2txt(buf, sizeof buf, obj, 0);
    ASN1_OBJECT_free(obj);
    return buf;
}

// openssl's own dotted text of an encoded OID.
std::string openssl_dotted(View raw) {
    // d2i_ASN1_OBJECT moves the pointer it is given forward, so it gets a local copy. It expects
    // the whole element, with tag and length, which is why callers pass raw and not content.
    const unsigned char* p = raw.data();
    ASN1_OBJECT* obj = d2i_ASN1_OBJECT(nullptr, &p, static_cast<long>(raw.size()));
    if (!obj) return "?";
    char buf[512];
    // The 1 forces dotted numbers even for an OID that has a name.
    OBJ_obj2txt(buf, sizeof buf, obj, 1);
    ASN1_OBJECT_free(obj);
    return buf;
}

// Every element of `top` in document order, descending into constructed ones, without
// recursion.
std::vector<Line> walk(const Tlv& top, View base, std::vector<std::string>* oid_errors) {
    std::vector<Line> out;
    std::vector<std::pair<Tlv, int>> stack = {{top, 0}};
    while (!stack.empty()) {
        // This copies the entry, which must outlive the pop_back that follows.
        const auto [t, depth] = stack.back();
        stack.pop_back();
        Line l;
        // The offset is a pointer difference, so each element must be a view into the buffer
        // behind base and not a copy of it.
        l.offset = static_cast<std::size_t>(t.raw.data() - base.data());
        l.depth = depth;
        const bool indefinite = t.raw.size() > 1 && t.raw[1] == 0x80;
        // raw also covers the two end-of-contents bytes of an indefinite element. With 10 bytes of
        // content and raw at 14, the header is 14 - 10 - 2 = 2.
        l.header = t.raw.size() - t.content.size() - (indefinite ? 2 : 0);
        if (!indefinite) l.length = t.content.size();
        l.constructed = (t.tag & 0x20) != 0;
        l.type = type_name(t.tag);
        if (t.tag == 0x06) {
            const auto dotted = t.oid();
            if (!dotted) {
                // The error text takes the place of the name, so the later comparison with
                // openssl's value shows it.
                l.value = "error: " + dotted.error().message();
            } else {
                l.value = openssl_name(*dotted);
                // The dotted text is checked apart from the name, since two sides could agree on a
                // name while the numbers go unseen.
                if (*dotted != openssl_dotted(t.raw)) oid_errors->push_back(*dotted);
            }
        }
        out.push_back(l);
        if (l.constructed) {
            const auto kids = t.children();
            if (!kids) {
                ADD_FAILURE() << "children at " << l.offset << ": " << kids.error().message();
                // Leaves out the children of this element but goes on with the rest of the stack.
                continue;
            }
            // Pushed in reverse so that the first child is popped first, which gives the same
            // document order as asn1parse.
            for (auto it = kids->rbegin(); it != kids->rend(); ++it) stack.push_back({*it, depth + 1});
        }
    }
    return out;
}

// Runs one buffer through both readers and compares element by element. A fatal assertion here
// leaves only this function, so the caller goes on with its next sample.
void compare(View bytes, bool ber, const std::string& label) {
    SCOPED_TRACE(label + (ber ? " (BER)" : " (DER)"));
    quorvant_testkit::TempDir dir;
    const auto file = dir.file("x.der");
    quorvant_testkit::write_file(file, std::string(bytes.begin(), bytes.end()));
    const auto parsed = quorvant_testkit::run_tool(
        {"openssl", "asn1parse", "-inform", "DER", "-i", "-in", file});
    auto theirs = parse_asn1parse(parsed.out);
    ASSERT_FALSE(theirs.empty()) << parsed.err;

    const auto r = Tlv::read(bytes, ber, 0);
    ASSERT_TRUE(r) << r.error().message();
    const auto& top = r->first;
    // The dumped /Contents is padded with zeros after the CMS; asn1parse reads on into them.
    std::erase_if(theirs, [&](const Line& l) { return l.offset >= top.raw.size(); });
    std::vector<std::string> oid_errors;
    const auto ours = walk(top, bytes, &oid_errors);
    // The message is evaluated only on failure, so front() is not reached on an empty list.
    EXPECT_TRUE(oid_errors.empty()) << oid_errors.front();
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t oids = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        auto mine = ours[i];
        // Our table has no name for this tag, so openssl's is taken over and the other fields
        // still count.
        if (mine.type.empty()) mine.type = theirs[i].type;
        // Only OIDs carry a value we compare.
        auto other = theirs[i];
        // walk fills in a value for OIDs alone, so openssl's text for other types is dropped to
        // match.
        if (mine.type != "OBJECT") other.value.clear();
        else ++oids;
        ASSERT_EQ(mine, other) << "element " << i << " at offset " << theirs[i].offset << " ("
                               << theirs[i].type << ")";
    }
    // Guards against a comparison that held almost no OIDs and so proved little.
    EXPECT_GT(oids, 5u);
}

TEST(DerCorpus, WalkMatchesAsn1parse) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("openssl") || !quorvant_testkit::tool_exists("pdfsig")) {
        GTEST_SKIP() << "openssl or pdfsig missing";
    }
    const auto& sigs = sign_test::corpus_signatures();
    ASSERT_GE(sigs.size(), 5u);
    std::size_t certs = 0, indefinite = 0;
    for (const auto& sig : sigs) {
        // The CMS is read in BER mode because some samples use indefinite lengths.
        compare(sig.cms, true, sig.name);
        if (sig.cms.size() > 1 && sig.cms[1] == 0x80) ++indefinite;
        ASSERT_FALSE(sig.certificates.empty()) << sig.name;
        for (std::size_t i = 0; i < sig.certificates.size(); ++i) {
            const auto label = sig.name + " certificate " + std::to_string(i);
            compare(sig.certificates[i], false, label);
            // BER mode also accepts DER, so the same certificate must give the same walk in both
            // modes.
            compare(sig.certificates[i], true, label);
            // A certificate is one DER element and nothing more.
            EXPECT_TRUE(Tlv::only(sig.certificates[i], false)) << label;
            ++certs;
        }
    }
    EXPECT_GT(certs, 5u);
    // One of them is written with indefinite lengths, which DER mode refuses.
    EXPECT_GE(indefinite, 1u);
    for (const auto& sig : sigs) {
        if (sig.cms[1] != 0x80) continue;
        const auto der = Tlv::read(sig.cms, false, 0);
        ASSERT_FALSE(der);
        EXPECT_EQ(der.error().text, "indefinite lengths are not allowed in DER");
    }
}

}  // namespace

}  // namespace asn1_corpus_test
