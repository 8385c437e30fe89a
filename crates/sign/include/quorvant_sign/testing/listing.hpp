#pragma once
// Comparing signature listings in tests: every field a listing reports.

#include <vector>

#include "quorvant_sign/types.hpp"

namespace quorvant_sign::testing {

inline bool same_listing(const std::vector<SignatureInfo>& a, const std::vector<SignatureInfo>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].field != b[i].field || a[i].is_signed != b[i].is_signed ||
            a[i].byte_range != b[i].byte_range || a[i].signer != b[i].signer ||
            a[i].date != b[i].date)
            return false;
    }
    return true;
}

}  // namespace quorvant_sign::testing
