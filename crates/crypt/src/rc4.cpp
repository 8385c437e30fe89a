/*
 * Runs RC4 over a copy of the data: the key schedule shuffles a 256-entry permutation, then the
 * generator XORs one of its bytes into each output byte, so the same call encrypts and decrypts.
 */
#include "quorvant_crypt/rc4.hpp"

#include <array>
#include <utility>

#include "quorvant_crypt/secret.hpp"

namespace quorvant_crypt::rc4 {

std::vector<std::uint8_t> rc4(std::span<const std::uint8_t> key,
                              std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(data.begin(), data.end());
    // An empty key would make i % key.size() divide by zero; the data comes back unchanged.
    if (key.empty() || data.empty()) return out;
    std::array<std::uint8_t, 256> s;
    for (std::size_t i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (std::size_t i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % key.size()]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t i = 0;
    j = 0;
    for (auto& b : out) {
        i = static_cast<std::uint8_t>(i + 1);
        j = static_cast<std::uint8_t>(j + s[i]);
        std::swap(s[i], s[j]);
        b ^= s[static_cast<std::uint8_t>(s[i] + s[j])];
    }
    wipe(s.data(), s.size());
    return out;
}

}  // namespace quorvant_crypt::rc4
