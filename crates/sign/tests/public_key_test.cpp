/*
 * Builds SubjectPublicKeyInfo bytes by hand and checks how PublicKey reads them, describes them
 * and writes them back. The helpers assemble an algorithm and a BIT STRING into DER, and read()
 * sends the bytes through the same two steps as a caller would: one DER element, then from_spki.
 * The tests separate three outcomes: a key of a known kind, a key kept as Unsupported with its
 * original bytes, and an error for a broken structure. No signature is made or verified, so the
 * moduli and points need the right shape but not real key values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hex.hpp"
#include "quorvant_sign/keys.hpp"

namespace public_key_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::SignError;
using quorvant_sign::keys::PublicKey;
using quorvant_sign::keys::View;
using sign_test::hex;
using sign_test::to_hex;
using K = PublicKey::Kind;

// Fails at the first of two stages: bytes that are not exactly one DER element, then an element
// that from_spki refuses. Both errors reach the caller unchanged.
quorvant_sign::keys::Result<PublicKey> read(const std::vector<std::uint8_t>& spki) {
    const auto t = der::Tlv::only(spki, false);
    if (!t) return std::unexpected(t.error());
    return PublicKey::from_spki(*t);
}

// bits_content is the whole content of the BIT STRING, including its first byte, the count of
// unused bits. Callers put 00 there through with_zero, or another count to provoke a failure. The
// View of the inner tlv refers to a temporary and is valid only within this expression.
std::vector<std::uint8_t> spki_of(const std::vector<std::uint8_t>& alg, View bits_content) {
    return der::seq({View(alg), View(der::tlv(0x03, bits_content))});
}

// Serves two ends: the unused-bits byte in front of BIT STRING data, and surplus zeros in front of
// an INTEGER.
std::vector<std::uint8_t> with_zero(const std::vector<std::uint8_t>& b) {
    std::vector<std::uint8_t> out = {0};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A 2048-bit modulus with its top bit set.
std::vector<std::uint8_t> modulus_2048() {
    std::vector<std::uint8_t> n(256, 0x5A);
    // 0xC3 has its high bit set, so the number has the full 256 * 8 = 2048 bits and its DER
    // INTEGER needs a 00 sign byte in front.
    n[0] = 0xC3;
    n[255] = 0x01;
    return n;
}

TEST(PublicKeyRead, RsaKeys) {
    const auto n = modulus_2048();
    const auto rsa_key = der::seq({der::uint(n), der::uint(hex("01 00 01"))});
    // Without the NULL parameter it still reads, and is written back with it.
    const auto no_null = spki_of(der::algorithm("1.2.840.113549.1.1.1"), with_zero(rsa_key));
    const auto key = read(no_null);
    ASSERT_TRUE(key) << key.error().message();
    EXPECT_EQ(key->kind, K::Rsa);
    // The INTEGER held 257 content bytes, 00 and then the 256 of n.
    EXPECT_EQ(key->n, n);  // the sign byte is gone
    EXPECT_EQ(to_hex(key->e), "010001");
    EXPECT_EQ(key->describe(), "RSA 2048-bit");
    const auto canonical =
        spki_of(der::algorithm("1.2.840.113549.1.1.1", der::null()), with_zero(rsa_key));
    EXPECT_EQ(key->spki(), canonical);
    EXPECT_EQ(*read(canonical), *key);
    // key_bits is the BIT STRING content of spki.
    EXPECT_EQ(key->key_bits(), rsa_key);

    // Only one sign byte is dropped; a modulus with more zeros is a different key.
    const auto padded = der::seq({der::tlv(0x02, with_zero(with_zero(n))), der::uint(hex("03"))});
    const auto more = read(spki_of(der::algorithm("1.2.840.113549.1.1.1", der::null()),
                                   with_zero(padded)));
    ASSERT_TRUE(more);
    // The INTEGER began 00 00 C3. Dropping one zero leaves 00 C3 and 257 bytes, whereas the size
    // in the description does not count leading zeros and stays 2048.
    EXPECT_EQ(more->n, with_zero(n));
    EXPECT_EQ(more->describe(), "RSA 2048-bit");
    // Keys are compared by their stored bytes, so two moduli of equal numeric value can still be
    // unequal keys.
    EXPECT_NE(*more, PublicKey::rsa(n, hex("03")));
    EXPECT_EQ(PublicKey::rsa({}, hex("03")).describe(), "RSA 0-bit");
    // The bit count starts at the highest set bit: 00 00 01 has one bit, and an empty modulus has
    // none.
    EXPECT_EQ(PublicKey::rsa(hex("00 00 01"), hex("03")).describe(), "RSA 1-bit");
}

// Structural faults must give an error, not a key of kind Unsupported.
TEST(PublicKeyRead, Failures) {
    const auto rsa_alg = der::algorithm("1.2.840.113549.1.1.1", der::null());
    // An RSAPublicKey has two integers; this one has a third.
    const auto three = der::seq({der::uint(hex("05")), der::uint(hex("03")), der::uint(hex("01"))});
    auto trailing = der::seq({der::uint(hex("05")), der::uint(hex("03"))});
    trailing.push_back(0);
    // The first row has an algorithm but no BIT STRING, the second an algorithm without an OID. In
    // "06 C0" the first byte declares six unused bits, and a nonzero count is refused.
    const std::pair<std::vector<std::uint8_t>, SignError> rows[] = {
        {der::seq({rsa_alg}), SignError::malformed("SubjectPublicKeyInfo")},
        {spki_of(der::seq(std::vector<std::vector<std::uint8_t>>{}), hex("00 01")),
         SignError::malformed("key algorithm")},
        {spki_of(rsa_alg, with_zero(three)), SignError::malformed("RSAPublicKey")},
        {spki_of(rsa_alg, with_zero(trailing)),
         SignError::malformed("trailing bytes after DER element")},
        // Unused bits fail even for an algorithm that would be Unsupported.
        {spki_of(der::algorithm("1.2.3.4"), hex("06 C0")),
         SignError::malformed("expected a whole-byte BIT STRING")},
        // Explicit curve parameters where the curve OID belongs.
        {spki_of(der::seq({der::oid("1.2.840.10045.2.1"), der::seq({der::uint(hex("01"))})}),
                 hex("00 04")),
         SignError::malformed("expected an OID")},
        {spki_of(der::seq({der::oid("1.2.840.10045.2.1"), der::null()}), hex("00 04")),
         SignError::malformed("expected an OID")},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const auto r = read(rows[i].first);
        ASSERT_FALSE(r);
        // Compares the whole error value instead of its message text alone.
        EXPECT_EQ(r.error(), rows[i].second);
    }
}

TEST(PublicKeyRead, CurvesAndUnsupported) {
    // 02 and 64 hex digits of 1 give 33 bytes, the size of a compressed P-256 point. The larger
    // curves below accept the same bytes, so reading checks neither the length nor whether the
    // point lies on the curve.
    const auto point = hex("02" + std::string(64, '1'));
    const std::pair<const char*, K> curves[] = {
        {"1.2.840.10045.3.1.7", K::P256},          {"1.3.132.0.34", K::P384},
        {"1.3.132.0.35", K::P521},                 {"1.3.36.3.3.2.8.1.1.7", K::BrainpoolP256r1},
        {"1.3.36.3.3.2.8.1.1.11", K::BrainpoolP384r1},
        {"1.3.36.3.3.2.8.1.1.13", K::BrainpoolP512r1},
    };
    // Matched to curves by index, so a curve added above needs its description at the same
    // position here.
    const char* descriptions[] = {"ECDSA P-256",           "ECDSA P-384",
                                  "ECDSA P-521",           "ECDSA brainpoolP256r1",
                                  "ECDSA brainpoolP384r1", "ECDSA brainpoolP512r1"};
    for (std::size_t i = 0; i < std::size(curves); ++i) {
        SCOPED_TRACE(curves[i].first);
        const auto spki = spki_of(der::algorithm("1.2.840.10045.2.1", der::oid(curves[i].first)),
                                  with_zero(point));
        const auto key = read(spki);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->kind, curves[i].second);
        EXPECT_EQ(key->point, point);  // a compressed point is kept as read
        EXPECT_EQ(key->spki(), spki);
        EXPECT_EQ(key->key_bits(), point);
        EXPECT_EQ(key->describe(), descriptions[i]);
    }
    // The same point compressed and uncompressed are different keys.
    EXPECT_NE(PublicKey::ec(K::P256, hex("02 01")), PublicKey::ec(K::P256, hex("04 01 02")));

    // A 31-byte Ed25519 key reads; verification refuses it later.
    const auto ed = spki_of(der::algorithm("1.3.101.112"), with_zero(std::vector<std::uint8_t>(31, 7)));
    const auto edkey = read(ed);
    ASSERT_TRUE(edkey);
    EXPECT_EQ(edkey->kind, K::Ed25519);
    EXPECT_EQ(edkey->point.size(), 31u);
    EXPECT_EQ(edkey->spki(), ed);
    EXPECT_EQ(edkey->describe(), "Ed25519");

    struct Row {
        std::vector<std::uint8_t> spki;
        const char* description;
    };
    // An algorithm or curve without a kind of its own still reads successfully, and the
    // description names the OID. The question mark stands where the EC algorithm has no curve
    // parameter at all.
    const Row unsupported[] = {
        {spki_of(der::seq({der::oid("1.2.840.10045.2.1")}), hex("00 04 01")),
         "unsupported (elliptic curve ?)"},
        {spki_of(der::algorithm("1.2.840.10045.2.1", der::oid("1.3.132.0.10")), hex("00 04 01")),
         "unsupported (elliptic curve 1.3.132.0.10)"},
        {spki_of(der::algorithm("1.2.840.10040.4.1", der::null()), hex("00 AB CD")),
         "unsupported (public key algorithm 1.2.840.10040.4.1)"},
    };
    for (const auto& row : unsupported) {
        SCOPED_TRACE(row.description);
        const auto key = read(row.spki);
        ASSERT_TRUE(key);
        EXPECT_EQ(key->kind, K::Unsupported);
        EXPECT_EQ(key->describe(), row.description);
        EXPECT_EQ(key->spki(), row.spki);
        // The original bytes are kept whole, so writing the key back returns exactly what was
        // read.
        EXPECT_EQ(key->spki_der, row.spki);
        const auto bits = *der::Tlv::only(row.spki, false)->children();
        // subspan(1) skips the unused-bits byte, which key_bits leaves out here too.
        EXPECT_EQ(to_hex(key->key_bits()), to_hex(bits[1].content.subspan(1)));
    }
    // key_bits of an Unsupported key never fails.
    EXPECT_TRUE(PublicKey::unsupported("x", hex("30 03 05 00 05")).key_bits().empty());
    // Here the second child is a BIT STRING of zero length, without even the unused-bits byte that
    // would be dropped. The other two inputs are a SEQUENCE that breaks off after a tag and no
    // bytes at all.
    EXPECT_TRUE(PublicKey::unsupported("x", hex("30 04 05 00 03 00")).key_bits().empty());
    EXPECT_TRUE(PublicKey::unsupported("x", {}).key_bits().empty());
}

}  // namespace

}  // namespace public_key_test
