/*
 * Pulls the certificates out of a SignedData bundle and leaves its signers unread.
 * certificate_bundle unwraps ContentInfo, checks the tags and order of the SignedData fields, then
 * passes the certificates field to carried_certificates, which SignedData::parse shares. A
 * structural error ends the parse, while a certificate that fails to parse is skipped; a bundle
 * left with none is an error.
 */
#include "quorvant_sign/cms.hpp"

#include "cms/cms_error.hpp"

namespace quorvant_sign::cms {

namespace {

constexpr std::string_view kSignedData = "1.2.840.113549.1.7.2";

using errors::cms_error;

} // namespace

std::vector<x509::Certificate> carried_certificates(const der::Tlv& set) {
    std::vector<x509::Certificate> out;
    const auto children = set.children();
    if (!children) return out;
    for (const auto& child : *children) {
        // CMS lets this set hold other certificate forms under context tags; a plain SEQUENCE is
        // the X.509 one.
        if (child.tag != 0x30) continue;
        if (auto cert = x509::Certificate::parse(child.raw)) out.push_back(std::move(*cert));
    }
    return out;
}

x509::Result<std::vector<x509::Certificate>> certificate_bundle(x509::View bytes) {
    const auto [info, rest] = QV_TRY(der::Tlv::read(bytes, true, 0));
    if (!rest.empty()) return std::unexpected(cms_error("data after the bundle"));
    if (info.tag != 0x30) return std::unexpected(cms_error("ContentInfo"));
    const auto outer = QV_TRY(info.children());
    if (outer.size() != 2 || outer[1].tag != 0xA0) return std::unexpected(cms_error("ContentInfo"));
    const auto type = outer[0].oid();
    if (!type || *type != kSignedData) return std::unexpected(cms_error("not SignedData"));
    const auto content = QV_TRY(outer[1].children());
    if (content.size() != 1) return std::unexpected(cms_error("ContentInfo"));
    if (content[0].tag != 0x30) return std::unexpected(cms_error("SignedData"));
    const auto sd = QV_TRY(content[0].children());
    const auto shape_ok = [&] {
        if (sd.size() < 4) return false;
        if (sd[0].tag != 0x02 || sd[1].tag != 0x31 || sd[2].tag != 0x30 || sd.back().tag != 0x31) {
            return false;
        }
        const auto encap = sd[2].children();
        if (!encap || encap->empty() || (*encap)[0].tag != 0x06) return false;
        // Version, digest algorithms, encapsulated content and signer infos take four places, so
        // the surplus can only be [0] certificates and [1] CRLs, in that order. Six fields give
        // middle = 2, and then sd[3] must be 0xA0 and sd[4] 0xA1.
        const std::size_t middle = sd.size() - 4;
        if (middle == 0) return true;
        if (middle == 1) return sd[3].tag == 0xA0 || sd[3].tag == 0xA1;
        return middle == 2 && sd[3].tag == 0xA0 && sd[4].tag == 0xA1;
    };
    if (!shape_ok()) return std::unexpected(cms_error("SignedData"));
    std::vector<x509::Certificate> out;
    // Stays between the three leading fields and the closing signer infos.
    for (std::size_t i = 3; i + 1 < sd.size(); ++i) {
        if (sd[i].tag != 0xA0) continue;
        auto certs = carried_certificates(sd[i]);
        for (auto& c : certs)
            out.push_back(std::move(c));
    }
    if (out.empty()) return std::unexpected(cms_error("the bundle holds no certificate"));
    return out;
}

} // namespace quorvant_sign::cms
