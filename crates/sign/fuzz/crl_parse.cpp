// Reads arbitrary bytes as a CRL and checks a certificate of its issuer against it.

#include "quorvant_sign/revocation.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rev = quorvant_sign::revocation;
    const auto list = rev::CertificateList::parse({data, size});
    if (!list) return 0;
    quorvant_sign::x509::Certificate cert;
    cert.issuer.der = list->issuer;
    cert.subject.der = list->issuer;
    if (!list->revoked.empty()) cert.serial = list->revoked.back().serial;
    (void)list->check(cert, cert, list->this_update);
    return 0;
}
