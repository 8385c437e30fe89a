// Reads arbitrary bytes as an AlgorithmIdentifier in both modes; a scheme that reads is one of
// the four, and a PSS scheme always carries its salt length.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "quorvant_sign/keys.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quorvant_sign::der::Tlv;
    using quorvant_sign::keys::Scheme;
    for (const bool ber : {false, true}) {
        const auto t = Tlv::read({data, size}, ber, 0);
        if (!t) continue;
        const auto r = quorvant_sign::keys::signature_algorithm(t->first);
        if (!r) {
            (void)r.error().message();
            continue;
        }
        if (r->first.kind == Scheme::Kind::Pss && !r->first.salt_len) std::abort();
        if (r->second && r->second->index() >= quorvant_sign::keys::DigestAlg::kCount) std::abort();
    }
    return 0;
}
