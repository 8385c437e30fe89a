// The signature listing: fields in document order, then the document timestamps outside them.

#include "quorvant_sign/pdf/listing.hpp"

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/field_walk.hpp"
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

// Adds to the details already present but overwrites the status.
void fail(SignatureInfo& info, std::string_view sentence) {
    info.status = SignatureStatus::Invalid;
    info.details.push_back(Detail::plain(sentence));
}

// The number of cross-reference revisions of the signed prefix, at least 1.
std::size_t revisions_of(const std::optional<Doc>& revision) {
    if (!revision) return 1;
    return std::max<std::size_t>(1, revision->revisions().size());
}

// An ordinary or legacy signature: the byte range, the signed revision, then its validation.
void complete_signature(const Doc& doc, std::span<const std::uint8_t> file,
                        const std::vector<x509::Certificate>& trusted,
                        const std::vector<x509::Certificate>& end_entities, DigestCache& cache,
                        const Dict& sig, SignatureInfo& info) {
    // Gives either the sentence that says what is wrong with the range or the checked ranges;
    // nothing past this point runs on an unchecked range.
    const auto checked =
        validate::check_byte_range(nums(doc, sig, "ByteRange"), file, validate::Wording::Signature);
    if (const auto* sentence = std::get_if<std::string_view>(&checked)) {
        fail(info, *sentence);
        return;
    }
    const auto& ranges = std::get<validate::SignedRanges>(checked);
    info.signed_length = ranges.end;
    // Counts the revisions within the signed prefix, so a signature whose prefix holds two
    // cross-reference revisions gets revision 2. If the prefix can't be had as a document, the
    // number is 1.
    info.revision = revisions_of(cache.revision(doc, file, ranges.end));
    validate::Context ctx{doc, file, trusted, sig, info, cache, &end_entities};
    // Relies on list_cached having filled in the subfilter before this call.
    if (info.subfilter == "adbe.x509.rsa_sha1")
        validate::validate_x509_rsa_sha1(ctx, ranges);
    else
        validate::validate_into(ctx, ranges);
}

// Whether the catalog's /AcroForm has a /Fields array with at least one entry.
bool form_lists_fields(const Doc& doc) {
    const auto root = doc.root();
    if (!root) return false;
    const auto catalog = doc.get(root->num);
    const Dict* cat = catalog->as_dict();
    if (!cat || !cat->get("AcroForm")) return false;
    const auto form = doc.resolve(*cat->get("AcroForm"));
    if (!form->as_dict() || !form->as_dict()->get("Fields")) return false;
    const auto fields = doc.resolve(*form->as_dict()->get("Fields"));
    return fields->as_array() && !fields->as_array()->empty();
}

// In a document whose form lists no field (or that has no form), signature fields whose
// widgets sit on pages: still signatures of the document. Only then are the pages'
// annotations read for them, which on a long document costs as much as the rest of a
// listing; a form that lists fields is taken to list its signatures.
void append_orphans(const Doc& doc, std::vector<Field>& fields) {
    // Must be asked of the form itself, not of the fields found: a form that lists only text
    // fields gives no signature fields but still ends the search here.
    if (form_lists_fields(doc)) return;
    // Starts with the names already found and takes in each one added, so the first field of a
    // name wins.
    std::unordered_set<std::string> names;
    for (const auto& f : fields)
        names.insert(f.name);
    quorvant_forms::store::walk_fields(doc, [&](const quorvant_forms::store::FieldNode& node) {
        // A field needs an object of its own and at least one widget to be taken over.
        if (node.type != "Sig" || node.widgets.empty() || !node.ref) return;
        if (names.contains(node.full_name)) return;
        Field f;
        f.name = node.full_name;
        f.dict = node.dict;
        // Field::signature reads /V from the dictionary alone, so a value the walk found elsewhere
        // has to be copied into it.
        if (!f.dict.get("V") && !node.value.is_null()) f.dict.set("V", node.value);
        for (const ObjRef& w : node.widgets) {
            const auto widget = doc.get(w.num);
            // A widget reference that doesn't lead to a dictionary is left out, so the field may
            // end up with fewer widgets than the node names.
            if (const Dict* d = widget->as_dict()) f.widgets.emplace_back(w, *d);
        }
        f.reference = node.ref;
        names.insert(f.name);
        fields.push_back(std::move(f));
    });
}

// The user's trusted certificates that parse, once per listing: those that may vouch for what
// they issued, or those trusted as signers only.
std::vector<x509::Certificate> parsed(const TrustStore& trust, bool signers_only) {
    std::vector<x509::Certificate> out;
    for (const auto& der : trust.certificates) {
        // Compared by the complete encoded certificate. The two calls in list_cached therefore
        // split the store into two lists without overlap.
        const bool only = std::find(trust.end_entities.begin(), trust.end_entities.end(), der) !=
                          trust.end_entities.end();
        if (only != signers_only) continue;
        // A certificate that doesn't parse is passed over, so one bad entry doesn't stop the
        // listing.
        if (auto cert = x509::Certificate::parse(der)) out.push_back(std::move(*cert));
    }
    return out;
}

// A rectangle may name any two opposite corners. [200 50 100 80] becomes [100 50 200 80], so the
// width and height taken from it later are not negative.
std::optional<std::array<double, 4>> normalised(const std::optional<std::vector<double>>& r) {
    if (!r || r->size() != 4) return std::nullopt;
    const auto& v = *r;
    return std::array<double, 4>{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                                 std::max(v[1], v[3])};
}

} // namespace

// Lists each signature field, signed or not, and then the document timestamps that no field holds.
// A signature that fails its checks still gets an entry, with the reason in its details.
std::vector<SignatureInfo> list_cached(const Doc& doc, const Bytes& bytes, const TrustStore& trust,
                                       DigestCache& cache) {
    // Static, so the span over it stays valid. Without file bytes the listing runs against an
    // empty file.
    static const std::vector<std::uint8_t> kNone;
    const std::span<const std::uint8_t> file =
        bytes ? std::span<const std::uint8_t>(*bytes) : std::span<const std::uint8_t>(kNone);
    const auto trusted = parsed(trust, false);
    const auto end_entities = parsed(trust, true);
    // Done before anything below asks the cache for a revision or for timestamp candidates.
    cache.hold_image(bytes);
    std::vector<SignatureInfo> out;
    // Page map: a widget listed by several pages belongs to the last.
    std::vector<ObjRef> pages;
    // If the page walk fails, the list stays empty and signatures are listed without a page
    // number.
    if (auto walked = quorvant_annot::lookup::page_refs(doc)) pages = std::move(*walked);
    std::unordered_map<ObjRef, std::size_t> page_of;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto page = doc.get(pages[i].num);
        const Dict* d = page->as_dict();
        if (!d || !d->get("Annots")) continue;
        for (const ObjRef& r : changes::refs(doc, d->get("Annots")))
            page_of[r] = i;
    }

    auto fields = sig_fields(doc);
    append_orphans(doc, fields);
    // The /V references of the fields found, signed or not, so that the last loop doesn't list the
    // same timestamp object again.
    std::unordered_set<ObjRef> values;
    for (const auto& f : fields)
        if (const Object* v = f.dict.get("V"); v && v->as_ref()) values.insert(*v->as_ref());

    for (const auto& f : fields) {
        SignatureInfo info;
        info.field_name = f.name;
        if (!f.widgets.empty()) {
            // Page, rectangle and visibility all come from the first widget; further widgets of
            // the field are not consulted.
            const auto& [ref, widget] = f.widgets.front();
            if (ref) {
                if (const auto it = page_of.find(*ref); it != page_of.end()) info.page = it->second;
            }
            // Falls back to the widget's own /P when no page lists it in /Annots. /P counts only
            // if it names a page of this document.
            if (!info.page) {
                if (const auto p = widget.reference("P")) {
                    if (const auto at = std::ranges::find(pages, *p); at != pages.end())
                        info.page = static_cast<std::size_t>(at - pages.begin());
                }
            }
            info.rect = normalised(nums(doc, widget, "Rect"));
            const auto flags = widget.integer("F").value_or(0);
            // Flags 2 and 32 are Hidden and NoView. A rectangle must also be more than half a unit
            // wide and high, so the [0 0 0 0] of an invisible signature is not visible.
            info.visible = (flags & 2) == 0 && (flags & 32) == 0 && info.rect &&
                           (*info.rect)[2] - (*info.rect)[0] > 0.5 &&
                           (*info.rect)[3] - (*info.rect)[1] > 0.5;
        }
        const auto sig = f.signature(doc);
        info.is_signed = sig.has_value();
        if (!sig) {
            // An unsigned field is listed with its name and place, and nothing below applies to
            // it.
            out.push_back(std::move(info));
            continue;
        }
        // Decided before the descriptive entries are read, so for a document timestamp they are
        // not taken from the dictionary here.
        if (is_doc_timestamp(*sig)) {
            validate::validate_doc_timestamp(doc, file, trusted, *sig, info, cache, &end_entities);
            out.push_back(std::move(info));
            continue;
        }
        info.date = text(doc, *sig, "M");
        info.reason = text(doc, *sig, "Reason");
        info.location = text(doc, *sig, "Location");
        info.contact_info = text(doc, *sig, "ContactInfo");
        if (const auto sub = sig->name("SubFilter")) info.subfilter = std::string(*sub);
        info.signer_name = text(doc, *sig, "Name");
        // No level means an ordinary signature: certifies is false and docmdp_p is 0.
        const auto level = validate::docmdp(doc, *sig);
        info.certifies = level.has_value();
        info.docmdp_p = level.value_or(0);
        // Comes after the entries above because it chooses the kind of validation by
        // info.subfilter.
        complete_signature(doc, file, trusted, end_entities, cache, *sig, info);
        out.push_back(std::move(info));
    }

    for (const ObjRef& candidate : cache.timestamp_candidates(doc)) {
        // The generation is read from the document again, since the set compares number and
        // generation together.
        const ObjRef ref{candidate.num, doc.generation(candidate.num)};
        if (values.contains(ref)) continue;
        const auto obj = doc.get(ref.num);
        const Dict* d = obj->as_dict();
        // A candidate may also be a stream, in which case its dictionary is used.
        if (!d && obj->as_stream()) d = &obj->as_stream()->dict;
        if (!d) continue;
        SignatureInfo info;
        info.field_name = "DocumentTimestamp";
        info.is_signed = true;
        validate::validate_doc_timestamp(doc, file, trusted, *d, info, cache, &end_entities);
        out.push_back(std::move(info));
    }
    return out;
}

// The cache lives for this one call. A caller that lists the same document repeatedly can keep its
// own and use list_cached.
std::vector<SignatureInfo> list(const Doc& doc, const Bytes& bytes, const TrustStore& trust) {
    DigestCache cache;
    return list_cached(doc, bytes, trust, cache);
}

} // namespace quorvant_sign::pdf::listing
