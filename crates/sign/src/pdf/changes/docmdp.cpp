// The certification level of a signature and what each level permits.

#include "quorvant_sign/pdf/validate.hpp"

#include "quorvant_sign/pdf/changes.hpp"

#include <cmath>
#include <limits>

namespace quorvant_sign::pdf::validate {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

const Dict* dict_of(const Object& o) {
    if (const auto* d = o.as_dict()) return d;
    if (const auto* s = o.as_stream()) return &s->dict;
    return nullptr;
}

// Values outside the range move to the nearest level: -4 and 0 give 1, and 7 gives 3.
std::uint8_t clamped(std::int64_t p) {
    if (p <= 1) return 1;
    if (p >= 3) return 3;
    return 2;
}

// /P as given: integers clamp, integral finite reals too; anything else is the default 2.
std::uint8_t level_of(const Object* p) {
    if (!p) return 2;
    if (const auto* i = std::get_if<std::int64_t>(&p->value)) return clamped(*i);
    if (const auto* d = std::get_if<double>(&p->value)) {
        // 3.0 is taken as 3, while 2.5, NaN and infinity get the default.
        if (!std::isfinite(*d) || std::trunc(*d) != *d) return 2;
        // Reals this large could not be cast to a 64-bit integer, so they are clamped before the
        // cast.
        if (*d >= 9.2e18) return 3;
        if (*d <= -9.2e18) return 1;
        return clamped(static_cast<std::int64_t>(*d));
    }
    return 2;
}

} // namespace

// An empty result means the signature does not certify. The first DocMDP entry decides and later
// ones are not read; if its parameters are missing or unusable, the level is 2.
std::optional<std::uint8_t> docmdp(const quorvant_cos::document::Document& doc,
                                   const Dict& signature) {
    const Object* reference = signature.get("Reference");
    if (!reference) return std::nullopt;
    const auto list = doc.resolve(*reference);
    const auto* entries = list->as_array();
    if (!entries) return std::nullopt;
    for (const Object& e : *entries) {
        const auto entry = doc.resolve(e);
        const Dict* d = dict_of(*entry);
        if (!d || d->name("TransformMethod") != "DocMDP") continue;
        const Object* params = d->get("TransformParams");
        if (!params) return 2;
        const auto resolved = doc.resolve(*params);
        const Dict* p = dict_of(*resolved);
        if (!p) return 2;
        return level_of(p->get("P"));
    }
    return std::nullopt;
}

// The level counts only for certified documents: comments at level 2 are refused there but allowed
// otherwise. Classes not named here, page content among them, are refused in both cases. The
// classifier narrows the first group further at level 1.
bool permitted(std::string_view change_class, bool certified, std::uint8_t level) {
    namespace c = changes::classes;
    if (change_class == c::kSignature || change_class == c::kMetadata ||
        change_class == c::kSecurityStore)
        return true;
    if (change_class == c::kFormFill) return !certified || level == 2 || level == 3;
    if (change_class == c::kComments) return !certified || level == 3;
    return false;
}

} // namespace quorvant_sign::pdf::validate
