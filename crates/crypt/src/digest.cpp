/*
 * Computes one message digest over a list of byte ranges, as if they were joined, through
 * libcrypto's EVP interface. The result comes back as SecretBytes, so digests used as key material
 * are wiped when released.
 */
#include "quorvant_crypt/digest.hpp"

#include <openssl/evp.h>

#include <memory>
#include <new>
#include <stdexcept>

namespace quorvant_crypt {
namespace {

// Fetched once: an implicit fetch on every digest costs a provider lookup.
const EVP_MD* fetched(DigestKind kind) {
    // The first call fetches all four digests, whatever kind it asks for; one that is missing
    // throws only when it is requested.
    static EVP_MD* const md5_md = EVP_MD_fetch(nullptr, "MD5", nullptr);
    static EVP_MD* const sha256_md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    static EVP_MD* const sha384_md = EVP_MD_fetch(nullptr, "SHA384", nullptr);
    static EVP_MD* const sha512_md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    const EVP_MD* md = nullptr;
    switch (kind) {
        case DigestKind::Md5: md = md5_md; break;
        case DigestKind::Sha256: md = sha256_md; break;
        case DigestKind::Sha384: md = sha384_md; break;
        case DigestKind::Sha512: md = sha512_md; break;
    }
    if (md == nullptr) throw std::logic_error("libcrypto lacks a required digest");
    return md;
}

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

SecretBytes digest(DigestKind kind, ByteParts parts) {
    const EVP_MD* md = fetched(kind);
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    if (!ctx) throw std::bad_alloc();
    if (EVP_DigestInit_ex2(ctx.get(), md, nullptr) != 1) throw std::logic_error("digest init");
    for (auto part : parts) {
        // Empty parts add nothing to the digest and may carry a null pointer, so they are skipped.
        if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1)
            throw std::logic_error("digest update");
    }
    SecretBytes out;
    // The buffer must have its full size before the final call writes into it; len then confirms
    // the real length.
    out.resize(static_cast<std::size_t>(EVP_MD_get_size(md)));
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1) throw std::logic_error("digest final");
    out.resize(len);
    return out;
}

}  // namespace quorvant_crypt
