// ECDSA and Ed25519 verification against keys and signatures openssl makes.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <iostream>
#include <string>
#include <vector>

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_testkit/tool.hpp"

namespace verify_ec_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::SignError;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::ecdsa_rs;
using quorvant_sign::keys::kNoteEcdsaNotCanonical;
using quorvant_sign::keys::kNoteEcdsaRaw;
using quorvant_sign::keys::Notes;
using quorvant_sign::keys::PublicKey;
using quorvant_sign::keys::Scheme;
using quorvant_sign::keys::View;
using sign_test::Bytes;
using sign_test::hex;
using sign_test::openssl_key;
using sign_test::openssl_out;

const Bytes kMessage = sign_test::bytes_of("a certificate's to-be-signed bytes");

// The copy is taken by value, so the caller's bytes stay intact. The offset wraps modulo the size,
// which means that b must not be empty.
Bytes flipped(Bytes b, std::size_t at) {
    b[at % b.size()] ^= 0x01;
    return b;
}

bool tools() { return quorvant_testkit::tool_exists("openssl"); }

struct Curve {
    const char* name;  // openssl's
    PublicKey::Kind kind;
    // Width in bytes of one scalar, passed to ecdsa_rs as the size of r and of s. P-521 needs 66,
    // because 65 bytes hold only 520 bits.
    std::size_t len;
};

const Curve kCurves[] = {
    {"P-256", PublicKey::Kind::P256, 32},
    {"P-384", PublicKey::Kind::P384, 48},
    {"P-521", PublicKey::Kind::P521, 66},
    {"brainpoolP256r1", PublicKey::Kind::BrainpoolP256r1, 32},
    {"brainpoolP384r1", PublicKey::Kind::BrainpoolP384r1, 48},
    {"brainpoolP512r1", PublicKey::Kind::BrainpoolP512r1, 64},
};

const sign_test::KeyFile& ec_key(const char* curve) {
    return openssl_key({"-algorithm", "EC", "-pkeyopt", std::string("ec_paramgen_curve:") + curve});
}

// The DER signature's two INTEGER contents.
std::pair<Bytes, Bytes> integers(const Bytes& sig) {
    // Both parse results are dereferenced unchecked, so sig must be a well-formed SEQUENCE with at
    // least two elements. The contents are copied as encoded: an r whose top bit is set still
    // carries its leading 0x00 here.
    const auto kids = *der::Tlv::only(sig, false)->children();
    return {{kids[0].content.begin(), kids[0].content.end()},
            {kids[1].content.begin(), kids[1].content.end()}};
}

Bytes sequence_of(const Bytes& r, const Bytes& s) {
    // Tag 0x02 is INTEGER. The contents are wrapped as given, without being made minimal, and that
    // is what lets the tests build padded, empty or sign-less integers.
    return der::seq({View(der::tlv(0x02, r)), View(der::tlv(0x02, s))});
}

Bytes raw_rs(const Bytes& sig, std::size_t len) {
    Notes ignored;
    // Turns a DER signature into r || s of exactly 2 * len bytes. The result is dereferenced
    // unchecked, so sig must be readable at this width.
    return *ecdsa_rs(sig, len, ignored);
}

TEST(VerifyEcdsa, MatrixFromOpenssl) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto msg = sign_test::temp_file("ec-message", kMessage);
    for (const auto& curve : kCurves) {
        const auto& kf = ec_key(curve.name);
        // Fatal on a mismatch, because the checks below would otherwise fail for a reason that has
        // nothing to do with the signature.
        ASSERT_EQ(kf.key.kind, curve.kind) << curve.name;
        // Crossing digests with curves covers both length mismatches: SHA-512 gives 64 bytes
        // against the 32 of P-256, while SHA-256 gives 32 against the 66 of P-521.
        for (const auto& [option, alg] :
             {std::pair{"-sha256", DigestAlg(DigestAlg::Sha256)},
              std::pair{"-sha384", DigestAlg(DigestAlg::Sha384)},
              std::pair{"-sha512", DigestAlg(DigestAlg::Sha512)}}) {
            SCOPED_TRACE(std::string(curve.name) + " " + option);
            const auto sig = openssl_out({"dgst", option, "-sign", kf.pem, msg});
            // openssl hashes the message file itself while this digest is computed in process, so
            // a true verdict also shows that the two digests agree.
            const auto digest = alg.digest({View(kMessage)});
            Notes notes;
            const auto ok = kf.key.verify_noting(Scheme::ecdsa(), alg, digest, sig, notes);
            // The result has two levels: no value means that the check could not be made, and the
            // contained bool is the verdict. The outer level has to be tested before the
            // dereference.
            ASSERT_TRUE(ok) << ok.error().message();
            EXPECT_TRUE(*ok);
            EXPECT_TRUE(notes.empty());
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::ecdsa(), alg,
                                               alg.digest({View(flipped(kMessage, 5))}), sig,
                                               notes));
            // A flipped bit inside r.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::ecdsa(), alg, digest, flipped(sig, 8),
                                               notes));
            // The same list went through the accepted signature and both rejected ones, so this
            // also shows that a false verdict left no note behind.
            EXPECT_TRUE(notes.empty());
            // Another scheme for the key is false without looking at it.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), alg, digest, sig, notes));

            // A superfluous zero before r: note 1. Raw r || s: note 2.
            const auto [r, s] = integers(sig);
            // One more zero is never minimal, whatever r looks like: content 00 91 .. becomes 00
            // 00 91 .., and content 11 .. becomes 00 11 ... The number is unchanged, so the
            // signature must still verify.
            Bytes padded_r = {0x00};
            padded_r.insert(padded_r.end(), r.begin(), r.end());
            Notes padding;
            EXPECT_TRUE(*kf.key.verify_noting(Scheme::ecdsa(), alg, digest,
                                              sequence_of(padded_r, s), padding));
            EXPECT_EQ(padding, Notes{kNoteEcdsaNotCanonical});
            // Each tolerated form gets its own empty list, so that the comparison shows exactly
            // which note that form adds.
            Notes raw;
            EXPECT_TRUE(*kf.key.verify_noting(Scheme::ecdsa(), alg, digest,
                                              raw_rs(sig, curve.len), raw));
            EXPECT_EQ(raw, Notes{kNoteEcdsaRaw});
        }
    }
}

TEST(VerifyEcdsa, ReadingSignatureValues) {
    const std::size_t L = 32;
    // Both fill bytes have a clear top bit, so r and s are minimal INTEGERs without a sign byte.
    // They differ from each other so that a swap of the halves would show. No key is involved;
    // only the reading of the value is under test.
    Bytes r(32, 0x11), s(32, 0x22);
    const auto rs = [&] {
        Bytes out = r;
        out.insert(out.end(), s.begin(), s.end());
        return out;
    }();
    // The notes column holds for refused rows too, since a value can collect a note before it is
    // refused.
    struct Row {
        const char* what;
        Bytes sig;
        bool read;
        Notes notes;
    };
    auto trailing_zeros = sequence_of(r, s);
    trailing_zeros.insert(trailing_zeros.end(), {0, 0});
    auto trailing_one = sequence_of(r, s);
    trailing_one.push_back(1);
    Bytes high_r = r;
    // With its top bit set, 0x91 makes the INTEGER negative in DER terms. The reader is expected
    // to take it as the unsigned number and add a note.
    high_r[0] = 0x91;  // no sign byte
    // 33 significant bytes, one more than L, so the value cannot be written in its half of the
    // output.
    Bytes long_r = {0x01};
    long_r.insert(long_r.end(), r.begin(), r.end());
    // Dropping the two zeros still leaves 33 bytes. The value is refused, but the note about the
    // padding stays in the list.
    Bytes long_padded_r = {0x00, 0x00, 0x01};
    long_padded_r.insert(long_padded_r.end(), r.begin(), r.end());
    // The raw rows depend on length: rs has 64 bytes, which is 2 * L, and begins with 0x11 rather
    // than the SEQUENCE tag 0x30. One byte less fits neither form.
    const Row rows[] = {
        {"canonical", sequence_of(r, s), true, {}},
        {"trailing zeros", trailing_zeros, true, {kNoteEcdsaNotCanonical}},
        {"trailing one", trailing_one, false, {}},
        {"missing sign byte", sequence_of(high_r, s), true, {kNoteEcdsaNotCanonical}},
        {"empty integer", sequence_of({}, s), true, {kNoteEcdsaNotCanonical}},
        {"r too long", sequence_of(long_r, s), false, {}},
        {"r too long and padded", sequence_of(long_padded_r, s), false, {kNoteEcdsaNotCanonical}},
        {"raw", rs, true, {kNoteEcdsaRaw}},
        {"raw one short", Bytes(rs.begin(), rs.end() - 1), false, {}},
        {"three integers", der::seq({der::uint(r), der::uint(s), der::uint(s)}), false, {}},
        {"empty", {}, false, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Notes notes;
        const auto got = ecdsa_rs(row.sig, L, notes);
        EXPECT_EQ(got.has_value(), row.read);
        EXPECT_EQ(notes, row.notes);
        if (got) {
            // Fatal, because the slice below assumes that a second half of L bytes exists.
            ASSERT_EQ(got->size(), 2 * L);
            // Only s is compared, since it is the same in every readable row, while r is changed
            // or empty in some of them.
            EXPECT_EQ(Bytes(got->begin() + L, got->end()), s);
        }
    }
    // An empty r reads as zero.
    Notes notes;
    // Reading and range checking are separate steps. A zero r is read here without complaint, and
    // KeyForms shows that verification then answers false for it.
    const auto zero_r = *ecdsa_rs(sequence_of({}, s), L, notes);
    EXPECT_EQ(Bytes(zero_r.begin(), zero_r.begin() + 32), Bytes(32, 0));
}

TEST(VerifyEcdsa, KeyForms) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto& kf = ec_key("P-256");
    const auto msg = sign_test::temp_file("ec-message", kMessage);
    const auto sig = openssl_out({"dgst", "-sha256", "-sign", kf.pem, msg});
    const DigestAlg sha256 = DigestAlg::Sha256;
    const auto digest = sha256.digest({View(kMessage)});
    const auto& point = kf.key.point;
    // 65 is the form byte plus 32 bytes each for x and y. The slices below rely on both this size
    // and the 0x04 prefix.
    ASSERT_EQ(point.size(), 65u);
    ASSERT_EQ(point[0], 0x04);
    const Bytes x(point.begin() + 1, point.begin() + 33), y(point.begin() + 33, point.end());
    // Builds the 33-byte encodings, a form byte followed by x alone, from which the verifier has
    // to work out y itself.
    const auto with_prefix = [&](std::uint8_t b) {
        Bytes out = {b};
        out.insert(out.end(), x.begin(), x.end());
        return out;
    };
    Notes notes;
    // Compressed: the parity of y picks the point.
    const std::uint8_t parity = y.back() & 1;
    const auto compressed = PublicKey::ec(PublicKey::Kind::P256, with_prefix(0x02 | parity));
    EXPECT_TRUE(*compressed.verify_noting(Scheme::ecdsa(), sha256, digest, sig, notes));
    // The opposite parity names the negated point, which is still on the curve. The key is usable,
    // so the outcome is a false verdict and not an error.
    const auto other = PublicKey::ec(PublicKey::Kind::P256, with_prefix(0x02 | (parity ^ 1)));
    EXPECT_FALSE(*other.verify_noting(Scheme::ecdsa(), sha256, digest, sig, notes));
    // Both keys name the same point and accept the same signature, yet they compare unequal
    // because their encodings differ.
    EXPECT_NE(compressed, kf.key);

    // Compact: the point with this x whose y is the smaller of y and p - y.
    BIGNUM* p = BN_new();
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
    // Only the field prime p is needed, so the curve coefficients are not asked for.
    EC_GROUP_get_curve(group, p, nullptr, nullptr, nullptr);
    BIGNUM* yb = BN_bin2bn(y.data(), 32, nullptr);
    BIGNUM* neg = BN_new();
    BN_sub(neg, p, yb);
    // p is odd, so y and p - y cannot be equal and exactly one of them is the smaller.
    const bool y_is_smaller = BN_cmp(yb, neg) <= 0;
    for (BIGNUM* b : {p, yb, neg}) BN_free(b);
    EC_GROUP_free(group);
    const auto compact = PublicKey::ec(PublicKey::Kind::P256, with_prefix(0x05));
    // The 0x05 form carries no parity, so it stands for the key's own point only when y is the
    // smaller root. That depends on the generated key, which is why the expected verdict is
    // computed and not fixed.
    EXPECT_EQ(*compact.verify_noting(Scheme::ecdsa(), sha256, digest, sig, notes), y_is_smaller);
    EXPECT_TRUE(notes.empty());

    // Unusable keys.
    Bytes off_curve = point;
    // For a given x only y and p - y lie on the curve, so changing the lowest bit of y while
    // keeping x leaves it.
    off_curve.back() ^= 1;
    Bytes x_too_big = point;
    // Bytes 1 to 32 hold x. All 0xFF is 2^256 - 1, which is above the field prime.
    std::fill(x_too_big.begin() + 1, x_too_big.begin() + 33, 0xFF);
    const std::pair<const char*, Bytes> bad[] = {
        {"infinity", hex("00")},
        {"off the curve", off_curve},
        {"x not below p", x_too_big},
        {"wrong length", Bytes(point.begin(), point.end() - 1)},
        {"unknown form", with_prefix(0x07)},
        {"empty", {}},
    };
    for (const auto& [what, bytes] : bad) {
        SCOPED_TRACE(what);
        const auto r = PublicKey::ec(PublicKey::Kind::P256, bytes)
                           .verify_noting(Scheme::ecdsa(), sha256, digest, sig, notes);
        // An unusable key has to surface as an error. A plain false would read as a bad signature
        // under a good key.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), SignError::malformed("P-256 key"));
    }
    const auto p384 = PublicKey::ec(PublicKey::Kind::BrainpoolP384r1, hex("00"))
                          .verify_noting(Scheme::ecdsa(), sha256, digest, sig, notes);
    EXPECT_EQ(p384.error(), SignError::malformed("brainpoolP384r1 key"));

    // r or s out of range: false.
    const auto n = [] {
        BIGNUM* q = BN_new();
        EC_GROUP* g = EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1);
        BN_copy(q, EC_GROUP_get0_order(g));
        Bytes out(32);
        BN_bn2binpad(q, out.data(), 32);
        BN_free(q);
        EC_GROUP_free(g);
        return out;
    }();
    // The raw form has fixed halves, so one of them can be swapped for a bad value without
    // building DER again.
    const auto rs = raw_rs(sig, 32);
    const Bytes s(rs.begin() + 32, rs.end()), r(rs.begin(), rs.begin() + 32);
    // Valid scalars run from 1 to n - 1. The four pairs put 0 and n, the values just outside that
    // range, in each position while the other half stays genuine.
    for (const auto& [rr, ss] : {std::pair{Bytes(32, 0), s}, std::pair{r, Bytes(32, 0)},
                                 std::pair{n, s}, std::pair{r, n}}) {
        Bytes value = rr;
        value.insert(value.end(), ss.begin(), ss.end());
        Notes ignored;
        EXPECT_FALSE(*kf.key.verify_noting(Scheme::ecdsa(), sha256, digest, value, ignored));
    }
    // A digest longer than L bytes counts with its first L bytes.
    Bytes longer = digest;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_TRUE(*kf.key.verify_noting(Scheme::ecdsa(), sha256, longer, sig, notes));
}

// An Ed25519 public key from 32 bytes.
PublicKey ed(const Bytes& key) { return PublicKey::ec(PublicKey::Kind::Ed25519, key); }

TEST(VerifyEd25519, MessagesFromOpenssl) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto& kf = openssl_key({"-algorithm", "ed25519"});
    ASSERT_EQ(kf.key.kind, PublicKey::Kind::Ed25519);
    // Encoding the parsed key again must give the same bytes that came with the key file.
    EXPECT_EQ(kf.key.spki(), kf.spki);
    for (const auto& text : {std::string("x"), std::string(5000, 'q')}) {
        SCOPED_TRACE(text.size());
        const auto message = sign_test::bytes_of(text);
        // With -rawin, pkeyutl takes the input as the message itself and not as a finished digest.
        const auto sig = openssl_out({"pkeyutl", "-sign", "-rawin", "-inkey", kf.pem, "-in",
                                      sign_test::temp_file("ed-message", message)});
        ASSERT_EQ(sig.size(), 64u);
        EXPECT_TRUE(*kf.key.verify_message(Scheme::ed25519(), message, sig));
        Bytes other = message;
        other.push_back('!');
        EXPECT_FALSE(*kf.key.verify_message(Scheme::ed25519(), other, sig));
        // The first 32 bytes of a signature are R and the last 32 are S, so offset 40 changes S
        // and offset 3 in the next check changes R.
        EXPECT_FALSE(*kf.key.verify_message(Scheme::ed25519(), message, flipped(sig, 40)));
        EXPECT_FALSE(*kf.key.verify_message(Scheme::ed25519(), message, flipped(sig, 3)));
        EXPECT_FALSE(*kf.key.verify_message(Scheme::ecdsa(), message, sig));
        EXPECT_FALSE(*kf.key.verify_message(Scheme::ed25519(), message, View(sig).first(63)));

        // S + L, the same point equation, is refused: S must be below the group order.
        static const Bytes kOrder = hex(
            "edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");  // little-endian
        // Adds the order to S byte by byte, lowest byte first, as both are little-endian. For
        // example 0xF0 + 0xED is 0x1DD, which stores 0xDD and carries 1.
        Bytes big_s = sig;
        unsigned carry = 0;
        for (std::size_t i = 0; i < 32; ++i) {
            const unsigned v = big_s[32 + i] + kOrder[i] + carry;
            big_s[32 + i] = static_cast<std::uint8_t>(v);
            carry = v >> 8;
        }
        // A carry out of the last byte would mean that the sum was cut off and is no longer S + L.
        // For an S below the order, which is slightly above 2^252, the sum stays under 2^254 and
        // the carry ends at 0.
        if (carry == 0) {
            EXPECT_FALSE(*kf.key.verify_message(Scheme::ed25519(), message, big_s));
        }
    }
    // A digest is not what Ed25519 signs.
    Notes notes;
    const auto r = kf.key.verify_noting(Scheme::ed25519(), DigestAlg::Sha256, Bytes(32),
                                        Bytes(64), notes);
    EXPECT_EQ(r.error(), SignError::unsupported("Ed25519 signs the message, not a digest"));
}

// The neutral point as key and as R, with S = 0, satisfies the unreduced equation for every
// message; a strict verifier refuses it.
TEST(VerifyEd25519, SmallOrderForgeryIsRefused) {
    // The little-endian encoding of y = 1 with the sign bit clear, which is the point with x = 0.
    Bytes neutral(32, 0);
    neutral[0] = 0x01;
    Bytes sig = neutral;
    // The 32 appended zeros are S. The equation S * B = R + h * A then has the neutral point on
    // both sides whatever the hash h is, so the message plays no part.
    sig.resize(64, 0);
    const auto key = ed(neutral);
    for (const auto& text : {"", "a", "the contract"}) {
        const auto message = sign_test::bytes_of(text);
        const auto ours = key.verify_message(Scheme::ed25519(), message, sig);
        // The neutral point decodes properly, so the refusal has to be a false verdict and not a
        // malformed-key error.
        ASSERT_TRUE(ours) << ours.error().message();
        EXPECT_FALSE(*ours) << text;
    }
    if (tools()) {
        // Logged only: libcrypto's own Ed25519 is what this check must not be replaced by.
        const auto pub = PublicKey::ec(PublicKey::Kind::Ed25519, neutral).spki();
        const auto r = quorvant_testkit::run_tool(
            {"openssl", "pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey",
             sign_test::temp_file("neutral.der", pub), "-rawin", "-in",
             sign_test::temp_file("forged-message", sign_test::bytes_of("the contract")),
             "-sigfile", sign_test::temp_file("forged.sig", sig)});
        // The closing text is fixed and not computed; the loop above is what checks our verdict.
        std::cout << "openssl on the small-order forgery: " << r.out << r.err
                  << "ours: false\n";
    }
}

TEST(VerifyEd25519, UnusableKeysAndOtherKinds) {
    Bytes sign_bit_on_zero_x(32, 0);
    sign_bit_on_zero_x[0] = 0x01;
    sign_bit_on_zero_x[31] = 0x80;  // y = 1 has x = 0, which has no negative
    Bytes y_too_big(32, 0xFF);
    // Clearing the top bit leaves the sign of x at 0, so the range of y, with p = 2^255 - 19, is
    // the only thing wrong with this key.
    y_too_big[31] = 0x7F;  // 2^255 - 1, not below p
    for (const auto& key : {Bytes(31, 7), Bytes(33, 7), sign_bit_on_zero_x, y_too_big}) {
        const auto r = ed(key).verify_message(Scheme::ed25519(), {}, Bytes(64));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), SignError::malformed("Ed25519 key"));
    }
    // Of the first y values, some decode and some do not: both kinds exist.
    std::size_t decodes = 0, fails = 0;
    // Starts at 2 because y = 1 is the neutral point used above. Whether the result holds a value
    // tells if the key decoded; the verdict itself is ignored. Requiring both outcomes catches a
    // decoder that accepts or refuses everything.
    for (std::uint8_t y = 2; y < 20; ++y) {
        Bytes key(32, 0);
        key[0] = y;
        const auto r = ed(key).verify_message(Scheme::ed25519(), {}, Bytes(64));
        (r ? decodes : fails) += 1;
    }
    EXPECT_GT(decodes, 0u);
    EXPECT_GT(fails, 0u);

    const auto rsa = PublicKey::rsa(Bytes(256, 0xC5), hex("01 00 01"));
    // A supported key of another kind answers false. The unsupported key below gives an error
    // instead, both for a message and for a digest.
    EXPECT_FALSE(*rsa.verify_message(Scheme::ed25519(), {}, Bytes(64)));
    const auto unsupported = PublicKey::unsupported("public key algorithm 1.2.3", {});
    EXPECT_EQ(unsupported.verify_message(Scheme::ed25519(), {}, Bytes(64)).error(),
              SignError::unsupported("unsupported (public key algorithm 1.2.3)"));
    Notes notes;
    EXPECT_EQ(unsupported.verify_noting(Scheme::pkcs1v15(), DigestAlg::Sha256, Bytes(32), Bytes(64),
                                        notes)
                  .error(),
              SignError::unsupported("unsupported (public key algorithm 1.2.3)"));
}

}  // namespace

}  // namespace verify_ec_test
