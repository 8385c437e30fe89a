// Opens arbitrary bytes as a digital-ID file with a fixed password. Each reading's derivation
// work is capped by its budget, so no input may run long; an ID that opens must carry a
// certificate whose public key is the key's.

#include "quorvant_sign/pkcs12.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto id = quorvant_sign::pkcs12::open({data, size}, "fuzz");
    if (!id) return 0;
    if (!(id->certificate.public_key == id->key.public_key())) std::abort();
    return 0;
}
