// Signing and certifying a document: field, widget, appearance and signature dictionary in a
// copy, one incremental update, the byte range patched in place and the CMS embedded.

#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/timestamp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

namespace quorvant_sign::pdf {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;

// Room for the CMS apart from certificates, in bytes. The file holds twice as many characters,
// since the value is written in hex.
constexpr std::size_t kBaseReservation = 8192;
// Added when a timestamp is requested, because the token is embedded in the same CMS and brings
// its own content.
constexpr std::size_t kTimestampReservation = 16384;
constexpr std::int64_t kWidgetFlags = 132; // Print and Locked
constexpr std::int64_t kSigFlags = 3;      // SignaturesExist and AppendOnly

// Masks for the permission bits that sign_inner tests before it changes anything.
constexpr std::uint32_t kFillIn = 0x20;
constexpr std::uint32_t kFillForms = 0x100;
constexpr std::uint32_t kModify = 0x8;

SignError plain(std::string text) {
    return SignError::pdf(std::move(text));
}

// A field name as messages quote it: in double quotes, with quotes, backslashes and control
// characters escaped.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char ch : name) {
        // A plain char may be signed, and bytes from 0x80 up would then compare as less than 0x20.
        // The cast lets UTF-8 sequences pass through unescaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += fmt::format("\\u{{{:x}}}", c);
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string refuse_template(std::string_view what) {
    return fmt::format("the document's security settings don't allow {}; open it with the "
                       "permissions password, or sign an existing signature field",
                       what);
}

// Missing, empty and white space alone are the same here, so none of them leads to an entry in the
// signature dictionary.
bool blank(const std::optional<std::string>& s) {
    if (!s) return true;
    return std::all_of(s->begin(), s->end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    });
}

SignError annot_error(const quorvant_annot::AnnotError& e) {
    // An error from the document layer is passed on as it is; other kinds are reduced to their
    // message.
    if (e.kind == quorvant_annot::AnnotError::Kind::Cos) return SignError(e.cos);
    return plain(e.message());
}

Array reals(const std::array<double, 4>& r) {
    Array out;
    for (double v : r)
        out.push_back(Object::real(v));
    return out;
}

// Sets first at the first match and leaves it untouched when the result is 0, so the count has to
// be checked before first is used.
std::size_t count_of(std::span<const std::uint8_t> hay, std::string_view needle,
                     std::size_t& first) {
    std::size_t n = 0;
    const std::boyer_moore_horspool_searcher search(needle.begin(), needle.end());
    auto it = hay.begin();
    while (true) {
        const auto found = std::search(it, hay.end(), search);
        if (found == hay.end()) break;
        if (n == 0) first = static_cast<std::size_t>(found - hay.begin());
        ++n;
        // Moves on by one byte, not by the needle's length, so overlapping matches are counted
        // too.
        it = found + 1;
    }
    return n;
}

// Builds the dictionary with two placeholders, /ByteRange and /Contents, whose real values can't
// be known until the file is written. Both must take up their final space from the start.
Dict signature_dict(const SignOptions& options, std::size_t reserved,
                    const std::string& display_name) {
    Dict sig;
    sig.set("Type", Object::name("Sig"));
    sig.set("Filter", Object::name("Adobe.PPKLite"));
    sig.set("SubFilter", Object::name("ETSI.CAdES.detached"));
    Array range;
    // These numbers have to be written out as kByteRangeText, which is what locate searches for.
    for (const auto v : kByteRangePlaceholder)
        range.push_back(Object::integer(v));
    sig.set("ByteRange", Object(std::move(range)));
    // The zero bytes appear in the file as a hex string, so reserved bytes become 2 * reserved "0"
    // digits between angle brackets, the exact run that locate looks for.
    sig.set("Contents", Object::string(std::string(reserved, '\0'), true));
    sig.set("M", Object::string(options.date));
    sig.set("Name", Object(PdfString::text(display_name)));
    const std::pair<const char*, const std::optional<std::string>*> texts[] = {
        {"Reason", &options.reason},
        {"Location", &options.location},
        {"ContactInfo", &options.contact_info},
    };
    for (const auto& [key, value] : texts)
        if (!blank(*value)) sig.set(key, Object(PdfString::text(**value)));
    Dict app;
    app.set("Name", Object::name("Quorvant"));
    Dict build;
    build.set("App", Object(std::move(app)));
    sig.set("Prop_Build", Object(std::move(build)));
    // The DocMDP reference is what makes this a certifying signature; sign_inner also points the
    // catalog's /Perms at it.
    if (options.certify) {
        Dict params;
        params.set("Type", Object::name("TransformParams"));
        // Keeps the level within 1 to 3, so 0 becomes 1 and 7 becomes 3.
        params.set("P", Object::integer(std::clamp<int>(options.docmdp, 1, 3)));
        params.set("V", Object::name("1.2"));
        Dict ref;
        ref.set("Type", Object::name("SigRef"));
        ref.set("TransformMethod", Object::name("DocMDP"));
        ref.set("TransformParams", Object(std::move(params)));
        Array refs;
        refs.push_back(Object(std::move(ref)));
        sig.set("Reference", Object(std::move(refs)));
    }
    return sig;
}

// What the appearance step needs to know about the field, whether it was created or found.
struct Target {
    ObjRef widget;
    std::array<double, 4> rect{};
    int rotation = 0;
};

// A new merged field and widget on the page, listed in /Annots and /AcroForm /Fields.
Result<Target> new_field(Doc& doc, ObjRef catalog, ObjRef sig, const std::vector<ObjRef>& pages,
                         const SignOptions& options) {
    // Pages are counted from 0 here and from 1 in the message. The number is widened before 1 is
    // added.
    if (options.page >= pages.size())
        return std::unexpected(plain(
            fmt::format("page {} does not exist", static_cast<std::uint64_t>(options.page) + 1)));
    const ObjRef page = pages[options.page];

    std::string name;
    if (options.new_field_name) {
        name = *options.new_field_name;
    } else {
        const auto fields = listing::sig_fields(doc);
        // Takes the first free number: with Signature1 and Signature3 present the new field is
        // Signature2. The comparison is with full names, as sig_fields gives them.
        for (std::uint64_t n = 1;; ++n) {
            name = fmt::format("Signature{}", n);
            const bool taken = std::any_of(fields.begin(), fields.end(),
                                           [&](const listing::Field& f) { return f.name == name; });
            if (!taken) break;
        }
    }

    Target t;
    // Without a rectangle the widget has no area, which makes the signature invisible.
    t.rect = options.rect.value_or(std::array<double, 4>{0, 0, 0, 0});
    // The page's rotation is kept for the appearance and also goes into /MK, where mk_rotation
    // reads it back. It stays 0 if the page is not found.
    for (const auto& p : quorvant_model::pages(doc)) {
        if (p.id == page) {
            t.rotation = p.rotation(doc);
            break;
        }
    }

    Dict widget;
    widget.set("Type", Object::name("Annot"));
    widget.set("Subtype", Object::name("Widget"));
    widget.set("FT", Object::name("Sig"));
    widget.set("T", Object(PdfString::text(name)));
    // The signature object exists already; sign_inner adds it first so that the field can refer to
    // it.
    widget.set("V", Object(sig));
    widget.set("Rect", Object(reals(t.rect)));
    widget.set("P", Object(page));
    widget.set("F", Object::integer(kWidgetFlags));
    if (t.rotation != 0) {
        Dict mk;
        mk.set("R", Object::integer(t.rotation));
        widget.set("MK", Object(std::move(mk)));
    }
    t.widget = doc.add(Object(std::move(widget)));

    // The page's /Annots: an array object is changed where it is; anything else is replaced
    // in the page by a direct array.
    const auto page_obj = doc.get(page.num);
    const Dict* page_dict = page_obj->as_dict();
    const Object* annots = page_dict ? page_dict->get("Annots") : nullptr;
    if (annots && annots->as_ref()) {
        const ObjRef held = *annots->as_ref();
        const auto old = doc.get(held.num);
        Array entries = old->as_array() ? *old->as_array() : Array{};
        entries.push_back(Object(t.widget));
        doc.set(held.num, doc.generation(held.num), Object(std::move(entries)));
    } else {
        // A missing /Annots starts as an empty array; a direct one is copied with its entries in
        // order and the new widget goes last.
        Array entries = annots && annots->as_array() ? *annots->as_array() : Array{};
        entries.push_back(Object(t.widget));
        auto stored = doc.update_dict(page.num, doc.generation(page.num), [&](Dict& d) {
            d.set("Annots", Object(std::move(entries)));
        });
        if (!stored) return std::unexpected(SignError(stored.error()));
    }

    // /AcroForm with a direct /Fields array; an array object it referred to stays as it was.
    const auto catalog_obj = doc.get(catalog.num);
    const Dict* catalog_dict = catalog_obj->as_dict();
    const Object* acro = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
    // Shared by both places the form can be in. /Fields is resolved and copied, so the existing
    // fields keep their order and the new one follows them.
    const auto change_form = [&](Dict& form) {
        Array fields;
        if (const Object* f = form.get("Fields")) {
            const auto held = doc.resolve(*f);
            if (const Array* a = held->as_array()) fields = *a;
        }
        fields.push_back(Object(t.widget));
        form.set("Fields", Object(std::move(fields)));
        form.set("SigFlags", Object::integer(kSigFlags));
    };
    // A form with its own object is changed there, which leaves the catalog alone. A direct or
    // missing form is built from a copy and stored in the catalog as a whole.
    if (acro && acro->as_ref()) {
        const ObjRef held = *acro->as_ref();
        auto stored = doc.update_dict(held.num, doc.generation(held.num), change_form);
        if (!stored) return std::unexpected(SignError(stored.error()));
    } else {
        Dict form = acro && acro->as_dict() ? *acro->as_dict() : Dict{};
        change_form(form);
        auto stored = doc.update_dict(catalog.num, doc.generation(catalog.num),
                                      [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); });
        if (!stored) return std::unexpected(SignError(stored.error()));
    }
    return t;
}

// The named unsigned signature field, its /V set to the signature.
Result<Target> existing_field(Doc& doc, ObjRef catalog, ObjRef sig, const std::string& name) {
    // The field is looked up by full name, parents included, and the first match is used.
    const auto fields = listing::sig_fields(doc);
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const listing::Field& f) { return f.name == name; });
    if (found == fields.end())
        return std::unexpected(plain("there is no signature field " + quoted(name)));
    const listing::Field& field = *found;
    if (field.signature(doc))
        return std::unexpected(plain("the field " + quoted(name) + " is already signed"));
    // Asked after signature, so what is left is a value of another kind. Overwriting it would lose
    // data, so the field is refused.
    if (field.has_foreign_value(doc))
        return std::unexpected(
            plain("the value of the field " + quoted(name) + " is not a signature"));
    if (!field.reference) return std::unexpected(plain("the field is not an indirect object"));
    const ObjRef field_ref = *field.reference;
    // Changes the working copy, which sign_inner drops on any error, so the refusal for a missing
    // widget may come after this.
    auto stored = doc.update_dict(field_ref.num, doc.generation(field_ref.num),
                                  [&](Dict& d) { d.set("V", Object(sig)); });
    if (!stored) return std::unexpected(SignError(stored.error()));
    if (field.widgets.empty()) return std::unexpected(plain("the field has no widget"));

    Target t;
    // Still describes the field as it was found: the dictionary is a copy made by sig_fields, and
    // the update above doesn't alter it.
    const auto& [widget_ref, widget] = field.widgets.front();
    // A widget that has no reference of its own falls back to the field's object, which then
    // receives the appearance.
    t.widget = widget_ref.value_or(field_ref);
    // If /Rect is missing or doesn't give four numbers, the rectangle stays all zero.
    if (const auto r = listing::nums(doc, widget, "Rect"); r && r->size() == 4) {
        const auto& v = *r;
        t.rect = {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]),
                  std::fmax(v[1], v[3])};
    }
    // For an existing field the rotation comes from the widget, not from the page as in new_field.
    t.rotation = listing::mk_rotation(doc, widget);

    // /SigFlags where /AcroForm is: directly in the catalog, and in its own object.
    std::optional<ObjRef> form_ref;
    // Deals with a direct form on the spot and otherwise just notes its reference, so the object
    // can be updated after this call has returned.
    auto in_catalog = doc.update_dict(catalog.num, doc.generation(catalog.num), [&](Dict& d) {
        if (Object* acro = d.get_mut("AcroForm")) {
            if (Dict* form = acro->as_dict_mut()) form->set("SigFlags", Object::integer(kSigFlags));
            form_ref = acro->as_ref();
        }
    });
    if (!in_catalog) return std::unexpected(SignError(in_catalog.error()));
    if (form_ref) {
        auto in_form = doc.update_dict(form_ref->num, doc.generation(form_ref->num), [&](Dict& d) {
            d.set("SigFlags", Object::integer(kSigFlags));
        });
        if (!in_form) return std::unexpected(SignError(in_form.error()));
    }
    return t;
}

const char kHex[] = "0123456789ABCDEF";

// An in-use entry past the end of the file: readers find that object by scanning for its
// header, so bytes appended after signing could stand in for it while the signed revision
// still reads the old one.
bool points_outside(const Doc& doc) {
    const auto file = doc.file_bytes();
    const auto entries = doc.xref().to_map(file);
    return std::ranges::any_of(entries.items(), [&](const auto& item) {
        const auto* u = item.second.in_use();
        // An offset equal to the size is outside too, as no byte lies there: in a file of 1000
        // bytes 999 is accepted and 1000 is not.
        return u && u->offset >= file.size();
    });
}

} // namespace

// An estimate made before the CMS exists. A certificate of 1500 bytes with a chain of one
// 1200-byte certificate gives 8192 + 1500 + 1200 = 10892, or 27276 with a timestamp. The same
// number must go to signature_dict and to locate.
std::size_t reservation(const pkcs12::DigitalId& id, bool timestamped) {
    std::size_t n = kBaseReservation + id.certificate.der.size();
    for (const auto& c : id.chain)
        n += c.der.size();
    if (timestamped) n += kTimestampReservation;
    return n;
}

// Gives the final numbers at exactly the placeholder's length. For contents from 1000 to 3000 in a
// file of 5000 bytes the text is "0 1000 3000 2000" followed by spaces.
Result<std::string> byte_range_text(std::uint64_t a, std::uint64_t b, std::uint64_t rest) {
    std::string range = fmt::format("0 {} {} {}", a, b, rest);
    // Longer text would overwrite the bytes after the placeholder, and making room would shift the
    // offsets just computed.
    if (range.size() > kByteRangeText.size())
        return std::unexpected(plain("the document is too large to sign"));
    range.resize(kByteRangeText.size(), ' ');
    return range;
}

// Finds both placeholders in the written file. The offsets stay correct because everything done
// afterwards overwrites bytes without changing the length.
Result<Placeholders> locate(std::span<const std::uint8_t> file, std::size_t reserved) {
    Placeholders out;
    // Exactly one match is required. With a second one, for instance in a document that already
    // carries an unfilled placeholder, it would be unclear which to patch.
    if (count_of(file, kByteRangeText, out.byte_range) != 1)
        return std::unexpected(plain("ByteRange placeholder not found"));
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    // The last "obj" before the byte range belongs to the header of the signature object, since
    // the "endobj" of the preceding object lies further back.
    const std::size_t obj = text.rfind("obj", out.byte_range);
    if (obj == std::string_view::npos) return std::unexpected(plain("signature object not found"));
    const std::size_t end = text.find("endobj", out.byte_range);
    if (end == std::string_view::npos)
        return std::unexpected(plain("unterminated signature object"));
    std::string zeros;
    // Two more than the digits, for the angle brackets.
    zeros.reserve(reserved * 2 + 2);
    zeros += '<';
    zeros.append(reserved * 2, '0');
    zeros += '>';
    // Limits the search to this one object, so a similar run of zeros elsewhere in the file can't
    // be taken for the placeholder.
    const std::string_view inside = text.substr(obj, end - obj);
    const std::size_t at = inside.find(zeros);
    if (at == std::string_view::npos)
        return std::unexpected(plain("Contents placeholder not found"));
    // The position found is relative to the object, so the object's start is added. The span
    // includes both brackets, which leaves them out of the signed bytes along with the digits.
    out.contents = obj + at;
    out.contents_end = out.contents + zeros.size();
    return out;
}

// Returns the bytes of a new file and leaves the caller's document as it is. The order is fixed:
// write with placeholders, patch the byte range, digest, build the CMS, then fill in the contents.
Result<std::vector<std::uint8_t>> sign_inner(const Doc& doc, const pkcs12::DigitalId& id,
                                             const SignOptions& options,
                                             const TimestampFn& timestamp) {
    // 1, 2.
    if (doc.security_changed())
        return std::unexpected(
            plain("save the document's new security settings before signing it"));
    // A document without a handler has no permissions to respect. With one, opening it as owner
    // lifts the checks below.
    if (const auto& handler = doc.read_handler()) {
        const auto p = handler->permissions();
        if (!p.owner) {
            if (options.field) {
                // For an existing field either of the two fill-in bits is enough. Adding a field
                // needs both kModify and kFillIn.
                if ((p.bits & (kFillIn | kFillForms)) == 0)
                    return std::unexpected(plain(
                        "the document's security settings don't allow filling in form fields or "
                        "signing; open it with the permissions password to sign it"));
            } else if ((p.bits & kModify) == 0 || (p.bits & kFillIn) == 0) {
                return std::unexpected(plain(refuse_template("adding new signature fields")));
            }
            // Applies to existing fields as well: certifying also writes /Perms into the catalog,
            // which filling in a field doesn't.
            if (options.certify && (p.bits & kModify) == 0)
                return std::unexpected(plain(refuse_template("certifying it")));
        }
    }

    if (points_outside(doc))
        return std::unexpected(plain("this file's cross-reference table points outside the file; "
                                     "save a repaired copy first"));

    // 3.
    Doc work = doc.clone();
    const Object* root = work.trailer().get("Root");
    // The catalog is updated by object number later on, so a direct /Root can't be used.
    if (!root || !root->as_ref()) return std::unexpected(plain("the document has no catalog"));
    const ObjRef catalog = *root->as_ref();

    // 4, 5, 6.
    const std::size_t reserved = reservation(id, static_cast<bool>(timestamp));
    const std::string display_name = id.certificate.subject.display_name();
    // Added before the field and /Perms, which both refer to it.
    const ObjRef sig = work.add(Object(signature_dict(options, reserved, display_name)));
    if (options.certify) {
        auto stored = work.update_dict(catalog.num, work.generation(catalog.num), [&](Dict& d) {
            Dict perms;
            perms.set("DocMDP", Object(sig));
            d.set("Perms", Object(std::move(perms)));
        });
        if (!stored) return std::unexpected(SignError(stored.error()));
    }

    // 7, 8, 9.
    auto pages = quorvant_annot::lookup::page_refs(work);
    if (!pages) return std::unexpected(annot_error(pages.error()));
    // Both ways end with /V referring to the signature and with a widget to give an appearance to.
    // The page list matters just for a new field.
    auto target = options.field ? existing_field(work, catalog, sig, *options.field)
                                : new_field(work, catalog, sig, *pages, options);
    if (!target) return std::unexpected(target.error());

    // 10.
    auto form = appearance::appearance(work, target->rect, target->rotation, display_name,
                                       id.certificate, options);
    if (!form) return std::unexpected(form.error());
    // The appearance comes after the field because it depends on the rectangle and rotation found
    // there.
    const ObjRef form_ref = work.add(Object(std::move(*form)));
    auto with_ap =
        work.update_dict(target->widget.num, work.generation(target->widget.num), [&](Dict& d) {
            // The new /AP holds just the normal appearance and takes the place of one the widget
            // already had.
            Dict ap;
            ap.set("N", Object(form_ref));
            d.set("AP", Object(std::move(ap)));
        });
    if (!with_ap) return std::unexpected(SignError(with_ap.error()));

    // 11.
    quorvant_cos::writer::WriteOptions write;
    if (!options.date.empty()) write.mod_date = options.date;
    write.id_seed = quorvant_cos::writer::kIdSeed;
    // locate searches the written bytes for plain text, including the object's header and its
    // "endobj", so the signature object has to stand in the file uncompressed.
    write.compact = false;
    write.skip_unlinked = true;
    auto written = quorvant_cos::writer::write_incremental(work, write);
    if (!written) return std::unexpected(SignError(written.error()));
    std::vector<std::uint8_t> file = std::move(*written);

    // 12, 13.
    auto at = locate(file, reserved);
    // If the placeholders can't be found, the written file is thrown away with the error.
    if (!at) return std::unexpected(at.error());
    // The signed bytes are [0, a) and [b, length); what lies between is the /Contents value with
    // its brackets.
    const std::size_t a = at->contents, b = at->contents_end, length = file.size();
    auto range_r = byte_range_text(a, b, length - b);
    if (!range_r) return std::unexpected(range_r.error());
    const std::string range = std::move(*range_r);
    // Must happen before the digest, because the byte range lies within the signed bytes and a
    // later change would break the signature.
    std::copy(range.begin(), range.end(),
              file.begin() + static_cast<std::ptrdiff_t>(at->byte_range));

    // 14, 15.
    const keys::DigestAlg alg = id.key.inner() == keys::PrivateKey::Inner::P384
                                    ? keys::DigestAlg::Sha384
                                    : keys::DigestAlg::Sha256;
    const std::span<const std::uint8_t> all(file);
    // Taken over the two pieces as one message. The span looks straight into the file, so its size
    // must not change from here on.
    const auto digest = alg.digest({all.subspan(0, a), all.subspan(b)});
    // The CMS receives the digest, not the document, and the same algorithm that produced it.
    auto cms = cms::build(cms::BuildInput{id.key, id.certificate, id.chain,
                                          std::string(cms::kIdData), digest, std::nullopt, alg});
    if (!cms) return std::unexpected(cms.error());

    // 16.
    if (timestamp) {
        // The timestamp covers the signature value, which is available only after signing, so it
        // is read back out of the finished CMS.
        auto parsed = cms::SignedData::parse(*cms);
        if (!parsed) return std::unexpected(parsed.error());
        // The imprint is SHA-256 whatever alg is, and the query below names the same algorithm.
        const auto imprint =
            keys::DigestAlg(keys::DigestAlg::Sha256).digest({parsed->signer.signature});
        auto query = timestamp::TimestampQuery::make(keys::DigestAlg::Sha256, imprint);
        if (!query) return std::unexpected(query.error());
        auto request = query->encode();
        if (!request) return std::unexpected(request.error());
        // Calls the function the caller supplied. If it fails, signing fails; there is no fallback
        // to a signature without a timestamp.
        auto response = timestamp(*request);
        if (!response) return std::unexpected(response.error());
        auto token = timestamp::parse_response(*response, *query);
        if (!token) return std::unexpected(token.error());
        // Makes the CMS longer, so the size check has to come after this. The file's digest is not
        // affected, since /Contents is outside the signed ranges.
        auto stamped = cms::attach_timestamp_token(*cms, token->token);
        if (!stamped) return std::unexpected(stamped.error());
        *cms = std::move(*stamped);
    }

    // 17.
    if (cms->size() > reserved)
        return std::unexpected(plain("the signature does not fit its placeholder"));
    // Starts after the "<". The size was checked first, because a longer CMS would run over the
    // closing bracket into signed bytes.
    std::size_t pos = a + 1;
    for (const std::uint8_t byte : *cms) {
        // Each byte becomes two digits, the high half first, so 0xA5 gives "A5". Unused digits
        // stay "0": 3000 bytes in a reservation of 10892 fill 6000 digits and leave 15784.
        file[pos++] = static_cast<std::uint8_t>(kHex[byte >> 4]);
        file[pos++] = static_cast<std::uint8_t>(kHex[byte & 0x0F]);
    }
    return file;
}

} // namespace quorvant_sign::pdf
