#pragma once
// Pieces shared by the reader and the writer of PKCS #12 files.

#include "quorvant_sign/pkcs12.hpp"

namespace quorvant_sign::pkcs12::detail {

inline constexpr std::string_view kPbes2 = "1.2.840.113549.1.5.13";
inline constexpr std::string_view kPbkdf2 = "1.2.840.113549.1.5.12";
inline constexpr std::string_view kHmacSha256 = "1.2.840.113549.2.9";
inline constexpr std::string_view kAes256Cbc = "2.16.840.1.101.3.4.1.42";

// AES-256-CBC with PKCS #7 padding (1 to 16 bytes).
Bytes aes256_cbc_encrypt(View key, View iv, View plaintext);

// "PKCS #12: {detail}" as malformed data.
SignError malformed(std::string_view detail);

} // namespace quorvant_sign::pkcs12::detail
