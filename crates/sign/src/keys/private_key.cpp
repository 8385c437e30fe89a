// Signing keys. RSA goes through libcrypto's EVP interface; ECDSA on P-256 and P-384 is made
// here from libcrypto's big-integer and point operations so that the nonce is the
// deterministic one of RFC 6979 (libcrypto 3.0 draws it at random).

#include "quorvant_sign/private_key.hpp"

#include "keys/bn.hpp"
#include "keys/ec_handles.hpp"
#include "keys/oids.hpp"

#include <unistd.h>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace quorvant_sign::keys {

namespace {

using Bytes = std::vector<std::uint8_t>;

using oids::kEcPublicKey;
using oids::kRsaEncryption;
constexpr std::string_view kP256 = "1.2.840.10045.3.1.7";
constexpr std::string_view kP384 = "1.3.132.0.34";

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
// A secret big integer: cleared when freed.
struct SecretFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using ec_handles::Group;
using ec_handles::EcPoint;
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Secret = std::unique_ptr<BIGNUM, SecretFree>;

using ec_handles::check;

// Loads big-endian bytes into a big integer in libcrypto's secure heap when one is set up. The
// constant-time flag goes on before the value, so later operations that look at the flag treat it
// as secret. Empty input gives zero.
Secret secret(View bytes) {
    Secret b(BN_secure_new());
    if (!b) throw std::bad_alloc();
    BN_set_flags(b.get(), BN_FLG_CONSTTIME);
    // BN_bin2bn fills and returns the integer it is handed, so b stays the one owner and the
    // result matters just as a failure signal.
    if (BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), b.get()) == nullptr) {
        throw std::bad_alloc();
    }
    return b;
}

// Wipes a byte buffer when it goes out of scope or is replaced.
struct Wiped {
    Bytes bytes;
    // Covers size() bytes, not spare capacity, and not an old block the vector drops when it
    // grows; a buffer filled piecemeal must reserve its full size first.
    ~Wiped() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    // The argument is computed before the body runs, so k.set(hmac(drbg, k.bytes, ...)) still
    // reads the old key, which is wiped afterwards.
    void set(Bytes fresh) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        bytes = std::move(fresh);
    }
};

// What differs between the two signing curves. The DRBG hash's output is as long as the order, so
// one HMAC output yields a whole nonce candidate.
struct Curve {
    PublicKey::Kind kind;
    int nid;
    std::size_t len;     // field and order size in bytes
    const char* md_name; // the DRBG hash of RFC 6979
    const char* key_error;
};

// The order matters: curve_of and generate_p256 take P-256 from index 0.
constexpr Curve kCurves[] = {
    {PublicKey::Kind::P256, NID_X9_62_prime256v1, 32, "SHA256", "P-256 key"},
    {PublicKey::Kind::P384, NID_secp384r1, 48, "SHA384", "P-384 key"},
};

// Every kind other than P256 maps to P-384, so callers must have narrowed the kind to these two
// first.
const Curve& curve_of(PublicKey::Kind kind) {
    return kind == PublicKey::Kind::P256 ? kCurves[0] : kCurves[1];
}

Group group_of(const Curve& c) {
    Group g(EC_GROUP_new_by_curve_name(c.nid));
    if (!g) throw std::bad_alloc();
    return g;
}

// The uncompressed point d·G of a scalar already checked to lie in [1, n).
Bytes public_point(const EC_GROUP* group, const BIGNUM* d, std::size_t len) {
    const auto ctx = bn::context();
    EcPoint p(EC_POINT_new(group));
    if (!p) throw std::bad_alloc();
    // Passing the scalar in the generator position, with no second point, computes d·G.
    check(EC_POINT_mul(group, p.get(), d, nullptr, nullptr, ctx.get()));
    // One format byte and two coordinates: 65 bytes for P-256, 97 for P-384. Another length from
    // point2oct counts as failure.
    Bytes out(1 + 2 * len);
    if (EC_POINT_point2oct(group, p.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                           ctx.get()) != out.size()) {
        throw std::bad_alloc();
    }
    return out;
}

// The scalar as field-size bytes when it is a valid secret of the curve.
std::optional<Bytes> checked_scalar(const Curve& c, const EC_GROUP* group, View raw) {
    // Shorter scalars are accepted down to 24 bytes, since some writers drop leading zeros. A
    // longer one is refused even if its extra bytes are zero.
    if (raw.size() > c.len || raw.size() < 24) return std::nullopt;
    Bytes padded(c.len, 0);
    // Right-aligned, so the value is unchanged: 31 bytes on P-256 gain one leading zero byte.
    std::copy(raw.begin(), raw.end(),
              padded.begin() + static_cast<std::ptrdiff_t>(c.len - raw.size()));
    const auto d = secret(padded);
    // Zero and values from the order upwards are refused, not reduced. The rejected copy is wiped
    // here; an accepted one is the caller's to wipe.
    if (BN_is_zero(d.get()) || BN_cmp(d.get(), EC_GROUP_get0_order(group)) >= 0) {
        OPENSSL_cleanse(padded.data(), padded.size());
        return std::nullopt;
    }
    return padded;
}

// Takes the newest queued error as text and empties the thread's error queue, so that a later
// failure can't report this one. The reason string is static and outlives the clearing.
std::string openssl_reason() {
    const unsigned long e = ERR_peek_last_error();
    const char* reason = e != 0 ? ERR_reason_error_string(e) : nullptr;
    ERR_clear_error();
    return reason != nullptr ? std::string(reason) : std::string("not an RSA key");
}

// The key when libcrypto reads it as an RSA key pair of a size this program signs with.
Result<Pkey> rsa_import(View pkcs8, View pkcs1) {
    Pkey key;
    {
        // The d2i functions advance the pointer they are given, so each attempt works on its own
        // local copy.
        const unsigned char* p = pkcs8.data();
        PKCS8_PRIV_KEY_INFO* info =
            d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(pkcs8.size()));
        if (info != nullptr) {
            // The conversion makes a separate key object, so info is freed whether or not it
            // succeeds.
            key.reset(EVP_PKCS82PKEY(info));
            PKCS8_PRIV_KEY_INFO_free(info);
        }
    }
    // Second attempt: the contents of the private key octet string as a bare RSAPrivateKey. It
    // also runs when the first attempt gave a key of another type; the null test must come first.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) {
        key.reset();
        const unsigned char* p = pkcs1.data();
        key.reset(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(pkcs1.size())));
    }
    if (!key) return std::unexpected(der::bad("RSA private key: " + openssl_reason()));
    // A failed first attempt may have left errors queued although the second worked. Cleared here,
    // they can't be mistaken for the reason of a failed pair check below.
    ERR_clear_error();
    // The sizes the program signs with: libcrypto itself reads keys of any size.
    const int bits = EVP_PKEY_get_bits(key.get());
    if (bits < 2048) return std::unexpected(der::bad("RSA private key: TooSmall"));
    if (bits > 8192) return std::unexpected(der::bad("RSA private key: TooLarge"));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
    if (!ctx) throw std::bad_alloc();
    // Confirms that the private and public halves belong together, so a mismatched pair is refused
    // at load time and not found out through bad signatures.
    if (EVP_PKEY_pairwise_check(ctx.get()) != 1) {
        return std::unexpected(der::bad("RSA private key: " + openssl_reason()));
    }
    return key;
}

// The identifier and length octets of a DER element.
Bytes header(std::uint8_t tag, std::size_t len) {
    Bytes out = {tag};
    // Lengths below 128 fit in one octet. Longer ones get a count octet and then the big-endian
    // length: 300 is 0x012C, so the loop collects 01 2C and the result is tag, 82, 01, 2C.
    if (len < 0x80) {
        out.push_back(static_cast<std::uint8_t>(len));
        return out;
    }
    Bytes be;
    for (std::size_t v = len; v != 0; v >>= 8)
        be.insert(be.begin(), static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(0x80 | be.size()));
    out.insert(out.end(), be.begin(), be.end());
    return out;
}

// Drops the single zero byte DER puts before an INTEGER whose top bit is set: 00 C5 becomes C5. A
// lone 00 stays, so zero doesn't turn into an empty value.
Bytes strip_sign(View v) {
    if (v.size() >= 2 && v[0] == 0) v = v.subspan(1);
    return {v.begin(), v.end()};
}

// The digests allowed for new signatures. Null is how sign learns that it must refuse the rest.
const EVP_MD* md_of(DigestAlg alg) {
    switch (alg.id) {
    case DigestAlg::Sha256:
        return EVP_sha256();
    case DigestAlg::Sha384:
        return EVP_sha384();
    case DigestAlg::Sha512:
        return EVP_sha512();
    default:
        return nullptr;
    }
}

// RFC 6979 bits2int for an order of whole bytes: the leftmost `len` bytes.
Secret bits2int(View bits, std::size_t len) {
    // A 64-byte digest on P-256 keeps its first 32 bytes; a 32-byte digest on P-384 is used whole.
    // The result may still be at or above the order.
    return secret(bits.size() > len ? bits.first(len) : bits);
}

// The one-shot HMAC call takes one message, so the parts are joined first. The joined buffer can
// hold the private scalar and is therefore wiped on both ways out.
Bytes hmac(const EVP_MD* md, View key, std::initializer_list<View> parts) {
    Bytes data;
    for (const auto p : parts)
        data.insert(data.end(), p.begin(), p.end());
    Bytes out(EVP_MD_get_size(md) > 0 ? static_cast<std::size_t>(EVP_MD_get_size(md)) : 0);
    unsigned int len = 0;
    if (HMAC(md, key.data(), static_cast<int>(key.size()), data.data(), data.size(), out.data(),
             &len) == nullptr) {
        OPENSSL_cleanse(data.data(), data.size());
        throw std::bad_alloc();
    }
    OPENSSL_cleanse(data.data(), data.size());
    return out;
}

// The DER Ecdsa-Sig-Value of `digest` under the scalar `x` (field-size bytes).
Bytes ecdsa_sign(const Curve& c, View x, View digest) {
    const auto group = group_of(c);
    const BIGNUM* q = EC_GROUP_get0_order(group.get());
    const auto ctx = bn::context();
    // The DRBG hash follows the curve, not the message digest: a SHA-512 digest signed with P-256
    // still draws its nonce through HMAC-SHA256.
    const EVP_MD* drbg = EVP_get_digestbyname(c.md_name);
    if (drbg == nullptr) throw std::bad_alloc();
    const std::size_t hlen = static_cast<std::size_t>(EVP_MD_get_size(drbg));

    const auto d = secret(x);
    // e stays unreduced for the signature equation, where the modular addition reduces it; the
    // DRBG is fed the reduced form h1.
    const auto e = bits2int(digest, c.len);
    // bits2octets: the reduced digest as `len` bytes.
    const auto z = bn::make();
    check(BN_nnmod(z.get(), e.get(), q, ctx.get()));
    const auto h1 = bn::to_bytes(z.get(), c.len);

    Wiped v{Bytes(hlen, 0x01)}, k{Bytes(hlen, 0x00)};
    const Bytes zero = {0x00}, one = {0x01};
    // Seeds the DRBG from the scalar and the digest, so equal inputs give equal signatures. The
    // order is fixed: each V is computed under the K just made, and the bytes 00 and 01 tell the
    // two rounds apart. A change here alters every signature.
    k.set(hmac(drbg, k.bytes, {v.bytes, zero, x, h1}));
    v.set(hmac(drbg, k.bytes, {v.bytes}));
    k.set(hmac(drbg, k.bytes, {v.bytes, one, x, h1}));
    v.set(hmac(drbg, k.bytes, {v.bytes}));

    const auto qm2 = bn::make();
    // BN_copy returns a pointer, while check expects 1 for success.
    check(BN_copy(qm2.get(), q) != nullptr ? 1 : 0);
    // The order q is prime, so k^(q-2) is the inverse of k. With q = 7 and k = 3: 3^5 = 243, which
    // is 5 mod 7, and 3·5 = 15 is 1 mod 7.
    check(BN_sub_word(qm2.get(), 2));
    for (;;) {
        Wiped t;
        t.bytes.reserve(c.len + hlen); // no reallocation leaves a copy behind
        // For both curves in kCurves one pass fills t, 32 or 48 bytes; the reserve above would
        // also cover a hash shorter than the order.
        while (t.bytes.size() < c.len) {
            v.set(hmac(drbg, k.bytes, {v.bytes}));
            t.bytes.insert(t.bytes.end(), v.bytes.begin(), v.bytes.end());
        }
        const auto nonce = bits2int(t.bytes, c.len);
        // An out-of-range candidate is thrown away, not reduced mod q, because reduction would
        // make some nonces likelier than others and ECDSA leaks the key through biased nonces.
        if (!BN_is_zero(nonce.get()) && BN_cmp(nonce.get(), q) < 0) {
            EcPoint point(EC_POINT_new(group.get()));
            if (!point) throw std::bad_alloc();
            // The generator multiplication keeps the nonce on libcrypto's constant-time path.
            check(EC_POINT_mul(group.get(), point.get(), nonce.get(), nullptr, nullptr, ctx.get()));
            const auto px = bn::make();
            check(EC_POINT_get_affine_coordinates(group.get(), point.get(), px.get(), nullptr,
                                                  ctx.get()));
            const auto r = bn::make();
            // The x coordinate is a field element and can exceed the order, hence the reduction.
            check(BN_nnmod(r.get(), px.get(), q, ctx.get()));
            // s = k^-1 (e + r·d) mod q, the inverse by Fermat in constant time.
            const Secret kinv(BN_secure_new());
            const Secret rd(BN_secure_new());
            const auto s = bn::make();
            if (!kinv || !rd) throw std::bad_alloc();
            BN_set_flags(kinv.get(), BN_FLG_CONSTTIME);
            check(BN_mod_exp_mont_consttime(kinv.get(), nonce.get(), qm2.get(), q, ctx.get(),
                                            nullptr));
            // Worked with q = 7, k = 3, r = 2, d = 4, e = 1: r·d is 8, so 1; adding e gives 2;
            // times the inverse 5 is 10, so s = 3. Check: s·k = 9 is 2 mod 7, equal to e + r·d.
            check(BN_mod_mul(rd.get(), r.get(), d.get(), q, ctx.get()));
            check(BN_mod_add(rd.get(), rd.get(), e.get(), q, ctx.get()));
            check(BN_mod_mul(s.get(), kinv.get(), rd.get(), q, ctx.get()));
            // A zero r or s makes no valid signature, so that nonce is dropped just like one out
            // of range.
            if (!BN_is_zero(r.get()) && !BN_is_zero(s.get())) {
                const auto rb = bn::to_bytes(r.get(), c.len), sb = bn::to_bytes(s.get(), c.len);
                return der::seq({der::uint(rb), der::uint(sb)});
            }
        }
        // Reached after either kind of rejection: K and V move on, and the next candidate is still
        // determined by scalar and digest alone.
        k.set(hmac(drbg, k.bytes, {v.bytes, zero}));
        v.set(hmac(drbg, k.bytes, {v.bytes}));
    }
}

} // namespace

PrivateKey::PrivateKey(PrivateKey&& other) noexcept
    : inner_(other.inner_), public_(std::move(other.public_)), pkcs8_(std::move(other.pkcs8_)),
      rsa_(other.rsa_), scalar_(std::move(other.scalar_)), external_(std::move(other.external_)) {
    // rsa_ is a raw owning pointer; left set, both objects would free the same key. The source
    // keeps its inner_ but has no key material, so it should just be destroyed or assigned to.
    other.rsa_ = nullptr;
    other.pkcs8_.clear();
    other.scalar_.clear();
}

PrivateKey& PrivateKey::operator=(PrivateKey&& other) noexcept {
    // Without this test a self-assignment would wipe the key it is meant to keep. The old secrets
    // are wiped before the moves, which would otherwise release their buffers uncleared.
    if (this != &other) {
        wipe();
        inner_ = other.inner_;
        public_ = std::move(other.public_);
        pkcs8_ = std::move(other.pkcs8_);
        rsa_ = other.rsa_;
        scalar_ = std::move(other.scalar_);
        external_ = std::move(other.external_);
        other.rsa_ = nullptr;
        other.pkcs8_.clear();
        other.scalar_.clear();
    }
    return *this;
}

PrivateKey::~PrivateKey() {
    wipe();
}

// Cleansing must come before clear(), which sets the size to zero and leaves the bytes in place.
// Freeing a null rsa_ does nothing, so the call can be repeated and suits keys of every kind.
void PrivateKey::wipe() {
    OPENSSL_cleanse(scalar_.data(), scalar_.size());
    OPENSSL_cleanse(pkcs8_.data(), pkcs8_.size());
    scalar_.clear();
    pkcs8_.clear();
    EVP_PKEY_free(rsa_);
    rsa_ = nullptr;
    external_.reset();
}

// A key whose signatures are made by the shared handle; no scalar or encoding is stored. The
// caller must pass the public half that belongs to the handle, because signature_algorithm picks
// RSA or ECDSA from it.
PrivateKey PrivateKey::external(std::shared_ptr<const ExternalKey> key, PublicKey public_key) {
    PrivateKey out;
    out.inner_ = Inner::External;
    out.public_ = std::move(public_key);
    out.external_ = std::move(key);
    return out;
}

// Reads PrivateKeyInfo: fields[1] names the algorithm and fields[2] wraps the key. Both generators
// also end here, so generated and loaded keys go through the same checks.
Result<PrivateKey> PrivateKey::from_pkcs8(View der) {
    const auto [top, rest] = QV_TRY(der::Tlv::read(der, false, 0));
    if (!rest.empty()) return std::unexpected(der::bad("trailing bytes after DER element"));
    const auto fields = QV_TRY(top.children());
    if (fields.size() < 3) return std::unexpected(der::bad("PrivateKeyInfo"));
    const auto alg = QV_TRY(fields[1].children());
    if (alg.empty()) return std::unexpected(der::bad("key algorithm"));
    const auto alg_oid = QV_TRY(alg[0].oid());
    const auto octets = QV_TRY(fields[2].expect(0x04, "private key"));

    PrivateKey out;
    if (alg_oid == kEcPublicKey) {
        const auto ec = QV_TRY(der::Tlv::only(octets.content, false));
        const auto parts = QV_TRY(ec.children());
        if (parts.size() < 2) return std::unexpected(der::bad("ECPrivateKey"));
        const auto scalar = QV_TRY(parts[1].expect(0x04, "EC private key"));
        std::string curve;
        // The curve named beside the algorithm wins. Failing that, the first [0] element inside
        // ECPrivateKey is consulted; the break ends the search there even if it holds no readable
        // identifier.
        if (alg.size() > 1) {
            curve = QV_TRY(alg[1].oid());
        } else {
            std::optional<std::string> found;
            for (const auto& p : parts) {
                if (p.tag != 0xA0) continue;
                if (const auto inner = der::Tlv::only(p.content, false)) {
                    if (auto o = inner->oid()) found = std::move(*o);
                }
                break;
            }
            if (!found) return std::unexpected(der::bad("EC curve"));
            curve = std::move(*found);
        }
        PublicKey::Kind kind;
        if (curve == kP256) {
            kind = PublicKey::Kind::P256;
        } else if (curve == kP384) {
            kind = PublicKey::Kind::P384;
        } else {
            return std::unexpected(SignError::unsupported("elliptic curve " + curve));
        }
        const auto& c = curve_of(kind);
        const auto group = group_of(c);
        auto d = checked_scalar(c, group.get(), scalar.content);
        if (!d) return std::unexpected(der::bad(c.key_error));
        out.inner_ = kind == PublicKey::Kind::P256 ? Inner::P256 : Inner::P384;
        out.scalar_ = std::move(*d);
        // The public point is computed from the scalar, not taken from the optional copy in the
        // input, so the two halves agree. The temporary Secret lives until the whole statement
        // ends, which keeps the raw pointer valid.
        out.public_ =
            PublicKey::ec(kind, public_point(group.get(), secret(out.scalar_).get(), c.len));
    } else if (alg_oid == kRsaEncryption) {
        const auto rsa = QV_TRY(der::Tlv::only(octets.content, false));
        const auto parts = QV_TRY(rsa.children());
        // parts[0] is the version, parts[1] the modulus and parts[2] the public exponent; the
        // remaining numbers are left to libcrypto.
        if (parts.size() < 3) return std::unexpected(der::bad("RSAPrivateKey"));
        auto key = QV_TRY(rsa_import(der, octets.content));
        out.inner_ = Inner::Rsa;
        // Ownership passes to out, whose wipe() frees the key.
        out.rsa_ = key.release();
        out.public_ = PublicKey::rsa(strip_sign(parts[1].content), strip_sign(parts[2].content));
    } else {
        return std::unexpected(SignError::unsupported("private key algorithm " + alg_oid));
    }
    // Keeps the input encoding byte for byte; wipe() clears it along with the scalar.
    out.pkcs8_.assign(der.begin(), der.end());
    return out;
}

Result<PrivateKey> PrivateKey::generate_rsa(unsigned bits) {
    // Narrower than import, which takes sizes from 2048 to 8192 bits.
    if (bits != 2048 && bits != 3072 && bits != 4096) {
        return std::unexpected(SignError::unsupported(fmt::format("{}-bit RSA keys", bits)));
    }
    const Pkey key(EVP_RSA_gen(bits));
    if (!key) {
        ERR_clear_error();
        return std::unexpected(SignError::crypto("RSA key generation failed"));
    }
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key.get());
    unsigned char* buf = nullptr;
    // With buf null, libcrypto allocates the output, and the code below has to free it. A failed
    // conversion to info takes the same error path through -1.
    const int len = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &buf) : -1;
    PKCS8_PRIV_KEY_INFO_free(info);
    if (len <= 0) {
        ERR_clear_error();
        return std::unexpected(SignError::crypto("RSA key encoding failed"));
    }
    // The bytes are copied into a self-wiping buffer, and libcrypto's own is then cleared as it is
    // freed, as both hold the private key.
    Wiped encoding{Bytes(buf, buf + len)};
    OPENSSL_clear_free(buf, static_cast<std::size_t>(len));
    return from_pkcs8(encoding.bytes);
}

Result<PrivateKey> PrivateKey::generate_p256() {
    const auto& c = kCurves[0];
    const auto group = group_of(c);
    Wiped d{Bytes(32)};
    // Redraws when the value is zero or not below the order, which keeps the scalar uniform. For
    // P-256 that happens about once in 2^32 draws.
    for (;;) {
        if (getentropy(d.bytes.data(), d.bytes.size()) != 0) {
            return std::unexpected(
                SignError::crypto("no randomness: " + std::generic_category().message(errno)));
        }
        if (auto ok = checked_scalar(c, group.get(), d.bytes)) {
            // The checked copy equals d, which already has full length, so it is wiped and d is
            // used.
            OPENSSL_cleanse(ok->data(), ok->size());
            break;
        }
    }
    const auto point = public_point(group.get(), secret(d.bytes).get(), c.len);
    // SEQUENCE { INTEGER 1, OCTET STRING d, [1] BIT STRING point } inside SEQUENCE { INTEGER 0,
    // AlgorithmIdentifier, OCTET STRING }, assembled in one buffer so that no intermediate copy of
    // the scalar is left unwiped.
    const auto version1 = der::uint(Bytes{1});
    const auto version0 = der::uint(Bytes{});
    const auto alg = der::seq({der::oid(kEcPublicKey), der::oid(kP256)});
    const auto pub = der::tlv(0xA1, der::bit_string(point));
    const auto scalar_head = header(0x04, d.bytes.size());
    // DER puts lengths in front, so sizes are worked out from the inside: ec_len is 3 + 2 + 32 +
    // 70 = 107, info_len is 3 + 21 + 2 + 2 + 107 = 135. As 135 is over 127, the outer header takes
    // 3 bytes and the whole 138.
    const std::size_t ec_len = version1.size() + scalar_head.size() + d.bytes.size() + pub.size();
    const auto ec_head = header(0x30, ec_len);
    const auto octets_head = header(0x04, ec_head.size() + ec_len);
    const std::size_t info_len =
        version0.size() + alg.size() + octets_head.size() + ec_head.size() + ec_len;
    const auto info_head = header(0x30, info_len);
    Wiped info;
    info.bytes.reserve(info_head.size() + info_len);
    // The parts must appear in the order the lengths were added up. The cast gives the list a
    // single element type, because d is not const and the others are.
    for (const Bytes* part : {&info_head, &version0, &alg, &octets_head, &ec_head, &version1,
                              &scalar_head, static_cast<const Bytes*>(&d.bytes), &pub}) {
        info.bytes.insert(info.bytes.end(), part->begin(), part->end());
    }
    return from_pkcs8(info.bytes);
}

std::vector<std::uint8_t> PrivateKey::signature_algorithm(DigestAlg alg) const {
    // Both tables are read by alg.index(), so their order must match that numbering. They also
    // name digests that sign refuses.
    static constexpr std::string_view kRsa[DigestAlg::kCount] = {
        "1.2.840.113549.1.1.5",    "1.2.840.113549.1.1.14",   "1.2.840.113549.1.1.11",
        "1.2.840.113549.1.1.12",   "1.2.840.113549.1.1.13",   "1.2.840.113549.1.1.15",
        "1.2.840.113549.1.1.16",   "2.16.840.1.101.3.4.3.13", "2.16.840.1.101.3.4.3.14",
        "2.16.840.1.101.3.4.3.15", "2.16.840.1.101.3.4.3.16", "1.3.36.3.3.1.2"};
    // SHA-512/224 and SHA-512/256 have no ECDSA identifier; ecdsa-with-SHA256 stands in.
    static constexpr std::string_view kEcdsa[DigestAlg::kCount] = {
        "1.2.840.10045.4.1",       "1.2.840.10045.4.3.1",     "1.2.840.10045.4.3.2",
        "1.2.840.10045.4.3.3",     "1.2.840.10045.4.3.4",     "1.2.840.10045.4.3.2",
        "1.2.840.10045.4.3.2",     "2.16.840.1.101.3.4.3.9",  "2.16.840.1.101.3.4.3.10",
        "2.16.840.1.101.3.4.3.11", "2.16.840.1.101.3.4.3.12", "0.4.0.127.0.7.1.1.4.1.6"};
    // The RSA identifiers carry a NULL parameter, the ECDSA ones none.
    if (public_.kind == PublicKey::Kind::Rsa) return der::algorithm(kRsa[alg.index()], der::null());
    return der::algorithm(kEcdsa[alg.index()]);
}

Result<std::vector<std::uint8_t>> PrivateKey::sign(DigestAlg alg, View message) const {
    const EVP_MD* md = md_of(alg);
    // Applies before the kind of key is looked at, so external keys are refused the same digests.
    if (md == nullptr) {
        return std::unexpected(
            SignError::unsupported(fmt::format("{} for new signatures", alg.name())));
    }
    switch (inner_) {
    case Inner::Rsa: {
        std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
        if (!ctx) throw std::bad_alloc();
        // Sized for the largest signature; the call takes the capacity in len and puts the real
        // length there. With no padding chosen, libcrypto uses PKCS #1 v1.5.
        Bytes sig(static_cast<std::size_t>(EVP_PKEY_get_size(rsa_)));
        std::size_t len = sig.size();
        if (EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, rsa_) != 1 ||
            EVP_DigestSign(ctx.get(), sig.data(), &len, message.data(), message.size()) != 1) {
            ERR_clear_error();
            return std::unexpected(SignError::crypto("RSA signing failed"));
        }
        sig.resize(len);
        return sig;
    }
    case Inner::P256:
    case Inner::P384: {
        const auto& c =
            curve_of(inner_ == Inner::P256 ? PublicKey::Kind::P256 : PublicKey::Kind::P384);
        // The full digest goes on; ecdsa_sign cuts it to the size of the order.
        const auto digest = alg.digest({message});
        return ecdsa_sign(c, scalar_, digest);
    }
    case Inner::External:
        return external_->sign(alg, message);
    }
    return std::unexpected(SignError::crypto("RSA signing failed"));
}

} // namespace quorvant_sign::keys
