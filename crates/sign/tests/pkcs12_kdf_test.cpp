// The password machinery of PKCS #12: password forms, the two derivations and HMAC against
// openssl and published answers, the round allowance, the ciphers and the reading of
// encryption parameters. No test prints a password or a derived key.

#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "pkcs12/internal.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace pkcs12_kdf_test {

namespace {

namespace der = quorvant_sign::der;
namespace p12 = quorvant_sign::pkcs12;
using p12::Cipher;
using quorvant_sign::SignError;
using quorvant_sign::keys::DigestAlg;
using sign_test::Bytes;
using sign_test::hex;

// Copies a secret out into a plain vector, so that it can be compared with == or spliced into
// another key.
Bytes bytes_of(const p12::SecretBytes& s) {
    return {s.bytes().begin(), s.bytes().end()};
}
Bytes text_bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Derived keys and plaintexts are compared without showing them when they differ.
void expect_same(const Bytes& got, const Bytes& want) {
    // The comparison happens inside EXPECT_TRUE because EXPECT_EQ would print both operands on a
    // mismatch, and these may be keys or plaintexts. The sizes are enough to tell a wrong length
    // from wrong contents.
    EXPECT_TRUE(got == want) << "the bytes differ (" << got.size() << " and " << want.size()
                             << " bytes; contents not shown)";
}

// Two uppercase digits per byte without separators, the form in which openssl takes -K, -iv,
// hexpass and hexsalt. Empty input gives an empty string.
std::string to_hex(std::span<const std::uint8_t> b) {
    std::string out;
    for (const auto v : b)
        out += fmt::format("{:02X}", v);
    return out;
}

// "C6:1A:..." from `openssl kdf` to bytes.
Bytes openssl_kdf(const std::vector<std::string>& args) {
    // The caller supplies the options and, as the last argument, the name of the derivation, since
    // openssl kdf expects the name after its options.
    std::vector<std::string> argv = {"openssl", "kdf"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = quorvant_testkit::run_tool(argv);
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns bytes. The tool's stderr is added to explain a failed
    // run.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return hex(r.out);
}

// Gives the name openssl knows a digest by. The default matters: Ripemd160 ends up as "SHA1", so
// the PBKDF2 test asks openssl for the SHA-1 answer in the row where the library is expected to
// fall back to SHA-1.
const char* md_name(DigestAlg d) {
    switch (d.id) {
    case DigestAlg::Sha224:
        return "SHA224";
    case DigestAlg::Sha256:
        return "SHA256";
    case DigestAlg::Sha384:
        return "SHA384";
    case DigestAlg::Sha512:
        return "SHA512";
    default:
        return "SHA1";
    }
}

// The password form is big-endian UTF-16 with a two-byte terminator, made from UTF-8 text. An
// empty password is therefore still two zero bytes. The four-byte character U+1F600 needs a
// surrogate pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and whose lower
// ten bits 0x200 give DE00.
TEST(Pkcs12Password, BmpForm) {
    const struct {
        std::string text;
        const char* want;
    } rows[] = {
        {"A", "0041 0000"},
        {"", "0000"},
        {"\xC3\xA9t\xC3\xA9", "00E9 0074 00E9 0000"},
        {"\xF0\x9F\x98\x80", "D83D DE00 0000"},
        {"a b", "0061 0020 0062 0000"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.want);
        expect_same(bytes_of(p12::bmp(row.text)), hex(row.want));
    }
}

TEST(Pkcs12Kdf, MatchesOpenssl) {
    // Longer than the 128-byte block of SHA-384, so the salt has to be repeated up to two blocks,
    // 256 bytes, instead of one.
    const Bytes long_salt(130, 0x5A);
    // The rows cover the three purposes (1 key, 2 IV, 3 MAC key) and lengths below, at and above
    // one digest. 100 bytes of SHA-384 take three 48-byte outputs, which makes the derivation
    // update its input block between outputs. The 65-character password becomes 132 bytes in BMP
    // form, so it fills three 64-byte blocks of SHA-256.
    const struct {
        DigestAlg digest;
        std::string password;
        Bytes salt;
        std::uint8_t purpose;
        std::uint32_t iterations;
        std::size_t length;
    } rows[] = {
        {DigestAlg::Sha1, "A", hex("0102"), 1, 3, 24},
        {DigestAlg::Sha1, "smeg", hex("0A58CF64530D823F"), 2, 1, 8},
        {DigestAlg::Sha1, "queeg", hex("1682C0FC5B3F7EC5"), 3, 1000, 20},
        {DigestAlg::Sha224, "p\xC3\xA4ss", hex("00112233"), 1, 7, 40},
        {DigestAlg::Sha256, std::string(65, 'x'), hex("01"), 3, 2048, 32},
        {DigestAlg::Sha384, "pw", long_salt, 1, 5, 100},
        {DigestAlg::Sha512, "", hex("FFFFFFFFFFFFFFFF"), 3, 2, 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} {} {}", md_name(row.digest), row.iterations, row.length));
        const auto pw = p12::bmp(row.password);
        const auto got = p12::pkcs12_kdf(row.digest, pw.bytes(), row.salt, row.purpose,
                                         row.iterations, row.length);
        // openssl's PKCS12KDF does no conversion of the password, so it gets the BMP bytes,
        // terminator included, as hexpass. Passing the UTF-8 text here would give a different key.
        const auto want =
            openssl_kdf({"-keylen", std::to_string(row.length), "-kdfopt",
                         std::string("digest:") + md_name(row.digest), "-kdfopt",
                         "hexpass:" + to_hex(pw.bytes()), "-kdfopt", "hexsalt:" + to_hex(row.salt),
                         "-kdfopt", "iter:" + std::to_string(row.iterations), "-kdfopt",
                         "id:" + std::to_string(row.purpose), "PKCS12KDF"});
        expect_same(bytes_of(got), want);
    }
}

TEST(Pkcs12Kdf, EdgesOfLengthCountAndSalt) {
    const auto pw = p12::bmp("secret");
    const auto salt = hex("0102030405060708");
    // A request for zero bytes is valid and gives an empty result, not an error.
    EXPECT_TRUE(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt, 1, 5, 0).empty());
    // An iteration count of 0 derives the same bytes as a count of 1, because the first hash is
    // made in either case.
    expect_same(bytes_of(p12::pkcs12_kdf(DigestAlg::Sha256, pw.bytes(), salt, 1, 0, 32)),
                bytes_of(p12::pkcs12_kdf(DigestAlg::Sha256, pw.bytes(), salt, 1, 1, 32)));
    // Two rounds of the loop for 24 bytes of SHA-1: the first 20 are those of a 20-byte request.
    const auto k24 = bytes_of(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt, 1, 3, 24));
    const auto k20 = bytes_of(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt, 1, 3, 20));
    // Must stop the test on a wrong size, as the next line forms an iterator 20 bytes into k24.
    ASSERT_EQ(k24.size(), 24u);
    expect_same(Bytes(k24.begin(), k24.begin() + 20), k20);
    // An empty salt contributes nothing to I: the result is H(D || P') for one round.
    const auto none = bytes_of(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), {}, 3, 1, 20));
    // D is one 64-byte SHA-1 block filled with the purpose byte, here 3 to match the call above.
    Bytes input(64, 3);
    // P' is the BMP password repeated to one full block. "secret" takes 14 bytes with its
    // terminator, so 64 bytes hold four copies and the first 8 bytes of a fifth.
    for (std::size_t i = 0; i < 64; ++i)
        input.push_back(pw[i % pw.size()]);
    // One iteration and 20 bytes mean a single SHA-1 call, so the derivation can be checked
    // against a plain digest without openssl.
    expect_same(none, DigestAlg(DigestAlg::Sha1).digest({p12::View(input)}));
}

TEST(Pkcs12Pbkdf2, KnownAnswersAndOpenssl) {
    // RFC 6070.
    expect_same(
        bytes_of(p12::pbkdf2(DigestAlg::Sha1, text_bytes("password"), text_bytes("salt"), 1, 20)),
        hex("0c60c80f961f0e71f3a9b524af6012062fe037a6"));
    expect_same(
        bytes_of(p12::pbkdf2(DigestAlg::Sha1, text_bytes("password"), text_bytes("salt"), 2, 20)),
        hex("ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"));
    // As in the PKCS #12 derivation, a count of 0 is treated as 1.
    expect_same(
        bytes_of(p12::pbkdf2(DigestAlg::Sha256, text_bytes("pw"), text_bytes("salt"), 0, 32)),
        bytes_of(p12::pbkdf2(DigestAlg::Sha256, text_bytes("pw"), text_bytes("salt"), 1, 32)));
    // The lengths cover a truncated output (24 of the 48 bytes of SHA-384), exact ones, and
    // outputs that need a second block. For 32 bytes of SHA-1 the second 20-byte block is cut to
    // 12, for 80 bytes of SHA-512 the second 64-byte block is cut to 16.
    const struct {
        DigestAlg digest;
        std::uint32_t iterations;
        std::size_t length;
    } rows[] = {
        {DigestAlg::Sha1, 10, 32}, // two PRF blocks
        {DigestAlg::Sha224, 3, 28}, {DigestAlg::Sha256, 2048, 32}, {DigestAlg::Sha384, 5, 24},
        {DigestAlg::Sha512, 7, 80}, {DigestAlg::Ripemd160, 4, 20}, // any other number hashes with
                                                                   // SHA-1
    };
    // PBKDF2 takes the UTF-8 bytes as they are, with neither the BMP conversion nor the terminator
    // of the PKCS #12 derivation. The non-ASCII letter would show a mix-up of the two forms.
    const std::string pw = "p\xC3\xA4ss word";
    const auto salt = hex("A1A2A3A4A5A6A7A8A9AA");
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} {} {}", md_name(row.digest), row.iterations, row.length));
        const auto want =
            openssl_kdf({"-keylen", std::to_string(row.length), "-kdfopt",
                         std::string("digest:") + md_name(row.digest), "-kdfopt",
                         "hexpass:" + to_hex(text_bytes(pw)), "-kdfopt", "hexsalt:" + to_hex(salt),
                         "-kdfopt", "iter:" + std::to_string(row.iterations), "PBKDF2"});
        expect_same(
            bytes_of(p12::pbkdf2(row.digest, text_bytes(pw), salt, row.iterations, row.length)),
            want);
    }
    // A password longer than the digest's block is hashed into the HMAC key first.
    const std::string long_pw(150, 'k');
    // 150 bytes exceed both block sizes, 64 for SHA-256 and 128 for SHA-512, so both digests go
    // through the key hashing. The 40 bytes asked for need two blocks of SHA-256 but only one of
    // SHA-512.
    for (const DigestAlg digest : {DigestAlg::Sha256, DigestAlg::Sha512}) {
        SCOPED_TRACE(fmt::format("{} long password", md_name(digest)));
        const auto want = openssl_kdf({"-keylen", "40", "-kdfopt",
                                       std::string("digest:") + md_name(digest), "-kdfopt",
                                       "hexpass:" + to_hex(text_bytes(long_pw)), "-kdfopt",
                                       "hexsalt:" + to_hex(salt), "-kdfopt", "iter:3", "PBKDF2"});
        expect_same(bytes_of(p12::pbkdf2(digest, text_bytes(long_pw), salt, 3, 40)), want);
    }
}

TEST(Pkcs12Hmac, KnownAnswers) {
    // RFC 2202 test 2 and RFC 4231 test case 2.
    const struct {
        DigestAlg digest;
        const char* want;
    } rows[] = {
        {DigestAlg::Sha1, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {DigestAlg::Sha224, "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
        {DigestAlg::Sha256, "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {DigestAlg::Sha384, "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e"
                            "8e2240ca5e69e2c78b3239ecfab21649"},
        {DigestAlg::Sha512, "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
                            "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(md_name(row.digest));
        // Plain EXPECT_EQ is fine here, since the keys and answers are published and may be
        // printed.
        EXPECT_EQ(
            p12::hmac(row.digest, text_bytes("Jefe"), text_bytes("what do ya want for nothing?")),
            hex(row.want));
    }
    // A key longer than the block is hashed first (RFC 4231 test case 6).
    EXPECT_EQ(p12::hmac(DigestAlg::Sha256, Bytes(131, 0xAA),
                        text_bytes("Test Using Larger Than Block-Size Key - Hash Key First")),
              hex("60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"));
    // An empty key and an empty message are valid input and still give a full-length MAC.
    EXPECT_EQ(p12::hmac(DigestAlg::Sha256, {}, {}).size(), 32u);
}

// A call costs the count times the number of digest outputs needed for the length, each factor
// being at least 1. 2048 iterations for 24 bytes of SHA-1 cost 2048 * 2 = 4096, and a count of 0
// for 0 bytes costs 1. A refused call must leave the balance untouched.
TEST(Pkcs12Budget, SpendCosts) {
    constexpr std::uint64_t kAll = p12::kRoundAllowance;
    const std::string refused =
        "not supported: PKCS #12 files that need more than 10000000 rounds of key derivation ({} "
        "needed)";
    // The number in the refusal adds earlier spending to this call: with 100 left, 101 more makes
    // kAll - 100 + 101 = kAll + 1. The last two rows start with a balance above the allowance,
    // which counts as nothing spent. There a count that does not fit in 32 bits is refused even
    // though the balance would cover it, and a product that would overflow 64 bits is reported as
    // the largest value.
    const struct {
        DigestAlg digest;
        std::uint64_t iterations;
        std::size_t length;
        std::uint64_t remaining;
        std::uint64_t left; // after; unchanged when refused
        bool ok;
        std::uint64_t needed = 0; // refused: the rounds asked for so far, this call's included
    } rows[] = {
        {DigestAlg::Sha1, 2048, 24, kAll, kAll - 4096, true},
        {DigestAlg::Sha256, 600000, 32, kAll, kAll - 600000, true},
        {DigestAlg::Sha1, 600000, 32, kAll, kAll - 1200000, true},
        {DigestAlg::Sha1, 0, 24, kAll, kAll - 2, true},
        {DigestAlg::Sha1, 0, 0, kAll, kAll - 1, true},
        {DigestAlg::Sha256, 100, 32, 100, 0, true},
        {DigestAlg::Sha256, 101, 32, 100, 100, false, kAll + 1},
        {DigestAlg::Sha256, 10000001, 32, kAll, kAll, false, 10000001},
        {DigestAlg::Sha1, 5000001, 24, kAll, kAll, false, 10000002},
        {DigestAlg::Sha256, 4294967296ull, 32, ~0ull, ~0ull, false, 4294967296ull},
        {DigestAlg::Sha1, ~0ull, 1000, ~0ull, ~0ull, false, ~0ull},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(fmt::format("{} {} {} {}", md_name(row.digest), row.iterations, row.length,
                                 row.remaining));
        p12::Budget b{row.remaining};
        const auto r = b.spend(row.digest, row.iterations, row.length);
        EXPECT_EQ(r.has_value(), row.ok);
        if (r) {
            // The count comes back as it was given. A 0 stays 0 although it is charged as 1.
            EXPECT_EQ(*r, row.iterations);
        } else {
            // fmt::runtime is needed because the pattern is a std::string built at run time, which
            // fmt's compile-time format check does not accept.
            EXPECT_EQ(r.error().message(), fmt::format(fmt::runtime(refused), row.needed));
        }
        EXPECT_EQ(b.remaining, row.left);
    }
}

// openssl enc's encryption of `plain`, PKCS #7 padded.
Bytes openssl_enc(const std::string& cipher, const Bytes& key, const Bytes& iv, const Bytes& plain,
                  bool legacy = false) {
    // Numbers the input files, so that each call within the process gets a name of its own.
    static int n = 0;
    const auto in = sign_test::temp_file("enc" + std::to_string(n++), plain);
    std::vector<std::string> args = {"enc", "-" + cipher, "-K",  to_hex(key),
                                     "-iv", to_hex(iv),   "-in", in};
    // RC2 is in OpenSSL's legacy provider. Naming any provider explicitly stops the default one
    // from being loaded by itself, so both have to be listed.
    if (legacy) args.insert(args.end(), {"-provider", "legacy", "-provider", "default"});
    return sign_test::openssl_out(args);
}

TEST(Pkcs12Cipher, DecryptsWhatOpensslEncrypts) {
    const struct {
        Cipher cipher;
        const char* name;
        std::size_t key_len;
        bool legacy;
    } rows[] = {
        {{Cipher::Kind::Aes128Cbc, 0}, "aes-128-cbc", 16, false},
        {{Cipher::Kind::Aes192Cbc, 0}, "aes-192-cbc", 24, false},
        {{Cipher::Kind::Aes256Cbc, 0}, "aes-256-cbc", 32, false},
        {{Cipher::Kind::DesEde3Cbc, 0}, "des-ede3-cbc", 24, false},
        {Cipher::rc2(40), "rc2-40-cbc", 5, true},
        {Cipher::rc2(128), "rc2-cbc", 16, true},
    };
    for (const auto& row : rows) {
        // The lengths try the padding at its edges. With 16-byte blocks, 0 and 7 bytes become one
        // block, 16 becomes two because a full block of padding is added, and 33 becomes three.
        for (const std::size_t len :
             {std::size_t{0}, std::size_t{7}, std::size_t{16}, std::size_t{33}}) {
            SCOPED_TRACE(fmt::format("{} {}", row.name, len));
            Bytes key(row.key_len), iv(row.cipher.iv_len()), plain(len);
            // The key bytes differ from each other, so the three DES keys are distinct and a
            // swapped or shortened key gives a wrong plaintext.
            for (std::size_t i = 0; i < key.size(); ++i)
                key[i] = static_cast<std::uint8_t>(i * 7 + 1);
            for (std::size_t i = 0; i < iv.size(); ++i)
                iv[i] = static_cast<std::uint8_t>(0xF0 - i);
            for (std::size_t i = 0; i < len; ++i)
                plain[i] = static_cast<std::uint8_t>(i);
            const auto ct = openssl_enc(row.name, key, iv, plain, row.legacy);
            // Even an empty plaintext encrypts to one block of padding. Without this check an
            // empty output would pass the next one, as 0 is a multiple of any block length.
            ASSERT_FALSE(ct.empty());
            EXPECT_EQ(ct.size() % row.cipher.block_len(), 0u);
            const auto got = row.cipher.decrypt(key, iv, ct);
            ASSERT_TRUE(got) << got.error().message();
            expect_same(bytes_of(*got), plain);
        }
    }
}

// Wrong lengths and wrong padding must give the same error kind and the same text. A wrong
// password normally shows up as bad padding, and the caller is not told which of the checks
// failed.
TEST(Pkcs12Cipher, EveryFailureIsAWrongPassword) {
    const Bytes key32(32, 1), key16(16, 1), key24(24, 2), iv16(16, 3), iv8(8, 4);
    const Cipher aes{Cipher::Kind::Aes256Cbc, 0};
    const Cipher des{Cipher::Kind::DesEde3Cbc, 0};
    // Blocks whose last byte decrypts to chosen values: encrypt raw blocks ourselves.
    const auto raw = [&](const Bytes& last_block) {
        // AES-256-CBC of `last_block` padded with a full block, cut back to the first block.
        auto ct = p12::detail::aes256_cbc_encrypt(key32, iv16, last_block);
        // In CBC a ciphertext block does not depend on the ones after it, so the first block alone
        // still decrypts to `last_block`. The decryption then reads the end of that block as its
        // padding.
        ct.resize(16);
        return ct;
    };
    // A padding length must be between 1 and the block size. This block claims 0, just below the
    // range.
    Bytes pad0(16, 0x41);
    pad0[15] = 0;
    // 17 is just above the range for a 16-byte block. Accepting it would remove more bytes than
    // there are.
    Bytes pad17(16, 0x41);
    pad17[15] = 17;
    // The last byte claims three padding bytes of value 3, but the third from the end is 2.
    // Looking at the last byte alone would let this block through.
    Bytes uneven(16, 0x41);
    uneven[15] = 3;
    uneven[14] = 3;
    uneven[13] = 2;
    const struct {
        const char* what;
        Cipher cipher;
        Bytes key, iv, ct;
    } rows[] = {
        {"partial block", aes, key32, iv16, Bytes(17, 0)},
        {"empty ciphertext", aes, key32, iv16, {}},
        {"16-byte IV for triple DES", des, key24, iv16, Bytes(8, 0)},
        {"16-byte key for AES-256", aes, key16, iv16, Bytes(16, 0)},
        {"padding byte 0", aes, key32, iv16, raw(pad0)},
        {"padding byte 17", aes, key32, iv16, raw(pad17)},
        {"padding bytes not all equal", aes, key32, iv16, raw(uneven)},
        {"empty RC2 key", Cipher::rc2(40), {}, iv8, Bytes(8, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto r = row.cipher.decrypt(row.key, row.iv, row.ct);
        // ASSERT, because error() may only be read once the call is known to have failed.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, SignError::Kind::BadPassword);
        EXPECT_EQ(r.error().message(), "the password is incorrect");
    }
    // The control: a well padded block decrypts.
    Bytes good(16, 0x41);
    // Shows that the rows above fail because of their padding and not because of how raw() builds
    // a block: two bytes of value 2 are removed and 14 of the 16 remain.
    good[15] = 2;
    good[14] = 2;
    const auto ok = aes.decrypt(key32, iv16, raw(good));
    ASSERT_TRUE(ok);
    expect_same(bytes_of(*ok), Bytes(14, 0x41));
}

// 0x04 is the DER tag of an OCTET STRING, used here for salts and IVs.
Bytes octets(const Bytes& b) {
    return der::tlv(0x04, b);
}
// Hands der::uint all eight bytes, most significant first, with leading zeros: 9 goes in as seven
// 00 bytes and 09. The shift count is signed so that the loop can end, by going from 0 to -8.
Bytes integer(std::uint64_t v) {
    Bytes mag;
    for (int s = 56; s >= 0; s -= 8)
        mag.push_back(static_cast<std::uint8_t>(v >> s));
    return der::uint(mag);
}

// The pieces of a PBES2 algorithm that the tables vary. Because the KDF parameters are a list, a
// row can drop the salt or the count, or put something unexpected after them.
struct Pbes2Parts {
    std::vector<Bytes> kdf_params; // salt, count, then anything
    Bytes scheme;
    // PBKDF2 unless a row says otherwise. The scrypt refusal replaces it.
    std::string kdf_oid = "1.2.840.113549.1.5.12";
};

// Nests the parts as PBES2 does: the outer SEQUENCE holds the PBES2 OID and a parameter SEQUENCE,
// which in turn holds the KDF with its own parameters and then the cipher scheme.
Bytes pbes2_alg(const Pbes2Parts& p) {
    const auto kdf = der::seq({der::oid(p.kdf_oid), der::seq(p.kdf_params)});
    return der::seq({der::oid("1.2.840.113549.1.5.13"), der::seq({kdf, p.scheme})});
}

// Turns each outcome into text for the refusal table. An unexpected success gives "decrypted",
// which matches no expected message and so fails the row. The default ciphertext of 16 bytes is a
// whole number of blocks for both AES and triple DES, so its length does not cause an error.
std::string decrypt_error(const Bytes& alg, const Bytes& ct = Bytes(16, 0)) {
    const auto t = der::Tlv::only(alg, false);
    if (!t) return t.error().message();
    // A new budget for each call, so that one row's spending cannot change the number another row
    // reports.
    p12::Budget budget;
    const auto r = p12::pbe_decrypt(*t, "pw", ct, budget);
    return r ? "decrypted" : r.error().message();
}

// Checks which PRF is picked from the optional parameters. A missing PRF and one that cannot be
// read both mean SHA-1, and a keyLength in front of the PRF is stepped over.
TEST(Pkcs12PbeDecrypt, Pbes2Variants) {
    const auto salt = hex("0011223344556677");
    const auto iv = Bytes(16, 0x24);
    const auto plain = text_bytes("the plaintext of a test");
    // Encrypts with the PRF the row expects, so decryption succeeds only if the library chose the
    // same one. The key is 32 bytes in each row, which also shows that the stated keyLength of 16
    // does not shorten the AES-256 key.
    const auto encrypt_under = [&](DigestAlg prf) {
        const auto key = p12::pbkdf2(prf, text_bytes("pw"), salt, 9, 32);
        return p12::detail::aes256_cbc_encrypt(key.bytes(), iv, plain);
    };
    const auto aes256 = der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(iv)});
    const struct {
        const char* what;
        Pbes2Parts parts;
        DigestAlg prf;
    } rows[] = {
        {"PRF SHA-256",
         {{octets(salt), integer(9), der::algorithm("1.2.840.113549.2.9", der::null())}, aes256},
         DigestAlg::Sha256},
        {"keyLength before the PRF",
         {{octets(salt), integer(9), integer(16),
           der::algorithm("1.2.840.113549.2.11", der::null())},
          aes256},
         DigestAlg::Sha512},
        {"no PRF", {{octets(salt), integer(9)}, aes256}, DigestAlg::Sha1},
        {"unreadable PRF",
         {{octets(salt), integer(9), der::seq({integer(1)})}, aes256},
         DigestAlg::Sha1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto alg = pbes2_alg(row.parts);
        const auto t = der::Tlv::only(alg, false);
        ASSERT_TRUE(t);
        p12::Budget budget;
        const auto r = p12::pbe_decrypt(*t, "pw", encrypt_under(row.prf), budget);
        ASSERT_TRUE(r) << r.error().message();
        expect_same(bytes_of(*r), plain);
        // 32 bytes: one block for SHA-256 and SHA-512, two for SHA-1.
        EXPECT_EQ(budget.remaining, p12::kRoundAllowance - (row.prf == DigestAlg::Sha1 ? 18 : 9));
    }
}

// The exact messages also fix the order of the checks. An RC4 OID without parameters is malformed,
// and only with parameters is it reported as unsupported. An IV of the wrong length passes the
// parsing and fails in the cipher, hence the password message.
TEST(Pkcs12PbeDecrypt, Refusals) {
    const auto salt = octets(hex("0011223344556677"));
    const auto aes = der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(Bytes(16, 1))});
    // Refused as a PRF in a file, although pbkdf2 itself can compute with SHA-224.
    const auto sha224 = der::algorithm("1.2.840.113549.2.8", der::null());
    // In the allowance rows, 10000001 iterations without a PRF mean SHA-1, where a 32-byte key
    // takes two blocks: 20000002. For triple DES the 24-byte key takes two blocks and the 8-byte
    // IV one, so 3400000 * 3 = 10200000. Neither the key (6800000) nor the IV (3400000) would
    // exceed the limit alone.
    const struct {
        const char* what;
        Bytes alg;
        std::string want;
    } rows[] = {
        {"empty", der::seq({}), "malformed data: PKCS #12: algorithm"},
        {"OID only, PBES2", der::seq({der::oid("1.2.840.113549.1.5.13")}),
         "malformed data: PKCS #12: algorithm parameters"},
        {"OID only, RC4", der::seq({der::oid("1.2.840.113549.1.12.1.1")}),
         "malformed data: PKCS #12: algorithm parameters"},
        {"RC4", der::algorithm("1.2.840.113549.1.12.1.1", der::seq({salt, integer(1)})),
         "not supported: PKCS #12 encryption 1.2.840.113549.1.12.1.1"},
        {"PBES1", der::algorithm("1.2.840.113549.1.5.3", der::seq({salt, integer(1)})),
         "not supported: PKCS #12 encryption 1.2.840.113549.1.5.3"},
        {"PBES2 one part", der::algorithm("1.2.840.113549.1.5.13", der::seq({aes})),
         "malformed data: PKCS #12: PBES2 parameters"},
        {"scrypt", pbes2_alg({{salt, integer(1)}, aes, "1.3.6.1.4.1.11591.4.11"}),
         "not supported: PBES2 key derivation other than PBKDF2"},
        {"PBKDF2 without parameters",
         der::algorithm("1.2.840.113549.1.5.13",
                        der::seq({der::seq({der::oid("1.2.840.113549.1.5.12")}), aes})),
         "malformed data: PKCS #12: PBKDF2 parameters"},
        {"no salt", pbes2_alg({{}, aes}), "malformed data: PKCS #12: salt"},
        {"no count", pbes2_alg({{salt}, aes}), "malformed data: PKCS #12: iterations"},
        {"salt not octets", pbes2_alg({{integer(5), integer(1)}, aes}),
         "malformed data: salt: expected an OCTET STRING, found tag 0x02"},
        {"negative count", pbes2_alg({{salt, der::tlv(0x02, hex("FF"))}, aes}),
         "malformed data: expected a small non-negative INTEGER"},
        {"PRF SHA-224", pbes2_alg({{salt, integer(1), sha224}, aes}),
         "not supported: PBKDF2 PRF 1.2.840.113549.2.8"},
        {"empty scheme", pbes2_alg({{salt, integer(1)}, der::seq({})}),
         "not supported: PBES2 cipher ?"},
        {"RC2 scheme",
         pbes2_alg({{salt, integer(1)}, der::algorithm("1.2.840.113549.3.2", octets(Bytes(8, 0)))}),
         "not supported: PBES2 cipher 1.2.840.113549.3.2"},
        {"no IV", pbes2_alg({{salt, integer(1)}, der::seq({der::oid("2.16.840.1.101.3.4.1.42")})}),
         "malformed data: PKCS #12: IV"},
        {"wrong IV length",
         pbes2_alg({{salt, integer(1)},
                    der::seq({der::oid("2.16.840.1.101.3.4.1.42"), octets(Bytes(8, 0))})}),
         "the password is incorrect"},
        {"count over the allowance", pbes2_alg({{salt, integer(10000001)}, aes}),
         "not supported: PKCS #12 files that need more than 10000000 rounds of key derivation "
         "(20000002 needed)"},
        {"3DES key and IV charged together",
         der::algorithm("1.2.840.113549.1.12.1.3", der::seq({salt, integer(3400000)})),
         "not supported: PKCS #12 files that need more than 10000000 rounds of key derivation "
         "(10200000 needed)"},
        {"PKCS #12 no salt", der::algorithm("1.2.840.113549.1.12.1.3", der::seq({})),
         "malformed data: PKCS #12: salt"},
        {"PKCS #12 no count", der::algorithm("1.2.840.113549.1.12.1.6", der::seq({salt})),
         "malformed data: PKCS #12: iterations"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(decrypt_error(row.alg), row.want);
    }
}

TEST(Pkcs12PbeDecrypt, TwoKeyTripleDesUsesK1K2K1) {
    const auto salt = hex("A0A1A2A3A4A5A6A7");
    // The expected key is derived from the BMP form, while pbe_decrypt below is given the plain
    // text and converts it itself.
    const auto pw = p12::bmp("two keys");
    const auto k16 = bytes_of(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt, 1, 4, 16));
    // openssl's des-ede3-cbc wants 24 bytes, so the first 8 of the 16 derived bytes are repeated
    // as the third key. Deriving 24 bytes instead would give a third key of its own and another
    // ciphertext.
    auto key = k16;
    key.insert(key.end(), k16.begin(), k16.begin() + 8);
    // The IV comes from the same password, salt and count as the key. Only the purpose differs, 2
    // instead of 1.
    const auto iv = bytes_of(p12::pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt, 2, 4, 8));
    const auto plain = text_bytes("sealed under two-key triple DES");
    const auto ct = openssl_enc("des-ede3-cbc", key, iv, plain);
    const auto alg =
        der::algorithm("1.2.840.113549.1.12.1.4", der::seq({octets(salt), integer(4)}));
    const auto t = der::Tlv::only(alg, false);
    ASSERT_TRUE(t);
    p12::Budget budget;
    const auto r = p12::pbe_decrypt(*t, "two keys", ct, budget);
    ASSERT_TRUE(r) << r.error().message();
    expect_same(bytes_of(*r), plain);
    // Four iterations for the 16-byte key and four for the 8-byte IV, each fitting in one SHA-1
    // output. Charging for a 24-byte key would make it 12.
    EXPECT_EQ(budget.remaining, p12::kRoundAllowance - 8);
}

} // namespace

}  // namespace pkcs12_kdf_test
