// The signature listing: fields in document order, then the document timestamps outside them.

#include "quorvant_sign/pdf/listing.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pdf/validate.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace quorvant_sign::pdf::listing {

namespace {

using types::Detail;
using types::DetailArgument;
using types::Modification;

constexpr std::string_view kUnsupported = "Kestrelon PDF can't check this signature yet: {}.";

struct Sentences {
    std::string_view unchanged, permitted, not_permitted;
};
constexpr Sentences kSignatureChanges = {
    "This document has not been modified since this signature was applied.",
    "The document has been modified since this signature was applied, but the changes are "
    "permitted ({}).",
    "The document has been altered since this signature was applied in ways it does not permit "
    "({}).",
};
constexpr Sentences kTimestampChanges = {
    "This document has not been modified since this timestamp was applied.",
    "The document has been modified since this timestamp was applied, but the changes are "
    "permitted ({}).",
    "The document has been altered since this timestamp was applied in ways it does not permit "
    "({}).",
};

void fail(SignatureInfo& info, std::string_view sentence) {
    info.status = SignatureStatus::Invalid;
    info.details.push_back(Detail::plain(sentence));
}

// The number of cross-reference revisions of the signed prefix, at least 1.
std::size_t revisions_of(const std::optional<Doc>& revision) {
    if (!revision) return 1;
    return std::max<std::size_t>(1, revision->revisions().size());
}

// The certification the signed revision states for the signature ending at `end`; none when
// no signature there matches (the working document's reading then stays).
std::optional<std::optional<std::uint8_t>> signed_certification(const Doc& revision,
                                                                 std::uint64_t end) {
    for (const auto& f : sig_fields(revision)) {
        const auto sig = f.signature(revision);
        if (!sig) continue;
        const auto n = nums(revision, *sig, "ByteRange");
        if (!n || n->size() != 4) continue;
        if ((*n)[2] + (*n)[3] != static_cast<double>(end)) continue;
        return validate::docmdp(revision, *sig);
    }
    return std::nullopt;
}

// Steps shared by signatures and document timestamps: the byte range, the signed revision and
// what changed after it. False when the byte range failed.
bool check_and_judge(const Doc& doc, const Bytes& bytes, DigestCache& cache, const Dict& sig,
                     SignatureInfo& info, validate::Wording wording) {
    static const std::vector<std::uint8_t> kNone;
    const auto& file = bytes ? *bytes : kNone;
    const auto checked = validate::check_byte_range(nums(doc, sig, "ByteRange"), file, wording);
    if (const auto* sentence = std::get_if<std::string_view>(&checked)) {
        fail(info, *sentence);
        return false;
    }
    const auto& ranges = std::get<validate::SignedRanges>(checked);
    info.signed_length = ranges.end;
    auto revision = cache.revision(doc, file, ranges.end);
    info.revision = revisions_of(revision);
    if (wording == validate::Wording::Signature && revision) {
        if (const auto level = signed_certification(*revision, ranges.end)) {
            info.certifies = level->has_value();
            info.docmdp_p = level->value_or(0);
        }
    }
    const bool certified = wording == validate::Wording::Signature && info.certifies;
    info.modification =
        validate::later_changes(doc, file, ranges.end, cache, certified, certified ? info.docmdp_p : 2);
    const Sentences& say = wording == validate::Wording::Signature ? kSignatureChanges : kTimestampChanges;
    switch (info.modification.kind) {
    case Modification::Kind::Unchanged:
        info.details.push_back(Detail::plain(say.unchanged));
        break;
    case Modification::Kind::Permitted:
        info.details.push_back(
            Detail::of(say.permitted, DetailArgument::of_phrases(info.modification.classes)));
        break;
    case Modification::Kind::NotPermitted:
        info.status = SignatureStatus::Invalid;
        info.details.push_back(
            Detail::of(say.not_permitted, DetailArgument::of_phrases(info.modification.classes)));
        break;
    }
    return true;
}

void unsupported(SignatureInfo& info, std::string what) {
    if (info.status != SignatureStatus::Invalid) info.status = SignatureStatus::Unknown;
    info.details.push_back(Detail::of(kUnsupported, DetailArgument::message(std::move(what))));
}

void complete_doc_timestamp(const Doc& doc, const Bytes& bytes, DigestCache& cache, const Dict& sig,
                            SignatureInfo& info) {
    info.subfilter = "ETSI.RFC3161";
    info.doc_timestamp = true;
    info.has_timestamp = true;
    info.date = text(doc, sig, "M");
    if (check_and_judge(doc, bytes, cache, sig, info, validate::Wording::Timestamp))
        unsupported(info, "document timestamp tokens are not checked");
}

std::optional<std::array<double, 4>> normalised(const std::optional<std::vector<double>>& r) {
    if (!r || r->size() != 4) return std::nullopt;
    const auto& v = *r;
    return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                                 std::max(v[1], v[3])};
}

} // namespace

std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes, const TrustStore& trust,
                                       DigestCache& cache) {
    (void)trust;
    std::vector<SignatureInfo> out;
    // Page map: a widget listed by several pages belongs to the last.
    std::vector<ObjRef> pages;
    if (auto walked = quorvant_annot::lookup::page_refs(doc)) pages = std::move(*walked);
    std::unordered_map<ObjRef, std::size_t> page_of;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto page = doc.get(pages[i].num);
        const Dict* d = page->as_dict();
        if (!d || !d->get("Annots")) continue;
        for (const ObjRef& r : changes::refs(doc, d->get("Annots"))) page_of[r] = i;
    }

    const auto fields = sig_fields(doc);
    std::unordered_set<ObjRef> values;
    for (const auto& f : fields)
        if (const Object* v = f.dict.get("V"); v && v->as_ref()) values.insert(*v->as_ref());

    for (const auto& f : fields) {
        SignatureInfo info;
        info.field_name = f.name;
        if (!f.widgets.empty()) {
            const auto& [ref, widget] = f.widgets.front();
            if (ref) {
                if (const auto it = page_of.find(*ref); it != page_of.end()) info.page = it->second;
            }
            if (!info.page) {
                if (const auto p = widget.reference("P")) {
                    if (const auto at = std::ranges::find(pages, *p); at != pages.end())
                        info.page = static_cast<std::size_t>(at - pages.begin());
                }
            }
            info.rect = normalised(nums(doc, widget, "Rect"));
            const auto flags = widget.integer("F").value_or(0);
            info.visible = (flags & 2) == 0 && (flags & 32) == 0 && info.rect &&
                           (*info.rect)[2] - (*info.rect)[0] > 0.5 && (*info.rect)[3] - (*info.rect)[1] > 0.5;
        }
        const auto sig = f.signature(doc);
        info.is_signed = sig.has_value();
        if (!sig) {
            out.push_back(std::move(info));
            continue;
        }
        if (is_doc_timestamp(*sig)) {
            complete_doc_timestamp(doc, bytes, cache, *sig, info);
            out.push_back(std::move(info));
            continue;
        }
        info.date = text(doc, *sig, "M");
        info.reason = text(doc, *sig, "Reason");
        info.location = text(doc, *sig, "Location");
        info.contact_info = text(doc, *sig, "ContactInfo");
        if (const auto sub = sig->name("SubFilter")) info.subfilter = std::string(*sub);
        info.signer_name = text(doc, *sig, "Name");
        const auto level = validate::docmdp(doc, *sig);
        info.certifies = level.has_value();
        info.docmdp_p = level.value_or(0);
        if (check_and_judge(doc, bytes, cache, *sig, info, validate::Wording::Signature))
            unsupported(info, "signatures are not verified");
        out.push_back(std::move(info));
    }

    for (const ObjRef& candidate : cache.timestamp_candidates(doc)) {
        const ObjRef ref{candidate.num, doc.generation(candidate.num)};
        if (values.contains(ref)) continue;
        const auto obj = doc.get(ref.num);
        const Dict* d = obj->as_dict();
        if (!d && obj->as_stream()) d = &obj->as_stream()->dict;
        if (!d) continue;
        SignatureInfo info;
        info.field_name = "DocumentTimestamp";
        info.is_signed = true;
        complete_doc_timestamp(doc, bytes, cache, *d, info);
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes, const TrustStore& trust) {
    DigestCache cache;
    return list_cached(doc, bytes, trust, cache);
}

} // namespace quorvant_sign::pdf::listing
