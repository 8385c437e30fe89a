#include "quorvant_cos/security.hpp"

#include <algorithm>

namespace quorvant_cos::security {
namespace {

using quorvant_crypt::Method;
using object::Array;
using object::Name;

// Parsed objects nest at most parser::kMaxDepth deep; objects built in memory are bounded here
// so that a runaway structure cannot exhaust the stack. Deeper values are copied as they are.
constexpr unsigned kMaxWalkDepth = 512;

std::span<const std::uint8_t> as_bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

bool is_name(const Object* o, std::string_view name) {
    const auto n = o ? o->as_name() : std::nullopt;
    return n && *n == name;
}

// ISO 32000-1 §7.6.1: the /Contents of a signature dictionary is not encrypted. A field or
// annotation (it has /Subtype) is no signature dictionary.
bool is_signature_dict(const Dict& d) {
    if (d.get("Subtype") != nullptr) return false;
    if (const Object* type = d.get("Type"))
        return is_name(type, "Sig") || is_name(type, "DocTimeStamp");
    const Object* contents = d.get("Contents");
    const Object* range = d.get("ByteRange");
    return contents && contents->as_string() && range && range->as_array();
}

struct Walker {
    const quorvant_crypt::SecurityHandler& handler;
    std::uint32_t number;
    std::uint16_t generation;
    WalkMode mode;

    bool encrypting() const { return mode != WalkMode::Decrypt; }

    std::vector<std::uint8_t> apply(Method method, std::span<const std::uint8_t> data) const {
        return quorvant_crypt::SecurityHandler::apply(handler.key(), method, number, generation,
                                                      data, encrypting());
    }

    Method string_method() const {
        return handler.dict().v < 4 ? Method::V2 : handler.methods().strings;
    }

    Dict walk_dict(const Dict& d, bool signature_rules, unsigned depth) const {
        const bool signature = signature_rules && is_signature_dict(d);
        Dict out;
        for (const auto& [key, value] : d) {
            if (signature && key == "Contents" && value.as_string()) {
                out.set(key, value);
            } else {
                out.set(key, walk(value, depth + 1));
            }
        }
        return out;
    }

    Object walk(const Object& o, unsigned depth) const {
        if (depth > kMaxWalkDepth) return o;
        switch (o.kind()) {
            case object::ObjectKind::String: {
                const PdfString& s = *o.as_string();
                return Object(PdfString{string_of(apply(string_method(), as_bytes(s.bytes))),
                                        s.hex || encrypting()});
            }
            case object::ObjectKind::Array: {
                Array out;
                out.reserve(o.as_array()->size());
                for (const Object& item : *o.as_array()) out.push_back(walk(item, depth + 1));
                return Object(std::move(out));
            }
            case object::ObjectKind::Dictionary:
                return Object(walk_dict(*o.as_dict(), true, depth));
            case object::ObjectKind::Stream:
                return walk_stream(*o.as_stream(), depth);
            case object::ObjectKind::Null:
            case object::ObjectKind::Boolean:
            case object::ObjectKind::Integer:
            case object::ObjectKind::Real:
            case object::ObjectKind::Name:
            case object::ObjectKind::Reference:
                return o;
        }
        std::unreachable();
    }

    static std::string string_of(const std::vector<std::uint8_t>& v) {
        return std::string(v.begin(), v.end());
    }

    // The first /Crypt entry of /Filter (ISO 32000-1 §7.4.10) and its crypt filter name.
    struct CryptFilter {
        std::size_t position = 0;
        std::string name = "Identity";
    };

    static std::optional<CryptFilter> crypt_filter(const Dict& d) {
        const Object* filter = d.get("Filter");
        if (!filter) return std::nullopt;
        std::optional<std::size_t> pos;
        if (is_name(filter, "Crypt")) {
            pos = 0;
        } else if (const Array* a = filter->as_array()) {
            for (std::size_t i = 0; i < a->size(); ++i) {
                if (is_name(&(*a)[i], "Crypt")) {
                    pos = i;
                    break;
                }
            }
        }
        if (!pos) return std::nullopt;
        CryptFilter cf{*pos, "Identity"};
        const Object* parms = d.get("DecodeParms");
        const Dict* pd = nullptr;
        if (parms) {
            if (const Dict* direct = parms->as_dict(); direct && *pos == 0) {
                pd = direct;
            } else if (const Array* a = parms->as_array(); a && *pos < a->size()) {
                const Object& item = (*a)[*pos];
                if (const Dict* di = item.as_dict()) pd = di;
                else if (const Stream* si = item.as_stream()) pd = &si->dict;
            }
        }
        if (pd) {
            if (const auto n = pd->name("Name")) cf.name = std::string(*n);
        }
        return cf;
    }

    static void remove_crypt_filter(Dict& d, std::size_t i) {
        std::size_t remaining = 0;
        if (Object* filter = d.get_mut("Filter"); filter && filter->as_array()) {
            Array shorter = *filter->as_array();
            if (i < shorter.size()) shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
            remaining = shorter.size();
            if (remaining > 0) d.set("Filter", Object(std::move(shorter)));
        }
        if (Object* parms = d.get_mut("DecodeParms")) {
            if (parms->as_dict() && i == 0) {
                d.remove("DecodeParms");
            } else if (const Array* a = parms->as_array(); a && a->size() > i) {
                Array shorter = *a;
                shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(i));
                d.set("DecodeParms", Object(std::move(shorter)));
            }
        }
        if (remaining == 0) {
            d.remove("Filter");
            if (const Object* parms = d.get("DecodeParms");
                parms && parms->as_array() && parms->as_array()->empty())
                d.remove("DecodeParms");
        }
    }

    bool handler_has_filter(std::string_view name) const {
        const auto& cf = handler.dict().cf;
        return std::any_of(cf.begin(), cf.end(), [&](const auto& entry) {
            return std::string_view(reinterpret_cast<const char*>(entry.first.data()),
                                    entry.first.size()) == name;
        });
    }

    Object walk_stream(const Stream& s, unsigned depth) const {
        const auto type = s.dict.name("Type");
        const bool xref = type && *type == "XRef";
        // ISO 32000-1 §7.5.8.2: strings in a cross-reference stream's dictionary are never
        // encrypted (its /ID is the file identifier the keys are made from), so they are
        // neither decrypted nor encrypted here.
        Dict dict = xref ? s.dict : walk_dict(s.dict, false, depth);
        if (xref && mode == WalkMode::Decrypt) return Object(Stream(std::move(dict), s.data));
        if (type && *type == "Metadata" && !handler.dict().encrypt_metadata)
            return Object(Stream(std::move(dict), s.data));

        std::optional<CryptFilter> cf = crypt_filter(s.dict);
        if (cf && mode == WalkMode::EncryptChanged && !handler_has_filter(cf->name)) {
            remove_crypt_filter(dict, cf->position);
            cf.reset();
        }
        Method method;
        if (handler.dict().v < 4) {
            method = Method::V2;
        } else if (cf) {
            method = quorvant_crypt::Methods::get(handler.filters(), as_bytes(cf->name));
        } else if (type && *type == "EmbeddedFile") {
            method = handler.methods().files;
        } else {
            method = handler.methods().streams;
        }
        // Unencrypted data stays shared: the bytes would be the same.
        if (method == Method::None) return Object(Stream(std::move(dict), s.data));
        return Object(Stream::from_raw(std::move(dict), apply(method, s.data.view())));
    }
};

}  // namespace

Object walk(const Object& object, const quorvant_crypt::SecurityHandler& handler,
            std::uint32_t number, std::uint16_t generation, WalkMode mode) {
    return Walker{handler, number, generation, mode}.walk(object, 0);
}

}  // namespace quorvant_cos::security
