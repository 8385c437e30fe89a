#pragma once
// Signing identities of the system key store. On Linux the store is the freedesktop Secret
// Service (through libsecret): one item per identity under the schema `kSchema`, with the
// attributes kind "identity", `sha256` (the certificate's SHA-256 in lowercase hex) and
// `certificate` (its DER in base64), whose secret is the PKCS #8 key as base64 text. Issuer
// certificates are items of kind "certificate" with the same two certificate attributes.
//
// Listing reads attributes only and never unlocks the store. The key is loaded from the store
// only for the one signing call (which may unlock the collection) and wiped right after it.
// Nothing is cached: every call asks the store afresh. Calls block on D-Bus; run them off the
// interface thread.

#include "quorvant_sign/pkcs12.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_sign::keychain {

template <class T> using Result = quorvant_core::Result<T, SignError>;
using View = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

inline constexpr std::string_view kSchema = "org.kestrelon.DigitalId";
inline constexpr std::string_view kReferencePrefix = "keychain:";

// The private key of one identity, left in the store until it signs.
class KeychainKey final : public keys::ExternalKey {
  public:
    // `sha256_hex` names the identity's item; `collection` is the alias of the collection
    // searched ("login", "default"), or empty for all of them.
    KeychainKey(std::string sha256_hex, std::string collection, bool is_rsa);
    bool is_rsa() const { return is_rsa_; }
    // SHA-384 and SHA-512 as asked, SHA-256 for any other digest; "the Keychain didn't sign: {}"
    // when the store does not give the key or the key cannot sign.
    Result<std::vector<std::uint8_t>> sign(keys::DigestAlg alg, View message) const override;

  private:
    std::string sha256_hex_;
    std::string collection_;
    bool is_rsa_ = false;
};

// One item found by a search: its attributes.
struct Item {
    std::map<std::string, std::string> attributes;
};

// The items of one search, or the store's own description of why it failed.
struct Search {
    std::vector<Item> items;
    std::optional<std::string> failure;
    std::string collection; // the collection searched, empty for all
};

// Identities of the store (or of the collection with the alias `collection`), in the order the
// store returns them; an empty store is an empty list.
Result<std::vector<pkcs12::DigitalId>>
identities(const std::optional<std::string>& collection = {});
// "keychain:" and the SHA-256 of the certificate's DER in 64 lowercase hex digits.
std::string reference(const x509::Certificate& certificate);
// The identity whose reference is `text`, else the first whose subject's first common name is
// `text` without its leading "keychain:" prefixes; its chain comes from the store's issuer
// certificates, never from the network.
Result<pkcs12::DigitalId> find(std::string_view text);
// The identities among the items of one search; with `smart_card` set, certificates whose key
// usage allows neither signatures nor non-repudiation are left out.
Result<std::vector<pkcs12::DigitalId>> collect(const Search& search, bool smart_card);

} // namespace quorvant_sign::keychain
