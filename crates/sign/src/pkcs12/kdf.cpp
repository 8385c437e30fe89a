// The password forms, the PKCS #12 derivation, PBKDF2, HMAC and the round allowance.

#include "quorvant_sign/pkcs12.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <algorithm>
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

// A digest whose state is a plain value: a derivation's hundreds of thousands of rounds restart,
// copy and finish it without the allocation the digest interface makes for every start and copy
// of a context (most of a derivation's time where allocating is dear, as under the sanitizers).
// The block functions are the library's legacy interface, kept in this one place.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
class RawDigest {
public:
    // SHA-1 and SHA-224 to SHA-512 only.
    explicit RawDigest(DigestAlg d) : id_(d.id) {
        // Other digests are turned away here, which is what lets the default branches of the
        // methods below stand for SHA-512.
        switch (id_) {
        case DigestAlg::Sha1:
        case DigestAlg::Sha224:
        case DigestAlg::Sha256:
        case DigestAlg::Sha384:
        case DigestAlg::Sha512:
            break;
        default:
            throw std::logic_error("PKCS #12 derivation with an unsupported digest");
        }
        init();
    }
    RawDigest(const RawDigest&) = default;
    RawDigest& operator=(const RawDigest&) = default;
    // The state can hold material derived from the password, so it is wiped; every copy made
    // during a derivation wipes itself in the same way.
    ~RawDigest() { OPENSSL_cleanse(&s_, sizeof s_); }

    std::size_t size() const {
        switch (id_) {
        case DigestAlg::Sha1:
            return SHA_DIGEST_LENGTH;
        case DigestAlg::Sha224:
            return SHA224_DIGEST_LENGTH;
        case DigestAlg::Sha256:
            return SHA256_DIGEST_LENGTH;
        case DigestAlg::Sha384:
            return SHA384_DIGEST_LENGTH;
        default:
            return SHA512_DIGEST_LENGTH;
        }
    }
    std::size_t block() const {
        // The input block of SHA-384 and SHA-512 is 128 bytes, that of the others 64. HMAC pads
        // its key to this size.
        return id_ == DigestAlg::Sha384 || id_ == DigestAlg::Sha512 ? 128 : 64;
    }
    void init() {
        switch (id_) {
        case DigestAlg::Sha1:
            SHA1_Init(&s_.sha1);
            break;
        case DigestAlg::Sha224:
            // SHA-224 runs on the SHA-256 state and SHA-384 on the SHA-512 state; they differ in
            // starting values and output length. The member picked here must match the one in
            // update and finish.
            SHA224_Init(&s_.sha256);
            break;
        case DigestAlg::Sha256:
            SHA256_Init(&s_.sha256);
            break;
        case DigestAlg::Sha384:
            SHA384_Init(&s_.sha512);
            break;
        default:
            SHA512_Init(&s_.sha512);
            break;
        }
    }
    void update(const std::uint8_t* p, std::size_t n) {
        switch (id_) {
        case DigestAlg::Sha1:
            SHA1_Update(&s_.sha1, p, n);
            break;
        case DigestAlg::Sha224:
            SHA224_Update(&s_.sha256, p, n);
            break;
        case DigestAlg::Sha256:
            SHA256_Update(&s_.sha256, p, n);
            break;
        case DigestAlg::Sha384:
            SHA384_Update(&s_.sha512, p, n);
            break;
        default:
            SHA512_Update(&s_.sha512, p, n);
            break;
        }
    }
    // Writes size() bytes; the state must be started again before more input.
    void finish(std::uint8_t* out) {
        switch (id_) {
        case DigestAlg::Sha1:
            SHA1_Final(out, &s_.sha1);
            break;
        case DigestAlg::Sha224:
            SHA224_Final(out, &s_.sha256);
            break;
        case DigestAlg::Sha256:
            SHA256_Final(out, &s_.sha256);
            break;
        case DigestAlg::Sha384:
            SHA384_Final(out, &s_.sha512);
            break;
        default:
            SHA512_Final(out, &s_.sha512);
            break;
        }
    }

private:
    // One member is in use at a time, chosen by id_. All are plain structs, so the defaulted copy
    // duplicates a digest in mid-stream, which pbkdf2 relies on.
    union State {
        SHA_CTX sha1;
        SHA256_CTX sha256;
        SHA512_CTX sha512;
    } s_{};
    DigestAlg::Id id_;
};
#pragma GCC diagnostic pop

// The digest of HMAC and PBKDF2 as `mac_md` chooses it.
DigestAlg mac_digest(DigestAlg d) {
    // RawDigest throws on a digest it does not know, so the fallback to SHA-1 has to happen before
    // one is built. The choice must stay the same as in mac_md, or pbkdf2 and hmac would disagree.
    switch (d.id) {
    case DigestAlg::Sha224:
    case DigestAlg::Sha256:
    case DigestAlg::Sha384:
    case DigestAlg::Sha512:
        return d;
    default:
        return DigestAlg::Sha1;
    }
}

// Appends the whole copies and the leading part of `src` until `dst` has grown by `len`.
void repeat_into(SecretBytes& dst, View src, std::size_t len) {
    // src must not be empty, since its size is the divisor; the callers check this. With 3 bytes
    // "abc" and len 8 it appends "abcabcab".
    for (std::size_t i = 0; i < len; ++i)
        dst.push_back(src[i % src.size()]);
}

} // namespace

// Rewrites UTF-8 as big-endian UTF-16 with two zero bytes at the end, the password form of the
// PKCS #12 derivation. "é", the bytes C3 A9, becomes 00 E9 00 00, and an empty password becomes 00
// 00, not nothing.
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
        // A sequence cut off by the end of the text fails here, before the loop could read past
        // it.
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
            // Only the lead byte is consumed, so reading resumes at the very next byte. E2 82 at
            // the end of the text gives two U+FFFD, one for each byte.
            len = 1;
        }
        i += len;
        if (cp >= 0x10000) {
            // Code points above U+FFFF take a surrogate pair. U+1F600 leaves F600 after the
            // subtraction: the high ten bits, 3D, give D83D and the low ten, 200, give DE00.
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

// The derivation of RFC 7292, appendix B. Each pass hashes the purpose block, salt and password,
// rehashes the result for the remaining rounds and yields one digest of output; the salt and
// password buffer is then changed so that the next pass differs.
SecretBytes pkcs12_kdf(DigestAlg digest, View password, View salt, std::uint8_t purpose,
                       std::uint32_t iterations, std::size_t length) {
    SecretBytes out;
    if (length == 0) return out;
    RawDigest h(digest);
    const std::size_t v =
        digest.id == DigestAlg::Sha384 || digest.id == DigestAlg::Sha512 ? 128 : 64;
    const std::size_t u = h.size();
    // Rounds up to whole blocks of v bytes: with v 64, 20 becomes 64 and 65 becomes 128.
    const auto up = [v](std::size_t n) { return v * ((n + v - 1) / v); };

    SecretBytes d;
    d.resize(v);
    for (std::size_t k = 0; k < v; ++k)
        d[k] = purpose;
    SecretBytes i_buf;
    // Salt comes before password, each stretched to whole blocks on its own. The buffer's length
    // is therefore a multiple of v, which the block-by-block addition below needs; an empty part
    // adds nothing.
    if (!salt.empty()) repeat_into(i_buf, salt, up(salt.size()));
    if (!password.empty()) repeat_into(i_buf, password, up(password.size()));

    SecretBytes a;
    a.resize(u);
    SecretBytes b;
    b.resize(v);
    const std::uint32_t rounds = iterations == 0 ? 1 : iterations;
    out.resize(0);
    while (out.size() < length) {
        h.init();
        h.update(d.data(), d.size());
        h.update(i_buf.data(), i_buf.size());
        h.finish(a.data());
        // Starts at 1 because the hash above was the first round.
        for (std::uint32_t r = 1; r < rounds; ++r) {
            h.init();
            h.update(a.data(), u);
            h.finish(a.data());
        }
        out.append(a.bytes());
        // The digest is repeated to fill a block: SHA-1's 20 bytes go in three times, followed by
        // its first 4.
        for (std::size_t k = 0; k < v; ++k)
            b[k] = a[k % u];
        for (std::size_t j = 0; j < i_buf.size(); j += v) {
            // Adds b plus one to each block as big-endian numbers, from the last byte to the
            // first. The starting carry is the plus one, and a carry out of the first byte is
            // dropped, so a block wraps modulo its size.
            unsigned carry = 1;
            for (std::size_t k = v; k-- > 0;) {
                const unsigned sum = unsigned{i_buf[j + k]} + unsigned{b[k]} + carry;
                i_buf[j + k] = static_cast<std::uint8_t>(sum & 0xFF);
                carry = sum >> 8;
            }
        }
    }
    // Whole digests were appended, so the surplus is cut: 24 bytes from SHA-1 take two passes, and
    // 40 shrink to 24.
    out.resize(length);
    return out;
}

SecretBytes pbkdf2(DigestAlg digest, View password, View salt, std::uint32_t iterations,
                   std::size_t length) {
    SecretBytes out;
    out.resize(length);
    if (length == 0) return out;
    // HMAC's keyed inner and outer states are made once; every round copies them (RFC 8018 5.2).
    // Short salts and low counts are the file's choice, not ours to refuse.
    RawDigest inner(mac_digest(digest));
    const std::size_t u = inner.size();
    const std::size_t block = inner.block();
    SecretBytes key;
    key.resize(block);
    // HMAC hashes a key longer than a block and pads a shorter one with zeros; a key of exactly
    // one block is used as it is. The digest is started again afterwards because it still has to
    // take the padded key.
    if (password.size() > block) {
        inner.update(password.data(), password.size());
        inner.finish(key.data());
        inner.init();
    } else {
        for (std::size_t k = 0; k < password.size(); ++k)
            key[k] = password[k];
    }
    // Copied while inner is freshly started, before either padded key goes in.
    RawDigest outer = inner;
    for (std::size_t k = 0; k < block; ++k)
        key[k] ^= 0x36;
    inner.update(key.data(), block);
    for (std::size_t k = 0; k < block; ++k)
        key[k] ^= 0x36 ^ 0x5c;
    outer.update(key.data(), block);

    const std::uint32_t rounds = iterations == 0 ? 1 : iterations;
    SecretBytes mac;
    mac.resize(u);
    SecretBytes t;
    t.resize(u);
    // HMAC of the inner state given its message: the result in `mac`.
    const auto finish_mac = [&](RawDigest& h) {
        h.finish(mac.data());
        h = outer;
        h.update(mac.data(), u);
        h.finish(mac.data());
    };
    std::size_t done = 0;
    // Block numbers start at 1 and enter the first HMAC as four big-endian bytes after the salt.
    // They make each output block different.
    for (std::uint32_t index = 1; done < length; ++index) {
        const std::uint8_t be[4] = {static_cast<std::uint8_t>(index >> 24),
                                    static_cast<std::uint8_t>(index >> 16),
                                    static_cast<std::uint8_t>(index >> 8),
                                    static_cast<std::uint8_t>(index)};
        RawDigest h = inner;
        if (!salt.empty()) h.update(salt.data(), salt.size());
        h.update(be, sizeof be);
        finish_mac(h);
        for (std::size_t k = 0; k < u; ++k)
            t[k] = mac[k];
        for (std::uint32_t r = 1; r < rounds; ++r) {
            // The previous round's result in mac is the next message, so it must be read before
            // finish_mac overwrites it. Each result is also XORed into t, which becomes the output
            // block.
            h = inner;
            h.update(mac.data(), u);
            finish_mac(h);
            for (std::size_t k = 0; k < u; ++k)
                t[k] ^= mac[k];
        }
        // The last block may be cut short: 32 bytes from SHA-1 are 20 from the first block and 12
        // from the second.
        const std::size_t take = std::min(u, length - done);
        for (std::size_t k = 0; k < take; ++k)
            out[done + k] = t[k];
        done += take;
    }
    return out;
}

// An unlisted digest falls back to SHA-1 through mac_md. Empty keys and data are valid and are
// passed as a real address with length 0.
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

// Charges iterations times output blocks against what is left of the allowance and returns the
// count in the 32-bit form the derivations take. A refusal leaves the remainder as it was.
Result<std::uint32_t> Budget::spend(DigestAlg digest, std::uint64_t iterations,
                                    std::size_t length) {
    const std::uint64_t u = digest.output_len();
    const std::uint64_t blocks = std::max<std::uint64_t>(1, (length + u - 1) / u);
    // A count of 0 is charged as 1, since both derivations run one round for it.
    const std::uint64_t c = std::max<std::uint64_t>(iterations, 1);
    // The count comes from the file and can be as large as 64 bits allow, so the product stops at
    // the maximum and does not wrap to a small cost.
    const std::uint64_t cost = c > std::numeric_limits<std::uint64_t>::max() / blocks
                                   ? std::numeric_limits<std::uint64_t>::max()
                                   : c * blocks;
    // The count must fit 32 bits by itself, or the cast at the end would shorten it and fewer
    // rounds would run than the file asks for.
    if (iterations > std::numeric_limits<std::uint32_t>::max() || cost > remaining) {
        // The figure that went over: every round this file has asked for so far.
        const std::uint64_t spent = kRoundAllowance - std::min(remaining, kRoundAllowance);
        // The sum with earlier charges is guarded in the same way; if it would overflow, the
        // message gives this cost alone.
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
