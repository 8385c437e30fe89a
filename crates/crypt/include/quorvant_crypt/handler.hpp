#pragma once
// The standard security handler of PDF (ISO 32000-1 §7.6.3, ISO 32000-2 §7.6.4): the record of
// an /Encrypt dictionary, password preparation, file keys for revisions 2–6, owner and user
// access, permissions, and new handlers for the four encryption choices. Reads revisions 2–6,
// writes 2, 3, 4 and 6. Per-object ciphers (ISO 32000-1 §7.6.2) are SecurityHandler::apply.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_crypt/secret.hpp"

namespace quorvant_crypt {

using Bytes = std::vector<std::uint8_t>;

// The encryption choices of the password-protection feature; the byte codes are shared with
// the engine's protection request.
enum class EncryptionMethod : std::uint8_t { Rc4_40 = 0, Rc4_128 = 1, Aes128 = 2, Aes256 = 3 };

// How one class of objects is encrypted: the crypt filter's /CFM.
enum class Method : std::uint8_t { None = 0, V2 = 1, AesV2 = 2, AesV3 = 3 };

using FilterMap = std::unordered_map<std::string, Method>;

struct Methods {
    Method strings = Method::None;
    Method streams = Method::None;
    Method files = Method::None;  // embedded-file streams

    // None for an empty name, "Identity", an empty map or a name the map lacks.
    static Method get(const FilterMap& filters, std::span<const std::uint8_t> name);
};

// An /Encrypt dictionary as read (plain data). Absent byte entries are empty.
struct EncryptDict {
    Bytes filter;
    std::int64_t v = 0;
    std::int64_t r = 0;
    std::int64_t length = 0;  // bits
    Bytes o;
    Bytes u;
    Bytes oe;
    Bytes ue;
    Bytes perms;
    std::int32_t p = -1;
    bool encrypt_metadata = true;
    std::vector<std::pair<Bytes, Method>> cf;  // in /CF order
    Bytes stm_f{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
    Bytes str_f{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
    Bytes eff;

    bool operator==(const EncryptDict&) const = default;
};

struct CryptError {
    enum class Kind : std::uint8_t { WrongPassword, Unsupported, Malformed };
    Kind kind = Kind::WrongPassword;
    std::string detail;  // for Unsupported and Malformed
    std::string message() const;
};

template <class T>
using CryptResult = quorvant_core::Result<T, CryptError>;

// The input of create. Passwords are UTF-8 text in wiped buffers; the struct has no printable
// form on purpose.
struct EncryptionOptions {
    std::array<std::uint8_t, 32> seed{};  // from the system random source; makes a new /ID
    SecretBytes user_password;            // empty: none
    SecretBytes owner_password;
    std::int32_t permissions = -4;        // requested /P bits
    EncryptionMethod method = EncryptionMethod::Aes256;
    bool encrypt_metadata = true;
};

struct Permissions {
    std::uint32_t bits = 0;
    bool owner = false;
};

// Immutable once built; shared read-only (std::shared_ptr<const SecurityHandler>) by every
// copy of a document and every thread.
class SecurityHandler {
public:
    // No password is the empty password.
    static CryptResult<SecurityHandler> open(EncryptDict dict, std::span<const std::uint8_t> first_id,
                                             std::optional<std::string_view> password);
    // Builds filters and methods from dict. `password`: the prepared bytes that opened it.
    static SecurityHandler make(EncryptDict dict, SecretBytes key, bool restricted,
                                SecretBytes password = {});

    const EncryptDict& dict() const { return dict_; }
    std::span<const std::uint8_t> key() const { return key_.bytes(); }
    const FilterMap& filters() const { return filters_; }
    const Methods& methods() const { return methods_; }
    bool restricted() const { return restricted_; }
    // The password bytes this handler accepted, as prepared for its revision (PDFDocEncoding
    // or UTF-8 bytes for revisions 2–4, SASLprep'd UTF-8 for 5–6), unpadded; empty for a new
    // handler or the empty password. A caller whose own parser prepares passwords differently
    // can retry with these.
    const SecretBytes& accepted_password() const { return password_; }

    // /P, narrowed by a valid R5/R6 /Perms block, and whether this handler has owner access.
    Permissions permissions() const;

    // A replacement with owner access and the same key, or WrongPassword.
    CryptResult<SecurityHandler> authenticate_owner(std::span<const std::uint8_t> first_id,
                                                    std::string_view password) const;

    // ISO 32000-1 Algorithm 1 (and the AESV3 rule of ISO 32000-2 Algorithm 1.A).
    static SecretBytes object_key(std::span<const std::uint8_t> file_key, Method method,
                                  std::uint32_t number, std::uint16_t generation);
    // Encrypts or decrypts one string or stream. Never fails: damaged ciphertext gives
    // damaged or fewer bytes. AES encryption draws a fresh IV every time.
    static Bytes apply(std::span<const std::uint8_t> file_key, Method method, std::uint32_t number,
                       std::uint16_t generation, std::span<const std::uint8_t> data, bool encrypt);

private:
    SecurityHandler(EncryptDict dict, SecretBytes key, bool restricted, SecretBytes password);
    EncryptDict dict_;
    SecretBytes key_;
    SecretBytes password_;
    FilterMap filters_;
    Methods methods_;
    bool restricted_ = false;
};

// A new handler with owner access. Never fails for the four methods.
CryptResult<SecurityHandler> create(const EncryptionOptions& options,
                                    std::span<const std::uint8_t> first_id);

// The bytes the handler compares for a password: SASLprep'd bytes for Aes256, else the
// PDFDocEncoding bytes padded to 32. Equal results are the same password.
SecretBytes effective_password(EncryptionMethod method, std::string_view password);

// ---- Inner operations, public for tests and for the engine's password checks. ----

// The PDFDocEncoding byte of one scalar, if it has one.
std::optional<std::uint8_t> pdfdoc_byte(char32_t c);
// Revisions 2–4: PDFDocEncoding bytes of the characters that have one, at most 32.
SecretBytes legacy_password(std::string_view text);
// Revisions 5–6: SASLprep (RFC 4013), or the UTF-8 bytes when it rejects the text; ≤ 127 bytes.
SecretBytes sasl_password(std::string_view text);
// The 32-byte padding of ISO 32000-1 Algorithm 2 step a.
SecretBytes pad32(std::span<const std::uint8_t> password);

// ISO 32000-1 Algorithm 2; password as prepared (unpadded).
SecretBytes file_key_r4(const EncryptDict& dict, std::span<const std::uint8_t> first_id,
                        std::span<const std::uint8_t> password);
// Algorithms 4 and 5: the 32-byte U value for a file key.
Bytes u_value_r4(std::int64_t r, std::span<const std::uint8_t> first_id,
                 std::span<const std::uint8_t> key);
// Algorithm 6: the file key when password is the user password.
std::optional<SecretBytes> user_key_r4(const EncryptDict& dict,
                                       std::span<const std::uint8_t> first_id,
                                       std::span<const std::uint8_t> password);
// Algorithm 3 steps a–d: the RC4 key that wraps the user password in /O.
SecretBytes owner_rc4_key(std::int64_t r, std::int64_t length,
                          std::span<const std::uint8_t> owner_password);
// ISO 32000-2 Algorithm 2.B (r 5: one SHA-256). 32 bytes.
SecretBytes hash_r6(std::int64_t r, std::span<const std::uint8_t> password,
                    std::span<const std::uint8_t> salt, std::span<const std::uint8_t> udata);
// ISO 32000-2 Algorithms 2.A steps for one side: the file key when the password matches,
// nullopt when it does not, Malformed for short values.
CryptResult<std::optional<SecretBytes>> key_r6(const EncryptDict& dict,
                                               std::span<const std::uint8_t> password, bool owner);

}  // namespace quorvant_crypt
