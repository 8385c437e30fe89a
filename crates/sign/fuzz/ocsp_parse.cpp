// Reads arbitrary bytes as an OCSP response and checks it against the certificate it carries.

#include "quorvant_sign/revocation.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace rev = quorvant_sign::revocation;
    const auto r = rev::OcspResponse::parse({data, size});
    if (!r || !r->certificate) return 0;
    const auto& cert = *r->certificate;
    for (const auto& single : r->responses)
        (void)r->check(cert, cert, single.this_update);
    return 0;
}
