#pragma once
// Steps the signature, legacy and document-timestamp validations share.

#include "quorvant_sign/pdf/validate.hpp"

#include <string>
#include <string_view>

namespace quorvant_sign::pdf::validate::detail {

inline constexpr std::string_view kUnsupported =
    "Kestrelon PDF can't check this signature yet: {}.";
inline constexpr std::string_view kCouldNotRead = "The signature could not be read ({}).";
inline constexpr std::string_view kAltered =
    "The document has been altered or corrupted since the signature was applied.";
inline constexpr std::string_view kNoSignerCertificate =
    "The signer's certificate is not in the signature.";
inline constexpr std::string_view kNotForTimestamps =
    "The timestamp authority's certificate is not issued for time stamping.";

// Sets Invalid and says why.
void fail(SignatureInfo& info, std::string_view sentence);
void fail(SignatureInfo& info, std::string_view templ, std::string message);
// Sets Unknown and names what is not supported.
void unsupported(SignatureInfo& info, std::string what);

// Whether some certificate of `chain` is byte for byte one of `trusted`.
bool any_trusted(const std::vector<x509::Certificate>& chain,
                 const std::vector<x509::Certificate>& trusted);
// Whether `cert` itself is one of `end_entities` (none when null).
bool trusted_signer(const x509::Certificate& cert, const std::vector<x509::Certificate>* end_entities);
// The chain built for `cert` at `at` from `first` followed by `trusted`, as copies.
std::pair<std::vector<x509::Certificate>, std::optional<types::Detail>>
chain_for(const x509::Certificate& cert, const std::vector<x509::Certificate>& first,
          const std::vector<x509::Certificate>& trusted, const std::optional<der::Time>& at);

// What changed after [0, signed_length): stored in `info.modification` with its sentence;
// NotPermitted sets Invalid. A signature first reads its certification again from the signed
// revision. Returns whether the changes are not permitted.
bool judge_changes(const quorvant_cos::document::Document& doc, std::span<const std::uint8_t> file,
                   DigestCache& cache, std::uint64_t signed_length, SignatureInfo& info,
                   Wording wording);

} // namespace quorvant_sign::pdf::validate::detail
