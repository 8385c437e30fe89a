// Password-based decryption: the ciphers in CBC mode with our own padding check, and the
// reading of PBES2 and PKCS #12 encryption parameters.

#include "pkcs12/internal.hpp"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>

namespace quorvant_sign::pkcs12 {

namespace {

// Turns an algorithm identifier from the file, a password and a ciphertext into plaintext.
// pbe_decrypt reads the OID and either hands over to the PBES2 reader or handles the older PKCS
// #12 schemes itself. Both paths parse the salt and count, charge the shared Budget, derive the
// key and end in Cipher::decrypt, so the charge has to come before the derivation. Damaged
// structure, an unknown algorithm and a failed decryption come back as different errors. The one
// encrypting function here runs the other way and throws instead, since its input comes from the
// program.
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// RC2 lives in libcrypto's legacy provider. It is loaded into a library context of its own,
// used for RC2 only, so that the rest of the program never picks a legacy algorithm.
const EVP_CIPHER* rc2_cbc() {
    // The lambda runs once, on the first call, and its result is kept for the life of the process.
    // A failed load is kept too: later calls return null again without another attempt, and
    // decrypt reports that as a crypto error.
    static EVP_CIPHER* const cipher = []() -> EVP_CIPHER* {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx) return nullptr;
        if (!OSSL_PROVIDER_load(ctx, "legacy")) return nullptr;
        return EVP_CIPHER_fetch(ctx, "RC2-CBC", nullptr);
    }();
    return cipher;
}

const EVP_CIPHER* evp_of(const Cipher& c) {
    switch (c.kind) {
    case Cipher::Kind::Aes128Cbc:
        return EVP_aes_128_cbc();
    case Cipher::Kind::Aes192Cbc:
        return EVP_aes_192_cbc();
    case Cipher::Kind::Aes256Cbc:
        return EVP_aes_256_cbc();
    case Cipher::Kind::DesEde3Cbc:
        return EVP_des_ede3_cbc();
    case Cipher::Kind::Rc2Cbc:
        return rc2_cbc();
    }
    return nullptr;
}

Result<der::Octets> octets(const der::Tlv& t, std::string_view context) {
    return t.join(context);
}

struct SchemeRow {
    std::string_view oid;
    Cipher cipher;
};
// RC2 has no row, so PBES2 with RC2 is refused as unsupported. The 0 is the RC2 key size, which
// decrypt reads for Rc2Cbc alone.
constexpr SchemeRow kSchemes[] = {
    {"2.16.840.1.101.3.4.1.2", {Cipher::Kind::Aes128Cbc, 0}},
    {"2.16.840.1.101.3.4.1.22", {Cipher::Kind::Aes192Cbc, 0}},
    {"2.16.840.1.101.3.4.1.42", {Cipher::Kind::Aes256Cbc, 0}},
    {"1.2.840.113549.3.7", {Cipher::Kind::DesEde3Cbc, 0}},
};

struct PrfRow {
    std::string_view oid;
    DigestAlg digest;
};
// HMAC with SHA-224 has no row, so a file that names it is refused, not read with the SHA-1
// default.
constexpr PrfRow kPrfs[] = {
    {"1.2.840.113549.2.7", DigestAlg::Sha1},
    {"1.2.840.113549.2.9", DigestAlg::Sha256},
    {"1.2.840.113549.2.10", DigestAlg::Sha384},
    {"1.2.840.113549.2.11", DigestAlg::Sha512},
};

// The parameters are a pair: the key derivation with its own parameters, then the cipher with its
// IV. Each list's length is checked before an element is indexed, so a short list gives an error
// that names what is wrong.
Result<SecretBytes> pbes2(const der::Tlv& params, std::string_view password, View ciphertext,
                          Budget& budget) {
    const auto parts = QV_TRY(params.children());
    if (parts.size() != 2) return std::unexpected(detail::malformed("PBES2 parameters"));

    const auto kdf = QV_TRY(parts[0].children());
    if (kdf.empty() || QV_TRY(kdf[0].oid()) != detail::kPbkdf2) {
        return std::unexpected(SignError::unsupported("PBES2 key derivation other than PBKDF2"));
    }
    if (kdf.size() < 2) return std::unexpected(detail::malformed("PBKDF2 parameters"));
    const auto kp = QV_TRY(kdf[1].children());
    if (kp.empty()) return std::unexpected(detail::malformed("salt"));
    const auto salt = QV_TRY(octets(kp[0], "salt"));
    if (kp.size() < 2) return std::unexpected(detail::malformed("iterations"));
    const auto iterations = QV_TRY(kp[1].u64());

    // The PRF is the first SEQUENCE after the count (a keyLength INTEGER may stand between);
    // an absent or unreadable one is HMAC-SHA-1, the default of RFC 8018.
    DigestAlg prf = DigestAlg::Sha1;
    for (std::size_t i = 2; i < kp.size(); ++i) {
        if (kp[i].tag != 0x30) continue;
        const auto alg = kp[i].children();
        if (alg && !alg->empty()) {
            if (const auto oid = (*alg)[0].oid()) {
                bool found = false;
                for (const auto& row : kPrfs) {
                    if (row.oid == *oid) {
                        prf = row.digest;
                        found = true;
                    }
                }
                if (!found) {
                    return std::unexpected(
                        SignError::unsupported(fmt::format("PBKDF2 PRF {}", *oid)));
                }
            }
        }
        // Only the first SEQUENCE counts, even when its OID could not be read; prf then keeps its
        // SHA-1 default.
        break;
    }

    const auto scheme = QV_TRY(parts[1].children());
    if (scheme.empty()) return std::unexpected(SignError::unsupported("PBES2 cipher ?"));
    const auto scheme_oid = QV_TRY(scheme[0].oid());
    const Cipher* cipher = nullptr;
    for (const auto& row : kSchemes) {
        if (row.oid == scheme_oid) cipher = &row.cipher;
    }
    if (!cipher) {
        return std::unexpected(SignError::unsupported(fmt::format("PBES2 cipher {}", scheme_oid)));
    }
    if (scheme.size() < 2) return std::unexpected(detail::malformed("IV"));
    const auto iv = QV_TRY(octets(scheme[1], "IV"));

    // The cost depends on the PRF as well as the key: 32 bytes for AES-256 take two 20-byte blocks
    // of SHA-1 but one of SHA-256, so 2000 iterations cost 4000 or 2000 rounds.
    const auto rounds = QV_TRY(budget.spend(prf, iterations, cipher->key_len()));
    // PBKDF2 takes the password's text form, not the two-byte form from bmp that the PKCS #12
    // derivation needs.
    const auto key = pbkdf2(prf, SecretBytes::from_text(password).bytes(), salt.bytes(), rounds,
                            cipher->key_len());
    return cipher->decrypt(key.bytes(), iv.bytes(), ciphertext);
}

} // namespace

std::size_t Cipher::key_len() const {
    switch (kind) {
    case Kind::Aes128Cbc:
        return 16;
    case Kind::Aes192Cbc:
        return 24;
    case Kind::Aes256Cbc:
        return 32;
    case Kind::DesEde3Cbc:
        return 24;
    case Kind::Rc2Cbc:
        // RC2 keys vary in length, so there is no fixed size to report; decrypt asks only that the
        // key is not empty.
        return 0;
    }
    return 0;
}

std::size_t Cipher::iv_len() const {
    // In CBC mode the IV is one block long.
    return block_len();
}

std::size_t Cipher::block_len() const {
    switch (kind) {
    case Kind::Aes128Cbc:
    case Kind::Aes192Cbc:
    case Kind::Aes256Cbc:
        return 16;
    case Kind::DesEde3Cbc:
    case Kind::Rc2Cbc:
        return 8;
    }
    return 16;
}

// Needs a key and IV of the right size and a ciphertext of one or more whole blocks. A returned
// value means only that the padding was well formed: a wrong key also gets through when the last
// byte happens to come out as 1.
Result<SecretBytes> Cipher::decrypt(View key, View iv, View ciphertext) const {
    const auto refuse = [] { return std::unexpected(SignError::bad_password()); };
    const std::size_t block = block_len();
    if (kind != Kind::Rc2Cbc ? key.size() != key_len() : key.empty()) return refuse();
    if (iv.size() != iv_len() || ciphertext.empty() || ciphertext.size() % block != 0) {
        return refuse();
    }
    const EVP_CIPHER* evp = evp_of(*this);
    // A missing cipher says nothing about the password, so it gets an error of its own.
    if (!evp) return std::unexpected(SignError::crypto("RC2 is not available in libcrypto"));
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    // The cipher is set first without key or IV, because the RC2 settings below need a context
    // that knows its cipher and must be in place before the key is expanded.
    if (EVP_DecryptInit_ex2(ctx.get(), evp, nullptr, nullptr, nullptr) != 1) return refuse();
    if (kind == Kind::Rc2Cbc) {
        if (EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(key.size())) != 1) {
            return refuse();
        }
        // RC2 has an effective key size in bits besides its length in bytes. The 40-bit scheme
        // sets 5 bytes here and 40 bits; with another bit count the same key decrypts to different
        // data.
        std::size_t bits = rc2_bits;
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_RC2_KEYBITS, &bits),
            OSSL_PARAM_construct_end(),
        };
        if (EVP_CIPHER_CTX_set_params(ctx.get(), params) != 1) return refuse();
    }
    if (EVP_DecryptInit_ex2(ctx.get(), nullptr, key.data(), iv.data(), nullptr) != 1) {
        return refuse();
    }
    // The padding is checked here, so that every kind of damage reads as a wrong password.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    SecretBytes out;
    // The extra block is the room EVP_DecryptUpdate may need beyond its input length.
    out.resize(ciphertext.size() + block);
    int n = 0;
    int tail = 0;
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &n, ciphertext.data(),
                          static_cast<int>(ciphertext.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
        return refuse();
    }
    out.resize(static_cast<std::size_t>(n + tail));
    if (out.size() != ciphertext.size()) return refuse();
    // The last byte gives the padding length, and that many bytes must all hold it. A 16-byte
    // result ending in 04 04 04 04 leaves 12 bytes; a whole block of 16s leaves an empty
    // plaintext, which is valid.
    const std::uint8_t pad = out[out.size() - 1];
    if (pad == 0 || pad > block) return refuse();
    for (std::size_t i = out.size() - pad; i < out.size(); ++i) {
        if (out[i] != pad) return refuse();
    }
    out.resize(out.size() - pad);
    return out;
}

Result<SecretBytes> pbe_decrypt(const der::Tlv& algorithm, std::string_view password,
                                View ciphertext, Budget& budget) {
    const auto parts = QV_TRY(algorithm.children());
    if (parts.empty()) return std::unexpected(detail::malformed("algorithm"));
    const auto oid = QV_TRY(parts[0].oid());
    if (parts.size() < 2) return std::unexpected(detail::malformed("algorithm parameters"));
    if (oid == detail::kPbes2) return pbes2(parts[1], password, ciphertext, budget);

    Cipher cipher;
    std::size_t key_len = 0;
    bool two_key = false;
    if (oid == "1.2.840.113549.1.12.1.3") {
        cipher = {Cipher::Kind::DesEde3Cbc, 0};
        key_len = 24;
    } else if (oid == "1.2.840.113549.1.12.1.4") {
        cipher = {Cipher::Kind::DesEde3Cbc, 0};
        // Two-key triple DES derives 16 bytes, and the first 8 are used again as the third key to
        // reach the 24 that decrypt requires. The derivation and its charge stay at 16, which is
        // one SHA-1 block where 24 would be two.
        key_len = 16;
        two_key = true;
    } else if (oid == "1.2.840.113549.1.12.1.5") {
        cipher = Cipher::rc2(128);
        key_len = 16;
    } else if (oid == "1.2.840.113549.1.12.1.6") {
        cipher = Cipher::rc2(40);
        key_len = 5;
    } else {
        return std::unexpected(SignError::unsupported(fmt::format("PKCS #12 encryption {}", oid)));
    }
    const auto params = QV_TRY(parts[1].children());
    if (params.empty()) return std::unexpected(detail::malformed("salt"));
    const auto salt = QV_TRY(octets(params[0], "salt"));
    if (params.size() < 2) return std::unexpected(detail::malformed("iterations"));
    const auto iterations = QV_TRY(params[1].u64());

    // Both derivations are charged before either runs.
    const auto rounds = QV_TRY(budget.spend(DigestAlg::Sha1, iterations, key_len));
    // The 8-byte IV is one more SHA-1 block with the same count. A three-key file with 2000
    // iterations is thus charged 4000 for the key and 2000 for the IV.
    QV_TRY(budget.spend(DigestAlg::Sha1, iterations, 8));

    // Key and IV come from the same password, salt and count; only the purpose byte keeps them
    // apart.
    const auto pw = bmp(password);
    auto key = pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt.bytes(), kPurposeKey, rounds, key_len);
    if (two_key) key.append(std::span(key.data(), 8));
    const auto iv = pkcs12_kdf(DigestAlg::Sha1, pw.bytes(), salt.bytes(), kPurposeIv, rounds, 8);
    return cipher.decrypt(key.bytes(), iv.bytes(), ciphertext);
}

namespace detail {

SignError malformed(std::string_view what) {
    return SignError::malformed(fmt::format("PKCS #12: {}", what));
}

// The caller must pass a 32-byte key and a 16-byte IV: the cipher reads that much through the bare
// pointers, and the views' sizes are not looked at.
Bytes aes256_cbc_encrypt(View key, View iv, View plaintext) {
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    // Padding adds 1 to 16 bytes, so 5 bytes become 16 and 32 become 48. The buffer is cut to the
    // written length at the end.
    Bytes out(plaintext.size() + 16);
    int n = 0;
    int tail = 0;
    // An empty view may hold a null pointer, so the update gets a real address with length 0.
    static const std::uint8_t kEmpty = 0;
    if (EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), key.data(), iv.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(ctx.get(), out.data(), &n, plaintext.empty() ? &kEmpty : plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &tail) != 1) {
        throw std::logic_error("AES-256-CBC encryption failed");
    }
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

} // namespace detail

} // namespace quorvant_sign::pkcs12
