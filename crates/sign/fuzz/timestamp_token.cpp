// Reads arbitrary bytes as a time-stamp token; a token that reads has its authority's
// certificate among its own.

#include "quorvant_sign/timestamp.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace ts = quorvant_sign::timestamp;
    const std::span<const std::uint8_t> bytes(data, size);
    (void)ts::token_certs(bytes);
    const auto token = ts::parse_token(bytes);
    if (!token) return 0;
    if (!token->signer_certificate()) std::abort();
    return 0;
}
