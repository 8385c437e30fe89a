#pragma once
// The standard security handler as the document store uses it: the handler a document holds,
// the reading of an /Encrypt dictionary, and the walk that decrypts every string and stream of
// a loaded object and encrypts those of a written one (ISO 32000-1 §7.6).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/object.hpp"
#include "quorvant_crypt/handler.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_cos::security {

// The handler a document keeps (read_handler / write_handler): immutable, shared through
// std::shared_ptr<const SecurityHandler> by every copy and thread without a lock.
class SecurityHandler : public quorvant_crypt::SecurityHandler {
public:
    explicit SecurityHandler(quorvant_crypt::SecurityHandler handler)
        : quorvant_crypt::SecurityHandler(std::move(handler)) {}
};

// Decrypt: loading, with read_handler. Encrypt: writing while the security is unchanged, with
// read_handler. EncryptChanged: writing after set_encryption, with write_handler; it also
// drops /Crypt filters that name no crypt filter of the new handler.
enum class WalkMode : std::uint8_t { Decrypt = 0, Encrypt = 1, EncryptChanged = 2 };

// A new object of the same shape with every string and stream (en|de)crypted under the key of
// object (number, generation). Signature /Contents, cross-reference stream data when
// decrypting and unencrypted /Metadata are left alone. Never fails. Callers skip the /Encrypt
// dictionary's own object.
object::Object walk(const object::Object& object, const quorvant_crypt::SecurityHandler& handler,
                    std::uint32_t number, std::uint16_t generation, WalkMode mode);

// The bytes of the string at `key`, resolved through the document; empty for anything else.
std::vector<std::uint8_t> bytes_of(const document::Document& document, const Dict& dict,
                                   std::string_view key);

// An /Encrypt dictionary read into the handler's record (values resolved through the document
// where the PDF allows indirect objects).
quorvant_crypt::EncryptDict read_encrypt_dict(const document::Document& document,
                                              const Dict& dict);

// The bytes of the first element of the trailer's /ID when it is a non-empty array whose first
// element is a string; otherwise empty.
std::vector<std::uint8_t> first_id(const Dict& trailer);

}  // namespace quorvant_cos::security
