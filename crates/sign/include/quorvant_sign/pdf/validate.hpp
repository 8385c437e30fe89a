#pragma once
// Validating one signature: certification and its permitted changes, the byte range, the CMS
// and its embedded timestamp, the chain against the user's trusted certificates, the /DSS
// revocation evidence and the final verdict; document timestamps and the legacy
// adbe.x509.rsa_sha1 format have their own front ends ending in the same verdict.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/types.hpp"
#include "quorvant_sign/types.hpp"

namespace quorvant_sign::pdf::validate {

using types::Modification;

// The level (1 to 3) of a certifying signature, none for an approval signature: the first
// /Reference entry whose own /TransformMethod is the name DocMDP, its /TransformParams /P taken
// directly (an integer, or an integral finite real; anything else reads as 2), clamped.
// References are resolved in `doc`.
std::optional<std::uint8_t> docmdp(const quorvant_cos::document::Document& doc,
                                   const quorvant_cos::Dict& signature);

// Whether a change class is permitted after a signature of this certification: comments only
// when not certified or at level 3, form fill when not certified or at level 2 or 3; signing,
// metadata and the security store always; anything else never.
bool permitted(std::string_view change_class, bool certified, std::uint8_t level);

// /Contents as written between the byte ranges: bytes 9, 10, 12, 13 and 32 are dropped, every
// other byte must be a hexadecimal digit (a NUL is not white space here); digits pair up, an odd
// last digit is a high nibble. None when a byte is neither.
std::optional<std::vector<std::uint8_t>> unhex(std::span<const std::uint8_t> text);

// What a signature's /ByteRange [a b c d] says once checked against the file: the bytes signed
// are [0, b) and [c, end), the contents (decoded from the file's own bytes, never from the
// parsed object, so that encrypted documents check too) lie between.
struct SignedRanges {
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::uint64_t end = 0;
    std::vector<std::uint8_t> contents;
};
enum class Wording : std::uint8_t { Signature, Timestamp };
// The ranges, or the sentence that says what is wrong with them (in the signature's or the
// timestamp's words). `values` are the numbers of /ByteRange, each taken by truncation,
// saturating.
std::variant<SignedRanges, std::string_view> check_byte_range(
    const std::optional<std::vector<double>>& values, std::span<const std::uint8_t> file,
    Wording wording);

// What changed after the signed prefix [0, signed_length) of `file`, judged against the
// certification. Unchanged only when nothing but white space (NUL, TAB, LF, FF, CR, SP) follows
// it and the working document has no unsaved changes; otherwise `working` (its edits included)
// is classified against the signed revision from the cache.
Modification later_changes(const quorvant_cos::document::Document& working,
                           std::span<const std::uint8_t> file, std::uint64_t signed_length,
                           DigestCache& cache, bool certified, std::uint8_t level);

// What every validation step reads and the record it fills. `trusted` are the user's trusted
// certificates, parsed once per listing.
struct Context {
    const quorvant_cos::document::Document& doc;
    std::span<const std::uint8_t> file;
    const std::vector<x509::Certificate>& trusted;
    const quorvant_cos::Dict& signature;
    SignatureInfo& info;
    DigestCache& cache;
    // Certificates trusted as signers only (never as issuers); none when null.
    const std::vector<x509::Certificate>* end_entities = nullptr;
};

// What the final stage is given besides the context.
struct FinalInput {
    const x509::Certificate& signer;
    std::vector<x509::Certificate> carried;
    std::uint64_t signed_length = 0;
    std::optional<der::Time> signing_time;
    // The time of an embedded timestamp that was read but whose authority is not trusted.
    std::optional<der::Time> unverified_timestamp;
};

// An ordinary CMS signature whose byte range passed: reading, embedded timestamp, digests,
// signed attributes, the signature value, then `finish_validation`.
void validate_into(Context& ctx, const SignedRanges& ranges);
// The verdict shared by CMS and legacy signatures: claimed and validation time, chain and
// trust, revocation evidence, later changes, validity, key usage, identity and timestamp
// sentences, then the status.
void finish_validation(Context& ctx, const FinalInput& input);
// A document timestamp, from its byte range on.
void validate_doc_timestamp(const quorvant_cos::document::Document& doc,
                            std::span<const std::uint8_t> file,
                            const std::vector<x509::Certificate>& trusted,
                            const quorvant_cos::Dict& dict, SignatureInfo& info,
                            DigestCache& cache,
                            const std::vector<x509::Certificate>* end_entities = nullptr);
// A legacy adbe.x509.rsa_sha1 signature whose byte range passed.
void validate_x509_rsa_sha1(Context& ctx, const SignedRanges& ranges);

// One list of the /DSS revocation evidence (/CRLs or /OCSPs): the decoded streams in order, a
// reference read once, at most 1,024 streams each decoded within 2 MiB and 64 MiB in all.
class DssEvidence {
public:
    static constexpr std::size_t kMaxStreams = 1024;
    static constexpr std::size_t kMaxStream = 2 * 1024 * 1024;
    static constexpr std::size_t kMaxTotal = 64 * 1024 * 1024;

    DssEvidence(const quorvant_cos::document::Document& doc, const quorvant_cos::Object* list);
    // The next decoded stream; none at the end or once a bound was met.
    std::optional<std::vector<std::uint8_t>> next();
    // A bound was met: the list holds more than was read.
    bool exhausted() const { return exhausted_; }

private:
    const quorvant_cos::document::Document& doc_;
    std::vector<quorvant_cos::Object> items_;
    std::size_t at_ = 0;
    std::size_t streams_ = 0;
    std::size_t total_ = 0;
    std::unordered_set<quorvant_cos::ObjRef> visited_;
    bool exhausted_ = false;
};

} // namespace quorvant_sign::pdf::validate
