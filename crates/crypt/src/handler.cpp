/*
 * Opens and creates password-protected PDF encryption dictionaries for the Standard security
 * handler, and encrypts or decrypts the data of single objects. Opening picks a path by revision:
 * 2 to 4 derive the file key from the password with MD5 and RC4, while 5 and 6 use the password to
 * unwrap a stored random key. Each path tries the password as owner first and then as user, and
 * success yields a SecurityHandler holding dictionary, file key and restricted flag. Creation runs
 * the same derivations forwards, so the two sides must change together.
 */
#include "quorvant_crypt/handler.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <string>

#include "password_internal.hpp"
#include "quorvant_crypt/aes_cbc.hpp"
#include "quorvant_crypt/digest.hpp"
#include "quorvant_crypt/random.hpp"
#include "quorvant_crypt/rc4.hpp"

namespace quorvant_crypt {
namespace {

using ByteSpan = std::span<const std::uint8_t>;

// Serves the wrapped file keys and the one-block /Perms value. For a single block, CBC with a zero
// IV equals plain ECB.
constexpr std::uint8_t kZeroIv[16] = {};

ByteSpan as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A view of at most n bytes; a shorter input is returned whole instead of breaking the
// precondition of first.
ByteSpan prefix(ByteSpan b, std::size_t n) { return b.first(std::min(n, b.size())); }

// Key length in bytes for revisions 2–4 (ISO 32000-1 Algorithm 2 step a, Table 20 /Length).
std::size_t key_len_r4(std::int64_t r, std::int64_t length) {
    // Revision 2 has 5-byte keys whatever /Length says.
    if (r == 2) return 5;
    // The result lies between 5 and 16 bytes: a length of 256 gives 16, and a length of 16 is
    // raised to 40 bits and gives 5.
    return static_cast<std::size_t>(std::clamp<std::int64_t>(length, 40, 128) / 8);
}

std::array<std::uint8_t, 4> le32(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// XORs every key byte with the pass counter. With i = 0 the key comes back unchanged, which the
// last pass in open_r4_once relies on.
SecretBytes xor_key(ByteSpan key, std::uint8_t i) {
    SecretBytes k(key);
    for (std::size_t j = 0; j < k.size(); ++j) k[j] = static_cast<std::uint8_t>(k[j] ^ i);
    return k;
}

std::string lossy_utf8(ByteSpan bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string out;
    // The loop has no step of its own: it ends only because next_scalar moves pos forward, on bad
    // input too.
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        if (next_scalar(text, pos)) {
            out.append(text.substr(start, pos - start));
        } else {
            out.append("\xEF\xBF\xBD");
        }
    }
    return out;
}

// The cut counts bytes, not characters, so it may split a multi-byte sequence.
SecretBytes utf8_cut32(std::string_view text) {
    return SecretBytes(prefix(as_bytes(text), 32));
}

// Tries the legacy form of the password, then its UTF-8 bytes if some character has no legacy
// form. For each one the owner attempt comes first, so a password that is both owner and user
// opens the file unrestricted. dict is moved from only in a return that succeeds.
CryptResult<SecurityHandler> open_r4_once(EncryptDict dict, ByteSpan first_id,
                                          std::string_view password) {
    std::vector<SecretBytes> candidates;
    candidates.push_back(legacy_password(password));
    if (has_unmappable(password)) candidates.push_back(utf8_cut32(password));
    for (const SecretBytes& candidate : candidates) {
        // Owner attempt: /O wraps the padded user password under a key made from the owner
        // password (ISO 32000-1 Algorithm 7).
        const SecretBytes ko = owner_rc4_key(dict.r, dict.length, candidate.bytes());
        SecretBytes x(prefix(dict.o, 32));
        if (dict.r == 2) {
            x = SecretBytes(rc4::rc4(ko.bytes(), x.bytes()));
        } else {
            // Twenty passes with counters 19 down to 0 undo the passes 0 to 19 that create applies
            // to /O.
            for (int i = 19; i >= 0; --i) {
                std::vector<std::uint8_t> next =
                    rc4::rc4(xor_key(ko.bytes(), static_cast<std::uint8_t>(i)).bytes(), x.bytes());
                x = SecretBytes(next);
                // next is an ordinary vector that does not wipe itself, and after the last pass it
                // holds the padded user password.
                wipe(next.data(), next.size());
            }
        }
        // x is the user password only if the owner guess was right, so checking it against /U is
        // what proves the owner password.
        if (auto key = user_key_r4(dict, first_id, x.bytes()))
            return SecurityHandler::make(std::move(dict), std::move(*key), false, candidate);
        if (auto key = user_key_r4(dict, first_id, candidate.bytes()))
            return SecurityHandler::make(std::move(dict), std::move(*key), true, candidate);
    }
    return std::unexpected(CryptError{CryptError::Kind::WrongPassword, {}});
}

CryptResult<SecurityHandler> open_r4(EncryptDict dict, ByteSpan first_id,
                                     std::string_view password) {
    const bool may_widen = dict.r >= 3 && dict.length != 128;
    // The dictionary is copied when a second attempt is possible, because open_r4_once takes its
    // argument over.
    auto opened = open_r4_once(may_widen ? dict : std::move(dict), first_id, password);
    if (opened || !may_widen) return opened;
    // A /Length that gives no key (missing, misspelt, or counted in bytes) is read as 128
    // bits, the RC4 key writers make above revision 2, as qpdf reads such files; the handler
    // keeps the length that worked, so a save writes it.
    dict.length = 128;
    auto widened = open_r4_once(std::move(dict), first_id, password);
    if (widened) return widened;
    // When both attempts fail, the caller gets the error from the length the file declared.
    return opened;
}

// Serves revisions 5 and 6. key_r6 reports a password that does not match as an empty optional,
// which lets the user attempt follow the owner attempt; a malformed dictionary is an error
// instead.
CryptResult<SecurityHandler> open_r6(EncryptDict dict, std::string_view password) {
    const SecretBytes prepared = sasl_password(password);
    auto owner = QV_TRY(key_r6(dict, prepared.bytes(), true));
    if (owner) return SecurityHandler::make(std::move(dict), std::move(*owner), false, prepared);
    auto user = QV_TRY(key_r6(dict, prepared.bytes(), false));
    if (user) return SecurityHandler::make(std::move(dict), std::move(*user), true, prepared);
    return std::unexpected(CryptError{CryptError::Kind::WrongPassword, {}});
}

Bytes to_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

}  // namespace

std::string CryptError::message() const {
    switch (kind) {
        case Kind::WrongPassword: return "the password is incorrect";
        case Kind::Unsupported: return fmt::format("unsupported security handler: {}", detail);
        case Kind::Malformed: return fmt::format("malformed encryption dictionary: {}", detail);
    }
    std::unreachable();
}

Method Methods::get(const FilterMap& filters, std::span<const std::uint8_t> name) {
    const std::string key(name.begin(), name.end());
    if (key.empty() || key == "Identity" || filters.empty()) return Method::None;
    const auto it = filters.find(key);
    return it == filters.end() ? Method::None : it->second;
}

// Hashes the padded password, /O, /P, the file identifier and the metadata marker, in that fixed
// order. create must therefore have set o, p and encrypt_metadata in the dictionary before it
// calls this.
SecretBytes file_key_r4(const EncryptDict& dict, ByteSpan first_id, ByteSpan password) {
    const std::size_t n = key_len_r4(dict.r, dict.length);
    const SecretBytes padded = pad32(password);
    // /P enters the hash as four little-endian bytes in two's complement: -4 becomes FC FF FF FF.
    const auto p = le32(static_cast<std::uint32_t>(dict.p));
    static constexpr std::uint8_t kNoMetadata[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    // The marker is hashed only from revision 4 on, and only when metadata stays unencrypted;
    // otherwise the part is empty and leaves the digest unchanged.
    const ByteSpan meta = (dict.r >= 4 && !dict.encrypt_metadata) ? ByteSpan(kNoMetadata) : ByteSpan();
    SecretBytes h = md5({padded.bytes(), prefix(dict.o, 32), p, first_id, meta});
    if (dict.r >= 3) {
        // Only the first n bytes are hashed again each time (Algorithm 2 step f).
        for (int i = 0; i < 50; ++i) h = md5({h.bytes().first(n)});
    }
    h.resize(n);
    return h;
}

// Computes the /U value that a file key should produce. Revision 2 encrypts the fixed padding
// string once; later revisions encrypt an MD5 digest in 20 RC4 passes.
Bytes u_value_r4(std::int64_t r, ByteSpan first_id, ByteSpan key) {
    if (r == 2) return rc4::rc4(key, padding_string());
    const SecretBytes h = md5({padding_string(), first_id});
    Bytes x = rc4::rc4(key, h.bytes());
    for (std::uint8_t i = 1; i <= 19; ++i) x = rc4::rc4(xor_key(key, i).bytes(), x);
    // Only the first 16 bytes carry information; the zeros fill the entry up to 32 bytes.
    x.resize(32, 0);
    return x;
}

// Returns the file key if the password reproduces the stored /U, and nothing if it does not or /U
// is too short to compare.
std::optional<SecretBytes> user_key_r4(const EncryptDict& dict, ByteSpan first_id,
                                       ByteSpan password) {
    // From revision 3 on, bytes 16 to 31 of /U are filler that differs between writers, so they
    // are left out of the comparison.
    const std::size_t cmp = dict.r == 2 ? 32 : 16;
    const auto check = [&](const EncryptDict& d) -> std::optional<SecretBytes> {
        if (d.u.size() < cmp) return std::nullopt;
        SecretBytes key = file_key_r4(d, first_id, password);
        const Bytes u = u_value_r4(d.r, first_id, key.bytes());
        if (!std::equal(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(cmp), d.u.begin()))
            return std::nullopt;
        return key;
    };
    if (auto key = check(dict)) return key;
    // Some writers derive the key as if metadata were encrypted even when they say it is not.
    if (dict.r >= 4 && !dict.encrypt_metadata) {
        // The flag is changed in a copy only: the key that fits is returned, while the caller's
        // dictionary still says that metadata is not encrypted.
        EncryptDict copy = dict;
        copy.encrypt_metadata = true;
        return check(copy);
    }
    return std::nullopt;
}

// Derives the RC4 key that wraps the user password in /O. Unlike file_key_r4, each of the 50 extra
// rounds hashes the whole 16-byte digest again, even when the key is shorter.
SecretBytes owner_rc4_key(std::int64_t r, std::int64_t length, ByteSpan owner_password) {
    const SecretBytes padded = pad32(owner_password);
    SecretBytes h = md5({padded.bytes()});
    if (r >= 3)
        for (int i = 0; i < 50; ++i) h = md5({h.bytes()});
    h.resize(std::min<std::size_t>(key_len_r4(r, length), 16));
    return h;
}

// The password hash for revisions 5 and 6. Revision 5 stops after one SHA-256; revision 6 goes on
// through at least 64 passes of AES and a hash chosen by the data. udata is empty for the user
// password and the 48 bytes of /U for the owner password.
SecretBytes hash_r6(std::int64_t r, ByteSpan password, ByteSpan salt, ByteSpan udata) {
    SecretBytes k = sha256({password, salt, udata});
    if (r == 6) {
        SecretBytes k1;
        // The count is signed: the stop test compares against c − 32, which is negative for
        // the first passes (ISO 32000-2 Algorithm 2.B step e). The last byte of E is at most
        // 255, so the loop ends by pass 287 at the latest.
        for (int c = 0;; ) {
            k1.resize(0);
            // Repeating the input 64 times makes its length a multiple of 64, so the unpadded
            // encryption below always gets whole blocks.
            for (int rep = 0; rep < 64; ++rep) {
                k1.append(password);
                k1.append(k.bytes());
                k1.append(udata);
            }
            // k holds 32, 48 or 64 bytes, so bytes 16 to 31 always exist. The view must be rebuilt
            // in each pass because k is replaced below.
            const std::span<const std::uint8_t, 16> iv(k.data() + 16, 16);
            std::vector<std::uint8_t> e =
                aes_cbc::aes_cbc_encrypt(k.bytes().first(16), iv, k1.bytes(), false);
            unsigned sum = 0;
            // Stands for the first 16 bytes read as one big-endian number modulo 3. As 256 leaves
            // remainder 1, the byte sum has the same remainder: bytes 1 and 2 make 258 or 3, both
            // divisible by 3.
            for (std::size_t i = 0; i < 16; ++i) sum += e[i];
            switch (sum % 3) {
                case 0: k = digest(DigestKind::Sha256, {e}); break;
                case 1: k = digest(DigestKind::Sha384, {e}); break;
                default: k = digest(DigestKind::Sha512, {e}); break;
            }
            ++c;
            // Must be read before the wipe on the next line clears e.
            const int last = e.back();
            wipe(e.data(), e.size());
            // After pass 64 the loop stops if the last byte is at most 32, after pass 100 if it is
            // at most 68.
            if (c >= 64 && last <= c - 32) break;
        }
    }
    // The last pass may have left 48 or 64 bytes; the hash is the first 32.
    k.resize(32);
    return k;
}

// /O and /U each hold a 32-byte hash, an 8-byte validation salt and an 8-byte key salt. The first
// salt checks the password, the second derives the key that unwraps /OE or /UE. The result is a
// key, an empty optional for a wrong password, or an error for entries that are too short.
CryptResult<std::optional<SecretBytes>> key_r6(const EncryptDict& dict, ByteSpan password,
                                               bool owner) {
    if (dict.u.size() < 48 || dict.o.size() < 48)
        return std::unexpected(
            CryptError{CryptError::Kind::Malformed, "/O and /U must be 48 bytes for R5/R6"});
    const ByteSpan stored = owner ? ByteSpan(dict.o) : ByteSpan(dict.u);
    const ByteSpan udata = owner ? ByteSpan(dict.u).first(48) : ByteSpan();
    const ByteSpan wrapped = owner ? ByteSpan(dict.oe) : ByteSpan(dict.ue);
    const SecretBytes check = hash_r6(dict.r, password, stored.subspan(32, 8), udata);
    if (!(check == SecretBytes(stored.first(32)))) return std::optional<SecretBytes>();
    // Checked only after the password has matched, so a wrong password is reported as such even if
    // this entry is too short.
    if (wrapped.size() < 32)
        return std::unexpected(
            CryptError{CryptError::Kind::Malformed, "/OE or /UE must be 32 bytes"});
    const SecretBytes kek = hash_r6(dict.r, password, stored.subspan(40, 8), udata);
    std::vector<std::uint8_t> key =
        aes_cbc::aes_cbc_decrypt(kek.bytes(), std::span(kZeroIv), wrapped.first(32), false);
    SecretBytes out(key);
    wipe(key.data(), key.size());
    return std::optional<SecretBytes>(std::move(out));
}

SecurityHandler::SecurityHandler(EncryptDict dict, SecretBytes key, bool restricted,
                                 SecretBytes password)
    : dict_(std::move(dict)), key_(std::move(key)), password_(std::move(password)),
      restricted_(restricted) {
    // filters_ must be filled before the lookups below. If a name occurs twice in cf, the later
    // entry wins.
    for (const auto& [name, method] : dict_.cf) filters_[std::string(name.begin(), name.end())] = method;
    methods_.strings = Methods::get(filters_, dict_.str_f);
    methods_.streams = Methods::get(filters_, dict_.stm_f);
    // Embedded files follow the stream method unless the dictionary names a filter for them.
    methods_.files = dict_.eff.empty() ? methods_.streams : Methods::get(filters_, dict_.eff);
}

SecurityHandler SecurityHandler::make(EncryptDict dict, SecretBytes key, bool restricted,
                                      SecretBytes password) {
    return SecurityHandler(std::move(dict), std::move(key), restricted, std::move(password));
}

CryptResult<SecurityHandler> SecurityHandler::open(EncryptDict dict, ByteSpan first_id,
                                                   std::optional<std::string_view> password) {
    // A missing /Filter is accepted as Standard.
    if (!dict.filter.empty() && dict.filter != to_bytes("Standard"))
        return std::unexpected(CryptError{CryptError::Kind::Unsupported,
                                          fmt::format("/Filter /{}", lossy_utf8(dict.filter))});
    if (dict.r < 2 || dict.r > 6)
        return std::unexpected(
            CryptError{CryptError::Kind::Unsupported, fmt::format("revision {}", dict.r)});
    // No password is treated as the empty one, so files with an empty user password open without
    // asking.
    const std::string_view pw = password.value_or(std::string_view());
    if (dict.r <= 4) return open_r4(std::move(dict), first_id, pw);
    return open_r6(std::move(dict), pw);
}

// For revisions 5 and 6, /Perms holds an encrypted copy of the permission bits. Combining the two
// with AND means that /Perms can take rights away from /P but never add any. If the entry is short
// or lacks the marker "adb", the mask stays all ones and /P counts alone.
Permissions SecurityHandler::permissions() const {
    std::uint32_t mask = 0xFFFFFFFFu;
    if ((dict_.r == 5 || dict_.r == 6) && dict_.perms.size() >= 16) {
        const std::vector<std::uint8_t> block = aes_cbc::aes_cbc_decrypt(
            key_.bytes(), std::span(kZeroIv), ByteSpan(dict_.perms).first(16), false);
        if (block.size() == 16 && block[9] == 'a' && block[10] == 'd' && block[11] == 'b')
            mask = std::uint32_t{block[0]} | std::uint32_t{block[1]} << 8 |
                   std::uint32_t{block[2]} << 16 | std::uint32_t{block[3]} << 24;
    }
    return {static_cast<std::uint32_t>(dict_.p) & mask, !restricted_};
}

// Opens the same dictionary again and returns a new handler, leaving this one as it is. The
// password must give owner rights and lead to the same file key.
CryptResult<SecurityHandler> SecurityHandler::authenticate_owner(ByteSpan first_id,
                                                                 std::string_view password) const {
    SecurityHandler other = QV_TRY(open(dict_, first_id, password));
    if (other.restricted_ || !(other.key_ == key_))
        return std::unexpected(CryptError{CryptError::Kind::WrongPassword, {}});
    return other;
}

// AES-256 uses the file key for every object. The other methods hash it with the low 24 bits of
// the object number and the generation, both little-endian, plus a fixed salt for AES-128.
SecretBytes SecurityHandler::object_key(ByteSpan file_key, Method method, std::uint32_t number,
                                        std::uint16_t generation) {
    if (method == Method::AesV3) return SecretBytes(file_key);
    const std::uint8_t ng[5] = {static_cast<std::uint8_t>(number),
                                static_cast<std::uint8_t>(number >> 8),
                                static_cast<std::uint8_t>(number >> 16),
                                static_cast<std::uint8_t>(generation),
                                static_cast<std::uint8_t>(generation >> 8)};
    static constexpr std::uint8_t kSalt[4] = {'s', 'A', 'l', 'T'};
    SecretBytes h = md5({file_key, ng, method == Method::AesV2 ? ByteSpan(kSalt) : ByteSpan()});
    // The object key is 5 bytes longer than the file key, up to 16: 5 bytes give 10, and 16 stay
    // 16.
    h.resize(std::min<std::size_t>(file_key.size() + 5, 16));
    return h;
}

// RC4 is its own inverse, so encrypt matters only for AES. AES output starts with its 16-byte IV:
// 20 bytes of data become 16 + 32 = 48.
Bytes SecurityHandler::apply(ByteSpan file_key, Method method, std::uint32_t number,
                             std::uint16_t generation, ByteSpan data, bool encrypt) {
    switch (method) {
        case Method::None: return Bytes(data.begin(), data.end());
        case Method::V2: {
            const SecretBytes k = object_key(file_key, method, number, generation);
            return rc4::rc4(k.bytes(), data);
        }
        case Method::AesV2:
        case Method::AesV3: {
            const SecretBytes k = object_key(file_key, method, number, generation);
            if (encrypt) {
                std::array<std::uint8_t, 16> iv;
                random_bytes(iv);
                Bytes body = aes_cbc::aes_cbc_encrypt(k.bytes(), iv, data, true);
                Bytes out(iv.begin(), iv.end());
                out.insert(out.end(), body.begin(), body.end());
                return out;
            }
            // Too short to hold an IV, so the result is empty and not an error.
            if (data.size() < 16) return {};
            return aes_cbc::aes_cbc_decrypt(k.bytes(), data.first<16>(), data.subspan(16), true);
        }
    }
    std::unreachable();
}

CryptResult<SecurityHandler> create(const EncryptionOptions& options, ByteSpan first_id) {
    EncryptDict dict;
    dict.filter = to_bytes("Standard");
    // The caller controls only bits 2 to 5 and 8 to 11. Bits 0 and 1 are cleared and the rest are
    // set: permissions of 4 give 0xFFFFF0C4, which is -3900.
    dict.p = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(options.permissions) & 0xF3Cu) | ~std::uint32_t{0xF3F});
    dict.eff.clear();
    dict.encrypt_metadata = options.encrypt_metadata;
    switch (options.method) {
        case EncryptionMethod::Rc4_40:
            dict.v = 1, dict.r = 2, dict.length = 40;
            dict.stm_f.clear(), dict.str_f.clear();
            // Below revision 4 the flag plays no part in the key, so the caller's choice is
            // overridden.
            dict.encrypt_metadata = true;
            break;
        case EncryptionMethod::Rc4_128:
            dict.v = 2, dict.r = 3, dict.length = 128;
            dict.stm_f.clear(), dict.str_f.clear();
            dict.encrypt_metadata = true;
            break;
        case EncryptionMethod::Aes128:
            dict.v = 4, dict.r = 4, dict.length = 128;
            dict.cf.emplace_back(to_bytes("StdCF"), Method::AesV2);
            dict.stm_f = dict.str_f = to_bytes("StdCF");
            break;
        case EncryptionMethod::Aes256:
            dict.v = 5, dict.r = 6, dict.length = 256;
            dict.cf.emplace_back(to_bytes("StdCF"), Method::AesV3);
            dict.stm_f = dict.str_f = to_bytes("StdCF");
            break;
    }

    if (options.method != EncryptionMethod::Aes256) {
        const SecretBytes user = legacy_password(options.user_password.text());
        const SecretBytes owner = options.owner_password.empty()
                                      ? user
                                      : legacy_password(options.owner_password.text());
        const SecretBytes ko = owner_rc4_key(dict.r, dict.length, owner.bytes());
        const SecretBytes padded_user = pad32(user.bytes());
        Bytes x = rc4::rc4(ko.bytes(), padded_user.bytes());
        if (dict.r >= 3)
            for (std::uint8_t i = 1; i <= 19; ++i) x = rc4::rc4(xor_key(ko.bytes(), i).bytes(), x);
        // The order matters from here: the file key hashes /O, and /U is computed from the file
        // key.
        dict.o = std::move(x);
        SecretBytes key = file_key_r4(dict, first_id, user.bytes());
        dict.u = u_value_r4(dict.r, first_id, key.bytes());
        return SecurityHandler::make(std::move(dict), std::move(key), false);
    }

    const SecretBytes user = sasl_password(options.user_password.text());
    const SecretBytes owner = sasl_password(options.owner_password.text());
    // File key, user validation salt, user key salt, owner validation salt, owner key salt,
    // /Perms filler: one draw from the system source.
    SecretBytes material;
    material.resize(32 + 4 * 8 + 4);
    random_bytes(std::span(material.data(), material.size()));
    // The spans below point into material, which must therefore not be resized while they are in
    // use.
    const ByteSpan all = material.bytes();
    const ByteSpan key = all.first(32), uvs = all.subspan(32, 8), uks = all.subspan(40, 8),
                   ovs = all.subspan(48, 8), oks = all.subspan(56, 8), filler = all.subspan(64, 4);
    const auto wrap = [&](const SecretBytes& kek) {
        // The 32-byte key is two whole blocks, so without padding the wrapped entry is 32 bytes
        // too, as key_r6 expects.
        return aes_cbc::aes_cbc_encrypt(kek.bytes(), std::span(kZeroIv), key, false);
    };
    const SecretBytes uhash = hash_r6(6, user.bytes(), uvs, {});
    dict.u.assign(uhash.bytes().begin(), uhash.bytes().end());
    dict.u.insert(dict.u.end(), uvs.begin(), uvs.end());
    dict.u.insert(dict.u.end(), uks.begin(), uks.end());
    dict.ue = wrap(hash_r6(6, user.bytes(), uks, {}));
    // /U must be complete at this point: the owner hashes take in all 48 bytes of it, and key_r6
    // does the same when it checks them.
    const SecretBytes ohash = hash_r6(6, owner.bytes(), ovs, dict.u);
    dict.o.assign(ohash.bytes().begin(), ohash.bytes().end());
    dict.o.insert(dict.o.end(), ovs.begin(), ovs.end());
    dict.o.insert(dict.o.end(), oks.begin(), oks.end());
    dict.oe = wrap(hash_r6(6, owner.bytes(), oks, dict.u));
    std::uint8_t block[16];
    const auto p = le32(static_cast<std::uint32_t>(dict.p));
    std::copy(p.begin(), p.end(), block);
    // Bytes 4 to 7 are set to 0xFF, and the last four of the block are random filler; permissions
    // reads neither.
    std::fill(block + 4, block + 8, std::uint8_t{0xFF});
    block[8] = dict.encrypt_metadata ? 'T' : 'F';
    block[9] = 'a', block[10] = 'd', block[11] = 'b';
    std::copy(filler.begin(), filler.end(), block + 12);
    dict.perms = aes_cbc::aes_cbc_encrypt(key, std::span(kZeroIv), block, false);
    return SecurityHandler::make(std::move(dict), SecretBytes(key), false);
}

}  // namespace quorvant_crypt
