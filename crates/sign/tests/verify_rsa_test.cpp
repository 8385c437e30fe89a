// RSA verification against signatures openssl makes, and the padding checks on encoded
// messages the test builds itself.

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_testkit/tool.hpp"

namespace verify_rsa_test {

namespace {

namespace der = quorvant_sign::der;
using quorvant_sign::SignError;
using quorvant_sign::keys::all_digests;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::Notes;
using quorvant_sign::keys::PublicKey;
using quorvant_sign::keys::Scheme;
using quorvant_sign::keys::View;
using sign_test::Bytes;
using sign_test::hex;
using sign_test::openssl_key;
using sign_test::openssl_out;

namespace rsa_pad = quorvant_sign::keys::rsa_pad;

// Indexed by DigestAlg::index(), so the order here must follow that numbering. A swapped pair
// would make openssl sign with a different digest from the one being verified.
const char* const kDgst[] = {"-sha1",     "-sha224",     "-sha256",   "-sha384",
                             "-sha512",   "-sha512-224", "-sha512-256", "-sha3-224",
                             "-sha3-256", "-sha3-384",   "-sha3-512", "-ripemd160"};

const Bytes kMessage = sign_test::bytes_of("the signed byte ranges of a revision");

Bytes flipped(Bytes b, std::size_t at) {
    // The offset wraps modulo the size, so b must not be empty. The length is kept, which means
    // that a changed signature is refused for its value and not for its size.
    b[at % b.size()] ^= 0x01;
    return b;
}

// A private RSA key for signing encoded messages the test builds: s = em^d mod n.
struct RawKey {
    // The numbers exist from construction on, so load_private and small_key can write into them
    // directly. The destructor frees them.
    BIGNUM* n = BN_new();
    BIGNUM* d = BN_new();
    // load_private leaves both factors at zero, so only a key from small_key can go to write_pem,
    // which computes with them.
    BIGNUM* p = BN_new();  // the factors, when the test made the key
    BIGNUM* q = BN_new();
    // Big-endian without leading zeros, as bn_bytes writes them. k() depends on this, because it
    // takes the modulus length from n_bytes.
    Bytes n_bytes, e_bytes;
    RawKey() = default;
    // A copy would free the same numbers twice. This is why the functions that make keys fill a
    // RawKey passed by reference.
    RawKey(const RawKey&) = delete;
    ~RawKey() {
        BN_free(n);
        BN_free(d);
        BN_free(p);
        BN_free(q);
    }
    PublicKey public_key() const { return PublicKey::rsa(n_bytes, e_bytes); }
    std::size_t k() const { return n_bytes.size(); }
    // The bare private-key operation: no padding is added, so a test decides every byte of em. em
    // should be below n, as the exponentiation works modulo n and a larger value would not come
    // back unchanged.
    Bytes sign(const Bytes& em) const {
        BIGNUM* m = BN_bin2bn(em.data(), static_cast<int>(em.size()), nullptr);
        BIGNUM* s = BN_new();
        BN_CTX* ctx = BN_CTX_new();
        BN_mod_exp(s, m, d, n, ctx);
        Bytes out(k());
        // Pads on the left to k bytes, so a small result keeps its leading zeros. Tolerances
        // searches for exactly such a result.
        BN_bn2binpad(s, out.data(), static_cast<int>(out.size()));
        BN_free(m);
        BN_free(s);
        BN_CTX_free(ctx);
        return out;
    }
};

// Gives the shortest big-endian form; zero becomes an empty vector.
Bytes bn_bytes(const BIGNUM* b) {
    Bytes out(static_cast<std::size_t>(BN_num_bytes(b)));
    BN_bn2bin(b, out.data());
    return out;
}

// The private half of an openssl key file.
void load_private(const std::string& pem, RawKey& out) {
    // The ASSERT macros need a function returning void, so the key is handed back through out. A
    // failed one leaves this function only, and the calling test goes on.
    FILE* f = std::fopen(pem.c_str(), "r");
    ASSERT_NE(f, nullptr);
    EVP_PKEY* pkey = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    ASSERT_NE(pkey, nullptr);
    // Starting from null makes EVP_PKEY_get_bn_param allocate the numbers. They belong to this
    // function, which copies what it needs and then frees them.
    BIGNUM *n = nullptr, *e = nullptr, *d = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e), 1);
    ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_D, &d), 1);
    BN_copy(out.n, n);
    BN_copy(out.d, d);
    out.n_bytes = bn_bytes(n);
    out.e_bytes = bn_bytes(e);
    BN_free(n);
    BN_free(e);
    BN_free(d);
    EVP_PKEY_free(pkey);
}

// A key of exactly `bits` bits (below what openssl genpkey makes), e = 65537.
void small_key(int bits, RawKey& out) {
    BN_CTX* ctx = BN_CTX_new();
    BIGNUM *p = out.p, *q = out.q, *phi = BN_new(), *e = BN_new(), *p1 = BN_new(),
           *q1 = BN_new();
    BN_set_word(e, 65537);
    // Repeats until the modulus has exactly the wanted length and e has an inverse. The product of
    // two 244-bit primes can have 487 or 488 bits, and a test that counts padding bytes cannot use
    // a shorter modulus.
    for (;;) {
        BN_generate_prime_ex(p, bits / 2, 0, nullptr, nullptr, nullptr);
        // The second prime takes the odd bit: 2049 bits are split into 1024 and 1025.
        BN_generate_prime_ex(q, bits - bits / 2, 0, nullptr, nullptr, nullptr);
        BN_mul(out.n, p, q, ctx);
        if (BN_num_bits(out.n) != bits) continue;
        BN_sub(p1, p, BN_value_one());
        BN_sub(q1, q, BN_value_one());
        BN_mul(phi, p1, q1, ctx);
        // The inverse of e modulo (p - 1)(q - 1) is d. BN_mod_inverse returns null when e shares a
        // factor with that product, and new primes are then drawn.
        if (BN_mod_inverse(out.d, e, phi, ctx)) break;
    }
    out.n_bytes = bn_bytes(out.n);
    out.e_bytes = bn_bytes(e);
    // p and q are not in this list because they are the RawKey's own numbers.
    for (BIGNUM* b : {phi, e, p1, q1}) BN_free(b);
    BN_CTX_free(ctx);
}

// `key` as a PEM private key file openssl can sign with (no CRT values).
std::string write_pem(const RawKey& key, const std::string& name) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* e = BN_bin2bn(key.e_bytes.data(), static_cast<int>(key.e_bytes.size()), nullptr);
    // The builder keeps pointers to the numbers until OSSL_PARAM_BLD_to_param runs, so none of
    // them may be freed or changed before that call.
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, key.n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, key.d);
    BN_CTX* bn = BN_CTX_new();
    BIGNUM *dp = BN_new(), *dq = BN_new(), *qinv = BN_new(), *t = BN_new();
    // t holds p - 1 and then q - 1. The values derived from it are d mod (p - 1) and d mod (q -
    // 1), followed by the inverse of q modulo p.
    BN_sub(t, key.p, BN_value_one());
    BN_mod(dp, key.d, t, bn);
    BN_sub(t, key.q, BN_value_one());
    BN_mod(dq, key.d, t, bn);
    BN_mod_inverse(qinv, key.q, key.p, bn);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, key.p);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, key.q);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dp);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dq);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qinv);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params);
    const auto path = sign_test::run_folder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    // If the key could not be built, pkey is still null and the file stays empty. The path is
    // returned all the same, so the failure shows up when openssl tries to sign with it.
    if (pkey && f) PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    if (f) std::fclose(f);
    EVP_PKEY_free(pkey);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_free(e);
    for (BIGNUM* b : {dp, dq, qinv, t}) BN_free(b);
    BN_CTX_free(bn);
    return path;
}

// Lays out 00 01, the 0xFF bytes, 00 and then t, in k bytes altogether. With k = 61 and a t of 51
// bytes, 61 - 51 - 3 leaves 7 bytes of 0xFF. No minimum is enforced, so tests can build padding
// that is too short. k must be at least t.size() + 3, or the unsigned subtraction wraps.
Bytes pkcs1_em(std::size_t k, const Bytes& t) {
    Bytes em = {0x00, 0x01};
    em.insert(em.end(), k - t.size() - 3, 0xFF);
    em.push_back(0x00);
    em.insert(em.end(), t.begin(), t.end());
    return em;
}

bool tools() { return quorvant_testkit::tool_exists("openssl"); }

TEST(VerifyRsa, Pkcs1MatrixFromOpenssl) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto msg = sign_test::temp_file("message", kMessage);
    for (const int bits : {1024, 2048, 3072, 4096}) {
        const auto& kf = openssl_key({"-algorithm", "RSA", "-pkeyopt",
                                      "rsa_keygen_bits:" + std::to_string(bits)});
        ASSERT_EQ(kf.key.kind, PublicKey::Kind::Rsa);
        EXPECT_EQ(kf.key.describe(), "RSA " + std::to_string(bits) + "-bit");
        for (const auto alg : all_digests()) {
            SCOPED_TRACE(std::to_string(bits) + " " + std::string(alg.name()));
            // The table turns the algorithm's index into the matching openssl option, while the
            // digest below is computed in process from the same message.
            const auto sig = openssl_out({"dgst", kDgst[alg.index()], "-sign", kf.pem, msg});
            ASSERT_FALSE(sig.empty());
            const auto digest = alg.digest({View(kMessage)});
            Notes notes;
            const auto ok = kf.key.verify_noting(Scheme::pkcs1v15(), alg, digest, sig, notes);
            ASSERT_TRUE(ok) << ok.error().message();
            EXPECT_TRUE(*ok);
            // The weak-key note only for the 1024-bit key, exactly once.
            if (bits < 2048) {
                EXPECT_EQ(notes, Notes{quorvant_sign::keys::kNoteRsaWeak});
            } else {
                EXPECT_TRUE(notes.empty());
            }
            // A separate list, because notes already holds the weak-key note for the 1024-bit key
            // and could not show that the failing checks add nothing.
            Notes bad_notes;
            const auto bad_digest = alg.digest({View(flipped(kMessage, 3))});
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), alg, bad_digest, sig, bad_notes));
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), alg, digest,
                                               flipped(sig, sig.size() / 2), bad_notes));
            EXPECT_TRUE(bad_notes.empty());
            // The wrong scheme for the key gives false.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::ecdsa(), alg, digest, sig, bad_notes));
        }
    }
}

TEST(VerifyRsa, PssFromOpenssl) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto msg = sign_test::temp_file("message", kMessage);
    const auto& kf = openssl_key({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    const DigestAlg sha256 = DigestAlg::Sha256;
    const auto digest = sha256.digest({View(kMessage)});
    // Covers no salt, the output lengths of SHA-1 and SHA-256, and a salt longer than the 32-byte
    // digest.
    for (const int salt : {0, 20, 32, 64}) {
        // The MGF1 digest is chosen apart from the message digest, so SHA-1 masks are also tested
        // under a SHA-256 signature.
        for (const DigestAlg mgf : {DigestAlg(DigestAlg::Sha1), DigestAlg(DigestAlg::Sha256)}) {
            SCOPED_TRACE("salt " + std::to_string(salt) + " mgf1 " + std::string(mgf.name()));
            const std::string mgf_name = mgf == DigestAlg::Sha1 ? "sha1" : "sha256";
            const auto sig = openssl_out(
                {"dgst", "-sha256", "-sign", kf.pem, "-sigopt", "rsa_padding_mode:pss", "-sigopt",
                 "rsa_pss_saltlen:" + std::to_string(salt), "-sigopt", "rsa_mgf1_md:" + mgf_name,
                 msg});
            Notes notes;
            EXPECT_TRUE(*kf.key.verify_noting(Scheme::pss(salt, mgf), sha256, digest, sig, notes));
            // Without a stated salt length the verifier has to find it from the encoded message,
            // and it must accept the same signature.
            EXPECT_TRUE(*kf.key.verify_noting(Scheme::pss(std::nullopt, mgf), sha256, digest, sig,
                                              notes));
            EXPECT_TRUE(notes.empty());
            // Another salt length, another MGF1 digest, a changed message or signature: false.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pss(salt + 1, mgf), sha256, digest, sig,
                                               notes));
            const DigestAlg other_mgf = mgf == DigestAlg::Sha1 ? DigestAlg::Sha256 : DigestAlg::Sha1;
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pss(salt, other_mgf), sha256, digest, sig,
                                               notes));
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pss(salt, mgf), sha256,
                                               sha256.digest({View(flipped(kMessage, 0))}), sig,
                                               notes));
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pss(salt, mgf), sha256, digest,
                                               flipped(sig, 100), notes));
            // A digest of the wrong length for the algorithm is no match.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pss(salt, mgf), sha256,
                                               View(digest).first(31), sig, notes));
            // PKCS#1 v1.5 does not accept a PSS signature.
            EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, digest, sig, notes));
            EXPECT_TRUE(notes.empty());
        }
    }
    // PSS with SHA-512 and a 2049-bit modulus, whose encoded message is one byte shorter.
    RawKey priv;
    // For PSS the encoded message covers one bit less than the modulus: 2048 bits fit in 256
    // bytes, while a 2049-bit modulus takes 257. The recovered value therefore begins with a zero
    // byte that is not part of the PSS encoding.
    small_key(2049, priv);
    const auto odd = priv.public_key();
    EXPECT_EQ(odd.describe(), "RSA 2049-bit");
    const DigestAlg sha512 = DigestAlg::Sha512;
    const auto sig = openssl_out({"dgst", "-sha512", "-sign", write_pem(priv, "odd.pem"), "-sigopt",
                                  "rsa_padding_mode:pss", "-sigopt", "rsa_pss_saltlen:64",
                                  "-sigopt", "rsa_mgf1_md:sha512", msg});
    Notes notes;
    const auto d512 = sha512.digest({View(kMessage)});
    EXPECT_TRUE(*odd.verify_noting(Scheme::pss(64, sha512), sha512, d512, sig, notes));
    // The same encoded message with a non-zero first byte gives false.
    auto em = **rsa_pad::encoded_message(odd.n, odd.e, sig, notes);
    // The tests below change this extra byte, so it has to be present and zero first.
    ASSERT_EQ(em[0], 0);
    EXPECT_TRUE(rsa_pad::pss_verify(em, odd.n, 64, sha512, sha512, d512));
    // Changing a chosen byte of the encoded message takes the private key, since the result must
    // be signed again. That is why this part uses a RawKey and not a key file alone.
    em[0] = 0x01;
    EXPECT_FALSE(*odd.verify_noting(Scheme::pss(64, sha512), sha512, d512, priv.sign(em), notes));
    EXPECT_TRUE(notes.empty());
}

TEST(VerifyRsa, Tolerances) {
    if (!tools()) GTEST_SKIP() << "openssl missing";
    const auto& kf = openssl_key({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    RawKey priv;
    // This is the private half of the same key, so whatever priv signs is checked against kf.key.
    load_private(kf.pem, priv);
    const DigestAlg sha256 = DigestAlg::Sha256;
    const auto digest = sha256.digest({View(kMessage)});

    // A DigestInfo written without NULL, signed by openssl as given: note 4.
    const auto no_null = rsa_pad::digest_info(sha256, digest, false);
    const auto sig = openssl_out({"pkeyutl", "-sign", "-inkey", kf.pem, "-in",
                                  sign_test::temp_file("di", no_null)});
    Notes notes;
    EXPECT_TRUE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, digest, sig, notes));
    EXPECT_EQ(notes, Notes{quorvant_sign::keys::kNoteRsaNoNull});

    // One zero byte added in front: note 3, still true.
    const auto good = openssl_out({"dgst", "-sha256", "-sign", kf.pem,
                                   sign_test::temp_file("message", kMessage)});
    // 257 bytes for a 256-byte modulus. The number is the same, and only its written length is
    // wrong.
    Bytes longer = {0};
    longer.insert(longer.end(), good.begin(), good.end());
    // The list is reused, and the note from the previous case would break the exact comparison
    // below.
    notes.clear();
    EXPECT_TRUE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, digest, longer, notes));
    EXPECT_EQ(notes, Notes{quorvant_sign::keys::kNoteRsaLength});

    // A signature whose leading zero byte was dropped: note 3, still true.
    Bytes em;
    Bytes shorter;
    // A signature starts with a zero byte at least about once in 256 tries, so 5000 tries
    // practically cannot miss. The counter is hashed after the message to get a new digest, and so
    // a new signature, each time.
    for (int i = 0; i < 5000 && shorter.empty(); ++i) {
        const auto d = sha256.digest({View(kMessage), View(sign_test::bytes_of(std::to_string(i)))});
        const auto s = priv.sign(pkcs1_em(priv.k(), rsa_pad::digest_info(sha256, d, true)));
        if (s[0] == 0) {
            // Leaves 255 bytes that still stand for the same number.
            shorter.assign(s.begin() + 1, s.end());
            // Despite its name, em holds the digest of the variant that was found. The check below
            // has to use it in place of digest.
            em = d;
        }
    }
    ASSERT_FALSE(shorter.empty());
    notes.clear();
    EXPECT_TRUE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, em, shorter, notes));
    EXPECT_EQ(notes, Notes{quorvant_sign::keys::kNoteRsaLength});

    // A value not below n, and an all-zero value: false.
    notes.clear();
    // Signature values run from 0 to n - 1, so n itself is the smallest one out of range. Zero is
    // in range, but zero raised to any exponent is zero, which has no 00 01 header.
    EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, digest, kf.key.n, notes));
    EXPECT_FALSE(*kf.key.verify_noting(Scheme::pkcs1v15(), sha256, digest,
                                       Bytes(kf.key.n.size(), 0), notes));
    EXPECT_TRUE(notes.empty());
    // A weak key that fails adds no weak-key note.
    const auto& weak = openssl_key({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"});
    // Every byte is 0x07, while a 1024-bit modulus starts with at least 0x80. The value is in
    // range and fails on its padding, which shows that the weak-key note depends on success.
    EXPECT_FALSE(*weak.key.verify_noting(Scheme::pkcs1v15(), sha256, digest,
                                         Bytes(weak.key.n.size(), 7), notes));
    EXPECT_TRUE(notes.empty());
}

// Room for only seven bytes of 0xFF rules a candidate out.
TEST(VerifyRsa, ShortPaddingIsNotTried) {
    const DigestAlg sha256 = DigestAlg::Sha256;
    const auto digest = sha256.digest({View(kMessage)});
    const auto with_null = rsa_pad::digest_info(sha256, digest, true);    // 51 bytes
    const auto without = rsa_pad::digest_info(sha256, digest, false);     // 49 bytes
    // The padding counts below are worked out from these two sizes, so a change in either one
    // stops the test here.
    ASSERT_EQ(with_null.size(), 51u);
    ASSERT_EQ(without.size(), 49u);
    {
        RawKey key;  // k = 61: seven bytes of padding with NULL, nine without
        // 61 * 8 is 488 bits, so the modulus fills exactly 61 bytes.
        small_key(61 * 8, key);
        ASSERT_EQ(key.k(), 61u);
        Notes notes;
        // The message is well formed and properly signed apart from its seven padding bytes, one
        // below the minimum of eight, so nothing else can cause the refusal.
        EXPECT_FALSE(*key.public_key().verify_noting(Scheme::pkcs1v15(), sha256, digest,
                                                     key.sign(pkcs1_em(61, with_null)), notes));
        EXPECT_TRUE(notes.empty());
        EXPECT_TRUE(*key.public_key().verify_noting(Scheme::pkcs1v15(), sha256, digest,
                                                    key.sign(pkcs1_em(61, without)), notes));
        // The shorter DigestInfo leaves 61 - 49 - 3 = 9 padding bytes and is accepted. It adds the
        // missing-NULL note, and the 488-bit modulus adds the weak-key note.
        EXPECT_EQ(notes, (Notes{quorvant_sign::keys::kNoteRsaNoNull,
                                quorvant_sign::keys::kNoteRsaWeak}));
    }
    {
        RawKey key;  // k = 59: neither candidate can be tried
        // With 59 bytes, 59 - 49 - 3 leaves 7 bytes of padding without NULL and 59 - 51 - 3 leaves
        // 5 with it, so both are under eight.
        small_key(59 * 8, key);
        Notes notes;
        EXPECT_FALSE(*key.public_key().verify_noting(Scheme::pkcs1v15(), sha256, digest,
                                                     key.sign(pkcs1_em(59, without)), notes));
        EXPECT_TRUE(notes.empty());
    }
}

TEST(VerifyRsa, UnusableKeys) {
    Bytes big(1025, 0xFF);  // 8200 bits
    // Starts with a set bit and ends in an odd byte, so it passes as a 2048-bit modulus although
    // nobody knows its factors. No signature is expected to verify under it.
    Bytes n2048(256, 0xC5);
    Bytes even = n2048;
    even.back() = 0xC4;
    struct Row {
        Bytes n, e;
        const char* reason;
    };
    // Each row reaches one reason. Where e equals n, the exponent is also far above the limit, so
    // the expected text shows that the modulus is judged first. 01 00 00 is even, 01 is odd but
    // too small, and 02 00 00 00 01 is 2^33 + 1, the first odd value past the limit.
    const Row rows[] = {
        {big, hex("01 00 01"), "modulus too large"},
        {even, hex("01 00 01"), "invalid modulus"},
        {n2048, n2048, "invalid modulus"},
        {{}, hex("03"), "invalid modulus"},
        {n2048, hex("01 00 00"), "invalid exponent"},
        {n2048, hex("01"), "public exponent too small"},
        {n2048, hex("02 00 00 00 01"), "public exponent too large"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        Notes notes;
        const auto r = PublicKey::rsa(row.n, row.e)
                           .verify_noting(Scheme::pkcs1v15(), DigestAlg::Sha256, Bytes(32),
                                          Bytes(256, 1), notes);
        // The key is at fault, so the result must be an error and not a false verdict, whatever
        // the signature bytes are.
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), SignError::malformed(std::string("RSA key: ") + row.reason));
        EXPECT_TRUE(notes.empty());
    }
    // 2^33 - 1 is the largest exponent taken, and 8192 bits the largest modulus.
    Notes notes;
    // There is no dereference here: the check is that a verdict comes back at all, not that it is
    // true. The same holds for the largest modulus below.
    EXPECT_TRUE(PublicKey::rsa(n2048, hex("01 FF FF FF FF"))
                    .verify_noting(Scheme::pkcs1v15(), DigestAlg::Sha256, Bytes(32), Bytes(256, 1),
                                   notes));
    Bytes max(1024, 0xFF);
    EXPECT_TRUE(PublicKey::rsa(max, hex("03")).verify_noting(Scheme::pkcs1v15(), DigestAlg::Sha256,
                                                             Bytes(32), Bytes(1024, 1), notes));
}

TEST(VerifyRsa, Mgf1KnownAnswer) {
    // The widely published MGF1 examples over "foo" and "bar".
    EXPECT_EQ(sign_test::to_hex(rsa_pad::mgf1(DigestAlg::Sha1, sign_test::bytes_of("foo"), 3)),
              "1ac907");
    // The first three bytes equal the 3-byte answer above, because a shorter mask is the start of
    // a longer one.
    EXPECT_EQ(sign_test::to_hex(rsa_pad::mgf1(DigestAlg::Sha1, sign_test::bytes_of("foo"), 5)),
              "1ac9075cd4");
    EXPECT_EQ(sign_test::to_hex(rsa_pad::mgf1(DigestAlg::Sha1, sign_test::bytes_of("bar"), 5)),
              "bc0c655e01");
    // 50 bytes need two SHA-256 blocks: all 32 bytes of the first and 18 of the second. This is
    // the case here that depends on the block counter going up.
    EXPECT_EQ(sign_test::to_hex(rsa_pad::mgf1(DigestAlg::Sha256, sign_test::bytes_of("bar"), 50)),
              "382576a7841021cc28fc4c0948753fb8312090cea942ea4c4e735d10dc724b155f9f6069f289d61daca0"
              "cb814502ef04eae1");
    EXPECT_EQ(rsa_pad::mgf1(DigestAlg::Sha256, {}, 0).size(), 0u);
    // The header takes 15 bytes and the zero digest 20, so the whole is 35 bytes. The outer length
    // 0x21 is 33, the total without its own two header bytes.
    EXPECT_EQ(sign_test::to_hex(rsa_pad::digest_info(DigestAlg::Sha1, Bytes(20), true)),
              "3021300906052b0e03021a05000414" + std::string(40, '0'));
}

}  // namespace

}  // namespace verify_rsa_test
