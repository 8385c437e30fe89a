// Reads arbitrary bytes as a CMS signature. What reads must find and try its signer, and a
// token attached to it must read back in the signer without moving the signature.

#include "quorvant_sign/cms.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace cms = quorvant_sign::cms;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto sd = cms::SignedData::parse(bytes);
    if (!sd) return 0;
    if (const auto* cert = sd->signer_certificate()) {
        quorvant_sign::keys::Notes notes;
        (void)sd->verify_signature_noting(*cert, sd->signer.message_digest.value_or(cms::Bytes{}),
                                          notes);
    }
    const cms::Bytes token = {0x30, 0x03, 0x02, 0x01, 0x07};
    const auto attached = cms::attach_timestamp_token(bytes, token);
    if (!attached) return 0;
    const auto again = cms::SignedData::parse(*attached);
    if (!again || again->signer.timestamp_token != token ||
        again->signer.signature != sd->signer.signature ||
        again->signer.signed_attributes != sd->signer.signed_attributes) {
        std::abort();
    }
    return 0;
}
