// The password forms, the PKCS #12 derivation, PBKDF2, HMAC and the round allowance.

#include "quorvant_sign/pkcs12.hpp"

#include <fmt/format.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quorvant_sign::pkcs12 {

namespace {

// The digests of HMAC and PBKDF2: SHA-224 to SHA-512 for 1 to 4, SHA-1 for anything else.
const EVP_MD* mac_md(DigestAlg d) {
    switch (d.id) {
    case DigestAlg::Sha224:
        return EVP_sha224();
    case DigestAlg::Sha256:
        return EVP_sha256();
    case DigestAlg::Sha384:
        return EVP_sha384();
    case DigestAlg::Sha512:
        return EVP_sha512();
    default:
        return EVP_sha1();
    }
}

// Fetched once: the derivation starts a digest once per round, hundreds of thousands of times,
// and a digest given by its legacy handle is looked up in the provider at every start.
const EVP_MD* kdf_md(DigestAlg d) {
    const auto fetch = [](const char* name) {
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        if (!md) throw std::logic_error("digest missing from libcrypto");
        return md;
    };
    switch (d.id) {
    case DigestAlg::Sha1: {
        static const EVP_MD* const md = fetch("SHA1");
        return md;
    }
    case DigestAlg::Sha224: {
        static const EVP_MD* const md = fetch("SHA2-224");
        return md;
    }
    case DigestAlg::Sha256: {
        static const EVP_MD* const md = fetch("SHA2-256");
        return md;
    }
    case DigestAlg::Sha384: {
        static const EVP_MD* const md = fetch("SHA2-384");
        return md;
    }
    case DigestAlg::Sha512: {
        static const EVP_MD* const md = fetch("SHA2-512");
        return md;
    }
    default:
        throw std::logic_error("PKCS #12 derivation with an unsupported digest");
    }
}

struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Appends the whole copies and the leading part of `src` until `dst` has grown by `len`.
void repeat_into(SecretBytes& dst, View src, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i)
        dst.push_back(src[i % src.size()]);
}

} // namespace

SecretBytes bmp(std::string_view password) {
    SecretBytes out;
    const auto unit = [&](std::uint32_t u) {
        out.push_back(static_cast<std::uint8_t>(u >> 8));
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    };
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const std::uint8_t*>(password.data());
    const std::size_t n = password.size();
    while (i < n) {
        const std::uint8_t b = p[i];
        std::uint32_t cp = 0;
        std::size_t len = 1;
        if (b < 0x80) {
            cp = b;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1Fu;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0Fu;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07u;
            len = 4;
        } else {
            cp = 0xFFFD;
        }
        bool ok = len == 1 || i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        // Text is UTF-8; a stray byte stands for itself as U+FFFD rather than failing.
        if (!ok) {
            cp = 0xFFFD;
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    unit(0);
    return out;
}

SecretBytes pkcs12_kdf(DigestAlg digest, View password, View salt, std::uint8_t purpose,
                       std::uint32_t iterations, std::size_t length) {
    SecretBytes out;
    if (length == 0) return out;
    const EVP_MD* md = kdf_md(digest);
    const std::size_t v =
        digest.id == DigestAlg::Sha384 || digest.id == DigestAlg::Sha512 ? 128 : 64;
    const std::size_t u = static_cast<std::size_t>(EVP_MD_get_size(md));
    const auto up = [v](std::size_t n) { return v * ((n + v - 1) / v); };

    SecretBytes d;
    d.resize(v);
    for (std::size_t k = 0; k < v; ++k)
        d[k] = purpose;
    SecretBytes i_buf;
    if (!salt.empty()) repeat_into(i_buf, salt, up(salt.size()));
    if (!password.empty()) repeat_into(i_buf, password, up(password.size()));

    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) throw std::bad_alloc();
    SecretBytes a;
    a.resize(u);
    SecretBytes b;
    b.resize(v);
    const std::uint32_t rounds = iterations == 0 ? 1 : iterations;
    out.resize(0);
    while (out.size() < length) {
        unsigned int got = 0;
        if (EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1 ||
            EVP_DigestUpdate(ctx.get(), d.data(), d.size()) != 1 ||
            EVP_DigestUpdate(ctx.get(), i_buf.data(), i_buf.size()) != 1 ||
            EVP_DigestFinal_ex(ctx.get(), a.data(), &got) != 1) {
            throw std::logic_error("digest failed");
        }
        for (std::uint32_t r = 1; r < rounds; ++r) {
            if (EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1 ||
                EVP_DigestUpdate(ctx.get(), a.data(), u) != 1 ||
                EVP_DigestFinal_ex(ctx.get(), a.data(), &got) != 1) {
                throw std::logic_error("digest failed");
            }
        }
        out.append(a.bytes());
        for (std::size_t k = 0; k < v; ++k)
            b[k] = a[k % u];
        for (std::size_t j = 0; j < i_buf.size(); j += v) {
            unsigned carry = 1;
            for (std::size_t k = v; k-- > 0;) {
                const unsigned sum = unsigned{i_buf[j + k]} + unsigned{b[k]} + carry;
                i_buf[j + k] = static_cast<std::uint8_t>(sum & 0xFF);
                carry = sum >> 8;
            }
        }
    }
    out.resize(length);
    return out;
}

SecretBytes pbkdf2(DigestAlg digest, View password, View salt, std::uint32_t iterations,
                   std::size_t length) {
    SecretBytes out;
    out.resize(length);
    if (length == 0) return out;
    static EVP_KDF* const kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (!kdf) throw std::logic_error("PBKDF2 missing from libcrypto");
    std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf),
                                                                  &EVP_KDF_CTX_free);
    if (!ctx) throw std::bad_alloc();
    static std::uint8_t empty = 0;
    std::uint64_t rounds = iterations == 0 ? 1 : iterations;
    // Short salts and low counts are the file's choice, not ours to refuse.
    int no_checks = 1;
    const char* name = EVP_MD_get0_name(mac_md(digest));
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_PASSWORD,
            password.empty() ? &empty : const_cast<std::uint8_t*>(password.data()),
            password.size()),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, salt.empty() ? &empty : const_cast<std::uint8_t*>(salt.data()),
            salt.size()),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &rounds),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(name), 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &no_checks),
        OSSL_PARAM_construct_end(),
    };
    if (EVP_KDF_derive(ctx.get(), out.data(), length, params) != 1) {
        throw std::logic_error("PBKDF2 failed");
    }
    return out;
}

Bytes hmac(DigestAlg digest, View key, View data) {
    static const std::uint8_t kEmpty = 0;
    Bytes out(EVP_MAX_MD_SIZE);
    unsigned int len = 0;
    if (!HMAC(mac_md(digest), key.empty() ? &kEmpty : key.data(), static_cast<int>(key.size()),
              data.empty() ? &kEmpty : data.data(), data.size(), out.data(), &len)) {
        throw std::logic_error("HMAC failed");
    }
    out.resize(len);
    return out;
}

Result<std::uint32_t> Budget::spend(DigestAlg digest, std::uint64_t iterations,
                                    std::size_t length) {
    const std::uint64_t u = digest.output_len();
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (length + u - 1) / u);
    const std::uint64_t c = std::max<std::uint64_t>(iterations, 1);
    const std::uint64_t cost = c > std::numeric_limits<std::uint64_t>::max() / blocks
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : c * blocks;
    if (iterations > std::numeric_limits<std::uint32_t>::max() || cost > remaining) {
        // The figure that went over: every round this file has asked for so far.
        const std::uint64_t spent = kRoundAllowance - std::min(remaining, kRoundAllowance);
        const std::uint64_t needed =
            cost > std::numeric_limits<std::uint64_t>::max() - spent ? cost : spent + cost;
        return std::unexpected(SignError::unsupported(
            fmt::format("PKCS #12 files that need more than {} rounds of key derivation ({} "
                        "needed)",
                        kRoundAllowance, needed)));
    }
    remaining -= cost;
    return static_cast<std::uint32_t>(iterations);
}

} // namespace quorvant_sign::pkcs12
