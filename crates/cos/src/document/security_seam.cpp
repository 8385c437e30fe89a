// Authentication at opening and decryption of loaded objects: where the standard security
// handler meets the document store.

#include <fmt/core.h>
#include <openssl/crypto.h>

#include "document/caches.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"

namespace quorvant_cos::document {
namespace {

// Maps the crypt layer's failures to this module's errors. A wrong password splits in two: with a
// password given it is reported as wrong, with none given as required, so a caller knows whether
// to ask or to ask again.
CosError from_crypt(const quorvant_crypt::CryptError& e, bool password_given) {
    switch (e.kind) {
        case quorvant_crypt::CryptError::Kind::WrongPassword:
            return password_given ? CosError::wrong_password() : CosError::password_required();
        case quorvant_crypt::CryptError::Kind::Unsupported:
        case quorvant_crypt::CryptError::Kind::Malformed:
            return CosError::unsupported(e.message());
    }
    std::unreachable();
}

}  // namespace

Credentials::~Credentials() {
    // OPENSSL_cleanse is used because a plain memset just before the string is freed may be
    // optimised away.
    if (password && !password->empty()) OPENSSL_cleanse(password->data(), password->size());
}

Result<void> Document::authenticate(const object::Object& encrypt, const Credentials& credentials) {
    // A fresh identity makes every ReadState taken earlier stop matching, even if trailer and
    // edits end up equal.
    identity_ = std::make_shared<const Identity>();
    // A second authentication (after a rebuild) starts from nothing: objects must be read raw.
    read_handler_.reset();
    read_encrypt_num_.reset();
    caches_ = std::make_shared<Caches>();

    std::optional<Dict> dict;
    std::optional<std::uint32_t> encrypt_num;
    if (const Dict* direct = encrypt.as_dict()) {
        dict = *direct;
    } else if (const auto ref = encrypt.as_ref()) {
        // This get runs while read_handler_ is empty, so the dictionary comes back undecrypted,
        // which is needed because its values are the input for building the handler.
        const ObjectPtr found = get(ref->num);
        if (const Dict* d = found->as_dict()) dict = *d;
        else if (const Stream* s = found->as_stream()) dict = s->dict;
        if (dict) encrypt_num = ref->num;
    }
    if (!dict) {
        note_repair(
            "the trailer names an /Encrypt dictionary that does not exist; reading the file as "
            "unencrypted");
        trailer_.remove("Encrypt");
        return {};
    }

    quorvant_crypt::EncryptDict read = security::read_encrypt_dict(*this, *dict);
    const std::vector<std::uint8_t> id = security::first_id(trailer_);
    std::shared_ptr<const security::SecurityHandler> handler;
    if (credentials.handler) {
        const auto& given = *credentials.handler;
        const std::vector<std::uint8_t> given_id(credentials.first_id.begin(),
                                                 credentials.first_id.end());
        // A ready handler skips the password check, so it is accepted only if its dictionary and
        // first ID both equal this file's.
        if (!(read == given.dict()) || id != given_id)
            return std::unexpected(CosError::password_required());
        handler = credentials.handler;
    } else {
        const std::optional<std::string_view> password =
            credentials.password ? std::optional<std::string_view>(*credentials.password)
                                 : std::nullopt;
        auto opened = quorvant_crypt::SecurityHandler::open(std::move(read), id, password);
        if (!opened)
            return std::unexpected(from_crypt(opened.error(), credentials.password.has_value()));
        handler = std::make_shared<const security::SecurityHandler>(std::move(*opened));
    }

    read_handler_ = std::move(handler);
    read_encrypt_num_ = encrypt_num;
    // Whatever was loaded above was cached without decryption; new caches make those objects load
    // again through the handler.
    caches_ = std::make_shared<Caches>();
    return {};
}

// Applies the handler to one whole object. The number and generation must be those of the object's
// own definition, since they are handed on to the walk; without a handler the object passes
// through unchanged.
Result<object::Object> Document::decrypt_loaded(object::Object obj, ObjRef ref) const {
    if (!read_handler_) return obj;
    return security::walk(obj, *read_handler_, ref.num, ref.generation,
                          security::WalkMode::Decrypt);
}

}  // namespace quorvant_cos::document
