#pragma once
// The password-protection request that the protection dialog fills and the protecting edit
// carries. Its passwords have no printable form and are wiped when released.

#include <cstdint>
#include <optional>

#include "quorvant_core/result.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::protection {

struct Protection {
    std::optional<quorvant_crypt::SecretBytes> open_password;         // the user password
    std::optional<quorvant_crypt::SecretBytes> permissions_password;  // the owner password
    bool copy = false;
    bool accessibility = false;
    bool encrypt_metadata = true;
    std::uint8_t printing = 0;  // 0 none, 1 low resolution, 2 high resolution
    std::uint8_t level = 3;     // 0 RC4 40-bit, 1 RC4 128-bit, 2 AES 128-bit, 3 AES 256-bit
    std::uint8_t changes = 0;   // 0 none, 1 pages, 2 forms and signing, 3 plus comments, 4 any

    // The P value (ISO 32000-1 §7.6.3.2, table 22): -1 without a permissions password.
    std::int32_t permission_bits() const;
    // The password rules; a refusal is EditError's Security kind with the rule's message.
    quorvant_core::Result<void, EditError> validate() const;
};

}  // namespace quorvant_engine::protection

namespace quorvant_engine {
using protection::Protection;
}  // namespace quorvant_engine
