// Reads arbitrary bytes as a PKCS #8 private key; a key that reads must name its signature
// algorithm, sign, and have its signature verify with its own public key.

#include "quorvant_sign/private_key.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvant_sign::keys::DigestAlg;
    using quorvant_sign::keys::PrivateKey;
    const auto key = PrivateKey::from_pkcs8({data, size});
    if (!key) return 0;
    const auto alg_bytes = key->signature_algorithm(DigestAlg::Sha256);
    const auto alg = quorvant_sign::der::Tlv::only(alg_bytes, false);
    if (!alg) std::abort();
    const auto scheme = quorvant_sign::keys::signature_algorithm(*alg);
    if (!scheme) std::abort();
    const std::uint8_t message[] = {'m'};
    const auto sig = key->sign(DigestAlg::Sha256, message);
    if (!sig) return 0;
    const DigestAlg sha256 = DigestAlg::Sha256;
    const auto digest = sha256.digest({quorvant_sign::keys::View(message)});
    quorvant_sign::keys::Notes notes;
    const auto ok = key->public_key().verify_noting(scheme->first, sha256, digest, *sig, notes);
    if (!ok || !*ok) std::abort();
    return 0;
}
