#pragma once
// The public key algorithm identifiers the key code reads and writes.

#include <string_view>

namespace quorvant_sign::keys::oids {

inline constexpr std::string_view kRsaEncryption = "1.2.840.113549.1.1.1";
inline constexpr std::string_view kEcPublicKey = "1.2.840.10045.2.1";
inline constexpr std::string_view kEd25519 = "1.3.101.112";

} // namespace quorvant_sign::keys::oids
