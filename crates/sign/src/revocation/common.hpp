#pragma once
// Helpers shared by the OCSP and CRL readers.

#include "quorvant_sign/revocation.hpp"

#include <string>

namespace quorvant_sign::revocation::detail {

inline SignError error(std::string_view detail) {
    return der::bad("revocation: " + std::string(detail));
}

inline Bytes copy(View v) {
    return {v.begin(), v.end()};
}

// A serial number without one leading sign byte.
inline View serial_value(View v) {
    return v.size() >= 2 && v[0] == 0 ? v.subspan(1) : v;
}

inline bool same_bytes(View a, View b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// Inside [from, to], both bounds included; no upper bound when `to` is absent.
inline bool within(const der::Time& at, const der::Time& from, const std::optional<der::Time>& to) {
    return !(at < from) && !(to && *to < at);
}

} // namespace quorvant_sign::revocation::detail
