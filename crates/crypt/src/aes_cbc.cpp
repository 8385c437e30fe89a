/*
 * AES-CBC encryption and decryption of byte buffers, with the chaining done by hand on top of ECB
 * calls into libcrypto. Both directions turn the caller's key into a Cipher, open a one-way
 * context and push whole blocks through run. Encryption goes block by block because each block
 * needs the previous ciphertext; decryption runs ECB over longer pieces and undoes the chaining
 * afterwards.
 */
#include "quorvant_crypt/aes_cbc.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

namespace quorvant_crypt::aes_cbc {
namespace {

constexpr std::size_t kBlock = 16;

// Both ciphers are fetched on the first call and kept for the life of the process. A failed fetch
// stays null and throws only when that kind is asked for.
const EVP_CIPHER* ecb(Cipher::Kind kind) {
    static EVP_CIPHER* const aes128 = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    static EVP_CIPHER* const aes256 = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    const EVP_CIPHER* c = nullptr;
    switch (kind) {
        case Cipher::Kind::Aes128: c = aes128; break;
        case Cipher::Kind::Aes256: c = aes256; break;
    }
    if (c == nullptr) throw std::logic_error("libcrypto lacks AES");
    return c;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// A single-block (ECB, padding off) context for one direction; the chaining is ours.
Ctx block_ctx(const Cipher& cipher, bool encrypt) {
    Ctx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    if (EVP_CipherInit_ex2(ctx.get(), ecb(cipher.kind()), cipher.key().data(), nullptr,
                           encrypt ? 1 : 0, nullptr) != 1)
        throw std::logic_error("AES init");
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    return ctx;
}

// n must be a multiple of 16 that fits an int; with padding off, ECB then gives back exactly n
// bytes.
void run(EVP_CIPHER_CTX* ctx, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
    int outl = 0;
    if (EVP_CipherUpdate(ctx, out, &outl, in, static_cast<int>(n)) != 1 ||
        static_cast<std::size_t>(outl) != n)
        throw std::logic_error("AES block");
}

}  // namespace

// Keys of 32 bytes or more are cut to 32 for AES-256. Anything shorter becomes AES-128, so a
// 24-byte key keeps only its first 16 bytes.
Cipher Cipher::from_key(std::span<const std::uint8_t> key) {
    if (key.size() >= 32) return Cipher(Kind::Aes256, SecretBytes(key.first(32)));
    SecretBytes k(key.first(std::min<std::size_t>(key.size(), 16)));
    k.resize(16);  // zero bytes after a short key
    return Cipher(Kind::Aes128, std::move(k));
}

std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t, 16> iv,
                                          std::span<const std::uint8_t> data, bool pad) {
    const Cipher cipher = Cipher::from_key(key);
    std::vector<std::uint8_t> out(data.begin(), data.end());
    if (pad) {
        // k runs from 1 to 16: 20 bytes gain 12 bytes of value 12, and 32 bytes gain a whole block
        // of 16s.
        const std::size_t k = kBlock - out.size() % kBlock;
        out.insert(out.end(), k, static_cast<std::uint8_t>(k));
    } else if (out.size() % kBlock != 0) {
        out.resize(out.size() + kBlock - out.size() % kBlock, 0);
    }
    if (out.empty()) return out;
    Ctx ctx = block_ctx(cipher, true);
    std::uint8_t block[kBlock];
    const std::uint8_t* prev = iv.data();
    for (std::size_t off = 0; off < out.size(); off += kBlock) {
        for (std::size_t i = 0; i < kBlock; ++i) block[i] = out[off + i] ^ prev[i];
        run(ctx.get(), block, out.data() + off, kBlock);
        // prev points into out, so out must not be resized inside this loop.
        prev = out.data() + off;
    }
    wipe(block, sizeof block);
    return out;
}

std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t, 16> iv,
                                          std::span<const std::uint8_t> data, bool pad,
                                          std::size_t chunk) {
    // A trailing partial block is dropped: 37 bytes of input decrypt as 32.
    const std::size_t n = data.size() - data.size() % kBlock;
    std::vector<std::uint8_t> out(n);
    if (n == 0) return out;
    const Cipher cipher = Cipher::from_key(key);
    Ctx ctx = block_ctx(cipher, false);
    // ECB over all blocks a piece at a time, then XOR with the previous ciphertext block.
    const std::size_t piece = std::max(kBlock, std::min(chunk, kMaxChunk) / kBlock * kBlock);
    for (std::size_t off = 0; off < n; off += piece)
        run(ctx.get(), data.data() + off, out.data() + off, std::min(piece, n - off));
    for (std::size_t i = 0; i < kBlock; ++i) out[i] ^= iv[i];
    // The previous ciphertext is read from data, which is still intact because out is a separate
    // buffer.
    for (std::size_t off = kBlock; off < n; off += kBlock)
        for (std::size_t i = 0; i < kBlock; ++i) out[off + i] ^= data[off - kBlock + i];
    if (pad) {
        const std::uint8_t k = out.back();
        // Padding that does not check out is not an error: all n bytes are returned.
        if (k >= 1 && k <= kBlock &&
            std::all_of(out.end() - k, out.end(), [k](std::uint8_t b) { return b == k; }))
            out.resize(n - k);
    }
    return out;
}

}  // namespace quorvant_crypt::aes_cbc
