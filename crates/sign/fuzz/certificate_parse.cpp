// Reads arbitrary bytes as a DER certificate; a certificate that reads must answer every
// question, survive a chain search against itself and read again from its own PEM.

#include "quorvant_sign/x509.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace x509 = quorvant_sign::x509;
    const auto cert = x509::Certificate::parse({data, size});
    if (!cert) return 0;
    (void)cert->subject.display();
    (void)cert->issuer.display_name();
    (void)cert->serial_hex();
    (void)cert->signing_problem();
    (void)cert->may_timestamp();
    (void)cert->valid_at(cert->not_before);
    const std::vector<x509::Certificate> pool = {*cert};
    const auto chain = x509::build_chain_noted(*cert, pool, cert->not_after);
    if (chain.chain.empty() || chain.chain.size() > x509::kMaxChain) std::abort();
    const auto pem = x509::to_pem(*cert);
    const auto back =
        x509::load_certificates({reinterpret_cast<const std::uint8_t*>(pem.data()), pem.size()});
    if (!back || back->size() != 1 || (*back)[0] != *cert) std::abort();
    return 0;
}
