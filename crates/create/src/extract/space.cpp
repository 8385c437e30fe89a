// An image's /ColorSpace read into the four models extraction converts from.

#include "quorvant_create/extract.hpp"

#include <fmt/format.h>

#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_create::extract {

namespace {

using quorvant_cos::object::Array;
using quorvant_cos::object::Object;

// Limit in bytes on a decoded lookup stream. The largest table that indexes can address is 256
// entries of 4 components, 1024 bytes, so this leaves ample room.
constexpr std::size_t kMaxLookup = 65536;

// A PDF name can hold bytes that aren't UTF-8, hence the lossy conversion before it enters the
// message.
std::string refused(std::string_view name) {
    return fmt::format("{} images can't be exported yet", quorvant_core::utf8::lossy(name));
}

// For the kinds that need nothing but the kind; hival, lookup and base keep their defaults.
Space plain(Space::Kind kind) {
    Space s;
    s.kind = kind;
    return s;
}

// Inline images may shorten the name to I, so both spellings count.
bool is_indexed_name(std::string_view n) { return n == "Indexed" || n == "I"; }

// Reads an array of family name, base space, highest index and lookup table. An Indexed base is
// refused here, as a bare name or as an array, before space() is called; otherwise space() would
// come back to this function, and a base that refers to its own array would recurse without end.
Result<Space> indexed(const Doc& doc, const Array& a) {
    if (a.size() > 1) {
        const auto second = doc.resolve(a[1]);
        if (auto n = second->as_name(); n && is_indexed_name(*n))
            return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
        if (const auto* arr = second->as_array(); arr && !arr->empty()) {
            if (auto n = (*arr)[0].as_name(); n && is_indexed_name(*n))
                return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
        }
    }
    // With no second element a null goes in, and the error from space() for a missing colour space
    // comes back.
    auto base = space(doc, a.size() > 1 ? &a[1] : nullptr);
    if (!base) return std::unexpected(base.error());
    std::optional<std::int64_t> hival;
    if (a.size() > 2) {
        const auto third = doc.resolve(a[2]);
        if (third->kind() == Object::Kind::Integer) hival = third->as_int();
    }
    // hival is the last valid index, not the count: 255 means 256 entries. The range check is also
    // what makes the narrowing to 8 bits below lossless.
    if (!hival || *hival < 0 || *hival > 255)
        return std::unexpected(std::string("an indexed colour space with an invalid hival"));
    Space s;
    s.kind = Space::Indexed;
    s.hival = static_cast<std::uint8_t>(*hival);
    const auto fourth = a.size() > 3 ? doc.resolve(a[3]) : nullptr;
    // The table may be a string or a stream. Either way it holds one base colour per index, one
    // byte a component: hival 3 over an RGB base takes 4 × 3 = 12 bytes.
    if (fourth && fourth->as_string()) {
        const auto& bytes = fourth->as_string()->bytes;
        s.lookup.assign(bytes.begin(), bytes.end());
    } else if (fourth && fourth->as_stream()) {
        auto data = fourth->as_stream()->decoded_within(kMaxLookup);
        if (!data || data->size() > kMaxLookup)
            return std::unexpected(std::string("an indexed colour space with an oversized or damaged lookup table"));
        s.lookup = std::move(*data);
    } else {
        return std::unexpected(std::string("an indexed colour space without a lookup table"));
    }
    s.base = std::make_shared<const Space>(std::move(*base));
    return s;
}

}  // namespace

// Counts the samples stored per pixel, so Indexed gives 1, the index itself; the width of a
// looked-up colour is the count of the base.
unsigned Space::components() const {
    switch (kind) {
    case Gray: return 1;
    case Rgb: return 3;
    case Cmyk: return 4;
    case Indexed: return 1;
    }
    return 1;
}

// Takes a name or an array, direct or by reference. An Indexed array goes to indexed(), which
// calls back here for its base, one level deep at most.
Result<Space> space(const Doc& doc, const Object* value) {
    if (value == nullptr) return std::unexpected(std::string("the image has no colour space"));
    const auto resolved = doc.resolve(*value);
    if (auto name = resolved->as_name()) {
        // The calibrated spaces share the plain device kinds; their white point and gamma aren't
        // carried into the result.
        if (*name == "DeviceGray" || *name == "G" || *name == "CalGray") return plain(Space::Gray);
        if (*name == "DeviceRGB" || *name == "RGB" || *name == "CalRGB") return plain(Space::Rgb);
        if (*name == "DeviceCMYK" || *name == "CMYK") return plain(Space::Cmyk);
        return std::unexpected(refused(*name));
    }
    const auto* a = resolved->as_array();
    // The family name has to stand directly in the first slot, since that element isn't resolved.
    if (a == nullptr || a->empty() || !(*a)[0].as_name())
        return std::unexpected(std::string("a damaged colour space"));
    const std::string_view family = *(*a)[0].as_name();
    if (family == "CalGray") return plain(Space::Gray);
    if (family == "CalRGB") return plain(Space::Rgb);
    if (family == "ICCBased") {
        const auto profile = a->size() > 1 ? doc.resolve((*a)[1]) : nullptr;
        if (!profile || !profile->as_stream()) return std::unexpected(std::string("a damaged ICC colour space"));
        // Only the component count N picks the model; the profile data isn't read. A missing N
        // becomes 0 and falls to the error.
        switch (profile->as_stream()->dict.integer("N").value_or(0)) {
        case 1: return plain(Space::Gray);
        case 3: return plain(Space::Rgb);
        case 4: return plain(Space::Cmyk);
        default:
            return std::unexpected(std::string("an ICC colour space with an unusual number of components"));
        }
    }
    if (is_indexed_name(family)) return indexed(doc, *a);
    // Families such as Separation or Lab end here, with their name in the message.
    return std::unexpected(refused(family));
}

}  // namespace quorvant_create::extract
