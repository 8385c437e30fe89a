// Reads arbitrary bytes as a SubjectPublicKeyInfo; a key that reads must describe itself, give
// its key bits and write a SubjectPublicKeyInfo that reads again as the same kind of key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quorvant_sign/keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvant_sign::der::Tlv;
    using quorvant_sign::keys::PublicKey;
    const auto t = Tlv::only({data, size}, false);
    if (!t) return 0;
    const auto key = PublicKey::from_spki(*t);
    if (!key) return 0;
    (void)key->describe();
    (void)key->key_bits();
    const auto written = key->spki();
    const auto again = Tlv::only(written, false);
    if (!again) std::abort();
    const auto back = PublicKey::from_spki(*again);
    if (!back || back->kind != key->kind) std::abort();
    // Written keys are canonical: writing again changes nothing.
    if (back->spki() != written) std::abort();
    return 0;
}
