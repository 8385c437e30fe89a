// Digital-ID files: files of openssl pkcs12 open, ours open in openssl and again here in all
// three forms, and the structures no tool writes are built with our encoders. No test prints
// a key or a password.

#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>

namespace pkcs12_file_test {

namespace {

namespace der = quorvant_sign::der;
namespace p12 = quorvant_sign::pkcs12;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::SignError;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::PrivateKey;
using sign_test::Bytes;
using sign_test::hex;

std::string file_counter() {
    static int n = 0;
    return std::to_string(n++);
}

// These lists are also the lookup keys of openssl_key: two tests that ask with the same list share
// one key pair.
const std::vector<std::string> kP256 = {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"};
const std::vector<std::string> kP384 = {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"};
const std::vector<std::string> kRsa = {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"};

// A certificate made by openssl for a key file: self-signed, or issued by (cert, key) files.
struct CertFile {
    // The path of the file, for openssl's command lines; `der` holds the bytes of the same
    // certificate, for comparisons.
    std::string pem;
    Bytes der;
};

// Without `ca` one openssl call makes a self-signed certificate. With it a request is written
// first and then signed by the CA, and `ca_key` must be given too, since it is dereferenced
// unchecked.
CertFile openssl_cert(const sign_test::KeyFile& key, const std::string& cn,
                      const CertFile* ca = nullptr, const sign_test::KeyFile* ca_key = nullptr) {
    CertFile out;
    out.pem = sign_test::run_folder() + "/cert" + file_counter() + ".pem";
    std::vector<std::string> args;
    if (!ca) {
        args = {"openssl", "req",       "-x509", "-new", "-key", key.pem,
                "-subj",   "/CN=" + cn, "-days", "30",   "-out", out.pem};
    } else {
        const auto csr = sign_test::run_folder() + "/csr" + file_counter() + ".pem";
        const auto r = quorvant_testkit::run_tool(
            {"openssl", "req", "-new", "-key", key.pem, "-subj", "/CN=" + cn, "-out", csr});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        args = {"openssl",   "x509",        "-req", "-in",   csr,  "-CA",  ca->pem, "-CAkey",
                ca_key->pem, "-set_serial", "7",    "-days", "30", "-out", out.pem};
    }
    const auto r = quorvant_testkit::run_tool(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Converted to DER because an opened file gives its certificates as DER, so the tests can
    // compare them byte for byte.
    out.der = sign_test::openssl_out({"x509", "-in", out.pem, "-outform", "DER"});
    return out;
}

Bytes read_bytes(const std::string& path) {
    const auto t = quorvant_testkit::read_file(path);
    return {t.begin(), t.end()};
}

// The private key as an unencrypted PKCS #8 structure, the form that key_bag wraps as it is.
Bytes pkcs8_of(const sign_test::KeyFile& k) {
    return sign_test::openssl_out({"pkcs8", "-topk8", "-nocrypt", "-in", k.pem, "-outform", "DER"});
}

// Success becomes the text "opened", so a single string comparison covers both outcomes, and a
// file that opens against expectation shows up as a plain mismatch.
std::string error_of(const Bytes& file, std::string_view password) {
    const auto r = p12::open(file, password);
    return r ? "opened" : r.error().message();
}

TEST(Pkcs12Open, FilesOfOpensslExport) {
    // Rows below that use kP256 get this same key for their leaf, as openssl_key caches by
    // arguments. In those rows the root and the leaf carry one public key, so the key alone does
    // not tell which certificate is the leaf.
    const auto& ca_key = sign_test::openssl_key(kP256);
    const auto ca = openssl_cert(ca_key, "Test Root");
    // Each row varies one aspect of the export; `export_args` is appended to a common command
    // line.
    const struct {
        const char* what;
        std::vector<std::string> key_args;
        std::vector<std::string> export_args;
    } rows[] = {
        {"defaults", kP256, {}},
        {"legacy", kRsa, {"-legacy"}},
        {"two-key triple DES", kP256, {"-keypbe", "PBE-SHA1-2DES"}},
        {"no encryption", kP256, {"-keypbe", "NONE", "-certpbe", "NONE"}},
        {"no MAC", kP256, {"-nomac"}},
        {"SHA-512 MAC", kP256, {"-macalg", "sha512"}},
        {"P-384", kP384, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto& key = sign_test::openssl_key(row.key_args);
        const auto leaf = openssl_cert(key, std::string("Leaf ") + row.what, &ca, &ca_key);
        const auto file = sign_test::run_folder() + "/export" + file_counter() + ".p12";
        // The password holds a blank on purpose. It stays intact because each list element is one
        // argument of its own.
        std::vector<std::string> args = {"openssl", "pkcs12",   "-export",    "-inkey", key.pem,
                                         "-in",     leaf.pem,   "-certfile",  ca.pem,   "-name",
                                         "Row ID",  "-passout", "pass:pa ss", "-out",   file};
        args.insert(args.end(), row.export_args.begin(), row.export_args.end());
        const auto made = quorvant_testkit::run_tool(args);
        ASSERT_EQ(made.exit_code, 0) << made.err;
        const auto bytes = read_bytes(file);

        const auto id = p12::open(bytes, "pa ss");
        ASSERT_TRUE(id) << id.error().message();
        EXPECT_EQ(id->key.public_key(), key.key);
        EXPECT_EQ(id->certificate.der, leaf.der);
        // The leaf must not turn up in the chain as well, so just the root is left.
        ASSERT_EQ(id->chain.size(), 1u);
        EXPECT_EQ(id->chain[0].der, ca.der);
        EXPECT_EQ(id->name, std::optional<std::string>("Row ID"));

        // A trailing space is part of the password: the MAC (or, without one, the decryption)
        // refuses it.
        EXPECT_EQ(error_of(bytes, "pa ss "), "the password is incorrect");
    }
}

// Root, middle and leaf use RSA, P-384 and P-256, so here each public key belongs to one
// certificate only and the chain mixes key types.
TEST(Pkcs12Open, TwoCertificateChainInFileOrder) {
    const auto& root_key = sign_test::openssl_key(kRsa);
    const auto root = openssl_cert(root_key, "Chain Root");
    const auto& mid_key = sign_test::openssl_key(kP384);
    const auto mid = openssl_cert(mid_key, "Chain Mid", &root, &root_key);
    const auto& key = sign_test::openssl_key(kP256);
    const auto leaf = openssl_cert(key, "Chain Leaf", &mid, &mid_key);
    const auto bundle =
        sign_test::temp_file("bundle" + file_counter() + ".pem", read_bytes(mid.pem));
    {
        // The two PEM texts are joined, middle certificate first, because -certfile takes one file
        // and the order inside it is what the test checks later.
        auto b = read_bytes(mid.pem);
        const auto r = read_bytes(root.pem);
        b.insert(b.end(), r.begin(), r.end());
        sign_test::temp_file("bundle_both.pem", b);
    }
    const auto file = sign_test::run_folder() + "/chain.p12";
    // "pass:" with nothing behind it is the empty password, and no -name is given, which is why
    // the opened ID must have no name.
    const auto made = quorvant_testkit::run_tool(
        {"openssl", "pkcs12", "-export", "-inkey", key.pem, "-in", leaf.pem, "-certfile",
         sign_test::run_folder() + "/bundle_both.pem", "-passout", "pass:", "-out", file});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const auto id = p12::open(read_bytes(file), "");
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_EQ(id->certificate.der, leaf.der);
    ASSERT_EQ(id->chain.size(), 2u);
    // openssl writes the leaf first, then the extra certificates in the order of the file.
    EXPECT_EQ(id->chain[0].der, mid.der);
    EXPECT_EQ(id->chain[1].der, root.der);
    EXPECT_FALSE(id->name);
    (void)bundle;
}

// ---- Our writer, read by openssl and by ourselves.

struct Written {
    // What went into a written file, kept as plain bytes: the DigitalId itself ends with write_id,
    // and later checks compare against these copies.
    Bytes file;
    Bytes pkcs8;
    Bytes cert;
    std::vector<Bytes> chain;
};

// Makes a self-signed certificate for `key`, adds the parsed `chain` and writes the file. The
// chain has no issuing relation to the certificate; the writer is handed it as a plain list.
Written write_id(PrivateKey key, const std::vector<CertFile>& chain,
                 const std::optional<std::string>& name, std::string_view password) {
    const auto cert = x509::Certificate::self_signed(x509::Name::build("Written", "", "", "", ""),
                                                     key, {2026, 1, 1, 0, 0, 0}, 2, hex("05"));
    EXPECT_TRUE(cert);
    // The key is moved here, so the certificate had to be made before this line and later code
    // must read the key through `id`.
    p12::DigitalId id{std::move(key), *cert, {}, name};
    Written w;
    for (const auto& c : chain) {
        const auto parsed = x509::Certificate::parse(c.der);
        EXPECT_TRUE(parsed);
        id.chain.push_back(*parsed);
        w.chain.push_back(c.der);
    }
    const auto bytes = p12::write(id, password);
    EXPECT_TRUE(bytes);
    w.file = *bytes;
    w.pkcs8 = id.key.pkcs8();
    w.cert = id.certificate.der;
    return w;
}

// Opens `bytes`, which may be another form of w.file, and compares all parts with what was
// written. A failed ASSERT leaves just this helper; the calling test goes on.
void expect_reopens(const Written& w, const Bytes& bytes, std::string_view password,
                    const std::optional<std::string>& name) {
    const auto id = p12::open(bytes, password);
    ASSERT_TRUE(id) << id.error().message();
    // EXPECT_TRUE on the comparison, not EXPECT_EQ, because the latter would print both private
    // keys when they differ.
    EXPECT_TRUE(id->key.pkcs8() == w.pkcs8) << "the keys differ (not shown)";
    EXPECT_EQ(id->certificate.der, w.cert);
    // The sizes must agree first, since the loop indexes id->chain by the length of w.chain.
    ASSERT_EQ(id->chain.size(), w.chain.size());
    for (std::size_t i = 0; i < w.chain.size(); ++i)
        EXPECT_EQ(id->chain[i].der, w.chain[i]);
    EXPECT_EQ(id->name, name);
}

// Encodes `b` in base64 and ends each line, the last one included, with `eol`. `width` counts
// symbols and must not be zero, or the second loop would never advance.
std::string base64_lines(const Bytes& b, std::size_t width, const char* eol) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string flat;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        // Three bytes fill 24 bits, which are read as four 6-bit symbols. A lone byte 0x30 gives v
        // = 0x300000, so the symbols are 12 and 0, written "MA", and two '=' follow for the bytes
        // that are not there.
        std::uint32_t v = std::uint32_t{b[i]} << 16;
        if (i + 1 < b.size()) v |= std::uint32_t{b[i + 1]} << 8;
        if (i + 2 < b.size()) v |= b[i + 2];
        flat += kAlphabet[(v >> 18) & 63];
        flat += kAlphabet[(v >> 12) & 63];
        flat += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
        flat += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
    }
    std::string out;
    // A width that is no multiple of four cuts through groups of symbols: eight symbols at width 5
    // give lines of five and three.
    for (std::size_t i = 0; i < flat.size(); i += width)
        out += flat.substr(i, width) + eol;
    return out;
}

Bytes as_bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Checks the writer in two independent ways: openssl must read the file and find the expected
// protection, name and key, and our own reader must get the same ID back from the binary, base64
// and PEM forms.
TEST(Pkcs12Write, ReadByOpensslAndReopenedInEveryForm) {
    const auto& ca_key = sign_test::openssl_key(kP256);
    const auto ca = openssl_cert(ca_key, "Writer Root");
    const auto& other_key = sign_test::openssl_key(kRsa);
    const auto other = openssl_cert(other_key, "Writer Other");
    const struct {
        const char* what;
        bool rsa;
    } rows[] = {{"RSA 2048", true}, {"P-256", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto key = row.rsa ? PrivateKey::generate_rsa(2048) : PrivateKey::generate_p256();
        ASSERT_TRUE(key);
        const std::string name = std::string("Kestrel ID ") + row.what;
        const auto w = write_id(std::move(*key), {ca, other}, name, "s3cret pw");
        const auto path = sign_test::temp_file("ours" + file_counter() + ".p12", w.file);

        const auto info = quorvant_testkit::run_tool(
            {"openssl", "pkcs12", "-info", "-nokeys", "-in", path, "-passin", "pass:s3cret pw"});
        ASSERT_EQ(info.exit_code, 0) << info.err;
        // Both streams are joined so that the searches do not depend on which one openssl uses for
        // a line. The text can be shown on failure because -nokeys holds the private key back.
        const auto all = info.out + info.err;
        EXPECT_NE(all.find("MAC: sha256, Iteration 600000"), std::string::npos) << all;
        EXPECT_NE(all.find("PBES2, PBKDF2, AES-256-CBC, Iteration 600000, PRF hmacWithSHA256"),
                  std::string::npos);
        EXPECT_NE(all.find("friendlyName: " + name), std::string::npos);
        // Takes the private key out through openssl and derives its public half. Comparing that
        // with the certificate's key proves the key survived, and a mismatch prints public data
        // only.
        const auto pem = sign_test::openssl_out(
            {"pkcs12", "-in", path, "-nodes", "-nocerts", "-passin", "pass:s3cret pw"});
        const auto pem_path = sign_test::temp_file("key" + file_counter() + ".pem", pem);
        const auto spki =
            sign_test::openssl_out({"pkey", "-in", pem_path, "-pubout", "-outform", "DER"});
        const auto cert = x509::Certificate::parse(w.cert);
        ASSERT_TRUE(cert);
        EXPECT_EQ(spki, cert->public_key.spki());

        expect_reopens(w, w.file, "s3cret pw", name);
        auto with_nl = w.file;
        with_nl.push_back('\n'); // the binary form reads the bytes as they are
        EXPECT_EQ(
            error_of(with_nl, "s3cret pw"),
            "malformed data: PKCS #12: not a PKCS #12 file: trailing bytes after DER element");
        // The base64 form must open however it is broken: CRLF after 76 symbols here, then blanks
        // in front, lines of five symbols and indented lines below.
        expect_reopens(w, as_bytes(base64_lines(w.file, 76, "\r\n")), "s3cret pw", name);
        expect_reopens(w, as_bytes("\n  " + base64_lines(w.file, 5, "\n \t")), "s3cret pw", name);
        // The labels name a certificate and a private key and do not even match each other, yet
        // the file must open: the reader goes by the content, not by the label.
        expect_reopens(w,
                       as_bytes("-----BEGIN CERTIFICATE-----\n" + base64_lines(w.file, 64, "\n") +
                                "-----END PRIVATE KEY-----\n"),
                       "s3cret pw", name);
        EXPECT_EQ(error_of(w.file, "s3cret pw "), "the password is incorrect");
        EXPECT_EQ(error_of(w.file, ""), "the password is incorrect");
    }
}

// Writes one ID twice under the empty password to check the fixed bytes at both ends of the file
// and that the rest is not repeated from call to call.
TEST(Pkcs12Write, LayoutEmptyPasswordAndFreshValues) {
    auto key = PrivateKey::generate_p256();
    ASSERT_TRUE(key);
    const auto cert = x509::Certificate::self_signed(x509::Name::build("Twice", "", "", "", ""),
                                                     *key, {2026, 1, 1, 0, 0, 0}, 2, hex("09"));
    ASSERT_TRUE(cert);
    const p12::DigitalId id{std::move(*key), *cert, {}, std::nullopt};
    const auto a = p12::write(id, "");
    const auto b = p12::write(id, "");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    // Same ID and same password, so equal files would mean that the writer reuses its random
    // values.
    EXPECT_NE(*a, *b);
    for (const auto* f : {&*a, &*b}) {
        ASSERT_GT(f->size(), 10u);
        // 0x30 is the tag of the outer SEQUENCE.
        EXPECT_EQ((*f)[0], 0x30);
        EXPECT_EQ((*f)[1] & 0x80, 0x80); // long-form length
        // In the long form the low seven bits tell how many length bytes follow. With 0x82, n is 2
        // and the content starts at offset 4; its first three bytes must be 02 01 03, the INTEGER
        // 3 of the version.
        const std::size_t n = (*f)[1] & 0x7F;
        EXPECT_EQ(
            Bytes(f->begin() + 2 + static_cast<long>(n), f->begin() + 5 + static_cast<long>(n)),
            hex("020103"));
        // The last element of the file is the iteration count of the MAC, an INTEGER of three
        // bytes: 0x0927C0 is 600000.
        EXPECT_EQ(Bytes(f->end() - 5, f->end()), hex("02 03 09 27 C0"));
        const auto opened = p12::open(*f, "");
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_TRUE(opened->key.pkcs8() == id.key.pkcs8()) << "the keys differ (not shown)";
        EXPECT_TRUE(opened->chain.empty());
        EXPECT_FALSE(opened->name);
    }
    EXPECT_EQ(error_of(*a, "x"), "the password is incorrect");
    // A name outside Latin-1 and the BMP travels as UTF-16 with a surrogate pair.
    const std::string name = "Zo\xC3\xAB \xE2\x82\xAC \xF0\x9F\x98\x80";
    // `id` is const and its key cannot be moved out, so a second key object is made from its PKCS
    // #8 bytes.
    const p12::DigitalId named{*PrivateKey::from_pkcs8(id.key.pkcs8()), *cert, {}, name};
    const auto n = p12::write(named, "");
    ASSERT_TRUE(n);
    const auto reopened = p12::open(*n, "");
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(reopened->name, std::optional<std::string>(name));
    // The empty password has to mean the same to openssl as to our writer, which reading the file
    // back with our own code would not show.
    const auto path = sign_test::temp_file("empty_pw.p12", *a);
    const auto info = quorvant_testkit::run_tool(
        {"openssl", "pkcs12", "-info", "-nokeys", "-in", path, "-passin", "pass:"});
    EXPECT_EQ(info.exit_code, 0) << info.err;
}

// ---- Structures built with our encoders.

Bytes octets(const Bytes& b) {
    return der::tlv(0x04, b);
}

// `mag` gets eight bytes, highest first and leading zeros included: 3 becomes seven zero bytes and
// 03. Forming the INTEGER is left to der::uint.
Bytes integer(std::uint64_t v) {
    Bytes mag;
    for (int s = 56; s >= 0; s -= 8)
        mag.push_back(static_cast<std::uint8_t>(v >> s));
    return der::uint(mag);
}

// p12::bmp ends its result with the two zero bytes that a password carries into the PKCS #12 key
// derivation. A BMPString (tag 0x1E) in an attribute has no such ending, so they are cut off.
Bytes bmp_string(std::string_view s) {
    auto b = p12::bmp(s);
    b.resize(b.size() - 2);
    return der::tlv(0x1E, b.bytes());
}

// Builds the attribute SET of a bag: the local key id, which ties a key to its certificate, and
// the friendly name. Each attribute is an OID followed by a SET with its one value.
Bytes attributes(const std::optional<Bytes>& id, const std::optional<std::string>& name) {
    std::vector<Bytes> a;
    if (id) a.push_back(der::seq({der::oid("1.2.840.113549.1.9.21"), der::set_of({octets(*id)})}));
    if (name)
        a.push_back(
            der::seq({der::oid("1.2.840.113549.1.9.20"), der::set_of({bmp_string(*name)})}));
    return der::set_of(a);
}

// A bag with an unencrypted key. When neither `id` nor `name` is given the attributes are left out
// altogether instead of being written as an empty SET.
Bytes key_bag(const Bytes& pkcs8, const std::optional<Bytes>& id = {},
              const std::optional<std::string>& name = {}) {
    std::vector<Bytes> p = {der::oid("1.2.840.113549.1.12.10.1.1"), der::tlv(0xA0, pkcs8)};
    if (id || name) p.push_back(attributes(id, name));
    return der::seq(p);
}

// `cert` goes in unchecked, so a test can pass bytes that are no certificate, and `type` lets it
// name a certificate type other than X.509.
Bytes cert_bag(const Bytes& cert, const std::optional<Bytes>& id = {},
               const std::optional<std::string>& name = {},
               const char* type = "1.2.840.113549.1.9.22.1") {
    std::vector<Bytes> p = {
        der::oid("1.2.840.113549.1.12.10.1.3"),
        der::tlv(0xA0, der::seq({der::oid(type), der::tlv(0xA0, octets(cert))}))};
    if (id || name) p.push_back(attributes(id, name));
    return der::seq(p);
}

// Puts all bags into one unencrypted content of type data. These are exactly the bytes a MAC is
// computed over, which is why this step is separate from pfx.
Bytes auth_safe_of(const std::vector<Bytes>& bag_list) {
    const auto info =
        der::seq({der::oid("1.2.840.113549.1.7.1"), der::tlv(0xA0, octets(der::seq(bag_list)))});
    return der::seq({info});
}

// Wraps the bags in the outer structure with version 3. Without `mac_data` the file has neither
// MAC nor encryption, so nothing in it can prove a password wrong.
Bytes pfx(const std::vector<Bytes>& bag_list, const std::optional<Bytes>& mac_data = {}) {
    std::vector<Bytes> p = {integer(3), der::seq({der::oid("1.2.840.113549.1.7.1"),
                                                  der::tlv(0xA0, octets(auth_safe_of(bag_list)))})};
    if (mac_data) p.push_back(*mac_data);
    return der::seq(p);
}

// The salt is fixed to 01 02, and whoever computes a matching `mac` must use the same salt and
// iteration count. The default `mac` is a filler of SHA-256 length for rows that are refused.
Bytes mac_data(const char* digest_oid, std::uint64_t iterations, const Bytes& mac = Bytes(32, 0)) {
    return der::seq({der::seq({der::seq({der::oid(digest_oid)}), octets(mac)}), octets(hex("0102")),
                     integer(iterations)});
}

// `key` points into the cache of openssl_key, which lasts for the whole run, so a Pair does not
// own it.
struct Pair {
    const sign_test::KeyFile* key;
    Bytes pkcs8;
    CertFile cert;
};

// 0 gives P-256, 1 gives P-384 and other numbers RSA. Each pair is made once, so repeated calls
// return the same certificate bytes, and map nodes do not move, so earlier references survive
// later insertions.
const Pair& pair(int which) {
    static std::map<int, Pair> made;
    auto it = made.find(which);
    if (it == made.end()) {
        auto args = which == 0 ? kP256 : which == 1 ? kP384 : kRsa;
        const auto& k = sign_test::openssl_key(args);
        it = made.emplace(which,
                          Pair{&k, pkcs8_of(k), openssl_cert(k, fmt::format("Pair {}", which))})
                 .first;
    }
    return it->second;
}

// The three pairs have different keys, so a certificate can match only its own key and each row
// has one right answer.
TEST(Pkcs12Open, ChoosesKeyCertificateAndName) {
    const auto& a = pair(0);
    const auto& b = pair(1);
    const auto& c = pair(2);
    const auto id1 = hex("11");
    const auto id2 = hex("22");
    // From here on come bags the reader must pass over: a certificate of another type, a secret
    // bag, a nested bag list and a certificate bag whose value lacks the [0] tag.
    const auto sdsi = cert_bag(b.cert.der, {}, {}, "1.2.840.113549.1.9.22.2");
    const auto secret =
        der::seq({der::oid("1.2.840.113549.1.12.10.1.5"), der::tlv(0xA0, der::seq({}))});
    // Holds a valid X.509 certificate, so if nested lists were read it would appear in the chain,
    // which the row expects to be empty.
    const auto nested = der::seq(
        {der::oid("1.2.840.113549.1.12.10.1.6"), der::tlv(0xA0, der::seq({cert_bag(b.cert.der)}))});
    const auto no_a0 = der::seq({der::oid("1.2.840.113549.1.12.10.1.3"), der::seq({})});
    // The rows pin down the choice: the first key bag wins, its local key id picks the
    // certificate, and without an id or a match the public key does. The other certificates form
    // the chain in file order. In the first row id 11 picks a's certificate, b's is left for the
    // chain, and "key name" beats "cert name".
    const struct {
        const char* what;
        std::vector<Bytes> bags;
        std::string want; // "opened" or the error
        Bytes cert;
        std::vector<Bytes> chain;
        std::optional<std::string> name;
    } rows[] = {
        {"by local key id, name from key bag",
         {cert_bag(b.cert.der, id2), cert_bag(a.cert.der, id1, "cert name"),
          key_bag(a.pkcs8, id1, "key name")},
         "opened",
         a.cert.der,
         {b.cert.der},
         "key name"},
        {"name from the certificate's bag",
         {key_bag(a.pkcs8, id1), cert_bag(a.cert.der, id1, "cert name")},
         "opened",
         a.cert.der,
         {},
         "cert name"},
        {"no local key id: by public key, ids on certificates ignored",
         {cert_bag(b.cert.der, id1), cert_bag(c.cert.der), cert_bag(a.cert.der, id2),
          key_bag(a.pkcs8)},
         "opened",
         a.cert.der,
         {b.cert.der, c.cert.der},
         std::nullopt},
        {"id matching nothing: by public key",
         {cert_bag(a.cert.der), key_bag(a.pkcs8, id2)},
         "opened",
         a.cert.der,
         {},
         std::nullopt},
        {"first key bag wins",
         {key_bag(b.pkcs8), key_bag(a.pkcs8), cert_bag(a.cert.der), cert_bag(b.cert.der)},
         "opened",
         b.cert.der,
         {a.cert.der},
         std::nullopt},
        {"skipped bags",
         {sdsi, secret, nested, no_a0, cert_bag(hex("30 03 02 01 00")), key_bag(a.pkcs8),
          cert_bag(a.cert.der)},
         "opened",
         a.cert.der,
         {},
         std::nullopt},
        {"local key id names another key's certificate",
         {cert_bag(b.cert.der, id1), cert_bag(a.cert.der), key_bag(a.pkcs8, id1)},
         "malformed data: PKCS #12: the certificate does not match the private key",
         {},
         {},
         {}},
        {"no key", {cert_bag(a.cert.der)}, "malformed data: PKCS #12: no private key", {}, {}, {}},
        {"no certificate for the key",
         {key_bag(a.pkcs8), cert_bag(b.cert.der)},
         "malformed data: PKCS #12: no certificate for the private key",
         {},
         {},
         {}},
        {"unreadable attributes",
         {der::seq({der::oid("1.2.840.113549.1.12.10.1.1"), der::tlv(0xA0, a.pkcs8),
                    hex("31 05 30 03 02")})},
         "malformed data: DER element runs past the end",
         {},
         {},
         {}},
    };
    // Damage is not treated alike: a certificate that does not parse is skipped, while broken
    // attributes on a key bag refuse the file. Their SET announces five bytes and three follow.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto id = p12::open(pfx(row.bags), "");
        EXPECT_EQ(id ? "opened" : id.error().message(), row.want);
        // Rows that expect an error leave the remaining fields empty, so there is nothing more to
        // compare.
        if (!id) continue;
        EXPECT_EQ(id->certificate.der, row.cert);
        ASSERT_EQ(id->chain.size(), row.chain.size());
        for (std::size_t i = 0; i < row.chain.size(); ++i)
            EXPECT_EQ(id->chain[i].der, row.chain[i]);
        EXPECT_EQ(id->name, row.name);
    }
}

// Each row breaks one thing and expects the exact message, which also shows at which stage the
// file was refused.
TEST(Pkcs12Open, RefusedFiles) {
    const auto& a = pair(0);
    const auto bags = std::vector<Bytes>{key_bag(a.pkcs8), cert_bag(a.cert.der)};
    // A correct SHA-1 MAC with the empty password, so that only the varied part fails.
    const auto safe = auth_safe_of(bags);
    // The arguments must mirror what mac_data writes: salt 01 02 and one iteration. Purpose 3
    // selects the MAC key in the PKCS #12 derivation, and 20 bytes is the length of a SHA-1 value.
    const auto mac_key =
        p12::pkcs12_kdf(DigestAlg::Sha1, p12::bmp("").bytes(), hex("0102"), 3, 1, 20);
    const auto good_mac =
        mac_data("1.3.14.3.2.26", 1, p12::hmac(DigestAlg::Sha1, mac_key.bytes(), safe));
    // The reader ignores labels, so the certificate's own bytes are read as if they were a PKCS
    // #12 file, and the expected error comes from them.
    const auto cert_pem = "-----BEGIN CERTIFICATE-----\n" + base64_lines(a.cert.der, 64, "\n") +
                          "-----END CERTIFICATE-----\n";
    // The two rows that open are controls for the MAC built above. The row with 10000001
    // iterations has a filler MAC but expects the limit's message, so the count must be checked
    // before the MAC is. In "MAMCAR==" the symbol R is 17, binary 010001; before "==" its low four
    // bits must be zero, hence the error at offset 5.
    const struct {
        const char* what;
        Bytes file;
        std::string want;
    } rows[] = {
        {"correct MAC", pfx(bags, good_mac), "opened"},
        {"MAC in base64 with blanks around", as_bytes(" \n" + base64_lines(pfx(bags, good_mac), 64, "\n") + "\t \n"), "opened"},
        {"empty", {}, "malformed data: PKCS #12: not a PKCS #12 file: truncated DER"},
        {"blank", as_bytes(" \r\n\t\f "), "malformed data: PKCS #12: not a PKCS #12 file: truncated DER"},
        {"MAC of 10000001 iterations", pfx(bags, mac_data("2.16.840.1.101.3.4.2.1", 10000001)),
         "not supported: PKCS #12 files that need more than 10000000 rounds of key derivation "
         "(10000001 needed)"},
        {"SHA-512/256 MAC", pfx(bags, mac_data("2.16.840.1.101.3.4.2.6", 1)),
         "not supported: MAC digest 2.16.840.1.101.3.4.2.6"},
        {"wrong MAC", pfx(bags, mac_data("2.16.840.1.101.3.4.2.1", 1)), "the password is incorrect"},
        {"MacData empty", pfx(bags, der::seq({})), "malformed data: PKCS #12: MacData"},
        {"MAC without salt", pfx(bags, der::seq({der::seq({der::seq({der::oid("1.3.14.3.2.26")}), octets(Bytes(20, 0))})})),
         "malformed data: PKCS #12: MAC salt"},
        {"PEM certificate", as_bytes(cert_pem), "not supported: public-key protected PKCS #12 files"},
        {"PEM without END", as_bytes("-----BEGIN PKCS12-----\nMAMCAQM=\n"),
         "malformed data: PKCS #12: PEM file has no END marker"},
        {"PEM END before BEGIN", as_bytes("-----BEGIN-----\n-----END PKCS12-----\n-----BEGIN PKCS12-----\nMAMCAQM=\n"),
         "malformed data: PKCS #12: PEM file has no END marker"},
        {"PEM with empty body", as_bytes("-----BEGIN PKCS12-----\n \n-----END PKCS12-----\n"),
         "malformed data: PKCS #12: PEM file has an empty body"},
        {"PEM not UTF-8", as_bytes("-----BEGIN PKCS12-----\n\xFF\n-----END PKCS12-----\n"),
         "malformed data: PKCS #12: PEM file is not valid text"},
        {"base64 unused bits", as_bytes("MAMCAR=="), "malformed data: PKCS #12: base64: invalid last symbol at offset 5"},
        {"base64 padding in the middle", as_bytes("MA==MAMC"), "malformed data: PKCS #12: base64: invalid padding at offset 2"},
        {"base64 missing padding", as_bytes("MAMCAQ"), "malformed data: PKCS #12: base64: invalid input length"},
        {"base64 length", as_bytes("MAMCAQM"), "malformed data: PKCS #12: base64: invalid input length"},
        {"one element", der::seq({integer(3)}), "malformed data: PKCS #12: authSafe"},
        {"signedData", der::seq({integer(3), der::seq({der::oid("1.2.840.113549.1.7.2"), der::tlv(0xA0, der::seq({}))})}),
         "not supported: public-key protected PKCS #12 files"},
        {"authSafe without content", der::seq({integer(3), der::seq({der::oid("1.2.840.113549.1.7.1")})}),
         "malformed data: PKCS #12: authSafe content"},
        {"trailing bytes", [&] { auto f = pfx(bags); f.push_back(0); return f; }(),
         "malformed data: PKCS #12: not a PKCS #12 file: trailing bytes after DER element"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // All rows use the empty password, the one good_mac was computed with.
        EXPECT_EQ(error_of(row.file, ""), row.want);
    }
}

} // namespace

}  // namespace pkcs12_file_test
