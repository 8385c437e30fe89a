// The two signature kinds that are no CMS signature of the document: a document timestamp, a
// bare time-stamp token over the byte ranges that names no signer, and the legacy
// adbe.x509.rsa_sha1 format, a bare RSA value over the ranges' SHA-1 with its certificates in
// /Cert.

#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/timestamp.hpp"

#include "internal.hpp"

namespace quorvant_sign::pdf::validate {

using detail::any_trusted;
using detail::chain_for;
using detail::trusted_signer;
using detail::fail;
using detail::judge_changes;
using detail::kAltered;
using detail::kCouldNotRead;
using detail::kNoSignerCertificate;
using detail::kNotForTimestamps;
using detail::unsupported;
using listing::nums;
using listing::sig_fields;
using listing::text;
using types::Detail;
using types::DetailArgument;

namespace {

constexpr std::string_view kTokenUnreadable = "The timestamp token could not be read ({}).";
constexpr std::string_view kTimestampAltered =
    "The document has been altered or corrupted since the timestamp was applied.";
constexpr std::string_view kAuthorityNotValid =
    "The timestamp authority's certificate was not valid at the time of timestamping.";
constexpr std::string_view kTimestampTrusted =
    "The timestamp token is valid and its authority is trusted.";
constexpr std::string_view kTimestampUntrusted =
    "The timestamp token is valid, but the timestamp authority is not in your list of trusted "
    "certificates.";
constexpr std::string_view kLegacy = "The signature uses the legacy adbe.x509.rsa_sha1 format.";
constexpr std::string_view kCouldNotVerify = "The signature could not be verified ({}).";

// The result is at least 1: a revision that could not be opened counts as 1, and so does one that
// reports an empty list of revisions.
std::size_t revisions_of(const std::optional<Doc>& revision) {
    if (!revision) return 1;
    return std::max<std::size_t>(1, revision->revisions().size());
}

} // namespace

// Works in stages that each need the one before: byte range, token, imprint, authority, later
// changes, trust. A failure in the first three sets Invalid and returns at once. A problem with
// the authority only sets Unknown and goes on, so the details can still tell about later changes.
// The fields set before the first check are filled even for a timestamp that fails.
void validate_doc_timestamp(const Doc& doc, std::span<const std::uint8_t> file,
                            const std::vector<x509::Certificate>& trusted,
                            const quorvant_cos::Dict& dict, SignatureInfo& info,
                            DigestCache& cache, const std::vector<x509::Certificate>* end_entities) {
    info.subfilter = "ETSI.RFC3161";
    info.doc_timestamp = true;
    info.has_timestamp = true;
    info.date = text(doc, dict, "M");
    const auto checked =
        check_byte_range(nums(doc, dict, "ByteRange"), file, validate::Wording::Timestamp);
    if (const auto* sentence = std::get_if<std::string_view>(&checked)) {
        fail(info, *sentence);
        return;
    }
    // The sentence alternative has returned above, so the variant holds the ranges here and
    // std::get cannot throw.
    const auto& ranges = std::get<SignedRanges>(checked);
    // The end is an offset in the file, not a count of hashed bytes: a ByteRange of [0 100 300 50]
    // gives b = 100, c = 300 and end = 350, although only 150 bytes are covered.
    info.signed_length = ranges.end;
    info.revision = revisions_of(cache.revision(doc, file, ranges.end));

    auto token = timestamp::parse_token(ranges.contents);
    if (!token) {
        fail(info, kTokenUnreadable, token.error().message());
        return;
    }
    info.digest = token->imprint_digest;
    info.trusted_time = token->gen_time;
    info.algorithm = "RFC 3161 timestamp (" + std::string(token->imprint_digest.name()) + ")";

    // Hashes the two pieces around the hexadecimal contents, with the algorithm the token names.
    // With b = 100, c = 300 and end = 350 these are bytes 0 to 99 and 300 to 349. check_byte_range
    // has already ensured b <= c <= end <= file size, which both subspans rely on.
    const auto signed_digest = token->imprint_digest.digest(
        {file.subspan(0, ranges.b), file.subspan(ranges.c, ranges.end - ranges.c)});
    if (signed_digest != token->imprint) {
        fail(info, kTimestampAltered);
        return;
    }

    const auto authority = token->signer_certificate();
    // Stays false when the token yields no signer certificate. No chain is built then either, so
    // the verdict ends in the untrusted branch.
    bool allowed = false;
    if (authority) {
        info.signer_name = authority->subject.display_name();
        info.signer = *authority;
        allowed = true;
        // Validity is judged at the token's own time and not at the present, so an authority
        // certificate that has expired since then still passes.
        if (!authority->valid_at(token->gen_time)) {
            allowed = false;
            info.status = SignatureStatus::Unknown;
            info.details.push_back(Detail::plain(kAuthorityNotValid));
        }
        if (!authority->may_timestamp()) {
            allowed = false;
            info.status = SignatureStatus::Unknown;
            info.details.push_back(Detail::plain(kNotForTimestamps));
        }
    }

    // judge_changes has already set Invalid and added its sentence. Going on would let the trust
    // branches below replace that status with Valid or Unknown.
    if (judge_changes(doc, file, cache, ranges.end, info, Wording::Timestamp)) return;

    bool authority_trusted = false;
    if (authority) {
        // The certificates from the token come first in the pool, followed by the trusted ones.
        // The note about the chain is not shown for a document timestamp; the cast only marks it
        // as deliberately unused.
        const auto [chain, note] =
            chain_for(*authority, timestamp::token_certs(token->token), trusted, token->gen_time);
        (void)note;
        // Either route is enough: some certificate of the chain is in the trusted list, or the
        // authority itself is listed as an end entity.
        authority_trusted = any_trusted(chain, trusted) || trusted_signer(*authority, end_entities);
    }
    // A trusted authority that is not allowed gets no further sentence, because the reason was
    // added above. For example, a trusted authority whose certificate had expired at the token's
    // time ends as Unknown, with kAuthorityNotValid explaining it.
    if (allowed && authority_trusted) {
        info.status = SignatureStatus::Valid;
        info.details.push_back(Detail::plain(kTimestampTrusted));
    } else if (authority_trusted) {
        info.status = SignatureStatus::Unknown;
    } else {
        info.status = SignatureStatus::Unknown;
        info.details.push_back(Detail::plain(kTimestampUntrusted));
    }
}

// Expects ranges that check_byte_range has accepted. Each early return has set the status through
// fail or unsupported; only a value that verifies reaches finish_validation, which gives the final
// verdict.
void validate_x509_rsa_sha1(Context& ctx, const SignedRanges& ranges) {
    SignatureInfo& info = ctx.info;
    // The certificate blobs of /Cert: one string, or the strings of an array in order.
    std::vector<std::string> blobs;
    if (const quorvant_cos::Object* cert = ctx.signature.get("Cert")) {
        const auto resolved = ctx.doc.resolve(*cert);
        if (const auto* s = resolved->as_string()) {
            blobs.push_back(s->bytes);
        } else if (const auto* items = resolved->as_array()) {
            // Array elements that do not resolve to a string are skipped. If /Cert is missing or
            // has another type, no blob is collected and the certificate check below fails.
            for (const auto& item : *items) {
                const auto element = ctx.doc.resolve(item);
                if (const auto* str = element->as_string()) blobs.push_back(str->bytes);
            }
        }
    }
    std::vector<x509::Certificate> certificates;
    for (const auto& blob : blobs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(blob.data());
        // A blob that does not parse is dropped without a message, so one unreadable entry does
        // not stop the others from being used.
        if (auto parsed = x509::Certificate::parse({data, blob.size()}))
            certificates.push_back(std::move(*parsed));
    }
    if (certificates.empty()) {
        fail(info, kNoSignerCertificate);
        return;
    }
    // The order of /Cert matters: the first certificate that parsed is the signer, and the rest
    // only help to build its chain. The emptiness check above makes both front() and begin() + 1
    // valid.
    const x509::Certificate signer = certificates.front();
    std::vector<x509::Certificate> carried(certificates.begin() + 1, certificates.end());

    // The value: one element taken as an OCTET STRING; anything after it is ignored.
    std::vector<std::uint8_t> value;
    {
        auto element = der::Tlv::read(ranges.contents, true, 0);
        if (!element) {
            fail(info, kCouldNotRead, element.error().message());
            return;
        }
        auto octets = element->first.join("signature");
        if (!octets) {
            fail(info, kCouldNotRead, octets.error().message());
            return;
        }
        // Copied into the outer vector because element and octets end with this block, while the
        // value is needed for the verification below.
        const auto bytes = octets->bytes();
        value.assign(bytes.begin(), bytes.end());
    }

    // Set before the verification, so a signature that fails it still shows its algorithm and
    // signer name.
    info.digest = keys::DigestAlg::Sha1;
    info.algorithm = signer.public_key.describe() + " with SHA-1";
    info.signer_name = signer.subject.display_name();
    const auto digest =
        ctx.cache.digest(keys::DigestAlg::Sha1, ctx.file, ranges.b, ranges.c, ranges.end);
    keys::Notes notes;
    auto verified = signer.public_key.verify_noting(keys::Scheme::pkcs1v15(), keys::DigestAlg::Sha1,
                                                    digest, value, notes);
    // An error means the check could not be carried out, which differs from a value that does not
    // match. An unsupported key or scheme gives Unknown, other errors Invalid. The signer is
    // stored here because finish_validation, which otherwise stores it, is not reached.
    if (!verified) {
        info.signer = signer;
        if (verified.error().kind == SignError::Kind::Unsupported)
            unsupported(info, verified.error().text);
        else
            fail(info, kCouldNotVerify, verified.error().message());
        return;
    }
    // The RSA value covers the digest of the ranges directly, with no separate message digest to
    // compare first. A mismatch is therefore reported as an altered document.
    if (!*verified) {
        info.signer = signer;
        fail(info, kAltered);
        return;
    }
    for (const auto note : notes)
        info.details.push_back(Detail::plain(note));
    info.details.push_back(Detail::plain(kLegacy));
    info.details.push_back(Detail::plain(cms::kNoteSha1));
    // No signing time and no unverified timestamp are passed on, so the claimed time can only come
    // from the dictionary's /M date.
    finish_validation(
        ctx, FinalInput{signer, std::move(carried), ranges.end, std::nullopt, std::nullopt});
}

} // namespace quorvant_sign::pdf::validate
