/*
 * Decodes X.509 certificates and judges what they may be used for. Certificate::parse walks the
 * signed part in its fixed field order, hands the extensions to Extensions::read and copies the
 * results into the certificate, together with the raw bytes needed to verify it later. Parsing
 * does not check signature, dates or permitted use; signed_by, valid_at, may_timestamp and
 * signing_problem answer those separately. In the optional fields, absent means unrestricted or
 * unstated, which differs from present but empty.
 */
#include "quorvant_sign/x509.hpp"

#include <algorithm>
#include <array>

namespace quorvant_sign::x509 {

namespace {

// Critical extensions of these types are understood well enough to be accepted.
constexpr std::array<std::string_view, 11> kKnownExtensions = {
    "2.5.29.19",         "2.5.29.15", "2.5.29.14", "2.5.29.37", "2.5.29.35",        "2.5.29.31",
    "1.3.6.1.5.5.7.1.1", "2.5.29.17", "2.5.29.18", "2.5.29.32", "1.3.6.1.5.5.7.1.3"};

// extKeyUsage purposes that let a certificate sign documents.
constexpr std::array<std::string_view, 6> kDocumentPurposes = {
    "2.5.29.37.0",        "1.3.6.1.5.5.7.3.4",    "1.3.6.1.5.5.7.3.3",
    "1.3.6.1.5.5.7.3.36", "1.2.840.113583.1.1.5", "1.3.6.1.4.1.311.10.3.12"};

// may_timestamp looks for exactly this purpose; the "any purpose" identifier does not stand in for
// it.
constexpr std::string_view kTimeStamping = "1.3.6.1.5.5.7.3.8";

// Whatever is not a single zero byte counts as true, so 0x01 is accepted as well as the 0xFF that
// DER prescribes.
bool is_true(const der::Tlv& boolean) {
    return boolean.tag == 0x01 && !(boolean.content.size() == 1 && boolean.content[0] == 0x00);
}

// The one DER element `value` holds, or nothing.
std::optional<der::Tlv> single(View value) {
    const auto read = der::Tlv::read(value, false, 0);
    if (!read || !read->second.empty()) return std::nullopt;
    return read->first;
}

// Content that is empty, negative or too long gives 0, the strictest limit. Large values stop at
// 0xFFFFFFFF: for 01 00 00 00 00 the fifth byte brings v to 0x100000000 and the maximum is
// returned. Leaving the loop early also keeps v from overflowing.
std::uint32_t path_len_of(View content) {
    if (content.empty() || content.size() > 9 || (content[0] & 0x80) != 0) return 0;
    std::uint64_t v = 0;
    for (const auto b : content) {
        v = (v << 8) | b;
        if (v >= 0xFFFFFFFFu) return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(v);
}

} // namespace

void Extensions::read(std::string_view oid, View value) {
    const auto element = single(value);
    if (oid == "2.5.29.14") {
        if (element) subject_key_id = Bytes(element->content.begin(), element->content.end());
    } else if (oid == "2.5.29.37") {
        std::vector<std::string> purposes;
        bool whole = element && element->tag == 0x30;
        if (whole) {
            const auto children = element->children();
            whole = children.has_value();
            if (whole) {
                for (const auto& child : *children) {
                    auto dotted = child.oid();
                    if (!dotted) {
                        whole = false;
                        break;
                    }
                    purposes.push_back(std::move(*dotted));
                }
            }
        }
        // One unreadable purpose discards them all, and the list is still stored. An empty list
        // permits nothing in signing_problem and may_timestamp, whereas an unset one would make
        // signing_problem treat the certificate as unrestricted.
        if (!whole) purposes.clear();
        ext_key_usage = std::move(purposes);
    } else if (oid == "2.5.29.15") {
        std::uint16_t bits = 0;
        // The first content byte is the unused-bits count, so flags need at least two bytes. With
        // less, key_usage is still set, to 0, which grants nothing.
        if (element && element->content.size() >= 2) {
            // The unused-bits count is not applied: bits past it are taken as written.
            const auto octets =
                element->content.subspan(1, std::min<std::size_t>(2, element->content.size() - 1));
            for (std::size_t j = 0; j < octets.size(); ++j) {
                // ASN.1 numbers bits from the top of the first octet. Content 01 06 has 0x04 and
                // 0x02 set, which are bits 5 and 6, so the mask becomes 0x60.
                for (unsigned b = 0; b < 8; ++b) {
                    if ((octets[j] & (0x80u >> b)) != 0)
                        bits |= static_cast<std::uint16_t>(1u << (j * 8 + b));
                }
            }
        }
        key_usage = bits;
    } else if (oid == "2.5.29.19") {
        // Set before anything can fail, so an extension that cannot be read still counts as
        // present, and chain building then insists on is_ca.
        basic_constraints = true;
        if (!element) return;
        const auto children = element->children();
        is_ca = false;
        path_len.reset();
        if (!children) return;
        // The CA flag may be omitted when false, so it counts only as the first element. 30 06 01
        // 01 FF 02 01 00 gives is_ca true and path_len 0; an empty sequence gives false and no
        // limit.
        is_ca = !children->empty() && is_true(children->front());
        for (const auto& child : *children) {
            if (child.tag == 0x02) {
                path_len = path_len_of(child.content);
                break;
            }
        }
    }
}

Result<Certificate> Certificate::parse(View bytes) {
    const auto outer = QV_TRY(der::Tlv::only(bytes, false));
    const auto cert = QV_TRY(outer.expect(0x30, "Certificate"));
    const auto parts = QV_TRY(cert.children());
    if (parts.size() != 3) return std::unexpected(der::bad("Certificate"));
    const auto tbs = QV_TRY(parts[0].children());

    Certificate out;
    std::size_t at = 0;
    if (at < tbs.size() && tbs[at].tag == 0xA0) {
        const auto inner = der::Tlv::only(tbs[at].content, false);
        std::optional<std::uint64_t> v;
        if (inner) {
            if (const auto n = inner->u64()) v = *n;
        }
        // The encoded value is one less than the version's name, so 2 means v3. A version that is
        // present but unreadable is treated as v3, for which chain building demands the CA flag.
        out.version = v.value_or(2);
        ++at;
    }
    if (at >= tbs.size()) return std::unexpected(der::bad("serial"));
    const auto serial = QV_TRY(tbs[at].expect(0x02, "serial"));
    out.serial.assign(serial.content.begin(), serial.content.end());
    ++at;
    if (at < tbs.size()) ++at; // the TBS copy of the signature algorithm is not looked at
    if (at >= tbs.size()) return std::unexpected(der::bad("issuer"));
    out.issuer = QV_TRY(Name::parse(tbs[at++]));
    if (at >= tbs.size()) return std::unexpected(der::bad("validity"));
    const auto validity = QV_TRY(tbs[at++].children());
    if (validity.size() != 2) return std::unexpected(der::bad("validity"));
    if (at >= tbs.size()) return std::unexpected(der::bad("subject"));
    out.subject = QV_TRY(Name::parse(tbs[at++]));
    if (at >= tbs.size()) return std::unexpected(der::bad("public key"));
    out.public_key = QV_TRY(keys::PublicKey::from_spki(tbs[at++]));

    Extensions ext;
    for (; at < tbs.size(); ++at) {
        if (tbs[at].tag != 0xA3) continue; // issuerUniqueID, subjectUniqueID
        const auto list = QV_TRY(der::Tlv::only(tbs[at].content, false));
        for (const auto& extension : QV_TRY(list.children())) {
            const auto fields = QV_TRY(extension.children());
            if (fields.empty() || fields.back().tag != 0x04) continue;
            const auto oid = fields.front().oid();
            if (!oid) continue;
            // The critical flag is optional and false by default; it is there only when
            // identifier, flag and value make three fields.
            const bool critical = fields.size() == 3 && is_true(fields[1]);
            if (critical && std::find(kKnownExtensions.begin(), kKnownExtensions.end(), *oid) ==
                                kKnownExtensions.end()) {
                // Recorded instead of refused, so the certificate still loads; signing_problem,
                // may_timestamp and chain building each act on the list.
                out.unknown_critical.push_back(*oid);
            }
            ext.read(*oid, fields.back().content);
        }
    }
    out.subject_key_id = std::move(ext.subject_key_id);
    out.ext_key_usage = std::move(ext.ext_key_usage);
    out.path_len = ext.path_len;
    out.key_usage = ext.key_usage;
    out.is_ca = ext.is_ca;
    out.basic_constraints = ext.basic_constraints;

    // Kept exactly as encoded, tag and length included, because the signature covers these bytes.
    out.tbs.assign(parts[0].raw.begin(), parts[0].raw.end());
    out.signature_algorithm.assign(parts[1].raw.begin(), parts[1].raw.end());
    const auto sig = QV_TRY(parts[2].bits());
    out.signature.assign(sig.begin(), sig.end());
    out.not_before = QV_TRY(validity[0].time());
    out.not_after = QV_TRY(validity[1].time());
    out.der.assign(bytes.begin(), bytes.end());
    return out;
}

// Both ends are inclusive.
bool Certificate::valid_at(const der::Time& t) const {
    return not_before <= t && t <= not_after;
}

// Tests the signature alone. It does not compare names, so callers match the issuer name with by's
// subject themselves.
bool Certificate::signed_by(const Certificate& by) const {
    const auto alg = der::Tlv::only(signature_algorithm, false);
    if (!alg) return false;
    const auto scheme = keys::signature_algorithm(*alg);
    if (!scheme) return false;
    const auto& [kind, digest] = *scheme;
    // Ed25519 signs the message itself, so it gets the tbs bytes; the other schemes below get a
    // digest.
    if (kind.kind == keys::Scheme::Kind::Ed25519) {
        const auto ok = by.public_key.verify_message(kind, tbs, signature);
        return ok && *ok;
    }
    if (!digest) return false;
    const auto hash = digest->digest({View(tbs)});
    keys::Notes notes;
    const auto ok = by.public_key.verify_noting(kind, *digest, hash, signature, notes);
    return ok && *ok;
}

bool Certificate::may_timestamp() const {
    // Time stamping must be granted explicitly: unlike in signing_problem, a missing purpose list
    // is a refusal.
    if (!ext_key_usage) return false;
    if (std::find(ext_key_usage->begin(), ext_key_usage->end(), kTimeStamping) ==
        ext_key_usage->end()) {
        return false;
    }
    // Bits 0 and 1 are digitalSignature and nonRepudiation; either one is enough. An absent key
    // usage restricts nothing.
    if (key_usage && (*key_usage & 0x3) == 0) return false;
    return unknown_critical.empty();
}

// Returns the first obstacle found, in the order key usage, purposes, unknown critical extensions;
// nothing means that the certificate may sign documents as far as its own fields tell.
std::optional<pdf::types::Detail> Certificate::signing_problem() const {
    using pdf::types::Detail;
    if (key_usage && (*key_usage & 0x3) == 0) return Detail::plain(kNoDigitalSignature);
    if (ext_key_usage) {
        const bool any =
            std::any_of(ext_key_usage->begin(), ext_key_usage->end(), [](const auto& p) {
                return std::find(kDocumentPurposes.begin(), kDocumentPurposes.end(), p) !=
                       kDocumentPurposes.end();
            });
        if (!any) return Detail::plain(kNotForDocuments);
    }
    if (!unknown_critical.empty()) {
        std::string joined;
        for (std::size_t i = 0; i < unknown_critical.size(); ++i) {
            if (i > 0) joined += ", ";
            joined += unknown_critical[i];
        }
        return Detail::of(kUnknownCriticalSigner, pdf::types::DetailArgument::value(joined));
    }
    return std::nullopt;
}

std::string Certificate::serial_hex() const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    // Two digits per byte with padding kept, so 00 9C gives "009C".
    for (const auto b : serial) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

} // namespace quorvant_sign::x509
