// brainpoolP512r1 arithmetic of our own, with libcrypto's curve as the oracle.

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <vector>

#include "hex.hpp"
#include "keys/ec512.hpp"
#include "openssl_keys.hpp"
#include "quorvant_testkit/tool.hpp"

namespace ec512_test {

namespace {

namespace ec512 = quorvant_sign::ec512;
using quorvant_sign::SignError;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::Notes;
using quorvant_sign::keys::PublicKey;
using quorvant_sign::keys::Scheme;
using quorvant_sign::keys::View;
using sign_test::Bytes;

// The result owns its number, and a temporary lives to the end of the full expression, so
// num(2).get() can be passed straight into a call.
ec512::Int num(unsigned long v) {
    auto b = quorvant_sign::keys::bn::make();
    BN_set_word(b.get(), v);
    return b;
}

// Big-endian and padded with zeros on the left to 64 bytes, the width of one coordinate in an
// encoded point. The value must fit in 512 bits, as p and q do.
Bytes coord(const BIGNUM* v) {
    Bytes out(64);
    BN_bn2binpad(v, out.data(), 64);
    return out;
}

TEST(Ec512, PointArithmetic) {
    const ec512::Curve c;
    const auto g = c.generator();
    EXPECT_TRUE(c.on_curve(c.gx.get(), c.gy.get()));
    auto gy1 = quorvant_sign::keys::bn::make();
    // One x has at most two y values on the curve, y and p - y, so moving y by one while keeping x
    // leaves the curve.
    BN_add(gy1.get(), c.gy.get(), BN_value_one());
    EXPECT_FALSE(c.on_curve(c.gx.get(), gy1.get()));

    EXPECT_FALSE(c.mul(c.q.get(), g));  // the order times G is infinity
    EXPECT_TRUE(ec512::same(c.mul(num(1).get(), g), g));
    // Infinity is the empty optional, both as a result and as an argument. That is why these
    // checks read as false and std::nullopt stands in for a point further down.
    EXPECT_FALSE(c.mul(num(0).get(), g));
    const auto two = c.mul(num(2).get(), g);
    // Doubling has its own formula, since the slope used for two different points would divide by
    // zero here. Multiplying, doubling and adding G to itself must therefore agree.
    EXPECT_TRUE(ec512::same(two, c.double_point(g)));
    EXPECT_TRUE(ec512::same(two, c.add(g, g)));
    EXPECT_TRUE(c.on_curve(two->first.get(), two->second.get()));
    EXPECT_FALSE(c.add(g, c.negate(g)));
    EXPECT_TRUE(ec512::same(c.add(std::nullopt, g), g));
    EXPECT_TRUE(ec512::same(c.add(g, std::nullopt), g));
    EXPECT_FALSE(c.add(std::nullopt, std::nullopt));
    EXPECT_FALSE(c.double_point(std::nullopt));

    // k·G against libcrypto's own brainpoolP512r1.
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_brainpoolP512r1);
    ASSERT_NE(group, nullptr);
    EC_POINT* theirs = EC_POINT_new(group);
    BIGNUM *x = BN_new(), *y = BN_new();
    for (const char* k : {"3", "ff", "123456789abcdef0123456789abcdef"}) {
        BIGNUM* scalar = nullptr;
        // BN_hex2bn allocates a number when the pointer is null, so each pass starts with a null
        // scalar and frees it at the end.
        BN_hex2bn(&scalar, k);
        // The scalar sits in the generator's position and the point arguments are null, so this
        // computes k·G.
        EC_POINT_mul(group, theirs, scalar, nullptr, nullptr, nullptr);
        EC_POINT_get_affine_coordinates(group, theirs, x, y, nullptr);
        const auto ours = c.mul(scalar, g);
        ASSERT_TRUE(ours) << k;
        EXPECT_EQ(BN_cmp(ours->first.get(), x), 0) << k;
        EXPECT_EQ(BN_cmp(ours->second.get(), y), 0) << k;
        BN_free(scalar);
    }
    BN_free(x);
    BN_free(y);
    EC_POINT_free(theirs);
    EC_GROUP_free(group);

    // A coordinate is at most 64 bytes, or 128 hex digits. The last string does have 128
    // characters, but ends in one that is no hex digit.
    EXPECT_FALSE(ec512::big(Bytes(65, 1)));
    EXPECT_TRUE(ec512::big(Bytes(64, 1)));
    EXPECT_FALSE(ec512::hex(std::string(127, 'a')));
    EXPECT_FALSE(ec512::hex(std::string(127, 'a') + "g"));
}

TEST(Ec512, VerifyWithOpensslSignatures) {
    if (!quorvant_testkit::tool_exists("openssl")) GTEST_SKIP() << "openssl missing";
    const auto& kf = sign_test::openssl_key(
        {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:brainpoolP512r1"});
    ASSERT_EQ(kf.key.kind, PublicKey::Kind::BrainpoolP512r1);
    const Bytes message = sign_test::bytes_of("a revision signed on brainpoolP512r1");
    const auto sig = sign_test::openssl_out(
        {"dgst", "-sha512", "-sign", kf.pem, sign_test::temp_file("bp-message", message)});
    const DigestAlg sha512 = DigestAlg::Sha512;
    const auto digest = sha512.digest({View(message)});
    Notes notes;
    // openssl writes the signature as a DER sequence of two integers; ecdsa_rs turns it into r and
    // s of 64 bytes each, 128 in all, which is the form verify takes.
    const auto rs = *quorvant_sign::keys::ecdsa_rs(sig, 64, notes);
    EXPECT_TRUE(*ec512::verify(kf.key.point, rs, digest));
    auto other = digest;
    other[10] ^= 0x04;
    EXPECT_FALSE(*ec512::verify(kf.key.point, rs, other));
    // Only the first 64 bytes of a longer digest count.
    auto longer = digest;
    // ECDSA uses as many leading bits of the hash as the order has, here 512, so the three extra
    // bytes must not change the verdict.
    longer.insert(longer.end(), {9, 9, 9});
    EXPECT_TRUE(*ec512::verify(kf.key.point, rs, longer));

    // r or s zero, or r equal to q: false without an error.
    const ec512::Curve c;
    const auto q = coord(c.q.get());
    const Bytes zero(64, 0);
    const Bytes r(rs.begin(), rs.begin() + 64), s(rs.begin() + 64, rs.end());
    // r and s must lie between 1 and q - 1, so these values sit just outside the range.
    for (const auto& [rr, ss] : {std::pair{zero, s}, std::pair{r, zero}, std::pair{q, s}}) {
        Bytes value = rr;
        value.insert(value.end(), ss.begin(), ss.end());
        // The outer result tells whether the inputs were usable, the inner bool whether the
        // signature matches. An out-of-range r or s is a mismatch, not an error.
        const auto v = ec512::verify(kf.key.point, value, digest);
        ASSERT_TRUE(v);
        EXPECT_FALSE(*v);
    }

    // Unusable keys: compressed, x not below p, off the curve.
    Bytes compressed(kf.key.point.begin(), kf.key.point.begin() + 65);
    // The encoded point is a prefix byte, 64 bytes of x and 64 of y, so the first 65 bytes hold
    // prefix and x. The compressed prefix carries the parity of y: 0x02 for even, 0x03 for odd.
    compressed[0] = 0x02 | (kf.key.point.back() & 1);
    Bytes x_big = kf.key.point;
    const auto p = coord(c.p.get());
    // x becomes exactly p, the smallest value that is out of range.
    std::copy(p.begin(), p.end(), x_big.begin() + 1);
    Bytes off = kf.key.point;
    off.back() ^= 1;
    for (const auto& key : {compressed, x_big, off}) {
        const auto v = ec512::verify(key, rs, digest);
        ASSERT_FALSE(v);
        EXPECT_EQ(v.error(), SignError::malformed("brainpoolP512r1 key or signature"));
    }
    // Through the key: an unreadable signature is false before the key is looked at.
    const auto bad_key = PublicKey::ec(PublicKey::Kind::BrainpoolP512r1, compressed);
    EXPECT_FALSE(*bad_key.verify_noting(Scheme::ecdsa(), sha512, digest, Bytes(5, 1), notes));
    // The same unusable key with a readable signature does reach the key check, and so gives the
    // error instead of false.
    EXPECT_EQ(bad_key.verify_noting(Scheme::ecdsa(), sha512, digest, sig, notes).error(),
              SignError::malformed("brainpoolP512r1 key or signature"));
    // An RSA scheme on an EC key is a plain false too, even though this key would fail its own
    // check.
    EXPECT_FALSE(*bad_key.verify_noting(Scheme::pkcs1v15(), sha512, digest, sig, notes));
}

}  // namespace

}  // namespace ec512_test
