/*
 * Converts X.509 names between their DER form and a flat list of (OID, value) pairs, and renders
 * that list as text. parse and build are the two ways in, and each fills both attributes and der.
 * The display functions read only attributes, while der is what a certificate under construction
 * embeds, so code that changes one of the two must change the other.
 */
#include "quorvant_sign/x509.hpp"

namespace quorvant_sign::x509 {

namespace {

constexpr std::string_view kCommonName = "2.5.4.3";
constexpr std::string_view kOrganization = "2.5.4.10";
constexpr std::string_view kOrgUnit = "2.5.4.11";
constexpr std::string_view kCountry = "2.5.4.6";
constexpr std::string_view kEmail = "1.2.840.113549.1.9.1";

// An OID with no short label comes back as its own dotted text. That result is a view of the
// argument, so the argument must outlive it.
std::string_view label(std::string_view oid) {
    if (oid == kCommonName) return "CN";
    if (oid == kOrganization) return "O";
    if (oid == kOrgUnit) return "OU";
    if (oid == kCountry) return "C";
    if (oid == "2.5.4.7") return "L";
    if (oid == "2.5.4.8") return "ST";
    if (oid == kEmail) return "E";
    return oid;
}

bool is_name_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_name(std::string_view s) {
    while (!s.empty() && is_name_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_name_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// Borrows the characters without copying, so the string must stay alive while the view is used.
View bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

} // namespace

Result<Name> Name::parse(const der::Tlv& element) {
    const auto name = QV_TRY(element.expect(0x30, "Name"));
    Name out;
    for (const auto& rdn : QV_TRY(name.children())) {
        for (const auto& attribute : QV_TRY(rdn.children())) {
            const auto parts = QV_TRY(attribute.children());
            // An attribute without exactly an OID and a value is passed over, whereas a DER error
            // in any of these steps ends the parse.
            if (parts.size() != 2) continue;
            auto oid = QV_TRY(parts[0].oid());
            // A value that cannot be read as text is kept as an empty string, so the attribute
            // still appears in the list.
            out.attributes.emplace_back(std::move(oid), parts[1].text().value_or(std::string()));
        }
    }
    // The original bytes are kept because attributes no longer records how values were grouped
    // into sets or which string type each one had.
    out.der.assign(name.raw.begin(), name.raw.end());
    return out;
}

Name Name::build(std::string_view common_name, std::string_view org_unit,
                 std::string_view organization, std::string_view email, std::string_view country) {
    Name out;
    std::vector<Bytes> rdns;
    // Each attribute becomes its own one-member SET. The value is encoded first and moved into
    // attributes afterwards; the other order would encode a moved-from string.
    const auto add = [&](std::string_view oid, std::uint8_t tag, std::string value) {
        rdns.push_back(der::set_of({der::seq({der::oid(oid), der::tlv(tag, bytes_of(value))})}));
        out.attributes.emplace_back(std::string(oid), std::move(value));
    };
    // Only a two-byte code is written: " de " is trimmed and becomes "DE", while "DEU" is left out
    // without an error.
    if (const auto c = trim_name(country); c.size() == 2) {
        std::string upper(c);
        for (auto& ch : upper) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        add(kCountry, 0x13, std::move(upper));
    }
    // This order, not that of the parameters, decides the order in the encoding and in display().
    const std::pair<std::string_view, std::string_view> utf8[] = {
        {kOrganization, organization}, {kOrgUnit, org_unit}, {kCommonName, common_name}};
    for (const auto& [oid, value] : utf8) {
        if (const auto v = trim_name(value); !v.empty()) add(oid, 0x0C, std::string(v));
    }
    if (const auto e = trim_name(email); !e.empty()) add(kEmail, 0x16, std::string(e));
    out.der = der::seq(rdns);
    return out;
}

std::string Name::display() const {
    std::string out;
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (i > 0) out += ", ";
        out += label(attributes[i].first);
        out += '=';
        out += attributes[i].second;
    }
    return out;
}

std::string Name::display_name() const {
    for (const auto& [oid, value] : attributes) {
        if (oid == kCommonName) return value;
    }
    // A second pass, so that a common name anywhere in the list wins over an organization that
    // stands before it.
    for (const auto& [oid, value] : attributes) {
        if (oid == kOrganization) return value;
    }
    return display();
}

} // namespace quorvant_sign::x509
