#pragma once
// The ASN.1 codec of the signing library: a borrowed element reader with typed accessors, DER
// encoders, and the UTC time of certificates and signatures.
//
// The reader has two modes, chosen by whoever reads the outermost element and inherited by
// every element read from inside it: strict DER, and BER with indefinite lengths on
// constructed elements and segmented OCTET STRINGs. No other canonical rule is checked.

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_sign/error.hpp"

namespace quorvant_sign::der {

template <class T>
using Result = quorvant_core::Result<T, SignError>;
using View = std::span<const std::uint8_t>;

// At most this many indefinite-length elements nest directly inside one another.
inline constexpr unsigned kMaxIndefiniteDepth = 48;
// At most this many levels of constructed OCTET STRING segments.
inline constexpr unsigned kMaxSegmentDepth = 16;

struct Time;

// The bytes of an OCTET STRING: a view into the input when it was in one piece, an owned
// copy when segments were joined.
class Octets {
public:
    explicit Octets(View v) : view_(v) {}
    explicit Octets(std::vector<std::uint8_t> v) : joined_(std::move(v)), owned_(true) {}
    View bytes() const { return owned_ ? View(joined_) : view_; }
    bool owned() const { return owned_; }

private:
    View view_;
    std::vector<std::uint8_t> joined_;
    bool owned_ = false;
};

// One element. Both views point into the caller's buffer and live as long as it does.
struct Tlv {
    std::uint8_t tag = 0;  // the whole identifier octet
    View content;          // for an indefinite length: up to the end-of-contents marker
    View raw;              // identifier, length, content (and end-of-contents)
    bool ber = false;

    // The element at the start of `bytes` and what follows it. Callers outside the codec pass
    // depth 0.
    static Result<std::pair<Tlv, View>> read(View bytes, bool ber, unsigned depth);
    // The one element `bytes` holds; anything after it is an error.
    static Result<Tlv> only(View bytes, bool ber);

    // The elements of the content, in order, read in this element's mode.
    Result<std::vector<Tlv>> children() const;
    // This element when its tag is `tag`; else "{context}: expected tag 0x.., found 0x..".
    Result<Tlv> expect(std::uint8_t tag, std::string_view context) const;
    // The dotted text of an OBJECT IDENTIFIER.
    Result<std::string> oid() const;
    Result<std::uint64_t> u64() const;
    // A BIT STRING's bytes after its unused-bits octet (which must be zero).
    Result<View> bits() const;
    // An OCTET STRING, its segments joined in BER mode. Callers pass depth 0.
    Result<Octets> join(std::string_view context, unsigned depth = 0) const;
    // The text of a character string; absent for other tags.
    std::optional<std::string> text() const;
    Result<Time> time() const;
};

// The number of content octets before the end-of-contents marker of an indefinite-length
// element whose content starts `bytes`.
Result<std::size_t> contents_len(View bytes, unsigned depth);

// Encoders; each returns a fresh encoding.
std::vector<std::uint8_t> tlv(std::uint8_t tag, View content);
std::vector<std::uint8_t> seq(std::initializer_list<View> parts);
std::vector<std::uint8_t> seq(const std::vector<std::vector<std::uint8_t>>& parts);
std::vector<std::uint8_t> set_of(const std::vector<std::vector<std::uint8_t>>& parts);
// An INTEGER of an unsigned big-endian magnitude.
std::vector<std::uint8_t> uint(View magnitude);
std::vector<std::uint8_t> null();
std::vector<std::uint8_t> bit_string(View bytes);
// `dotted` must be one of the program's own well-formed constants.
std::vector<std::uint8_t> oid(std::string_view dotted);
// For dotted text from outside.
Result<std::vector<std::uint8_t>> try_oid(std::string_view dotted);
std::vector<std::uint8_t> algorithm(std::string_view dotted,
                                    const std::optional<std::vector<std::uint8_t>>& params = {});
SignError bad(std::string message);

// A date and time in UTC, fields kept as read (not range-checked), compared field by field.
struct Time {
    std::uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;

    // Seconds since 1970-01-01 00:00:00 UTC, floored towards minus infinity.
    static Time from_unix(std::int64_t seconds);
    Time add_seconds(std::int64_t seconds) const;
    // A PDF date ("D:YYYYMMDDHHmmSS+HH'mm'"), moved to UTC; absent when unreadable.
    static std::optional<Time> from_pdf(std::string_view text);
    // UTCTime for 1950 to 2049, else GeneralizedTime.
    std::vector<std::uint8_t> encode() const;
    // "2024.03.05 14:07:09 UTC".
    std::string to_string() const;

    friend auto operator<=>(const Time&, const Time&) = default;
};

}  // namespace quorvant_sign::der
