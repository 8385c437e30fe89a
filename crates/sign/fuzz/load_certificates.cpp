// Reads arbitrary bytes as a certificate file (DER, PKCS #7 bundle or PEM text); whatever
// loads must be written as PEM and load again unchanged.

#include "quorvant_sign/x509.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace x509 = quorvant_sign::x509;
    const auto certs = x509::load_certificates({data, size});
    if (!certs) return 0;
    if (certs->empty()) std::abort();
    std::string pem;
    for (const auto& c : *certs)
        pem += x509::to_pem(c);
    const auto back =
        x509::load_certificates({reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()});
    if (!back || *back != *certs) std::abort();
    return 0;
}
