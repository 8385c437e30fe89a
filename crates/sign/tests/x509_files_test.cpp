// Certificate files: DER, PKCS #7 bundles and PEM text in, PEM out, with openssl as the oracle.

#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "samples.hpp"
#include "x509_fixture.hpp"

#include <gtest/gtest.h>

namespace x509_files_test {

namespace {

namespace x509 = quorvant_sign::x509;
using quorvant_testkit::run_tool;
using sign_test::bytes_of;
using x509::Bytes;
using x509::Certificate;

const std::vector<Bytes>& three() {
    static const std::vector<Bytes> certs = [] {
        for (const auto& s : sign_test::corpus_signatures()) {
            if (s.name == "pdfjs/bug854315.pdf sig0") return s.certificates;
        }
        return std::vector<Bytes>{};
    }();
    return certs;
}

// openssl's own PEM of a DER certificate.
std::string openssl_pem(const quorvant_testkit::TempDir& dir, const Bytes& der) {
    const auto path = dir.file("in.der");
    quorvant_testkit::write_file(path, {reinterpret_cast<const char*>(der.data()), der.size()});
    return run_tool({"openssl", "x509", "-inform", "DER", "-in", path}).out;
}

std::string load_error(const std::string& text) {
    const auto r = x509::load_certificates(bytes_of(text));
    return r ? std::string("loaded ") + std::to_string(r->size()) : r.error().message();
}

TEST(CertificateFiles, PemCases) {
    QV_REQUIRE_CORPUS();
    ASSERT_EQ(three().size(), 3u);
    quorvant_testkit::TempDir dir;
    const auto pem = openssl_pem(dir, three()[0]);
    const auto pem2 = openssl_pem(dir, three()[1]);
    ASSERT_FALSE(pem.empty());
    const auto body_start = pem.find('\n') + 1;
    const auto body_end = pem.find("-----END");
    const std::string body = pem.substr(body_start, body_end - body_start);
    const auto with_body = [&](const std::string& b) {
        return "-----BEGIN CERTIFICATE-----\n" + b + "-----END CERTIFICATE-----\n";
    };
    std::string crlf;
    for (const char c : pem) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    std::string spaced, unpadded;
    for (const char c : body) {
        spaced += c;
        if (c != '\n') spaced += ' ';
        if (c != '=') unpadded += c;
    }
    std::string stars = body;
    stars[10] = '*';
    const std::string key = "-----BEGIN PRIVATE KEY-----\nMIGHAgEAMBMGByqGSM49AgEGCCqGSM49\n"
                            "-----END PRIVATE KEY-----\n";
    const std::string none =
        "malformed data: no certificate found (expected DER, PEM or a PKCS #7 bundle)";
    struct Row {
        const char* what;
        std::string text;
        std::string want;
    };
    const std::vector<Row> rows = {
        {"as openssl writes it", pem, "loaded 1"},
        {"two blocks with text between", "Subject: x\n" + pem + "noise\n" + pem2, "loaded 2"},
        {"a key block first", key + pem, "loaded 1"},
        {"only a key block", key, none},
        {"empty", "", none},
        {"END with another label", "-----BEGIN CERTIFICATE-----\n" + body + "-----END CERT-----\n",
         "malformed data: a PEM block is not closed"},
        {"CRLF lines", crlf, "loaded 1"},
        {"indented BEGIN line", "   \t" + pem, "loaded 1"},
        {"spaces in the base64", with_body(spaced), "loaded 1"},
        {"no padding", with_body(unpadded), "loaded 1"},
        {"an asterisk", with_body(stars), "malformed data: PEM base64"},
        {"a BEGIN inside a block starts again", "-----BEGIN CERTIFICATE-----\nAAAA\n" + pem,
         "loaded 1"},
        {"a bad certificate fails the whole load", pem + with_body("MAA=\n"),
         "malformed data: Certificate"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(load_error(row.text), row.want);
    }
    // Variants of the same block give the same certificate.
    const auto a = x509::load_certificates(bytes_of(crlf));
    const auto b = x509::load_certificates(bytes_of(with_body(spaced)));
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)[0].der, three()[0]);
    EXPECT_EQ((*b)[0].der, three()[0]);
}

TEST(CertificateFiles, DerAndBundles) {
    QV_REQUIRE_CORPUS();
    ASSERT_EQ(three().size(), 3u);
    quorvant_testkit::TempDir dir;
    std::string all;
    for (const auto& c : three())
        all += openssl_pem(dir, c);
    quorvant_testkit::write_file(dir.file("three.pem"), all);
    const auto bundle = [&](const std::string& form) {
        const auto out = dir.file("bundle." + form);
        const auto r = run_tool({"openssl", "crl2pkcs7", "-nocrl", "-certfile",
                                 dir.file("three.pem"), "-outform", form, "-out", out});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        const auto text = quorvant_testkit::read_file(out);
        return Bytes(text.begin(), text.end());
    };
    for (const auto& form : {"DER", "PEM"}) {
        SCOPED_TRACE(form);
        const auto r = x509::load_certificates(bundle(form));
        ASSERT_TRUE(r.has_value()) << r.error().message();
        ASSERT_EQ(r->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ((*r)[i].der, three()[i]);
    }
    const auto one = x509::load_certificates(three()[2]);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->size(), 1u);
    // A stray byte: the certificate parser's error, not the bundle's.
    auto stray = three()[2];
    stray.push_back(0);
    const auto bad = x509::load_certificates(stray);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "malformed data: trailing bytes after DER element");
    auto der_bundle = bundle("DER");
    der_bundle.push_back(0);
    EXPECT_EQ(quorvant_sign::cms::certificate_bundle(der_bundle).error().message(),
              "malformed data: CMS: data after the bundle");
    namespace der = quorvant_sign::der;
    EXPECT_EQ(quorvant_sign::cms::certificate_bundle(three()[0]).error().message(),
              "malformed data: CMS: ContentInfo");
    const auto data = der::seq({der::oid("1.2.840.113549.1.7.1"), der::tlv(0xA0, der::null())});
    EXPECT_EQ(quorvant_sign::cms::certificate_bundle(data).error().message(),
              "malformed data: CMS: not SignedData");
    // A certificates-only SignedData whose set is empty.
    const auto empty =
        der::seq({der::oid("1.2.840.113549.1.7.2"),
                  der::tlv(0xA0, der::seq({der::uint(Bytes{1}), der::set_of({}),
                                           der::seq({der::oid("1.2.840.113549.1.7.1")}),
                                           der::tlv(0xA0, {}), der::set_of({})}))});
    EXPECT_EQ(quorvant_sign::cms::certificate_bundle(empty).error().message(),
              "malformed data: CMS: the bundle holds no certificate");
}

TEST(CertificateFiles, ToPemReadsBackWithOpenssl) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    for (const auto& der : three()) {
        const auto cert = *Certificate::parse(der);
        const auto pem = x509::to_pem(cert);
        quorvant_testkit::write_file(dir.file("out.pem"), pem);
        const auto r = run_tool({"openssl", "x509", "-in", dir.file("out.pem"), "-outform", "DER",
                                 "-out", dir.file("back.der")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto back = quorvant_testkit::read_file(dir.file("back.der"));
        EXPECT_EQ(Bytes(back.begin(), back.end()), der);
        EXPECT_EQ(pem, openssl_pem(dir, der));
    }
}

TEST(CertificateFiles, ToPemLines) {
    // A certificate of exactly 1,000 bytes, padded by an unknown extension.
    Bytes der;
    for (std::size_t pad = 800; pad < 1000 && der.size() != 1000; ++pad) {
        sign_test::Synthetic s;
        s.extensions = {sign_test::extension("1.2.3.4", {}, Bytes(pad, 0x41))};
        der = s.bytes();
    }
    ASSERT_EQ(der.size(), 1000u);
    const auto cert = *Certificate::parse(der);
    const auto pem = x509::to_pem(cert);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < pem.size()) {
        const auto nl = pem.find('\n', at);
        lines.push_back(pem.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines.front(), "-----BEGIN CERTIFICATE-----");
    EXPECT_EQ(lines.back(), "-----END CERTIFICATE-----");
    std::size_t chars = 0;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), i < 21 ? 64u : 56u);
        chars += lines[i].size();
    }
    EXPECT_EQ(chars, 1336u);
    EXPECT_EQ(pem.back(), '\n');
    const auto back = x509::load_certificates(bytes_of(pem));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ((*back)[0].der, der);
}

} // namespace

}  // namespace x509_files_test
