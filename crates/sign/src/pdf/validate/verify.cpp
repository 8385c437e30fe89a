// An ordinary CMS signature judged in a fixed order: the CMS reads, its embedded timestamp
// covers it, the signed bytes have the digest the signer signed, the value matches the
// signer's certificate; then the verdict every signature kind shares.

#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/revocation.hpp"
#include "quorvant_sign/timestamp.hpp"

#include "internal.hpp"

#include <algorithm>

namespace quorvant_sign::pdf::validate {

namespace detail {

using listing::nums;
using listing::sig_fields;
using listing::text;
using types::Detail;
using types::DetailArgument;

// Replaces the status and adds to the details, keeping the sentences already there. It does not
// end the validation: the caller has to return, or a later step may overwrite the status.
void fail(SignatureInfo& info, std::string_view sentence) {
    info.status = SignatureStatus::Invalid;
    info.details.push_back(Detail::plain(sentence));
}

// The message travels as an argument for the {} of the template and is not merged into the
// sentence here.
void fail(SignatureInfo& info, std::string_view templ, std::string message) {
    info.status = SignatureStatus::Invalid;
    info.details.push_back(Detail::of(templ, DetailArgument::message(std::move(message))));
}

void unsupported(SignatureInfo& info, std::string what) {
    info.status = SignatureStatus::Unknown;
    info.details.push_back(Detail::of(kUnsupported, DetailArgument::message(std::move(what))));
}

// A match at any position is enough, so the chain need not reach a trusted root: with leaf,
// intermediate and root in the chain and only the intermediate in the list, the result is true. An
// empty chain or an empty list gives false.
bool any_trusted(const std::vector<x509::Certificate>& chain,
                 const std::vector<x509::Certificate>& trusted) {
    return std::ranges::any_of(chain, [&](const x509::Certificate& c) {
        return std::ranges::any_of(trusted,
                                   [&](const x509::Certificate& t) { return t.der == c.der; });
    });
}

bool trusted_signer(const x509::Certificate& cert, const std::vector<x509::Certificate>* end_entities) {
    return end_entities &&
           std::ranges::any_of(*end_entities, [&](const x509::Certificate& t) { return t.der == cert.der; });
}

std::pair<std::vector<x509::Certificate>, std::optional<Detail>>
chain_for(const x509::Certificate& cert, const std::vector<x509::Certificate>& first,
          const std::vector<x509::Certificate>& trusted, const std::optional<der::Time>& at) {
    // Order matters to what the builder sees: the certificates that came with the signature or
    // token stand before the trusted ones.
    std::vector<x509::Certificate> pool = first;
    pool.insert(pool.end(), trusted.begin(), trusted.end());
    const auto built = x509::build_chain_noted(cert, pool, at);
    // The builder returns pointers, so the certificates are copied out while the local pool still
    // exists.
    std::vector<x509::Certificate> chain;
    chain.reserve(built.chain.size());
    for (const x509::Certificate* c : built.chain)
        chain.push_back(*c);
    return {std::move(chain), built.note};
}

namespace {

// The last two sentences have a {} for the classes of changes; the first two are used as they
// stand.
struct Sentences {
    std::string_view unchanged, nothing_changed, permitted, not_permitted;
};
constexpr Sentences kSignatureChanges = {
    "This document has not been modified since this signature was applied.",
    "Bytes were added after this signature was applied, but no object changed.",
    "The document has been modified since this signature was applied, but the changes are "
    "permitted ({}).",
    "The document has been altered since this signature was applied in ways it does not permit "
    "({}).",
};
constexpr Sentences kTimestampChanges = {
    "This document has not been modified since this timestamp was applied.",
    "Bytes were added after this timestamp was applied, but no object changed.",
    "The document has been modified since this timestamp was applied, but the changes are "
    "permitted ({}).",
    "The document has been altered since this timestamp was applied in ways it does not permit "
    "({}).",
};

// An RSA key too short for its signature to tell anything.
bool rsa_too_short(const x509::Certificate& signer) {
    // Keys of other kinds are never reported as too short, whatever their size.
    return signer.public_key.kind == keys::PublicKey::Kind::Rsa &&
           keys::bit_length(signer.public_key.n) < keys::kMinTrustedRsaBits;
}

// The signature dictionary the signed revision holds for the signature ending at `end`; none
// when no signature there matches (the working document's reading then stays).
std::optional<Dict> signed_dictionary(const Doc& doc, std::span<const std::uint8_t> file,
                                      DigestCache& cache, std::uint64_t end,
                                      std::optional<Doc>& revision) {
    // The revision is handed back through the parameter because callers must resolve the
    // dictionary's entries against the document it was read from, not against the working
    // document.
    revision = cache.revision(doc, file, end);
    if (!revision) return std::nullopt;
    const auto facts = cache.signed_facts(*revision, file, end);
    // A signature is recognised by the end of its byte range alone, which has to equal the
    // requested end exactly.
    for (const auto& [at, sig] : facts->signatures)
        if (at == end) return sig;
    return std::nullopt;
}

} // namespace

// Adds one sentence for each call, so it should run once per validation. Only the not-permitted
// outcome touches the status; for the other outcomes the caller decides it.
bool judge_changes(const Doc& doc, std::span<const std::uint8_t> file, DigestCache& cache,
                   std::uint64_t signed_length, SignatureInfo& info, Wording wording) {
    const bool signature = wording == Wording::Signature;
    // A timestamp never counts as a certification, so its dictionary is not read again. If no
    // dictionary is found in the signed revision, the certification fields already in info stay as
    // they are.
    if (signature) {
        std::optional<Doc> revision;
        if (const auto sig = signed_dictionary(doc, file, cache, signed_length, revision)) {
            // Read from the signed revision so that a certification added or changed by a later
            // update has no effect. Without a level, certifies becomes false and docmdp_p becomes
            // 0.
            const auto level = docmdp(*revision, *sig);
            info.certifies = level.has_value();
            info.docmdp_p = level.value_or(0);
        }
    }
    // A signature certified at level 1 is judged with (true, 1), while an uncertified signature or
    // a timestamp is judged with (false, 2). The 0 stored in docmdp_p for an uncertified signature
    // is thus never used as a level.
    const bool certified = signature && info.certifies;
    info.modification =
        later_changes(doc, file, signed_length, cache, certified, certified ? info.docmdp_p : 2);
    const Sentences& say = signature ? kSignatureChanges : kTimestampChanges;
    using Kind = types::Modification::Kind;
    switch (info.modification.kind) {
    case Kind::Unchanged:
        info.details.push_back(Detail::plain(say.unchanged));
        return false;
    case Kind::Permitted:
        // Permitted without any classes means that something follows the signed bytes but no
        // change to an object was found, so it gets its own sentence instead of an empty list.
        if (info.modification.classes.empty())
            info.details.push_back(Detail::plain(say.nothing_changed));
        else
            info.details.push_back(
                Detail::of(say.permitted, DetailArgument::of_phrases(info.modification.classes)));
        return false;
    case Kind::NotPermitted:
        info.status = SignatureStatus::Invalid;
        info.details.push_back(
            Detail::of(say.not_permitted, DetailArgument::of_phrases(info.modification.classes)));
        return true;
    }
    return false;
}

} // namespace detail

using namespace detail;
using types::Detail;
using types::DetailArgument;

namespace {

constexpr std::string_view kTokenUnverified =
    "The signature's timestamp token could not be verified ({}).";
constexpr std::string_view kTokenNotCovering =
    "The signature's timestamp token does not cover the signature value.";
constexpr std::string_view kNoContentType =
    "The signature's signed attributes have no content type, which CMS requires; it was read "
    "anyway.";
constexpr std::string_view kContentTypeNotData =
    "The signature's signed attributes name a content type other than data, so it is not a "
    "signature of the document.";
constexpr std::string_view kNoMessageDigest =
    "The signature's signed attributes have no message digest, so the signature does not cover "
    "the document.";
constexpr std::string_view kValueWrong =
    "The signature value does not match the signer's certificate: the signature is corrupt.";
constexpr std::string_view kCouldNotCheck = "The signature could not be checked ({}).";
// Takes the place of the {} in kCouldNotCheck when the evidence limits are reached.
constexpr std::string_view kTooMuchEvidence =
    "the /DSS holds more revocation evidence than Quorvant reads";
constexpr std::string_view kRevoked = "The signer's certificate has been revoked ({}).";
constexpr std::string_view kNotRevoked =
    "The document's embedded revocation information shows that the signer's certificate has "
    "not been revoked.";
constexpr std::string_view kNotValidAtSigning =
    "The signer's certificate was not valid at the time of signing.";
constexpr std::string_view kIdentityValid = "The signer's identity is valid.";
constexpr std::string_view kIdentityUnknown =
    "The signer's identity is unknown because it has not been included in your list of trusted "
    "certificates and none of its parent certificates are trusted certificates.";
constexpr std::string_view kEmbeddedTimestamp = "The signature includes an embedded timestamp.";
constexpr std::string_view kLocalClock = "Signing time is from the clock on the signer's computer.";
constexpr std::string_view kTrustedTime =
    "The embedded timestamp token is valid and its authority is trusted; trusted time is {}.";
constexpr std::string_view kUnverifiedTime =
    "The signature carries an unverified timestamp ({}): the timestamp authority is not in your "
    "list of trusted certificates, so the signing time claimed by the signer is used instead.";

std::string error_text(const SignError& e) {
    return e.message();
}

// The embedded timestamp of step 3: none of its outcomes changes the status. Returns the
// token's time when the token was read but its authority is not trusted.
std::optional<der::Time> embedded_timestamp(Context& ctx, const cms::SignerInfo& si) {
    // The caller must have checked that the token is present. A token that cannot be read only
    // adds a detail, as the signature can be judged without it.
    auto token = timestamp::parse_token(*si.timestamp_token);
    if (!token) {
        ctx.info.details.push_back(
            Detail::of(kTokenUnverified, DetailArgument::message(error_text(token.error()))));
        return std::nullopt;
    }
    // The imprint is taken over the signature value, not over the document's byte ranges as for a
    // document timestamp. The token thereby shows when this signature existed.
    if (token->imprint_digest.digest({cms::View(si.signature)}) != token->imprint) {
        ctx.info.details.push_back(Detail::plain(kTokenNotCovering));
        return std::nullopt;
    }
    const auto authority = token->signer_certificate();
    if (!authority) return token->gen_time;
    const auto [chain, note] =
        chain_for(*authority, timestamp::token_certs(token->token), ctx.trusted, token->gen_time);
    (void)note;
    // Both conditions lead to the same result: the token's time is returned as unverified and
    // finish_validation mentions it without using it for its checks.
    if (!authority->valid_at(token->gen_time) ||
        !(any_trusted(chain, ctx.trusted) || trusted_signer(*authority, ctx.end_entities)))
        return token->gen_time;
    // Asked only of an authority that is trusted and was valid. The missing permission is already
    // explained by its own detail, so no unverified time is returned.
    if (!authority->may_timestamp()) {
        ctx.info.details.push_back(Detail::plain(kNotForTimestamps));
        return std::nullopt;
    }
    // The one place in this path that sets the trusted time. finish_validation then prefers it to
    // the time the signer claims, for the chain, the revocation check and the certificate's
    // validity.
    ctx.info.trusted_time = token->gen_time;
    return std::nullopt;
}

} // namespace

// Each early return has already set the status through fail or unsupported. The signature that
// passes every step has no verdict yet when it reaches finish_validation, which assigns it.
void validate_into(Context& ctx, const SignedRanges& ranges) {
    SignatureInfo& info = ctx.info;
    auto parsed = cms::SignedData::parse(ranges.contents);
    if (!parsed) {
        if (parsed.error().kind == SignError::Kind::Unsupported)
            unsupported(info, parsed.error().text);
        else
            fail(info, kCouldNotRead, error_text(parsed.error()));
        return;
    }
    const cms::SignedData& sd = *parsed;
    const cms::SignerInfo& si = sd.signer;
    for (const auto note : sd.notes)
        info.details.push_back(Detail::plain(note));
    info.digest = si.digest;
    info.has_timestamp = si.has_timestamp_attribute;

    // Done before the digest and value checks, so what is found out about the timestamp is also
    // listed for a signature that fails one of them.
    std::optional<der::Time> unverified;
    if (si.timestamp_token) unverified = embedded_timestamp(ctx, si);

    // The document digest: over the signed ranges, or, when the signature encapsulates the
    // SHA-1 of those ranges (an older convention), over that content.
    std::vector<std::uint8_t> document_digest;
    // Two digests are involved in the encapsulated form. The content must equal the SHA-1 of the
    // ranges, which ties it to the file; the signer's digest is then taken over that content. With
    // SHA-256 as the signer's digest, document_digest is the SHA-256 of the 20 SHA-1 bytes.
    if (sd.content) {
        const auto sha1 =
            ctx.cache.digest(keys::DigestAlg::Sha1, ctx.file, ranges.b, ranges.c, ranges.end);
        if (sha1 != *sd.content) {
            fail(info, kAltered);
            return;
        }
        document_digest = si.digest.digest({cms::View(*sd.content)});
    } else {
        document_digest = ctx.cache.digest(si.digest, ctx.file, ranges.b, ranges.c, ranges.end);
    }

    // A missing content type is only noted, but a wrong one is fatal. A missing message digest
    // must end here, because the comparison below dereferences it.
    if (si.signed_attributes) {
        if (!si.content_type) {
            info.details.push_back(Detail::plain(kNoContentType));
        } else if (*si.content_type != cms::kIdData) {
            fail(info, kContentTypeNotData);
            return;
        }
        if (!si.message_digest) {
            fail(info, kNoMessageDigest);
            return;
        }
    }
    // This is the type of the encapsulated content, a different field from the content type among
    // the signer's attributes checked above.
    if (sd.content_type != cms::kIdData) {
        fail(info, kCouldNotRead,
             error_text(der::bad("CMS: the encapsulated content is not data")));
        return;
    }
    // Without signed attributes there is no stored digest to compare, and document_digest takes
    // effect only through the verification of the signature value.
    if (si.signed_attributes && *si.message_digest != document_digest) {
        fail(info, kAltered);
        return;
    }

    const x509::Certificate* signer = sd.signer_certificate();
    if (!signer) {
        fail(info, kNoSignerCertificate);
        return;
    }
    // The digest named by the signature scheme wins over the signer's general digest when both are
    // present.
    info.algorithm = signer->public_key.describe() + " with " +
                     std::string(si.scheme_digest.value_or(si.digest).name());
    info.signer_name = signer->subject.display_name();

    keys::Notes notes;
    auto verified = sd.verify_signature_noting(*signer, document_digest, notes);
    if (!verified) {
        info.signer = *signer;
        if (verified.error().kind == SignError::Kind::Unsupported)
            unsupported(info, verified.error().text);
        else
            fail(info, kCouldNotCheck, error_text(verified.error()));
        return;
    }
    // The document digest has been dealt with before this point when signed attributes exist, so
    // the sentence blames the signature value and not the document.
    if (!*verified) {
        info.signer = *signer;
        fail(info, kValueWrong);
        return;
    }
    // The note about a weak RSA key is replaced by the stronger one for a key below the minimum.
    // This changes only the wording; finish_validation tests the length again for the status.
    const bool too_short = rsa_too_short(*signer);
    for (const auto note : notes)
        info.details.push_back(
            Detail::plain(too_short && note == keys::kNoteRsaWeak ? keys::kNoteRsaTooShort : note));
    finish_validation(
        ctx, FinalInput{*signer, sd.certificates, ranges.end, si.signing_time, unverified});
}

namespace {

// None covers both missing evidence and evidence that settles nothing. Exceeded means that a
// reading limit was hit before an answer of revoked was found.
enum class Revocation : std::uint8_t { None, Good, Revoked, Exceeded };

// Step 5 of the final stage: the signer's certificate against the working document's /DSS.
Revocation check_revocation(Context& ctx, const std::vector<x509::Certificate>& chain,
                            const der::Time& at) {
    const auto root = ctx.doc.root();
    if (!root) return Revocation::None;
    const auto catalog = ctx.doc.get(root->num);
    const quorvant_cos::Dict* cat = catalog->as_dict();
    if (!cat || !cat->get("DSS")) return Revocation::None;
    const auto dss_obj = ctx.doc.resolve(*cat->get("DSS"));
    const quorvant_cos::Dict* dss = dss_obj->as_dict();
    if (!dss) return Revocation::None;
    // The chain must not be empty, which the caller ensures. When it holds only the signer's
    // certificate, that certificate also stands in as its own issuer.
    const x509::Certificate& cert = chain.front();
    const x509::Certificate& issuer = chain.size() > 1 ? chain[1] : chain.front();

    std::vector<std::string> sources;
    bool good = false;
    DssEvidence crls(ctx.doc, dss->get("CRLs"));
    DssEvidence ocsps(ctx.doc, dss->get("OCSPs"));
    // Builds one argument from the sources read so far and the time: a CRL followed by an OCSP
    // response that reports the revocation gives "CRL, OCSP, " and then the time.
    auto revoked = [&](const der::Time& when) {
        std::string joined;
        for (const auto& s : sources) {
            if (!joined.empty()) joined += ", ";
            joined += s;
        }
        ctx.info.details.push_back(
            Detail::of(kRevoked, DetailArgument::value(joined + ", " + when.to_string())));
        return Revocation::Revoked;
    };
    using Kind = revocation::RevocationAnswer::Kind;
    // Items that do not parse are skipped and not named as a source. A good answer is only
    // remembered, since a later item may still report a revocation, whereas a revoked answer ends
    // the search at once.
    while (auto item = crls.next()) {
        auto list = revocation::CertificateList::parse(*item);
        if (!list) continue;
        sources.emplace_back("CRL");
        const auto answer = list->check(cert, issuer, at);
        if (answer.kind == Kind::Good) good = true;
        if (answer.kind == Kind::Revoked) return revoked(answer.revoked_at);
    }
    while (auto item = ocsps.next()) {
        auto response = revocation::OcspResponse::parse(*item);
        if (!response) continue;
        sources.emplace_back("OCSP");
        const auto answer = response->check(cert, issuer, at);
        if (answer.kind == Kind::Good) good = true;
        if (answer.kind == Kind::Revoked) return revoked(answer.revoked_at);
    }
    // Tested after both loops and before the good answer: with part of the evidence unread, a good
    // answer cannot rule out a revocation further on. A revocation already found has returned
    // earlier and is not affected.
    if (crls.exhausted() || ocsps.exhausted()) {
        ctx.info.details.push_back(
            Detail::of(kCouldNotCheck, DetailArgument::message(std::string(kTooMuchEvidence))));
        return Revocation::Exceeded;
    }
    if (good) {
        ctx.info.details.push_back(Detail::plain(kNotRevoked));
        return Revocation::Good;
    }
    return Revocation::None;
}

} // namespace

// Called once the signature value has verified. It collects all findings as details first and
// assigns the status only at the end, so one problem does not hide the others from the reader.
void finish_validation(Context& ctx, const FinalInput& input) {
    SignatureInfo& info = ctx.info;
    // What the signer signed is shown, not what a later update put in a copy of the
    // dictionary.
    std::optional<Doc> revision;
    // When the signed revision has no matching dictionary, the fields keep what was read from the
    // working document.
    if (const auto sig = signed_dictionary(ctx.doc, ctx.file, ctx.cache, input.signed_length,
                                           revision)) {
        info.date = text(*revision, *sig, "M");
        info.reason = text(*revision, *sig, "Reason");
        info.location = text(*revision, *sig, "Location");
        info.contact_info = text(*revision, *sig, "ContactInfo");
    }
    // The signing time from the signature itself comes first; the /M date is parsed only when that
    // is missing.
    info.claimed_time = input.signing_time;
    if (!info.claimed_time && info.date) info.claimed_time = der::Time::from_pdf(*info.date);
    // May stay empty when no time is known. The chain is then built without a time, and the checks
    // of revocation and validity are skipped.
    const std::optional<der::Time> at = info.trusted_time ? info.trusted_time : info.claimed_time;

    auto [chain, note] = chain_for(input.signer, input.carried, ctx.trusted, at);
    info.signer = input.signer;
    const bool trusted = any_trusted(chain, ctx.trusted) || trusted_signer(input.signer, ctx.end_entities);
    // The builder's note is left out when the signer is trusted anyway.
    if (note && !trusted) info.details.push_back(std::move(*note));

    Revocation revocation = Revocation::None;
    if (!chain.empty() && at) revocation = check_revocation(ctx, chain, *at);
    // Moved only now because the trust and revocation checks above read the chain; the local
    // variable must not be used after this.
    info.chain = std::move(chain);

    // The result is kept instead of returning, so the identity and time sentences below are added
    // for an altered document too.
    const bool not_permitted =
        judge_changes(ctx.doc, ctx.file, ctx.cache, input.signed_length, info, Wording::Signature);

    const bool outside_validity = at && !input.signer.valid_at(*at);
    if (outside_validity) info.details.push_back(Detail::plain(kNotValidAtSigning));
    const bool too_short = rsa_too_short(input.signer);
    const auto problem = input.signer.signing_problem();
    if (problem) info.details.push_back(*problem);
    info.details.push_back(Detail::plain(trusted ? kIdentityValid : kIdentityUnknown));
    // Tells only that a timestamp attribute is present. Whether its time is trusted is said by the
    // sentences that follow.
    info.details.push_back(Detail::plain(info.has_timestamp ? kEmbeddedTimestamp : kLocalClock));
    if (info.trusted_time) {
        info.details.push_back(
            Detail::of(kTrustedTime, DetailArgument::value(info.trusted_time->to_string())));
    } else if (input.unverified_timestamp) {
        info.details.push_back(Detail::of(
            kUnverifiedTime, DetailArgument::value(input.unverified_timestamp->to_string())));
    }

    // Every branch assigns the status, so the Invalid set by judge_changes has to be repeated
    // here. The order ranks the findings: a revoked certificate that was also outside its validity
    // gives Invalid, and a trusted signer whose certificate was outside its validity gives
    // Unknown, not Valid.
    if (not_permitted || revocation == Revocation::Revoked)
        info.status = SignatureStatus::Invalid;
    else if (revocation == Revocation::Exceeded || outside_validity || problem || too_short)
        info.status = SignatureStatus::Unknown;
    else
        info.status = trusted ? SignatureStatus::Valid : SignatureStatus::Unknown;
}

// A null list, or one that does not resolve to an array, leaves no items, and the first call of
// next() ends at once.
DssEvidence::DssEvidence(const Doc& doc, const quorvant_cos::Object* list) : doc_(doc) {
    if (!list) return;
    const auto resolved = doc.resolve(*list);
    if (const auto* items = resolved->as_array()) items_ = *items;
}

// Returns the next decoded stream. An empty result means either the end of the list or a limit
// that was reached, so callers need exhausted() to tell them apart. Once exhausted, later calls
// return nothing.
std::optional<std::vector<std::uint8_t>> DssEvidence::next() {
    while (!exhausted_ && at_ < items_.size()) {
        const quorvant_cos::Object& item = items_[at_++];
        if (const auto ref = item.as_ref()) {
            // A stream referenced twice is read once, and the repetition does not use up the
            // limits. Items without a reference cannot be recognised as repeated.
            if (!visited_.insert(*ref).second) continue;
        }
        const auto resolved = doc_.resolve(item);
        const quorvant_cos::Stream* stream = resolved->as_stream();
        if (!stream) continue;
        // Tested before counting, so exactly kMaxStreams streams are allowed and only one more
        // sets the flag.
        if (streams_ == kMaxStreams) {
            exhausted_ = true;
            return std::nullopt;
        }
        // Counted before decoding, so streams that fail to decode also use up the allowance.
        ++streams_;
        auto decoded = stream->decoded_within(kMaxStream);
        if (!decoded) continue;
        // Written as a subtraction so that no sum can overflow. It cannot go below zero, because
        // total_ grows only after passing this test. With a limit of 100 and 80 used, 20 more
        // bytes fit and 21 do not.
        if (decoded->size() > kMaxTotal - total_) {
            exhausted_ = true;
            return std::nullopt;
        }
        total_ += decoded->size();
        return std::move(*decoded);
    }
    return std::nullopt;
}

} // namespace quorvant_sign::pdf::validate
