// Writing digital IDs: PBES2 (PBKDF2-HMAC-SHA-256, AES-256-CBC) for the certificates and the
// key, an HMAC-SHA-256 MAC over the whole, in DER.

#include "pkcs12/internal.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorvant_sign::pkcs12 {

namespace {

// Builds a password-protected PKCS #12 file from a digital ID. write encrypts the certificates as
// one block and the key on its own, joins the two ContentInfos into the authenticated safe and
// computes the MAC over the finished bytes, so that step has to follow both encryptions. encrypt
// serves both parts and draws a new salt and IV on each call. This iteration count applies to both
// encryptions and to the MAC key.
constexpr std::uint32_t kIterations = 600'000;

// Leading zero bytes are left out: 600000 gives 09 27 C0, and 0 gives an empty magnitude, which
// write passes on for version 0.
Bytes u32(std::uint32_t v) {
    Bytes mag;
    for (int s = 24; s >= 0; s -= 8) {
        const auto b = static_cast<std::uint8_t>(v >> s);
        if (!mag.empty() || b != 0) mag.push_back(b);
    }
    return der::uint(mag);
}

Bytes octet_string(View b) {
    return der::tlv(0x04, b);
}

// The EncryptedPrivateKeyInfo shape: the PBES2 AlgorithmIdentifier and the ciphertext.
Result<Bytes> encrypt(View plaintext, std::string_view password) {
    const auto salt = QV_TRY(random());
    const auto iv = QV_TRY(random());
    // PBKDF2 gets the password's text bytes, while the MAC key in write is derived from the bmp
    // form. The two must not be swapped, or readers derive other keys.
    const auto key =
        pbkdf2(DigestAlg::Sha256, SecretBytes::from_text(password).bytes(), salt, kIterations, 32);
    const auto ciphertext = detail::aes256_cbc_encrypt(key.bytes(), iv, plaintext);
    // The PRF is written out because PBKDF2 parameters without one mean HMAC-SHA-1.
    const auto kdf = der::seq(
        {der::oid(detail::kPbkdf2), der::seq({octet_string(salt), u32(kIterations),
                                              der::algorithm(detail::kHmacSha256, der::null())})});
    const auto scheme = der::seq({der::oid(detail::kAes256Cbc), octet_string(iv)});
    const auto alg = der::seq({der::oid(detail::kPbes2), der::seq({kdf, scheme})});
    return der::seq({alg, octet_string(ciphertext)});
}

// bmp has to return at least its two terminator bytes, even for empty text, or the subtraction
// would wrap around.
Bytes bmp_string(std::string_view text) {
    auto units = bmp(text);
    units.resize(units.size() - 2); // no terminator inside a BMPString
    return der::tlv(0x1E, units.bytes());
}

} // namespace

Result<std::array<std::uint8_t, 16>> random() {
    std::array<std::uint8_t, 16> out{};
    const int r = getentropy(out.data(), out.size());
    if (r == -1) {
        return std::unexpected(
            SignError::crypto("no randomness: " + std::generic_category().message(errno)));
    }
    if (r != 0) return std::unexpected(SignError::crypto("no randomness: unexpected result"));
    return out;
}

Result<Bytes> write(const DigitalId& id, std::string_view password) {
    const auto& pkcs8 = id.key.pkcs8();
    if (pkcs8.empty()) {
        return std::unexpected(SignError::unsupported("writing a key held outside the program"));
    }
    // The hash serves only as a label: the key and its certificate carry the same value, so choose
    // can pair them by local key id.
    const auto local_key_id = DigestAlg(DigestAlg::Sha1).digest({View(id.certificate.der)});
    std::vector<Bytes> attrs = {
        der::seq({der::oid("1.2.840.113549.1.9.21"), der::set_of({octet_string(local_key_id)})})};
    if (id.name) {
        attrs.push_back(
            der::seq({der::oid("1.2.840.113549.1.9.20"), der::set_of({bmp_string(*id.name)})}));
    }
    const auto attributes = der::set_of(attrs);

    const auto cert_bag = [](const Bytes& cert_der, const Bytes* attributes_) {
        const auto value =
            der::seq({der::oid("1.2.840.113549.1.9.22.1"), der::tlv(0xA0, octet_string(cert_der))});
        std::vector<Bytes> parts = {der::oid("1.2.840.113549.1.12.10.1.3"), der::tlv(0xA0, value)};
        if (attributes_) parts.push_back(*attributes_);
        return der::seq(parts);
    };
    std::vector<Bytes> cert_bags = {cert_bag(id.certificate.der, &attributes)};
    for (const auto& c : id.chain)
        cert_bags.push_back(cert_bag(c.der, nullptr));
    const auto cert_contents = der::seq(cert_bags);

    const auto sealed_certs = QV_TRY(encrypt(cert_contents, password));
    // EncryptedContentInfo wants the ciphertext under an implicit [0] tag, not as an OCTET STRING,
    // so the result of encrypt is taken apart: the algorithm is reused with its header, the
    // ciphertext without. encrypt builds exactly two elements, so both indexes exist.
    const auto sealed = QV_TRY(der::Tlv::only(sealed_certs, false));
    const auto halves = QV_TRY(sealed.children());
    const auto eci = der::seq({der::oid("1.2.840.113549.1.7.1"),
                               Bytes(halves[0].raw.begin(), halves[0].raw.end()),
                               der::tlv(0x80, halves[1].content)});
    const auto encrypted_data = der::seq({u32(0), eci});
    const auto cert_info =
        der::seq({der::oid("1.2.840.113549.1.7.6"), der::tlv(0xA0, encrypted_data)});

    const auto epki = QV_TRY(encrypt(pkcs8, password));
    const auto key_bag =
        der::seq({der::oid("1.2.840.113549.1.12.10.1.2"), der::tlv(0xA0, epki), attributes});
    const auto key_contents = der::seq({key_bag});
    // Plain data is enough here, since the key inside the bag is already encrypted.
    const auto key_info =
        der::seq({der::oid("1.2.840.113549.1.7.1"), der::tlv(0xA0, octet_string(key_contents))});

    const auto auth_safe = der::seq({cert_info, key_info});
    const auto mac_salt = QV_TRY(random());
    const auto mac_key = pkcs12_kdf(DigestAlg::Sha256, bmp(password).bytes(), mac_salt, kPurposeMac,
                                    kIterations, 32);
    // auth_safe goes in without the OCTET STRING header added below, to match the bytes check_mac
    // works on.
    const auto mac = hmac(DigestAlg::Sha256, mac_key.bytes(), auth_safe);
    const auto mac_data =
        der::seq({der::seq({der::seq({der::oid("2.16.840.1.101.3.4.2.1")}), octet_string(mac)}),
                  octet_string(mac_salt), u32(kIterations)});
    return der::seq(
        {u32(3),
         der::seq({der::oid("1.2.840.113549.1.7.1"), der::tlv(0xA0, octet_string(auth_safe))}),
         mac_data});
}

} // namespace quorvant_sign::pkcs12
