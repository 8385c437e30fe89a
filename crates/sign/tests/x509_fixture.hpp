#pragma once
// Certificates for the X.509 tests: hand-built ones whose bytes are the point, and ones issued
// by the openssl tool from extension files.

#include "quorvant_sign/x509.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace sign_test {

using Bytes = std::vector<std::uint8_t>;

// An extension element; `critical` is the BOOLEAN's content (absent: no BOOLEAN).
Bytes extension(const std::string& oid, const std::optional<Bytes>& critical, const Bytes& value);
// An unsigned certificate around the given TBS fields; the version element and extensions are
// optional, the rest fixed (an unsupported key, CN=Test, 2024 to 2025).
struct Synthetic {
    std::optional<Bytes> version = Bytes{0xA0, 0x03, 0x02, 0x01, 0x02};
    Bytes serial = {0x02, 0x01, 0x01};
    std::vector<Bytes> extensions;
    Bytes signature = {0x03, 0x02, 0x00, 0x00};
    Bytes bytes() const;
};

// A certificate made by openssl in the run's folder. `ext` is the text of an extension section
// ("basicConstraints=critical,CA:TRUE\n..."); `issuer` is the folder name of an earlier one,
// empty for a self-signed certificate. Keys are new P-256 keys, or the key of `key_of`.
struct Issued {
    std::string name; // its folder stem: <run>/<name>.pem, .key
    Bytes der;
    quorvant_sign::x509::Certificate cert;
};
const Issued& issue(const std::string& name, const std::string& subject, const std::string& ext,
                    const std::string& issuer = {}, int days = 3650,
                    const std::string& key_of = {});

} // namespace sign_test
