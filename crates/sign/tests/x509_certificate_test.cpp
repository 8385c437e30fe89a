// Certificates: the outer shape, extensions read leniently, the questions asked of a
// certificate, and the real certificates of a signed corpus file against openssl.

#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "samples.hpp"
#include "x509_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace x509_certificate_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::x509::Bytes;
using quorvant_sign::x509::Certificate;
using quorvant_sign::x509::Extensions;
using sign_test::extension;
using sign_test::hex;
using sign_test::Synthetic;

Certificate parsed(const Synthetic& s) {
    auto c = Certificate::parse(s.bytes());
    EXPECT_TRUE(c.has_value()) << c.error().message();
    return c ? *c : Certificate{};
}

TEST(Certificate, OuterShape) {
    const auto good = Synthetic{}.bytes();
    struct Row {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    auto extra = good;
    extra.push_back(0);
    auto four = good; // one more child in the outer SEQUENCE
    {
        auto t = *der::Tlv::only(good, false);
        auto kids = *t.children();
        std::vector<Bytes> parts;
        for (const auto& k : kids)
            parts.emplace_back(k.raw.begin(), k.raw.end());
        parts.push_back(der::null());
        four = der::seq(parts);
    }
    Synthetic no_serial;
    no_serial.serial = hex("04 01 01");
    Synthetic unused;
    unused.signature = hex("03 02 07 80");
    const std::vector<Row> rows = {
        {"one byte after the certificate", extra,
         "malformed data: trailing bytes after DER element"},
        {"four children", four, "malformed data: Certificate"},
        {"a SET outside", hex("31 00"),
         "malformed data: Certificate: expected tag 0x30, found 0x31"},
        {"the serial is no INTEGER", no_serial.bytes(),
         "malformed data: serial: expected tag 0x02, found 0x04"},
        {"signature with unused bits", unused.bytes(),
         "malformed data: expected a whole-byte BIT STRING"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto c = Certificate::parse(row.bytes);
        ASSERT_FALSE(c.has_value());
        EXPECT_EQ(c.error().message(), row.message);
    }
}

TEST(Certificate, Versions) {
    struct Row {
        const char* what;
        std::optional<Bytes> version;
        std::uint64_t want;
    };
    const std::vector<Row> rows = {
        {"no version element", std::nullopt, 0},
        {"version 2", hex("A0 03 02 01 01"), 1},
        {"a negative INTEGER counts as version 3", hex("A0 03 02 01 FF"), 2},
        {"two elements inside [0]", hex("A0 06 02 01 00 02 01 00"), 2},
        {"a big number is kept", hex("A0 03 02 01 07"), 7},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Synthetic s;
        s.version = row.version;
        EXPECT_EQ(parsed(s).version, row.want);
    }
}

TEST(Certificate, Extensions) {
    const auto t = hex("01 01 FF");
    struct Row {
        const char* what;
        std::vector<Bytes> exts;
        Extensions want;
        std::vector<std::string> unknown;
    };
    auto ku = [](std::uint16_t v) {
        Extensions e;
        e.key_usage = v;
        return e;
    };
    auto bc = [](bool ca, std::optional<std::uint32_t> len) {
        Extensions e;
        e.basic_constraints = true;
        e.is_ca = ca;
        e.path_len = len;
        return e;
    };
    auto eku = [](std::vector<std::string> p) {
        Extensions e;
        e.ext_key_usage = std::move(p);
        return e;
    };
    Extensions ski;
    ski.subject_key_id = hex("01 02 03");
    const std::vector<Row> rows = {
        {"critical with FF", {extension("1.2.3.4", hex("FF"), hex("05 00"))}, {}, {"1.2.3.4"}},
        {"critical with 01", {extension("1.2.3.4", hex("01"), hex("05 00"))}, {}, {"1.2.3.4"}},
        {"BOOLEAN 00 is not critical", {extension("1.2.3.4", hex("00"), hex("05 00"))}, {}, {}},
        {"a known critical extension", {extension("2.5.29.17", hex("FF"), hex("30 00"))}, {}, {}},
        {"no OCTET STRING last: skipped",
         {der::seq({der::oid("1.2.3.4"), t, der::null()})},
         {},
         {}},
        {"keyUsage 03 02 07 80: bit 0", {extension("2.5.29.15", t, hex("03 02 07 80"))}, ku(1), {}},
        {"keyUsage 03 03 07 80 80: bits 0 and 8",
         {extension("2.5.29.15", t, hex("03 03 07 80 80"))},
         ku(0x101),
         {}},
        {"keyUsage keyCertSign and cRLSign",
         {extension("2.5.29.15", t, hex("03 02 01 06"))},
         ku(0x60),
         {}},
        {"unreadable keyUsage is the empty set",
         {extension("2.5.29.15", t, hex("03 05 00"))},
         ku(0),
         {}},
        {"basicConstraints CA",
         {extension("2.5.29.19", t, hex("30 03 01 01 FF"))},
         bc(true, std::nullopt),
         {}},
        {"basicConstraints path length 0",
         {extension("2.5.29.19", t, hex("30 06 01 01 FF 02 01 00"))},
         bc(true, 0),
         {}},
        {"path length of five octets is capped",
         {extension("2.5.29.19", t, hex("30 0A 01 01 FF 02 05 01 00 00 00 00"))},
         bc(true, 4294967295u),
         {}},
        {"negative path length gives 0",
         {extension("2.5.29.19", t, hex("30 03 02 01 FF"))},
         bc(false, 0),
         {}},
        {"empty basicConstraints",
         {extension("2.5.29.19", {}, hex("30 00"))},
         bc(false, std::nullopt),
         {}},
        {"extKeyUsage",
         {extension("2.5.29.37", {}, der::seq({der::oid("1.3.6.1.5.5.7.3.2")}))},
         eku({"1.3.6.1.5.5.7.3.2"}),
         {}},
        {"damaged extKeyUsage permits nothing",
         {extension("2.5.29.37", {}, hex("30 02 05 00"))},
         eku({}),
         {}},
        {"extKeyUsage with trailing bytes",
         {extension("2.5.29.37", {}, hex("30 00 00"))},
         eku({}),
         {}},
        {"subjectKeyIdentifier", {extension("2.5.29.14", {}, hex("04 03 01 02 03"))}, ski, {}},
        {"a later keyUsage replaces an earlier one",
         {extension("2.5.29.15", t, hex("03 02 07 80")),
          extension("2.5.29.15", t, hex("03 02 01 06"))},
         ku(0x60),
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Synthetic s;
        s.extensions = row.exts;
        const auto c = parsed(s);
        EXPECT_EQ(c.key_usage, row.want.key_usage);
        EXPECT_EQ(c.ext_key_usage, row.want.ext_key_usage);
        EXPECT_EQ(c.path_len, row.want.path_len);
        EXPECT_EQ(c.is_ca, row.want.is_ca);
        EXPECT_EQ(c.basic_constraints, row.want.basic_constraints);
        EXPECT_EQ(c.subject_key_id, row.want.subject_key_id);
        EXPECT_EQ(c.unknown_critical, row.unknown);
    }
    // An extension whose children do not read fails the parse.
    Synthetic broken;
    broken.extensions = {hex("30 02 06 05")};
    EXPECT_FALSE(Certificate::parse(broken.bytes()).has_value());
}

TEST(Certificate, Questions) {
    const auto t = hex("01 01 FF");
    const auto purposes = [](std::vector<std::string> oids) {
        std::vector<Bytes> parts;
        for (const auto& o : oids)
            parts.push_back(der::oid(o));
        return extension("2.5.29.37", {}, der::seq(parts));
    };
    const std::string no_sig(quorvant_sign::x509::kNoDigitalSignature);
    const std::string no_doc(quorvant_sign::x509::kNotForDocuments);
    struct Row {
        const char* what;
        std::vector<Bytes> exts;
        std::string problem; // empty: none
        bool timestamp;
    };
    const std::vector<Row> rows = {
        {"no extensions", {}, "", false},
        {"keyCertSign only", {extension("2.5.29.15", t, hex("03 02 02 04"))}, no_sig, false},
        {"unreadable keyUsage", {extension("2.5.29.15", t, hex("05 00 00"))}, no_sig, false},
        {"nonRepudiation", {extension("2.5.29.15", t, hex("03 02 06 40"))}, "", false},
        {"client authentication only", {purposes({"1.3.6.1.5.5.7.3.2"})}, no_doc, false},
        {"any purpose", {purposes({"2.5.29.37.0"})}, "", false},
        {"e-mail and authentic documents",
         {purposes({"1.3.6.1.5.5.7.3.4", "1.2.840.113583.1.1.5"})},
         "",
         false},
        {"empty extKeyUsage", {purposes({})}, no_doc, false},
        {"unknown critical extensions",
         {extension("1.2.3.4", hex("FF"), hex("05 00")),
          extension("1.2.3.5", hex("FF"), hex("05 00"))},
         "The signer's certificate has critical extensions Kestrelon PDF does not recognize "
         "(1.2.3.4, 1.2.3.5).",
         false},
        {"timestamping", {purposes({"1.3.6.1.5.5.7.3.8"})}, no_doc, true},
        {"timestamping with digitalSignature",
         {purposes({"1.3.6.1.5.5.7.3.8"}), extension("2.5.29.15", t, hex("03 02 07 80"))},
         no_doc,
         true},
        {"timestamping with keyCertSign only",
         {purposes({"1.3.6.1.5.5.7.3.8"}), extension("2.5.29.15", t, hex("03 02 02 04"))},
         no_sig,
         false},
        {"timestamping with an unknown critical extension",
         {purposes({"1.3.6.1.5.5.7.3.8", "2.5.29.37.0"}),
          extension("1.2.3.4", hex("FF"), hex("05 00"))},
         "The signer's certificate has critical extensions Kestrelon PDF does not recognize "
         "(1.2.3.4).",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Synthetic s;
        s.extensions = row.exts;
        const auto c = parsed(s);
        const auto p = c.signing_problem();
        EXPECT_EQ(p ? p->english : "", row.problem);
        EXPECT_EQ(c.may_timestamp(), row.timestamp);
    }
}

TEST(Certificate, ValidityAndSerial) {
    Synthetic s;
    s.serial = hex("02 03 00 9A 3F");
    const auto c = parsed(s);
    EXPECT_EQ(c.serial_hex(), "009A3F");
    EXPECT_TRUE(c.valid_at(c.not_before));
    EXPECT_TRUE(c.valid_at(c.not_after));
    EXPECT_FALSE(c.valid_at(c.not_before.add_seconds(-1)));
    EXPECT_FALSE(c.valid_at(c.not_after.add_seconds(1)));
    Synthetic empty;
    empty.serial = hex("02 00");
    EXPECT_EQ(parsed(empty).serial_hex(), "");
}

TEST(Certificate, SignedByUsesTheOuterAlgorithm) {
    const auto& root =
        sign_test::issue("sb_root", "/CN=SB Root", "basicConstraints=critical,CA:TRUE\n");
    const auto& leaf =
        sign_test::issue("sb_leaf", "/CN=SB Leaf", "basicConstraints=CA:FALSE\n", "sb_root");
    EXPECT_TRUE(leaf.cert.signed_by(root.cert));
    EXPECT_FALSE(leaf.cert.signed_by(leaf.cert));
    EXPECT_TRUE(root.cert.is_self_signed());
    // The TBS copy of the algorithm changed to SHA-384: only the outer one counts.
    auto bytes = leaf.der;
    const auto alg = der::algorithm("1.2.840.10045.4.3.2");
    const auto other = der::algorithm("1.2.840.10045.4.3.3");
    const auto at = std::search(bytes.begin(), bytes.end(), alg.begin(), alg.end());
    ASSERT_NE(at, bytes.end());
    std::copy(other.begin(), other.end(), at);
    const auto changed = Certificate::parse(bytes);
    ASSERT_TRUE(changed.has_value());
    // The TBS changed, so the signature no longer matches; but it is read and checked with
    // ECDSA SHA-256 from the outer identifier rather than refused.
    EXPECT_NE(changed->tbs, leaf.cert.tbs);
    EXPECT_EQ(changed->signature_algorithm, leaf.cert.signature_algorithm);
    EXPECT_FALSE(changed->signed_by(root.cert));
}

// The certificates of the signed corpus file, against `openssl x509`.
std::string openssl_text(const Bytes& der, const std::vector<std::string>& what) {
    quorvant_testkit::TempDir dir;
    const auto path = dir.file("c.der");
    quorvant_testkit::write_file(path, {reinterpret_cast<const char*>(der.data()), der.size()});
    std::vector<std::string> argv = {"openssl", "x509", "-inform", "DER", "-in", path, "-noout"};
    argv.insert(argv.end(), what.begin(), what.end());
    return quorvant_testkit::run_tool(argv).out;
}

// "subject=C = CH, serialNumber = 1200, CN = A" as "C=CH, 2.5.4.5=1200, CN=A".
std::string openssl_name(std::string line) {
    line = line.substr(line.find('=') + 1);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::string out;
    std::size_t at = 0;
    while (at <= line.size()) {
        auto stop = line.find(", ", at);
        if (stop == std::string::npos) stop = line.size();
        auto piece = line.substr(at, stop - at);
        const auto eq = piece.find(" = ");
        auto key = piece.substr(0, eq);
        if (key == "serialNumber") key = "2.5.4.5";
        if (key == "emailAddress") key = "E";
        if (!out.empty()) out += ", ";
        out += key + "=" + piece.substr(eq + 3);
        at = stop + 2;
    }
    return out;
}

const sign_test::Signature* bug854315() {
    for (const auto& s : sign_test::corpus_signatures()) {
        if (s.name == "pdfjs/bug854315.pdf sig0") return &s;
    }
    return nullptr;
}

TEST(Certificate, RealCertificatesAgreeWithOpenssl) {
    QV_REQUIRE_CORPUS();
    const auto* sig = bug854315();
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(sig->certificates.size(), 3u);
    for (const auto& der_bytes : sig->certificates) {
        const auto c = Certificate::parse(der_bytes);
        ASSERT_TRUE(c.has_value()) << c.error().message();
        SCOPED_TRACE(c->subject.display());
        EXPECT_EQ(c->subject.display(), openssl_name(openssl_text(der_bytes, {"-subject"})));
        EXPECT_EQ(c->issuer.display(), openssl_name(openssl_text(der_bytes, {"-issuer"})));
        auto serial = openssl_text(der_bytes, {"-serial"}); // "serial=0A1B\n"
        serial = serial.substr(7, serial.size() - 8);
        // openssl drops a leading sign octet.
        auto ours = c->serial_hex();
        if (ours.starts_with("00") && ours.size() > 2) ours = ours.substr(2);
        EXPECT_EQ(ours, serial);
        EXPECT_EQ(c->version, 2u);
        EXPECT_TRUE(c->unknown_critical.empty());
    }
    const auto signer = *Certificate::parse(sig->certificates[2]);
    EXPECT_EQ(signer.subject.display(),
              "C=CH, 2.5.4.5=1200-2433-7090-1082, CN=Paul Frey (Qualified Signature), "
              "E=frey@sedipa.ch");
    EXPECT_EQ(signer.subject.display_name(), "Paul Frey (Qualified Signature)");
    EXPECT_EQ(signer.issuer.display_name(), "QuoVadis SuisseID Qualified CA");
}

TEST(Certificate, RealExtensionsAgreeWithOpensslText) {
    QV_REQUIRE_CORPUS();
    const auto* sig = bug854315();
    ASSERT_NE(sig, nullptr);
    const std::vector<std::pair<std::uint16_t, std::string>> usage_names = {
        {0, "Digital Signature"}, {1, "Non Repudiation"}, {2, "Key Encipherment"},
        {3, "Data Encipherment"}, {4, "Key Agreement"},   {5, "Certificate Sign"},
        {6, "CRL Sign"}};
    for (const auto& der_bytes : sig->certificates) {
        const auto c = *Certificate::parse(der_bytes);
        SCOPED_TRACE(c.subject.display_name());
        const auto text = openssl_text(der_bytes, {"-text"});
        const auto after = [&](const std::string& head) {
            const auto at = text.find(head);
            if (at == std::string::npos) return std::string();
            const auto line = text.find('\n', at);
            const auto next = text.find('\n', line + 1);
            return text.substr(line + 1, next - line - 1);
        };
        EXPECT_EQ(c.key_usage.has_value(), text.find("X509v3 Key Usage") != std::string::npos);
        if (c.key_usage) {
            const auto line = after("X509v3 Key Usage");
            for (const auto& [bit, label] : usage_names) {
                EXPECT_EQ((*c.key_usage >> bit) & 1, line.find(label) != std::string::npos ? 1 : 0)
                    << label;
            }
        }
        EXPECT_EQ(c.basic_constraints, text.find("X509v3 Basic Constraints") != std::string::npos);
        if (c.basic_constraints) {
            const auto line = after("X509v3 Basic Constraints");
            EXPECT_EQ(c.is_ca, line.find("CA:TRUE") != std::string::npos);
            const auto pl = line.find("pathlen:");
            EXPECT_EQ(c.path_len.has_value(), pl != std::string::npos);
            if (c.path_len && pl != std::string::npos) {
                EXPECT_EQ(std::to_string(*c.path_len), line.substr(pl + 8));
            }
        }
        EXPECT_EQ(c.ext_key_usage.has_value(),
                  text.find("X509v3 Extended Key Usage") != std::string::npos);
        // Validity as openssl prints it: "Not After : Oct 17 12:00:00 2021 GMT".
        const auto dates = openssl_text(der_bytes, {"-dates", "-dateopt", "iso_8601"});
        const auto iso = [](const quorvant_sign::der::Time& t) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02uZ", t.year, t.month, t.day,
                          t.hour, t.minute, t.second);
            return std::string(buf);
        };
        EXPECT_NE(dates.find("notBefore=" + iso(c.not_before)), std::string::npos) << dates;
        EXPECT_NE(dates.find("notAfter=" + iso(c.not_after)), std::string::npos) << dates;
    }
}

} // namespace

}  // namespace x509_certificate_test
