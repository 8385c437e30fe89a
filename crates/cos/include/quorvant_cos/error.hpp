#pragma once
// The one error type of the PDF foundation, and the object reference it names.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvant_cos {

namespace object {

// An indirect reference; the key of every map of objects. Ordered by number, then generation.
struct ObjRef {
    std::uint32_t num = 0;
    std::uint16_t generation = 0;

    friend bool operator==(const ObjRef&, const ObjRef&) = default;
    friend auto operator<=>(const ObjRef&, const ObjRef&) = default;

    // "12 0 R".
    std::string to_string() const;
    // "ObjRef { num: 12, generation: 0 }".
    std::string debug() const;
};

} // namespace object

using object::ObjRef;

struct CosError {
    enum class Kind {
        NotPdf,
        Syntax,
        Missing,
        NotDictionary,
        Decode,
        PasswordRequired,
        WrongPassword,
        Unsupported,
        Poisoned,
        ReadOnlyDecodeLimit,
    };

    Kind kind = Kind::Syntax;
    // Syntax: the short lower-case message; Decode and Unsupported: the detail text.
    std::string text;
    // Syntax: byte offset in the parsed bytes (0 where a failure has no offset).
    std::size_t offset = 0;
    // Missing: the object number (in ref.num). NotDictionary: the reference.
    ObjRef ref;

    static CosError not_pdf() { return {Kind::NotPdf, {}, 0, {}}; }
    static CosError syntax(std::string message, std::size_t at) {
        return {Kind::Syntax, std::move(message), at, {}};
    }
    static CosError missing(std::uint32_t num) { return {Kind::Missing, {}, 0, {num, 0}}; }
    static CosError not_dictionary(ObjRef r) { return {Kind::NotDictionary, {}, 0, r}; }
    static CosError decode(std::string detail) { return {Kind::Decode, std::move(detail), 0, {}}; }
    static CosError password_required() { return {Kind::PasswordRequired, {}, 0, {}}; }
    static CosError wrong_password() { return {Kind::WrongPassword, {}, 0, {}}; }
    static CosError unsupported(std::string detail) {
        return {Kind::Unsupported, std::move(detail), 0, {}};
    }
    static CosError poisoned() { return {Kind::Poisoned, {}, 0, {}}; }
    static CosError read_only_decode_limit() { return {Kind::ReadOnlyDecodeLimit, {}, 0, {}}; }

    // The text users see, e.g. "syntax error at byte 120: unterminated string".
    std::string message() const;

    friend bool operator==(const CosError&, const CosError&) = default;
};

} // namespace quorvant_cos

template <> struct std::hash<quorvant_cos::object::ObjRef> {
    std::size_t operator()(const quorvant_cos::object::ObjRef& r) const noexcept {
        return std::hash<std::uint64_t>{}((std::uint64_t{r.num} << 16) | r.generation);
    }
};
