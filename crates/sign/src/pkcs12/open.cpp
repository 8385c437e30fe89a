// Reading digital IDs: the three forms of a file, the MAC check, the authenticated safe, the
// bags, and the choice of the key and its certificate.

#include "pkcs12/internal.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <array>

namespace quorvant_sign::pkcs12 {

namespace {

using detail::malformed;

// Turns the bytes of a digital ID and a password into a private key, its certificate and the other
// certificates. open reduces DER, PEM or bare base64 to DER, unwraps the authenticated safe and
// checks the MAC over it, if there is one, before read_safe decrypts anything. read_safe hands
// plain or decrypted SafeContents to bags, which appends keys and certificates to one list, and
// choose pairs the first key with a certificate from that list. One Budget passes through the MAC
// check and the decryptions of a single open call.
constexpr std::string_view kData = "1.2.840.113549.1.7.1";
constexpr std::string_view kEncryptedData = "1.2.840.113549.1.7.6";
constexpr std::string_view kKeyBag = "1.2.840.113549.1.12.10.1.1";
constexpr std::string_view kShroudedKeyBag = "1.2.840.113549.1.12.10.1.2";
constexpr std::string_view kCertBag = "1.2.840.113549.1.12.10.1.3";
constexpr std::string_view kX509Certificate = "1.2.840.113549.1.9.22.1";
constexpr std::string_view kLocalKeyId = "1.2.840.113549.1.9.21";
constexpr std::string_view kFriendlyName = "1.2.840.113549.1.9.20";

// Vertical tab is deliberately not among them.
bool is_space(std::uint8_t b) {
    return b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

bool is_base64(std::uint8_t b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '+' ||
           b == '/' || b == '=';
}

int sextet(std::uint8_t b) {
    if (b >= 'A' && b <= 'Z') return b - 'A';
    if (b >= 'a' && b <= 'z') return b - 'a' + 26;
    if (b >= '0' && b <= '9') return b - '0' + 52;
    if (b == '+') return 62;
    if (b == '/') return 63;
    return -1;
}

// Works out each code point, because byte patterns alone do not show overlong forms or surrogates.
// C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9, and passes; C0 AF gives 0x2F, which fits in one byte,
// and fails. Empty input is valid.
bool valid_utf8(View s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        std::size_t len = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        }
        if ((b & 0xE0) == 0xC0)
            len = 2, cp = b & 0x1Fu;
        else if ((b & 0xF0) == 0xE0)
            len = 3, cp = b & 0x0Fu;
        else if ((b & 0xF8) == 0xF0)
            len = 4, cp = b & 0x07u;
        else
            return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

std::size_t find(View hay, std::string_view needle, std::size_t from = 0) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        if (std::equal(needle.begin(), needle.end(),
                       hay.begin() + static_cast<std::ptrdiff_t>(i))) {
            return i;
        }
    }
    return std::string_view::npos;
}

Result<Bytes> from_pem(View text) {
    if (!valid_utf8(text)) return std::unexpected(malformed("PEM file is not valid text"));
    const auto begin = find(text, "-----BEGIN ");
    if (begin == std::string_view::npos) {
        return std::unexpected(malformed("PEM file has no BEGIN marker"));
    }
    // Stays at the end of the text when the BEGIN line has no newline; an END marker then lies
    // before body and is reported as missing.
    std::size_t body = text.size();
    for (std::size_t i = begin; i < text.size(); ++i) {
        if (text[i] == '\n') {
            body = i + 1;
            break;
        }
    }
    // The search starts at the top of the text, so end may lie before body; the test below must
    // reject that, or end - body would wrap around.
    const auto end = find(text, "-----END ");
    if (end == std::string_view::npos || end < body) {
        return std::unexpected(malformed("PEM file has no END marker"));
    }
    const auto inner = text.subspan(body, end - body);
    if (std::all_of(inner.begin(), inner.end(), is_space)) {
        return std::unexpected(malformed("PEM file has an empty body"));
    }
    return decode_base64(inner);
}

// The reader's own malformed-data texts say what is wrong with the DER; say also what was read.
SignError not_pkcs12(const SignError& e) {
    if (e.kind != SignError::Kind::Malformed) return e;
    return malformed(fmt::format("not a PKCS #12 file: {}", e.text));
}

// MacData holds a DigestInfo, a salt and an optional iteration count. The key comes from the
// password through the PKCS #12 KDF, and the HMAC over the authSafe content must equal the stored
// one. A mismatch is reported as a wrong password, though altered content looks the same from
// here.
Result<void> check_mac(const der::Tlv& mac_data, View auth_safe, std::string_view password,
                       Budget& budget) {
    const auto parts = QV_TRY(mac_data.children());
    if (parts.empty()) return std::unexpected(malformed("MacData"));
    const auto info = QV_TRY(parts[0].children());
    if (info.empty()) return std::unexpected(malformed("MAC algorithm"));
    const auto alg = QV_TRY(info[0].children());
    if (alg.empty()) return std::unexpected(malformed("MAC algorithm"));
    const auto oid = QV_TRY(alg[0].oid());
    const auto digest = DigestAlg::from_oid(oid);
    // Relies on the order of the DigestAlg values: one that comes after Sha512 is refused even if
    // from_oid knows it.
    if (!digest || digest->index() > DigestAlg::Sha512) {
        return std::unexpected(SignError::unsupported(fmt::format("MAC digest {}", oid)));
    }
    if (info.size() < 2) return std::unexpected(malformed("MAC"));
    const auto expected = QV_TRY(info[1].join("MAC"));
    if (parts.size() < 2) return std::unexpected(malformed("MAC salt"));
    const auto salt = QV_TRY(parts[1].join("MAC salt"));
    const std::uint64_t iterations = parts.size() < 3 ? 1 : QV_TRY(parts[2].u64());

    // The budget is asked before the derivation, so a count it refuses costs no hashing.
    const auto rounds = QV_TRY(budget.spend(*digest, iterations, digest->output_len()));
    const auto key = pkcs12_kdf(*digest, bmp(password).bytes(), salt.bytes(), kPurposeMac, rounds,
                                digest->output_len());
    const auto mac = hmac(*digest, key.bytes(), auth_safe);
    const auto want = expected.bytes();
    // CRYPTO_memcmp needs equal lengths, hence the size test first; its running time does not
    // depend on where the bytes differ.
    if (mac.size() != want.size() || CRYPTO_memcmp(mac.data(), want.data(), mac.size()) != 0) {
        return std::unexpected(SignError::bad_password());
    }
    return {};
}

// A set or attribute that cannot be split into parts fails the call, while an attribute without a
// readable type or value is passed over. Only the first value counts, and a repeated attribute
// replaces the earlier one, even when the new local key id is unreadable.
Result<void> read_attributes(const der::Tlv& set, Bag& bag) {
    const auto attributes = QV_TRY(set.children());
    for (const auto& a : attributes) {
        const auto parts = QV_TRY(a.children());
        if (parts.empty()) continue;
        std::optional<der::Tlv> value;
        if (parts.size() >= 2) {
            if (const auto values = parts[1].children(); values && !values->empty()) {
                value = (*values)[0];
            }
        }
        const auto oid = parts[0].oid();
        if (!oid || !value) continue;
        if (*oid == kLocalKeyId) {
            if (const auto id = value->join("local key id")) {
                const auto b = id->bytes();
                bag.local_key_id = Bytes(b.begin(), b.end());
            } else {
                bag.local_key_id.reset();
            }
        } else if (*oid == kFriendlyName) {
            bag.friendly_name = value->text();
        }
    }
    return {};
}

// The certificate DER of a certBag's value; nothing for bags that are skipped.
Result<std::optional<Bytes>> cert_of(const der::Tlv& value) {
    // A value that cannot be split is an error, but a surprise further in gives nullopt, so that
    // bags goes on with the next bag.
    const auto parts = QV_TRY(value.children());
    if (parts.empty()) return std::nullopt;
    const auto oid = parts[0].oid();
    if (!oid || *oid != kX509Certificate || parts.size() < 2) return std::nullopt;
    const auto inner = der::Tlv::only(parts[1].content, parts[1].ber);
    if (!inner) return std::nullopt;
    const auto octets = inner->join("certificate");
    if (!octets) return std::nullopt;
    const auto b = octets->bytes();
    return Bytes(b.begin(), b.end());
}

// A ContentInfo of a type other than data or encrypted data is passed over without an error. Both
// handled types end in bags, so out collects entries in file order.
Result<void> read_safe(View auth_safe, std::string_view password, std::vector<Bag>& out,
                       Budget& budget) {
    const auto safe = QV_TRY(der::Tlv::only(auth_safe, true));
    const auto infos = QV_TRY(safe.children());
    for (const auto& info : infos) {
        const auto parts = QV_TRY(info.children());
        if (parts.empty()) return std::unexpected(malformed("ContentInfo"));
        const auto type = QV_TRY(parts[0].oid());
        if (parts.size() < 2) return std::unexpected(malformed("ContentInfo content"));
        const auto content = QV_TRY(der::Tlv::only(parts[1].content, parts[1].ber));
        if (type == kData) {
            const auto contents = QV_TRY(content.join("SafeContents"));
            QV_TRY(bags(contents.bytes(), password, out, budget));
        } else if (type == kEncryptedData) {
            const auto data = QV_TRY(content.children());
            if (data.size() < 2) return std::unexpected(malformed("EncryptedContentInfo"));
            const auto eci = QV_TRY(data[1].children());
            if (eci.size() < 2) return std::unexpected(malformed("content encryption algorithm"));
            if (eci.size() < 3) return std::unexpected(malformed("encryptedContent"));
            Bytes ciphertext;
            const auto& enc = eci[2];
            // The [0] tag is implicit: 0xA0 holds the ciphertext as a series of octet strings,
            // 0x80 holds it directly. Segments are joined before decryption because a cipher block
            // may cross a boundary: segments of 10 and 22 bytes make one 32-byte ciphertext.
            if (enc.tag == 0xA0) {
                const auto segments = QV_TRY(enc.children());
                for (const auto& s : segments) {
                    const auto o = QV_TRY(s.join("encryptedContent"));
                    const auto b = o.bytes();
                    ciphertext.insert(ciphertext.end(), b.begin(), b.end());
                }
            } else if (enc.tag == 0x80) {
                ciphertext.assign(enc.content.begin(), enc.content.end());
            } else {
                return std::unexpected(malformed("encryptedContent"));
            }
            const auto plain = QV_TRY(pbe_decrypt(eci[1], password, ciphertext, budget));
            QV_TRY(bags(plain.bytes(), password, out, budget));
        }
    }
    return {};
}

// Later keys in the list are ignored. The certificate is sought by local key id first, then by
// public key, and the other certificates that parse become the chain in list order.
Result<DigitalId> choose(std::vector<Bag>& list) {
    const auto key_bag =
        std::find_if(list.begin(), list.end(), [](const Bag& b) { return b.kind == BagKind::Key; });
    if (key_bag == list.end()) return std::unexpected(malformed("no private key"));
    auto key = QV_TRY(keys::PrivateKey::from_pkcs8(key_bag->der.bytes()));

    // The pointers lead into list, which must not change while certs is in use.
    std::vector<std::pair<x509::Certificate, const Bag*>> certs;
    for (const auto& b : list) {
        if (b.kind != BagKind::Cert) continue;
        if (auto c = x509::Certificate::parse(b.der.bytes())) certs.emplace_back(std::move(*c), &b);
    }
    auto candidate = certs.end();
    if (key_bag->local_key_id) {
        candidate = std::find_if(certs.begin(), certs.end(), [&](const auto& c) {
            return c.second->local_key_id && *c.second->local_key_id == *key_bag->local_key_id;
        });
    }
    // Reached when the key has no id or no certificate carries the same one. A wrong certificate
    // with the right id does not come here; it fails the public key check below.
    if (candidate == certs.end()) {
        candidate = std::find_if(certs.begin(), certs.end(), [&](const auto& c) {
            return c.first.public_key == key.public_key();
        });
    }
    if (candidate == certs.end()) {
        return std::unexpected(malformed("no certificate for the private key"));
    }
    // Taken before the erase below, which invalidates candidate. The key's name wins over the
    // certificate's, and both may be absent.
    std::optional<std::string> name =
        key_bag->friendly_name ? key_bag->friendly_name : candidate->second->friendly_name;
    auto certificate = std::move(candidate->first);
    certs.erase(candidate);
    // Can fail only after a match by local key id, which is just a label in the file.
    if (!(certificate.public_key == key.public_key())) {
        return std::unexpected(malformed("the certificate does not match the private key"));
    }
    std::vector<x509::Certificate> chain;
    chain.reserve(certs.size());
    for (auto& c : certs)
        chain.push_back(std::move(c.first));
    return DigitalId{std::move(key), std::move(certificate), std::move(chain), std::move(name)};
}

} // namespace

// Whitespace is dropped, then four symbols give three bytes, with padding accepted only in the
// last group. For QQ== the symbols are 16 and 16, acc ends as 0x410000, and the single byte 0x41
// comes out. Blank input gives an empty result, not an error.
Result<Bytes> decode_base64(View text) {
    // The text may be a key (the key store keeps keys as base64): scratch copies are wiped.
    Bytes out;
    const auto fault = [&out](std::string what) {
        OPENSSL_cleanse(out.data(), out.size());
        return std::unexpected(malformed(fmt::format("base64: {}", what)));
    };
    SecretBytes symbols;
    for (const auto b : text) {
        if (!is_space(b)) symbols.push_back(b);
    }
    if (symbols.size() % 4 != 0) return fault("invalid input length");
    // With all the room taken up front, push_back does not reallocate and leave behind an old copy
    // that fault could not wipe.
    out.reserve(symbols.size() / 4 * 3);
    for (std::size_t i = 0; i < symbols.size(); i += 4) {
        const bool last = i + 4 == symbols.size();
        std::size_t pad = 0;
        if (last) {
            if (symbols[i + 3] == '=') pad = symbols[i + 2] == '=' ? 2 : 1;
        }
        std::uint32_t acc = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const auto s = symbols[i + k];
            if (k >= 4 - pad) {
                acc <<= 6;
                continue;
            }
            const int v = sextet(s);
            if (v < 0) {
                // Offsets count symbols after whitespace is removed, not positions in the original
                // text.
                if (s == '=') return fault(fmt::format("invalid padding at offset {}", i + k));
                return fault(fmt::format("invalid symbol {} at offset {}", s, i + k));
            }
            acc = (acc << 6) | static_cast<std::uint32_t>(v);
        }
        // The bits that padding cuts off must be zero, so a byte string has one spelling: QR==
        // gives acc 0x411000 and is refused, naming offset 1, the R.
        if ((pad == 1 && (acc & 0xFF) != 0) || (pad == 2 && (acc & 0xFFFF) != 0)) {
            return fault(fmt::format("invalid last symbol at offset {}", i + 3 - pad));
        }
        out.push_back(static_cast<std::uint8_t>(acc >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(acc >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(acc));
    }
    return out;
}

// A bag with an odd outer shape or another type is skipped, but a broken attribute set or a key
// that cannot be decrypted ends the read with an error. Bags added before that stay in out, so its
// content means nothing after a failure.
Result<void> bags(View safe_contents, std::string_view password, std::vector<Bag>& out,
                  Budget& budget) {
    const auto [top, rest] = QV_TRY(der::Tlv::read(safe_contents, true, 0));
    if (!rest.empty()) return std::unexpected(der::bad("trailing bytes after DER element"));
    const auto safe_bags = QV_TRY(top.children());
    for (const auto& sb : safe_bags) {
        const auto parts = QV_TRY(sb.children());
        if (parts.size() < 2) continue;
        const auto id = parts[0].oid();
        if (!id || parts[1].tag != 0xA0) continue;
        const auto value = der::Tlv::only(parts[1].content, parts[1].ber);
        if (!value) continue;
        Bag bag;
        if (parts.size() >= 3) QV_TRY(read_attributes(parts[2], bag));
        if (*id == kKeyBag) {
            bag.kind = BagKind::Key;
            // raw is the whole element with its header, since a PKCS #8 key is itself a SEQUENCE.
            bag.der = SecretBytes(value->raw);
        } else if (*id == kShroudedKeyBag) {
            const auto epki = QV_TRY(value->children());
            if (epki.size() != 2) return std::unexpected(malformed("EncryptedPrivateKeyInfo"));
            const auto sealed = QV_TRY(epki[1].join("encrypted private key"));
            bag.kind = BagKind::Key;
            // The plaintext has to be the same PKCS #8 form as in a plain key bag, because choose
            // treats both alike.
            bag.der = QV_TRY(pbe_decrypt(epki[0], password, sealed.bytes(), budget));
        } else if (*id == kCertBag) {
            auto cert = QV_TRY(cert_of(*value));
            if (!cert) continue;
            bag.kind = BagKind::Cert;
            bag.der = SecretBytes(*cert);
        } else {
            continue;
        }
        out.push_back(std::move(bag));
    }
    return {};
}

Result<DigitalId> open(View bytes, std::string_view password) {
    std::size_t first = 0;
    std::size_t last = bytes.size();
    while (first < last && is_space(bytes[first]))
        ++first;
    while (last > first && is_space(bytes[last - 1]))
        --last;
    const auto trimmed = bytes.subspan(first, last - first);

    // A DER PFX is exact: the binary form reads the untrimmed bytes, so that a file whose last
    // byte happens to be a whitespace byte is not cut.
    Bytes decoded;
    // Input in none of the three forms goes to the DER reader as it is, and so does its error.
    // decoded lives outside the branches because pfx_bytes may be a view of it until the end.
    View pfx_bytes = bytes;
    // Base64 of a SEQUENCE is not mistaken for DER here: the top six bits of 0x30 are 12, written
    // as M, whereas the byte 0x30 read as text is the digit 0.
    if (!trimmed.empty() && trimmed[0] == 0x30) {
        pfx_bytes = bytes;
    } else if (trimmed.size() >= 10 && find(trimmed.first(10), "-----BEGIN") == 0) {
        decoded = QV_TRY(from_pem(trimmed));
        pfx_bytes = decoded;
    } else if (std::all_of(trimmed.begin(), trimmed.end(),
                           [](std::uint8_t b) { return is_base64(b) || is_space(b); })) {
        decoded = QV_TRY(decode_base64(trimmed));
        pfx_bytes = decoded;
    }

    const auto read = der::Tlv::read(pfx_bytes, true, 0);
    if (!read) return std::unexpected(not_pkcs12(read.error()));
    const auto& [pfx, rest] = *read;
    if (!rest.empty()) {
        return std::unexpected(not_pkcs12(der::bad("trailing bytes after DER element")));
    }
    const auto parts = QV_TRY(pfx.children());
    if (parts.size() < 2) return std::unexpected(malformed("authSafe"));
    const auto auth = QV_TRY(parts[1].children());
    const auto public_key_mode = [] {
        return std::unexpected(SignError::unsupported("public-key protected PKCS #12 files"));
    };
    if (auth.empty()) return public_key_mode();
    // PKCS #12 wraps the authSafe in plain data when a password protects its integrity, and in
    // signed data when a key pair does.
    if (QV_TRY(auth[0].oid()) != kData) return public_key_mode();
    if (auth.size() < 2) return std::unexpected(malformed("authSafe content"));
    const auto wrapped = QV_TRY(der::Tlv::only(auth[1].content, auth[1].ber));
    const auto auth_safe = QV_TRY(wrapped.join("authSafe"));

    Budget budget;
    // MacData is optional in a PFX. Checking it first lets a wrong password be reported as such,
    // not as a failed decryption or a parsing error further on.
    if (parts.size() >= 3) QV_TRY(check_mac(parts[2], auth_safe.bytes(), password, budget));
    std::vector<Bag> list;
    QV_TRY(read_safe(auth_safe.bytes(), password, list, budget));
    return choose(list);
}

} // namespace quorvant_sign::pkcs12
