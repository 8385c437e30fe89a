// A document's encryption operations: owner access, reopening with the same handler, and new
// or removed encryption for saving.

#include <array>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_crypt/hash64.hpp"

namespace quorvant_cos::document {
namespace {

CosError unsupported(const quorvant_crypt::CryptError& e) {
    return CosError::unsupported(e.message());
}

std::string string_of(const std::vector<std::uint8_t>& v) { return std::string(v.begin(), v.end()); }

void put_le64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put_be64(std::string& out, std::uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<char>(static_cast<std::uint8_t>(v >> (8 * i))));
}

// A 16-byte file identifier derived from the caller's random seed (so the same seed gives the
// same identifier, which keeps saves reproducible in tests).
std::string identifier_from_seed(const std::array<std::uint8_t, 32>& seed) {
    static constexpr std::string_view kLabel = "quorvant id";
    std::string id;
    for (std::uint8_t which = 0; which < 2; ++which) {
        std::vector<std::uint8_t> input;
        put_le64(input, seed.size());
        input.insert(input.end(), seed.begin(), seed.end());
        input.push_back(which);
        put_le64(input, kLabel.size());
        input.insert(input.end(), kLabel.begin(), kLabel.end());
        put_be64(id, quorvant_crypt::siphash13(0, 0, input));
    }
    return id;
}

Object name(std::string_view n) { return Object::name(n); }
Object hex_string(const std::vector<std::uint8_t>& bytes) {
    return Object::string(string_of(bytes), true);
}

// ISO 32000-1 Table 20 and 21 (ISO 32000-2 Table 27 for revision 6).
Dict encrypt_dictionary(const quorvant_crypt::EncryptDict& e) {
    Dict d;
    d.set("Filter", name("Standard"));
    d.set("V", Object::integer(e.v));
    d.set("R", Object::integer(e.r));
    d.set("Length", Object::integer(e.length));
    d.set("O", hex_string(e.o));
    d.set("U", hex_string(e.u));
    d.set("P", Object::integer(e.p));
    if (e.v >= 4) {
        Dict std_cf;
        std_cf.set("Type", name("CryptFilter"));
        std_cf.set("CFM", name(e.v == 4 ? "AESV2" : "AESV3"));
        std_cf.set("Length", Object::integer(e.v == 4 ? 16 : 32));
        std_cf.set("AuthEvent", name("DocOpen"));
        Dict cf;
        cf.set("StdCF", Object(std::move(std_cf)));
        d.set("CF", Object(std::move(cf)));
        d.set("StmF", name("StdCF"));
        d.set("StrF", name("StdCF"));
        if (!e.encrypt_metadata) d.set("EncryptMetadata", Object::boolean(false));
        if (e.v != 4) {
            d.set("OE", hex_string(e.oe));
            d.set("UE", hex_string(e.ue));
            d.set("Perms", hex_string(e.perms));
        }
    }
    return d;
}

}  // namespace

Result<void> Document::unlock(std::string_view password) {
    if (!read_handler_ || !read_handler_->restricted()) return {};
    auto owner = read_handler_->authenticate_owner(security::first_id(trailer_), password);
    if (!owner) {
        if (owner.error().kind == quorvant_crypt::CryptError::Kind::WrongPassword)
            return std::unexpected(CosError::wrong_password());
        return std::unexpected(unsupported(owner.error()));
    }
    // Same key: objects already cached stay valid.
    read_handler_ = std::make_shared<const security::SecurityHandler>(std::move(*owner));
    return {};
}

Result<Document> Document::open_with_same_credentials(bytes::SharedBuf bytes) const {
    Credentials credentials;
    if (read_handler_) {
        credentials.handler = read_handler_;
        credentials.first_id = string_of(security::first_id(trailer_));
    }
    return open_as(std::move(bytes), credentials, decode_limit_);
}

Result<void> Document::set_encryption(const quorvant_crypt::EncryptionOptions& options) {
    std::vector<std::uint8_t> id;
    const Object* old_id = trailer_.get("ID");
    if (const Array* a = old_id ? old_id->as_array() : nullptr; a && a->size() == 2) {
        if (const PdfString* s = (*a)[0].as_string()) id.assign(s->bytes.begin(), s->bytes.end());
    } else {
        const std::string x = identifier_from_seed(options.seed);
        trailer_.set("ID", Object(Array{Object::string(x, true), Object::string(x, true)}));
        id.assign(x.begin(), x.end());
    }

    auto created = quorvant_crypt::create(options, id);
    if (!created) return std::unexpected(unsupported(created.error()));
    auto handler = std::make_shared<const security::SecurityHandler>(std::move(*created));

    Dict dict = encrypt_dictionary(handler->dict());
    if (const auto old = trailer_.reference("Encrypt")) free(old->num, old->generation);
    const ObjRef ref = add(Object(std::move(dict)));
    trailer_.set("Encrypt", Object(ObjRef{ref.num, 0}));

    write_handler_ = std::move(handler);
    write_encrypt_num_ = ref.num;
    security_changed_ = true;
    return {};
}

void Document::remove_encryption() {
    if (const auto old = trailer_.reference("Encrypt")) free(old->num, old->generation);
    trailer_.remove("Encrypt");
    write_handler_.reset();
    write_encrypt_num_.reset();
    security_changed_ = true;
}

}  // namespace quorvant_cos::document
