#pragma once
// AES in cipher-block-chaining mode over the platform's AES block primitive (FIPS 197). The
// chaining and the padding are done here, because PDF's rules for short or badly padded data
// (ISO 32000-1 §7.6.2) differ from a library's CBC mode: nothing here ever fails.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quorvant_crypt/secret.hpp"

namespace quorvant_crypt::aes_cbc {

class Cipher {
public:
    enum class Kind : std::uint8_t { Aes128, Aes256 };

    // AES-256 with the first 32 bytes when the key has 32 or more; otherwise AES-128 with the
    // first 16 bytes, a shorter key followed by zero bytes up to 16.
    static Cipher from_key(std::span<const std::uint8_t> key);

    Kind kind() const { return kind_; }
    std::span<const std::uint8_t> key() const { return key_.bytes(); }

private:
    Cipher(Kind kind, SecretBytes key) : kind_(kind), key_(std::move(key)) {}
    Kind kind_;
    SecretBytes key_;
};

// The ciphertext without the IV. With pad, PKCS#7 padding (a whole block of 16s for a length
// that is a multiple of 16); without, a partial last block is filled with zero bytes.
std::vector<std::uint8_t> aes_cbc_encrypt(std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t, 16> iv,
                                          std::span<const std::uint8_t> data, bool pad);

// The most bytes handed to the block primitive in one call: its length is an int, so data of
// 2 GiB or more goes through in pieces.
inline constexpr std::size_t kMaxChunk = std::size_t{1} << 30;

// Whole blocks only (trailing bytes are ignored). With pad, a valid PKCS#7 tail is removed; a
// bad one is left in place. `chunk` (rounded down to whole blocks, at most kMaxChunk) is the
// piece size; tests pass less.
std::vector<std::uint8_t> aes_cbc_decrypt(std::span<const std::uint8_t> key,
                                          std::span<const std::uint8_t, 16> iv,
                                          std::span<const std::uint8_t> data, bool pad,
                                          std::size_t chunk = kMaxChunk);

}  // namespace quorvant_crypt::aes_cbc
