// Known-answer vectors below were computed once with Python's hashlib and the cryptography
// package (an independent implementation of ISO 32000-1 Algorithms 1–5 and ISO 32000-2
// Algorithm 2.B), then committed as data.
#include <gtest/gtest.h>

#include <string>

#include "crypt_test_util.hpp"
#include "quorvant_crypt/aes_cbc.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_crypt/hash64.hpp"
#include "quorvant_crypt/rc4.hpp"

namespace quorvant_crypt {

namespace primitives_test {

namespace {

using test::hex;
using test::unhex;

TEST(Rc4, KnownVectorsAndInverse) {
    // RFC 6229-style classic vectors.
    EXPECT_EQ(hex(rc4::rc4(test::b("Key"), test::b("Plaintext"))), "bbf316e8d940af0ad3");
    EXPECT_EQ(hex(rc4::rc4(test::b("Wiki"), test::b("pedia"))), "1021bf0420");
    const Bytes data = test::b("some stream bytes");
    EXPECT_EQ(rc4::rc4(test::b("k"), rc4::rc4(test::b("k"), data)), data);
    EXPECT_EQ(rc4::rc4({}, data), data);
    EXPECT_TRUE(rc4::rc4(test::b("k"), {}).empty());
}

TEST(AesCbc, KnownVectorsWithPadding) {
    struct Row {
        const char* key;
        const char* iv;
        const char* data;
        const char* cipher;
    };
    const Row rows[] = {
        {"000102030405060708090a0b0c0d0e0f", "101112131415161718191a1b1c1d1e1f", "",
         "0a940bb5416ef045f1c39458c653ea5a"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00000000000000000000000000000000", "30313233343536373839616263646566",
         "d8c95758e3353e530fa52bd10e73b9864f6ba30222074c4d477c3f294f12a82f"},
        {"000102030405060708090a0b0c0d0e0f", "000102030405060708090a0b0c0d0e0f",
         "68656c6c6f20776f726c642c20616573",
         "8ae5b48a9629b8cc6ed21302dbee7912191b69fbb124346875e35ae3fa0ab560"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cipher);
        const Bytes key = unhex(row.key), iv = unhex(row.iv), data = unhex(row.data);
        const std::span<const std::uint8_t, 16> ivs(iv.data(), 16);
        EXPECT_EQ(hex(aes_cbc::aes_cbc_encrypt(key, ivs, data, true)), row.cipher);
        EXPECT_EQ(aes_cbc::aes_cbc_decrypt(key, ivs, unhex(row.cipher), true), data);
    }
}

TEST(AesCbc, DecryptInPiecesMatchesOneCall) {
    // Data of 2 GiB or more is deciphered in pieces; the chaining must carry across each
    // boundary. Pieces of one, three and 48 blocks, and a piece size not a block multiple.
    Bytes key(32), iv(16), data(1000);
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    for (std::size_t i = 0; i < iv.size(); ++i) iv[i] = static_cast<std::uint8_t>(i * 5 + 3);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    const std::span<const std::uint8_t, 16> ivs(iv.data(), 16);
    const Bytes cipher = aes_cbc::aes_cbc_encrypt(key, ivs, data, true);
    for (const std::size_t piece : {std::size_t{16}, std::size_t{48}, std::size_t{768},
                                    std::size_t{40}, std::size_t{1}}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(aes_cbc::aes_cbc_decrypt(key, ivs, cipher, true, piece), data);
    }
}

TEST(AesCbc, KeySizeChoice) {
    struct Row {
        std::size_t len;
        aes_cbc::Cipher::Kind kind;
        std::size_t used;
    };
    const Row rows[] = {{0, aes_cbc::Cipher::Kind::Aes128, 16},
                        {10, aes_cbc::Cipher::Kind::Aes128, 16},
                        {16, aes_cbc::Cipher::Kind::Aes128, 16},
                        {31, aes_cbc::Cipher::Kind::Aes128, 16},
                        {32, aes_cbc::Cipher::Kind::Aes256, 32},
                        {40, aes_cbc::Cipher::Kind::Aes256, 32}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.len);
        Bytes key(row.len);
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i + 1);
        const auto c = aes_cbc::Cipher::from_key(key);
        EXPECT_EQ(c.kind(), row.kind);
        ASSERT_EQ(c.key().size(), row.used);
        for (std::size_t i = 0; i < row.used; ++i)
            EXPECT_EQ(c.key()[i], i < row.len ? i + 1 : 0u);
    }
}

TEST(AesCbc, ShortAndBadlyPaddedInputNeverFails) {
    const Bytes key(16, 7);
    const std::uint8_t iv[16] = {};
    // Without padding a partial block is filled with zeros.
    EXPECT_EQ(aes_cbc::aes_cbc_encrypt(key, iv, test::b("abc"), false).size(), 16u);
    EXPECT_EQ(aes_cbc::aes_cbc_decrypt(key, iv, aes_cbc::aes_cbc_encrypt(key, iv, test::b("abc"), false), false),
              Bytes({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Trailing partial blocks are ignored; nothing whole gives nothing.
    EXPECT_TRUE(aes_cbc::aes_cbc_decrypt(key, iv, Bytes(15, 1), true).empty());
    const Bytes ct = aes_cbc::aes_cbc_encrypt(key, iv, test::b("0123456789"), true);
    Bytes longer = ct;
    longer.insert(longer.end(), {1, 2, 3});
    EXPECT_EQ(aes_cbc::aes_cbc_decrypt(key, iv, longer, true), test::b("0123456789"));
    // A last byte of 0 or above 16 is no pad: all bytes stay.
    for (std::uint8_t last : {std::uint8_t{0}, std::uint8_t{17}, std::uint8_t{255}}) {
        SCOPED_TRACE(int{last});
        Bytes plain(32, 3);
        plain.back() = last;
        const Bytes enc = aes_cbc::aes_cbc_encrypt(key, iv, plain, false);
        EXPECT_EQ(aes_cbc::aes_cbc_decrypt(key, iv, enc, true), plain);
    }
    // A wrong key gives between 16m-16 and 16m bytes.
    const Bytes wrong = aes_cbc::aes_cbc_decrypt(Bytes(16, 8), iv, ct, true);
    EXPECT_GE(wrong.size(), 0u);
    EXPECT_LE(wrong.size(), 16u);
}

TEST(SipHash13, MatchesPythonsZeroKeyedBytesHash) {
    // PYTHONHASHSEED=0 python3 -c "print(hex(hash(b'...') & (2**64-1)))" (SipHash-1-3).
    EXPECT_EQ(siphash13(0, 0, test::b("a")), 0x407448d2b89b1813ULL);
    EXPECT_EQ(siphash13(0, 0, test::b("abcdefgh")), 0x3f7b849c0b8e35eaULL);
    EXPECT_EQ(siphash13(0, 0, test::b("quorvant id 0123456789")), 0x1d6b499a44ef0e29ULL);
    EXPECT_EQ(siphash13(0, 0, test::b("quorvant dedupe 0123456789abcdefghij")),
              0x9d3144229e77a365ULL);
    // Published zero-key digests; Python answers 0 for the empty input by rule.
    EXPECT_EQ(siphash13(0, 0, {}), 0xd1fba762150c532cULL);
    EXPECT_EQ(siphash13(0, 0, test::b("siphash")), 0x8264ceeccb16bcbeULL);
}

TEST(SipHash13, FedInPiecesEqualsOneShot) {
    Bytes data;
    for (int i = 0; i < 41; ++i) data.push_back(static_cast<std::uint8_t>(i * 7 + 1));
    const std::span<const std::uint8_t> all(data);
    for (std::size_t len = 0; len <= data.size(); ++len) {
        const std::uint64_t want = siphash13(0, 0, all.first(len));
        for (std::size_t cut = 0; cut <= len; ++cut) {
            SipHasher13 h;
            h.write(all.first(cut));
            h.write(all.subspan(cut, len - cut));
            ASSERT_EQ(h.finish(), want) << len << " cut at " << cut;
        }
        SipHasher13 bytewise;
        for (std::size_t i = 0; i < len; ++i) bytewise.write_u8(data[i]);
        ASSERT_EQ(bytewise.finish(), want) << len;
    }
    // Numbers go in little-endian.
    SipHasher13 n;
    n.write_u16(0x0201);
    n.write_u32(0x06050403);
    n.write_u64(0x0e0d0c0b0a090807ULL);
    const Bytes seq = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    EXPECT_EQ(n.finish(), siphash13(0, 0, seq));
}

TEST(Fnv1a64, KnownVectors) {
    EXPECT_EQ(fnv1a64({}), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64(test::b("a")), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64(test::b("foobar")), 0x85944171f73967e8ULL);
}

TEST(ObjectKey, KnownVectorsAndLengths) {
    struct Row {
        const char* file_key;
        std::uint32_t num;
        std::uint16_t gen;
        Method method;
        const char* key;
    };
    const Row rows[] = {
        {"0001020304", 12u, 0, Method::V2, "62035e7fdf32974afe1e"},
        {"000102030405060708090a0b0c0d0e0f", 7u, 3, Method::AesV2,
         "45e2ad02f9c7b5869800590c927c8b36"},
        // Only the low 3 bytes of the number count.
        {"000102030405060708090a0b0c0d0e0f", (1u << 24) + 5, 65535, Method::V2,
         "1e73425585d8c5b7c05ebe9250707116"},
        {"000102030405060708090a0b0c0d0e0f", 5, 65535, Method::V2,
         "1e73425585d8c5b7c05ebe9250707116"},
        {"000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f", 9, 0, Method::AesV3,
         "000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(hex(SecurityHandler::object_key(unhex(row.file_key), row.method, row.num, row.gen).bytes()),
                  row.key);
    }
}

TEST(Apply, AesLengthsFreshVectorsAndShortInput) {
    const Bytes key(16, 0x42);
    for (Method m : {Method::AesV2, Method::AesV3}) {
        SCOPED_TRACE(static_cast<int>(m));
        EXPECT_EQ(SecurityHandler::apply(key, m, 1, 0, {}, true).size(), 32u);
        EXPECT_EQ(SecurityHandler::apply(key, m, 1, 0, Bytes(16, 1), true).size(), 48u);
        const Bytes plain = test::b("the same stream twice");
        const Bytes a = SecurityHandler::apply(key, m, 4, 2, plain, true);
        const Bytes b = SecurityHandler::apply(key, m, 4, 2, plain, true);
        EXPECT_NE(a, b);
        EXPECT_EQ(SecurityHandler::apply(key, m, 4, 2, a, false), plain);
        EXPECT_EQ(SecurityHandler::apply(key, m, 4, 2, b, false), plain);
        EXPECT_TRUE(SecurityHandler::apply(key, m, 4, 2, Bytes(15, 1), false).empty());
        EXPECT_TRUE(SecurityHandler::apply(key, m, 4, 2, Bytes(16, 1), false).empty());
        EXPECT_TRUE(SecurityHandler::apply(key, m, 4, 2, Bytes(20, 1), false).empty());
    }
    const Bytes plain = test::b("plain");
    EXPECT_EQ(SecurityHandler::apply(key, Method::None, 1, 0, plain, true), plain);
    const Bytes rc = SecurityHandler::apply(key, Method::V2, 1, 0, plain, true);
    EXPECT_NE(rc, plain);
    EXPECT_EQ(SecurityHandler::apply(key, Method::V2, 1, 0, rc, false), plain);
}

TEST(Apply, AesV2WithTenByteKeyRunsAes128OverZeroFilledKey) {
    // A 5-byte file key gives a 10-byte object key; AES-128 then uses it plus 6 zero bytes.
    const Bytes file_key = unhex("0001020304");
    const SecretBytes ok = SecurityHandler::object_key(file_key, Method::AesV2, 3, 0);
    ASSERT_EQ(ok.size(), 10u);
    Bytes padded_key(ok.bytes().begin(), ok.bytes().end());
    padded_key.resize(16, 0);
    const Bytes enc = SecurityHandler::apply(file_key, Method::AesV2, 3, 0, test::b("data"), true);
    const std::span<const std::uint8_t, 16> iv(enc.data(), 16);
    EXPECT_EQ(aes_cbc::aes_cbc_decrypt(padded_key, iv, std::span(enc).subspan(16), true),
              test::b("data"));
}

}  // namespace

}  // namespace primitives_test

}  // namespace quorvant_crypt
