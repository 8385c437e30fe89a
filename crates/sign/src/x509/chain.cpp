/*
 * Builds the chain from a signer upwards out of a pool of candidate issuers. At each step the
 * first candidate that matches by name, has signed the current certificate and passes refusal is
 * taken, and earlier choices are not revisited. The result holds pointers to signer and into pool,
 * so both must outlive it. Reaching the end says nothing about trust in the last certificate.
 */
#include "quorvant_sign/x509.hpp"

#include <algorithm>

namespace quorvant_sign::x509 {

namespace {

pdf::types::Detail note(std::string_view sentence, const Certificate& issuer,
                        const Certificate& subject) {
    return pdf::types::Detail::of(sentence,
                                  pdf::types::DetailArgument::pair(issuer.subject.display_name(),
                                                                   subject.subject.display_name()));
}

// The sentence refusing `k` as the issuer of `c`, or nothing when `k` may vouch for it.
std::optional<std::string_view> refusal(const Certificate& k, std::size_t chain_len,
                                        const std::optional<der::Time>& signing_time) {
    const bool self_signed = k.is_self_signed();
    // Version 3 certificates, or those with basic constraints, must state that they are a CA.
    // Older ones cannot, so they are accepted only when self-signed.
    if (k.version > 1 || k.basic_constraints) {
        if (!k.is_ca) return kChainNotCa;
    } else if (!self_signed) {
        return kChainNotCa;
    }
    // Bit 5 is keyCertSign.
    if (k.key_usage && (*k.key_usage & (1u << 5)) == 0) return kChainNotCa;
    if (!k.unknown_critical.empty() && !self_signed) return kChainUnknownCritical;
    // The CA certificates below k: the chain without its signer.
    if (k.path_len && chain_len - 1 > *k.path_len) return kChainPathLength;
    if (signing_time && !k.valid_at(*signing_time)) return kChainValidity;
    return std::nullopt;
}

} // namespace

ChainResult build_chain_noted(const Certificate& signer, const std::vector<Certificate>& pool,
                              const std::optional<der::Time>& signing_time) {
    ChainResult out;
    out.chain.push_back(&signer);
    if (pool.empty()) return out;
    while (out.chain.size() < kMaxChain) {
        const Certificate& c = *out.chain.back();
        if (c.is_self_issued()) return out;
        out.note.reset();
        const Certificate* found = nullptr;
        for (const auto& k : pool) {
            // Names first: a large pool costs byte comparisons, not signature checks.
            if (k.subject.der != c.issuer.der) continue;
            // Compared by value, so a second copy in the pool is caught too. This stops
            // cross-signed certificates from looping.
            if (std::any_of(out.chain.begin(), out.chain.end(),
                            [&](const Certificate* in) { return *in == k; })) {
                continue;
            }
            if (!c.signed_by(k)) continue;
            if (const auto why = refusal(k, out.chain.size(), signing_time)) {
                // Kept only if no later candidate fits; it then explains why the chain ends here.
                out.note = note(*why, k, c);
                continue;
            }
            found = &k;
            break;
        }
        if (found == nullptr) return out;
        out.chain.push_back(found);
        out.note.reset();
    }
    return out;
}

} // namespace quorvant_sign::x509
