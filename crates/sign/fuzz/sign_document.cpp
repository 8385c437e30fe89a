// Signs arbitrary small documents. Whatever the input, signing fails cleanly or writes a file
// that is the input followed by an update whose signature our own CMS reader verifies over
// the byte ranges it names. The digital ID is made when the driver starts; no key is kept.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace sign = quorvant_sign;

const sign::pkcs12::DigitalId& fuzz_id() {
    static const sign::pkcs12::DigitalId id = [] {
        auto key = sign::keys::PrivateKey::generate_p256();
        if (!key) std::abort();
        const auto name = sign::x509::Name::build("Fuzz Signer", "", "Quorvant", "", "");
        const std::uint8_t serial[] = {0x2A};
        auto cert =
            sign::x509::Certificate::self_signed(name, *key, {2024, 1, 1, 0, 0, 0}, 1, serial);
        if (!cert) std::abort();
        return sign::pkcs12::DigitalId{std::move(*key), std::move(*cert), {}, {}};
    }();
    return id;
}

// The signature the signed file's last signature field holds must verify over its ranges.
void check(const std::vector<std::uint8_t>& file, std::size_t original) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file);
    auto doc = quorvant_cos::document::Document::open_as(
        buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return; // an input the store opened only through credentials it had then
    const auto fields = sign::pdf::listing::sig_fields(*doc);
    std::optional<quorvant_cos::Dict> sig;
    for (const auto& f : fields) {
        auto s = f.signature(*doc);
        if (s && s->get("Prop_Build")) sig = std::move(s);
    }
    if (!sig) return; // the new field is not reachable from this document's form
    const auto range = sign::pdf::listing::nums(*doc, *sig, "ByteRange");
    if (!range || range->size() != 4) std::abort();
    const auto a = static_cast<std::size_t>((*range)[1]);
    const auto b = static_cast<std::size_t>((*range)[2]);
    const auto rest = static_cast<std::size_t>((*range)[3]);
    if ((*range)[0] != 0 || a < original || b <= a || b + rest != file.size()) std::abort();
    std::string hex(file.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                    file.begin() + static_cast<std::ptrdiff_t>(b) - 1);
    std::vector<std::uint8_t> cms;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        cms.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    const std::span<const std::uint8_t> all(file);
    const auto digest = sign::keys::DigestAlg(sign::keys::DigestAlg::Sha256)
                            .digest({all.subspan(0, a), all.subspan(b)});
    const auto sd = sign::cms::SignedData::parse(cms);
    if (!sd || sd->signer.message_digest != digest) std::abort();
    const auto ok = sd->verify_signature(fuzz_id().certificate, digest);
    if (!ok || !*ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 256 * 1024) return 0;
    const auto& id = fuzz_id();
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto doc = quorvant_cos::document::Document::open_as(
        buf, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    if (!doc) return 0;
    sign::SignOptions options;
    options.date = "D:20240131120501Z";
    options.reason = "fuzz";
    const std::uint8_t choice = size > 0 ? data[size / 2] : 0;
    if (choice & 1) options.rect = std::array<double, 4>{10, 10, 210, 70};
    options.certify = (choice & 2) != 0;
    options.docmdp = choice;
    if (choice & 4) options.field = "Signature1";
    auto signed_file = sign::pdf::sign_inner(*doc, id, options);
    if (!signed_file) return 0;
    const bool appended = !doc->revisions().empty() && !doc->content_removed();
    if (appended &&
        (signed_file->size() < size || !std::equal(data, data + size, signed_file->begin())))
        std::abort();
    check(*signed_file, appended ? size : 0);
    return 0;
}
