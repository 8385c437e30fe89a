/*
 * Compares two listings pair by pair by position, so the same signatures in another order count as
 * different.
 */
#pragma once
// Comparing signature listings in tests: every field a listing reports.

#include <vector>

#include "quorvant_sign/types.hpp"

namespace quorvant_sign::testing {

inline bool same_listing(const std::vector<SignatureInfo>& a, const std::vector<SignatureInfo>& b) {
    // Equal sizes keep `b[i]` in range for each index of `a`; two empty listings are the same.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        const auto& y = b[i];
        // Rectangles compare as exact doubles, without tolerance, and an absent page or rectangle
        // equals only another absent one.
        if (x.field_name != y.field_name || x.page != y.page || x.rect != y.rect ||
            x.is_signed != y.is_signed || x.visible != y.visible ||
            x.doc_timestamp != y.doc_timestamp || x.status != y.status ||
            x.details != y.details || x.signer_name != y.signer_name || x.date != y.date ||
            x.revision != y.revision || x.signed_length != y.signed_length ||
            x.modification != y.modification || x.certifies != y.certifies ||
            x.docmdp_p != y.docmdp_p)
            return false;
    }
    return true;
}

}  // namespace quorvant_sign::testing
