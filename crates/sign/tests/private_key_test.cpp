// Private keys: PKCS #8 import of openssl's keys, generation, and signatures that openssl
// verifies; ECDSA signatures against the known answers of RFC 6979. No test prints key bytes.

#include "quorvant_sign/private_key.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace private_key_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::PrivateKey;
using quorvant_sign::keys::PublicKey;
using sign_test::Bytes;
using sign_test::hex;

// Writes the key that openssl_key returns for these arguments as unencrypted PKCS #8 DER.
// ImportsOpensslKeys compares the import of these bytes with openssl_key's public half, so the two
// calls with equal arguments must yield the same key.
Bytes pkcs8_of(const std::vector<std::string>& genpkey) {
    const auto& k = sign_test::openssl_key(genpkey);
    return sign_test::openssl_out({"pkcs8", "-topk8", "-nocrypt", "-in", k.pem, "-outform", "DER"});
}

// Folds both outcomes into one string, so a table can list inputs that import ("read") beside
// inputs that fail with an exact message.
std::string error_of(const Bytes& der_bytes) {
    const auto k = PrivateKey::from_pkcs8(der_bytes);
    return k ? "read" : k.error().message();
}

// openssl dgst's verdict on a signature of `message` by the key of `spki`.
bool openssl_verifies(const Bytes& spki, const std::string& digest, const Bytes& message,
                      const Bytes& sig) {
    // The counter gives the three files of a call names of their own, so a later call does not
    // write over files of an earlier one.
    static int n = 0;
    const auto stem = "verify" + std::to_string(n++);
    const auto pub = sign_test::temp_file(stem + ".pub.der", spki);
    const auto msg = sign_test::temp_file(stem + ".msg", message);
    const auto sg = sign_test::temp_file(stem + ".sig", sig);
    const auto r = quorvant_testkit::run_tool({"openssl", "dgst", "-" + digest, "-verify", pub,
                                               "-keyform", "DER", "-signature", sg, msg});
    // Both signs of success are required: a zero exit code and the printed verdict.
    return r.exit_code == 0 && r.out.find("Verified OK") != std::string::npos;
}

// A PKCS #8 EC key from its parts, for the shapes openssl does not write.
Bytes ec_pkcs8(const std::optional<std::string>& alg_curve, const Bytes& scalar,
               const std::optional<std::string>& inner_curve) {
    // ECPrivateKey: version 1, the scalar as an OCTET STRING, then the optional [0] curve. The
    // scalar goes in with the length given, so a test can pass too few or too many bytes. No
    // public key is included, which leaves the importer to derive it from the scalar.
    std::vector<Bytes> ec = {der::uint(Bytes{1}), der::tlv(0x04, scalar)};
    if (inner_curve) ec.push_back(der::tlv(0xA0, der::oid(*inner_curve)));
    // id-ecPublicKey, with the curve as its parameter when one is given. Without alg_curve the
    // AlgorithmIdentifier holds the key OID alone.
    std::vector<Bytes> alg = {der::oid("1.2.840.10045.2.1")};
    if (alg_curve) alg.push_back(der::oid(*alg_curve));
    // PrivateKeyInfo: version, AlgorithmIdentifier, and the ECPrivateKey wrapped in an OCTET
    // STRING.
    return der::seq({der::uint(Bytes{}), der::seq(alg), der::tlv(0x04, der::seq(ec))});
}

constexpr const char* kP256 = "1.2.840.10045.3.1.7";
constexpr const char* kP384 = "1.3.132.0.34";

// Takes five openssl keys through import, then signs with three digests per key. Each signature is
// checked twice, by openssl and by the library's own verifier, so a mistake shared by the
// library's signer and verifier would still show.
TEST(PrivateKey, ImportsOpensslKeys) {
    struct Row {
        std::vector<std::string> genpkey;
        PrivateKey::Inner inner;
        std::size_t sig_len; // RSA: the modulus length
    };
    // The RSA lengths are the modulus bits over eight: 2048 / 8 = 256, 3072 / 8 = 384, 4096 / 8 =
    // 512. EC rows hold 0, which skips the length check, because a DER ECDSA signature varies in
    // length with r and s.
    const std::vector<Row> rows = {
        {{"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, PrivateKey::Inner::Rsa, 256},
        {{"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:3072"}, PrivateKey::Inner::Rsa, 384},
        {{"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:4096"}, PrivateKey::Inner::Rsa, 512},
        {{"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, PrivateKey::Inner::P256, 0},
        {{"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}, PrivateKey::Inner::P384, 0},
    };
    const auto message = sign_test::bytes_of("the signed attributes");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.genpkey.back());
        const auto der_bytes = pkcs8_of(row.genpkey);
        auto key = PrivateKey::from_pkcs8(der_bytes);
        ASSERT_TRUE(key.has_value()) << key.error().message();
        EXPECT_EQ(key->inner(), row.inner);
        EXPECT_EQ(key->public_key(), sign_test::openssl_key(row.genpkey).key);
        // EXPECT_EQ would print both byte vectors on a mismatch, and these are private keys;
        // EXPECT_TRUE on the comparison prints neither.
        EXPECT_TRUE(key->pkcs8() == der_bytes);
        // The digests are not matched to the curve, so P-256 also signs with SHA-384 and SHA-512,
        // whose output is longer than its order, and P-384 with the shorter SHA-256.
        for (const auto& [alg, name] : {std::pair{DigestAlg(DigestAlg::Sha256), "sha256"},
                                        std::pair{DigestAlg(DigestAlg::Sha384), "sha384"},
                                        std::pair{DigestAlg(DigestAlg::Sha512), "sha512"}}) {
            SCOPED_TRACE(name);
            const auto sig = key->sign(alg, message);
            ASSERT_TRUE(sig.has_value()) << sig.error().message();
            if (row.sig_len != 0) {
                EXPECT_EQ(sig->size(), row.sig_len);
            }
            EXPECT_TRUE(openssl_verifies(key->public_key().spki(), name, message, *sig));
            // Our own verifier agrees, through the identifier the key names.
            const auto ident = key->signature_algorithm(alg);
            // The content of a Tlv is a span, so ident is kept in a variable that outlives t.
            const auto t = der::Tlv::only(ident, false);
            const auto scheme = quorvant_sign::keys::signature_algorithm(*t);
            ASSERT_TRUE(scheme.has_value());
            quorvant_sign::keys::Notes notes;
            // The verifier takes the digest of the message, while sign took the message itself.
            // The result has two layers, a possible error and a verdict, and both are tested
            // below.
            const auto ok = key->public_key().verify_noting(scheme->first, alg,
                                                            alg.digest({message}), *sig, notes);
            EXPECT_TRUE(ok && *ok);
        }
    }
}

// Pins the exact message for each refused shape, and lists some unusual shapes that must still
// import.
TEST(PrivateKey, ImportErrors) {
    const auto p256 = pkcs8_of({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
    auto trailing = p256;
    trailing.push_back(0);
    // 32 bytes of 0x11 make a nonzero number below the order of P-256, hence a valid scalar; the
    // rows that use it differ in where the curve is named.
    const Bytes d(32, 0x11);
    struct Row {
        const char* what;
        Bytes bytes;
        std::string want;
    };
    // An unknown curve or algorithm is "not supported", while a bad structure or scalar is
    // "malformed data". For P-256 a scalar of 31 bytes reads, but 23 and 33 are refused; the rows
    // do not fix where the lower limit lies between 23 and 31. A valid scalar runs from 1 to the
    // order minus 1, so zero fails, and so does a P-256 scalar of 32 bytes of 0xFF, which exceeds
    // the order.
    const std::vector<Row> rows = {
        {"RSA 1024", pkcs8_of({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"}),
         "malformed data: RSA private key: TooSmall"},
        {"secp256k1", pkcs8_of({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:secp256k1"}),
         "not supported: elliptic curve 1.3.132.0.10"},
        {"Ed25519", pkcs8_of({"-algorithm", "ED25519"}),
         "not supported: private key algorithm 1.3.101.112"},
        {"a byte after the key", trailing, "malformed data: trailing bytes after DER element"},
        {"the curve only in the ECPrivateKey", ec_pkcs8(std::nullopt, d, kP256), "read"},
        {"no curve at all", ec_pkcs8(std::nullopt, d, std::nullopt), "malformed data: EC curve"},
        {"a scalar of 31 bytes", ec_pkcs8(kP256, Bytes(31, 0x11), std::nullopt), "read"},
        {"a scalar of 23 bytes", ec_pkcs8(kP256, Bytes(23, 0x11), std::nullopt),
         "malformed data: P-256 key"},
        {"a scalar of 33 bytes", ec_pkcs8(kP256, Bytes(33, 0x11), std::nullopt),
         "malformed data: P-256 key"},
        {"a zero scalar", ec_pkcs8(kP384, Bytes(48, 0), std::nullopt), "malformed data: P-384 key"},
        {"a scalar not below the order", ec_pkcs8(kP256, Bytes(32, 0xFF), std::nullopt),
         "malformed data: P-256 key"},
        {"two children", der::seq({der::uint(Bytes{}), der::seq({der::oid(kP256)})}),
         "malformed data: PrivateKeyInfo"},
        {"an empty algorithm", der::seq({der::uint(Bytes{}), der::seq({}), der::tlv(0x04, {})}),
         "malformed data: key algorithm"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(error_of(row.bytes), row.want);
    }
    // The AlgorithmIdentifier's curve wins over the ECPrivateKey's.
    const auto both = PrivateKey::from_pkcs8(ec_pkcs8(kP256, d, kP384));
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(both->inner(), PrivateKey::Inner::P256);
    // 31 bytes read as if a zero byte led them.
    Bytes padded(1, 0);
    // One zero byte and 31 bytes of 0x11 make the full 32, the same number as the short scalar.
    padded.insert(padded.end(), 31, 0x11);
    const auto short_key = PrivateKey::from_pkcs8(ec_pkcs8(kP256, Bytes(31, 0x11), std::nullopt));
    const auto long_key = PrivateKey::from_pkcs8(ec_pkcs8(kP256, padded, std::nullopt));
    ASSERT_TRUE(short_key && long_key);
    // Neither encoding carries a public key, so equal public keys here mean that both scalars were
    // read as the same number.
    EXPECT_EQ(short_key->public_key(), long_key->public_key());
}

// RFC 6979 appendix A.2.5 and A.2.6, where the nonce hash equals the message hash.
TEST(PrivateKey, Rfc6979KnownAnswers) {
    struct Row {
        const char* what;
        const char* curve;
        std::string x;
        DigestAlg alg;
        std::string message, r, s;
    };
    // The private scalars, in hex: 32 bytes for P-256 and 48 for P-384. ec_pkcs8 wraps them so
    // that they enter through the normal import.
    const std::string x256 = "C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721";
    const std::string x384 = "6B9D3DAD2E1B8C1C05B19875B6659F4DE23C3B667BF297BA9AA47740787137D896D57"
                             "24E4C70A825F872C9EA60D2EDF5";
    const std::vector<Row> rows = {
        {"P-256 sample", kP256, x256, DigestAlg::Sha256, "sample",
         "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716",
         "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8"},
        {"P-256 test", kP256, x256, DigestAlg::Sha256, "test",
         "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367",
         "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083"},
        {"P-384 sample", kP384, x384, DigestAlg::Sha384, "sample",
         "94EDBB92A5ECB8AAD4736E56C691916B3F88140666CE9FA73D64C4EA95AD133C81A648152E44ACF96E36DD1E8"
         "0FABE46",
         "99EF4AEB15F178CEA1FE40DB2603138F130E740A19624526203B6351D0A3A94FA329C145786E679E7B82C71A3"
         "8628AC8"},
        {"P-384 test", kP384, x384, DigestAlg::Sha384, "test",
         "8203B63D3C853E8D77227FB377BCF7B7B772E97892A80F36AB775D509D7A5FEB0542A7F0812998DA8F1DD3CA3"
         "CF023DB",
         "DDD0760448D42D8A43AF45AF836FCE4DE8BE06B485E9B61B827C2F13173923E06A739F040649A667BF3B82824"
         "6BAA5A5"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto key = PrivateKey::from_pkcs8(ec_pkcs8(row.curve, hex(row.x), std::nullopt));
        ASSERT_TRUE(key.has_value());
        const auto message = sign_test::bytes_of(row.message);
        const auto sig = key->sign(row.alg, message);
        ASSERT_TRUE(sig.has_value());
        // The RFC lists r and s as plain numbers, while sign returns a DER SEQUENCE of two
        // INTEGERs. In "P-256 sample" both start with a high bit (EF and F7), so each takes a 00
        // sign byte and 33 content bytes: 2 + 35 + 35 = 72 bytes. In "P-256 test" s starts with 01
        // and needs no sign byte, which gives 71.
        EXPECT_EQ(sign_test::to_hex(*sig),
                  sign_test::to_hex(der::seq({der::uint(hex(row.r)), der::uint(hex(row.s))})));
        // The nonce is derived from the key and the message, so signing again must repeat the same
        // bytes.
        EXPECT_EQ(*key->sign(row.alg, message), *sig);
        EXPECT_TRUE(openssl_verifies(key->public_key().spki(),
                                     row.alg == DigestAlg::Sha256 ? "sha256" : "sha384", message,
                                     *sig));
    }
}

// An external signer that counts its calls and returns three fixed bytes instead of a signature.
// The count shows whether PrivateKey::sign reached it, and the bytes show whether its result comes
// back unchanged.
struct CountingKey : quorvant_sign::keys::ExternalKey {
    // Mutable because sign is const and still has to count.
    mutable std::atomic<int> calls{0};
    quorvant_sign::keys::Result<Bytes> sign(DigestAlg, quorvant_sign::keys::View) const override {
        ++calls;
        return Bytes{1, 2, 3};
    }
};

TEST(PrivateKey, RefusesOldDigestsForEveryKey) {
    // The test keeps its own shared pointer, so it can read the counter after the key has been
    // given the signer.
    auto counting = std::make_shared<CountingKey>();
    std::vector<PrivateKey> keys;
    auto rsa =
        PrivateKey::from_pkcs8(pkcs8_of({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}));
    auto ec = PrivateKey::generate_p256();
    ASSERT_TRUE(rsa && ec);
    keys.push_back(std::move(*rsa));
    keys.push_back(std::move(*ec));
    // The new key is fully built before push_back runs, so growth of the vector cannot disturb
    // keys[1] while its public key is being read.
    keys.push_back(PrivateKey::external(counting, keys[1].public_key()));
    const auto message = sign_test::bytes_of("m");
    for (const auto& key : keys) {
        for (const auto alg :
             {DigestAlg::Sha1, DigestAlg::Sha224, DigestAlg::Sha3_256, DigestAlg::Ripemd160}) {
            const auto r = key.sign(alg, message);
            ASSERT_FALSE(r.has_value());
            EXPECT_EQ(r.error().message(), "not supported: " + std::string(DigestAlg(alg).name()) +
                                               " for new signatures");
        }
    }
    // The four refused digests must not have reached the external signer. This has to be checked
    // before the next line, which makes the first call that gets through.
    EXPECT_EQ(counting->calls.load(), 0);
    // The bytes come back as the signer gave them, although they are no valid signature for the
    // public key.
    EXPECT_EQ(*keys[2].sign(DigestAlg::Sha256, message), (Bytes{1, 2, 3}));
    EXPECT_EQ(counting->calls.load(), 1);
    // An external key has no private bytes to export.
    EXPECT_TRUE(keys[2].pkcs8().empty());
}

TEST(PrivateKey, Generated) {
    const auto bad = PrivateKey::generate_rsa(1024);
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "not supported: 1024-bit RSA keys");

    const auto message = sign_test::bytes_of("tbs");
    const auto rsa = PrivateKey::generate_rsa(3072);
    ASSERT_TRUE(rsa.has_value()) << rsa.error().message();
    // The children of the PrivateKeyInfo; the first is the version, an INTEGER whose content is
    // the single byte 00.
    const auto info = *der::Tlv::only(rsa->pkcs8(), false)->children();
    EXPECT_EQ(info[0].content.size(), 1u);
    EXPECT_EQ(info[0].content[0], 0u);
    const auto rsa_sig = rsa->sign(DigestAlg::Sha256, message);
    ASSERT_TRUE(rsa_sig.has_value());
    EXPECT_EQ(rsa_sig->size(), 384u);
    EXPECT_TRUE(openssl_verifies(rsa->public_key().spki(), "sha256", message, *rsa_sig));

    const auto ec = PrivateKey::generate_p256();
    ASSERT_TRUE(ec.has_value()) << ec.error().message();
    EXPECT_EQ(ec->inner(), PrivateKey::Inner::P256);
    // The third child is the OCTET STRING whose content is itself DER, the ECPrivateKey, so it is
    // parsed a second time.
    const auto parts = *der::Tlv::only(ec->pkcs8(), false)->children();
    const auto inner = *der::Tlv::only(parts[2].content, false)->children();
    // Version, scalar and the [1] public key. There is no [0] curve, which would be a fourth
    // child. The assertion comes first because the lines below index into the list.
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner[1].content.size(), 32u);
    EXPECT_EQ(inner[2].tag, 0xA1);
    // The [1] element wraps a BIT STRING: one byte for the unused bits, then the uncompressed
    // point of 04 and two 32-byte coordinates, 1 + 65 = 66.
    EXPECT_EQ(der::Tlv::only(inner[2].content, false)->content.size(), 66u); // 00 + 65
    EXPECT_EQ(PrivateKey::from_pkcs8(ec->pkcs8())->public_key(), ec->public_key());
    // openssl reads the encoding and finds the same public key.
    const auto path = sign_test::temp_file("generated.p8", ec->pkcs8());
    EXPECT_EQ(sign_test::openssl_out(
                  {"pkey", "-inform", "DER", "-in", path, "-pubout", "-outform", "DER"}),
              ec->public_key().spki());
    // P-256 with SHA-512: the leftmost 256 bits of the digest are signed.
    const auto sig = ec->sign(DigestAlg::Sha512, message);
    ASSERT_TRUE(sig.has_value());
    EXPECT_TRUE(openssl_verifies(ec->public_key().spki(), "sha512", message, *sig));
    EXPECT_EQ(*ec->sign(DigestAlg::Sha512, message), *sig);
    // Generation has to draw a fresh key each time.
    EXPECT_NE(PrivateKey::generate_p256()->public_key(), ec->public_key());
}

TEST(PrivateKey, SignatureAlgorithm) {
    const auto p384 = PrivateKey::from_pkcs8(ec_pkcs8(kP384, Bytes(48, 0x11), std::nullopt));
    ASSERT_TRUE(p384.has_value());
    EXPECT_EQ(p384->signature_algorithm(DigestAlg::Sha384),
              der::seq({der::oid("1.2.840.10045.4.3.3")}));
    // For SHA-512/256 the key names the same OID that ecdsa-with-SHA256 has, so the identifier
    // alone does not tell which of the two digests was used.
    EXPECT_EQ(p384->signature_algorithm(DigestAlg::Sha512_256),
              der::seq({der::oid("1.2.840.10045.4.3.2")}));
    const auto rsa =
        PrivateKey::from_pkcs8(pkcs8_of({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}));
    ASSERT_TRUE(rsa.has_value());
    // The RSA identifier carries an explicit NULL parameter, while the ECDSA ones above have no
    // parameter at all.
    EXPECT_EQ(rsa->signature_algorithm(DigestAlg::Sha256),
              der::seq({der::oid("1.2.840.113549.1.1.11"), der::null()}));
    // Every identifier written is one the identifier reader knows.
    for (const auto alg : quorvant_sign::keys::all_digests()) {
        // An initializer list copies its elements, so it holds pointers and the keys themselves
        // are not copied.
        for (const auto* key : {&*p384, &*rsa}) {
            const auto ident = key->signature_algorithm(alg);
            const auto t = der::Tlv::only(ident, false);
            EXPECT_TRUE(quorvant_sign::keys::signature_algorithm(*t).has_value()) << alg.name();
        }
    }
}

} // namespace

}  // namespace private_key_test
