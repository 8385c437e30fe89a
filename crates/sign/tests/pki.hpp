#pragma once
// The test PKI that testing/pki/make_pki.sh makes with the openssl tool, once per run: a root
// CA, a sub CA issuing RSA, P-256 and P-384 signers (one of them revoked), OCSP responders,
// a time-stamp authority, a CRL and OCSP responses.

#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

#include <string>
#include <vector>

namespace sign_test {

using Bytes = std::vector<std::uint8_t>;

struct Pki {
    std::string dir; // empty when the script failed
    std::string path(const std::string& name) const { return dir + "/" + name; }
    Bytes bytes(const std::string& name) const;
    // <name>.der
    quorvant_sign::x509::Certificate cert(const std::string& name) const;
    // <name>.p8
    quorvant_sign::keys::PrivateKey key(const std::string& name) const;
};

const Pki& pki();

} // namespace sign_test
