/*
 * Checks the signature on a CRL or OCSP response: it decodes the algorithm identifier, hashes the
 * signed bytes and asks the signer's key, turning every failure into false.
 */
#include "common.hpp"

namespace quorvant_sign::revocation {

bool verify_signature(View signed_bytes, View algorithm, View signature,
                      const x509::Certificate& signer) {
    const auto alg = der::Tlv::only(algorithm, false);
    if (!alg) return false;
    const auto scheme = keys::signature_algorithm(*alg);
    // The key is given a hash to check, so a scheme that names no digest is refused.
    if (!scheme || !scheme->second) return false;
    const auto digest = scheme->second->digest({signed_bytes});
    keys::Notes dropped;
    const auto ok =
        signer.public_key.verify_noting(scheme->first, *scheme->second, digest, signature, dropped);
    return ok && *ok;
}

} // namespace quorvant_sign::revocation
