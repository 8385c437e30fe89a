/*
 * Erases secret bytes with a call the compiler does not drop, and compares them in a time that
 * does not depend on where they differ.
 */
#include "quorvant_crypt/secret.hpp"

#include <openssl/crypto.h>

namespace quorvant_crypt {

void wipe(void* p, std::size_t n) noexcept {
    if (p != nullptr && n != 0) OPENSSL_cleanse(p, n);
}

SecretBytes SecretBytes::from_text(std::string_view text) {
    SecretBytes s;
    s.v_.assign(text.begin(), text.end());
    return s;
}

bool operator==(const SecretBytes& a, const SecretBytes& b) noexcept {
    // CRYPTO_memcmp takes one length for both buffers, so the sizes must match first.
    if (a.size() != b.size()) return false;
    return a.size() == 0 || CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace quorvant_crypt
