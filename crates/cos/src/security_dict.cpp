#include <limits>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"

namespace quorvant_cos::security {
namespace {

using quorvant_crypt::Bytes;
using quorvant_crypt::Method;

Bytes bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::optional<std::int64_t> resolved_int(const document::Document& doc, const Dict& d,
                                         std::string_view key) {
    const Object* v = d.get(key);
    if (!v) return std::nullopt;
    return doc.resolve(*v)->as_int();
}

Method method_of(const Dict& filter) {
    const auto cfm = filter.name("CFM");
    if (!cfm) return Method::None;
    if (*cfm == "AESV2") return Method::AesV2;
    if (*cfm == "AESV3") return Method::AesV3;
    if (*cfm == "V2") return Method::V2;
    return Method::None;
}

// A dictionary, or a stream's dictionary, after resolving.
std::optional<Dict> resolved_dict(const document::Document& doc, const Object* v) {
    if (!v) return std::nullopt;
    const document::ObjectPtr o = doc.resolve(*v);
    if (const Dict* d = o->as_dict()) return *d;
    if (const Stream* s = o->as_stream()) return s->dict;
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> bytes_of(const document::Document& document, const Dict& dict,
                                   std::string_view key) {
    const Object* v = dict.get(key);
    if (!v) return {};
    const document::ObjectPtr o = document.resolve(*v);
    if (const PdfString* s = o->as_string()) return bytes(s->bytes);
    return {};
}

quorvant_crypt::EncryptDict read_encrypt_dict(const document::Document& document,
                                              const Dict& dict) {
    quorvant_crypt::EncryptDict e;
    const std::optional<Dict> cf = resolved_dict(document, dict.get("CF"));
    if (cf) {
        for (const auto& [name, value] : *cf) {
            const document::ObjectPtr o = document.resolve(value);
            if (const Dict* filter = o->as_dict()) e.cf.emplace_back(bytes(name), method_of(*filter));
        }
    }
    e.v = resolved_int(document, dict, "V").value_or(0);
    if (e.v >= 5) {
        e.length = 256;
    } else if (e.v == 4) {
        e.length = 128;
        // /CF /StdCF /Length: bytes when small (as ISO 32000-1 Table 25 says), bits otherwise
        // (as some writers put it).
        if (cf) {
            if (const auto std_cf = resolved_dict(document, cf->get("StdCF"))) {
                if (const Object* len = std_cf->get("Length")) {
                    if (const auto n = len->as_int(); n && *n > 0) e.length = *n < 33 ? *n * 8 : *n;
                }
            }
        }
    } else {
        e.length = resolved_int(document, dict, "Length").value_or(40);
    }
    if (const auto f = dict.name("Filter")) e.filter = bytes(*f);
    e.r = resolved_int(document, dict, "R").value_or(0);
    e.o = bytes_of(document, dict, "O");
    e.u = bytes_of(document, dict, "U");
    e.oe = bytes_of(document, dict, "OE");
    e.ue = bytes_of(document, dict, "UE");
    e.perms = bytes_of(document, dict, "Perms");
    // Writers store /P both signed and as its unsigned 32-bit value: keep the low 32 bits.
    if (const auto p = resolved_int(document, dict, "P"))
        e.p = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*p)));
    if (const Object* em = dict.get("EncryptMetadata")) {
        if (const auto b = em->as_bool()) e.encrypt_metadata = *b;
    }
    if (const auto n = dict.name("StmF")) e.stm_f = bytes(*n);
    if (const auto n = dict.name("StrF")) e.str_f = bytes(*n);
    if (const auto n = dict.name("EFF"); n && !n->empty()) e.eff = bytes(*n);
    return e;
}

std::vector<std::uint8_t> first_id(const Dict& trailer) {
    const Object* id = trailer.get("ID");
    const Array* a = id ? id->as_array() : nullptr;
    if (!a || a->empty()) return {};
    const PdfString* s = (*a)[0].as_string();
    return s ? bytes(s->bytes) : std::vector<std::uint8_t>{};
}

}  // namespace quorvant_cos::security
